// A register file behind the probe library's private register calls, exported by the test program.
#include "FakeProbeRegs.h"

#include "platform/vexlo/VexloRegs.h"

#include <atomic>

namespace {
constexpr uint32_t kMaxRegs = 128;   // core registers, and the RV32 CSRs from index 64
std::atomic<uint64_t> s_regs[kMaxRegs];
std::atomic<uint32_t> s_numRegs{0};
}  // namespace

namespace FakeProbeRegs {

void Reset(uint32_t numRegs)
{
    s_numRegs = numRegs < kMaxRegs ? numRegs : kMaxRegs;
    for (auto& r : s_regs)
        r = 0;
}

void Set(uint32_t index, uint64_t value)
{
    if (index < kMaxRegs)
        s_regs[index] = value;
}

uint64_t Get(uint32_t index)
{
    return index < kMaxRegs ? s_regs[index].load() : 0;
}

}  // namespace FakeProbeRegs

extern "C" int VEXLO_PRIV_ReadReg(uint32_t index, uint64_t* value)
{
    if (s_numRegs == 0)
        return -1;
    if (value == nullptr)
        return -4;
    if (index >= s_numRegs)
        return -3;
    *value = s_regs[index];
    return 0;
}

extern "C" int VEXLO_PRIV_WriteReg(uint32_t index, uint64_t value)
{
    if (s_numRegs == 0)
        return -1;
    if (index >= s_numRegs)
        return -3;
    s_regs[index] = value & 0xFFFFFFFFu;
    return 0;
}

extern "C" int VEXLO_PRIV_GetNumRegs(void)
{
    return static_cast<int>(s_numRegs.load());
}
