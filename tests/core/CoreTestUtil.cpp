// Helpers of the core-layer tests.
#include "CoreTestUtil.h"

#include "core/CoreProject.h"
#include "debuginfo/Elf.h"

#include <dlfcn.h>
#include <mutex>
#include <sstream>

namespace {
// Gives the core-layer tests their surroundings: a log sink, a controllable plugin, a scripted
// target and a program image. Messages from the host sink and the loader callback both pass
// through Record into one process-wide list, which the static LogRecorder queries read.
// ScriptedDevice answers from byte maps the test fills, and one lock guards the cache of every
// instance.
std::vector<LOGGED> g_lines;
std::mutex g_linesLock;
std::mutex g_deviceLock;

int Record(const char *text, MSG_INFO_FLAGS flags)
{
    std::lock_guard<std::mutex> lock(g_linesLock);
    g_lines.push_back(LOGGED {text ? text : "", flags});
    return 0;
}
} // namespace

LogRecorder::LogRecorder()
{
    // Cleared before the sinks go in, so a test starts without the lines an earlier recorder left
    // behind.
    g_lines.clear();
    CorePlugin::SetLogSinkForTest(Record);
    SetLoaderLogCallback(Record);
}

LogRecorder::~LogRecorder()
{
    CorePlugin::SetLogSinkForTest(nullptr);
    SetLoaderLogCallback(nullptr);
}

std::vector<LOGGED> &LogRecorder::Lines() { return g_lines; }

bool LogRecorder::Has(const std::string &text, int flags)
{
    for (const LOGGED &l : g_lines) {
        if (l.text == text && l.flags == flags)
            return true;
    }
    return false;
}

std::string LogRecorder::Dump()
{
    std::ostringstream out;
    for (const LOGGED &l : g_lines)
        out << std::hex << "0x" << l.flags << " " << l.text << "\n";
    return out.str();
}

FakePlugin::FakePlugin(const char *fileName) : m_path(std::string(FAKE_PLUGIN_DIR) + "/" + fileName)
{
    m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle) {
        auto f = reinterpret_cast<FAKE_CONTROL_FUNC>(dlsym(m_handle, "FAKE_Control"));
        // Stays null when the module or its FAKE_Control symbol is not found; the constructor
        // reports nothing itself.
        m_control = f ? f() : nullptr;
    }
    if (m_control)
        Reset();
}

FakePlugin::~FakePlugin()
{
    if (m_handle)
        dlclose(m_handle);
}

// The register indices agree with each other: all lie below NumRegs (20), and CFAIndex 16 sits
// just past MaxUnwindRegIndex 15.
CORE_STATIC_INFO FakePlugin::ValidInfo()
{
    CORE_STATIC_INFO s {};
    s.DataWordSize = 4;
    s.NumRegs = 20;
    s.RegSize = 4;
    s.PCSize = 4;
    s.SPSize = 4;
    s.InstAlign = 2;
    s.MinInstLen = 2;
    s.MaxInstLen = 4;
    s.MaxMnemonicLen = 8;
    s.NumDeviceRegs = 24;
    s.MaxUnwindRegIndex = 15;
    s.SPIndex = 13;
    s.LRIndex = 14;
    s.PCIndex = 15;
    s.RAIndex = 14;
    s.CFAIndex = 16;
    return s;
}

// Needs a non-null m_control, which the constructor checks before calling.
void FakePlugin::Reset()
{
    *m_control = FAKE_CONTROL {};
    m_control->info = ValidInfo();
}

CORE_PLUGIN_CONFIG MakeConfig(const std::string &path, U32 coreId)
{
    CORE_PLUGIN_CONFIG c {};
    c.CoreId = coreId;
    std::snprintf(c.PluginPath, sizeof c.PluginPath, "%s", path.c_str());
    return c;
}

std::string RealPluginPath(const char *baseName) { return std::string(TAVIX_PLUGIN_DIR) + "/" + baseName + ".so"; }

int ScriptedDevice::ReadMemDirect(U64 addr, U32 len, U8 *buffer)
{
    ++directReads;
    for (U32 i = 0; i < len; ++i) {
        auto it = memory.find(addr + i);
        // A gap ends the read with the count so far: with bytes up to 0x3000000F, 4 bytes from
        // 0x3000000E return 2.
        if (it == memory.end())
            return static_cast<int>(i);
        buffer[i] = it->second;
    }
    return static_cast<int>(len);
}

int ScriptedDevice::ReadMemCache(U64 addr, U32 len, U8 *buffer)
{
    std::lock_guard<std::mutex> lock(g_deviceLock);
    for (U32 i = 0; i < len; ++i) {
        auto it = cache.find(addr + i);
        // A single missing byte makes the whole read a miss, though buffer may already hold the
        // bytes before it.
        if (it == cache.end())
            return -1;
        buffer[i] = it->second;
    }
    return 0;
}

void ScriptedDevice::WriteMemCachePage(U64 addr, U32 len, const U8 *buffer)
{
    std::lock_guard<std::mutex> lock(g_deviceLock);
    cacheWrites.emplace_back(addr, len);
    for (U32 i = 0; i < len; ++i)
        cache[addr + i] = buffer[i];
}


void SetImageFromFile(ELF_FILE *file)
{
    std::vector<Core::IMAGE_SEGMENT> segs;
    for (int i = 0; i < ELF_GetNumSegments(file); ++i) {
        // Type 1 is PT_LOAD; segments without file bytes, such as zero-initialised data, have
        // nothing to put in the image.
        if (ELF_GetSegmentType(file, i) == 1 && ELF_GetSegmentFileSize(file, i) > 0)
            segs.push_back({ELF_GetSegmentPAddr(file, i), ELF_GetSegmentVAddr(file, i), ELF_GetSegmentFileSize(file, i),
                            0, ELF_GetSegmentData(file, i)});
    }
    // A failure here returns only from this helper, so the calling test runs on unless it checks
    // for fatal failures.
    ASSERT_EQ(Core::SetImage(static_cast<int>(segs.size()), segs.data()), 0);
}
