// String literals of the command and script language: escapes, reading and quoting.
#include "ScriptText.h"

namespace Util {

namespace {

struct Escape {
    char letter;
    char byte;
};

// The one escape table. A double quote is escaped so that any text, file
// names included, can stand in a literal; the other letters are C's.
constexpr Escape kEscapes[] = {
    {'0', '\0'}, {'\\', '\\'}, {'"', '"'}, {'b', '\b'}, {'t', '\t'}, {'n', '\n'}, {'r', '\r'},
};

} // namespace

// The byte is widened as unsigned, so a result is never negative for a listed letter: \0 gives 0,
// which callers tell from -1 by testing the sign.
int GetScriptEscapeValue(char letter)
{
    for (const Escape &e : kEscapes) {
        if (e.letter == letter)
            return static_cast<unsigned char>(e.byte);
    }
    return -1;
}

// The zero byte gives the character '0' (48), not 0, so a result of 0 still means that no escape
// is needed.
char GetScriptEscapeLetter(char byte)
{
    for (const Escape &e : kEscapes) {
        if (e.byte == byte)
            return e.letter;
    }
    return 0;
}

int ScanScriptLiteral(const char *text, const char *end, char *out, size_t *length, const char **next)
{
    // The end pointer is compared before the dereference, so a text without a zero byte is not
    // read past its end.
    const auto atEnd = [end](const char *p) { return (end && p >= end) || *p == '\0'; };
    size_t count = 0;
    const char *p = text;
    int result = SCRIPT_LITERAL_OK;
    for (;;) {
        if (atEnd(p) || *p == '\n') {
            result = SCRIPT_LITERAL_UNTERMINATED;
            break;
        }
        if (*p == '"') {
            ++p;
            break;
        }
        char byte = *p;
        if (byte == '\\') {
            if (atEnd(p + 1)) {
                ++p;
                result = SCRIPT_LITERAL_UNTERMINATED;
                break;
            }
            const int value = GetScriptEscapeValue(p[1]);
            if (value < 0) {
                // Stepping over the backslash makes *next point at the rejected letter.
                ++p;
                result = SCRIPT_LITERAL_BAD_ESCAPE;
                break;
            }
            byte = static_cast<char>(value);
            p += 2;
        } else {
            ++p;
        }
        if (out)
            out[count] = byte;
        // Counted without a buffer too, so a call with a null out measures the literal: a\n" gives
        // 2 bytes and moves four characters.
        ++count;
    }
    // Set on failure as well, to the bytes resolved before the error.
    if (length)
        *length = count;
    if (next)
        *next = p;
    return result;
}

QString QuoteScriptText(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : text) {
        // The range test comes before the narrowing: U+0122 cut to 8 bits would be 0x22 and pass
        // for a double quote.
        const char letter = c.unicode() < 0x80 ? GetScriptEscapeLetter(static_cast<char>(c.unicode())) : 0;
        if (letter) {
            quoted += QLatin1Char('\\');
            quoted += QLatin1Char(letter);
        } else {
            quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    return quoted;
}

qsizetype ReadScriptQuoted(QStringView text, qsizetype pos, QString *out)
{
    while (pos < text.size()) {
        const QChar c = text[pos];
        if (c == QLatin1Char('"'))
            return pos + 1;
        // A backslash that ends the text has no letter to look up and is kept. In C:\dir\new, \d
        // stays as typed but \n becomes a line feed.
        if (c == QLatin1Char('\\') && pos + 1 < text.size()) {
            const QChar letter = text[pos + 1];
            const int value = letter.unicode() < 0x80 ? GetScriptEscapeValue(static_cast<char>(letter.unicode())) : -1;
            if (value >= 0) {
                out->append(QChar(value));
                pos += 2;
                continue;
            }
        }
        out->append(c);
        ++pos;
    }
    return pos;
}

} // namespace Util
