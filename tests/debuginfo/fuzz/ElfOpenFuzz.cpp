// libFuzzer target: the ELF open path, our DWARF reader (entries, line tables, lists), the libdwarf
// start-up, and a walk over entries, names, types, ranges, members and file names.
#include "../DebugInfoTestUtil.h"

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
    ELF_Close(file);
    return 0;
}
