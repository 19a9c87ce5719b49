// CorePluginARM: the core support plugin for Cortex-M (Thumb-2) targets.
#include "platform/coreplugins/CorePluginApi.h"
#include "platform/coreplugins/arm/ArmDisasm.h"
#include "platform/coreplugins/arm/ArmRegisters.h"
#include "platform/coreplugins/arm/ArmUnwind.h"
#include "platform/coreplugins/arm/ThumbDecoder.h"
#include "platform/coreplugins/common/HostAccess.h"
#include "platform/coreplugins/common/PluginCommon.h"
#include "platform/coreplugins/common/ProbeRegs.h"
#include "platform/vexlo/VexloRegs.h"

// Every entry below is re-entrant: the plugin keeps no state but the host
// table and the configuration, both written only while the host holds the
// plugin still (load, Init, Reconfigure). The GUI and device threads call in.
namespace ArmCore {

namespace {
constexpr uint32_t kVersion = 10000;         // 1.00.00
constexpr uint16_t kSemihostingBkptHalfword = 0xBEAB;
constexpr uint64_t kVtorAddr = 0xE000ED08;   // vector table offset register of the system control block

// Relocation types that mark a call (ELF for the ARM architecture).
constexpr uint32_t R_ARM_THM_CALL = 10;
constexpr uint32_t R_ARM_CALL = 28;
constexpr uint32_t R_ARM_JUMP24 = 29;
constexpr uint32_t R_ARM_THM_JUMP24 = 30;

enum RegionKind { REGION_THUMB, REGION_ARM, REGION_DATA };

const CoreSupport::MapSymKind s_mapSymKinds[] = {
    {'t', 2, "Thumb code", false},
    {'a', 3, "ARM code", false},
    {'d', CORE_MAP_KIND_DATA, "Data", false},
};

const CoreSupport::UserFunctionBody s_userBodies[] = {
    {4, CoreSupport::sAfterDownloadBodyArm},    // AfterTargetReset
    {11, CoreSupport::sAfterDownloadBodyArm},   // AfterTargetDownload
};

// Kind of code at addr from the program's mapping symbols; Thumb without
// them. *pEnd (optional) gets the end of the region.
RegionKind RegionAt(uint64_t addr, uint64_t* pEnd = nullptr)
{
    const char* sName = nullptr;
    uint64_t start = 0;
    uint64_t end = 0;
    uint8_t kind = 0;
    if (CoreSupport::GetMapSymAt(addr, &sName, &start, &end) != 0 || sName == nullptr)
        return REGION_THUMB;
    if (CoreSupport::ParseMapSymName(sName, s_mapSymKinds, 3, &kind, nullptr, 0) != 0)
        return REGION_THUMB;
    if (pEnd != nullptr)
        *pEnd = end;
    return kind == CORE_MAP_KIND_DATA ? REGION_DATA : (kind == 3 ? REGION_ARM : REGION_THUMB);
}

// Data in a data region (literal pools, tables, the vector table) in the
// units objdump shows: up to the next word boundary, cut at the region's
// end, and a 3-byte rest shown as a halfword or a byte.
int DisasmData(uint64_t addr, uint64_t end, char* sText, uint32_t size)
{
    uint32_t unit = 4 - static_cast<uint32_t>(addr & 3);
    if (end > addr && end - addr < unit)
        unit = static_cast<uint32_t>(end - addr);
    if (unit == 3)
        unit = (addr & 1) ? 1 : 2;
    return CoreSupport::FormatDataUnit(addr, unit, sText, size);
}

int ReadCPReg(const char* sName, uint32_t size, uint64_t* pValue)
{
    int index = CPRegIndex(sName);
    return index < 0 ? -1 : CoreSupport::ReadRegEntry(VEXLO_ARM_NUM_REGS, static_cast<uint32_t>(index), size, pValue);
}

int WriteCPReg(const char* sName, uint32_t size, const uint64_t* pValue)
{
    int index = CPRegIndex(sName);
    return index < 0 ? -1 : CoreSupport::WriteRegEntry(VEXLO_ARM_NUM_REGS, static_cast<uint32_t>(index), size, pValue);
}

int GetStaticInfo(void* pInfo, uint32_t size)
{
    return CoreSupport::CopyStaticInfo(StaticInfo(), pInfo, size);
}

uint32_t GetBPModeFlags(uint32_t addr)
{
    return RegionAt(addr) == REGION_ARM ? CORE_BP_MODE_ARM : CORE_BP_MODE_THUMB;
}

int AnalyzeInst(uint64_t addr, CORE_INST_INFO* pInfo)
{
    if (pInfo == nullptr)
        return -1;
    RegionKind region = RegionAt(addr);
    if (region == REGION_DATA)
        return -1;
    if (region == REGION_ARM) {
        // ARM state cannot execute on M profile; only the unit size is known.
        uint8_t b[4];
        if (CoreSupport::ReadBytes(addr, 4, b) != 0)
            return -1;
        *pInfo = CORE_INST_INFO{0, 4, 0, 0};
        return 0;
    }
    return AnalyzeThumb(addr, pInfo);
}

int GetCoreName(uint32_t, char* sText, uint32_t size)
{
    return CoreSupport::CopyText(sText, size, "Cortex-M");
}

// Every Cortex-M core: the FPU registers of cores without one fail to read.
int GetCpuSVDFileName(uint32_t, char* sName, uint32_t size)
{
    return CoreSupport::DescriptionFileName("CortexM.xml", sName, size);
}

// The core's private peripheral bus, which every simulated device has.
int GetPeriphSVDFileName(uint32_t, char* sName, uint32_t size)
{
    return CoreSupport::DescriptionFileName("SimCortexM.svd", sName, size);
}

int DisasmInst(uint64_t addr, uint32_t, char* sText, uint32_t size)
{
    uint64_t end = 0;
    const RegionKind region = RegionAt(addr, &end);
    if (region == REGION_DATA)
        return DisasmData(addr, end, sText, size);
    return DisassembleArm(addr, region == REGION_ARM, sText, size);
}

int ParseMapSym(const char* sName, uint8_t* pKind, char* sText, uint32_t size)
{
    return CoreSupport::ParseMapSymName(sName, s_mapSymKinds, 3, pKind, sText, size);
}

uint8_t IsCallReloc(uint32_t relocType, uint32_t)
{
    uint32_t type = relocType & 0xFF;   // also accepts a packed ELF32 r_info
    return (type == R_ARM_CALL || type == R_ARM_THM_CALL || type == R_ARM_JUMP24
            || type == R_ARM_THM_JUMP24) ? 1 : 0;
}

// The target halts on "BKPT 0xAB" with the operation in r0 and its parameter in r1.
int CheckSemihosting(uint64_t pc, uint32_t* pOperation, uint64_t* pParam)
{
    uint16_t hw = 0;
    if (CoreSupport::ReadParcel(pc, &hw) != 0 || hw != kSemihostingBkptHalfword)
        return 0;
    return CoreSupport::ReadSemihostingArgs(VEXLO_ARM_R0, VEXLO_ARM_R0 + 1, pOperation, pParam);
}

// The result goes to r0; the host moves the PC past the BKPT when it resumes
// (AnalyzeInst marks it CORE_INST_SKIP_ON_RESUME).
void CompleteSemihosting(uint64_t result)
{
    CoreSupport::ProbeWriteReg(VEXLO_ARM_R0, result & 0xFFFFFFFFu);
}

// After a reset or a download the core starts as the hardware starts it:
// SP and PC from the vector table it resets from. That is the table VTOR
// holds after the reset; when nothing readable is there (VTOR 0 on a part
// without memory at 0, or erased flash), the program's own table at the
// base of its image, which the download has just written.
bool ReadVectors(uint64_t table, uint32_t* pSp, uint32_t* pPc)
{
    uint32_t v[2] = {0, 0};
    if (CoreSupport::ReadMem(table, 4, &v[0]) != 0 || CoreSupport::ReadMem(table + 4, 4, &v[1]) != 0)
        return false;
    // An erased word, or a reset vector that is no Thumb address, is no table.
    if (v[0] == 0xFFFFFFFFu || v[1] == 0xFFFFFFFFu || (v[1] & 1u) == 0)
        return false;
    *pSp = v[0];
    *pPc = v[1];
    return true;
}

void OnAfterTargetReset()
{
    uint32_t vtor = 0;
    uint32_t sp = 0;
    uint32_t pc = 0;
    uint64_t base = 0;
    const bool found = (CoreSupport::ReadMem(kVtorAddr, 4, &vtor) == 0 && ReadVectors(vtor, &sp, &pc))
                       || (CoreSupport::GetImageBase(&base) == 0 && ReadVectors(base, &sp, &pc));
    if (!found) {
        CoreSupport::Log("No vector table to start the core from: SP and PC stay as the reset left them", 1);
        return;
    }
    // The stack pointer's low two bits read as zero; the reset vector's bit 0 is the Thumb bit.
    (void)CoreSupport::ProbeWriteReg(VEXLO_ARM_MSP, sp & ~3u);
    (void)CoreSupport::ProbeWriteReg(VEXLO_ARM_SP, sp & ~3u);
    (void)CoreSupport::ProbeWriteReg(VEXLO_ARM_PC, pc & ~1u);
}

int GetUserFunctionText(uint32_t id, char* sBody, uint32_t size)
{
    return CoreSupport::UserFunctionText(s_userBodies, 2, id, sBody, size);
}

using namespace CoreSupport;
constexpr uint32_t N = VEXLO_ARM_NUM_REGS;

const CORE_PLUGIN_API s_api = {
    StoreConfig, nullptr, StoreConfig, ReadRegFor<N>, ReadRegsFor<N>, WriteRegFor<N>, ReadCPReg, WriteCPReg,
    nullptr, GetStaticInfo, GetCPUMode, GetExecMode, GetBPModeFlags, ArmCore::GetUnwindRules, AnalyzeInst,
    MapRegIndex, GetCPUModeText, GetCoreName, GetCpuSVDFileName, GetPeriphSVDFileName, ArmCore::GetFrameName,
    DisasmInst, DisasmInst, FormatDataUnit, FormatDataUnit, MapSymPrefix, ParseMapSym, nullptr, IsCallReloc,
    IgnoreTargetEvent, IgnoreTargetEvent, OnAfterTargetReset, IgnoreTargetEvent, IgnoreTargetEvent,
    AcceptSemihostingConfig, IgnoreTargetEvent, CheckSemihosting, CompleteSemihosting, GetUserFunctionText,
};
}  // namespace

}  // namespace ArmCore

TAVIX_CORE_PLUGIN_EXPORTS(ArmCore::s_api, "CorePluginARM", ArmCore::kVersion)
