// The rules by which the main window's command actions follow the debug state.
#pragma once

#include <functional>
#include <vector>

// What the rules read, taken fresh at each update. The letters are the names
// the rules use in their comments.
struct ACTION_STATE_INPUTS {
    bool PluginLoaded = false;       // P: the MCU core support plugin is loaded
    bool Connected = false;          // C
    bool Halted = false;             // H
    bool ProjectPresent = false;     // Pr: a project file was opened, or closed to the empty project
    bool ProjectModified = false;    // Pm
    bool HasDocuments = false;       // D: the source window holds a document
    bool ActiveDocModified = false;  // Da
    bool AnyDocModified = false;     // Du
    bool HasBreakpoints = false;     // B: listed by the breakpoint window or held by the device
    bool HasDataBreakpoints = false; // W
    bool HasPCSrcLoc = false;        // L: the PC has a source location
    bool HasRecentProjects = false;
    bool HasRecentPrograms = false;
    // A(x): the action x holds an argument list (a selection or dialog put
    // it there); null reads as none.
    std::function<bool(int actionId)> HasArgs;
};

// One value of a rule: leave it as it is, or set it off or on.
enum ACTION_RULE_VALUE : signed char { RULE_KEEP = -1, RULE_OFF = 0, RULE_ON = 1 };

// What one command action gets: the command mark (may it run from the
// console and scripts), the enabled state in menus and toolbars, and the
// visibility.
struct ACTION_RULE {
    int ActionId;
    signed char Mark;
    signed char Enabled;
    signed char Visible;
};

struct ACTION_RULES {
    std::vector<ACTION_RULE> Rules;  // at most one per action, in the order they apply
    bool ConnectControls = false;    // the connect panel, Debug.Start and the connect modes
    bool ResetControls = false;      // the reset panel, Debug.Reset and the reset modes
    bool ConnectPanelVisible = false;  // the connect panel and the Start Debugging menu
    bool RecentProjectsMenu = false;
    bool RecentProgramsMenu = false;
};

// The rules for the inputs. Pure: no widget, no device, no command table.
// Thread: any.
ACTION_RULES ComputeActionRules(const ACTION_STATE_INPUTS &in);
// The rule of one action among them; null when the rules leave it untouched.
const ACTION_RULE *FindActionRule(const ACTION_RULES &rules, int actionId);
