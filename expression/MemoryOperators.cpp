// The operators whose results stand for target memory: pointer plus integer,
// address-of, dereference, members, subscripts, casts and the scope operator.
#include "ExpressionOperator.h"

#include "OperatorEval_p.h"
#include "Symbol.h"
#include "Symbol_p.h"

#include "foundation/BaseTypes.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <libdwarf/dwarf.h>

#include <cmath>


namespace {

// The program database's type of that name (structure, union and enumeration
// keywords removed) and its size; 0 and the declaration's own size of the
// identifier when the database has none.
ELF_SYM_HANDLE FindType(CTypeDecl t, U32 *size)
{
    t.RemoveAggregateKeywords();
    CExprSymbolDb &db = CExprSymbolDb::Get();
    const QSymList found = db.FindSymsByName(t.GetIdentifier(), EXPR_LOOKUP_TYPES);
    const ELF_SYM_HANDLE h = found.isEmpty() ? 0 : found.first();
    *size = h ? db.GetSymSize(h) : static_cast<U32>(std::max(0, t.GetBaseSize()));
    return h;
}

// The integer bits of a floating value truncated toward zero, for values
// either a signed or an unsigned 64-bit integer holds; 0 for others.
U64 TruncatedBits(double f)
{
    const double t = std::trunc(f);
    if (!std::isfinite(t) || t < -9.2e18 || t >= 1.8e19)
        return 0;
    return t < 0 ? static_cast<U64>(static_cast<I64>(t)) : static_cast<U64>(t);
}

// The base type code a cast without declarators names: C's base type words,
// or a type of the program by what it stands for (a typedef's underlying
// type; an enumeration or other integer by its size and sign). Plain char
// takes the program's sign of char. 0 for no scalar type.
int ScalarCastCode(const QString &typeName)
{
    // "unsigned" and "signed" alone are int.
    static const QRegularExpression width(QStringLiteral("\\b(char|short|int|long|float|double|bool|_Bool)\\b"));
    static const QRegularExpression sign(QStringLiteral("\\b(un)?signed\\b"));
    CTypeDecl t(typeName.contains(sign) && !typeName.contains(width) ? typeName + QStringLiteral(" int") : typeName);
    if (!t.Declarators.isEmpty())
        return 0;
    CExprSymbolDb &db = CExprSymbolDb::Get();
    if (t.Code == BASE_TYPE_CHAR && t.GetIdentifier() == QLatin1String("char")) {
        // Unsigned unless the program's own char says otherwise: both cores' ABIs make it so.
        const QSymList plain = db.FindSymsByName(QStringLiteral("char"), EXPR_LOOKUP_TYPES);
        return !plain.isEmpty() && db.IsSymSigned(plain.first()) ? BASE_TYPE_CHAR : BASE_TYPE_UCHAR;
    }
    if (t.Code > 0 && Util::GetBaseTypeSize(t.Code) > 0 && t.Code != BASE_TYPE_POINTER)
        return t.Code;
    U32 size = 0;
    const ELF_SYM_HANDLE h = FindType(t, &size);
    // A structure, union, array or pointer type through its typedefs is no scalar.
    const int tag = h ? db.GetSymType(db.GetSymDataType(h, 1)) : 0;
    if (tag != DW_TAG_base_type && tag != DW_TAG_enumeration_type)
        return 0;
    const int underlying = CTypeDecl(db.GetSymDataTypeName(h)).Code;
    if (underlying == BASE_TYPE_FLOAT || underlying == BASE_TYPE_DOUBLE || underlying == BASE_TYPE_BOOL)
        return underlying;
    const bool isSigned = db.IsSymSigned(h);
    switch (size) {
    case 1: return isSigned ? BASE_TYPE_CHAR : BASE_TYPE_UCHAR;
    case 2: return isSigned ? BASE_TYPE_SHORT : BASE_TYPE_USHORT;
    case 4: return isSigned ? BASE_TYPE_INT : BASE_TYPE_UINT;
    case 8: return isSigned ? BASE_TYPE_LONGLONG : BASE_TYPE_ULONGLONG;
    default: return 0;
    }
}

// Size of what one step of pointer arithmetic skips: the pointed-to type of
// the debug information; for a pointer that an operator made (address-of, a
// cast) the size of the named type, as the program database gives it; else
// the declaration's target size.
I64 ElementSize(CSymbol &s)
{
    if (s.IsArray())
        return s.ArrayInfo.elemSize;
    if (s.IsPointer() && s.Handle) {
        const CSymbol &target = s.GetChild(0);
        if (target.IsNamed())
            return target.GetSize();
    }
    const CTypeDecl d = s.GetTypeDecl();
    const int declared = d.GetTargetSize();
    if (declared > 0 || !d.IsPointer() || d.Declarators.size() != 1)
        return declared;
    U32 size = 0;
    FindType(d, &size);
    return size;
}

// The address an operand of pointer arithmetic stands for: an array's own
// address, a pointer's value; -1 when it has none.
I64 MemoryOperandValue(const CSymbol &s)
{
    if (s.IsArray())
        return s.GetAddress();
    bool ok = false;
    const I64 v = s.GetValueInt(&ok);
    return ok ? v : -1;
}

} // namespace

I32 CExpressionOperator::EvalPointerAdd()
{
    CSymbol &l = LeftOperand();
    CSymbol &r = RightOperand();
    if (!CheckLeftOperand(OP_ADD) || !CheckOperand(OP_ADD, r))
        return OP_RESULT_BAD_TYPE;
    const bool back = Kind == OP_SUB;
    if (l.IsPointer())
        if (const I32 c = ReadIfMissing(l, 0))
            return c;
    if (const I32 c = ReadIfMissing(r, 1))
        return c;
    const I64 m = MemoryOperandValue(l);
    if (m < 0) {
        FailedOperand = 0;
        return OP_RESULT_BAD_VALUE;
    }
    bool ok = false;
    const I64 o = r.GetValueInt(&ok);
    if (!ok || o < 0) {
        FailedOperand = 1;
        return OP_RESULT_BAD_VALUE;
    }
    const I64 t = ElementSize(l);
    const U64 step = static_cast<U64>(o) * static_cast<U64>(t > 0 ? t : 0);
    const U64 v = back ? static_cast<U64>(m) - step : static_cast<U64>(m) + step;
    CSymbol res = l;
    res.SetParent(CSymbol());
    res.SetName(Util::Parenthesize(l.GetExpression() + Text + QString::number(o)));
    ELF_SYM_LOC loc {};
    if (l.IsArray()) {
        loc.kind = SYM_LOC_MEM;
        loc.address = static_cast<U32>(v);
    } else {
        loc.kind = SYM_LOC_CONST;
        loc.value = v;
    }
    res.Location = loc;
    res.FixedLocation = true;
    res.SetValueData(LittleEndianBytes(v, 8));
    Result() = res;
    return OP_RESULT_OK;
}

// Pointer minus pointer: how many elements apart they are, as C and gdb count
// it, when both step by the same element size (two pointers to one type); the
// byte distance otherwise, as for plain integers.
I32 CExpressionOperator::EvalPointerDiff()
{
    CSymbol &l = LeftOperand();
    CSymbol &r = RightOperand();
    if (!l.IsNamed() || !r.IsNamed()) {
        FailedOperand = l.IsNamed() ? 1 : 0;
        return OP_RESULT_BAD_TYPE;
    }
    if (l.IsPointer())
        if (const I32 c = ReadIfMissing(l, 0))
            return c;
    if (r.IsPointer())
        if (const I32 c = ReadIfMissing(r, 1))
            return c;
    const I64 a = MemoryOperandValue(l);
    const I64 b = MemoryOperandValue(r);
    if (a < 0 || b < 0) {
        FailedOperand = a < 0 ? 0 : 1;
        return OP_RESULT_BAD_VALUE;
    }
    // Addresses are 32-bit: the distance of two of them fits in 64 bits.
    const I64 bytes = static_cast<I64>(static_cast<U32>(a)) - static_cast<I64>(static_cast<U32>(b));
    const I64 size = ElementSize(l);
    const I64 v = size > 0 && size == ElementSize(r) ? bytes / size : bytes;
    Result() = MakeValueSymbol(l.GetExpression() + Text + r.GetExpression(), BASE_TYPE_LONGLONG, static_cast<U64>(v));
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalAddressOf(CSymbol &s)
{
    if (!CheckOperand(OP_ADDRESS_OF, s))
        return OP_RESULT_BAD_TYPE;
    const I64 a = GetOperandAddress(s);
    if (a < 0)
        return OP_RESULT_BAD_VALUE;
    ELF_SYM_LOC target {};
    target.kind = SYM_LOC_PARENT_VALUE_OFF;
    s.Location = target;
    s.FixedLocation = true;
    ELF_SYM_LOC loc {};
    loc.kind = SYM_LOC_CONST;
    loc.value = static_cast<U64>(a);
    CSymbol res(0, QStringLiteral("@") + s.GetExpression(), s.GetTypeText() + QStringLiteral("*"), loc, 4, false, 0,
                nullptr);
    res.SetChild(0, s);
    res.SetValueData(LittleEndianBytes(static_cast<U64>(a), 4));
    Result() = res;
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalDeref()
{
    CSymbol &s = LeftOperand();
    if (!CheckOperand(OP_DEREF, s))
        return OP_RESULT_BAD_TYPE;
    if (s.IsPointer())
        if (const I32 c = ReadIfMissing(s, 0))
            return c;
    if (s.IsNullPointer()) {
        FailedOperand = 0;
        return OP_RESULT_BAD_VALUE;
    }
    Result() = s.GetChild(0);
    Result().SetParent(s);
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalMemberPtr()
{
    CSymbol &l = LeftOperand();
    CSymbol &r = RightOperand();
    if (!CheckLeftOperand(OP_MEMBER_PTR) || !CheckOperand(OP_MEMBER_PTR, r))
        return OP_RESULT_BAD_TYPE;
    if (l.IsPointer() && !l.HasValueData() && ReadOperandData(l, 0) != OP_RESULT_OK)
        l.SetValueData(QByteArray());
    CSymbol &p = l.GetChild(0);
    if (!p.IsNamed()) {
        Result() = CSymbol();
        FailedOperand = 1;
        return OP_RESULT_BAD_VALUE;
    }
    const CSymbol &m = p.GetChildByName(r.GetName());
    if (!m.IsNamed()) {
        Result() = CSymbol();
        FailedOperand = 1;
        return OP_RESULT_BAD_VALUE;
    }
    Result() = m;
    p.SetParent(l);
    Result().SetParent(p);
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalMember()
{
    CSymbol &l = LeftOperand();
    CSymbol &r = RightOperand();
    if (!CheckLeftOperand(OP_MEMBER) || !CheckOperand(OP_MEMBER, r))
        return OP_RESULT_BAD_TYPE;
    if (l.IsReference() && !l.HasValueData() && ReadOperandData(l, 0) != OP_RESULT_OK)
        l.SetValueData(QByteArray());
    const CSymbol &m = l.GetChildByName(r.GetName());
    if (!m.IsNamed()) {
        Result() = CSymbol();
        FailedOperand = 1;
        return OP_RESULT_BAD_VALUE;
    }
    Result() = m;
    Result().SetParent(l);
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalIndex()
{
    CSymbol &l = LeftOperand();
    CSymbol &r = RightOperand();
    if (!CheckLeftOperand(OP_INDEX) || !CheckOperand(OP_INDEX, r))
        return OP_RESULT_BAD_TYPE;
    ReadOperandData(r, 1);
    bool ok = false;
    // By the index's own signedness: a 32-bit int of -1 is element -1.
    const U64 i = static_cast<U64>(r.GetValueInt(&ok));
    if (!ok || IndexDepth < 0) {
        FailedOperand = 1;
        return OP_RESULT_BAD_VALUE;
    }
    if (l.IsPointer() && !l.HasValueData())
        if (const I32 c = ReadOperandData(l, 0))
            return c;
    if (l.IsNullPointer()) {
        FailedOperand = 0;
        return OP_RESULT_BAD_VALUE;
    }
    const I32 k = l.ArrayInfo.dimCount;
    if (k != 1 && IndexDepth < k && l.IsArray()) {
        const I32 depth = IndexDepth++;
        return EvalIndexSubArray(i, depth, l.ArrayInfo);
    }
    IndexDepth = 0;
    return EvalIndexElement(i);
}

I32 CExpressionOperator::EvalIndexElement(U64 index)
{
    CSymbol &l = LeftOperand();
    const bool fits = static_cast<I64>(index) >= INT32_MIN && static_cast<I64>(index) <= INT32_MAX;
    const CSymbol &e = fits ? l.GetChild(static_cast<I32>(index)) : CSymbol::Empty();
    if (!e.IsNamed()) {
        Result() = CSymbol();
        FailedOperand = 1;
        return OP_RESULT_BAD_VALUE;
    }
    Result() = e;
    Result().SetParent(l);
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalIndexSubArray(U64 index, I32 depth, const ELF_ARRAY_INFO &a)
{
    CSymbol &l = LeftOperand();
    const I32 i = static_cast<I32>(index);
    const I32 k = std::min(a.dimCount, ELF_MAX_ARRAY_DIMS);
    if (k <= 0 || i < 0 || depth < 0) {
        Result() = CSymbol();
        FailedOperand = 1;
        return OP_RESULT_FAILED;
    }
    I64 h = 1;
    for (int d = 1; d < k; ++d)
        h *= a.dims[d];
    const I64 base = l.Location.kind == SYM_LOC_MEM ? static_cast<I64>(l.Location.address) : GetOperandAddress(l);
    if (base < 0) {
        // Without an address the sub-array would lie at a made-up place.
        FailedOperand = 0;
        return OP_RESULT_BAD_VALUE;
    }
    ELF_SYM_LOC loc {};
    loc.kind = SYM_LOC_MEM;
    loc.address = static_cast<U32>(base + static_cast<I64>(i) * a.elemSize * h);
    QString type = l.TypeText;
    const int open = type.indexOf(QLatin1Char('['));
    const int close = open >= 0 ? type.indexOf(QLatin1Char(']'), open) : -1;
    if (close > open)
        type.remove(open, close - open + 1);
    CSymbol res(l.Handle, l.GetName() + QStringLiteral("[%1]").arg(i), type, loc, 4, false, 0, nullptr);
    ELF_ARRAY_INFO info {};
    info.totalSize = static_cast<I32>(a.elemSize * h);
    info.elemSize = a.elemSize;
    info.elemCount = static_cast<I32>(std::min<I64>(h, SymbolMemberLimit()));
    info.dimCount = k - 1;
    for (int d = 1; d < k; ++d)
        info.dims[d - 1] = a.dims[d];
    res.ArrayInfo = info;
    res.ChildCount = info.elemCount;
    res.Kind = SYM_KIND_ARRAY;
    res.ByteSize = 4;
    res.FixedLocation = true;
    if (!res.IsNamed()) {
        Result() = CSymbol();
        FailedOperand = 1;
        return OP_RESULT_BAD_VALUE;
    }
    Result() = res;
    return OP_RESULT_OK;
}

I32 CExpressionOperator::GetCastLocation(ELF_SYM_LOC &loc)
{
    CSymbol &r = RightOperand();
    const CTypeDecl d = r.GetTypeDecl();
    U64 address = 0;
    if (d.Code == -1 && !d.Identifier.isEmpty() && !d.IsPointer()) {
        bool ok = false;
        const I64 a = r.GetAddress(&ok);
        if (!ok)
            return OP_RESULT_FAILED;
        address = static_cast<U64>(a);
    } else {
        ReadOperandData(r, 1);
        bool ok = false;
        address = r.GetValueU64(&ok);
        if (!ok)
            address = 0;
    }
    loc = ELF_SYM_LOC {};
    loc.kind = SYM_LOC_MEM;
    loc.address = static_cast<U32>(address);
    return OP_RESULT_OK;
}

// A cast to a type without declarators converts the value as C does: an
// integer cut to the type's width and extended by its sign, a floating value
// truncated toward zero, anything to bool by whether it is 0.
I32 CExpressionOperator::EvalScalarCast()
{
    CSymbol &l = LeftOperand();
    CSymbol &r = RightOperand();
    const int code = ScalarCastCode(l.GetName());
    if (code == 0) {
        FailedOperand = 0;
        return OP_RESULT_BAD_TYPE;
    }
    const CTypeDecl d = r.GetTypeDecl();
    FailedOperand = 1;
    // An array stands for its address, as in C.
    const bool array = r.IsArray();
    if (!r.IsNamed() || (!d.IsPointer() && !array && (d.Code == -1 || !d.Declarators.isEmpty())))
        return OP_RESULT_BAD_TYPE;
    if (!array) {
        if (const I32 c = ReadIfMissing(r, 1))
            return c;
    }
    const bool fromFloat = !d.IsPointer() && !array && (d.Code == BASE_TYPE_FLOAT || d.Code == BASE_TYPE_DOUBLE);
    bool ok = false;
    const double f = fromFloat ? r.GetValueDouble(&ok) : 0.0;
    U64 i = 0;
    if (array)
        i = static_cast<U64>(r.GetAddress(&ok));
    else if (!fromFloat)
        i = d.IsPointer() ? r.GetValueU64(&ok) : static_cast<U64>(r.GetValueInt(&ok));
    if (!ok)
        return OP_RESULT_BAD_VALUE;
    const QString name = QStringLiteral("(%1)").arg(l.GetName()) + r.GetExpression();
    const bool unsignedSource = !fromFloat && (array || d.IsPointer() || !d.IsSigned());
    const double asDouble = fromFloat ? f : unsignedSource ? static_cast<double>(i) : static_cast<double>(I64(i));
    if (code == BASE_TYPE_DOUBLE) {
        Result() = MakeDoubleSymbol(name, asDouble);
        return OP_RESULT_OK;
    }
    if (code == BASE_TYPE_FLOAT) {
        const float x = static_cast<float>(asDouble);
        Result() = MakeValueSymbol(name, BASE_TYPE_FLOAT, TruncatedBits(x), 4);
        Result().SetValueData(QByteArray(reinterpret_cast<const char *>(&x), sizeof x));
        return OP_RESULT_OK;
    }
    U64 v = i;
    if (code == BASE_TYPE_BOOL)
        v = fromFloat ? f != 0.0 : i != 0;
    else if (fromFloat)
        v = TruncatedBits(f);
    const int size = Util::GetBaseTypeSize(code);
    const bool isSigned = CTypeDecl(code).IsSigned() && code != BASE_TYPE_BOOL;
    if (size < 8) {
        const int bits = size * 8;
        v &= (U64(1) << bits) - 1;
        if (isSigned && (v >> (bits - 1)) != 0)
            v |= ~((U64(1) << bits) - 1);
    }
    Result() = MakeValueSymbol(name, code, v, size);
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalCast()
{
    CSymbol &l = LeftOperand();
    const CTypeDecl named(l.GetName());
    if (!named.IsPointer() && !named.IsArray() && !l.GetTypeDecl().IsPointer() && !l.GetTypeDecl().IsArray())
        return EvalScalarCast();
    if (!CheckLeftOperand(OP_CAST) || !CheckOperand(OP_CAST, RightOperand()))
        return OP_RESULT_BAD_TYPE;
    ELF_SYM_LOC loc {};
    if (GetCastLocation(loc) != OP_RESULT_OK)
        return OP_RESULT_BAD_VALUE;
    CTypeDecl t = l.GetTypeDecl();
    t.RemoveAggregateKeywords();
    if (t.IsPointer()) {
        U32 size = 0;
        const ELF_SYM_HANDLE h = FindType(t, &size);
        CSymbol target(h, QStringLiteral("[0]"), t.GetIdentifier(), loc, size, false, 0, nullptr);
        target.FixedLocation = true;
        return EvalAddressOf(target);
    }
    if (t.IsArray()) {
        const CSymbol res(t, loc);
        if (!res.IsNamed()) {
            FailedOperand = 0;
            return OP_RESULT_BAD_VALUE;
        }
        Result() = res;
        return OP_RESULT_OK;
    }
    return OP_RESULT_FAILED;
}

QString CExpressionOperator::GetScopeName(ELF_SYM_HANDLE sym)
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    const QString name = db.GetSymName(sym);
    if (db.GetSymType(sym) == 17)   // compile unit: its file's name
        return QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    const QString scope = db.GetSymScopeName(sym);
    return scope.isEmpty() ? name : scope + QStringLiteral("::") + name;
}

ELF_SYM_HANDLE CExpressionOperator::FindScopeSymbol()
{
    CSymbol &l = LeftOperand();
    if (l.GetUserData().toInt() == 1)
        return l.Handle;
    CExprSymbolDb &db = CExprSymbolDb::Get();
    const QSymList found = db.FindSymsByName(l.GetName(), EXPR_LOOKUP_NAMED | EXPR_LOOKUP_TYPES);
    if (found.size() <= 1)
        return found.isEmpty() ? 0 : found.first();
    QSymList kept;
    for (ELF_SYM_HANDLE h : found) {
        if (db.IsScopeSym(h))
            kept.append(h);
    }
    if (kept.isEmpty())
        return l.Handle;
    // Of candidates of one kind the outermost wins: a scope name declared at
    // file level and again inside another scope means the file-level one.
    ELF_SYM_HANDLE best = kept.last();
    int bestScopes = db.GetSymScopeCount(best);
    for (qsizetype i = kept.size() - 2; i >= 0; --i) {
        const int scopes = db.GetSymScopeCount(kept[i]);
        if (db.GetSymType(kept[i]) == db.GetSymType(best) && scopes < bestScopes) {
            best = kept[i];
            bestScopes = scopes;
        }
    }
    return best;
}

// A symbol whose own scope names it as qualified wins; only when none does, a
// name qualified by a source file's name takes a symbol declared in that file
// (a symbol the database gives no scope); a function's own statics are never
// the file's.
I32 CExpressionOperator::EvalScope()
{
    CSymbol &l = LeftOperand();
    CSymbol &r = RightOperand();
    if (!CheckLeftOperand(OP_SCOPE) || !CheckOperand(OP_SCOPE, r))
        return OP_RESULT_BAD_TYPE;
    const ELF_SYM_HANDLE s = FindScopeSymbol();
    const QString scope = s ? GetScopeName(s) : l.GetName();
    const QString qualified = scope + QStringLiteral("::") + r.GetName();
    CExprSymbolDb &db = CExprSymbolDb::Get();
    Result() = CSymbol();
    ELF_SYM_HANDLE match = 0;
    ELF_SYM_HANDLE inFile = 0;
    for (ELF_SYM_HANDLE h : db.FindSymsByName(r.GetName(), EXPR_LOOKUP_ALL)) {
        if (GetScopeName(h) == qualified) {
            match = h;
            break;
        }
        QString declFile = db.GetSymDeclFileName(h);
        const QString fileName = QFileInfo(declFile.replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        if (!inFile && !db.IsLocalSym(h) && !fileName.isEmpty() && fileName + QStringLiteral("::") + r.GetName() == qualified)
            inFile = h;
    }
    if (!match)
        match = inFile;
    if (match)
        Result() = CSymbol(match, -1, -1);
    Result().SetUserData(1);
    return OP_RESULT_OK;
}
