// Front door of the program database: the loaded program's functions, files, lines and addresses.
#pragma once

#include "foundation/AddrRange.h"
#include "foundation/MemBlock.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

// Kept free of Elf.h so that layers with their own copy of the location
// record can include it: the handle is the same 64-bit value.
typedef U64 ELF_SYM_HANDLE;
struct ELF_FILE;

typedef QList<ELF_SYM_HANDLE> QSymList;

// The program database: tables built once when a program file is loaded and
// answered by hash lookup and binary search. Every public function holds the
// one recursive database mutex for its whole run (except where noted), so the
// GUI thread (build, queries, release) and the device thread (source-level
// stepping) may both call it; lock order: device mutex before database mutex.
namespace ElfApi {

// Results of Init.
enum ELF_API_RESULT : int {
    ELF_API_OK = 0,
    ELF_API_ERR_OPEN = -1,   // the symbol module could not open the file
};

// The database mutex, for callers that make direct ELF_* calls (CSymbol).
std::recursive_mutex &GetMutex();

// State read directly by other subsystems.
extern std::atomic<bool> IsLoaded;         // a program with debug information is loaded
extern std::atomic<int> ProgramLanguage;   // 2 when a compile unit is C++, else 0

// --- Build and teardown ---

// Releases any loaded program, opens the file and builds every table.
int Init(const QString &path);
// Releases everything; safe when nothing is loaded.
void Deinit();
// Registers the database's answers with source locations and the data-file
// reader (done by Init; the GUI thread calls it once more after replacing other hooks).
void RegisterServices();

ELF_FILE *GetProgramFile();             // null when none
QString GetProgramFilePath();
int GetByteOrder();                     // 0 little, 1 big, 2 unknown or no file
I64 GetEntryPointPC();                  // -1 when no file is open
I64 GetBaseAddr();                      // lowest segment load address; -1 when none
QMemBlocks GetDataSegments();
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

// --- Symbols, files and ranges (what the build and the line lookups use) ---

QString GetSymName(ELF_SYM_HANDLE sym);   // plain name; empty for none
int GetSymType(ELF_SYM_HANDLE sym);       // DWARF tag or ELF type; 0xFFFF for none
bool IsFuncSym(ELF_SYM_HANDLE sym);
CAddrRange GetSymAddrRange(ELF_SYM_HANDLE sym);   // hull; {0, 0} for none
QSymList GetFuncs();
QSymList GetGlobalVars();
QSymList GetElfSyms();
QSymList GetInlineExpansions(ELF_SYM_HANDLE abstractFunc);
// Innermost function (or inline expansion unless outer) containing the address; 0 none.
ELF_SYM_HANDLE GetFuncAtAddr(U32 addr, bool outer);
ELF_SYM_HANDLE GetElfSymAtAddr(U32 addr);   // a function entry first; 0 none

// File index of a path (no lock: with the lock held or on the GUI thread);
// 0xFFFFFFFF for an empty path or an unknown file.
U32 GetSrcFileIndex(const QString &path);
QString GetSrcFilePath(U32 fileIndex);
QList<U32> GetSrcFileIndices();
bool IsExistingSrcFile(U32 fileIndex);
CAddrRange GetFileAddrRange(U32 fileIndex);       // {0, 0} when unknown
QAddrRanges GetFileAddrRanges(U32 fileIndex);     // empty when unknown
QSymList GetFileFuncs(U32 fileIndex);             // most recently inserted first

} // namespace ElfApi
