// Tokenizer, token rewriting, postfix conversion and tree building of the
// expression language.
#pragma once

#include "Symbol.h"

#include "foundation/Types.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Result codes of parsing; the evaluator's codes continue below -2.
enum EXPR_PARSE_RESULT : I32 {
    EXPR_PARSE_OK = 0,
    EXPR_PARSE_END = -1,     // NextToken only: the end of the text
    EXPR_PARSE_SYNTAX = -2,  // syntax error
};

// Deepest expression tree BuildTree accepts. The tree is walked and freed
// recursively, so an outsized condition text must not exhaust the stack.
inline constexpr int EXPR_MAX_TREE_DEPTH = 512;

// One node of an expression tree: an operator's table text with its operands
// as children (one operand: left only), or an operand (no children). A node
// owns its children; the root is held through a shared pointer so that copies
// of an expression share one tree. Thread: GUI.
// `Value` is the node's result of the last evaluation, which the evaluator
// fills bottom-up.
struct CExpressionNode {
    QString Text;
    std::unique_ptr<CExpressionNode> Left;
    std::unique_ptr<CExpressionNode> Right;
    CSymbol Value;

    explicit CExpressionNode(const QString &text) : Text(text) {}
};
using CExpressionTree = std::shared_ptr<CExpressionNode>;

// The syntax side of an expression: text -> tokens -> rewritten tokens ->
// postfix list -> tree. Stateless; every function may run in any thread (the
// operator table it reads is constant). The expression object and the type
// descriptor call it.
class CExpressionParser
{
public:
    // Whether a word names a type of the program (a typedef or a tag): the
    // text alone cannot tell the cast "(T)-1" from the difference "(v)-1".
    using IsTypeNameFn = std::function<bool(const QString &word)>;

    // Tokenizes, rewrites and converts the text. Fills `tokens` and `postfix`
    // (cleared first); on failure sets `errorText` and returns
    // EXPR_PARSE_SYNTAX. An empty text gives empty lists and 0.
    static int Parse(const QString &text, QStringList &tokens, QStringList &postfix, QString &errorText,
                     const IsTypeNameFn &isTypeName = {});

    // Tokenizes and rewrites only (the type descriptor's view of a
    // declaration). Returns 0, or EXPR_PARSE_SYNTAX with `errorText` naming
    // the first character that begins no token; `tokens` then holds the
    // rewritten tokens before it.
    static int Tokenize(const QString &text, QStringList &tokens, QString &errorText,
                        const IsTypeNameFn &isTypeName = {});

    // One token from `pos` (read and advanced; negative counts as 0): 0 with
    // a token, EXPR_PARSE_END at the end of the text, EXPR_PARSE_SYNTAX when
    // the character at the position begins no token (the position is left on
    // that character, or behind a run that is no number).
    static int NextToken(const QString &text, int &pos, QString &token);

    // The C integer suffix a number ends in ("u", "l", "ul", "ll", "ull" in
    // either case, u before or after l); empty for none.
    static QString IntegerSuffix(const QString &number);

    // Rewrites unary "*", "&", "+", "-" into their internal texts. Returns 0.
    static int ResolveAmbiguousOperators(QStringList &tokens);
    // Rewrites "(type *) x", "(type [n]) x" and "(type) x" into "type *",
    // "$", x. A type without declarators is C's base type words ("unsigned
    // char"), a tag ("enum e") or a word isTypeName takes. Returns 0.
    static int ResolveCasts(QStringList &tokens, const IsTypeNameFn &isTypeName = {});
    // Joins "name", ".", "ext" before "::" into one file-name token. Returns 0.
    static int ResolveFileScopes(QStringList &tokens);

    static qsizetype ScalarCastStart(const QStringList &tokens, qsizetype i, const IsTypeNameFn &isTypeName);
    // `before` and `at` close a cast; `next` is the token after them.
    static bool IsCastEnd(const QString &before, const QString &at, const QString &next);
    static bool IsFileScopeStart(const QString &t0, const QString &t1, const QString &t2, const QString &t3);

    // Operator-precedence conversion; 0, or EXPR_PARSE_SYNTAX for unbalanced
    // parentheses or brackets.
    static int ToPostfix(const QStringList &tokens, QStringList &postfix);

    // Builds the tree of a postfix list into `root`; 0, or EXPR_PARSE_SYNTAX
    // for missing or leftover operands and for trees deeper than
    // EXPR_MAX_TREE_DEPTH (root then stays null).
    static int BuildTree(const QStringList &postfix, CExpressionTree &root);
};
