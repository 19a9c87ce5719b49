// The value operators: sign, complement and not, arithmetic, bitwise and
// shifts, comparisons and logic, sizeof.
#include "ExpressionOperator.h"
#include "ExpressionParser.h"

#include "OperatorEval_p.h"
#include "Symbol.h"

#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"

#include <cmath>
#include <limits>

namespace {

// An operand as the families take it: an integer (by its own signedness) or a double.
struct Operand {
    bool isInt = true;
    I64 i = 0;
    double f = 0.0;
};

bool TakeOperand(const CSymbol &s, Operand &out)
{
    bool ok = false;
    out.isInt = s.GetTypeDecl().IsInteger();
    if (out.isInt)
        out.i = s.GetValueInt(&ok);
    else
        out.f = s.GetValueDouble(&ok);
    return ok;
}

// C's type of an integer operand after the integer promotions, or of a
// result: 32 bits (int or unsigned int) or 64 bits (long long or unsigned
// long long). long is 32 bits on these targets.
struct IntType {
    bool wide = false;
    bool isSigned = true;
};

// A number as written: C gives a decimal one the first of int and long long
// that holds it, a hexadecimal or octal one the first of int, unsigned int,
// long long and unsigned long long; a "u" suffix leaves out the signed
// types, an "ll" one the 32-bit types ("l" changes nothing: long is int's
// width on these targets).
IntType LiteralType(const QString &text, I64 value)
{
    const U64 v = static_cast<U64>(value);
    const QString suffix = CExpressionParser::IntegerSuffix(text);
    const QString digits = text.chopped(suffix.size());
    const bool decimal = !(digits.size() > 1 && digits.startsWith(QLatin1Char('0')));
    const bool isUnsigned = suffix.contains(QLatin1Char('u'));
    const bool wide = suffix.contains(QLatin1String("ll"));
    if (!wide && !isUnsigned && v <= static_cast<U64>(std::numeric_limits<I32>::max()))
        return {false, true};
    if (!wide && (isUnsigned || !decimal) && v <= std::numeric_limits<U32>::max())
        return {false, false};
    return {true, !isUnsigned && (decimal || v <= static_cast<U64>(std::numeric_limits<I64>::max()))};
}

// Whether the operand is an integer number as written (the evaluator keeps
// such a number in 64 bits; its C type comes from its text).
bool IsIntLiteral(const CSymbol &s)
{
    const bool computed = s.Handle == 0 && s.Location.kind == SYM_LOC_CONST;
    const QString suffix = CExpressionParser::IntegerSuffix(s.GetName());
    return computed && Util::IsIntNumber(s.GetName().chopped(suffix.size()));
}

IntType PromotedType(const CSymbol &s, I64 value)
{
    if (IsIntLiteral(s))
        return LiteralType(s.GetName(), value);
    // Anything narrower than int (char, short, bool, small enumerations and
    // bit fields of such types) becomes int.
    if (s.ByteSize < 4)
        return {false, true};
    return {s.ByteSize > 4, s.GetTypeDecl().IsSigned()};
}

// The usual arithmetic conversions of two integer types: the wider width;
// unsigned when the operand of that width is unsigned (a 64-bit signed
// operand holds every unsigned 32-bit value).
IntType CommonType(IntType a, IntType b)
{
    if (a.wide != b.wide)
        return a.wide ? a : b;
    return {a.wide, a.isSigned && b.isSigned};
}

// The value cut to the type's width and extended back to 64 bits by its signedness.
U64 InType(U64 v, IntType t)
{
    if (t.wide)
        return v;
    return t.isSigned ? static_cast<U64>(static_cast<I64>(static_cast<I32>(static_cast<U32>(v)))) : static_cast<U32>(v);
}

int TypeCode(IntType t)
{
    if (t.wide)
        return t.isSigned ? BASE_TYPE_LONGLONG : BASE_TYPE_ULONGLONG;
    return t.isSigned ? BASE_TYPE_INT : BASE_TYPE_UINT;
}

// A result of the type: its value symbol with as many value bytes as the type has.
CSymbol MakeIntSymbol(const QString &name, IntType t, U64 v)
{
    CSymbol r = MakeValueSymbol(name, TypeCode(t), InType(v, t), t.wide ? 8 : 4);
    r.Computed64 = t.wide;
    return r;
}

double AsDouble(const Operand &o)
{
    return o.isInt ? static_cast<double>(o.i) : o.f;
}

// Signed division that never traps: x / 0 is 0 and INT64_MIN / -1 wraps.
I64 Divide(I64 l, I64 r, bool remainder)
{
    if (r == 0)
        return 0;
    if (r == -1)
        return remainder ? 0 : static_cast<I64>(0 - static_cast<U64>(l));
    return remainder ? l % r : l / r;
}

// Division in the type: x / 0 is 0, signed INT_MIN / -1 wraps, unsigned
// operands divide as unsigned numbers of the type's width.
U64 DivideIn(U64 l, U64 r, IntType t, bool remainder)
{
    if (!t.isSigned) {
        const U64 x = t.wide ? l : static_cast<U32>(l);
        const U64 y = t.wide ? r : static_cast<U32>(r);
        if (y == 0)
            return 0;
        return remainder ? x % y : x / y;
    }
    return static_cast<U64>(Divide(static_cast<I64>(InType(l, t)), static_cast<I64>(InType(r, t)), remainder));
}

template <typename T>
int ThreeWay(T x, T y)
{
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Whether the relation of the operator holds for operands ordered as `order` (<0, 0, >0).
bool CompareHolds(I32 kind, int order)
{
    switch (kind) {
    case OP_EQ: return order == 0;
    case OP_NE: return order != 0;
    case OP_LT: return order < 0;
    case OP_GT: return order > 0;
    case OP_LE: return order <= 0;
    default: return order >= 0;
    }
}

I64 TruncToI64(double d)
{
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return static_cast<I64>(d);
}

// Checks the single operand, reads it when it holds no value bytes and takes it.
I32 PrepareUnary(CExpressionOperator &op, I32 kind, Operand &v)
{
    CSymbol &s = CExpressionOperator::LeftOperand();
    if (!op.CheckOperand(kind, s))
        return OP_RESULT_BAD_TYPE;
    if (const I32 c = op.ReadIfMissing(s, 0))
        return c;
    return TakeOperand(s, v) ? OP_RESULT_OK : OP_RESULT_BAD_VALUE;
}

} // namespace

// Checks both operands and reads those that hold no value bytes yet.
I32 CExpressionOperator::PrepareBinary()
{
    if (!CheckLeftOperand(Kind) || !CheckOperand(Kind, RightOperand()))
        return OP_RESULT_BAD_TYPE;
    if (const I32 c = ReadIfMissing(LeftOperand(), 0))
        return c;
    return ReadIfMissing(RightOperand(), 1);
}

I32 CExpressionOperator::EvalSign()
{
    CSymbol &s = LeftOperand();
    Operand v;
    if (const I32 c = PrepareUnary(*this, OP_MINUS, v))
        return c;
    const QString name = Text + s.GetExpression();
    if (!v.isInt) {
        const double x = Kind == OP_MINUS ? -v.f : v.f;
        Result() = MakeDoubleSymbol(name, x);
        return OP_RESULT_OK;
    }
    const U64 x = Kind == OP_MINUS ? 0 - static_cast<U64>(v.i) : static_cast<U64>(v.i);
    Result() = MakeIntSymbol(name, PromotedType(s, v.i), x);
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalNot()
{
    CSymbol &s = LeftOperand();
    Operand v;
    if (const I32 c = PrepareUnary(*this, Kind, v))
        return c;
    const QString name = Text + s.GetExpression();
    if (Kind == OP_BIT_NOT) {
        Result() = MakeIntSymbol(name, PromotedType(s, v.i), ~static_cast<U64>(v.i));
        return OP_RESULT_OK;
    }
    const bool zero = v.isInt ? v.i == 0 : v.f == 0.0;
    Result() = MakeIntSymbol(name, IntType {}, zero ? 1 : 0);
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalArithmetic()
{
    CSymbol &l = LeftOperand();
    CSymbol &r = RightOperand();
    if (const I32 c = PrepareBinary())
        return c;
    Operand a;
    Operand b;
    if (!TakeOperand(l, a) || !TakeOperand(r, b))
        return OP_RESULT_BAD_VALUE;
    const QString name = l.GetExpression() + Text + r.GetExpression();
    if (a.isInt && b.isInt) {
        // C's arithmetic: in the operands' common type, wrapping at its width.
        const IntType t = CommonType(PromotedType(l, a.i), PromotedType(r, b.i));
        const U64 x = static_cast<U64>(a.i);
        const U64 y = static_cast<U64>(b.i);
        U64 v = 0;
        switch (Kind) {
        case OP_ADD: v = x + y; break;
        case OP_SUB: v = x - y; break;
        case OP_MUL: v = x * y; break;
        case OP_DIV: v = DivideIn(x, y, t, false); break;
        default: v = DivideIn(x, y, t, true); break;
        }
        Result() = MakeIntSymbol(name, t, v);
        return OP_RESULT_OK;
    }
    const double x = AsDouble(a);
    const double y = AsDouble(b);
    double v = 0.0;
    switch (Kind) {
    case OP_ADD: v = x + y; break;
    case OP_SUB: v = x - y; break;
    case OP_MUL: v = x * y; break;
    case OP_DIV: v = y == 0.0 ? 0.0 : x / y; break;
    default: {
        if (y == 0.0)
            break;
        const I64 q = TruncToI64(x / y);
        const I64 t = TruncToI64(y);
        v = x - static_cast<double>(static_cast<I64>(static_cast<U64>(q) * static_cast<U64>(t)));
        break;
    }
    }
    Result() = MakeDoubleSymbol(name, v);
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalBitwise()
{
    CSymbol &l = LeftOperand();
    CSymbol &r = RightOperand();
    if (const I32 c = PrepareBinary())
        return c;
    bool okL = false;
    bool okR = false;
    const I64 a = l.GetValueInt(&okL);
    const I64 b = r.GetValueInt(&okR);
    if (!okL || !okR) {
        FailedOperand = okL ? 1 : 0;
        return OP_RESULT_BAD_VALUE;
    }
    // C computes a shift in its promoted left operand's type and the other
    // operators in the operands' common type; a count past the width is refused.
    const bool shift = Kind == OP_SHL || Kind == OP_SHR;
    const IntType left = PromotedType(l, a);
    const IntType t = shift ? left : CommonType(left, PromotedType(r, b));
    if (shift && static_cast<U64>(b) > (t.wide ? 63u : 31u)) {
        FailedOperand = 1;
        return OP_RESULT_BAD_VALUE;
    }
    const U64 x = InType(static_cast<U64>(a), t);
    U64 v = 0;
    switch (Kind) {
    case OP_BIT_AND: v = x & static_cast<U64>(b); break;
    case OP_BIT_OR: v = x | static_cast<U64>(b); break;
    case OP_BIT_XOR: v = x ^ static_cast<U64>(b); break;
    case OP_SHL: v = x << b; break;
    default:
        // A signed operand shifts in its sign; an unsigned one zeros (its
        // value is already zero-extended from its width).
        v = t.isSigned ? static_cast<U64>(static_cast<I64>(x) >> b) : x >> b;
        break;
    }
    const QString name = l.GetExpression() + Text + r.GetExpression();
    Result() = MakeIntSymbol(name, t, v);
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalCompare()
{
    CSymbol &l = LeftOperand();
    CSymbol &r = RightOperand();
    if (const I32 c = PrepareBinary())
        return c;
    const bool both = Kind == OP_AND;
    Operand a {true, both ? 1 : 0, both ? 1.0 : 0.0};
    Operand b = a;
    Operand ta;
    Operand tb;
    if (!TakeOperand(l, ta)) {
        FailedOperand = 0;
        return OP_RESULT_BAD_VALUE;
    }
    if (!TakeOperand(r, tb)) {
        FailedOperand = 1;
        return OP_RESULT_BAD_VALUE;
    }
    if (ta.isInt) a.i = ta.i; else a.f = ta.f;
    if (tb.isInt) b.i = tb.i; else b.f = tb.f;
    const auto nz = [](double x) { return x != 0.0 || std::isnan(x); };
    bool v = false;
    if (Kind == OP_AND) {
        v = a.i != 0 && nz(a.f) && b.i != 0 && nz(b.f);
    } else if (Kind == OP_OR) {
        v = a.i != 0 || nz(a.f) || b.i != 0 || nz(b.f);
    } else if (ta.isInt && tb.isInt) {
        // Integers compare in their common type, as C does: a double would
        // merge 64-bit values past 2^53, and a signed operand meeting an
        // unsigned one of its width compares as unsigned.
        const IntType t = CommonType(PromotedType(l, ta.i), PromotedType(r, tb.i));
        const U64 x = InType(static_cast<U64>(ta.i), t);
        const U64 y = InType(static_cast<U64>(tb.i), t);
        const int order = t.isSigned ? ThreeWay(static_cast<I64>(x), static_cast<I64>(y)) : ThreeWay(x, y);
        v = CompareHolds(Kind, order);
    } else {
        const double L = AsDouble(ta);
        const double R = AsDouble(tb);
        // NaN is unordered: only != holds.
        v = std::isnan(L) || std::isnan(R) ? Kind == OP_NE : CompareHolds(Kind, L < R ? -1 : (L > R ? 1 : 0));
    }
    const QString name = l.GetExpression() + Text + r.GetExpression();
    Result() = MakeIntSymbol(name, IntType {}, v ? 1 : 0);   // int, as in C
    return OP_RESULT_OK;
}

I32 CExpressionOperator::EvalSizeof()
{
    CSymbol &s = LeftOperand();
    if (!CheckOperand(OP_SIZEOF, s))
        return OP_RESULT_BAD_TYPE;
    const CTypeDecl d = s.GetTypeDecl();
    U32 size = d.Code != -1 || d.Identifier.isEmpty() ? d.ByteSize : s.GetSize();
    // A symbol of the debug information knows its size better than its type
    // text does (an array of a typedef'd element).
    if (s.Handle && s.IsArray())
        size = s.GetSize();
    // A number as written has the size of its C type, not of the 64 bits it is kept in.
    if (IsIntLiteral(s)) {
        bool ok = false;
        const I64 value = s.GetValueInt(&ok);
        size = ok && LiteralType(s.GetName(), value).wide ? 8U : 4U;
    }
    const QString name = QStringLiteral("sizeof") + Util::Parenthesize(s.GetExpression());
    Result() = MakeValueSymbol(name, BASE_TYPE_UINT, size, 4);
    return OP_RESULT_OK;
}
