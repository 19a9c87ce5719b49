// Exception entry frames: the frame a Cortex-M core stacks when it takes an exception.
#include "platform/coreplugins/arm/ArmUnwind.h"

#include "platform/coreplugins/arm/ArmRegisters.h"
#include "platform/coreplugins/common/HostAccess.h"
#include "platform/coreplugins/common/PluginCommon.h"
#include "platform/coreplugins/common/ProbeRegs.h"
#include "platform/vexlo/VexloRegs.h"

namespace ArmCore {

namespace {

// EXC_RETURN: bits 31..7 all ones and bit 1 zero on every M profile core
// (v8-M without the Security Extension forms the v7-M values). Bit 0 is
// not tested: the host may have aligned the address.
constexpr uint64_t kExcReturnFixedMask = 0xFFFFFF82u;
constexpr uint64_t kExcReturnFixed = 0xFFFFFF80u;
constexpr uint32_t kExcReturnBasicFrame = 1u << 4;   // FType: 0 = with the floating-point registers
constexpr uint32_t kExcReturnThread = 1u << 3;
constexpr uint32_t kExcReturnProcessStack = 1u << 2;

// Byte offsets in the stacked frame: R0-R3, R12, LR, PC, xPSR; the extended
// frame adds S0-S15, FPSCR and a reserved word.
constexpr uint32_t kFrameR12 = 16;
constexpr uint32_t kFrameLR = 20;
constexpr uint32_t kFramePC = 24;
constexpr uint32_t kFrameXpsr = 28;
constexpr uint32_t kBasicFrameBytes = 32;
constexpr uint32_t kExtendedFrameBytes = 104;
constexpr uint32_t kXpsrStackAligned = 1u << 9;   // the core added a word to align the frame to 8

bool IsExcReturn(uint64_t value)
{
    return (value & ~0xFFFFFFFFull) == 0 && (value & kExcReturnFixedMask) == kExcReturnFixed;
}

bool ExcReturnOf(const CORE_REGSET* pSet, uint32_t* pExcReturn)
{
    uint64_t pc = 0;
    if (!CoreSupport::RegSetValue(pSet, REG_PC, &pc) || !IsExcReturn(pc))
        return false;
    *pExcReturn = static_cast<uint32_t>(pc);
    return true;
}

}  // namespace

int GetUnwindRules(CORE_REGSET* pSet, CORE_UNWIND_REQUEST* pRequest)
{
    uint32_t excReturn = 0;
    if (pRequest == nullptr || pRequest->pRules == nullptr || !ExcReturnOf(pSet, &excReturn))
        return 1;
    // Thread mode on the process stack: the handler runs on the main stack
    // and left PSP where the entry put it. Otherwise the frame is where the
    // handler's stack pointer was on entry: this frame's SP.
    uint64_t frame = 0;
    const bool processStack = (excReturn & kExcReturnThread) && (excReturn & kExcReturnProcessStack);
    if (processStack ? CoreSupport::ProbeReadReg(VEXLO_ARM_PSP, &frame) != 0
                     : !CoreSupport::RegSetValue(pSet, REG_SP, &frame))
        return 1;
    frame &= 0xFFFFFFFFu;
    for (uint32_t r = 0; r < pRequest->NumRules; r++)
        CoreSupport::SetUnwindRule(pRequest, r, CORE_RULE_NONE, 0);
    for (uint32_t r = 0; r < 4; r++)
        CoreSupport::SetUnwindRule(pRequest, r, CORE_RULE_MEM, frame + 4 * r);
    CoreSupport::SetUnwindRule(pRequest, 12, CORE_RULE_MEM, frame + kFrameR12);
    CoreSupport::SetUnwindRule(pRequest, REG_LR, CORE_RULE_MEM, frame + kFrameLR);
    CoreSupport::SetUnwindRule(pRequest, REG_PC, CORE_RULE_MEM, frame + kFramePC);
    // The interrupted code's SP lies past the frame; without the stacked
    // xPSR it is unknown, and the stack ends with this frame.
    uint32_t xpsr = 0;
    if (CoreSupport::ReadMem(frame + kFrameXpsr, 4, &xpsr) == 0) {
        const uint64_t size = (excReturn & kExcReturnBasicFrame) ? kBasicFrameBytes : kExtendedFrameBytes;
        const uint64_t callerSp = frame + size + ((xpsr & kXpsrStackAligned) ? 4 : 0);
        CoreSupport::SetUnwindRule(pRequest, REG_SP, CORE_RULE_CONST, callerSp);
        CoreSupport::SetUnwindRule(pRequest, REG_CFA, CORE_RULE_CONST, callerSp);
    }
    pRequest->RAColumn = REG_PC;
    pRequest->Flags |= CORE_UNWIND_CALLER_INTERRUPTED;
    return 0;
}

int GetFrameName(CORE_REGSET* pSet, char* sText, uint32_t size)
{
    uint32_t excReturn = 0;
    if (!ExcReturnOf(pSet, &excReturn))
        return CoreSupport::NoFrameName(pSet, sText, size);
    return CoreSupport::CopyText(sText, size, "<exception entry>");
}

}  // namespace ArmCore
