// The value operators: sign, complement and not, arithmetic, bitwise and
// shifts, comparisons and logic, sizeof.
#include "ExpressionOperator.h"

#include "OperatorEval_p.h"
#include "Symbol.h"

#include "foundation/BaseTypes.h"
#include "foundation/Format.h"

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

// Whether C computes with an integer operand in 64 bits: a variable or member
// of more than 4 bytes, or a computed value or number that holds 64 bits
// (made from such an operand, or too large for 32 bits, which gives a C
// literal a 64-bit type).
bool Is64BitOperand(const CSymbol &s, I64 value)
{
    const bool computed = s.Handle == 0 && s.Location.kind == SYM_LOC_CONST;
    if (!computed)
        return s.ByteSize > 4;
    return s.Computed64 || value < std::numeric_limits<I32>::min() ||
           value > static_cast<I64>(std::numeric_limits<U32>::max());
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
    const int code = Kind == OP_MINUS || s.GetTypeDecl().IsSigned() ? BASE_TYPE_LONGLONG : BASE_TYPE_ULONGLONG;
    Result() = MakeValueSymbol(name, code, x);
    Result().Computed64 = Is64BitOperand(s, v.i);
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
        Result() = MakeValueSymbol(name, BASE_TYPE_ULONGLONG, ~static_cast<U64>(v.i));
        Result().Computed64 = Is64BitOperand(s, v.i);
        return OP_RESULT_OK;
    }
    const bool zero = v.isInt ? v.i == 0 : v.f == 0.0;
    Result() = MakeValueSymbol(name, BASE_TYPE_LONGLONG, zero ? 1 : 0);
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
        const U64 x = static_cast<U64>(a.i);
        const U64 y = static_cast<U64>(b.i);
        U64 v = 0;
        switch (Kind) {
        case OP_ADD: v = x + y; break;
        case OP_SUB: v = x - y; break;
        case OP_MUL: v = x * y; break;
        case OP_DIV: v = static_cast<U64>(Divide(a.i, b.i, false)); break;
        default: v = static_cast<U64>(Divide(a.i, b.i, true)); break;
        }
        const bool isSigned = l.GetTypeDecl().IsSigned() || r.GetTypeDecl().IsSigned();
        Result() = MakeValueSymbol(name, isSigned ? BASE_TYPE_LONGLONG : BASE_TYPE_ULONGLONG, v);
        Result().Computed64 = Is64BitOperand(l, a.i) || Is64BitOperand(r, b.i);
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
    // C computes a shift in its left operand's width and the other operators
    // in the wider operand's. Operands of 32 bits or less give the low 32 bits
    // sign-extended; 64-bit operands all 64 bits, an unsigned one shifted
    // right without its sign.
    const bool shift = Kind == OP_SHL || Kind == OP_SHR;
    const bool wide = Is64BitOperand(l, a) || (!shift && Is64BitOperand(r, b));
    if (shift && static_cast<U64>(b) > (wide ? 63u : 31u)) {
        FailedOperand = 1;
        return OP_RESULT_BAD_VALUE;
    }
    const bool leftSigned = l.GetTypeDecl().IsSigned();
    I64 v = 0;
    switch (Kind) {
    case OP_BIT_AND: v = a & b; break;
    case OP_BIT_OR: v = a | b; break;
    case OP_BIT_XOR: v = a ^ b; break;
    case OP_SHL: v = static_cast<I64>(static_cast<U64>(a) << b); break;
    default: v = wide && !leftSigned ? static_cast<I64>(static_cast<U64>(a) >> b) : a >> b; break;
    }
    if (!wide)
        v = static_cast<I64>(static_cast<I32>(static_cast<U32>(v)));
    const QString name = l.GetExpression() + Text + r.GetExpression();
    const int code = leftSigned ? BASE_TYPE_LONGLONG : BASE_TYPE_ULONGLONG;
    Result() = MakeValueSymbol(name, code, static_cast<U64>(v));
    Result().Computed64 = wide;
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
    } else {
        const double L = static_cast<double>(a.i) + a.f;
        const double R = static_cast<double>(b.i) + b.f;
        switch (Kind) {
        case OP_EQ: v = L == R; break;
        case OP_NE: v = !(L == R); break;
        case OP_LT: v = L < R; break;
        case OP_GT: v = L > R; break;
        case OP_LE: v = L <= R; break;
        default: v = L >= R; break;
        }
    }
    const QString name = l.GetExpression() + Text + r.GetExpression();
    Result() = MakeValueSymbol(name, BASE_TYPE_LONGLONG, v ? 1 : 0);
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
    const QString name = QStringLiteral("sizeof") + Util::Parenthesize(s.GetExpression());
    Result() = MakeValueSymbol(name, BASE_TYPE_UINT, size, 4);
    return OP_RESULT_OK;
}
