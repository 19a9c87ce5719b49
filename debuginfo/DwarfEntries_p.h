// Internals of DWARF entries: records by offset, children and siblings, declaration links; unit cursors.
#pragma once

#include "debuginfo/SymHandles_p.h"

// libdwarf reports through an error object that must be freed; these calls
// take one and free it, so no libdwarf failure leaks or aborts.
struct ElfDwarfError {
    Dwarf_Debug dbg;
    Dwarf_Error err = nullptr;
    explicit ElfDwarfError(Dwarf_Debug d) : dbg(d) {}
    ~ElfDwarfError();
    Dwarf_Error *operator&() { return &err; }
};

// Records come from the file's entry table and stay until the file closes:
// the functions below return kept records, and _DeallocDie has nothing to free.

// The entry at the offset (0: the first entry of the current unit); null, and
// *noEntry set, when no entry starts there.
ELF_DIE *_CreateDieAtOffset(ELF_FILE *file, U64 offset, int isInfo, int *noEntry);
ELF_DIE *_FindDie(ELF_FILE *file, U64 offset, int isInfo);
ELF_DIE *_CreateChild(ELF_DIE *die);
// The next sibling; the isInfo argument is the die's own section.
ELF_DIE *_CreateSibling(ELF_DIE *die, int isInfo);
ELF_DIE *_CreateNextSibling(const ELF_DIE *die);
// Records that the definition at defOffset completes the declaration at declOffset.
void _LinkDeclDef(ELF_FILE *file, U32 declOffset, U32 defOffset, int isInfo);
void _DeallocDie(ELF_DIE *die);

// Unit cursors over the index. 0 on success, -1 at the end (the next step
// starts at the first unit again) or on failure.
int _NextCompUnitHeader(ELF_FILE *file);
int _NextTypeUnitHeader(ELF_FILE *file);
int _SelectDieHeader(ELF_DIE *die);
int _SelectTypeUnitHeader(ELF_DIE *die);
