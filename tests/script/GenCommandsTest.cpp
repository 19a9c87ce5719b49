// The table generator: accepts the data file, and stops on broken copies naming file and line.
#include "CommandsTsv.h"
#include "tests/support/TableGenerator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using TestSupport::GenRun;
using TestSupport::WithField;

// The generator on the data file; inputs the generator reads besides it come before the output folder.
GenRun RunGenerator(const QString &dataFile, const QString &outDir,
                    const QString &generator = QStringLiteral(TAVIX_GEN_COMMANDS), const QStringList &inputs = {})
{
    return TestSupport::RunGenerator(QStringLiteral(TAVIX_PYTHON), generator, QStringList{dataFile} + inputs + QStringList{outDir});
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

// A data line, found by one of its fields, replaced in a copy of a data file
// (or removed: null); the generator must stop naming the file, the line (the
// last one for a fault of the whole file) and the reason.
struct LineFault {
    const char *name;
    const char *key;           // the value of the key field on the line
    const char *replacement;   // null: the line is removed
    bool atLastLine;
    const char *reason;
};

void ExpectLineFaults(const QString &source, int keyField, const QString &fileName, const std::vector<LineFault> &cases,
                      const std::function<GenRun(const QString &dataFile, const QString &outDir)> &run)
{
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList original = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QTemporaryDir dir;
    const QString dataFile = dir.filePath(fileName);
    for (const LineFault &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = original;
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const QString &line) {
            return line.section(QLatin1Char('\t'), keyField, keyField) == QLatin1String(c.key);
        });
        ASSERT_NE(lines.end(), at);
        const int index = static_cast<int>(at - lines.begin());
        if (c.replacement)
            lines[index] = QLatin1String(c.replacement);
        else
            lines.removeAt(index);
        const int reported = c.atLastLine ? static_cast<int>(lines.size()) - 1 : index;
        TestSupport::ExpectDataFault(dataFile, lines, reported, QLatin1String(c.reason), [&](const QString &data) {
            return run(data, dir.filePath(QStringLiteral("out")));
        });
    }
    const GenRun good = run(source, dir.filePath(QStringLiteral("good")));
    EXPECT_EQ(0, good.exitCode) << good.errors.toStdString();
}

// The named constants' generator checks its data file the same way.
TEST(GenScriptConstants, StopsOnBrokenDataNamingFileAndLine)
{
    const std::vector<LineFault> cases = {
        {"name used twice, other case", "RM_RESET_AND_RUN", "2\trm_reset_halt\tReset & Run", false,
         "name \"rm_reset_halt\" already used on line"},
        {"frequency against its rule", "FREQ_5_KHZ", "500\tFREQ_5_KHZ\t5 kHz", false,
         "frequency FREQ_5_KHZ must have the value 5000"},
        {"value no number", "CSV_LINES", "one\tCSV_LINES\tLines", false, "is no signed 32-bit decimal number"},
        {"missing field", "CSV_LINES", "1\tCSV_LINES", false, "2 fields, expected 3"},
        {"quote in a text", "CSV_LINES", "1\tCSV_LINES\tLi\"nes", false, "no double quote or backslash"},
        {"constant missing", "CSV_INSTS", nullptr, true, "92 constants, expected 93"},
    };
    ExpectLineFaults(QStringLiteral(TAVIX_SCRIPT_CONSTANTS_TSV), 1, QStringLiteral("script_constants.tsv"), cases,
                     [](const QString &data, const QString &out) {
                         return RunGenerator(data, out, QStringLiteral(TAVIX_GEN_SCRIPT_CONSTANTS));
                     });
}

// The script functions' generator checks its data file against the command
// table and the device's job types.
TEST(GenScriptApi, StopsOnBrokenDataNamingFileAndLine)
{
    const std::vector<LineFault> cases = {
        {"one form too few", "File.Load", "File.Load\tT\tJT_END_DOWNLOAD\tperform", false,
         "1 argument forms for the 2 parameters of File.Load"},
        {"form that does not fit the type", "Util.Sleep", "Util.Sleep\tT\t-\tperform", false,
         "form T does not fit parameter 1 of Util.Sleep (int)"},
        {"unknown wait", "Debug.Halt", "Debug.Halt\t-\tJT_HALTED\tperform", false, "unknown wait \"JT_HALTED\""},
        {"unknown procedure", "Debug.Halt", "Debug.Halt\t-\tJT_HALT\tstop", false, "unknown procedure \"stop\""},
        {"direct form for a performing function", "Break.Set", "Break.Set\tN\tJT_SET_BP\tperform", false,
         "form N is for the parameters of the direct target reads and writes only"},
        {"no named command", "File.Exit", "File.Quit\t-\t-\tperform", false, "\"File.Quit\" is no named command"},
        {"command given twice", "File.Exit", "File.Open\tT\t-\tperform", false, "File.Open already given on line"},
        {"command missing", "Coverage.Include", nullptr, true, "no line for Coverage.Include"},
    };
    const auto run = [](const QString &data, const QString &out) {
        return RunGenerator(data, out, QStringLiteral(TAVIX_GEN_SCRIPT_API),
                            {QStringLiteral(TAVIX_COMMANDS_TSV), QStringLiteral(TAVIX_JOB_TYPES_HEADER)});
    };
    ExpectLineFaults(QStringLiteral(TAVIX_SCRIPT_API_TSV), 0, QStringLiteral("script_api.tsv"), cases, run);
    QTemporaryDir dir;
    ASSERT_EQ(0, run(QStringLiteral(TAVIX_SCRIPT_API_TSV), dir.path()).exitCode);
    TestSupport::ExpectGeneratedFiles(dir.path(),
                                      {QStringLiteral("script/ScriptApiTable.h"), QStringLiteral("script/ScriptApiData.cpp")},
                                      QByteArray("// generated from data/script_api.tsv by tools/gen_script_api.py; do not edit\n"));
}

} // namespace
