// Public symbol API over DWARF entries and ELF symbols: names, types, sizes, members, lists and lines.
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/DwarfTypes_p.h"
#include "debuginfo/SymRanges_p.h"

#include <libdwarf/dwarf.h>

namespace {

// The handle's kept entry (tracing the public function's name), or null.
ELF_DIE *DieOf(const char *func, ELF_SYM_HANDLE h)
{
    // Traced before the lookup, so that handles without an entry appear in the trace too.
    _TraceSym(func, h);
    return _GetDie(h);
}

// A null entry becomes handle 0, so a failed lookup can be passed straight through as "no symbol".
ELF_SYM_HANDLE HandleOf(ELF_DIE *die) { return die ? _GetDwarfSymHandle(die->file, die) : 0; }

int ListCount(ELF_FILE *file, ELF_ID_LIST ELF_DWARF::*list)
{
    // The member pointer names one of the id lists in file->dwarf. A file that is not ready counts
    // as empty, so a loop over the count does nothing.
    return _IsFileReady(file) ? (int)(file->dwarf.*list).size() : 0;
}

ELF_SYM_HANDLE ListHandle(ELF_FILE *file, ELF_ID_LIST ELF_DWARF::*list, int index)
{
    if (!_IsFileReady(file) || index < 0 || (size_t)index >= (file->dwarf.*list).size())
        return 0;
    // The lists hold entry ids, not handles; the handle is made from the id on each request.
    return _GetDwarfSymHandleOfId(file, (U32)(file->dwarf.*list)[index]);
}

} // namespace

const char *ELF_GetSymName(ELF_SYM_HANDLE sym) { return _GetSymName(sym); }
U32 ELF_GetSymSize(ELF_SYM_HANDLE sym) { return _GetSymbolSizeRecursive(sym); }
ELF_SYM_LOC ELF_GetSymLoc(ELF_SYM_HANDLE sym, U32 pc) { return _GetSymDataLoc(sym, pc); }

int ELF_GetSymSign(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? _GetDieSign(die) : 0;
}

int ELF_IsSymFuncPointer(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    // The data type itself has to be a pointer; any other type, or none, answers 0 before the
    // pointee is looked at.
    ELF_DIE *pointer = die ? _GetDataTypeDie(die, 1) : nullptr;
    if (!pointer || _GetDieTag(pointer) != DW_TAG_pointer_type)
        return 0;
    // The pointee through its typedefs and qualifiers: a subroutine type is no
    // data type, so the data-type walk would step past it to the return type.
    ELF_DIE *target = _GetReferenceDie(pointer, DW_AT_type);
    // At most 16 steps, so that a cycle of type references in damaged debug data cannot hang the
    // walk. A const typedef of a function type takes two steps: the const, then the typedef.
    for (int i = 0; target && i < 16; ++i) {
        const int tag = _GetDieTag(target);
        if (tag != DW_TAG_typedef && tag != DW_TAG_const_type && tag != DW_TAG_volatile_type &&
            tag != DW_TAG_restrict_type)
            break;
        target = _GetReferenceDie(target, DW_AT_type);
    }
    // A chain that ends without a type leaves target null and gives 0. So does one that is still
    // on a typedef or qualifier after the last step.
    return target && _GetDieTag(target) == DW_TAG_subroutine_type ? 1 : 0;
}

int ELF_GetSymAccessibility(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? _GetDieAccessibility(die) : 0;
}

int ELF_GetSymBitWidth(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? _GetDieBitWidth(die) : 0;
}

int ELF_GetSymBitOffset(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? _GetDieBitOffset(die) : 0;
}

const char *ELF_GetSymDataTypeName(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? _GetDieTypeStr(die) : nullptr;
}

const char *ELF_GetSymDeclFileName(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    // A missing entry gives an empty string here and for the call file, whereas the type name
    // above gives null.
    return die ? _GetDieFileName(die, DW_AT_decl_file) : "";
}

const char *ELF_GetSymCallFileName(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? _GetDieFileName(die, DW_AT_call_file) : "";
}

int ELF_GetSymDeclLine(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    // -1 means that no line is known; ELF_GetSymDeclLineAndFile tests for the same value.
    return die ? _GetDieLineNo(die, DW_AT_decl_line) : -1;
}

// The file pointer must be valid, because it is written before the handle is looked at. It stays
// null unless a line was found, so a caller can rely on the pair: no line, no file name.
int ELF_GetSymDeclLineAndFile(ELF_SYM_HANDLE sym, const char **file)
{
    *file = nullptr;
    ELF_DIE *die = DieOf(__func__, sym);
    const int line = die ? _GetDieLineNo(die, DW_AT_decl_line) : -1;
    if (line != -1)
        *file = _GetDieFileNameInLineTable(die, DW_AT_decl_file);
    return line;
}

int ELF_GetSymCallLine(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? _GetDieLineNo(die, DW_AT_call_line) : -1;
}

ELF_SYM_HANDLE ELF_GetSymDataType(ELF_SYM_HANDLE sym, int flag)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? HandleOf(_GetDataTypeDie(die, flag)) : 0;
}

int ELF_GetSymMemberCount(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    const int n = die ? _GetDieMemberCount(die, 0) : 0;
    // Negative counts become 0, so the result can serve directly as a loop bound; the inheritance
    // count does the same.
    return n < 0 ? 0 : n;
}

ELF_SYM_HANDLE ELF_GetSymMember(ELF_SYM_HANDLE sym, int index)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? HandleOf(_GetDieMember(die, index)) : 0;
}

int ELF_GetSymMemberIdx(ELF_SYM_HANDLE sym, const char *name)
{
    ELF_DIE *die = DieOf(__func__, sym);
    // -1 for a missing entry, because 0 is a valid member index.
    return die ? _GetDieMemberIdx(die, name) : -1;
}

int ELF_GetSymMemberOffset(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    // A missing entry is -1 and not 0, since the first member of a structure normally sits at
    // offset 0.
    return die ? _GetDieMemberOff(die) : -1;
}

int ELF_GetSymInheritanceCnt(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    const int n = die ? _GetInheritedDieCount(die) : 0;
    return n < 0 ? 0 : n;
}

ELF_SYM_HANDLE ELF_GetSymInheritance(ELF_SYM_HANDLE sym, int index)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? HandleOf(_GetInheritedDie(die, index)) : 0;
}

ELF_SYM_HANDLE ELF_GetSymAbstrInstance(ELF_SYM_HANDLE sym)
{
    // Answered from the index's references: the load asks it of every inline
    // expansion, and making two entry records each cost more than the rest.
    // The index keeps each abstract origin that is a nonzero offset, as
    // _GetAbstractInstanceDie reads it; any other value names no entry there.
    _TraceSym(__func__, sym);
    ELF_FILE *file = nullptr;
    U32 entry = DW_NO_ENTRY;
    // Fills in the file and the entry number together; neither may be used when it fails.
    if (!_GetDwarfSymEntry(sym, &file, &entry))
        return 0;
    const DW_INDEX &ix = file->dwarf.index;
    // Only entries with this flag have an origin recorded, so it is tested before the reference is
    // read.
    if (!_DwHasFlag(ix, entry, DWE_ORIGIN))
        return 0;
    const U32 target = _DwRefTarget(ix.origins, entry);
    // Accepted targets run from 1 to 0x7FFFFFFF; anything else is answered as "no origin".
    if (target == 0 || target >= 0x80000000u)
        return 0;
    // Whether the target counts as an info entry is taken from the entry that refers to it, not
    // looked up for the target itself.
    return _GetDwarfSymHandleOfId(file, _MakeSymID(target, _DwEntryIsInfo(ix, entry)));
}

int ELF_GetSymDebugType(ELF_SYM_HANDLE sym)
{
    _TraceSym(__func__, sym);
    // Only whether the handle resolves as an ELF symbol matters, so both outputs are left out. 0
    // therefore covers DWARF handles and handles that name nothing.
    return _GetElfSymContext(sym, nullptr, nullptr) ? 1 : 0;
}

ELF_ARRAY_INFO ELF_GetSymArrayInfo(ELF_SYM_HANDLE sym)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? _ParseDieArrayInfo(die) : ELF_ARRAY_INFO {};
}

int ELF_GetSymConstValueData(ELF_SYM_HANDLE sym, const U8 **data)
{
    ELF_DIE *die = DieOf(__func__, sym);
    // Must run before the buffer is fetched below. _GetConstValueBuffer takes no handle, so it can
    // only give the bytes of the latest read; use them before asking for another symbol's value.
    const int size = die ? _GetDieConstValueData(die) : 0;
    if (data)
        *data = size > 0 ? _GetConstValueBuffer() : nullptr;
    // The size is returned even when data is null, so a caller can ask for the length alone.
    return size;
}

int ELF_GetSymAncestors(ELF_SYM_HANDLE sym, ELF_SYM_HANDLE *out)
{
    ELF_DIE *die = DieOf(__func__, sym);
    return die ? _GetSymAncestors(die, out) : 0;
}

// Each count and handle pair below names the same list, so valid indices run from 0 to the count
// less one; other indices give handle 0.
int ELF_GetNumCompUnits(ELF_FILE *file) { return ListCount(file, &ELF_DWARF::compUnits); }
ELF_SYM_HANDLE ELF_GetCompUnitSym(ELF_FILE *file, int i) { return ListHandle(file, &ELF_DWARF::compUnits, i); }
int ELF_GetNumGlobalVars(ELF_FILE *file) { return ListCount(file, &ELF_DWARF::globalVars); }
ELF_SYM_HANDLE ELF_GetGlobalVarSym(ELF_FILE *file, int i) { return ListHandle(file, &ELF_DWARF::globalVars, i); }
int ELF_GetNumTypes(ELF_FILE *file) { return ListCount(file, &ELF_DWARF::types); }
ELF_SYM_HANDLE ELF_GetTypeSym(ELF_FILE *file, int i) { return ListHandle(file, &ELF_DWARF::types, i); }
int ELF_GetNumNamespaces(ELF_FILE *file) { return ListCount(file, &ELF_DWARF::namespaces); }
ELF_SYM_HANDLE ELF_GetNamespaceSym(ELF_FILE *file, int i) { return ListHandle(file, &ELF_DWARF::namespaces, i); }
int ELF_GetNumFuncs(ELF_FILE *file) { return ListCount(file, &ELF_DWARF::funcs); }
ELF_SYM_HANDLE ELF_GetFuncSym(ELF_FILE *file, int i) { return ListHandle(file, &ELF_DWARF::funcs, i); }
int ELF_GetNumInlineFuncs(ELF_FILE *file) { return ListCount(file, &ELF_DWARF::inlineFuncs); }
ELF_SYM_HANDLE ELF_GetInlineFuncSym(ELF_FILE *file, int i) { return ListHandle(file, &ELF_DWARF::inlineFuncs, i); }

// One value for the whole file, not for each compile unit; 0 while the file is not ready.
int ELF_GetSourceLanguage(ELF_FILE *file) { return _IsFileReady(file) ? file->dwarf.language : 0; }
int ELF_GetDwarfVersion(ELF_FILE *file) { return _IsFileReady(file) ? file->dwarf.highestVersion : 0; }

ELF_SYM_HANDLE ELF_GetEntryFuncSym()
{
    // No file is passed in: this function and the source file and line row functions below answer
    // for g_elf.current.
    ELF_FILE *file = g_elf.current;
    // An entryFunc of 0 means that no entry function is known.
    if (!_IsFileReady(file) || !file->dwarf.entryFunc)
        return 0;
    return _GetDwarfSymHandleOfId(file, file->dwarf.entryFunc);
}

int ELF_GetNumSrcFiles()
{
    ELF_FILE *file = g_elf.current;
    return _IsFileReady(file) ? (int)file->dwarf.srcFiles.size() : 0;
}

int ELF_GetNumLineRows()
{
    ELF_FILE *file = g_elf.current;
    return _IsFileReady(file) ? (int)_DwRowCount(file->dwarf.index) : 0;
}

I64 ELF_GetLineAddr(int row)
{
    ELF_FILE *file = g_elf.current;
    const I64 addr = _IsFileReady(file) ? _GetLineAddr(file, row) : -1;
    // Negative results skip the relocation, so that an error does not turn into an address. The
    // 64-bit return type keeps high addresses such as 0xFFFF0000 positive and apart from -1.
    return addr < 0 ? addr : (I64)ELF_RelocateAddr((U32)addr, 1, 0);
}

int ELF_FindSymIdxAtAddr(ELF_FILE *file, U32 address, int flag)
{
    if (!_IsFileReady(file))
        return -1;
    if (flag)
        return _FindSymIdxByAddr(file, address, -1);
    // Without the flag: the nearest symbol at or below the address.
    const std::vector<U32> &order = file->sortedSyms;
    int best = -1;
    // Binary search for the last symbol whose value is not above the address. With values 0x100,
    // 0x200, 0x200, 0x300 and address 0x250 it ends on the second 0x200. Sizes play no part, so an
    // address beyond the symbol's end still finds it; an address below every symbol gives -1.
    for (size_t lo = 0, hi = order.size(); lo < hi;) {
        const size_t mid = (lo + hi) / 2;
        if (file->syms[order[mid]].value <= address) {
            // Stores the index into file->syms, not the position in the sorted order.
            best = (int)order[mid];
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return best;
}
