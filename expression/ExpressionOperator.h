// The operator table of the expression language and its row record.
#pragma once

#include "foundation/AddrRange.h"
#include "foundation/Types.h"

#include <QString>

// Operator kinds. Results of evaluation are named after them and scripts see
// them through error texts: never renumber.
enum OPERATOR_KINDS : I32 {
    OP_NONE = 0,
    OP_POSTFIX_INC = 1,
    OP_POSTFIX_DEC = 2,
    OP_PREFIX_INC = 3,
    OP_PREFIX_DEC = 4,
    OP_PLUS = 5,          // unary "+", internal text "#"
    OP_MINUS = 6,         // unary "-", internal text "'"
    OP_ADD = 7,
    OP_SUB = 8,
    OP_MUL = 9,
    OP_DIV = 10,
    OP_MOD = 11,
    OP_BIT_NOT = 12,
    OP_BIT_AND = 13,
    OP_BIT_OR = 14,
    OP_BIT_XOR = 15,
    OP_SHL = 16,
    OP_SHR = 17,
    OP_AND = 18,
    OP_OR = 19,
    OP_NOT = 20,
    OP_EQ = 21,
    OP_NE = 22,
    OP_LT = 23,
    OP_GT = 24,
    OP_LE = 25,
    OP_GE = 26,
    OP_INDEX = 27,        // subscript once its brackets matched, text "[]"
    OP_LBRACKET = 28,
    OP_RBRACKET = 29,
    OP_ADDRESS_OF = 30,   // unary "&", internal text "@"
    OP_DEREF = 31,        // unary "*", internal text: the dereference mark
    OP_MEMBER_PTR = 32,
    OP_MEMBER = 33,
    OP_CAST = 34,         // cast to a pointer or array type, text "$"
    OP_SIZEOF = 35,
    OP_SCOPE = 36,
    OP_LPAREN = 37,
    OP_RPAREN = 38,
};

// Internal operator texts that the parser substitutes for ambiguous C syntax.
// A user may type them as well. The type descriptor takes its declarator
// texts from here, so declarators and operators always agree.
inline constexpr QChar EXPR_DEREF_MARK = QChar(0x60);  // "`"
inline const QString EXPR_INDEX_TEXT = QStringLiteral("[]");

// Target memory a caller has read already and lends to one evaluation: the
// ranges' bytes follow one another in `Data`, which the caller owns.
struct EXPR_DATA_SNAPSHOT {
    QAddrRanges Ranges;
    U32 ByteCount = 0;
    const U8 *Data = nullptr;
};
// The data graph's name of the snapshot.
using EXPR_DATA_BLOCK = EXPR_DATA_SNAPSHOT;

// One row of the operator table, copied out by a lookup; the evaluator then
// uses the copy for the state of one operator evaluation (read ranges,
// snapshot, failed operand). Thread: GUI (the evaluator's); the table itself
// is constant and the lookups may run anywhere.
class CExpressionOperator
{
public:
    CExpressionOperator() = default;
    // A copy takes the row only (kind, flags, precedence, text), never the
    // evaluation state of the source.
    CExpressionOperator(const CExpressionOperator &other);
    CExpressionOperator &operator=(const CExpressionOperator &other);
    ~CExpressionOperator() = default;

    // The first row whose text equals `text` exactly; the default record
    // (kind OP_NONE, precedence 0) when none does.
    static CExpressionOperator FromText(const QString &text);
    // The first row of the kind; the default record for an unknown kind.
    static CExpressionOperator FromKind(I32 kind);

    QString GetText() const { return Text; }

    I32 Kind = OP_NONE;
    QAddrRanges ReadRanges;
    EXPR_DATA_SNAPSHOT DataSnapshot;
    bool Binary = false;
    bool LeftToRight = false;
    I32 Precedence = 0;    // 1 binds tightest, 12 loosest
    I32 FailedOperand = 0; // 0 left, 1 right
    QString Text;
};
