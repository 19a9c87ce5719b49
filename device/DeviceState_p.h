// State of the device shared by its helpers: flags, execution state, hidden breakpoint.
#pragma once

#include "foundation/Types.h"

#include <atomic>

// Flags the GUI reads without the device mutex are atomics; the device thread
// writes them under the mutex. Thread: written by the device thread (and the
// scheduling side for the deferred requests), read by any.
struct CDeviceState {
    std::atomic<bool> connected{false};
    std::atomic<bool> connectionLost{false};
    std::atomic<bool> halted{false};
    std::atomic<bool> haltedSettled{false};  // what the GUI calls "halted"
    std::atomic<bool> running{false};
    std::atomic<bool> resetSeqComplete{false};
    std::atomic<bool> haltSeq{false};
    std::atomic<bool> haltEventsEnabled{false};
    std::atomic<bool> simpleTraceEnabled{false};
    std::atomic<bool> executedSinceTraceRead{false};
    std::atomic<bool> srcStepInProgress{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> haltRequested{false};

    std::atomic<I32> lastResetMode{0};
    // Execution state; status 0 valid, 3 unknown.
    std::atomic<U64> pc{0};
    std::atomic<U64> sp{0};
    // Return address of the innermost frame (the stored step context): the
    // unwinder stores it valid, every single step marks it not known.
    std::atomic<U64> stepContext{0};
    std::atomic<U8> execStatus{3};
    std::atomic<U8> retAddrStatus{3};  // 0 valid, 1 not known, 3 not evaluated
    std::atomic<I64> srcFile{-1};
    std::atomic<I64> srcLine{-1};
    std::atomic<U64> funcStart{~0ull};
    std::atomic<U64> funcEnd{~0ull};
    std::atomic<U64> funcHandle{0};

    // Hidden breakpoint: address (-1 none) and the job type that set it.
    std::atomic<I64> hiddenBPAddr{-1};
    std::atomic<I32> hiddenBPPurpose{0};

    // Deferred requests of the GUI thread, -1 none.
    std::atomic<I64> reqBPCondition{-1};
    std::atomic<I64> reqFinishConnect{-1};
    std::atomic<I64> reqFinishReset{-1};

    // One time stamp for every halt-state query.
    std::atomic<U64> lastHaltQueryMs{0};
    std::atomic<I32> lastDownloadResult{0};
    std::atomic<U64> tifSpeedHz{0};
};
