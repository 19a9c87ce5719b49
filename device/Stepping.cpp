// Instruction and source-level stepping of the device thread.
#include "device/Stepping_p.h"

#include "device/BreakpointList_p.h"
#include "device/CoreAccess.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceState_p.h"
#include "device/HaltHandler_p.h"
#include "device/RegisterAccess_p.h"
#include "device/RunControl_p.h"
#include "platform/vexlo/Vexlo.h"

#include <algorithm>

namespace {
// Status of the innermost frame's return address.
constexpr U8 kRetValid = EXEC_STATUS_VALID;
constexpr U8 kRetNotKnown = EXEC_STATUS_NOT_KNOWN;
// How far after the PC a circular sequence's exit is sought.
constexpr U32 kMaxExitBytes = 1000;
} // namespace

CStepping::CStepping(CDevice &dev) : m_dev(dev), m_ctx(std::make_unique<STEP_CONTEXT>()) {}

CStepping::~CStepping() = default;

CStepping::SrcPos CStepping::SrcAt(U64 pc)
{
    SrcPos pos;
    pos.valid = m_dev.Program()->GetSrcLocAtAddr(U32(pc), &pos.file, &pos.line);
    if (!pos.valid)
        pos.file = pos.line = 0;
    return pos;
}

bool CStepping::OnOtherLine(const SrcPos &pos, I64 file, I64 line)
{
    return pos.file != file || pos.line != line;
}

bool CStepping::IsStmt(U64 pc)
{
    return m_dev.Program()->IsStmtAtAddr(U32(pc));
}

U64 CStepping::StepThroughPrologue(U64 pc, U32 *steps)
{
    const U64 target = m_dev.Program()->SkipPrologue(U32(pc));
    if (target == pc)
        return pc;
    // The prologue runs straight to its end; anything else (a breakpoint, a
    // branch away) ends the walk where it is.
    const U64 func = FuncAt(pc);
    while (pc != target && *steps < STEP_MAX_SINGLE_STEPS) {
        U64 next = 0;
        if (StepInstBasic() != 0 || !ReadPC(&next))
            break;
        ++*steps;
        pc = next;
        if (FuncAt(pc) != func || m_dev.Bps().GetBPInfo(U32(pc)).state == BP_STATE_ON || m_dev.State().stop)
            break;
    }
    CDeviceInternals::LogDebugMsg(QStringLiteral("Stepped to the end of the prologue"));
    return pc;
}

U64 CStepping::FuncAt(U64 pc)
{
    U32 start = 0, size = 0;
    return m_dev.Program()->GetFuncAtAddr(U32(pc), &start, &size);
}

bool CStepping::FuncHasLineInfo(U64 pc)
{
    U32 start = 0, size = 0;
    if (m_dev.Program()->GetFuncAtAddr(U32(pc), &start, &size) == 0)
        return false;
    return m_dev.Program()->HasLineInfoInRange(start, U32(std::min<U64>(U64(start) + size, 0xFFFFFFFFull)));
}

bool CStepping::IsUserBPHit(U64 pc, const SrcPos &pos, I64 startFile, I64 startLine)
{
    // A breakpoint on the start line does not stop the step that leaves it.
    return m_dev.Bps().GetBPInfo(U32(pc)).state == BP_STATE_ON && OnOtherLine(pos, startFile, startLine);
}

bool CStepping::ReadPC(U64 *pc)
{
    ICoreAccess *core = m_dev.Core();
    const int idx = core->MapRegIndex(core->PCIndex());
    return idx >= 0 && m_dev.Regs().ReadReg(U32(idx), pc) == 0;
}

bool CStepping::ReadSP(U64 *sp)
{
    ICoreAccess *core = m_dev.Core();
    const int idx = core->MapRegIndex(core->SPIndex());
    return idx >= 0 && m_dev.Regs().ReadReg(U32(idx), sp) == 0;
}

U32 CStepping::GetInstSize(U64 addr)
{
    I32 length = 0;
    U64 flags = 0;
    if (m_dev.Core()->AnalyzeInst(addr, &length, &flags) != 0 || length <= 0)
        return 0;
    return U32(length);
}

U64 CStepping::AlignInst(U64 addr)
{
    const U32 align = m_dev.Core()->InstAlign();
    return align > 1 ? addr & ~U64(align - 1) : addr;
}

void CStepping::StoreExecPC(U64 pc, U64 sp, bool withSP)
{
    CDeviceState &s = m_dev.State();
    s.pc = pc;
    if (withSP)
        s.sp = sp;
    s.execStatus = EXEC_STATUS_VALID;
}

int CStepping::StepInstBasic()
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected())
        return -1;
    m_stepInfo = StepInfo();
    if (const int trap = m_dev.Halt().StepOverSemihostingTrap(); trap != 0) {
        s.SetRetAddr(0, kRetNotKnown);
        return trap > 0 ? 0 : -1;
    }
    const int rc = VEXLOARM_Step();
    s.SetRetAddr(0, kRetNotKnown);
    s.executedSinceTraceRead = true;
    m_dev.Halt().ReportFaultNotices();
    VEXLO_STEP_INFO info {};
    info.SizeOfStruct = sizeof info;
    if (rc == 0 && VEXLO_SIM_GetStepInfo(&info) == 0) {
        const bool entered = info.Flags & VEXLO_STEP_ENTERED_EXCEPTION;
        m_stepInfo.enteredHandler = entered && !(info.Flags & VEXLO_STEP_SYNCHRONOUS);
        m_stepInfo.raisedException = entered && (info.Flags & VEXLO_STEP_SYNCHRONOUS);
        m_stepInfo.leftHandler = info.Flags & VEXLO_STEP_RETURNED_FROM_EXCEPTION;
        m_stepInfo.returnAddr = info.ReturnAddr;
        m_stepInfo.returnSP = info.ReturnSP;
    }
    if (rc != 0 && s.Connected()) {
        const int h = static_cast<signed char>(VEXLOARM_IsHalted());
        if (h < 0)
            m_dev.Halt().OnInvalidHaltStatus();
        else if (h == 0 && !s.Running() && !s.InHaltSequence())
            m_dev.Halt().NoteTargetRunning();  // the GUI shows a running target
    }
    return rc;
}

int CStepping::StepInst()
{
    m_enterInline = false;
    if (!m_dev.Halt().IsReadyForStep() || StepInstBasic() != 0)
        return -1;
    m_dev.Halt().OnStepped();
    return 0;
}

int CStepping::FinishSrcStep()
{
    CDeviceState &s = m_dev.State();
    m_dev.Halt().OnStepped();
    // The step into stopped where the call on the line stepped enters the
    // expansion: it shows the expansion's first line, not the call again.
    if (m_enterInline && s.inlineSkip > 0)
        s.inlineSkip = s.inlineSkip - 1;
    m_enterInline = false;
    s.srcStepInProgress = false;
    return 0;
}

U64 CStepping::InlineLevelAt(U64 pc, U32 levels)
{
    U64 func = FuncAt(pc);
    for (U32 i = 0; i < levels && func != 0; ++i)
        func = m_dev.Program()->GetEnclosingFunc(func);
    return func;
}

bool CStepping::IsCallAt(U64 addr)
{
    I32 length = 0;
    U64 flags = 0;
    return m_dev.Core()->AnalyzeInst(addr, &length, &flags) == 0 && (flags & CORE_INST_FLAG_CALL) != 0;
}

int CStepping::RunToFor(int reason, U64 addr, U64 frameSP)
{
    CDeviceState &s = m_dev.State();
    m_ctx->frameSP = frameSP;
    s.hiddenBPPurpose = reason;
    const int rc = m_dev.Run().RunTo(addr);
    if (rc != CRunControl::RUN_TO_RESUMED)
        s.hiddenBPPurpose = JT_NONE;  // a later run-to must not inherit the step's reason
    return rc;
}

int CStepping::StepIntoSimple()
{
    CDeviceState &s = m_dev.State();
    const U64 startPC = s.pc;
    const SrcPos start = SrcAt(startPC);
    const U64 startFunc = FuncAt(startPC);
    InitLineState(startPC, true);
    U64 pc = startPC;
    U32 visited = 0, steps = 0;
    while (visited < STEP_MAX_SINGLE_STEPS) {
        m_ctx->visited[visited++] = pc;
        if (StepInstBasic() != 0)
            break;
        steps++;
        U64 next = 0;
        if (!ReadPC(&next))
            break;
        const U64 last = pc;
        pc = next;
        const SrcPos pos = SrcAt(pc);
        const char *why = nullptr;
        bool entered = false;
        if (IsUserBPHit(pc, pos, start.file, start.line)) {
            why = "User breakpoint hit";
        } else if (m_stepInfo.TailChained()) {
            // A tail chain out of the stepped handler, as in a step over.
            why = "Tail-chained handler was entered";
        } else if (m_stepInfo.enteredHandler) {
            // An interrupt is no call of the line: its handler runs to its
            // return, and the step goes on in the code it interrupted.
            CDeviceInternals::LogDebugMsg(QStringLiteral("Exception handler was entered"));
            InitStepContext();
            m_ctx->exceptionReturn = true;
            StoreExecPC(pc, 0, false);
            if (RunToFor(JT_STEP_INTO, m_stepInfo.returnAddr, m_stepInfo.returnSP) == CRunControl::RUN_TO_RESUMED)
                return STEP_RESUMED;
            m_ctx->exceptionReturn = false;
            break;
        } else if (std::find(m_ctx->visited, m_ctx->visited + visited, pc) != m_ctx->visited + visited) {
            why = "Circular step sequence encountered";
        } else if (startFunc != 0 && FuncAt(pc) == 0) {
            why = "Unknown function was entered";
        } else if (IsCallAt(last) && pc != last + GetInstSize(last)) {
            entered = FuncHasLineInfo(pc);
            why = entered ? "Function was entered" : "Function was entered that has no source line info";
        } else if (EndsAt(last, pc)) {
            why = pos.valid ? "PC is on a new source line" : "PC left the code with line information";
        }
        if (why) {
            CDeviceInternals::LogDebugMsg(QString::fromLatin1(why));
            // At a called function's entry its arguments are not stored yet:
            // the step ends where the prologue has built the frame.
            if (entered)
                pc = StepThroughPrologue(pc, &steps);
            break;
        }
        if (s.stop)
            break;
    }
    CDeviceInternals::LogDebugMsg(QStringLiteral("Stepped %1 machine instruction(s)").arg(steps));
    StoreExecPC(pc, 0, false);
    return 0;
}

int CStepping::StepInto()
{
    if (!m_dev.Halt().IsReadyForStep())
        return -1;
    CDeviceInternals::LogDebugMsg(QStringLiteral("-------------------- Step Into -------------------------"));
    CDeviceState &s = m_dev.State();
    s.srcStepInProgress = true;
    m_enterInline = false;
    // A stop shown at an inlined call: the step enters the expansion (one
    // level) without running, as gdb's step does.
    if (const U32 skip = s.inlineSkip; skip > 0) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("Inlined function was entered at its call"));
        const int r = FinishSrcStep();
        s.inlineSkip = skip - 1;
        return r;
    }
    if (StepIntoSimple() == STEP_RESUMED)
        return STEP_RESUMED;
    return FinishSrcStep();
}

void CStepping::InitStepContext()
{
    CDeviceState &s = m_dev.State();
    *m_ctx = STEP_CONTEXT {};
    m_ctx->startPC = s.pc;
    m_ctx->startSP = s.sp;
    U64 retAddr = 0;
    (void)s.GetRetAddr(&retAddr);
    m_ctx->retAddr = retAddr;
    m_ctx->startPCStatus = s.execStatus;
    m_ctx->startSPStatus = s.execStatus;
    m_ctx->retAddrStatus = s.retAddrStatus;
    const SrcPos start = SrcAt(m_ctx->startPC);
    m_ctx->startFile = start.file;
    m_ctx->startLine = start.line;
    m_ctx->startFunc = FuncAt(m_ctx->startPC);
    m_ctx->callerFunc = m_ctx->retAddr != 0 ? FuncAt(m_ctx->retAddr) : 0;
    InitLineState(m_ctx->startPC, false);
}

bool CStepping::InlineEntryAt(U64 func, U64 lastPC, U64 pc)
{
    IProgramInfo *prog = m_dev.Program();
    return func != 0 && lastPC != 0 && prog->GetSymKind(func) == IProgramInfo::SYM_KIND_INLINED
        && !prog->FuncCoversAddr(func, U32(lastPC)) && prog->FuncCoversAddr(func, U32(pc));
}

bool CStepping::InExpansionRunThrough(U64 pc)
{
    const STEP_CONTEXT &c = *m_ctx;
    IProgramInfo *prog = m_dev.Program();
    return std::any_of(c.inlined, c.inlined + c.inlineDepth, [&](U64 f) { return prog->FuncCoversAddr(f, U32(pc)); });
}

void CStepping::InitLineState(U64 pc, bool into)
{
    STEP_CONTEXT &c = *m_ctx;
    IProgramInfo *prog = m_dev.Program();
    const SrcPos pos = SrcAt(pc);
    c.curFile = pos.file;
    c.curLine = pos.line;
    c.rangeRow = prog->GetLineRowStart(U32(pc));
    c.stepFunc = prog->GetOuterFuncAtAddr(U32(pc));
    c.into = into;
    c.inlineDepth = 0;
    m_enterInline = false;
    // A stop shown at an inlined call is on the call's line: a step over runs
    // through the expansion entered there as through a call.
    const U32 skip = m_dev.State().inlineSkip;
    const U64 func = skip > 0 ? InlineLevelAt(pc, skip - 1) : 0;
    I64 file = 0, line = 0;
    if (!into && func != 0 && prog->GetInlineCallSite(func, &file, &line)) {
        c.curFile = file;
        c.curLine = line;
        c.inlined[c.inlineDepth++] = func;
    }
}

// The rules of a source step: it goes on in the row it is in; it stops at the
// start of a statement row of another line; entering the middle of another
// line makes that line the one stepped. An inline expansion's entry from its
// caller's code is a call: a step over runs through it when the call is on
// the line stepped (it stops at the call otherwise), a step into stops there.
bool CStepping::EndsAt(U64 lastPC, U64 pc)
{
    STEP_CONTEXT &c = *m_ctx;
    IProgramInfo *prog = m_dev.Program();
    while (c.inlineDepth > 0 && !prog->FuncCoversAddr(c.inlined[c.inlineDepth - 1], U32(pc)))
        c.inlineDepth--;
    if (c.inlineDepth > 0)
        return false;
    const U64 outer = prog->GetOuterFuncAtAddr(U32(pc));
    U64 func = FuncAt(pc);
    if (outer == c.stepFunc && InlineEntryAt(func, lastPC, pc)) {
        // Expansions nested in one another entered at once are one call of
        // the outermost, whose call is on the stepped function's line.
        for (U64 up = prog->GetEnclosingFunc(func); InlineEntryAt(up, lastPC, pc); up = prog->GetEnclosingFunc(up))
            func = up;
        I64 file = 0, line = 0;
        const bool onLine = prog->GetInlineCallSite(func, &file, &line) && file == c.curFile && line == c.curLine;
        if (!onLine || c.into || c.inlineDepth >= std::size(c.inlined)) {
            // Stopped at the call (the halt shows it so); a step into from
            // the call's line goes on into the expansion's first line.
            m_enterInline = onLine && c.into;
            return true;
        }
        c.inlined[c.inlineDepth++] = func;
        return false;
    }
    const I64 row = prog->GetLineRowStart(U32(pc));
    if (row >= 0 && row == c.rangeRow && outer == c.stepFunc)
        return false;
    c.rangeRow = row;
    const SrcPos pos = SrcAt(pc);
    if (!pos.valid)
        return true;
    const bool frameChanged = outer != c.stepFunc;
    c.stepFunc = outer;
    if (row == I64(pc) && OnOtherLine(pos, c.curFile, c.curLine)) {
        if (IsStmt(pc))
            return true;
        // A row that is no statement does not end the step; after a return
        // it leaves no line to step either, so the caller's next row ends it.
        if (frameChanged)
            c.curFile = c.curLine = 0;
        return false;
    }
    c.curFile = pos.file;
    c.curLine = pos.line;
    return false;
}

int CStepping::StepOverSimple(U32 maxSingleSteps)
{
    CDeviceState &s = m_dev.State();
    STEP_CONTEXT &c = *m_ctx;
    U64 pc = s.pc, sp = s.sp, retAddr = 0;
    int r = OVER_FAILED;
    const char *why = nullptr;
    bool handler = false;
    for (;;) {
        if (c.stepCount >= STEP_MAX_SINGLE_STEPS) {
            // Inside an expansion run through as a call the record of PCs
            // starts again: its loop is no reason to stop.
            if (!InExpansionRunThrough(pc) || c.expansionSteps >= STEP_MAX_EXPANSION_STEPS)
                break;
            c.expansionSteps += c.stepCount - 1;
            c.visited[0] = c.visited[c.stepCount - 1];
            c.stepCount = 1;
        }
        c.visited[c.stepCount++] = pc;
        U64 newPC = 0, newSP = 0;
        if (StepInstBasic() != 0 || !ReadPC(&newPC) || !ReadSP(&newSP))
            break;
        const U64 callSP = sp;
        pc = newPC;
        sp = newSP;
        const U64 last = c.visited[c.stepCount - 1];
        const SrcPos pos = SrcAt(pc);
        // A call into the same function (a recursion) is one too; a return
        // from an exception handler enters the code it interrupted. A branch
        // into another function (a tail call) is none: its lines are stepped.
        const bool left = m_stepInfo.leftHandler && !m_stepInfo.enteredHandler;
        const bool called = !left && IsCallAt(last) && pc != last + GetInstSize(last);
        U64 *visitedEnd = c.visited + std::min(c.stepCount, STEP_MAX_SINGLE_STEPS);
        if (IsUserBPHit(pc, pos, c.startFile, c.startLine)) {
            why = "User breakpoint hit", r = OVER_DONE;
        } else if (m_stepInfo.TailChained()) {
            // The stepped handler's return went on into another pending one
            // (a tail chain): its frame is gone as after a return, and a new
            // function begins, where gdb's next stops too.
            why = "Tail-chained handler was entered", r = OVER_DONE;
        } else if (m_stepInfo.enteredHandler) {
            // An interrupt's handler runs to its return, in the frame it
            // interrupted, and the step goes on there.
            why = "Interrupt handler was entered", r = OVER_CALL, retAddr = m_stepInfo.returnAddr;
            c.callSP = m_stepInfo.returnSP;
            c.exceptionReturn = handler = true;
        } else if (m_stepInfo.raisedException) {
            // As gdb's next: a line whose svc or fault enters a handler
            // stops in it, as a step into a function does.
            why = "Exception handler was entered", r = OVER_DONE;
            pc = StepThroughPrologue(pc, &c.stepCount);
            (void)ReadSP(&sp);
        } else if (std::find(c.visited, visitedEnd, pc) != visitedEnd && !InExpansionRunThrough(pc)) {
            // A loop of an inline expansion stepped over (or stepped out of)
            // runs to its end, as the loop of a called function does.
            why = "Circular step sequence encountered", r = OVER_CIRCULAR;
        } else if (called) {
            why = "Function was entered", r = OVER_CALL, retAddr = last + GetInstSize(last);
            c.callSP = callSP;
        } else if (FuncAt(pc) == 0 && c.startFunc != 0) {
            // Returned into code no function covers: nothing to run back to.
            why = "Unknown function was entered";
            if (sp > c.startSP) {
                r = OVER_DONE;
            } else {
                r = OVER_CALL, retAddr = last + GetInstSize(last);
                c.callSP = callSP;
            }
        } else if (EndsAt(last, pc)) {
            why = pos.valid ? "PC is on a new source line" : "PC left the code with line information", r = OVER_DONE;
        } else if (c.stepCount >= maxSingleSteps && !InExpansionRunThrough(pc)) {
            why = "Maximum step count reached", r = OVER_LIMIT;
        } else if (s.stop) {
            break;
        }
        if (why)
            break;
    }
    if (why)
        CDeviceInternals::LogDebugMsg(QString::fromLatin1(why));
    CDeviceInternals::LogDebugMsg(QStringLiteral("Stepped a total of %1 machine instruction(s)").arg(c.stepCount));
    // An undecodable call leaves the return address unknown: running to the
    // call instruction itself would let the target run away.
    if (r == OVER_CALL && (handler || retAddr != c.visited[c.stepCount - 1])) {
        s.SetRetAddr(U32(retAddr) == 0xFFFFFFFFu ? retAddr : AlignInst(retAddr), kRetValid);
    }
    StoreExecPC(pc, sp, true);
    return r;
}

// After a call was entered: run to the return address, or step out when it is not known.
int CStepping::StepOverRunOut(int r)
{
    CDeviceState &s = m_dev.State();
    if (r == OVER_CALL) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("Stepping out"));
        U64 retAddr = 0;
        const bool known = s.GetRetAddr(&retAddr);
        if (retAddr == s.pc)
            return FinishSrcStep();
        if (!known)
            return StepOut();
        // The call returns there with the SP it was made with.
        if (RunToFor(JT_STEP_OVER, retAddr, m_ctx->callSP) == CRunControl::RUN_TO_RESUMED)
            return STEP_RESUMED;
        return FinishSrcStep();
    }
    if (r == OVER_CIRCULAR && s.pc != m_ctx->startPC) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("Stepping out of circular instruction sequence"));
        U32 exit = 0;
        if (m_dev.Program()->FindNextSrcLineAddr(U32(s.pc), kMaxExitBytes, &exit) == 0 && FuncAt(exit) == FuncAt(s.pc)
            && RunToFor(JT_STEP_OVER, exit) == CRunControl::RUN_TO_RESUMED)
            return STEP_RESUMED;
    }
    return FinishSrcStep();
}

int CStepping::StepOver(bool storeContext)
{
    if (!m_dev.Halt().IsReadyForStep())
        return -1;
    CDeviceInternals::LogDebugMsg(QStringLiteral("-------------------- Step Over -------------------------"));
    m_dev.State().srcStepInProgress = true;
    if (storeContext)
        InitStepContext();
    else
        m_enterInline = false;
    // Single steps all the way (calls run to their return): a run to the
    // next line's first address would pass the rows of other lines that
    // optimised code places before it, or never arrive when the line returns.
    const int r = StepOverSimple(STEP_MAX_SINGLE_STEPS);
    DeviceCallbacks::StatusMessage("CPU halted");
    return StepOverRunOut(r);
}

int CStepping::StepOutSimple()
{
    CDeviceState &s = m_dev.State();
    const U64 startSP = s.sp;
    const U64 startFunc = FuncAt(s.pc);
    const bool startInFunc = startFunc != 0;
    U64 pc = s.pc, sp = s.sp;
    U32 steps = 0;
    while (steps < STEP_MAX_SINGLE_STEPS) {
        U64 newPC = 0, newSP = 0;
        I32 length = 0;
        U64 flags = 0;
        const bool decoded = m_dev.Core()->AnalyzeInst(pc, &length, &flags) == 0;
        if (StepInstBasic() != 0 || !ReadPC(&newPC) || !ReadSP(&newSP))
            break;
        steps++;
        pc = newPC;
        sp = newSP;
        // A user breakpoint in the code the function runs (a handler's
        // callee) stops the step out, as it stops gdb's finish.
        if (m_dev.Bps().GetBPInfo(U32(pc)).state == BP_STATE_ON) {
            CDeviceInternals::LogDebugMsg(QStringLiteral("User breakpoint hit"));
            break;
        }
        // The function is left by its return, as gdb's finish: an epilogue
        // frees the frame (the stack rises) before it returns, and the calls
        // it makes return into it or deeper. A start at the entry, before
        // the frame is built, returns with the stack where it was. Without
        // a decoder the rising stack alone tells.
        const bool returned = decoded && (flags & CORE_INST_FLAG_RETURN) != 0;
        const bool exited = !decoded ? sp > startSP
                                     : returned && (sp > startSP || (sp == startSP && FuncAt(pc) != startFunc));
        if (exited) {
            CDeviceInternals::LogDebugMsg(QStringLiteral("Function was exited"));
            break;
        }
        // Entering program code from outside counts only when the stack did
        // not grow: a call from library code into the program is not an exit.
        if (!startInFunc && FuncAt(pc) != 0 && sp >= startSP) {
            CDeviceInternals::LogDebugMsg(QStringLiteral("PC entered a program function from a non-program function"));
            break;
        }
        if (s.stop)
            break;
    }
    CDeviceInternals::LogDebugMsg(QStringLiteral("Stepped %1 machine instruction(s)").arg(steps));
    StoreExecPC(pc, sp, true);
    return 0;
}

int CStepping::StepOut()
{
    CDeviceState &s = m_dev.State();
    if (!m_dev.Halt().IsReadyForStep())
        return -1;
    CDeviceInternals::LogDebugMsg(QStringLiteral("-------------------- Step Out -------------------------"));
    DeviceCallbacks::StatusMessage("Stepping out...");
    s.srcStepInProgress = true;
    m_enterInline = false;
    // Out of an inline expansion, as gdb's finish: steps over the rest of
    // its code (calls run to their return) and on to the start of a line of
    // the code around it; its caller's return address is no end of it. The
    // function left is the one the stop shows.
    const U64 func = InlineLevelAt(s.pc, s.inlineSkip);
    if (func != 0 && m_dev.Program()->GetSymKind(func) == IProgramInfo::SYM_KIND_INLINED) {
        InitStepContext();
        STEP_CONTEXT &c = *m_ctx;
        c.curFile = c.curLine = 0;
        c.inlined[0] = func;
        c.inlineDepth = 1;
        const int r = StepOverSimple(STEP_MAX_SINGLE_STEPS);
        DeviceCallbacks::StatusMessage("CPU halted");
        return StepOverRunOut(r);
    }
    U64 retAddr = 0, frameSP = 0;
    if (s.GetRetAddr(&retAddr, &frameSP) && RunToFor(JT_STEP_OUT, retAddr, frameSP) == CRunControl::RUN_TO_RESUMED)
        return STEP_RESUMED;
    (void)StepOutSimple();  // always 0
    return FinishSrcStep();
}

int CStepping::CompleteSrcStepOnHiddenBP(U32 pc)
{
    CDeviceState &s = m_dev.State();
    const int reason = s.hiddenBPPurpose;
    const bool exceptionReturn = m_ctx->exceptionReturn && (reason == JT_STEP_OVER || reason == JT_STEP_INTO);
    U64 sp = 0;
    if ((reason == JT_STEP_OVER || reason == JT_STEP_OUT || exceptionReturn) && m_ctx->frameSP != 0 && ReadSP(&sp)
        && (exceptionReturn ? sp != m_ctx->frameSP : sp < m_ctx->frameSP)) {
        // A deeper frame passed the address (a recursion), or another task
        // (the handler switched tasks): the one the step waits for has not
        // returned yet. The hidden breakpoint stays.
        CDeviceInternals::LogDebugMsg(QStringLiteral("Hidden breakpoint reached in a deeper frame: running on"));
        (void)m_dev.ScheduleContinue(GO_RUN_TO);  // a full queue leaves the target halted; the user resumes
        return STEP_RESUMED;
    }
    if (reason != JT_STEP_INTO && reason != JT_STEP_OVER)
        return reason == JT_STEP_OUT ? FinishSrcStep() : 0;  // a run-to is no source step
    m_ctx->exceptionReturn = false;
    if (SrcAt(pc).valid) {
        if (pc == m_ctx->startPC && !exceptionReturn)
            return FinishSrcStep();
        // Back from a call, judged as if the call had been single-stepped.
        const U64 last = !exceptionReturn && m_ctx->stepCount > 0 ? m_ctx->visited[m_ctx->stepCount - 1] : 0;
        if (EndsAt(last, pc))
            return FinishSrcStep();
    }
    CDeviceInternals::LogDebugMsg(QStringLiteral("Continueing source step after resume/halt cycle"));
    if (m_dev.Bps().RemoveHiddenBreakpoints() != 0)
        CDeviceInternals::LogWarnMsg(QStringLiteral("Could not clear the hidden breakpoint"));
    m_dev.Bps().RestoreSavedEntry();  // a disabled user breakpoint the hidden one replaced
    s.hiddenBPPurpose = JT_NONE;
    // Back from an interrupt's handler, a step into goes on as one.
    const int r = exceptionReturn && reason == JT_STEP_INTO ? StepInto() : StepOver(false);
    if (r == STEP_RESUMED)
        return STEP_RESUMED;
    if (r < 0)
        (void)FinishSrcStep();
    return STEP_WENT_ON_AND_ENDED;
}
