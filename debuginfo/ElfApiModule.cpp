// Line rows and source files of the program file, read through the module internals.
#include "debuginfo/ElfApiModule_p.h"

#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/ElfFile_p.h"

namespace {

// The row of the current file; null out of range.
const ELF_DWARF::LINE_ROW *CurrentRow(int row)
{
    ELF_FILE *file = g_elf.current;
    if (_GetFileSlot(file) < 0 || row < 0 || (size_t)row >= file->dwarf.lines.size())
        return nullptr;
    return &file->dwarf.lines[row];
}

// True for DW_DLV_OK; an error record is released.
bool DwarfOk(int rc, Dwarf_Error err)
{
    if (err)
        dwarf_dealloc(g_elf.current->dwarf.dbg, err, DW_DLA_ERROR);
    return rc == DW_DLV_OK;
}

} // namespace

namespace ElfApiModule {

U64 GetLineFileKey(int row)
{
    const ELF_DWARF::LINE_ROW *r = CurrentRow(row);
    Dwarf_Unsigned fileNo = 0;
    Dwarf_Error err = nullptr;
    if (!r || !DwarfOk(dwarf_line_srcfileno(r->line, &fileNo, &err), err))
        return 0;
    // Unit offset in the high half, file number + 1 in the low half: never 0.
    return ((U64)r->unitOffset << 32) | (U32)(fileNo + 1);
}

bool IsLineEndSequence(int row)
{
    const ELF_DWARF::LINE_ROW *r = CurrentRow(row);
    Dwarf_Bool end = 0;
    Dwarf_Error err = nullptr;
    return r && DwarfOk(dwarf_lineendsequence(r->line, &end, &err), err) && end;
}

const char *GetLineFileName(int row) { return _GetLineFileName(g_elf.current, row); }
int GetLineNo(int row) { return _GetLineNo(g_elf.current, row); }
int GetLineColumn(int row) { return _GetLineColumn(g_elf.current, row); }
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

} // namespace ElfApiModule
