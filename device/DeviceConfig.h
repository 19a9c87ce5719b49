// The probe configuration record that the connection sequence applies.
#pragma once

#include "foundation/Types.h"

#include <string>

// Read by the device thread when it connects; written by the GUI through
// CDevice::SetConfig. Thread: guarded by the device mutex.
struct DEVICE_CONFIG {
    int ConnectMode = 1;        // host interface: 1 USB, 2 IP
    U32 USBSerialNo = 0;
    bool UseSerialNo = false;
    std::string HostName;
    std::string DeviceName;
    int DeviceIndex = -1;       // in the library's device table; -1 none
    U32 CoreIndex = 0;
    int Endian = 0;             // 0 little, 1 big
    int TargetIF = 0;           // 0 JTAG, 1 SWD
    int IRPre = 0;
    int DRPre = 0;
    bool MultipleTargets = false;
    U32 Speed = 4000000;        // Hz
    bool UseAdaptive = false;
    bool UseMaxSpeed = false;
    std::string ScriptFile;     // probe script run at connect; empty none
    I64 BreakAtSymbolAddr = -1; // reset mode "break at symbol" stops here
};
