// Fuzz target of our RTOS plugin: target memory is outside input, so whatever the task list holds, the plugin must not crash, hang or write past what the host gave it.
#include "platform/rtosplugins/RtosPluginApi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Plays the debugger host for the plugin, with the fuzz input standing in as target RAM. Each run
// refills g_ram, clears g_windows, hands kHost to the plugin and then calls its entry points one
// after another. The host functions serve reads and symbol lookups from g_ram and fixed tables,
// and count in g_windows the columns and rows the plugin makes. A read outside the RAM is an
// ordinary refusal with -1, while a broken rule of the plugin ends in abort(), which the fuzzer
// records as a crash.
extern "C" int PLUGIN_SetAPI(const OS_HOST_API *api);
extern "C" int PLUGIN_GetAPI(OS_PLUGIN_API *api, uint32_t count);

namespace {

// The fuzz input is the target's RAM from this address on; the sample's
// symbols sit at its start, struct Task with the sample's layout.
constexpr uint32_t kBase = 0x20000000;
std::vector<uint8_t> g_ram;
struct Window {
    int columns = 0, rows = 0;
};
Window g_windows[OS_NUM_WINDOWS];

// With a member this gives its offset inside Task, without one the address of a global symbol.
// Offsets follow from the order in kMembers: "state" has index 3, so it sits at 12. An unknown
// name gives -1 and leaves the outputs alone.
int GetSymInfo(const char *sym, const char *member, int32_t *addr, uint32_t *size)
{
    struct Sym {
        const char *name;
        int32_t addr;
        uint32_t size;
    };
    // The entries lie back to back: g_switchLog takes 96 bytes from offset 12 and so ends at 108,
    // where g_tickCount begins. GetVar reads the same offset 108, so both must change together.
    static const Sym kSyms[] = {{"g_taskList", kBase, 4},      {"g_currentTask", kBase + 4, 4},
                                {"g_switchLogNext", kBase + 8, 4}, {"g_switchLog", kBase + 12, 96},
                                {"g_tickCount", kBase + 108, 4}, {"PendSV_Handler", 0x08000101, 40}};
    static const char *const kMembers[] = {"sp", "name", "id", "state", "priority", "wakeTick", "runCount",
                                           "stackBase", "stackSize", "next"};
    if (member) {
        // The bound is the number of names in kMembers; a new member has to raise it too.
        for (int i = 0; i < 10; i++) {
            if (strcmp(member, kMembers[i]) == 0 && strcmp(sym, "Task") == 0) {
                *addr = 4 * i;
                *size = 4;
                return 0;
            }
        }
        return -1;
    }
    for (const Sym &s : kSyms) {
        if (strcmp(sym, s.name) == 0) {
            *addr = s.addr;
            *size = s.size;
            return 0;
        }
    }
    return -1;
}

int ReadMem(uint32_t addr, uint32_t n, void *data)
{
    if (!data || n == 0 || n > 0x100000)
        abort();   // the plugin asks for what it can hold
    // A read that fits only in part is refused whole: with 200 bytes of input, 4 bytes at offset
    // 198 would end at 202 and give -1.
    if (addr < kBase || uint64_t(addr - kBase) + n > g_ram.size())
        return -1;
    memcpy(data, g_ram.data() + (addr - kBase), n);
    return int(n);
}

// A key is the window's index plus one, which leaves 0 free for "no such window"; Win() takes the
// one off again.
uint32_t GetListView(int32_t w) { return w >= 0 && w < int32_t(OS_NUM_WINDOWS) ? uint32_t(w) + 1 : 0; }
Window *Win(uint32_t key) { return key >= 1 && key <= OS_NUM_WINDOWS ? &g_windows[key - 1] : nullptr; }

int GetVar(const char *expr, void *data, uint32_t n)
{
    if (!expr || !data || n == 0)
        return -5;
    // At most four bytes are read, so for a larger n the rest stays zero.
    memset(data, 0, n);
    return ReadMem(kBase + 108, n < 4 ? n : 4, data) < 0 ? -4 : 4;
}

int AddColumn(uint32_t key, const char *title)
{
    Window *w = Win(key);
    if (!w || !title)
        return -1;
    w->columns++;
    return 0;
}
// Rows count from the last ClearList, so the limit below applies to one filling of the list.
int AddRow(uint32_t key)
{
    Window *w = Win(key);
    if (!w)
        return -1;
    // A runaway list would show here: the plugin bounds it.
    if (++w->rows > 10000)
        abort();
    return 0;
}
int ClearList(uint32_t key)
{
    Window *w = Win(key);
    if (w)
        w->rows = 0;
    return w ? 0 : -1;
}
int DeleteColumn(uint32_t key, uint32_t)
{
    Window *w = Win(key);
    if (!w || w->columns == 0)
        return -1;
    w->columns--;
    return 0;
}
int DeleteRow(uint32_t key, uint32_t) { return Win(key) ? 0 : -1; }
int GetValue(uint32_t key, uint32_t, uint32_t, char *buf, uint32_t size)
{
    if (!Win(key) || !buf || size == 0)
        return -1;
    buf[0] = 0;
    return 0;
}
int GetColumnCount(uint32_t key) { return Win(key) ? Win(key)->columns : -1; }
int GetColumnIndex(uint32_t key, const char *) { return Win(key) ? -1 : -1; }
int GetRowCount(uint32_t key) { return Win(key) ? Win(key)->rows : -1; }
int SetValue(uint32_t key, uint32_t row, uint32_t col, const char *text)
{
    Window *w = Win(key);
    if (!w || !text || int(row) >= w->rows || int(col) >= w->columns)
        abort();   // a cell the plugin did not make
    return 0;
}
int SetIcon(uint32_t key, uint32_t row, uint32_t col, const char *file) { return SetValue(key, row, col, file); }
int SetColumnWidth(uint32_t key, uint32_t, uint32_t) { return Win(key) ? 0 : -1; }
int SetSelectedRow(uint32_t key, uint32_t row)
{
    Window *w = Win(key);
    if (!w || int(row) >= w->rows)
        abort();
    return 0;
}

// The initialisers go by position, so their order has to match the members of OS_HOST_API.
const OS_HOST_API kHost = {OS_HOST_API_COUNT, GetSymInfo,    ReadMem,        GetListView,    GetVar,
                           AddColumn,         AddRow,        ClearList,      DeleteColumn,   DeleteRow,
                           GetValue,          GetColumnCount, GetColumnIndex, GetRowCount,   SetValue,
                           SetIcon,           SetColumnWidth, SetSelectedRow};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    g_ram.assign(data, data + size);
    // Globals outlive a run in the fuzzer's process; columns left from an earlier input would make
    // a crash depend on more than the input that shows it.
    for (Window &w : g_windows)
        w = Window();
    OS_PLUGIN_API api {};
    if (PLUGIN_SetAPI(&kHost) != 0 || PLUGIN_GetAPI(&api, OS_PLUGIN_API_COUNT) != 0)
        abort();
    api.pfOnInit();
    const int count = api.pfGetTaskCount();
    if (count < 0 || count > 64)
        abort();
    // Goes one index past the last task, so even an empty list gets one call, with an index that
    // has no task.
    for (int i = 0; i < count + 1; i++) {
        OS_TASK_INFO info;
        // The filler has no zero byte, so a terminator found afterwards was written by the plugin.
        memset(&info, 0x55, sizeof info);
        if (api.pfGetCurrTaskInfo(uint32_t(i), &info) == 0 && !memchr(info.sName, 0, sizeof info.sName))
            abort();   // a name without its terminator
    }
    (void)api.pfGetCurrTaskID();
    // The name list below splits at its 23 commas into 24 entries, the last two empty, which is
    // the count passed. It mixes names of both core families, so each core is also asked for
    // registers it does not have.
    uint64_t values[40];
    uint8_t status[40];
    for (const char *core : {"Cortex-M", "RV32"}) {
        for (int32_t id : {0, 1, 2, 3, 4, -1, 0x7FFFFFFF}) {
            memset(values, 0, sizeof values);
            memset(status, 3, sizeof status);
            (void)api.pfGetTaskRegsV2(id, core, values, status,
                                      "R0,R1,R2,R3,R4,R5,R6,R7,R8,R9,R10,R11,R12,SP,LR,PC,XPSR,x31,ra,s11,fp,pc,,", 24);
        }
    }
    // The last round passes OS_NUM_WINDOWS itself, one past the last window index.
    for (uint32_t w = 0; w < OS_NUM_WINDOWS + 1; w++)
        (void)api.pfOnUpdate(w);
    OS_HOOK_LIST list {};
    (void)api.pfGetTimelineAddrs(&list, nullptr, nullptr);
    if (list.Count < 0 || list.Count > int32_t(OS_MAX_HOOKS))
        abort();
    return 0;
}
