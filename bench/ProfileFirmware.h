// The profile sample firmware for Cortex-M opened and analysed with the real
// core support plugin: the input of the execution analysis benchmarks.
#pragma once

#include "core/Core.h"
#include "debuginfo/Elf.h"

#include <cstdio>
#include <string>
#include <vector>

struct ProfileFirmware {
    Core::CCoreLayer layer;   // lives as long as the analysed program
    ELF_FILE *file = nullptr;

    // True when the firmware is open and its functions analysed; else says why on stderr.
    bool Open()
    {
        const std::string path = std::string(TAVIX_SAMPLES_DIR) + "/profile_cortexm_O0.elf";
        file = ELF_Open(path.c_str());
        if (!file) {
            std::fprintf(stderr, "sample firmware not built: %s\n", path.c_str());
            return false;
        }
        CORE_PLUGIN_CONFIG config {};
        config.CoreId = 0x03000001;
        std::snprintf(config.PluginPath, sizeof config.PluginPath, "%s/CorePluginARM.so", TAVIX_PLUGIN_DIR);
        if (Core::Init(&config) != 0 || Core::AttachElfFile(file) != 0) {
            std::fprintf(stderr, "core support plugin did not load\n");
            return false;
        }
        std::vector<Core::IMAGE_SEGMENT> segs;
        for (int i = 0; i < ELF_GetNumSegments(file); ++i)
            if (ELF_GetSegmentType(file, i) == 1 && ELF_GetSegmentFileSize(file, i) > 0)
                segs.push_back({ELF_GetSegmentPAddr(file, i), ELF_GetSegmentVAddr(file, i),
                                ELF_GetSegmentFileSize(file, i), 0, ELF_GetSegmentData(file, i)});
        (void)Core::SetImage(int(segs.size()), segs.data());
        (void)Core::AnalyzeAllFunctions();
        return true;
    }
};
