// The host table the core support plugin calls back into, and the host's log output.
#include "core/CoreState_p.h"

#include "foundation/GuiThread.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr U64 kCachePageSize = 0x10000;   // the memory cache's page

// Aligned 2-, 4- and 8-byte reads of a big-endian target reach the plugin as values.
void SwapIfValue(U64 addr, U32 len, U8 *buffer)
{
    if (Core::Device()->DataEndian() != 1 || (len != 2 && len != 4 && len != 8) || addr % len != 0)
        return;
    std::reverse(buffer, buffer + len);
}

int ReadTarget(U64 addr, U32 len, U8 *buffer)
{
    // Off the GUI thread the memory cache is consulted and filled; the GUI
    // thread reads the target (the cache is the GUI's to keep).
    if (Core::ReadTargetMem(addr, len, buffer, !IsGuiThread()) != 0)
        return -1;
    // The cache keeps target byte order: the swap for the plugin comes after.
    SwapIfValue(addr, len, buffer);
    return 0;
}

const CORE_HOST_API s_hostApi = {
    CorePlugin::HostGetMapSymAt, Core::GetSymbolAt, CorePlugin::HostReadMem, Core::ReadImage,
    CorePlugin::HostGetImageInfo, CorePlugin::HostGetRegSets, CorePlugin::HostLog,
};
} // namespace

namespace Core {
int ReadTargetMem(U64 addr, U32 len, U8 *buffer, bool throughCache)
{
    if (len == 0 || !buffer)
        return -1;
    ICoreDevice *device = Core::Device();
    if (throughCache && device->ReadMemCache(addr, len, buffer) == 0)
        return 0;
    if (!device->CanReadMemory())
        return -1;
    if (device->ReadMemDirect(addr, len, buffer) != static_cast<int>(len))
        return -1;
    if (throughCache && addr + len <= 0x100000000ull) {
        for (U64 a = addr; a < addr + len;) {
            const U64 pageEnd = (a & ~(kCachePageSize - 1)) + kCachePageSize;
            const U64 n = std::min(pageEnd, addr + len) - a;
            device->WriteMemCachePage(a, static_cast<U32>(n), buffer + (a - addr));
            a += n;
        }
    }
    return 0;
}

void LogAt(int level, const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    (void)CorePlugin::HostLog(text, level);   // only an unknown level fails
}
} // namespace Core

namespace CorePlugin {

const CORE_HOST_API &HostApi() { return s_hostApi; }

void SetLogSinkForTest(LOG_CALLBACK sink) { Core::Layer().logSink.store(sink ? sink : LogMsg); }

int HostLog(const char *text, int level)
{
    MSG_INFO_FLAGS flags;
    switch (level) {
    case CORE_LOG_ERROR: flags = MSG_SRC_CORE_PLUGIN | MSG_OUT_ALL | MSG_ERROR; break;          // 0x1044
    case CORE_LOG_WARNING: flags = MSG_SRC_CORE_PLUGIN | MSG_OUT_LOGFILE | MSG_WARNING; break;  // 0x1012
    case CORE_LOG_INFO: flags = MSG_SRC_CORE_PLUGIN | MSG_OUT_ALL | MSG_INFO; break;            // 0x1041
    default: return -1;
    }
    if (!text)
        return -1;
    (void)Core::Layer().logSink.load()(text, flags);   // a sink without output is not the plugin's failure
    return 0;
}

int HostGetMapSymAt(U64 addr, const char **name, U64 *start, U64 *end)
{
    const int i = Core::GetMapItemIndex(addr);
    const Core::MAP_ITEM *item = Core::MapItem(i);
    if (!item)
        return -1;
    const Core::MAP_ITEM *next = Core::MapItem(i + 1);
    if (name)
        *name = item->name;
    if (start)
        *start = item->addr;
    if (end)
        *end = next ? next->addr : Core::Layer().program.segmentsEnd;
    return 0;
}

int HostReadMem(U64 addr, U32 len, void *buffer)
{
    if (len == 0) {
        Core::LogAt(CORE_LOG_ERROR, "invalid target memory read request of size 0");
        return -1;
    }
    if (!buffer)
        return -1;
    if (const U8 *p = Core::GetProgramData(addr, len)) {
        std::memcpy(buffer, p, len);
        return 0;
    }
    if (const U8 *p = Core::GetImagePtr(addr, len)) {
        std::memcpy(buffer, p, len);
        return 0;
    }
    return ReadTarget(addr, len, static_cast<U8 *>(buffer));
}

int HostGetImageInfo(U64 *info)
{
    if (!info)
        return -1;
    const Core::IMAGE_BOUNDS b = Core::GetImageBounds();
    info[0] = b.lowAddr;
    info[1] = b.lowSecondAddr;
    info[2] = Core::Layer().program.file ? Core::AlignInst(Core::Layer().program.entryPoint) : ~0ull;
    return 0;
}

int HostGetRegSets(void **row)
{
    const Core::REGSET_TABLE &t = Core::RegSets();
    if (!row || t.numSets == 0 || !t.rows[0])
        return -1;
    *row = t.rows[0];
    return 0;
}

int DescribeMapSymbol(const char *name, U8 *kind, char *text, U32 size)
{
    if (text && size)
        text[0] = 0;
    const auto parse = Core::PluginApi().pfParseMapSym;
    if (!parse || !name)
        return -1;
    const int r = parse(name, kind, text, size);
    if (text && size)
        text[size - 1] = 0;
    return r;
}

} // namespace CorePlugin
