// Debug-information start-up: libdwarf on the file and the entry table sized by the sections.
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/ElfFile_p.h"

namespace {

// Size of a DWARF section whose bytes are in the file; 0 when absent or outside the file.
U32 DwarfSectionSize(ELF_FILE *file, const char *name)
{
    const int index = ELF_FindSection(file, name);
    return index >= 0 && ELF_GetSectionData(file, index) ? ELF_GetSectionSize(file, index) : 0;
}

} // namespace

int _ParseDebugInfo(ELF_FILE *file)
{
    if (_GetFileSlot(file) < 0 || _InitDwarfAccess(file) != 0)
        return -1;
    ELF_DWARF &d = file->dwarf;
    d.infoSize = DwarfSectionSize(file, ".debug_info");
    d.typesSize = DwarfSectionSize(file, ".debug_types");
    // Symbol IDs keep 31 bits of offset.
    if ((U64)d.infoSize + d.typesSize >= 0x80000000ULL) {
        _ReleaseDebugInfo(file);
        return -1;
    }
    d.tableLength = d.infoSize + d.typesSize;
    d.dwarfSymCount = 0;
    if (_CreateEntryTable(file) != 0) {
        _ReleaseDebugInfo(file);
        return -1;
    }
    return 0;
}

void _ReleaseDebugInfo(ELF_FILE *file)
{
    _FreeEntryTable(file);
    file->dwarf.namespaceExts.clear();
    file->dwarf.definitionNames.clear();
    _FinishDwarfAccess(file);
    file->dwarf.infoSize = file->dwarf.typesSize = file->dwarf.tableLength = 0;
}
