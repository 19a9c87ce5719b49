// Loading, checking, initialising, reconfiguring and unloading the core support plugin.
#include "core/CoreProject.h"
#include "core/CoreState_p.h"

#include "platform/DynamicLibrary.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Core {

namespace {

// Brings a core support plugin from a library file to a checked, usable state and takes it down
// again. Init calls LoadPlugin, which resolves the exports, swaps API tables and runs the plugin's
// own init; the static record is then read, checked and published, and the symbol data and
// register storage are built on it. State lives in Layer().plugin and Layer().info. Nothing here
// takes the device mutex; the CorePlugin functions hold it around Init, Deinit and the reload.
bool ReadStaticInfo(CORE_STATIC_INFO *out)
{
    CORE_STATIC_INFO info {};
    if (!Layer().plugin.api.pfGetStaticInfo || Layer().plugin.api.pfGetStaticInfo(&info, CORE_STATIC_INFO_SIZE) != 0) {
        LogAt(CORE_LOG_ERROR, "Error reading static core information from plugin");
        return false;
    }
    *out = info;
    return true;
}

// The loader's own messages (library load, missing export) go to the
// process-wide loader callback; nothing is reported while it is unset.
void LoaderMsg(const char *text)
{
    if (LOG_CALLBACK cb = GetLoaderLogCallback())
        cb(text, MSG_WARNING | MSG_OUT_STDOUT | MSG_OUT_LOGFILE);
}

// Reports a failed lookup to both the loader callback and the log, then returns null so that the
// caller can go on to the next name.
void *ResolveExport(const char *name)
{
    void *p = Platform::GetProcAddress(Layer().plugin.library, name);
    if (!p) {
        char msg[256];
        std::snprintf(msg, sizeof msg, "DLL function %s(...) not found !", name);
        LoaderMsg(msg);
        LogAt(CORE_LOG_ERROR, "invalid MCU core support plugin: required function '%s' not found.", name);
    }
    return p;
}
} // namespace

// An alignment of 2 lets AlignInst work with no plugin loaded: 0x1003 becomes 0x1002.
CORE_STATIC_INFO DefaultStaticInfo()
{
    CORE_STATIC_INFO info {};
    info.InstAlign = 2;
    return info;
}

const CORE_STATIC_INFO &StaticCoreInfo() { return Layer().info; }
const CORE_PLUGIN_API &PluginApi() { return Layer().plugin.api; }
bool IsInitialized() { return Layer().plugin.initialized; }

// Never returns 0, because AlignInst divides by the result.
U32 InstAlign() { return Layer().info.InstAlign ? Layer().info.InstAlign : 1; }

// Rounds down by remainder, so the alignment need not be a power of two; with 4, 0x1007 becomes
// 0x1004.
U64 AlignInst(U64 addr)
{
    const U32 a = InstAlign();
    return addr - addr % a;
}

// Asks the plugin directly, without the instruction cache. A negative result also clears the
// record, so the caller never sees one the plugin left half filled.
int AnalyzeInst(U64 addr, CORE_INST_INFO *info)
{
    if (!info)
        return -1;
    int r = -1;
    if (Layer().plugin.api.pfAnalyzeInst)
        r = Layer().plugin.api.pfAnalyzeInst(addr, info);
    if (r < 0)
        *info = CORE_INST_INFO {};
    return r;
}

// From the moment the library is open, each failure goes through UnloadPlugin, so the caller has
// nothing to undo.
int LoadPlugin(const CORE_PLUGIN_CONFIG *config)
{
    if (!config)
        return CORE_ERR_FAILED;
    char path[CORE_PLUGIN_PATH_SIZE];
    std::memcpy(path, config->PluginPath, sizeof path);
    // The configured path may fill its whole array without a terminator.
    path[sizeof path - 1] = 0;
    Layer().plugin.library = Platform::LoadLibrary(path);
    if (!Layer().plugin.library) {
        char msg[CORE_PLUGIN_PATH_SIZE + 64];
        std::snprintf(msg, sizeof msg, "Failed to load library at %s", path);
        LoaderMsg(msg);
        return CORE_ERR_FAILED;
    }
    // The order matters: the exchange calls the two functions that the export lookup has just
    // stored.
    if (GetPluginExports() != 0 || ExchangeApiTables() != 0) {
        UnloadPlugin();
        return CORE_ERR_FAILED;
    }
    // ExchangeApiTables accepts a table without this entry, so it is tested before the call.
    if (!Layer().plugin.api.pfInit) {
        LogAt(CORE_LOG_ERROR, "MCU core support plugin initialization failed: plugin API is missing init function");
        UnloadPlugin();
        return CORE_ERR_FAILED;
    }
    const int r = Layer().plugin.api.pfInit(config);
    if (r != 0) {
        LogAt(CORE_LOG_ERROR, "MCU core support plugin initialization failed: plugin API function 'Init' returned error code %d", r);
        UnloadPlugin();
        return CORE_ERR_FAILED;
    }
    return CORE_OK;
}

int GetPluginExports()
{
    // Every export is looked up so that each missing one is reported.
    Layer().plugin.getApi = reinterpret_cast<CORE_PLUGIN_GET_API_FUNC>(ResolveExport(CORE_PLUGIN_GET_API_NAME));
    Layer().plugin.setApi = reinterpret_cast<CORE_PLUGIN_SET_API_FUNC>(ResolveExport(CORE_PLUGIN_SET_API_NAME));
    Layer().plugin.getVersion = ResolveExport(CORE_PLUGIN_GET_VERSION_NAME);
    Layer().plugin.getName = ResolveExport(CORE_PLUGIN_GET_NAME_NAME);
    return Layer().plugin.getApi && Layer().plugin.setApi && Layer().plugin.getVersion && Layer().plugin.getName ? CORE_OK : CORE_ERR_FAILED;
}

int ExchangeApiTables()
{
    if (!Layer().plugin.getApi || !Layer().plugin.setApi)
        return CORE_ERR_FAILED;
    // Cleared first, so that an entry the plugin does not fill stays null and the null tests
    // before the calls work.
    Layer().plugin.api = CORE_PLUGIN_API {};
    if (Layer().plugin.getApi(&Layer().plugin.api, CORE_PLUGIN_API_SIZE) != 0) {
        Layer().plugin.api = CORE_PLUGIN_API {};
        LogAt(CORE_LOG_ERROR, "MCU core support plugin initialization failed: incompatible plugin API");
        return CORE_ERR_FAILED;
    }
    // The plugin receives the host's table before pfInit runs, so it can already call back during
    // its init.
    if (Layer().plugin.setApi(&CorePlugin::HostApi(), CORE_HOST_API_SIZE) != 0) {
        LogAt(CORE_LOG_ERROR, "MCU core support plugin initialization failed: incompatible debugger API");
        return CORE_ERR_FAILED;
    }
    return CORE_OK;
}

// Also works with nothing loaded. The pointers are cleared because they lead into the library just
// released; Layer().info and the initialized flag are left to Deinit.
void UnloadPlugin()
{
    if (Layer().plugin.library)
        (void)Platform::FreeLibrary(Layer().plugin.library);   // nothing to undo when dlclose fails
    Layer().plugin.library = nullptr;
    Layer().plugin.getApi = nullptr;
    Layer().plugin.setApi = nullptr;
    Layer().plugin.getVersion = nullptr;
    Layer().plugin.getName = nullptr;
    Layer().plugin.api = CORE_PLUGIN_API {};
}

// Checks a record before it is published; the first failing test wins.
static int CheckInfo(const CORE_STATIC_INFO &s)
{
    const char *msg = nullptr;
    // This also refuses a maximum of 0, since any minimum from 1 up exceeds it.
    if (s.MinInstLen == 0 || s.MinInstLen > s.MaxInstLen)
        msg = "invalid minimum instruction length.";
    else if (s.MaxMnemonicLen == 0)
        msg = "invalid maximum mnemonic length";
    else if (s.InstAlign == 0)
        msg = "invalid instruction alignment";
    else if (s.NumRegs == 0)
        msg = "invalid register count";
    else if (s.RegSize == 0)
        msg = "invalid register size";
    else if (s.RegSize > 8)
        msg = "Warning: register sizes > 64 bit are not yet supported";
    else if (s.SPSize > 8)
        msg = "Error: SP register is larger than 64 bit. This is not supported. Check core plugin compatibility.";
    else if (s.PCSize > 8)
        msg = "Warning: PC register is larger than 64 bit. This is not yet supported";
    else if (s.SPIndex >= s.NumRegs)
        msg = "invalid SP register index";
    else if (s.PCIndex >= s.NumRegs)
        msg = "invalid PC register index";
    else if (s.LRIndex >= s.NumRegs)
        msg = "invalid LR register index";
    else if (s.CFAIndex >= s.NumRegs)
        msg = "invalid CFA register index";
    else if (s.RAIndex >= s.NumRegs)
        msg = "invalid RA register index";
    else if (s.MaxUnwindRegIndex >= s.NumRegs)
        msg = "invalid maximum unwindable register index";
    // Any message means refusal, including those worded as warnings. The index tests allow 0 to
    // NumRegs - 1, so 17 registers permit index 16 at most.
    if (!msg)
        return CORE_OK;
    LogAt(CORE_LOG_ERROR, "%s", msg);
    return CORE_ERR_FAILED;
}

int CheckStaticInfo() { return CheckInfo(Layer().info); }

// Reads the plugin's record and publishes it only when it passes the checks,
// so an alignment of 0 can never reach the address walks.
static int ReadAndCheckStaticInfo()
{
    CORE_STATIC_INFO info {};
    if (!ReadStaticInfo(&info) || CheckInfo(info) != 0)
        return CORE_ERR_FAILED;
    // Reached only with a checked record; on failure the previous one stays in place.
    Layer().info = info;
    return CORE_OK;
}

int Init(const CORE_PLUGIN_CONFIG *config)
{
    if (Layer().plugin.initialized)
        Deinit();
    if (LoadPlugin(config) != 0)
        return CORE_ERR_FAILED;
    // LoadPlugin cleans up after itself, but from here on the library is loaded, so a failure
    // needs the whole Deinit.
    if (ReadAndCheckStaticInfo() != 0 || AllocRegWorkspace() != 0) {
        Deinit();
        return CORE_ERR_FAILED;
    }
    ApplyCoreParamsToElf();
    if (Layer().program.file)
        (void)InitMappingSymbols(Layer().program.file);   // only fails for a null file
    // The field is the highest index, so the count is one more: index 15 needs 16 registers.
    InitRegSets(Layer().info.MaxUnwindRegIndex + 1);
    // A missing register cache is only logged, and initialisation still succeeds.
    if (Device()->CreateRegCache(Layer().info.NumDeviceRegs) != 0)
        LogAt(CORE_LOG_WARNING, "Register cache of %u registers could not be created", Layer().info.NumDeviceRegs);
    // Set last, so IsInitialized answers true only once every required step has passed.
    Layer().plugin.initialized = true;
    return CORE_OK;
}

// Serves both a normal shutdown and a half-finished Init, so it does not test the initialized
// flag. The library goes last, after the data built with its help.
int Deinit()
{
    Layer().info = DefaultStaticInfo();
    Device()->InvalidateCaches();
    FreeInstCache();
    FreeRegWorkspace();
    Device()->FreeRegCache();
    FreeRegSets();
    FreeMappingSymbols();
    Layer().plugin.initialized = false;
    UnloadPlugin();
    return CORE_OK;
}

void ResetCaches()
{
    FreeInstCache();
    Device()->InvalidateCaches();
}

// The caches are dropped even if the new record is then refused, because their contents date from
// the old configuration.
int ReloadStaticInfoAfterReconfigure()
{
    ResetCaches();
    return ReadAndCheckStaticInfo();
}

} // namespace Core
