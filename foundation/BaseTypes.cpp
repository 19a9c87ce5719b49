// Base type codes, names and sizes, and small value helpers.
#include "BaseTypes.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Util {

namespace {

// Turns C type spellings into base type codes and codes back into names and sizes, and adds
// independent helpers for byte order, little-endian addition, source text and round step sizes. A
// type text passes through qualifier removal, the ordered replacements and then the ordered suffix
// rules, so the order of rows in both tables is part of the result. In the other direction, one
// table lookup serves the name, size and meta-name getters. The tables are constant and the
// functions keep no state of their own between calls.
struct Replacement {
    const char *longForm;
    const char *shortForm;
};

// Applied in this order, each to every occurrence; later rows see the results
// of earlier ones ("long unsigned int" reaches "ulong" through "long uint").
const Replacement kNormalize[] = {
    {"unsigned char", "uchar"},
    {"short unsigned int", "ushort"},
    {"unsigned short int", "ushort"},
    {"unsigned short", "ushort"},
    {"unsigned int", "uint"},
    {"long unsigned int", "ulong"},
    {"unsigned long long int", "long ulong"},
    {"unsigned long long", "long ulong"},
    {"unsigned long int", "ulong"},
    {"unsigned long", "ulong"},
    {"long uint", "ulong"},
    {"long long unsigned int", "long ulong"},
    {"signed char", "char"},
    {"short signed int", "short"},
    {"signed short int", "short"},
    {"signed short", "short"},
    {"short int", "short"},
    {"signed int", "int"},
    {"long signed int", "long"},
    {"signed long int", "long"},
    {"signed long", "long"},
    {"long int", "long"},
    {"long long signed int", "long long"},
    {"signed long long int", "long long"},
    {"signed long long", "long long"},
    {"long long int", "long long"},
};

// Maps the last word or words of a normalised type text to a code. Whatever stands before them is
// ignored, so "inline uint" still gives BASE_TYPE_UINT.
struct SuffixRule {
    const char *suffix;
    int code;
};

// Tested in order; a longer suffix always precedes a shorter one it ends with.
// "ulong long" is the DWARF side's abbreviation of clang's "unsigned long long
// int" and "long long unsigned" the spelling without "int"; both
// must win over "long long".
const SuffixRule kSuffixes[] = {
    {"uchar", BASE_TYPE_UCHAR},
    {"char", BASE_TYPE_CHAR},
    {"ushort", BASE_TYPE_USHORT},
    {"short", BASE_TYPE_SHORT},
    {"long ulong", BASE_TYPE_ULONGLONG},
    {"ulong long", BASE_TYPE_ULONGLONG},
    {"long long unsigned", BASE_TYPE_ULONGLONG},
    {"long long", BASE_TYPE_LONGLONG},
    {"uint", BASE_TYPE_UINT},
    {"ulong", BASE_TYPE_ULONG},
    {"int", BASE_TYPE_INT},
    {"long", BASE_TYPE_LONG},
    {"float", BASE_TYPE_FLOAT},
    {"double", BASE_TYPE_DOUBLE},
};

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The text ends with the word: the suffix is not the tail of a longer name, so
// "struct point" is no int and "my_bool" no bool.
bool EndsWithWord(const QString &text, const char *word)
{
    // The comparison is case-sensitive, and trailing blanks in the text make it fail.
    const QLatin1String w(word);
    if (!text.endsWith(w))
        return false;
    // Index of the character in front of the word. For "my_bool" and "bool" it is 7 - 4 - 1 = 2,
    // the underscore, so the match is refused. When the text is the word itself it is -1 and there
    // is nothing to check.
    const qsizetype before = text.size() - w.size() - 1;
    return before < 0 || !IsWordChar(text[before]);
}

struct BaseTypeInfo {
    int code;
    const char *name;
    const char *metaName;
    int size;
};

// Codes without a row, such as BASE_TYPE_TEXT and BASE_TYPE_ENUM, give empty names and size 0. An
// empty name alone does not mean an unknown code: the union row has no names but a size of 8.
const BaseTypeInfo kBaseTypes[] = {
    {BASE_TYPE_BOOL, "bool", "bool", 1},
    {BASE_TYPE_INT, "int", "int", 4},
    {BASE_TYPE_UINT, "unsigned int", "uint", 4},
    {BASE_TYPE_LONGLONG, "long long int", "qlonglong", 8},
    {BASE_TYPE_ULONGLONG, "long long unsigned int", "qulonglong", 8},
    {BASE_TYPE_DOUBLE, "double", "double", 8},
    {BASE_TYPE_REFERENCE, "void*", "", 4},
    {BASE_TYPE_UNION, "", "", 8},
    {BASE_TYPE_POINTER, "void*", "void*", 4},
    {BASE_TYPE_LONG, "long int", "long", 4},
    {BASE_TYPE_SHORT, "short", "short", 2},
    {BASE_TYPE_CHAR, "char", "char", 1},
    {BASE_TYPE_ULONG, "long unsigned int", "ulong", 4},
    {BASE_TYPE_USHORT, "unsigned short", "ushort", 2},
    {BASE_TYPE_UCHAR, "unsigned char", "uchar", 1},
    {BASE_TYPE_FLOAT, "float", "float", 4},
};

const BaseTypeInfo *FindBaseType(int code)
{
    for (const BaseTypeInfo &info : kBaseTypes) {
        if (info.code == code)
            return &info;
    }
    return nullptr;
}

} // namespace

QString NormalizeBaseTypeName(const QString &typeText)
{
    QString text = typeText;
    // "long long unsigned int" first becomes "long long uint" and then, through the "long uint"
    // row, "long ulong". With the "long uint" row ahead of "unsigned int" it would stop at "long
    // long uint" and be coded as a plain uint.
    for (const Replacement &r : kNormalize)
        text.replace(QLatin1String(r.longForm), QLatin1String(r.shortForm));
    return text;
}

int GetBaseTypeCode(const QString &typeText)
{
    QString text = typeText;
    // Blanks around a removed qualifier stay in the text. Leading ones do not matter, because the
    // later tests look only at the end: "const int" becomes " int" and still matches "int".
    for (const char *qualifier : {"const", "volatile", "register", "static"})
        text.remove(QLatin1String(qualifier));
    text = NormalizeBaseTypeName(text);
    if (EndsWithWord(text, "bool") || EndsWithWord(text, "_Bool"))
        return BASE_TYPE_BOOL;
    for (const SuffixRule &rule : kSuffixes) {
        if (EndsWithWord(text, rule.suffix))
            return rule.code;
    }
    // No suffix rule ends in an asterisk, so "char *" falls through to this test and is a pointer,
    // not a char.
    if (text.endsWith(QLatin1Char('*')))
        return BASE_TYPE_POINTER;
    return BASE_TYPE_NONE;
}

const char *GetBaseTypeName(int code)
{
    const BaseTypeInfo *info = FindBaseType(code);
    return info ? info->name : "";
}

int GetBaseTypeSize(int code)
{
    const BaseTypeInfo *info = FindBaseType(code);
    return info ? info->size : 0;
}

const char *GetBaseTypeMetaName(int code)
{
    const BaseTypeInfo *info = FindBaseType(code);
    return info ? info->metaName : "";
}

bool SwapBytes(int size, void *output, const void *input)
{
    if (!input || !output || (size != 2 && size != 4 && size != 8))
        return false;
    // The copy lets input and output be the same buffer; reversing directly in place would
    // overwrite bytes before they are read. The bytes 12 34 come out as 34 12.
    unsigned char tmp[8];
    std::memcpy(tmp, input, static_cast<size_t>(size));
    unsigned char *out = static_cast<unsigned char *>(output);
    for (int i = 0; i < size; ++i)
        out[i] = tmp[size - 1 - i];
    return true;
}

void AddToValueBytes(QByteArray &bytes, U64 addend, int width)
{
    U64 value = 0;
    // Reads no more bytes than exist, than the width asks for, or than fit into 64 bits. Missing
    // high bytes count as zero.
    const qsizetype n = qMin<qsizetype>(bytes.size(), width < 0 ? 0 : qMin(width, 8));
    // Runs from the last byte down because the most significant byte is stored last.
    for (qsizetype i = n - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    // Unsigned arithmetic wraps, and the loop below keeps only `width` bytes. FF 00 plus 1 at
    // width 2 gives 00 01, while FF plus 1 at width 1 gives 00.
    value += addend;
    bytes.clear();
    if (width < 1 || width > 8)
        return;
    for (int i = 0; i < width; ++i) {
        bytes.append(static_cast<char>(value & 0xFF));
        value >>= 8;
    }
}

QString GetSrcTextBetween(const CSrcLoc &from, const CSrcLoc &to)
{
    const QString text = GetSrcFilePlainText(from.File);
    // Within one file both offsets are taken in the same text, which is then fetched only once.
    const QString toText = to.File == from.File ? text : GetSrcFilePlainText(to.File);
    const int fromOffset = from.GetTextOffsetIn(text);
    const int toOffset = to.GetTextOffsetIn(toText);
    // A missing from-line (-1) has no text, like an offset past the end.
    if (fromOffset < 0 || fromOffset >= text.size())
        return QString();
    // Computed in the wider signed type, so a to-location before the from-location, or a missing
    // one, gives a negative length and is caught below instead of wrapping.
    const qsizetype length = static_cast<qsizetype>(toOffset) - fromOffset;
    if (length < 0 || fromOffset + length > text.size())
        return text.mid(fromOffset);
    return text.mid(fromOffset, length);
}

U64 GetNiceStep(double x)
{
    int p = 0;
    if (x > 0 && std::isfinite(x)) {
        // Truncation gives the decimal exponent for x from 1 upwards. Smaller positive values have
        // a logarithm of at most zero, so p stays 0 and the step never falls below 1.
        const double lg = std::trunc(std::log10(x));
        if (lg > 0 && lg < 400)
            p = static_cast<int>(lg);
    }
    const double d = std::pow(10.0, p);
    const double q = x > 0 && std::isfinite(x) ? x / d : 0.0;
    // For x = 300, d is 100 and q is 3, so the factor is 5 and the step 500. For x = 70, q is 7,
    // which takes the factor 10 and gives 100.
    const double m = q <= 1 ? 1 : q <= 2 ? 2 : q <= 5 ? 5 : 10;
    // Rounds to the nearest whole number, so a power that comes out slightly low is not cut to the
    // integer below when converted.
    const double step = std::floor(m * d + 0.5);
    // Beyond 2^64 the step is not representable: saturate.
    if (step >= 18446744073709551616.0)
        return std::numeric_limits<U64>::max();
    return static_cast<U64>(step);
}

} // namespace Util
