// The core layer over one firmware file for the stepping tests.
#include "core/Core.h"
#include "debuginfo/Elf.h"
#include "tests/platform/vexlo/TestElf.h"

#include <cstdio>
#include <string>
#include <vector>

namespace SteppingCore {

void Stop(ELF_FILE *file);
int SetImage(const TestElf &elf, U32 extraAddr, const std::vector<U8> &extra);

// On success the caller owns the returned file and gives it back through Stop; on failure the
// result is null and *why holds the reason.
ELF_FILE *Start(const std::string &path, const char *plugin, U32 coreId, const TestElf &elf, std::string *why)
{
    ELF_FILE *file = ELF_Open(path.c_str());
    if (!file) {
        *why = "cannot open " + path;
        return nullptr;
    }
    CORE_PLUGIN_CONFIG config{};
    config.CoreId = coreId;
    std::snprintf(config.PluginPath, sizeof config.PluginPath, "%s/%s.so", TAVIX_PLUGIN_DIR, plugin);
    // The chain ends at the first failure, and an analysis that returns zero counts as one.
    if (Core::Init(&config) != 0 || Core::AttachElfFile(file) != 0 || SetImage(elf, 0, {}) != 0
        || Core::AnalyzeAllFunctions() <= 0) {
        *why = std::string("core layer did not start with ") + plugin;
        Stop(file);
        return nullptr;
    }
    return file;
}

int SetImage(const TestElf &elf, U32 extraAddr, const std::vector<U8> &extra)
{
    std::vector<Core::IMAGE_SEGMENT> segs;
    // The segments point into the bytes of elf and extra instead of copying them.
    for (const auto &s : elf.Segments())
        segs.push_back({s.loadAddr, s.loadAddr, U32(s.bytes.size()), 0, s.bytes.data()});
    // Start passes an empty extra, so its address 0 adds no segment.
    if (!extra.empty())
        segs.push_back({extraAddr, extraAddr, U32(extra.size()), 0, extra.data()});
    return Core::SetImage(int(segs.size()), segs.data());
}

// The file is closed last, after the core has detached from it; null skips only the close.
void Stop(ELF_FILE *file)
{
    CorePlugin::Deinit();
    Core::Deinit();
    Core::DetachElfFile();
    Core::FreeImage();
    if (file)
        ELF_Close(file);
}

} // namespace SteppingCore
