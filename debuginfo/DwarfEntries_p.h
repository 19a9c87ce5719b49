// Internals of DWARF entries: creation, copying, keeping and release; unit cursors.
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

ELF_DIE *_CreateDieAtOffset(ELF_FILE *file, U64 offset, int isInfo, int *noEntry);
ELF_DIE *_CopyDie(const ELF_DIE *die);
ELF_DIE *_FindDie(ELF_FILE *file, U64 offset, int isInfo);
ELF_DIE *_CreateChild(ELF_DIE *die);
ELF_DIE *_CreateSibling(ELF_DIE *die, int isInfo);
// The next sibling as a temporary entry; the entry itself stays as it is.
ELF_DIE *_CreateNextSibling(const ELF_DIE *die);
int _HashDie(ELF_FILE *file, ELF_DIE *die);
void _HashDieTag(ELF_DIE *die);
void _HashDieDef(ELF_DIE *die);
void _LinkDeclDef(ELF_FILE *file, U32 declOffset, U32 defOffset, int isInfo);
void _DeallocDie(ELF_DIE *die);
void _DeallocDies(ELF_DIE **dies, int count);

// libdwarf's unit cursors. 0 on success, -1 at the end or on failure.
int _NextCompUnitHeader(ELF_FILE *file);
int _NextTypeUnitHeader(ELF_FILE *file);
int _SelectCompUnitHeader(ELF_DIE *die);
int _SelectTypeUnitHeader(ELF_DIE *die);
int _SelectDieHeader(ELF_DIE *die);
int _PrepareDie(ELF_DIE *die);
