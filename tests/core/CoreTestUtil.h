// Helpers of the core-layer tests: recorded host messages, the fake plugin, a scripted device.
#pragma once

#include "core/Core.h"
#include "core/CoreDevice.h"
#include "fake/FakeCorePlugin.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Messages of the host log sink and of the loader callback, in order.
struct LOGGED {
    std::string text;
    int flags;
};
class LogRecorder {
public:
    LogRecorder();    // installs both sinks
    ~LogRecorder();   // restores them
    static std::vector<LOGGED> &Lines();
    // True when a message with exactly this text and these flags was logged.
    static bool Has(const std::string &text, int flags);
    static std::string Dump();
};

// The fake plugin module, kept loaded by the test so that its control block
// survives the host's unloads.
class FakePlugin {
public:
    explicit FakePlugin(const char *fileName = "FakeCorePlugin.so");
    ~FakePlugin();
    FAKE_CONTROL *Control() const { return m_control; }
    std::string Path() const { return m_path; }
    // Answers that load and check cleanly.
    void Reset();
    static CORE_STATIC_INFO ValidInfo();

private:
    std::string m_path;
    void *m_handle = nullptr;
    FAKE_CONTROL *m_control = nullptr;
};

CORE_PLUGIN_CONFIG MakeConfig(const std::string &path, U32 coreId = 0x03000001);
std::string RealPluginPath(const char *baseName);
// The program image of the core layer from the loadable segments of a firmware file.
struct ELF_FILE;
void SetImageFromFile(ELF_FILE *file);

// A device whose memory, byte order and cache the test scripts. Thread: any
// (the cache is guarded).
class ScriptedDevice : public ICoreDevice {
public:
    void Lock() override { ++locks; }
    void Unlock() override {}
    U32 DataEndian() override { return bigEndian ? 1 : 0; }
    U32 InstEndian() override { return 0; }
    bool CanReadMemory() override { return readable; }
    int ReadMemDirect(U64 addr, U32 len, U8 *buffer) override;
    int ReadMemCache(U64 addr, U32 len, U8 *buffer) override;
    void WriteMemCachePage(U64 addr, U32 len, const U8 *buffer) override;
    void InvalidateCaches() override { ++invalidations; }
    int CreateRegCache(U32 numRegs) override { regCacheSize = numRegs; return 0; }
    void FreeRegCache() override { regCacheSize = 0; }

    bool bigEndian = false;
    bool readable = true;
    int locks = 0;
    int invalidations = 0;
    U32 regCacheSize = 0;
    int directReads = 0;
    std::map<U64, U8> memory;                 // target bytes; missing ones fail a read
    std::map<U64, U8> cache;                  // valid cached bytes
    std::vector<std::pair<U64, U32>> cacheWrites;
};

// A fresh core layer for each test, ended by TearDown (ResetLayer) while the
// fixture's devices and recorders still exist.
class CoreLayerFixtureBase {
protected:
    void ResetLayer() { m_layer.reset(); }

private:
    std::unique_ptr<Core::CCoreLayer> m_layer = std::make_unique<Core::CCoreLayer>();
};
