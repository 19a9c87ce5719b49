// The named constants of the command language and the conversions of the same vocabulary.
#pragma once

#include "script/ScriptConstValues.h"   // generated: SCRIPT_CONST_COUNT, ScriptConstValue::*

#include <QString>

// One named constant: the value, its name (a script constant, written into
// project files) and its display text (shown in dialogs, accepted when typed).
struct SCRIPT_CONST {
    int Value;
    const char *Name;
    const char *DisplayText;
};

// The table of the 93 constants, generated from data/script_constants.tsv, in
// lookup order: the first record whose display text or name matches wins, so
// "Binary" is the number base and "None" the trace source. Constant data; the
// lookups may run in any thread.
namespace ScriptConst {

// Record index (0 .. SCRIPT_CONST_COUNT - 1); null outside.
const SCRIPT_CONST *At(int index);

// The record for a name or display text, compared without case after one
// enclosing pair of double quotes is removed; the deprecated name
// RM_BREAK_AT_MAIN finds RM_BREAK_AT_SYMBOL. Null when none matches.
const SCRIPT_CONST *Find(const QString &text);
const SCRIPT_CONST *Find(const char *text);

// The value of a name or display text, else the text read as a signed 32-bit
// C number ("0x1F", "010" octal, "-3"); -1 when it is neither. A handler that
// needs an on/off value reads "Disabled" as the breakpoint state 3: see
// ToOnOff.
int ToValue(const QString &text);

// An on/off argument: the value of ToValue, with every non-zero value read as
// 1 (so the typed word "DISABLED", which first meets the breakpoint state
// "Disabled" of value 3, is on, as "Disabled" also reads in a menu); -1 when
// the text is no value at all.
int ToOnOff(const QString &text);

// The display text of the record found for name; empty when none.
QString GetDisplayText(const char *name);

// The other name of the one deprecated pair (RM_BREAK_AT_MAIN and
// RM_BREAK_AT_SYMBOL, compared with case, both directions); null for any
// other text. The script engine registers the deprecated name as a second
// constant with it.
const char *GetAliasName(const char *name);

// Names by value, for command texts that the windows write; "" for values
// that are not listed.
const char *GetAccessTypeName(int accessType);    // AT_READ_ONLY .. AT_NO_ACCESS
const char *GetAccessWidthName(int accessWidth);  // AW_AUTO, AW_BYTE, AW_HALF_WORD, AW_WORD
const char *GetTargetIFName(int targetIF);        // JTAG, SWD
const char *GetHostIFName(int hostIF);            // USB, IP
// The first name of a family ("RM_", "CM_", "BP_TYPE_", ..) with the value,
// as commands pass modes and types on; "" for a value without a name.
const char *GetFamilyName(const char *family, int value);

} // namespace ScriptConst

// Why a data breakpoint could not be set, from the result field of its
// descriptor after the device tried (the sign bit and one cause bit); an
// empty text when the code names no known cause.
QString GetDataBPErrorText(int code);
