// The form's generator: accepts data/mainwindow.tsv, and stops on broken copies naming file and line.
#include "tests/support/TableGenerator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using TestSupport::GenRun;
using TestSupport::WithField;

GenRun RunGenerator(const QString &dataFile, const QString &outDir)
{
    return TestSupport::RunGenerator(QStringLiteral(TAVIX_PYTHON), QStringLiteral(TAVIX_GEN_MAINWINDOW),
                                     {dataFile, QStringLiteral(TAVIX_COMMANDS_TSV), QStringLiteral(TAVIX_ICONS_TSV), outDir});
}

QStringList ReadLines()
{
    QFile file(QStringLiteral(TAVIX_MAINWINDOW_TSV));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Index of the first line that starts with the text; -1 when none.
int LineStarting(const QStringList &lines, const QString &start)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i;
    return -1;
}

TEST(GenMainWindow, GeneratesTheFormFromTheDataFile)
{
    QTemporaryDir out;
    const GenRun run = RunGenerator(QStringLiteral(TAVIX_MAINWINDOW_TSV), out.path());
    ASSERT_EQ(0, run.exitCode) << run.errors.toStdString();
    TestSupport::ExpectGeneratedFiles(out.path(),
                                      {QStringLiteral("ui/mainwindow/MainWindowForm.h"),
                                       QStringLiteral("ui/mainwindow/MainWindowFormData.cpp"),
                                       QStringLiteral("ui/mainwindow/MainWindowFormHandlers.cpp")},
                                      QByteArray("// generated from data/mainwindow.tsv by tools/gen_mainwindow.py; do not edit\n"));
}

TEST(GenMainWindow, StopsOnBrokenDataNamingFileAndLine)
{
    const QStringList original = ReadLines();
    ASSERT_FALSE(original.isEmpty());
    struct BrokenCase {
        const char *name;
        const char *line;        // the start of the line that is broken (and named)
        std::function<void(QStringList &, int)> breakIt;
        const char *reason;
        const char *reported;    // the start of the line the error names; null: the broken one
    };
    const BrokenCase cases[] = {
        {"action without a command record", "action\tactionFileLoad\t",
         [](QStringList &l, int at) { l[at] = WithField(l[at], 1, QStringLiteral("actionFileLoadFast")); },
         "binds to no record of the command table", nullptr},
        {"icon the program does not draw", "action\tactionFileOpen\t",
         [](QStringList &l, int at) { l[at] = WithField(l[at], 3, QStringLiteral("no-such-icon.png")); },
         "is not drawn by the program", nullptr},
        {"object name twice", "action\tactionFileSave\t",
         [](QStringList &l, int at) { l[at] = WithField(l[at], 1, QStringLiteral("actionFileOpen")); },
         "object name \"actionFileOpen\" already used on line", nullptr},
        {"unknown flag", "action\tactionFileExit\t",
         [](QStringList &l, int at) { l[at] = WithField(l[at], 4, QStringLiteral("z")); }, "flags \"z\"", nullptr},
        {"two shortcut contexts", "action\tactionFileExit\t",
         [](QStringList &l, int at) { l[at] = WithField(l[at], 4, QStringLiteral("aw")); }, "one shortcut context",
         nullptr},
        {"handler of another form", "action\tactionFileExit\t",
         [](QStringList &l, int at) { l[at] = WithField(l[at], 5, QStringLiteral("FileExit")); },
         "is not \"On...Triggered\"", nullptr},
        {"menu entry that is nothing", "item\tmenuFile\tactionFileOpen",
         [](QStringList &l, int at) { l[at] = WithField(l[at], 2, QStringLiteral("actionFileNope")); },
         "entry \"actionFileNope\" is no action or menu", nullptr},
        {"action lost in a merge", "action\tactionUtilSleep\t", [](QStringList &l, int at) { l.removeAt(at); },
         "182 action rows, expected 183", "window\tVexloControlPanel"},
        {"View toolbar out of order", "item\ttoolBarView\tactionWindowShowBreakpoints",
         [](QStringList &l, int at) { l.swapItemsAt(at, at + 1); }, "object-name order", "toolbar\ttoolBarView"},
        {"show action handled by another slot", "action\tactionWindowShowCallStack\t",
         [](QStringList &l, int at) { l[at] = WithField(l[at], 5, QStringLiteral("OnActionFooTriggered")); },
         "must be handled by OnActionWindowShowOtherTriggered", "window\tCallStack"},
        {"submenu listed before its menu", "menu\tmenuFile\t",
         [](QStringList &l, int at) { l.swapItemsAt(at, at + 1); }, "is listed before its enclosing menu",
         "item\tmenuFile\tmenuFileNew"},
        {"dock at the top", "dock\tdockWidgetMemory1\t",
         [](QStringList &l, int at) { l[at] = WithField(l[at], 3, QStringLiteral("top")); }, "area \"top\"", nullptr},
        {"window in a dock that holds another", "window\tRegisters\t",
         [](QStringList &l, int at) { l[at] = WithField(l[at], 2, QStringLiteral("dockWidgetCallStack")); },
         "already holds the window of line", nullptr},
        {"unknown kind of row", "dock\tdockWidgetMemory2\t",
         [](QStringList &l, int at) { l[at] = WithField(l[at], 0, QStringLiteral("panel")); }, "unknown kind \"panel\"",
         nullptr},
        {"missing field", "toolbar\ttoolBarFile\t",
         [](QStringList &l, int at) { l[at] = l[at].section(QLatin1Char('\t'), 0, 2); }, "2 fields, expected 3",
         nullptr},
    };
    QTemporaryDir dir;
    const QString dataFile = dir.filePath(QStringLiteral("mainwindow.tsv"));
    for (const BrokenCase &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = original;
        const int at = LineStarting(lines, QLatin1String(c.line));
        ASSERT_GE(at, 0);
        c.breakIt(lines, at);
        const int reported = c.reported ? LineStarting(lines, QLatin1String(c.reported)) : at;
        ASSERT_GE(reported, 0);
        TestSupport::ExpectDataFault(dataFile, lines, reported, QLatin1String(c.reason), [&](const QString &data) {
            return RunGenerator(data, dir.filePath(QStringLiteral("out")));
        });
    }
}

} // namespace
