// Connection, reset and run control of the device thread.
#pragma once

#include "device/DeviceInternals_p.h"
#include "foundation/Types.h"

class CDevice;

// Opens and closes the probe connection, resets the target and makes it
// run or stop; sends probe commands. Thread: device (under the device
// mutex). Owner: CDevice.
class CRunControl {
public:
    explicit CRunControl(CDevice &dev) : m_dev(dev) {}

    // Results: 0 or positive success, -1 failure.
    int Connect(int mode);
    int ConnectSimple();
    int FinishConnect(int mode);
    int Disconnect();
    int Reset(int mode);
    int ResetHardware();
    // The halted state after a reset of the mode. With markComplete false the
    // caller marks the reset sequence complete itself (after its event).
    int FinishReset(int mode, bool markComplete = true);
    int Continue();
    // The resume after a semihosting request served within the halt
    // sequence: the GUI never saw that halt, so nothing is announced (no
    // about-to-resume notice, no job, no event) and the target simply runs on.
    void ResumeAfterSemihosting();
    int HaltTarget();
    // RUN_TO_RESUMED: the target runs towards the address; the job ends
    // without an event and the halt handling reports the stop.
    static constexpr int RUN_TO_RESUMED = 1;
    int RunTo(U64 addr);

    int SelectHostIF();
    int ConfigureHardware();
    int ExecSelectDevice(const char *name);
    // 0 when the answer is empty; otherwise the library's result (-1 when it gave 0).
    int ExecVexloCmd(const char *cmd, U32 answerLen, char *answer);
    int ExecVexloScript(const char *path);
    int SetSuppressDeviceSelectionDialog(bool suppress);

    // Output handlers installed into the probe library (any thread).
    static void VexloLogHandler(const char *text);
    static void VexloWarnHandler(const char *text);
    static void VexloErrorHandler(const char *text);

private:
    void SkipSemihostingTrap();
    // Past a served semihosting trap, the target runs: the resume of a continue.
    void Resume();

    CDeviceInternals m_dev;
};
