// The operator table of the expression language and its two lookups.
#include "ExpressionOperator.h"

#include <QHash>

namespace {

struct OperatorRow {
    const char16_t *text;
    I32 kind;
    bool binary;
    bool leftToRight;
    I32 precedence;
};

// Row order decides which row a lookup finds first: the postfix "++" and "--"
// come before the prefix ones, so by text only the postfix rows are found.
const OperatorRow kRows[] = {
    {u"++", OP_POSTFIX_INC, false, true, 1},
    {u"--", OP_POSTFIX_DEC, false, true, 1},
    {u"[", OP_LBRACKET, true, true, 1},
    {u"]", OP_RBRACKET, false, false, 1},
    {u"[]", OP_INDEX, true, true, 1},
    {u".", OP_MEMBER, true, true, 1},
    {u"->", OP_MEMBER_PTR, true, true, 1},
    {u"(", OP_LPAREN, false, true, 1},
    {u")", OP_RPAREN, false, true, 1},
    // Binds as the prefix operators do, right to left: "(int)a[1]" casts the
    // element, "(char)(short)x" casts x to short first.
    {u"$", OP_CAST, true, false, 2},
    {u"::", OP_SCOPE, true, true, 1},
    {u"++", OP_PREFIX_INC, false, true, 2},
    {u"--", OP_PREFIX_DEC, false, true, 2},
    {u"~", OP_BIT_NOT, false, false, 2},
    {u"!", OP_NOT, false, false, 2},
    {u"`", OP_DEREF, false, false, 2},
    {u"@", OP_ADDRESS_OF, false, false, 2},
    {u"sizeof", OP_SIZEOF, false, false, 2},
    {u"#", OP_PLUS, false, false, 2},
    {u"'", OP_MINUS, false, false, 2},
    {u"*", OP_MUL, true, true, 3},
    {u"/", OP_DIV, true, true, 3},
    {u"%", OP_MOD, true, true, 3},
    {u"+", OP_ADD, true, true, 4},
    {u"-", OP_SUB, true, true, 4},
    {u"<<", OP_SHL, true, true, 5},
    {u">>", OP_SHR, true, true, 5},
    {u"<", OP_LT, true, true, 6},
    {u"<=", OP_LE, true, true, 6},
    {u">", OP_GT, true, true, 6},
    {u">=", OP_GE, true, true, 6},
    {u"==", OP_EQ, true, true, 7},
    {u"!=", OP_NE, true, true, 7},
    {u"&", OP_BIT_AND, true, true, 8},
    {u"^", OP_BIT_XOR, true, true, 9},
    {u"|", OP_BIT_OR, true, true, 10},
    {u"&&", OP_AND, true, true, 11},
    {u"||", OP_OR, true, true, 12},
};
constexpr int kRowCount = int(sizeof(kRows) / sizeof(kRows[0]));
static_assert(kRowCount == 38, "the language has 38 operator rows");

// Index maps built once, on first use (a thread-safe static): the parser asks
// for every token several times per parse. Only the first row of a key enters.
struct RowIndex {
    QHash<QString, int> byText;
    QHash<I32, int> byKind;
    RowIndex()
    {
        for (int i = 0; i < kRowCount; ++i) {
            const QString text = QString::fromUtf16(kRows[i].text);
            if (!byText.contains(text))
                byText.insert(text, i);
            if (!byKind.contains(kRows[i].kind))
                byKind.insert(kRows[i].kind, i);
        }
    }
};

const RowIndex &Index()
{
    static const RowIndex index;
    return index;
}

CExpressionOperator FromRow(int row)
{
    CExpressionOperator op;
    if (row < 0 || row >= kRowCount)
        return op;
    const OperatorRow &r = kRows[row];
    op.Kind = r.kind;
    op.Binary = r.binary;
    op.LeftToRight = r.leftToRight;
    op.Precedence = r.precedence;
    op.Text = QString::fromUtf16(r.text);
    return op;
}

} // namespace

CExpressionOperator::CExpressionOperator(const CExpressionOperator &other)
    : Kind(other.Kind), Binary(other.Binary), LeftToRight(other.LeftToRight),
      Precedence(other.Precedence), Text(other.Text)
{
}

CExpressionOperator &CExpressionOperator::operator=(const CExpressionOperator &other)
{
    if (this != &other) {
        Kind = other.Kind;
        ReadRanges.clear();
        DataSnapshot = EXPR_DATA_SNAPSHOT();
        Binary = other.Binary;
        LeftToRight = other.LeftToRight;
        Precedence = other.Precedence;
        FailedOperand = 0;
        Text = other.Text;
    }
    return *this;
}

CExpressionOperator CExpressionOperator::FromText(const QString &text)
{
    return FromRow(Index().byText.value(text, -1));
}

CExpressionOperator CExpressionOperator::FromKind(I32 kind)
{
    return FromRow(Index().byKind.value(kind, -1));
}
