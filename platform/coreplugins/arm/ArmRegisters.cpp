// Cortex-M register numbering, static core information and CPU modes.
#include "platform/coreplugins/arm/ArmRegisters.h"

#include "platform/coreplugins/common/PluginCommon.h"
#include "platform/coreplugins/common/ProbeRegs.h"
#include "platform/vexlo/VexloRegs.h"

#include <strings.h>

namespace ArmCore {

namespace {
constexpr uint32_t kMaxMnemonicLen = 13;   // "vcvtr.s32.f32"
// Low nine bits of xPSR: the number of the exception being handled, zero in thread mode.
constexpr uint32_t kIpsrMask = 0x1FF;
constexpr uint32_t kXpsrThumbBit = 1u << 24;
constexpr uint32_t kControlNPriv = 1u << 0;
constexpr uint32_t kControlSpSel = 1u << 1;

// RA: the return-address column of ARM call-frame information is LR.
const CORE_STATIC_INFO s_staticInfo = CoreSupport::StaticInfo32(
    {NUM_CORE_REGS, VEXLO_ARM_NUM_REGS, REG_SP, REG_LR, REG_PC, REG_LR, REG_CFA, kMaxMnemonicLen});

// Pairs a name with the probe's register index, not with an ArmCoreReg value.
struct NamedReg {
    const char* sName;
    int probeIndex;
};
const NamedReg s_cpRegs[] = {
    {"XPSR", VEXLO_ARM_XPSR}, {"MSP", VEXLO_ARM_MSP}, {"PSP", VEXLO_ARM_PSP},
    {"PRIMASK", VEXLO_ARM_PRIMASK}, {"BASEPRI", VEXLO_ARM_BASEPRI},
    {"FAULTMASK", VEXLO_ARM_FAULTMASK}, {"CONTROL", VEXLO_ARM_CONTROL}, {"FPSCR", VEXLO_ARM_FPSCR},
};
}  // namespace

const CORE_STATIC_INFO& StaticInfo()
{
    return s_staticInfo;
}

int MapRegIndex(uint32_t coreIndex)
{
    // R13 must be handled before the general R0..PC case below, which would map it to R0 + 13
    // whatever stack is in use. When the mode can't be read, the test fails and the active stack
    // pointer is used.
    if (coreIndex == REG_SP) {
        uint32_t mode = MODE_THREAD_PRIV;
        if (GetCPUMode(&mode) == 0 && (mode == MODE_THREAD_PRIV_PSP || mode == MODE_THREAD_UNPRIV_PSP))
            return VEXLO_ARM_PSP;
        return VEXLO_ARM_SP;
    }
    if (coreIndex <= REG_PC)
        return static_cast<int>(VEXLO_ARM_R0 + coreIndex);
    // The CFA must be refused here: 16 - 17 would wrap around in the unsigned subtraction below.
    if (coreIndex == REG_CFA || coreIndex >= NUM_CORE_REGS)
        return -1;
    // Relies on the probe numbering XPSR..FPSCR and then S0..S31 without gaps, in core order: S0
    // (25) becomes VEXLO_ARM_XPSR + 8.
    return static_cast<int>(VEXLO_ARM_XPSR + (coreIndex - REG_XPSR));
}

int CPRegIndex(const char* sName)
{
    if (sName == nullptr)
        return -1;
    for (const NamedReg& r : s_cpRegs) {
        if (strcasecmp(r.sName, sName) == 0)
            return r.probeIndex;
    }
    return -1;
}

int GetCPUMode(uint32_t* pMode)
{
    uint64_t xpsr = 0;
    uint64_t control = 0;
    if (pMode == nullptr || CoreSupport::ProbeReadReg(VEXLO_ARM_XPSR, &xpsr) != 0)
        return -1;
    // Handler mode is settled before CONTROL is read, since it runs privileged on the main stack
    // whatever CONTROL holds.
    if (xpsr & kIpsrMask) {
        *pMode = MODE_HANDLER;
        return 0;
    }
    if (CoreSupport::ProbeReadReg(VEXLO_ARM_CONTROL, &control) != 0)
        return -1;
    const bool unprivileged = (control & kControlNPriv) != 0;
    // With CONTROL = 3 both bits are set, giving MODE_THREAD_UNPRIV_PSP; with 2,
    // MODE_THREAD_PRIV_PSP.
    if (control & kControlSpSel)
        *pMode = unprivileged ? MODE_THREAD_UNPRIV_PSP : MODE_THREAD_PRIV_PSP;
    else
        *pMode = unprivileged ? MODE_THREAD_UNPRIV : MODE_THREAD_PRIV;
    return 0;
}

int GetExecMode(uint32_t* pMode)
{
    uint64_t xpsr = 0;
    if (pMode == nullptr || CoreSupport::ProbeReadReg(VEXLO_ARM_XPSR, &xpsr) != 0)
        return -1;
    *pMode = (xpsr & kXpsrThumbBit) ? EXEC_THUMB : EXEC_ARM;
    return 0;
}

int GetCPUModeText(uint32_t mode, char* sText, uint32_t size)
{
    // Indexed by ArmCpuMode value, so the order must follow that enum and the count passed below
    // must match.
    static const char* const s_texts[] = {"Thread", "Thread (unprivileged)", "Handler", "Thread, PSP",
                                          "Thread (unprivileged), PSP"};
    return CoreSupport::ModeText(s_texts, 5, mode, sText, size);
}

}  // namespace ArmCore
