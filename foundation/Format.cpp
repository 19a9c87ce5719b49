// Text formatting: the stable hash, quoting, blanks, text filters, line endings
// and word wrapping. Numbers are in FormatNumber.cpp, values in FormatValue.cpp.
#include "Format.h"

#include <cstring>

namespace Util {

U32 Hash32(QStringView text)
{
    U32 h = 0;
    for (const QChar c : text) {
        h = (h << 4) + c.unicode();
        // Bits 28 to 31 are folded into bits 5 to 8 before the mask clears them, so early
        // characters of a long text still affect the result. Short texts never reach those bits:
        // "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
        h ^= (h & 0xF0000000u) >> 23;
        h &= 0x0FFFFFFFu;
    }
    // 0 and 0xFFFFFFFF are the "no location" / "no file" values of CSrcLoc.
    if (h == 0)
        return 1;
    if (h == 0xFFFFFFFFu)
        return 0xFFFFFFFEu;
    return h;
}

QString QuoteText(const QString &text)
{
    return QLatin1Char('"') + UnquoteText(text) + QLatin1Char('"');
}

QString QuoteIfNeeded(const QString &text)
{
    if (text.isEmpty())
        return text;
    const bool quoted = text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
    // Only the blank itself counts, not a tab. A quote at just one end does not make the text
    // quoted; QuoteText drops it before adding both, so "a b with a single leading quote comes out
    // with one at each end.
    if (text.contains(QLatin1Char(' ')) && !quoted)
        return QuoteText(text);
    return text;
}

QString UnquoteText(const QString &text)
{
    QString s = text;
    if (s.startsWith(QLatin1Char('"')))
        s.remove(0, 1);
    // This tests the text already shortened above, so a text that is one lone quote becomes empty
    // and is not cut twice.
    if (s.endsWith(QLatin1Char('"')))
        s.chop(1);
    return s;
}

QString Parenthesize(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QLatin1Char('(') + text + QLatin1Char(')');
}

const char *GetSpaces(int n)
{
    static const char *const kShort[] = {
        "", " ", "  ", "   ", "    ", "     ", "      ", "       ", "        ", "         ", "          ",
    };
    if (n <= 0)
        return kShort[0];
    // These are constants, so a later call does not overwrite them, unlike the buffer below.
    if (n <= 10)
        return kShort[n];
    // One buffer per thread: the GUI and the device thread both lay out texts,
    // and the terminating zero moves with n.
    thread_local char buffer[1001];
    // The cap leaves the last of the 1001 bytes for the terminating zero.
    const int count = n < 1000 ? n : 1000;
    std::memset(buffer, ' ', static_cast<size_t>(count));
    buffer[count] = '\0';
    return buffer;
}

QString ExpandTabs(const QString &text, int n)
{
    QString result = text;
    // The blanks are copied into a QString at once, so the shared buffer is not held. The width is
    // fixed, with no alignment to tab stops.
    return result.replace(QLatin1Char('\t'), QString::fromLatin1(GetSpaces(n)));
}

QString GetPrintableText(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    QByteArray kept;
    kept.reserve(bytes.size());
    for (const char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if ((b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\n' || b == '\r')
            kept.append(ch);
    }
    return QString::fromLatin1(kept);
}

QString GetAsciiText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    // Both halves of a surrogate pair lie above 127, so a character beyond U+FFFF disappears
    // whole.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            result.append(c);
    }
    return result;
}

QString ConvertLineEndings(const QString &text, int eolFormat)
{
    QString eol;
    switch (eolFormat) {
    case EOL_FORMAT_WIN:
        eol = QStringLiteral("\r\n");
        break;
    case EOL_FORMAT_UNIX:
        // Most texts have LF only: nothing to convert, no copy.
        if (!text.contains(QLatin1Char('\r')))
            return text;
        eol = QStringLiteral("\n");
        break;
    case EOL_FORMAT_MAC:
        eol = QStringLiteral("\r");
        break;
    // EOL_FORMAT_NONE ends here too.
    default:
        return text;
    }
    QString result;
    result.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            // CR LF counts as one break, so its LF is skipped: with LF as target, "a\r\nb\rc"
            // becomes "a\nb\nc". LF CR stays two breaks.
            if (i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            result += eol;
        } else if (c == QLatin1Char('\n')) {
            result += eol;
        } else {
            result += c;
        }
    }
    return result;
}

QStringList SplitWords(const QString &text)
{
    // simplified() turns tabs and line breaks into single blanks. Skipping empty parts makes an
    // empty text give an empty list, which WrapText tests for.
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList WrapText(const QString &text)
{
    const int kWidth = 46;
    const QStringList words = SplitWords(text);
    if (words.isEmpty())
        return QStringList{QString()};
    QStringList lines{words.first()};
    // The characters left on the last line. It goes negative after a word longer than kWidth,
    // which forces the next word onto a new line.
    qsizetype room = kWidth - words.first().size();
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString &word = words[i];
        const qsizetype n = word.size();
        // The extra 1 is the joining blank. After a word of 40 characters room is 6: a word of 5
        // fits exactly, one of 6 starts a new line and leaves 40.
        if (room < n + 1) {
            lines.append(word);
            room = kWidth - n;
        } else {
            lines.last() += QLatin1Char(' ') + word;
            room -= n + 1;
        }
    }
    return lines;
}

const QHash<QChar, float> &GetLetterFrequencies()
{
    // A function-local static is built exactly once, also when a thread other
    // than the GUI thread asks first, so no caller ever sees a partial table.
    static const QHash<QChar, float> table = [] {
        static const float kFreq[26] = {
            8.167f, 1.492f, 2.782f, 4.253f, 12.702f, 2.282f, 2.015f, 6.094f, 6.966f,
            0.153f, 0.772f, 4.025f, 2.406f, 6.749f, 7.507f, 1.929f, 0.095f, 5.987f,
            6.327f, 9.056f, 2.758f, 0.978f, 2.361f, 0.150f, 1.974f, 0.074f,
        };
        QHash<QChar, float> h;
        // The position in kFreq selects the letter, so the values must stay in alphabetical order:
        // index 4 is 'e' with 12.702. Capitals have no entry.
        for (int i = 0; i < 26; ++i)
            h.insert(QChar(u'a' + i), kFreq[i]);
        return h;
    }();
    return table;
}

} // namespace Util
