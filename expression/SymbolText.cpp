// CSymbol texts: type, size, location, value and tool tip.
#include "Symbol.h"

#include "Symbol_p.h"

#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"

#include <cstring>

namespace {

// The text read for a value between double quotes; its own quotes are
// escaped already, so none is taken off (as Util::QuoteText would).
QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString CSymbol::GetTypeText() const
{
    if (BitWidth == 0)
        return TypeText;
    return TypeText + QStringLiteral("[%1:%2]").arg(BitOffset + BitWidth - 1).arg(BitOffset);
}

QString CSymbol::GetSizeText(bool withUnit) const
{
    if (BitWidth != 0)
        return QString::number(BitWidth) + (withUnit ? QStringLiteral(" Bit") : QString());
    return Util::FormatDec(GetSize(), true) + (withUnit ? QStringLiteral(" Bytes") : QString());
}

QString CSymbol::GetLocationText(bool group) const
{
    if (!ConstText.isEmpty())
        return QStringLiteral("const");
    const ELF_SYM_LOC loc = GetLocation();
    if (HasPointerAncestor() && loc.kind == SYM_LOC_NONE)
        return QStringLiteral("<null>");
    const QString sign = loc.offset < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const QString off = QString::number(qAbs(static_cast<I64>(loc.offset)), 16);
    switch (loc.kind) {
    case SYM_LOC_CONST:
    case SYM_LOC_SP_OFF:
    case SYM_LOC_BP_OFF:
    case SYM_LOC_CFA_OFF:
        return QStringLiteral("const");
    case SYM_LOC_MEM:
    case SYM_LOC_MEM_OFF:
        return loc.address == 0xFFFFFFFF ? QString() : Util::FormatHex(loc.address, 8, false, group);
    case SYM_LOC_REG:
        return QStringLiteral("R%1").arg(loc.reg);
    case SYM_LOC_REG_OFF:
        return QStringLiteral("R%1").arg(loc.reg) + sign + off;
    case SYM_LOC_DEREF_OFF:
        return QStringLiteral("[R%1]").arg(loc.reg) + sign + off;
    default:
        return QStringLiteral("<outofscope>");
    }
}

// v in a display format by the type kind, with prefix and grouping.
QString CSymbol::NumberText(U64 v, int format) const
{
    U8 bytes[8];
    std::memcpy(bytes, &v, 8);
    const int code = Kind == SYM_KIND_ENUM ? BASE_TYPE_LONGLONG : static_cast<int>(Kind);
    return Util::FormatValue(bytes, code, format, 0, true, true);
}

QString CSymbol::GetValueText(int format, bool withText) const
{
    if (!ConstText.isEmpty()) {
        bool ok = false;
        const U32 n = ConstText.toUInt(&ok, 0);
        if (!ok)
            return ConstText;
        U8 bytes[8] = {};
        std::memcpy(bytes, &n, 4);
        return Util::FormatValue(bytes, BASE_TYPE_UINT, format, 0, true, true);
    }
    if (GetLocation().kind == SYM_LOC_NONE || !HasValue())
        return QString();
    if (IsArray())
        return IsTextValueShown() && withText && TextKnown ? Quoted(TextValue) : QString();
    bool ok = false;
    // A bit field reads as its own bits; a signed one whose top bit is set is negative.
    const U64 v = BitWidth != 0 ? static_cast<U64>(GetValueInt(&ok)) : GetValueU64(&ok, true);
    if (!ok)
        return QString();
    const bool pointer = IsPointer();
    // Behind a pointer the text shows once it is read, an empty one as "";
    // never the pointer's own low byte as a character.
    const bool text = pointer ? TextKnown : !TextValue.isEmpty();
    QString out;
    if (format == DISPLAY_FORMAT_CHAR) {
        out = text ? Quoted(TextValue) : NumberText(v, DISPLAY_FORMAT_CHAR);
    } else {
        out = NumberText(v, format);
        if (pointer && withText && v != 0 && format != DISPLAY_FORMAT_BINARY) {
            const QString where = AddressSymbolText(v);
            if (!where.isEmpty())
                out += QLatin1Char(' ') + where;
        }
        if (IsTextValueShown() && withText && !FuncPointer) {
            if (text)
                out += QLatin1Char(' ') + Quoted(TextValue);
            else if (!pointer)
                out += QStringLiteral(" (") + NumberText(v, DISPLAY_FORMAT_CHAR) + QLatin1Char(')');
        }
    }
    const auto it = EnumNames.constFind(static_cast<I32>(v));
    if (it != EnumNames.constEnd())
        out = it.value() + QLatin1Char(' ') + Util::Parenthesize(out);
    return out;
}

// "<name>" or "<name+offset>" of the variable or function that holds the
// address, as gdb writes a pointer; empty when none does. Bit 0 of a function
// pointer (the Thumb state) is no part of the address.
QString CSymbol::AddressSymbolText(U64 address) const
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    const U32 a = static_cast<U32>(FuncPointer ? address & ~U64(1) : address);
    const ELF_SYM_HANDLE h = db.GetSymHoldingAddr(a);
    const I64 start = h ? db.GetSymAddr(h) : -1;
    const QString name = h ? db.GetSymName(h) : QString();
    if (start < 0 || start > I64(a) || name.isEmpty())
        return QString();
    const U64 offset = a - static_cast<U64>(start);
    return offset ? QStringLiteral("<%1+%2>").arg(name).arg(offset) : QStringLiteral("<%1>").arg(name);
}

QString CSymbol::GetTooltipText(bool withScope) const
{
    QString hex = GetValueText(DISPLAY_FORMAT_HEX, false);
    QString text = Util::GetPrintableText(GetValueText(DISPLAY_FORMAT_CHAR, true));
    if (TypeDecl.Declarators.isEmpty() && (TypeDecl.Code == BASE_TYPE_DOUBLE || TypeDecl.Code == BASE_TYPE_FLOAT)) {
        hex.clear();
        text.clear();
    }
    const QPair<QString, QString> rows[] = {
        {QStringLiteral("Dec"), GetValueText(DISPLAY_FORMAT_DEC, false)},
        {QStringLiteral("Hex"), hex},
        {QStringLiteral("Text"), text},
        {QStringLiteral("Loc"), GetLocationText(true)},
        {QStringLiteral("Size"), GetSizeText(true)},
        {QStringLiteral("Type"), GetTypeText()},
        {QStringLiteral("Scope"), withScope ? GetScopeText() : QString()},
    };
    QToolTipRows shown;
    for (const auto &row : rows) {
        if (!row.second.isEmpty())
            shown.append(row);
    }
    const QString expression = GetExpression();
    ShowExprToolTip(expression, shown);
    return expression;
}
