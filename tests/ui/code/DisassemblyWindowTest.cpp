// The disassembly window on the simulated target: rows against objdump and nm, growth, keys, the PC, steps, markers, tooltips.
#include "DisassemblyTestUtil.h"

#include "ui/code/SideBar.h"

#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "tests/debuginfo/ElfApiTestUtil.h"
#include "tests/platform/coreplugins/SyntaxNormalizer.h"
#include "tests/support/EventPump.h"
#include "tests/support/WindowTestHost.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

using TestSupport::PumpUntil;

namespace {

// The lines of a source file as they stand, for comparing source rows.
QStringList FileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QTextStream(&f).readAll().split(QLatin1Char('\n'));
}

DISASM_ARRANGEMENT Arrangement(U32 start, U32 size, std::initializer_list<U32> addrs)
{
    DISASM_ARRANGEMENT a;
    a.StartAddr = start;
    a.Size = size;
    for (U32 addr : addrs) {
        DISASM_ROW row;
        row.Addr = addr;
        a.Rows.push_back(row);
    }
    return a;
}

std::vector<U32> Addrs(const DISASM_ARRANGEMENT &a)
{
    std::vector<U32> out;
    for (const DISASM_ROW &r : a.Rows)
        out.push_back(r.Addr);
    return out;
}

void Key(QWidget *w, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// --- Joining: a pure rule, checked without a target -------------------------------------------

TEST(DisassemblyJoin, TheLowerPartsCopyOfAnOverlapWins)
{
    struct Case {
        const char *name;
        DISASM_ARRANGEMENT upper, lower;
        U32 start, size;
        std::vector<U32> rows;
    } cases[] = {
        {"upper empty", {}, Arrangement(0x100, 4, {0x100, 0x102}), 0x100, 4, {0x100, 0x102}},
        {"lower empty", Arrangement(0x100, 4, {0x100, 0x102}), {}, 0x100, 4, {0x100, 0x102}},
        {"adjacent", Arrangement(0x100, 4, {0x100, 0x102}), Arrangement(0x104, 2, {0x104}), 0x100, 6,
         {0x100, 0x102, 0x104}},
        {"the upper's last item (with its label) re-read below", Arrangement(0x100, 6, {0x100, 0x102, 0x104, 0x104}),
         Arrangement(0x104, 4, {0x104, 0x104, 0x106}), 0x100, 8, {0x100, 0x102, 0x104, 0x104, 0x106}},
        {"end saturates at the top of the address space", Arrangement(0xFFFFFFF0, 8, {0xFFFFFFF0}),
         Arrangement(0xFFFFFFF8, 0x10, {0xFFFFFFF8}), 0xFFFFFFF0, 0xF, {0xFFFFFFF0, 0xFFFFFFF8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DISASM_ARRANGEMENT j = CDisassemblyWindow::JoinArrangements(c.upper, c.lower);
        EXPECT_EQ(c.start, j.StartAddr);
        EXPECT_EQ(c.size, j.Size);
        EXPECT_EQ(c.rows, Addrs(j));
    }
}

TEST(DisassemblyLayout, CommentsGoToTheNextTabStop)
{
    struct Case {
        const char *name;
        int column;   // of the ";" counted from the line start
        int expected;
    } cases[] = {
        {"address column, index 11", 11 + 11, 60},
        {"with encodings, index 50", 22 + 50, 75},
        {"exactly on a stop", 60, 75},
        {"past the last stop stays", 22 + 100, 122},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, CDisassemblyWindow::CommentColumn(c.column));
    }
}

// --- On the target ------------------------------------------------------------------------------

// Around main, every item row is a unit of objdump's listing, every unit of
// the listing in that range has its row, every function symbol of nm has
// its label row, and source rows read the lines addr2line names.
TEST_P(DisassemblyTarget, RowsAroundAFunctionAgreeWithObjdumpNmAndAddr2line)
{
    const U32 main = FuncAddr("main");
    ASSERT_NE(0u, main);
    Window()->ScrollToAddr(main);
    ASSERT_TRUE(WaitForRows());
    const DISASM_ARRANGEMENT &a = Window()->GetArrangement();
    ASSERT_FALSE(a.Rows.empty());
    const int top = Window()->GetTopRow();
    EXPECT_EQ(QStringLiteral("main"), a.Rows[size_t(top)].Text) << "the label of main starts the view";
    EXPECT_TRUE(Window()->IsAnnotationRow(top));

    std::vector<U32> items;
    for (int r = 0; r < Window()->GetRowCount(); ++r)
        if (!Window()->IsAnnotationRow(r))
            items.push_back(a.Rows[size_t(r)].Addr);
    ASSERT_GE(items.size(), 10u);
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    EXPECT_EQ(items.end(), std::adjacent_find(items.begin(), items.end())) << "one item row per address";
    std::vector<U32> reference;
    for (auto it = m_ref->units.lower_bound(items.front()); it != m_ref->units.end() && it->first <= items.back(); ++it)
        reference.push_back(it->first);
    const auto diff = std::mismatch(reference.begin(), reference.end(), items.begin(), items.end());
    EXPECT_TRUE(diff.first == reference.end() && diff.second == items.end())
        << std::hex << "objdump " << (diff.first == reference.end() ? 0 : *diff.first) << " rows "
        << (diff.second == items.end() ? 0 : *diff.second) << " of " << std::dec << reference.size() << "/" << items.size();
    EXPECT_EQ(items.back() + m_ref->units.at(items.back()).length, a.StartAddr + a.Size);
    EXPECT_EQ(-1, Window()->FindRowOfAddr(items[1] + 1)) << "inside an instruction";

    // Labels: every function nm lists in the range.
    for (const auto &[name, addr] : m_ref->functions) {
        if (addr < items.front() || addr > items.back())
            continue;
        SCOPED_TRACE(name);
        const int row = Window()->FindRowOfAddr(addr);
        ASSERT_GE(row, 0);
        bool found = false;
        for (int r = Window()->GetGroupFirstRow(row); r < row; ++r)
            found = found || a.Rows[size_t(r)].Text == QString::fromStdString(name);
        EXPECT_TRUE(found);
    }
    // Source rows: the text of a line addr2line gives for the address.
    std::vector<U32> stmts;
    for (int r = 0; r < Window()->GetRowCount(); ++r)
        if (Window()->IsAnnotationRow(r) && ElfApi::IsStmtStartAddr(a.Rows[size_t(r)].Addr))
            stmts.push_back(a.Rows[size_t(r)].Addr);
    ASSERT_FALSE(stmts.empty());
    const auto lines = Addr2Line(SampleElfPath(GetParam()).toStdString(), stmts);
    const QStringList demo = FileLines(TestSupport::DemoSourcePath());
    int checked = 0;
    for (U32 addr : stmts) {
        const Addr2LineAnswer &ref = lines.at(addr);
        if (ref.file != "demo.c" || ref.line < 1 || ref.line > demo.size())
            continue;
        const QString expected = demo[ref.line - 1].trimmed();
        if (expected.isEmpty())
            continue;
        bool found = false;
        for (int r = Window()->GetGroupFirstRow(Window()->FindRowOfAddr(addr)); r < Window()->FindRowOfAddr(addr); ++r)
            found = found || a.Rows[size_t(r)].Text == expected;
        EXPECT_TRUE(found) << std::hex << addr << " " << expected.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_P(DisassemblyTarget, SwitchingLabelsAndSourceOffLeavesOnlyItemRowsAndKeepsThePlace)
{
    const U32 main = FuncAddr("main");
    Window()->ShowAddr(main, true, true, true);
    ASSERT_TRUE(WaitForRows());
    ASSERT_EQ(I64(main), Window()->GetRowAddr(Window()->GetSelectedRow()));
    for (int pref : {PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS}) {
        *SysVars[pref].Value = 0;
        Window()->SetPreference(pref, 0);
    }
    ASSERT_TRUE(WaitForRows());
    for (int r = 0; r < Window()->GetRowCount(); ++r)
        ASSERT_FALSE(Window()->IsAnnotationRow(r)) << r;
    EXPECT_EQ(I64(main), Window()->GetRowAddr(Window()->GetSelectedRow())) << "the selection follows its address";
    EXPECT_EQ(-1, Window()->FindAnnotationRowAbove(Window()->GetSelectedRow()));
}

// Scrolling above the first arranged row leaves the top row negative; the
// update timer then fetches the rows above and joins them.
TEST_P(DisassemblyTarget, ScrollingBeyondTheRowsFetchesMoreAboveAndBelow)
{
    const U32 main = FuncAddr("main");
    Window()->ScrollToAddr(main);
    ASSERT_TRUE(WaitForRows());
    const I64 firstBefore = Window()->GetFirstRowAddr();
    const int page = Window()->GetVScrollBar()->pageStep();
    for (int i = 0; i < 3; ++i)
        Window()->GetVScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_TRUE(WaitForRows());
    EXPECT_LT(Window()->GetFirstRowAddr(), firstBefore);
    const I64 lastBefore = Window()->GetLastRowAddr();
    for (int i = 0; i < 6; ++i)
        Window()->GetVScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_TRUE(WaitForRows());
    EXPECT_GT(Window()->GetLastRowAddr(), lastBefore);
    EXPECT_GT(page, 1);

    // After all the joins, the items are still exactly objdump's units (the
    // vector table before the code and the data after it, which objdump -d
    // leaves out, are shown as data words).
    std::vector<U32> items;
    const DISASM_ARRANGEMENT &a = Window()->GetArrangement();
    for (int r = 0; r < Window()->GetRowCount(); ++r)
        if (!Window()->IsAnnotationRow(r) && a.Rows[size_t(r)].Addr >= m_ref->units.begin()->first
            && a.Rows[size_t(r)].Addr <= m_ref->units.rbegin()->first)
            items.push_back(a.Rows[size_t(r)].Addr);
    ASSERT_FALSE(items.empty());
    std::vector<U32> reference;
    for (auto it = m_ref->units.lower_bound(items.front()); it != m_ref->units.end() && it->first <= items.back(); ++it)
        reference.push_back(it->first);
    const auto diff = std::mismatch(reference.begin(), reference.end(), items.begin(), items.end());
    EXPECT_TRUE(diff.first == reference.end() && diff.second == items.end())
        << std::hex << "objdump " << (diff.first == reference.end() ? 0 : *diff.first) << " rows "
        << (diff.second == items.end() ? 0 : *diff.second) << " of " << std::dec << reference.size() << "/" << items.size();
}

// --- Idle time after a page shows -------------------------------------------------------------

namespace {

struct ROW_VALUE {
    U32 addr, textColor, backColor;
    QString text;
    bool operator==(const ROW_VALUE &) const = default;
};

std::vector<ROW_VALUE> RowValues(const CDisassemblyWindow *w, int first, int last)
{
    std::vector<ROW_VALUE> out;
    for (int r = std::max(0, first); r < std::min(last, w->GetRowCount()); ++r) {
        const DISASM_ROW &row = w->GetArrangement().Rows[size_t(r)];
        out.push_back({row.Addr, row.TextColor, row.BackColor, row.Text});
    }
    return out;
}

bool TimersIdle(const CDisassemblyWindow *w)
{
    const QList<QTimer *> timers = w->findChildren<QTimer *>();
    return std::none_of(timers.begin(), timers.end(), [](const QTimer *t) { return t->isActive(); });
}

} // namespace

// Once its page is painted, the window arranges the pages below it in idle
// time: the page shown, its selection, the rows above and the scroll bar's
// place stay as they were, and the warmed rows are those page moves arrange
// on demand.
TEST_P(DisassemblyTarget, IdleTimeArrangesThePagesBelowAsPageMovesWould)
{
    // A place in the middle of the code, with pages above and below it.
    auto middle = m_ref->units.begin();
    std::advance(middle, m_ref->units.size() / 2);
    const U32 place = middle->first;
    Window()->ShowAddr(place, true, true, true);
    const int visible = Window()->GetVisibleRowCount();
    const int page = Window()->GetVScrollBar()->pageStep();
    ASSERT_GT(page, 4);
    const I64 top = Window()->GetRowAddr(Window()->GetTopRow());
    const I64 selected = Window()->GetRowAddr(Window()->GetSelectedRow());
    ASSERT_EQ(I64(place), selected);
    const int topRow = Window()->GetTopRow();
    const std::vector<ROW_VALUE> shown = RowValues(Window(), 0, topRow + visible);
    const auto warmed = [&] {
        return TimersIdle(Window()) && Window()->GetRowCount() >= Window()->GetTopRow() + 2 * page + visible;
    };
    ASSERT_TRUE(PumpUntil(warmed)) << "top row " << Window()->GetTopRow() << " of " << Window()->GetRowCount();
    EXPECT_EQ(topRow, Window()->GetTopRow());
    EXPECT_EQ(selected, Window()->GetRowAddr(Window()->GetSelectedRow()));
    EXPECT_EQ(topRow, Window()->GetVScrollBar()->value());
    EXPECT_TRUE(shown == RowValues(Window(), 0, topRow + visible)) << "the rows up to the page's end changed";
    const std::vector<ROW_VALUE> warm = RowValues(Window(), topRow, topRow + 2 * page + visible);

    // The same place again, the pages below arranged by the scroll bar's
    // page moves with no idle time between.
    Window()->ShowAddr(place, true, true, true);
    QScrollBar *bar = Window()->GetVScrollBar();
    for (int i = 0; i < 2; ++i)
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    for (int i = 0; i < 2; ++i)
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_EQ(top, Window()->GetRowAddr(Window()->GetTopRow()));
    const int demandTop = Window()->GetTopRow();
    const std::vector<ROW_VALUE> demand = RowValues(Window(), demandTop, demandTop + 2 * page + visible);
    ASSERT_EQ(warm.size(), demand.size());
    for (size_t i = 0; i < warm.size(); ++i)
        ASSERT_TRUE(warm[i] == demand[i]) << "row " << i << std::hex << ": warmed 0x" << warm[i].addr << " "
                                          << warm[i].text.toStdString() << ", on demand 0x" << demand[i].addr << " "
                                          << demand[i].text.toStdString();
}

// It arranges nothing once the window is hidden, nor while the target runs;
// shown again, it goes on.
TEST_P(DisassemblyTarget, IdleTimeArrangesNothingWhileHiddenOrWhileTheTargetRuns)
{
    auto middle = m_ref->units.begin();
    std::advance(middle, m_ref->units.size() / 2);
    const auto arrangeAndPaint = [&] {
        Window()->ShowAddr(middle->first, true, true, true);
        // Painted at once: the warm-up is started, and no tick of it has run.
        Window()->GetTextArea()->viewport()->repaint();
        ASSERT_TRUE(Window()->GetRepaintSet().isEmpty());
        const int page = Window()->GetVScrollBar()->pageStep();
        ASSERT_LT(Window()->GetRowCount(), Window()->GetTopRow() + 2 * page + Window()->GetVisibleRowCount())
            << "no page below the place is left to arrange";
    };
    const auto expectNoRowsArranged = [&] {
        const I64 first = Window()->GetFirstRowAddr();
        const I64 last = Window()->GetLastRowAddr();
        QTest::qWait(300);
        EXPECT_EQ(first, Window()->GetFirstRowAddr());
        EXPECT_EQ(last, Window()->GetLastRowAddr());
    };

    arrangeAndPaint();
    ASSERT_FALSE(HasFatalFailure());
    Window()->hide();
    expectNoRowsArranged();
    const int rows = Window()->GetRowCount();
    Window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
    EXPECT_TRUE(PumpUntil([&] { return Window()->GetRowCount() > rows && TimersIdle(Window()); }))
        << "shown again, the pages around were not arranged";

    ASSERT_EQ(0, Device().ScheduleContinue(0));
    ASSERT_TRUE(PumpUntil([&] { return Device().IsRunning(); }));
    arrangeAndPaint();
    ASSERT_FALSE(HasFatalFailure());
    expectNoRowsArranged();
    ASSERT_EQ(0, Device().ScheduleHalt());
    ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted(); }));
}

TEST_P(DisassemblyTarget, KeysMoveTheSelectionAndScrollOnlyAtTheEdges)
{
    *SysVars[PREF_SHOW_ASM_SOURCE].Value = 0;
    *SysVars[PREF_SHOW_ASM_LABELS].Value = 0;
    Window()->SetPreference(PREF_SHOW_ASM_LABELS, 0);
    Window()->ScrollToAddr(FuncAddr("main"));
    ASSERT_TRUE(WaitForRows());
    QWidget *text = Window()->GetTextArea();
    const int visible = Window()->GetVisibleRowCount();
    ASSERT_GT(visible, 5);
    int top = Window()->GetTopRow();
    Window()->SelectRow(top + 2, false, false);
    struct Step {
        const char *name;
        int key;
        int selectedDelta;
        int topDelta;
    } steps[] = {
        {"Left does nothing", Qt::Key_Left, 0, 0},
        {"Right does nothing", Qt::Key_Right, 0, 0},
        {"Return is swallowed", Qt::Key_Return, 0, 0},
        {"Down inside the page", Qt::Key_Down, 1, 0},
        {"Up inside the page", Qt::Key_Up, -1, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        const int selected = Window()->GetSelectedRow();
        top = Window()->GetTopRow();
        Key(text, s.key);
        EXPECT_EQ(selected + s.selectedDelta, Window()->GetSelectedRow());
        EXPECT_EQ(top + s.topDelta, Window()->GetTopRow());
    }
    // Down from the second-last fully visible row scrolls by one; Up on the top row too.
    top = Window()->GetTopRow();
    Window()->SelectRow(top + visible - 3, false, false);
    Key(text, Qt::Key_Down);
    EXPECT_EQ(top + 1, Window()->GetTopRow());
    Window()->SelectRow(Window()->GetTopRow(), false, false);
    Key(text, Qt::Key_Up);
    EXPECT_EQ(top, Window()->GetTopRow());
    // Page Down moves selection and view by one page.
    const int selected = Window()->GetSelectedRow();
    Key(text, Qt::Key_PageDown);
    EXPECT_EQ(selected + visible - 1, Window()->GetSelectedRow());
    EXPECT_EQ(top + visible - 1, Window()->GetTopRow());
    ASSERT_TRUE(WaitForRows());
}

// The unoptimised builds keep their calls and small functions.
class DisassemblyCalls : public DisassemblyTarget {};

// The window follows every halt and instruction step; a step over a call
// runs to the instruction after it.
TEST_P(DisassemblyCalls, FollowsThePcOnHaltsAndInstructionSteps)
{
    const U32 square = FuncAddr("Square");
    ASSERT_NE(0u, square);
    RunTo(square);
    const auto pcRowInPage = [this] {
        const int row = Window()->FindRowOfAddr(U32(Window()->GetPCAddr()));
        const int d = row - Window()->GetTopRow();
        return row >= 0 && d >= 0 && d < Window()->GetVisibleRowCount() - 1;
    };
    EXPECT_TRUE(pcRowInPage());
    EXPECT_EQ(CDisassemblyWindow::NO_SELECTION, Window()->GetSelectedRow());
    Window()->UpdateSidebar();
    const int pcView = Window()->FindRowOfAddr(square) - Window()->GetTopRow();
    EXPECT_EQ(SIDEBAR_MARKER_PC, Window()->GetSideBar()->GetMarkers().value(pcView));

    // Three single instruction steps, each shown.
    for (int i = 0; i < 3; ++i) {
        const U64 before = Device().GetPC();
        CDisassemblyWindow::StepInst();
        ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted() && Device().GetPC() != before && Window()->GetPCAddr() == I64(Device().GetPC()); }));
        EXPECT_TRUE(pcRowInPage());
    }

    // A call in main: stepping over it stops right after it.
    const U32 main = FuncAddr("main");
    U32 call = 0;
    for (auto it = m_ref->units.lower_bound(main); it != m_ref->units.end() && !call; ++it)
        if (!it->second.data && ClassifyReference(GetParam().arm, it->second.mnemonic, it->second.operands) == INST_CALL)
            call = it->first;
    ASSERT_NE(0u, call);
    RunTo(call);
    CDisassemblyWindow::StepOverInst();
    const U32 after = call + m_ref->units.at(call).length;
    ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted() && Device().GetPC() == after; }));
    ASSERT_TRUE(PumpUntil([&] { return Window()->GetPCAddr() == I64(after); }));
    EXPECT_TRUE(pcRowInPage());
    // On any other instruction it is a single step.
    const U64 before = Device().GetPC();
    CDisassemblyWindow::StepOverInst();
    ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted() && Device().GetPC() != before; }));
    EXPECT_EQ(before + m_ref->units.at(U32(before)).length, Device().GetPC());
}

TEST_P(DisassemblyCalls, SideBarMarksBreakpointsAndThePc)
{
    const U32 square = FuncAddr("Square");
    RunTo(square);
    const int pcRow = Window()->FindRowOfAddr(square);
    const int nextRow = Window()->FindRowOfAddr(square + m_ref->units.at(square).length);
    ASSERT_GE(nextRow, 0);
    const U32 next = U32(Window()->GetRowAddr(nextRow));
    ASSERT_EQ(0, Device().ScheduleSetBreakpoint(next, BP_STATE_DISABLED, BP_TYPE_ANY));
    ASSERT_EQ(0, Device().ScheduleSetBreakpoint(square, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_GE(Device().WaitForJob(JT_SET_BP, true, -1), 0);
    Window()->UpdateSidebar();
    const QMap<int, int> markers = Window()->GetSideBar()->GetMarkers();
    const int top = Window()->GetTopRow();
    EXPECT_EQ(SIDEBAR_MARKER_BP_PC, markers.value(pcRow - top));
    EXPECT_EQ(SIDEBAR_MARKER_BP_DISABLED, markers.value(nextRow - top));
    EXPECT_FALSE(markers.contains(pcRow - top - 1)) << "annotation rows get no marker";
    // The counter rows are the item rows; annotation rows have no entry.
    EXPECT_TRUE(Window()->GetSideBar()->HasCounterEntry(pcRow - top));
    EXPECT_FALSE(Window()->GetSideBar()->HasCounterEntry(pcRow - top - 1));
    EXPECT_EQ(next, Window()->GetSideBar()->GetCounterRange(nextRow - top).Start);
}

TEST_P(DisassemblyTarget, AMisalignedRequestShowsTheItemBelow)
{
    const U32 main = FuncAddr("main");
    Window()->ShowAddr(main + 1, true, true, true);
    ASSERT_TRUE(WaitForRows());
    EXPECT_EQ(I64(main), Window()->GetRowAddr(Window()->GetSelectedRow()));
    EXPECT_EQ(U64(main), Core::GetDisasmAnchorAddr());
}

// The word under the pointer as the hit test finds it: one character to the
// right of the painted one (the text column starts at 10 characters, the
// painter at 11), nothing over the mnemonic.
TEST_P(DisassemblyTarget, TooltipHitTestFindsOperandsNotTheMnemonic)
{
    *SysVars[PREF_SHOW_ENCODINGS_ASM].Value = 0;
    const int w = Window()->GetCharWidth();
    ASSERT_GT(w, 0);
    const int m = int(Core::StaticCoreInfo().MaxMnemonicLen);
    const QString text = QString(m, QLatin1Char('x')) + QStringLiteral(" r3, counter ; g_total");
    const int textStart = 12 + 10 * w;   // the hit test's column 0
    const auto wordAt = [&](int column) {
        return Window()->GetToolTipWordAt(QPoint(textStart + column * w + 1, 5), 12, w, false, true, text);
    };
    SCOPED_TRACE(testing::Message() << "w " << w << " m " << m << " grouped " << Util::GetShowHexBlocks());
    EXPECT_EQ(QString(), wordAt(0)) << "the mnemonic";
    EXPECT_EQ(QStringLiteral("r3"), wordAt(m + 1));
    EXPECT_EQ(QStringLiteral("counter"), wordAt(m + 5));
    EXPECT_EQ(QString(), wordAt(int(text.size()) + 3)) << "past the text";
}

INSTANTIATE_TEST_SUITE_P(Demo, DisassemblyTarget, ::testing::ValuesIn(TestSupport::kDemoFirmware),
                         [](const auto &info) { return std::string(info.param.file); });
INSTANTIATE_TEST_SUITE_P(Demo, DisassemblyCalls, ::testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0),
                         [](const auto &info) { return std::string(info.param.file); });
