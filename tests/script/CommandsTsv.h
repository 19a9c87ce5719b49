// Reads data/commands.tsv for the tests that compare the table with its source.
#pragma once

#include <QFile>
#include <QStringList>

#include <vector>

struct CommandsTsv {
    QStringList lines;                   // every line of the file, comments included
    std::vector<QStringList> records;    // the tab-separated fields of each record line
};

inline CommandsTsv ReadCommandsTsv()
{
    CommandsTsv tsv;
    QFile file(QStringLiteral(TAVIX_COMMANDS_TSV));
    if (!file.open(QIODevice::ReadOnly))
        return tsv;
    tsv.lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    if (!tsv.lines.isEmpty() && tsv.lines.last().isEmpty())
        tsv.lines.removeLast();
    for (const QString &line : tsv.lines) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            tsv.records.push_back(line.split(QLatin1Char('\t')));
    }
    return tsv;
}
