// Number and text formatting shared by every view.
#include "Format.h"

namespace Util {

QString QuoteText(const QString &text)
{
    return QLatin1Char('"') + UnquoteText(text) + QLatin1Char('"');
}

QString QuoteIfNeeded(const QString &text)
{
    if (text.isEmpty())
        return text;
    const bool quoted = text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
    if (text.contains(QLatin1Char(' ')) && !quoted)
        return QuoteText(text);
    return text;
}

QString UnquoteText(const QString &text)
{
    QString s = text;
    if (s.startsWith(QLatin1Char('"')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('"')))
        s.chop(1);
    return s;
}

} // namespace Util
