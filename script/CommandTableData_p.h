// The command table as plain data, generated from data/commands.tsv.
#pragma once

#include "foundation/Types.h"
#include "script/ActionIds.h"   // generated: ACTION_* numbers and GUI_ACTION_COUNT

// One line of the data file, as compiled-in constants. The registry turns
// these into GUI_ACTION records once. Thread: read-only, any.
struct GUI_ACTION_SOURCE {
    int ActionID;
    U8 IsCommand;
    U8 EchoAfterRun;
    const char *Shortcut;
    const char *Prototype;
    const char *ParamNames;
    const char *HelpText;
    const char *ToolTip;
    const char *ObjectName;
};

extern const GUI_ACTION_SOURCE g_CommandTableData[GUI_ACTION_COUNT];
