// The call stack unwinder: frame values requested one at a time through the data provider.
#include "core/CallStack.h"

#include "core/TaskContext.h"

#include "core/CallStack_p.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "device/RegCache.h"

#include <cstring>

namespace {

using CallStackInternals::Info;
using CallStackInternals::ValueOffset;

U32 SizeOr4(U32 size) { return size && size <= 8 ? size : 4; }

bool SameLoc(const ELF_SYM_LOC &a, const ELF_SYM_LOC &b) { return a.kind == b.kind && !(a != b); }

const CCallFrame &EmptyFrame()
{
    static const CCallFrame empty = CCallFrame::Empty();
    return empty;
}

} // namespace

CCallStack *CCallStack::_GetSingleton()
{
    static CCallStack *primary = new CCallStack(0);
    return primary;
}

CCallStack::CCallStack(U32 stackId) : m_stackId(stackId)
{
    qRegisterMetaType<CCallFrame>("CCallFrame");
    if (stackId == 0)
        m_working = new CCallStack(1);
}

CCallStack::~CCallStack()
{
    delete m_working;
}

const CCallFrame &CCallStack::GetFrame(U32 stackId, int index)
{
    const CCallStack *primary = _GetSingleton();
    const CCallStack *s = stackId == 1 ? primary->m_working : primary;
    return s->Frame(index);
}

const CCallFrame &CCallStack::Frame(int index) const
{
    return index >= 0 && index < m_frames.size() ? m_frames[index] : EmptyFrame();
}

const CCallFrame &CCallStack::GetLastFrame() const
{
    return m_frames.isEmpty() ? EmptyFrame() : m_frames.last();
}

int CCallStack::FindFrameOfFunc(ELF_SYM_HANDLE func) const
{
    for (int i = 0; i < m_frames.size(); ++i)
        if (m_frames[i].Func == func)
            return i;
    return -1;
}

bool CCallStack::IsCallSite(U64 addr) const
{
    for (int i = 1; i < m_frames.size(); ++i)
        if (m_frames[i].PC() == addr)
            return true;
    return false;
}

bool CCallStack::IsSrcLocOnStack(const CSrcLoc &loc) const
{
    for (int i = 1; i < m_frames.size(); ++i)
        for (const CSrcLoc &at : ElfApi::GetSrcLocsAtAddr(U32(m_frames[i].PC())))
            if (at.File == loc.File && at.Line == loc.Line)
                return true;
    return false;
}

bool CCallStack::MayUnwindFurther() const
{
    const CCallStack *w = m_working ? m_working : this;
    return !m_gate || m_gate() || (!w->m_frames.isEmpty() && w->m_frames.last().TailCall);
}

bool CCallStack::IsUnwinding() const
{
    const CCallStack *w = m_working ? m_working : this;
    return w->m_requestState != REQ_NONE;
}

void CCallStack::ClearFrames()
{
    m_frames.clear();
    m_selected = 0;
    m_requestState = REQ_NONE;
    m_pendingLoc = ELF_SYM_LOC {};
}

void CCallStack::InitFromContext(const CORE_REGSET *context)
{
    CORE_REGSET *ctx = const_cast<CORE_REGSET *>(context);
    if (!ctx) {
        ctx = Core::ContextRegSet();
        if (!ctx)
            return;
        Core::ClearRegSet(ctx);
        Core::ReadRegSetFromDevice(ctx->NumRegs, ctx->NumRegs * ctx->ValueSize, ctx->pValues, ctx->pStatus);
        // The PC as the engine uses it everywhere: aligned to the instruction alignment.
        if (Info().PCIndex < ctx->NumRegs) {
            U64 *pc = reinterpret_cast<U64 *>(ctx->pValues + size_t(Info().PCIndex) * ctx->ValueSize);
            *pc = Core::AlignInst(*pc);
        }
    }
    CORE_REGSET *dst = Core::GetRegSet(int(m_stackId), 0);
    if (!dst || Core::CopyRegSets(1, dst, ctx) != 0)
        return;
    if (m_frames.isEmpty())
        m_frames.append(CCallFrame(m_stackId, 0));
    CCallFrame &top = m_frames.first();
    top.EvalFrameBase(top.SP());
}

void CCallStack::StartUnwind()
{
    if (!m_working)
        return;
    CDevice *dev = DEVEVENT_GetDevice();
    if (!dev || !dev->IsHalted())
        return;
    m_stoppedAtGate = false;
    // A task's context, once loaded as frame 0, stays until the CPU's is shown again.
    if (!TaskContext::IsTaskShown())
        InitFromContext(nullptr);
    m_unwindContext = TaskContext::ShownTaskId();
    CORE_REGSET *src = Core::GetRegSet(0, 0);
    CORE_REGSET *dst = Core::GetRegSet(1, 0);
    if (!src || !dst)
        return;
    Core::CopyRegSets(1, dst, src);
    CCallStack &w = *m_working;
    w.ClearFrames();
    w.m_frames.append(CCallFrame(1, 0));
    CCallFrame &top = w.m_frames.last();
    // A stop shown at an inlined call has the caller as its innermost frame;
    // a task's saved context is no stop.
    top.InlineDepth = TaskContext::IsTaskShown() ? 0 : dev->GetInlineSkip();
    Prefetch(*dev, top);
    top.EvalFrameBase(top.SP());
    top.InitFunc();
}

void CCallStack::Prefetch(CDevice &dev, const CCallFrame &top)
{
    // The CPU registers were just read: the data provider answers frame 0's
    // register reads from them instead of reading each again. A task's saved
    // registers are not the CPU's: frame 0 resolves them from its set.
    for (U32 i = 0; i < top.NumRegs && !TaskContext::IsTaskShown(); ++i) {
        const int idx = dev.MapRegIndex(i);
        if (idx >= 0 && top.IsRegValid(i) && REGCACHE_GetReg(U32(idx), nullptr) == CACHE_UNKNOWN)
            REGCACHE_SetReg(U32(idx), top.GetRegValue(i), CACHE_VALID);
    }
    // Callers' frames lie above the stack pointer: one read brings the first
    // of them, instead of one round trip to the device per saved value.
    // Bytes past the end of memory are read one by one and marked failed.
    if (!top.IsSPValid())
        return;
    const U64 start = top.SP() & ~U64(7);
    const U64 end = std::min<U64>(start + kPrefetchBytes, 0x100000000ull);
    if (start < end)
        (void)CDeviceDataProvider::_GetSingleton()->RequestMem(m_working, U32(start), U32(end - start), 0, AW_DEFAULT,
                                                              MEM_FLAG_ITEM_RETRY);   // answered into the cache
}

void CCallStack::UnwindNextFrame()
{
    CCallStack &w = m_working ? *m_working : *this;
    const int n = w.m_frames.size();
    // Nothing to go on: an unwind dropped when the target resumed.
    if (n == 0)
        return;
    // The register sets of a row bound the depth.
    if (n >= int(Core::RegSets().numSets)) {
        _GetSingleton()->OnUnwindComplete();
        return;
    }
    CCallFrame &last = w.m_frames.last();
    last.InitFunc();
    last.ComputeRules();
    last.EvalFrameBaseLoc();
    last.BP = last.CFA = ~0ull;
    last.BPState = last.CFAState = FRAME_VALUE_UNKNOWN;
    // A tail-call frame's return address is its callee's, known when it was made.
    if (!last.TailCall) {
        last.RetAddr = ~0ull;
        last.RetAddrState = FRAME_VALUE_UNKNOWN;
    }
    last.FrameSize = 0;
    const int r = w.EvalNextValue();
    if (r != 1)
        w.FrameSettled(r);
}

int CCallStack::RequestValue(const ELF_SYM_LOC &loc, REQUEST_STATE state, U32 size)
{
    m_pendingLoc = loc;
    m_requestState = state;
    const int rc = CDeviceDataProvider::_GetSingleton()->RequestLoc(this, loc, size);
    // Answered at once: the slot has run and taken the unwind further.
    if (rc == CDeviceDataProvider::DP_ANSWERED || rc == CDeviceDataProvider::DP_PENDING)
        return 1;
    OnDeviceReadLocDone(loc, 0, nullptr);
    return 1;
}

int CCallStack::EvalNextValue()
{
    CCallFrame &f = m_frames.last();
    if (f.BPState == FRAME_VALUE_UNKNOWN) {
        if (ElfApi::IsValidSymLoc(f.FrameBaseLoc))
            return RequestValue(f.FrameBaseLoc, REQ_FRAME_BASE, SizeOr4(Info().SPSize));
        f.BP = ~0ull;
        f.BPState = FRAME_VALUE_FAILED;
    }
    if (f.Inline || f.TailCall)
        return 0;
    if (f.CFAState == FRAME_VALUE_UNKNOWN) {
        const ELF_SYM_LOC loc = f.EvalDataLoc(f.GetRule(Info().CFAIndex));
        if (!ElfApi::IsValidSymLoc(loc)) {
            f.CFA = f.SP();
            f.CFAState = FRAME_VALUE_FAILED;
            f.FrameSize = 0;
            return -1;
        }
        return RequestValue(loc, REQ_CFA, SizeOr4(Info().SPSize));
    }
    if (f.RetAddrState == FRAME_VALUE_UNKNOWN) {
        const ELF_SYM_LOC loc = f.EvalDataLoc(f.GetRule(f.RAColumn));
        if (!ElfApi::IsValidSymLoc(loc)) {
            f.RetAddr = ~0ull;
            f.RetAddrState = FRAME_VALUE_FAILED;
            return -1;
        }
        return RequestValue(loc, REQ_RET_ADDR, SizeOr4(Info().PCSize));
    }
    return 0;
}

void CCallStack::StoreFrameValue(CCallFrame &f, const U8 *data, U32 nBytes)
{
    U64 raw = 0;
    if (data && nBytes)
        std::memcpy(&raw, data, nBytes < 8 ? nBytes : 8);
    const U64 value = raw + U64(ValueOffset(m_pendingLoc));
    const REQUEST_STATE state = m_requestState;
    m_pendingLoc = ELF_SYM_LOC {};
    m_requestState = REQ_NONE;
    switch (state) {
    case REQ_FRAME_BASE:
        f.BP = nBytes ? value : ~0ull;
        f.BPState = nBytes ? FRAME_VALUE_VALID : FRAME_VALUE_FAILED;
        break;
    case REQ_CFA: {
        f.CFA = nBytes ? value : f.SP();
        f.CFAState = nBytes ? FRAME_VALUE_VALID : FRAME_VALUE_FAILED;
        const I64 size = I64(f.CFA) - I64(f.SP());
        f.FrameSize = nBytes && size >= 0 && size <= 100000 ? U32(size) : 0;
        break;
    }
    case REQ_RET_ADDR: {
        const U64 ra = nBytes ? value : ~0ull;
        // A return address outside the program cannot be a caller: the stack ends there.
        const bool inProgram = ra <= 0xFFFFFFFFull && ElfApi::GetProgramData(CAddrRange(U32(ra), 1)) != nullptr;
        f.RetAddr = inProgram ? Core::AlignInst(ra) : ra;
        f.RetAddrState = inProgram ? FRAME_VALUE_VALID : FRAME_VALUE_FAILED;
        CDevice *dev = DEVEVENT_GetDevice();
        // The frame returns with its CFA as SP; a deeper call of the same
        // function returns to the same address with less.
        if (inProgram && f.Index == 0 && dev)
            (void)dev->SetReturnAddress(f.RetAddr, f.PC(), f.CFAState == FRAME_VALUE_VALID ? f.CFA : 0);
        break;
    }
    default:
        break;
    }
}

void CCallStack::OnDeviceReadLocDone(const ELF_SYM_LOC &loc, U32 nBytes, const U8 *data)
{
    if (m_stackId != 1 || m_frames.isEmpty() || m_requestState == REQ_NONE || !SameLoc(loc, m_pendingLoc))
        return;
    StoreFrameValue(m_frames.last(), data, nBytes);
    const int r = EvalNextValue();
    if (r != 1)
        FrameSettled(r);
}

void CCallStack::OnDeviceReadLocFailed(const ELF_SYM_LOC &loc, U32)
{
    OnDeviceReadLocDone(loc, 0, nullptr);
}

void CCallStack::FrameSettled(int result)
{
    if (result == 0)
        result = AppendCallerFrame();
    if (result == 0)
        _GetSingleton()->OnUnwindNextFrameDone();
    else
        _GetSingleton()->OnUnwindComplete();
}

int CCallStack::AppendCallerFrame()
{
    CCallFrame &last = m_frames.last();
    CCallFrame caller = last.MakeCallerFrame();
    // An inlined body's return address (the end of its code) is known only now.
    CDevice *dev = DEVEVENT_GetDevice();
    // An inlined body ends in its own frame, at the SP it has now.
    if (last.Index == 0 && last.Inline && last.RetAddrState == FRAME_VALUE_VALID && dev)
        (void)dev->SetReturnAddress(last.RetAddr, last.PC(), last.IsSPValid() ? last.SP() : 0);
    if (!caller.HasRegSet() || !caller.IsPCValid() || caller.PC() == 0)
        return -1;
    // The plugin took the address outside the program for an entry frame: it is the return address after all.
    if (caller.Special && last.RetAddrState == FRAME_VALUE_FAILED)
        last.RetAddrState = FRAME_VALUE_VALID;
    caller.StackId = m_stackId;
    caller.Index = U32(m_frames.size());
    m_frames.append(caller);
    return 0;
}

void CCallStack::CompleteUnwind()
{
    if (!m_working)
        return;
    CCallStack &w = *m_working;
    if (m_unwindContext != TaskContext::ShownTaskId()) {
        // Started from another context (the CPU's, or another task's) than the
        // one now shown: its frames would replace the shown frame 0. The
        // switch of context starts an unwind of its own.
        w.ClearFrames();
        m_requestState = REQ_NONE;
        return;
    }
    for (int i = 0; i < w.m_frames.size(); ++i) {
        CORE_REGSET *dst = Core::GetRegSet(0, i), *src = Core::GetRegSet(1, i);
        if (dst && src)
            Core::CopyRegSets(1, dst, src);
    }
    m_frames = w.m_frames;
    m_selected = w.m_selected;
    m_requestState = REQ_NONE;
    m_pendingLoc = ELF_SYM_LOC {};
    w.m_requestState = REQ_NONE;
    w.m_pendingLoc = ELF_SYM_LOC {};
    m_maxFrameSize = 0;
    m_callSites.clear();
    for (int i = 0; i < m_frames.size(); ++i) {
        m_frames[i].StackId = 0;
        m_maxFrameSize = std::max(m_maxFrameSize, m_frames[i].FrameSize);
        if (i > 0)
            m_callSites.append(m_frames[i].PC());
    }
}

void CCallStack::AbortUnwind()
{
    if (m_working)
        m_working->ClearFrames();
}

int CCallStack::EvalFrame(int index)
{
    const CCallFrame &f = Frame(index);
    CORE_REGSET *ctx = Core::ContextRegSet();
    CDevice *dev = DEVEVENT_GetDevice();
    if (!f.HasRegSet() || !f.IsPCValid() || f.StackId > 1 || !ctx || !dev)
        return -1;
    const U32 n = std::min(ctx->NumRegs, f.NumRegs);
    ELF_SYM_LOC *locs = static_cast<ELF_SYM_LOC *>(ctx->pRules);
    for (U32 i = 0; i < n; ++i) {
        ELF_SYM_LOC reg {};
        reg.kind = SYM_LOC_REG;
        reg.reg = i;
        locs[i] = f.EvalDataLoc(reg);
    }
    return dev->ScheduleReadLocs(n, locs, U32(index)) == 0 ? 0 : -1;
}

void CCallStack::OnDeviceReadLocsDone(U32 count, const ELF_SYM_LOC *locs, const U64 *values, const U8 *status, U32 tag)
{
    if (m_stackId != 0 || int(tag) >= m_frames.size() || !values)
        return;
    const CCallFrame &f = m_frames[int(tag)];
    for (U32 i = 0; i < count && i < f.NumRegs; ++i) {
        const bool ok = !status || status[i] == 0;
        if (ok && f.IsRegValid(i))
            continue;
        const U64 v = ok ? values[i] + U64(locs ? ValueOffset(locs[i]) : 0) : ~0ull;
        f.SetReg(i, v, ok ? FRAME_VALUE_VALID : FRAME_VALUE_FAILED);
        if (i == Info().PCIndex)
            m_frames[int(tag)].InitFunc();
    }
    OnEvalFrameDone(int(tag));
}

void CCallStack::OnDeviceReadLocsFailed(U32, const ELF_SYM_LOC *, U32 tag)
{
    if (m_stackId != 0 || int(tag) >= m_frames.size())
        return;
    const CCallFrame &f = m_frames[int(tag)];
    for (U32 i = 0; i < f.NumRegs; ++i)
        f.SetReg(i, ~0ull, FRAME_VALUE_FAILED);
    OnEvalFrameDone(int(tag));
}

void CCallStack::OnEvalFrameDone(int StackIdx) { emit EvalFrameDone(StackIdx); }
void CCallStack::OnUnwindNextFrameDone() { emit UnwindNextFrameDone(); }

void CCallStack::StopAtGate()
{
    m_stoppedAtGate = true;
    OnUnwindComplete();
}

void CCallStack::ResumeGatedUnwind()
{
    if (!m_stoppedAtGate || IsUnwinding() || !MayUnwindFurther())
        return;
    const CDevice *dev = DEVEVENT_GetDevice();
    if (!dev || !dev->IsHalted())
        return;
    m_stoppedAtGate = false;
    UnwindNextFrame();
}

void CCallStack::OnUnwindComplete()
{
    CompleteUnwind();
    emit UnwindComplete();
}
