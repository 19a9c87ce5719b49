// The console window on the real engine: coloured messages with time stamps, typed commands, history, completion, menus, log file.
#include "app/Engine.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/SysVar.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SmallDisk.h"
#include "ui/code/SourceWindow.h"
#include "ui/framework/Colors.h"
#include "ui/mainwindow/ConsoleWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The console of a running program: the engine, the main window and its
// console window, with nothing left of an earlier test in the view.
class ConsoleWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        m_engine = std::make_unique<CEngine>();
        m_window = new CMainWindow(*m_engine);
        m_console = CConsoleWindow::_GetSingleton();
        ASSERT_NE(nullptr, m_console);
        Drain();
        m_console->Clear();
    }
    void TearDown() override
    {
        m_window->close();
        delete m_window;
        m_engine.reset();
        qInstallMessageHandler(nullptr);
    }
    void Drain()
    {
        while (CConsoleModel::_GetSingleton()->Drain() > 0) {
        }
    }
    QStringList Lines(QTextEdit *edit) const { return edit->toPlainText().split(QChar::ParagraphSeparator).join('\n').split('\n'); }
    // The foreground colour of the paragraph that holds the text.
    QColor ColourOf(const QString &text) const
    {
        for (QTextBlock b = m_console->MessageView()->document()->begin(); b.isValid(); b = b.next()) {
            if (b.text() == text && b.begin() != b.end())
                return b.begin().fragment().charFormat().foreground().color();
        }
        return QColor();
    }
    void Type(const QString &text)
    {
        QLineEdit *line = m_console->CommandLine();
        line->setFocus();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        Drain();
    }

    std::unique_ptr<CEngine> m_engine;
    CMainWindow *m_window = nullptr;
    CConsoleWindow *m_console = nullptr;
};

TEST_F(ConsoleWindowTest, MessagesShowInTheirColoursWithTimeStamps)
{
    m_console->SetSidebarVisible(true);
    CConsoleWindow::Print(QStringLiteral("plain line"));
    CConsoleWindow::PrintError(QStringLiteral("error line"));
    CConsoleWindow::Print(QStringLiteral("blue line"), QColor(0xFF00008B));
    CConsoleWindow::Print(QStringLiteral("first\nsecond\nthird"), Qt::transparent, true);
    Drain();
    EXPECT_EQ((QStringList{"plain line", "error line", "blue line", "first", "second", "third"}), Lines(m_console->MessageView()));
    EXPECT_EQ(GetTextColor(true), ColourOf(QStringLiteral("plain line")));
    EXPECT_EQ(GetColor(COLOR_LOGGING_ERROR), ColourOf(QStringLiteral("error line")));
    EXPECT_EQ(QColor(0xFF00008B), ColourOf(QStringLiteral("blue line")));
    // One stamp per line: a message of three lines has three equal ones.
    const QStringList stamps = Lines(m_console->TimestampColumn());
    ASSERT_EQ(6, stamps.size());
    const QRegularExpression clock(QStringLiteral("^(\\d+:)?(\\d+:)?\\d+\\.\\d{3} \\d{3}$"));
    for (const QString &s : stamps)
        EXPECT_TRUE(clock.match(s).hasMatch()) << s.toStdString();
    EXPECT_EQ(stamps[3], stamps[5]);
    EXPECT_GT(m_console->TimestampColumn()->width(), 10);

    m_console->SetPreference(PREF_SHOW_TIMESTAMPS_CONSOLE, 0);
    EXPECT_FALSE(m_console->IsSidebarVisible());
    EXPECT_TRUE(m_console->TimestampColumn()->isHidden());
    // The user may clear the console by command; it keeps its lines when the
    // target disconnects or the window hides.
    EXPECT_TRUE(m_console->IsContentsModifiable());
    EXPECT_FALSE(m_console->TestFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT | WINDOW_FLAG_CLEAR_ON_HIDE));
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_CLEAR, QStringLiteral("Console")));
    EXPECT_TRUE(m_console->MessageView()->document()->isEmpty());
    EXPECT_TRUE(m_console->TimestampColumn()->document()->isEmpty());
}

TEST_F(ConsoleWindowTest, TypedCommandsDriveTheEngine)
{
    Type(QStringLiteral("project.setdevice SIM-CM4"));
    EXPECT_EQ("SIM-CM4", m_engine->Device().GetConfig().DeviceName);
    const QStringList lines = Lines(m_console->MessageView());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(QStringLiteral("Project.SetDevice (\"SIM-CM4\");"), lines.first());
    EXPECT_EQ(GetColor(COLOR_LOGGING_USER), ColourOf(lines.first()));
    EXPECT_TRUE(lines.contains(QStringLiteral("Device: SIM-CM4"))) << lines.join('\n').toStdString();

    Type(QStringLiteral("Project.SetDevice \"NO SUCH\";"));
    EXPECT_TRUE(Lines(m_console->MessageView()).contains(QStringLiteral("Project.SetDevice (\"NO SUCH\"): unknown device")));
    Type(QStringLiteral("Foo;"));
    const QString unknown = QStringLiteral("Foo: unknown command. Type ? or help for a list of available commands.");
    EXPECT_EQ(unknown, Lines(m_console->MessageView()).last());
    EXPECT_EQ(GetColor(COLOR_LOGGING_ERROR), ColourOf(unknown));

    // The help, in the user colour and fixed pitch.
    m_console->Clear();
    Type(QStringLiteral("?"));
    // The main window's Help.Commands echoed as the command it is, then a
    // rule, the header, a rule and one row per command bound to an action.
    QStringList help = Lines(m_console->MessageView());
    ASSERT_GT(help.size(), 4);
    EXPECT_EQ(QStringLiteral("Help.Commands();"), help.takeFirst());
    EXPECT_EQ(QString(150, QLatin1Char('-')), help[0]);
    EXPECT_TRUE(help[1].startsWith(QStringLiteral("Command")));
    EXPECT_EQ(1, help.filter(QRegularExpression(QStringLiteral("^Project\\.SetDevice +Device"))).size())
        << help.join('\n').toStdString();
    EXPECT_EQ(GetColor(COLOR_LOGGING_USER), ColourOf(help[1]));
}

TEST_F(ConsoleWindowTest, HistoryAndCompletionInTheCommandLine)
{
    QLineEdit *line = m_console->CommandLine();
    Type(QStringLiteral("Util.Log \"one\""));
    Type(QStringLiteral("Util.Log \"two\""));
    EXPECT_TRUE(line->text().isEmpty());
    QTest::keyClick(line, Qt::Key_Up);
    EXPECT_EQ(QStringLiteral("Util.Log \"two\""), line->text());
    QTest::keyClick(line, Qt::Key_Up);
    EXPECT_EQ(QStringLiteral("Util.Log \"one\""), line->text());
    QTest::keyClick(line, Qt::Key_Down);
    EXPECT_EQ(QStringLiteral("Util.Log \"two\""), line->text());

    line->clear();
    QTest::keyClicks(line, QStringLiteral("project.setdev"));
    QTest::keyClick(line, Qt::Key_Tab);
    EXPECT_EQ(QStringLiteral("Project.SetDevice"), line->text());
    // Of several commands, as far as they agree, each one offered.
    line->clear();
    QTest::keyClicks(line, QStringLiteral("Project.Se"));
    QTest::keyClick(line, Qt::Key_Tab);
    EXPECT_EQ(QStringLiteral("Project.Set"), line->text());
    Drain();
    // Every command the main window's form binds, in the order of their names.
    EXPECT_EQ("Project.SetBPType  Project.SetConsoleLogFile  Project.SetCorePlugin  Project.SetDevice  "
              "Project.SetHostIF  Project.SetJTAGConfig  Project.SetMBX  Project.SetOSPlugin  "
              "Project.SetPeripheralFile  Project.SetRootPath  Project.SetSemihosting  Project.SetSWO  "
              "Project.SetTargetIF  Project.SetTIFScanChain  Project.SetTIFSpeed  Project.SetTracePortWidth  "
              "Project.SetTraceSource  Project.SetTraceTiming  Project.SetVexloLogFile  Project.SetVexloScript",
              Lines(m_console->MessageView()).last().toStdString());
}

TEST_F(ConsoleWindowTest, ContextMenusOfBothColumns)
{
    m_console->SetSidebarVisible(true);
    CConsoleWindow::Print(QStringLiteral("some text"));
    Drain();
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    QStringList entries;
    auto readMenu = [&entries] {
        QTimer::singleShot(50, [&entries] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *a : menu->actions())
                    entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
                menu->close();
            }
        });
    };
    readMenu();
    m_console->OnContextMenuRequested(m_console->MessageView()->viewport()->mapTo(m_console, QPoint(5, 5)));
    ASSERT_GE(entries.size(), 5);
    EXPECT_EQ((QStringList{"&Clear", "-", "List Co&mmands", "-", "&Timestamps"}), entries.mid(entries.size() - 5));
    EXPECT_FALSE(entries.filter(QStringLiteral("Copy")).isEmpty()) << entries.join('|').toStdString();

    entries.clear();
    readMenu();
    m_console->OnContextMenuRequested(m_console->TimestampColumn()->mapTo(m_console, QPoint(2, 2)));
    EXPECT_EQ(QStringList{"&Timestamps"}, entries);
}

TEST_F(ConsoleWindowTest, ProjectCommandSetsTheConsoleLogFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("console.log"));
    Type(QStringLiteral("Project.SetConsoleLogFile \"%1\"").arg(path));
    Type(QStringLiteral("Util.Log \"to the file\""));
    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_TRUE(bytes.contains("Util.Log (\"to the file\");\r\nto the file\r\n")) << bytes.constData();
    // The window's end closes and deletes the file object.
    m_window->close();
    delete m_window;
    m_window = new CMainWindow(*m_engine);
    EXPECT_EQ(nullptr, GetLogFile(1));
}

} // namespace

// The log starts afresh, so it must never be the project, its program or a
// document the session has open: each is refused with the reason and kept
// byte for byte; a new file beside them is taken.
TEST_F(ConsoleWindowTest, TheConsoleLogNeverOverwritesAFileOfTheSession)
{
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    if (!QFile::exists(elf))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("demo.vdebug"));
    const QString program = dir.filePath(QStringLiteral("demo_cortexm_O0.elf"));
    const QString source = dir.filePath(QStringLiteral("notes.c"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVIX_SOURCE_DIR "/samples/demo/demo.vdebug"), project));
    ASSERT_TRUE(QFile::copy(elf, program));
    ASSERT_TRUE(WriteTextFile(source, QStringLiteral("int notes;\n"), false));
    QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
    Type(QStringLiteral("File.Open \"%1\"").arg(project));
    ASSERT_TRUE(opened.count() > 0 || opened.wait(5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return CProject::GetInstance()->GetDataFilePath().endsWith(QLatin1String(".elf")); },
                                10000));
    Type(QStringLiteral("File.Open \"%1\"").arg(source));
    const CSourceWindow *sources = m_window->GetSourceWindow();
    ASSERT_NE(nullptr, sources);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sources->IsOpen(source); }, 5000));

    // The same files by other names: a path with a dot, a hard link to the project.
    const QString hardLink = dir.filePath(QStringLiteral("linked.vdebug"));
    ASSERT_EQ(0, ::link(QFile::encodeName(project).constData(), QFile::encodeName(hardLink).constData()));
    for (const QString &path : {project, program, source, dir.filePath(QStringLiteral("./notes.c")), hardLink}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = ReadFileBytes(path);
        ASSERT_FALSE(before.isEmpty());
        m_console->Clear();
        Type(QStringLiteral("Project.SetConsoleLogFile \"%1\"").arg(path));
        Type(QStringLiteral("Util.Log \"not into the file\""));
        EXPECT_EQ(before, ReadFileBytes(path));
        const QString shown = Lines(m_console->MessageView()).join('\n');
        EXPECT_TRUE(shown.contains(QLatin1String("is open in this session"))) << shown.toStdString();
    }
    const QString log = dir.filePath(QStringLiteral("console.log"));
    Type(QStringLiteral("Project.SetConsoleLogFile \"%1\"").arg(log));
    Type(QStringLiteral("Util.Log \"into the file\""));
    EXPECT_TRUE(ReadFileBytes(log).contains("into the file\r\n"));
}

// The log starts afresh, so it takes only a file that holds nothing or is a
// console log itself (its first line says so): a user's file is refused and
// kept, and so is the application log (-logfile), which another writer
// fills; a named pipe or a device node is refused without waiting for a
// reader. The reason is shown.
TEST_F(ConsoleWindowTest, TheConsoleLogTakesOnlyItsOwnFiles)
{
    if (geteuid() != 0)
        TAVIX_SKIP_MISSING() << "a device node can be made by root only";
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    const QString appLog = dir.filePath(QStringLiteral("tavix.log"));
    const QString fifo = dir.filePath(QStringLiteral("pipe.log"));
    const QString device = dir.filePath(QStringLiteral("null.log"));
    ASSERT_TRUE(WriteFileBytes(notes, "my notes\nnot a log\n"));
    ASSERT_TRUE(TestSupport::MakeFifo(fifo));
    ASSERT_TRUE(TestSupport::MakeNullDevice(device));
    // As the program opens it for -logfile at start.
    ASSERT_TRUE(OpenLogFile(0, QFile::encodeName(appLog).constData()));
    struct Refused {
        const char *name;
        QString path;
        const char *reason;
    } const refused[] = {
        {"a user's file", notes, "the file exists and is not a console log; it is kept as it is"},
        {"the application log", appLog, "the application log file is written there"},
        {"a named pipe", fifo, "not a regular file (a named pipe)"},
        {"a device node", device, "not a regular file (a character device)"},
    };
    for (const Refused &c : refused) {
        SCOPED_TRACE(c.name);
        const QByteArray before = ReadFileBytes(c.path);
        TestSupport::FifoWatch watch(fifo, 5000);
        m_console->Clear();
        Type(QStringLiteral("Project.SetConsoleLogFile \"%1\"").arg(c.path));
        Type(QStringLiteral("Util.Log \"not into the file\""));
        EXPECT_FALSE(watch.Blocked()) << "the console waited for a reader of the pipe";
        EXPECT_EQ(before, ReadFileBytes(c.path));
        const QString shown = Lines(m_console->MessageView()).join('\n');
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.reason))) << shown.toStdString();
    }
    EXPECT_TRUE(TestSupport::IsFifo(fifo));
    EXPECT_TRUE(TestSupport::IsCharDevice(device));
    CloseLogFile(0);

    // An empty file, and a console log of an earlier session, are taken and
    // start afresh with the first line that marks them.
    const QString empty = dir.filePath(QStringLiteral("empty.log"));
    const QString earlier = dir.filePath(QStringLiteral("earlier.log"));
    ASSERT_TRUE(WriteFileBytes(empty, QByteArray()));
    ASSERT_TRUE(WriteFileBytes(earlier, QByteArray(CONSOLE_LOG_FIRST_LINE) + ", started yesterday\r\nold line\r\n"));
    for (const QString &path : {empty, earlier}) {
        SCOPED_TRACE(path.toStdString());
        Type(QStringLiteral("Project.SetConsoleLogFile \"%1\"").arg(path));
        Type(QStringLiteral("Util.Log \"into the file\""));
        const QByteArray bytes = ReadFileBytes(path);
        EXPECT_TRUE(bytes.startsWith(QByteArray(CONSOLE_LOG_FIRST_LINE) + ", started ")) << bytes.constData();
        EXPECT_TRUE(bytes.contains("into the file\r\n")) << bytes.constData();
        EXPECT_FALSE(bytes.contains("old line")) << bytes.constData();
    }
    Type(QStringLiteral("Project.SetConsoleLogFile \"\""));
}

// A line posted before the log file changes goes to the file that was
// current when it was written, although the console shows it later.
TEST_F(ConsoleWindowTest, EachLogLineGoesToTheFileCurrentWhenItWasWritten)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.log"));
    const QString second = dir.filePath(QStringLiteral("second.log"));
    Type(QStringLiteral("Project.SetConsoleLogFile \"%1\"").arg(first));
    CConsoleModel::AddMessage(QStringLiteral("written while the first was current"), CONSOLE_COLOR_SCRIPT,
                              Qt::transparent, false);
    Type(QStringLiteral("Project.SetConsoleLogFile \"%1\"").arg(second));
    Type(QStringLiteral("Util.Log \"written into the second\""));
    EXPECT_TRUE(ReadFileBytes(first).contains("written while the first was current"));
    EXPECT_FALSE(ReadFileBytes(second).contains("written while the first was current"));
    EXPECT_TRUE(ReadFileBytes(second).contains("written into the second"));
}
