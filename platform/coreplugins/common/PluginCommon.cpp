// Table plumbing and text helpers shared by the core support plugins.
#include "platform/coreplugins/common/PluginCommon.h"

#include "platform/coreplugins/common/HostAccess.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace CoreSupport {

namespace {
// Written by Init/Reconfigure (GUI thread, device mutex held by the host),
// read from both threads.
std::atomic<uint32_t> s_coreId{0};
std::atomic<uint32_t> s_dataEndian{0};

// Null means the size has no directive of its own; FormatDataUnit then lists the unit byte by
// byte.
const char* DataDirective(uint32_t unitSize)
{
    switch (unitSize) {
    case 1: return ".byte";
    case 2: return ".short";
    case 4: return ".word";
    case 8: return ".quad";
    default: return nullptr;
    }
}
}  // namespace

int ExportApi(const CORE_PLUGIN_API& table, CORE_PLUGIN_API* pApi, uint32_t size)
{
    // Demands the exact size, since the copy writes the whole table into the caller's buffer.
    if (pApi == nullptr || size != CORE_PLUGIN_API_SIZE)
        return -1;
    std::memcpy(pApi, &table, sizeof(table));
    return 0;
}

int StoreConfig(const CORE_PLUGIN_CONFIG* pConfig)
{
    if (pConfig == nullptr)
        return -1;
    // The two values are stored one after the other, so each is consistent by itself but a reader
    // may briefly see the new core id with the old endianness.
    s_coreId.store(pConfig->CoreId, std::memory_order_release);
    s_dataEndian.store(pConfig->DataEndian, std::memory_order_release);
    return 0;
}

uint32_t ConfigCoreId()
{
    return s_coreId.load(std::memory_order_acquire);
}

bool DataIsBigEndian()
{
    // Any value other than 1, including the 0 held before the first StoreConfig, means
    // little-endian.
    return s_dataEndian.load(std::memory_order_acquire) == 1;
}

int CopyStaticInfo(const CORE_STATIC_INFO& info, void* pInfo, uint32_t size)
{
    if (pInfo == nullptr || size < sizeof(info))
        return -1;
    std::memcpy(pInfo, &info, sizeof(info));
    return 0;
}

int CopyText(char* sDest, uint32_t size, const char* sSrc)
{
    if (sDest == nullptr || size == 0 || sSrc == nullptr)
        return -1;
    size_t n = std::strlen(sSrc);
    // size is at least 1 here, so size - 1 cannot wrap. With size 4, "$data" becomes "$da" plus
    // the terminator.
    if (n > size - 1)
        n = size - 1;
    std::memcpy(sDest, sSrc, n);
    sDest[n] = '\0';
    return 0;
}

int FormatDataUnit(uint64_t addr, uint32_t unitSize, char* sText, uint32_t size)
{
    uint8_t data[64];
    if (sText == nullptr || size == 0 || unitSize == 0 || unitSize > sizeof(data))
        return -1;
    // The bytes arrive in memory order, not yet swapped by the host, so the endianness is applied
    // exactly once, in the loop below.
    if (ReadBytes(addr, unitSize, data) != 0)
        return -1;
    char buf[CORE_DISASM_TEXT_SIZE * 4];
    const char* sDirective = DataDirective(unitSize);
    if (sDirective != nullptr) {
        uint64_t value = 0;
        for (uint32_t i = 0; i < unitSize; i++) {
            // The first byte gets the highest shift on a big-endian target and shift 0 on a
            // little-endian one. Bytes 12 34 in a 2-byte unit give 0x1234 when big-endian and
            // 0x3412 when little-endian.
            uint32_t shift = DataIsBigEndian() ? (unitSize - 1 - i) * 8 : i * 8;
            value |= static_cast<uint64_t>(data[i]) << shift;
        }
        // The width is two hex digits per byte, so leading zeros show the unit size: a 4-byte 1
        // prints as 0x00000001.
        std::snprintf(buf, sizeof(buf), "%s\t0x%0*llx", sDirective, static_cast<int>(unitSize * 2),
                      static_cast<unsigned long long>(value));
    } else {
        int n = std::snprintf(buf, sizeof(buf), ".byte\t");
        // Each item takes at most six characters, so stopping eight short of the end leaves room
        // for the item and its terminator, and n cannot run past the buffer.
        for (uint32_t i = 0; i < unitSize && n < static_cast<int>(sizeof(buf)) - 8; i++)
            n += std::snprintf(buf + n, sizeof(buf) - n, i ? ", 0x%02x" : "0x%02x", data[i]);
    }
    // A text longer than the caller's buffer is cut here, yet the result is still unitSize, which
    // is the number of target bytes covered and not a text length.
    CopyText(sText, size, buf);
    return static_cast<int>(unitSize);
}

int ParseMapSymName(const char* sName, const MapSymKind* paKind, size_t numKinds,
                    uint8_t* pKind, char* sText, uint32_t size)
{
    if (sName == nullptr || sName[0] != '$' || sName[1] == '\0')
        return -1;
    for (size_t i = 0; i < numKinds; i++) {
        const MapSymKind& k = paKind[i];
        if (sName[1] != k.letter)
            continue;
        // sName[1] is known to be nonzero, so sName[2] is at worst the terminator. For a kind with
        // letter 'd' and no isaSuffix, "$d" and "$d.7" match while "$data" is refused.
        char next = sName[2];
        if (next != '\0' && next != '.' && !k.isaSuffix)
            return -1;
        // Both outputs are optional; a caller that just asks whether the name is a mapping symbol
        // can pass null for each.
        if (pKind != nullptr)
            *pKind = k.kind;
        if (sText != nullptr && size > 0)
            CopyText(sText, size, k.sText);
        return 0;
    }
    return -1;
}

int MapSymPrefix(char* sPrefix, uint32_t size)
{
    // Two bytes are the least that hold "$" and its terminator; with one byte CopyText would cut
    // the text to nothing and still report success.
    if (sPrefix == nullptr || size < 2)
        return 0;
    return CopyText(sPrefix, size, "$") == 0 ? 1 : 0;
}

int UserFunctionText(const UserFunctionBody* paBody, size_t numBodies, uint32_t id,
                     char* sBody, uint32_t size)
{
    if (sBody == nullptr || size == 0)
        return -1;
    for (size_t i = 0; i < numBodies; i++) {
        if (paBody[i].id != id)
            continue;
        // The length must be strictly below size to leave room for the terminator.
        if (std::strlen(paBody[i].sBody) >= size)
            return -1;  // a cut body would not parse
        return CopyText(sBody, size, paBody[i].sBody);
    }
    return -1;
}

int DescriptionFileName(const char* sFile, char* sName, uint32_t size)
{
    // A cut name would name another file: refuse a buffer that is too small.
    if (sFile == nullptr || sName == nullptr || size == 0 || std::strlen(sFile) + 1 > size) {
        // Leaves an empty name rather than old buffer contents. CopyText itself refuses a null or
        // zero-sized buffer, so this call is fine for each condition that leads here.
        CopyText(sName, size, "");
        return -1;
    }
    return CopyText(sName, size, sFile);
}

int NoFrameName(CORE_REGSET*, char* sText, uint32_t size)
{
    CopyText(sText, size, "");
    return -1;
}

int UseCallFrameInfo(CORE_REGSET*, CORE_UNWIND_REQUEST*)
{
    return 1;
}

bool RegSetValue(const CORE_REGSET* pSet, uint32_t reg, uint64_t* pValue)
{
    if (pSet == nullptr || pSet->pValues == nullptr || pSet->pStatus == nullptr || reg >= pSet->NumRegs
        || pSet->ValueSize == 0 || pSet->pStatus[reg] != CORE_REG_VALID)
        return false;
    // Starting from zero zero-extends values narrower than 8 bytes, given a little-endian machine
    // running the plugin. With ValueSize 4, register 13 is read from offset 52; of values wider
    // than 8 bytes just the first 8 are taken.
    uint64_t v = 0;
    std::memcpy(&v, pSet->pValues + static_cast<size_t>(reg) * pSet->ValueSize, pSet->ValueSize < 8 ? pSet->ValueSize : 8);
    *pValue = v;
    return true;
}

void SetUnwindRule(CORE_UNWIND_REQUEST* pRequest, uint32_t reg, int32_t kind, uint64_t valueOrAddr)
{
    if (pRequest == nullptr || pRequest->pRules == nullptr || reg >= pRequest->NumRules)
        return;
    CORE_UNWIND_RULE& rule = static_cast<CORE_UNWIND_RULE*>(pRequest->pRules)[reg];
    // Resets the whole rule first, so nothing from an earlier rule for this register survives in
    // the fields not set below.
    rule = CORE_UNWIND_RULE{};
    rule.Kind = kind;
    // Value and Address are alternatives: a memory rule keeps the low 32 bits of the address,
    // every other kind stores the full 64-bit value.
    if (kind == CORE_RULE_MEM)
        rule.Address = static_cast<uint32_t>(valueOrAddr);
    else
        rule.Value = valueOrAddr;
}

void IgnoreTargetEvent()
{
}

int AcceptSemihostingConfig(const char*)
{
    return 0;
}

int ModeText(const char* const* paText, size_t numTexts, uint32_t mode, char* sText, uint32_t size)
{
    // The bound is tested before the table is indexed. An empty string in the table marks a mode
    // without a name and gets the same answer as a mode past the end.
    if (mode >= numTexts || paText[mode][0] == '\0') {
        CopyText(sText, size, "");
        return -1;
    }
    return CopyText(sText, size, paText[mode]);
}

CORE_STATIC_INFO StaticInfo32(const CoreLayout32& layout)
{
    // Zeroed first, so a field not assigned below reads as 0.
    CORE_STATIC_INFO info = {};
    info.DataWordSize = 4;
    info.NumRegs = layout.numRegs;
    info.RegSize = 4;
    info.PCSize = 4;
    info.SPSize = 4;
    // Instructions are 2 or 4 bytes long, so a 4-byte one may start at any even address and
    // alignment follows the shorter form.
    info.InstAlign = 2;
    info.MinInstLen = 2;
    info.MaxInstLen = 4;
    info.MaxMnemonicLen = layout.maxMnemonicLen;
    info.NumDeviceRegs = layout.numDeviceRegs;
    info.MaxUnwindRegIndex = layout.cfa;
    info.SPIndex = layout.sp;
    info.LRIndex = layout.lr;
    info.PCIndex = layout.pc;
    info.RAIndex = layout.ra;
    info.CFAIndex = layout.cfa;
    return info;
}

// Script statements without an enclosing function. The first vector table word is the initial SP
// and the second, at offset 4, the reset handler; the registers are set only when neither word
// reads as all ones, so SP and PC change together or not at all.
const char* const sAfterDownloadBodyArm =
    "  unsigned int SP;\n"
    "  unsigned int PC;\n"
    "  unsigned int VectorTableAddr;\n"
    "\n"
    "  VectorTableAddr = Elf.GetBaseAddr();\n"
    "  if (VectorTableAddr != 0xFFFFFFFF) {\n"
    "    SP = Target.ReadU32(VectorTableAddr);\n"
    "    PC = Target.ReadU32(VectorTableAddr + 4);\n"
    "    if (SP != 0xFFFFFFFF && PC != 0xFFFFFFFF) {\n"
    "      Target.SetReg(\"SP\", SP);\n"
    "      Target.SetReg(\"PC\", PC);\n"
    "    }\n"
    "  }";

// Takes PC from the ELF entry point instead of a vector table and leaves SP alone.
const char* const sAfterDownloadBodyRiscV =
    "  unsigned int PC;\n"
    "\n"
    "  PC = Elf.GetEntryPointPC();\n"
    "  if (PC != 0xFFFFFFFF) {\n"
    "    Target.SetReg(\"PC\", PC);\n"
    "  }";

}  // namespace CoreSupport
