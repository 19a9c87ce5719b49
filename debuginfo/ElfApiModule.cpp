// Line rows and source files of the program file, read through the module internals.
#include "debuginfo/ElfApiModule_p.h"

#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/SymHandles_p.h"

#include <libdwarf/dwarf.h>

namespace ElfApiModule {

int GetLineUnitCount()
{
    ELF_FILE *file = g_elf.current;
    return _GetFileSlot(file) >= 0 ? (int)file->dwarf.index.infoUnitCount : 0;
}

const DW_LINE_ROW *GetLineUnitRows(int unit, U32 *count)
{
    *count = 0;
    if (unit < 0 || unit >= GetLineUnitCount())
        return nullptr;
    const DW_LINE_ROWS &rows = _DwUnitRows(g_elf.current->dwarf.index, (U32)unit);
    *count = (U32)rows.size();
    return rows.data();
}

void ReleaseLineRows()
{
    if (GetLineUnitCount() <= 0)
        return;
    // What the rows held goes back to the system with the load's last step
    // (a trim here, beside the helpers still allocating, stalls them all).
    _DwReleaseLineRows(g_elf.current->dwarf.index);
}

void ReleaseLineRows(int unit)
{
    if (unit >= 0 && unit < GetLineUnitCount())
        _DwReleaseUnitRows(g_elf.current->dwarf.index, (U32)unit);
}

const char *GetLineUnitFileName(int unit, U32 fileNo)
{
    if (unit < 0 || unit >= GetLineUnitCount())
        return nullptr;
    return g_elf.current->dwarf.index.lineTables[unit].FileName(fileNo);
}

U32 GetLineRowCount()
{
    ELF_FILE *file = g_elf.current;
    return _GetFileSlot(file) >= 0 ? _DwRowCount(file->dwarf.index) : 0;
}
const char *GetSrcFileName(int fileIndex) { return _GetSrcFileName(g_elf.current, fileIndex); }
int GetSrcFileCUCount(int fileIndex) { return _GetSrcFileCUCount(g_elf.current, fileIndex); }

ELF_SYM_HANDLE GetSrcFileCU(int fileIndex, int unitIndex)
{
    ELF_DIE *die = _GetSrcFileCU(g_elf.current, fileIndex, unitIndex);
    return die ? _GetDwarfSymHandle(g_elf.current, die) : 0;
}

bool HasRelocation()
{
    return !g_elf.relocs.empty();
}

const char *PeekOwnName(ELF_SYM_HANDLE sym, int *tag)
{
    ELF_FILE *file = nullptr;
    U32 id = 0;
    if (!_IsDwarfSymbolHandle(sym) || !_GetFile(sym, &file) || !_GetSymID(sym, &id) || !_IsFileReady(file))
        return nullptr;
    const U32 entry = _GetEntryOfId(file, id);
    if (entry == DW_NO_ENTRY || entry >= file->dwarf.entries.recordOf.size())
        return nullptr;
    const DW_INDEX &ix = file->dwarf.index;
    *tag = ix.tags[entry];
    return *tag == DW_TAG_base_type ? nullptr : _DwEntryName(ix, entry);
}

} // namespace ElfApiModule
