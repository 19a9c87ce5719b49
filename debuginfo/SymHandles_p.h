// Internals of symbol handles: handle layout, entry records and the per-file entry table.
#pragma once

#include "debuginfo/Elf.h"

#include <libdwarf/libdwarf.h>

#include <deque>
#include <vector>

struct ELF_FILE;

constexpr U64 ELF_HANDLE_MARKER = 0xE0FE0FULL;
constexpr int ELF_SYM_KIND_DWARF = 1;
constexpr int ELF_SYM_KIND_ELF = 2;
constexpr U32 ELF_SYM_ID_TYPE_UNIT = 0x80000000u;   // entry lies in .debug_types

// A list of symbol IDs that grows as entries are appended.
typedef std::vector<U64> ELF_ID_LIST;

// Per-entry record of relations DWARF keeps one way only, and the lists the
// debug-information parse fills. Belongs to the table slot, not to the libdwarf entry.
struct DIE_INFO {
    I32 tag = 0;            // 0 = not cached yet
    I32 parent = 0;         // offset of the parent entry, 0 = none known
    I32 declaration = 0;    // offset of the entry this one completes
    I32 definition = 0;     // offset of the entry that completes this one
    U8 walked = 0;
    char *typeText = nullptr;   // owned
    ELF_ID_LIST localVars;
    ELF_ID_LIST members;
    ELF_ID_LIST baseClasses;
};

// Our record of one libdwarf entry: libdwarf's Dwarf_Die is opaque, so the
// fields the module reads are taken once when the record is made. Either kept
// (owned by the file's entry table until close) or temporary (owned by the
// caller, released with _DeallocDie).
struct ELF_DIE {
    Dwarf_Die die = nullptr;
    ELF_FILE *file = nullptr;
    U32 offset = 0;         // section offset of the entry
    U32 unitOffset = 0;     // offset of the unit header
    U32 unitDieOffset = 0;  // offset of the unit's first entry
    U32 unitEnd = 0;        // end of the unit (exclusive)
    U16 tag = 0;
    U16 version = 0;        // DWARF version of the unit
    U8 isInfo = 1;          // 1 .debug_info, 0 .debug_types
    U8 hasChildren = 0;
};

// Table from an entry's index (offset, plus the .debug_info size for type-unit
// entries) to its kept entry and DIE_INFO. One 32-bit slot per byte of debug
// information, holding a 1-based index into a record deque, so a 20 MB
// .debug_info costs 80 MB of slots plus one record per entry actually kept or asked about.
struct ELF_ENTRY_SLOT {
    ELF_DIE *die = nullptr;
    DIE_INFO info;
    bool hasInfo = false;
};
struct ELF_ENTRY_TABLE {
    std::vector<U32> slotOfIndex;
    std::deque<ELF_ENTRY_SLOT> records;
};

// Trace step of handle- and entry-taking functions; the function's own name is its identifier.
void _TraceSym(const char *func, U64 handle);
void _TraceDie(const char *func, const ELF_DIE *die);
#define ELF_TRACE_SYM(h) _TraceSym(__func__, (h))
#define ELF_TRACE_DIE(d) _TraceDie(__func__, (d))

int _IsValidSymbolHandle(ELF_SYM_HANDLE h);
int _GetSymbolHandleType(ELF_SYM_HANDLE h);
int _GetFile(ELF_SYM_HANDLE h, ELF_FILE **file);
int _GetSymID(ELF_SYM_HANDLE h, U32 *id);
int _IsElfSymbolHandle(ELF_SYM_HANDLE h);
int _IsDwarfSymbolHandle(ELF_SYM_HANDLE h);
int _IsFileReady(const ELF_FILE *file);
int _GetDwarfSymContext(ELF_SYM_HANDLE h, ELF_FILE **file, ELF_DIE **die);
int _GetElfSymContext(ELF_SYM_HANDLE h, ELF_FILE **file, U32 *index);
ELF_DIE *_GetDie(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE _GetDwarfSymHandle(ELF_FILE *file, const ELF_DIE *die);
ELF_SYM_HANDLE _GetElfSymHandle(ELF_FILE *file, U32 index);
typedef ELF_DIE *(*ELF_DIE_NAV)(ELF_DIE *die, int index);
ELF_SYM_HANDLE _GetRelatedSymHandle(ELF_DIE_NAV nav, ELF_SYM_HANDLE h, int index);
U32 _GetDieSymID(const ELF_DIE *die);
// Symbol ID of an offset in one of the two sections.
inline U32 _MakeSymID(U32 offset, bool isInfo)
{
    return (offset & 0x7FFFFFFFu) | (isInfo ? 0u : ELF_SYM_ID_TYPE_UNIT);
}
// Table index of a symbol ID; may be past the table (callers test).
U64 _GetDieIndex(const ELF_FILE *file, U32 id);
ELF_DIE *_GetDieByIdx(ELF_FILE *file, U32 id);
int _IsValidDieIndex(const ELF_FILE *file, U64 index);
DIE_INFO *_GetDieInfo(ELF_FILE *file, U32 id);
int _AddLocalVarID(ELF_FILE *file, U32 owner, U64 id);
int _AddMemberID(ELF_FILE *file, U32 owner, U64 id);
int _AddInheritanceID(ELF_FILE *file, U32 owner, U64 id);
int _HasChildren(const ELF_DIE *die);
int _GetDieFile(const ELF_DIE *die, ELF_FILE **file);

// Allocates the entry table for the current section sizes (empty slots).
// 0, or -1 when the memory cannot be had.
int _CreateEntryTable(ELF_FILE *file);
// Stores a kept entry in its slot: 1 when stored, 0 when out of range or taken.
int _StoreDie(ELF_FILE *file, ELF_DIE *die);
// Releases every kept entry and DIE_INFO record.
void _FreeEntryTable(ELF_FILE *file);
