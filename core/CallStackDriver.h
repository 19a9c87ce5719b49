// Unwinds the call stack after every halt, so that its frames and the return address are ready.
#pragma once

#include "device/DeviceEventListener.h"

#include <QObject>

// Starts an unwind of the displayed call stack when the target halts, steps
// or is reset, and drives it frame by frame to its end; a new halt restarts
// it. The call stack window may take this over. Thread: GUI. Owner: the engine.
class CCallStackDriver : public QObject, public CDeviceEventListener {
    Q_OBJECT
public:
    CCallStackDriver();

    void OnDeviceHaltDone(U32, int) override { Restart(); }
    void OnDeviceStepped(U32) override { Restart(); }
    void OnDeviceResetDone(U32, int) override { Restart(); }
    // A running target has no stack to read: answers still coming belong to the last halt.
    void OnDeviceAboutToResume() override { Abort(); }
    void OnDeviceAboutToStep() override { Abort(); }
    void OnDeviceResumeDone(int) override { Abort(); }
    // A write drops the data provider's pending reads, the unwind's among them.
    void OnDeviceWriteAccess() override { Restart(); }

    // Number of unwinds completed, for tests and benchmarks.
    U64 CompletedUnwinds() const { return m_completed; }

private:
    void Restart();
    void Abort();

    U64 m_completed = 0;
};
