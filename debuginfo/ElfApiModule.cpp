// Line rows and source files of the program file, read through the module internals.
#include "debuginfo/ElfApiModule_p.h"

#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/SymHandles_p.h"

#include <libdwarf/dwarf.h>

#include <cstring>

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

const char *PeekName(ELF_SYM_HANDLE sym, int *tag)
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
    if (*tag == DW_TAG_base_type)
        return nullptr;
    U32 named = entry;
    if (!_DwHasFlag(ix, entry, DWE_NAME)) {
        // Without a name of its own an entry is named first by its abstract
        // origin, as ELF_GetSymName reads that reference (an offset in the
        // entry's section; one that names the entry itself counts as none).
        // Every inline expansion is named so: that is most of a large
        // program's named symbols, whose records the name needs otherwise.
        if (!_DwHasFlag(ix, entry, DWE_ORIGIN))
            return nullptr;
        const U32 target = _DwRefTarget(ix.origins, entry);
        named = target && target < 0x80000000u ? _GetEntryOfId(file, _MakeSymID(target, _DwEntryIsInfo(ix, entry)))
                                               : DW_NO_ENTRY;
        if (named == DW_NO_ENTRY || named == entry || named >= ix.EntryCount() || ix.tags[named] == DW_TAG_base_type
            || !_DwHasFlag(ix, named, DWE_NAME))
            return nullptr;
    }
    const char *name = _DwEntryName(ix, named);
    // ELF_GetSymName gives a name from a buffer of kSymNameBufferSize bytes: a
    // longer one is cut there, and read so.
    return name && strlen(name) < kSymNameBufferSize - 1 ? name : nullptr;
}

} // namespace ElfApiModule
