// Reading clipboard texts back into target bytes.
#include "ui/data/memory/MemoryPaste.h"

#include <algorithm>

namespace MemoryPaste {

namespace {

// A comma counts like white space, so the ", " between C initializer values is skipped as one gap,
// and two commas in a row are no error.
bool IsSeparator(QChar c)
{
    return c == QLatin1Char(',') || c.isSpace();
}

int HexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// True for any mix of dots and dashes. It would also be true for an empty token, but ParseHexText
// starts its tokens at a non-separator, so they hold at least one character.
bool IsPlaceholder(QStringView token)
{
    for (QChar c : token)
        if (c != QLatin1Char('.') && c != QLatin1Char('-'))
            return false;
    return true;
}

// Appends the token's bytes; false when it is no item.
bool AppendItem(QStringView token, bool bigEndian, QByteArray *out)
{
    bool prefixed = false;
    // A bare "0x" is too short to count as a prefix; it stays a two-digit token and fails at the
    // 'x' below.
    if (token.size() > 2 && token[0] == QLatin1Char('0') && (token[1] == QLatin1Char('x') || token[1] == QLatin1Char('X'))) {
        token = token.mid(2);
        prefixed = true;
    }
    const qsizetype digits = token.size();
    if (digits < 2 || digits > 16 || digits % 2 != 0)
        return false;
    // The bytes are collected apart from *out, so a token that fails at a later digit leaves
    // nothing of itself behind.
    QByteArray pairs;
    pairs.reserve(digits / 2);
    for (qsizetype i = 0; i < digits; i += 2) {
        const int hi = HexValue(token[i]), lo = HexValue(token[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        pairs += char((hi << 4) | lo);
    }
    // The digits show the most significant pair first; only a big-endian
    // display without prefix lists the bytes in address order.
    if (prefixed || !bigEndian)
        std::reverse(pairs.begin(), pairs.end());
    out->append(pairs);
    return true;
}

} // namespace

int ParseHexText(const QString &text, bool bigEndian, QByteArray *bytes, QString *errorToken)
{
    QByteArray out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && IsSeparator(text[i]))
            ++i;
        if (i >= n)
            break;
        qsizetype j = i;
        while (j < n && !IsSeparator(text[j]))
            ++j;
        const QStringView token = QStringView(text).mid(i, j - i);
        // Tested before AppendItem, which would also refuse ".." but as a syntax error, hiding
        // that the bytes were never read.
        if (IsPlaceholder(token)) {
            if (errorToken)
                *errorToken = token.toString();
            return PASTE_ERR_UNREAD;
        }
        if (!AppendItem(token, bigEndian, &out)) {
            // Cut to 20 characters, because a pasted text without separators is a single token of
            // any length.
            if (errorToken)
                *errorToken = token.left(20).toString();
            return PASTE_ERR_SYNTAX;
        }
        i = j;
    }
    if (out.isEmpty())
        return PASTE_ERR_EMPTY;
    // Assigned only after the whole text has been parsed, so an error leaves the caller's array as
    // it was.
    if (bytes)
        *bytes = out;
    return PASTE_OK;
}

int ParseCharText(const QString &text, QByteArray *bytes)
{
    if (text.isEmpty())
        return PASTE_ERR_EMPTY;
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        // One character becomes one byte: U+00E9 gives E9, while U+20AC does not fit and rejects
        // the whole text.
        if (c.unicode() > 0xFF)
            return PASTE_ERR_CHARSET;
        out += char(c.unicode());
    }
    if (bytes)
        *bytes = out;
    return PASTE_OK;
}

QString ErrorText(int code, const QString &token)
{
    switch (code) {
    case PASTE_ERR_EMPTY:
        return QStringLiteral("the clipboard holds no data");
    case PASTE_ERR_SYNTAX:
        return QStringLiteral("\"%1\" is not a hexadecimal item").arg(token);
    case PASTE_ERR_UNREAD:
        return QStringLiteral("the text holds bytes that were not read (\"%1\")").arg(token);
    case PASTE_ERR_CHARSET:
        return QStringLiteral("the text holds characters outside Latin-1");
    default:
        return QString();
    }
}

} // namespace MemoryPaste
