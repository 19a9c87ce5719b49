// Table plumbing and text helpers shared by the core support plugins.
#pragma once

#include "platform/coreplugins/CorePluginApi.h"
#include "platform/coreplugins/common/HostAccess.h"

#include <cstddef>
#include <cstdint>

namespace CoreSupport {

// CORE_PLUGIN_GetAPI body: copies the plugin's table; -1 for null or wrong size.
int ExportApi(const CORE_PLUGIN_API& table, CORE_PLUGIN_API* pApi, uint32_t size);

// Init/Reconfigure: keeps the core id and endianness; -1 for a null config.
int StoreConfig(const CORE_PLUGIN_CONFIG* pConfig);
uint32_t ConfigCoreId();
bool DataIsBigEndian();

// GetStaticInfo body: -1 for a null record or a size below 104.
int CopyStaticInfo(const CORE_STATIC_INFO& info, void* pInfo, uint32_t size);

// Copies text zero-terminated, cut to size - 1; -1 for a null or empty buffer.
int CopyText(char* sDest, uint32_t size, const char* sSrc);

// Text of a data unit of 1..64 bytes read from the host ("<directive>\t<values>").
// Result: unitSize, or -1 (bad arguments, unreadable memory).
int FormatDataUnit(uint64_t addr, uint32_t unitSize, char* sText, uint32_t size);

// One mapping-symbol kind: "$" + letter, then end of name, "." + anything,
// or (when isaSuffix) any further text (the RISC-V "$x<isa>" form).
struct MapSymKind {
    char letter;
    uint8_t kind;
    const char* sText;
    bool isaSuffix;
};

// ParseMapSym body over a table of kinds: 0 when the name is a mapping symbol.
int ParseMapSymName(const char* sName, const MapSymKind* paKind, size_t numKinds,
                    uint8_t* pKind, char* sText, uint32_t size);

// GetMapSymPrefix body: "$", 1; 0 for a null or too small buffer.
int MapSymPrefix(char* sPrefix, uint32_t size);

// GetUserFunctionText body: a body for the ids that have one, -1 otherwise
// (the project then keeps the function's commented template).
struct UserFunctionBody {
    uint32_t id;
    const char* sBody;
};
int UserFunctionText(const UserFunctionBody* paBody, size_t numBodies, uint32_t id,
                     char* sBody, uint32_t size);

// Entries that behave alike on every core.
// GetCpuSVDFileName / GetPeriphSVDFileName body: the name of a register
// description file the plugin ships (the host finds it in its Config
// folders); -1 and an empty text when it does not fit the buffer.
int DescriptionFileName(const char* sFile, char* sName, uint32_t size);
int NoFrameName(CORE_REGSET* pSet, char* sText, uint32_t size);   // no special frames: -1
int UseCallFrameInfo(CORE_REGSET* pSet, CORE_UNWIND_REQUEST* pRequest);  // 1: the host unwinds by CFI
// A register's valid value in a frame's register set; false when invalid or absent.
bool RegSetValue(const CORE_REGSET* pSet, uint32_t reg, uint64_t* pValue);
// Sets the rule of a register in the request's rule array (ignored past its end):
// CORE_RULE_CONST with the value, CORE_RULE_MEM with the address.
void SetUnwindRule(CORE_UNWIND_REQUEST* pRequest, uint32_t reg, int32_t kind, uint64_t valueOrAddr);
void IgnoreTargetEvent();
int AcceptSemihostingConfig(const char* sConfig);                 // nothing to set up: 0
// A text from a table indexed by mode; -1 and an empty text past its end.
int ModeText(const char* const* paText, size_t numTexts, uint32_t mode, char* sText, uint32_t size);

// Register layout of a 32-bit core with 16-bit instruction parcels.
struct CoreLayout32 {
    uint32_t numRegs;
    uint32_t numDeviceRegs;
    uint32_t sp, lr, pc, ra, cfa;   // core register indices; cfa is also the last unwindable one
    uint32_t maxMnemonicLen;
};
CORE_STATIC_INFO StaticInfo32(const CoreLayout32& layout);

// Bodies shared by both cores; Cortex-M also restores SP from the vector table.
// An erased table (before the first download) leaves the core's reset values.
extern const char* const sAfterDownloadBodyArm;
extern const char* const sAfterDownloadBodyRiscV;

}  // namespace CoreSupport

// The four exports of a plugin over its table, name and version.
#define TAVIX_CORE_PLUGIN_EXPORTS(table, name, version)                          \
    int CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* pApi, CP_U32 size)                    \
    {                                                                             \
        return CoreSupport::ExportApi(table, pApi, size);                         \
    }                                                                             \
    int CORE_PLUGIN_SetAPI(const CORE_HOST_API* pHostApi, CP_U32 size)            \
    {                                                                             \
        return CoreSupport::SetHostApi(pHostApi, size);                           \
    }                                                                             \
    CP_U32 CORE_PLUGIN_GetVersion(void) { return version; }                       \
    const char* CORE_PLUGIN_GetName(void) { return name; }
