// The handlers of the session, stepping and target execution commands (Debug.*, Exec.*).
#pragma once

#include "foundation/Types.h"

#include <QObject>

#include <functional>

class CDevice;
class CSessionControl;

// Debug.Start, Stop, Connect, Disconnect, Download, Continue, Halt, Reset,
// the step commands, SetNextPC, SetNextStatement, RunTo, the mode commands,
// and Exec.Connect, Reset, Download, Command. Each checks its arguments,
// refuses with a short message ("not connected", "program is running", ...)
// and otherwise hands the work to the session control or posts the device
// job; none of them waits (the script functions do). The main window's
// handler slots run them. Thread: GUI. Owner: the main window (its parent).
class CSessionCommands : public QObject {
    Q_OBJECT
public:
    CSessionCommands(QObject *parent, CSessionControl &session, CDevice &device);

    // Whether the steps go by source line where the PC has one rather than
    // by instruction (the main window's: unless the user works in the
    // disassembly); none installed: the source window's own active mark.
    void SetSourceViewActiveQuery(std::function<bool()> query) { m_sourceViewActive = std::move(query); }

    void OnDebugStart();
    void Disconnect(int actionId);   // Debug.Stop and Debug.Disconnect
    void OnDebugConnect();
    void OnDebugDownload();
    void OnDebugContinue();
    void OnDebugHalt();
    void OnDebugReset();
    void OnDebugStepInto();
    void OnDebugStepOver();
    void OnDebugStepOut();
    void OnDebugSetNextPC();
    void OnDebugSetNextStatement();
    void OnDebugRunTo();
    void OnDebugSetResetMode();
    void OnDebugSetConnectMode();
    void OnDebugSetSteppingMode();
    void OnDebugReadIntoTraceCache();
    void OnExecConnect();
    void OnExecReset();
    void OnExecDownload();
    void OnExecCommand();

private:
    // A Debug.Start the user called off: nothing is posted, the status says so.
    void CancelStart();
    // The refusals of the step commands, arguments withdrawn first; true when it may step.
    bool MayStep(int actionId);
    void Step(int actionId, bool over);
    // The mode commands' common part: the value set, the canonical argument stored.
    void SetMode(int actionId, int sysVar, const char *family);
    bool WritePC(int actionId, U64 value);
    // The address of the first argument (number, symbol, source location).
    bool ResolveLocation(int actionId, U32 *addr);
    bool SourceViewActive() const;

    CSessionControl &m_session;
    CDevice &m_device;
    std::function<bool()> m_sourceViewActive;
};
