// Operator table lookups by text and by kind.
#include "expression/ExpressionOperator.h"

#include <gtest/gtest.h>

namespace {

// Looks operators up in the operator table in two ways, by text and by kind number. Rows of text
// with the expected kind, arity and precedence drive the first lookup, and a loop over the kinds 1
// to 38 drives the second. The last test fills in the fields an evaluation leaves behind and
// checks that neither copies nor later lookups carry them.
struct TextCase { const char *name; const char *text; I32 kind; bool binary; I32 precedence; };
// A smaller precedence binds tighter: "*" at 3 goes before "-" at 4. Text that is no operator
// gives OP_NONE with precedence 0.
const TextCase kTextCases[] = {
    {"postfix row found before prefix", "++", OP_POSTFIX_INC, false, 1},
    {"binary minus, not unary", "-", OP_SUB, true, 4},
    {"binary star, not deref", "*", OP_MUL, true, 3},
    {"internal unary minus", "'", OP_MINUS, false, 2},
    {"two-character operator", "<=", OP_LE, true, 6},
    {"bar and double bar differ", "|", OP_BIT_OR, true, 10},
    {"logical or loosest", "||", OP_OR, true, 12},
    {"sizeof by word", "sizeof", OP_SIZEOF, false, 2},
    {"sizeof is case-sensitive", "Sizeof", OP_NONE, false, 0},
    {"identifier", "counter", OP_NONE, false, 0},
    {"number", "10", OP_NONE, false, 0},
    {"no conditional operator", "?", OP_NONE, false, 0},
    {"no assignment", "=", OP_NONE, false, 0},
    {"empty", "", OP_NONE, false, 0},
};

TEST(ExpressionOperator, FromText)
{
    for (const TextCase &c : kTextCases) {
        SCOPED_TRACE(c.name);
        const CExpressionOperator op = CExpressionOperator::FromText(QString::fromUtf8(c.text));
        EXPECT_EQ(c.kind, op.Kind);
        EXPECT_EQ(c.binary, op.Binary);
        EXPECT_EQ(c.precedence, op.Precedence);
    }
}

TEST(ExpressionOperator, FromKindReachesPrefixRowsAndDeclaratorTexts)
{
    const CExpressionOperator inc = CExpressionOperator::FromKind(OP_PREFIX_INC);
    EXPECT_EQ(QStringLiteral("++"), inc.Text);
    EXPECT_EQ(2, inc.Precedence);
    // The type descriptor's declarator texts are these rows' texts.
    EXPECT_EQ(QString(EXPR_DEREF_MARK), CExpressionOperator::FromKind(OP_DEREF).Text);
    EXPECT_EQ(EXPR_INDEX_TEXT, CExpressionOperator::FromKind(OP_INDEX).Text);
    // These kinds lie outside 1 to 38, at both ends, and must yield the empty operator.
    for (I32 kind : {0, -1, 39}) {
        SCOPED_TRACE(kind);
        const CExpressionOperator op = CExpressionOperator::FromKind(kind);
        EXPECT_EQ(OP_NONE, op.Kind);
        EXPECT_TRUE(op.Text.isEmpty());
    }
    for (I32 kind = 1; kind <= 38; ++kind)
        EXPECT_EQ(kind, CExpressionOperator::FromKind(kind).Kind) << kind;
}

TEST(ExpressionOperator, CopyCarriesNoEvaluationState)
{
    CExpressionOperator used = CExpressionOperator::FromText(QStringLiteral("->"));
    used.ReadRanges.append(CAddrRange(0x20000000, 4));
    used.FailedOperand = 1;
    static const U8 bytes[4] = {1, 2, 3, 4};
    used.DataSnapshot.Data = bytes;
    used.DataSnapshot.ByteCount = 4;

    // Copy construction and assignment are separate paths, so both are exercised.
    const CExpressionOperator copy(used);
    CExpressionOperator assigned;
    assigned = used;
    // The cast gives both list entries one pointer type, which the braced list needs to compile.
    for (const CExpressionOperator *op : {&copy, static_cast<const CExpressionOperator *>(&assigned)}) {
        EXPECT_EQ(OP_MEMBER_PTR, op->Kind);
        EXPECT_TRUE(op->ReadRanges.isEmpty());
        EXPECT_EQ(nullptr, op->DataSnapshot.Data);
        EXPECT_EQ(0, op->FailedOperand);
    }
    // A fresh lookup must not see the range appended to the earlier result.
    EXPECT_TRUE(CExpressionOperator::FromText(QStringLiteral("->")).ReadRanges.isEmpty());
}

} // namespace
