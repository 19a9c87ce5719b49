// The character-level tokenizers for source and disassembly lines, and the whole-text helpers built on them.
#include "foundation/Highlight.h"

#include <algorithm>
#include <vector>

namespace {

// The disassembly inputs: module state written by the windows (GUI thread).
QStringList g_registerNames;
// While the width is 0, no start position passes the range test in OperandStyle, so no word is
// styled as a mnemonic until a width is set.
int g_mnemonicColumn = 0;
int g_mnemonicWidth = 0;

// Mid-line limits: longer words are never looked up (no keyword or directive
// is longer), which keeps the per-line cost to one pass and short compares.
constexpr int kMaxKeywordLength = 13;
constexpr int kMaxDirectiveLength = 9;

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool IsAsciiDigit(QChar c)
{
    const char16_t u = c.unicode();
    return u >= '0' && u <= '9';
}

bool IsWordChar(QChar c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'_';
}

// The sign, point and comma belong to the number as well as the hex digits: in "#0x1F]" the token
// runs over five characters and the "]" ends it.
bool IsImmediateChar(QChar c)
{
    const char16_t u = c.unicode();
    return IsAsciiDigit(c) || u == 'X' || u == 'x' || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f') || u == '.'
        || u == ',' || u == '+' || u == '-';
}

// The point keeps a mnemonic with a width suffix, such as "b.n", in one word.
bool IsOperandChar(QChar c)
{
    return IsWordChar(c) || c == u'.';
}

// Characters after which a disassembly operand word may start.
bool StartsOperand(QChar c)
{
    const char16_t u = c.unicode();
    return u == '[' || u == ' ' || u == '{' || u == ',' || u == '(' || u == '-';
}

// A word list kept sorted for binary search with views of the line.
struct WordSet {
    QStringList list;  // in the order the lists are given out
    // Must stay declared after list: members are built in declaration order, and this one copies
    // its words from list.
    std::vector<QString> sorted;
    explicit WordSet(QStringList words) : list(std::move(words)), sorted(list.begin(), list.end())
    {
        std::sort(sorted.begin(), sorted.end());
    }
    // The binary search only finds the first entry not less than the word, so equality is tested
    // afterwards. Comparing views avoids building a QString for each word of a line; the
    // comparison is case-sensitive.
    bool Contains(QStringView word) const
    {
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), word,
                                         [](const QString &a, QStringView b) { return QStringView(a) < b; });
        return it != sorted.end() && QStringView(*it) == word;
    }
};

// Built once, on the first call, and kept until the program ends, so references to the set or its
// list stay valid between calls.
const WordSet &Keywords()
{
    static const WordSet set(QStringList {
        "alignas", "alignof", "and", "and_eq", "asm", "bitor", "auto", "char", "bitand", "bool", "break", "case",
        "catch", "char16_t", "char32_t", "class", "compl", "const", "constexpr", "const_cast", "continue", "decltype",
        "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false",
        "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept",
        "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
        "reinterpret_cast", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast",
        "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid",
        "typename", "union", "unsigned", "using", "uchar", "uint", "ulong", "ushort", "virtual", "void", "volatile",
        "wchar_t", "while", "xor", "xor_eq", "override", "final", "null"});
    return set;
}

const WordSet &Directives()
{
    static const WordSet set(QStringList {"#include", "#define", "#undef", "#if", "#ifdef", "#ifndef", "#error",
                                          "#pragma", "#else", "#elif", "#endif", "#if defined", "#elif defined"});
    return set;
}

// Scans the whole list for each operand word, because the names are compared ignoring case and
// kept in the order given. With an empty list no word is a register.
bool IsRegisterName(QStringView word)
{
    for (const QString &name : g_registerNames)
        if (word.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Appends one range; the tokenizers emit in increasing start order.
struct Emitter {
    HL_RANGES &ranges;
    QList<int> &styles;
    // Both lists grow together: styles.at(k) belongs to ranges.at(k), and FillGaps and
    // FindMatchingBrace rely on that pairing.
    void operator()(int start, int length, int style) const
    {
        ranges.append(HL_RANGE {start, length});
        styles.append(style);
    }
};

// A register name wins over the mnemonic column. Only the start of the word is compared with the
// column: with column 10 and width 6, starts 10 to 15 give a mnemonic, and a word starting at 16
// gets the style the caller passed in.
int OperandStyle(QStringView word, int start, int otherwise)
{
    if (IsRegisterName(word))
        return HL_REGISTER;
    if (start >= g_mnemonicColumn && start < g_mnemonicColumn + g_mnemonicWidth)
        return HL_MNEMONIC;
    return otherwise;
}

} // namespace

namespace Highlight {

// Serves TokenizeLine twice: a word may start only at index 0 or after one of these, and in
// mid-line a keyword is recognised only before one of these. So "return;" yields a keyword, while
// a word followed by "." or "=" stays an identifier.
bool IsDelimiter(QChar c)
{
    switch (c.unicode()) {
    case '\t': case ' ': case '(': case ')': case '*': case ',': case ':': case ';':
    case '<': case '>': case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

const QStringList &GetKeywords() { return Keywords().list; }
const QStringList &GetDirectives() { return Directives().list; }

// Affects only lines tokenized after the call; ranges already handed out keep their styles.
void SetRegisterNames(const QStringList &names) { g_registerNames = names; }
QStringList GetRegisterNames() { return g_registerNames; }
void SetMnemonicColumn(int column) { g_mnemonicColumn = column; }
int GetMnemonicColumn() { return g_mnemonicColumn; }
void SetMnemonicWidth(int width) { g_mnemonicWidth = width; }
int GetMnemonicWidth() { return g_mnemonicWidth; }

// One pass: per character the running token is advanced first, then, in
// state 0, a new token may start there. `prev` remembers what the previous
// token was for one character only (a string end, so its closing quote does
// not open another; a directive, so a "<" right after it opens a path).
void TokenizeLine(int language, const QString &text, HL_RANGES &ranges, QList<int> &styles, int *pState)
{
    ranges.clear();
    styles.clear();
    if (language == HL_LANG_DISASSEMBLY) {
        // Each disassembly line starts from 0 here whatever state the caller carries; only the end
        // state is written back.
        int state = 0;
        TokenizeDisassembly(text, ranges, styles, &state);
        if (pState)
            *pState = state;
        return;
    }
    const Emitter add {ranges, styles};
    // Only the keyword lookup depends on C or C++. Strings, directives and both slash comments are
    // recognised for the other source languages and plain text too.
    const bool keywords = language == HL_LANG_C || language == HL_LANG_CPP;
    const int n = int(text.size());
    int state = pState ? *pState : 0;
    int prev = state;
    // Start of the running token. It begins at 0 so that a comment, string or path carried in from
    // the previous line gets a range from the first character.
    int b = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        switch (state) {
        case HL_STATE_BLOCK_COMMENT:
            // A "/" at index 0 of a carried line closes nothing, since the character before it is
            // not in this text.
            if (i > 0 && text.at(i - 1) == u'*' && c == u'/') {
                add(b, i - b + 1, HL_COMMENT);
                state = HL_STATE_NONE;
                continue;  // the "/" that closed a comment opens nothing
            }
            break;
        case HL_STATE_LINE_COMMENT:
        case HL_STATE_SEMICOLON_COMMENT:
            // The line end is part of the comment's range. This case matters for texts of several
            // lines; a single line without "\n" ends its comment after the loop.
            if (c == u'\n') {
                add(b, i - b + 1, HL_COMMENT);
                state = HL_STATE_NONE;
            }
            break;
        case HL_STATE_STRING:
            // A quote right after a backslash does not close the string. At index 0 there is no
            // character before it, so the quote closes a string carried in.
            if (c == u'"' && (i == 0 || text.at(i - 1) != u'\\')) {
                add(b, i - b + 1, HL_STRING);
                state = HL_STATE_NONE;
                prev = HL_STATE_STRING;
            }
            break;
        case HL_STATE_INCLUDE_PATH:
            if (c == u'>') {
                add(b, i - b + 1, HL_STRING);
                state = HL_STATE_NONE;
                prev = HL_STATE_INCLUDE_PATH;
            }
            break;
        case HL_STATE_WORD:
            // The character that ends a word is not part of it, hence the length i - b without the
            // + 1 used for comments and strings.
            if (!IsWordChar(c)) {
                state = HL_STATE_NONE;
                prev = HL_STATE_NONE;
                const QStringView word = QStringView(text).mid(b, i - b);
                if (keywords && IsDelimiter(c) && word.size() <= kMaxKeywordLength && Keywords().Contains(word)) {
                    add(b, i - b, HL_KEYWORD);
                    prev = HL_STATE_WORD;
                } else {
                    add(b, i - b, HL_IDENTIFIER);
                }
            }
            break;
        case HL_STATE_DIRECTIVE:
            if (!IsAsciiLetter(c) && c != u'_') {
                state = HL_STATE_NONE;
                prev = HL_STATE_NONE;
                const QStringView word = QStringView(text).mid(b, i - b);
                // The word includes its "#". One that is not in the list gets no range at all and
                // is left for FillGaps to cover as plain text.
                if (word.size() <= kMaxDirectiveLength && Directives().Contains(word)) {
                    add(b, i - b, HL_DIRECTIVE);
                    prev = HL_STATE_DIRECTIVE;
                }
            }
            break;
        default:
            break;
        }
        // A token that ended in the switch leaves state 0, so the same character is also tested as
        // the start of the next one. In "#include<a>" the "<" at index 8 first ends the directive
        // and then opens the path.
        if (state != HL_STATE_NONE)
            continue;
        // A null character stands in at the end of the text, so a lone "/" there opens no comment.
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        // Of the tests below, the one for a quote also looks at the character before: after an
        // apostrophe it opens no string, so the character literal '"' does not turn the text
        // behind it into a string.
        if (c == u'/' && next == u'/')
            state = HL_STATE_LINE_COMMENT;
        else if (c == u'/' && next == u'*')
            state = HL_STATE_BLOCK_COMMENT;
        else if (c == u';' && language == HL_LANG_ASM)
            state = HL_STATE_SEMICOLON_COMMENT;
        else if (c == u'"' && (i == 0 || text.at(i - 1) != u'\'') && prev != HL_STATE_STRING)
            state = HL_STATE_STRING;
        else if (c == u'<' && prev == HL_STATE_DIRECTIVE)
            state = HL_STATE_INCLUDE_PATH;
        else if ((IsAsciiLetter(c) || c == u'_') && (i == 0 || IsDelimiter(text.at(i - 1))))
            state = HL_STATE_WORD;
        else if (c == u'#')
            state = HL_STATE_DIRECTIVE;
        // Reaching the else branch ends the memory of the previous token, which is why prev holds
        // for one character only.
        if (state != HL_STATE_NONE)
            b = i;
        else
            prev = HL_STATE_NONE;
    }
    // The token that runs to the end of the text.
    const QStringView rest = QStringView(text).mid(b);
    switch (state) {
    case HL_STATE_BLOCK_COMMENT:
        // The state is kept, so the next line continues the comment. An empty line inside a
        // comment yields one range of length 0.
        add(b, n - b, HL_COMMENT);
        break;
    case HL_STATE_LINE_COMMENT:
    case HL_STATE_SEMICOLON_COMMENT:
        add(b, n - b, HL_COMMENT);
        // A line comment ends with its line even without "\n", so nothing is carried to the next
        // one.
        state = HL_STATE_NONE;
        break;
    case HL_STATE_STRING:
    case HL_STATE_INCLUDE_PATH:
        add(b, n - b, HL_STRING);
        break;
    case HL_STATE_WORD:
        state = HL_STATE_NONE;
        // The end of the text counts as a delimiter here. A last word that is no keyword gets no
        // range, unlike the identifiers in mid-line.
        if (keywords && Keywords().Contains(rest))
            add(b, n - b, HL_KEYWORD);
        break;
    case HL_STATE_DIRECTIVE:
        state = HL_STATE_NONE;
        if (Directives().Contains(rest))
            add(b, n - b, HL_DIRECTIVE);
        break;
    default:
        break;
    }
    // Starting from 0, only a block comment, string or include path can still be open here; the
    // other tokens were reset above.
    if (pState)
        *pState = state;
}

// Appends to the lists without emptying them; TokenizeLine clears them before it calls this. Works
// like its loop: a token is advanced first, and the character that ends it may start the next.
void TokenizeDisassembly(const QString &text, HL_RANGES &ranges, QList<int> &styles, int *pState)
{
    const Emitter add {ranges, styles};
    const int n = int(text.size());
    int state = pState ? *pState : 0;
    int b = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        switch (state) {
        case HL_STATE_LABEL:
            if (c == u'>') {
                add(b, i - b + 1, HL_LABEL);
                state = HL_STATE_NONE;
            }
            break;
        case HL_STATE_IMMEDIATE:
            if (!IsImmediateChar(c)) {
                state = HL_STATE_NONE;
                add(b, i - b, HL_IMMEDIATE);
            }
            break;
        case HL_STATE_OPERAND:
            if (!IsOperandChar(c)) {
                state = HL_STATE_NONE;
                // In mid-line a word that is neither register nor mnemonic is plain. In "ldr r0,
                // [r1]" the words start at 0, 4 and 9, and each is judged by its own text and
                // start.
                add(b, i - b, OperandStyle(QStringView(text).mid(b, i - b), b, HL_PLAIN));
            }
            break;
        default:
            break;
        }
        if (state != HL_STATE_NONE)
            continue;
        b = i;
        if (c == u'<')
            state = HL_STATE_LABEL;
        else if (c == u'#')
            state = HL_STATE_IMMEDIATE;
        else if ((IsAsciiLetter(c) || c == u'_') && (i == 0 || StartsOperand(text.at(i - 1))))
            state = HL_STATE_OPERAND;
    }
    switch (state) {
    case HL_STATE_LABEL:
        // An unclosed label is the one token whose state stays set for the caller.
        add(b, n - b, HL_LABEL);
        break;
    case HL_STATE_IMMEDIATE:
        add(b, n - b, HL_IMMEDIATE);
        state = HL_STATE_NONE;
        break;
    case HL_STATE_OPERAND:
        // A word that ends the line is a branch target.
        add(b, n - b, OperandStyle(QStringView(text).mid(b), b, HL_LABEL));
        state = HL_STATE_NONE;
        break;
    default:
        break;
    }
    if (pState)
        *pState = state;
}

// Needs ranges in increasing order without overlap, paired with styles, as the tokenizers emit
// them. With length 10, the ranges {2,3} and {7,2} become {0,2}, {2,3}, {5,2}, {7,2}, {9,1}.
void FillGaps(HL_RANGES &ranges, QList<int> &styles, int length)
{
    // Handled first because first() and last() below need an element. For length 0 this still adds
    // one range, {0,0}.
    if (ranges.isEmpty()) {
        ranges.append(HL_RANGE {0, length});
        styles.append(HL_PLAIN);
        return;
    }
    if (ranges.first().start > 0) {
        ranges.prepend(HL_RANGE {0, ranges.first().start});
        styles.prepend(HL_PLAIN);
    }
    for (int k = 0; k + 1 < ranges.size(); ++k) {
        const int end = ranges.at(k).start + ranges.at(k).length;
        const int next = ranges.at(k + 1).start;
        if (end < next) {
            ranges.insert(k + 1, HL_RANGE {end, next - end});
            styles.insert(k + 1, HL_PLAIN);
            // Steps over the range just inserted, which already touches its successor.
            ++k;
        }
    }
    const int end = ranges.last().start + ranges.last().length;
    if (end < length) {
        ranges.append(HL_RANGE {end, length - end});
        styles.append(HL_PLAIN);
    }
}

void GetCommentRanges(const QString &text, HL_RANGES &ranges)
{
    HL_RANGES all;
    QList<int> styles;
    int state = 0;
    // Strings are tokenized as well, so a "//" inside one is not taken for a comment. In plain
    // text ";" starts none. An unclosed block comment reaches to the end of the text.
    TokenizeLine(HL_LANG_PLAIN, text, all, styles, &state);
    ranges.clear();
    for (int k = 0; k < all.size(); ++k)
        if (styles.at(k) == HL_COMMENT)
            ranges.append(all.at(k));
}

// Replaces character by character, so the text keeps its length and its lines and indexes found
// afterwards fit the original too. With a blank as filler, "a//b\nc" becomes "a", three blanks,
// "\nc".
void EraseComments(QString &text, QChar filler)
{
    HL_RANGES ranges;
    GetCommentRanges(text, ranges);
    for (const HL_RANGE &r : ranges) {
        for (int i = r.start; i < r.start + r.length && i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c != u'\n' && c != u'\r')
                text[i] = filler;
        }
    }
}

int FindMatchingBrace(const QString &text, int start)
{
    // A start equal to the text's size, where the "{" is the last character, also gives -1.
    if (start < 0 || start >= text.size())
        return -1;
    // Comments and strings of the whole text, so that a start inside a
    // string or comment is read in the right context.
    HL_RANGES ranges;
    QList<int> styles;
    int state = 0;
    TokenizeLine(HL_LANG_PLAIN, text, ranges, styles, &state);
    int k = 0;
    // Counts the "{" before start as open. In "{a{b}c}" with start 1 the depth goes to 2 at index
    // 2, to 1 at index 4 and to 0 at index 6, the result.
    int depth = 1;
    for (int i = start; i < text.size(); ++i) {
        // Drops ranges that end at or before i. Both i and the ranges only move forward, so k
        // never has to go back.
        while (k < ranges.size() && ranges.at(k).start + ranges.at(k).length <= i)
            ++k;
        if (k < ranges.size() && ranges.at(k).start <= i
            && (styles.at(k) == HL_COMMENT || styles.at(k) == HL_STRING)) {
            // Goes to the last character of the comment or string; the loop's own increment then
            // leaves it. A range that began before start is skipped the same way.
            i = ranges.at(k).start + ranges.at(k).length - 1;
            continue;
        }
        const QChar c = text.at(i);
        if (c != u'{' && c != u'}')
            continue;
        // A character literal '{' or '}'.
        if (i > 0 && i + 1 < text.size() && text.at(i - 1) == u'\'' && text.at(i + 1) == u'\'')
            continue;
        depth += c == u'{' ? 1 : -1;
        if (depth == 0)
            return i;
    }
    return -1;
}

} // namespace Highlight
