// The do-nothing device the core layer uses until the device engine installs itself.
#include "core/CoreDevice.h"
#include "core/CoreState_p.h"

namespace {
// No target: memory reads fail, caches are absent, nothing to lock because
// no device thread exists. Thread: any. Owned by this file.
class CNullCoreDevice : public ICoreDevice {
public:
    void Lock() override {}
    void Unlock() override {}
    U32 DataEndian() override { return 0; }
    U32 InstEndian() override { return 0; }
    bool CanReadMemory() override { return false; }
    int ReadMemDirect(U64, U32, U8 *) override { return -1; }
    int ReadMemCache(U64, U32, U8 *) override { return -1; }
    void WriteMemCachePage(U64, U32, const U8 *) override {}
    void InvalidateCaches() override {}
    int CreateRegCache(U32) override { return 0; }
    void FreeRegCache() override {}
};
CNullCoreDevice g_nullDevice;   // stateless
} // namespace

namespace Core {
void SetDevice(ICoreDevice *device) { Layer().device = device; }
ICoreDevice *Device() { return Layer().device ? Layer().device : &g_nullDevice; }
} // namespace Core
