// The call stack, functions and source files windows in the main window on the simulated targets, against gdb, nm, objdump and llvm-dwarfdump.
#include "tests/app/EngineTarget.h"
#include "tests/app/GdbBacktrace.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/support/MissingTool.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "core/CallStack.h"
#include "device/Device.h"
#include "foundation/FileFinder.h"
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/data/browsers/CallStackWindow.h"
#include "ui/data/browsers/FunctionsWindow.h"
#include "ui/data/browsers/SourceFilesWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <future>
#include <chrono>
#include <atomic>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using TestSupport::SampleFirmware;

// The parameter's file name has no extension; it is added here. SetUp opens the program by this
// path and the reference tools read the same file, so both sides of each comparison describe one
// binary.
QString BrowsersElfPath(const SampleFirmware &fw)
{
    return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
}

// For "readelf" this gives arm-none-eabi-readelf for an Arm sample and riscv64-unknown-elf-readelf
// for the others, the 32-bit RISC-V samples included. The name has no directory, so the tool is
// looked up in the search path.
QString Tool(const SampleFirmware &fw, const char *tool)
{
    return QStringLiteral("%1-%2").arg(fw.arm ? QStringLiteral("arm-none-eabi") : QStringLiteral("riscv64-unknown-elf"),
                                       QLatin1String(tool));
}

// A reference tool's standard output; fails the test when it cannot run.
QString RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot start, runs longer than 60 seconds, crashes or exits with a code other
    // than 0 ends here. The function returns a value, so it cannot use ASSERT: it records the
    // failure and hands back an empty text, and the caller goes on with no lines to compare.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// A main window over the engine, connected to the target with the firmware loaded and halted at its entry.
class BrowserTarget : public testing::TestWithParam<SampleFirmware> {
protected:
    // The settings are cleared before the main window is built, so nothing an earlier test stored
    // shapes it. The engine comes before the window that takes it, and the program is opened only
    // once the window reports that its start-up is over. When an assertion fails here, GoogleTest
    // skips the test body but still runs TearDown.
    void SetUp() override
    {
        CSettingsStore::Clear();
        ENGINE_START_OR_SKIP(m_t, GetParam());
        m_main = new CMainWindow(m_t.Engine());
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 5000));
        ASSERT_EQ(0, m_main->OpenDataFile(BrowsersElfPath(GetParam())));
    }
    // Runs after a failed SetUp too, where m_main may still be null; deleting null does nothing.
    // The window goes here, before m_t is destroyed with the fixture, so it never outlives the
    // engine it was given. Passing null puts Qt's default message handler back.
    void TearDown() override
    {
        delete m_main;
        qInstallMessageHandler(nullptr);
    }
    // Shows a tool window's dock (the default layout may keep it closed).
    template <class T> T *Show(int id)
    {
        CWindow *w = m_main->GetToolWindow(id);
        // An EXPECT, because a function with a return value cannot use ASSERT; the code below
        // therefore copes with a null window.
        EXPECT_TRUE(w);
        if (CDockWindow *dock = w ? w->GetDock() : nullptr) {
            dock->show();
            dock->raise();
        }
        QTest::qWait(20);
        // Null when there is no such window and also when it is of another class than T, so one
        // ASSERT_TRUE in the caller covers both.
        return qobject_cast<T *>(w);
    }

    CEngineTarget m_t;
    CMainWindow *m_main = nullptr;
};

// --- Call stack ---------------------------------------------------------------------------

class CallStackWindowGdb : public BrowserTarget {};

// One program halts at one address twice, under gdb with QEMU and in the engine here. Each row is
// compared with gdb's frame of the same number, then a click on frame 2 is followed through the
// stack's evaluation to the register window's title and the arrows in the first column.
TEST_P(CallStackWindowGdb, RowsEqualGdbsBacktraceAndAClickedFrameIsFollowed)
{
    const SampleFirmware fw = GetParam();
    if (!QFileInfo(GdbBacktrace::QemuOf(fw)).isExecutable() || !QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
        TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
    auto *window = Show<CCallStackWindow>(TOOL_WINDOW_CALL_STACK);
    ASSERT_TRUE(window);
    const int line = CEngineTarget::MarkedLine(TAVIX_SOURCE_DIR "/samples/callstack/callstack.c", "leaf");
    QString log;
    const std::vector<GdbBacktrace::GdbFrame> ref = GdbBacktrace::Run(fw, m_t.ElfPath(), line, &log);
    // Fewer than nine reference frames would mean that gdb did not halt in the innermost function;
    // the log it left is printed then.
    ASSERT_GE(ref.size(), 9u) << log.toStdString();
    static const QRegularExpression bp(QStringLiteral("Breakpoint 1 at 0x([0-9a-f]+)"));
    const QRegularExpressionMatch at = bp.match(log);
    ASSERT_TRUE(at.hasMatch());
    // The target runs to the address gdb reported for its own breakpoint, not to one looked up
    // from the line, so both sides stop at the same instruction and the program counters of frame
    // 0 and the frame sizes are comparable.
    m_t.RunTo(U32(at.captured(1).toULongLong(nullptr, 16)));
    ASSERT_FALSE(HasFatalFailure());
    CCallStackDataModel *model = window->GetCallStackModel();
    // The rows come in through events. Waiting for the exact count keeps the cells below from
    // being read out of a half-filled table.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return model->rowCount() == int(ref.size()); }))
        << model->rowCount() << " rows";
    const auto cell = [&](int row, int col) { return model->index(row, col).data().toString(); };
    const CCallStack *stack = CCallStack::_GetSingleton();
    for (int k = 0; k < int(ref.size()); ++k) {
        const GdbBacktrace::GdbFrame &g = ref[size_t(k)];
        SCOPED_TRACE(testing::Message() << "frame " << k << " (" << g.func.toStdString() << ")");
        // The name and the line are compared just for frames our stack found a function for; the
        // addresses and the stack column are checked for the others as well.
        if (stack->Frame(k).Func) {
            EXPECT_EQ(g.func, cell(k, CCallStackDataModel::COL_FUNCTION));
            // The part after the last colon is the line: "callstack.c:42" gives 42.
            EXPECT_EQ(g.line, cell(k, CCallStackDataModel::COL_SOURCE).section(QLatin1Char(':'), -1).toInt());
        }
        // Each caller address is checked in two cells: for k = 3 it has to be the PC of row 3 and
        // the return address of row 2. Frame 0 has no row above it, so its PC is compared with the
        // device's after the loop.
        if (g.hasAddr && k > 0) {
            // gdb shows a caller at its return address: our PC of the frame and the callee's return address.
            EXPECT_EQ(Util::FormatHex(g.addr, 8, false, true), cell(k, CCallStackDataModel::COL_PC));
            EXPECT_EQ(Util::FormatHex(g.addr, 8, false, true), cell(k - 1, CCallStackDataModel::COL_RET_ADDR));
        }
        // Stack Info: the frame size aligned to the widest, " @ " and the SP.
        const CCallFrame &f = stack->Frame(k);
        const QString info = cell(k, CCallStackDataModel::COL_STACK_INFO);
        EXPECT_TRUE(info.endsWith(QStringLiteral(" @ ") + Util::FormatHex(f.SP(), 8, false, true))) << info.toStdString();
        // The size is padded on the left for alignment, so "   24 @ 0x20001000" is cut at the
        // separator and trimmed to 24. For a size above 100000 the cell has to read as 0, which
        // toUInt also gives for text that is no number.
        EXPECT_EQ(f.FrameSize <= 100000 ? f.FrameSize : 0u, info.section(QStringLiteral(" @ "), 0, 0).trimmed().toUInt());
    }
    EXPECT_EQ(Util::FormatHex(m_t.Dev().GetPC(), 8, false, true), cell(0, CCallStackDataModel::COL_PC));
    // Frame 0 carries the PC arrow while no row is current.
    EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model->index(1, 0).data(Qt::DecorationRole).isValid());

    // A click on frame 2: the stack evaluates and selects it, and the register window follows.
    CWindow *registers = Show<CWindow>(TOOL_WINDOW_REGISTERS);
    ASSERT_TRUE(registers);
    m_main->UpdateSVDFiles();
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return !registers->IsEmpty(); })) << "the register window has no registers";
    int evaluated = -1;
    // The connection lives as long as ctx. The call stack is a singleton that outlasts this test,
    // and ctx, declared after evaluated, is destroyed before it, so the lambda cannot write to a
    // variable that is gone.
    QObject ctx;
    QObject::connect(CCallStack::_GetSingleton(), &CCallStack::EvalFrameDone, &ctx, [&](int i) { evaluated = i; });
    window->SetCurrentItem(window->MapFromSource(model->index(2, 0)));
    // The handler is called by name with an index of the data model, while SetCurrentItem above
    // needs the same row as an index of the view, hence the mapping there and none here.
    QMetaObject::invokeMethod(window, "OnItemClicked", Q_ARG(QModelIndex, model->index(2, 0)));
    // Both are awaited: the selection alone would not show that the frame's evaluation has
    // finished.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return stack->GetSelectedFrame() == 2 && evaluated == 2; }));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] {
        return registers->windowTitle() == QStringLiteral("Registers @ ") + stack->Frame(2).GetFuncText();
    })) << registers->windowTitle().toStdString() << " visible " << registers->IsVisible() << " active "
        << registers->IsActive() << " enabled " << registers->IsEnabled() << " empty " << registers->IsEmpty();
    EXPECT_FALSE(model->index(2, 0).data(Qt::DecorationRole).value<QIcon>().isNull()) << "the caller arrow";
    // The arrow is gone from frame 0 as soon as another row is current, the counterpart of the
    // check made before the click.
    EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).isValid());
}

INSTANTIATE_TEST_SUITE_P(CallStack, CallStackWindowGdb, testing::ValuesIn(TestSupport::kCallStackFirmware));

class CallStackWindowClosed : public BrowserTarget {};

// With the window hidden, a halt reads just the start of the stack; showing the window again
// within the same halt has to complete it. The last part leaves the function and halts in it once
// more with the window open.
TEST_P(CallStackWindowClosed, AClosedWindowEndsTheUnwindAfterTheFirstFrame)
{
    CWindow *window = m_main->GetToolWindow(TOOL_WINDOW_CALL_STACK);
    ASSERT_TRUE(window && window->GetDock());
    const U32 leaf = m_t.LineAddr("callstack.c", CEngineTarget::MarkedLine(TAVIX_SOURCE_DIR "/samples/callstack/callstack.c", "leaf"));
    const CCallStack *stack = CCallStack::_GetSingleton();
    window->GetDock()->hide();
    QTest::qWait(20);
    // The unwind depends on the window being open, so the test makes sure it counts as closed
    // before the target runs.
    ASSERT_FALSE(window->IsOpen());
    m_t.RunTo(leaf);
    ASSERT_FALSE(HasFatalFailure());
    const int shortStack = stack->FrameCount();
    EXPECT_GE(shortStack, 1);
    EXPECT_LE(shortStack, 2) << "frame 0 and the caller it found";
    // Shown again, the window shows the whole stack of this halt: the unwind
    // goes on from the frames read so far.
    window->GetDock()->show();
    EXPECT_TRUE(DeviceTest::PumpUntil([&] { return stack->FrameCount() >= 9; })) << stack->FrameCount() << " frames";
    // Stepping out first makes the next run a real one that comes back to the breakpoint, instead
    // of a target that already stands there.
    m_t.StepOut();
    ASSERT_FALSE(HasFatalFailure());
    m_t.RunTo(leaf);
    // No pumping here: with the window open, the full stack has to be there when RunTo returns.
    EXPECT_GE(stack->FrameCount(), 9);
}

INSTANTIATE_TEST_SUITE_P(CallStack, CallStackWindowClosed,
                         testing::Values(TestSupport::kCallStackCortexM_O0, TestSupport::kCallStackRv32_O0));

// --- Functions ----------------------------------------------------------------------------

class FunctionsWindowTarget : public BrowserTarget {
protected:
    CFunctionsWindow *Window() { return Show<CFunctionsWindow>(TOOL_WINDOW_FUNCTIONS); }
    // The top-level rows by name.
    static std::map<QString, const FUNC_ITEM *> Rows(const CFunctionsDataModel *model)
    {
        // The pointers belong to the model and are good only until its rows are rebuilt, so
        // callers use the map at once and do not keep it across events. Of two rows with one name,
        // the later one stays.
        std::map<QString, const FUNC_ITEM *> rows;
        for (int i = 0; i < model->TopLevelCount(); ++i)
            rows[model->TopLevelItem(i)->Name] = model->TopLevelItem(i);
        return rows;
    }
};

// Three sources have to agree: the window's rows, readelf's symbol table for address and size, and
// objdump for the number of instructions. The loop goes over readelf's lines, so a function the
// window leaves out is found as missing.
TEST_P(FunctionsWindowTarget, RowsEqualNmAndInstructionCountsEqualObjdump)
{
    const SampleFirmware fw = GetParam();
    CFunctionsWindow *window = Window();
    ASSERT_TRUE(window);
    window->Init();
    const CFunctionsDataModel *model = window->GetFunctionsModel();
    ASSERT_GE(model->TopLevelCount(), 3);
    EXPECT_TRUE(window->GetView()->isColumnHidden(CFunctionsDataModel::COL_CLASS)) << "a C program has no classes";
    const auto rows = Rows(model);
    // readelf: every function symbol with a size, its address with the Thumb bit cleared.
    static const QRegularExpression sym(QStringLiteral("^\\s*\\d+: ([0-9a-f]{8})\\s+(\\d+) FUNC\\s+\\w+\\s+\\w+\\s+\\S+ (\\S+)$"));
    int compared = 0;
    for (const QString &line : RunTool(Tool(fw, "readelf"), {"-sW", BrowsersElfPath(fw)}).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = sym.match(line);
        // A line like "12: 08000101 24 FUNC GLOBAL DEFAULT 1 main" passes with size 24; headings,
        // other symbol types and functions of size 0 are passed over.
        if (!m.hasMatch() || m.captured(2).toUInt() == 0)
            continue;
        const QString name = m.captured(3);
        // 08000101 becomes 0x08000100. On RISC-V the lowest bit of a function's address is 0
        // anyway, so the mask changes nothing there.
        const U32 addr = U32(m.captured(1).toUInt(nullptr, 16)) & ~1u;
        const U32 size = m.captured(2).toUInt();
        auto it = rows.find(name);
        if (it == rows.end()) {
            // An alias of another function (the same code under two names) is listed once.
            it = std::find_if(rows.begin(), rows.end(), [&](const auto &r) { return r.second->Addr == addr && r.second->Size == size; });
            ASSERT_NE(rows.end(), it) << name.toStdString() << " is missing";
            continue;
        }
        EXPECT_EQ(addr, it->second->Addr) << name.toStdString();
        EXPECT_EQ(size, it->second->Size) << name.toStdString();
        // objdump's instructions over the same range.
        const QString dis = RunTool(Tool(fw, "objdump"),
                                    {"-d", QStringLiteral("--start-address=0x%1").arg(addr, 0, 16),
                                     QStringLiteral("--stop-address=0x%1").arg(addr + size, 0, 16), BrowsersElfPath(fw)});
        // The pattern wants an address with a colon, a tab, the code bytes, a tab and the
        // mnemonic, so label lines and headings do not match. The whole output is searched in one
        // go, and the multi-line option lets ^ match at each line's start.
        static const QRegularExpression inst(QStringLiteral("^\\s+[0-9a-f]+:\\t[0-9a-f ]+\\t(\\S+)"), QRegularExpression::MultilineOption);
        int count = 0;
        for (auto i = inst.globalMatch(dis); i.hasNext();) {
            const QString mnemonic = i.next().captured(1);
            // Literal pools are data, listed as words.
            if (!mnemonic.startsWith(QLatin1Char('.')))
                ++count;
        }
        // A row with inline expansions carries the count of its first expansion, as the next test
        // checks, which objdump's range does not give. Such rows are left out.
        if (it->second->Expansions.empty()) {
            EXPECT_EQ(count, it->second->InstCount) << name.toStdString();
        }
        // The lookup works on the view and returns one of its indexes; the address cell is read
        // through the data model, so the index is mapped first.
        const QModelIndex index = window->MapToSource(window->FindItemByName(CFunctionsDataModel::COL_NAME, name));
        if (index.isValid()) {
            EXPECT_EQ(Util::FormatHex(addr, 8, false, true), index.siblingAtColumn(CFunctionsDataModel::COL_ADDRESS).data().toString());
        }
        ++compared;
    }
    // Without this, a readelf output in which no line matches would pass with nothing compared.
    EXPECT_GE(compared, 2);
}

// Two maps from function name to call lines are built, one from llvm-dwarfdump's text and one from
// the rows' expansions. In every sample our lines have to be among the reference's; for the call
// stack samples the two maps have to be equal.
TEST_P(FunctionsWindowTarget, InlineExpansionsEqualTheDebugInformation)
{
    const SampleFirmware fw = GetParam();
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/llvm-dwarfdump")))
        TAVIX_SKIP_MISSING() << "llvm-dwarfdump is not installed";
    CFunctionsWindow *window = Window();
    window->Init();
    // llvm-dwarfdump: the call lines of every expansion that has code.
    std::map<std::string, std::vector<int>> expected;
    QString origin;
    int callLine = 0;
    bool inInline = false, hasCode = false;
    // Ends the entry being read. It is kept only if it is an inlined subroutine with code and a
    // known origin; the state is reset in any case, so no attribute leaks into the next entry.
    // Each tag line calls it, and a call after the loop takes the last entry in.
    const auto flush = [&] {
        if (inInline && hasCode && !origin.isEmpty())
            expected[origin.toStdString()].push_back(callLine);
        inInline = hasCode = false;
        origin.clear();
        callLine = 0;
    };
    // An entry starts with its offset in the first column, followed by a tag or by NULL at the end
    // of a list of children. The lines up to the next such line are the attributes of that entry.
    static const QRegularExpression tag(QStringLiteral("^0x[0-9a-f]+:\\s+(DW_TAG_\\w+|NULL)"));
    static const QRegularExpression abstract(QStringLiteral("DW_AT_abstract_origin\\s+\\(0x[0-9a-f]+ \"(\\w+)\"\\)"));
    static const QRegularExpression call(QStringLiteral("DW_AT_call_line\\s+\\((\\d+)\\)"));
    for (const QString &line : RunTool(QStringLiteral("llvm-dwarfdump"), {"--debug-info", BrowsersElfPath(fw)}).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch t = tag.match(line);
        if (t.hasMatch()) {
            flush();
            inInline = t.captured(1) == QLatin1String("DW_TAG_inlined_subroutine");
            continue;
        }
        if (!inInline)
            continue;
        if (const QRegularExpressionMatch m = abstract.match(line); m.hasMatch())
            origin = m.captured(1);
        if (const QRegularExpressionMatch m = call.match(line); m.hasMatch())
            callLine = m.captured(1).toInt();
        // An expansion has either one block of code, given by its low address, or several, given
        // as ranges. One with neither has no code and is not expected as a row.
        if (line.contains(QLatin1String("DW_AT_low_pc")) || line.contains(QLatin1String("DW_AT_ranges")))
            hasCode = true;
    }
    flush();
    const auto rows = Rows(window->GetFunctionsModel());
    std::map<std::string, std::vector<int>> ours;
    for (const auto &[name, item] : rows) {
        for (const auto &e : item->Expansions) {
            ours[name.toStdString()].push_back(int(e->SrcLoc.Line));
            EXPECT_TRUE(e->IsInlined);
            EXPECT_EQ(item, e->Parent);
            EXPECT_TRUE(window->GetFunctionsModel()->GetNameText(*e).startsWith(QStringLiteral("inlined in:  ")));
        }
        if (!item->Expansions.empty()) {
            // The function's own count is that of its first expansion, so the two cells have to
            // show the same number.
            EXPECT_EQ(item->Expansions.front()->InstCount, item->InstCount);
        }
    }
    // Rows and debug information come in different orders. Both std::includes and the comparison
    // of the maps below depend on the lines being sorted.
    for (auto &[name, lines] : expected)
        std::sort(lines.begin(), lines.end());
    for (auto &[name, lines] : ours)
        std::sort(lines.begin(), lines.end());
    // Every expansion row is one of the debug information's, at its call line.
    for (const auto &[name, lines] : ours) {
        const auto it = expected.find(name);
        ASSERT_NE(expected.end(), it) << name;
        // Repeated lines count: if our lines are 12 and 12, the reference has to hold 12 at least
        // twice, so two expansions on one line are not mistaken for one.
        EXPECT_TRUE(std::includes(it->second.begin(), it->second.end(), lines.begin(), lines.end())) << name;
    }
    // Where no inlined body holds another, the rows are all of them.
    if (QString::fromLatin1(fw.file).startsWith(QLatin1String("callstack"))) {
        EXPECT_EQ(expected, ours);
        EXPECT_FALSE(expected.empty()) << "the call stack sample inlines Twice";
    }
}

class FunctionsBreakpoints : public FunctionsWindowTarget {};

// The path goes from the window's own action to the device's breakpoint list, back to the mark in
// the row and the choice of visible actions, then to a real halt inside the function. The end sets
// and disables a breakpoint by address instead, to see the mark follow changes made outside this
// window.
TEST_P(FunctionsBreakpoints, ActionsSetAndClearAndMarkTheFunction)
{
    CFunctionsWindow *window = Window();
    window->Init();
    const QModelIndex found = window->FindItemByName(CFunctionsDataModel::COL_NAME, QStringLiteral("Square"));
    ASSERT_TRUE(found.isValid());
    window->SetCurrentItem(found);
    const FUNC_ITEM *first = window->GetCurrentItem();
    ASSERT_TRUE(first);
    ASSERT_EQ(QStringLiteral("Square"), first->Name);
    EXPECT_FALSE(first->HasBP);
    // The rows are rebuilt whenever the core plugin is reconfigured (a late
    // notice of the session can do it at any time): the function's row is
    // looked up afresh each time, never held across events.
    const U32 addr = first->Addr, size = first->Size;
    const ELF_SYM_HANDLE symbol = first->Symbol;
    // Looks the row up and makes it current on each call, so the pump below can repeat it while
    // rows are rebuilt. When the row is absent for a moment there may be no current item; that
    // counts as no mark. Afterwards the function is the current row again, if it was found.
    const auto hasBP = [&] {
        const QModelIndex row = window->FindItemByName(CFunctionsDataModel::COL_NAME, QStringLiteral("Square"));
        window->SetCurrentItem(row);
        const FUNC_ITEM *item = window->GetCurrentItem();
        return item && item->HasBP != 0;
    };
    // Asks the device itself, not the window. The buffer is sized for the most breakpoints a
    // device has and then cut to the number returned. A breakpoint counts if it is on and lies
    // from addr up to, but not including, addr + size.
    const auto bpsInside = [&] {
        std::vector<BP> bps(DEVICE_NUM_BPS);
        bps.resize(size_t(m_t.Dev().GetBreakpoints(bps.data())));
        int n = 0;
        for (const BP &bp : bps)
            n += bp.address >= addr && bp.address < addr + size && bp.state == BP_STATE_ON;
        return n;
    };
    window->actionFuncSetBP->trigger();
    ASSERT_TRUE(DeviceTest::PumpUntil(hasBP)) << "no mark";
    EXPECT_GT(bpsInside(), 0);
    const QModelIndex marked = window->FindItemByName(CFunctionsDataModel::COL_NAME, QStringLiteral("Square"));
    // The mark is also checked as the view shows it, as an icon in the row, since HasBP alone
    // would not prove that it is drawn.
    EXPECT_FALSE(marked.data(Qt::DecorationRole).isNull());
    window->SetCurrentItem(marked);
    EXPECT_TRUE(window->actionFuncClearAllBP->isVisible());
    EXPECT_FALSE(window->actionFuncSetBP->isVisible());
    // The target stops in it.
    m_t.Rec().Clear();
    // The record was emptied just before, so the halt line awaited next can only come from this
    // run and not from an earlier stop.
    ASSERT_EQ(0, m_t.Dev().ScheduleContinue(GO_USER));
    ASSERT_TRUE(DeviceTest::WaitForLine(m_t.Rec(), "OnDeviceHaltDone", 20000));
    // The symbol is compared and not the address, because the breakpoint need not sit on the
    // function's first instruction.
    EXPECT_EQ(symbol, ElfApi::GetFuncAtAddr(U32(m_t.Dev().GetPC()), true));

    window->actionFuncClearAllBP->trigger();
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return !hasBP(); }));
    EXPECT_EQ(0, bpsInside());
    // A disabled breakpoint leaves no mark.
    ASSERT_EQ(0, GuiAction::Perform(ACTION_BREAK_SET, Util::FormatHex(addr, 8, true, false)));
    ASSERT_TRUE(DeviceTest::PumpUntil(hasBP));
    ASSERT_EQ(0, GuiAction::Perform(ACTION_BREAK_DISABLE, Util::FormatHex(addr, 8, true, false)));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return !hasBP(); }));
}

// --- Functions: building off the GUI thread, and sorting -----------------------------------

// What a row shows and keeps, its expansions included, as one comparable text.
std::vector<QString> RowTexts(const CFunctionsDataModel *model)
{
    // The texts are copies, so a list taken before a rebuild can still be compared after the old
    // rows are gone. Expansion rows follow their function and are indented, which keeps them apart
    // from top-level rows with the same content.
    std::vector<QString> rows;
    const auto text = [model](const FUNC_ITEM &i) {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
            .arg(i.Name, i.Class, i.SrcText)
            .arg(i.Addr)
            .arg(i.Size)
            .arg(model->InstCount(i))
            .arg(i.SrcLoc.ToString())
            .arg(i.Symbol)
            .arg(int(i.HasBP));
    };
    for (int r = 0; r < model->TopLevelCount(); ++r) {
        const FUNC_ITEM *item = model->TopLevelItem(r);
        rows.push_back(text(*item));
        for (const auto &e : item->Expansions)
            rows.push_back(QStringLiteral("  ") + text(*e));
    }
    return rows;
}

// The top-level data-model rows in the view's order.
std::vector<int> ViewRows(CFunctionsWindow *window)
{
    // With three functions shown in the order third, first, second this gives 2, 0, 1. Rows the
    // filter holds back are absent, and expansions are not listed, since only top-level rows are
    // asked for.
    const QAbstractItemModel *proxy = window->GetView()->model();
    std::vector<int> rows;
    for (int r = 0; r < proxy->rowCount(); ++r)
        rows.push_back(window->MapToSource(proxy->index(r, 0)).row());
    return rows;
}

// The order the proxy's comparison rules give the top-level rows from the
// data model's order, sorting as Qt's proxy does: stable, with the
// comparison turned round for descending order.
std::vector<int> RulesOrder(CFunctionsWindow *window, int col, Qt::SortOrder order)
{
    const CSortFilter *proxy = window->GetSortFilter();
    const CFunctionsDataModel *model = window->GetFunctionsModel();
    std::vector<int> rows(size_t(model->TopLevelCount()));
    std::iota(rows.begin(), rows.end(), 0);
    // Turning the arguments round is not the same as reversing the result. For sizes 8, 8, 4 in
    // rows 0, 1, 2, descending order gives 0, 1, 2, since the equal rows keep their order; the
    // ascending order 2, 0, 1 read backwards would give 1, 0, 2.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const QModelIndex l = model->index(a, col), r = model->index(b, col);
        return order == Qt::AscendingOrder ? proxy->CompareFunctions(l, r) : proxy->CompareFunctions(r, l);
    });
    return rows;
}

// Sorts as a click on the header does, from the data model's order.
void SortBy(CFunctionsWindow *window, int col, Qt::SortOrder order)
{
    // The first call moves the header's indicator along with the sort, the second has the proxy
    // sort by the same column and direction. Callers read the view's rows straight after, without
    // running events.
    window->GetView()->sortByColumn(col, order);
    window->GetSortFilter()->sort(col, order);
}

void ExpectRulesOrderInEveryColumn(CFunctionsWindow *window, const char *what)
{
    // Each column is tried in both directions on the same rows. An EXPECT lets the loop go on, so
    // one run names every column whose order differs.
    for (int col = 0; col < CFunctionsDataModel::COL_COUNT; ++col)
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SortBy(window, col, order);
            EXPECT_EQ(RulesOrder(window, col, order), ViewRows(window))
                << what << ": column " << col << (order == Qt::AscendingOrder ? " ascending" : " descending");
        }
}

bool WaitForBuild(CFunctionsWindow *window)
{
    // Returns at once when no build is running, so it proves something only after a build was
    // started. Events are processed during the wait, which is what lets the worker's rows be taken
    // in; false means 60 seconds were not enough.
    return QTest::qWaitFor([window] { return !window->IsBuilding(); }, 60000);
}

// The same core's other build of the sample: _O0 and _O2 swapped.
QString OtherElfPath(const SampleFirmware &fw)
{
    // The name has to end in _O0 or _O2: three characters are cut off and the other suffix is put
    // on, so a name ending in _O0 comes back ending in _O2 and the reverse.
    QString file = QLatin1String(fw.file);
    file = file.endsWith(QLatin1String("_O0")) ? file.chopped(3) + QStringLiteral("_O2") : file.chopped(3) + QStringLiteral("_O0");
    return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(file);
}

// The same rows are built twice, on the worker and then by Init on this thread, and compared as
// texts. The worker's texts are taken before Init replaces its rows.
TEST_P(FunctionsWindowTarget, WorkerBuildEqualsTheBuildOnTheGuiThreadAndSortsByTheRules)
{
    CFunctionsWindow *window = Window();
    ASSERT_TRUE(window);
    QSignalSpy initialized(window, &CFunctionsWindow::Initialized);
    window->StartBuild();
    // Asked without running events in between: the build has to count as running as soon as
    // StartBuild returns.
    EXPECT_TRUE(window->IsBuilding());
    ASSERT_TRUE(WaitForBuild(window));
    EXPECT_EQ(1, initialized.count());
    const std::vector<QString> worker = RowTexts(window->GetFunctionsModel());
    window->Init();
    const std::vector<QString> gui = RowTexts(window->GetFunctionsModel());
    ASSERT_GE(gui.size(), 3u);
    EXPECT_EQ(gui, worker);
    // The ranks give each column the order of the comparison rules, ties included.
    ExpectRulesOrderInEveryColumn(window, GetParam().file);
}

// Two ways to make a running build stale: opening another program through the main window, which
// brings a build of its own, and loading the database directly, which brings none. In both the old
// rows have to be dropped, so the signal count is 1 in the first case and 0 in the second.
TEST_P(FunctionsWindowTarget, ANewerOpeningOrLoadDropsTheRunningBuild)
{
    const SampleFirmware fw = GetParam();
    CFunctionsWindow *window = Window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QFileInfo::exists(OtherElfPath(fw))) << OtherElfPath(fw).toStdString();
    QSignalSpy initialized(window, &CFunctionsWindow::Initialized);
    // The build of this program is still running, or its rows wait in the
    // event queue, when the other program opens.
    window->StartBuild();
    ASSERT_EQ(0, m_main->OpenDataFile(OtherElfPath(fw)));
    ASSERT_TRUE(WaitForBuild(window));
    // Gives rows still queued from the dropped build time to arrive; without the pause the count
    // could be read before a wrong second signal.
    QTest::qWait(50);
    EXPECT_EQ(1, initialized.count()) << "the first program's rows were taken in";
    const std::vector<QString> shown = RowTexts(window->GetFunctionsModel());
    // Init reads the program that is open now. If the rows stay the same, the ones shown before
    // were already that program's.
    window->Init();
    EXPECT_EQ(RowTexts(window->GetFunctionsModel()), shown) << "not the other program's rows";

    // A load of the database from elsewhere makes the running build's rows stale too.
    initialized.clear();
    // Emptied first, so that the row count of 0 at the end can only mean that the stale rows were
    // not taken in.
    window->GetFunctionsModel()->Clear();
    window->StartBuild();
    ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(OtherElfPath(fw)));
    ASSERT_TRUE(WaitForBuild(window));
    QTest::qWait(50);
    EXPECT_EQ(0, initialized.count());
    EXPECT_EQ(0, window->GetFunctionsModel()->TopLevelCount());
}

// A program loading holds the database until its tables are built (the
// program named on the command line loads while the main window is built
// and shown): the window shown meanwhile shows no rows at once instead of
// waiting for the load, and takes the rows in once the program is opened.
TEST_P(FunctionsWindowTarget, AWindowShownWhileAProgramLoadsDoesNotWaitForIt)
{
    CFunctionsWindow *window = Window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitForBuild(window));
    ASSERT_GT(window->GetFunctionsModel()->TopLevelCount(), 0);
    // No program, as at start-up, before the load takes the lock.
    ASSERT_EQ(0, m_main->OpenDataFile(QString()));
    ASSERT_TRUE(WaitForBuild(window));
    ASSERT_EQ(0, window->GetFunctionsModel()->TopLevelCount());
    // The promise tells this thread that the lock is really held before the time is taken; the
    // flag lets the holder go again.
    std::promise<void> held;
    std::atomic<bool> release {false};
    std::thread load([&] {
        ElfApi::RunLocked([&] {
            held.set_value();
            // The holder gives up after five seconds. A window that did wait for the lock would
            // then come back after far more than the 1000 ms allowed, and the test would fail
            // instead of hanging.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    // Without this wait the window could be shown before the other thread has the lock, and the
    // time measured would say nothing.
    held.get_future().wait();
    QElapsedTimer shown;
    shown.start();
    window->GetDock()->hide();
    window->GetDock()->show();
    window->Init();
    const qint64 ms = shown.elapsed();
    // Released and joined before the checks: an assertion that left the test with the thread still
    // joinable would end the whole process, and the thread uses variables of this frame.
    release = true;
    load.join();
    EXPECT_LT(ms, 1000) << "the window waited for the load";
    EXPECT_EQ(0, window->GetFunctionsModel()->TopLevelCount());
    ASSERT_EQ(0, m_main->OpenDataFile(BrowsersElfPath(GetParam())));
    ASSERT_TRUE(WaitForBuild(window));
    EXPECT_GT(window->GetFunctionsModel()->TopLevelCount(), 0);
}

// Covers both times a state can return: with the opening of a program, before its rows are there,
// and while a build is running. In either case the sort column is known first, and the rows have
// to come in already ordered by it.
TEST_P(FunctionsWindowTarget, StateComesBackWhenTheRowsArrive)
{
    const SampleFirmware fw = GetParam();
    CFunctionsWindow *window = Window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitForBuild(window));
    window->Init();
    // The second argument is the direction: 0 is descending and 1 ascending, as the checks of
    // GetSortOrder further down confirm.
    window->SetSortIndicator(CFunctionsDataModel::COL_SIZE, 0);
    ASSERT_EQ(0, m_main->OpenDataFile(OtherElfPath(fw)));
    ASSERT_TRUE(WaitForBuild(window));
    // The other program gets a sort that differs in both column and direction, so the size order
    // found later cannot be left over from here.
    window->SetSortIndicator(CFunctionsDataModel::COL_NAME, 1);
    // This program's sort comes back with its opening, and its rows arrive in that order.
    ASSERT_EQ(0, m_main->OpenDataFile(BrowsersElfPath(fw)));
    ASSERT_TRUE(WaitForBuild(window));
    ASSERT_GE(window->GetFunctionsModel()->TopLevelCount(), 3);
    EXPECT_EQ(CFunctionsDataModel::COL_SIZE, window->GetSortColumn());
    EXPECT_EQ(Qt::DescendingOrder, window->GetSortOrder());
    EXPECT_EQ(RulesOrder(window, CFunctionsDataModel::COL_SIZE, Qt::DescendingOrder), ViewRows(window));

    // Asked while the rows are being read: the sort at once, the rest with the rows.
    const int state = 4242;
    window->SetSortIndicator(CFunctionsDataModel::COL_ADDRESS, 1);
    window->BackupState(state);
    // The sort is changed after the backup; otherwise the checks that follow the restore would
    // pass even if it did nothing.
    window->SetSortIndicator(CFunctionsDataModel::COL_NAME, 0);
    window->StartBuild();
    ASSERT_TRUE(window->IsBuilding());
    window->RestoreState(state);
    // Read with the build still running and no events processed: the restored sort has to show
    // before there are rows to put in order.
    EXPECT_EQ(CFunctionsDataModel::COL_ADDRESS, window->GetSortColumn());
    EXPECT_EQ(Qt::AscendingOrder, window->GetSortOrder());
    ASSERT_TRUE(WaitForBuild(window));
    EXPECT_EQ(RulesOrder(window, CFunctionsDataModel::COL_ADDRESS, Qt::AscendingOrder), ViewRows(window));
}

TEST_P(FunctionsWindowTarget, ShownWithoutRowsReadsThemOnTheWorker)
{
    CFunctionsWindow *window = Window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitForBuild(window));
    window->Init();
    const std::vector<QString> rows = RowTexts(window->GetFunctionsModel());
    CDockWindow *dock = window->GetDock();
    ASSERT_TRUE(dock);
    dock->hide();
    QTest::qWait(20);
    // Cleared while the dock is hidden, so that showing it finds a window without rows, the
    // condition for a new build.
    window->GetFunctionsModel()->Clear();
    dock->show();
    // Checked straight after show. Had the rows been read within that call, the window would no
    // longer be building here.
    EXPECT_TRUE(window->IsBuilding()) << "built on the GUI thread";
    ASSERT_TRUE(WaitForBuild(window));
    EXPECT_EQ(rows, RowTexts(window->GetFunctionsModel()));
}

// A build's rows are taken in over several events, none holding the GUI
// long: the rows, their layout, the state, each column's width. The window
// ends as one event left it: shown without rows, every column as wide as a
// resize of them all makes it, and the function holding a breakpoint marked.
TEST_P(FunctionsWindowTarget, RowsTakenInOverSeveralEventsEndWithTheWidthsAndMarksOfOne)
{
    CFunctionsWindow *window = Window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitForBuild(window));
    window->Init();
    // Looked up anew on each call, because rows are replaced several times in this test. When no
    // function is called main, the map's operator[] adds a null entry, which the callers test for
    // before they use it.
    const auto mainRow = [window] { return Rows(window->GetFunctionsModel())[QStringLiteral("main")]; };
    ASSERT_TRUE(mainRow());
    ASSERT_EQ(0, GuiAction::Perform(ACTION_BREAK_SET, Util::FormatHex(mainRow()->Addr, 8, true, false)));
    // The mark is awaited before the rows are cleared, so the breakpoint is known to the window
    // and the new rows have to carry the mark from the start.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return mainRow() && mainRow()->HasBP; })) << "no mark";
    CDockWindow *dock = window->GetDock();
    ASSERT_TRUE(dock);
    dock->hide();
    QTest::qWait(20);
    window->GetFunctionsModel()->Clear();
    QSignalSpy initialized(window, &CFunctionsWindow::Initialized);
    dock->show();
    ASSERT_TRUE(window->IsBuilding());
    ASSERT_TRUE(WaitForBuild(window));
    QTest::qWait(20);
    // Several steps, but one signal: whoever listens has to be told once, not once for each step.
    EXPECT_EQ(1, initialized.count());
    ASSERT_TRUE(mainRow());
    EXPECT_TRUE(mainRow()->HasBP) << "the breakpoint's mark";
    QList<int> taken;
    // The widths are kept as the steps left them, then all columns are resized together. Each
    // width has to stay the same, for instance 120 before and 120 after.
    for (int col = 0; col < window->GetColumnCount(); ++col)
        taken << window->GetColumnWidth(col);
    window->ResizeColumns(true);
    for (int col = 0; col < window->GetColumnCount(); ++col)
        EXPECT_EQ(window->GetColumnWidth(col), taken.value(col)) << "column " << col;
}

// What comes while a build's rows are taken in, between two of its events
// (posted as the rows come in, so it runs before the next step): the window
// ends in a whole state, never in half of one. A sort by a click on a header
// keeps its order; a closed window takes the rest in and shows it all when
// opened again; rows cleared (as an opening clears the window) are left
// alone; another program opened backs the state of the first up whole and
// shows its own rows; a filter typed keeps the rows it lets through, in
// their order.
TEST_P(FunctionsWindowTarget, InputBetweenTheStepsOfTakingTheRowsInSeesNoHalfState)
{
    // Every case follows one pattern: rows by Init, a known sort, a build, and one action slipped
    // in after the rows arrive and before the build ends. Then the number of signals and the state
    // the window ended in are checked.
    const SampleFirmware fw = GetParam();
    ASSERT_TRUE(QFileInfo::exists(OtherElfPath(fw))) << OtherElfPath(fw).toStdString();
    CFunctionsWindow *window = Window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitForBuild(window));
    CFunctionsDataModel *model = window->GetFunctionsModel();
    CFilterHeaderView *filters = window->GetFilterHeaderView();
    ASSERT_TRUE(filters);
    QHeaderView *header = window->GetView()->header();
    enum ACTION { CLICK_HEADER, CLOSE_WINDOW, CLEAR_ROWS, OPEN_OTHER_PROGRAM, TYPE_FILTER };
    const struct {
        const char *name;
        ACTION action;
        int initialized;   // Initialized signals from the build on
    } cases[] = {
        {"a click on the name column's header", CLICK_HEADER, 1},
        {"the window closed", CLOSE_WINDOW, 1},
        {"the rows cleared", CLEAR_ROWS, 0},
        {"another program opened", OPEN_OTHER_PROGRAM, 2},
        {"a filter typed", TYPE_FILTER, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from rows read on this thread for whichever program is open. The
        // filter round comes after the one that opens the other program and so runs on that one;
        // this is why the expected texts are taken anew in each round.
        window->Init();
        const std::vector<QString> before = RowTexts(model);
        window->SetSortIndicator(CFunctionsDataModel::COL_SIZE, 0);
        // Becomes null by itself when the editor is deleted. The rows coming in might close it,
        // and the typing step checks for that.
        QPointer<QLineEdit> editor;
        if (c.action == TYPE_FILTER) {
            // The filter cell's editor opened by a click, as a user starts typing.
            ASSERT_TRUE(DeviceTest::PumpUntil([&] { return filters->IsBarShown() && filters->GetBar()->item(0, 0); }));
            QTableWidget *bar = filters->GetBar();
            QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->visualItemRect(bar->item(0, 0)).center());
            ASSERT_TRUE(DeviceTest::PumpUntil([&] {
                editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                return !editor.isNull();
            }));
            editor->selectAll();
        }
        QSignalSpy initialized(window, &CFunctionsWindow::Initialized);
        bool acted = false;
        QMetaObject::Connection once;
        // The reset marks the moment the rows come in. The handler disconnects first, as clearing
        // the rows or opening another program may reset the model again, and the zero timer moves
        // the action out of the running step into the event loop. Both lambdas hold references, so
        // the variables they use are declared before the connection.
        once = QObject::connect(model, &QAbstractItemModel::modelReset, window, [&] {
            QObject::disconnect(once);
            QTimer::singleShot(0, window, [&] {
                acted = true;
                switch (c.action) {
                case CLICK_HEADER:
                    // Eight pixels in from the section's left edge and halfway down, clear of the
                    // border between two sections, where a press would start a resize.
                    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                      QPoint(header->sectionViewportPosition(CFunctionsDataModel::COL_NAME) + 8,
                                             header->viewport()->height() / 2));
                    break;
                case CLOSE_WINDOW:
                    window->GetDock()->hide();
                    break;
                case CLEAR_ROWS:
                    window->Clear();
                    break;
                case OPEN_OTHER_PROGRAM:
                    EXPECT_EQ(0, m_main->OpenDataFile(OtherElfPath(fw)));
                    break;
                case TYPE_FILTER:
                    if (editor)
                        QTest::keyClicks(editor.data(), QStringLiteral("ma"));
                    else
                        ADD_FAILURE() << "the filter cell's editor closed";
                    break;
                }
            });
        });
        window->StartBuild();
        ASSERT_TRUE(WaitForBuild(window));
        // For the case that no reset came: the handler refers to variables of this round and must
        // not stay connected into the next one.
        QObject::disconnect(once);
        EXPECT_TRUE(acted) << "nothing came between the steps";
        EXPECT_EQ(c.initialized, initialized.count());
        switch (c.action) {
        case CLICK_HEADER:
            EXPECT_EQ(CFunctionsDataModel::COL_NAME, window->GetSortColumn());
            // The click may take effect a little later, so the order is awaited for up to three
            // seconds. The comparison is repeated below as an EXPECT_EQ, which prints both orders
            // when they differ. The direction is read from the window, since the click decides it.
            EXPECT_TRUE(DeviceTest::PumpUntil([&] {
                return RulesOrder(window, CFunctionsDataModel::COL_NAME, window->GetSortOrder()) == ViewRows(window);
            }, 3000));
            EXPECT_EQ(RulesOrder(window, CFunctionsDataModel::COL_NAME, window->GetSortOrder()), ViewRows(window));
            EXPECT_EQ(before, RowTexts(model));
            break;
        case CLEAR_ROWS:
            EXPECT_EQ(0, model->TopLevelCount());
            break;
        case CLOSE_WINDOW: {
            // The rows have to be complete although the window was hidden while the rest was taken
            // in; only then is it shown again.
            EXPECT_EQ(before, RowTexts(model));
            window->GetDock()->show();
            ASSERT_TRUE(DeviceTest::PumpUntil([&] { return window->IsVisible(); }));
            EXPECT_FALSE(window->IsBuilding()) << "shown with its rows: nothing to read again";
            EXPECT_EQ(before, RowTexts(model));
            EXPECT_EQ(RulesOrder(window, window->GetSortColumn(), window->GetSortOrder()), ViewRows(window));
            break;
        }
        case OPEN_OTHER_PROGRAM: {
            EXPECT_EQ(OtherElfPath(fw), ElfApi::GetProgramFilePath());
            const std::vector<QString> shown = RowTexts(model);
            window->Init();
            EXPECT_EQ(RowTexts(model), shown) << "not the other program's rows";
            break;
        }
        case TYPE_FILTER: {
            CSortFilter *proxy = window->GetSortFilter();
            // Typing does not filter at once. Until the proxy has no filter pending, the view may
            // still show the rows of an earlier text.
            ASSERT_TRUE(DeviceTest::PumpUntil([&] { return !proxy->IsFilterPending(); }));
            EXPECT_EQ(QStringLiteral("ma"), proxy->GetFilter(CFunctionsDataModel::COL_NAME));
            // The expected rows are worked out apart from the proxy: the rules' order, with only
            // the names in which the pattern is found, a position of 0 or more. For "ma" that
            // keeps main, at position 0.
            std::vector<int> passing;
            for (int row : RulesOrder(window, window->GetSortColumn(), window->GetSortOrder()))
                if (CSortFilter::MatchWildcard(model->GetNameText(*model->TopLevelItem(row)), QStringLiteral("ma")).Position >= 0)
                    passing.push_back(row);
            EXPECT_FALSE(passing.empty()) << "main passes";
            EXPECT_EQ(passing, ViewRows(window));
            EXPECT_EQ(before, RowTexts(model));
            break;
        }
        }
    }
}

class FunctionsRanks : public FunctionsWindowTarget {};

// Made-up rows stand in for a program here, so that ties and class names occur that the C samples
// do not have. Each column is compared with the rules twice, with plain names and with the class
// put before them.
TEST_P(FunctionsRanks, ClassesAndTiesSortByTheRulesWithAndWithoutTheClassPrefix)
{
    CFunctionsWindow *window = Window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitForBuild(window));
    // Rows as a C++ program gives them: names that differ only in case,
    // names alike but for their class, equal sizes, rows without class or source.
    struct Row {
        const char *name, *cls, *src;
        U32 addr, size;
    } const table[] = {
        {"get", "Zed", "b.cpp:3", 0x100, 8},   {"Get", "alpha", "a.cpp:9", 0x200, 8}, {"run", "", "", 0x300, 4},
        {"get", "", "B.cpp:3", 0x400, 16},     {"apply", "Zed", "a.cpp:10", 0x500, 4}, {"get", "Zed", "a.cpp:2", 0x600, 8},
        {"Apply", "beta", "", 0x700, 0},       {"_start", "", "c.cpp:1", 0x80, 8},
    };
    FUNC_ROWS rows;
    for (const Row &r : table) {
        auto item = std::make_unique<FUNC_ITEM>();
        item->Name = QLatin1String(r.name);
        item->Class = QLatin1String(r.cls);
        item->SrcText = QLatin1String(r.src);
        item->Addr = r.addr;
        item->Size = r.size;
        // Taken before the row is added, so it equals the row's index in the list: 0 for the first
        // and 7 for the last of the eight.
        item->Row = int(rows.Items.size());
        rows.Items.push_back(std::move(item));
    }
    // The ranks are worked out on the list before SetRows takes it over, and sorting relies on
    // them; the list is moved and is not used here afterwards.
    CFunctionsDataModel::RankRows(rows.Items);
    rows.Complete = true;
    window->GetFunctionsModel()->SetRows(std::move(rows));
    window->SetPreference(PREF_PREPEND_FUNC_CLASS_NAMES, 0);
    ExpectRulesOrderInEveryColumn(window, "plain names");
    window->SetPreference(PREF_PREPEND_FUNC_CLASS_NAMES, 1);
    ExpectRulesOrderInEveryColumn(window, "names with their class");
    SortBy(window, CFunctionsDataModel::COL_NAME, Qt::AscendingOrder);
    const QAbstractItemModel *proxy = window->GetView()->model();
    EXPECT_EQ(QStringLiteral("_start"), proxy->index(0, 0).data().toString());
    // By plain name "apply" would come second; with the class in front it becomes "Zed::apply" and
    // moves towards the end, and "alpha::Get" takes its place. The order ignores case: by
    // character code the Z of "Zed" would come even before the underscore of "_start".
    EXPECT_EQ(QStringLiteral("alpha::Get"), proxy->index(1, 0).data().toString());
    window->SetPreference(PREF_PREPEND_FUNC_CLASS_NAMES, 0);
}

// Flash-linked programs: the instruction counts of a program linked to RAM are not known yet.
INSTANTIATE_TEST_SUITE_P(Firmware, FunctionsWindowTarget,
                         testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0, TestSupport::kRv32_O2,
                                         TestSupport::kCallStackCortexM_O2));
INSTANTIATE_TEST_SUITE_P(Demo, FunctionsBreakpoints, testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0));
INSTANTIATE_TEST_SUITE_P(Demo, FunctionsRanks, testing::Values(TestSupport::kCortexM_O0));

// The rows that have no rows under them tell the view so (it then lays a
// large list out without asking each row for children); a function with
// expansions still opens and closes by the keys and by its expand box.
class FunctionsExpand : public FunctionsWindowTarget {};

// Twice, which has expansions, is opened and closed by key and then opened through its expand box.
// The first row without expansions is then given the same kind of input and must not open, and
// Twice has to stay open meanwhile.
TEST_P(FunctionsExpand, AFunctionWithExpansionsOpensByKeysAndMouseAndARowWithoutNever)
{
    CFunctionsWindow *window = Window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitForBuild(window));
    CTreeView *view = window->GetView();
    const QAbstractItemModel *proxy = view->model();
    const QModelIndex twice = window->FindItemByName(CFunctionsDataModel::COL_NAME, QStringLiteral("Twice"));
    ASSERT_TRUE(twice.isValid());
    // The view's calls below need indexes of its own model, so the test makes sure that the lookup
    // gave one of those and not one of the data model.
    ASSERT_EQ(proxy, twice.model());
    ASSERT_GT(proxy->rowCount(twice), 0) << "the sample inlines Twice";
    QModelIndex plain;
    for (int r = 0; r < proxy->rowCount() && !plain.isValid(); ++r)
        if (proxy->rowCount(proxy->index(r, 0)) == 0)
            plain = proxy->index(r, 0);
    ASSERT_TRUE(plain.isValid());
    EXPECT_FALSE(twice.flags() & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(plain.flags() & Qt::ItemNeverHasChildren);

    // Scrolls first, because the rectangle of a row outside the visible part lies outside the
    // viewport and a click there would not reach the row.
    const auto click = [view](const QModelIndex &index) {
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    };
    click(twice);
    // The current index may be in another column of the row, so it is brought to column 0 before
    // the comparison.
    ASSERT_EQ(twice, view->currentIndex().siblingAtColumn(0));
    QTest::keyClick(view, Qt::Key_Right);
    ASSERT_TRUE(view->isExpanded(twice));
    const QModelIndex expansion = proxy->index(0, 0, twice);
    EXPECT_TRUE(expansion.flags() & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(view->visualRect(expansion).isEmpty()) << "the expansion row is not shown";
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_FALSE(view->isExpanded(twice));
    // The view gives an empty rectangle for a row whose parent is closed, which is how the test
    // tells a shown expansion from a hidden one.
    EXPECT_TRUE(view->visualRect(expansion).isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->GetBranchRect(twice).center());
    EXPECT_TRUE(view->isExpanded(twice));
    EXPECT_FALSE(view->visualRect(expansion).isEmpty());

    // A row without expansions is chosen by a click; Right and + open nothing.
    click(plain);
    EXPECT_EQ(plain, view->currentIndex().siblingAtColumn(0));
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Plus);
    EXPECT_FALSE(view->isExpanded(plain));
    EXPECT_EQ(plain, view->currentIndex().siblingAtColumn(0));
    // The keys pressed on the plain row must not have closed or moved to another row either.
    EXPECT_TRUE(view->isExpanded(twice));
}

INSTANTIATE_TEST_SUITE_P(CallStack, FunctionsExpand, testing::Values(TestSupport::kCallStackCortexM_O2));

// --- Source files -------------------------------------------------------------------------

class SourceFilesWindowTarget : public BrowserTarget {};

// The units named in the debug information have to be among the rows that have code, and each
// row's cells have to agree with the data behind it: "compiled" with an instruction count, or
// "included" with an empty size.
TEST_P(SourceFilesWindowTarget, CompiledFilesAreTheCompileUnits)
{
    auto *window = Show<CSourceFilesWindow>(TOOL_WINDOW_SOURCE_FILES);
    ASSERT_TRUE(window);
    window->Init();
    const CSourceFilesDataModel *model = window->GetSourceFilesModel();
    ASSERT_GT(model->rowCount(), 0);
    QStringList units;
    static const QRegularExpression cu(QStringLiteral("DW_TAG_compile_unit"));
    static const QRegularExpression name(QStringLiteral("^\\s+DW_AT_name\\s+\\(\"([^\"]+)\"\\)"));
    bool inUnit = false;
    for (const QString &line : RunTool(QStringLiteral("llvm-dwarfdump"), {"--debug-info", BrowsersElfPath(GetParam())}).split(QLatin1Char('\n'))) {
        // Every tag line decides anew whether a compile unit is being read, so names of functions
        // and variables are ignored. After a unit's name is found the flag is dropped, which
        // leaves one name for each unit.
        if (line.contains(QLatin1String("DW_TAG_"))) {
            inUnit = cu.match(line).hasMatch();
            continue;
        }
        if (const QRegularExpressionMatch m = name.match(line); inUnit && m.hasMatch()) {
            // Only the file name is kept, since the unit's name may contain a directory and the
            // rows are compared by file name.
            units << QFileInfo(m.captured(1)).fileName();
            inUnit = false;
        }
    }
    ASSERT_FALSE(units.isEmpty());
    QStringList compiled;
    for (int i = 0; i < model->rowCount(); ++i) {
        const SRC_FILE_ROW &r = model->Rows().at(i);
        if (r.HasCode()) {
            compiled << r.FileName;
            EXPECT_EQ(QStringLiteral("compiled"), model->index(i, CSourceFilesDataModel::COL_STATUS).data().toString());
            EXPECT_GT(r.InstCount, 0u) << r.FileName.toStdString();
            EXPECT_EQ(Util::FormatDec(r.InstCount, true), model->index(i, CSourceFilesDataModel::COL_INSTS).data().toString());
        } else {
            EXPECT_EQ(QStringLiteral("included"), model->index(i, CSourceFilesDataModel::COL_STATUS).data().toString());
            EXPECT_EQ(QString(), model->index(i, CSourceFilesDataModel::COL_SIZE).data().toString());
        }
        EXPECT_TRUE(r.Exists) << r.Path.toStdString();
    }
    for (const QString &unit : units) {
        // Units written in assembler are not demanded among the compiled rows; all the others are.
        if (!unit.endsWith(QLatin1String(".S")) && !unit.endsWith(QLatin1String(".s"))) {
            EXPECT_TRUE(compiled.contains(unit)) << unit.toStdString() << " not among " << compiled.join(' ').toStdString();
        }
    }
}

// A flat table: its rows tell the view they have no rows under them, and
// are chosen by the mouse and the keys as before.
TEST_P(SourceFilesWindowTarget, RowsHaveNoChildrenAndAreChosenByClickAndKeys)
{
    auto *window = Show<CSourceFilesWindow>(TOOL_WINDOW_SOURCE_FILES);
    ASSERT_TRUE(window);
    window->Init();
    CTreeView *view = window->GetView();
    const QAbstractItemModel *proxy = view->model();
    ASSERT_GE(proxy->rowCount(), 2);
    for (int r = 0; r < proxy->rowCount(); ++r)
        EXPECT_TRUE(proxy->index(r, 0).flags() & Qt::ItemNeverHasChildren) << r;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(proxy->index(0, 0)).center());
    EXPECT_EQ(0, view->currentIndex().row());
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(1, view->currentIndex().row());
    QTest::keyClick(view, Qt::Key_Plus);
    EXPECT_FALSE(view->isExpanded(proxy->index(1, 0)));
    EXPECT_EQ(1, view->currentIndex().row());
}

INSTANTIATE_TEST_SUITE_P(Demo, SourceFilesWindowTarget, testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0));

// A program whose source file moved after the build: it is missing until located.
class SourceFilesLocate : public TestSupport::MainWindowFixture {};

// A small program is built and its source moved away, so that the debug information names a file
// that is gone. Opening the row asks for the file, and the answer has to turn the row from missing
// to compiled without moving it. Editing the Path cell then sends the file on to a third place.
TEST_F(SourceFilesLocate, AMissingFileIsLocatedThroughAFileAliasInTheSameRow)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/arm-none-eabi-gcc")))
        TAVIX_SKIP_MISSING() << "arm-none-eabi-gcc is not installed";
    QTemporaryDir build, moved;
    ASSERT_TRUE(build.isValid() && moved.isValid());
    const QString header = build.filePath(QStringLiteral("shape.h"));
    const QString source = build.filePath(QStringLiteral("moved.c"));
    QFile h(header), c(source);
    ASSERT_TRUE(h.open(QIODevice::WriteOnly) && c.open(QIODevice::WriteOnly));
    h.write("typedef struct { int w, h; } shape_t;\n");
    // Closing writes the buffered text out, so the compiler that is started below finds both files
    // complete.
    h.close();
    c.write("#include \"shape.h\"\nshape_t g_shape = {2, 3};\nint Area(void) { return g_shape.w * g_shape.h; }\n"
            "int main(void) { for (;;) { g_shape.w = Area(); } }\n");
    c.close();
    const QString elf = build.filePath(QStringLiteral("moved.elf"));
    // main is the entry point and no library is linked, so the program needs no start-up code. The
    // output text is not used; a failing compiler is reported by RunTool, and the check after it
    // stops the test if there is no program.
    RunTool(QStringLiteral("arm-none-eabi-gcc"), {"-g", "-O0", "-mcpu=cortex-m4", "-mthumb", "-nostdlib", "-Wl,-e,main",
                                                  "-Wl,-Ttext=0x08000000", "-o", elf, source});
    ASSERT_TRUE(QFileInfo::exists(elf));
    const QString located = moved.filePath(QStringLiteral("moved.c"));
    // Moved after the build and before the program is opened: the path in the program stays the
    // old one, where the file no longer exists.
    ASSERT_TRUE(QFile::rename(source, located));

    Start();
    ASSERT_EQ(0, m_main->OpenDataFile(elf));
    auto *window = qobject_cast<CSourceFilesWindow *>(Tool(TOOL_WINDOW_SOURCE_FILES));
    ASSERT_TRUE(window);
    window->GetDock()->show();
    window->Init();
    CSourceFilesDataModel *model = window->GetSourceFilesModel();
    int missing = -1, included = -1;
    for (int i = 0; i < model->rowCount(); ++i) {
        const SRC_FILE_ROW &r = model->Rows().at(i);
        if (r.FileName == QLatin1String("moved.c"))
            missing = i;
        if (r.FileName == QLatin1String("shape.h"))
            included = i;
    }
    ASSERT_GE(missing, 0);
    EXPECT_FALSE(model->Rows().at(missing).Exists);
    QStringList labels, values;
    model->Rows().at(missing).GetToolTipRows(&labels, &values);
    EXPECT_EQ(QStringList({"Type", "Status", "Size", "Instructions"}), labels);
    // The values go with the labels by position, so index 1 is the Status. value() gives an empty
    // text when the list is too short, which fails the comparison without a crash.
    EXPECT_EQ(QStringLiteral("missing"), values.value(1));
    // The header is checked only if the window lists it; the test does not depend on that.
    if (included >= 0) {
        EXPECT_EQ(QStringLiteral("included"), model->index(included, CSourceFilesDataModel::COL_STATUS).data().toString());
    }

    // Opening the missing file asks for it, with its extension as the filter.
    QString askedFilter;
    // Stands in for the file dialog, which would wait for a user. The chooser is static and refers
    // to variables of this test, so it is set back to null right after the action.
    CSourceFilesWindow::SetFileChooser([&](const QString &, const QString &, const QString &filter) {
        askedFilter = filter;
        return located;
    });
    window->SetCurrentItem(window->MapFromSource(model->index(missing, 0)));
    window->OnActionOpenTriggered();
    CSourceFilesWindow::SetFileChooser(nullptr);
    EXPECT_EQ(QStringLiteral("Source Files (*.c)"), askedFilter);
    // Searched again instead of reusing the old row data, as locating the file may have rebuilt
    // the rows; the position found has to be the same as before.
    int row = -1;
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->Rows().at(i).FileName == QLatin1String("moved.c"))
            row = i;
    ASSERT_EQ(missing, row) << "the same row";
    const SRC_FILE_ROW &found = model->Rows().at(row);
    EXPECT_TRUE(found.Exists);
    EXPECT_EQ(QDir::cleanPath(located), found.NormPath);
    EXPECT_TRUE(found.HasCode());
    EXPECT_EQ(QStringLiteral("compiled"), model->index(row, CSourceFilesDataModel::COL_STATUS).data().toString());
    // The old path now leads to the new place for whoever asks the file finder, not just for this
    // window.
    EXPECT_EQ(QDir::cleanPath(located), CFileFinder::GetInstance()->ResolveFilePath(source));

    // Editing the Path cell to its own text changes nothing; another text adds an alias.
    const QModelIndex path = model->index(row, CSourceFilesDataModel::COL_PATH);
    EXPECT_TRUE(model->setData(path, found.NormPath));
    const QString elsewhere = moved.filePath(QStringLiteral("copy.c"));
    ASSERT_TRUE(QFile::copy(located, elsewhere));
    // The row now stands for the located file, so the new alias starts from that path: asked for
    // it, the finder has to answer with copy.c. The copy was made first, so the path typed in
    // names a file that exists.
    EXPECT_TRUE(model->setData(path, elsewhere));
    EXPECT_EQ(QDir::cleanPath(elsewhere), CFileFinder::GetInstance()->ResolveFilePath(located));
}

} // namespace
