// Front door of the program database: the loaded program's functions, files, lines and addresses.
#pragma once

#include "foundation/AddrRange.h"
#include "foundation/MemBlock.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Kept free of Elf.h so that layers with their own copy of the location
// record can include it: the handle is the same 64-bit value.
typedef U64 ELF_SYM_HANDLE;
struct ELF_FILE;
struct ELF_SYM_LOC;
struct ELF_ARRAY_INFO;

typedef QList<ELF_SYM_HANDLE> QSymList;

// The program database: tables built once when a program file is loaded and
// answered by hash lookup and binary search. Every public function holds the
// one recursive database mutex for its whole run (except where noted), so any
// thread may call it: the GUI thread, the device thread (source-level
// stepping), a program's loader (build and release) and the windows'
// builders. Lock order: device mutex before database mutex; a load's helper
// threads never take it (docs/threads.md). The mutex stays inside: callers
// use the locked queries, or RunLocked where several symbol-module calls must
// see one state.
namespace ElfApi {

// Results of Init.
enum ELF_API_RESULT : int {
    ELF_API_OK = 0,
    ELF_API_ERR_OPEN = -1,       // the symbol module could not open the file
    ELF_API_ERR_REPLACED = -2,   // another Init asked for a program meanwhile: that one is loaded instead
};

// Source languages of GetProgramLanguage.
enum PROGRAM_LANGUAGE : int {
    PROGRAM_LANGUAGE_C = 0,     // C, or no program loaded
    PROGRAM_LANGUAGE_CPP = 2,   // at least one compile unit is C++
};
// Whether a program with debug information is loaded. No lock; any thread.
bool IsProgramLoaded();
// PROGRAM_LANGUAGE of the loaded program. No lock; any thread.
int GetProgramLanguage();
// Runs fn with the database mutex held, for a caller whose several ELF_*
// calls must see one state of the symbol module (a seam answering over a
// file the database has not loaded). fn must not wait for a device job or
// take the device mutex (lock order). Any thread.
void RunLocked(const std::function<void()> &fn);
// Whether the calling thread holds the database mutex, for the thread rules'
// checks (who waits for a device job must not). Any thread; no lock.
bool HoldsDatabaseLock();
// For a reader on a thread of its own that holds the mutex in steps of a few
// milliseconds (a window's rows of every function): whether the GUI thread
// waits for the mutex (end the step early), and a pause between steps that
// lasts while the GUI thread is amid a burst of queries (at most 50 ms), so
// that each of its queries does not wait for a whole step. Any thread.
bool GuiThreadWaitsForLock();
void YieldToGuiThread();

// --- Build and teardown ---

// Releases any loaded program, opens the file and builds every table,
// reporting progress through the progress sink on the calling thread. When
// another thread calls Init meanwhile, this load stops at its next step,
// releases what it built and returns ELF_API_ERR_REPLACED; the newer call then
// loads its file. Any thread (the load holds the database mutex throughout).
// imageSet, when given, is called on the loading thread once the core layer
// holds the program file and its image, while the debug tables are still to
// be built: work that needs only those can start beside the rest of the load.
int Init(const QString &path, const std::function<void()> &imageSet = {});
// Reads and parses the program file on a thread of its own from the program
// entry on, before the application, the engine and the log exist: the next
// Init that opens the same file, unchanged since, takes the parsed file
// instead of reading it again, and logs what the parse said; any other Init
// closes it first. Thread: the program entry's, once, before any load.
void ReadProgramAtEntry(const QString &path);
// Closes a file read at the entry that no Init took (the start-up opens no
// program after all). Any thread that holds no database lock.
void DropProgramReadAtEntry();
// Builds now what the first lookups after an opening would otherwise build on
// the thread that asks them: the symbol name tables, the symbols by
// declaration line and the frame descriptions. For the thread that loaded,
// before the windows hear of the program. Nothing without a program. Any thread.
// With LOOKUPS_FOR_FIRST_VIEW the symbols by declaration line (asked first
// when a source line is selected, not by the opening's own view) are left to
// PrepareLookupsLater's slices, or to the first query, which builds the rest.
enum LOOKUPS_PREPARED { LOOKUPS_ALL, LOOKUPS_FOR_FIRST_VIEW };
void PrepareLookups(LOOKUPS_PREPARED which = LOOKUPS_ALL);
// One slice of what PrepareLookups left: holds the database mutex for about
// budgetMs at most, and only when it can take it at once (a load or a
// builder's step holds it: nothing done, asked again later). True once
// nothing is left (or no program is loaded). For the GUI thread's idle time
// after an opening, so that no query waits for the whole build.
bool PrepareLookupsLater(int budgetMs);
// Number of loads asked for so far (Init calls), for callers that wait for a
// newer load to be noticed. No lock.
U64 GetLoadRequestCount();
// Makes a load in progress stop at its next step and release what it built
// (ELF_API_ERR_REPLACED), as a newer Init would, without loading anything.
// Any thread; no lock.
void AbandonLoads();
// Releases everything; safe when nothing is loaded.
void Deinit();
// Registers the database's answers with source locations and the data-file
// reader. Called once by whoever builds the engine, before any other thread
// runs: the hooks are then only read, from any thread.
void RegisterServices();

ELF_FILE *GetProgramFile();             // null when none
QString GetProgramFilePath();
int GetByteOrder();                     // 0 little, 1 big, 2 unknown or no file
I64 GetEntryPointPC();                  // -1 when no file is open
I64 GetBaseAddr();                      // lowest segment load address; -1 when none
QMemBlocks GetDataSegments();
// Why the program's data were refused (a load segment outside the file):
// the program is read, but nothing of it can be written to the target.
// Empty when its data were read.
QString GetDataSegmentsRefusal();
// {low, end - low} (0 when end <= low); {0xFFFFFFFF, 0} after Deinit.
CAddrRange GetProgramAddrRange();

// --- Lines: address to source ---

QList<CSrcLoc> GetSrcLocsAtAddr(U32 addr);   // ascending by line, column, file
CSrcLoc GetSrcLocAtAddr(U32 addr);
CSrcLoc GetLastSrcLocAtAddr(U32 addr);
CSrcLoc GetExactSrcLocAtAddr(U32 addr);      // a row starting at the address only
bool HasSrcLocAtAddr(U32 addr);
bool HasKnownSrcFileAtAddr(U32 addr);
bool IsStmtStartAddr(U32 addr);
// 0 and *next = the next instruction address of another source line within
// 1000 bytes, or -1.
int FindNextSrcLineAddr(U32 addr, U32 *next);

// --- Lines: source to address ---

QAddrList GetAddrsAtSrcLoc(const CSrcLoc &loc);   // ascending; column ignored
bool HasAddrAtSrcLoc(const CSrcLoc &loc);         // the {file, line} has code
I64 GetFirstAddrAtSrcLoc(const CSrcLoc &loc);     // -1 when the line has no code
CSrcLoc GetNextCodeLine(const CSrcLoc &loc);      // at most 1000 lines ahead
bool IsLineCodeSeparate(const CSrcLoc &loc);
QAddrList GetLineInstAddrs(const CSrcLoc &loc);
QAddrList GetFirstLineInstAddrs(const CSrcLoc &loc);
// Names under which the source views know the two above.
inline QAddrList GetInstAddrsAtSrcLoc(const CSrcLoc &loc) { return GetLineInstAddrs(loc); }
inline QAddrList GetFirstRunInstAddrs(const CSrcLoc &loc) { return GetFirstLineInstAddrs(loc); }

// --- Line address steps ---

I64 GetPrevLineAddr(U32 addr);   // greatest row address below; -1 none
I64 GetNextLineAddr(U32 addr);   // smallest row address above; -1 none
bool RangeHasLineAddr(const CAddrRange &range);
// False when the line row in effect at the address is no statement (is_stmt
// false in the line table): a source step does not stop there.
bool IsStmtAtAddr(U32 addr);
// False when every row of the line at the address is no statement: a line
// breakpoint is not placed there.
bool IsStmtOfLineAt(U32 addr, const CSrcLoc &loc);
// For a function's entry, the address where its frame is built: the line
// table's prologue end, else where its second line row begins; any other
// address as it is.
U32 SkipPrologue(U32 addr);

// --- Symbols, files and ranges (what the build and the line lookups use) ---

// Name modes of GetSymName.
enum SYM_NAME_MODE : int {
    SYM_NAME_PLAIN = 0,
    SYM_NAME_SCOPED = 1,          // scope text + "::" + name when the scope is known
    SYM_NAME_SCOPED_AMBIGUOUS = 2,   // scoped only when the name finds two or more symbols
};
QString GetSymName(ELF_SYM_HANDLE sym, int mode = SYM_NAME_PLAIN);   // empty for none
// Makes room in the caches of symbols' names and source places for count
// more symbols, for a reader that asks them of many symbols one by one (the
// functions list): a cache grown by a copy into a table twice its size holds
// the lock for milliseconds, while the GUI thread may wait for it.
void ReserveSymCaches(qsizetype count);
int GetSymType(ELF_SYM_HANDLE sym);       // DWARF tag or ELF type; 0xFFFF for none
bool IsFuncSym(ELF_SYM_HANDLE sym);
CAddrRange GetSymAddrRange(ELF_SYM_HANDLE sym);   // hull; {0, 0} for none
// The piece of the symbol's address ranges that holds the address; the hull when none does.
CAddrRange GetSymAddrRangeAt(ELF_SYM_HANDLE sym, U32 addr);
QAddrRanges GetSymAddrRanges(ELF_SYM_HANDLE sym);   // its pieces, ascending
QSymList GetFuncs();
QSymList GetGlobalVars();
QSymList GetElfSyms();
QSymList GetInlineExpansions(ELF_SYM_HANDLE abstractFunc);
// Innermost function (or inline expansion unless outer) containing the address; 0 none.
ELF_SYM_HANDLE GetFuncAtAddr(U32 addr, bool outer);
ELF_SYM_HANDLE GetElfSymAtAddr(U32 addr);   // a function entry first; 0 none
// The variable or function of the symbol table whose extent holds the address
// (a function by its address without the Thumb bit); 0 none.
ELF_SYM_HANDLE GetElfSymHolding(U32 addr);
// The symbol-table name of code without debug information, as gdb names it:
// the function or untyped symbol of an executable section with the highest
// start at or below the address (one with a size only while it holds the
// address), so start-up code in assembly is "_start"; 0 none.
ELF_SYM_HANDLE GetCodeSymBefore(U32 addr);

// File index of a path (no lock: with the lock held or on the GUI thread);
// 0xFFFFFFFF for an empty path or an unknown file.
U32 GetSrcFileIndex(const QString &path);
QString GetSrcFilePath(U32 fileIndex);
QList<U32> GetSrcFileIndices();
bool IsExistingSrcFile(U32 fileIndex);
CAddrRange GetFileAddrRange(U32 fileIndex);       // {0, 0} when unknown
QAddrRanges GetFileAddrRanges(U32 fileIndex);     // empty when unknown
QSymList GetFileFuncs(U32 fileIndex);             // most recently inserted first

// --- Address ranges and range analysis ---
// Function and file ranges, the split of a range into code and data, line and
// instruction counts. Results are cached per range until the program is
// released; line and instruction counts also until ClearRangeCaches.

// The file's function ranges, ascending by start, not merged (inline expansions and empty ranges left out).
QAddrRanges GetFileFuncAddrRanges(U32 fileIndex);
// The file's code ranges that none of its functions covers (literal pools, padding, stray code).
QAddrRanges GetFileRangesVsFuncs(U32 fileIndex);
// Functions whose start lies in no source file's range; an empty answer is computed again next time.
QSymList GetFuncsWithoutSrcFile();
// Orders the symbols found for one name: inline expansions (last found first), the other
// debug symbols, then the ELF symbol-table entries.
void SortSymCandidates(QSymList &syms);

// Code parts of the range, ascending: the range cut at data mapping symbols and
// ELF object symbols. Ranges over 10,000,000 bytes are not split (an error is logged).
QAddrRanges GetCodeRanges(const CAddrRange &range);
// The parts of the range that GetCodeRanges leaves out (data), ascending.
QAddrRanges GetUnmappedRanges(const CAddrRange &range);
// One span per distinct source line number in the range: from the line's first
// address to the end of its last run. Needs a ready core plugin; empty otherwise.
QAddrRanges GetRangeLines(const CAddrRange &range);
U32 GetRangeLineCount(const CAddrRange &range);
QAddrRanges GetRangesLines(const QAddrRanges &ranges);   // concatenated, ascending by start
U32 GetRangesLineCount(const QAddrRanges &ranges);
U32 GetFileLineCount(U32 fileIndex);
// The runs of the line inside the range, in address order.
QAddrRanges GetLineAddrRanges(U32 line, const CAddrRange &range);
// Instruction counts come from the core's code analysis and are computed on the
// GUI thread only: other threads receive 0 (a cached file count in any thread).
I64 GetFuncInstCount(ELF_SYM_HANDLE func);
I64 GetFileInstCount(U32 fileIndex);
// Summed sizes of the file's functions (inline expansions left out; overlaps counted in full).
I64 GetFileFuncsSize(U32 fileIndex);
inline I64 GetFileCodeSize(U32 fileIndex) { return GetFileFuncsSize(fileIndex); }
// Forgets line counts, line spans and instruction counts (after the core plugin was
// reconfigured); holds the database lock, so other threads may query meanwhile.
void ClearRangeCaches();
// Label of the mapping-symbol block holding the address, as the core plugin writes it;
// with startOnly, only at the block's first address. Empty when there is none.
QString GetBlockLabel(U32 addr, bool startOnly);

// --- Symbol queries: names, kinds, members, locations, source locations ---

QStringList GetSymNames(const QSymList &syms);   // scoped when ambiguous; null handles skipped
QString GetSymScopeName(ELF_SYM_HANDLE sym);
QString GetSymBaseClassNames(ELF_SYM_HANDLE sym);   // base-class type names joined by ", "
int GetSymAccessibility(ELF_SYM_HANDLE sym);       // 1 public, 2 protected, 3 private; 0 none
QString GetAccessText(int accessibility);          // no lock
bool IsLocalSym(ELF_SYM_HANDLE sym);
ELF_SYM_HANDLE GetEnclosingFunc(ELF_SYM_HANDLE sym);   // nearest function; 0 none
// The nearest enclosing subprogram or inlined body (the function an inlined
// body sits in, which may itself be inlined); 0 none.
ELF_SYM_HANDLE GetEnclosingFuncOrInline(ELF_SYM_HANDLE sym);
U32 GetSymSize(ELF_SYM_HANDLE sym);
ELF_SYM_HANDLE GetSymDataType(ELF_SYM_HANDLE sym, int flag);
QString GetSymDataTypeName(ELF_SYM_HANDLE sym);
ELF_ARRAY_INFO GetSymArrayInfo(ELF_SYM_HANDLE sym);
int GetSymMemberIdx(ELF_SYM_HANDLE sym, const QString &name);   // -1 none
// {base index, member index} of the first base class with the member; {-1, -1} none.
QPair<int, int> FindMemberInBases(ELF_SYM_HANDLE sym, const QString &name);

// Type details read from the symbol module for any open file, uncached (so
// also for a file the database has not loaded); neutral answers for none.
bool IsSymSigned(ELF_SYM_HANDLE sym);
bool IsSymFuncPointer(ELF_SYM_HANDLE sym);   // its type is a pointer to a function
int GetSymBitOffset(ELF_SYM_HANDLE sym);   // bit position of a bit field; negative none
int GetSymBitWidth(ELF_SYM_HANDLE sym);    // width of a bit field; negative none
int GetSymMemberCount(ELF_SYM_HANDLE sym);
ELF_SYM_HANDLE GetSymMember(ELF_SYM_HANDLE sym, int index);        // 0 none
int GetSymInheritanceCount(ELF_SYM_HANDLE sym);
ELF_SYM_HANDLE GetSymInheritance(ELF_SYM_HANDLE sym, int index);   // 0 none
// The bytes of the symbol's constant value, copied; empty when it has none.
QByteArray GetSymConstValue(ELF_SYM_HANDLE sym);
QString GetSymDeclFileName(ELF_SYM_HANDLE sym);   // as the debug information writes it; empty none
// Where the caller's value of each register column 0..numRegs-1 lies at the
// code address, from the call-frame information: numRegs (cut to 512), or 0
// when no frame description covers the address (rules then untouched).
int GetCallerRegLocs(U32 pc, int numRegs, ELF_SYM_LOC *rules);

// Data location at the program counter (-1: the selected call frame's). Globals
// are computed once; functions and locals on every call.
ELF_SYM_LOC GetSymLoc(ELF_SYM_HANDLE sym, I64 pc);
// Appends a symbol relocation (ELF_AddRelocation) and forgets the locations
// found so far, so the next query of a moved symbol gives its new address.
int AddRelocation(const QString &rangeText, I32 offset);
bool IsValidSymLoc(const ELF_SYM_LOC &loc);   // no lock
I64 GetSymAddr(ELF_SYM_HANDLE sym);           // -1 none
// Loaded bytes of the range; null when no data segment holds all of it.
// Valid until the next Init or Deinit.
const U8 *GetProgramData(const CAddrRange &range);

CSrcLoc GetSymDeclSrcLoc(ELF_SYM_HANDLE sym);
CSrcLoc GetSymCallSrcLoc(ELF_SYM_HANDLE sym);   // call site of an inline expansion
CSrcLoc GetSymSrcLoc(ELF_SYM_HANDLE sym);
// Function source range: start file, line, column, end file, line, column; all zero for none.
struct FUNC_SRC_RANGE {
    U32 startFile = 0, startLine = 0, startColumn = 0;
    U32 endFile = 0, endLine = 0, endColumn = 0;
};
FUNC_SRC_RANGE GetFuncSrcRange(ELF_SYM_HANDLE sym);

// Program counter of the selected call frame; all bits set when none. The
// call stack installs its answer; until then there is none. Takes no database lock.
typedef U64 (*SELECTED_FRAME_PC_HOOK)();
void SetSelectedFramePCHook(SELECTED_FRAME_PC_HOOK hook);
// Evaluates a frame-relative location in the selected call frame (locals'
// addresses). Until the call stack installs it, the location stays as it is.
typedef void (*SELECTED_FRAME_EVAL_HOOK)(ELF_SYM_LOC *loc);
void SetSelectedFrameEvalHook(SELECTED_FRAME_EVAL_HOOK hook);

// --- Source files, symbol lists and lookups ---

QStringList GetSrcFilePaths();   // resolved path where one is known
// Called on the file resolver's SrcFilePathResolved(original, resolved) for a
// file missing at its original path: the file is known under both afterwards.
void SetSrcFileResolvedPath(const QString &origPath, const QString &resolvedPath);

QSymList GetLocalVars(bool all);   // all, or only those with an address
QSymList GetSymAncestors(ELF_SYM_HANDLE sym);   // nearest first, at most 64
// Kinds that open a scope, innermost first as the scope searches order them:
// lexical block, subprogram, class, namespace, compile unit.
constexpr int SCOPE_KINDS[] = {11, 46, 2, 57, 17};
constexpr int SCOPE_KIND_COUNT = int(sizeof SCOPE_KINDS / sizeof SCOPE_KINDS[0]);
// Kinds of the functions a line of code belongs to: subprogram, inlined subroutine.
constexpr int FUNC_KINDS[] = {46, 29};
constexpr int FUNC_KIND_COUNT = int(sizeof FUNC_KINDS / sizeof FUNC_KINDS[0]);
QSymList GetSymScopes(ELF_SYM_HANDLE sym);   // the ancestors of the scope kinds
// Symbols of the list whose kind is one of the codes, grouped by code; count 0
// gives the list unchanged, a negative count an empty list.
QSymList FilterSymsByType(const QSymList &syms, int count, const int *codes);
QSymList FilterSymsByScope(const QSymList &syms, ELF_SYM_HANDLE scope);
QSymList FindSymsByName(const QString &name, bool named, bool locals, bool types, bool elfSyms, bool sort);
QSymList GetSymsAtAddr(U32 addr, bool named, bool local, bool elfSyms);
// The same with the two flags in the order the window layer passes them.
inline QSymList GetSymsAtAddrLocalsFirst(U32 addr, bool local, bool named, bool elfSyms)
{
    return GetSymsAtAddr(addr, named, local, elfSyms);
}
QSymList GetFuncsAtSrcLoc(const CSrcLoc &loc);
// Makes the innermost function at the address the one whose locals are current.
void SetScopeFunc(U32 addr);
ELF_SYM_HANDLE GetScopeFunc();
U32 GetScopeAddr();   // the address of the last SetScopeFunc

// Kinds of GetAddrFromText.
enum ADDR_TEXT_KIND : int {
    ADDR_TEXT_NONE = -1,
    ADDR_TEXT_NUMBER = 0,      // a hexadecimal number
    ADDR_TEXT_SRC_LOC = 1,     // file:line[:column]
    ADDR_TEXT_SYMBOL = 2,      // a symbol with an address: {address, size}
    ADDR_TEXT_SYMBOL_DECL = 3, // the first code line of a symbol's declaration
};
CAddrRange GetAddrFromText(const QString &text, int *kind = nullptr);

} // namespace ElfApi

// Program counter of the selected call frame (SetSelectedFramePCHook); all bits set when none.
U64 GetSelectedFramePC();

// Locations differ when their kinds differ or a field that the kind uses differs.
bool operator!=(const ELF_SYM_LOC &a, const ELF_SYM_LOC &b);
