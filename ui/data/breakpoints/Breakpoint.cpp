// Code breakpoint records: location texts, task filters and the condition evaluated at a halt.
#include "Breakpoint.h"

#include "expression/Expression.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Parse.h"
#include "script/ConsoleModel.h"
#include "script/ScriptConst.h"

// Turns breakpoint records into the texts shown to the user and decides whether a condition counts
// as met. Task ids and names come through one process-wide set of callbacks, which stays usable
// while none are installed. The text functions share a convention: a negative type or flags of -1
// stand for a selection with differing values. Condition evaluation keeps the last value in the
// breakpoint, so its result can depend on earlier calls.
const QString BreakpointText::kMultiple = QStringLiteral("<multiple>");

namespace {

// A function-local static is built on first use, so callers need not care about the initialization
// order of other globals.
RTOS_TASK_SERVICES &TaskServices()
{
    static RTOS_TASK_SERVICES services;
    return services;
}

// An unsigned task id in C notation; false for anything else.
bool ReadTaskId(const QString &text, U32 *id)
{
    bool ok = false;
    // Parsed as a signed 64-bit number so that out-of-range input can be refused instead of
    // wrapping: 0xFFFFFFFF is accepted, 0x100000000 and -1 are not.
    const I64 v = Util::ParseInt(text, 0, &ok);
    if (!ok || v < 0 || v > 0xFFFFFFFFll)
        return false;
    *id = static_cast<U32>(v);
    return true;
}

} // namespace

// --- RTOS tasks ---------------------------------------------------------------------------

void BreakpointTasks::SetServices(const RTOS_TASK_SERVICES &services)
{
    TaskServices() = services;
}

const RTOS_TASK_SERVICES &BreakpointTasks::Services()
{
    return TaskServices();
}

U32 BreakpointTasks::GetCurrTaskID()
{
    const RTOS_TASK_SERVICES &s = TaskServices();
    // An uninstalled callback gives 0 here, and 0 or an empty result in the functions below, as
    // calling an empty one is not possible.
    return s.GetCurrTaskID ? s.GetCurrTaskID() : 0;
}

U32 BreakpointTasks::GetTaskId(const QString &name)
{
    const RTOS_TASK_SERVICES &s = TaskServices();
    return s.GetTaskId ? s.GetTaskId(name) : 0;
}

QString BreakpointTasks::GetTaskName(U32 id)
{
    const RTOS_TASK_SERVICES &s = TaskServices();
    return s.GetTaskName ? s.GetTaskName(id) : QString();
}

QStringList BreakpointTasks::GetTaskNames()
{
    const RTOS_TASK_SERVICES &s = TaskServices();
    return s.GetTaskNames ? s.GetTaskNames() : QStringList();
}

// A number wins over a name, so a filter "12" means id 12 even if a task has that name.
U32 BreakpointTasks::FilterTaskId(const QString &filter)
{
    U32 id = 0;
    return ReadTaskId(filter, &id) ? id : GetTaskId(filter);
}

// --- Texts --------------------------------------------------------------------------------

QString CBreakpointCondition::GetTaskDisplayText() const
{
    U32 id = 0;
    if (ReadTaskId(TaskFilter, &id))
        return BreakpointTasks::GetTaskName(id);
    return TaskFilter;
}

QString FormatBPLocation(const CSrcLoc &loc, U32 addr, bool group)
{
    if (!loc.IsValid())
        return Util::FormatHex(addr, 8, false, group);
    return loc.ToDisplayString();
}

QString CBreakpoint::GetLocationDisplayText() const
{
    return FormatBPLocation(SrcLoc, Addr, true);
}

QString CBreakpoint::GetLocationText() const
{
    // A command argument the user reads: the file by name, by its path when
    // two files share the name.
    if (SrcLoc.IsValid())
        return SrcLoc.ToCommandString();
    return FormatBPLocation(SrcLoc, Addr, false);
}

QString BreakpointText::GetTypeText(int type)
{
    if (type < 0)
        return kMultiple;
    switch (type) {
    case BP_TYPE_ANY: return ScriptConst::GetDisplayText("BP_TYPE_ANY");
    case BP_TYPE_HARD: return ScriptConst::GetDisplayText("BP_TYPE_HARD");
    case BP_TYPE_SOFT: return ScriptConst::GetDisplayText("BP_TYPE_SOFT");
    default: return QString();
    }
}

QString BreakpointText::GetImplText(I64 implFlags)
{
    // Has to precede the bit tests: -1 has all bits set and would otherwise be reported as "Soft
    // (Flash)".
    if (implFlags == -1)
        return kMultiple;
    if (implFlags < -1)
        return QString();
    // The first match wins, so flags 0x12 give the flash text although the RAM bit is set too.
    if (implFlags & 0x10)
        return QStringLiteral("Soft (Flash)");
    if (implFlags & 0x2)
        return QStringLiteral("Soft (RAM)");
    if (implFlags & 0x1)
        return QStringLiteral("Hard");
    return QString();
}

QString BreakpointText::GetConditionText(const CBreakpointCondition &condition)
{
    if (condition.DoTriggerOnChange && !condition.Expression.isEmpty())
        return condition.Expression + QStringLiteral(" (trigger on change)");
    return condition.Expression;
}

// --- Condition ----------------------------------------------------------------------------

bool CBreakpoint::EvalCondition()
{
    if (Condition.Expression.isEmpty())
        return true;
    CExpression expr(Condition.Expression);
    // A condition that cannot be parsed, evaluated or read as a number counts as met, so the
    // breakpoint still takes effect.
    if (expr.ErrorCode < 0)
        return true;
    if (expr.Evaluate(CSrcLoc()) < 0) {
        const QString text = QStringLiteral("Breakpoint condition \"%1\" at 0x%2 cannot be evaluated: %3")
                                 .arg(Condition.Expression, Util::FormatHex(Addr, 8), expr.GetErrorText());
        LogWarning(text);
        CConsoleModel::PrintError(text);
        return true;
    }
    const CSymbol &result = expr.GetResult();
    if (!result.IsNamed())
        return true;
    bool ok = false;
    // Only the low 32 bits count, so 0x100000000 is taken as 0. The mask also keeps a real value
    // from ever equaling ~0ull, the mark for "nothing recorded yet".
    const U64 value = result.GetValueU64(&ok, true) & 0xFFFFFFFFull;
    if (!ok)
        return true;
    const U64 previous = LastValue;
    // Recorded in both modes. With trigger on change, the values 5, 5, 7 give false, false, true
    // on a fresh record.
    LastValue = value;
    if (!Condition.DoTriggerOnChange)
        return value != 0;
    // The first evaluation only records: there is nothing to compare with yet.
    return previous != ~0ull && previous != value;
}
