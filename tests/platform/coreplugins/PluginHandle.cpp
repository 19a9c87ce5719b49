// Loads a core support plugin the way the debugger's host does and serves it a fake host table.
#include "PluginHandle.h"

#include <cstring>
#include <dlfcn.h>

namespace {
std::atomic<const TestMemory*> s_memory{nullptr};
std::atomic<long> s_numReads{0};

int HostGetMapSymAt(CP_U64 addr, const char** ppName, CP_U64* pStart, CP_U64* pEnd)
{
    // One load into a local keeps the null check and the use on the same pointer, even if
    // SetMemory runs in between.
    const TestMemory* m = s_memory.load();
    if (m == nullptr || ppName == nullptr || pStart == nullptr || pEnd == nullptr)
        return -1;
    return m->MapSymAt(addr, ppName, pStart, pEnd);
}

int HostGetSymbolAt(CP_U64 addr, const char** ppName, CP_U64* pStart, CP_U64* pEnd)
{
    const TestMemory* m = s_memory.load();
    if (ppName == nullptr)
        return -1;
    // Without a memory the answer is 0, the same as "no function here", whereas HostGetMapSymAt
    // answers -1.
    return m == nullptr ? 0 : m->FunctionAt(addr, ppName, pStart, pEnd);
}

int HostReadMem(CP_U64 addr, CP_U32 numBytes, void* pData)
{
    // Counted before the checks, so failed reads are included in NumReads.
    s_numReads++;
    const TestMemory* m = s_memory.load();
    if (m == nullptr || numBytes == 0 || pData == nullptr)
        return -1;
    return m->Read(addr, numBytes, pData);
}

int HostReadImage(CP_U64 addr, CP_U32 numBytes, void* pData)
{
    // The result is a byte count, unlike HostReadMem's 0 for success: a good 16-byte read gives
    // 16. An empty read succeeds with 0 and is not counted.
    if (numBytes == 0)
        return 0;
    return HostReadMem(addr, numBytes, pData) == 0 ? static_cast<int>(numBytes) : -1;
}

int HostGetImageInfo(CP_U64* paInfo)
{
    const TestMemory* m = s_memory.load();
    if (paInfo == nullptr || m == nullptr)
        return -1;
    paInfo[0] = paInfo[1] = m->TextStart();
    paInfo[2] = m->TextStart();
    return 0;
}

int HostGetRegSets(void**)
{
    return -1;
}

int HostLog(const char* sText, int level)
{
    return (sText != nullptr && level >= 0 && level <= 2) ? 0 : -1;
}

// The initializers are positional, so their order must follow the member order of CORE_HOST_API.
const CORE_HOST_API s_hostApi = {HostGetMapSymAt, HostGetSymbolAt, HostReadMem, HostReadImage,
                                 HostGetImageInfo, HostGetRegSets, HostLog};
}  // namespace

PluginHandle::~PluginHandle()
{
    if (m_handle != nullptr)
        dlclose(m_handle);
}

std::string PluginHandle::PluginDir()
{
    return TAVIX_PLUGIN_DIR;
}

bool PluginHandle::Load(const std::string& baseName, std::string* pError)
{
    std::string path = PluginDir() + "/" + baseName + ".so";
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the plugin's symbols from resolving references in libraries loaded afterwards.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        *pError = "Failed to load library at " + path + ": " + dlerror();
        return false;
    }
    for (const char* sName : {CORE_PLUGIN_GET_API_NAME, CORE_PLUGIN_SET_API_NAME,
                              CORE_PLUGIN_GET_VERSION_NAME, CORE_PLUGIN_GET_NAME_NAME}) {
        if (Export(sName) == nullptr) {
            *pError = std::string("required function '") + sName + "' not found";
            return false;
        }
    }
    std::memset(&m_api, 0, sizeof(m_api));
    auto getApi = reinterpret_cast<CORE_PLUGIN_GET_API_FUNC>(Export(CORE_PLUGIN_GET_API_NAME));
    auto setApi = reinterpret_cast<CORE_PLUGIN_SET_API_FUNC>(Export(CORE_PLUGIN_SET_API_NAME));
    // Both sides must accept the table size before anything else is called. The host table goes in
    // ahead of pfInit, so init can already use the callbacks.
    if (getApi(&m_api, CORE_PLUGIN_API_SIZE) != 0 || setApi(&s_hostApi, CORE_HOST_API_SIZE) != 0) {
        *pError = "incompatible plugin API";
        return false;
    }
    if (m_api.pfInit == nullptr) {
        *pError = "plugin API is missing init function";
        return false;
    }
    CORE_PLUGIN_CONFIG config = {};
    config.CoreId = 0;
    // Copies at most size - 1 characters; the zeroed config supplies the terminator when a long
    // path is cut.
    std::strncpy(config.PluginPath, path.c_str(), sizeof(config.PluginPath) - 1);
    if (m_api.pfInit(&config) != 0) {
        *pError = "Init failed";
        return false;
    }
    return true;
}

const CORE_HOST_API& PluginHandle::HostApi() const
{
    return s_hostApi;
}

void* PluginHandle::Export(const char* sName) const
{
    return m_handle != nullptr ? dlsym(m_handle, sName) : nullptr;
}

void PluginHandle::SetMemory(const TestMemory* pMemory)
{
    s_memory.store(pMemory);
}

long PluginHandle::NumReads()
{
    return s_numReads.load();
}

void PluginHandle::ResetReads()
{
    s_numReads.store(0);
}
