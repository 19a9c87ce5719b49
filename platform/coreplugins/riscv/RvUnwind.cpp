// Trap handler frames: a handler that the machine-mode trap entered returns to mepc, not to ra.
#include "platform/coreplugins/riscv/RvUnwind.h"

#include "platform/coreplugins/common/HostAccess.h"
#include "platform/coreplugins/common/PluginCommon.h"
#include "platform/coreplugins/common/ProbeRegs.h"
#include "platform/coreplugins/riscv/RvDecoder.h"
#include "platform/vexlo/VexloRegs.h"

namespace RvCore {

namespace {

constexpr uint64_t kMtvecModeMask = 3;
constexpr uint64_t kMtvecVectored = 1;
constexpr uint64_t kMcauseInterrupt = 1ull << 31;
constexpr uint32_t kOpcodeJal = 0x6F;

// Where the current trap entered: the base of mtvec, or in vectored mode
// for an interrupt its vector, and the target when the vector is a jump
// ("j handler", the usual vector table). false when the CSRs do not read.
bool TrapEntry(uint64_t* pEntry)
{
    uint64_t mtvec = 0;
    uint64_t mcause = 0;
    if (CoreSupport::ProbeReadReg(VEXLO_RV_MTVEC, &mtvec) != 0 || CoreSupport::ProbeReadReg(VEXLO_RV_MCAUSE, &mcause) != 0)
        return false;
    uint64_t entry = mtvec & 0xFFFFFFFCu;
    if ((mtvec & kMtvecModeMask) == kMtvecVectored && (mcause & kMcauseInterrupt))
        entry += 4 * (mcause & 0x7FFFFFFFu);
    RvInst inst{};
    if (ReadRvInst(entry, &inst) == 0 && (inst.word & 0x7F) == kOpcodeJal && Rd(inst.word) == 0)
        entry = (entry + static_cast<uint64_t>(static_cast<int64_t>(ImmJ(inst.word)))) & 0xFFFFFFFFu;
    *pEntry = entry;
    return true;
}

// The start of the function the PC lies in: the host's function range, or
// the program's symbol (code without debug information).
bool FunctionStart(const CORE_REGSET* pSet, uint64_t pc, uint64_t* pStart)
{
    if (pSet->FuncStart != 0 && pc >= pSet->FuncStart && pc < pSet->FuncEnd) {
        *pStart = pSet->FuncStart;
        return true;
    }
    const char* sName = nullptr;
    uint64_t end = 0;
    return CoreSupport::GetSymbolAt(pc, &sName, pStart, &end) == 1;
}

}  // namespace

int GetUnwindRules(CORE_REGSET* pSet, CORE_UNWIND_REQUEST* pRequest)
{
    // The handler's saved registers come from the call-frame information the host put in the rules.
    if (pSet == nullptr || pRequest == nullptr || pRequest->pRules == nullptr
        || !(pRequest->Flags & CORE_UNWIND_CFI_RULES) || kRegPC >= pRequest->NumRules)
        return 1;
    uint64_t pc = 0;
    uint64_t start = 0;
    uint64_t entry = 0;
    uint64_t mepc = 0;
    if (!CoreSupport::RegSetValue(pSet, kRegPC, &pc) || !FunctionStart(pSet, pc, &start) || !TrapEntry(&entry)
        || start != entry || CoreSupport::ProbeReadReg(VEXLO_RV_MEPC, &mepc) != 0)
        return 1;
    CoreSupport::SetUnwindRule(pRequest, kRegPC, CORE_RULE_CONST, mepc & 0xFFFFFFFEu);
    pRequest->RAColumn = kRegPC;
    pRequest->Flags |= CORE_UNWIND_CALLER_INTERRUPTED;
    return 0;
}

}  // namespace RvCore
