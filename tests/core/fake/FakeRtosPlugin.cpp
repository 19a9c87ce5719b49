// A fake RTOS plugin for the host tests: answers as its control block says and records what the host passed.
#include "tests/core/fake/FakeRtosPlugin.h"

#include <cstdio>
#include <cstring>

// Plays an RTOS plugin whose tasks, results and supported windows come from the shared block
// s_ctl. The host passes its table to PLUGIN_SetAPI and gets the callbacks from PLUGIN_GetAPI; the
// callbacks then answer from the block and note some of their arguments in it. C linkage and
// default visibility let the exports be looked up by their plain names.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Starts with no tasks, none current (-1), every window supported and no update seen (-1).
FAKE_RTOS_CONTROL s_ctl = {0, 0, 0, 0, -1, {1, 1, 1, 1}, 0, 0, -1, nullptr, {}, {}, 0};

int SupportsInfo(uint32_t w)
{
    return w < OS_NUM_WINDOWS ? s_ctl.supported[w] : 0;
}

int GetTaskCount()
{
    return s_ctl.taskCount;
}

int GetCurrTaskInfo(uint32_t index, OS_TASK_INFO *info)
{
    // With a taskCount of 2, index 1 gives identifier 101 and "Task1", while index 2 fails and
    // leaves info unwritten.
    if (int(index) >= s_ctl.taskCount)
        return -1;
    info->Id = 100 + index;
    snprintf(info->sName, sizeof info->sName, "Task%u", index);
    return 0;
}

int GetCurrTaskID()
{
    // Identifiers start at 100, so 0 cannot be mistaken for a task.
    return s_ctl.currentTask >= 0 ? 100 + s_ctl.currentTask : 0;
}

// Register i gets 0x1000 * task + i, except where the name is "none".
int GetTaskRegs(int32_t id, const char *core, uint64_t *values, uint8_t *status, const char *names, uint32_t count)
{
    // Recorded before the identifier is checked, so a test also sees the arguments of a refused
    // call. Null names are stored as empty strings.
    snprintf(s_ctl.lastRegNames, sizeof s_ctl.lastRegNames, "%s", names ? names : "");
    snprintf(s_ctl.lastCoreName, sizeof s_ctl.lastCoreName, "%s", core ? core : "");
    s_ctl.lastRegCount = count;
    // The current task is refused like an unknown one.
    if (id < 100 || id >= 100 + s_ctl.taskCount || id == GetCurrTaskID())
        return -1;
    for (uint32_t i = 0; i < count; i++) {
        values[i] = 0x1000u * uint32_t(id - 100) + i;
        status[i] = 0;
    }
    return 0;
}

int OnInit()
{
    return 7;
}

int OnUpdate(uint32_t window)
{
    s_ctl.onUpdateCalls++;
    s_ctl.lastUpdateWindow = int(window);
    return 0;
}

int GetTimelineAddrs(OS_HOOK_LIST *list, const uint32_t *, const uint32_t *)
{
    // More than the list holds: the host keeps the count in bounds.
    list->Count = 40;
    // Fills only the array's OS_MAX_HOOKS entries, whatever Count says.
    for (uint32_t i = 0; i < OS_MAX_HOOKS; i++)
        list->aAddr[i] = 0x08000100 + 4 * i;
    return 3;
}

} // namespace

FAKE_EXPORT FAKE_RTOS_CONTROL *FAKE_RtosControl()
{
    return &s_ctl;
}

FAKE_EXPORT int PLUGIN_SetAPI(const OS_HOST_API *api)
{
    // Keeps the pointer, not a copy, so the host's table must outlive its use through the block.
    s_ctl.host = api;
    return 0;
}

FAKE_EXPORT int PLUGIN_GetAPI(OS_PLUGIN_API *api, uint32_t count)
{
    if (!api || count < OS_PLUGIN_API_COUNT)
        return -1;
    api->pfSupportsInfo = SupportsInfo;
    api->pfGetTaskCount = GetTaskCount;
    api->pfGetCurrTaskInfo = GetCurrTaskInfo;
    api->pfGetCurrTaskID = GetCurrTaskID;
    api->pfGetTaskRegs = GetTaskRegs;
    api->pfOnInit = OnInit;
    api->pfOnUpdate = OnUpdate;
    api->pfGetTimelineAddrs = s_ctl.omitTimeline ? nullptr : GetTimelineAddrs;
    return s_ctl.getApiResult;
}

#ifndef FAKE_OMIT_GET_VERSION
FAKE_EXPORT int PLUGIN_GetVersion(int32_t *version)
{
    *version = 4321;
    // The version is written even when the result reports a failure.
    return s_ctl.versionResult;
}
#endif

FAKE_EXPORT int PLUGIN_GetName(char *buf, uint32_t size)
{
    snprintf(buf, size, "Fake RTOS");
    return s_ctl.nameResult;
}
