// WatchListText: the watched expressions as one line of the project user file, and that line read back.
#pragma once

#include <QString>
#include <QStringList>

namespace WatchListText {

// The key the line starts with.
extern const char *const kKey;

// One expression text as the watch list keeps it: line breaks become blanks,
// so that an expression never spans lines of the user file.
QString JoinLines(const QString &Text);

// "WatchedExpressions=" and each expression as a quoted, escaped string,
// separated by ", "; empty for an empty list.
QString Format(const QStringList &Expressions);

// The expressions of the first line that starts with the key. *pFound
// (optional) tells whether such a line exists. A damaged entry ends the
// list: the entries before it are kept. Reads any text.
QStringList Parse(const QString &Text, bool *pFound = nullptr);

} // namespace WatchListText
