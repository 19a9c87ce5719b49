// Helpers shared by the symbol value object's topic files.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/Types.h"

#include <QByteArray>

// Parent walks stop here: links can form a chain that no owner planned
// (results that name one another through the evaluator's operand slots).
inline constexpr int SYMBOL_MAX_PARENT_DEPTH = 64;

// The PREF_MAX_SYMBOL_MEMBERS limit on members, elements and enumerators.
int SymbolMemberLimit();

// Locations whose address field is a memory address.
inline bool IsAddressableKind(I32 kind)
{
    return kind == SYM_LOC_MEM || kind == SYM_LOC_MEM_OFF || kind == SYM_LOC_DEREF_OFF ||
           kind == SYM_LOC_MEM_SP_OFF || kind == SYM_LOC_MEM_BP_OFF || kind == SYM_LOC_MEM_CFA_OFF;
}

// The `n` low bytes of a value, least significant first.
inline QByteArray LittleEndianBytes(U64 value, int n)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
