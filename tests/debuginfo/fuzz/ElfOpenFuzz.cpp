// libFuzzer target: the ELF open path, our DWARF reader (entries, line tables, lists), the libdwarf
// start-up, a walk over entries, names, types, ranges, members and file names, and the loadable segments.
#include "../DebugInfoTestUtil.h"

#include "debuginfo/DataFile.h"

#include <cstddef>
#include <cstdint>

static void Quiet(const char *, MSG_INFO_FLAGS) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ELF_SetMessageCallback(Quiet);
    ELF_FILE *file = ELF_OpenImage(data, size);
    if (!file)
        return 0;
    ReadEverything(file);
    // What a download would write: a segment outside the file refuses the program.
    (void)VFile::CFileWorker::ReadElfSegments(file);
    ELF_Close(file);
    return 0;
}
