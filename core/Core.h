// Front door of the core layer: core support plugin host, program image, instruction cache, mapping symbols.
#pragma once

#include "foundation/Log.h"
#include "foundation/Types.h"
#include "platform/coreplugins/CorePluginApi.h"

#include <memory>

struct ELF_FILE;
namespace VFile {
struct SEGMENT_DESC;
}

// The core layer's functions work on the state of the current CCoreLayer.
// Load, reconfigure and unload run in the GUI thread under the device mutex
// (ICoreDevice::Lock); the device thread reads the plugin table, the static
// core information, the instruction cache and the mapping symbols during its
// jobs. Functions callable from the device thread say so.
namespace Core {

struct LAYER_STATE;

// The core layer's whole state: plugin, program file, image, instruction
// cache, mapping symbols, register sets and counts. While one lives, the
// functions below work on it (the latest constructed); before the first, and
// between layers, they work on an empty process-wide layer. The engine owns
// one; each test makes a fresh one. Thread: created and destroyed in the GUI
// thread while no device thread uses the layer. Owner: the engine or a test.
class CCoreLayer {
public:
    CCoreLayer();
    // Unloads the plugin, frees every cache and makes the previous layer current again.
    ~CCoreLayer();
    CCoreLayer(const CCoreLayer &) = delete;
    CCoreLayer &operator=(const CCoreLayer &) = delete;

private:
    std::unique_ptr<LAYER_STATE> m_state;
    CCoreLayer *m_previous;
    friend LAYER_STATE &Layer();
};

enum CORE_RESULT : int {
    CORE_OK = 0,
    CORE_ERR_FAILED = -1,
};

// Register-set table: two rows (0 the displayed stack, 1 the stack being
// unwound) of this many sets, one per frame index.
constexpr int REGSET_ROWS = 2;
constexpr int REGSET_COLS = 50;

// Text buffer of Disassemble and DisassembleForAnalysis.
constexpr U32 DISASM_TEXT_SIZE = CORE_DISASM_TEXT_SIZE;

// --- Plugin module ---

// Loads the plugin named by the config, reads and checks its static core
// information, builds mapping symbols and register sets. 0 / -1; a failure
// leaves the module deinitialised and the library unloaded.
int Init(const CORE_PLUGIN_CONFIG *config);
int Deinit();   // always 0
// Frees every instruction-cache page and invalidates the device's memory and register caches.
void ResetCaches();

// A plugin is loaded and its static information read and checked.
bool IsInitialized();
// The plugin is initialised for decoding (after Init or Reconfigure succeeded).
bool IsPluginReady();
// Thread: any. All zero but the alignment (2) while no plugin is loaded.
const CORE_STATIC_INFO &StaticCoreInfo();
// The plugin's table; every entry null while no plugin is loaded. Thread: any.
const CORE_PLUGIN_API &PluginApi();
// Instruction alignment (at least 1) and an address aligned down to it. Thread: any.
U32 InstAlign();
U64 AlignInst(U64 addr);
// The plugin's AnalyzeInst with its null default: negative (info zeroed) when
// absent or not decodable, 0 decoded, positive decoded but not cacheable. Thread: any.
int AnalyzeInst(U64 addr, CORE_INST_INFO *info);

// --- Program file ---

// Hands the open program file to the core layer: passes the core parameters
// to the ELF module and builds the mapping symbols. -1 for null, else 0.
int AttachElfFile(ELF_FILE *file);
// Forgets the program file; must be called before the file is closed.
void DetachElfFile();

// Target memory in target byte order: with throughCache, bytes the memory
// cache holds come from it and bytes read from the target are stored in it.
// 0, or -1 for length 0, a target that cannot be read now or a failed read.
// Thread: any (the cache only from the GUI thread or with its own care).
int ReadTargetMem(U64 addr, U32 len, U8 *buffer, bool throughCache);

// Function symbol lookup (host slot 1): 1 found, 0 none, -1 for a null name pointer. Thread: any.
int GetSymbolAt(U64 addr, const char **name, U64 *start, U64 *end);

// --- Program image ---

// One segment of the program image. The layout matches VFile::SEGMENT_DESC
// (a 64-bit size whose high half is never set).
struct IMAGE_SEGMENT {
    U64 addr;        // as the data-file reader gives it
    U64 secondAddr;  // the address image lookups match (run address)
    U32 size;
    U32 unused;
    const U8 *data;  // borrowed by SetImage, owned once stored
};
struct IMAGE_BOUNDS {
    U64 lowAddr, endAddr;              // lowest address, highest address + size
    U64 lowSecondAddr, endSecondAddr;  // the same over second addresses
};

// Copies the segments with a nonzero size. -1 (image left empty) for count 0 or null.
int SetImage(int count, const IMAGE_SEGMENT *segments);
// The program database's descriptor form: a segment whose descriptor names
// the array holding its bytes shares that array; a size above 32 bits refuses
// the whole image.
int SetImage(int count, const VFile::SEGMENT_DESC *segments);
int FreeImage();   // 0
int GetImageSegmentCount();
const IMAGE_SEGMENT *GetImageSegment(int index);   // null out of range
IMAGE_BOUNDS GetImageBounds();
// Pointer into one segment holding [addr, addr + len); null for len 0 or none. Thread: any.
const U8 *GetImagePtr(U64 addr, U32 len);
// Host slot 3: len when copied, 0 for len 0, -1 outside one segment. Thread: any.
int ReadImage(U64 addr, U32 len, void *buffer);

// --- Instruction cache (stores under the device mutex, from its holder and the helpers it waits for; reads from any thread) ---

// Sum of the instruction lengths the plugin reports over [start, end); 0 on every error.
I64 AnalyzeAdd(U64 start, U64 end, const void *data);
// AnalyzeAdd over every function symbol of the program file, then over the
// rest of its executable sections (code outside functions, as objdump -d reads it).
I64 AnalyzeAllFunctions();
// Starts decoding a large program's functions on helper threads, for
// AnalyzeAllFunctions to finish: once the program file and its image are
// attached, the decoding needs nothing else and can go on beside other work.
// Nothing for a small program. Thread: the device mutex's holder.
void BeginDecodingFunctions();
// Stops decoding started by BeginDecodingFunctions and waits for its helpers
// (a detach or a freed cache: none may store afterwards). Thread: any.
void StopDecodingFunctions();
// 0 with the cached record, -1 when none.
int GetCachedInstr(CORE_INST_INFO *info, U64 addr);
// Length from the cache, else from the plugin, else 0.
U8 GetInstLen(U64 addr);
// Frees every page (program analysis empties the cache before refilling it).
void FreeInstCache();

bool IsCode(U64 addr);
// The addresses of [from, end) that IsCode reports, counted in one pass (a
// list of functions counts thousands of them as it is sized). Thread: any.
I64 CountCode(U64 from, U64 end);
U32 GetDataUnitSize(U64 addr);
int FindPrevInstStart(U64 addr, U64 *out);   // 0 / -1
int FindNextInstStart(U64 addr, U64 *out);   // 0 / -1
U32 GetInstrSize(U64 addr);
// No instruction of [start, end) changes the flow of control except by a call.
bool HasNoBranchInRange(U64 start, U64 end);
U32 ClipUnitLength(U64 addr, U32 len);
// Byte length of the unit written as text (buffer of DISASM_TEXT_SIZE); < 1 on failure.
int Disassemble(U64 addr, char *text);
int DisassembleForAnalysis(U64 addr, char *text);

// The address the disassembly view shows; no disassembled unit spans it. Thread: any.
void SetDisasmAnchorAddr(U64 addr);
U64 GetDisasmAnchorAddr();

// --- Mapping symbols ---

// One mapping symbol. kind 1 is data; other values are code kinds of the plugin.
struct MAP_ITEM {
    U64 addr;          // symbol value aligned down to the instruction alignment
    U32 symIdx;        // index in the ELF symbol table
    U8 kind;
    const char *name;  // owned by the program file
};

// Index of the item covering the address; -1 when none. Thread: any.
int GetMapItemIndex(U64 addr);
// As GetMapItemIndex, and *until: the end of the addresses from addr on
// (instruction-aligned ones) whose item is the same. Thread: any.
int GetMapItemIndexSpan(U64 addr, U64 *until);
int GetMapItemCount();
// Valid until the mapping symbols are rebuilt; null out of range.
const MAP_ITEM *MapItem(int index);
// Item built from an ELF symbol index; -1 when none.
int GetMapItemOfSym(U32 symIdx);

// --- Register sets ---

struct REGSET_TABLE {
    U32 numSets;    // sets per row (REGSET_COLS), 0 while the table is empty
    U32 numRegs;    // registers per set
    CORE_REGSET *rows[REGSET_ROWS];
};
const REGSET_TABLE &RegSets();
// Allocates a set's arrays (values 0, status 1, rules 0). -1 for null or allocated.
int AllocRegSet(CORE_REGSET *set);
// The set of a frame of a stack (row), its arrays allocated on first use; null out of range or without a table.
CORE_REGSET *GetRegSet(int row, int frame);
// The set that receives the CPU's (or a task's) registers; null while no plugin is loaded.
CORE_REGSET *ContextRegSet();
// Stores up to 8 value bytes (the slot zeroed first) and the status; 0 / -1 for a bad row, frame or register.
int SetRegValue(int row, int frame, U32 reg, const U8 *value, U8 status);
int SetRegSetFuncRange(int row, int frame, U64 start, U64 end);   // 0 / -1
// Copies status, rules, values and function range of count consecutive sets; -1 for an empty set.
int CopyRegSets(U32 count, CORE_REGSET *dst, const CORE_REGSET *src);
// Values 0, status 3, rules 0.
void ClearRegSet(CORE_REGSET *set);
// Core registers 0..n-1 that have a probe register, their probe indices in the workspace list; the count.
U32 BuildProbeIndexList(U32 n);
// Reads core registers 0..n-1 through the plugin into the arrays (byteSize / n bytes per value, at most 8);
// registers without a probe register or whose read failed get status 1. 0 / -1 for bad arguments.
int ReadRegSetFromDevice(U32 n, U32 byteSize, U8 *values, U8 *status);

// Gives the program database (which cannot include this layer) its answers
// of the core layer. Called once at start-up, before a program is loaded.
void InstallDatabaseHooks();

} // namespace Core

// The host side of the plugin: choosing the plugin file, locking, host callbacks.
namespace CorePlugin {

enum PLUGIN_TYPES : int { PLUGIN_TYPE_CORE = 0 };

// Results of Init besides 0 and negative values.
constexpr int INIT_RECONFIG_ANSWERED_1 = 1;   // the plugin's Reconfigure answered 1
constexpr int INIT_RECONFIGURED = 2;          // same file already loaded: reconfigured

// Thread: GUI. 0 loaded, 1 or 2 (above), negative failure.
int Init(U32 coreId);
// 0, the plugin's nonzero answer, or -1.
int Reconfigure();
// Whether a loaded plugin already works with the device's byte orders: a
// byte-order setting that changed nothing needs no reconfiguration.
bool IsConfiguredForDevice();
int Deinit();   // 0 / negative

// Path buffers hold CORE_PLUGIN_PATH_SIZE bytes.
int GetDefaultPluginPath(U32 coreId, char *path);   // 0, -1 when the family has none
int GetProjectPluginPath(U32 coreId, char *path);   // 0 when the project names a file
int PromptForPluginPath(char *path);                // 0 when the user chose a file
int LocatePlugin(U32 coreId, char *path);           // 0 / -1
int CheckConfig(const CORE_PLUGIN_CONFIG *config);  // 0 / -1
int ComparePaths(const char *a, const char *b);     // 0 when equal
// Set by the caller of every Init: whether the user may be asked for the file.
void SetMayAskUser(bool mayAsk);
U32 GetCurrentCoreId();
const char *GetCurrentPluginPath();

// Host table entries (thread: whichever thread calls into the plugin).
int HostGetMapSymAt(U64 addr, const char **name, U64 *start, U64 *end);   // 0 / -1
int HostReadMem(U64 addr, U32 len, void *buffer);                         // 0 / -1
int HostGetImageInfo(U64 *info);                                          // U64[3]; 0 / -1
int HostGetRegSets(void **row);                                           // 0 / -1
int HostLog(const char *text, int level);                                 // 0, -1 unknown level
const CORE_HOST_API &HostApi();

// Display label of a mapping symbol (plugin slot 26 with a text buffer); 0 ok.
int DescribeMapSymbol(const char *name, U8 *kind, char *text, U32 size);

// Tests only: where host messages of the current layer go (default LogMsg).
void SetLogSinkForTest(LOG_CALLBACK sink);

} // namespace CorePlugin

#include "core/CodeAnalysis.h"
