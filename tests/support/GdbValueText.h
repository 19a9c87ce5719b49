// A value text as the data windows show it and as gdb prints it, reduced to what both show.
#pragma once

#include <QRegularExpression>
#include <QString>

namespace TestSupport {

// gdb's text without what the windows show elsewhere: the "(type) " in front
// of a pointer and the character literal after a char ("165 '\245'").
inline QString GdbComparable(QString text)
{
    static const QRegularExpression cast(QStringLiteral("^\\([^)]*\\) "));
    static const QRegularExpression charLiteral(QStringLiteral("^(-?\\d+) '.*'$"));
    text.remove(cast);
    text.replace(charLiteral, QStringLiteral("\\1"));
    return text;
}

// Ours the same way: no digit separators, no character in parentheses after
// a number, hexadecimal digits in lower case.
inline QString OursComparable(QString text)
{
    static const QRegularExpression charText(QStringLiteral("^(-?\\d+) \\('.*'\\)$"));
    static const QRegularExpression hex(QStringLiteral("^0x[0-9A-F]+"));
    text.remove(QChar(0x2008));
    text.replace(charText, QStringLiteral("\\1"));
    const QRegularExpressionMatch m = hex.match(text);
    if (m.hasMatch())
        text.replace(0, m.capturedLength(), m.captured(0).toLower());
    return text;
}

} // namespace TestSupport
