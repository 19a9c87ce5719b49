// Module state of the core layer shared by its topic files.
#pragma once

#include "core/Core.h"
#include "core/CoreDevice.h"
#include "debuginfo/Elf.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class ICoreProject;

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

// Static information before the first load and after every unload.
CORE_STATIC_INFO DefaultStaticInfo();

// Steps of Init, in order (each 0 / -1); UnloadPlugin undoes LoadPlugin.
int LoadPlugin(const CORE_PLUGIN_CONFIG *config);
int GetPluginExports();
int ExchangeApiTables();
void UnloadPlugin();
int CheckStaticInfo();

// Built by Init and AttachElfFile, freed by Deinit and DetachElfFile.
// The core's instruction alignment and register numbers, given to the symbol
// module before anything that reads them starts (device mutex held).
void ApplyCoreParamsToElf();
int InitMappingSymbols(ELF_FILE *file);   // 0, -1 for null
void FreeMappingSymbols();
int InitRegSets(U32 numRegs);   // 0
int FreeRegSets();              // 0
int AllocRegWorkspace();        // 0 / -1
void FreeRegWorkspace();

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

// One stored segment of the program image; the record's data pointer points
// into `bytes`, or into `shared` (never written, so never detached).
struct STORED_SEGMENT {
    IMAGE_SEGMENT seg;
    std::unique_ptr<U8[]> bytes;
    QByteArray shared;
};

// Instruction cache: one decoded-instruction record per halfword of the 32-bit address space.
constexpr U32 INST_CACHE_PAGES = 0x10000;           // one per 64 KB
constexpr U32 INST_CACHE_ENTRIES_PER_PAGE = 0x8000;  // one per halfword
// A record packed into 4 bytes (an eighth of the plugin's record: a large
// program's code fills hundreds of pages): the flags' low INST_CACHE_FLAG_BITS
// bits, the length (1 to 15), the plugin's private word (0 to 2) and the
// target as a signed distance in halfwords from the record's own address
// (INST_CACHE_NO_TARGET: none). A record that does not fit (wider flags,
// length or private word, a target out of that reach or at an odd distance)
// is kept whole in the cache's spill table and its entry is
// INST_CACHE_SPILLED. 0 is no record.
using INST_CACHE_ENTRY = U32;
constexpr U32 INST_CACHE_FLAG_BITS = 10;
constexpr U32 INST_CACHE_LENGTH_SHIFT = INST_CACHE_FLAG_BITS;   // 4 bits
constexpr U32 INST_CACHE_PRIVATE_SHIFT = INST_CACHE_LENGTH_SHIFT + 4;   // 2 bits
constexpr U32 INST_CACHE_TARGET_SHIFT = 16;
constexpr I32 INST_CACHE_NO_TARGET = -0x8000;
constexpr INST_CACHE_ENTRY INST_CACHE_SPILLED = 3u << INST_CACHE_PRIVATE_SHIFT;   // length 0, private 3
struct INST_CACHE_PAGE {
    INST_CACHE_ENTRY entries[INST_CACHE_ENTRIES_PER_PAGE];
};

// The cache's page table (null: no page yet), from calloc: a table this large
// is a fresh mapping whose pages the system gives zeroed, so a layer made at
// start-up touches none of its half megabyte until a page is stored.
struct FreeInstCachePages {
    void operator()(INST_CACHE_PAGE **pages) const { std::free(pages); }
};
using INST_CACHE_PAGE_TABLE = std::unique_ptr<INST_CACHE_PAGE *[], FreeInstCachePages>;
inline INST_CACHE_PAGE_TABLE NewInstCachePageTable()
{
    INST_CACHE_PAGE_TABLE table(static_cast<INST_CACHE_PAGE **>(std::calloc(INST_CACHE_PAGES, sizeof(INST_CACHE_PAGE *))));
    if (!table)
        throw std::bad_alloc();
    return table;
}

// Per loadable segment: for each block of MAP_BLOCK_SIZE bytes, the mapping
// item covering the block's first byte (-1 none), so that a lookup searches
// only the few items inside one block. Fixed once the items are built.
constexpr U32 MAP_BLOCK_SIZE = 64;
struct SEGMENT_BLOCKS {
    U32 start;
    U32 end;
    std::vector<I32> firstItem;
};

// Owned arrays behind one CORE_REGSET record (the record holds raw pointers
// because the plugin reads it).
struct REGSET_STORE {
    std::unique_ptr<U8[]> values, status, rules;
};

// Workspace of device reads: probe indices, values, status and locations,
// and the context set that receives the CPU's (or a task's) registers.
struct REG_WORKSPACE {
    U32 numRegs = 0;
    std::unique_ptr<U32[]> probeIdx;
    std::unique_ptr<U64[]> values;
    std::unique_ptr<U8[]> status;
    std::unique_ptr<U8[]> locs;
    CORE_REGSET context {};
    std::unique_ptr<U8[]> ctxValues, ctxStatus;
};

// Everything the core layer keeps, owned by one CCoreLayer. Threads as the
// members say; the object itself is created and destroyed in the GUI thread
// while no device thread uses it.
struct LAYER_STATE {
    PLUGIN_STATE plugin;
    // A static-information record that passed the checks, published so that
    // the device thread never sees a half-copied record.
    CORE_STATIC_INFO info = DefaultStaticInfo();

    // Host layer (GUI thread): which plugin file the core uses and whether the user may be asked.
    struct {
        ICoreProject *project = nullptr;   // null: no project
        U32 coreId = 0;
        char path[CORE_PLUGIN_PATH_SIZE] = {};
        bool pluginInitialized = false;
        bool mayAskUser = false;
        bool userChosePath = false;   // never cleared once set
        // Byte orders the loaded plugin was last configured with (-1: none).
        int dataEndian = -1;
        int instEndian = -1;
    } session;

    std::atomic<LOG_CALLBACK> logSink {LogMsg};
    ICoreDevice *device = nullptr;   // null: the do-nothing device

    PROGRAM_FILE program;

    // Replaced only by SetImage and FreeImage (GUI thread, or a program's
    // load ahead while the main window is built and shown); host reads from
    // the device thread only look it up. The GUI thread asks whether there is
    // an image at any time: the count is published once the segments are stored.
    struct {
        std::vector<STORED_SEGMENT> segments;
        IMAGE_BOUNDS bounds {};
        std::atomic<int> count {0};
    } image;

    // The GUI thread stores and frees; the device thread reads during continue
    // and step jobs. Readers take the lock shared, stores and frees exclusive,
    // so a reader never sees a half-written record or a freed page. The
    // plugin is never called with the lock held.
    struct {
        std::shared_mutex lock;
        INST_CACHE_PAGE_TABLE pages {NewInstCachePageTable()};
        std::unordered_map<U32, CORE_INST_INFO> spilled;   // by address: the records no entry can hold
        std::atomic<U64> anchor {0};
    } cache;

    // Mapping symbols: rebuilt under the device mutex; read by both threads.
    struct {
        std::vector<MAP_ITEM> items;
        std::vector<U32> symToItem;   // ELF symbol index -> item index
        std::vector<SEGMENT_BLOCKS> blocks;
        U32 segmentsEnd = 0;
        bool built = false;
    } map;

    // Register sets (GUI thread; the plugin reads row 0 through host slot 5).
    struct {
        REGSET_TABLE table {};
        std::unique_ptr<CORE_REGSET[]> rows[REGSET_ROWS];
        std::unique_ptr<REGSET_STORE[]> stores[REGSET_ROWS];
        U32 setRegs = 0;
        REG_WORKSPACE work;
    } regs;

    // Instruction counts and analysis texts. The GUI thread fills them (its
    // windows paint from them) while a program's loader may empty them, so
    // every access holds the lock; no call into the plugin or the instruction
    // cache is made with it held. A reset moves the generation on: a count or
    // text worked out across a reset belongs to the old program and is not stored.
    struct {
        std::mutex lock;
        U64 generation = 0;
        std::map<std::pair<U32, U32>, I64> counts;
        // Keyed by the whole list of ranges, so two lists never share an entry.
        std::map<std::vector<std::pair<U32, U32>>, I64> rangeCounts;
        // Expanded analysis texts of the instructions disassembled so far, by
        // address. A tree, not a hash: a hash of a large program's hundreds
        // of thousands of instructions stalls a page of the disassembly
        // window each time it doubles its table.
        std::map<U32, QString> texts;
    } analysis;

    ~LAYER_STATE();
};

// The state of the current core layer.
LAYER_STATE &Layer();

// The ELF module's loadable ranges of the program file.
std::vector<ELF_SEGMENT_RANGE> ReadLoadSegments();
// Pointer to the program file's bytes for [addr, addr + len) inside one segment; null otherwise.
const U8 *GetProgramData(U64 addr, U64 len);

// Stores a decoded record into the instruction cache.
void StoreInstr(U64 addr, const CORE_INST_INFO &info);

// End of the region a mapping item starts: the next item's address, or the end of the segments.
U64 MapItemEnd(int index);

// After the plugin's Reconfigure answered 0: caches reset, static information re-read and checked. 0 / -1.
int ReloadStaticInfoAfterReconfigure();

} // namespace Core
