// Module state of the core layer shared by its topic files.
#pragma once

#include "core/Core.h"
#include "core/CoreDevice.h"
#include "debuginfo/Elf.h"

#include <atomic>
#include <vector>

namespace Core {

// Plugin state. Written only while the device mutex is held (load,
// reconfigure, unload), read by both threads.
struct PLUGIN_STATE {
    void *library = nullptr;
    CORE_PLUGIN_GET_API_FUNC getApi = nullptr;
    CORE_PLUGIN_SET_API_FUNC setApi = nullptr;
    void *getVersion = nullptr;   // must exist; never called
    void *getName = nullptr;      // must exist; never called
    CORE_PLUGIN_API api {};
    CORE_STATIC_INFO info {};
    bool initialized = false;     // module initialised (IsInitialized)
};
extern PLUGIN_STATE g_plugin;

// Static information before the first load and after every unload.
CORE_STATIC_INFO DefaultStaticInfo();

// Host log at a CORE_LOG_* level, printf-style (cut at 512 bytes).
void LogAt(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Holds the device mutex for a scope.
class CDeviceLock {
public:
    CDeviceLock() { Device()->Lock(); }
    ~CDeviceLock() { Device()->Unlock(); }
    CDeviceLock(const CDeviceLock &) = delete;
    CDeviceLock &operator=(const CDeviceLock &) = delete;
};

// A symbol of the program file as the host callbacks need it.
struct PROGRAM_SYMBOL {
    U32 value;   // relocated, not aligned
    U32 size;
    const char *name;
};

// Snapshot of the attached program file, taken under the device mutex when
// the file is attached, so that host callbacks from the device thread never
// enter the ELF module (which has no lock of its own).
struct PROGRAM_FILE {
    ELF_FILE *file = nullptr;
    U32 entryPoint = 0;
    std::vector<ELF_SEGMENT_RANGE> segments;   // the ELF module's loadable ranges
    U32 segmentsEnd = 0;                     // end of the last-ending segment
    std::vector<PROGRAM_SYMBOL> functions;   // by value (the module's function list)
    std::vector<PROGRAM_SYMBOL> named;       // named non-mapping symbols, by value
};
extern PROGRAM_FILE g_program;

// The ELF module's loadable ranges of the program file.
std::vector<ELF_SEGMENT_RANGE> ReadLoadSegments();
// Pointer to the program file's bytes for [addr, addr + len) inside one segment; null otherwise.
const U8 *GetProgramData(U64 addr, U64 len);

// Stores a decoded record into the instruction cache (GUI thread).
void StoreInstr(U64 addr, const CORE_INST_INFO &info);

// End of the region a mapping item starts: the next item's address, or the end of the segments.
U64 MapItemEnd(int index);

// After the plugin's Reconfigure answered 0: caches reset, static information re-read and checked. 0 / -1.
int ReloadStaticInfoAfterReconfigure();

} // namespace Core
