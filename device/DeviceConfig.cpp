// The probe configuration record: how the device reaches the probe and the target, by parameter id.
#include "device/DeviceConfig.h"

// Maps a parameter id to the address of the field that holds it, so that a numeric setting can be
// read or changed by id. This overload holds the only table and the writable one forwards to it,
// so a new id needs one case. Ids from 16 up give null.
const I32 *DEVICE_CONFIG::Param(int id) const
{
    switch (id) {
    case DEV_CONFIG_DEVICE_INDEX: return &DeviceIndex;
    case DEV_CONFIG_CORE_INDEX: return &CoreIndex;
    case DEV_CONFIG_USB_SERIAL_NO: return &USBSerialNo;
    case DEV_CONFIG_USE_SERIAL_NO: return &UseSerialNo;
    case DEV_CONFIG_CONNECT_MODE: return &ConnectMode;
    case DEV_CONFIG_TARGET_IF: return &TargetIF;
    case DEV_CONFIG_SPEED: return &Speed;
    case DEV_CONFIG_USE_MAX_SPEED: return &UseMaxSpeed;
    case DEV_CONFIG_USE_ADAPTIVE: return &UseAdaptive;
    case DEV_CONFIG_ENDIAN: return &Endian;
    case DEV_CONFIG_DR_PRE: return &DRPre;
    case DEV_CONFIG_IR_PRE: return &IRPre;
    case DEV_CONFIG_MULTIPLE_TARGETS: return &MultipleTargets;
    case DEV_CONFIG_STEPPING_MODE: return &SteppingMode;
    case DEV_CONFIG_BREAK_AT_SYMBOL_ADDR: return &BreakAtSymbolAddr;
    case DEV_CONFIG_MBX_CTRL_BLOCK_ADDR: return &MBXCtrlBlockAddr;
    default: return nullptr;
    }
}

I32 *DEVICE_CONFIG::Param(int id)
{
    // The cast to const picks the other overload; without it this call would recurse endlessly.
    return const_cast<I32 *>(static_cast<const DEVICE_CONFIG *>(this)->Param(id));
}
