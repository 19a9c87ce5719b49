// Tokenizing source and disassembly lines into styled ranges; comments, gaps and brace matching of whole texts.
#include "foundation/Highlight.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The ranges of a line as "style:text" items, e.g. "3:int 5:x 1:// done".
std::string Describe(int language, const QString &line, int *state = nullptr)
{
    HL_RANGES ranges;
    QList<int> styles;
    // Used when the caller passes no state, so such a line is tokenized as if nothing were open
    // before it.
    int local = 0;
    // Fills two parallel lists: styles[k] belongs to ranges[k].
    Highlight::TokenizeLine(language, line, ranges, styles, state ? state : &local);
    QStringList items;
    // The line's text is inserted last, so a percent sign in it is not taken for a placeholder.
    for (int k = 0; k < ranges.size(); ++k)
        items.append(QStringLiteral("%1:%2").arg(styles.at(k)).arg(line.mid(ranges.at(k).start, ranges.at(k).length)));
    return items.join(QLatin1Char(' ')).toStdString();
}

struct LineCase {
    const char *name;
    // Passed to TokenizeLine unchanged. It decides which words are keywords and what opens a
    // comment: a semicolon does so for 3 but not for 1.
    int language;
    // What the previous line left open: 0 for nothing, 1 for a block comment. An unclosed string
    // gives 5 as the outgoing state.
    int stateIn;
    const char *line;
    const char *ranges;  // Describe's form
    int stateOut;
};

// Styles: 1 comment, 2 string, 3 keyword, 4 directive, 5 identifier.
const LineCase kLines[] = {
    {"keyword, identifier and line comment", 1, 0, "int x = 0; // done", "3:int 5:x 1:// done", 0},
    {"unclosed block comment carries state 1", 1, 0, "a /* open", "5:a 1:/* open", 1},
    {"carried comment ends at its first */", 1, 1, "still */ int y", "1:still */ 3:int", 0},
    {"a star shared by /* and */", 1, 0, "/*/ int", "1:/*/ 3:int", 0},
    {"include path right after the directive", 1, 0, "#include<stdio.h>", "4:#include 2:<stdio.h>", 0},
    {"no include path after a blank", 1, 0, "#include <stdio.h>", "4:#include 5:stdio", 0},
    {"long word mid-line is no keyword", 2, 0, "reinterpret_cast<int>(p)", "5:reinterpret_cast 3:int 5:p", 0},
    {"long keyword at the end of the line", 2, 0, "x reinterpret_cast", "5:x 3:reinterpret_cast", 0},
    {"keyword needs a delimiter after it", 1, 0, "int.x", "5:int", 0},
    {"string with an escaped quote", 1, 0, "s = \"a\\\"b\";", "5:s 2:\"a\\\"b\"", 0},
    {"string does not restart on its closing quote", 1, 0, "\"a\"\"b\"", "2:\"a\" 2:\"b\"", 0},
    {"quote after an apostrophe opens no string", 1, 0, "c = '\"';", "5:c", 0},
    {"open string carries state 5", 1, 0, "p(\"abc", "5:p 2:\"abc", 5},
    {"digits start no word", 1, 0, "9int", "", 0},
    {"word at the start of a line", 1, 0, "return", "3:return", 0},
    {"plain text has no keywords", 0, 0, "int x // c", "5:int 5:x 1:// c", 0},
    {"assembler semicolon comment", 3, 0, "mov r0, r1 ; copy", "5:mov 5:r0 5:r1 1:; copy", 0},
    {"semicolon is no comment in C", 1, 0, "a; b", "5:a", 0},
    // A word that ends the text is emitted only as a keyword.
    {"plain word at the end is not emitted", 1, 0, "x = y", "5:x", 0},
    {"unknown directive", 1, 0, "#foo x;", "5:x", 0},
    {"directive at the end of the line", 1, 0, "#endif", "4:#endif", 0},
    {"line comment ends at the newline; newline is no delimiter", 0, 0, "// a\nb c;", "1:// a\n 5:c", 0},
    {"non-ASCII letters start no word", 1, 0, "\u00e4int int", "3:int", 0},
};

} // namespace

TEST(Highlight, TokenizeLine)
{
    for (const LineCase &c : kLines) {
        SCOPED_TRACE(c.name);
        // A copy, because the tokenizer reads the incoming state from it and writes the outgoing
        // state back.
        int state = c.stateIn;
        EXPECT_EQ(std::string(c.ranges), Describe(c.language, QString::fromUtf8(c.line), &state));
        EXPECT_EQ(c.stateOut, state);
    }
}

TEST(Highlight, TokenizeDisassembly)
{
    // The names are state shared by later tokenizer calls. r1 and lr are left out of the list,
    // which is why the rows below expect them as plain words.
    Highlight::SetRegisterNames({QStringLiteral("R0"), QStringLiteral("pc"), QStringLiteral("sp")});
    Highlight::SetMnemonicColumn(0);
    // The field covers columns 0 to 3, enough for the four letters of PUSH and MOVS.
    Highlight::SetMnemonicWidth(4);
    struct Case {
        const char *name;
        const char *line;
        const char *ranges;  // 6 mnemonic, 7 label, 8 immediate, 9 register, 0 plain
    } cases[] = {
        {"load with registers and an immediate", "LDR R0, [PC, #4]", "6:LDR 9:R0 9:PC 8:#4"},
        {"word ending the line is a branch target", "BL   main", "6:BL 7:main"},
        {"label in angle brackets", "B 0x08000100 <loop+0x4>", "6:B 7:<loop+0x4>"},
        {"register names ignore case", "add sp, r0", "6:add 9:sp 9:r0"},
        {"open label at the end", "BL <main", "6:BL 7:<main"},
        {"hex immediate", "MOVS r1, #0x1F", "6:MOVS 0:r1 8:#0x1F"},
        {"register list", "PUSH {r0, lr}", "6:PUSH 9:r0 0:lr"},
        {"word after a plain letter starts nothing", "ab.c d", "6:ab.c 7:d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.ranges), Describe(HL_LANG_DISASSEMBLY, QString::fromUtf8(c.line)));
    }
    // The mnemonic field moves with the column the caller sets.
    Highlight::SetMnemonicColumn(10);
    // LDR starts at column 0, outside the field that now begins at 10, so it turns plain, while R0
    // is still found by its name.
    EXPECT_EQ("0:LDR 9:R0", Describe(HL_LANG_DISASSEMBLY, QStringLiteral("LDR R0")));
    // Column and names are put back so that later tests do not inherit them.
    Highlight::SetMnemonicColumn(0);
    Highlight::SetRegisterNames({});
}

TEST(Highlight, FillGapsCoversEveryCharacter)
{
    const QString line = QStringLiteral("  int x = 0; // done");
    HL_RANGES ranges;
    QList<int> styles;
    int state = 0;
    // Leaves the blanks, the equals sign, the number and the semicolon without a range; these are
    // the gaps to be filled.
    Highlight::TokenizeLine(HL_LANG_C, line, ranges, styles, &state);
    Highlight::FillGaps(ranges, styles, int(line.size()));
    ASSERT_EQ(ranges.size(), styles.size());
    // Where the next range has to begin. Requiring equality rules out both gaps and overlaps, and
    // the check after the loop makes sure that the last range reaches the end of the line.
    int next = 0;
    for (const HL_RANGE &r : ranges) {
        EXPECT_EQ(next, r.start);
        EXPECT_GT(r.length, 0);
        next = r.start + r.length;
    }
    EXPECT_EQ(int(line.size()), next);
    // The line starts with two blanks, so a plain range has to be inserted before the first token.
    EXPECT_EQ(HL_PLAIN, styles.first());

    ranges.clear();
    styles.clear();
    // Without any token, the whole length becomes one range.
    Highlight::FillGaps(ranges, styles, 5);
    ASSERT_EQ(1, ranges.size());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((HL_RANGE {0, 5}), ranges.first());
}

TEST(Highlight, WordLists)
{
    // The exact counts make any added or removed word fail here, so the number has to change
    // together with the list.
    EXPECT_EQ(91, Highlight::GetKeywords().size());
    EXPECT_EQ(13, Highlight::GetDirectives().size());
    EXPECT_TRUE(Highlight::GetKeywords().contains(QStringLiteral("null")));
    EXPECT_FALSE(Highlight::GetKeywords().contains(QStringLiteral("concept")));
    // Looping over a std::string leaves out the terminating NUL, which a loop over the bare
    // literal would include.
    for (char c : std::string("\t ()*,:;<>[]{}"))
        EXPECT_TRUE(Highlight::IsDelimiter(QChar(c))) << c;
    // The newline and the dot are not delimiters, which is why "int.x" in the line table does not
    // give a keyword.
    for (char c : std::string("\na_.#"))
        EXPECT_FALSE(Highlight::IsDelimiter(QChar(c))) << c;
}

TEST(Highlight, CommentRangesAndErasure)
{
    // The quote inside the character literal must not open a string, or the last comment would be
    // swallowed by it.
    QString text = QStringLiteral("int a; /* one\r\ntwo */ int b; // three\nint c = '\"'; // four");
    HL_RANGES ranges;
    Highlight::GetCommentRanges(text, ranges);
    ASSERT_EQ(3, ranges.size());
    EXPECT_EQ(QStringLiteral("/* one\r\ntwo */"), text.mid(ranges[0].start, ranges[0].length));
    // A line comment's range includes its newline; the last comment has none and stops at the end
    // of the text.
    EXPECT_EQ(QStringLiteral("// three\n"), text.mid(ranges[1].start, ranges[1].length));
    EXPECT_EQ(QStringLiteral("// four"), text.mid(ranges[2].start, ranges[2].length));

    // Every comment character except the line breaks is replaced one for one, so offsets and line
    // numbers in the text stay valid.
    Highlight::EraseComments(text, QLatin1Char(' '));
    const QString expected = QStringLiteral("int a; ") + QString(6, u' ') + QStringLiteral("\r\n") + QString(6, u' ')
        + QStringLiteral(" int b; ") + QString(8, u' ') + QStringLiteral("\nint c = '\"'; ") + QString(7, u' ');
    EXPECT_EQ(expected, text);
}

TEST(Highlight, FindMatchingBrace)
{
    struct Case {
        const char *name;
        const char *text;
        // Index just after the opening brace, so the search begins one level deep. In "a{b{c}d}e"
        // from 2, the brace at 3 goes one deeper, the one at 5 returns, and the one at 7 is the
        // match.
        int start;
        // Index of the matching closing brace, or -1 when there is none or the start lies outside
        // the text.
        int result;
    } cases[] = {
        {"nested blocks", "a{b{c}d}e", 2, 7},
        {"start at the end of the text", "a{b{c}d}e", 9, -1},
        {"negative start", "a{b}", -1, -1},
        {"no closing brace", "a{b{c}", 2, -1},
        // A brace in a comment, a string or a character literal of a project
        // script must not end the function body early.
        {"brace in a line comment", "{ x(); // }\n}", 1, 12},
        {"brace in a block comment", "{ /* } */ }", 1, 10},
        {"brace in a string", "{ Log(\"}\"); }", 1, 12},
        {"brace in a character literal", "{ c = '}'; }", 1, 11},
        {"open brace in a string", "{ Log(\"{\"); } tail", 1, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, Highlight::FindMatchingBrace(QString::fromUtf8(c.text), c.start));
    }
}
