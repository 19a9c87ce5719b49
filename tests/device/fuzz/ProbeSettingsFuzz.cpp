// libFuzzer target for the probe settings reader: any text must end without a crash, and what it reads writes back the same.
#include "device/ProbeSettings.h"

#include <cstddef>
#include <cstdint>

namespace {

// The record the device would hold after applying the settings.
DEVICE_CONFIG ToConfig(const PROBE_SETTINGS &s)
{
    DEVICE_CONFIG c;
    c.DeviceName = s.DeviceName;
    c.HostName = s.HostName;
    c.ConnectMode = s.ConnectMode;
    c.TargetIF = s.TargetIF;
    c.USBSerialNo = s.USBSerialNo;
    c.UseSerialNo = s.UseSerialNo;
    c.CoreIndex = s.CoreIndex;
    c.Endian = s.Endian;
    c.DRPre = s.DRPre;
    c.IRPre = s.IRPre;
    c.MultipleTargets = s.MultipleTargets;
    c.Speed = s.Speed;
    c.UseAdaptive = s.UseAdaptive;
    c.UseMaxSpeed = s.UseMaxSpeed;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    PROBE_SETTINGS s;
    QString why;
    if (ProbeSettings::Read(text, &s, &why) != PROBE_SETTINGS_OK) {
        if (why.isEmpty())
            __builtin_trap();  // every refusal says why
        return 0;
    }
    // Written and read again, the settings are the same, except a speed of
    // 65535 kHz, which is written as "adaptive" and comes back through the
    // flags.
    PROBE_SETTINGS again;
    if (ProbeSettings::Read(ProbeSettings::Write(ToConfig(s)), &again, &why) != PROBE_SETTINGS_OK)
        __builtin_trap();
    const bool speedKept = s.Speed == again.Speed || s.Speed / 1000 == 65535;
    if (again.DeviceName != s.DeviceName || again.HostName != s.HostName || !again.HasHostName
        || again.ConnectMode != s.ConnectMode || again.TargetIF != s.TargetIF || again.USBSerialNo != s.USBSerialNo
        || again.UseSerialNo != s.UseSerialNo || again.CoreIndex != s.CoreIndex || again.Endian != s.Endian
        || again.DRPre != s.DRPre || again.IRPre != s.IRPre || again.MultipleTargets != s.MultipleTargets
        || !speedKept || again.UseAdaptive != s.UseAdaptive || again.UseMaxSpeed != s.UseMaxSpeed)
        __builtin_trap();
    return 0;
}
