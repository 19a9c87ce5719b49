// The source window on the simulated target: the PC document at a halt, call sites, breakpoints, Goto PC, code dots.
#include "EditorTestUtil.h"

#include "ui/code/SourceCodeInfo.h"
#include "ui/code/SourceWindow.h"

#include "app/Engine.h"
#include "core/CallStack.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "script/GuiAction.h"
#include "tests/debuginfo/ElfApiTestUtil.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/WindowTestHost.h"
#include "ui/framework/Colors.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using TestSupport::PumpUntil;
using TestSupport::SampleFirmware;

namespace {

QString SamplePath(const SampleFirmware &fw)
{
    return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(fw.file));
}

class SourceWindowTarget : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        if (!QFile::exists(SamplePath(GetParam())))
            TAVIX_SKIP_MISSING() << "sample firmware not built: " << SamplePath(GetParam()).toStdString();
        m_engine = std::make_unique<CEngine>();
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        ASSERT_GE(CorePlugin::Init(GetParam().coreId), 0);
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(SamplePath(GetParam())));
        Core::AnalyzeAllFunctions();
        m_window = std::make_unique<CSourceWindow>();
        m_window->resize(900, 700);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_demo = TestSupport::DemoSourcePath();
        ASSERT_FALSE(m_demo.isEmpty());
    }
    void TearDown() override
    {
        m_window.reset();
        ElfApi::Deinit();
        m_engine.reset();
    }
    CDevice &Device() { return m_engine->Device(); }
    CSourceEditor *Editor() { return m_window->GetTextEditor(); }
    void StartSession()
    {
        const QString error = TestSupport::StartSession(Device(), GetParam());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The session's plugin start dropped the instruction cache; the main
        // window analyses the program again after every plugin change.
        Core::AnalyzeAllFunctions();
    }
    // Runs to the address through a breakpoint and waits for the call stack.
    void RunTo(U32 addr)
    {
        ASSERT_EQ(0, Device().ScheduleSetBreakpoint(addr, BP_STATE_ON, BP_TYPE_ANY));
        ASSERT_GE(Device().WaitForJob(JT_SET_BP, true, -1), 0);
        CCallStack *stack = CCallStack::_GetSingleton();
        bool unwound = false;
        QMetaObject::Connection c =
            QObject::connect(stack, &CCallStack::UnwindComplete, [&] { unwound = Device().GetPC() == addr; });
        ASSERT_EQ(0, Device().ScheduleContinue(0));
        ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted() && Device().GetPC() == addr && unwound; }));
        QObject::disconnect(c);
        QCoreApplication::processEvents();
    }
    // The side-bar marker of an editor row, scrolling it into view first.
    int MarkerOfRow(int row)
    {
        Editor()->UpdateScrollBars();
        QScrollBar *bar = Editor()->GetVScrollBar();
        if (row < bar->value() || row >= bar->value() + Editor()->GetVisibleRowCount() - 1)
            bar->setValue(std::max(0, row - 2));
        m_window->UpdateSidebar();
        return m_window->GetSideBar()->GetMarkers().value(row - bar->value(), SIDEBAR_MARKER_NONE);
    }
    int RowOfLine(int line) { return Editor()->GetRowOfLine(line); }

    std::unique_ptr<CEngine> m_engine;
    std::unique_ptr<CSourceWindow> m_window;
    QString m_demo;
};

} // namespace

// The lines of the rows that cover the address in readelf's line table (the
// rows at the greatest row address not above it): where a debugger may show it.
std::set<int> CoveringLines(const std::string &elf, U32 addr)
{
    U32 best = 0;
    std::set<int> lines;
    for (const ReadelfLineRow &r : ReadelfLineRows(elf)) {
        if (r.addr > addr || r.addr < best || r.line == 0)
            continue;
        if (r.addr > best) {
            best = r.addr;
            lines.clear();
        }
        lines.insert(r.line);
    }
    return lines;
}

// The call line of the inlined body `levels` out from the innermost one at
// the address (1: the innermost's own call).
int InlineCallLine(U32 addr, U32 levels)
{
    constexpr int kInlinedSubroutine = 0x1d;
    ELF_SYM_HANDLE body = ElfApi::GetFuncAtAddr(addr, false);
    for (U32 up = 1; up < levels && body; ++up) {
        ELF_SYM_HANDLE outer = 0;
        for (const ELF_SYM_HANDLE h : ElfApi::GetSymAncestors(body))
            if (ElfApi::GetSymType(h) == kInlinedSubroutine) {
                outer = h;
                break;
            }
        body = outer;
    }
    return body ? ElfApi::GetSymCallSrcLoc(body).Line : 0;
}

TEST_P(SourceWindowTarget, TheHaltShowsThePcLineWhereTheLineTableHasIt)
{
    StartSession();
    const std::string elf = SamplePath(GetParam()).toStdString();
    const bool optimised = QString::fromLatin1(GetParam().file).endsWith(QLatin1String("O2"));
    const auto checkHalt = [&](const char *what, int marker) {
        SCOPED_TRACE(what);
        const U32 pc = U32(Device().GetPC());
        const auto reference = Addr2Line(elf, {pc}).at(pc);
        ASSERT_NE(0, reference.line) << "addr2line knows the PC";
        EXPECT_EQ(reference.file, GetFileName(m_window->GetActiveFile().FilePath).toStdString());
        const int line = m_window->GetPcLoc().Line;
        // Optimised code gives one address several lines; unoptimised code
        // one. A halt where inlined bodies start is shown at the outermost
        // one's call, as gdb shows it.
        if (const U32 skip = Device().GetInlineSkip(); optimised && skip > 0)
            EXPECT_EQ(InlineCallLine(pc, skip), line) << "an inlined body starts at 0x" << std::hex << pc;
        else if (optimised)
            EXPECT_EQ(1u, CoveringLines(elf, pc).count(line)) << "line " << line;
        else
            EXPECT_EQ(reference.line, line);
        EXPECT_EQ(line, Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line) << "the cursor is on it";
        EXPECT_EQ(GetColor(COLOR_PC_ACTIVE).rgb(), Editor()->GetLineHighlights().value(line));
        const int row = RowOfLine(line);
        const int top = Editor()->GetVScrollBar()->value();
        EXPECT_GE(row, top);
        EXPECT_LT(row, top + Editor()->GetVisibleRowCount()) << "scrolled into view";
        EXPECT_EQ(marker, MarkerOfRow(row));
    };
    const ELF_SYM_HANDLE main = ElfApi::FindSymsByName(QStringLiteral("main"), true, false, false, false, false).value(0);
    const I64 mainAddr = ElfApi::GetSymAddr(main);
    ASSERT_GT(mainAddr, 0);
    RunTo(U32(mainAddr) & ~1u);
    checkHalt("at main, on its breakpoint", SIDEBAR_MARKER_BP_PC);

    // Running: the marks go; halted again: they follow the new PC.
    ASSERT_EQ(0, Device().ScheduleClearAllBreakpoints());
    ASSERT_EQ(0, Device().ScheduleContinue(0));
    ASSERT_TRUE(PumpUntil([&] { return !Device().IsHalted() && Editor()->GetLineHighlights().isEmpty(); }));
    EXPECT_FALSE(m_window->GetPcLoc().IsValid());
    ASSERT_EQ(0, Device().ScheduleHalt());
    ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted() && m_window->GetPcLoc().IsValid(); }));
    checkHalt("halted while running", SIDEBAR_MARKER_PC);
}

// The unoptimised builds keep every call, so each call site is a line of its own.
class SourceWindowCalls : public SourceWindowTarget {};

TEST_P(SourceWindowCalls, BreakpointCallSitesAndGotoPc)
{
    StartSession();
    const int squareLine = TestSupport::LineWithText(m_demo, "return v * v;");
    const int distanceCall = TestSupport::LineWithText(m_demo, "return Square(p->x)");
    const int mainCall = TestSupport::LineWithText(m_demo, "g_samples[index] = Distance2");
    const int sumLine = TestSupport::LineWithText(m_demo, "sum += values[i];");
    const U32 fileNo = ElfApi::GetSrcFileIndex(m_demo);
    const I64 square = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(fileNo, squareLine, 0));
    const I64 sum = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(fileNo, sumLine, 0));
    ASSERT_GT(square, 0);
    ASSERT_GT(sum, 0);
    ASSERT_EQ(0, Device().ScheduleSetBreakpoint(U32(sum), BP_STATE_DISABLED, BP_TYPE_ANY));
    RunTo(U32(square));
    EXPECT_EQ(m_demo, m_window->GetActiveFile().FilePath);
    EXPECT_EQ(squareLine, m_window->GetPcLoc().Line);
    const QRgb site = GetColor(COLOR_CALL_SITE_ACTIVE).rgb();
    QList<int> siteLines;
    for (auto it = Editor()->GetLineHighlights().cbegin(); it != Editor()->GetLineHighlights().cend(); ++it)
        if (it.value() == site)
            siteLines << it.key();
    EXPECT_EQ((QList<int>{distanceCall, mainCall}), siteLines) << "the lines holding the calls";
    EXPECT_EQ(SIDEBAR_MARKER_BP_PC, MarkerOfRow(RowOfLine(squareLine)));
    EXPECT_EQ(SIDEBAR_MARKER_CALL_SITE, MarkerOfRow(RowOfLine(distanceCall)));
    EXPECT_EQ(SIDEBAR_MARKER_CALL_SITE, MarkerOfRow(RowOfLine(mainCall)));
    EXPECT_EQ(SIDEBAR_MARKER_BP_DISABLED, MarkerOfRow(RowOfLine(sumLine)));
    EXPECT_EQ(SIDEBAR_MARKER_NONE, MarkerOfRow(0)) << "the comment at the top has no code";

    // Expanded, the call's own instruction row carries the arrow.
    Editor()->RequestLineExpansion(CSrcLoc(fileNo, distanceCall, 0));
    const int callRow = RowOfLine(distanceCall);
    ASSERT_TRUE(Editor()->GetLine(callRow).Expanded);
    QStringList siteRows;
    for (int i = 1; i <= Editor()->GetLine(callRow).InstRows; ++i)
        if (MarkerOfRow(callRow + i) == SIDEBAR_MARKER_CALL_SITE)
            siteRows << Editor()->Document().RowText(callRow + i).toString();
    ASSERT_EQ(1, siteRows.size()) << "one instruction row is the call";
    EXPECT_TRUE(siteRows.first().contains(QRegularExpression(QStringLiteral("\\b(bl|jal|call)\\b"))))
        << siteRows.first().toStdString();

    // Goto PC runs View.PCLine, whose handler (the main window's, standing
    // in here) returns to the PC line from anywhere.
    Editor()->SetCursorTextPos(QPoint(0, 0));
    Editor()->GetVScrollBar()->setValue(0);
    QAction *viewPcLine = GuiAction::GetOrCreateAction(ACTION_VIEW_PC_LINE, m_window.get());
    ASSERT_TRUE(viewPcLine);
    GuiAction::SetEnabled(ACTION_VIEW_PC_LINE, true, true);
    QObject::connect(viewPcLine, &QAction::triggered, m_window.get(), [this] { m_window->SelectPcLine(); });
    QAction *gotoPc = m_window->findChild<QAction *>(QStringLiteral("actionSrcViewPC"));
    ASSERT_TRUE(gotoPc);
    gotoPc->trigger();
    EXPECT_EQ(squareLine, Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line);
    EXPECT_GE(RowOfLine(squareLine), Editor()->GetVScrollBar()->value());

    // A call whose statement ends with it returns to the next line's code:
    // the call site is still the line of the call, as a debugger shows it.
    const int moveLine = TestSupport::LineWithText(m_demo, "s->position.x += dx;");
    const int moveCall = TestSupport::LineWithText(m_demo, "MoveSensor(&g_sensor, dx, dy);");
    const I64 move = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(fileNo, moveLine, 0));
    ASSERT_GT(move, 0);
    ASSERT_EQ(0, Device().ScheduleClearAllBreakpoints());
    RunTo(U32(move));
    QList<int> moveSites;
    for (auto it = Editor()->GetLineHighlights().cbegin(); it != Editor()->GetLineHighlights().cend(); ++it)
        if (it.value() == site)
            moveSites << it.key();
    EXPECT_EQ(QList<int>{moveCall}, moveSites);
    EXPECT_EQ(SIDEBAR_MARKER_CALL_SITE, MarkerOfRow(RowOfLine(moveCall)));
    EXPECT_EQ(SIDEBAR_MARKER_CODE, MarkerOfRow(RowOfLine(moveCall + 1))) << "not the line the call returns to";
}

TEST_P(SourceWindowTarget, CodeDotsAreTheLinesWithTheirOwnLineTableRows)
{
    // From readelf: a line has code of its own when one of its addresses is
    // not also an address of the next line with rows.
    // Sequences of functions the linker dropped keep their unrelocated
    // addresses near 0; only rows inside the program count.
    const CAddrRange program = ElfApi::GetProgramAddrRange();
    std::map<int, std::set<U32>> rows;
    for (const ReadelfLineRow &r : ReadelfLineRows(SamplePath(GetParam()).toStdString()))
        if (r.file == "demo.c" && r.line > 0 && r.addr >= program.Start && r.addr - program.Start < program.Size)
            rows[r.line].insert(r.addr);
    ASSERT_FALSE(rows.empty()) << "readelf lists the demo's lines";
    std::set<int> expected;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const auto next = std::next(it);
        bool shared = false;
        if (next != rows.end())
            for (U32 a : it->second)
                shared = shared || next->second.count(a);
        if (!shared)
            expected.insert(it->first);
    }

    m_window->Open(m_demo);
    std::set<int> dots;
    for (int row = 0; row < Editor()->GetRowCount(); ++row)
        if (MarkerOfRow(row) == SIDEBAR_MARKER_CODE)
            dots.insert(Editor()->GetLine(row).Line);
    EXPECT_EQ(expected, dots);
}

namespace {

// One instruction of `objdump -d -l`: the demo.c line it is listed under (0
// under another file) and its encoding column.
struct ObjdumpInst {
    int line = 0;
    QString encoding;
};
std::map<U32, ObjdumpInst> ObjdumpDemoInsts(const SampleFirmware &fw)
{
    QProcess p;
    p.start(QLatin1String(fw.arm ? "arm-none-eabi-objdump" : "riscv64-unknown-elf-objdump"),
            {QStringLiteral("-d"), QStringLiteral("-l"), SamplePath(fw)});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    const QRegularExpression where(QStringLiteral("^(\\S+):(\\d+)( \\(discriminator \\d+\\))?$"));
    const QRegularExpression inst(QStringLiteral("^\\s*([0-9a-f]+):\\t([0-9a-f ]+?)\\s*\\t"));
    std::map<U32, ObjdumpInst> out;
    int line = 0;
    for (const QString &text : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        QRegularExpressionMatch m = where.match(text);
        if (m.hasMatch()) {
            line = m.captured(1).endsWith(QLatin1String("/demo.c")) ? m.captured(2).toInt() : 0;
            continue;
        }
        m = inst.match(text);
        if (m.hasMatch() && !text.contains(QLatin1String(".word")))
            out[U32(m.captured(1).toUInt(nullptr, 16))] = {line, m.captured(2)};
    }
    return out;
}

} // namespace

// Every expanded line shows the instructions objdump lists under it, each
// with objdump's encoding.
TEST_P(SourceWindowTarget, ExpandedLinesShowObjdumpsInstructionsAndEncodings)
{
    const std::map<U32, ObjdumpInst> reference = ObjdumpDemoInsts(GetParam());
    ASSERT_FALSE(reference.empty()) << "objdump lists the program";
    // objdump also decodes the data after a function's last instruction;
    // readelf's line table tells code (a row of a line covers it) from that.
    std::map<U32, bool> startsCode;
    for (const ReadelfLineRow &r : ReadelfLineRows(SamplePath(GetParam()).toStdString()))
        startsCode[r.addr] = startsCode[r.addr] || r.line > 0;
    const auto isCode = [&](U32 addr) {
        auto it = startsCode.upper_bound(addr);
        return it != startsCode.begin() && std::prev(it)->second;
    };
    std::map<int, std::set<U32>> expected;
    for (const auto &[addr, i] : reference)
        if (i.line > 0 && isCode(addr))
            expected[i.line].insert(addr);

    EditorTest::PrefScope prefs;
    prefs.Set(PREF_SHOW_ENCODINGS_ASM, 1);
    m_window->Open(m_demo);
    Editor()->OnActionExpandAllTriggered();
    std::map<int, std::set<U32>> shown;
    int rows = 0;
    for (int row = 0; row < Editor()->GetRowCount(); ++row) {
        const CSourceLine &r = Editor()->GetLine(row);
        if (r.IsSource || r.Address < 0)
            continue;
        ++rows;
        const U32 addr = U32(r.Address);
        shown[r.Line].insert(addr);
        const auto it = reference.find(addr);
        ASSERT_NE(reference.end(), it) << std::hex << addr;
        const QString encoding = SourceCodeInfo::Get().EncodingText(addr);
        EXPECT_EQ(it->second.encoding, encoding) << std::hex << addr;
        EXPECT_TRUE(Editor()->Document().RowText(row).contains(encoding.toUpper()))
            << Editor()->Document().RowText(row).toString().toStdString();
    }
    EXPECT_GT(rows, 20);
    if (QString::fromLatin1(GetParam().file).endsWith(QLatin1String("_O0"))) {
        EXPECT_EQ(expected, shown) << "unoptimised, each line's instructions are the ones objdump lists under it";
    }
}

// Each expanded line shows exactly the instructions that readelf's line
// table gives to it: those whose covering rows (the rows at the greatest row
// address not above them) name the line, unoptimised and optimised.
TEST_P(SourceWindowTarget, ExpandedLinesHoldExactlyTheirLineTableAddresses)
{
    const std::map<U32, ObjdumpInst> insts = ObjdumpDemoInsts(GetParam());
    ASSERT_FALSE(insts.empty()) << "objdump lists the program";
    const std::vector<ReadelfLineRow> table = ReadelfLineRows(SamplePath(GetParam()).toStdString());
    ASSERT_FALSE(table.empty());
    // Per row address the rows there; an end-of-sequence row covers nothing.
    std::map<U32, std::vector<const ReadelfLineRow *>> at;
    for (const ReadelfLineRow &r : table)
        at[r.addr].push_back(&r);
    std::map<int, std::set<U32>> expected;
    for (const auto &[addr, inst] : insts) {
        auto it = at.upper_bound(addr);
        if (it == at.begin())
            continue;
        --it;
        // A sequence that ends where the next begins: the rows after the end count.
        const std::vector<const ReadelfLineRow *> &rows = it->second;
        size_t first = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->line < 0)
                first = i + 1;
        for (size_t i = first; i < rows.size(); ++i)
            if (rows[i]->file == "demo.c" && rows[i]->line > 0)
                expected[rows[i]->line].insert(addr);
    }
    ASSERT_FALSE(expected.empty());

    m_window->Open(m_demo);
    Editor()->OnActionExpandAllTriggered();
    std::map<int, std::set<U32>> shown;
    for (int row = 0; row < Editor()->GetRowCount(); ++row) {
        const CSourceLine &r = Editor()->GetLine(row);
        if (!r.IsSource && r.Address >= 0)
            shown[r.Line].insert(U32(r.Address));
    }
    // Lines that own code: a line whose rows all share their addresses with
    // the next line shows no instructions of its own.
    for (const auto &[line, addrs] : shown)
        EXPECT_EQ(expected[line], addrs) << "line " << line;
    for (const auto &[line, addrs] : expected) {
        const int row = Editor()->GetRowOfLine(line);
        if (Editor()->GetLine(row).HasOwnCode == 1) {
            EXPECT_EQ(addrs, shown[line]) << "line " << line << " has code of its own";
        }
    }
}

// A rebuilt program gives the remembered lines the new program's instructions.
TEST_P(SourceWindowTarget, RememberedLinesExpandAgainAfterTheProgramIsRebuilt)
{
    m_window->Open(m_demo);
    const int line = TestSupport::LineWithText(m_demo, "return v * v;");
    const U32 file = ElfApi::GetSrcFileIndex(m_demo);
    Editor()->RequestLineExpansion(CSrcLoc(file, line, 0));
    const auto expansion = [&] {
        const CSourceLine &r = Editor()->GetLine(Editor()->GetRowOfLine(line));
        return r.Expanded ? r.ExpansionAddrs : QList<U32>{};
    };
    const QList<U32> before = expansion();
    ASSERT_FALSE(before.isEmpty());

    // The same source built the other way: unoptimised for an optimised build and back.
    const QString name = QString::fromLatin1(GetParam().file);
    const QString other = name.endsWith(QLatin1String("_O0")) ? QString(name).replace(QLatin1String("_O0"), QLatin1String("_O2"))
                                                               : QString(name).replace(QLatin1String("_O2"), QLatin1String("_O0"));
    const QString otherElf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(other);
    if (!QFile::exists(otherElf))
        GTEST_SKIP() << "only one build of the demo for this core";
    ElfApi::Deinit();
    ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(otherElf));
    Core::AnalyzeAllFunctions();
    // Shown again (another document in between), the document is rebuilt from the new program.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile between(dir.filePath(QStringLiteral("between.c")));
    ASSERT_TRUE(between.open(QIODevice::WriteOnly));
    between.write("int between;\n");
    between.close();
    m_window->Open(between.fileName());
    m_window->Open(m_demo);
    ASSERT_EQ(m_demo, m_window->GetActiveFile().FilePath);
    const QList<U32> after = expansion();
    const QList<U32> reference = ElfApi::GetInstAddrsAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(m_demo), line, 0));
    EXPECT_EQ(reference, after);
    EXPECT_NE(before, after) << "the rebuilt program places the line elsewhere";
}

INSTANTIATE_TEST_SUITE_P(Demo, SourceWindowTarget, ::testing::ValuesIn(TestSupport::kDemoFirmware),
                         [](const auto &info) { return std::string(info.param.file); });
INSTANTIATE_TEST_SUITE_P(Demo, SourceWindowCalls, ::testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0),
                         [](const auto &info) { return std::string(info.param.file); });
