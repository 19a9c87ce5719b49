// Unwinds the call stack after every halt, so that its frames and the return address are ready.
#pragma once

#include "device/DeviceEventListener.h"

#include <QObject>

// Starts an unwind of the displayed call stack when the target halts, steps
// or is reset, and drives it frame by frame to its end; a new halt restarts
// it; the call stack's unwind gate may end it early. Thread: GUI. Owner: the engine.
class CCallStackDriver : public QObject, public CDeviceEventListener {
    Q_OBJECT
public:
    CCallStackDriver();

    // A halted target always starts with the CPU's context, not a task's.
    void OnDeviceHaltDone(U32, int) override { ShowCpuContext(); Restart(); }
    void OnDeviceStepped(U32) override { ShowCpuContext(); Restart(); }
    // Also after the execution state was set (mode RM_EXEC_STATE_SET): a task's
    // context was chosen, or the CPU's again, and the stack follows it.
    void OnDeviceResetDone(U32, int mode) override
    {
        if (mode != RM_EXEC_STATE_SET)
            ShowCpuContext();
        Restart();
    }
    // A running target has no stack to read: answers still coming belong to the last halt.
    void OnDeviceAboutToResume() override { ShowCpuContext(); Abort(); }
    void OnDeviceAboutToStep() override { ShowCpuContext(); Abort(); }
    void OnDeviceResumeDone(int) override { ShowCpuContext(); Abort(); }
    // A write drops the data provider's pending reads, the unwind's among them.
    void OnDeviceWriteAccess() override { Restart(); }

    // Number of unwinds completed, for tests and benchmarks.
    U64 CompletedUnwinds() const { return m_completed; }

private:
    void Restart();
    void ShowCpuContext();
    void Abort();

    U64 m_completed = 0;
};
