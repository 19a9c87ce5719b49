// State of the device shared by its helpers: flags, execution state, hidden breakpoint.
#pragma once

#include "device/DeviceTypes.h"
#include "foundation/Types.h"

#include <atomic>
#include <mutex>

// Flags the GUI reads without the device mutex are atomics; the device thread
// writes them under the mutex. Thread: written by the device thread (and the
// scheduling side for the deferred requests), read by any.
// Whether a value of the execution state (PC and SP, the return address) is known.
enum EXEC_STATUS : U8 { EXEC_STATUS_VALID = 0, EXEC_STATUS_NOT_KNOWN = 1, EXEC_STATUS_UNKNOWN = 3 };

struct CDeviceState {
    // The run state (DEVICE_STATES); changed only through SetRunState.
    std::atomic<U8> runState{DEVICE_STATE_DISCONNECTED};
    DEVICE_STATES RunState() const { return DEVICE_STATES(runState.load(std::memory_order_acquire)); }
    // Moves to the state; a move DeviceStates::IsAllowedTransition refuses is logged and made.
    void SetRunState(DEVICE_STATES to);
    bool Connected() const { return RunState() != DEVICE_STATE_DISCONNECTED; }
    bool ConnectionLost() const { return RunState() == DEVICE_STATE_CONNECTION_LOST; }
    bool Running() const { return RunState() == DEVICE_STATE_RUNNING; }
    bool InHaltSequence() const { return RunState() == DEVICE_STATE_HALT_SEQUENCE; }
    // The target stopped, whether or not the halt is settled.
    bool Halted() const
    {
        const DEVICE_STATES st = RunState();
        return st == DEVICE_STATE_HALT_SEQUENCE || st == DEVICE_STATE_RESUME_PENDING || st == DEVICE_STATE_HALTED;
    }
    bool HaltedSettled() const { return RunState() == DEVICE_STATE_HALTED; }   // what the GUI calls "halted"

    std::atomic<bool> resetSeqComplete{false};
    std::atomic<bool> haltEventsEnabled{false};
    std::atomic<bool> simpleTraceEnabled{false};
    std::atomic<bool> executedSinceTraceRead{false};
    std::atomic<bool> srcStepInProgress{false};
    std::atomic<bool> mbxStarted{false};   // the mailbox terminal runs
    std::atomic<bool> hssStarted{false};   // high-speed sampling runs
    std::atomic<bool> stop{false};
    std::atomic<bool> haltRequested{false};
    // Counts the resumes of the target, raised before the probe runs:
    // readers on other threads tell a resume from a failed access by it.
    std::atomic<U32> resumes{0};
    U32 Resumes() const { return resumes.load(std::memory_order_acquire); }

    std::atomic<I32> lastResetMode{RM_RESET_HALT};
    // Execution state, valid with EXEC_STATUS_VALID.
    std::atomic<U64> pc{0};
    std::atomic<U64> sp{0};
    // Return address of the innermost frame (the stored step context): the
    // unwinder stores it valid, every single step marks it not known.
    std::atomic<U64> stepContext{0};
    // The SP the innermost frame returns with (its CFA; 0 not known): a step
    // out ends only there, not where a deeper call returns to the same address.
    std::atomic<U64> stepContextSP{0};
    std::atomic<U8> execStatus{EXEC_STATUS_UNKNOWN};
    std::atomic<U8> retAddrStatus{EXEC_STATUS_UNKNOWN};  // EXEC_STATUS_*: not known after any single step
    // Guards the pair above as one value: the unwinder stores it from the GUI
    // thread while a step job may start on the device thread.
    std::mutex retAddrLock;
    void SetRetAddr(U64 addr, U8 status)
    {
        std::lock_guard<std::mutex> lock(retAddrLock);
        stepContext = addr;
        stepContextSP = 0;
        retAddrStatus = status;
    }
    // The return address; true when it is known.
    bool GetRetAddr(U64 *addr, U64 *frameSP = nullptr)
    {
        std::lock_guard<std::mutex> lock(retAddrLock);
        *addr = stepContext;
        if (frameSP)
            *frameSP = stepContextSP;
        return retAddrStatus == EXEC_STATUS_VALID;
    }
    std::atomic<I64> srcFile{-1};
    std::atomic<I64> srcLine{-1};
    std::atomic<U64> funcStart{~0ull};
    std::atomic<U64> funcEnd{~0ull};
    std::atomic<U64> funcHandle{0};
    // Inline expansions whose code the stop's PC enters (innermost first)
    // that the stop shows at their call, as gdb does: the stop's innermost
    // frame is that many inline levels out of the one at the PC.
    std::atomic<U32> inlineSkip{0};

    // Hidden breakpoint: address (-1 none) and the job type that set it.
    std::atomic<I64> hiddenBPAddr{-1};
    std::atomic<I32> hiddenBPPurpose{JT_NONE};
    // The run to the hidden breakpoint halts in the handler of an exception
    // the code on the way raises (a step over a line's straight-line rest):
    // the step ends there, as when it single-steps the instruction.
    std::atomic<bool> runHaltsOnRaise{false};

    // Deferred requests of the GUI thread, -1 none.
    std::atomic<I64> reqBPCondition{-1};
    std::atomic<I64> reqFinishConnect{-1};
    std::atomic<I64> reqFinishReset{-1};

    // One time stamp for every halt-state query.
    std::atomic<U64> lastHaltQueryMs{0};
    std::atomic<I32> lastDownloadResult{0};
    std::atomic<U64> tifSpeedHz{0};
};
