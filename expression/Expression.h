// The expression object: a C-style expression text, parsed once, evaluated in
// the scope of a source location to a symbol value.
#pragma once

#include "ExpressionOperator.h"
#include "ExpressionParser.h"
#include "Symbol.h"

#include "foundation/AddrRange.h"
#include "foundation/SrcLoc.h"

#include <QString>
#include <QStringList>

// Results of CExpression::Evaluate: 0 or more is the number of value bytes.
enum EXPR_EVAL_RESULT : I32 {
    EXPR_EVAL_UNKNOWN = -1,     // "unknown error"
    EXPR_EVAL_SYNTAX = -2,      // "syntax error"
    EXPR_EVAL_FAILED = -3,      // "evaluation error"
    EXPR_EVAL_READOUT = -4,     // "data readout error"
    EXPR_EVAL_BUFFER_SIZE = -5, // "invalid data buffer size"
};

// An expression of the watch, locals and globals windows, the console and
// breakpoint conditions. Copies made after the first evaluation share one
// tree (and so its values); the tree lives while any copy holds it. Thread:
// GUI only (evaluation uses the process-wide operand slots and is not
// reentrant). Owner: the window or command that made it.
class CExpression
{
public:
    explicit CExpression(const QString &text = QString());

    I32 Evaluate(const CSrcLoc &scope = CSrcLoc());
    static CSymbol EvaluateText(const QString &text, const CSrcLoc &scope = CSrcLoc());
    // The source views' form: also hands back the error text.
    static CSymbol EvaluateText(const QString &text, const CSrcLoc &scope, QString *errorText);

    const CSymbol &GetResult() const;
    QString GetDataType() const;
    QString GetText() const { return SourceText; }
    QString GetErrorText() const { return ErrorText; }
    // The data graph's name for lending memory to the next evaluations.
    void SetDataBlock(const EXPR_DATA_BLOCK &block) { DataSnapshot = block; }

    static QString GetFileScopedName(const QString &name, const CSrcLoc &loc);
    static QString GetScopedName(const QString &name, ELF_SYM_HANDLE sym);
    // Lets location texts name a symbol by expression (CSrcLoc::FromExpression):
    // the source location of the symbol the expression evaluates to.
    static void InstallSrcLocService();

    // Scopes: the innermost class, namespace, function, block or compile unit
    // at an address (-1: none) or a source location; 0 when none.
    static ELF_SYM_HANDLE GetScopeAtAddr(I64 addr);
    static ELF_SYM_HANDLE GetScopeAtSrcLoc(const CSrcLoc &loc);
    // How many scope levels lie between a candidate's own scope and `scope`;
    // -1 when unrelated (or no scope).
    static I32 GetScopeDistance(ELF_SYM_HANDLE candidate, ELF_SYM_HANDLE scope);
    // Nearest first, unrelated last; equal distances keep their order.
    static QSymList SortByScopeDistance(const QSymList &list, ELF_SYM_HANDLE scope);
    // Candidates for one name ordered from the scope of `loc` (an invalid
    // location: the selected call frame's program counter).
    static QSymList SortCandidates(const QSymList &list, const CSrcLoc &loc);

    QAddrRanges ReadRanges;
    EXPR_DATA_SNAPSHOT DataSnapshot;
    I32 ErrorCode = 0;

private:
    void SetError(I32 code);
    I32 EvaluateNode(CExpressionNode *node);
    I32 EvaluateOperator(CExpressionNode *node);
    I32 EvaluateLeaf(CExpressionNode *node);
    I32 EvaluateNumber(const QString &text, CSymbol &out);
    I32 EvaluateName(const QString &text, CSymbol &out);
    I32 EvaluateLocalName(const QString &text, CSymbol &out);
    I32 EvaluateTypeName(const QString &text, CSymbol &out);

    CExpressionTree Tree;
    QStringList Tokens;
    QStringList Postfix;
    QString ErrorText;
    QString SourceText;
    CSrcLoc Scope;
    bool IsCpp = false;
    bool InThisRetry = false;
};
