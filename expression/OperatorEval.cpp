// Operator evaluation: operand slots, dispatch, operand checks and reads, the
// value operators and their error texts.
#include "ExpressionOperator.h"

#include "OperatorEval_p.h"
#include "Symbol.h"
#include "Symbol_p.h"

#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"

#include <cmath>
#include <cstring>
#include <limits>

// Runs one operator on operands that wait in static slots and leaves the outcome in a third slot.
// Evaluate picks the Eval method by Kind and, for some kinds, by the operand types; the method
// checks its operands, reads values still missing, computes, and stores a symbol built by the Make
// helpers. Operands must be in the slots before Evaluate runs. ReadRanges and FailedOperand are
// filled along the way, and GetErrorText combines the latter with the slots to explain a failure
// code.
I32 CExpressionOperator::IndexDepth = 0;

// The slot is a function-local static, so every operator object shares it and the next operator's
// operands replace its content. A reference kept across evaluations sees the new operand.
CSymbol &CExpressionOperator::LeftOperand()
{
    static CSymbol slot;
    return slot;
}

CSymbol &CExpressionOperator::RightOperand()
{
    static CSymbol slot;
    return slot;
}

CSymbol &CExpressionOperator::Result()
{
    static CSymbol slot;
    return slot;
}

CSymbol MakeValueSymbol(const QString &name, int code, U64 value, int byteCount)
{
    ELF_SYM_LOC loc {};
    loc.kind = SYM_LOC_CONST;
    loc.inner.kind = SYM_LOC_CONST;
    loc.value = value;
    CSymbol s(name, code, loc);
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    // The location keeps all 64 bits while the data may be shorter: an int -1 has
    // 0xFFFFFFFFFFFFFFFF in the location and four FF bytes as data. The cut keeps the low bytes
    // only because the host stores them first.
    s.SetValueData(bytes.left(byteCount));
    return s;
}

CSymbol MakeDoubleSymbol(const QString &name, double value)
{
    const double t = std::trunc(value);
    U64 truncated = 0;
    // Converting a double outside the I64 range is undefined in C++, so the limits stay just
    // inside it. NaN, infinities and larger values leave 0 in the location.
    if (std::isfinite(t) && t >= -9.2e18 && t <= 9.2e18)
        truncated = static_cast<U64>(static_cast<I64>(t));
    CSymbol s = MakeValueSymbol(name, BASE_TYPE_DOUBLE, truncated, 8);
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    // Replaces the integer bytes set by MakeValueSymbol with the double itself: -2.7 has -2 in its
    // location and -2.7 in its data.
    s.SetValueData(bytes);
    return s;
}

I32 CExpressionOperator::Evaluate()
{
    // The ranges describe a single evaluation; ReadOperandData appends to them again for each
    // operand it reads.
    ReadRanges.clear();
    if (Binary)
        FailedOperand = 0;
    I32 r;
    switch (Kind) {
    case OP_PLUS:
    case OP_MINUS:
        r = EvalSign();
        break;
    case OP_ADD:
        r = LeftOperand().GetTypeDecl().IsPointer() || LeftOperand().GetTypeDecl().IsArray() ? EvalPointerAdd()
                                                                                              : EvalArithmetic();
        break;
    case OP_SUB: {
        // A pointer minus an integer steps back by whole elements, as "+"
        // steps forward; two pointers are apart by a number of elements.
        const CTypeDecl left = LeftOperand().GetTypeDecl();
        const CTypeDecl right = RightOperand().GetTypeDecl();
        const bool leftMemory = left.IsPointer() || left.IsArray();
        // The pointer pair has to be tested first. A pointer minus a double matches neither
        // pointer case and goes to EvalArithmetic.
        if (leftMemory && (right.IsPointer() || right.IsArray()))
            r = EvalPointerDiff();
        else if (leftMemory && right.IsInteger())
            r = EvalPointerAdd();
        else
            r = EvalArithmetic();
        break;
    }
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
        r = EvalArithmetic();
        break;
    case OP_BIT_NOT:
    case OP_NOT:
        r = EvalNot();
        break;
    case OP_BIT_AND:
    case OP_BIT_OR:
    case OP_BIT_XOR:
    case OP_SHL:
    case OP_SHR:
        r = EvalBitwise();
        break;
    case OP_AND:
    case OP_OR:
    case OP_EQ:
    case OP_NE:
    case OP_LT:
    case OP_GT:
    case OP_LE:
    case OP_GE:
        r = EvalCompare();
        break;
    case OP_INDEX:
        r = EvalIndex();
        break;
    case OP_ADDRESS_OF:
        r = EvalAddressOf(LeftOperand());
        break;
    case OP_DEREF:
        r = EvalDeref();
        break;
    case OP_MEMBER_PTR:
        r = EvalMemberPtr();
        break;
    case OP_MEMBER:
        r = EvalMember();
        break;
    case OP_CAST:
        r = EvalCast();
        break;
    case OP_SIZEOF:
        r = EvalSizeof();
        break;
    case OP_SCOPE:
        r = EvalScope();
        break;
    // Kinds without a case above, increments and decrements among them, end as a plain failure.
    default:
        r = OP_RESULT_FAILED;
        break;
    }
    // The depth lasts only through a run of index operators, as in a[1][2]; any other operator
    // ends the run, even when its evaluation failed.
    if (Kind != OP_INDEX)
        IndexDepth = 0;
    return r;
}

// --- Operand checks -----------------------------------------------------------------

namespace {

bool IsScalar(const CTypeDecl &d)
{
    return d.IsPointer() || (d.Code != -1 && d.Declarators.isEmpty());
}

bool IsPlain(const CTypeDecl &d)
{
    return d.Code != -1 && d.Declarators.isEmpty();
}

// Declarators are not looked at, so a pointer to a structure passes too; callers that need the
// object itself or one pointer level test them separately.
bool IsAggregate(const CTypeDecl &d)
{
    return d.Code == -1 && !d.Identifier.isEmpty();
}

bool IsPath(const CSymbol &s)
{
    return Util::IsSymbolPath(s.GetName());
}

} // namespace

// FailedOperand is set before any test, so a false result already blames the left operand in
// GetErrorText.
bool CExpressionOperator::CheckLeftOperand(I32 kind)
{
    FailedOperand = 0;
    const CSymbol &s = LeftOperand();
    if (!s.IsNamed())
        return false;
    const CTypeDecl d = s.GetTypeDecl();
    switch (kind) {
    case OP_POSTFIX_INC:
    case OP_POSTFIX_DEC:
    case OP_AND:
    case OP_OR:
    case OP_EQ:
    case OP_NE:
    case OP_LT:
    case OP_GT:
    case OP_LE:
    case OP_GE:
    case OP_SUB:
    // A floating left operand is accepted here, while CheckOperand wants an integer on the right:
    // 5.5 % 2 becomes 5.5 - 2 * 2 = 1.5 in EvalArithmetic.
    case OP_MOD:
        return IsScalar(d);
    case OP_ADD:
        return d.IsPointer() || d.IsArray() || IsPlain(d);
    case OP_MUL:
    case OP_DIV:
        return IsPlain(d);
    case OP_BIT_AND:
    case OP_BIT_OR:
    case OP_BIT_XOR:
    case OP_SHL:
    case OP_SHR:
        return d.IsInteger();
    case OP_INDEX:
        return d.IsPointer() || d.IsArray();
    case OP_MEMBER_PTR:
        // Exactly one declarator means a single pointer level; a pointer to a pointer is refused.
        return IsAggregate(d) && d.IsPointer() && d.Declarators.size() == 1;
    case OP_MEMBER:
        return IsAggregate(d) && d.Declarators.isEmpty();
    case OP_CAST:
        return d.IsPointer() || d.IsArray();
    case OP_SCOPE:
        // A function names a scope as a file, class or namespace does; its
        // type text (the return type and "()") makes it no aggregate, and
        // neither is a scope named by an earlier "::".
        return IsAggregate(d) || s.GetUserData().toInt() == 1 || CExprSymbolDb::Get().IsScopeSym(s.Handle);
    default:
        return false;
    }
}

bool CExpressionOperator::CheckOperand(I32 kind, const CSymbol &s)
{
    // A unary operator's only operand sits in the left slot, hence index 0. The index stays set
    // after a successful check, so EvalBitwise and EvalCompare set it again when a value proves
    // bad.
    FailedOperand = Binary ? 1 : 0;
    if (!s.IsNamed())
        return false;
    const CTypeDecl d = s.GetTypeDecl();
    switch (kind) {
    case OP_PREFIX_INC:
    case OP_PREFIX_DEC:
    case OP_PLUS:
    case OP_MINUS:
    case OP_ADD:
    case OP_SUB:
    case OP_AND:
    case OP_OR:
    case OP_NOT:
    case OP_EQ:
    case OP_NE:
    case OP_LT:
    case OP_GT:
    case OP_LE:
    case OP_GE:
        return IsScalar(d);
    case OP_MUL:
    case OP_DIV:
        return IsPlain(d);
    case OP_MOD:
    case OP_BIT_NOT:
    case OP_BIT_AND:
    case OP_BIT_OR:
    case OP_BIT_XOR:
    case OP_SHL:
    case OP_SHR:
    case OP_INDEX:
        return d.IsInteger();
    case OP_ADDRESS_OF:
    case OP_SIZEOF:
        return true;
    case OP_DEREF:
        return d.IsPointer() || d.IsArray();
    case OP_MEMBER_PTR:
    case OP_MEMBER:
    case OP_SCOPE:
        // The right side is a name to look up, so its text is checked and not its type.
        return IsPath(s);
    case OP_CAST:
        return d.IsInteger() || IsAggregate(d);
    default:
        return false;
    }
}

I64 CExpressionOperator::GetOperandAddress(const CSymbol &s)
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    // A function's address comes from the symbol database, so this test precedes the location.
    // Otherwise -1 says that the operand has no address.
    if (db.IsFuncSym(s.Handle))
        return db.GetSymAddr(s.Handle);
    const ELF_SYM_LOC loc = s.GetLocation();
    return IsAddressableKind(loc.kind) ? static_cast<I64>(loc.address) : -1;
}

I32 CExpressionOperator::ReadOperandData(CSymbol &s, I32 which)
{
    if (!s.IsNamed()) {
        FailedOperand = which;
        return OP_RESULT_FAILED;
    }
    // Nothing is read for a symbol without a location, yet this counts as success; whether a value
    // exists shows only when it is taken.
    if (s.GetLocation().kind == SYM_LOC_NONE)
        return OP_RESULT_OK;
    const I64 a = GetOperandAddress(s);
    const U32 n = s.GetSize();
    // The range is noted before the read, so a failed read leaves it in the list too. Operands
    // without size or address add none.
    if (n != 0 && a >= 0)
        ReadRanges.append(CAddrRange(static_cast<U32>(a), n));
    const int r = s.ReadValue(a, static_cast<I32>(n), DataSnapshot);
    if (r >= 0)
        return OP_RESULT_OK;
    FailedOperand = which;
    if (r == -3)
        return OP_RESULT_BAD_LOCATION;
    if (r == SYM_READ_FAILED)
        return OP_RESULT_READ_FAILED;
    return OP_RESULT_FAILED;
}

// Reads the operand unless it holds value bytes already.
I32 CExpressionOperator::ReadIfMissing(CSymbol &s, I32 which)
{
    // Results of earlier operators carry their bytes, so they are not read again and add no range.
    return s.HasValueData() ? OP_RESULT_OK : ReadOperandData(s, which);
}

QString CExpressionOperator::GetErrorText(I32 code) const
{
    // The text quotes the operand from its slot, so it must be requested before the slots are
    // refilled.
    const CSymbol &s = FailedOperand == 0 ? LeftOperand() : RightOperand();
    const QString side = FailedOperand == 0 ? QStringLiteral("left") : QStringLiteral("right");
    QString why;
    switch (code) {
    case OP_RESULT_BAD_TYPE:
        why = side + QStringLiteral(" operand has invalid type ") + Util::QuoteText(s.GetTypeText());
        break;
    case OP_RESULT_BAD_VALUE:
        why = side + QStringLiteral(" operand has invalid value ") + s.GetValueText(DISPLAY_FORMAT_DEC, true) +
              QLatin1Char(' ') + Util::Parenthesize(s.GetValueText(DISPLAY_FORMAT_HEX, true));
        break;
    case OP_RESULT_BAD_LOCATION:
        why = side + QStringLiteral(" operand has invalid data location");
        break;
    case OP_RESULT_READ_FAILED:
        why = side + QStringLiteral(" operand value could not be read from MCU hardware");
        break;
    default:
        why = QStringLiteral("unknown error");
        break;
    }
    return QStringLiteral("Error evaluating operator ") + Text + QStringLiteral(" : ") + why;
}
