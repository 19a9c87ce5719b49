// WatchListText: writing and reading the watched expressions line of the project user file.
#include "ui/data/symbols/WatchListText.h"

#include "foundation/ScriptText.h"

namespace {

// Whether the quote at pos ends a literal: not escaped by an odd number of backslashes.
bool IsClosingQuote(QStringView line, qsizetype pos)
{
    if (line.at(pos) != QLatin1Char('"'))
        return false;
    qsizetype slashes = 0;
    while (pos - 1 - slashes >= 0 && line.at(pos - 1 - slashes) == QLatin1Char('\\'))
        ++slashes;
    return slashes % 2 == 0;
}

} // namespace

namespace WatchListText {

const char *const kKey = "WatchedExpressions=";

QString JoinLines(const QString &Text)
{
    QString text = Text;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString Format(const QStringList &Expressions)
{
    if (Expressions.isEmpty())
        return QString();
    QStringList quoted;
    for (const QString &e : Expressions)
        quoted << Util::QuoteScriptText(JoinLines(e));
    return QLatin1String(kKey) + quoted.join(QLatin1String(", "));
}

QStringList Parse(const QString &Text, bool *pFound)
{
    if (pFound)
        *pFound = false;
    QStringList list;
    const QLatin1String key(kKey);
    for (QStringView line : QStringView(Text).split(QLatin1Char('\n'))) {
        if (!line.startsWith(key))
            continue;
        if (pFound)
            *pFound = true;
        qsizetype pos = key.size();
        while (pos < line.size()) {
            while (pos < line.size() && (line.at(pos) == QLatin1Char(' ') || line.at(pos) == QLatin1Char(',')
                                         || line.at(pos) == QLatin1Char('\r')))
                ++pos;
            if (pos >= line.size() || line.at(pos) != QLatin1Char('"'))
                break;
            QString text;
            const qsizetype next = Util::ReadScriptQuoted(line, pos + 1, &text);
            // A quote that never closes is a damaged entry: it is not taken.
            if (next <= pos + 1 || next > line.size() || !IsClosingQuote(line, next - 1))
                break;
            if (!text.isEmpty())
                list << JoinLines(text);
            pos = next;
        }
        break;
    }
    return list;
}

} // namespace WatchListText
