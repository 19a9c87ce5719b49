// RTOS awareness for the sample task switcher: exports, task list and saved registers.
#include "platform/rtosplugins/tasks/TasksPlugin_p.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Answers a debugger's questions about the tasks in a target by walking their linked list in
// target memory. The host hands over its callbacks through PLUGIN_SetAPI and fetches the plugin's
// table through PLUGIN_GetAPI; the table's task entries then go through Kernel. Only the host
// pointer and the member offsets persist between calls, while the tasks are read again for each
// question. Saved registers are rebuilt from the words at a task's stored stack pointer, with one
// layout for Cortex-M and another for RV32.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace TasksPlugin {
namespace {

constexpr int32_t kVersion = 10000;   // 1.00.00
const char kName[] = "Tavix task switcher";
// A list longer than this is taken as corrupt (the tasks live in target RAM).
constexpr uint32_t kMaxTasks = 64;
constexpr uint32_t kMaxName = 31;

// The host's table is referenced, not copied, so it must stay valid while the plugin is in use.
const OS_HOST_API *s_host = nullptr;

// Byte offsets of the members of struct Task that the plugin reads, from the
// program's debug information (so a rebuilt sample with another layout still works).
struct Layout {
    // The offsets mean something only while this is true.
    bool known = false;
    int32_t sp, name, id, state, priority, wakeTick, runCount, stackBase, stackSize, next;
};
Layout s_layout;

// Offset of one member. Every member must be 4 bytes wide because ReadU32 fetches them all; a
// 2-byte id, for example, makes the whole layout fail.
bool Member(const char *member, int32_t *offset)
{
    uint32_t size = 0;
    return s_host->pfGetSymInfo("Task", member, offset, &size) == 0 && *offset >= 0 && size == 4;
}

bool LoadLayout()
{
    if (s_layout.known)
        return true;
    // Member calls through s_host unchecked and relies on this test.
    if (!s_host || !s_host->pfGetSymInfo || !s_host->pfReadMem)
        return false;
    Layout l;
    l.known = Member("sp", &l.sp) && Member("name", &l.name) && Member("id", &l.id) && Member("state", &l.state)
              && Member("priority", &l.priority) && Member("wakeTick", &l.wakeTick)
              && Member("runCount", &l.runCount) && Member("stackBase", &l.stackBase)
              && Member("stackSize", &l.stackSize) && Member("next", &l.next);
    // Only a complete set is cached. After a failure the next call asks again, so the plugin
    // starts working once the symbols can be found.
    if (l.known)
        s_layout = l;
    return l.known;
}

std::string ReadName(uint32_t addr)
{
    // Zero-filled, and the loop never writes the last byte, so a name of 31 or more characters
    // still ends correctly.
    char buf[kMaxName + 1] = {};
    // Byte by byte up to the terminator: the name may end just before unmapped memory.
    for (uint32_t i = 0; i < kMaxName; i++) {
        if (s_host->pfReadMem(addr + i, 1, &buf[i]) != 1 || buf[i] == 0)
            break;
        // The cast matters: isprint does not accept the negative values that bytes from 0x80 up
        // have where char is signed.
        if (!isprint(static_cast<unsigned char>(buf[i])))
            buf[i] = '?';
    }
    return buf;
}

// Needs a loaded layout. On failure the record is partly filled, and ReadTasks drops it.
int ReadTask(uint32_t addr, TaskView *t)
{
    const Layout &l = s_layout;
    uint32_t namePtr = 0;
    t->addr = addr;
    if (Kernel::ReadU32(addr + l.id, &t->id) != 0 || Kernel::ReadU32(addr + l.state, &t->state) != 0
        || Kernel::ReadU32(addr + l.priority, &t->priority) != 0 || Kernel::ReadU32(addr + l.wakeTick, &t->wakeTick) != 0
        || Kernel::ReadU32(addr + l.runCount, &t->runCount) != 0 || Kernel::ReadU32(addr + l.sp, &t->sp) != 0
        || Kernel::ReadU32(addr + l.stackBase, &t->stackBase) != 0
        || Kernel::ReadU32(addr + l.stackSize, &t->stackSize) != 0 || Kernel::ReadU32(addr + l.name, &namePtr) != 0)
        return -1;
    t->name = namePtr ? ReadName(namePtr) : std::string();
    return 0;
}

// Register names of the host: "R0,R1,..." or the core's own names.
std::vector<std::string> SplitNames(const char *names, uint32_t count)
{
    std::vector<std::string> out;
    if (!names)
        return out;
    std::string cur;
    // Empty fields are kept, since GetTaskRegs stores values by position: "R0,,R2" gives "r0", ""
    // and "r2".
    for (const char *p = names;; p++) {
        if (*p == ',' || *p == 0) {
            out.push_back(cur);
            cur.clear();
            if (*p == 0 || out.size() >= count)
                break;
        } else if (!isspace(static_cast<unsigned char>(*p))) {
            cur += char(tolower(static_cast<unsigned char>(*p)));
        }
    }
    return out;
}

// Number after a prefix ("r12" with "r" gives 12); -1 when the name is not of that form.
int Numbered(const std::string &name, const char *prefix)
{
    const size_t n = strlen(prefix);
    // At most two digits may follow the prefix, so "r" and "r123" both give -1.
    if (name.size() <= n || name.compare(0, n, prefix) != 0 || name.size() > n + 2)
        return -1;
    int v = 0;
    for (size_t i = n; i < name.size(); i++) {
        if (!isdigit(static_cast<unsigned char>(name[i])))
            return -1;
        v = v * 10 + (name[i] - '0');
    }
    return v;
}

// Cortex-M: the context PendSV saved, r4-r11 then the frame the core pushed
// (r0-r3, r12, lr, pc, xpsr); the task's stack pointer is above both.
bool ArmValue(const std::string &name, uint32_t sp, uint64_t *v)
{
    uint32_t w[16];
    for (uint32_t i = 0; i < 16; i++)
        if (Kernel::ReadU32(sp + 4 * i, &w[i]) != 0)
            return false;
    // "r13" to "r15" arrive here as numbers and share the branches of sp, lr and pc.
    int r = Numbered(name, "r");
    if (name == "sp" || name == "psp")
        r = 13;
    else if (name == "lr")
        r = 14;
    else if (name == "pc")
        r = 15;
    if (name == "xpsr") {
        *v = w[15];
        return true;
    }
    // r4-r11 are words 0-7, r0-r3 words 8-11 and r12 word 12. For example, r5 has slot 1 and so
    // lies at sp + 4.
    static const int kSlot[13] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 12};   // r0..r12 in the saved words
    // For r13 the 16 saved words are skipped, plus 4 bytes when bit 9 of the stacked xPSR says the
    // core padded the frame for alignment: a saved sp of 0x20001000 gives 0x20001040, or
    // 0x20001044 with padding.
    if (r >= 0 && r <= 12)
        *v = w[kSlot[r]];
    else if (r == 13)
        *v = sp + 64 + ((w[15] >> 9) & 1 ? 4 : 0);
    else if (r == 14)
        *v = w[13];
    else if (r == 15)
        *v = w[14];
    else
        return false;
    return true;
}

// RV32: the trap's frame, word i holding xi and word 0 the PC; the task's
// stack pointer is above it.
bool RiscvValue(const std::string &name, uint32_t sp, uint64_t *v)
{
    static const char *const kAbi[32] = {"zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0",
                                         "a1", "a2", "a3", "a4", "a5", "a6", "a7", "s2", "s3", "s4", "s5",
                                         "s6", "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};
    // Numbered forms go first, then the ABI names. "ra" has no digits after its "r", so it still
    // reaches the table and gives 1.
    int x = Numbered(name, "x");
    if (x < 0)
        x = Numbered(name, "r");
    for (int i = 0; i < 32 && x < 0; i++)
        if (name == kAbi[i])
            x = i;
    if (name == "fp")
        x = 8;
    else if (name == "lr")
        x = 1;   // the return address register, as a host may call it
    uint32_t w = 0;
    // The PC can use word 0 because x0 is constantly zero and needs no slot.
    if (name == "pc") {
        if (Kernel::ReadU32(sp, &w) != 0)
            return false;
        *v = w;
        return true;
    }
    if (x < 0 || x > 31)
        return false;
    // x2 is the address just past the 32 saved words (128 bytes); x10, as an ordinary case, is
    // read from sp + 40.
    if (x == 0)
        *v = 0;
    else if (x == 2)
        *v = sp + 128;
    else if (x == 3 || x == 4)
        return false;   // global, not saved per task
    else if (Kernel::ReadU32(sp + 4 * uint32_t(x), &w) != 0)
        return false;
    else
        *v = w;
    return true;
}

} // namespace

void Kernel::SetHost(const OS_HOST_API *host)
{
    // A table with fewer entries than this plugin knows is refused whole, so later code never
    // reads past its end.
    s_host = host && host->Count >= OS_HOST_API_COUNT ? host : nullptr;
    Forget();
}

const OS_HOST_API *Kernel::Host()
{
    return s_host;
}

void Kernel::Forget()
{
    s_layout = Layout();
}

int Kernel::ReadU32(uint32_t addr, uint32_t *value)
{
    // A short read counts as a failure.
    return s_host && s_host->pfReadMem && s_host->pfReadMem(addr, 4, value) == 4 ? 0 : -1;
}

bool Kernel::SymbolAddr(const char *name, uint32_t *addr)
{
    int32_t a = 0;
    uint32_t size = 0;
    // A null member name asks for the symbol itself. The signed result converts back without loss,
    // so addresses from 0x80000000 up survive.
    if (!s_host || !s_host->pfGetSymInfo || s_host->pfGetSymInfo(name, nullptr, &a, &size) != 0)
        return false;
    *addr = uint32_t(a);
    return true;
}

int Kernel::ReadTasks(std::vector<TaskView> *tasks)
{
    tasks->clear();
    uint32_t list = 0, t = 0;
    // g_taskList is a pointer variable: its address comes from the symbol, and one read gives the
    // first task. A null pointer is an empty list, not an error.
    if (!LoadLayout() || !SymbolAddr("g_taskList", &list) || ReadU32(list, &t) != 0)
        return -1;
    while (t != 0 && tasks->size() < kMaxTasks) {
        // A list A, B, C whose last link returns to B yields three tasks.
        for (const TaskView &seen : *tasks)
            if (seen.addr == t)
                return 0;   // a cycle: the list ends where it repeats
        TaskView v;
        // The second read replaces t with the next task's address, so the task must be read first.
        // Tasks collected before a failure stay in the vector; callers must check the result.
        if (ReadTask(t, &v) != 0 || ReadU32(t + s_layout.next, &t) != 0)
            return -1;
        tasks->push_back(v);
    }
    return 0;
}

uint32_t Kernel::RunningTaskId()
{
    uint32_t cur = 0, task = 0, id = 0;
    // A failed read and a null current task both answer 0.
    if (!LoadLayout() || !SymbolAddr("g_currentTask", &cur) || ReadU32(cur, &task) != 0 || task == 0
        || ReadU32(task + s_layout.id, &id) != 0)
        return 0;
    return id;
}

const char *Kernel::StateText(uint32_t state)
{
    switch (state) {
    case TASK_READY: return "Ready";
    case TASK_RUNNING: return "Running";
    case TASK_DELAYED: return "Delayed";
    default: return "Unknown";
    }
}

int GetTaskRegs(int32_t taskId, const char *coreName, uint64_t *values, uint8_t *status, const char *names,
                uint32_t count)
{
    if (!values || !status || !coreName)
        return -1;
    const bool arm = strncasecmp(coreName, "Cortex-M", 8) == 0;
    const bool riscv = strncasecmp(coreName, "RV", 2) == 0;
    std::vector<TaskView> tasks;
    // The running task is refused because its registers are in the CPU; the words at its saved
    // stack pointer are out of date.
    if ((!arm && !riscv) || Kernel::ReadTasks(&tasks) != 0 || uint32_t(taskId) == Kernel::RunningTaskId())
        return -1;
    for (const TaskView &t : tasks) {
        if (t.id != uint32_t(taskId))
            continue;
        const std::vector<std::string> regs = SplitNames(names, count);
        for (uint32_t i = 0; i < regs.size() && i < count; i++) {
            uint64_t v = 0;
            // An unresolved name leaves its value and the host's preset status alone, and the call
            // still succeeds.
            if (arm ? ArmValue(regs[i], t.sp, &v) : RiscvValue(regs[i], t.sp, &v)) {
                values[i] = v;
                status[i] = 0;
            }
        }
        return 0;
    }
    return -1;
}

namespace {

int SupportsInfo(uint32_t window)
{
    return window < OS_NUM_WINDOWS ? 1 : 0;
}

int GetTaskCount()
{
    std::vector<TaskView> tasks;
    return Kernel::ReadTasks(&tasks) == 0 ? int(tasks.size()) : 0;
}

int GetCurrTaskInfo(uint32_t index, OS_TASK_INFO *info)
{
    // The index is a position in list order, not an identifier, and the list is read anew on each
    // call.
    std::vector<TaskView> tasks;
    if (!info || Kernel::ReadTasks(&tasks) != 0 || index >= tasks.size())
        return -1;
    info->Id = tasks[index].id;
    info->PluginData = tasks[index].addr;
    snprintf(info->sName, sizeof info->sName, "%s", tasks[index].name.c_str());
    return 0;
}

int GetCurrTaskID()
{
    return int(Kernel::RunningTaskId());
}

int OnInit()
{
    // Also the debug start entry, so each session looks the offsets up again.
    Kernel::Forget();
    return 0;
}

int OnDebugEnd()
{
    return 0;
}

// The functions where the running task changes: the switch handler and the scheduler.
int GetTimelineAddrs(OS_HOOK_LIST *list, const uint32_t *, const uint32_t *)
{
    if (!list)
        return -1;
    list->Count = 0;
    for (const char *f : {"PendSV_Handler", "TrapEntry", "SchedulerSwitch"}) {
        uint32_t a = 0;
        // Names the program lacks are skipped; one match is enough for success.
        if (list->Count < int32_t(OS_MAX_HOOKS) && Kernel::SymbolAddr(f, &a))
            list->aAddr[list->Count++] = a & ~1u;   // a Thumb function's symbol carries bit 0
    }
    return list->Count > 0 ? 0 : -1;
}

// Filled by position, so the order must follow OS_PLUGIN_API. OnInit serves entries 5 and 6,
// GetTaskRegs entries 4 and 10.
const OS_PLUGIN_API s_api = {
    OS_PLUGIN_API_COUNT, SupportsInfo, GetTaskCount, GetCurrTaskInfo, GetCurrTaskID, GetTaskRegs, OnInit, OnInit,
    OnDebugEnd, FillWindow, GetTimelineAddrs, GetTaskRegs,
};

} // namespace
} // namespace TasksPlugin

PLUGIN_EXPORT int PLUGIN_SetAPI(const OS_HOST_API *api)
{
    TasksPlugin::Kernel::SetHost(api);
    return TasksPlugin::Kernel::Host() ? 0 : -1;
}

PLUGIN_EXPORT int PLUGIN_GetAPI(OS_PLUGIN_API *api, uint32_t count)
{
    // The whole table is copied, so a caller with room for fewer entries must be turned away.
    if (!api || count < OS_PLUGIN_API_COUNT)
        return -1;
    *api = TasksPlugin::s_api;
    return 0;
}

PLUGIN_EXPORT int PLUGIN_GetVersion(int32_t *version)
{
    if (!version)
        return -1;
    *version = TasksPlugin::kVersion;
    return 0;
}

PLUGIN_EXPORT int PLUGIN_GetName(char *buf, uint32_t size)
{
    // The name has 19 characters, so 20 bytes are the least accepted; it is never cut short.
    if (!buf || size <= sizeof TasksPlugin::kName - 1)
        return -1;
    snprintf(buf, size, "%s", TasksPlugin::kName);
    return 0;
}
