// The device object's private parts, as its helper classes reach them.
#pragma once

#include "device/Device.h"

// The one door from the helpers (run control, halt handling, stepping,
// breakpoints, memory, registers, probe information) into the device object's
// private state, so that the front door needs no friend per helper. Each
// helper holds one by value. Thread: that of the calling helper (device
// thread unless the helper says otherwise). Owner: the helper.
class CDeviceInternals {
public:
    explicit CDeviceInternals(CDevice &dev) : m_dev(dev) {}

    CDevice &Device() { return m_dev; }
    ICoreAccess *Core() { return m_dev.Core(); }
    IProgramInfo *Program() { return m_dev.Program(); }
    IDeviceClock *Clock() { return m_dev.Clock(); }
    // Device thread, under the device mutex.
    DEVICE_CONFIG &Config() { return m_dev.Config(); }
    CDeviceState &State() { return m_dev.State(); }
    CJobQueue &Jobs() { return m_dev.Jobs(); }
    CRunControl &Run() { return m_dev.Run(); }
    CStepping &Step() { return m_dev.Step(); }
    CHaltHandler &Halt() { return m_dev.Halt(); }
    CBreakpointList &Bps() { return m_dev.Bps(); }
    CMemoryAccess &Mem() { return m_dev.Mem(); }
    CRegisterAccess &Regs() { return m_dev.Regs(); }
    CProbeInfo &Info() { return m_dev.Info(); }
    CSemiHost &Semi() { return m_dev.Semi(); }
    CProbeChannels &Chan() { return m_dev.Chan(); }
    CProbeConfig &Cfg() { return m_dev.Cfg(); }
    CWatchpointList &Wps() { return m_dev.Wps(); }
    CTraceControl &Trace() { return m_dev.Trace(); }

    int PostJobEvent(int type, int status, U64 param0, U64 result0, U64 result1)
    {
        return m_dev.PostJobEvent(type, status, param0, result0, result1);
    }
    int ScheduleContinue(int mode) { return m_dev.ScheduleContinue(mode); }
    void CancelAllJobs() { m_dev.CancelAllJobs(); }
    // Any thread: the device thread leaves its wait.
    void Wake() { m_dev.Wake(); }

    // Logging of the device side (flags of the device-thread wrappers).
    static void LogDebugMsg(const QString &text) { CDevice::LogDebugMsg(text); }
    static void LogWarnMsg(const QString &text) { CDevice::LogWarnMsg(text); }
    static void LogErrorMsg(const QString &text) { CDevice::LogErrorMsg(text); }

private:
    CDevice &m_dev;
};
