// Records of the system variable table and the five value types that turn a
// variable's value into text and text into a checked value.
#pragma once

#include "foundation/Types.h"

#include <QList>
#include <QString>

struct SYSVAR;

// Results of the type operations. -2 means a leading "-" for the unsigned
// type and, for a selection's to-text, that no item has the value.
enum SYSVAR_RESULT : int {
    SYSVAR_OK = 0,
    SYSVAR_ERR_ARG = -1,      // missing entry, buffer or text; no matching label
    SYSVAR_ERR_SIGN = -2,
    SYSVAR_ERR_NO_ITEM = -2,
    SYSVAR_ERR_RANGE = -3,    // outside the range, or wider than 32 bits
    SYSVAR_ERR_SYNTAX = -4,   // the text or the choices text cannot be read
};

// Size of the text type's value buffers (99 characters and a terminator).
constexpr int SYSVAR_TEXT_SIZE = 100;

// The operations of a value type.
struct SYSVAR_TYPE {
    // Writes the text of `value` (ignored by the text type, which writes its
    // current text), at most size - 1 characters and a terminator. The value
    // is passed rather than read from the entry, so texts of other values
    // never touch the current cell, which the device thread may read.
    int (*ToText)(const SYSVAR *entry, I32 value, char *buffer, int size);
    // Checks the text; when accepted sets the current value and, with the
    // flag, the saved value. 0, or a negative SYSVAR_RESULT (value unchanged).
    int (*FromText)(SYSVAR *entry, bool alsoSaved, const char *text);
    const char *(*GetTypeName)();
};

// One entry of the system variable table. Thread: GUI; the device thread
// reads the three device-bound current values through its own fields.
struct SYSVAR {
    const char *Name;         // VAR_* or PREF_*; key of the stored preference
    const char *Description;
    const SYSVAR_TYPE *Type;
    I32 *Value;               // current value; null for the text entry
    const I32 *Default;
    I32 *Saved;               // the value stored as preference
    const char *Label;        // caption in the preferences dialog
    const char *Choices;      // "Label=value,..." or "SysVarMin=..,SysVarMax=.."
    char *Text;               // text entry only: SYSVAR_TEXT_SIZE-byte buffers
    const char *DefaultText;
    char *SavedText;
};

// One item of a selection's choices text with its running value.
struct SYSVAR_CHOICE {
    QString Label;
    I32 Value;
};

// Items of a choices text. An item without a value, or with a negative one,
// takes the previous item's value + 1 (the first 0), as C enumerators do.
// 0, or SYSVAR_ERR_SYNTAX when an item cannot be read.
int SysVarParseChoices(const char *choices, QList<SYSVAR_CHOICE> *items);

extern const SYSVAR_TYPE SysVarTypeSelection;  // "string selection"
extern const SYSVAR_TYPE SysVarTypeUInt;       // "unsigned int"
extern const SYSVAR_TYPE SysVarTypeInt;        // "signed int"
extern const SYSVAR_TYPE SysVarTypeFrequency;  // named "unsigned int" too
extern const SYSVAR_TYPE SysVarTypeString;     // "string"
