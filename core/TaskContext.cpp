// Which task's saved registers the call stack shows: the CPU's own context or a task's, read through the RTOS plugin.
#include "core/TaskContext.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "core/OSPlugin.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Log.h"

#include <cstring>

namespace TaskContext {
namespace {

I32 s_shownTask = CPU_CONTEXT;
RegNameSource s_regNameSource;

} // namespace

I32 ShownTaskId()
{
    return s_shownTask;
}

bool IsTaskShown()
{
    return s_shownTask != CPU_CONTEXT;
}

QStringList CoreRegNames()
{
    const CORE_STATIC_INFO &info = Core::StaticCoreInfo();
    const QStringList given = s_regNameSource ? s_regNameSource() : QStringList();
    QStringList names;
    for (U32 i = 0; i <= info.MaxUnwindRegIndex && i < info.NumRegs; i++) {
        if (i < U32(given.size()) && !given[int(i)].isEmpty())
            names << given[int(i)];
        else if (i == info.PCIndex)
            names << QStringLiteral("PC");
        else if (i == info.SPIndex)
            names << QStringLiteral("SP");
        else if (i == info.LRIndex)
            names << QStringLiteral("LR");
        else if (i == info.CFAIndex)
            names << QStringLiteral("CFA");
        else
            names << QStringLiteral("R%1").arg(i);
    }
    return names;
}

void SetCoreRegNameSource(RegNameSource source)
{
    s_regNameSource = std::move(source);
}

bool HasCoreRegNameSource()
{
    return bool(s_regNameSource);
}

int ReadTaskRegs(I32 taskId, CORE_REGSET *set)
{
    if (!set || !set->pValues || !set->pStatus)
        return -1;
    const QStringList names = CoreRegNames();
    U32 count = Core::StaticCoreInfo().NumRegs;
    if (U32(names.size()) > count)
        LogWarning(QStringLiteral("The register window's CPU group contains more registers than expected for the "
                                  "selected core"));
    count = std::min<U32>(std::min<U32>(count, U32(names.size())), set->NumRegs);
    Core::ClearRegSet(set);
    std::memset(set->pValues, 0, size_t(set->NumRegs) * set->ValueSize);
    char coreName[OS_CORE_NAME_SIZE] = {};
    if (Core::PluginApi().pfGetCoreName)
        (void)Core::PluginApi().pfGetCoreName(CorePlugin::GetCurrentCoreId(), coreName, sizeof coreName);
    coreName[sizeof coreName - 1] = 0;
    // The plugin fills U64 values; the set's may be narrower.
    std::vector<U64> values(count, 0);
    std::vector<U8> status(count, CORE_REG_UNKNOWN);
    const QByteArray joined = names.mid(0, int(count)).join(QLatin1Char(',')).toLatin1();
    if (OSPlugin::GetTaskRegsV2(taskId, coreName, values.data(), status.data(), joined.constData(), count) != 0
        && OSPlugin::GetTaskRegs(taskId, coreName, values.data(), status.data(), joined.constData(), count) != 0)
        return -1;
    for (U32 i = 0; i < count; i++) {
        std::memcpy(set->pValues + size_t(i) * set->ValueSize, &values[i], std::min<U32>(8, set->ValueSize));
        set->pStatus[i] = status[i];
    }
    return 0;
}

void SwitchContext(I32 taskId)
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (taskId == CPU_CONTEXT) {
        if (s_shownTask == CPU_CONTEXT)
            return;
        s_shownTask = CPU_CONTEXT;
        // Frame 0 still holds the task's saved registers: read the CPU's now,
        // as a task's are loaded at once, so that frame 0 never shows one
        // context while another is selected (the unwind the device's answer
        // starts comes later, and a task chosen and left in between would
        // otherwise stay in frame 0 until then).
        if (dev && dev->IsHalted())
            CCallStack::_GetSingleton()->InitFromContext(nullptr);
        // The device reads PC and SP from the target again.
        if (dev)
            (void)dev->ScheduleSetTargetExecState(0, 0);   // a full queue leaves the last state; the next halt renews it
        return;
    }
    CORE_REGSET *cell = Core::ContextRegSet();
    if (!dev || ReadTaskRegs(taskId, cell) != 0 || !dev->IsHalted())
        return;
    s_shownTask = taskId;
    CCallStack *stack = CCallStack::_GetSingleton();
    stack->InitFromContext(cell);
    const CCallFrame &top = stack->Frame(0);
    const CORE_STATIC_INFO &info = Core::StaticCoreInfo();
    (void)dev->ScheduleSetTargetExecState(top.GetRegValue(info.PCIndex), top.GetRegValue(info.SPIndex));
}

void SelectTask(I32 taskId)
{
    SwitchContext(taskId == OSPlugin::GetCurrTaskID() ? CPU_CONTEXT : taskId);
}

} // namespace TaskContext
