// The one target device object: connection state, run state and job wrappers.
#pragma once

#include "foundation/Types.h"

#include <atomic>

// Thread: created in the GUI thread; the device thread reads the configuration
// fields when it configures the probe. Owned by itself (lives until exit).
class CDevice {
public:
    static CDevice *_GetSingleton();

    // Configuration read when the probe is configured; the system variables
    // VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_POS and VAR_TIF_SCAN_CHAIN_LEN write
    // them directly.
    I32 TifSpeed = 0;
    I32 TifScanChainPos = 0;
    I32 TifScanChainLen = 0;

    // Set when a connection job succeeds, cleared on disconnect.
    std::atomic<bool> IsConnected{false};

private:
    CDevice() = default;
};
