// Internals of the line-table reader: file names and rows of one unit's line program.
#pragma once

#include "debuginfo/BlockArena_p.h"
#include "debuginfo/DwarfReader_p.h"

#include <string>
#include <vector>

// One row of a line program. Thread: built by a loading worker, read-only afterwards.
struct DW_LINE_ROW {
    U32 addr;
    U32 line;
    U32 column;
    U32 file;   // the file number as the program names it; the DW_ROW_ flags or'ed in
};
constexpr U32 DW_ROW_END_SEQUENCE = 0x80000000u;
constexpr U32 DW_ROW_NOT_STMT = 0x40000000u;       // is_stmt false: no place for a source step to stop
constexpr U32 DW_ROW_PROLOGUE_END = 0x20000000u;   // the function's frame is built here
// The row only repeats the line before it (once the line had a discriminator),
// as gdb leaves it out: no row of its own for a break, a step or a PC's line.
constexpr U32 DW_ROW_REPEAT = 0x10000000u;
constexpr U32 DW_ROW_FILE_MASK = 0x0FFFFFFFu;

// A unit's rows: in the parse's arena when read with the index, on the heap when read again.
using DW_LINE_ROWS = std::vector<DW_LINE_ROW, ELF_ARENA_ALLOCATOR<DW_LINE_ROW>>;

// One unit's line table: the header version, the file names (full paths, built
// from the directory table and the compilation directory) and the rows.
struct DW_LINE_TABLE {
    U16 version = 0;
    bool read = false;                    // the header could be read
    std::vector<std::string> fileNames;   // files 1..n before DWARF 5, 0..n-1 from DWARF 5
    // Empty when the program cannot be read to its end. Released once the
    // program database has its own tables of them and read again on demand
    // (see _DwUnitRows): both are the module's caching, not a change of the table.
    mutable DW_LINE_ROWS rows;
    mutable bool rowsReleased = false;
    // Name of a file number as the rows give it; null when there is none.
    const char *FileName(U32 fileNo) const
    {
        const U64 i = version >= 5 ? (U64)fileNo : (U64)fileNo - 1;
        return fileNo == 0 && version < 5 ? nullptr : i < fileNames.size() ? fileNames[i].c_str() : nullptr;
    }
};

// Reads the table at the unit's statement-list offset: the header and, when
// rows is set, the program. A program that cannot be read to its end gives no
// rows at all; a header that cannot be read gives neither names nor rows.
// The rows go into the arena when one is given, else on the heap.
void _DwReadLineTable(const DW_SECTIONS &s, const DW_UNIT &u, bool rows, DW_LINE_TABLE *out,
                      const std::shared_ptr<CBlockArena> &arena = nullptr);

// A path that needs no directory in front: "/x", "\x" or a drive letter ("C:").
bool _DwIsFullPath(const char *path);
