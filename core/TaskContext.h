// Which task's saved registers the call stack shows: the CPU's own context or a task's, read through the RTOS plugin.
#pragma once

#include "foundation/Types.h"
#include "platform/coreplugins/CorePluginApi.h"

#include <QStringList>

#include <functional>

// The task window's choice of context, headless: a task that is not running
// has its registers saved by the RTOS; the plugin gives them, and the call
// stack unwinds from them instead of from the CPU. Every halt, step and
// resume returns to the CPU's context. Thread: GUI.
namespace TaskContext {

constexpr I32 CPU_CONTEXT = -1;

// The task whose registers are shown; CPU_CONTEXT for the CPU's own.
I32 ShownTaskId();
bool IsTaskShown();

// Core register names of the unwindable registers, in core register order,
// that the plugin is asked for: the source's name of a register (the register
// window's CPU group, which the main window installs) where it gives one,
// else "R<n>" with SP, LR and PC at the core's indices.
QStringList CoreRegNames();
using RegNameSource = std::function<QStringList()>;
void SetCoreRegNameSource(RegNameSource source);
bool HasCoreRegNameSource();

// Reads the task's saved registers into the register set (its arrays sized
// for the core's unwindable registers): values zeroed and status 3 first,
// then what the plugin supplies. 0, or -1 for a null set or when both of the
// plugin's register entries fail.
int ReadTaskRegs(I32 taskId, CORE_REGSET *set);

// Shows a task's context (the call stack loads it as frame 0 and the device
// takes its PC and SP as the execution state), or with CPU_CONTEXT the
// CPU's again. A task whose registers cannot be read, or a target that is
// not halted, changes nothing.
void SwitchContext(I32 taskId);
// What choosing a task in the task window does: the running task's context
// is the CPU's own, any other task's is switched to.
void SelectTask(I32 taskId);

} // namespace TaskContext
