// Base type codes, their C names and sizes, and small value helpers.
#pragma once

#include "SrcLoc.h"
#include "Types.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// Base type codes: the numbers of Qt 4's QMetaType::Type for scalars and
// pointers, the DWARF tags of reference and union types, and Qt 4's User + 1
// for enumerations. They are the program's own constants (Qt 6 renumbered the
// meta-types): never ask QMetaType for them. Stored in value objects and shown
// in scripts: never renumber.
enum BASE_TYPE_CODE : int {
    BASE_TYPE_UNDETERMINED = -1,  // type descriptor: not determined
    BASE_TYPE_NONE = 0,           // none or not recognised
    BASE_TYPE_BOOL = 1,
    BASE_TYPE_INT = 2,
    BASE_TYPE_UINT = 3,
    BASE_TYPE_LONGLONG = 4,
    BASE_TYPE_ULONGLONG = 5,
    BASE_TYPE_DOUBLE = 6,
    BASE_TYPE_TEXT = 10,          // Qt 4's QString: the text values of Util::ParseValue
    BASE_TYPE_REFERENCE = 16,     // DW_TAG_reference_type
    BASE_TYPE_UNION = 23,         // DW_TAG_union_type
    BASE_TYPE_POINTER = 128,      // untyped pointer (void*)
    BASE_TYPE_LONG = 129,
    BASE_TYPE_SHORT = 130,
    BASE_TYPE_CHAR = 131,
    BASE_TYPE_ULONG = 132,
    BASE_TYPE_USHORT = 133,
    BASE_TYPE_UCHAR = 134,
    BASE_TYPE_FLOAT = 135,
    BASE_TYPE_USER = 256,
    BASE_TYPE_ENUM = 257,         // type descriptor: enumeration
};

namespace Util {

// Every long spelling of a C integer type replaced by its short form ("uchar",
// "ushort", "uint", "ulong", "long ulong", "char", "short", "int", "long",
// "long long"), by 26 substring replacements in a fixed order.
QString NormalizeBaseTypeName(const QString &typeText);

// Base type code of a C type text; 0 when not recognised. The qualifiers
// const, volatile, register and static are removed and the text normalised;
// then the suffix rules apply at a word boundary only, and
// every unsigned long long spelling, "ulong long" included, is tested before
// "long long". The text is not trimmed.
int GetBaseTypeCode(const QString &typeText);

// C name of a code ("long long unsigned int" for 5); "" for other codes.
const char *GetBaseTypeName(int code);

// Size in bytes of a code (targets are 32-bit: pointers and long are 4); 0 for
// other codes.
int GetBaseTypeSize(int code);

// Qt 4's meta-type name of a code (bool, int, uint, qlonglong, qulonglong,
// double, void*, long, short, char, ulong, ushort, uchar, float); "" for other
// codes. The name of a type descriptor built from a code.
const char *GetBaseTypeMetaName(int code);

// Writes the `size`-byte value at `input` with its byte order reversed to
// `output`; true for sizes 2, 4 and 8. Any other size or a null pointer gives
// false and writes nothing. Note the order: output first; the const input
// keeps a call with the two pointers swapped from compiling when the source
// is const.
bool SwapBytes(int size, void *output, const void *input);

// Replaces the little-endian unsigned value in `bytes` by the `width` (1..8)
// low bytes of value + addend; any other width leaves the array empty.
void AddToValueBytes(QByteArray &bytes, U64 addend, int width);

// Text of the from-location's file from the from-location up to the
// to-location, taken from the source window through the source-text hook
// (SrcLoc.h); empty when the file is not open or the from-offset lies beyond
// the text. A negative or overlong length gives the rest of the text.
QString GetSrcTextBetween(const CSrcLoc &from, const CSrcLoc &to);

// Smallest of 1, 2, 5 or 10 times the power of ten at or below x that is not
// smaller than x; 1 for every x up to 1 (and for 0, NaN, infinities).
U64 GetNiceStep(double x);

// Ages the change marks of a table or tree window: adds 1 to every value,
// wrapping from 255 to 0. Keyed by whatever item key the window uses.
template <typename Key>
void IncrementHashValues(QHash<Key, U8> &marks)
{
    for (auto it = marks.begin(); it != marks.end(); ++it)
        it.value() = static_cast<U8>(it.value() + 1);
}

} // namespace Util
