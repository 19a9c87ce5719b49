// The RTOS plugin host's state, shared by its loader and its callbacks.
#pragma once

#include "core/OSPlugin.h"
#include "platform/DynamicLibrary.h"

#include <QString>

#include <map>

namespace OSPlugin {

// The one plugin of the process: the plugin's entries are plain C functions
// that call back without a context, so the host is process-wide. Thread: GUI.
struct HOST_STATE {
    QString name, path, lastError;
    I32 version = 0;
    Platform::LIB_HANDLE lib = nullptr;
    OS_PLUGIN_SET_API *setApi = nullptr;
    OS_PLUGIN_GET_API *getApi = nullptr;
    OS_PLUGIN_GET_VERSION *getVersion = nullptr;
    OS_PLUGIN_GET_NAME *getName = nullptr;
    OS_PLUGIN_API api {OS_PLUGIN_API_COUNT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr};
    std::map<QString, I32> taskMap;   // ordered by name
    IPluginWindowSet *windows = nullptr;
};

HOST_STATE &State();

} // namespace OSPlugin
