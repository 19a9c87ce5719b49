// The project user file: closing and reopening a project brings back docks, tabs, floating docks, toolbar rows and table headers.
#include "foundation/FileHelpers.h"
#include "script/Project.h"
#include "tests/support/TableTestWindow.h"
#include "tests/ui/mainwindow/LayoutFixture.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/TreeView.h"
#include "tests/support/PlaceholderWindow.h"
#include "ui/mainwindow/ProjectSession.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Starts each test with a project open in a temporary directory. Closing the project writes the
// user file and opening it applies that file, so the tests close, change the layout or the file,
// and call OpenProject() to see what comes back.
class MainWindowUserFile : public MainWindowFixture {
protected:
    // The factory has to be set before the base SetUp() creates the main window, or the functions
    // window would not be the table that m_table points to.
    void SetUp() override
    {
        // A real table window where the functions window will be.
        SetToolWindowFactory([this](int id, QWidget *parent) -> CWindow * {
            if (id == TOOL_WINDOW_CONSOLE)
                return CConsoleWindow::_GetSingleton(parent);
            if (id == TOOL_WINDOW_FUNCTIONS) {
                m_table = new CTestTableWindow(parent, {QStringLiteral("Name"), QStringLiteral("Address"),
                                                        QStringLiteral("Size")}, QString(), QStringLiteral("Functions"));
                m_table->Model()->AddRow({QStringLiteral("main"), QStringLiteral("0x100"), QStringLiteral("40")});
                m_table->Model()->AddRow({QStringLiteral("Square"), QStringLiteral("0x80"), QStringLiteral("12")});
                return m_table;
            }
            // Placeholders take their names from kToolWindows, the same table that is indexed by
            // the window id.
            return new CPlaceholderWindow(parent, QString::fromLatin1(kToolWindows[id].Name));
        });
        MainWindowFixture::SetUp();
        m_main->setGeometry(40, 40, 1100, 760);
        Start();
        m_project = m_dir.filePath(QStringLiteral("board.vdebug"));
        ASSERT_TRUE(WriteTextFile(m_project, QStringLiteral("void OnProjectLoad (void) {\n}\n"), true));
        OpenProject();
    }
    // Opening finishes asynchronously: OpenFile() returns 0 first and Opened follows from the
    // event loop. The spy is therefore connected before the call, and the extra 100 ms lets
    // remaining layout events run before a test looks at the docks.
    void OpenProject()
    {
        QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
        ASSERT_EQ(0, m_main->ProjectSession()->OpenFile(m_project));
        ASSERT_TRUE(opened.wait(5000));
        QTest::qWait(100);
    }
    QString UserFile() const { return CProject::GetUserFilePath(m_project); }

    QTemporaryDir m_dir;
    QString m_project;
    // Filled in by the factory when the functions window is created with its parent; the fixture
    // itself does not delete it.
    CTestTableWindow *m_table = nullptr;
};

// Records the layout and header state, closes the project to write them, disturbs both and
// reopens. The file's form is checked in between, while the project is closed.
TEST_F(MainWindowUserFile, CloseAndReopenRestoresDocksTabsFloatingDocksToolbarRowsAndHeaders)
{
    ArrangeTestLayout(*m_main);
    auto *header = qobject_cast<CTableHeader *>(m_table->GetHeader());
    ASSERT_NE(nullptr, header);
    // Hides Size and puts the sort indicator on Address, so the saved header state carries
    // settings that the later changes undo.
    m_table->SetColumnVisible(2, false);
    m_table->SetSortIndicator(1, 0);
    const QStringList before = DescribeLayout(*m_main);
    const QString headerBefore = header->SaveState();

    CProject::GetInstance()->Close();
    const QString text = ReadTextFile(UserFile());
    ASSERT_FALSE(text.isEmpty());
    // Read as raw bytes without text mode, so the carriage returns are still there to count. Equal
    // counts mean that no line feed stands without one.
    QFile raw(UserFile());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "every line ends in CR LF";
    // Dock lines first, then toolbars, then headers.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString kinds;
    // One letter per line: two docks, a toolbar and a header give "DDTH", which matches, while
    // "DTDH" does not. Whatever has neither prefix counts as a header.
    for (const QString &line : lines)
        kinds += line.startsWith(QLatin1String("OpenWindow=")) ? 'D' : line.startsWith(QLatin1String("OpenToolbar=")) ? 'T' : 'H';
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^D+T+H+$")).match(kinds).hasMatch()) << qPrintable(kinds);
    EXPECT_TRUE(text.contains(QLatin1String("OpenWindow=\"Functions\", DockArea=FLOATING")));
    EXPECT_TRUE(text.contains(QLatin1String("OpenWindow=\"Memory Content1\", DockArea=BOTTOM, x=0, y=0")));

    // The project is closed at this point, so the changes do not reach the saved file.
    ScrambleLayout(*m_main);
    m_table->SetColumnVisible(2, true);
    m_table->SetSortIndicator(0, 1);
    // Guards the comparison below: had scrambling changed nothing, the layout would match even if
    // reopening restored nothing.
    ASSERT_NE(before, DescribeLayout(*m_main));
    OpenProject();
    EXPECT_EQ(before.join(QLatin1Char('\n')).toStdString(), DescribeLayout(*m_main).join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(headerBefore.toStdString(), header->SaveState().toStdString());
    EXPECT_TRUE(m_table->GetView()->isColumnHidden(2));
    EXPECT_TRUE(Tool(TOOL_WINDOW_SOURCE_FILES)->GetDock()->isHidden()) << "a dock no line names is hidden";
}

// Takes a file the program wrote, splits it by kind of line, and reopens the project with edited
// combinations of those lines on top of a scrambled layout.
TEST_F(MainWindowUserFile, EditedFilesApplyWhatTheyStillName)
{
    ArrangeTestLayout(*m_main);
    CProject::GetInstance()->Close();
    const QString saved = ReadTextFile(UserFile());
    QStringList docks, toolbars, headers;
    for (const QString &line : saved.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        (line.startsWith(QLatin1String("OpenWindow=")) ? docks : line.startsWith(QLatin1String("OpenToolbar=")) ? toolbars : headers) << line;
    // The saved lines already place the console at the bottom, so appending this one gives the
    // file two Console lines that disagree.
    const QString consoleRight = QStringLiteral("OpenWindow=\"Console\", DockArea=RIGHT, x=0, y=5, w=200, h=100, FilterBarShown=0, ");
    struct Case {
        const char *name;
        QStringList lines;
        // What the reopened layout must show.
        int consoleArea;
        // True when the toolbars must still be as ScrambleLayout() left them, which is the case
        // without toolbar lines; false when the file must have moved them.
        bool toolbarsAsScrambled;
    } cases[] = {
        {"toolbar lines deleted: docks restored, toolbars stay", docks + headers, Qt::BottomDockWidgetArea, true},
        {"a dock line repeated with another place: the later line wins", docks + QStringList{consoleRight} + toolbars,
         Qt::RightDockWidgetArea, false},
        {"a line of a window this build does not have is ignored",
         QStringList{QStringLiteral("OpenWindow=\"Kernel Objects\", DockArea=LEFT, x=0, y=0, w=1, h=1, FilterBarShown=0, ")}
             + docks + toolbars,
         Qt::BottomDockWidgetArea, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScrambleLayout(*m_main);
        // Taken after scrambling and before reopening, as the reference for whether the file's
        // toolbar lines had an effect.
        const QString scrambledToolbars = m_main->GetToolbarLayoutText();
        ASSERT_TRUE(WriteTextFile(UserFile(), c.lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), true));
        OpenProject();
        CDockWindow *console = Tool(TOOL_WINDOW_CONSOLE)->GetDock();
        EXPECT_FALSE(console->isHidden());
        EXPECT_EQ(c.consoleArea, console->GetStateValue(CDockWindow::STATE_DOCK_AREA));
        EXPECT_EQ(c.toolbarsAsScrambled, m_main->GetToolbarLayoutText() == scrambledToolbars);
        // Closing writes the user file again, which does no harm because the next round overwrites
        // it. It also keeps the next scramble outside an open project.
        CProject::GetInstance()->Close();
    }
}

TEST_F(MainWindowUserFile, AMissingOrEmptyFileChangesNothing)
{
    ArrangeTestLayout(*m_main);
    const QStringList before = DescribeLayout(*m_main);
    // The null string stands for a missing file and the two line feeds for a file with only blank
    // lines; isNull() below tells them apart.
    for (const QString &content : {QString(), QStringLiteral("\n\n")}) {
        // Closing comes first because it writes the user file; a file removed or emptied earlier
        // would be back before the project reopens.
        CProject::GetInstance()->Close();
        if (content.isNull())
            QFile::remove(UserFile());
        else
            ASSERT_TRUE(WriteTextFile(UserFile(), content, true));
        OpenProject();
        EXPECT_EQ(before, DescribeLayout(*m_main));
    }
}

// With its dock hidden at closing, the table gets no header line, so reopening has nothing to
// apply to its columns.
TEST_F(MainWindowUserFile, AClosedTableWindowWritesNoHeaderLineAndKeepsItsColumns)
{
    m_table->GetDock()->hide();
    CProject::GetInstance()->Close();
    EXPECT_FALSE(ReadTextFile(UserFile()).contains(QLatin1String("TableHeader=\"Functions\"")));
    // Changed while the project is closed: column 1 stays hidden only if reopening leaves the
    // header alone.
    m_table->SetColumnVisible(1, false);
    OpenProject();
    EXPECT_TRUE(m_table->GetView()->isColumnHidden(1));
}

} // namespace
