// Tokenizer, rewriting, postfix conversion and trees of the expression language.
#include "expression/ExpressionParser.h"

#include <gtest/gtest.h>

namespace {

// Runs expression texts through the parser's stages and compares what each one yields. Parse
// splits a text into tokens, rewrites ambiguous operators and orders the result as postfix;
// BuildTree then turns that postfix list into a tree, which Shape prints for comparison. Failures
// can come from either stage, so one table holds texts that Parse accepts and another those it
// refuses. The remaining tests cover the tokenizer's position handling, the limit on tree depth
// and the lifetime of a copied tree.
QString Join(const QStringList &list)
{
    return list.join(QLatin1Char(','));
}

// The tree as a prefix form: "(op left right)", leaves bare.
QString Shape(const CExpressionNode *node)
{
    // Shows as "?" when a node has a right child but no left one, or when the root itself is null.
    if (!node)
        return QStringLiteral("?");
    // A cast's type is one leaf even when its text has spaces, so "($ char * p)" is "$" with the
    // two leaves "char *" and "p".
    if (!node->Left && !node->Right)
        return node->Text;
    QString s = QLatin1Char('(') + node->Text + QLatin1Char(' ') + Shape(node->Left.get());
    // A unary operator keeps its operand on the left, so "-x" prints as "(' x)" with nothing after
    // it.
    if (node->Right)
        s += QLatin1Char(' ') + Shape(node->Right.get());
    return s + QLatin1Char(')');
}

// The expected postfix is checked against Parse, and the postfix that Parse really returned is
// what goes on to BuildTree.
struct ParseCase {
    const char *name;
    const char *text;
    const char *tokens;   // joined by ","
    const char *postfix;
    const char *tree;     // prefix form; "" when building the tree fails
};
// An operator with two meanings gets a text of its own, chosen by what stands before it. In "a -
// -b" the first minus follows an operand and stays "-", while the second follows an operator and
// becomes "'". A cast turns into the binary operator "$" with the type as left operand, so
// "(short)-1" gives the postfix short,1,',$ and the minus applies before the cast.
const ParseCase kParseCases[] = {
    {"product before sum", "a+b*c", "a,+,b,*,c", "a,b,c,*,+", "(+ a (* b c))"},
    {"product first", "a*b+c", "a,*,b,+,c", "a,b,*,c,+", "(+ (* a b) c)"},
    {"left to right", "a-b-c", "a,-,b,-,c", "a,b,-,c,-", "(- (- a b) c)"},
    {"unary minus", "-x", "',x", "x,'", "(' x)"},
    {"minus of a negation", "a - -b", "a,-,',b", "a,b,',-", "(- a (' b))"},
    {"two unary minus", "- - x", "',',x", "x,','", "(' (' x))"},
    {"dereference", "*p", "`,p", "p,`", "(` p)"},
    {"address-of", "&x", "@,x", "x,@", "(@ x)"},
    {"star after parenthesis stays binary", "(a)*b", "(,a,),*,b", "a,b,*", "(* a b)"},
    {"star after sizeof dereferences", "sizeof *p", "sizeof,`,p", "p,`,sizeof", "(sizeof (` p))"},
    {"member chain", "a.b->c", "a,.,b,->,c", "a,b,.,c,->", "(-> (. a b) c)"},
    {"two subscripts", "a[i][j]", "a,[,i,],[,j,]", "a,i,[],j,[]", "([] ([] a i) j)"},
    {"member before subscript", "a.b[1]", "a,.,b,[,1,]", "a,b,.,1,[]", "([] (. a b) 1)"},
    {"sum inside subscript", "a[i+1]", "a,[,i,+,1,]", "a,i,1,+,[]", "([] a (+ i 1))"},
    {"pointer cast", "(char*)p", "char *,$,p", "char *,p,$", "($ char * p)"},
    {"two casts keep their own types", "(T*)a + (U*)b", "T *,$,a,+,U *,$,b", "T *,a,$,U *,b,$,+",
     "(+ ($ T * a) ($ U * b))"},
    {"array cast", "(int[2])p", "int [ 2 ],$,p", "int [ 2 ],p,$", "($ int [ 2 ] p)"},
    {"subscript in parentheses is no cast", "(a[1])", "(,a,[,1,],)", "a,1,[]", "([] a 1)"},
    {"double pointer cast", "(char**)p", "char * `,$,p", "char * `,p,$", "($ char * ` p)"},
    {"cast of an address", "(char*)&x", "char *,$,@,x", "char *,x,@,$", "($ char * (@ x))"},
    {"cast of a dereference", "(char*)*p", "char *,$,`,p", "char *,p,`,$", "($ char * (` p))"},
    {"cast to a base type", "(int)x", "int,$,x", "int,x,$", "($ int x)"},
    {"cast of a negative number", "(short)-1", "short,$,',1", "short,1,',$", "($ short (' 1))"},
    {"cast of a cast", "(unsigned char)(long long)x", "unsigned char,$,long long,$,x",
     "unsigned char,long long,x,$,$", "($ unsigned char ($ long long x))"},
    {"cast of a product keeps its star unary", "(int)*p", "int,$,`,p", "int,p,`,$", "($ int (` p))"},
    {"a name in parentheses is no type", "(v)-1", "(,v,),-,1", "v,1,-", "(- v 1)"},
    {"sizeof of a type is no cast", "sizeof(int)-1", "sizeof,(,int,),-,1", "int,sizeof,1,-",
     "(- (sizeof int) 1)"},
    {"integer suffixes", "10u+0x10ULL", "10u,+,0x10ULL", "10u,0x10ULL,+", "(+ 10u 0x10ULL)"},
    {"file-scoped name", "main.c::x", "main.c,::,x", "main.c,x,::", "(:: main.c x)"},
    {"two dots are no file name", "a.b.c::x", "a,.,b.c,::,x", "a,b.c,.,x,::", "(:: (. a b.c) x)"},
    {"hex number", "0x1F", "0x1F", "0x1F", "0x1F"},
    {"float number", "1.5", "1.5", "1.5", "1.5"},
    {"exponent", "1e5", "1e5", "1e5", "1e5"},
    {"two-character operator", "a<=b", "a,<=,b", "a,b,<=", "(<= a b)"},
    {"internal text typed", "`p", "`,p", "p,`", "(` p)"},
    {"leftover operand", "a b", "a,b", "a,b", ""},
    {"missing operand", "a +", "a,+", "a,+", ""},
    {"operator alone", "+", "#", "#", ""},
    {"unmatched bracket reaches evaluation", "a[1", "a,[,1", "a,1,[", "([ a 1)"},
    {"empty text", "", "", "", ""},
};

TEST(ExpressionParser, TokensPostfixAndTree)
{
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(c.name);
        QStringList tokens, postfix;
        QString error;
        // ASSERT ends the whole test at the first text that fails to parse, so later rows do not
        // run; the EXPECT checks let the loop go on.
        ASSERT_EQ(EXPR_PARSE_OK, CExpressionParser::Parse(QString::fromUtf8(c.text), tokens, postfix, error)) << qPrintable(error);
        EXPECT_EQ(QString::fromUtf8(c.tokens), Join(tokens));
        EXPECT_EQ(QString::fromUtf8(c.postfix), Join(postfix));
        CExpressionTree root;
        const int rc = CExpressionParser::BuildTree(postfix, root);
        // An empty tree text marks a row that Parse accepts but BuildTree must refuse. For "a b"
        // the postfix a,b leaves two operands with no operator to join them. The root must then
        // stay null.
        if (*c.tree) {
            ASSERT_EQ(EXPR_PARSE_OK, rc);
            EXPECT_EQ(QString::fromUtf8(c.tree), Shape(root.get()));
        } else {
            EXPECT_EQ(EXPR_PARSE_SYNTAX, rc);
            EXPECT_EQ(nullptr, root);
        }
    }
}

struct ErrorCase { const char *name; const char *text; const char *error; };
// Columns count from 1. In "a<==b" the tokenizer takes "<=" first, so the error falls on the
// second "=" at column 4. A bad number is quoted whole and reported where it starts, which is why
// "10uu" names column 1. Unbalanced brackets give a general message without a column.
const ErrorCase kErrorCases[] = {
    {"closing parenthesis alone", "a)", "error converting expression to postfix notation"},
    {"open parenthesis", "(a", "error converting expression to postfix notation"},
    {"closing bracket alone", "a]", "error converting expression to postfix notation"},
    // Characters the language lacks are errors, not a silent end of the text.
    {"conditional operator", "x ? y", "syntax error: unexpected character \"?\" at column 3"},
    {"assignment meant as comparison", "x = 5", "syntax error: unexpected character \"=\" at column 3"},
    {"tab before an operator", "x\t> 5", "syntax error: unexpected character U+0009 at column 2"},
    {"three-character run", "a<==b", "syntax error: unexpected character \"=\" at column 4"},
    {"letter outside ASCII", "x+\xC3\xA9", "syntax error: unexpected character \"\xC3\xA9\" at column 3"},
    {"malformed number", "1xx + 2", "syntax error: invalid number \"1xx\" at column 1"},
    {"suffix twice", "10uu", "syntax error: invalid number \"10uu\" at column 1"},
    {"suffix on a float", "1.5u", "syntax error: invalid number \"1.5u\" at column 1"},
    {"string literal", "\"s\"", "syntax error: unexpected character \"\"\" at column 1"},
};

TEST(ExpressionParser, SyntaxErrorsNameTheirCause)
{
    for (const ErrorCase &c : kErrorCases) {
        SCOPED_TRACE(c.name);
        QStringList tokens, postfix;
        QString error;
        EXPECT_EQ(EXPR_PARSE_SYNTAX, CExpressionParser::Parse(QString::fromUtf8(c.text), tokens, postfix, error));
        EXPECT_EQ(QString::fromUtf8(c.error), error);
        // Only the postfix list is promised to be empty after an error; the token list is not
        // checked.
        EXPECT_TRUE(postfix.isEmpty());
    }
}

TEST(ExpressionParser, NextTokenPositions)
{
    // The position is both input and output, so each call resumes where the last one stopped: "ab"
    // covers indexes 2 and 3, "<<" covers 4 and 5, and "3" is at 6. The end of the text has its
    // own result code, apart from success and syntax error.
    const QString text = QStringLiteral("  ab<<3");
    int pos = -5;  // a negative position counts as 0
    QString token;
    EXPECT_EQ(EXPR_PARSE_OK, CExpressionParser::NextToken(text, pos, token));
    EXPECT_EQ(QStringLiteral("ab"), token);
    EXPECT_EQ(EXPR_PARSE_OK, CExpressionParser::NextToken(text, pos, token));
    EXPECT_EQ(QStringLiteral("<<"), token);
    EXPECT_EQ(EXPR_PARSE_OK, CExpressionParser::NextToken(text, pos, token));
    EXPECT_EQ(QStringLiteral("3"), token);
    EXPECT_EQ(EXPR_PARSE_END, CExpressionParser::NextToken(text, pos, token));

    pos = 0;
    EXPECT_EQ(EXPR_PARSE_SYNTAX, CExpressionParser::NextToken(QStringLiteral("?"), pos, token));
    // A refused character is not consumed, so the position still points at the "?".
    EXPECT_EQ(0, pos);
}

TEST(ExpressionParser, TreeDepthIsBounded)
{
    // Addition groups to the left, so each added term nests the tree one level deeper: three terms
    // give (+ (+ a a) a), which is three levels. Parse must succeed at any length used here, which
    // leaves the refusal to BuildTree.
    auto buildChain = [](int terms) {
        QString text = QStringLiteral("a");
        for (int i = 1; i < terms; ++i)
            text += QStringLiteral("+a");
        QStringList tokens, postfix;
        QString error;
        EXPECT_EQ(EXPR_PARSE_OK, CExpressionParser::Parse(text, tokens, postfix, error));
        CExpressionTree root;
        return CExpressionParser::BuildTree(postfix, root);
    };
    EXPECT_EQ(EXPR_PARSE_OK, buildChain(EXPR_MAX_TREE_DEPTH));
    // A text that would nest deeper than the walkers' stack allows is refused.
    EXPECT_EQ(EXPR_PARSE_SYNTAX, buildChain(EXPR_MAX_TREE_DEPTH + 2));
    EXPECT_EQ(EXPR_PARSE_SYNTAX, buildChain(100000));
}

TEST(ExpressionParser, CopiesShareOneTree)
{
    QStringList tokens, postfix;
    QString error;
    ASSERT_EQ(EXPR_PARSE_OK, CExpressionParser::Parse(QStringLiteral("a.b[2]"), tokens, postfix, error));
    CExpressionTree root;
    ASSERT_EQ(EXPR_PARSE_OK, CExpressionParser::BuildTree(postfix, root));
    CExpressionTree copy = root;
    copy = copy;  // self-assignment keeps the tree
    // Dropping the first owner must not destroy the nodes, since the copy still holds them.
    root.reset();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(QStringLiteral("([] (. a b) 2)"), Shape(copy.get()));
}

} // namespace
