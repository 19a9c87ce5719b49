// A core support plugin for tests: answers as its control block says; built only for test_core.
#include "FakeCorePlugin.h"

#include <cstdio>
#include <cstring>

namespace {
// Answers the host's calls from one shared control block, so that a test sets each result
// beforehand and reads back what arrived. The host fetches the function table with
// CORE_PLUGIN_GetAPI and hands over its own with CORE_PLUGIN_SetAPI. AnalyzeInst reads memory
// through that stored host table, so before CORE_PLUGIN_SetAPI only wideAddr can decode. The block
// starts zeroed, which means success results and a complete table.
FAKE_CONTROL g_control;

int Init(const CORE_PLUGIN_CONFIG *config)
{
    ++g_control.initCalls;
    g_control.lastConfig = *config;
    return g_control.initResult;
}

int Reconfigure(const CORE_PLUGIN_CONFIG *config)
{
    ++g_control.reconfigureCalls;
    g_control.lastConfig = *config;
    return g_control.reconfigureResult;
}

int GetStaticInfo(void *info, CP_U32 size)
{
    // The size must match exactly. A mismatch returns before the copy and leaves the caller's
    // buffer untouched.
    if (size != sizeof(CORE_STATIC_INFO))
        return -1;
    std::memcpy(info, &g_control.info, size);
    return g_control.staticInfoResult;
}

int AnalyzeInst(CP_U64 addr, CORE_INST_INFO *info)
{
    // Zero switches the override off, so address 0 cannot carry the wide record.
    if (g_control.wideAddr != 0 && addr == g_control.wideAddr) {
        *info = g_control.wideRecord;
        return 0;
    }
    CP_U8 b[2];
    // Stops at the first failure, so the second byte is not read when the first cannot be. Bytes 4
    // and 1 decode to length 4 with flag bits 1.
    if (!g_control.host.pfReadMem || g_control.host.pfReadMem(addr, 1, &b[0]) != 0
        || g_control.host.pfReadMem(addr + 1, 1, &b[1]) != 0 || b[0] == 0)
        return -1;
    *info = CORE_INST_INFO {0, b[0], 0, b[1]};
    return 0;
}

int DisasmInst(CP_U64, CP_U32 len, char *text, CP_U32 size)
{
    std::snprintf(text, size, "op\t%u", len);
    return static_cast<int>(len);
}

int FormatData(CP_U64, CP_U32 unit, char *text, CP_U32 size)
{
    std::snprintf(text, size, "dat\t%u", unit);
    return static_cast<int>(unit);
}

int GetMapSymPrefix(char *prefix, CP_U32 size)
{
    if (g_control.noMapSymbols)
        return 0;
    std::snprintf(prefix, size, "$");
    return 1;
}

int ParseMapSym(const char *name, CP_U8 *kind, char *text, CP_U32 size)
{
    // Only the three exact names match; a suffixed one such as "$d.1" is refused.
    if (std::strcmp(name, "$d") != 0 && std::strcmp(name, "$t") != 0 && std::strcmp(name, "$x") != 0)
        return -1;
    const bool data = name[1] == 'd';
    if (kind)
        *kind = data ? CORE_MAP_KIND_DATA : 2;
    if (text && size)
        std::snprintf(text, size, "%s", data ? "Data" : "Code");
    return 0;
}
} // namespace

extern "C" {
CORE_PLUGIN_EXPORT FAKE_CONTROL *FAKE_Control(void) { return &g_control; }

CORE_PLUGIN_EXPORT int CORE_PLUGIN_GetAPI(CORE_PLUGIN_API *api, CP_U32 size)
{
    // A result set by the test wins over the size check, and either failure leaves the table
    // unfilled.
    if (g_control.getApiResult != 0 || size != CORE_PLUGIN_API_SIZE)
        return g_control.getApiResult ? g_control.getApiResult : -1;
    api->pfInit = g_control.omitInit ? nullptr : Init;
    api->pfReconfigure = Reconfigure;
    api->pfGetStaticInfo = g_control.omitStaticInfo ? nullptr : GetStaticInfo;
    api->pfAnalyzeInst = AnalyzeInst;
    api->pfDisasmInstView = DisasmInst;
    api->pfDisasmInstAnalysis = DisasmInst;
    api->pfFormatDataView = FormatData;
    api->pfFormatDataAnalysis = FormatData;
    api->pfGetMapSymPrefix = GetMapSymPrefix;
    api->pfParseMapSym = ParseMapSym;
    return 0;
}

CORE_PLUGIN_EXPORT int CORE_PLUGIN_SetAPI(const CORE_HOST_API *host, CP_U32 size)
{
    if (size != CORE_HOST_API_SIZE)
        return -1;
    // Copied by value, so AnalyzeInst does not depend on the caller's struct afterwards.
    g_control.host = *host;
    return g_control.setApiResult;
}

CORE_PLUGIN_EXPORT CP_U32 CORE_PLUGIN_GetVersion(void) { return 1; }

#ifndef FAKE_OMIT_GET_NAME
CORE_PLUGIN_EXPORT const char *CORE_PLUGIN_GetName(void) { return "FakeCorePlugin"; }
#endif
}
