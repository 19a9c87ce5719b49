// Halt detection, the halt sequence and the target execution state.
#pragma once

#include "device/DeviceInternals_p.h"
#include "foundation/Types.h"

#include <atomic>
#include <string>

class CDevice;

// Polls the probe while the target runs, decides why it stopped (breakpoint
// condition, hidden breakpoint, run-to, plain halt), recognises a lost
// connection and keeps PC, SP, source line and function. A probe that sends
// a halt notice wakes the device thread for a query at once; the poll stays
// for a probe that cannot, and as the fallback. Thread: device (under the
// device mutex), except EnableHaltEvents (GUI) and the notice (the probe's
// run thread). Owner: CDevice.
//
//   running --poll: halted--> halt sequence --+--> settled (event when enabled)
//      ^                                      +--> waiting for a condition answer
//      |                                      +--> waiting for room in the GUI
//      |                                      |    (a semihosting request)
//      +---- continue / step / resume check --+--> resumed (unmet condition,
//                                                  semihosting request served)
//   any --negative halt status--> connection lost
class CHaltHandler {
public:
    explicit CHaltHandler(CDevice &dev) : m_dev(dev) {}

    void CheckHandleHalt();
    int CheckHandleResume(int haltState);
    // 1 halted, 0 running, -2 asked too soon, other negative from the library.
    int PollTargetHaltStatus(U32 minIntervalMs);
    bool IsTargetHalted();
    bool IsReadyForStep();
    bool TestConnectionLost();
    void OnInvalidHaltStatus();
    void ResetState();
    int SetTargetExecState(U64 pc, U64 sp);
    // Inline expansions (innermost outwards) whose code the PC enters.
    U32 InlineEntriesAt(U64 pc);
    static constexpr U32 kMaxInlineSkip = 8;
    int ResetTargetExecState();
    void EvalBPCondAndContinueHaltSeq(U32 pc);
    void CompleteSrcStepAndContHaltSeq(U32 pc);
    // parkedStep: a step job type whose event completes this halt (JT_NONE: by the PC).
    void OnHalted(int parkedStep = JT_NONE);
    void OnStepped();
    void OnDeviceBPConditionEvaluated(U64 pc, bool met);
    bool IsHaltedAtBreakpoint(U64 pc);
    // Serves a semihosting request at the PC: 1 when the target was resumed
    // after it, else 0 (no request, switched off, waiting for input, or done
    // with the target left halted).
    int CheckHandleSemihostingIRQ(U32 pc, bool wasRunning);
    // Hands the result to the core plugin and resumes when the request came
    // while running; true when the target was resumed or a resume scheduled.
    bool OnSemihostingOperationCompleted(U64 result);
    // A semihosting request held back until the GUI has room is served at
    // once (now) or when there is room; before run control of the user's
    // or a script's (now), so that a halt, step or reset finds the request
    // answered and the target where it went on to.
    void RetryDeferredSemihosting(bool now);
    // The JT_SET_SH_INPUT_TEXT body: the text (length bytes) answers the
    // waiting console read. The handler's answer, -1 when refused.
    int SetSemihostingInputText(U32 length, const char *text);
    // Before a single step: a semihosting trap at the PC is never executed
    // (the probe would stop on it again) but served, unless it was already,
    // and stepped over. 0 no trap, 1 stepped over, -1 the request waits for
    // input (the step stops there).
    int StepOverSemihostingTrap();
    // A resume moves past the served trap.
    void ForgetServedTrap() { m_servedTrapPC = -1; }
    void EnableHaltEvents();
    // The probe reports a running target the device did not start: mark it
    // running and tell the GUI with a JT_CONTINUE event.
    void NoteTargetRunning();
    // A resume towards a near address (a step's hidden breakpoint) stops
    // within a few instructions: the first halt query of a running period
    // comes a few ms after the resume, the later ones at the polling interval.
    void NoteResumed();
    // How long the device thread may wait before the next halt query is due (1-50 ms).
    U32 NextPollWaitMs();
    // Asks the probe for its halt notice (device thread, at its start), and
    // stops it (at its end, before the device goes).
    void ListenForHaltNotice();
    void StopHaltNotice();
    // Tells the user of the faults the firmware took since the last call
    // (its handlers run them; a lockup halted the target): the log at once,
    // the status bar at once while the target runs, else after the events of
    // the halt or step in progress (which set the status bar themselves).
    // After each halt query (running: the probe still runs the target) and each step.
    void ReportFaultNotices(bool running = false);
    // Shows the last fault held back for the status bar, if any: after a
    // job's or a halt's events.
    void FlushFaultStatus();

private:
    enum SERVE_RESULT { SERVE_NONE, SERVE_PENDING, SERVE_DONE, SERVE_RESUMED, SERVE_DEFERRED };
    U32 AlignedPC(U64 pc);
    // SERVE_DEFERRED only for a request found while running, unless now is set.
    int ServeSemihosting(U64 pc, bool wasRunning, bool now);
    // The GUI has taken most of what the device reported and the
    // semihosting handler sent it.
    bool GuiKeepsUp();

    // The probe's notice, on its run thread: the next halt query is due now.
    static void OnHaltNotice(void *self);

    CDeviceInternals m_dev;
    // The trap whose request was served last while the target stayed on it; -1 none.
    I64 m_servedTrapPC = -1;
    // The trap whose request waits for room in the GUI, the target halted
    // on it in the halt sequence; -1 none.
    I64 m_deferredTrapPC = -1;
    // Set by the probe's run thread, taken by the device thread's next halt
    // check: the only field the two share.
    std::atomic<bool> m_haltNoticed {false};
    // The last fault notice not yet in the status bar.
    std::string m_faultStatus;
};
