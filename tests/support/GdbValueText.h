// A value text as the data windows show it and as gdb prints it, reduced to what both show.
#pragma once

#include <QRegularExpression>
#include <QString>

namespace TestSupport {

// gdb's text without what the windows show elsewhere: the "(type) " in front
// of a pointer.
inline QString GdbComparable(QString text)
{
    static const QRegularExpression cast(QStringLiteral("^\\([^)]*\\) "));
    text.remove(cast);
    return text;
}

// Ours the same way: no digit separators, the character after a number
// without the parentheses the windows set it in ("165 ('\245')"),
// hexadecimal digits in lower case.
inline QString OursComparable(QString text)
{
    static const QRegularExpression charText(QStringLiteral("^(-?\\d+) \\(('.*')\\)$"));
    static const QRegularExpression hex(QStringLiteral("^0x[0-9A-F]+"));
    text.remove(QChar(0x2008));
    text.replace(charText, QStringLiteral("\\1 \\2"));
    const QRegularExpressionMatch m = hex.match(text);
    if (m.hasMatch())
        text.replace(0, m.capturedLength(), m.captured(0).toLower());
    return text;
}

} // namespace TestSupport
