// The five value types of the system variables.
#include "SysVarTypes.h"

#include "Format.h"
#include "Frequency.h"
#include "SysVar.h"
#include "SysVar_p.h"

#include <QByteArray>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// A number as the choices, range and value texts write it.
struct NumberText {
    bool Negative = false;
    bool Hex = false;
    U64 Magnitude = 0;  // saturated above 32 bits, which every caller refuses
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Gives 0 to 15, or -1 for every other character including the terminating zero, so a digit loop
// also ends at the end of the text. The cast is needed because isxdigit may not be given a
// negative char.
int HexDigit(char c)
{
    if (!std::isxdigit(static_cast<unsigned char>(c)))
        return -1;
    return c <= '9' ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// Blanks, then "0x" with hexadecimal digits, "-" with decimal digits, or
// decimal digits; reading stops at the first character that is no digit of
// the base. False when no digit follows. `*p` is left after the digits.
bool ReadNumber(const char **p, NumberText *n)
{
    const char *s = *p;
    while (IsBlank(*s))
        ++s;
    unsigned base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        n->Hex = true;
        s += 2;
    } else if (*s == '-') {
        n->Negative = true;
        ++s;
        while (IsBlank(*s))
            ++s;
    }
    const char *digits = s;
    // The limit is tested before multiplying, so the largest result is 0xFFFFFFFF * 16 + 15, which
    // fits 64 bits; once past 32 bits the magnitude stays put while the remaining digits are still
    // consumed. A letter ends a decimal number: "12ab" gives 12 and leaves the position at the
    // "a".
    for (int d; (d = HexDigit(*s)) >= 0 && static_cast<unsigned>(d) < base; ++s)
        n->Magnitude = n->Magnitude > UINT32_MAX ? n->Magnitude : n->Magnitude * base + static_cast<U64>(d);
    *p = s;
    return s != digits;
}

// The 32-bit pattern of a choices or range number; false when it is wider.
bool ToPattern(const NumberText &n, U32 *out)
{
    if (n.Magnitude > UINT32_MAX)
        return false;
    // Subtracting from zero in unsigned arithmetic gives the two's complement pattern: -1 becomes
    // 0xFFFFFFFF.
    const U32 m = static_cast<U32>(n.Magnitude);
    *out = n.Negative ? 0u - m : m;
    return true;
}

void CopyToBuffer(const char *text, char *buffer, int size)
{
    // The size must be at least 1, which the callers ensure: with 0 the limit would wrap to a huge
    // count. A text of 120 bytes and a size of 100 give 99 bytes and the terminator.
    const size_t n = std::min(std::strlen(text), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

bool StartsWithNoCase(const char *text, const char *prefix)
{
    return qstrnicmp(text, prefix, std::strlen(prefix)) == 0;
}

// "SysVarMin=<n>,SysVarMax=<n>" as signed or unsigned 32-bit values.
int ReadRange(const SYSVAR *entry, bool isSigned, I64 *min, I64 *max)
{
    const char *p = entry->Choices;
    I64 *out[2] = {min, max};
    const char *keys[2] = {"SysVarMin=", ",SysVarMax="};
    // Both keys must be there in this order, with the comma directly after the first number; what
    // follows the second number is ignored. The minimum may already be written when the second key
    // fails, so callers use the results only on SYSVAR_OK.
    for (int i = 0; i < 2; ++i) {
        if (!p || !StartsWithNoCase(p, keys[i]))
            return SYSVAR_ERR_SYNTAX;
        p += std::strlen(keys[i]);
        NumberText n;
        U32 pattern = 0;
        // The pattern is read first and its sign decided afterwards: a maximum of 0xFFFFFFFF is
        // 4294967295 for an unsigned entry and -1 for a signed one.
        if (!ReadNumber(&p, &n) || !ToPattern(n, &pattern))
            return SYSVAR_ERR_SYNTAX;
        *out[i] = isSigned ? static_cast<I64>(static_cast<I32>(pattern)) : static_cast<I64>(pattern);
    }
    return SYSVAR_OK;
}

// --- unsigned and signed numbers ---

int NumberToText(const SYSVAR *entry, I32 value, char *buffer, int size, bool isSigned)
{
    if (!entry || !buffer || size <= 0)
        return SYSVAR_ERR_ARG;
    I64 min = 0, max = 0;
    if (ReadRange(entry, isSigned, &min, &max) != SYSVAR_OK)
        return SYSVAR_ERR_SYNTAX;
    // Widening through U32 makes a cell that holds -1 compare as 4294967295 for the unsigned type,
    // so values above 0x7FFFFFFF are checked as large numbers and not as negative ones.
    const I64 v = isSigned ? static_cast<I64>(value) : static_cast<I64>(static_cast<U32>(value));
    if (v < min || v > max)
        return SYSVAR_ERR_RANGE;
    std::snprintf(buffer, static_cast<size_t>(size), isSigned ? "%d" : "%u", value);
    return SYSVAR_OK;
}

// The value of a typed number; numbers wider than 32 bits are out of range.
int ReadTextValue(const char *text, bool isSigned, I64 *value)
{
    if (!isSigned && text[0] == '-')
        return SYSVAR_ERR_SIGN;
    NumberText n;
    const char *p = text;
    if (!ReadNumber(&p, &n))
        return SYSVAR_ERR_SYNTAX;
    if (n.Negative && !isSigned)
        return SYSVAR_ERR_SIGN;
    if (n.Magnitude > UINT32_MAX)
        return SYSVAR_ERR_RANGE;
    // Decimal signed texts must lie between -2147483648 and 2147483647, while hexadecimal ones may
    // use all 32 bits: 0xFFFFFFFE gives -2.
    if (!isSigned)
        *value = static_cast<I64>(n.Magnitude);
    else if (n.Hex)  // hexadecimal gives the 32-bit pattern
        *value = static_cast<I32>(static_cast<U32>(n.Magnitude));
    else if (n.Negative ? n.Magnitude > 0x80000000u : n.Magnitude > INT32_MAX)
        return SYSVAR_ERR_RANGE;
    else
        *value = n.Negative ? -static_cast<I64>(n.Magnitude) : static_cast<I64>(n.Magnitude);
    return SYSVAR_OK;
}

int NumberFromText(SYSVAR *entry, bool alsoSaved, const char *text, bool isSigned)
{
    if (!entry || !text || !entry->Value)
        return SYSVAR_ERR_ARG;
    // Marked before the checks, so a refused text leaves the mark set although the value is
    // unchanged.
    SysVar::_MarkChanged(entry);
    I64 min = 0, max = 0, value = 0;
    if (ReadRange(entry, isSigned, &min, &max) != SYSVAR_OK)
        return SYSVAR_ERR_SYNTAX;
    const int rc = ReadTextValue(text, isSigned, &value);
    if (rc != SYSVAR_OK)
        return rc;
    if (value < min || value > max)
        return SYSVAR_ERR_RANGE;
    // An unsigned value above 0x7FFFFFFF is kept as its bit pattern: 4294967295 is stored as -1,
    // and NumberToText turns it back.
    SysVar::_Store(entry, static_cast<I32>(static_cast<U32>(value)), alsoSaved);
    return SYSVAR_OK;
}

int UIntToText(const SYSVAR *e, I32 v, char *b, int s) { return NumberToText(e, v, b, s, false); }
int IntToText(const SYSVAR *e, I32 v, char *b, int s) { return NumberToText(e, v, b, s, true); }
int UIntFromText(SYSVAR *e, bool f, const char *t) { return NumberFromText(e, f, t, false); }
int IntFromText(SYSVAR *e, bool f, const char *t) { return NumberFromText(e, f, t, true); }

// --- frequency ---

int FrequencyToText(const SYSVAR *entry, I32 value, char *buffer, int size)
{
    if (!entry || !buffer || size <= 0)
        return SYSVAR_ERR_ARG;
    CopyToBuffer(GetFrequencyText(value, true), buffer, size);
    return SYSVAR_OK;
}

// Reuses the unsigned path by writing the parsed frequency as decimal digits, so the range check
// and the storing stay in one place. Sixteen bytes are enough for the ten digits of the largest
// 32-bit value.
int FrequencyFromText(SYSVAR *entry, bool alsoSaved, const char *text)
{
    if (!entry || !text)
        return SYSVAR_ERR_ARG;
    SysVar::_MarkChanged(entry);
    // An unreadable text (-1) becomes 0xFFFFFFFF, which every range refuses.
    char number[16];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(ParseFrequencyText(text)));
    return NumberFromText(entry, alsoSaved, number, false);
}

// --- selection ---

int SelectionToText(const SYSVAR *entry, I32 value, char *buffer, int size)
{
    if (!entry || !buffer || size <= 0)
        return SYSVAR_ERR_ARG;
    QList<SYSVAR_CHOICE> items;
    if (SysVarParseChoices(entry->Choices, &items) != SYSVAR_OK)
        return SYSVAR_ERR_SYNTAX;
    // The first item with the value wins: with "Off=0,None=0" the value 0 gives "Off".
    for (const SYSVAR_CHOICE &item : items) {
        if (item.Value == value) {
            CopyToBuffer(item.Label.toUtf8().constData(), buffer, size);
            return SYSVAR_OK;
        }
    }
    return SYSVAR_ERR_NO_ITEM;
}

int SelectionFromText(SYSVAR *entry, bool alsoSaved, const char *text)
{
    if (!entry || !text || !entry->Value)
        return SYSVAR_ERR_ARG;
    const QString label = Util::UnquoteText(QString::fromUtf8(text));
    QList<SYSVAR_CHOICE> items;
    // An exact label match comes first, so labels that differ only in case stay distinct. When
    // none matches, or the choices text cannot be read, TextToValue tries its looser forms, such
    // as a label in another case or a number.
    if (SysVarParseChoices(entry->Choices, &items) == SYSVAR_OK) {
        for (const SYSVAR_CHOICE &item : items) {
            if (item.Label == label) {
                SysVar::_MarkChanged(entry);
                SysVar::_Store(entry, item.Value, alsoSaved);
                return SYSVAR_OK;
            }
        }
    }
    bool ok = false;
    const int value = SysVar::TextToValue(entry, label, &ok);
    if (!ok)
        return SYSVAR_ERR_ARG;
    SysVar::_MarkChanged(entry);
    SysVar::_Store(entry, value, alsoSaved);
    return SYSVAR_OK;
}

// --- text ---

int StringToText(const SYSVAR *entry, I32, char *buffer, int size)
{
    if (!entry || !entry->Text || !buffer || size <= 0)
        return SYSVAR_ERR_ARG;
    CopyToBuffer(entry->Text, buffer, size);
    return SYSVAR_OK;
}

int StringFromText(SYSVAR *entry, bool alsoSaved, const char *text)
{
    if (!entry || !entry->Text || !text || std::strlen(text) > SYSVAR_TEXT_SIZE)
        return SYSVAR_ERR_ARG;
    // Clearing the whole buffer first leaves no tail of a longer earlier text behind the new
    // terminator.
    std::memset(entry->Text, 0, SYSVAR_TEXT_SIZE);
    CopyToBuffer(text, entry->Text, SYSVAR_TEXT_SIZE);
    if (alsoSaved && entry->SavedText) {
        std::memset(entry->SavedText, 0, SYSVAR_TEXT_SIZE);
        CopyToBuffer(text, entry->SavedText, SYSVAR_TEXT_SIZE);
    }
    return SYSVAR_OK;
}

const char *SelectionName() { return "string selection"; }
const char *UIntName() { return "unsigned int"; }
const char *IntName() { return "signed int"; }
const char *StringName() { return "string"; }

} // namespace

// For example, "A,B=5,C,D=-1,E" gives A 0, B 5, C 6, D 7 and E 8. A null text gives an empty list
// and SYSVAR_OK; after a syntax error the list keeps the items read before it.
int SysVarParseChoices(const char *choices, QList<SYSVAR_CHOICE> *items)
{
    items->clear();
    if (!choices)
        return SYSVAR_OK;
    const char *p = choices;
    I32 previous = -1;
    for (;;) {
        const char *label = p;
        while (*p && *p != '=' && *p != ',')
            ++p;
        // The label is cut to 63 bytes. The addition is unsigned so that it wraps instead of
        // overflowing, which also gives the first item 0 from the starting -1.
        SYSVAR_CHOICE item{QString::fromUtf8(label, std::min<qsizetype>(p - label, 63)),
                           static_cast<I32>(static_cast<U32>(previous) + 1)};
        if (*p == '=') {
            ++p;
            NumberText n;
            U32 pattern = 0;
            if (!ReadNumber(&p, &n) || !ToPattern(n, &pattern))
                return SYSVAR_ERR_SYNTAX;
            if (!n.Negative)
                item.Value = static_cast<I32>(pattern);
            while (*p && *p != ',')
                ++p;
        }
        items->append(item);
        previous = item.Value;
        if (!*p)
            return SYSVAR_OK;
        // A comma is followed by another item in every case, so a trailing one adds an item with
        // an empty label: "A," gives two items.
        ++p;
    }
}

const SYSVAR_TYPE SysVarTypeSelection = {SelectionToText, SelectionFromText, SelectionName};
const SYSVAR_TYPE SysVarTypeUInt = {UIntToText, UIntFromText, UIntName};
const SYSVAR_TYPE SysVarTypeInt = {IntToText, IntFromText, IntName};
const SYSVAR_TYPE SysVarTypeFrequency = {FrequencyToText, FrequencyFromText, UIntName};
const SYSVAR_TYPE SysVarTypeString = {StringToText, StringFromText, StringName};
