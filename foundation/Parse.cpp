// Number and value parsing, and text analysis of source lines.
#include "Parse.h"

#include "BaseTypes.h"
#include "Format.h"

#include <QIODevice>
#include <QMap>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Util {

namespace {

QString WithoutSeparators(const QString &text)
{
    QString t = text;
    return t.remove(DIGIT_SEPARATOR);
}

// Sets the optional flag and returns the value only when the flag is true.
template <typename T>
T Result(T value, bool good, bool *ok)
{
    if (ok)
        *ok = good;
    return good ? value : T();
}

// Lowest byte first; bits above `size` bytes are dropped, so callers check the range beforehand.
// 0x1234 in 2 bytes becomes 34 12, and a short -1 passed as 0xFFFFFFFF becomes FF FF.
void AppendLittleEndian(QByteArray &bytes, U64 value, int size)
{
    for (int i = 0; i < size; ++i) {
        bytes.append(static_cast<char>(value & 0xFF));
        value >>= 8;
    }
}

// A signed number in the base that must lie in [lo, hi]. A text that fails as
// a signed 32-bit number but reads as an unsigned one is that 32-bit pattern
// taken as signed (FFFFFFFF in base 16 is the short -1, FFFF is out of range).
bool ReadSmallSigned(const QString &t, int base, int lo, int hi, int &value)
{
    bool ok = false;
    value = t.toInt(&ok, base);
    if (!ok) {
        const uint u = t.toUInt(&ok, base);
        value = static_cast<int>(u);
    }
    return ok && value >= lo && value <= hi;
}

// The character sets of the word and expression walks.
bool InWordSet(QChar c)
{
    // isLetterOrNumber takes letters of every script, so this set is wider than the ASCII test of
    // IsIdentifierText.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
}

// Walking left crosses whole member paths, including both brackets and the two characters of "->",
// so an expression starts at its outermost object.
bool InExprBackSet(QChar c)
{
    return c.isLetterOrNumber() || QStringView(u"_[]->.:").contains(c);
}

// Narrower than the set for walking left: '.', '-' and '[' stop the walk, so the expression ends
// with the member at the column, while ']' still closes a subscript.
bool InExprForwardSet(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(']');
}

// Walks left from the character before the column and right from the column itself, so a column
// just behind a word still finds it: in "foo bar", column 3 gives start 0, length 3. Column 0 has
// no left neighbour and tests character 0 instead; if that is outside the set, start becomes 1 and
// the raw length -1, which is raised to 0. A column past the line's end gives length 0.
template <typename BackSet, typename ForwardSet>
void SpanAt(const QString &line, int column, int &start, int &length, BackSet back, ForwardSet forward)
{
    const qsizetype n = line.size();
    qsizetype i = column - 1 < 0 ? 0 : column - 1;
    while (i >= 0 && i < n && back(line[i]))
        --i;
    start = static_cast<int>(i + 1);
    qsizetype j = column < 0 ? 0 : column;
    while (j < n && forward(line[j]))
        ++j;
    const qsizetype len = j - start;
    length = len > 0 ? static_cast<int>(len) : 0;
}

// A cheap first filter for the number tests: the first character must be a hexadecimal digit or in
// `extra`. Leading blanks fail here, although Qt's conversions would skip them.
bool FirstCharIn(const QString &text, QStringView extra)
{
    if (text.isEmpty())
        return false;
    const QChar c = text[0];
    if (c.unicode() >= '0' && c.unicode() <= '9')
        return true;
    if ((c.unicode() >= 'A' && c.unicode() <= 'F') || (c.unicode() >= 'a' && c.unicode() <= 'f'))
        return true;
    return extra.contains(c);
}

} // namespace

// Base 16 is read unsigned so that all 64 bits can be given: FFFFFFFFFFFFFFFF returns -1, and
// callers cast back to U64. With another base the text's prefix decides, as in C: "0x10" is 16 and
// "010" is 8.
I64 ParseInt(const QString &text, int base, bool *ok)
{
    const QString t = WithoutSeparators(text);
    bool good = false;
    I64 value = 0;
    if (base == 16)
        value = static_cast<I64>(t.toULongLong(&good, 16));
    else
        value = t.toLongLong(&good, 0);
    return Result(value, good && !t.isEmpty(), ok);
}

double ParseDouble(const QString &text, bool *ok)
{
    bool good = false;
    const double value = WithoutSeparators(text).toDouble(&good);
    return Result(value, good, ok);
}

// Case is ignored but blanks are not trimmed. An unknown word returns false just like "off", so
// only `ok` tells the two apart.
bool ParseBool(const QString &text, bool *ok)
{
    static const char *const kTrue[] = {"true", "on", "1", "0x1", "enabled", "active", "yes"};
    static const char *const kFalse[] = {"false", "off", "0", "0x0", "disabled", "inactive", "no"};
    const QString lower = text.toLower();
    for (const char *word : kTrue) {
        if (lower == QLatin1String(word))
            return Result(true, true, ok);
    }
    for (const char *word : kFalse) {
        if (lower == QLatin1String(word))
            return Result(false, true, ok);
    }
    return Result(false, false, ok);
}

// The result is in microseconds, and a number without a unit is taken as such. "2,5 ms" becomes
// "2.5 ms", loses its unit and gives 2.5 * 1000 = 2500.
U64 ParseTime(const QString &text, bool *ok)
{
    struct Unit {
        const char *word;
        double factor;
    };
    // The first unit the text contains anywhere wins, in this order.
    static const Unit kUnits[] = {
        {"us", 1},          {"ms", 1000},          {"microseconds", 1}, {"milliseconds", 1000},
        {"seconds", 1e6},   {"sec", 1e6},          {"s", 1e6},
    };
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double factor = 1;
    // The table's order matters because units are found as substrings: "milliseconds" also
    // contains "seconds" and "s", and "sec" contains "s". If a shorter one came first, the factor
    // would be wrong or leftover letters would make the number unreadable.
    for (const Unit &unit : kUnits) {
        if (t.contains(QLatin1String(unit.word))) {
            t.remove(QLatin1String(unit.word));
            factor = unit.factor;
            break;
        }
    }
    bool good = false;
    const double value = ParseDouble(t, &good);
    if (ok)
        *ok = good;
    if (!good)
        return 0;
    const double us = factor * value;
    // Not-a-number and negative times have no U64 value; huge ones saturate.
    if (!(us > 0))
        return 0;
    // The limit is 2^64. Converting a double that large to U64 is undefined in C++, so it has to
    // be caught before the cast.
    if (us >= 18446744073709551616.0)
        return ~U64(0);
    return static_cast<U64>(us);
}

// Two forms: "1000,0x20" is start and size and gives 0x1000 and 0x1020; "1000-1FFF" gives both
// numbers as typed. The outputs, either of which may be null, are written only after both parts
// have been read.
bool ParseAddrRange(const QString &text, U64 *start, U64 *end)
{
    QStringList parts;
    bool sizeForm = false;
    if (text.contains(QLatin1Char(','))) {
        parts = text.split(QLatin1Char(','));
        sizeForm = true;
    } else if (text.contains(QLatin1Char('-'))) {
        parts = text.split(QLatin1Char('-'));
    } else {
        return false;
    }
    if (parts.size() != 2)
        return false;
    bool ok = false;
    const U64 first = static_cast<U64>(ParseInt(parts[0], 16, &ok));
    if (!ok)
        return false;
    // The addresses are hexadecimal even without a prefix, but a size follows its prefix:
    // "1000,20" means 20 decimal bytes and ends at 0x1014.
    U64 second = 0;
    if (sizeForm)
        second = WithoutSeparators(parts[1]).toULongLong(&ok, 0);
    else
        second = static_cast<U64>(ParseInt(parts[1], 16, &ok));
    if (!ok)
        return false;
    if (start)
        *start = first;
    if (end)
        *end = sizeForm ? first + second : second;
    return true;
}

// Turns typed text into the bytes to store, lowest byte first for integers. An empty result is the
// only sign of failure: unreadable text, a value out of range and an unknown code all give it, and
// so does an empty text.
QByteArray ParseValue(const QString &text, int code, int base)
{
    QByteArray bytes;
    if (code == BASE_TYPE_TEXT) {
        // The number clean-up (decimal comma, separators, "b'") is not applied
        // to text values: it would change what the user typed.
        if (text.isEmpty())
            return bytes;
        // Text is stored as a 4-byte length and then its characters, without a terminator: "abc"
        // becomes 03 00 00 00 61 62 63.
        const QByteArray chars = text.toLatin1();
        AppendLittleEndian(bytes, static_cast<U64>(chars.size()), 4);
        return bytes + chars;
    }
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t.remove(DIGIT_SEPARATOR);
    t.remove(QStringLiteral("b'"));
    if (t.isEmpty())
        return bytes;

    bool ok = false;
    // The code fixes the byte count whatever the number's size; the int, long and pointer kinds
    // all take 4 bytes. `base` applies to the integer cases only.
    switch (code) {
    case BASE_TYPE_BOOL: {
        const uint v = t.toUInt(&ok, base);
        if (ok && v <= 1)
            AppendLittleEndian(bytes, v, 1);
        break;
    }
    case BASE_TYPE_INT: {
        const int v = t.toInt(&ok, base);
        if (ok)
            AppendLittleEndian(bytes, static_cast<U32>(v), 4);
        break;
    }
    case BASE_TYPE_UINT:
    case BASE_TYPE_POINTER:
    case BASE_TYPE_ULONG: {
        const uint v = t.toUInt(&ok, base);
        if (ok)
            AppendLittleEndian(bytes, v, 4);
        break;
    }
    case BASE_TYPE_LONGLONG: {
        // Signed reading comes first to accept a minus sign; the unsigned retry accepts patterns
        // with the top bit set, such as FFFFFFFFFFFFFFFF in base 16, which yields the same eight
        // bytes as -1.
        U64 v = static_cast<U64>(t.toLongLong(&ok, base));
        if (!ok)
            v = t.toULongLong(&ok, base);
        if (ok)
            AppendLittleEndian(bytes, v, 8);
        break;
    }
    case BASE_TYPE_ULONGLONG:
    case BASE_TYPE_UNION: {
        const U64 v = t.toULongLong(&ok, base);
        if (ok)
            AppendLittleEndian(bytes, v, 8);
        break;
    }
    case BASE_TYPE_LONG: {
        // The same two attempts as for the 64-bit case, in 32 bits: both -1 and, in base 16,
        // FFFFFFFF give FF FF FF FF.
        U32 v = static_cast<U32>(t.toInt(&ok, base));
        if (!ok)
            v = t.toUInt(&ok, base);
        if (ok)
            AppendLittleEndian(bytes, v, 4);
        break;
    }
    case BASE_TYPE_SHORT: {
        int v = 0;
        if (ReadSmallSigned(t, base, -32768, 32767, v))
            AppendLittleEndian(bytes, static_cast<U32>(v), 2);
        break;
    }
    case BASE_TYPE_CHAR: {
        int v = 0;
        if (ReadSmallSigned(t, base, -128, 127, v))
            AppendLittleEndian(bytes, static_cast<U32>(v), 1);
        break;
    }
    case BASE_TYPE_USHORT: {
        // The range test must come before the append, which would silently cut 0x12345 to the
        // bytes 45 23.
        const uint v = t.toUInt(&ok, base);
        if (ok && v <= 0xFFFF)
            AppendLittleEndian(bytes, v, 2);
        break;
    }
    case BASE_TYPE_UCHAR: {
        const uint v = t.toUInt(&ok, base);
        if (ok && v <= 0xFF)
            AppendLittleEndian(bytes, v, 1);
        break;
    }
    case BASE_TYPE_DOUBLE: {
        // The host's representation is copied as it is, so the byte order agrees with the integer
        // cases on a little-endian host.
        const double v = t.toDouble(&ok);
        if (ok)
            bytes = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
        break;
    }
    case BASE_TYPE_FLOAT: {
        const float v = t.toFloat(&ok);
        if (ok)
            bytes = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
        break;
    }
    default:
        break;
    }
    return bytes;
}

// Takes digit separators and an optional 0x prefix; a value that needs more than 64 bits fails.
bool IsHexNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    WithoutSeparators(text).toULongLong(&ok, 16);
    return ok;
}

bool IsFloatNumber(const QString &text)
{
    if (!FirstCharIn(text, u"Xx.,-"))
        return false;
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// Base 0 needs a prefix for hexadecimal: "0x1F" passes, but "1F" gets through the filter and then
// fails in the conversion.
bool IsIntNumber(const QString &text)
{
    if (!FirstCharIn(text, u"Xx.,-"))
        return false;
    bool ok = false;
    text.toULongLong(&ok, 0);
    return ok;
}

// Hexadecimal is tried without needing a prefix, so words made of the letters a to f, such as
// "face", count as numbers. The second attempt takes what has a decimal point, such as "1.5".
bool IsNumber(const QString &text)
{
    if (!FirstCharIn(text, u"Xx-"))
        return false;
    bool ok = false;
    text.toULongLong(&ok, 16);
    if (!ok)
        text.toDouble(&ok);
    return ok;
}

// Only the characters are checked, not their order, so a text that starts with a digit or consists
// of digits passes too.
bool IsIdentifierText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        const bool digit = u >= '0' && u <= '9';
        if (!letter && !digit && u != '_')
            return false;
    }
    return true;
}

// Reduces the path to its bare names and tests these: "a[3].b->c" becomes "a.b->c", then "abc". An
// unpaired bracket survives the removal and makes the test fail, as does a blank inside the text.
bool IsSymbolPath(const QString &text)
{
    QString t = RemoveBracketed(text, QStringLiteral("[]"));
    t.remove(QStringLiteral("->"));
    t.remove(QLatin1Char('.'));
    return IsIdentifierText(t.trimmed());
}

// "a[2].b->c" gives "a", "2", "b", "c". A subscript becomes a part of its own and is not split
// further, so "a[b.c]" gives "a" and "b.c".
QStringList SplitSymbolPath(const QString &text)
{
    QStringList parts;
    const qsizetype n = text.size();
    qsizetype partStart = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('.')) {
            parts << text.mid(partStart, i - partStart);
            partStart = ++i;
        } else if (c == QLatin1Char('[')) {
            parts << text.mid(partStart, i - partStart);
            const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
            // An unclosed bracket discards the parts found so far, so callers get an empty list
            // and not half a path.
            if (close < 0)
                return QStringList();
            parts << text.mid(i + 1, close - i - 1);
            partStart = i = close + 1;
        } else if (c == QLatin1Char('-') && i + 2 < n && text[i + 1] == QLatin1Char('>')) {
            // "->" counts only when at least one character follows it.
            parts << text.mid(partStart, i - partStart);
            partStart = i = i + 2;
        } else {
            ++i;
        }
    }
    parts << text.mid(partStart);
    // Adjoining separators such as "]." leave empty parts between them, as does a path that ends
    // in ']'; they are dropped here in one go.
    parts.removeAll(QString());
    return parts;
}

// Any white space is skipped in front, but only a blank ends the word: a tab after it stays part
// of the result.
QString GetFirstWord(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    const qsizetype end = text.indexOf(QLatin1Char(' '), i);
    return end < 0 ? text.mid(i) : text.mid(i, end - i);
}

void GetWordAt(const QString &line, int column, int &start, int &length)
{
    SpanAt(line, column, start, length, InWordSet, InWordSet);
}

// In "a.b.c", column 2 gives "a.b": the path to the left is included, the members to the right are
// not. In "arr[i]", column 4 gives the whole text and column 0 only "arr".
void GetExpressionAt(const QString &line, int column, int &start, int &length)
{
    SpanAt(line, column, start, length, InExprBackSet, InExprForwardSet);
}

// Returns how many characters it takes to reach the column, a tab counting as the full `tabWidth`
// wherever it stands. With width 4, column 5 of "\tab" gives 2 (4 + 1), and a column inside the
// tab gives 1. Past the end the result is the line's length.
int GetCharIndexAtColumn(QStringView line, int column, int tabWidth)
{
    if (column < 1)
        return 0;
    qsizetype count = 0;
    I64 width = 0;
    while (width < column && count < line.size()) {
        width += line[count] == QLatin1Char('\t') ? tabWidth : 1;
        ++count;
    }
    return static_cast<int>(count);
}

// Lines count from 0 and `last` is included; a `last` below `first` means up to the end of the
// text. The newline after the last line is left out, but a '\r' before it stays. The result points
// into `text` and must not outlive it; a null view means that line `first` does not exist.
QStringView GetLines(QStringView text, int first, int last)
{
    if (first < 0)
        return QStringView();
    qsizetype start = 0;
    for (int i = 0; i < first; ++i) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        if (nl < 0)
            return QStringView();
        start = nl + 1;
    }
    if (last < first)
        return text.mid(start);
    qsizetype end = text.size();
    qsizetype pos = start;
    // The counter is 64-bit because `last` may be the largest int: an int counter could then never
    // pass the bound when `first` is 0.
    for (I64 i = 0; i <= static_cast<I64>(last) - first; ++i) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), pos);
        if (nl < 0) {
            end = text.size();
            break;
        }
        end = nl;
        pos = nl + 1;
    }
    return text.mid(start, end - start);
}

// toString makes a copy, so unlike the view this result may outlive `text`.
QString GetLines(const QString &text, int first, int last)
{
    return GetLines(QStringView(text), first, last).toString();
}

QString GetLineText(const QString &text, int index)
{
    return GetLines(text, index, index);
}

QString DecodeText(const QByteArray &bytes)
{
    QTextStream stream(bytes, QIODevice::ReadOnly);
    // The locale's codec when there is no byte-order mark (design.md, G1).
    stream.setEncoding(QStringConverter::System);
    stream.setAutoDetectUnicode(true);
    return stream.readAll();
}

// Judges by the first ten newlines only; a change of style further down goes unnoticed. Text
// without any '\n' is reported as EOL_FORMAT_MAC, even if it is a single line, and a mixture as
// EOL_FORMAT_NONE.
int DetectLineEndings(const QString &text)
{
    int crlf = 0;
    int lf = 0;
    qsizetype pos = 0;
    for (int seen = 0; seen < 10; ++seen) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), pos);
        if (nl < 0)
            break;
        if (nl > 0 && text[nl - 1] == QLatin1Char('\r'))
            ++crlf;
        else
            ++lf;
        pos = nl + 1;
    }
    if (crlf == 0 && lf == 0)
        return EOL_FORMAT_MAC;
    if (crlf != 0 && lf != 0)
        return EOL_FORMAT_NONE;
    return crlf != 0 ? EOL_FORMAT_WIN : EOL_FORMAT_UNIX;
}

int IndexOfAny(const QString &text, const QString &chars, int from)
{
    for (qsizetype i = from < 0 ? 0 : from; i < text.size(); ++i) {
        if (chars.contains(text[i]))
            return static_cast<int>(i);
    }
    return -1;
}

// Any two successive characters from `delimiters` form a pair, whichever they are, and go together
// with the text between them. Nesting is not tracked: with "[]", "a[b[1]]" loses "[b[" and then
// "]]", leaving "a1". A last unpaired delimiter stays.
QString RemoveBracketed(const QString &text, const QString &delimiters)
{
    QString t = text;
    for (;;) {
        const int first = IndexOfAny(t, delimiters, 0);
        if (first < 0)
            break;
        const int next = IndexOfAny(t, delimiters, first + 1);
        if (next < 0)
            break;
        t.remove(first, next - first + 1);
    }
    return t;
}

// Here a pair runs from the first `open` to the next `close`, so "a[b[1]]" loses "[b[1]" and keeps
// "a]". Each pass shortens the text, which ends the loop.
QString RemoveBracketed(const QString &text, QChar open, QChar close)
{
    QString t = text;
    for (;;) {
        const qsizetype first = t.indexOf(open);
        if (first < 0)
            break;
        const qsizetype next = t.indexOf(close, first + 1);
        if (next < 0)
            break;
        t.remove(first, next - first + 1);
    }
    return t;
}

void SortCaseInsensitive(QStringList &list)
{
    // The map keeps its keys sorted, so values() returns the original spellings in lower-case
    // order. Entries that differ only in case share a key, so the list may get shorter: "b", "A",
    // "a" becomes "a", "b".
    QMap<QString, QString> byLower;
    for (const QString &s : list)
        byLower.insert(s.toLower(), s);  // a later entry replaces an earlier one
    list = byLower.values();
}

// Each plain character up to 0xFF becomes one byte, as does each escape. `bytes` must not be null;
// it gets the result only when the whole text is good and is emptied on failure. `error` may be
// null.
bool ParseEscapedText(QStringView text, QByteArray *bytes, QString *error)
{
    // The order of the letters is the code: position plus 7 gives the byte, so 'n' at position 3
    // is 10.
    static const char kLetters[] = "abtnvfr";   // \a is 7 ... \r is 13, as FormatChar writes them
    // Returns -1 for a character that is no digit in the base and also past the end of the text,
    // so the loops below need no length check of their own.
    const auto digit = [&text](qsizetype i, int base) {
        const char16_t c = i < text.size() ? text[i].unicode() : 0;
        const int v = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                        : c >= u'A' && c <= u'F' ? c - u'A' + 10 : 99;
        return v < base ? v : -1;
    };
    const auto fail = [&](const QString &why) {
        bytes->clear();
        if (error)
            *error = why;
        return false;
    };
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\\') {
            if (c > 0xFF)
                return fail(QStringLiteral("the character %1 at position %2 is no byte").arg(QChar(c)).arg(i + 1));
            out.append(char(c));
            continue;
        }
        const qsizetype at = i + 1;   // 1-based position of the backslash
        if (at >= text.size())
            return fail(QStringLiteral("the text ends in a lone backslash"));
        const char16_t e = text[++i].unicode();
        // The range test has two jobs: strchr would find the terminator for a zero character, and
        // a character above 0x7F could turn into one of the letters when narrowed to char.
        const char *letter = e > 0 && e < 0x80 ? std::strchr(kLetters, char(e)) : nullptr;
        if (letter) {
            out.append(char(7 + (letter - kLetters)));
        } else if (e == u'\\' || e == u'"' || e == u'\'' || e == u'?') {
            out.append(char(e));
        } else if (e == u'e') {
            out.append('\033');
        } else if (digit(i, 8) >= 0 || e == u'x') {
            // C's rules: up to three octal digits; after \x every hexadecimal digit.
            const int base = e == u'x' ? 16 : 8;
            // For octal, `i` already stands on the first digit; for \x it stands on the 'x', which
            // is skipped. "\1234" therefore takes three digits, giving 83, and leaves '4' as plain
            // text.
            qsizetype end = e == u'x' ? i + 1 : i;
            // The value stops growing at 0x100, so a long run of digits cannot overflow and still
            // counts as too large: \x41B runs through 4 and 65 to 256 and is refused.
            unsigned v = 0;
            for (; digit(end, base) >= 0 && (base == 16 || end < i + 3); ++end)
                v = std::min(0x100u, v * unsigned(base) + unsigned(digit(end, base)));
            const QString escape = QLatin1Char('\\') + text.sliced(i, end - i).toString();
            if (end == i + 1 && base == 16)
                return fail(QStringLiteral("the escape \\x at position %1 has no hexadecimal digit").arg(at));
            if (v > 0xFF)
                return fail(QStringLiteral("the escape %1 at position %2 is above 255").arg(escape).arg(at));
            out.append(char(v));
            // The loop's own ++i then moves on to the first character after the escape.
            i = end - 1;
        } else {
            return fail(QStringLiteral("unknown escape \\%1 at position %2").arg(QChar(e)).arg(at));
        }
    }
    *bytes = out;
    return true;
}

// Works in place on a writable, terminated string. Six characters shrink to one, so the write
// position never overtakes the read position. Other entities are left as they are. Returns -1 for
// null, else 0.
int UnescapeQuot(char *text)
{
    if (!text)
        return -1;
    static const char kQuot[] = "&quot;";
    // The terminator is not counted, since it would have to match too and the entity would be
    // found only at the end of the text.
    const size_t quotLen = sizeof kQuot - 1;
    char *out = text;
    for (const char *in = text; *in;) {
        if (std::strncmp(in, kQuot, quotLen) == 0) {
            *out++ = '"';
            in += quotLen;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return 0;
}

} // namespace Util
