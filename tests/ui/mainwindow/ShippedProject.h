// The main window of the assembled program started on a shipped sample project, and a user's input on its source window.
#pragma once

#include "MainWindowFixture.h"

#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/SourceLines.h"
#include "tests/support/UserInput.h"
#include "tests/support/WindowTestHost.h"

#include "core/ShownFrame.h"
#include "debuginfo/ElfApi.h"
#include "debuginfo/ElfApiFrame.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/code/SideBar.h"
#include "ui/code/SourceWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/TaskWindow.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

// Generous: the machine running the tests may be busy with much else.
constexpr int kSessionWaitMs = 60000;

inline QString SamplePath(const QString &name)
{
    return QStringLiteral(TAVIX_SAMPLES_DIR "/") + name;
}

inline QString StatusText()
{
    CStatusBar *bar = CStatusBar::_GetSingleton();
    return bar ? bar->ui.labelStatus->text() : QString();
}

// The text of a window's row as its view shows it: the cell under the column
// titled `column` in the first row whose first cell `first` matches, searched
// through the tree.
inline QString CellText(CWindow *window, const QRegularExpression &first, const QString &column)
{
    auto *mv = qobject_cast<CModelViewWindow *>(window);
    const QAbstractItemModel *model = mv && mv->GetView() ? mv->GetView()->model() : nullptr;
    if (!model)
        return QString();
    int col = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == column)
            col = c;
    if (col < 0)
        return QString();
    const std::function<QString(const QModelIndex &)> find = [&](const QModelIndex &parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex head = model->index(r, 0, parent);
            if (first.match(head.data().toString()).hasMatch())
                return model->index(r, col, parent).data().toString();
            const QString inner = find(head);
            if (!inner.isEmpty())
                return inner;
        }
        return QString();
    };
    return find(QModelIndex());
}

// The first column of a window's top-level rows, top first (the call
// stack's functions, for one).
inline QStringList FirstColumn(CWindow *window)
{
    auto *mv = qobject_cast<CModelViewWindow *>(window);
    const QAbstractItemModel *model = mv && mv->GetView() ? mv->GetView()->model() : nullptr;
    QStringList texts;
    for (int r = 0; model && r < model->rowCount(); ++r)
        texts << model->index(r, 0).data().toString();
    return texts;
}

// A project in the folder whose function body does not parse (a missing ')'
// on line 6), as a user's typing slip leaves it; its path, empty on failure.
inline QString WriteBrokenProject(const QString &folder)
{
    const QString path = folder + QStringLiteral("/broken.vdebug");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("void OnProjectLoad (void) {\n"
            "  Project.SetDevice (\"SIM-RV32\");\n"
            "}\n"
            "void AfterTargetReset (void) {\n"
            "  Util.Log (\"reset\");\n"
            "  Target.SetReg (\"PC\" 0x08000000;\n"
            "}\n");
    return f.error() == QFile::NoError ? path : QString();
}

// While it lives, the desktop offers no viewer for web pages: the programs
// Qt would start (xdg-open, a browser) are looked for in an empty folder of
// its own only, where a test may put a stand-in.
class NoWebViewer {
public:
    NoWebViewer()
        : m_path(qgetenv("PATH"))
        , m_browser(qgetenv("BROWSER"))
        , m_defaultBrowser(qgetenv("DEFAULT_BROWSER"))
    {
        qputenv("PATH", m_bin.path().toLocal8Bit());
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    ~NoWebViewer()
    {
        qputenv("PATH", m_path);
        for (const auto &[name, value] : {std::pair{"BROWSER", m_browser}, std::pair{"DEFAULT_BROWSER", m_defaultBrowser}})
            if (!value.isNull())
                qputenv(name, value);
    }
    NoWebViewer(const NoWebViewer &) = delete;
    NoWebViewer &operator=(const NoWebViewer &) = delete;
    QString Folder() const { return m_bin.path(); }

private:
    QTemporaryDir m_bin;
    QByteArray m_path, m_browser, m_defaultBrowser;
};

// The main window of the program as it starts without arguments, the project
// opened as a user opens it: Ctrl+O and the file chosen in the file dialog.
// Thread: GUI.
class ShippedProject : public MainWindowFixture {
protected:
    // The shipped project and the program files it opens, copied into a
    // folder of this test's own: the user file the main window writes beside
    // the project at close would carry one test's layout into the next, and
    // a first day has none.
    QString CopyOfProject(const QString &project)
    {
        QFile file(SamplePath(project));
        if (!m_projectDir.isValid() || !file.open(QIODevice::ReadOnly))
            return QString();
        const QString text = QString::fromLatin1(file.readAll());
        static const QRegularExpression opened(QStringLiteral("^\\s*File\\.Open\\s*\\(\\s*\"([^\"]+)\""),
                                               QRegularExpression::MultilineOption);
        QStringList names = {project};
        for (auto it = opened.globalMatch(text); it.hasNext();)
            names << it.next().captured(1);
        for (const QString &name : names)
            if (!QFile::copy(SamplePath(name), m_projectDir.filePath(name)))
                return QString();
        return m_projectDir.filePath(project);
    }
    // The main window as the program starts without arguments, active.
    void StartWithoutProject()
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
        Start();
        m_main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_main));
    }
    // The copy is opened as a user opens a project; a test that needs a
    // user's own project function adds it to the copy first (amend).
    void OpenProject(const QString &project, const std::function<void(const QString &copy)> &amend = {})
    {
        StartWithoutProject();
        ASSERT_FALSE(HasFatalFailure());
        const QString copy = CopyOfProject(project);
        ASSERT_FALSE(copy.isEmpty()) << "could not copy " << project.toStdString();
        if (amend)
            amend(copy);
        OpenProjectFile(copy);
    }
    // Ctrl+O and the project chosen in the file dialog; its program opened.
    void OpenProjectFile(const QString &path)
    {
        {
            ModalWatcher answer([&](QWidget *w) {
                if (auto *files = qobject_cast<QFileDialog *>(w)) {
                    files->selectFile(path);
                    static_cast<QDialog *>(files)->accept();
                }
            });
            Press(Qt::Key_O, Qt::ControlModifier);
            ASSERT_TRUE(PumpUntil([] { return ElfApi::GetProgramFile() != nullptr; }, kSessionWaitMs))
                << "the program did not open";
        }
        Reactivate();
        m_source = m_main->GetSourceWindow();
        ASSERT_NE(nullptr, m_source);
    }
    // Once its window has closed, the program ends as app/main.cpp ends it:
    // the window deleted, the engine gone, the settings written to the
    // platform's store (each test's own folder, tests/support/TestMain.cpp).
    void EndProgram()
    {
        delete m_main;
        m_main = nullptr;
        m_source = nullptr;
        m_engine.reset();
        CSettingsStore::Save();
    }
    // The program started again as app/main.cpp starts it, without arguments:
    // a new engine, which reads the settings written, and its main window,
    // shown and active.
    void StartProgramAgain()
    {
        m_engine = std::make_unique<CEngine>();
        m_main = new CMainWindow(*m_engine);
        Start();
        ASSERT_FALSE(HasFatalFailure());
        m_main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_main));
    }
    // The second day: the program ended by File > Exit and started again as
    // app/main.cpp starts it, on the settings it wrote (in a folder of the
    // test's own) and the project user file, the project opened from the File
    // menu's recent list.
    void ExitAndReopenFromRecentProjects()
    {
        const QString project = CProject::GetInstance()->GetFilePath();
        ExitProgram();
        ASSERT_FALSE(HasFatalFailure());
        StartProgramAgain();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(QString(), Menu({QStringLiteral("File"), QStringLiteral("Recent Projects"), project}));
        ASSERT_TRUE(PumpUntil([] { return ElfApi::GetProgramFile() != nullptr; }, kSessionWaitMs)) << "the program did not open";
        m_source = m_main->GetSourceWindow();
        ASSERT_NE(nullptr, m_source);
    }
    // File > Exit, and the program started again on a first start's
    // settings, in an empty folder: only the project user file knows the
    // layout of the first day.
    void RestartOnFirstStartSettings()
    {
        ExitProgram();
        ASSERT_FALSE(HasFatalFailure());
        SettingsInNewFolder();
        ASSERT_FALSE(HasFatalFailure());
        CSettingsStore::Clear();
        StartProgramAgain();
    }
    // File > Exit, the settings written into a folder of the test's own, and the program ended.
    void ExitProgram()
    {
        SettingsInNewFolder();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(QString(), Menu({QStringLiteral("File"), QStringLiteral("Exit")}));
        ASSERT_TRUE(PumpUntil([&] { return !m_main->isVisible(); }, kSessionWaitMs));
        EndProgram();
    }
    // The platform's settings store from now on in an empty folder of the test's own.
    void SettingsInNewFolder()
    {
        m_settingsOfLastTime = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_settingsOfLastTime->isValid());
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, m_settingsOfLastTime->path());
    }
    // A closed dialog gives the activation back to the main window, as the
    // window manager does on a desktop (the offscreen platform has none).
    void Reactivate()
    {
        if (QApplication::activeWindow() == m_main)
            return;
        m_main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_main));
    }
    void SetUp() override {}
    void TearDown() override
    {
        if (m_main && Dev().IsConnected()) {
            (void)GuiAction::Perform(ACTION_DEBUG_STOP);
            (void)PumpUntil([this] { return !Dev().IsConnected(); }, kSessionWaitMs);
        }
        *SysVars[VAR_RESET_MODE].Value = RM_RESET_HALT;
        MainWindowFixture::TearDown();
    }
    CDevice &Dev() { return m_engine->Device(); }
    CSourceEditor *Editor() const { return m_source->GetTextEditor(); }
    QString Demo() const { return DemoSourcePath(); }
    int Line(const QByteArray &text) const { return LineWithText(Demo(), text); }
    U32 LineAddr(int line) const
    {
        const I64 addr = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(Demo()), line, 0));
        return addr > 0 ? U32(addr) : 0;
    }
    // The key goes where the focus is, and Qt's shortcut map decides what it runs.
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Reactivate();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : static_cast<QWidget *>(m_main), Qt::Key(key), mods);
    }
    // Halted with PC satisfying where, no step pending, and the source window
    // showing the PC's line in the PC's file (of the rows of several lines at
    // one address, the line that runs there; at a stop shown at an inlined
    // call, the call's line: as gdb shows it).
    ::testing::AssertionResult HaltedWithSource(const std::function<bool(U32)> &where)
    {
        const bool halted = PumpUntil([&] {
            if (!SettledHalt())
                return false;
            const U32 pc = U32(Dev().GetPC());
            const CSrcLoc loc = ShownFrame::SrcLocAt(pc, Dev().GetInlineSkip());
            return where(pc) && loc.Line > 0 && m_source->GetPcLoc().Line == loc.Line
                   && m_source->GetPcLoc().File == loc.File && Editor()->GetFileNo() == loc.File;
        }, kSessionWaitMs);
        if (halted)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "PC 0x" << std::hex << Dev().GetPC() << std::dec << ", halted " << Dev().IsHalted() << ", status \""
               << StatusText().toStdString() << "\", source line " << m_source->GetPcLoc().Line << " of file "
               << m_source->GetPcLoc().File;
    }
    // What a failed breakpoint check saw: every breakpoint with its line and
    // state, the PC, the source cursor's line and the focus widget.
    std::string BreakpointsSeen(int wantedLine)
    {
        std::vector<BP> list(DEVICE_NUM_BPS);
        const int n = Dev().GetBreakpoints(list.data());
        std::ostringstream out;
        out << "wanted line " << wantedLine << " at 0x" << std::hex << LineAddr(wantedLine) << "; " << std::dec << n
            << " breakpoint(s):";
        for (int i = 0; i < n; ++i)
            out << " 0x" << std::hex << list[size_t(i)].address << std::dec << " (line "
                << ElfApi::GetSrcLocAtAddr(list[size_t(i)].address).Line << ", state " << list[size_t(i)].state << ")";
        const QWidget *focus = QApplication::focusWidget();
        out << "; PC 0x" << std::hex << Dev().GetPC() << std::dec << " (line " << ElfApi::GetSrcLocAtAddr(U32(Dev().GetPC())).Line
            << "); cursor row " << Editor()->GetCursorTextPos().y() << "; focus "
            << (focus ? focus->metaObject()->className() : "none") << " \"" << (focus ? focus->objectName().toStdString() : "")
            << "\"";
        return out.str();
    }
    // F5 (Reset & Halt), then Debug > Reset > Reset & Break At Symbol: halted at main, its line in front.
    void StartAtMain()
    {
        Press(Qt::Key_F5);
        ASSERT_TRUE(HaltedWithSource([](U32) { return true; }));
        ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
        const U32 mainAddr = U32(ElfApi::GetAddrFromText(QStringLiteral("main")).Start) & ~1u;
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == mainAddr; }));
    }
    // The editor point at the middle of a text column of a document line, scrolled into view.
    QPoint TextPoint(int line, int column)
    {
        const int row = Editor()->GetRowOfLine(line);
        QPoint at;
        const bool aimed = QTest::qWaitFor([&] {
            Editor()->UpdateScrollBars();
            Editor()->ScrollToRow(std::max(0, row - 2), false);
            QCoreApplication::processEvents();
            const int h = Editor()->GetLineHeight();
            const int y = Editor()->RowToViewRow(row) * h + h / 2;
            int x = 0;
            while (x < Editor()->GetCanvas()->width() && Editor()->GetTextPosAt(QPoint(x, y)).x() < column)
                ++x;
            int right = x;
            while (right < Editor()->GetCanvas()->width() && Editor()->GetTextPosAt(QPoint(right, y)).x() <= column)
                ++right;
            at = QPoint((x + right) / 2, y);
            return h > 0 && Editor()->GetTextPosAt(at).y() == row;
        }, 5000);
        EXPECT_TRUE(aimed) << "line " << line << " never came under the pointer";
        return at;
    }
    QPoint WordPoint(int line, const QString &word)
    {
        QFile file(Demo());
        QString text;
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n')).value(line - 1);
        const qsizetype column = text.indexOf(word);
        EXPECT_GE(column, 0) << word.toStdString() << " not on line " << line;
        return TextPoint(line, int(column) + 1);
    }
    void ClickText(int line, int column)
    {
        const QPoint at = TextPoint(line, column);
        QTest::mouseClick(Editor()->GetCanvas(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    void ClickMargin(int line)
    {
        const int row = Editor()->GetRowOfLine(line);
        (void)TextPoint(line, 0);   // scrolled into view
        CSideBar *bar = m_source->GetSideBar();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const int viewRow = Editor()->RowToViewRow(row);
            return bar->GetRowHeight() > 0 && viewRow >= 0 && (viewRow + 1) * bar->GetRowHeight() <= bar->height();
        }, 5000));
        const int h = bar->GetRowHeight();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(4, Editor()->RowToViewRow(row) * h + h / 2));
    }
    QString Menu(const QStringList &path) { return ClickMenuPath(m_main->menuBar(), path); }
    // The device halted, no step queued or running, and the windows told:
    // every device event has been delivered and Continue is offered again.
    // The status bar's "CPU halted" alone may still be the previous stop's,
    // and a key pressed before the windows heard of the halt meets a program
    // that thinks the target runs (F5 then finds Continue hidden behind Halt).
    // The device counts itself halted a moment before it posts the halt's
    // event, so the events' counts can agree while that event is still due.
    bool SettledHalt()
    {
        const QAction *resume = m_main->form.actionDebugContinue;
        return Dev().IsHalted() && !Dev().IsJobPending(JT_ANY_STEP) && DEVEVENT_GetPoppedCount() == DEVEVENT_GetInsertedCount()
               && StatusText() == QLatin1String("CPU halted") && resume && resume->isVisible() && resume->isEnabled();
    }
    // Halted, no step pending, and the status bar says so.
    ::testing::AssertionResult Halted()
    {
        if (PumpUntil([&] { return SettledHalt(); }, kSessionWaitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not halted; status \"" << StatusText().toStdString() << "\"";
    }
    // F5 starts the session, Reset & Break At Symbol halts in main (demo.c in
    // the editor); a margin click sets a breakpoint on the line and F5 runs to it.
    ::testing::AssertionResult RunToLine(int line)
    {
        Press(Qt::Key_F5);
        if (::testing::AssertionResult halted = Halted(); !halted)
            return halted;
        const QString failed = Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")});
        if (!failed.isEmpty())
            return ::testing::AssertionFailure() << failed.toStdString();
        const U32 mainAddr = U32(ElfApi::GetAddrFromText(QStringLiteral("main")).Start) & ~1u;
        if (::testing::AssertionResult inMain = HaltedWithSource([&](U32 pc) { return pc == mainAddr; }); !inMain)
            return inMain;
        ClickMargin(line);
        if (!PumpUntil([&] { return Dev().GetBPInfo(LineAddr(line)).state == BP_STATE_ON; }, kSessionWaitMs))
            return ::testing::AssertionFailure() << "no breakpoint on line " << line;
        for (int presses = 0; presses < 3 && U32(Dev().GetPC()) != LineAddr(line); ++presses) {
            Press(Qt::Key_F5);
            (void)PumpUntil([&] { return Dev().IsRunning() || U32(Dev().GetPC()) == LineAddr(line); }, 2000);
            if (::testing::AssertionResult halted = Halted(); !halted)
                return halted;
        }
        if (U32(Dev().GetPC()) == LineAddr(line))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "PC 0x" << std::hex << Dev().GetPC() << " is not on line " << std::dec << line;
    }
    // The row of a task that waits in the task window: a delayed one if there
    // is one, else one ready to run; -1 when none.
    static int WaitingTaskRow(CTaskWindow *tasks)
    {
        const int running = tasks->FindRunningTaskRow();
        for (const char *state : {"Delayed", "Ready"})
            for (int row = 0; row < tasks->GetRowCount(); ++row)
                if (row != running && tasks->GetCellText(row, 2) == QLatin1String(state))
                    return row;
        return -1;
    }
    // A click on the row's name, as a user chooses a task.
    static ::testing::AssertionResult ClickTaskRow(CTaskWindow *tasks, int row)
    {
        CTreeView *view = tasks->GetView();
        const QRect cell = view->visualRect(tasks->MapFromSource(tasks->GetModel()->index(row, 1)));
        if (!view->viewport()->rect().contains(cell.center()))
            return ::testing::AssertionFailure() << "row " << row << " is out of sight";
        MovePointer(view->viewport(), cell.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        return ::testing::AssertionSuccess();
    }
    // Clicks each entry of the View menu that opens a tool window; the
    // entries clicked, or empty with a failure recorded.
    QStringList OpenEveryWindowFromTheViewMenu()
    {
        QStringList opened;
        auto *viewMenu = m_main->menuBar()->findChild<QMenu *>(QStringLiteral("menuView"));
        EXPECT_NE(nullptr, viewMenu);
        for (QAction *action : viewMenu ? viewMenu->actions() : QList<QAction *>()) {
            if (action->isSeparator() || action->menu() || !action->isVisible()
                || !action->objectName().startsWith(QLatin1String("actionWindowShow"))
                || action->objectName() == QLatin1String("actionWindowShowFullScreen"))
                continue;
            const QString text = WithoutMnemonic(action->text());
            const QString failed = Menu({QStringLiteral("View"), text});
            EXPECT_EQ(QString(), failed);
            if (!failed.isEmpty())
                return {};
            opened << text;
            QCoreApplication::processEvents();
        }
        return opened;
    }
    // Waits until the pointer's rest shows the tooltip; its text.
    QString RestOn(QPoint at)
    {
        CToolTip *tip = CToolTip::_GetSingleton();
        // The rest counts from the last move, as a hand comes to rest; a
        // tooltip held back for a moment (some windows do after a key) shows
        // when the hand moves a little and rests again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            MovePointer(Editor()->GetCanvas(), at + QPoint(attempt % 2 ? 3 : -3, 0));
            MovePointer(Editor()->GetCanvas(), at);
            if (QTest::qWaitFor([&] { return tip->isVisible() && !tip->GetText().isEmpty(); }, 1500))
                return tip->GetText();
        }
        return QString();
    }

    CSourceWindow *m_source = nullptr;
    QTemporaryDir m_projectDir;
    std::unique_ptr<QTemporaryDir> m_settingsOfLastTime;
};

// The main window opened on the shipped demo project named by the parameter.
class ShippedDemo : public ShippedProject, public testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(SamplePath(QLatin1String(GetParam()))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QLatin1String(GetParam()));
    }
};

// The main window opened on the shipped Cortex-M demo project.
class ShippedCortexM : public ShippedProject {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("demo.vdebug"));
    }
};

// The two demo projects for INSTANTIATE_TEST_SUITE_P, and their names.
inline auto ShippedDemos() { return testing::Values("demo.vdebug", "demo_rv32.vdebug"); }
inline std::string ShippedDemoName(const testing::TestParamInfo<const char *> &info)
{
    return std::string(info.param).find("rv32") != std::string::npos ? "rv32" : "cortexm";
}

} // namespace TestSupport
