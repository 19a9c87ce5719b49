// CorePluginRISCV: the core support plugin for RV32IMAC targets.
#include "platform/coreplugins/CorePluginApi.h"
#include "platform/coreplugins/common/HostAccess.h"
#include "platform/coreplugins/common/PluginCommon.h"
#include "platform/coreplugins/common/ProbeRegs.h"
#include "platform/coreplugins/riscv/RvDecoder.h"
#include "platform/coreplugins/riscv/RvDisasm.h"
#include "platform/coreplugins/riscv/RvUnwind.h"
#include "platform/vexlo/VexloRegs.h"

#include <strings.h>

// Every entry below is re-entrant: the plugin keeps no state but the host
// table and the configuration, both written only while the host holds the
// plugin still (load, Init, Reconfigure). The GUI and device threads call in.
namespace RvCore {

namespace {
constexpr uint32_t kVersion = 10000;         // 1.00.00
constexpr uint32_t kMaxMnemonicLen = 14;   // "amomaxu.w.aqrl"
constexpr uint32_t kRegA0 = 10;
constexpr uint32_t kRegA1 = 11;

// Machine mode is the only privilege level of the simulated cores.
constexpr uint32_t kModeMachine = 3;

// Relocation types that mark a call (RISC-V ELF psABI).
constexpr uint32_t R_RISCV_JAL = 17;
constexpr uint32_t R_RISCV_CALL = 18;
constexpr uint32_t R_RISCV_CALL_PLT = 19;

const CoreSupport::MapSymKind s_mapSymKinds[] = {
    {'x', 2, "Code", true},      // "$x" or "$x<ISA string>"
    {'d', CORE_MAP_KIND_DATA, "Data", false},
};

const CoreSupport::UserFunctionBody s_userBodies[] = {
    {4, CoreSupport::sAfterDownloadBodyRiscV},    // AfterTargetReset
    {11, CoreSupport::sAfterDownloadBodyRiscV},   // AfterTargetDownload
};

// RA: the return-address column of RISC-V call-frame information is ra (x1).
const CORE_STATIC_INFO s_staticInfo = CoreSupport::StaticInfo32(
    {kNumCoreRegs, VEXLO_RV_NUM_REGS, kRegSP, kRegRA, kRegPC, kRegRA, kRegCFA, kMaxMnemonicLen});

bool InDataRegion(uint64_t addr)
{
    const char* sName = nullptr;
    uint64_t start = 0;
    uint64_t end = 0;
    uint8_t kind = 0;
    return CoreSupport::GetMapSymAt(addr, &sName, &start, &end) == 0 && sName != nullptr
        && CoreSupport::ParseMapSymName(sName, s_mapSymKinds, 2, &kind, nullptr, 0) == 0
        && kind == CORE_MAP_KIND_DATA;
}

// Machine-mode control and status registers, by their assembler names.
struct NamedCsr {
    const char* sName;
    uint32_t probeIndex;
};
const NamedCsr s_namedCsrs[] = {
    {"mstatus", VEXLO_RV_MSTATUS}, {"misa", VEXLO_RV_MISA},   {"mie", VEXLO_RV_MIE},
    {"mtvec", VEXLO_RV_MTVEC},     {"mscratch", VEXLO_RV_MSCRATCH}, {"mepc", VEXLO_RV_MEPC},
    {"mcause", VEXLO_RV_MCAUSE},   {"mtval", VEXLO_RV_MTVAL}, {"mip", VEXLO_RV_MIP},
    {"mhartid", VEXLO_RV_MHARTID},
};

int CsrIndex(const char* sName)
{
    if (sName == nullptr)
        return -1;
    for (const NamedCsr& r : s_namedCsrs) {
        if (strcasecmp(r.sName, sName) == 0)
            return static_cast<int>(r.probeIndex);
    }
    return -1;
}

int ReadCPReg(const char* sName, uint32_t size, uint64_t* pValue)
{
    const int index = CsrIndex(sName);
    return index < 0 ? -1 : CoreSupport::ReadRegEntry(VEXLO_RV_CSR_END, static_cast<uint32_t>(index), size, pValue);
}

int WriteCPReg(const char* sName, uint32_t size, const uint64_t* pValue)
{
    const int index = CsrIndex(sName);
    return index < 0 ? -1 : CoreSupport::WriteRegEntry(VEXLO_RV_CSR_END, static_cast<uint32_t>(index), size, pValue);
}

int GetStaticInfo(void* pInfo, uint32_t size)
{
    return CoreSupport::CopyStaticInfo(s_staticInfo, pInfo, size);
}

int GetMode(uint32_t* pMode)
{
    if (pMode == nullptr)
        return -1;
    *pMode = kModeMachine;
    return 0;
}

int GetExecMode(uint32_t* pMode)
{
    if (pMode == nullptr)
        return -1;
    *pMode = 0;
    return 0;
}

uint32_t GetBPModeFlags(uint32_t)
{
    return 0;
}

int AnalyzeInst(uint64_t addr, CORE_INST_INFO* pInfo)
{
    if (pInfo == nullptr || InDataRegion(addr))
        return -1;
    return AnalyzeInstAt(addr, pInfo);
}

int MapRegIndex(uint32_t coreIndex)
{
    if (coreIndex < kRegPC)
        return static_cast<int>(VEXLO_RV_X0 + coreIndex);
    return coreIndex == kRegPC ? VEXLO_RV_PC : -1;
}

int GetCPUModeText(uint32_t mode, char* sText, uint32_t size)
{
    static const char* const s_texts[4] = {"User", "Supervisor", "", "Machine"};
    return CoreSupport::ModeText(s_texts, 4, mode, sText, size);
}

int GetCoreName(uint32_t, char* sText, uint32_t size)
{
    return CoreSupport::CopyText(sText, size, "RV32");
}

int GetCpuSVDFileName(uint32_t, char* sName, uint32_t size)
{
    return CoreSupport::DescriptionFileName("RV32.xml", sName, size);
}

// The core-local interruptor of the simulated devices.
int GetPeriphSVDFileName(uint32_t, char* sName, uint32_t size)
{
    return CoreSupport::DescriptionFileName("SimRV32.svd", sName, size);
}

int DisasmInst(uint64_t addr, uint32_t, char* sText, uint32_t size)
{
    return DisassembleRv(addr, sText, size);
}

int ParseMapSym(const char* sName, uint8_t* pKind, char* sText, uint32_t size)
{
    return CoreSupport::ParseMapSymName(sName, s_mapSymKinds, 2, pKind, sText, size);
}

uint8_t IsCallReloc(uint32_t relocType, uint32_t)
{
    uint32_t type = relocType & 0xFF;   // also accepts a packed ELF32 r_info
    return (type == R_RISCV_CALL || type == R_RISCV_CALL_PLT || type == R_RISCV_JAL) ? 1 : 0;
}

// The target halts on the EBREAK of the semihosting sequence with the
// operation in a0 and its parameter in a1.
int CheckSemihosting(uint64_t pc, uint32_t* pOperation, uint64_t* pParam)
{
    if (!IsSemihostingEbreak(pc))
        return 0;
    return CoreSupport::ReadSemihostingArgs(VEXLO_RV_X0 + kRegA0, VEXLO_RV_X0 + kRegA1, pOperation, pParam);
}

// The result goes to a0; the host moves the PC past the EBREAK when it
// resumes (AnalyzeInst marks it CORE_INST_SKIP_ON_RESUME).
void CompleteSemihosting(uint64_t result)
{
    CoreSupport::ProbeWriteReg(VEXLO_RV_X0 + kRegA0, result & 0xFFFFFFFFu);
}

int GetUserFunctionText(uint32_t id, char* sBody, uint32_t size)
{
    return CoreSupport::UserFunctionText(s_userBodies, 2, id, sBody, size);
}

using namespace CoreSupport;
constexpr uint32_t N = VEXLO_RV_NUM_REGS;

const CORE_PLUGIN_API s_api = {
    StoreConfig, nullptr, StoreConfig, ReadRegFor<N>, ReadRegsFor<N>, WriteRegFor<N>, ReadCPReg, WriteCPReg,
    nullptr, GetStaticInfo, GetMode, GetExecMode, GetBPModeFlags, RvCore::GetUnwindRules, AnalyzeInst,
    MapRegIndex, GetCPUModeText, GetCoreName, GetCpuSVDFileName, GetPeriphSVDFileName, NoFrameName,
    DisasmInst, DisasmInst, FormatDataUnit, FormatDataUnit, MapSymPrefix, ParseMapSym, nullptr, IsCallReloc,
    IgnoreTargetEvent, IgnoreTargetEvent, IgnoreTargetEvent, IgnoreTargetEvent, IgnoreTargetEvent,
    AcceptSemihostingConfig, IgnoreTargetEvent, CheckSemihosting, CompleteSemihosting, GetUserFunctionText,
};
}  // namespace

}  // namespace RvCore

TAVIX_CORE_PLUGIN_EXPORTS(RvCore::s_api, "CorePluginRISCV", RvCore::kVersion)
