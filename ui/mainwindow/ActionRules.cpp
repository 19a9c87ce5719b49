// The rules by which the main window's command actions follow the debug state.
#include "ui/mainwindow/ActionRules.h"

#include "script/ActionIds.h"

#include <initializer_list>

namespace {

signed char Rule(bool on)
{
    return on ? RULE_ON : RULE_OFF;
}

class CRuleList {
public:
    explicit CRuleList(std::vector<ACTION_RULE> &rules) : m_rules(rules) {}
    // Mark and enabled state both take the value.
    void Set(std::initializer_list<int> ids, bool markAndEnabled, signed char visible)
    {
        for (int id : ids)
            m_rules.push_back({id, Rule(markAndEnabled), Rule(markAndEnabled), visible});
    }
    void Set(int id, bool mark, bool enabled, signed char visible)
    {
        m_rules.push_back({id, Rule(mark), Rule(enabled), visible});
    }
    void Range(int first, int last, bool markAndEnabled, signed char visible)
    {
        for (int id = first; id <= last; ++id)
            m_rules.push_back({id, Rule(markAndEnabled), Rule(markAndEnabled), visible});
    }

private:
    std::vector<ACTION_RULE> &m_rules;
};

} // namespace

// The debug states are combinations of C and H: disconnected is not C,
// running is C and not H, halted is C and H. Without the core support plugin
// (not P) every debug command and both panels are refused, whatever the
// connection. Actions that appear nowhere below keep what the form, the
// binding and their own handlers gave them.
ACTION_RULES ComputeActionRules(const ACTION_STATE_INPUTS &in)
{
    ACTION_RULES out;
    const bool P = in.PluginLoaded, C = in.Connected, H = in.Halted;
    const auto A = [&in](int id) { return in.HasArgs && in.HasArgs(id); };
    CRuleList r(out.Rules);

    out.RecentProjectsMenu = in.HasRecentProjects;
    out.RecentProgramsMenu = in.HasRecentPrograms;

    // File commands; File.Open and File.Load are left to their handlers.
    r.Set({ACTION_FILE_NEW_PROJECT, ACTION_FILE_NEW_PROJECT_WIZARD, ACTION_FILE_CLOSE, ACTION_FILE_CLOSE_ALL,
           ACTION_FILE_CLOSE_ALL_BUT_THIS, ACTION_FILE_CLOSE_ALL_UNEDITED, ACTION_FILE_FIND, ACTION_FILE_EXIT},
          true, RULE_ON);
    r.Set({ACTION_FILE_SAVE}, in.HasDocuments && in.ActiveDocModified, RULE_ON);
    r.Set({ACTION_FILE_SAVE_PROJECT_AS}, in.ProjectPresent, RULE_ON);
    r.Set({ACTION_FILE_SAVE_ALL},
          (in.ProjectPresent && in.ProjectModified) || (in.HasDocuments && in.AnyDocModified), RULE_ON);
    // A command only: runs from the console and scripts, never shown.
    r.Set({ACTION_FILE_OPEN_RECENT}, true, RULE_OFF);

    // Edit and Tools; Edit.RefreshRate is its window's business.
    r.Set({ACTION_EDIT_PREFERENCE, ACTION_EDIT_SYS_VAR, ACTION_EDIT_COLOR, ACTION_EDIT_FONT, ACTION_EDIT_FIND,
           ACTION_EDIT_DISPLAY_FORMAT, ACTION_TOOLS_VEXLO_SETTINGS, ACTION_TOOLS_TRACE_SETTINGS,
           ACTION_TOOLS_PREFERENCES, ACTION_TOOLS_SYS_VARS, ACTION_TOOLS_DATA_GRAPH_SETTINGS},
          true, RULE_ON);

    // Connect and reset controls: applied by the main window to both panels.
    out.ConnectControls = P && !C;
    out.ResetControls = P && C;

    // Debug commands: the mark is P, the enabled state P and the condition.
    // While disconnected the toolbar shows the connect panel and no Stop;
    // connected, Stop instead; Continue and Halt swap with H.
    r.Set(ACTION_DEBUG_STOP, P, P && C, Rule(C));
    r.Set(ACTION_DEBUG_CONTINUE, P, P && C && H, Rule(H));
    r.Set(ACTION_DEBUG_HALT, P, P && C && !H, Rule(!H));
    for (int id : {ACTION_DEBUG_STEP_INTO, ACTION_DEBUG_STEP_OVER, ACTION_DEBUG_STEP_OUT})
        r.Set(id, P, P && C && H, RULE_ON);
    for (int id : {ACTION_DEBUG_SET_NEXT_PC, ACTION_DEBUG_SET_NEXT_STATEMENT, ACTION_DEBUG_RUN_TO})
        r.Set(id, P, P && A(id), RULE_ON);
    r.Set({ACTION_DEBUG_SET_RESET_MODE, ACTION_DEBUG_SET_CONNECT_MODE, ACTION_DEBUG_SET_STEPPING_MODE,
           ACTION_DEBUG_READ_INTO_TRACE_CACHE, ACTION_DEBUG_CONNECT, ACTION_DEBUG_DISCONNECT, ACTION_DEBUG_DOWNLOAD},
          P, RULE_ON);
    out.ConnectPanelVisible = !C;

    // Help; Help.Manual is left to its handler.
    r.Set({ACTION_HELP_ABOUT, ACTION_HELP_COMMANDS}, true, RULE_ON);

    // The show actions and the window commands; ExpandAll and CollapseAll are
    // the windows' own.
    r.Range(ACTION_WINDOW_SHOW_REGISTERS, ACTION_WINDOW_CLEAR, true, RULE_ON);
    // The toolbar commands; the breakpoint toolbar's show action keeps its state.
    r.Range(ACTION_TOOLBAR_SHOW, ACTION_TOOLBAR_SHOW_VIEWS, true, RULE_ON);

    // Project settings that describe the connection cannot change while connected.
    r.Set({ACTION_PROJECT_SET_DEVICE, ACTION_PROJECT_SET_VEXLO_SCRIPT, ACTION_PROJECT_SET_HOST_IF,
           ACTION_PROJECT_SET_TARGET_IF, ACTION_PROJECT_SET_JTAG_CONFIG, ACTION_PROJECT_SET_CORE_PLUGIN},
          !C, RULE_ON);
    r.Set({ACTION_PROJECT_ADD_SVD_FILE, ACTION_PROJECT_SET_TIF_SPEED}, true, RULE_ON);
    r.Range(ACTION_PROJECT_CONFIG_SWO, ACTION_PROJECT_SET_OS_PLUGIN, true, RULE_ON);
    r.Range(ACTION_PROJECT_SET_BP_TYPE, ACTION_PROJECT_SET_CONSOLE_LOG_FILE, true, RULE_ON);

    // View and watch commands: always allowed as commands; the menu entries
    // that act on the selection need its arguments.
    for (int id : {ACTION_VIEW_DATA, ACTION_VIEW_MEMORY_MAP, ACTION_VIEW_SOURCE, ACTION_VIEW_DISASSEMBLY})
        r.Set(id, true, A(id), RULE_ON);
    r.Set(ACTION_VIEW_CALL_GRAPH, true, A(ACTION_VIEW_CALL_GRAPH), Rule(A(ACTION_VIEW_CALL_GRAPH)));
    r.Set({ACTION_VIEW_LINE, ACTION_VIEW_NEXT_RESULT, ACTION_VIEW_PREV_RESULT, ACTION_SRC_VIEW_NEXT_OBSV_POINT,
           ACTION_SRC_VIEW_PREV_OBSV_POINT, ACTION_WINDOW_SHOW_FULL_SCREEN},
          true, RULE_ON);
    r.Set({ACTION_VIEW_PC, ACTION_VIEW_INSTR_TRACE, ACTION_VIEW_MEMORY}, C, Rule(C));
    r.Set({ACTION_VIEW_PC_LINE}, C, Rule(C && in.HasPCSrcLoc));
    r.Set(ACTION_WATCH_ADD, true, A(ACTION_WATCH_ADD), RULE_ON);

    // Breakpoints; the edit commands are left to their handlers.
    r.Range(ACTION_BREAK_SET_ON_SRC, ACTION_BREAK_DISABLE, true, RULE_ON);
    r.Set({ACTION_BREAK_CLEAR_ALL}, in.HasBreakpoints, RULE_ON);
    r.Set({ACTION_BREAK_CLEAR_ALL_ON_DATA}, in.HasDataBreakpoints, RULE_ON);

    // Target commands; WriteU64 and SetEndianess are left to their handlers.
    r.Set({ACTION_TARGET_SET_REG, ACTION_TARGET_GET_REG}, true, RULE_ON);
    r.Range(ACTION_TARGET_WRITE_U32, ACTION_TARGET_SET_ACCESS_WIDTH, true, RULE_ON);
    r.Set({ACTION_TARGET_LOAD_MEMORY_MAP, ACTION_TARGET_ADD_MEMORY_SEGMENT}, true, RULE_ON);

    // Exec; Exec.Connect and Exec.Reset are left to their handlers.
    r.Set({ACTION_EXEC_DOWNLOAD, ACTION_EXEC_COMMAND}, true, RULE_ON);
    return out;
}

const ACTION_RULE *FindActionRule(const ACTION_RULES &rules, int actionId)
{
    for (const ACTION_RULE &rule : rules.Rules)
        if (rule.ActionId == actionId)
            return &rule;
    return nullptr;
}
