// Control block of the fake RTOS plugin that the host tests load.
#pragma once

#include "platform/rtosplugins/RtosPluginApi.h"

// The test reaches this block through the plugin's extra export
// "FAKE_RtosControl" (it opens the same file, so both see one instance),
// sets what the plugin answers and reads what it was given.
struct FAKE_RTOS_CONTROL {
    int nameResult;          // PLUGIN_GetName's answer
    int getApiResult;        // PLUGIN_GetAPI's answer (negative: failure, after filling the table)
    int versionResult;
    int taskCount;           // tasks named "Task0", "Task1", ... with identifiers 100, 101, ...
    int currentTask;
    int supported[OS_NUM_WINDOWS];
    int omitTimeline;        // the table has no timeline entry
    int onUpdateCalls;
    int lastUpdateWindow;
    const OS_HOST_API *host;
    char lastRegNames[512];
    char lastCoreName[OS_CORE_NAME_SIZE];
    unsigned lastRegCount;
};

typedef FAKE_RTOS_CONTROL *(*FAKE_RTOS_CONTROL_FUNC)(void);
