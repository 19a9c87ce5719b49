// SymbolWrite: value, bit-field and text writes of an edited symbol, bounded to the symbol's own storage.
#include "ui/data/symbols/SymbolWrite.h"

#include "expression/Symbol.h"
#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"

namespace {

const QChar kGroupSeparator(0x2008);

SYMBOL_WRITE Refused(const QString &error)
{
    SYMBOL_WRITE w;
    w.Error = error;
    return w;
}

U64 ReadLE(const QByteArray &bytes, int count)
{
    U64 v = 0;
    for (int i = qMin(count, int(bytes.size())) - 1; i >= 0; --i)
        v = (v << 8) | U8(bytes.at(i));
    return v;
}

QByteArray LE(U64 v, int count)
{
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[i] = char(U8(v >> (8 * i)));
    return out;
}

// Fits the parsed bytes to the symbol's size; false when the value needs more
// bytes than the symbol has (a write would silently drop its high part).
bool FitToSize(QByteArray &data, int size, bool isSigned)
{
    if (data.size() <= size) {
        const bool negative = isSigned && !data.isEmpty() && (U8(data.back()) & 0x80);
        data = data.leftJustified(size, negative ? char(0xFF) : '\0', true);
        return true;
    }
    const bool negative = isSigned && size > 0 && (U8(data.at(size - 1)) & 0x80);
    const char fill = negative ? char(0xFF) : '\0';
    for (int i = size; i < data.size(); ++i)
        if (data.at(i) != fill)
            return false;
    data.truncate(size);
    return true;
}

// The storage unit of a bit field with the field replaced by the text's value.
SYMBOL_WRITE PlanBitField(const CSymbol &sym, const QString &text)
{
    const int size = int(sym.ByteSize);
    const U32 width = sym.BitWidth;
    const U32 offset = sym.BitOffset;
    if (size < 1 || size > 8 || offset + width > U32(size) * 8)
        return Refused(QStringLiteral("the bit field does not lie inside its %1-byte storage unit").arg(size));
    bool ok = false;
    const U64 old = sym.GetValueU64(&ok, false);
    if (!ok)
        return Refused(QStringLiteral("the value of the bit field's storage unit is not known"));
    QString t = text.trimmed();
    t.remove(kGroupSeparator);
    I64 value = 0;
    if (!t.isEmpty()) {
        value = Util::ParseInt(t, 0, &ok);
        if (!ok)
            return Refused(QStringLiteral("not a number: ") + Util::QuoteIfNeeded(text));
    }
    // The field takes only what its bits can hold: a wider value would be cut
    // without notice and read back as another number.
    const U64 mask = width >= 64 ? ~U64(0) : (U64(1) << width) - 1;
    const bool fits = sym.Signed ? (width >= 64 || (value >= -(I64(1) << (width - 1)) && value < (I64(1) << (width - 1))))
                                 : (value >= 0 && (width >= 64 || U64(value) <= mask));
    if (!fits)
        return Refused(QStringLiteral("the value %1 does not fit a %2-bit field").arg(value).arg(width));
    const U64 placed = (U64(value) & mask) << offset;
    const U64 unit = (old & ~(mask << offset)) | placed;
    if (unit == old)
        return SYMBOL_WRITE();   // unchanged: nothing to write
    SYMBOL_WRITE w;
    w.Kind = SYMBOL_WRITE::LOCATION;
    w.Location = sym.GetLocation();
    w.Data = LE(unit, size);
    return w;
}

// Whether the text's last character is a double quote no backslash escapes.
bool EndsInQuote(const QString &text)
{
    if (!text.endsWith(QLatin1Char('"')))
        return false;
    qsizetype backslashes = 0;
    for (qsizetype i = text.size() - 2; i >= 0 && text[i] == QLatin1Char('\\'); --i)
        ++backslashes;
    return backslashes % 2 == 0;
}

// The characters of a text typed as the window shows it and gdb takes it,
// in double quotes ("abc"): what lies between them. A text without quotes
// is its own characters. False, with the reason, for a quote that opens or
// closes without the other, or one inside the quotes without a backslash
// (gdb would read two texts).
bool Unquoted(const QString &text, QString *chars, QString *why)
{
    const bool opens = text.startsWith(QLatin1Char('"'));
    const bool closes = text.size() >= (opens ? 2 : 1) && EndsInQuote(text);
    if (opens != closes) {
        *why = opens ? QStringLiteral("the quote that opens the text does not close it; write a quote in it as \\\"")
                     : QStringLiteral("the quote that closes the text does not open it; write a quote in it as \\\"");
        return false;
    }
    *chars = opens ? text.mid(1, text.size() - 2) : text;
    for (qsizetype i = 0; opens && i < chars->size(); ++i) {
        if (chars->at(i) == QLatin1Char('\\')) {
            ++i;
        } else if (chars->at(i) == QLatin1Char('"')) {
            *why = QStringLiteral("the quote at position %1 ends the text before its end; write it as \\\"").arg(i + 2);
            return false;
        }
    }
    return true;
}

// Characters typed into a character variable, an array of characters or a
// string pointer, with the escapes the text is shown with (\n, \", \001),
// a text in double quotes or not: never more than the storage they go to.
SYMBOL_WRITE PlanText(const CSymbol &sym, const QString &text, int textLimit)
{
    const I64 address = sym.GetTextDataAddress();
    if (address < 0)
        return Refused(QStringLiteral("the text has no address to go to"));
    // A text (not a single character, shown in single quotes) may come in double quotes.
    const bool isText = sym.IsPointer() || sym.IsArray();
    QString typed = text;
    QByteArray chars;
    QString why;
    if (isText && !Unquoted(text, &typed, &why))
        return Refused(why);
    // Positions in the reason count in the text as typed: a plain character
    // stands for the opening quote, and its byte is dropped.
    const bool quoted = typed.size() != text.size();
    if (!Util::ParseEscapedText(quoted ? QLatin1Char(' ') + typed : typed, &chars, &why))
        return Refused(why);
    if (quoted)
        chars.remove(0, 1);
    int room = 0;
    if (sym.IsPointer()) {
        if (textLimit < 0)
            return Refused(QStringLiteral("the length of the string the pointer points to is not known"));
        chars.append('\0');
        room = textLimit + 1;
    } else if (sym.IsArray()) {
        chars.append('\0');
        room = int(sym.GetSize());
    } else {
        room = 1;
    }
    if (chars.size() > room)
        return Refused(QStringLiteral("the text needs %1 bytes, the storage holds %2").arg(chars.size()).arg(room));
    SYMBOL_WRITE w;
    w.Kind = SYMBOL_WRITE::MEMORY;
    w.Address = address;
    w.Data = chars;
    return w;
}

} // namespace

namespace SymbolWrite {

int GetNumberBase(const QString &Text)
{
    if (Text.contains(QLatin1String("b'")))
        return 2;
    if (Text.contains(QLatin1String("0x"), Qt::CaseInsensitive))
        return 16;
    const qsizetype last = Text.lastIndexOf(kGroupSeparator);
    if (last >= 0 && Text.size() - last - 1 == 4)
        return 16;
    if (last >= 0 && Text.size() - last - 1 == 3)
        return 10;
    return 0;
}

SYMBOL_WRITE Plan(const CSymbol &Symbol, const QString &Text, int TextLimit)
{
    if (!Symbol.IsNamed())
        return Refused(QStringLiteral("no symbol"));
    if (Symbol.BitWidth > 0)
        return PlanBitField(Symbol, Text);
    const int base = GetNumberBase(Text);
    QString numberText = Text.trimmed();
    if (base == 2)
        numberText.remove(QLatin1String("b'"));
    const int code = Symbol.IsPointer() ? BASE_TYPE_POINTER : int(Symbol.Kind);
    QByteArray data;
    if (!Symbol.IsArray() && Symbol.Kind != SYM_KIND_STRUCT && Symbol.Kind != SYM_KIND_UNION)
        data = Util::ParseValue(numberText, code, base);
    if (data.isEmpty()) {
        if (Symbol.IsTextValueShown() && !Text.isEmpty())
            return PlanText(Symbol, Text, TextLimit);
        return Refused(QStringLiteral("not a value of type ") + Symbol.GetTypeText() + QStringLiteral(": ")
                       + Util::QuoteIfNeeded(Text));
    }
    const int size = int(Symbol.GetSize());
    const ELF_SYM_LOC loc = Symbol.GetLocation();
    // The device writes locations of these kinds, up to 8 bytes; any other
    // edit would be reported as done and write nothing.
    if (loc.kind < SYM_LOC_CONST || loc.kind > SYM_LOC_REG_OFF || loc.kind == SYM_LOC_CONST)
        return Refused(QStringLiteral("cannot write this location"));
    if (size < 1 || size > 8)
        return Refused(QStringLiteral("cannot write a value of %1 bytes").arg(size));
    if (!FitToSize(data, size, Symbol.Signed))
        return Refused(QStringLiteral("the value does not fit %1 bytes").arg(size));
    if (data == Symbol.GetValueData())
        return SYMBOL_WRITE();   // unchanged: nothing to write
    // A register-plus-offset location holds register + offset: the register
    // gets the value less the offset.
    if (loc.kind == SYM_LOC_REG_OFF && loc.offset != 0)
        data = LE(ReadLE(data, size) - U64(I64(loc.offset)), size);
    SYMBOL_WRITE w;
    w.Kind = SYMBOL_WRITE::LOCATION;
    w.Location = loc;
    w.Data = data;
    return w;
}

} // namespace SymbolWrite
