// Number and value parsing, and text analysis of source lines (namespace Util).
// Every number parser removes the digit separator U+2008 first, so
// texts written by Format.h can be typed or pasted back.
#pragma once

#include "Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace Util {

// --- Numbers and booleans -----------------------------------------------------
// The ok flags are optional; on failure they are set false and the result is 0
// (or empty). White space around a number is ignored.

// Base 16: unsigned hexadecimal 64-bit (an "0x" prefix allowed), returned as its
// bit pattern. Any other base: signed 64-bit by C rules ("0x" hexadecimal, a
// leading 0 octal, else decimal), so base 10 still reads 010 as 8.
I64 ParseInt(const QString &text, int base, bool *ok = nullptr);

// A double with "." as decimal point.
double ParseDouble(const QString &text, bool *ok = nullptr);

// true/on/1/0x1/enabled/active/yes and false/off/0/0x0/disabled/inactive/no,
// without case; no blanks trimmed; anything else false with ok false.
bool ParseBool(const QString &text, bool *ok = nullptr);

// A time with an optional unit ("us", "ms", "microseconds", "milliseconds",
// "seconds", "sec", "s"; none means microseconds; "," counts as ".") in
// microseconds, fraction dropped; 0 when the number does not read. Negative
// times give 0 and times beyond 2^64 us saturate. ok tells whether the
// number read, so that a typed "0" and a typo can be told apart.
U64 ParseTime(const QString &text, bool *ok = nullptr);

// "start,size" (start hexadecimal, size by C rules; end = start + size) or
// "start-end" (both hexadecimal). Either out pointer may be null.
bool ParseAddrRange(const QString &text, U64 *start, U64 *end);

// The value's little-endian bytes for a base type code from a text
// in number base `base` (0: C rules, 2, 10, 16); empty when the text does not
// read or is out of range. Code 10 (text) gives the Latin-1 bytes preceded by
// their count as 32-bit little-endian.
QByteArray ParseValue(const QString &text, int baseTypeCode, int base);

// --- Number tests ---------------------------------------------------------------

bool IsHexNumber(const QString &text);
bool IsFloatNumber(const QString &text);
bool IsIntNumber(const QString &text);
// Hexadecimal or, failing that, a double; the expression tokenizer's test.
bool IsNumber(const QString &text);

// --- Symbol paths -----------------------------------------------------------------

// Only A-Z, a-z, 0-9 and "_" (a leading digit allowed); false for empty text.
bool IsIdentifierText(const QString &text);

// a.b[3]->c is a path; a+b is not.
bool IsSymbolPath(const QString &text);

// a.b[3]->c gives a, b, 3, c; a "[" without "]" gives an empty list.
QStringList SplitSymbolPath(const QString &text);
// SplitSymbolPath under the name some windows call it by.
inline QStringList SplitMemberPath(const QString &text)
{
    return SplitSymbolPath(text);
}

// --- Words, lines and text ----------------------------------------------------------

// From the first non-white character up to the next blank or the end.
QString GetFirstWord(const QString &text);

// The word (letters, digits, "_", "#") around a 0-based caret column: start and
// length (0 when there is none).
void GetWordAt(const QString &line, int column, int &start, int &length);

// The expression around a column: backwards over letters, digits and
// "_[]->.:", forwards over letters, digits, "_" and "]".
void GetExpressionAt(const QString &line, int column, int &start, int &length);

// Number of characters that fill the visual width up to `column` (a tab counts
// `tabWidth`); 0 for a column below 1.
int GetCharIndexAtColumn(QStringView line, int column, int tabWidth);

// Lines first..last (0-based) joined by their line feeds, without the one after
// the last; the rest of the text from line `first` when last < first; empty
// when the text has fewer lines or first < 0. Only LF separates lines.
QStringView GetLines(QStringView text, int first, int last);
QString GetLines(const QString &text, int first, int last);

// GetLines(text, index, index).
QString GetLineText(const QString &text, int index);

// The text as a read-only text stream decodes it: a Unicode byte-order mark is
// honoured, else the locale's codec (UTF-8 on Debian).
QString DecodeText(const QByteArray &bytes);
// DecodeText under the name some windows call it by.
inline QString BytesToText(const QByteArray &bytes)
{
    return DecodeText(bytes);
}

// EOL_FORMAT of the text's first ten line feeds: WIN (all CR LF), UNIX (all
// LF), NONE (mixed); MAC when there is no line feed at all.
int DetectLineEndings(const QString &text);

// Smallest position >= from of any of the characters; -1 when none.
int IndexOfAny(const QString &text, const QString &chars, int from = 0);

// Removes, again and again, the span from the first delimiter character to the
// next delimiter character (both included) until fewer than two are left.
QString RemoveBracketed(const QString &text, const QString &delimiters);
// The form with an opening and a closing character: removes, again and again, the span from the first `open`
// to the next `close` after it (both included).
QString RemoveBracketed(const QString &text, QChar open, QChar close);

// Sorted by lower-case form; of entries equal in lower case the last stays.
void SortCaseInsensitive(QStringList &list);

// Every "&quot;" becomes a double quote, in place; 0, or -1 for a null pointer.
int UnescapeQuot(char *text);

// The bytes of characters written as gdb writes a string's (FormatChar's
// escapes): a backslash starts an escape (\n \t \" \\ \' \? \a \b \e \f \r
// \v, one to three octal digits, \x and hexadecimal digits); any other
// character is its Latin-1 byte. False, with the reason in *error and
// nothing in *bytes, for a malformed escape, a value above 255 or a
// character that is no Latin-1 byte.
bool ParseEscapedText(QStringView text, QByteArray *bytes, QString *error);

} // namespace Util
