// What the core layer needs of the target device object, behind a narrow seam.
#pragma once

#include "foundation/Types.h"

// The device engine implements this and installs it with Core::SetDevice;
// until then a do-nothing device applies (no target, little-endian, no lock).
// Thread: Lock/Unlock and the cache calls from the GUI thread; the memory
// reads from whichever thread calls into the plugin (implementations are
// reentrant per call). Owner: the device engine; the core layer only borrows it.
class ICoreDevice {
public:
    virtual ~ICoreDevice() = default;
    // The device object's recursive mutex: held around plugin load,
    // reconfiguration and unload and around instruction-cache resets, so no
    // pass of the device thread overlaps them.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // ENDIAN of the device: 0 little, 1 big.
    virtual U32 DataEndian() = 0;
    virtual U32 InstEndian() = 0;
    // Connected, and halted or able to access memory while the target runs.
    virtual bool CanReadMemory() = 0;
    // Direct read of a memory data location in the caller's thread: bytes read, negative on failure.
    virtual int ReadMemDirect(U64 addr, U32 len, U8 *buffer) = 0;
    // Memory cache: 0 when every byte is cached valid (copied), -1 otherwise.
    virtual int ReadMemCache(U64 addr, U32 len, U8 *buffer) = 0;
    // Stores bytes as valid into one cache page (the range never crosses a 64 KB page).
    virtual void WriteMemCachePage(U64 addr, U32 len, const U8 *buffer) = 0;
    // Invalidates the memory cache and the register cache.
    virtual void InvalidateCaches() = 0;
    // Register cache of the given number of device registers: 0 / -1.
    virtual int CreateRegCache(U32 numRegs) = 0;
    virtual void FreeRegCache() = 0;
};

namespace Core {
// Installs the device (null restores the do-nothing device). Thread: GUI, before the device thread starts.
void SetDevice(ICoreDevice *device);
ICoreDevice *Device();
} // namespace Core
