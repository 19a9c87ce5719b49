// CSymbol locations, value bytes and their numeric reading.
#include "Symbol.h"

#include "ExpressionOperator.h"
#include "Symbol_p.h"

#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

#include <cstring>

namespace {

U64 ReadLE(const QByteArray &data, int size)
{
    U64 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<U8>(data.at(i));
    return v;
}

I64 SignExtend(U64 v, int size)
{
    if (size >= 8)
        return static_cast<I64>(v);
    const int shift = 64 - size * 8;
    return static_cast<I64>(v << shift) >> shift;
}

} // namespace

// --- Locations ---------------------------------------------------------------------

int CSymbol::GetFrameIndex() const
{
    if (!IsLocal())
        return -1;
    // Without the call stack's function lookup the enclosing function is not
    // known here; the frames seam answers for the root's handle.
    return CExprFrames::Get().FindFrameOfFunc(GetRoot().Handle);
}

ELF_SYM_LOC CSymbol::GetLocation() const
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    if (db.IsFuncSym(Handle)) {
        ELF_SYM_LOC loc {};
        loc.kind = SYM_LOC_MEM;
        loc.address = static_cast<U32>(db.GetSymAddr(Handle));
        return loc;
    }
    const int frame = IsLocal() ? GetFrameIndex() : 0;
    return EvalLocation(frame < 0 ? 0 : frame);
}

ELF_SYM_LOC CSymbol::EvalLocation(int frameIndex) const
{
    ELF_SYM_LOC loc = Location;
    if (Handle && !FixedLocation && IsLocal()) {
        const I64 pc = CExprFrames::Get().GetPC(frameIndex);
        const ELF_SYM_LOC atPc = CExprSymbolDb::Get().GetSymLoc(Handle, pc);
        if (atPc.kind != SYM_LOC_NONE)
            loc = atPc;
    }
    loc = CExprFrames::Get().EvalDataLoc(frameIndex, loc);
    return ResolveRelative(loc, frameIndex);
}

// Members and elements lie relative to their parent's location, dereferenced
// objects relative to their parent's value.
ELF_SYM_LOC CSymbol::ResolveRelative(const ELF_SYM_LOC &r, int frameIndex) const
{
    const CSymbol *p = GetParent(true);
    if (r.kind == SYM_LOC_PARENT_LOC_OFF) {
        if (!p)
            return r;
        ELF_SYM_LOC loc = p->EvalLocation(frameIndex);
        switch (loc.kind) {
        case SYM_LOC_MEM:
        case SYM_LOC_MEM_OFF:
            loc.address += static_cast<U32>(r.offset);
            break;
        case SYM_LOC_REG_OFF:
        case SYM_LOC_DEREF_OFF:
        case SYM_LOC_MEM_SP_OFF:
        case SYM_LOC_MEM_BP_OFF:
        case SYM_LOC_MEM_CFA_OFF:
            loc.offset += r.offset;
            break;
        default:
            break;
        }
        return loc;
    }
    if (r.kind == SYM_LOC_PARENT_VALUE_OFF) {
        ELF_SYM_LOC loc {};
        if (p && p->HasValue() && p->ValueData.size() >= 4) {
            const I32 base = static_cast<I32>(ReadLE(p->ValueData, 4));
            const U32 address = static_cast<U32>(base + r.offset);
            if (address != 0) {
                loc.kind = SYM_LOC_MEM;
                loc.address = address;
            }
        }
        return loc;
    }
    return r;
}

I64 CSymbol::GetAddress(bool *ok) const
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    I64 a = -1;
    if (db.IsFuncSym(Handle)) {
        a = db.GetSymAddr(Handle);
    } else {
        const ELF_SYM_LOC loc = GetLocation();
        if (IsAddressableKind(loc.kind))
            a = loc.address;
    }
    if (ok)
        *ok = a >= 0;
    return a;
}

I64 CSymbol::GetTextDataAddress() const
{
    I64 a = -1;
    if (IsPointer()) {
        bool ok = false;
        const U64 v = GetValueU64(&ok, true);
        a = ok ? static_cast<I64>(v) : -1;
    } else if (IsArray() || ByteSize == 1) {
        a = GetAddress();
    }
    return a < 0 || a == 0xFFFFFFFF ? -1 : a;
}

I32 CSymbol::GetLocationOffset() const
{
    const I32 k = Location.kind;
    return k == SYM_LOC_MEM_OFF || k == SYM_LOC_REG_OFF || k == SYM_LOC_DEREF_OFF ? Location.offset : 0;
}

U32 CSymbol::GetSize() const
{
    return IsArray() ? static_cast<U32>(ArrayInfo.totalSize) : ByteSize;
}

// --- Values ---------------------------------------------------------------------------

U64 CSymbol::GetValueU64(bool *ok, bool applyBitField) const
{
    if (IsArray())
        return static_cast<U64>(GetAddress());
    if (ok)
        *ok = false;
    if (ValueData.size() < static_cast<qsizetype>(ByteSize) || ByteSize == 0)
        return 0;
    U64 v = 0;
    if (ByteSize == 1)
        v = Kind == BASE_TYPE_BOOL && BitWidth == 0 ? (ValueData.at(0) != 0) : static_cast<U8>(ValueData.at(0));
    else if (ByteSize == 2 || ByteSize == 4 || ByteSize == 8)
        v = ReadLE(ValueData, static_cast<int>(ByteSize));
    else
        return 0;
    if (applyBitField && BitWidth != 0 && v != 0) {
        v = BitOffset < 64 ? v >> BitOffset : 0;
        if (BitWidth < 64)
            v &= (U64(1) << BitWidth) - 1;
    }
    if (ok)
        *ok = true;
    return v;
}

I64 CSymbol::GetValueI64(bool *ok) const
{
    return ReadSigned(ok, true);
}

I64 CSymbol::GetValueInt(bool *ok) const
{
    return ReadSigned(ok, Signed);
}

// Sizes 1, 2 and 4 extended by `extend`; 8 bytes as they are; bool 0 or 1.
// A bit field gives its own bits, negative only when the field is signed:
// the value the windows show, so that operators compute with it too.
I64 CSymbol::ReadSigned(bool *ok, bool extend) const
{
    if (IsArray())
        return GetAddress();
    if (BitWidth != 0) {
        const U64 bits = GetValueU64(ok, true);
        if (Signed && BitWidth < 64 && (bits >> (BitWidth - 1)) & 1)
            return static_cast<I64>(bits | ~((U64(1) << BitWidth) - 1));
        return static_cast<I64>(bits);
    }
    if (ok)
        *ok = false;
    if (ValueData.size() < static_cast<qsizetype>(ByteSize) || ByteSize == 0)
        return 0;
    I64 v;
    if (ByteSize == 1 && Kind == BASE_TYPE_BOOL) {
        v = ValueData.at(0) != 0;
    } else if (ByteSize == 1 || ByteSize == 2 || ByteSize == 4 || ByteSize == 8) {
        const U64 raw = ReadLE(ValueData, static_cast<int>(ByteSize));
        v = extend ? SignExtend(raw, static_cast<int>(ByteSize)) : static_cast<I64>(raw);
    } else {
        return 0;
    }
    if (ok)
        *ok = true;
    return v;
}

double CSymbol::GetValueDouble(bool *ok) const
{
    if (IsArray()) {
        const I64 a = GetAddress();
        return a < 0 ? -1.0 : static_cast<double>(a);
    }
    if (ok)
        *ok = false;
    if (ValueData.size() < static_cast<qsizetype>(ByteSize))
        return 0;
    double d;
    if (ByteSize >= 8) {
        std::memcpy(&d, ValueData.constData(), 8);
    } else if (ByteSize >= 4) {
        float f;
        std::memcpy(&f, ValueData.constData(), 4);
        d = f;
    } else {
        return 0;
    }
    if (ok)
        *ok = true;
    return d;
}

bool CSymbol::SetValueData(const QByteArray &bytes)
{
    if (Kind == SYM_KIND_STRUCT || Kind == SYM_KIND_UNION || IsArray()) {
        const bool changed = bytes != ValueData;
        ValueData = bytes;
        return changed;
    }
    if (bytes.size() > 8)
        return false;
    QByteArray data = bytes;
    if (!data.isEmpty() && data.size() != static_cast<qsizetype>(ByteSize))
        data = data.leftJustified(ByteSize, '\0', true);
    const bool changed = data != ValueData;
    ValueData = data;
    if (changed) {
        TextValue.clear();
        TextKnown = false;
    }
    return changed;
}

bool CSymbol::SetTextData(const QByteArray &bytes)
{
    // No bytes: nothing could be read there, so there is no text (not "").
    if (bytes.isEmpty()) {
        TextValue.clear();
        TextKnown = false;
        return true;
    }
    QString text;
    if (TypeDecl.GetBaseSize() == 1) {
        // Each byte as gdb writes it in a string: bytes that are no printable
        // text in octal, not as invisible control codes; the quotes of a
        // string escaped in place of those of a character literal.
        const int end = bytes.indexOf('\0');
        for (const char c : end < 0 ? bytes : bytes.left(end)) {
            if (c == '"' || c == '\'')
                text += c == '"' ? QStringLiteral("\\\"") : QStringLiteral("'");
            else
                text += Util::FormatChar(U8(c)).mid(1).chopped(1);
        }
    } else {
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    }
    // Text that runs past what was read goes on: an array read whole ends with it.
    const bool whole = IsArray() && !IsPointer() && U64(bytes.size()) >= U64(GetSize());
    if (!bytes.contains('\0') && !whole)
        text += QStringLiteral("...");
    TextValue = text;
    TextKnown = true;
    return true;
}

bool CSymbol::HasValue() const
{
    if (!ConstText.isEmpty())
        return true;
    if (IsArray())
        return TextKnown;
    return ByteSize >= 1 && ByteSize <= 8 && ValueData.size() >= static_cast<qsizetype>(ByteSize) &&
           Kind != 0 && Kind != SYM_KIND_STRUCT && Kind != SYM_KIND_UNION && Kind != SYM_KIND_FUNCTION &&
           Kind != SYM_KIND_CLASS;
}

// Bytes come from the evaluation's read block when it covers the value; with
// a block, a value it does not cover is unavailable (the block stands for
// memory sampled at one moment: a live read would mix in another moment and
// would block the GUI thread once per sample); without one, the value is read
// from the target. A value that cannot be read stays unavailable (never a
// made-up 0).
int CSymbol::ReadValue(I64 address, I32 count, const EXPR_DATA_SNAPSHOT &block)
{
    if (count < 1)
        return SYM_READ_BAD_COUNT;
    if (IsArray()) {
        if (ValueData.isEmpty())
            ValueData = LittleEndianBytes(static_cast<U64>(GetAddress()), 4);
        return SYM_READ_OK;
    }
    if (count > 8)
        return SYM_READ_TOO_BIG;
    CExprDataReader &reader = CExprDataReader::Get();
    if (address >= 0 && (!block.Ranges.isEmpty() || !reader.IsConnected())) {
        if (block.Ranges.isEmpty())
            return SYM_READ_FAILED;
        U64 offset = 0;
        for (const CAddrRange &r : block.Ranges) {
            const U64 end = static_cast<U64>(address) + static_cast<U64>(count);
            if (r.Start <= address && end <= static_cast<U64>(r.Start) + r.Size) {
                const U64 at = offset + (static_cast<U64>(address) - r.Start);
                if (!block.Data || at + count > block.ByteCount)
                    break;
                SetValueData(QByteArray(reinterpret_cast<const char *>(block.Data + at), count));
                return SYM_READ_OK;
            }
            offset += r.Size;
        }
        return SYM_READ_FAILED;
    }
    const ELF_SYM_LOC loc = GetLocation();
    const bool memory = loc.kind == SYM_LOC_MEM || loc.kind == SYM_LOC_MEM_OFF;
    if ((memory && loc.address == 0) || loc.kind < SYM_LOC_CONST || loc.kind > SYM_LOC_STACK_VALUE)
        return SYM_READ_BAD_LOCATION;
    if (!CExprSymbolDb::Get().IsValidSymLoc(loc))
        return SYM_READ_BAD_LOCATION;
    U8 bytes[8] = {};
    if (reader.ReadLoc(loc, count, bytes) != 0)
        return SYM_READ_FAILED;
    SetValueData(QByteArray(reinterpret_cast<const char *>(bytes), count));
    return SYM_READ_OK;
}

QString CSymbol::GetConstValueText()
{
    if (!Handle)
        return QString();
    const QByteArray bytes = CExprSymbolDb::Get().GetSymConstValue(Handle);
    const int size = static_cast<int>(bytes.size());
    const int kind = static_cast<int>(Kind);
    if (size == 1 || size == 2 || size == 4 || size == 8) {
        U8 buf[8] = {};
        std::memcpy(buf, bytes.constData(), static_cast<size_t>(size));
        const QString text = Util::FormatValue(buf, kind == SYM_KIND_ENUM ? BASE_TYPE_LONGLONG : kind,
                                               DISPLAY_FORMAT_AUTO, 0, true, false);
        SetValueData(bytes);
        return text;
    }
    if (size > 0)
        return QString::fromLatin1(bytes.constData(), std::min(size, 256));
    if (Location.kind == SYM_LOC_CONST) {
        U8 buf[8];
        std::memcpy(buf, &Location.value, 8);
        SetValueData(QByteArray(reinterpret_cast<const char *>(buf), static_cast<int>(std::min<U32>(ByteSize, 8))));
        return Util::FormatValue(buf, kind, DISPLAY_FORMAT_AUTO, 0, true, false);
    }
    return QString();
}
