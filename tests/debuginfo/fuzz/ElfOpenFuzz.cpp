// libFuzzer target: the ELF open path, our DWARF reader (entries, line tables, lists), the libdwarf
// start-up, a walk over entries, names, types, ranges, members and file names, and the loadable segments.
#include "../DebugInfoTestUtil.h"

#include "debuginfo/DataFile.h"
#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/ElfFile_p.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

static void Quiet(const char *, MSG_INFO_FLAGS) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ELF_SetMessageCallback(Quiet);
    ELF_FILE *file = ELF_OpenImage(data, size);
    if (!file)
        return 0;
    ReadEverything(file);
    // The line rows released and read again (as after a program database
    // build) are the rows read first.
    const DW_INDEX &ix = file->dwarf.index;
    std::vector<DW_LINE_ROW> rows;
    for (U32 i = 0; i < _DwRowCount(ix); ++i)
        rows.push_back(*_DwRow(ix, i, nullptr));
    _DwReleaseLineRows(ix);
    for (U32 i = 0; i < _DwRowCount(ix); ++i) {
        const DW_LINE_ROW *r = _DwRow(ix, i, nullptr);
        if (!r || std::memcmp(r, &rows[i], sizeof *r) != 0)
            __builtin_trap();
    }
    // What a download would write: a segment outside the file refuses the program.
    (void)VFile::CFileWorker::ReadElfSegments(file);
    ELF_Close(file);
    return 0;
}
