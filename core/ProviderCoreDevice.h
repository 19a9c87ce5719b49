// The core layer's device seam served by the device engine: its mutex, byte order, reads and caches.
#pragma once

#include "core/CoreDevice.h"

class CDevice;

// Gives the core layer the device object's mutex and byte order, direct
// memory reads through the device, and the data provider's memory and
// register caches. Thread: as ICoreDevice says (the caches lock themselves).
// Owner: the engine, which installs it with Core::SetDevice once.
class CProviderCoreDevice : public ICoreDevice {
public:
    explicit CProviderCoreDevice(CDevice &device) : m_device(device) {}

    void Lock() override;
    void Unlock() override;
    U32 DataEndian() override;
    U32 InstEndian() override;
    bool CanReadMemory() override;
    int ReadMemDirect(U64 addr, U32 len, U8 *buffer) override;
    int ReadMemCache(U64 addr, U32 len, U8 *buffer) override;
    void WriteMemCachePage(U64 addr, U32 len, const U8 *buffer) override;
    void InvalidateCaches() override;
    int CreateRegCache(U32 numRegs) override;
    void FreeRegCache() override;

private:
    CDevice &m_device;
};
