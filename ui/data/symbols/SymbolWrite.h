// SymbolWrite: what an edited value of a variable window writes to the target, and why an edit is refused.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/Types.h"

#include <QByteArray>
#include <QString>

class CSymbol;

// The write an edit asks for. Widget-free, so that the rules that keep a
// write inside the symbol's own storage can be tested without a target.
struct SYMBOL_WRITE {
    enum KIND : int {
        NONE = 0,      // nothing to write: Error says why, or the value is unchanged
        MEMORY = 1,    // Data at Address (characters of a text)
        LOCATION = 2,  // Data (at most 8 bytes) to the symbol's data location
    };
    int Kind = NONE;
    I64 Address = -1;
    ELF_SYM_LOC Location {};
    QByteArray Data;
    QString Error;   // empty: nothing refused
};

namespace SymbolWrite {

// The number base a value text shows: 2 with "b'", 16 with "0x" or digits
// grouped by four, 10 grouped by three, else 0 (C rules).
int GetNumberBase(const QString &Text);

// The write for Text typed into the value cell of Symbol. TextLimit is the
// number of characters (terminator excluded) that the string a pointer
// points to is known to hold; -1 when not known, which refuses text writes
// through a pointer (the memory behind the string is not the symbol's).
SYMBOL_WRITE Plan(const CSymbol &Symbol, const QString &Text, int TextLimit = -1);

} // namespace SymbolWrite
