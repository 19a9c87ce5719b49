// The task switcher plugin's view of the target: its tasks as the sample's structures hold them.
#pragma once

#include "platform/rtosplugins/RtosPluginApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TasksPlugin {

// States of the sample's tasks (its TaskState values).
enum TASK_STATE : uint32_t { TASK_READY = 0, TASK_RUNNING = 1, TASK_DELAYED = 2 };

// One task as read from the target.
struct TaskView {
    uint32_t addr = 0;       // of its struct Task
    uint32_t id = 0;
    uint32_t state = 0;
    uint32_t priority = 0;
    uint32_t wakeTick = 0;
    uint32_t runCount = 0;
    uint32_t sp = 0;         // saved context
    uint32_t stackBase = 0;
    uint32_t stackSize = 0;
    std::string name;
};

// What the plugin reads of the kernel: every task in list order, the running
// one, and the scheduler's counters. Read afresh through the host's memory
// callback at each question: the target may have run since.
// Thread: the debugger's GUI thread (every plugin entry is called there).
class Kernel {
public:
    // The host's callbacks; null until PLUGIN_SetAPI.
    static void SetHost(const OS_HOST_API *host);
    static const OS_HOST_API *Host();

    // Forgets the member offsets (a new program or session).
    static void Forget();
    // 0 and the tasks; -1 when the program has no task switcher or its memory cannot be read.
    static int ReadTasks(std::vector<TaskView> *tasks);
    // Identifier of the running task; 0 none.
    static uint32_t RunningTaskId();
    static int ReadU32(uint32_t addr, uint32_t *value);
    // Address of a symbol; false when the program has none.
    static bool SymbolAddr(const char *name, uint32_t *addr);
    static const char *StateText(uint32_t state);
};

// The saved registers of a task that is not running, by the core's register
// names (joined by ","): 0 ok, -1 unknown task, running task or core.
int GetTaskRegs(int32_t taskId, const char *coreName, uint64_t *values, uint8_t *status, const char *names,
                uint32_t count);

// Fills plugin window 0-3 through the host's window callbacks. 0 ok, -1 no window or no kernel.
int FillWindow(uint32_t window);

} // namespace TasksPlugin
