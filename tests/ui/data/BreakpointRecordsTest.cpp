// Breakpoint records, their texts, and the data breakpoint argument grammar without a program.
#include "ui/data/breakpoints/Breakpoint.h"
#include "ui/data/breakpoints/WatchpointArgs.h"

#include <gtest/gtest.h>

namespace {

// Checks breakpoint records and the texts made from them as plain data, with no target or program
// loaded. Records are filled by hand and passed to the text, task filter and location functions;
// data breakpoint arguments go through ParseWPArgs() into a WP and through FormatWPArgs() back to
// strings. The RTOS hooks are the one piece of shared state, so the test that installs them
// removes them again.
TEST(BreakpointRecord, NewRecordHasNoValueAndCopiesKeepCounters)
{
    CBreakpoint bp;
    EXPECT_EQ(~0ull, bp.LastValue);
    EXPECT_EQ(0u, bp.Addr);
    EXPECT_EQ(0u, bp.HitCount);
    EXPECT_EQ(BP_STATE_OFF, bp.State);
    EXPECT_EQ(BP_TYPE_ANY, bp.Type);
    EXPECT_FALSE(bp.Condition.IsConditional());
    EXPECT_TRUE(bp.Actions.IsEmpty());
    bp.HitCount = 9;
    bp.LastValue = 3;
    bp.Condition.Expression = QStringLiteral("x > 2");
    bp.Actions.ScriptCallback = QStringLiteral("OnHit");
    const CBreakpoint copy = bp;
    EXPECT_EQ(9u, copy.HitCount);
    EXPECT_EQ(3u, copy.LastValue);
    EXPECT_EQ(QStringLiteral("x > 2"), copy.GetCondition().Expression);
    EXPECT_EQ(QStringLiteral("OnHit"), copy.GetActions().ScriptCallback);
}

TEST(BreakpointRecord, ConditionalWhenAnyConditionPartIsSet)
{
    // Each part alone makes a condition. A skip count counts only above zero, so -1 is treated
    // like 0.
    const struct {
        const char *expr;
        const char *task;
        int skip;
        bool conditional;
    } cases[] = {
        {"", "", 0, false}, {"a", "", 0, true}, {"", "Idle", 0, true}, {"", "", 1, true}, {"", "", -1, false},
    };
    for (const auto &c : cases) {
        CBreakpointCondition cond;
        cond.Expression = QString::fromLatin1(c.expr);
        cond.TaskFilter = QString::fromLatin1(c.task);
        cond.SkipCount = c.skip;
        EXPECT_EQ(c.conditional, cond.IsConditional()) << c.expr << "/" << c.task << "/" << c.skip;
    }
}

TEST(BreakpointText, TypesImplementationsAndConditions)
{
    // -1 stands for rows that disagree and has a text of its own, while an unknown type such as 7
    // gives an empty text.
    const struct {
        int type;
        const char *text;
    } types[] = {{BP_TYPE_ANY, "Any"}, {BP_TYPE_HARD, "Hardware"}, {BP_TYPE_SOFT, "Software"}, {-1, "<multiple>"},
                 {7, ""}};
    for (const auto &t : types)
        EXPECT_EQ(QString::fromLatin1(t.text), BreakpointText::GetTypeText(t.type)) << t.type;
    // The bits are tested in the order 0x10, 0x2, 0x1, and the first one set decides: 0x12 is
    // flash and 0x3 is RAM. Negative values must be handled before the bits, because -2 has both
    // 0x10 and 0x2 set and still has to give an empty text.
    const struct {
        I64 flags;
        const char *text;
    } impls[] = {{-1, "<multiple>"}, {-2, ""}, {0x10, "Soft (Flash)"}, {0x12, "Soft (Flash)"}, {0x2, "Soft (RAM)"},
                 {0x3, "Soft (RAM)"}, {0x1, "Hard"}, {0, ""}};
    for (const auto &i : impls)
        EXPECT_EQ(QString::fromLatin1(i.text), BreakpointText::GetImplText(i.flags)) << i.flags;
    CBreakpointCondition c;
    c.Expression = QStringLiteral("n == 2");
    EXPECT_EQ(QStringLiteral("n == 2"), BreakpointText::GetConditionText(c));
    c.DoTriggerOnChange = true;
    EXPECT_EQ(QStringLiteral("n == 2 (trigger on change)"), BreakpointText::GetConditionText(c));
    // The suffix only qualifies an expression, so with the flag still set and no expression the
    // whole text is empty.
    c.Expression.clear();
    EXPECT_EQ(QString(), BreakpointText::GetConditionText(c));
}

TEST(BreakpointText, LocationOfAnAddressBreakpoint)
{
    const struct {
        CSrcLoc loc;
        U32 addr;
    } cases[] = {{CSrcLoc(0xFFFFFFFFu, 12, 0), 0x08000124u}, {CSrcLoc(0, 0, 0), 0x1000u}};
    for (const auto &c : cases) {
        EXPECT_EQ(QStringLiteral("%1").arg(c.addr, 8, 16, QLatin1Char('0')).toUpper(), FormatBPLocation(c.loc, c.addr, false));
        CBreakpoint bp;
        bp.Addr = c.addr;
        bp.SrcLoc = c.loc;
        EXPECT_EQ(FormatBPLocation(c.loc, c.addr, false), bp.GetLocationText());
    }
    // A source location travels as its numeric form: the file index names the file.
    CBreakpoint bp;
    // 0x1234 is 4660 in decimal. The text must parse back to an equal location, since it is also
    // the form in which a location is passed around.
    bp.SrcLoc = CSrcLoc(0x1234u, 42, 3);
    EXPECT_EQ(QStringLiteral("4660: 42: 3"), bp.GetLocationText());
    EXPECT_EQ(bp.SrcLoc, CSrcLoc::ParseFileLine(bp.GetLocationText()));
}

TEST(BreakpointTasks, FiltersByNumberOrNameThroughTheRtosHooks)
{
    // Runs before any hook is installed: the current task then reads 0, and a numeric filter still
    // works because it needs no lookup.
    EXPECT_EQ(0u, BreakpointTasks::GetCurrTaskID());
    EXPECT_EQ(0u, BreakpointTasks::FilterTaskId(QStringLiteral("Idle")));   // no plugin: unknown names read 0
    EXPECT_EQ(5u, BreakpointTasks::FilterTaskId(QStringLiteral("5")));
    RTOS_TASK_SERVICES s;
    s.GetCurrTaskID = [] { return 2u; };
    s.GetTaskId = [](const QString &name) { return name == QLatin1String("Idle") ? 2u : 0u; };
    s.GetTaskName = [](U32 id) { return id == 2 ? QStringLiteral("Idle") : QString(); };
    BreakpointTasks::SetServices(s);
    // A filter that reads as a number, decimal or hex, is used as the id and shown by its name.
    // Thus "0x2" shows Idle, and 7, which has no name, shows nothing but keeps its id. An unknown
    // name is shown as typed and gives id 0.
    const struct {
        const char *filter;
        const char *display;
        U32 id;
    } cases[] = {{"Idle", "Idle", 2}, {"2", "Idle", 2}, {"0x2", "Idle", 2}, {"7", "", 7}, {"Timer", "Timer", 0}};
    for (const auto &c : cases) {
        CBreakpointCondition cond;
        cond.TaskFilter = QString::fromLatin1(c.filter);
        EXPECT_EQ(QString::fromLatin1(c.display), cond.GetTaskDisplayText()) << c.filter;
        EXPECT_EQ(c.id, BreakpointTasks::FilterTaskId(cond.TaskFilter)) << c.filter;
    }
    // The hooks are static; left in place, they would break the checks made at the top of this
    // test when it is repeated.
    BreakpointTasks::SetServices(RTOS_TASK_SERVICES());
}

// --- Data breakpoint arguments ------------------------------------------------------------

WP Marked()
{
    // Values that no parsed argument list below produces, so a failed parse that writes to the
    // record shows up. IsValid keeps its default of 0.
    WP wp;
    wp.Addr = 0xABCD;
    wp.State = BP_STATE_ON;
    return wp;
}

TEST(WatchpointArgs, AddressFormDefaultsAndFields)
{
    // Numbers are hex with or without 0x, so "55" is 0x55 and "1000" is 0x1000. Access and size
    // may be given as a constant's name, a display text or a number. Left-out arguments mean write
    // only, automatic size, value 0 and a full value mask. A match value wider than 32 bits keeps
    // its low half, so 0x1FFFFFFFF becomes 0xFFFFFFFF; an address that wide is refused in the next
    // test.
    const struct {
        QStringList args;
        U32 addr, mask;
        int access, size;
        U32 value, valueMask;
    } cases[] = {
        {{"20000000"}, 0x20000000, 0, AT_WRITE_ONLY, AW_AUTO, 0, 0xFFFFFFFF},
        {{"0x20000000"}, 0x20000000, 0, AT_WRITE_ONLY, AW_AUTO, 0, 0xFFFFFFFF},
        {{"20000000", "3", "AT_READ_WRITE", "AW_WORD", "55", "FF"}, 0x20000000, 3, AT_READ_WRITE, AW_WORD, 0x55, 0xFF},
        {{"20000004", "0", "Read Only", "HalfWord"}, 0x20000004, 0, AT_READ_ONLY, AW_HALF_WORD, 0, 0xFFFFFFFF},
        {{"20000004", "0", "2", "1", "0x1FFFFFFFF", "0"}, 0x20000004, 0, AT_READ_WRITE, AW_BYTE, 0xFFFFFFFF, 0},
        // Any non-negative value is kept: the device decides what it supports.
        {{"1000", "F", "7", "3"}, 0x1000, 0xF, 7, 3, 0, 0xFFFFFFFF},
        {{"2000\u20080000", "0"}, 0x20000000, 0, AT_WRITE_ONLY, AW_AUTO, 0, 0xFFFFFFFF},
    };
    for (const auto &c : cases) {
        WP wp;
        ASSERT_EQ(WP_ARGS_ADDRESS, ParseWPArgs(wp, c.args)) << c.args.join(',').toStdString();
        EXPECT_EQ(c.addr, wp.Addr);
        EXPECT_EQ(c.mask, wp.AddrMask);
        EXPECT_EQ(c.access, wp.AccessType);
        EXPECT_EQ(c.size, wp.AccessSize);
        EXPECT_EQ(c.value, wp.MatchValue);
        EXPECT_EQ(c.valueMask, wp.ValueMask);
        EXPECT_EQ(1, wp.IsValid);
        // Parsing only describes a breakpoint and does not set one, so the state stays unknown
        // although the record is valid.
        EXPECT_EQ(BP_STATE_UNKNOWN, wp.State);
        EXPECT_EQ(0, wp.ErrorCode);
    }
}

TEST(WatchpointArgs, EveryUnreadableArgumentIsNamedAndLeavesTheRecord)
{
    // The result is the negated position of the first argument that cannot be read, counted from
    // 1; a seventh argument gives -7. An empty string counts as unreadable, not as left out, and
    // "0x" without digits is no number.
    const struct {
        QStringList args;
        int form;
        int result;
    } cases[] = {
        {{}, WP_ARGS_ANY, -1},
        {{"no_such_symbol_anywhere"}, WP_ARGS_ANY, -1},
        {{"100000000"}, WP_ARGS_ANY, -1},   // wider than 32 bits: no address
        {{"20000000", "zz"}, WP_ARGS_ANY, -2},
        {{"20000000", "0", "Sideways"}, WP_ARGS_ANY, -3},
        {{"20000000", "0", "-1"}, WP_ARGS_ANY, -3},
        {{"20000000", "0", "AT_READ_ONLY", "huge"}, WP_ARGS_ANY, -4},
        {{"20000000", "0", "AT_READ_ONLY", "AW_BYTE", "0x"}, WP_ARGS_ANY, -5},
        {{"20000000", "0", "AT_READ_ONLY", "AW_BYTE", "1", "g"}, WP_ARGS_ANY, -6},
        {{"20000000", "0", "AT_READ_ONLY", "AW_BYTE", "1", "2", "3"}, WP_ARGS_ANY, -7},
        {{"20000000", ""}, WP_ARGS_ANY, -2},
        // The symbol form: a number names no symbol, and nothing at a RAM address is code.
        {{"20000000"}, WP_ARGS_SYMBOL, -1},
    };
    for (const auto &c : cases) {
        // A fresh marked record for each case: on failure the earlier, readable arguments must not
        // have been written either.
        WP wp = Marked();
        EXPECT_EQ(c.result, ParseWPArgs(wp, c.args, c.form)) << c.args.join(',').toStdString();
        EXPECT_EQ(0xABCDu, wp.Addr);
        EXPECT_EQ(BP_STATE_ON, wp.State);
        EXPECT_EQ(0, wp.IsValid);
    }
}

TEST(WatchpointArgs, FormattedArgumentsReadBack)
{
    // Covers the ends of the 32-bit range and each named access type, since these must pass
    // through text without loss.
    const struct {
        U32 addr, mask, value, valueMask;
        int access, size;
    } cases[] = {
        {0x20000000, 0, 0, 0xFFFFFFFF, AT_WRITE_ONLY, AW_AUTO},
        {0x1, 0xFF, 0x55AA, 0xFF00, AT_READ_ONLY, AW_BYTE},
        {0xFFFFFFFC, 0x3, 0xFFFFFFFF, 0, AT_READ_WRITE, AW_HALF_WORD},
        {0x40000010, 0x1F, 1, 1, AT_NO_ACCESS, AW_WORD},
    };
    for (const auto &c : cases) {
        WP wp;
        wp.Addr = c.addr;
        wp.AddrMask = c.mask;
        wp.MatchValue = c.value;
        wp.ValueMask = c.valueMask;
        wp.AccessType = c.access;
        wp.AccessSize = c.size;
        const QStringList args = FormatWPArgs(wp);
        // All six fields are written even when they hold defaults, so each argument keeps its
        // position for the parser.
        ASSERT_EQ(6, args.size());
        EXPECT_TRUE(args[0].startsWith(QLatin1String("0x")));
        WP back;
        ASSERT_EQ(WP_ARGS_ADDRESS, ParseWPArgs(back, args)) << args.join(',').toStdString();
        EXPECT_TRUE(back.SameBreakpoint(wp)) << args.join(',').toStdString();
    }
    WP odd;
    // The parser accepts 7 and 3 as numbers, but the formatter has no name for them and leaves
    // both strings empty. Such records therefore do not take part in the round trip above.
    odd.AccessType = 7;
    odd.AccessSize = 3;
    const QStringList args = FormatWPArgs(odd);
    EXPECT_EQ(QString(), args[2]);
    EXPECT_EQ(QString(), args[3]);
}

} // namespace
