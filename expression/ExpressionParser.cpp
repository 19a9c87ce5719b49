// Tokenizer, token rewriting, postfix conversion and tree building of the
// expression language.
#include "ExpressionParser.h"

#include "ExpressionOperator.h"

#include "foundation/Parse.h"

#include <QSet>

#include <vector>

namespace {

// Turns the text of an expression into a tree in stages, with plain string lists passed between
// them. Tokenize cuts the text with NextToken, then rewrites the list in place so that unary
// signs, casts and file-name scopes get texts of their own. ToPostfix orders that list by the
// precedences of the operator table, and BuildTree makes nodes from the result. Parse stops at the
// postfix list, so its caller runs BuildTree separately. Nothing is kept between calls except
// constant lookup tables.
bool IsOperatorText(const QString &text)
{
    return !text.isEmpty() && CExpressionOperator::FromText(text).Kind != OP_NONE;
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Characters of a number run: hexadecimal digits, "x", the point and the
// comma ("e" of an exponent is a hexadecimal digit), and the letters of an
// integer suffix.
bool IsNumberRunChar(QChar c)
{
    return IsAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || c == QLatin1Char('x')
           || c == QLatin1Char('X') || c == QLatin1Char('.') || c == QLatin1Char(',')
           || c == QLatin1Char('u') || c == QLatin1Char('U') || c == QLatin1Char('l') || c == QLatin1Char('L');
}

bool IsPrefixUnary(const CExpressionOperator &op)
{
    return !op.Binary && op.Precedence == 2;
}

// An index outside the list gives an empty string, which IsOperatorText never takes for an
// operator. The passes can therefore look ahead or behind without bounds checks of their own.
QString At(const QStringList &list, qsizetype i)
{
    return i >= 0 && i < list.size() ? list.at(i) : QString();
}

// Names the character for a message: printable ones quoted, others by code.
QString DescribeChar(QChar c)
{
    if (c.isPrint() && c != QLatin1Char(' '))
        return QStringLiteral("\"%1\"").arg(c);
    // Padded to at least four digits: a tab is shown as U+0009.
    return QStringLiteral("U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// A run of words that names a type without declarators: C's base type words
// and qualifiers ("unsigned char", "const long long"), a tag ("struct s"), or
// one word the program knows as a type and not as a variable.
bool IsScalarTypeRun(const QStringList &words, const CExpressionParser::IsTypeNameFn &isTypeName)
{
    static const QSet<QString> kBase = {
        QStringLiteral("signed"), QStringLiteral("unsigned"), QStringLiteral("char"),  QStringLiteral("short"),
        QStringLiteral("int"),    QStringLiteral("long"),     QStringLiteral("float"), QStringLiteral("double"),
        QStringLiteral("_Bool"),  QStringLiteral("bool"),
    };
    static const QSet<QString> kQualifiers = {QStringLiteral("const"), QStringLiteral("volatile")};
    static const QSet<QString> kTags = {QStringLiteral("struct"), QStringLiteral("union"), QStringLiteral("enum")};
    if (words.size() == 2 && kTags.contains(words.first()))
        return true;
    bool base = false;
    // One word that is neither base type nor qualifier decides at once: it must be the whole run
    // and accepted by isTypeName, so "unsigned foo" is no type. Qualifiers alone leave `base`
    // false.
    for (const QString &w : words) {
        if (kBase.contains(w))
            base = true;
        else if (!kQualifiers.contains(w))
            return words.size() == 1 && isTypeName && isTypeName(w);
    }
    return base;
}

} // namespace

// The index of the "(" that opens a cast to a type without declarators whose
// ")" is the token after `i`; -1 when there is none. The cast needs an operand
// after it: "sizeof(int)" and "(int)" alone are no casts.
qsizetype CExpressionParser::ScalarCastStart(const QStringList &tokens, qsizetype i, const IsTypeNameFn &isTypeName)
{
    if (At(tokens, i + 1) != QLatin1String(")"))
        return -1;
    const QString next = At(tokens, i + 2);
    static const QSet<QString> kOperandStarts = {
        QStringLiteral("("), QStringLiteral("*"), QStringLiteral("&"), QStringLiteral("-"),
        QStringLiteral("+"), QStringLiteral("~"), QStringLiteral("!"),
    };
    // What follows must be able to begin an operand, so "(n)/2" stays a division. The raw sign
    // texts are the right ones to test, since ResolveAmbiguousOperators leaves a sign behind ")"
    // unchanged.
    if (next.isEmpty() || (IsOperatorText(next) && !kOperandStarts.contains(next)))
        return -1;
    qsizetype d = i;
    QStringList words;
    // Walks back to the token before the first word. For "(", "unsigned", "char", ")", "x" with
    // `i` = 2, it collects the two words in reading order and stops with `d` = 0.
    while (d >= 0 && Util::IsIdentifierText(tokens.at(d)))
        words.prepend(tokens.at(d--));
    // The "sizeof" test is needed because "sizeof(int)*2" passes the operand test above: its "*"
    // would otherwise be read as a dereference under a cast.
    if (d < 0 || words.isEmpty() || tokens.at(d) != QLatin1String("(") || At(tokens, d - 1) == QLatin1String("sizeof"))
        return -1;
    return IsScalarTypeRun(words, isTypeName) ? d : -1;
}

QString CExpressionParser::IntegerSuffix(const QString &number)
{
    qsizetype n = 0;
    // Counts at most three suffix letters from the end: "10ULL" gives 3 and "ull", while "10uu"
    // gives 2 and "uu", which the set below does not hold.
    while (n < number.size() && n < 3 && QStringLiteral("uUlL").contains(number.at(number.size() - 1 - n)))
        ++n;
    const QString suffix = number.right(n).toLower();
    static const QSet<QString> kSuffixes = {QStringLiteral("u"),  QStringLiteral("l"),   QStringLiteral("ul"),
                                            QStringLiteral("lu"), QStringLiteral("ll"),  QStringLiteral("ull"),
                                            QStringLiteral("llu")};
    // At least one character must be left before the suffix, so "ul" alone has none.
    return n < number.size() && kSuffixes.contains(suffix) ? suffix : QString();
}

int CExpressionParser::NextToken(const QString &text, int &pos, QString &token)
{
    token.clear();
    if (pos < 0)
        pos = 0;
    const int n = int(text.size());
    while (pos < n && text.at(pos) == QLatin1Char(' '))  // only the space is a blank
        ++pos;
    if (pos >= n)
        return EXPR_PARSE_END;

    const QChar c = text.at(pos);
    // isNumber accepts number characters of other scripts too, while the run below takes ASCII
    // only. That is how a run can come out empty.
    if (c.isNumber()) {
        int end = pos;
        // The run is greedy and judged only as a whole: from "12ab+1" it takes "12ab", not "12"
        // followed by a name.
        while (end < n && IsNumberRunChar(text.at(end)))
            ++end;
        if (end == pos)  // a digit outside ASCII
            return EXPR_PARSE_SYNTAX;
        token = text.mid(pos, end - pos);
        // Token and position are set before the number is checked. On a syntax error Tokenize
        // tells the two cases apart by the token: filled for a bad number, empty for a character
        // that begins no token.
        pos = end;
        const QString suffix = IntegerSuffix(token);
        // The token keeps its suffix; only the part before it has to pass as an integer.
        if (!suffix.isEmpty())
            return Util::IsIntNumber(token.chopped(suffix.size())) ? EXPR_PARSE_OK : EXPR_PARSE_SYNTAX;
        return Util::IsNumber(token) ? EXPR_PARSE_OK : EXPR_PARSE_SYNTAX;
    }
    if (!IsAsciiLetter(c) && c != QLatin1Char('_') && !IsAsciiDigit(c)) {
        // Two-character operators win: "<=" is one token, "**" two.
        const QString two = text.mid(pos, 2);
        // At the last character `two` holds a single one, which is left to the test below.
        if (two.size() == 2 && IsOperatorText(two)) {
            token = two;
            pos += 2;
            return EXPR_PARSE_OK;
        }
        if (IsOperatorText(QString(c))) {
            token = QString(c);
            pos += 1;
            return EXPR_PARSE_OK;
        }
        return EXPR_PARSE_SYNTAX;
    }
    int end = pos;
    while (end < n && (IsAsciiLetter(text.at(end)) || IsAsciiDigit(text.at(end)) || text.at(end) == QLatin1Char('_')))
        ++end;
    token = text.mid(pos, end - pos);
    pos = end;
    return EXPR_PARSE_OK;
}

int CExpressionParser::Tokenize(const QString &text, QStringList &tokens, QString &errorText,
                                const IsTypeNameFn &isTypeName)
{
    tokens.clear();
    int rc = EXPR_PARSE_OK;
    int pos = 0;
    QString token;
    for (;;) {
        const int start = pos;
        const int r = NextToken(text, pos, token);
        if (r == EXPR_PARSE_END)
            break;
        if (r != EXPR_PARSE_OK) {
            // A character the language does not know is an error, never a
            // silent end of the text: "x = 5" must not evaluate as "x".
            if (!token.isEmpty()) {
                // `pos` is already behind the bad run, so its length is taken off again: a run of
                // 3 characters ending at `pos` 5 starts at column 3, counted from 1.
                errorText = QStringLiteral("syntax error: invalid number \"%1\" at column %2")
                                .arg(token).arg(pos - int(token.size()) + 1);
            } else {
                // `start` lies before the blanks that NextToken skipped, so they are skipped
                // again. With "a  é" it is 1, the loop stops at 3 and the message says column 4.
                int at = start;
                while (at < text.size() && text.at(at) == QLatin1Char(' '))
                    ++at;
                errorText = QStringLiteral("syntax error: unexpected character %1 at column %2")
                                .arg(DescribeChar(text.at(at))).arg(at + 1);
            }
            rc = EXPR_PARSE_SYNTAX;
            break;
        }
        tokens.append(token);
    }
    // The passes run after a failed token too, so the tokens before it still come out rewritten
    // while `rc` keeps the error.
    ResolveAmbiguousOperators(tokens);
    ResolveCasts(tokens, isTypeName);
    ResolveFileScopes(tokens);
    return rc;
}

int CExpressionParser::Parse(const QString &text, QStringList &tokens, QStringList &postfix, QString &errorText,
                             const IsTypeNameFn &isTypeName)
{
    tokens.clear();
    postfix.clear();
    const int rc = Tokenize(text, tokens, errorText, isTypeName);
    if (rc != EXPR_PARSE_OK)
        return rc;
    if (ToPostfix(tokens, postfix) != EXPR_PARSE_OK) {
        // Drops the part already converted, so that `postfix` is empty after every failure.
        // `tokens` stays filled.
        postfix.clear();
        errorText = QStringLiteral("error converting expression to postfix notation");
        return EXPR_PARSE_SYNTAX;
    }
    return EXPR_PARSE_OK;
}

int CExpressionParser::ResolveAmbiguousOperators(QStringList &tokens)
{
    static const struct { QString from, to; } kUnary[] = {
        {QStringLiteral("*"), QString(EXPR_DEREF_MARK)},
        {QStringLiteral("&"), QStringLiteral("@")},
        {QStringLiteral("+"), QStringLiteral("#")},
        {QStringLiteral("-"), QStringLiteral("'")},
    };
    // Goes left to right and sees its own changes: in "**p" the second "*" is judged by the mark
    // that replaced the first, so the marks must be in the operator table themselves.
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString prev = At(tokens, i - 1);
        // These two are operator texts but end a complete operand, so the sign after them is
        // binary, as in "(a)-1" and "a[0]*2".
        if (prev == QLatin1String(")") || prev == QLatin1String("]"))
            continue;
        if (i != 0 && !IsOperatorText(prev))
            continue;
        for (const auto &u : kUnary) {
            if (tokens[i] == u.from) {
                tokens[i] = u.to;
                break;
            }
        }
    }
    return 0;
}

bool CExpressionParser::IsCastEnd(const QString &before, const QString &at, const QString &next)
{
    if (at != QLatin1String(")"))
        return false;
    // "**)" reaches here as "*" followed by the dereference mark: a unary
    // "*" cannot stand before ")" in an expression, so it closes a cast too.
    if (before == QLatin1String("*") || before == QString(EXPR_DEREF_MARK))
        return true;
    // After "]" the parentheses may merely group, as in "(a[0])+1". Only a following name or
    // number makes it a cast, as in "(char[4])p".
    return before == QLatin1String("]") && !next.isEmpty() && !IsOperatorText(next);
}

int CExpressionParser::ResolveCasts(QStringList &tokens, const IsTypeNameFn &isTypeName)
{
    bool rewritten = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // `i` stands on the last token before the ")". The scalar form is tried first; the pointer
        // and array forms then look back for the nearest "(".
        qsizetype d = ScalarCastStart(tokens, i, isTypeName);
        if (d < 0) {
            if (!IsCastEnd(At(tokens, i), At(tokens, i + 1), At(tokens, i + 2)))
                continue;
            d = i;
            while (d >= 0 && tokens.at(d) != QLatin1String("("))
                --d;
        }
        if (d < 0) {
            if (i > 0) {
                tokens[i - 1] += QLatin1Char('*');
                tokens.removeAt(i);
            }
            continue;
        }
        // For "(", "char", "*", ")", "p", `d` is 0 and `i` is 2. Once the "(" is gone, `i - d` = 2
        // tokens are taken from the same index, because the rest moves up each time. The list ends
        // as "char *", "$", "p".
        tokens.removeAt(d);
        QString type;
        for (qsizetype k = 0; k < i - d; ++k)
            type += tokens.takeAt(d) + QLatin1Char(' ');
        tokens.removeAt(d);  // the ")"
        tokens.insert(d, QStringLiteral("$"));
        tokens.insert(d, type.trimmed());
        // Continues right behind the "$", so a cast that is itself the operand, as in
        // "(int)(char)x", is rewritten in the same pass.
        i = d + 1;
        rewritten = true;
    }
    // The operand of a cast now follows the operator "$": a "*", "&", "+" or
    // "-" there is unary, as in (char*)&x. The first pass saw ")" before it.
    if (rewritten)
        ResolveAmbiguousOperators(tokens);
    return 0;
}

bool CExpressionParser::IsFileScopeStart(const QString &, const QString &t1, const QString &, const QString &t3)
{
    return t1 == QLatin1String(".") && t3 == QLatin1String("::");
}

int CExpressionParser::ResolveFileScopes(QStringList &tokens)
{
    for (qsizetype i = 0; i + 3 < tokens.size(); ++i) {
        if (!IsFileScopeStart(tokens.at(i), tokens.at(i + 1), tokens.at(i + 2), tokens.at(i + 3)))
            continue;
        // "main", ".", "c", "::" becomes "main.c", "::". Left apart, the "." would reach ToPostfix
        // as an operator.
        tokens[i] = tokens.at(i) + tokens.at(i + 1) + tokens.at(i + 2);
        tokens.remove(i + 1, 2);
    }
    return 0;
}

int CExpressionParser::ToPostfix(const QStringList &tokens, QStringList &postfix)
{
    postfix.clear();
    std::vector<CExpressionOperator> stack;
    auto topText = [&stack]() { return stack.empty() ? QString() : stack.back().Text; };
    for (const QString &t : tokens) {
        const CExpressionOperator r = CExpressionOperator::FromText(t);
        if (r.Kind == OP_NONE) {
            postfix.append(t);
        } else if (r.Kind == OP_LPAREN) {
            stack.push_back(r);
        } else if (r.Kind == OP_RPAREN || r.Kind == OP_RBRACKET) {
            const QString open = r.Kind == OP_RPAREN ? QStringLiteral("(") : QStringLiteral("[");
            // Emits what was held back inside the parentheses or brackets; the opener itself is
            // dropped. For "a[i]" the index operator follows both operands: a, i, index.
            while (!stack.empty() && topText() != open) {
                postfix.append(topText());
                stack.pop_back();
            }
            if (stack.empty())
                return EXPR_PARSE_SYNTAX;
            stack.pop_back();
            if (r.Kind == OP_RBRACKET)
                postfix.append(EXPR_INDEX_TEXT);
        } else if (IsPrefixUnary(r)) {
            // A prefix operator has no left operand that could be complete:
            // it must not pop the operator before it, or "(char*)&x" would
            // emit the cast "$" before its operand.
            stack.push_back(r);
        } else {
            // A smaller Precedence binds tighter and is emitted first. On a tie only a
            // left-to-right operator pops, so "a-b-c" becomes a b - c -, which is (a-b)-c. An open
            // "(" or "[" stops the popping, since what lies before it must wait for the closer.
            while (!stack.empty() && stack.back().Kind != OP_LPAREN && stack.back().Kind != OP_LBRACKET
                   && (stack.back().Precedence < r.Precedence
                       || (stack.back().Precedence == r.Precedence && r.LeftToRight))) {
                postfix.append(topText());
                stack.pop_back();
            }
            stack.push_back(r);
        }
    }
    while (!stack.empty()) {
        if (stack.back().Kind == OP_LPAREN || stack.back().Kind == OP_RPAREN)
            return EXPR_PARSE_SYNTAX;
        postfix.append(topText());  // an unmatched "[" stays an operator
        stack.pop_back();
    }
    return EXPR_PARSE_OK;
}

int CExpressionParser::BuildTree(const QStringList &postfix, CExpressionTree &root)
{
    root.reset();
    // Carries the height of each finished subtree, so the limit is checked without walking the
    // tree.
    struct Entry {
        std::unique_ptr<CExpressionNode> node;
        int depth;
    };
    std::vector<Entry> stack;
    for (const QString &t : postfix) {
        const CExpressionOperator r = CExpressionOperator::FromText(t);
        auto node = std::make_unique<CExpressionNode>(t);
        int depth = 1;
        if (r.Kind != OP_NONE) {
            const size_t need = r.Binary ? 2 : 1;
            if (stack.size() < need)
                return EXPR_PARSE_SYNTAX;
            // The right operand was pushed last and comes off first; swapping the two would turn
            // "a-b" into "b-a".
            if (r.Binary) {
                Entry right = std::move(stack.back());
                stack.pop_back();
                node->Right = std::move(right.node);
                depth = right.depth + 1;
            }
            Entry left = std::move(stack.back());
            stack.pop_back();
            node->Left = std::move(left.node);
            // A leaf counts 1 and an operator one more than its taller child. A left-leaning sum
            // of n operands has depth n, so 512 operands pass and 513 fail.
            depth = std::max(depth, left.depth + 1);
            if (depth > EXPR_MAX_TREE_DEPTH)
                return EXPR_PARSE_SYNTAX;
        }
        stack.push_back({std::move(node), depth});
    }
    // ToPostfix checks balance only, so "a b" is first refused here with two entries left, and an
    // empty list with none.
    if (stack.size() != 1)
        return EXPR_PARSE_SYNTAX;
    // Set only after every check has passed, which keeps `root` null on all error returns.
    // Subtrees still on the stack then are freed with it.
    root = CExpressionTree(stack.back().node.release());
    return EXPR_PARSE_OK;
}
