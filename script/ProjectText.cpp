// Edits of a project file's text that know comments, string literals and statements.
#include "script/ProjectText.h"

#include <vector>

namespace {

enum SCAN_END { END_CODE, END_BLOCK_COMMENT, END_STRING };

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsIdentStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// As the script lexer reads names: "Project.SetDevice" is one word.
bool IsIdentChar(char c)
{
    return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '.';
}

// For every byte whether it is code: false inside comments and string
// literals (their delimiters included), with the lexer's rules. A line
// comment ends before its line end; a string literal at a line end or
// behind its closing quote, a backslash taking the next byte with it.
std::vector<bool> CodeMask(const QByteArray &t, SCAN_END *endState = nullptr)
{
    const qsizetype n = t.size();
    std::vector<bool> m(static_cast<size_t>(n), true);
    auto clear = [&m](qsizetype i) { m[static_cast<size_t>(i)] = false; };
    SCAN_END state = END_CODE;
    qsizetype i = 0;
    while (i < n) {
        const char c = t[i];
        state = END_CODE;
        if (c == '/' && i + 1 < n && t[i + 1] == '/') {
            while (i < n && !IsLineEnd(t[i]))
                clear(i++);
        } else if (c == '/' && i + 1 < n && t[i + 1] == '*') {
            clear(i++);
            clear(i++);
            state = END_BLOCK_COMMENT;
            while (i < n) {
                if (t[i] == '*' && i + 1 < n && t[i + 1] == '/') {
                    clear(i++);
                    clear(i++);
                    state = END_CODE;
                    break;
                }
                clear(i++);
            }
        } else if (c == '"') {
            clear(i++);
            state = END_STRING;
            while (i < n && !IsLineEnd(t[i])) {
                const char d = t[i];
                clear(i++);
                if (d == '"') {
                    state = END_CODE;
                    break;
                }
                if (d == '\\' && i < n && !IsLineEnd(t[i]))
                    clear(i++);
            }
        } else {
            ++i;
        }
    }
    if (endState)
        *endState = state;
    return m;
}

bool Code(const std::vector<bool> &m, qsizetype i)
{
    return m[static_cast<size_t>(i)];
}

qsizetype LineStart(const QByteArray &t, qsizetype pos)
{
    while (pos > 0 && !IsLineEnd(t[pos - 1]))
        --pos;
    return pos;
}

// The first line-end byte at or after pos; the text's size when none.
qsizetype LineEnd(const QByteArray &t, qsizetype pos)
{
    while (pos < t.size() && !IsLineEnd(t[pos]))
        ++pos;
    return pos;
}

// Behind the line end that starts at pos (CR LF counts as one).
qsizetype AfterLineEnd(const QByteArray &t, qsizetype pos)
{
    if (pos >= t.size())
        return t.size();
    if (t[pos] == '\r' && pos + 1 < t.size() && t[pos + 1] == '\n')
        return pos + 2;
    return pos + 1;
}

bool AtLineStart(const QByteArray &t, qsizetype pos)
{
    return pos == 0 || IsLineEnd(t[pos - 1]);
}

// The line end new lines at pos take: the one just before pos, else the
// next one in the text, else the first one, else CR LF (the form the
// program writes project files in).
QByteArray LineEndFor(const QByteArray &t, qsizetype pos)
{
    if (pos >= 2 && t[pos - 2] == '\r' && t[pos - 1] == '\n')
        return QByteArrayLiteral("\r\n");
    if (pos >= 1 && IsLineEnd(t[pos - 1]))
        return QByteArray(1, t[pos - 1]);
    for (qsizetype from : {pos, qsizetype(0)}) {
        const qsizetype le = LineEnd(t, from);
        if (le < t.size())
            return t.mid(le, AfterLineEnd(t, le) - le);
    }
    return QByteArrayLiteral("\r\n");
}

// The next position at or after pos that is code and not white space.
qsizetype SkipNonCode(const QByteArray &t, const std::vector<bool> &m, qsizetype pos)
{
    while (pos < t.size() && (!Code(m, pos) || IsBlank(t[pos]) || IsLineEnd(t[pos])))
        ++pos;
    return pos;
}

// Whether only blanks and comments stand in [from, to), and to itself is not
// inside a comment (a block comment that goes on past the line).
bool BlankOrComment(const QByteArray &t, const std::vector<bool> &m, qsizetype from, qsizetype to)
{
    for (qsizetype k = from; k < to; ++k) {
        if (Code(m, k) && !IsBlank(t[k]))
            return false;
    }
    return to >= t.size() || Code(m, to);
}

qsizetype BodyStart(const QByteArray &t, const std::vector<bool> &m, const QByteArray &name)
{
    const qsizetype n = t.size();
    if (name.isEmpty())
        return -1;
    for (qsizetype i = t.indexOf(name); i >= 0; i = t.indexOf(name, i + 1)) {
        const qsizetype after = i + name.size();
        if (!Code(m, i) || (i > 0 && IsIdentChar(t[i - 1])) || (after < n && IsIdentChar(t[after])))
            continue;
        qsizetype j = SkipNonCode(t, m, after);
        if (j >= n || t[j] != '(')
            continue;
        int depth = 0;
        for (; j < n; ++j) {
            if (!Code(m, j))
                continue;
            if (t[j] == '(') {
                ++depth;
            } else if (t[j] == ')' && --depth == 0) {
                break;
            }
        }
        j = j < n ? SkipNonCode(t, m, j + 1) : n;
        // A declaration ends in ";": only the definition has a body.
        if (j < n && t[j] == '{')
            return j + 1;
    }
    return -1;
}

qsizetype BodyEnd(const QByteArray &t, const std::vector<bool> &m, qsizetype s)
{
    if (s <= 0 || s > t.size())
        return -1;
    int depth = 1;
    for (qsizetype i = s; i < t.size(); ++i) {
        if (!Code(m, i))
            continue;
        if (t[i] == '{') {
            ++depth;
        } else if (t[i] == '}' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// Whether a statement may begin at pos: the code before it (comments and
// blanks skipped) is the body's start, a "{", a "}" or a ";". A name behind
// "if (...)" or "else" is left alone, since removing it would hand the
// condition to the next statement.
bool AtStatementStart(const QByteArray &t, const std::vector<bool> &m, qsizetype s, qsizetype pos)
{
    for (qsizetype k = pos - 1; k >= s; --k) {
        if (!Code(m, k) || IsBlank(t[k]) || IsLineEnd(t[k]))
            continue;
        return t[k] == '{' || t[k] == '}' || t[k] == ';';
    }
    return true;
}

bool FindStatement(const QByteArray &t, const std::vector<bool> &m, qsizetype s, qsizetype e,
                   const QList<QByteArray> &names, qsizetype *start, qsizetype *end)
{
    if (s < 0 || e > t.size() || e < s)
        return false;
    for (qsizetype i = s; i < e; ++i) {
        if (!Code(m, i) || !IsIdentStart(t[i]) || (i > 0 && IsIdentChar(t[i - 1])))
            continue;
        qsizetype k = i;
        while (k < e && IsIdentChar(t[k]))
            ++k;
        const QByteArray word = t.mid(i, k - i);
        const qsizetype wordStart = i;
        i = k - 1;
        if (!names.contains(word) || !AtStatementStart(t, m, s, wordStart))
            continue;
        qsizetype j = SkipNonCode(t, m, k);
        if (j >= e || t[j] != '(')
            continue;
        int depth = 0;
        for (; j < e; ++j) {
            if (!Code(m, j))
                continue;
            const char c = t[j];
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            } else if (c == ';' && depth == 0) {
                *start = wordStart;
                *end = j + 1;
                return true;
            } else if (c == '{' || c == '}') {
                break;   // not a plain call statement
            }
        }
    }
    return false;
}

// Settings-comment anchor: the position behind its third line; -1 when
// the body holds no such three lines.
qsizetype FindSettingsComment(const QByteArray &t, const std::vector<bool> &m, qsizetype s, qsizetype e)
{
    static const QByteArray kLines[3] = {"  //", "  // Dialog-generated settings", "  //"};
    for (qsizetype ls = AfterLineEnd(t, LineEnd(t, s)); ls < e; ls = AfterLineEnd(t, LineEnd(t, ls))) {
        qsizetype p = ls;
        int matched = 0;
        for (; matched < 3 && p < e; ++matched) {
            const qsizetype le = LineEnd(t, p);
            // A real line comment: its leading blank is code, not text
            // inside a block comment.
            if (le > e || t.mid(p, le - p) != kLines[matched] || !Code(m, p))
                break;
            p = AfterLineEnd(t, le);
        }
        if (matched == 3)
            return p;
    }
    return -1;
}

} // namespace

namespace ProjectText {

qsizetype FindFunctionBodyStart(const QByteArray &text, const QByteArray &functionName)
{
    return BodyStart(text, CodeMask(text), functionName);
}

qsizetype FindFunctionBodyEnd(const QByteArray &text, qsizetype bodyStart)
{
    return BodyEnd(text, CodeMask(text), bodyStart);
}

qsizetype FindInFunctionBody(const QByteArray &text, qsizetype bodyStart, qsizetype bodyEnd, const QByteArray &what)
{
    if (bodyStart < 0 || bodyEnd < bodyStart || what.isEmpty())
        return -1;
    const std::vector<bool> m = CodeMask(text);
    for (qsizetype i = text.indexOf(what, bodyStart); i >= 0 && i + what.size() <= bodyEnd; i = text.indexOf(what, i + 1)) {
        bool code = true;
        for (qsizetype k = i; k < i + what.size() && code; ++k)
            code = Code(m, k);
        if (code)
            return i;
    }
    return -1;
}

bool FindCommandStatement(const QByteArray &text, qsizetype bodyStart, qsizetype bodyEnd, const QList<QByteArray> &names,
                          qsizetype *start, qsizetype *end)
{
    return FindStatement(text, CodeMask(text), bodyStart, bodyEnd, names, start, end);
}

bool RemoveCommandStatement(QByteArray *text, const QByteArray &functionName, const QList<QByteArray> &names)
{
    QByteArray &t = *text;
    const std::vector<bool> m = CodeMask(t);
    const qsizetype s = BodyStart(t, m, functionName);
    const qsizetype e = BodyEnd(t, m, s);
    qsizetype start = 0;
    qsizetype end = 0;
    if (s < 0 || e < 0 || !FindStatement(t, m, s, e, names, &start, &end))
        return false;
    const qsizetype ls = LineStart(t, start);
    const qsizetype le = LineEnd(t, end);
    bool prefixBlank = true;
    for (qsizetype k = ls; k < start && prefixBlank; ++k)
        prefixBlank = IsBlank(t[k]);
    if (prefixBlank && le <= e && BlankOrComment(t, m, end, le)) {
        t.remove(ls, AfterLineEnd(t, le) - ls);
        return true;
    }
    // Other code shares the line: only the statement and the blanks after
    // it go (and those before it when nothing follows).
    qsizetype a = start;
    qsizetype b = end;
    while (b < le && IsBlank(t[b]))
        ++b;
    if (b == le) {
        while (a > ls && IsBlank(t[a - 1]))
            --a;
    }
    t.remove(a, b - a);
    return true;
}

int InsertLinesInFunctionBody(QByteArray *text, const QByteArray &functionName, const QStringList &lines,
                              ANCHOR_KIND anchorKind, const QByteArray &anchor)
{
    for (const QString &line : lines) {
        if (!IsInsertableLine(line))
            return INSERT_BAD_LINE;
    }
    QByteArray &t = *text;
    const std::vector<bool> m = CodeMask(t);
    const qsizetype s = BodyStart(t, m, functionName);
    if (s < 0)
        return INSERT_NO_BODY_START;
    const qsizetype e = BodyEnd(t, m, s);
    if (e < s)
        return INSERT_NO_BODY_END;
    qsizetype pos = -1;
    if (anchorKind == ANCHOR_SETTINGS_COMMENT) {
        pos = FindSettingsComment(t, m, s, e);
    } else {
        qsizetype start = 0;
        qsizetype end = 0;
        if (FindStatement(t, m, s, e, {anchor}, &start, &end)) {
            const qsizetype le = LineEnd(t, end);
            // Behind the anchor's line, unless that line also closes the body.
            pos = le < e ? AfterLineEnd(t, le) : end;
        }
    }
    if (pos < 0) {
        const qsizetype le = LineEnd(t, s);
        pos = le < e && BlankOrComment(t, m, s, le) ? AfterLineEnd(t, le) : s;
    }
    const QByteArray eol = LineEndFor(t, pos);
    QByteArray block = AtLineStart(t, pos) ? QByteArray() : eol;
    for (const QString &line : lines)
        block += QByteArrayLiteral("  ") + line.toUtf8() + eol;
    t.insert(pos, block);
    return INSERT_OK;
}

bool IsInsertableLine(const QString &line)
{
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) || line.contains(QChar(0)))
        return false;
    SCAN_END state = END_CODE;
    (void)CodeMask(line.toUtf8(), &state);
    return state == END_CODE;
}

} // namespace ProjectText
