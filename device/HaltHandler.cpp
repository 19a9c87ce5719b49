// Halt detection, the halt sequence and the target execution state.
#include "device/HaltHandler_p.h"

#include "device/BreakpointList_p.h"
#include "device/CoreAccess.h"
#include "device/Device.h"
#include "device/DeviceClock.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceState_p.h"
#include "device/JobQueue_p.h"
#include "device/RegisterAccess_p.h"
#include "device/RunControl_p.h"
#include "device/SemiHost.h"
#include "device/Stepping_p.h"
#include "foundation/Log.h"
#include "platform/vexlo/Vexlo.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr U32 kRunningPollMs = 50;
constexpr U32 kHaltedPollMs = 5000;
// Delay of the first halt query after a resume.
constexpr U32 kFirstPollDelayMs = 2;
// How often a semihosting request held back for the GUI looks for room.
constexpr U32 kDeferredRetryMs = 1;
// A request found while the target runs is served only while the GUI keeps
// up: the device event queue at most this full, and the semihosting
// notices (start, text, end) of at most this many requests not yet taken.
constexpr U64 kMaxQueuedEventsForSemihosting = DEVEVENT_QUEUE_SIZE / 4;
constexpr int kMaxSemihostingBacklog = 1000;
} // namespace

void CHaltHandler::OnHaltNotice(void *self)
{
    CHaltHandler *h = static_cast<CHaltHandler *>(self);
    h->m_haltNoticed.store(true, std::memory_order_release);
    h->m_dev.Wake();
}

void CHaltHandler::ListenForHaltNotice()
{
    (void)VEXLO_SetHaltNotice(&CHaltHandler::OnHaltNotice, this);   // always 0
}

void CHaltHandler::StopHaltNotice()
{
    // The probe calls the notice under its own lock, so none is running once this returns.
    (void)VEXLO_SetHaltNotice(nullptr, nullptr);
}

int CHaltHandler::PollTargetHaltStatus(U32 minIntervalMs)
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected())
        return 0;
    const U64 now = m_dev.Clock()->NowMs();
    // A notice makes the query due at once; it may be stale (the halt it
    // told of was seen by another query), which costs one query.
    const bool noticed = m_haltNoticed.exchange(false, std::memory_order_acq_rel);
    if (!noticed && now - s.lastHaltQueryMs <= minIntervalMs)
        return -2;
    s.lastHaltQueryMs = now;
    const int h = static_cast<signed char>(VEXLOARM_IsHalted());
    if (h >= 0)
        ReportFaultNotices(h == 0);
    return h < 0 ? h : h > 0 ? 1 : 0;
}

void CHaltHandler::ReportFaultNotices(bool running)
{
    VEXLO_FAULT_NOTICE n {};
    n.SizeOfStruct = sizeof n;
    while (VEXLO_SIM_GetFaultNotice(&n) == 1) {
        // The probe has logged a lockup already, as the reason of the halt.
        if (!(n.Flags & VEXLO_FAULT_LOCKUP))
            DeviceCallbacks::LogMessage(n.sText, MSG_SRC_DEVICE | MSG_OUT_ALL | MSG_WARNING);
        m_faultStatus = n.sText;
    }
    // The halt query does not wait for the probe's current run: the target
    // may have halted since, with these faults taken in the same run, and
    // then the status bar tells of them after the halt.
    if (running && !m_faultStatus.empty() && static_cast<signed char>(VEXLOARM_IsHalted()) == 0)
        FlushFaultStatus();
}

void CHaltHandler::FlushFaultStatus()
{
    if (m_faultStatus.empty())
        return;
    DeviceCallbacks::StatusMessage(m_faultStatus.c_str());
    m_faultStatus.clear();
}

bool CHaltHandler::IsTargetHalted()
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected())
        return false;
    if (s.Halted())
        return true;
    const U64 now = m_dev.Clock()->NowMs();
    if (now - s.lastHaltQueryMs <= kRunningPollMs)
        return false;
    s.lastHaltQueryMs = now;
    return static_cast<signed char>(VEXLOARM_IsHalted()) > 0;
}

void CHaltHandler::CheckHandleHalt()
{
    CDeviceState &s = m_dev.State();
    if (m_deferredTrapPC >= 0) {
        RetryDeferredSemihosting(false);
        return;
    }
    if (!s.Running() || !s.Connected())
        return;
    if (s.InHaltSequence() && !s.haltRequested)
        return;  // waiting for a condition answer
    const int h = PollTargetHaltStatus(kRunningPollMs);
    if (h == -1) {
        OnInvalidHaltStatus();
        return;
    }
    if (h < 1)
        return;
    const bool requested = s.haltRequested;
    s.haltRequested = false;
    s.SetRunState(DEVICE_STATE_HALT_SEQUENCE);
    (void)SetTargetExecState(0, 0);  // a failed read leaves PC/SP at 0
    if (requested) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("Target has halted on request"));
        OnHalted();
        return;
    }
    const U32 pc = U32(s.pc);
    // A semihosting request is served and the target goes on, as often as
    // the target asks: no log line per request.
    switch (ServeSemihosting(pc, true, false)) {
    case SERVE_RESUMED:
        return;
    case SERVE_DEFERRED:
        // The target waits at its request, halted, until the GUI has room.
        m_deferredTrapPC = pc;
        return;
    default:
        break;
    }
    CDeviceInternals::LogDebugMsg(QStringLiteral("Target has halted. Evaluating halt conditions..."));
    EvalBPCondAndContinueHaltSeq(pc);
}

void CHaltHandler::RetryDeferredSemihosting(bool now)
{
    CDeviceState &s = m_dev.State();
    const I64 pc = m_deferredTrapPC;
    if (pc < 0)
        return;
    if (!s.InHaltSequence() || !s.Connected()) {
        m_deferredTrapPC = -1;
        return;
    }
    const int served = ServeSemihosting(U64(pc), true, now);
    if (served == SERVE_DEFERRED)
        return;
    m_deferredTrapPC = -1;
    if (served != SERVE_RESUMED)
        EvalBPCondAndContinueHaltSeq(U32(pc));
}

bool CHaltHandler::GuiKeepsUp()
{
    // Popped first: the inserted count read after it is never the smaller.
    const U64 popped = DEVEVENT_GetPoppedCount();
    const U64 inserted = DEVEVENT_GetInsertedCount();
    return inserted - popped <= kMaxQueuedEventsForSemihosting
           && m_dev.Semi().NoticesInFlight() <= kMaxSemihostingBacklog;
}

int CHaltHandler::CheckHandleResume(int haltState)
{
    CDeviceState &s = m_dev.State();
    if (s.Running() || !s.Connected() || s.InHaltSequence())
        return haltState;
    if (haltState == -1) {
        haltState = PollTargetHaltStatus(kHaltedPollMs);
        if (haltState == -1) {
            OnInvalidHaltStatus();
            return 0;
        }
    }
    if (haltState != 0)
        return haltState;
    NoteTargetRunning();
    return 0;
}

void CHaltHandler::NoteTargetRunning()
{
    m_dev.State().SetRunState(DEVICE_STATE_RUNNING);
    m_dev.PostJobEvent(JT_CONTINUE, JOB_STATUS_DONE, GO_USER, 0, 0);
}

void CHaltHandler::NoteResumed()
{
    CDeviceState &s = m_dev.State();
    const U64 now = m_dev.Clock()->NowMs();
    if (now <= kRunningPollMs)
        return;
    // The interval paces the queries of one running period; a new period
    // may start with an early query (the one that found the last halt is
    // often only a moment old after a step).
    s.lastHaltQueryMs = now - kRunningPollMs + kFirstPollDelayMs;
}

U32 CHaltHandler::NextPollWaitMs()
{
    if (m_deferredTrapPC >= 0)
        return kDeferredRetryMs;
    const CDeviceState &s = m_dev.State();
    if (!s.Running())
        return kRunningPollMs;
    const U64 due = s.lastHaltQueryMs + kRunningPollMs + 1;
    const U64 now = m_dev.Clock()->NowMs();
    return due <= now ? 1 : U32(std::min<U64>(due - now, kRunningPollMs));
}

int CHaltHandler::CheckHandleSemihostingIRQ(U32 pc, bool wasRunning)
{
    return ServeSemihosting(pc, wasRunning, true) == SERVE_RESUMED ? 1 : 0;
}

int CHaltHandler::ServeSemihosting(U64 pc, bool wasRunning, bool now)
{
    U32 op = 0;
    U64 param = 0;
    if (m_dev.Core()->CheckSemihosting(pc, &op, &param) == 0)
        return SERVE_NONE;
    CSemiHost &sh = m_dev.Semi();
    // A target that asks faster than the GUI shows the answers waits at its
    // request (it slows down); it never stops for good.
    if (wasRunning && !now && sh.IsEnabled() && !GuiKeepsUp())
        return SERVE_DEFERRED;
    m_servedTrapPC = I64(pc);
    if (!sh.IsEnabled()) {
        // The program waits for an answer that will not come: the halt is
        // reported as it is, and the user learns why the target stopped.
        char name[32];
        (void)CSemiHost::PrintOperationName(op, name, sizeof name);
        sh.ReportSwitchedOff(op, pc);
        // In the console too, beside the status bar's "CPU halted".
        const QString text = QStringLiteral("Target halted on semihosting request %1 at 0x%2: semihosting is switched off")
                                 .arg(QString::fromLatin1(name))
                                 .arg(pc, 8, 16, QLatin1Char('0'));
        (void)DeviceCallbacks::LogMessage(text.toUtf8().constData(), MSG_SRC_DEVICE | MSG_OUT_ALL | MSG_WARNING);
        return SERVE_NONE;
    }
    sh.SetAutoResume(wasRunning && !IsHaltedAtBreakpoint(pc));
    U32 result = ~0u;
    const int rc = sh.PerformOperation(op, param, pc, result);
    if (rc == CSemiHost::SH_PENDING)
        return SERVE_PENDING;
    const bool failed = rc == CSemiHost::SH_NOT_CONNECTED || rc == CSemiHost::SH_DISABLED;
    return OnSemihostingOperationCompleted(failed ? ~0ull : U64(result)) ? SERVE_RESUMED : SERVE_DONE;
}

bool CHaltHandler::OnSemihostingOperationCompleted(U64 result)
{
    m_dev.Core()->CompleteSemihosting(result);
    if (!m_dev.Semi().IsAutoResuming())
        return false;
    // Served within the halt sequence: the GUI never saw the halt, and the
    // target runs on unannounced (a resume of the user's or a script's alone
    // runs BeforeTargetResume and is told to the windows).
    if (m_dev.State().InHaltSequence()) {
        m_dev.Run().ResumeAfterSemihosting();
        return true;
    }
    // The request waited for console input with the halt shown: the user's
    // input resumes the target as a continue does. A full job queue leaves
    // it halted, as shown; the user resumes.
    return m_dev.ScheduleContinue(GO_USER) == 0;
}

int CHaltHandler::SetSemihostingInputText(U32 length, const char *text)
{
    if (!text || std::strlen(text) != length) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("SetSemihostingInputText: text does not match its length"));
        return -1;
    }
    const int rc = m_dev.Semi().SetInputText(QByteArray(text, int(length)));
    if (rc < 0)
        return -1;
    (void)OnSemihostingOperationCompleted(U64(rc));
    return rc;
}

int CHaltHandler::StepOverSemihostingTrap()
{
    ICoreAccess *core = m_dev.Core();
    const int pcIdx = core->MapRegIndex(core->PCIndex());
    U64 pc = 0;
    I32 length = 0;
    U64 flags = 0;
    if (pcIdx < 0 || core->ReadReg(U32(pcIdx), &pc) != 0)
        return 0;
    pc = AlignedPC(pc);
    if (core->AnalyzeInst(pc, &length, &flags) != 0 || !(flags & CORE_INST_FLAG_SKIP_ON_RESUME) || length <= 0)
        return 0;
    if (m_servedTrapPC != I64(pc) && ServeSemihosting(pc, false, true) == SERVE_PENDING)
        return -1;
    m_servedTrapPC = -1;
    return core->WriteReg(U32(pcIdx), pc + U64(length)) == 0 ? 1 : -1;
}

bool CHaltHandler::IsHaltedAtBreakpoint(U64 pc)
{
    if (m_dev.State().hiddenBPAddr == I64(pc))
        return true;
    return m_dev.Bps().GetBPInfo(U32(pc)).state == BP_STATE_ON;
}

void CHaltHandler::EvalBPCondAndContinueHaltSeq(U32 pc)
{
    const BP bp = m_dev.Bps().GetBPInfo(pc);
    if (bp.state == BP_STATE_ON) {
        m_dev.Bps().CountHit(pc);
        if (bp.conditional) {
            // The halt sequence stays open until the GUI's answer arrives.
            DeviceCallbacks::EvalBPCondition(pc);
            return;
        }
        OnHalted();
        return;
    }
    if (bp.state == BP_STATE_ON_HIDDEN) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("Target has halted on invisible BP"));
        CompleteSrcStepAndContHaltSeq(pc);
        return;
    }
    // No breakpoint here: a step's run that halts on an exception the line
    // raises halted in its handler, where the step ends.
    const int purpose = m_dev.State().hiddenBPPurpose;
    OnHalted(m_dev.State().runHaltsOnRaise && DeviceJobs::IsStepType(purpose) ? purpose : JT_NONE);
}

void CHaltHandler::OnDeviceBPConditionEvaluated(U64 pc, bool met)
{
    CDeviceState &s = m_dev.State();
    if (!s.InHaltSequence() || !s.Halted())
        return;
    if (met) {
        CompleteSrcStepAndContHaltSeq(U32(pc));
        return;
    }
    // A failed resume is logged; the target stays halted, with the sequence ended.
    if (m_dev.Run().Continue() != 0 && s.InHaltSequence())
        s.SetRunState(DEVICE_STATE_RESUME_PENDING);
}

void CHaltHandler::CompleteSrcStepAndContHaltSeq(U32 pc)
{
    CDeviceState &s = m_dev.State();
    if (s.hiddenBPAddr != I64(pc) || !s.InHaltSequence()) {
        OnHalted();
        return;
    }
    const int purpose = s.hiddenBPPurpose;
    s.runHaltsOnRaise = false;
    const int rc = m_dev.Step().CompleteSrcStepOnHiddenBP(pc);
    if (rc == CStepping::STEP_RESUMED) {
        // The step goes on: the target runs again once the scheduled resume runs.
        if (s.InHaltSequence())
            s.SetRunState(DEVICE_STATE_RESUME_PENDING);
        return;
    }
    // A step that went on and ended away from the hidden breakpoint still
    // owes its parked job the completion event.
    OnHalted(rc == CStepping::STEP_WENT_ON_AND_ENDED ? purpose : JT_NONE);
}

void CHaltHandler::OnHalted(int parkedStep)
{
    CDeviceState &s = m_dev.State();
    CBreakpointList &bps = m_dev.Bps();
    const U32 pc = U32(s.pc);
    const BP atPc = bps.GetBPInfo(pc);
    s.SetRunState(DEVICE_STATE_HALTED);
    s.executedSinceTraceRead = true;
    CDeviceInternals::LogDebugMsg(QStringLiteral("Target has halted and all halt conditions were passed"));
    const I64 hidden = s.hiddenBPAddr;
    const int purpose = s.hiddenBPPurpose;
    if (bps.RemoveHiddenBreakpoints() != 0)
        CDeviceInternals::LogWarnMsg(QStringLiteral("OnHalted: could not clear hidden breakpoints"));
    // Cleared before the events are posted: the GUI drops a step event that
    // arrives while a source step still seems in progress.
    s.srcStepInProgress = false;
    if (DeviceJobs::IsStepType(parkedStep)) {
        m_dev.PostJobEvent(parkedStep, JOB_STATUS_DONE, 0, pc, 0);
    } else if (hidden >= 0 && I64(pc) == hidden) {
        bps.RestoreSavedEntry();
        if (DeviceJobs::IsStepType(purpose)) {
            m_dev.PostJobEvent(purpose, JOB_STATUS_DONE, 0, pc, 0);
        } else if (purpose == JT_RUN_TO) {
            if (U32(m_dev.Config().BreakAtSymbolAddr) == pc) {     // -1 (none) is no instruction address
                s.resetSeqComplete = true;
                s.haltEventsEnabled = true;
                m_dev.PostJobEvent(JT_RUN_TO, JOB_STATUS_DONE, 0, pc, 0);
            }
            m_dev.PostJobEvent(JT_HALT, JOB_STATUS_DONE, 0, pc, HALT_REASON_RUN_TO);
        }
    } else if (s.haltEventsEnabled) {
        m_dev.PostJobEvent(JT_HALT, JOB_STATUS_DONE, 0, pc,
                           atPc.state == BP_STATE_ON ? HALT_REASON_BREAKPOINT : HALT_REASON_NONE);
    }
    s.hiddenBPPurpose = JT_NONE;
    s.runHaltsOnRaise = false;
    s.srcStepInProgress = false;
    FlushFaultStatus();
}

void CHaltHandler::OnStepped()
{
    (void)SetTargetExecState(0, 0);
    (void)CheckHandleSemihostingIRQ(U32(m_dev.State().pc), false);
}

void CHaltHandler::OnInvalidHaltStatus()
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected())
        return;
    CDeviceInternals::LogWarnMsg(QStringLiteral("Invalid connection status received"));
    if (s.ConnectionLost())
        return;
    s.SetRunState(DEVICE_STATE_CONNECTION_LOST);
    m_dev.CancelAllJobs();
    DeviceCallbacks::ConnectionLost();
}

bool CHaltHandler::TestConnectionLost()
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected())
        return false;
    const int h = static_cast<signed char>(VEXLOARM_IsHalted());
    if (h < 0) {
        OnInvalidHaltStatus();
        return true;
    }
    if (h == 0 && !s.Running() && !s.InHaltSequence())
        NoteTargetRunning();
    return false;
}

bool CHaltHandler::IsReadyForStep()
{
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("cannot step. target not connected"));
        return false;
    }
    if (!IsTargetHalted()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("cannot step. target not halted"));
        return false;
    }
    if (m_dev.State().hiddenBPAddr != -1) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("cannot step. hidden breakpoint is set"));
        return false;
    }
    return true;
}

void CHaltHandler::EnableHaltEvents()
{
    CDeviceState &s = m_dev.State();
    s.haltEventsEnabled = true;
    if (s.HaltedSettled())
        m_dev.PostJobEvent(JT_HALT, JOB_STATUS_DONE, 0, s.pc, HALT_REASON_NONE);
}

U32 CHaltHandler::AlignedPC(U64 pc)
{
    const U32 align = m_dev.Core()->InstAlign();
    return align > 1 ? U32(pc) & ~(align - 1) : U32(pc);
}

int CHaltHandler::SetTargetExecState(U64 pc, U64 sp)
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("SetTargetExecState: not connected"));
        return -1;
    }
    if (pc == 0 && sp == 0 && s.Halted()) {
        ICoreAccess *core = m_dev.Core();
        const int spIdx = core->MapRegIndex(core->SPIndex());
        const int pcIdx = core->MapRegIndex(core->PCIndex());
        if (spIdx >= 0)
            (void)core->ReadReg(U32(spIdx), &sp);  // a failed read leaves 0
        if (pcIdx >= 0 && core->ReadReg(U32(pcIdx), &pc) == 0)
            pc = AlignedPC(pc);
    }
    s.pc = pc;
    s.sp = sp;
    s.execStatus = EXEC_STATUS_VALID;
    // A return address belongs to the halt it was unwound at: one left from
    // an earlier stop would send a step out of this one elsewhere. The
    // unwind of this stop stores it again.
    s.SetRetAddr(0, EXEC_STATUS_NOT_KNOWN);
    I64 file = 0, line = 0;
    if (!m_dev.Program()->GetSrcLocAtAddr(U32(pc), &file, &line))
        file = line = 0;
    s.srcFile = file;
    s.srcLine = line;
    U32 start = 0, size = 0;
    const U64 handle = m_dev.Program()->GetFuncAtAddr(U32(pc), &start, &size);
    s.funcHandle = handle;
    s.funcStart = handle ? start : ~0ull;
    s.funcEnd = handle ? (U64(start) + size > 0xFFFFFFFFull ? ~0ull : U64(start) + size) : ~0ull;
    // A user breakpoint, or a run to a chosen address, stops in the innermost
    // function there (gdb's break and advance do so for an inlined body too).
    const bool chosen = m_dev.Bps().GetBPInfo(U32(pc)).state == BP_STATE_ON
                     || (s.hiddenBPAddr == I64(pc) && s.hiddenBPPurpose == JT_RUN_TO);
    s.inlineSkip = chosen ? 0 : InlineEntriesAt(pc);
    return 0;
}

U32 CHaltHandler::InlineEntriesAt(U64 pc)
{
    // An expansion is entered at the PC where one of its pieces starts: the
    // address before lies outside it (gdb's rule, which counts the start of
    // a later piece too). Its caller is entered there when it starts as well.
    IProgramInfo *prog = m_dev.Program();
    U32 start = 0, size = 0;
    U64 func = prog->GetFuncAtAddr(U32(pc), &start, &size);
    U32 n = 0;
    while (func != 0 && n < kMaxInlineSkip && prog->GetSymKind(func) == IProgramInfo::SYM_KIND_INLINED
           && pc > 0 && !prog->FuncCoversAddr(func, U32(pc - 1))) {
        ++n;
        func = prog->GetEnclosingFunc(func);
    }
    return n;
}

int CHaltHandler::ResetTargetExecState()
{
    CDeviceState &s = m_dev.State();
    s.pc = 0;
    s.sp = 0;
    s.SetRetAddr(0, EXEC_STATUS_UNKNOWN);
    s.funcHandle = 0;
    s.inlineSkip = 0;
    s.execStatus = EXEC_STATUS_UNKNOWN;
    s.srcFile = -1;
    s.srcLine = -1;
    s.funcStart = ~0ull;
    s.funcEnd = ~0ull;
    return 0;
}

void CHaltHandler::ResetState()
{
    CDeviceState &s = m_dev.State();
    s.SetRunState(DEVICE_STATE_DISCONNECTED);
    s.resetSeqComplete = false;
    s.haltEventsEnabled = false;
    s.srcStepInProgress = false;
    s.executedSinceTraceRead = false;
    s.mbxStarted = false;
    s.hssStarted = false;
    s.hiddenBPAddr = -1;
    s.hiddenBPPurpose = JT_NONE;
    s.lastResetMode = RM_RESET_HALT;
    m_servedTrapPC = -1;
    m_deferredTrapPC = -1;
    (void)ResetTargetExecState();
}
