// The operator table of the expression language and its row record.
#pragma once

#include "foundation/AddrRange.h"
#include "foundation/Types.h"

#include <QString>

class CSymbol;
struct ELF_SYM_LOC;
struct ELF_ARRAY_INFO;
typedef U64 ELF_SYM_HANDLE;

// Results of CExpressionOperator::Evaluate and its families.
enum OPERATOR_RESULT : I32 {
    OP_RESULT_OK = 0,
    OP_RESULT_FAILED = -1,         // not evaluable, unnamed operand, bad subscript or cast
    OP_RESULT_BAD_TYPE = -2,       // an operand type the operator does not accept
    OP_RESULT_BAD_VALUE = -3,      // a missing or unusable operand value
    OP_RESULT_BAD_LOCATION = -4,   // an operand location not valid for reading
    OP_RESULT_READ_FAILED = -5,    // an operand value not readable from the target
};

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

    // --- Evaluation (GUI thread only, not reentrant) ---
    // The process-wide operand slots, created empty on first use.
    static CSymbol &LeftOperand();
    static CSymbol &RightOperand();
    static CSymbol &Result();
    // Subscripts applied in a row to one multi-dimensional array.
    static I32 IndexDepth;

    // Evaluates the operator on the operand slots into the result slot.
    I32 Evaluate();
    QString GetErrorText(I32 code) const;
    bool CheckLeftOperand(I32 kind);
    bool CheckOperand(I32 kind, const CSymbol &operand);
    I32 ReadOperandData(CSymbol &operand, I32 which);
    I32 ReadIfMissing(CSymbol &operand, I32 which);
    I32 PrepareBinary();

    I32 EvalSign();
    I32 EvalNot();
    I32 EvalArithmetic();
    I32 EvalBitwise();
    I32 EvalCompare();
    I32 EvalSizeof();
    I32 EvalAddressOf(CSymbol &operand);
    I32 EvalDeref();
    I32 EvalMemberPtr();
    I32 EvalMember();
    I32 EvalIndex();
    I32 EvalIndexElement(U64 index);
    I32 EvalIndexSubArray(U64 index, I32 depth, const ELF_ARRAY_INFO &info);
    I32 EvalPointerAdd();
    I32 EvalPointerDiff();
    I32 EvalCast();
    I32 EvalScalarCast();
    I32 EvalScope();
    I32 GetCastLocation(ELF_SYM_LOC &loc);
    ELF_SYM_HANDLE FindScopeSymbol();
    static QString GetScopeName(ELF_SYM_HANDLE sym);
    // The address of an operand by the operand address rule; -1 none.
    static I64 GetOperandAddress(const CSymbol &operand);

    I32 Kind = OP_NONE;
    QAddrRanges ReadRanges;
    EXPR_DATA_SNAPSHOT DataSnapshot;
    bool Binary = false;
    bool LeftToRight = false;
    I32 Precedence = 0;    // 1 binds tightest, 12 loosest
    I32 FailedOperand = 0; // 0 left, 1 right
    QString Text;
};
