// Runs the table generators of tools/ on data files and checks how they stop on broken ones.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace TestSupport {

struct GenRun {
    int exitCode = -1;  // -1: did not finish or crashed
    QString errors;     // what it wrote to standard error
};

// Runs the Python script with the arguments and waits up to a minute.
GenRun RunGenerator(const QString &python, const QString &script, const QStringList &args);

// Writes the lines as the data file, runs the generator on it (run), and
// expects it to stop with exit code 1 naming the file, the line at index
// reportedLine (from 0) and the reason. Thread: the test's.
void ExpectDataFault(const QString &dataFile, const QStringList &lines, int reportedLine, const QString &reason,
                     const std::function<GenRun(const QString &dataFile)> &run);

// The tab-separated line with field index replaced by value.
QString WithField(const QString &line, int index, const QString &value);

// Expects each named file below outDir to exist and to start with the banner line.
void ExpectGeneratedFiles(const QString &outDir, const QStringList &names, const QByteArray &banner);

} // namespace TestSupport
