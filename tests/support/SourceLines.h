// Lines of the sample sources that tests find by their text.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace TestSupport {

// The line (1-based) of the file that first holds the text; 0 when none
// does or the file does not read. Thread: the test's.
inline int LineWithText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int line = 0;
    while (!f.atEnd()) {
        ++line;
        if (f.readLine().contains(text))
            return line;
    }
    return 0;
}

} // namespace TestSupport
