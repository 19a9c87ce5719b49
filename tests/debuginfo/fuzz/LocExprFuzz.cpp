// libFuzzer target for the location-expression evaluator: any bytes must end
// (branches may loop), without a crash, in memory, a register, a value or nothing.
#include "debuginfo/Elf.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Registers r0 to r31 and 64 bytes of memory at 0x20000000; the rest cannot be read.
class FuzzTarget final : public ELF_LOC_TARGET {
public:
    bool ReadReg(U32 reg, U64 *value) override
    {
        *value = 0x20000000u + reg * 4;
        return reg < 32;
    }
    bool ReadMem(U64 address, U32 size, U8 *out) override
    {
        if (size < 1 || size > 8 || address < kBase || address + size > kBase + sizeof m_mem)
            return false;
        memcpy(out, m_mem + (address - kBase), size);
        return true;
    }
    bool FrameBase(U64 *value) override
    {
        *value = kBase + 16;
        return true;
    }
    bool Cfa(U64 *value) override
    {
        *value = kBase + 48;
        return true;
    }

private:
    static constexpr U64 kBase = 0x20000000u;
    U8 m_mem[64] = {0x10, 0x00, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzTarget target;
    const ELF_SYM_LOC loc = ELF_EvalLocExprBytes(data, size, target);
    switch (loc.kind) {
    case SYM_LOC_NONE: case SYM_LOC_MEM: case SYM_LOC_REG: case SYM_LOC_CONST:
        break;
    default:
        __builtin_trap();   // an evaluated expression is one of these or nothing
    }
    return 0;
}
