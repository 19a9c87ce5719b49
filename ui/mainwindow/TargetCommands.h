// The handlers of the target access, program information and pause commands (Target.*, Elf.*, Util.Sleep).
#pragma once

#include "foundation/Types.h"

#include <QObject>

class CDevice;
class CSessionControl;

// Target.SetReg, GetReg, the memory reads and writes, FillMemory,
// LoadMemory, SetAccessWidth and SetEndianess; Elf.GetBaseAddr,
// GetEntryPointPC, GetEntryFuncPC, GetExprValue and GetEndianess; and
// Util.Sleep. Reads answer through the command's result; writes are posted
// as device jobs and not waited for (the script functions wait). Register
// and memory commands need a connection, the register commands also a halted
// target. The main window's handler slots run them. Thread: GUI. Owner: the
// main window (its parent).
class CTargetCommands : public QObject {
    Q_OBJECT
public:
    CTargetCommands(QObject *parent, CSessionControl &session, CDevice &device);

    // Util.Sleep pauses for at most this long.
    static constexpr U32 MAX_SLEEP_MS = 360000;

    void OnSetReg();
    void OnGetReg();
    void OnWrite(int actionId, U32 size);
    void OnRead(int actionId, U32 size);
    void OnFillMemory();
    void OnLoadMemory();
    void OnSetAccessWidth();
    void OnSetEndianess();
    void OnElfGetBaseAddr();
    void OnElfGetEntryPointPC();
    void OnElfGetEntryFuncPC();
    void OnElfGetExprValue();
    void OnElfGetEndianess();
    void OnUtilSleep();

private:
    CSessionControl &m_session;
    CDevice &m_device;
};
