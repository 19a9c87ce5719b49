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
// Step over tries the next line after this many single steps.
constexpr U32 kFirstPassSteps = 2;
// How far below the start line the next line with code may lie, and how far
// after the PC a circular sequence's exit is sought.
constexpr int kMaxNextLines = 1000;
constexpr U32 kMaxExitBytes = 1000;
// Source locations looked at when a halt decides whether the start line was left.
constexpr int kMaxLocsAtAddr = 16;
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

bool CStepping::ExecFuncHasLineInfo()
{
    const CDeviceState &s = m_dev.State();
    if (s.funcHandle == 0 || s.funcStart > 0xFFFFFFFFull)
        return false;
    return m_dev.Program()->HasLineInfoInRange(U32(s.funcStart), U32(std::min<U64>(s.funcEnd, 0xFFFFFFFFull)));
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
    if (!m_dev.Halt().IsReadyForStep() || StepInstBasic() != 0)
        return -1;
    m_dev.Halt().OnStepped();
    return 0;
}

int CStepping::FinishSrcStep()
{
    m_dev.Halt().OnStepped();
    m_dev.State().srcStepInProgress = false;
    return 0;
}

bool CStepping::IsCallAt(U64 addr)
{
    I32 length = 0;
    U64 flags = 0;
    return m_dev.Core()->AnalyzeInst(addr, &length, &flags) == 0 && (flags & CORE_INST_FLAG_CALL) != 0;
}

// A call on the way may reach the next line first in a deeper frame (a
// recursion): such a line is stepped, which runs to the call's return in
// this frame only.
bool CStepping::HasCallInRange(U64 start, U64 end)
{
    for (U64 a = start; a < end;) {
        I32 length = 0;
        U64 flags = 0;
        if (m_dev.Core()->AnalyzeInst(a, &length, &flags) != 0 || length <= 0 || (flags & CORE_INST_FLAG_CALL))
            return true;
        a += U64(length);
    }
    return false;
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
        pc = next;
        const SrcPos pos = SrcAt(pc);
        const char *why = nullptr;
        bool newLine = false;
        if (IsUserBPHit(pc, pos, start.file, start.line)) {
            why = "User breakpoint hit";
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
        } else if (std::find(m_ctx->visited, m_ctx->visited + visited, pc) != m_ctx->visited + visited)
            why = "Circular step sequence encountered";
        else if ((newLine = pos.valid && (!start.valid || OnOtherLine(pos, start.file, start.line)) && IsStmt(pc)))
            why = "PC is on a new source line";
        else if (startFunc != 0 && FuncAt(pc) == 0)
            why = "Unknown function was entered";
        else if (!FuncHasLineInfo(pc))
            why = "Function was entered that has no source line info";
        if (why) {
            CDeviceInternals::LogDebugMsg(QString::fromLatin1(why));
            // At a called function's entry its arguments are not stored yet:
            // the step ends where the prologue has built the frame.
            if (newLine)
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
    m_dev.State().srcStepInProgress = true;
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
        if (c.stepCount >= STEP_MAX_SINGLE_STEPS)
            break;
        c.visited[c.stepCount++] = pc;
        U64 newPC = 0, newSP = 0;
        if (StepInstBasic() != 0 || !ReadPC(&newPC) || !ReadSP(&newSP))
            break;
        const U64 callSP = sp;
        pc = newPC;
        sp = newSP;
        const U64 last = c.visited[c.stepCount - 1];
        const U64 func = FuncAt(pc);
        const SrcPos pos = SrcAt(pc);
        // A call into the same function (a recursion) enters it too; a
        // return from an exception handler enters the code it interrupted.
        const bool left = m_stepInfo.leftHandler && !m_stepInfo.enteredHandler;
        const bool called = !left && IsCallAt(last) && pc != last + GetInstSize(last);
        const bool entered =
            called || (!left && func != 0 && func != c.startFunc && func != c.callerFunc && sp <= c.startSP);
        const bool inlined =
            entered && !called && m_dev.Program()->GetSymKind(func) == IProgramInfo::SYM_KIND_INLINED;
        U64 *visitedEnd = c.visited + std::min(c.stepCount, STEP_MAX_SINGLE_STEPS);
        if (entered)
            c.callSP = callSP;
        if (IsUserBPHit(pc, pos, c.startFile, c.startLine)) {
            why = "User breakpoint hit", r = OVER_DONE;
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
        } else if (std::find(c.visited, visitedEnd, pc) != visitedEnd) {
            why = "Circular step sequence encountered", r = OVER_CIRCULAR;
        } else if (entered && !inlined) {
            why = "Function was entered", r = OVER_CALL, retAddr = last + GetInstSize(last);
        } else if (!entered && pos.valid && (!SrcAt(c.startPC).valid || OnOtherLine(pos, c.startFile, c.startLine))
                   && IsStmt(pc)) {
            why = "PC is on a new source line", r = OVER_DONE;
        } else if (func == 0 && c.startFunc != 0) {
            why = "Unknown function was entered", r = OVER_CALL, retAddr = last + GetInstSize(last);
            c.callSP = callSP;
        } else if (!ExecFuncHasLineInfo()) {
            why = "Function was entered that has no source line info", r = OVER_DONE;
        } else if (c.stepCount >= maxSingleSteps) {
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

int CStepping::FindNextLineAddrNoBranch(U64 startPC, I64 file, I64 line, U64 *addr)
{
    IProgramInfo *prog = m_dev.Program();
    I64 next = 0;
    U32 a = 0, progStart = 0, progSize = 0;
    if (prog->GetNextCodeLine(file, line, kMaxNextLines, &next) != 0 || prog->GetFirstAddrAtSrcLoc(file, next, &a) != 0)
        return -1;
    if (!prog->GetProgramAddrRange(&progStart, &progSize) || a < progStart || U64(a) >= U64(progStart) + progSize
        || a <= startPC)
        return -1;
    if (!m_dev.Core()->HasNoBranchInRange(startPC, a) || FuncAt(startPC) != FuncAt(a) || HasCallInRange(startPC, a))
        return -1;
    *addr = a;
    return 0;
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
    int r = StepOverSimple(kFirstPassSteps);
    U64 next = 0;
    // Out of an exception handler the step returns to the frame it interrupted only.
    if (r != OVER_DONE && !m_ctx->exceptionReturn && FindNextLineAddrNoBranch(m_ctx->startPC, m_ctx->startFile, m_ctx->startLine, &next) == 0) {
        m_dev.State().runHaltsOnRaise = true;
        r = RunToFor(JT_STEP_OVER, next);
        if (r == CRunControl::RUN_TO_RESUMED)
            return STEP_RESUMED;
        m_dev.State().runHaltsOnRaise = false;
    }
    if (r == OVER_LIMIT)
        r = StepOverSimple(STEP_MAX_SINGLE_STEPS);  // the step count goes on
    DeviceCallbacks::StatusMessage("CPU halted");
    return StepOverRunOut(r);
}

int CStepping::StepOutSimple()
{
    CDeviceState &s = m_dev.State();
    const U64 startSP = s.sp;
    const bool startInFunc = FuncAt(s.pc) != 0;
    U64 pc = s.pc, sp = s.sp;
    U32 steps = 0;
    while (steps < STEP_MAX_SINGLE_STEPS) {
        U64 newPC = 0, newSP = 0;
        if (StepInstBasic() != 0 || !ReadPC(&newPC) || !ReadSP(&newSP))
            break;
        steps++;
        pc = newPC;
        sp = newSP;
        if (sp > startSP) {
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
        I64 files[kMaxLocsAtAddr], lines[kMaxLocsAtAddr];
        const int n = m_dev.Program()->GetSrcLocsAtAddr(pc, files, lines, kMaxLocsAtAddr);
        bool onStartLine = false;
        for (int i = std::min(n, kMaxLocsAtAddr) - 1; i >= 0 && !onStartLine; i--)
            onStartLine = files[i] == m_ctx->startFile && lines[i] == m_ctx->startLine;
        if (!onStartLine && IsStmt(pc))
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
