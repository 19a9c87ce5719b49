// CCallStackKeeper: what the call stack window does to the program's call stack, whether the window exists or not.
#pragma once

#include "device/DeviceEventListener.h"

#include <QObject>

// Keeps the program's call stack (CCallStack) as the call stack window
// keeps it, so that the window can be built when first shown: the unwinds
// stop after the first frame unless the window is open (its gate); frame 0
// holds the CPU's registers before a breakpoint condition is evaluated and
// after a write; the selected frame is 0 after each halt, step, reset and
// unwind, and the frame just evaluated after a caller's frame was chosen;
// a disconnect or Clear empties the stack. Made where the window would be
// made among the windows, it hears the device and the stack before the
// other windows, as the window did. Thread: GUI. Owner: the main window.
class CCallStackKeeper : public QObject, public CDeviceEventListener {
    Q_OBJECT
public:
    explicit CCallStackKeeper(QObject *pParent);
    ~CCallStackKeeper() override;

    // Empties the stack as the window's Clear does.
    static void Clear();

    void OnDeviceEvalBPCondition(U32 Addr) override;
    void OnDeviceWriteAccess() override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceDisconnectDone() override;
};
