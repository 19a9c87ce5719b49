// Number and text formatting shared by every view (namespace Util),
// and the program's own stable 32-bit string hash.
#pragma once

#include "Types.h"

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

// Display formats of values; the numbers are the command language's, saved in
// project files and window settings: never renumber.
enum DISPLAY_FORMAT {
    DISPLAY_FORMAT_AUTO = 0,
    DISPLAY_FORMAT_BINARY = 2,
    DISPLAY_FORMAT_CHAR = 8,
    DISPLAY_FORMAT_DEC = 10,
    DISPLAY_FORMAT_HEX = 16,
};

// End-of-line formats; the values are those of PREF_TERMINAL_EOL_FORMAT and of
// the source window's save dialog: never renumber.
enum EOL_FORMAT {
    EOL_FORMAT_WIN = 0,   // CR LF
    EOL_FORMAT_UNIX = 1,  // LF
    EOL_FORMAT_MAC = 2,   // CR
    EOL_FORMAT_NONE = 3,  // unchanged / mixed
};

namespace Util {

// U+2008 (punctuation space): separates hexadecimal blocks and decimal
// thousands groups. Every number parser removes it.
inline constexpr QChar DIGIT_SEPARATOR = QChar(0x2008);

// --- Stable hash ------------------------------------------------------------

// Qt 4's string hash over UTF-16 units (h = (h << 4) + c; h ^= (h & 0xF0000000)
// >> 23; h &= 0x0FFFFFFF), deterministic across runs and processes. 0 (and
// 0xFFFFFFFF, which the algorithm cannot produce) are remapped to 1 and
// 0xFFFFFFFE so a hash never equals the "no file" sentinels of CSrcLoc.
// Use it for every hash that is stored, shown or used as a stable key: Qt's
// qHash is seeded per process. Thread: any.
U32 Hash32(QStringView text);

// --- Quoting ----------------------------------------------------------------

// For display and log lines only: neither escapes what stands inside. A text
// that goes into a command line or a project script is quoted with
// Util::QuoteScriptText (ScriptText.h), which the script lexer reads back.

// Encloses the text in double quotes; one quote at either end is removed first,
// so an already quoted text is not quoted twice.
QString QuoteText(const QString &text);

// Quotes a text that contains a blank and is not already quoted.
QString QuoteIfNeeded(const QString &text);

// Removes one leading and one trailing double quote, each only when present.
QString UnquoteText(const QString &text);

// "(" + text + ")"; an empty text stays empty.
QString Parenthesize(const QString &text);

// --- Blanks and text filters -------------------------------------------------

// n blanks as a C string: "" for n <= 0, a constant for 1 to 10, else a
// thread-local buffer of min(n, 1000) blanks valid until the next call from the
// same thread.
const char *GetSpaces(int n);

// Every tab becomes GetSpaces(n) (n <= 0 removes tabs).
QString ExpandTabs(const QString &text, int n);

// Latin-1 bytes 0x20..0x7E, tab, LF and CR kept; every other byte dropped
// (characters beyond Latin-1 become "?" first, as the 8-bit conversion does).
QString GetPrintableText(const QString &text);

// The characters below U+0080 only.
QString GetAsciiText(const QString &text);

// Every line break (CR LF, lone LF, lone CR) rewritten for the EOL_FORMAT;
// other values return the text unchanged.
QString ConvertLineEndings(const QString &text, int eolFormat);

// White space simplified, split at blanks, empty parts dropped.
QStringList SplitWords(const QString &text);

// Tooltip lines of at most 46 characters (longer single words stay whole);
// one empty line for a text without words.
QStringList WrapText(const QString &text);

// English letter frequencies in percent, keyed by 'a'..'z'. Built once on
// first use (thread-safe static); the font code weighs letter widths with it.
const QHash<QChar, float> &GetLetterFrequencies();

// --- Hexadecimal --------------------------------------------------------------

// Hexadecimal digits the value needs, at least 1.
int GetHexDigitCount(U64 value);

// "0x" when asked, then the low `digits` hexadecimal digits (0: as many as
// needed; more than 20 are cut to 20), upper case, leading zeros kept. The text
// lives in a thread-local buffer until the next call from the same thread.
const char *FormatHexCStr(U64 value, int digits, bool prefix);

// FormatHexCStr as a QString, unless `group` is set and the hex-blocks
// preference is on: then more than 5 digits are written as 4-digit blocks
// joined by U+2008 without prefix, and up to 5 digits always with "0x".
QString FormatHex(U64 value, int digits = 0, bool prefix = false, bool group = false);

// The PREF_SHOW_HEX_BLOCKS preference as FormatHex sees it. The system
// variables call the setter whenever the preference's current value changes
// (initially on, the preference's default). Thread: any (atomic).
void SetShowHexBlocks(bool on);
bool GetShowHexBlocks();

// Two upper-case digits per byte, separated by one blank.
QString FormatHexBytes(const QByteArray &bytes);

// "SSSSSSSS-EEEEEEEE" of the low 32 bits; empty when start equals end.
QString FormatAddrRange(U64 start, U64 end);

// --- Decimal, binary, floating point -----------------------------------------

// Plain decimal; with `group` and a magnitude of 1000 or more, thousands groups
// joined by `separator` (views pass U+2008, text reports a blank).
QString FormatDec(I32 value, bool group = false, QChar separator = DIGIT_SEPARATOR);
QString FormatDec(U32 value, bool group = false, QChar separator = DIGIT_SEPARATOR);
QString FormatDec(I64 value, bool group = false, QChar separator = DIGIT_SEPARATOR);
QString FormatDec(U64 value, bool group = false, QChar separator = DIGIT_SEPARATOR);
// long long is a type of its own on LP64 Linux (qint64, quint64).
inline QString FormatDec(long long value, bool group = false, QChar separator = DIGIT_SEPARATOR)
{
    return FormatDec(static_cast<I64>(value), group, separator);
}
inline QString FormatDec(unsigned long long value, bool group = false, QChar separator = DIGIT_SEPARATOR)
{
    return FormatDec(static_cast<U64>(value), group, separator);
}

// 'g' with 6 significant digits; grouped like FormatDec from 1000 on.
QString FormatDoubleGrouped(double value, QChar separator = DIGIT_SEPARATOR);

// 'g' with 20 significant digits (a float is widened first, so the float
// nearest 0.1 shows all its digits).
QString FormatDouble(double value);
// A value of the target's float or double as gdb prints it: %g with the
// digits that always read back to the same value (9 for a float, 17 for a
// double), so 27.3328705 and not the float's whole binary expansion.
QString FormatFloatValue(float value);
QString FormatFloatValue(double value);

// Binary digits, zero padded to `digits` (longer numbers are not cut); with
// groupSize > 0 a blank after every groupSize digits counted from the left;
// "b'" in front with `prefix`.
QString FormatBinary(U64 value, int digits, bool prefix, int groupSize);
// FormatBinary under the name some windows call it by.
inline QString FormatBin(U64 value, int digits, bool prefix, int groupSize)
{
    return FormatBinary(value, digits, prefix, groupSize);
}

// "[msb:lsb]" in decimal; empty for width 0.
QString FormatBitRange(U32 lsb, U32 width);

// The byte as gdb writes a character literal: 'A', '\n', '\\', '\245'.
QString FormatChar(U8 byte);

// --- Times, dates, counts -----------------------------------------------------

// Microseconds as "2s" / "1500ms" / "1234us" (short form) or as the clock form
// [h:][mm:]ss.mmm uuu.
QString FormatTime(U64 microseconds, bool shortForm);

// The timing of debug log lines: whole milliseconds, ":" and the
// microseconds within the millisecond as three digits ("12:045 ms").
QString FormatElapsed(qint64 nanoseconds);

// YYMMDD.
QString FormatDate(const QDate &date);

// 1.5 k, 2.50M, "12 " (the unit's slot kept with the blank flag).
QString FormatMetricPrefix(I64 count, U32 decimals, bool blank);

// Fixed notation and "%", padded with blanks in front below 10 and below 100.
QString FormatPercent(float value, int decimals);

// --- Values -------------------------------------------------------------------

// Text of a scalar from its raw little-endian bytes by base type code
// and DISPLAY_FORMAT; empty for a null pointer or an unsupported pair.
// The pointer must cover the size of the code (8 bytes for code 0).
QString FormatValue(const void *bytes, int baseTypeCode, int displayFormat, int digits, bool prefix,
                    bool group);

} // namespace Util
