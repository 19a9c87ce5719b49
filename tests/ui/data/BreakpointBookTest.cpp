// The breakpoint bookkeeping on the simulated target: line and address breakpoints, rows, re-application, halts.
#include "tests/ui/data/BreakpointBookTarget.h"

#include "tests/device/DeviceTestUtil.h"
#include "tests/support/MissingTool.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/Format.h"
#include "script/ConsoleModel.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using TestSupport::SampleFirmware;

namespace {

const char *const kDemoSource = TAVIX_SOURCE_DIR "/samples/demo/demo.c";

// The line of the demo source that holds the text.
int DemoLine(const char *text)
{
    // Found by its text, so edits to the demo source that shift lines do not break the tests.
    return CEngineTarget::LineHolding(kDemoSource, text);
}

QString DemoLineText(int line)
{
    QFile f(QString::fromLatin1(kDemoSource));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Lines count from 1, the list from 0. A line out of range gives an empty string, as an
    // unreadable file does. The text is trimmed because it is compared with the rows' context
    // text.
    return line >= 1 && line <= lines.size() ? lines[line - 1].trimmed() : QString();
}

// Console messages drained into a list.
class CConsoleLines : public IConsoleView {
public:
    // The console model is a singleton that outlives this object, so the destructor has to take
    // the view out again; otherwise a later message would go to a dead object.
    CConsoleLines() { CConsoleModel::_GetSingleton()->SetView(this); }
    ~CConsoleLines() override { CConsoleModel::_GetSingleton()->SetView(nullptr); }
    void ShowMessage(const CONSOLE_MESSAGE &m) override { lines << m.Text; }
    void DrainDone() override {}
    void Cleared() override {}
    QStringList Drained()
    {
        // Messages reach the list through ShowMessage while the model drains. The list keeps
        // growing over several calls, so a test that wants only new messages clears it first.
        CConsoleModel::_GetSingleton()->Drain();
        return lines;
    }
    QStringList lines;
};

// Each test runs once per firmware with its own target and bookkeeping, so no breakpoints carry
// over from one test to the next.
class BreakpointBook : public testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const std::string why = m_b.Start(GetParam());
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        m_demo = CBookTarget::FileIndex("demo.c");
        ASSERT_NE(0xFFFFFFFFu, m_demo);
    }
    void TearDown() override
    {
        // Both providers are static or global and the tests install lambdas that capture locals by
        // reference. Removing them here also covers a test that left early through a failed
        // ASSERT.
        CBreakpointBook::SetDocModifiedProvider(nullptr);
        SetSrcTextProvider(nullptr);
    }
    CSrcLoc Demo(int line) const { return CSrcLoc(m_demo, line, 0); }
    // The pointer leads into the bookkeeping's table. Call this again after Settle, which rebuilds
    // the rows, instead of keeping an old result.
    const BP_ITEM *SrcRow(int line)
    {
        for (int i = 0; i < m_b.Book().RowCount(); ++i) {
            const BP_ITEM *r = m_b.Book().Row(i);
            if (r->IsSrcItem && r->SrcLoc.File == m_demo && r->SrcLoc.Line == line)
                return r;
        }
        return nullptr;
    }
    const BP_ITEM *AddrRow(U32 addr)
    {
        // Looks at rows set by address only; an address that belongs to a line breakpoint is found
        // in that row's Derived list instead.
        for (int i = 0; i < m_b.Book().RowCount(); ++i) {
            const BP_ITEM *r = m_b.Book().Row(i);
            if (!r->IsSrcItem && r->Addr == I64(addr))
                return r;
        }
        return nullptr;
    }
    // Distinct code addresses of lines of the demo source, in line order: per
    // line its first breakpoint address not taken yet.
    QList<U32> LineAddrs(int count)
    {
        QList<U32> out;
        for (int line = 1; line < 200 && out.size() < count; ++line) {
            const QList<U32> a = m_b.Book().GetBPAddrsAtSrcLoc(Demo(line));
            const auto fresh = std::find_if(a.begin(), a.end(), [&](U32 x) { return !out.contains(x); });
            if (fresh != a.end())
                out.append(*fresh);
        }
        return out;
    }

    CBookTarget m_b;
    U32 m_demo = 0xFFFFFFFFu;
};

TEST_P(BreakpointBook, LineOfSeveralStatementStartsIsOneRowWithDerivedRows)
{
    CBreakpointBook &book = m_b.Book();
    const int line = m_b.LineWithAddrs(m_demo, 2);
    ASSERT_GT(line, 0) << "no line of the demo has two statement starts";
    const QList<U32> addrs = book.GetBPAddrsAtSrcLoc(Demo(line));
    if (QStandardPaths::findExecutable(QStringLiteral("objdump")).isEmpty())
        TAVIX_SKIP_MISSING() << "objdump is not installed";
    if (!QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
        TAVIX_SKIP_MISSING() << "gdb-multiarch is not installed";
    // Asks gdb for all lines up to this one, because its breakpoint numbers must equal the line
    // numbers.
    const std::map<int, QList<U32>> gdb = GdbLineBreaks(m_b.T().ElfPath(), QStringLiteral("demo.c"), line);
    ASSERT_TRUE(gdb.count(line)) << "gdb has no breakpoint on line " << line;
    EXPECT_EQ(QStringList(), LineBreakDifferences(ObjdumpLineSequences(m_b.T().ElfPath(), QStringLiteral("demo.c")),
                                                  line, gdb.at(line), addrs));

    ASSERT_EQ(0, book.SetBPStateOnSrc(Demo(line), BP_STATE_ON, BP_TYPE_ANY));
    m_b.Settle();
    // However many addresses the line has, the table shows one row; the addresses appear as its
    // derived rows, while the device holds one entry for each.
    ASSERT_EQ(1, book.RowCount());
    const BP_ITEM *row = SrcRow(line);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(addrs.size(), row->Derived.size());
    EXPECT_EQ(addrs.size(), m_b.DeviceCount());
    // The location text ends in the number of addresses, such as " (2)" for a line with two.
    EXPECT_TRUE(CBreakpointBook::GetItemLocationText(*row, true, false, false)
                    .endsWith(QStringLiteral(" (%1)").arg(addrs.size())));
    EXPECT_EQ(DemoLineText(line), row->ContextText);
    EXPECT_EQ(BP_STATE_ON, book.GetBPStateOnSrc(Demo(line)));
    for (qsizetype i = 0; i < addrs.size(); ++i) {
        // Derived rows are expected in the same order as the address list, and each points back to
        // the very row found above.
        EXPECT_EQ(I64(addrs[i]), row->Derived[i].Addr);
        EXPECT_EQ(row, row->Derived[i].Parent);
        EXPECT_TRUE(book.IsDerivedBP(addrs[i]));
        EXPECT_FALSE(row->Derived[i].ContextText.isEmpty()) << "no instruction text at " << addrs[i];
    }

    // One address disabled: the line is mixed.
    ASSERT_EQ(0, book.SetBPState(addrs.last(), BP_STATE_DISABLED, BP_TYPE_ANY));
    m_b.Settle();
    // The line has at least two addresses, so disabling the last leaves one on and one disabled.
    // No single state fits, and the line reports unknown.
    EXPECT_EQ(BP_STATE_UNKNOWN, book.GetBPStateOnSrc(Demo(line)));
    ASSERT_NE(nullptr, SrcRow(line));
    EXPECT_EQ(BP_STATE_UNKNOWN, SrcRow(line)->State);
    // Setting the state on the line reaches all its addresses, so it also turns the disabled one
    // back on.
    ASSERT_EQ(0, book.SetBPStateOnSrc(Demo(line), BP_STATE_ON, BP_TYPE_ANY));
    m_b.Settle();
    EXPECT_EQ(BP_STATE_ON, book.GetBPStateOnSrc(Demo(line)));

    // Every breakpoint re-typed: the probe reports comparators.
    book.SetAllBPTypes(BP_TYPE_HARD);
    m_b.Settle();
    EXPECT_EQ(BP_TYPE_HARD, book.GetBPTypeOnSrc(Demo(line)));
    ASSERT_NE(nullptr, SrcRow(line));
    // TypeText is the type asked for and ImplText what the probe really used. The two differ for
    // type Any, as the comparator test shows.
    EXPECT_EQ(QStringLiteral("Hardware"), SrcRow(line)->TypeText);
    EXPECT_EQ(QStringLiteral("Hard"), SrcRow(line)->ImplText);

    ASSERT_EQ(0, book.ClearBPOnSrc(Demo(line)));
    m_b.Settle();
    // Clearing by line has to leave nothing in the table, on the device or in the line record, so
    // that the line reads as off.
    EXPECT_EQ(0, book.RowCount());
    EXPECT_EQ(0, m_b.DeviceCount());
    EXPECT_FALSE(book.IsLineRecorded(Demo(line)));
    EXPECT_EQ(BP_STATE_OFF, book.GetBPStateOnSrc(Demo(line)));
}

TEST_P(BreakpointBook, ComparatorsRunOutAndAnyFallsBackToSoftware)
{
    CBreakpointBook &book = m_b.Book();
    const int comparators = GetParam().arm ? 6 : 4;   // the simulated cores' breakpoint units
    // Two more than the unit has, so that some must go elsewhere: 8 addresses for 6 comparators on
    // Arm, 6 for 4 otherwise. Distinct addresses matter, as a shared one would not take a second
    // comparator.
    const QList<U32> addrs = LineAddrs(comparators + 2);
    ASSERT_EQ(comparators + 2, addrs.size());
    for (U32 a : addrs)
        ASSERT_EQ(0, book.SetBPState(a, BP_STATE_ON, BP_TYPE_ANY));
    m_b.Settle();
    int hard = 0, soft = 0;
    for (U32 a : addrs) {
        const BP_ITEM *row = AddrRow(a);
        ASSERT_NE(nullptr, row) << a;
        // The comparison adds 0 or 1. Counts are checked instead of single rows, so the test does
        // not depend on which addresses get the comparators.
        hard += row->ImplText == QLatin1String("Hard");
        soft += row->ImplText == QLatin1String("Soft (Flash)");
        EXPECT_EQ(QStringLiteral("Any"), row->TypeText);
    }
    EXPECT_EQ(comparators, hard);
    EXPECT_EQ(2, soft);

    // Frees the comparators first, so the second half starts with all of them available.
    ASSERT_EQ(0, book.ClearAllBPs());
    m_b.Settle();
    EXPECT_EQ(0, book.RowCount());
    for (U32 a : addrs)
        ASSERT_EQ(0, book.SetBPState(a, BP_STATE_ON, BP_TYPE_HARD));
    // Setting returned 0 for every address, also for those the probe will refuse. The refusal
    // shows only once the jobs have run.
    m_b.Settle();
    // Hardware only: the probe refuses what it has no comparator for, and no row claims otherwise.
    EXPECT_EQ(comparators, m_b.DeviceCount());
    EXPECT_EQ(comparators, book.RowCount());
    for (int i = 0; i < book.RowCount(); ++i)
        EXPECT_EQ(QStringLiteral("Hard"), book.Row(i)->ImplText);
}

TEST_P(BreakpointBook, ReloadAndNewConnectionBringBreakpointsBack)
{
    CBreakpointBook &book = m_b.Book();
    const int line = m_b.LineWithAddrs(m_demo, 1);
    const QList<U32> addrs = LineAddrs(3);
    ASSERT_GT(line, 0);
    ASSERT_EQ(3, addrs.size());
    const U32 lone = addrs.last();
    // The lone address must not belong to the line, or the two breakpoints would overlap and there
    // would not be two rows.
    ASSERT_FALSE(book.GetBPAddrsAtSrcLoc(Demo(line)).contains(lone));
    ASSERT_EQ(0, book.SetBPStateOnSrc(Demo(line), BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, book.SetBPState(lone, BP_STATE_DISABLED, BP_TYPE_SOFT));
    m_b.Settle();
    CBreakpoint props;
    props.Condition.Expression = QStringLiteral("g_counter > 3");
    props.Condition.SkipCount = 2;
    book.SetBPActions(lone, props);
    ASSERT_EQ(2, book.RowCount());

    // The same program again: everything comes back, properties included.
    const QString elf = m_b.T().ElfPath();
    book.OnDataFileOpened(elf);   // the first program of this bookkeeping
    m_b.Settle();
    // Nothing was backed up before this first opening, so the table ends up empty and the
    // breakpoints have to be set again for the real check.
    EXPECT_EQ(0, book.RowCount());
    ASSERT_EQ(0, book.SetBPStateOnSrc(Demo(line), BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, book.SetBPState(lone, BP_STATE_DISABLED, BP_TYPE_SOFT));
    m_b.Settle();
    book.SetBPActions(lone, props);
    // The backup comes before the clearing, while the table still holds both rows. The empty table
    // checked afterwards proves that what appears next was restored.
    book.BackupState(int(Util::Hash32(elf.toLower())));
    (void)book.ClearAllBPs();
    m_b.Settle();
    ASSERT_EQ(0, book.RowCount());
    book.OnDataFileOpened(elf);
    m_b.Settle();
    ASSERT_EQ(2, book.RowCount());
    ASSERT_NE(nullptr, SrcRow(line));
    EXPECT_EQ(BP_STATE_ON, SrcRow(line)->State);
    ASSERT_NE(nullptr, AddrRow(lone));
    EXPECT_EQ(BP_STATE_DISABLED, AddrRow(lone)->State);
    EXPECT_EQ(BP_TYPE_SOFT, AddrRow(lone)->Type);
    EXPECT_EQ(QStringLiteral("g_counter > 3"), AddrRow(lone)->ConditionText);
    // The skip count has no text of its own among the checked row fields, so it is read from the
    // stored properties.
    EXPECT_EQ(2, book.GetBPProperties(lone).Condition.SkipCount);

    // The line's text changed meanwhile: it comes back, disabled.
    const QString changed = QStringLiteral("changed();");
    // Serves the demo text with only this line replaced, up to one line past it. Other files get
    // an empty text. The lambda refers to locals of this test and is removed again below.
    SetSrcTextProvider([&](U32 file) {
        if (file != m_demo)
            return QString();
        QStringList lines;
        for (int i = 1; i <= line + 1; ++i)
            lines << (i == line ? changed : DemoLineText(i));
        return lines.join(QLatin1Char('\n'));
    });
    book.BackupState(1);
    book.OnDataFileOpened(elf);
    m_b.Settle();
    ASSERT_NE(nullptr, SrcRow(line));
    // The row comes back even though its line now reads differently, but it does not stop the
    // target until someone enables it.
    EXPECT_EQ(BP_STATE_DISABLED, SrcRow(line)->State);
    SetSrcTextProvider(nullptr);

    // A new connection (the device's list was emptied meanwhile) re-applies what the table shows.
    ASSERT_EQ(0, m_b.Dev().ScheduleClearAllBreakpoints());
    ASSERT_GT(m_b.Dev().WaitForJob(JT_CLEAR_ALL_BPS, true, 10000), 0);
    DeviceTest::DrainEvents();
    // Proves the device list is empty while the table keeps its rows, so the count after the
    // connection can come only from re-application.
    ASSERT_EQ(0, m_b.DeviceCount());
    book.OnDeviceConnectDone(CM_ATTACH);
    m_b.Settle();
    EXPECT_EQ(2, book.RowCount());
    // Both rows are disabled by now, yet each address has a device entry: a line with one address
    // and the lone one make 2.
    EXPECT_EQ(int(book.GetBPAddrsAtSrcLoc(Demo(line)).size()) + 1, m_b.DeviceCount());

    // Another program drops them.
    book.OnDataFileOpened(elf + QStringLiteral(".other"));
    m_b.Settle();
    // The program's path decides: a different name, even with the same start, brings nothing over.
    EXPECT_EQ(0, book.RowCount());
    EXPECT_EQ(0, m_b.DeviceCount());
}

TEST_P(BreakpointBook, DeviceKeepsTheConditionalMarkAcrossReapplication)
{
    CBreakpointBook &book = m_b.Book();
    const QList<U32> addrs = LineAddrs(1);
    ASSERT_EQ(1, addrs.size());
    ASSERT_EQ(0, book.SetBPState(addrs[0], BP_STATE_ON, BP_TYPE_ANY));
    m_b.Settle();
    CBreakpoint props;
    // A task filter alone, without an expression, already counts as a condition and sets the
    // device's mark.
    props.Condition.TaskFilter = QStringLiteral("Idle");
    book.SetBPActions(addrs[0], props);
    EXPECT_EQ(1, m_b.Dev().GetBPInfo(addrs[0]).conditional);
    // A re-application makes fresh device entries: the mark must follow the stored condition.
    const QString elf = m_b.T().ElfPath();
    book.OnDataFileOpened(elf);
    m_b.Settle();
    // Opening the program above started this bookkeeping's table afresh, so the breakpoint and its
    // properties are set again before the backup is taken.
    ASSERT_EQ(0, book.SetBPState(addrs[0], BP_STATE_ON, BP_TYPE_ANY));
    m_b.Settle();
    book.SetBPActions(addrs[0], props);
    book.BackupState(7);
    book.OnDataFileOpened(elf);
    m_b.Settle();
    EXPECT_EQ(BP_STATE_ON, m_b.Dev().GetBPInfo(addrs[0]).state);
    // State and mark are checked apart: the entry could come back enabled and still have lost the
    // mark, and then its condition would go unasked.
    EXPECT_EQ(1, m_b.Dev().GetBPInfo(addrs[0]).conditional);
    // Without a condition the mark goes.
    book.SetBPActions(addrs[0], CBreakpoint());
    // A default CBreakpoint has neither expression nor task filter.
    EXPECT_EQ(0, m_b.Dev().GetBPInfo(addrs[0]).conditional);
}

// Halts at a line of the main loop: the unoptimised builds run it once per pass.
class BreakpointHalts : public BreakpointBook {};

TEST_P(BreakpointHalts, ConditionsAndSkipCountsDecideWhereTheTargetStops)
{
    CBreakpointBook &book = m_b.Book();
    const int line = DemoLine("g_counter++;");
    ASSERT_GT(line, 0);
    const QList<U32> addrs = book.GetBPAddrsAtSrcLoc(Demo(line));
    ASSERT_FALSE(addrs.isEmpty());
    const U32 at = addrs.first();
    const U32 counter = CBookTarget::GlobalAddr("g_counter");
    ASSERT_NE(0u, counter);
    // g_counter holds the number of completed passes when the line is reached: hit k sees k - 1.
    const struct {
        const char *condition;
        // The skip count applies to hits before the condition is looked at. With skip 2, hits 3,
        // 6, 9, 12 and 15 get through and see 2, 5, 8, 11 and 14. Without a condition the first
        // three stop the target; with "g_counter % 2 == 0" the odd values drop out and 2, 8, 14
        // remain.
        int skip;
        // Stops when the value differs from the one before. "g_counter / 4" is 0 for 0 to 3 and
        // turns 1 at 4, 2 at 8 and 3 at 12; the first value seen is no change.
        bool onChange;
        QList<U32> counters;   // g_counter at the first three stops
    } cases[] = {
        {"", 2, false, {2, 5, 8}},
        {"g_counter % 2 == 0", 2, false, {2, 8, 14}},
        {"g_counter == 4", 0, false, {4}},
        {"g_counter / 4", 0, true, {4, 8, 12}},
        // A condition that cannot be evaluated stops at once: nobody can tell it is false.
        {"no_such_variable_here > 1", 0, false, {0}},
    };
    // The cases share one running target, so each begins where the last one halted. When that is
    // the line itself, its pending increment wraps 0xFFFFFFFF to 0, and the next hit sees 0 as in
    // a fresh run.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.condition);
        // Hit k sees k - 1, also when halted on the line with its increment still to come.
        m_b.T().WriteU32(counter, m_b.Dev().GetPC() == at ? 0xFFFFFFFFu : 0u);
        ASSERT_EQ(0, book.SetBPState(at, BP_STATE_ON, BP_TYPE_ANY));
        m_b.Settle();
        (void)m_b.Dev().ScheduleResetBreakpoints();
        // The reset is a job of its own and has to end before the properties are attached and the
        // target runs.
        m_b.Settle();
        CBreakpoint props;
        props.Condition.Expression = QString::fromLatin1(c.condition);
        props.Condition.SkipCount = c.skip;
        props.Condition.DoTriggerOnChange = c.onChange;
        book.SetBPActions(at, props);
        for (U32 expected : c.counters) {
            ASSERT_EQ(U64(at), m_b.ContinueToHalt()) << "no halt at the breakpoint";
            EXPECT_EQ(expected, m_b.ReadU32(counter));
        }
        if (c.skip > 0) {
            // Skipped hits and hits with a false condition count too. The stop that sees 8 is hit
            // 9, the one that sees 14 is hit 15.
            EXPECT_EQ(U64(c.counters.last()) + 1, book.GetBPProperties(at).HitCount);
        }
        (void)book.ClearAllBPs();
        // Removes the breakpoint, so the next case does not inherit its condition or its hit
        // count.
        m_b.Settle();
    }
}

TEST_P(BreakpointBook, ExtraActionsRunScriptThenConsoleThenBox)
{
    CBreakpointBook &book = m_b.Book();
    const QList<U32> addrs = LineAddrs(2);
    ASSERT_EQ(2, addrs.size());
    ASSERT_EQ(0, book.SetBPState(addrs[0], BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, book.SetBPState(addrs[1], BP_STATE_DISABLED, BP_TYPE_ANY));
    m_b.Settle();
    CBreakpoint props;
    props.Actions.ScriptCallback = QStringLiteral("OnHit");
    props.Actions.ConsoleText = QStringLiteral("hit the breakpoint");
    props.Actions.MsgBoxText = QStringLiteral("stopped");
    book.SetBPActions(addrs[0], props);
    book.SetBPActions(addrs[1], props);
    CConsoleLines console;
    // Takes out messages still waiting from the start of the target, then drops them, so the later
    // check sees only what the actions wrote.
    console.Drained();
    console.lines.clear();
    book.ExecuteBPActions(addrs[0]);
    EXPECT_EQ(QStringList({QStringLiteral("script OnHit"), QStringLiteral("box Breakpoint Triggered: stopped")}),
              m_b.Host().calls);
    EXPECT_TRUE(console.Drained().contains(QStringLiteral("hit the breakpoint")));
    // A disabled breakpoint and an address without one run nothing.
    m_b.Host().calls.clear();
    book.ExecuteBPActions(addrs[1]);
    // Neither address has a breakpoint: one is zero, the other lies 16 MiB past the real one.
    book.ExecuteBPActions(0);
    book.ExecuteBPActions(addrs[0] + 0x1000000u);
    EXPECT_TRUE(m_b.Host().calls.isEmpty()) << m_b.Host().calls.join(QLatin1Char('|')).toStdString();
}

TEST_P(BreakpointBook, MovingLinesMovesTheTableOnlyAndLosesNothing)
{
    CBreakpointBook &book = m_b.Book();
    const int a = m_b.LineWithAddrs(m_demo, 1);
    // The gap leaves room for an edit between the two lines, so one row lies above it and the
    // other below.
    const int b = m_b.LineWithAddrs(m_demo, 1, a + 6);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a + 5);
    U32 other = CBookTarget::FileIndex("runtime.c");
    ASSERT_NE(0xFFFFFFFFu, other);
    int otherLine = 0;
    // Stops at the first line of the second file that has code. Its breakpoint shows that an edit
    // in one file leaves the others alone.
    for (int l = 1; l < 200 && !otherLine; ++l)
        otherLine = book.GetBPAddrsAtSrcLoc(CSrcLoc(other, l, 0)).isEmpty() ? 0 : l;
    ASSERT_GT(otherLine, 0);
    ASSERT_EQ(0, book.SetBPStateOnSrc(Demo(a), BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, book.SetBPStateOnSrc(Demo(b), BP_STATE_DISABLED, BP_TYPE_SOFT));
    ASSERT_EQ(0, book.SetBPStateOnSrc(CSrcLoc(other, otherLine, 0), BP_STATE_ON, BP_TYPE_ANY));
    m_b.Settle();
    CBreakpoint props;
    props.Condition.Expression = QStringLiteral("g_counter");
    book.SetBPActionsOnSrc(Demo(b), props);
    const QList<U32> bAddrs = book.GetBPAddrsAtSrcLoc(Demo(b));
    const int devBefore = m_b.DeviceCount();

    // The document is edited; the program is not rebuilt.
    CBreakpointBook::SetDocModifiedProvider([&](U32 file) { return file == m_demo; });
    book.ShiftBPsOnSrc(Demo(a + 1), 2);
    m_b.Settle();
    EXPECT_NE(nullptr, SrcRow(a)) << "a line above the edit moved";
    ASSERT_NE(nullptr, SrcRow(b + 2));
    EXPECT_EQ(nullptr, SrcRow(b));
    EXPECT_EQ(BP_STATE_DISABLED, book.GetBPStateOnSrc(Demo(b + 2)));
    EXPECT_EQ(BP_TYPE_SOFT, book.GetBPTypeOnSrc(Demo(b + 2)));
    // The running program is still the old one, so the moved row keeps its recorded addresses; a
    // fresh lookup of line b + 2 in the debug info need not give the same.
    EXPECT_EQ(bAddrs, book.GetBPAddrsAtSrcLoc(Demo(b + 2)));
    EXPECT_EQ(QStringLiteral("g_counter"), SrcRow(b + 2)->ConditionText);
    EXPECT_EQ(devBefore, m_b.DeviceCount());
    EXPECT_TRUE(book.IsLineRecorded(CSrcLoc(other, otherLine, 0)));

    // Removing a block that holds the line puts it on the edit line, never above.
    book.ShiftBPsOnSrc(Demo(b), -10);
    m_b.Settle();
    // The row stood at b + 2, and minus 10 would put it at b - 8, above the edit. It is held at b
    // instead.
    ASSERT_NE(nullptr, SrcRow(b));
    EXPECT_EQ(BP_STATE_DISABLED, book.GetBPStateOnSrc(Demo(b)));
    EXPECT_EQ(devBefore, m_b.DeviceCount());
    EXPECT_EQ(3, book.RowCount());
    // The properties are looked up by address here, which shows that two moves of the line left
    // them attached to the code.
    for (U32 addr : bAddrs)
        EXPECT_EQ(QStringLiteral("g_counter"), book.GetBPProperties(addr).Condition.Expression);
}

TEST_P(BreakpointBook, LookupsByLocationText)
{
    CBreakpointBook &book = m_b.Book();
    const int line = m_b.LineWithAddrs(m_demo, 1);
    const QList<U32> addrs = LineAddrs(4);
    ASSERT_EQ(4, addrs.size());
    const U32 lineAddr = book.GetBPAddrsAtSrcLoc(Demo(line)).first();
    U32 lone = addrs.last();
    // An address of another line only (optimised lines share addresses).
    const auto others = std::find_if(addrs.begin() + 1, addrs.end() - 1,
                                     [&](U32 a) { return !book.GetBPAddrsAtSrcLoc(Demo(line)).contains(a); });
    // The search leaves out the first address, which belongs to the line, and the last, which is
    // the lone one. Its end marker is therefore end() - 1.
    ASSERT_NE(addrs.end() - 1, others);
    const U32 other = *others;
    ASSERT_EQ(0, book.SetBPStateOnSrc(Demo(line), BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, book.SetBPState(lone, BP_STATE_ON, BP_TYPE_ANY));
    m_b.Settle();
    const struct {
        QString text;
        // Pointers into the table, taken after Settle. They stay usable because nothing below
        // changes the breakpoints.
        const BP_ITEM *expected;
    } cases[] = {
        {Util::FormatHex(lone, 8), AddrRow(lone)},
        {Util::FormatHex(lone, 0, true), AddrRow(lone)},
        {Util::FormatHex(lineAddr, 8), SrcRow(line) ? &SrcRow(line)->Derived.first() : nullptr},
        {CSrcLoc(m_demo, line, 0).ToString(), SrcRow(line)},
        {CSrcLoc(m_demo, line, 17).ToString(), SrcRow(line)},   // the column is no part of a line
        {CSrcLoc(m_demo, line + 400, 0).ToString(), nullptr},
        {QStringLiteral("no location at all"), nullptr},
        {Util::FormatHex(other, 8), nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, book.FindBP(c.text)) << c.text.toStdString();
    // A negative address stands for none: not derived, state unknown, type Any. A valid address
    // without a breakpoint reads as off instead, as checked for the other address below.
    EXPECT_FALSE(book.IsDerivedBP(-1));
    EXPECT_FALSE(book.IsDerivedBP(lone));
    EXPECT_EQ(BP_STATE_UNKNOWN, book.GetBPState(-1));
    EXPECT_EQ(BP_TYPE_ANY, book.GetBPType(-1));
    EXPECT_TRUE(book.IsBPStateAndType(lone, BP_STATE_ON, BP_TYPE_ANY));
    EXPECT_EQ(BP_STATE_OFF, book.GetBPState(other));
    EXPECT_TRUE(book.HasItemAtSrcLine(Demo(line)));
    EXPECT_FALSE(book.HasItemAtSrcLine(Demo(line + 400)));
}

TEST_P(BreakpointBook, LineWithoutCodeInAnEditedDocument)
{
    CBreakpointBook &book = m_b.Book();
    int blank = 0;
    // Looks for a line that has text but no code, such as a comment or a declaration. Empty lines
    // are passed over.
    for (int l = 1; l < 60 && !blank; ++l)
        blank = book.GetBPAddrsAtSrcLoc(Demo(l)).isEmpty() && !DemoLineText(l).isEmpty() ? l : 0;
    ASSERT_GT(blank, 0);
    // Saved document: the line moves to the next code line.
    EXPECT_NE(blank, book.FindCodeSrcLoc(Demo(blank)).Line);
    CBreakpointBook::SetDocModifiedProvider([&](U32 file) { return file == m_demo; });
    // Once the document counts as modified, the debug info no longer describes its lines, so the
    // request stays where it was made.
    EXPECT_EQ(blank, book.FindCodeSrcLoc(Demo(blank)).Line);
    ASSERT_EQ(0, book.SetBPStateOnSrc(Demo(blank), BP_STATE_ON, BP_TYPE_ANY));
    m_b.Settle();
    EXPECT_EQ(BP_STATE_ON, book.GetBPStateOnSrc(Demo(blank)));
    ASSERT_NE(nullptr, SrcRow(blank));
    // The row exists in the table only: no address, no derived rows and no device entry. It still
    // reads as on and can be cleared like any other.
    EXPECT_EQ(0, SrcRow(blank)->Addr);
    EXPECT_TRUE(SrcRow(blank)->Derived.isEmpty());
    EXPECT_EQ(0, m_b.DeviceCount());
    ASSERT_EQ(0, book.ClearBPOnSrc(Demo(blank)));
    m_b.Settle();
    EXPECT_EQ(0, book.RowCount());
}

// The halt test runs on the two O0 builds only, since its expected counter values need one hit per
// pass.
INSTANTIATE_TEST_SUITE_P(Demo, BreakpointHalts, testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0),
                         [](const testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });
// The bookkeeping tests run on every demo firmware. The file name becomes part of the test name,
// so it may hold only letters, digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Demo, BreakpointBook, testing::ValuesIn(TestSupport::kDemoFirmware),
                         [](const testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });

} // namespace
