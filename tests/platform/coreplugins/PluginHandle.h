// Loads a core support plugin the way the debugger's host does and serves it a fake host table.
#pragma once

#include "TestMemory.h"

#include "platform/coreplugins/CorePluginApi.h"

#include <atomic>
#include <string>

// One loaded plugin: dlopen, the four exports, the table exchange and Init.
// The host table's memory callbacks read from the TestMemory given to
// SetMemory (one at a time per process, like the real host's program).
// Used from the test thread; the plugin's entries may be called from any.
class PluginHandle {
public:
    PluginHandle() = default;
    ~PluginHandle();
    PluginHandle(const PluginHandle&) = delete;
    PluginHandle& operator=(const PluginHandle&) = delete;

    // Loads <plugin dir>/<baseName>.so; false with a message on any failure.
    bool Load(const std::string& baseName, std::string* pError);

    const CORE_PLUGIN_API& Api() const { return m_api; }
    const CORE_HOST_API& HostApi() const;
    void* Export(const char* sName) const;

    // The memory the fake host reads from; null makes every read fail.
    static void SetMemory(const TestMemory* pMemory);
    // Number of host memory reads since the last reset.
    static long NumReads();
    static void ResetReads();

    static std::string PluginDir();

private:
    void* m_handle = nullptr;
    CORE_PLUGIN_API m_api = {};
};
