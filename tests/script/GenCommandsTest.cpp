// The table generator: accepts the data file, and stops on broken copies naming file and line.
#include "CommandsTsv.h"
#include "tests/support/TableGenerator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using TestSupport::GenRun;
using TestSupport::WithField;

GenRun RunGenerator(const QString &dataFile, const QString &outDir,
                    const QString &generator = QStringLiteral(TAVIX_GEN_COMMANDS))
{
    return TestSupport::RunGenerator(QStringLiteral(TAVIX_PYTHON), generator, {dataFile, outDir});
}

// Index in CommandsTsv::lines of the line that holds record id.
int LineOfRecord(const QStringList &lines, int id)
{
    const QString prefix = QString::number(id) + QLatin1Char('\t');
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(prefix))
            return i;
    }
    return -1;
}

TEST(GenCommands, GeneratesTheTableFromTheDataFile)
{
    QTemporaryDir out;
    const GenRun run = RunGenerator(QStringLiteral(TAVIX_COMMANDS_TSV), out.path());
    ASSERT_EQ(0, run.exitCode) << run.errors.toStdString();
    TestSupport::ExpectGeneratedFiles(out.path(),
                                      {QStringLiteral("script/ActionIds.h"), QStringLiteral("script/CommandTableData.cpp")},
                                      QByteArray("// generated from data/commands.tsv by tools/gen_commands.py; do not edit\n"));
}

struct BrokenCase {
    const char *name;
    int record;                                   // the record that is broken
    bool atLastLine;                              // a count error names the last line
    std::function<void(QStringList &lines, int at)> breakIt;
    const char *reason;
};

TEST(GenCommands, StopsOnBrokenDataNamingFileAndLine)
{
    const CommandsTsv tsv = ReadCommandsTsv();
    ASSERT_FALSE(tsv.lines.isEmpty());
    const BrokenCase cases[] = {
        {"duplicate object name, other case", 3, false,
         [](QStringList &l, int at) { l[at] = WithField(l[at], 2, QStringLiteral("actionfileopen")); },
         "object name \"actionfileopen\" already used on line"},
        {"duplicate command name", 13, false,
         [](QStringList &l, int at) {
             l[at] = WithField(l[at], 4, QStringLiteral("__api__ int File.SaveAll (void);"));
         },
         "command name \"file.saveall\" already used on line"},
        {"record missing", 340, true, [](QStringList &l, int at) { l.removeAt(at); }, "340 records, expected 341"},
        {"named command turned into a GUI action", 340, true,
         [](QStringList &l, int) {
             const int at = LineOfRecord(l, 12);
             l[at] = WithField(l[at], 4, QString());
         },
         "157 named commands, expected 158"},
        {"console flag dropped", 340, true,
         [](QStringList &l, int) {
             const int at = LineOfRecord(l, 56);
             l[at] = WithField(l[at], 1, QStringLiteral("-"));
         },
         "183 console commands (flag C), expected 184"},
        {"record out of order", 8, false, [](QStringList &l, int at) { l.swapItemsAt(at, at + 1); },
         "id \"9\" out of order"},
        {"unknown modifier", 20, false,
         [](QStringList &l, int at) { l[at] = WithField(l[at], 3, QStringLiteral("Strg+F2")); },
         "unknown modifier \"Strg\""},
        {"unknown key", 20, false,
         [](QStringList &l, int at) { l[at] = WithField(l[at], 3, QStringLiteral("Ctrl+F99")); },
         "unknown key \"F99\""},
        {"bad flags", 20, false, [](QStringList &l, int at) { l[at] = WithField(l[at], 1, QStringLiteral("A")); },
         "flags \"A\""},
        {"bad parameter type", 2, false,
         [](QStringList &l, int at) {
             l[at] = WithField(l[at], 4, QStringLiteral("__api__ int File.Open (char sFileName);"));
         },
         "bad parameter \"char sFileName\""},
        {"missing field", 100, false, [](QStringList &l, int at) { l[at] = l[at].section(QLatin1Char('\t'), 0, 6); },
         "7 fields, expected 8"},
        {"empty tool tip", 100, false, [](QStringList &l, int at) { l[at] = WithField(l[at], 7, QString()); },
         "help text and tool tip must not be empty"},
    };
    QTemporaryDir dir;
    const QString dataFile = dir.filePath(QStringLiteral("commands.tsv"));
    for (const BrokenCase &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = tsv.lines;
        const int at = LineOfRecord(lines, c.record);
        ASSERT_GE(at, 0);
        c.breakIt(lines, at);
        // A broken record is named by its own line; a wrong count by the last one.
        const int reported = c.atLastLine ? static_cast<int>(lines.size()) - 1 : at;
        TestSupport::ExpectDataFault(dataFile, lines, reported, QLatin1String(c.reason), [&](const QString &data) {
            return RunGenerator(data, dir.filePath(QStringLiteral("out")));
        });
    }
}

// The named constants' generator checks its data file the same way.
TEST(GenScriptConstants, StopsOnBrokenDataNamingFileAndLine)
{
    QFile source(QStringLiteral(TAVIX_SCRIPT_CONSTANTS_TSV));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QStringList original = QString::fromLatin1(source.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto lineOf = [&](const char *name) {
        for (int i = 0; i < original.size(); ++i) {
            if (original[i].section(QLatin1Char('\t'), 1, 1) == QLatin1String(name))
                return i;
        }
        return -1;
    };
    struct Case {
        const char *name;
        const char *record;
        const char *replacement;   // null: the line is removed
        bool atLastLine;
        const char *reason;
    };
    const Case cases[] = {
        {"name used twice, other case", "RM_RESET_AND_RUN", "2\trm_reset_halt\tReset & Run", false,
         "name \"rm_reset_halt\" already used on line"},
        {"frequency against its rule", "FREQ_5_KHZ", "500\tFREQ_5_KHZ\t5 kHz", false,
         "frequency FREQ_5_KHZ must have the value 5000"},
        {"value no number", "CSV_LINES", "one\tCSV_LINES\tLines", false, "is no signed 32-bit decimal number"},
        {"missing field", "CSV_LINES", "1\tCSV_LINES", false, "2 fields, expected 3"},
        {"quote in a text", "CSV_LINES", "1\tCSV_LINES\tLi\"nes", false, "no double quote or backslash"},
        {"constant missing", "CSV_INSTS", nullptr, true, "92 constants, expected 93"},
    };
    QTemporaryDir dir;
    const QString dataFile = dir.filePath(QStringLiteral("script_constants.tsv"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = original;
        const int at = lineOf(c.record);
        ASSERT_GE(at, 0);
        if (c.replacement)
            lines[at] = QLatin1String(c.replacement);
        else
            lines.removeAt(at);
        const int reported = c.atLastLine ? static_cast<int>(lines.size()) - 1 : at;
        TestSupport::ExpectDataFault(dataFile, lines, reported, QLatin1String(c.reason), [&](const QString &data) {
            return RunGenerator(data, dir.filePath(QStringLiteral("out")), QStringLiteral(TAVIX_GEN_SCRIPT_CONSTANTS));
        });
    }
    const GenRun good = RunGenerator(QStringLiteral(TAVIX_SCRIPT_CONSTANTS_TSV), dir.filePath(QStringLiteral("good")),
                                     QStringLiteral(TAVIX_GEN_SCRIPT_CONSTANTS));
    EXPECT_EQ(0, good.exitCode) << good.errors.toStdString();
}

} // namespace
