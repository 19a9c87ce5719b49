// The whole engine on the simulated target with a sample firmware loaded and halted, as a session sets it up.
#pragma once

#include "app/Engine.h"
#include "core/CallStack.h"
#include "device/DeviceTypes.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/RecordingListener.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

// A CEngine with the core support plugin of the firmware's core, the program
// database over the firmware and the simulated device connected, the
// firmware downloaded and the target halted at its entry. Thread: the test's
// (the GUI thread). Owner: the test.
class CEngineTarget {
public:
    ~CEngineTarget();
    // Empty when ready; otherwise why the target cannot be used.
    std::string Start(const TestSupport::SampleFirmware &fw);

    CEngine &Engine() { return *m_engine; }
    CDevice &Dev();
    CRecordingListener &Rec() { return m_rec; }
    const TestElf &Elf() const { return m_elf; }
    QString ElfPath() const { return m_path; }

    // First address of a line of the firmware's source file; 0 when it has no code.
    U32 LineAddr(const char *file, int line);
    // The line of the source file marked with the comment text "stop: <name>".
    static int MarkedLine(const char *sourceFile, const char *name);
    // The first line of the source file that holds the text; 0 when none.
    static int LineHolding(const char *sourceFile, const char *text);
    // Runs to the address through a user breakpoint and waits until the call stack is unwound.
    void RunTo(U32 addr);
    // Unwinds completed so far.
    U64 Unwinds() const { return m_unwinds; }
    // Waits for the unwind that the last halt started. False on time-out.
    bool WaitForUnwind(int timeoutMs = 10000);
    // Makes a source or instruction step (a JT_STEP_* job) and waits until it
    // has ended and the call stack is unwound again, so that a step out has
    // the unwinder's return address; the new PC.
    U64 Step(int job);
    U64 StepOut() { return Step(JT_STEP_OUT); }
    // Writes a 32-bit value to target memory through a job and waits for it.
    void WriteU32(U32 addr, U32 value);
    // The 32-bit word at the address, read straight from the simulated target.
    U32 ReadU32(U32 addr);
    // Lets the target run until the counter word at the address has grown by
    // count, halts it and waits until the call stack is unwound.
    void RunUntilCounted(U32 counterAddr, U32 count);

private:
    QObject m_receiver;   // context of the connections to process-wide objects
    std::unique_ptr<CEngine> m_engine;
    CRecordingListener m_rec;
    TestElf m_elf;
    QString m_path;
    U64 m_unwinds = 0;
    U64 m_lastUnwoundPC = 0;   // frame 0's PC when the last unwind completed
};

// Starts the engine target in a test, or skips (failing in CI) when the
// firmware was not built or the target cannot be used.
#define ENGINE_START_OR_SKIP(t, fw)                                                                                    \
    do {                                                                                                               \
        const std::string why = (t).Start(fw);                                                                         \
        if (!why.empty())                                                                                              \
            TAVIX_SKIP_MISSING() << why;                                                                               \
        ASSERT_FALSE(HasFatalFailure());                                                                               \
    } while (0)
