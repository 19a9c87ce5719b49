// Internals of symbol handles: handle layout, entry records and the per-file entry table.
#pragma once

#include "debuginfo/Elf.h"
#include "debuginfo/NoInitAllocator_p.h"

#include <libdwarf/libdwarf.h>

#include <memory>
#include <vector>

struct ELF_FILE;

constexpr U64 ELF_HANDLE_MARKER = 0xE0FE0FULL;
constexpr int ELF_SYM_KIND_DWARF = 1;
constexpr int ELF_SYM_KIND_ELF = 2;
constexpr U32 ELF_SYM_ID_TYPE_UNIT = 0x80000000u;   // entry lies in .debug_types

// A list of symbol IDs that grows as entries are appended.
typedef std::vector<U64> ELF_ID_LIST;

// Our record of one DWARF entry, made from the entry index the first time the
// entry is asked for and kept until the file closes (owned by the file's
// entry table). libdwarf's own entry, which only location lists and constant
// blocks still need, is made on first use (_DwarfDieOf).
struct ELF_DIE {
    Dwarf_Die die = nullptr;  // libdwarf's entry once asked for; owned by the record
    ELF_FILE *file = nullptr;
    U32 offset = 0;         // section offset of the entry
    U32 unitOffset = 0;     // offset of the unit header
    U32 unitDieOffset = 0;  // offset of the unit's first entry
    U32 unitEnd = 0;        // end of the unit (exclusive)
    U32 entry = 0;          // position in the file's entry index
    U16 tag = 0;
    U16 version = 0;        // DWARF version of the unit
    U8 isInfo = 1;          // 1 .debug_info, 0 .debug_types
    U8 hasChildren = 0;
};

// Symbol IDs listed per owner entry (the locals of a function, the members of a
// type, its base classes), each owner's IDs in section order. Built once after
// the parse; sized by the IDs, not by the entries. Thread: built by the
// loading thread, read under the program database's lock. Owner: the file record.
struct ELF_OWNER_LISTS {
    // (owner entry, symbol ID) as the walk finds them.
    using PAIRS = std::vector<std::pair<U32, U32>, ELF_NO_INIT_ALLOCATOR<std::pair<U32, U32>>>;
    std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>> owners;   // ascending entry positions
    std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>> starts;   // per owner: first position in ids; one more at the end
    std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>> ids;
    // From (owner, ID) pairs in walk order; the pairs are consumed.
    void Build(PAIRS &pairs);
    // The owner's IDs and their count; null and 0 when it has none.
    const U32 *Find(U32 owner, U32 *count) const;
    void Clear() { *this = ELF_OWNER_LISTS {}; }
};

// Records of the entries asked for so far: one slot per entry of the index
// (0: none yet, else a 1-based record number). Records are made in order in
// room reserved once for one per entry, so that they never move and only the
// part made so far is ever touched (no allocation while records are made). A
// slot is published after its record is complete, and records are made one
// at a time, so the load's helper threads may make and read records beside
// each other; the records' lazily read libdwarf entries are not covered
// (libdwarf has one handle). Thread: any for making and finding records.
// Owner: the file record.
struct ELF_ENTRY_TABLE {
    ELF_ENTRY_TABLE() = default;
    ELF_ENTRY_TABLE(const ELF_ENTRY_TABLE &) = delete;
    ELF_ENTRY_TABLE &operator=(const ELF_ENTRY_TABLE &) = delete;
    ~ELF_ENTRY_TABLE() { Release(); }
    // Empties the table and makes room for a record per entry; false without memory.
    bool Reserve(U32 entries);
    // Empties the table and frees its room (the records' libdwarf entries are the caller's).
    void Release();

    std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>> recordOf;   // read and written through std::atomic_ref
    ELF_DIE *records = nullptr;   // room for capacity records, the first count claimed (each complete once its entry's slot names it)
    U32 capacity = 0;
    U32 count = 0;   // records claimed; raised through std::atomic_ref by the thread that claims an entry's slot
    ELF_DIE &Record(U32 number) const { return records[number - 1]; }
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
// The file and entry position of a DWARF handle, as _GetDwarfSymContext
// finds them but without making the entry's record (a query answered from
// the index alone); 0 when the handle names no entry.
int _GetDwarfSymEntry(ELF_SYM_HANDLE h, ELF_FILE **file, U32 *entry);
ELF_DIE *_GetDie(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE _GetDwarfSymHandle(ELF_FILE *file, const ELF_DIE *die);
// Handle of a symbol ID that names an entry of the index; 0 when it names none.
ELF_SYM_HANDLE _GetDwarfSymHandleOfId(ELF_FILE *file, U32 id);
ELF_SYM_HANDLE _GetElfSymHandle(ELF_FILE *file, U32 index);
typedef ELF_DIE *(*ELF_DIE_NAV)(ELF_DIE *die, int index);
ELF_SYM_HANDLE _GetRelatedSymHandle(ELF_DIE_NAV nav, ELF_SYM_HANDLE h, int index);
U32 _GetDieSymID(const ELF_DIE *die);
// Symbol ID of an offset in one of the two sections.
inline U32 _MakeSymID(U32 offset, bool isInfo)
{
    return (offset & 0x7FFFFFFFu) | (isInfo ? 0u : ELF_SYM_ID_TYPE_UNIT);
}
// Linear key of a symbol ID (offset, plus the .debug_info size for type-unit
// entries); an ID whose key reaches the table length names no entry.
U64 _GetDieIndex(const ELF_FILE *file, U32 id);
int _IsValidDieIndex(const ELF_FILE *file, U64 index);
// Entry position of a symbol ID; DW_NO_ENTRY (all bits set) when no entry starts there.
U32 _GetEntryOfId(const ELF_FILE *file, U32 id);
// The record of the entry with that symbol ID (made on first use); null when none starts there.
ELF_DIE *_GetDieByIdx(ELF_FILE *file, U32 id);
// The record of an entry position; null for a position past the index.
ELF_DIE *_GetDieOfEntry(ELF_FILE *file, U32 entry);
// libdwarf's entry for the record, made on first use; null when libdwarf cannot give it.
Dwarf_Die _DwarfDieOf(ELF_DIE *die);
int _HasChildren(const ELF_DIE *die);
int _GetDieFile(const ELF_DIE *die, ELF_FILE **file);

// Sizes the entry table for the index (no records yet).
void _CreateEntryTable(ELF_FILE *file);
// Releases every record (and libdwarf entry).
void _FreeEntryTable(ELF_FILE *file);
