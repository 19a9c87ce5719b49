// The user guide's generator: keys and menu places come from the tables the program is built from, and a name
// that has none stops the build naming the guide's file and line.
#include "tests/support/TableGenerator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using TestSupport::GenRun;

// Runs the generator on a guide of the given text lines (a title, one
// section, then the lines); the page, or empty with the run's errors.
GenRun GenerateGuide(const QTemporaryDir &dir, const QStringList &lines, QString *page)
{
    const QString guide = dir.filePath(QStringLiteral("guide.txt"));
    const QString html = dir.filePath(QStringLiteral("guide.html"));
    QFile file(guide);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write((QStringLiteral("# Guide\n\n## Section\n\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    file.close();
    const GenRun run = TestSupport::RunGenerator(
        QStringLiteral(TAVIX_PYTHON), QStringLiteral(TAVIX_GEN_USER_GUIDE),
        {guide, QStringLiteral(TAVIX_COMMANDS_TSV), QStringLiteral(TAVIX_SCRIPT_API_TSV),
         QStringLiteral(TAVIX_SCRIPT_CONSTANTS_TSV), QStringLiteral(TAVIX_MAINWINDOW_TSV), html});
    QFile out(html);
    *page = out.open(QIODevice::ReadOnly) ? QString::fromUtf8(out.readAll()) : QString();
    return run;
}

TEST(GenUserGuide, NamesKeysAndMenuPlacesAsTheProgramHasThem)
{
    struct Case {
        const char *name;
        const char *text;
        const char *shown;
    };
    const Case cases[] = {
        {"a key of the command table", "Halt with {key actionDebugHalt}.", "Halt with Ctrl+F5."},
        {"a key of a window's own action", "{key actionSrcViewPC} shows the PC.", "Ctrl+P shows the PC."},
        // "&&" is an ampersand in the menu, a single "&" the mnemonic mark.
        {"an entry in a submenu", "{menu actionDebugResetBreakAtSymbol}",
         "Debug &gt; Reset &gt; Reset &amp; Break At Symbol"},
        {"a submenu itself", "{menu menuConnect} ({key actionDebugStart})", "Debug &gt; Start Debugging (F5)"},
        {"the dots of a dialog's entry left out", "{menu actionHelpManual}", "Help &gt; User Manual<"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString page;
        const GenRun run = GenerateGuide(dir, {QString::fromLatin1(c.text)}, &page);
        ASSERT_EQ(0, run.exitCode) << run.errors.toStdString();
        EXPECT_TRUE(page.contains(QLatin1String(c.shown))) << page.mid(page.indexOf(QLatin1String("<h2")), 400).toStdString();
    }
}

TEST(GenUserGuide, StopsOnANameWithoutAKeyOrAPlace)
{
    struct Case {
        const char *name;
        const char *text;
        const char *reason;
    };
    const Case cases[] = {
        {"no such action", "Press {key actionDebugFly}.", "{key actionDebugFly}: no record of the command table"},
        {"an action without a shortcut", "Press {key actionWindowShow}.", "gives this action no shortcut"},
        {"an action in no menu of the form", "Choose {menu actionWatch}.", "{menu actionWatch}: no menu of the main window"},
        {"a reference left open", "Press {key actionDebugHalt.", "is not closed or names nothing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString page;
        // The faulty line is the seventh: after the title, the section, the first line and the blank lines.
        const GenRun run = GenerateGuide(dir, {QStringLiteral("A first line."), QString(), QString::fromLatin1(c.text)}, &page);
        EXPECT_EQ(1, run.exitCode);
        EXPECT_TRUE(run.errors.contains(dir.filePath(QStringLiteral("guide.txt:7:")))) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QLatin1String(c.reason))) << run.errors.toStdString();
    }
}

} // namespace
