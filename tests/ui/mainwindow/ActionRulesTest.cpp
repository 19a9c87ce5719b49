// The rules by which the command actions follow the debug state, over the states and inputs they read.
#include "ui/mainwindow/ActionRules.h"

#include "script/ActionIds.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Mark, enabled, visible; -1 for a rule that leaves the value.
struct Triple {
    int mark, enabled, visible;
    // EXPECT_EQ compares whole triples through this, so one wrong value out of three fails the
    // row.
    bool operator==(const Triple &o) const { return mark == o.mark && enabled == o.enabled && visible == o.visible; }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Triple. A failure then prints {1, 0, 1} instead of raw bytes.
void PrintTo(const Triple &t, std::ostream *os) { *os << "{" << t.mark << ", " << t.enabled << ", " << t.visible << "}"; }

// Flattens the rule of one action for comparison. An action without a rule and a rule that leaves
// all three values both come out as {-1, -1, -1}, so a test for a missing rule has to ask
// FindActionRule itself.
Triple Of(const ACTION_RULES &rules, int id)
{
    const ACTION_RULE *r = FindActionRule(rules, id);
    return r ? Triple{r->Mark, r->Enabled, r->Visible} : Triple{-1, -1, -1};
}

// Sets just the three debug inputs. The others keep the defaults of ACTION_STATE_INPUTS, which the
// expected values below count on.
ACTION_STATE_INPUTS State(bool plugin, bool connected, bool halted)
{
    ACTION_STATE_INPUTS in;
    in.PluginLoaded = plugin;
    in.Connected = connected;
    in.Halted = halted;
    return in;
}

TEST(ActionRules, DebugActionsFollowTheDebugStateAndThePlugin)
{
    struct StateCase {
        const char *name;
        bool P, C, H;
        // Each triple reads mark, enabled, visible. For halt, the running row expects {1, 1, 1}
        // and the halted row {1, 0, 0}: still marked, but disabled and hidden while Continue takes
        // its place.
        Triple stop, cont, halt, step, viewPC;
        bool connectControls, resetControls, connectPanel, setDevice;
    };
    // Five of the eight combinations are listed. Halted without a connection, and connected and
    // running without the plugin, have no row, so a change to those results would pass unnoticed
    // here.
    const StateCase cases[] = {
        // Without the plugin every debug command is refused, even while connected.
        {"no plugin, disconnected", false, false, false, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0},
         false, false, true, true},
        {"no plugin, connected and halted", false, true, true, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {1, 1, 1},
         false, false, false, false},
        {"disconnected", true, false, false, {1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 1}, {0, 0, 0},
         true, false, true, true},
        {"running", true, true, false, {1, 1, 1}, {1, 0, 0}, {1, 1, 1}, {1, 0, 1}, {1, 1, 1},
         false, true, false, false},
        {"halted: Continue and Halt swap", true, true, true, {1, 1, 1}, {1, 1, 1}, {1, 0, 0}, {1, 1, 1}, {1, 1, 1},
         false, true, false, false},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ACTION_RULES rules = ComputeActionRules(State(c.P, c.C, c.H));
        EXPECT_EQ(c.stop, Of(rules, ACTION_DEBUG_STOP));
        EXPECT_EQ(c.cont, Of(rules, ACTION_DEBUG_CONTINUE));
        EXPECT_EQ(c.halt, Of(rules, ACTION_DEBUG_HALT));
        // The three step commands share one expected triple, so a rule that treats one of them
        // differently needs its own column.
        for (int id : {ACTION_DEBUG_STEP_INTO, ACTION_DEBUG_STEP_OVER, ACTION_DEBUG_STEP_OUT})
            EXPECT_EQ(c.step, Of(rules, id));
        EXPECT_EQ(c.viewPC, Of(rules, ACTION_VIEW_PC));
        EXPECT_EQ(c.connectControls, rules.ConnectControls);
        EXPECT_EQ(c.resetControls, rules.ResetControls);
        EXPECT_EQ(c.connectPanel, rules.ConnectPanelVisible);
        // Only the enabled value is compared. A missing rule gives -1, which counts as not
        // enabled, so the rows expecting true are the ones that prove the rule exists.
        EXPECT_EQ(c.setDevice, Of(rules, ACTION_PROJECT_SET_DEVICE).enabled == 1) << "no connection settings while connected";
        // P alone for the session settings, whatever the connection.
        EXPECT_EQ((Triple{c.P, c.P, 1}), Of(rules, ACTION_DEBUG_SET_CONNECT_MODE));
        // The same triple is expected in all rows, so the interface speed stays settable without
        // the plugin and during a connection.
        EXPECT_EQ((Triple{1, 1, 1}), Of(rules, ACTION_PROJECT_SET_TIF_SPEED));
    }
}

TEST(ActionRules, OtherInputsDecideTheirActions)
{
    struct InputCase {
        const char *name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each one changes only the inputs its case is about.
        void (*set)(ACTION_STATE_INPUTS &);
        int id;
        Triple expected;
    };
    const InputCase cases[] = {
        {"a modified project without documents saves all", [](ACTION_STATE_INPUTS &in) {
             in.ProjectPresent = in.ProjectModified = true; }, ACTION_FILE_SAVE_ALL, {1, 1, 1}},
        {"... but has no document to save", [](ACTION_STATE_INPUTS &in) {
             in.ProjectPresent = in.ProjectModified = true; }, ACTION_FILE_SAVE, {0, 0, 1}},
        {"an unsaved active document", [](ACTION_STATE_INPUTS &in) {
             // Save is tried with the flag of the active document, while the Save All row below
             // uses the flag for any document. Mixing up the two inputs in the rules would fail
             // one of these rows.
             in.HasDocuments = in.ActiveDocModified = true; }, ACTION_FILE_SAVE, {1, 1, 1}},
        {"a modified document saves all", [](ACTION_STATE_INPUTS &in) {
             in.HasDocuments = in.AnyDocModified = true; }, ACTION_FILE_SAVE_ALL, {1, 1, 1}},
        {"an unmodified project saves nothing", [](ACTION_STATE_INPUTS &in) { in.ProjectPresent = true; },
         ACTION_FILE_SAVE_ALL, {0, 0, 1}},
        {"save as needs a project", [](ACTION_STATE_INPUTS &in) { in.ProjectPresent = true; },
         ACTION_FILE_SAVE_PROJECT_AS, {1, 1, 1}},
        {"breakpoints to clear", [](ACTION_STATE_INPUTS &in) { in.HasBreakpoints = true; }, ACTION_BREAK_CLEAR_ALL,
         {1, 1, 1}},
        {"no breakpoints", [](ACTION_STATE_INPUTS &) {}, ACTION_BREAK_CLEAR_ALL, {0, 0, 1}},
        {"data breakpoints to clear", [](ACTION_STATE_INPUTS &in) { in.HasDataBreakpoints = true; },
         ACTION_BREAK_CLEAR_ALL_ON_DATA, {1, 1, 1}},
        {"the PC line without a source location", [](ACTION_STATE_INPUTS &in) { in.Connected = true; },
         ACTION_VIEW_PC_LINE, {1, 1, 0}},
        {"the PC line with one", [](ACTION_STATE_INPUTS &in) { in.Connected = in.HasPCSrcLoc = true; },
         ACTION_VIEW_PC_LINE, {1, 1, 1}},
        // A selection's arguments enable the menu entry; the command is always allowed.
        {"View.Source without a selection", [](ACTION_STATE_INPUTS &) {}, ACTION_VIEW_SOURCE, {1, 0, 1}},
        {"View.Source with one", [](ACTION_STATE_INPUTS &in) {
             // The callback says yes for this one id, so the row also fails if the rule asks about
             // the arguments of another action.
             in.HasArgs = [](int id) { return id == ACTION_VIEW_SOURCE; }; }, ACTION_VIEW_SOURCE, {1, 1, 1}},
        {"View.CallGraph hides without a function", [](ACTION_STATE_INPUTS &) {}, ACTION_VIEW_CALL_GRAPH, {1, 0, 0}},
        {"Run To needs its location (and the plugin)", [](ACTION_STATE_INPUTS &in) {
             in.PluginLoaded = true;
             in.HasArgs = [](int id) { return id == ACTION_DEBUG_RUN_TO; }; }, ACTION_DEBUG_RUN_TO, {1, 1, 1}},
        {"File.OpenRecent runs as a command, never shown", [](ACTION_STATE_INPUTS &) {}, ACTION_FILE_OPEN_RECENT,
         {1, 1, 0}},
        {"the show actions are enabled at the first update", [](ACTION_STATE_INPUTS &) {},
         ACTION_WINDOW_SHOW_CALL_STACK, {1, 1, 1}},
    };
    for (const InputCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh inputs for each row keep a flag set by one case from reaching the next.
        ACTION_STATE_INPUTS in;
        c.set(in);
        EXPECT_EQ(c.expected, Of(ComputeActionRules(in), c.id));
    }
    // Only the programs list is filled, which shows that each recent menu follows its own flag:
    // programs true, projects still false.
    ACTION_STATE_INPUTS recent;
    recent.HasRecentPrograms = true;
    const ACTION_RULES rules = ComputeActionRules(recent);
    EXPECT_FALSE(rules.RecentProjectsMenu);
    EXPECT_TRUE(rules.RecentProgramsMenu);
}

TEST(ActionRules, LeaveTheirOwnHandlersActionsAloneAndSetEachOtherOnce)
{
    // These keep what the form, the binding and their handlers give them;
    // WriteU64 in particular keeps the mark its handler's refusal relies on.
    const int untouched[] = {ACTION_FILE_OPEN, ACTION_FILE_LOAD, ACTION_EDIT_REFRESH_RATE, ACTION_HELP_MANUAL,
                             ACTION_WINDOW_EXPAND_ALL, ACTION_WINDOW_COLLAPSE_ALL, ACTION_TOOLBAR_SHOW_BREAKPOINTS,
                             ACTION_PROJECT_SET_VEXLO_LOG_FILE, ACTION_BREAK_EDIT, ACTION_BREAK_SET_COMMAND,
                             ACTION_TARGET_WRITE_U64, ACTION_TARGET_SET_ENDIANESS, ACTION_EXEC_CONNECT,
                             ACTION_EXEC_RESET, ACTION_DEBUG_START, ACTION_DEBUG_RESET};
    // Connected and halted move together here, so the two passes are disconnected, then connected
    // and halted, both with the plugin loaded.
    for (bool connected : {false, true}) {
        const ACTION_RULES rules = ComputeActionRules(State(true, connected, connected));
        for (int id : untouched)
            EXPECT_EQ(nullptr, FindActionRule(rules, id)) << id;
        std::set<int> seen;
        // Of sees one rule per action, so a second rule for the same id would stay hidden from the
        // tables above. The set reveals it, because insert reports false for an id it already
        // holds.
        for (const ACTION_RULE &r : rules.Rules) {
            EXPECT_TRUE(seen.insert(r.ActionId).second) << "twice: " << r.ActionId;
            // GUI_ACTION_COUNT itself is already out of range; valid ids end one below it.
            EXPECT_TRUE(r.ActionId >= 0 && r.ActionId < GUI_ACTION_COUNT);
        }
    }
}

} // namespace
