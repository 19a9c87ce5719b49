// The probe configuration record: how the device reaches the probe and the target, by parameter id.
#pragma once

#include "foundation/Types.h"

#include <string>

// Configuration parameter ids. Shared with scripts, project files and the
// settings dialogs: append only. 0-15 are numbers, 17-20 texts, 16 neither.
enum DEV_CONFIG_PARAMS {
    DEV_CONFIG_DEVICE_INDEX = 0,        // in the probe library's device table; below 1 unknown
    DEV_CONFIG_CORE_INDEX = 1,
    DEV_CONFIG_USB_SERIAL_NO = 2,
    DEV_CONFIG_USE_SERIAL_NO = 3,
    DEV_CONFIG_CONNECT_MODE = 4,        // HOST_INTERFACES
    DEV_CONFIG_TARGET_IF = 5,           // TARGET_INTERFACES
    DEV_CONFIG_SPEED = 6,               // Hz; CONFIG_SPEED_AUTO, CONFIG_SPEED_ADAPTIVE
    DEV_CONFIG_USE_MAX_SPEED = 7,
    DEV_CONFIG_USE_ADAPTIVE = 8,
    DEV_CONFIG_ENDIAN = 9,              // ENDIAN
    DEV_CONFIG_DR_PRE = 10,             // JTAG chain: data register bits before the device
    DEV_CONFIG_IR_PRE = 11,             // instruction register bits before the device
    DEV_CONFIG_MULTIPLE_TARGETS = 12,
    DEV_CONFIG_STEPPING_MODE = 13,
    DEV_CONFIG_BREAK_AT_SYMBOL_ADDR = 14,
    DEV_CONFIG_MBX_CTRL_BLOCK_ADDR = 15, // -1: the probe searches
    DEV_CONFIG_NUM_INT_PARAMS = 16,
    DEV_CONFIG_HOST_NAME = 17,
    DEV_CONFIG_DEVICE_NAME = 18,
    DEV_CONFIG_SCRIPT_FILE = 19,        // probe script run at connect
    DEV_CONFIG_LOG_FILE = 20,           // the probe library's own log
};

enum ENDIAN { ENDIAN_LITTLE = 0, ENDIAN_BIG = 1 };
enum HOST_INTERFACES { HOST_IF_USB = 1, HOST_IF_IP = 2 };
enum TARGET_INTERFACES { TIF_JTAG = 0, TIF_SWD = 1 };
constexpr I32 CONFIG_SPEED_AUTO = 0;
constexpr I32 CONFIG_SPEED_ADAPTIVE = 65535;

// Longest texts the record keeps; longer ones are cut.
constexpr size_t CONFIG_MAX_NAME = 256;    // host and device name
constexpr size_t CONFIG_MAX_PATH = 2048;   // probe script and log file

// The record with its built-in defaults. The connection sequence reads it
// when it connects; speed and endianness also apply at once while
// connected. Thread: guarded by the device mutex (a copy elsewhere).
struct DEVICE_CONFIG {
    I32 DeviceIndex = -1;
    I32 CoreIndex = 0;
    I32 USBSerialNo = 0;
    I32 UseSerialNo = 0;
    I32 ConnectMode = HOST_IF_USB;
    I32 TargetIF = TIF_JTAG;
    I32 Speed = CONFIG_SPEED_AUTO;
    I32 UseMaxSpeed = 1;
    I32 UseAdaptive = 0;
    I32 Endian = ENDIAN_LITTLE;
    I32 DRPre = 0;
    I32 IRPre = 0;
    I32 MultipleTargets = 0;
    I32 SteppingMode = 6;
    I32 BreakAtSymbolAddr = -1;     // reset mode "break at symbol" stops here; -1 none
    I32 MBXCtrlBlockAddr = 0;
    std::string HostName = "192.168.0.1";
    std::string DeviceName;
    std::string ScriptFile;
    std::string LogFile;

    // The integer of a numeric parameter; null for any other id.
    I32 *Param(int id);
    const I32 *Param(int id) const;
    bool operator==(const DEVICE_CONFIG &) const = default;
};
