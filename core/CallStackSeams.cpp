// The call stack and the data provider behind the seams of the expression layer and the program database.
#include "core/CallStackSeams.h"

#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"

#include <cstring>

namespace {

const CCallFrame &PrimaryFrame(int index) { return CCallStack::_GetSingleton()->Frame(index); }

U64 SelectedFramePC()
{
    const CCallStack *stack = CCallStack::_GetSingleton();
    const CCallFrame &f = stack->Frame(int(stack->GetSelectedFrame()));
    return f.IsPCValid() ? f.SymLookupPC() : ~0ull;
}

void EvalInSelectedFrame(ELF_SYM_LOC *loc)
{
    const CCallStack *stack = CCallStack::_GetSingleton();
    const CCallFrame &f = stack->Frame(int(stack->GetSelectedFrame()));
    if (loc && f.IsPCValid())
        *loc = f.EvalDataLoc(*loc);
}

} // namespace

I64 CCallStackExprFrames::GetPC(int frameIndex)
{
    // Locals and scopes of a caller are looked up at its call, not after it.
    const CCallFrame &f = PrimaryFrame(frameIndex);
    return f.IsPCValid() ? I64(f.SymLookupPC()) : -1;
}

ELF_SYM_LOC CCallStackExprFrames::EvalDataLoc(int frameIndex, const ELF_SYM_LOC &loc)
{
    const CCallFrame &f = PrimaryFrame(frameIndex);
    return f.IsPCValid() ? f.EvalDataLoc(loc) : loc;
}

int CCallStackExprFrames::FindFrameOfFunc(ELF_SYM_HANDLE func)
{
    return CCallStack::_GetSingleton()->FindFrameOfFunc(func);
}

bool CProviderExprReader::IsConnected()
{
    CDevice *dev = DEVEVENT_GetDevice();
    return dev && dev->IsConnected();
}

int CProviderExprReader::ReadLoc(const ELF_SYM_LOC &loc, int n, U8 *out)
{
    if (n < 1 || n > 8 || !out)
        return -1;
    if (CDeviceDataProvider::_GetSingleton()->ReadLocSync(loc, U32(n), out) != 0)
        return -1;
    // A register + n is a computed value (DW_OP_bregN n, DW_OP_stack_value):
    // the provider reads the register, the value adds n.
    if (loc.kind == SYM_LOC_REG_OFF && loc.offset != 0) {
        U64 v = 0;
        std::memcpy(&v, out, size_t(n));
        v += U64(I64(loc.offset));
        std::memcpy(out, &v, size_t(n));
    }
    return 0;
}

namespace Core {
void InstallSelectedFrameHooks()
{
    ElfApi::SetSelectedFramePCHook(&SelectedFramePC);
    ElfApi::SetSelectedFrameEvalHook(&EvalInSelectedFrame);
}
} // namespace Core
