// Code breakpoint records: the device part, the condition and the extra actions, and their texts.
#pragma once

#include "device/DeviceTypes.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

#include <QString>
#include <QStringList>

#include <functional>

// When a conditional breakpoint stops: the condition expression, the RTOS
// task it is limited to, and how many hits pass between two halts. A plain
// value. Thread: any (the texts are only evaluated in the GUI thread).
struct CBreakpointCondition {
    QString Expression;           // empty: no condition
    QString TaskFilter;           // a task name or a task id as a number; empty: any task
    bool DoTriggerOnChange = false;
    I32 SkipCount = 0;            // hits passed between two halts; 0: every hit halts

    // The task name for a numeric filter (empty when the RTOS knows no such
    // task), else the filter itself.
    QString GetTaskDisplayText() const;
    // Whether the device must ask the GUI at a halt on the breakpoint.
    bool IsConditional() const { return SkipCount > 0 || !TaskFilter.isEmpty() || !Expression.isEmpty(); }
};

// What a hit runs besides halting; an empty text switches that action off.
struct CBreakpointActions {
    QString ConsoleText;
    QString MsgBoxText;
    QString ScriptCallback;

    bool IsEmpty() const { return ConsoleText.isEmpty() && MsgBoxText.isEmpty() && ScriptCallback.isEmpty(); }
};

// One code breakpoint as the GUI sees it: where it is, what the device holds
// for it, its condition and its extra actions. A copyable value record.
// Thread: any; EvalCondition in the GUI thread. Owner: whoever holds it.
struct CBreakpoint {
    U32 Addr = 0;
    CSrcLoc SrcLoc;                // none: invalid, or all zero
    I32 Type = BP_TYPE_ANY;        // permitted implementation
    I32 State = BP_STATE_OFF;
    U64 HitCount = 0;              // as the device's list counts them
    U64 LastValue = ~0ull;         // recorded by the last condition evaluation; all ones: none yet
    CBreakpointCondition Condition;
    CBreakpointActions Actions;

    CBreakpointCondition GetCondition() const { return Condition; }
    CBreakpointActions GetActions() const { return Actions; }
    // The location, grouped for showing and plain for a command argument.
    QString GetLocationDisplayText() const;
    QString GetLocationText() const;
    // Decides at a halt on the breakpoint whether the halt stands (the
    // caller has tested the skip count and the task filter and made the
    // breakpoint's function the scope). Records the value read in LastValue.
    // A condition that cannot be evaluated stops the target and says why in
    // the console: a condition nobody can check must not run past silently.
    bool EvalCondition();
};

// The address as 8 hexadecimal digits when the source location is none, else
// "file:line". group: digit grouping for showing.
QString FormatBPLocation(const CSrcLoc &loc, U32 addr, bool group);

// Breakpoint texts of the table and the dialogs.
namespace BreakpointText {
// "Any", "Hardware", "Software"; "<multiple>" for a negative type; else empty.
QString GetTypeText(int type);
// The probe's implementation flags: -1 "<multiple>", below -1 empty, then
// "Soft (Flash)", "Soft (RAM)", "Hard", else empty.
QString GetImplText(I64 implFlags);
// The expression, with " (trigger on change)" when the flag is set.
QString GetConditionText(const CBreakpointCondition &condition);
extern const QString kMultiple;   // "<multiple>"
}

// What the breakpoints ask of an RTOS plugin. Each hook may be empty: the
// answer is then the one without a plugin (current task 0, unknown names and
// ids, no tasks). The RTOS plugin host registers them. Thread: GUI.
struct RTOS_TASK_SERVICES {
    std::function<U32()> GetCurrTaskID;
    std::function<U32(const QString &name)> GetTaskId;   // 0 when unknown
    std::function<QString(U32 id)> GetTaskName;          // empty when unknown
    std::function<QStringList()> GetTaskNames;           // refreshes the task map
    std::function<void()> UpdateIfHidden;                // refresh while the task window is hidden
};
namespace BreakpointTasks {
void SetServices(const RTOS_TASK_SERVICES &services);
const RTOS_TASK_SERVICES &Services();
U32 GetCurrTaskID();
U32 GetTaskId(const QString &name);
QString GetTaskName(U32 id);
QStringList GetTaskNames();
// A task filter's id: the text as an unsigned C number, else the id of the named task.
U32 FilterTaskId(const QString &filter);
}
