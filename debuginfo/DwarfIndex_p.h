// Internals of the entry index: every DWARF entry of a file in compact tables, built by reading units in parallel.
#pragma once

#include "debuginfo/DwarfLines_p.h"
#include "debuginfo/DwarfReader_p.h"
#include "debuginfo/NoInitAllocator_p.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr U32 DW_NO_ENTRY = 0xFFFFFFFFu;
constexpr U16 DW_FAR_PARENT = 0xFFFFu;

// What the index keeps of an entry's own attributes, for the parse's
// decisions and the queries that are asked of many entries.
enum DW_ENTRY_FLAG : U32 {
    DWE_CHILDREN = 1u << 0,
    DWE_DECL_ATTR = 1u << 1,        // has DW_AT_declaration
    DWE_DECL = 1u << 2,             // ... with a value other than 0
    DWE_ARTIFICIAL_ATTR = 1u << 3,  // has DW_AT_artificial
    DWE_ARTIFICIAL = 1u << 4,       // ... with a value other than 0
    DWE_BYTE_SIZE = 1u << 5,        // DW_AT_byte_size as an unsigned number other than 0
    DWE_SIZE = 1u << 6,             // byte size, else bit size / 8, other than 0
    DWE_NAME = 1u << 7,             // a name in a string form
    DWE_MAIN = 1u << 8,             // has DW_AT_main_subprogram
    DWE_EXTENSION = 1u << 9,        // DW_AT_extension other than 0
    DWE_LOCATION_ATTR = 1u << 10,   // a variable with DW_AT_location
    DWE_CONST_MEM = 1u << 11,       // ... that names memory at a fixed address at PC 0 (not register-relative)
    DWE_SPECIFICATION = 1u << 12,   // has DW_AT_specification (target in DW_INDEX::specs when it is a number)
    DWE_ORIGIN = 1u << 13,          // has DW_AT_abstract_origin (target in DW_INDEX::origins when it is a number)
    DWE_LOW_PC = 1u << 14,          // has DW_AT_low_pc (value in DW_INDEX::pcs)
    DWE_HIGH_PC = 1u << 15,         // has DW_AT_high_pc (value in DW_INDEX::pcs)
    DWE_RANGES = 1u << 16,          // has DW_AT_ranges
};

// An entry's own low and high pc as the module reads them: an address form,
// a data form (high: an offset from low) or neither.
enum DW_PC_KIND : U8 { DW_PC_NONE = 0, DW_PC_ADDR = 1, DW_PC_DATA = 2 };
struct DW_PC {
    U32 entry;
    U8 lowKind, highKind;
    U64 low, high;
};

// A reference one entry's attribute makes: the entry and the section offset it names.
struct DW_REF {
    U32 entry;
    U32 target;
};

// Every entry of .debug_info (first) and .debug_types, in section order, with
// its parent, tag and flags; the units with their abbreviations and line
// tables. Built once by _DwBuildIndex, read-only afterwards. Thread: built by
// the loading threads, then read under the program database's lock. Owner: the file record.
struct DW_INDEX {
    DW_SECTIONS sections;
    std::vector<DW_UNIT> units;          // .debug_info units, then .debug_types units
    U32 infoUnitCount = 0;
    std::vector<std::unique_ptr<DW_ABBREV_TABLE>> abbrevTables;
    // Per entry; sized once the units are read, then filled by them in parallel.
    std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>> offsets;   // its section offset
    // The parent entry as its distance back (0 for a unit entry, which has
    // none), in half the room of the positions themselves; DW_FAR_PARENT when
    // it lies further back than the field holds, the parent then in farParents.
    std::vector<U16, ELF_NO_INIT_ALLOCATOR<U16>> parentDistances;
    std::vector<U16, ELF_NO_INIT_ALLOCATOR<U16>> tags;
    std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>> flags;     // DW_ENTRY_FLAG
    U32 infoEntryCount = 0;              // entries [0, infoEntryCount) lie in .debug_info
    std::vector<U32> pages[2];           // per 256-byte page of .debug_types (0) and .debug_info (1): first entry at or after it
    std::vector<DW_REF> specs, origins, extensions;   // ascending by entry
    std::vector<DW_REF> farParents;                   // ascending by entry: the entry and its parent entry
    std::vector<DW_PC> pcs;                           // ascending by entry
    std::vector<DW_LINE_TABLE> lineTables;            // per unit
    std::vector<U32> rowStarts;          // per .debug_info unit: its first row among all rows; one more at the end
    std::vector<std::string> warnings;   // what could not be read, for the log

    U32 EntryCount() const { return (U32)offsets.size(); }
    // The parent entry; DW_NO_ENTRY for a unit entry.
    U32 Parent(U32 entry) const;
};

// Builds the index over the sections: unit headers, abbreviation tables, entries
// and (for .debug_info units) line tables. poll(done, total) is called on the
// calling thread as units complete; false stops the build (the index is then
// incomplete and false is returned).
bool _DwBuildIndex(DW_INDEX *index, const std::function<bool(U32 done, U32 total)> &poll);

// Entry whose offset is exactly the given one in the section; DW_NO_ENTRY when none starts there.
U32 _DwEntryAt(const DW_INDEX &index, U64 offset, int isInfo);
// Unit holding the entry; null for DW_NO_ENTRY.
const DW_UNIT *_DwUnitOfEntry(const DW_INDEX &index, U32 entry);
// Target of an entry's reference in the list; 0 when it has none.
U32 _DwRefTarget(const std::vector<DW_REF> &refs, U32 entry);
inline U32 DW_INDEX::Parent(U32 entry) const
{
    const U16 distance = parentDistances[entry];
    return distance == 0 ? DW_NO_ENTRY : distance != DW_FAR_PARENT ? entry - distance : _DwRefTarget(farParents, entry);
}
// The entry's own low and high pc; null when it has neither.
const DW_PC *_DwEntryPc(const DW_INDEX &index, U32 entry);
inline bool _DwEntryIsInfo(const DW_INDEX &index, U32 entry) { return entry < index.infoEntryCount; }
inline bool _DwHasFlag(const DW_INDEX &index, U32 entry, U32 flag)
{
    return entry < index.flags.size() && (index.flags[entry] & flag) != 0;
}
// Children and siblings in section order; DW_NO_ENTRY at the end.
U32 _DwFirstChild(const DW_INDEX &index, U32 entry);
U32 _DwNextSibling(const DW_INDEX &index, U32 entry);
// The entry's own attribute; false when it has none.
bool _DwEntryAttr(const DW_INDEX &index, U32 entry, U16 name, DW_VALUE *value);
bool _DwEntryHasAttr(const DW_INDEX &index, U32 entry, U16 name);
// Whether one of the entry's own attributes has the form.
bool _DwEntryUsesForm(const DW_INDEX &index, U32 entry, U16 form);
// The entry's own name (a string form); null when it has none.
const char *_DwEntryName(const DW_INDEX &index, U32 entry);

// Line rows of all .debug_info units, in unit order: the count, and the row at a position.
U32 _DwRowCount(const DW_INDEX &index);
const DW_LINE_ROW *_DwRow(const DW_INDEX &index, U32 row, U32 *unit);
// The rows of one .debug_info unit's line table, read again from the
// program's bytes when they were released (the same rows).
const DW_LINE_ROWS &_DwUnitRows(const DW_INDEX &index, U32 unit);
// Frees the rows of every line table (a large program's are tens of MB); the
// counts stay, and each unit's rows come back when next asked for.
void _DwReleaseLineRows(const DW_INDEX &index);
// The same for one unit's rows.
void _DwReleaseUnitRows(const DW_INDEX &index, U32 unit);
