// One call frame: register values of its set, its function, data locations resolved in it, and its caller.
#include "core/CallFrame.h"

#include "core/TaskContext.h"

#include "core/CallStack.h"
#include "core/CallStack_p.h"
#include "core/ShownFrame.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "debuginfo/ElfApiFrame.h"
#include "debuginfo/ElfCallSites.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "device/Device.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

#include <cstddef>
#include <cstring>

// The plugin writes rules in its own record of the same layout.
static_assert(sizeof(CORE_UNWIND_RULE) == sizeof(ELF_SYM_LOC));
static_assert(offsetof(CORE_UNWIND_RULE, Kind) == offsetof(ELF_SYM_LOC, kind));
static_assert(offsetof(CORE_UNWIND_RULE, Address) == offsetof(ELF_SYM_LOC, address));
static_assert(offsetof(CORE_UNWIND_RULE, Reg) == offsetof(ELF_SYM_LOC, reg));
static_assert(offsetof(CORE_UNWIND_RULE, Offset) == offsetof(ELF_SYM_LOC, offset));
static_assert(offsetof(CORE_UNWIND_RULE, Value) == offsetof(ELF_SYM_LOC, value));
static_assert(CORE_RULE_NONE == SYM_LOC_NONE && CORE_RULE_CONST == SYM_LOC_CONST && CORE_RULE_MEM == SYM_LOC_MEM);

namespace {

constexpr int kInlinedSubroutine = 29;   // DW_TAG_inlined_subroutine
constexpr int kMaxInlineHops = 10;

using CallStackInternals::Info;
using CallStackInternals::ValueOffset;

ELF_SYM_LOC MemAt(U64 addr)
{
    ELF_SYM_LOC loc {};
    loc.kind = SYM_LOC_MEM;
    loc.address = U32(addr);
    return loc;
}

ELF_SYM_LOC ConstOf(U64 value)
{
    ELF_SYM_LOC loc {};
    loc.kind = SYM_LOC_CONST;
    loc.value = value;
    return loc;
}

bool EntryValueOf(const CCallFrame &frame, U32 reg, U64 *value);

// The target as a location expression reads it in one frame: its registers
// as the frame sees them (unwound for a caller), memory through the data
// provider, its frame base and CFA, and the registers' values on entry.
class FrameLocTarget final : public ELF_ENTRY_VALUE_TARGET {
public:
    explicit FrameLocTarget(const CCallFrame &frame) : m_frame(frame) {}
    bool ReadReg(U32 reg, U64 *value) override
    {
        ELF_SYM_LOC loc {};
        loc.kind = SYM_LOC_REG;
        loc.reg = reg;
        const U32 size = Info().DataWordSize && Info().DataWordSize <= 8 ? Info().DataWordSize : 4;
        return Read(m_frame.EvalDataLoc(loc), size, value);
    }
    bool ReadMem(U64 address, U32 size, U8 *out) override
    {
        return address <= 0xFFFFFFFFull && size >= 1 && size <= 8
            && CDeviceDataProvider::_GetSingleton()->ReadLocSync(MemAt(address), size, out) == 0;
    }
    bool FrameBase(U64 *value) override
    {
        *value = m_frame.BP;
        return m_frame.BPState == FRAME_VALUE_VALID;
    }
    bool Cfa(U64 *value) override
    {
        *value = m_frame.CFA;
        return m_frame.CFAState == FRAME_VALUE_VALID;
    }
    bool EntryValue(U32 reg, U64 *value) override { return EntryValueOf(m_frame, reg, value); }

private:
    static bool Read(const ELF_SYM_LOC &loc, U32 size, U64 *value)
    {
        *value = 0;
        return ElfApi::IsValidSymLoc(loc)
            && CDeviceDataProvider::_GetSingleton()->ReadLocSync(loc, size, reinterpret_cast<U8 *>(value)) == 0;
    }
    const CCallFrame &m_frame;
};

// The value DWARF register `reg` had when the frame's function was entered,
// as gdb finds it: the caller's call site that returns to the frame's return
// address gives the argument's value in the caller's frame. False when the
// call site, the argument or its value is not known.
bool EntryValueOf(const CCallFrame &frame, U32 reg, U64 *value)
{
    *value = 0;
    // An inlined body was not entered by a call: the function it lies in was.
    const CCallFrame *callee = &frame;
    while (callee->Inline && callee->StackId <= 1)
        callee = &CCallStack::GetFrame(callee->StackId, int(callee->Index) + 1);
    // A tail-call frame is named after the innermost body at its jump, which
    // may be an inlined one: the call entered the function that body lies in.
    const ELF_SYM_HANDLE entered = callee->TailCall ? ElfApi::GetFuncAtAddr(U32(callee->LookupPC), true) : callee->Func;
    // An exception or trap entered a frame that no call site describes.
    if (callee->StackId > 1 || !entered || callee->RetAddrState != FRAME_VALUE_VALID || callee->CallerInterrupted)
        return false;
    // Evaluated in the function the call lies in, not in an inlined body
    // there: its frame base and CFA are the function's.
    const CCallFrame *caller = &CCallStack::GetFrame(callee->StackId, int(callee->Index) + 1);
    while (caller->Inline && caller->StackId <= 1)
        caller = &CCallStack::GetFrame(caller->StackId, int(caller->Index) + 1);
    if (caller->StackId > 1 || !caller->IsPCValid() || !caller->IsSPValid())
        return false;
    ELF_SYM_LOC argument {}, target {};
    // A function entered by a tail call: the jump's call site says what it passed.
    const U64 returned = caller->TailCall ? caller->TailCallReturn() : callee->RetAddr;
    const U32 returnAddr = U32(returned) & ~1u;   // a Thumb return address without its mode bit
    if (!ElfApi::GetCallSiteArg(returnAddr, entered, reg, &argument, &target))
        return false;
    FrameLocTarget in(*caller);
    if (target.kind != SYM_LOC_NONE) {
        // An indirect call: what the caller called must be this function.
        const ELF_SYM_LOC called = ELF_EvalLocExpr(target, in);
        if (called.kind != SYM_LOC_CONST || (U32(called.value) & ~1u) != (ElfApi::GetSymAddrRange(entered).Start & ~1u))
            return false;
    }
    const ELF_SYM_LOC got = ELF_EvalLocExpr(argument, in);
    if (got.kind != SYM_LOC_CONST)
        return false;
    *value = got.value;
    return true;
}

bool IsRegRule(const ELF_SYM_LOC &rule, U32 reg)
{
    return (rule.kind == SYM_LOC_REG || rule.kind == SYM_LOC_REG_OFF) && rule.reg == reg;
}

// Applies the offset of a "register + n" location to what its register resolved to.
ELF_SYM_LOC AddOffset(ELF_SYM_LOC r, I32 n)
{
    switch (r.kind) {
    case SYM_LOC_CONST: r.value += U64(I64(n)); break;
    case SYM_LOC_MEM: r.kind = SYM_LOC_MEM_OFF; r.offset = n; break;
    case SYM_LOC_REG: r.kind = SYM_LOC_REG_OFF; r.offset = n; break;
    case SYM_LOC_MEM_OFF:
    case SYM_LOC_REG_OFF:
    case SYM_LOC_DEREF_OFF:
        r.offset += n;
        break;
    default: break;
    }
    return r;
}

U64 RangeEnd(const CAddrRange &r)
{
    const U64 end = U64(r.Start) + r.Size;
    return end > 0xFFFFFFFFull ? ~0ull : end;
}

} // namespace

CCallFrame::CCallFrame()
{
    NumRegs = Core::RegSets().numRegs;
    RAColumn = Info().RAIndex;
}

CCallFrame::CCallFrame(U32 stackId, U32 index) : CCallFrame()
{
    StackId = stackId;
    Index = index;
}

CCallFrame CCallFrame::Empty()
{
    CCallFrame f;
    f.NumRegs = 0;
    f.RAColumn = 0;
    return f;
}

bool CCallFrame::HasRegSet() const { return Core::GetRegSet(int(StackId), int(Index)) != nullptr; }

U64 CCallFrame::GetRegValue(U32 reg) const
{
    const CORE_REGSET *set = Core::GetRegSet(int(StackId), int(Index));
    if (!set || reg >= set->NumRegs)
        return 0;
    U64 v = 0;
    std::memcpy(&v, set->pValues + size_t(reg) * set->ValueSize, set->ValueSize < 8 ? set->ValueSize : 8);
    return v;
}

U8 CCallFrame::GetRegStatus(U32 reg) const
{
    const CORE_REGSET *set = Core::GetRegSet(int(StackId), int(Index));
    return set && reg < set->NumRegs ? set->pStatus[reg] : U8(FRAME_VALUE_FAILED);
}

int CCallFrame::SetReg(U32 reg, U64 value, U8 status) const
{
    return Core::SetRegValue(int(StackId), int(Index), reg, reinterpret_cast<const U8 *>(&value), status);
}

U64 CCallFrame::PC() const { return GetRegValue(Info().PCIndex); }
U64 CCallFrame::SP() const { return GetRegValue(Info().SPIndex); }
bool CCallFrame::IsPCValid() const { return IsRegValid(Info().PCIndex); }
bool CCallFrame::IsSPValid() const { return IsRegValid(Info().SPIndex); }

// The function that holds an inlined body: the nearest enclosing subprogram or inlined body.
static ELF_SYM_HANDLE CallerOfInline(ELF_SYM_HANDLE inlined)
{
    return ElfApi::GetEnclosingFuncOrInline(inlined);
}

void CCallFrame::InitFunc()
{
    if (TailCall) {
        // Named as gdb names it: by the innermost function at its jump, which is no call of an inlined body.
        Func = ElfApi::GetFuncAtAddr(U32(LookupPC), false);
        Inline = 0;
    } else {
        Func = IsPCValid() ? ShownFrame::FuncAt(PC(), InlineDepth) : 0;
        Inline = Func && ElfApi::GetSymType(Func) == kInlinedSubroutine;
    }
    const CAddrRange r = Func ? ElfApi::GetSymAddrRange(Func) : CAddrRange();
    Core::SetRegSetFuncRange(int(StackId), int(Index), r.Start, RangeEnd(r));
}

void CCallFrame::ComputeRules()
{
    CORE_REGSET *set = Core::GetRegSet(int(StackId), int(Index));
    if (!set)
        return;
    ELF_SYM_LOC *rules = static_cast<ELF_SYM_LOC *>(set->pRules);
    const size_t rulesBytes = size_t(set->NumRegs) * sizeof(ELF_SYM_LOC);
    std::memset(rules, 0, rulesBytes);
    Special = 0;
    CallerInterrupted = 0;
    RAColumn = Info().RAIndex;
    if (Inline || TailCall) {
        // An inlined body shares every register with the function it sits in,
        // a tail-call frame with its caller.
        for (U32 r = 0; r < set->NumRegs; ++r) {
            rules[r].kind = SYM_LOC_REG;
            rules[r].reg = ELF_REG_SAME_VALUE;
        }
        return;
    }
    if (!IsPCValid())
        return;
    // The call-frame information first, so that a plugin that supplies a
    // frame's rules can keep what it says (where a trap handler saved the
    // registers of the code it interrupted).
    (void)ElfApi::GetCallerRegLocs(U32(PC()), int(set->NumRegs), rules);   // 0: no rule covers the PC
    // The call-frame information gives the CFA as the caller's stack pointer;
    // the CFA column holds the same rule so that both cores find it there.
    if (Info().CFAIndex < set->NumRegs && Info().SPIndex < set->NumRegs)
        rules[Info().CFAIndex] = rules[Info().SPIndex];
    const CORE_PLUGIN_API &api = Core::PluginApi();
    if (!api.pfGetUnwindRules) {
        // Without the entry every frame counts as plugin-unwound, with no rules.
        std::memset(rules, 0, rulesBytes);
        Special = 1;
        RAColumn = 0;
        return;
    }
    CORE_UNWIND_REQUEST request {Info().RAIndex, set->NumRegs, CORE_UNWIND_CFI_RULES, rules};
    if (api.pfGetUnwindRules(set, &request) != 0)
        return;
    Special = 1;
    RAColumn = request.RAColumn;
    CallerInterrupted = (request.Flags & CORE_UNWIND_CALLER_INTERRUPTED) ? 1 : 0;
}

ELF_SYM_LOC CCallFrame::GetRule(U32 reg) const
{
    const CORE_REGSET *set = Core::GetRegSet(int(StackId), int(Index));
    if (!set || reg >= set->NumRegs)
        return ELF_SYM_LOC {};
    return static_cast<const ELF_SYM_LOC *>(set->pRules)[reg];
}

void CCallFrame::EvalFrameBaseLoc()
{
    // A tail-call frame's own frame is gone: its locals have no base (gdb has none either).
    if (TailCall)
        FrameBaseLoc = ELF_SYM_LOC {};
    if (!IsPCValid() || TailCall)
        return;
    const U32 pc = U32(PC());
    const ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(pc, true);
    if (!func)
        return;
    const ELF_SYM_LOC described = ElfApi::GetSymLoc(func, pc);
    ELF_SYM_LOC loc = EvalDataLoc(described);
    // An expression's memory result is the frame base itself, not a place that holds it.
    if (described.kind == SYM_LOC_EXPR && loc.kind == SYM_LOC_MEM)
        loc = ConstOf(loc.address);
    const U32 spSize = Info().SPSize ? Info().SPSize : 4;
    if ((loc.kind == SYM_LOC_MEM || loc.kind == SYM_LOC_MEM_OFF) && loc.address % spSize != 0) {
        LogDebug(QStringLiteral("function base pointer memory location not word-aligned. Function @ 0x%1 BP @ 0x%2")
                     .arg(ElfApi::GetSymAddr(func), 0, 16)
                     .arg(loc.address, 0, 16));
        loc.address -= loc.address % spSize;
    }
    FrameBaseLoc = loc;
}

void CCallFrame::EvalFrameBase(U64 fallbackSP)
{
    EvalFrameBaseLoc();
    CDevice *dev = DEVEVENT_GetDevice();
    const U32 resumes = dev ? dev->GetResumeCount() : 0;
    U64 value = 0;
    const U32 spSize = Info().SPSize && Info().SPSize <= 8 ? Info().SPSize : 4;
    if (ElfApi::IsValidSymLoc(FrameBaseLoc)
        && CDeviceDataProvider::_GetSingleton()->ReadLocSync(FrameBaseLoc, spSize, reinterpret_cast<U8 *>(&value)) == 0) {
        BP = value + U64(ValueOffset(FrameBaseLoc));
    } else {
        // Func is found only after the frame base (InitFunc): the function is
        // the one at the PC. Code no function covers (start-up code, the
        // reset vector, an erased PC) has no frame base to read: SP is the
        // ordinary answer there, not worth a warning.
        const ELF_SYM_HANDLE func = IsPCValid() ? ElfApi::GetFuncAtAddr(U32(PC()), true) : 0;
        const QString text = QStringLiteral("Invalid BP data location for function %1. Falling back to SP");
        // A target that ran again (the user stepped on, and it may have
        // halted again since) refuses the read: the frame is outdated, not wrong.
        if (func && dev && dev->IsHalted() && dev->GetResumeCount() == resumes)
            LogWarning(text.arg(ElfApi::GetSymName(func)));
        else
            LogDebug(text.arg(QStringLiteral("<none> at PC 0x") + QString::number(PC(), 16)));
        BP = fallbackSP;
    }
    BPState = FRAME_VALUE_VALID;
}

ELF_SYM_LOC CCallFrame::EvalDataLoc(const ELF_SYM_LOC &loc) const
{
    ELF_SYM_LOC r = loc;
    switch (loc.kind) {
    case SYM_LOC_MEM_BP_OFF:
        if (BPState == FRAME_VALUE_VALID)
            r = MemAt(BP + U64(I64(loc.offset)));
        break;
    case SYM_LOC_MEM_SP_OFF:
        if (IsSPValid())
            r = MemAt(SP() + U64(I64(loc.offset)));
        break;
    case SYM_LOC_MEM_CFA_OFF:
        if (CFAState == FRAME_VALUE_VALID)
            r = MemAt(CFA + U64(I64(loc.offset)));
        break;
    case SYM_LOC_SP_OFF:
        if (IsSPValid())
            r = ConstOf(SP() + U64(I64(loc.offset)));
        break;
    case SYM_LOC_BP_OFF:
        if (BPState == FRAME_VALUE_VALID)
            r = ConstOf(BP + U64(I64(loc.offset)));
        break;
    case SYM_LOC_CFA_OFF:
        if (CFAState == FRAME_VALUE_VALID)
            r = ConstOf(CFA + U64(I64(loc.offset)));
        break;
    case SYM_LOC_REG:
    case SYM_LOC_REG_OFF:
        r = EvalRegLoc(loc);
        break;
    case SYM_LOC_DEREF_OFF:
        r = EvalIndirect(loc);
        break;
    case SYM_LOC_ENTRY_VALUE: {
        // The caller's register now is the value on entry only when nothing
        // changed it since, which the call-frame rules cannot tell (they
        // describe callee-saved registers only): the call site's argument
        // value is read instead. As a location it is memory at that value; a
        // closing DW_OP_stack_value makes it the value.
        U64 value = 0;
        r = loc.reg != ELF_REG_UNDEFINED && EntryValueOf(*this, loc.reg, &value) ? MemAt(value) : ELF_SYM_LOC {};
        break;
    }
    case SYM_LOC_EXPR: {
        // A register result goes through the frame's unwinding as DW_OP_regN does.
        FrameLocTarget target(*this);
        const ELF_SYM_LOC got = ELF_EvalLocExpr(loc, target);
        r = got.kind == SYM_LOC_REG ? EvalRegLoc(got) : got;
        break;
    }
    case SYM_LOC_STACK_VALUE: {
        const ELF_SYM_LOC inner = EvalInner(loc.inner);
        if (inner.kind != SYM_LOC_NONE || loc.inner.kind == SYM_LOC_NONE)
            r = ConstOf(inner.address);
        // A value on entry this frame's caller does not give is unavailable:
        // kept as it is, a window that evaluates it again in another frame
        // would show that frame's.
        else if (loc.inner.kind == SYM_LOC_ENTRY_VALUE)
            r = ELF_SYM_LOC {};
        break;
    }
    default:
        break;
    }
    if (loc.kind != SYM_LOC_NONE && r.kind == SYM_LOC_NONE)
        LogDebug(QStringLiteral("Failed to evaluate register data location: %1")
                     .arg(QString::fromLatin1(ELF_GetSymLocText(loc))));
    return r;
}

ELF_SYM_LOC CCallFrame::EvalInner(const ELF_SYM_LOC_BASE &inner) const
{
    ELF_SYM_LOC loc {};
    loc.kind = inner.kind;
    loc.address = inner.address;
    loc.reg = inner.reg;
    loc.offset = inner.offset;
    return EvalDataLoc(loc);
}

// A register as this frame sees it: where the callee below it left the value.
ELF_SYM_LOC CCallFrame::EvalRegLoc(const ELF_SYM_LOC &loc) const
{
    if (Index == 0 && TaskContext::IsTaskShown()) {
        // A task's saved context is not in the CPU: its registers are the
        // set's values, and one the RTOS did not save is unknown.
        if (loc.reg >= NumRegs || !IsRegValid(loc.reg))
            return ELF_SYM_LOC {};
        ELF_SYM_LOC c {};
        c.kind = SYM_LOC_CONST;
        c.value = GetRegValue(loc.reg) + U64(I64(ValueOffset(loc)));
        return c;
    }
    if (Index == 0 || Index == ~0u)
        return loc;   // the innermost frame: the register itself
    const CCallFrame &below = CCallStack::GetFrame(StackId, int(Index) - 1);
    if (below.StackId > 1 || !below.IsPCValid() || !below.IsSPValid())
        return loc;
    // A call overwrote the link register: the callee's value is no longer this frame's.
    if (loc.reg == Info().LRIndex && !below.Special && !below.Inline)
        return ELF_SYM_LOC {};
    ELF_SYM_LOC rule = below.GetRule(loc.reg);
    if (rule.kind == SYM_LOC_NONE) {
        rule.kind = SYM_LOC_REG;
        rule.reg = ELF_REG_SAME_VALUE;
    }
    if (IsRegRule(rule, ELF_REG_SAME_VALUE))
        return below.EvalDataLoc(loc);
    if (IsRegRule(rule, ELF_REG_UNDEFINED))
        return ELF_SYM_LOC {};
    const ELF_SYM_LOC res = below.EvalDataLoc(rule);
    return loc.kind == SYM_LOC_REG_OFF ? AddOffset(res, loc.offset) : res;
}

// [register] + n: the pointer is read now through the data provider.
ELF_SYM_LOC CCallFrame::EvalIndirect(const ELF_SYM_LOC &loc) const
{
    const ELF_SYM_LOC inner = EvalInner(loc.inner);
    if (!ElfApi::IsValidSymLoc(inner))
        return loc;
    const U32 size = Info().DataWordSize && Info().DataWordSize <= 8 ? Info().DataWordSize : 4;
    U64 pointer = 0;
    if (CDeviceDataProvider::_GetSingleton()->ReadLocSync(inner, size, reinterpret_cast<U8 *>(&pointer)) != 0)
        return loc;
    ELF_SYM_LOC r {};
    r.kind = SYM_LOC_MEM_OFF;
    r.address = U32(pointer + U64(ValueOffset(inner)));
    r.offset = loc.offset;
    return r;
}

CCallFrame CCallFrame::MakeCallerFrame()
{
    if (Inline) {
        CCallFrame out;
        MakeInlineCallerFrame(&out);
        return out;
    }
    if (TailCall) {
        // The next function of the chain out, else the caller its first function was called by.
        if (!IsSPValid() || RetAddrState != FRAME_VALUE_VALID)
            return CCallFrame();
        return OuterTailCalls.isEmpty() ? MakeReturnFrame(SP()) : MakeTailCallFrame(OuterTailCalls, SP());
    }
    if (CFAState != FRAME_VALUE_VALID)
        return CCallFrame();
    if (RetAddrState != FRAME_VALUE_VALID)
        return MakeEntryFrame();
    // Functions that jumped on to this one as their last act lie between it
    // and its caller where the call sites leave no doubt.
    if (!CallerInterrupted && RetAddr <= 0xFFFFFFFFull) {
        const ELF_SYM_HANDLE func = IsPCValid() ? ElfApi::GetFuncAtAddr(U32(SymLookupPC()), true) : 0;
        const QList<U32> chain = func ? ElfApi::GetTailCallChain(U32(RetAddr) & ~1u, func) : QList<U32>();
        if (!chain.isEmpty())
            return MakeTailCallFrame(chain, CFA);
    }
    return MakeReturnFrame(CFA);
}

CCallFrame CCallFrame::MakeReturnFrame(U64 sp) const
{
    // A caller goes on after its call, which the call site is; interrupted code at the very return address.
    U64 site = RetAddr;
    if (!CallerInterrupted && Core::FindPrevInstStart(RetAddr, &site) != 0)
        site = RetAddr;
    CCallFrame caller(1, Index + 1);
    CORE_REGSET *set = Core::GetRegSet(1, int(Index) + 1);
    if (!set)
        return caller;
    // The set may hold a frame of an earlier unwind.
    Core::ClearRegSet(set);
    caller.SetReg(Info().SPIndex, sp, FRAME_VALUE_VALID);
    caller.SetReg(Info().PCIndex, site, FRAME_VALUE_VALID);
    caller.LookupPC = RetAddr && !CallerInterrupted ? RetAddr - 1 : 0;
    caller.InitFunc();
    return caller;
}

CCallFrame CCallFrame::MakeTailCallFrame(const QList<U32> &chain, U64 sp) const
{
    CCallFrame frame(1, Index + 1);
    CORE_REGSET *set = Core::GetRegSet(1, int(Index) + 1);
    if (!set)
        return frame;
    Core::ClearRegSet(set);
    const U64 jumpReturn = chain.first();
    // Its PC is its jump, as a caller's is its call.
    U64 site = jumpReturn;
    if (Core::FindPrevInstStart(jumpReturn, &site) != 0)
        site = jumpReturn;
    frame.TailCall = 1;
    frame.OuterTailCalls = chain.mid(1);
    frame.LookupPC = jumpReturn - 1;
    frame.RetAddr = RetAddr;
    frame.RetAddrState = FRAME_VALUE_VALID;
    frame.SetReg(Info().SPIndex, sp, FRAME_VALUE_VALID);
    frame.SetReg(Info().PCIndex, site, FRAME_VALUE_VALID);
    frame.InitFunc();
    return frame;
}

// A return address outside the program ends the stack, unless the core
// plugin supplies the rules of a frame there: a Cortex-M handler returns to
// an EXC_RETURN value, which stands for the frame the core stacked when it
// took the exception, and beyond it lies the code the exception interrupted.
CCallFrame CCallFrame::MakeEntryFrame()
{
    if (RetAddrState != FRAME_VALUE_FAILED || RetAddr > 0xFFFFFFFFull || !Core::PluginApi().pfGetUnwindRules)
        return CCallFrame();
    CORE_REGSET *set = Core::GetRegSet(1, int(Index) + 1);
    if (!set)
        return CCallFrame();
    CCallFrame entry(1, Index + 1);
    Core::ClearRegSet(set);
    entry.SetReg(Info().SPIndex, CFA, FRAME_VALUE_VALID);
    entry.SetReg(Info().PCIndex, RetAddr, FRAME_VALUE_VALID);
    entry.InitFunc();
    entry.ComputeRules();
    return entry.Special ? entry : CCallFrame();
}

void CCallFrame::MakeInlineCallerFrame(CCallFrame *out)
{
    InitFunc();
    const CORE_REGSET *mine = Core::GetRegSet(int(StackId), int(Index));
    const U64 end = mine ? mine->FuncEnd : 0;
    CFA = SP();
    CFAState = IsSPValid() ? FRAME_VALUE_VALID : FRAME_VALUE_FAILED;
    FrameSize = 0;
    const ELF_SYM_HANDLE outerFunc = Func ? CallerOfInline(Func) : 0;
    // Where the body returns to: the end of its piece that holds the PC (a
    // body may lie in several pieces with the caller's code between them),
    // past any other inlined body that follows it directly.
    U64 ret = Func && IsPCValid() ? RangeEnd(ElfApi::GetSymAddrRangeAt(Func, U32(PC()))) : end;
    for (int hop = 0; hop < kMaxInlineHops && ret <= 0xFFFFFFFFull; ++hop) {
        const ELF_SYM_HANDLE f = ElfApi::GetFuncAtAddr(U32(ret), false);
        if (!f || f == outerFunc || ElfApi::GetSymType(f) != kInlinedSubroutine)
            break;
        ret = RangeEnd(ElfApi::GetSymAddrRangeAt(f, U32(ret)));
    }
    RetAddr = ret;
    RetAddrState = FRAME_VALUE_VALID;
    *out = CCallFrame(1, Index + 1);
    CORE_REGSET *set = Core::GetRegSet(1, int(Index) + 1);
    if (!set)
        return;
    Core::ClearRegSet(set);
    // The caller is unwound at the same PC: its call-frame rules and its
    // locals' locations are those of the code that actually runs there (the
    // first address of the call line may lie in other code, with other rules).
    out->InlineDepth = InlineDepth + 1;
    out->LookupPC = LookupPC;
    out->BP = BP;
    out->BPState = BPState;
    out->SetReg(Info().PCIndex, PC(), IsPCValid() ? FRAME_VALUE_VALID : FRAME_VALUE_FAILED);
    out->SetReg(Info().SPIndex, CFA, CFAState);
    out->InitFunc();
}

QString CCallFrame::GetRetAddrLocText() const
{
    if (Inline)
        return QStringLiteral("<inline>");
    // It returns where its callee returns: the callee's return address is its own.
    if (TailCall && Index > 0 && StackId <= 1)
        return CCallStack::GetFrame(StackId, int(Index) - 1).GetRetAddrLocText();
    return QString::fromLatin1(ELF_GetSymLocText(EvalDataLoc(GetRule(RAColumn))));
}

ELF_SYM_HANDLE ShownFrame::FuncAt(U64 pc, U32 inlineDepth)
{
    ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(U32(pc), false);
    for (U32 d = 0; d < inlineDepth && func; ++d)
        func = ElfApi::GetSymType(func) == kInlinedSubroutine ? CallerOfInline(func) : 0;
    return func;
}

CSrcLoc ShownFrame::SrcLocAt(U64 pc, U32 inlineDepth)
{
    // Shown out of inline expansions that start at the PC: at the call of
    // the one the frame's function enters there.
    const ELF_SYM_HANDLE entered = inlineDepth > 0 ? FuncAt(pc, inlineDepth - 1) : 0;
    return entered && ElfApi::GetSymType(entered) == kInlinedSubroutine ? ElfApi::GetSymCallSrcLoc(entered)
                                                                         : ElfApi::GetPcSrcLoc(U32(pc));
}

CSrcLoc CCallFrame::GetSrcLoc(const CCallFrame *callee) const
{
    if (callee && callee->Inline && callee->Func && callee->StackId == StackId && callee->Index + 1 == Index)
        return ElfApi::GetSymCallSrcLoc(callee->Func);
    // The innermost frame of a stop shown at an inlined call.
    if (!callee && Index == 0 && InlineDepth > 0 && IsPCValid())
        return ShownFrame::SrcLocAt(PC(), InlineDepth);
    // A caller's line is that of its call: the row return address - 1 lies
    // in, not one of other code the optimiser moved to the call's address.
    return ElfApi::GetPcSrcLoc(U32(SymLookupPC()));
}

QString CCallFrame::GetFuncText() const
{
    if (Special) {
        char text[32] = {};
        CORE_REGSET *set = Core::GetRegSet(int(StackId), int(Index));
        const CORE_PLUGIN_API &api = Core::PluginApi();
        if (set && api.pfGetFrameName && api.pfGetFrameName(set, text, sizeof text) == 0 && text[0])
            return QString::fromLatin1(text, int(strnlen(text, sizeof text)));
        // A plugin-unwound frame the plugin does not name (a trap handler) is a function of the program.
    }
    if (Func)
        return ElfApi::GetSymName(Func);
    // Code without debug information (start-up code in assembly) by its
    // symbol-table name, as gdb shows it.
    if (const ELF_SYM_HANDLE sym = IsPCValid() ? ElfApi::GetCodeSymBefore(U32(PC())) : 0)
        return ElfApi::GetSymName(sym);
    return QStringLiteral("@ ") + Util::FormatHex(PC(), 8, false, true);
}
