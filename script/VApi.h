// The target access primitives of the script API: direct register and memory reads, sized writes, waits for device jobs.
#pragma once

#include "foundation/Types.h"

#include <QString>

#include <functional>

class CDevice;

// What a project script needs beyond performing a command: a CPU register or
// target memory read straight into the script, a memory write of a given
// width, and waits until the device thread has finished what a command
// posted, with the results delivered to the listeners, so that each script
// call sees the effect of the one before it. The register window and the
// RTOS plugin host read through these too. Every operation runs in the
// calling thread, the GUI thread for all callers; the waits block it.
// Thread: GUI. The device is the engine's, installed once (SetDevice).
namespace VAPI {

// Results besides 0 and the byte counts.
constexpr int VAPI_FAILED = -1;

// Time limits of the waits; tests shorten them.
struct TIMEOUTS {
    int HaltedMs = 100;           // WaitForHalted
    int TargetReadyMs = 120000;   // WaitForTargetReady
    int ResetMs = 60000;          // the reset sequence of Debug.Reset
    // A step's halt: a step over a call runs the whole call, which may take
    // long on a busy machine (or a slow function); the script must not go
    // on while the target still runs.
    int StoppedMs = 120000;
};
void SetTimeouts(const TIMEOUTS &timeouts);
TIMEOUTS GetTimeouts();

// The engine's device; null removes it (every operation then fails or ends at once).
void SetDevice(CDevice *device);
CDevice *GetDevice();

// Register names: the probe register index of a name or alias (-1 none) and
// whether a name is a coprocessor register. The register window installs
// its model's lookup; without one, or for a name it does not know, the names
// of the current core's registers are known (R0..R15, SP, LR, PC, xPSR.. on Cortex-M; x0..x31, their ABI
// names and pc on RISC-V). An empty function restores that default.
struct REGISTER_LOOKUP {
    std::function<int(const QString &name)> ProbeIndexOf;
    std::function<bool(const QString &name)> IsCPReg;
};
void SetRegisterLookup(const REGISTER_LOOKUP &lookup);
int GetProbeRegIndex(const QString &name);

bool IsDeviceThreadRunning();

// Waits until the last job of the type the device thread was given has
// finished (also when it had already been taken), then delivers the pending
// target events up to that job's own, at most 100. The job's sequence
// number, 1 when there was no such job (or no device), -1 on time-out (the
// type's default) or when the device thread stopped. processEvents: GUI events run meanwhile.
// *status, when given, receives the JOB_STATUS the job finished with, -1 when not known.
I64 WaitForJobDone(int jobType, bool processEvents, int *status = nullptr);
// Whether a status from WaitForJobDone says the job failed.
bool JobFailed(int status);
// True when the target is halted and settled within the halted time-out.
bool WaitForHalted();
// Until the target is halted and settled (true), for at most timeoutMs; the
// events the halt produced are delivered. False at once when not connected.
bool WaitForStopped(int timeoutMs);
// 0 when the connection's start-up sequence is over (halt events enabled
// and no connect job queued) or the device thread does not run; -1 when a
// connection attempt failed meanwhile or after the ready time-out. GUI
// events except user input are processed while it waits.
int WaitForTargetReady();
// Until the device's reset sequence is complete: 0; -1 when the target is
// not connected, the device thread does not run, or after the reset time-out.
int WaitForResetSequence();

// A register by number (C notation, the core's register number) or name.
// 0 with the value, -1 (value 0 unless the core plugin wrote it); -1 also
// while the device does not report the target halted.
int ReadReg(const char *reg, U64 *value);
// The byte count, from the memory cache when it holds the range and the
// target is not running, else read from the target now; -1 on failure
// (data zeroed). Reads of a halted target are kept in the cache.
int ReadMem(U32 addr, U32 count, U8 *data);
// Performs Target.WriteU8/U16/U32/U64 with the address and the value cut to
// the size (1, 2, 4 or 8) and waits for the write: the command's result,
// -1 when it could not run, for another size or without device thread.
int WriteMem(U32 addr, U8 size, U64 value);

} // namespace VAPI
