// The memory map: target memory segments, program sections and symbols as nested address regions.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/Log.h"
#include "foundation/Types.h"

#include <QString>

// The memory map is one module-wide state of three region lists (memory
// segments, ELF sections, ELF symbols) with their nesting levels and display
// positions. Thread: GUI only; no locks.

// Region kinds; also the list a region belongs to. Saved in no file.
enum REGION_TYPES : int {
    REGION_SEGMENT = 0,
    REGION_SECTION = 1,
    REGION_SYMBOL = 2,
    REGION_ALL = 4,   // lookups through symbols, then sections, then segments
};

// Results of the MEMMAP_ functions that return an int code.
enum MEMMAP_RESULT : int {
    MEMMAP_OK = 0,
    MEMMAP_ERR_FAILED = -1,      // bad argument, size 0, unknown type, index outside
    MEMMAP_ERR_NO_FILE = -2,     // the memory-map file is missing, unreadable or empty
    MEMMAP_ERR_PARSE = -3,       // the memory-map file is no well-formed XML (or has no root)
    MEMMAP_ERR_TOO_LARGE = -4,   // the memory-map file is too large to read
};

// Access of a memory segment.
enum MEMMAP_ACCESS : int {
    MEMMAP_ACCESS_NONE = 0,
    MEMMAP_ACCESS_READ_ONLY = 1,
    MEMMAP_ACCESS_READ_WRITE = 2,
    MEMMAP_ACCESS_WRITE_ONLY = 4,
};

// One region (48 bytes). Owned by its list once added.
struct MEM_REGION {
    U64 start;            // first address (32-bit addresses)
    U64 size;             // bytes; a region of size 0 is never added
    U64 displayPos;       // start minus the gaps removed before it
    I32 sourceIndex;      // segment: index in the name list; section: section index; symbol: symbol index
    I32 aliasIndex;       // source index of an identical region merged into this one (when hasAlias)
    I32 listIndex;        // position in its list after numbering
    I32 access;           // MEMMAP_ACCESS for segments; 0 otherwise
    U8 type;              // REGION_TYPES 0..2
    U8 level;             // nesting level within its own list; 0 = top
    U8 nestedDepth;       // how many levels deeper the deepest region inside it lies
    U8 gapBefore;         // 1: first region of its list after a removed gap
    U8 hasAlias;          // aliasIndex is set (source index 0 is a valid alias)
};

// Lowest and highest addresses over all lists (MEMMAP_UpdateBounds).
struct MEMMAP_BOUNDS {
    int count;            // regions in all lists
    U64 lowestStart;      // all ones when empty
    U64 highestStart;
    U64 highestEnd;       // start + size; 0 when empty
    U64 highestDisplayEnd; // display position + size; 0 when empty
};

// Clears the map and installs the message callback (flags 0x1A messages). MEMMAP_OK.
int MEMMAP_Init(LOG_CALLBACK callback = LogCallback);
// Detaches the program file and the callback and releases everything. MEMMAP_OK.
int MEMMAP_Clear();

// Adds the segments of a memory-map XML file, then refreshes. MEMMAP_OK
// (also for a file without segment elements); MEMMAP_ERR_FAILED for an
// empty path; MEMMAP_ERR_NO_FILE, _PARSE or _TOO_LARGE for a file that cannot
// be used (reported to the callback, nothing added).
int MEMMAP_LoadFile(const QString &path);
// Attaches an open program file and adds its allocated sections and the
// symbols in them, then refreshes. The file must stay open while the map is used. MEMMAP_OK.
int MEMMAP_LoadProgram(ELF_FILE *file);
// Removes the program's sections and symbols and detaches its file; memory
// segments stay. Refreshes. MEMMAP_OK.
int MEMMAP_ClearProgram();

// Appends a copy of the region to its list; segments also keep a copy of the
// name (null allowed) and get its index as source index. MEMMAP_OK or
// MEMMAP_ERR_FAILED (null region, size 0, unknown type).
int MEMMAP_AddRegion(const MEM_REGION *region, const char *name);

// Empties the segment list and its names; sections and symbols stay. MEMMAP_OK.
int MEMMAP_RemoveSegments();
// Orders the segment list by start address (segments added one by one). MEMMAP_OK.
int MEMMAP_SortSegments();

int MEMMAP_GetRegionCount(int type);   // 0 for an unknown type
// MEMMAP_OK and a copy of the region; REGION_ALL counts through symbols,
// sections, segments. MEMMAP_ERR_FAILED outside.
int MEMMAP_GetRegion(int type, int index, MEM_REGION *out);
// Binary search (mode 0 by start, 1 by end, 2 by display position): the
// matching index or the nearest region ordered before the key (0 when none);
// -1 when the list is empty. REGION_ALL: the first non-empty list answers.
int MEMMAP_FindRegion(int type, int mode, const MEM_REGION *key);
// Number of regions of the level related to the region at the index (deeper:
// the ones starting inside it, up to the first that does not; shallower: the
// ones before it); the first `maximum` indices are written to out.
int MEMMAP_GetRegionsAtLevel(int type, int index, int level, int maximum, int *out);
// MEMMAP_OK and the name (segment: its stored name, "" when none; section and
// symbol: from the program file); MEMMAP_ERR_FAILED when there is none.
int MEMMAP_GetRegionName(const MEM_REGION *region, const char **name);
// The attached file's section name; null without an attached file.
const char *MEMMAP_GetSectionName(int sectionIndex);
int MEMMAP_GetMaxLevel(int type);      // deepest level of a list after MEMMAP_ComputeLevels
MEMMAP_BOUNDS MEMMAP_GetBounds();

// Refresh steps; loads run all four, a caller of MEMMAP_AddRegion the ones it needs.
void MEMMAP_ComputeLevels();
void MEMMAP_CollapseGaps();
void MEMMAP_NumberRegions();
void MEMMAP_UpdateBounds();
