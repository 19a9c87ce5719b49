// Runs the table generators of tools/ on data files and checks how they stop on broken ones.
#include "tests/support/TableGenerator.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace TestSupport {

// Runs a generator script as a child process and turns the outcome into test expectations.
// ExpectDataFault writes a data file, gets a GenRun from the caller's callback and checks its exit
// code and standard error, while WithField makes a changed line for such a file. A script that
// does not start or finish in time leaves GenRun at its defaults, so its -1 fails the check for
// exit code 1.
GenRun RunGenerator(const QString &python, const QString &script, const QStringList &args)
{
    QProcess process;
    process.start(python, QStringList{script} + args);
    GenRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

void ExpectDataFault(const QString &dataFile, const QStringList &lines, int reportedLine, const QString &reason,
                     const std::function<GenRun(const QString &dataFile)> &run)
{
    QFile file(dataFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1());
    file.close();
    const GenRun result = run(dataFile);
    EXPECT_EQ(1, result.exitCode);
    const QString where = dataFile + QLatin1Char(':') + QString::number(reportedLine + 1) + QLatin1Char(':');
    EXPECT_TRUE(result.errors.contains(where)) << result.errors.toStdString() << " lacks " << where.toStdString();
    EXPECT_TRUE(result.errors.contains(reason)) << result.errors.toStdString();
}

QString WithField(const QString &line, int index, const QString &value)
{
    QStringList fields = line.split(QLatin1Char('\t'));
    if (index >= 0 && index < fields.size())
        fields[index] = value;
    return fields.join(QLatin1Char('\t'));
}

void ExpectGeneratedFiles(const QString &outDir, const QStringList &names, const QByteArray &banner)
{
    for (const QString &name : names) {
        QFile file(QDir(outDir).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // readLine keeps the line end, so the banner must include its newline.
        EXPECT_EQ(banner, file.readLine()) << name.toStdString();
    }
}

} // namespace TestSupport
