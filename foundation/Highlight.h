// Source and disassembly lines split into styled ranges; comment ranges and brace matching of whole texts.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A range of a line: start is the character index (UTF-16 unit of the
// QString, so indexes match the caller's text), length in characters.
struct HL_RANGE {
    int start = 0;
    int length = 0;
    bool operator==(const HL_RANGE &o) const { return start == o.start && length == o.length; }
};
typedef QList<HL_RANGE> HL_RANGES;

// Styles of a range. The colours live with the colour table (GetSyntaxColor).
enum HL_STYLE : int {
    HL_PLAIN = 0,
    HL_COMMENT = 1,
    HL_STRING = 2,  // strings and include paths
    HL_KEYWORD = 3,
    HL_DIRECTIVE = 4,
    HL_IDENTIFIER = 5,
    HL_MNEMONIC = 6,
    HL_LABEL = 7,
    HL_IMMEDIATE = 8,
    HL_REGISTER = 9,
};

// Language values of the tokenizer (the program's ELF_SRC_LANG numbers);
// any other value is plain text.
enum HL_LANGUAGE : int {
    HL_LANG_PLAIN = 0,
    HL_LANG_C = 1,
    HL_LANG_CPP = 2,
    HL_LANG_ASM = 3,
    HL_LANG_DISASSEMBLY = 4,
};

// Tokenizer states carried from one line to the next (the caller keeps one
// per line); 0 at the start of a text. Block comments, strings and include
// paths continue on the next line.
enum HL_STATE : int {
    HL_STATE_NONE = 0,
    HL_STATE_BLOCK_COMMENT = 1,
    HL_STATE_LINE_COMMENT = 2,
    HL_STATE_SEMICOLON_COMMENT = 3,
    HL_STATE_WORD = 4,
    HL_STATE_STRING = 5,
    HL_STATE_INCLUDE_PATH = 6,
    HL_STATE_DIRECTIVE = 7,
    HL_STATE_IMMEDIATE = 8,
    HL_STATE_OPERAND = 9,
    HL_STATE_LABEL = 10,
};

// Pure text functions without state of their own beyond the disassembly
// inputs below and the two word lists (built on first use). Characters are
// compared in their ASCII form: anything outside ASCII is no letter, digit
// or delimiter. Thread: GUI (the disassembly inputs are unguarded).
namespace Highlight {

// Clears both lists and fills them in order of increasing start, reading and
// updating the carried state (null: start from 0, nothing carried back).
void TokenizeLine(int language, const QString &text, HL_RANGES &ranges, QList<int> &styles, int *state);
void TokenizeDisassembly(const QString &text, HL_RANGES &ranges, QList<int> &styles, int *state);
// Adds HL_PLAIN ranges so that the ranges cover 0 .. length - 1 without gaps.
void FillGaps(HL_RANGES &ranges, QList<int> &styles, int length);

// Tab, blank and ( ) * , : ; < > [ ] { }; newline is none.
bool IsDelimiter(QChar c);
// The 91 keywords of C and C++ (case-sensitive) and the 13 directives with their "#".
const QStringList &GetKeywords();
const QStringList &GetDirectives();

// Disassembly inputs set by the register window, the disassembly window and
// the core support layer before lines are tokenized.
void SetRegisterNames(const QStringList &names);  // compared ignoring case
QStringList GetRegisterNames();
void SetMnemonicColumn(int column);
int GetMnemonicColumn();
void SetMnemonicWidth(int width);
int GetMnemonicWidth();

// The comment ranges of a whole text (any number of lines), tokenized as plain
// text from state 0.
void GetCommentRanges(const QString &text, HL_RANGES &ranges);
// Replaces every character inside a comment by the filler, except line ends.
void EraseComments(QString &text, QChar filler);
// Index of the "}" that closes the block whose "{" lies just before start;
// -1 when start is negative or beyond the text, or no such brace follows.
// Braces inside comments, strings and character literals do not count, so a
// "}" in a string of a project script cannot end the function body early.
int FindMatchingBrace(const QString &text, int start);

} // namespace Highlight
