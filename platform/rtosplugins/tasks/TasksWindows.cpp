// RTOS awareness for the sample task switcher: its four windows, filled through the host's window callbacks.
#include "platform/rtosplugins/tasks/TasksPlugin_p.h"

#include <cstdio>
#include <initializer_list>

namespace TasksPlugin {
namespace {

// Marks the running task's row in the task window (the host looks for the
// first row whose first cell has an icon).
const char kRunningIcon[] = "TaskRunning.png";

// The columns once (the host keeps them when the rows are cleared), then no rows.
void Prepare(uint32_t key, std::initializer_list<const char *> titles)
{
    const OS_HOST_API *h = Kernel::Host();
    if (h->pfGetColumnCount(key) != int(titles.size())) {
        while (h->pfGetColumnCount(key) > 0)
            h->pfDeleteColumn(key, 0);
        for (const char *t : titles)
            h->pfAddColumn(key, t);
    }
    h->pfClearList(key);
}

// Appends a row of texts; its index.
uint32_t AddRow(uint32_t key, std::initializer_list<std::string> cells)
{
    const OS_HOST_API *h = Kernel::Host();
    h->pfAddRow(key);
    const uint32_t row = uint32_t(h->pfGetRowCount(key) - 1);
    uint32_t col = 0;
    for (const std::string &c : cells)
        h->pfSetValue(key, row, col++, c.c_str());
    return row;
}

std::string Dec(uint32_t v)
{
    return std::to_string(v);
}

std::string Hex(uint32_t v)
{
    char t[16];
    snprintf(t, sizeof t, "0x%08X", v);
    return t;
}

std::string NameOf(const std::vector<TaskView> &tasks, uint32_t id)
{
    for (const TaskView &t : tasks)
        if (t.id == id)
            return t.name;
    return id ? "#" + Dec(id) : "-";
}

int FillTasks(uint32_t key, const std::vector<TaskView> &tasks, uint32_t running)
{
    Prepare(key, {"Id", "Name", "State", "Priority", "Run Count", "Wake Tick"});
    for (const TaskView &t : tasks) {
        const uint32_t row = AddRow(key, {Dec(t.id), t.name, Kernel::StateText(t.state), Dec(t.priority),
                                          Dec(t.runCount), t.state == TASK_DELAYED ? Dec(t.wakeTick) : "-"});
        if (t.id == running) {
            Kernel::Host()->pfSetIcon(key, row, 0, kRunningIcon);
            Kernel::Host()->pfSetSelectedRow(key, row);
        }
    }
    return 0;
}

int FillStacks(uint32_t key, const std::vector<TaskView> &tasks, uint32_t running)
{
    Prepare(key, {"Task", "Base", "Size", "Saved SP", "Used"});
    for (const TaskView &t : tasks) {
        // The running task's saved pointer is stale: its context is the CPU's.
        const bool saved = t.id != running && t.sp >= t.stackBase && t.sp <= t.stackBase + t.stackSize;
        AddRow(key, {t.name, Hex(t.stackBase), Dec(t.stackSize), saved ? Hex(t.sp) : "-",
                     saved ? Dec(t.stackBase + t.stackSize - t.sp) : "-"});
    }
    Kernel::Host()->pfSetColumnWidth(key, 3, 80);
    return 0;
}

int FillScheduler(uint32_t key, const std::vector<TaskView> &tasks, uint32_t running)
{
    const OS_HOST_API *h = Kernel::Host();
    Prepare(key, {"Item", "Value"});
    uint32_t ticks = 0, switches = 0;
    // Counters through the expression evaluator, as a user would watch them.
    if (h->pfGetVar("g_tickCount", &ticks, sizeof ticks) < 0 || h->pfGetVar("g_switchCount", &switches, 4) < 0)
        return -1;
    AddRow(key, {"Tick", Dec(ticks)});
    AddRow(key, {"Context switches", Dec(switches)});
    AddRow(key, {"Running task", NameOf(tasks, running)});
    AddRow(key, {"Tasks", Dec(uint32_t(tasks.size()))});
    return 0;
}

int FillSwitches(uint32_t key, const std::vector<TaskView> &tasks)
{
    int32_t logAddr = 0, nextAddr = 0;
    uint32_t logSize = 0, nextSize = 0, next = 0;
    const OS_HOST_API *h = Kernel::Host();
    if (h->pfGetSymInfo("g_switchLog", nullptr, &logAddr, &logSize) != 0
        || h->pfGetSymInfo("g_switchLogNext", nullptr, &nextAddr, &nextSize) != 0
        || Kernel::ReadU32(uint32_t(nextAddr), &next) != 0)
        return -1;
    Prepare(key, {"Tick", "From", "To"});
    const uint32_t entries = logSize / 12;   // {tick, from, to}
    // Oldest first.
    for (uint32_t i = next > entries ? next - entries : 0; i < next && entries > 0; i++) {
        uint32_t rec[3] = {};
        const uint32_t at = uint32_t(logAddr) + 12 * (i % entries);
        if (h->pfReadMem(at, sizeof rec, rec) != int(sizeof rec))
            return -1;
        AddRow(key, {Dec(rec[0]), NameOf(tasks, rec[1]), NameOf(tasks, rec[2])});
    }
    return 0;
}

} // namespace

int FillWindow(uint32_t window)
{
    const OS_HOST_API *h = Kernel::Host();
    if (!h || window >= OS_NUM_WINDOWS)
        return -1;
    const uint32_t key = h->pfGetListView(int32_t(window));
    std::vector<TaskView> tasks;
    if (key == 0 || Kernel::ReadTasks(&tasks) != 0)
        return -1;
    const uint32_t running = Kernel::RunningTaskId();
    switch (window) {
    case 0: return FillTasks(key, tasks, running);
    case 1: return FillStacks(key, tasks, running);
    case 2: return FillScheduler(key, tasks, running);
    default: return FillSwitches(key, tasks);
    }
}

} // namespace TasksPlugin
