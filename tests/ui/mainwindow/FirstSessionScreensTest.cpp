// The gallery of a session on the shipped demo project, every picture taken after a user's input: the
// session's states, the context menu of each tool window, the Go To dialogs, the dialogs of the Tools and
// File menus, the Project File Errors dialog, the source window's context menu and value tooltip.
#include "ShippedProject.h"

#include "tests/support/DesktopWindows.h"
#include "tests/support/Screenshot.h"

#include "script/Project.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/WarningsDialog.h"
#include "ui/mainwindow/ProjectWizard.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace {

using namespace TestSupport;

// A picture's file name from a window's name: "Memory Content @ 0x0" -> "memory-content-0x0".
QString PictureName(const QString &prefix, const QString &name)
{
    QString base = name.toLower();
    base.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    while (base.endsWith(QLatin1Char('-')))
        base.chop(1);
    return prefix + base;
}

// The shipped demo project opened with Ctrl+O in a main window of the gallery's size.
class GalleryScreens : public ShippedProject {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug")))) << "sample firmware not built";
        OpenProject(QStringLiteral("demo.vdebug"));
        m_main->setGeometry(40, 40, 1200, 720);
    }
    // The main window as the screen shows it; failures collected.
    void Shoot(const QString &name)
    {
        Settle(m_main, 300);
        const QString error = SaveScreenshot(m_main, name);
        EXPECT_TRUE(error.isEmpty()) << name.toStdString() << ": " << error.toStdString();
    }
    // A modal dialog as it came up over the main window.
    static void ShootDialog(QWidget *dialog, const QString &name)
    {
        Settle(dialog);
        const QString error = SaveScreenshot(dialog, name);
        EXPECT_TRUE(error.isEmpty()) << name.toStdString() << ": " << error.toStdString();
    }
    // The main window's frame and the extra window beside it, as the screen shows both.
    QRect Around(const QWidget *extra) const
    {
        return m_main->frameGeometry().united(QRect(extra->mapToGlobal(QPoint(0, 0)), extra->size()));
    }
};

class FirstSessionScreens : public GalleryScreens {
protected:
    void SetUp() override
    {
        GalleryScreens::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // F5, Reset & Break At Symbol and a margin click: halted on the loop's counter line.
        StartAtMain();
        ASSERT_FALSE(HasFatalFailure());
        const int line = Line("g_counter++;");
        ClickMargin(line);
        ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(line)).state == BP_STATE_ON; }, kSessionWaitMs));
        Press(Qt::Key_F5);
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(line); }));
    }
};

} // namespace

// The demo's session as a user goes through it: opened, started with F5,
// stepped with F10, at a breakpoint set by a margin click, in Square, halted
// with Ctrl+F5 while running, stopped with Shift+F5.
TEST_F(GalleryScreens, DebugSessionThroughTheKeys)
{
    Shoot(QStringLiteral("mainwindow"));
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([](U32) { return true; }));
    Shoot(QStringLiteral("session_started"));
    ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
    ASSERT_TRUE(HaltedWithSource([](U32) { return true; }));
    for (int i = 0; i < 5; ++i) {
        Press(Qt::Key_F10);
        ASSERT_TRUE(HaltedWithSource([](U32) { return true; }));
    }
    Shoot(QStringLiteral("session_stepped"));
    const int counter = Line("g_counter++;");
    ClickMargin(counter);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(counter)).state == BP_STATE_ON; }, kSessionWaitMs));
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(counter); }));
    Shoot(QStringLiteral("session_breakpoint"));
    // In Square: the call sites of the unwound stack show in the source.
    const int square = Line("return v * v;");
    ClickMargin(square);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(square)).state == BP_STATE_ON; }, kSessionWaitMs));
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(square); }));
    Shoot(QStringLiteral("mainwindow_halt"));
    // Both breakpoints cleared by their margin clicks, the program runs until Ctrl+F5.
    ClickMargin(square);
    ClickMargin(counter);
    ASSERT_TRUE(PumpUntil([&] {
        return Dev().GetBPInfo(LineAddr(square)).state == BP_STATE_OFF && Dev().GetBPInfo(LineAddr(counter)).state == BP_STATE_OFF;
    }, kSessionWaitMs));
    Press(Qt::Key_F5);
    // Ctrl+F5 (Halt) is enabled once the window shows the target running.
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning() && StatusText() == QLatin1String("CPU running..."); }, kSessionWaitMs));
    Press(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(HaltedWithSource([](U32) { return true; }));
    Shoot(QStringLiteral("session_halted"));
    Press(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(PumpUntil([&] { return !Dev().IsConnected() && StatusText() == QLatin1String("Ready"); }, kSessionWaitMs));
    Shoot(QStringLiteral("session_stopped"));
}

// F1 on a desktop without a viewer for web pages: a message says where the
// guide is (pictured). On a desktop with one (here a stand-in for
// xdg-open that notes what it is given), the guide goes to it and nothing is
// asked.
TEST_F(GalleryScreens, F1ShowsTheGuideOrSaysWhereItIs)
{
    const QString guide = QFileInfo(QStringLiteral(TAVIX_BUILD_DIR "/Doc/Tavix_UserGuide.html")).absoluteFilePath();
    ASSERT_TRUE(QFileInfo(guide).isFile());
    NoWebViewer viewers;
    const QDir bin(viewers.Folder());
    QString said;
    {
        CMainWindow::SetInteractive(true);
        ModalWatcher box([&](QWidget *w) {
            auto *message = qobject_cast<CMessageBox *>(w);
            ASSERT_NE(nullptr, message) << w->metaObject()->className();
            said = message->labelMessage->text();
            ShootDialog(message, QStringLiteral("user-guide-not-shown"));
            ClickButton(message->buttonBox->button(QDialogButtonBox::Ok));
        });
        Press(Qt::Key_F1);
        EXPECT_TRUE(PumpUntil([&] { return box.Seen() > 0; }, kSessionWaitMs)) << "F1 said nothing";
        CMainWindow::SetInteractive(false);
    }
    EXPECT_TRUE(said.contains(guide)) << said.toStdString();

    const QString opened = bin.filePath(QStringLiteral("opened"));
    QFile viewer(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
    viewer.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\n").arg(opened).toUtf8());
    viewer.close();
    ASSERT_TRUE(viewer.setPermissions(viewer.permissions() | QFileDevice::ExeOwner));
    {
        CMainWindow::SetInteractive(true);
        ModalWatcher none([](QWidget *w) { w->close(); });
        Press(Qt::Key_F1);
        EXPECT_TRUE(PumpUntil([&] { return QFileInfo(opened).size() > 0; }, kSessionWaitMs)) << "the viewer got nothing";
        EXPECT_EQ(0, none.Seen()) << "asked although the viewer shows the guide";
        CMainWindow::SetInteractive(false);
    }
    QFile given(opened);
    ASSERT_TRUE(given.open(QIODevice::ReadOnly));
    EXPECT_EQ(QUrl::fromLocalFile(guide), QUrl(QString::fromUtf8(given.readAll()).trimmed()));
}

// Each tool window shown through the View menu (else the Window menu), a
// right click in its middle, the menu pictured while it is open.
TEST_F(FirstSessionScreens, ContextMenuOfEachToolWindow)
{
    QStringList shot, missing;
    for (int id = 0; id < TOOL_WINDOW_COUNT; ++id) {
        CWindow *window = m_main->GetToolWindow(id);
        if (!window)
            continue;
        const QString name = window->GetName();
        if (!window->isVisible() && !Menu({QStringLiteral("View"), name}).isEmpty()
            && !Menu({QStringLiteral("Window"), name}).isEmpty()) {
            missing << name + QStringLiteral(" (no menu entry)");
            continue;
        }
        Reactivate();
        if (!QTest::qWaitFor([&] { return window->isVisible() && window->width() > 10 && window->height() > 10; }, 2000)) {
            missing << name + QStringLiteral(" (not shown)");
            continue;
        }
        const QPoint centre = window->mapToGlobal(window->rect().center());
        QWidget *under = QApplication::widgetAt(centre);
        if (!under || CWindow::GetContainingWindow(under) != window) {
            missing << name + QStringLiteral(" (covered)");
            continue;
        }
        const QString picture = PictureName(QStringLiteral("contextmenu_"), name);
        QString error = QStringLiteral("no menu");
        PopupWatcher watcher([&](QMenu *menu) {
            Settle(menu);
            error = SaveScreenArea(Around(menu), picture);
            menu->close();
        });
        RightClick(under, under->mapFromGlobal(centre));
        QCoreApplication::processEvents();
        if (watcher.Seen() == 0) {
            missing << name + QStringLiteral(" (no menu at its middle)");
            continue;
        }
        EXPECT_TRUE(error.isEmpty()) << picture.toStdString() << ": " << error.toStdString();
        shot << picture;
    }
    EXPECT_GE(shot.size(), 10) << "pictured: " << shot.join(QLatin1Char(' ')).toStdString()
                               << "\nnot: " << missing.join(QStringLiteral(", ")).toStdString();
    std::cout << "context menus pictured: " << shot.join(QLatin1Char(' ')).toStdString()
              << "\nnot pictured: " << missing.join(QStringLiteral(", ")).toStdString() << std::endl;
}

// The Go To dialogs by their keys: Ctrl+L in the source, Ctrl+G in the
// disassembly and in the memory window, each with the focus there by a click.
TEST_F(FirstSessionScreens, GoToDialogsByTheirKeys)
{
    struct Place {
        const char *picture;
        int window;
        const char *viewEntry;
        Qt::Key key;
    };
    const Place places[] = {
        {"goto-line-source", TOOL_WINDOW_SOURCE, nullptr, Qt::Key_L},
        {"goto-address-disassembly", TOOL_WINDOW_DISASSEMBLY, "Disassembly", Qt::Key_G},
        {"goto-address-memory", TOOL_WINDOW_MEMORY1, "Memory Content", Qt::Key_G},
    };
    for (const Place &place : places) {
        SCOPED_TRACE(place.picture);
        if (place.viewEntry) {
            ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(place.viewEntry)}));
        }
        CWindow *window = m_main->GetToolWindow(place.window);
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->width() > 10; }, 5000));
        Reactivate();
        // A click in the window's middle gives it the focus: the main window's
        // focus child, which keeps it while the window is inactive.
        const QPoint centre = window->mapToGlobal(window->rect().center());
        QWidget *under = QApplication::widgetAt(centre);
        ASSERT_TRUE(under && CWindow::GetContainingWindow(under) == window) << "covered";
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(centre));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QWidget *focus = m_main->focusWidget();
            return focus && CWindow::GetContainingWindow(focus) == window;
        }, 1000)) << "the click did not give the window the focus";
        // The window manager gives the main window its activation back a
        // moment after the last dialog closed and may take it away meanwhile;
        // shortcuts go by the application's focus: the key waits for it.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            Reactivate();
            return QApplication::focusWidget() == m_main->focusWidget();
        }, 5000)) << "the main window did not come back active";
        int seen = 0;
        ModalWatcher dialog([&](QWidget *w) {
            ++seen;
            ShootDialog(w, QLatin1String(place.picture));
            QTest::keyClick(w, Qt::Key_Escape);
        });
        Press(place.key, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen > 0; }, 5000)) << "no dialog";
    }
}

// Tools > System Variables... and File > New > New Project Wizard... on its
// first page (the device is chosen in a dialog of its own).
TEST_F(GalleryScreens, DialogsOfTheToolsAndFileMenus)
{
    {
        int seen = 0;
        ModalWatcher editor([&](QWidget *w) {
            ++seen;
            ShootDialog(w, QStringLiteral("system-variables"));
            QTest::keyClick(w, Qt::Key_Escape);
        });
        ASSERT_EQ(QString(), Menu({QStringLiteral("Tools"), QStringLiteral("System Variables...")}));
        EXPECT_EQ(1, seen);
    }
    {
        int seen = 0;
        ModalWatcher wizard([&](QWidget *w) {
            auto *dialog = qobject_cast<CProjectWizard *>(w);
            ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
            ++seen;
            ShootDialog(dialog, QStringLiteral("new-project-wizard"));
            ClickButton(dialog->buttonCancel);
        });
        ASSERT_EQ(QString(), Menu({QStringLiteral("File"), QStringLiteral("New"), QStringLiteral("New Project Wizard...")}));
        EXPECT_EQ(1, seen);
    }
}

// Ctrl+O on a project whose function body does not parse: the Project File Errors dialog.
TEST_F(GalleryScreens, ProjectFileErrorsAfterOpeningABrokenProject)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = WriteBrokenProject(dir.path());
    ASSERT_FALSE(broken.isEmpty());
    CMainWindow::SetInteractive(true);
    int seen = 0;
    ModalWatcher answer([&](QWidget *w) {
        if (auto *files = qobject_cast<QFileDialog *>(w)) {
            TypeIntoFileDialog(files, broken);
        } else if (auto *errors = qobject_cast<CWarningsDialog *>(w)) {
            ++seen;
            ShootDialog(errors, QStringLiteral("project-file-errors"));
            ClickButton(errors->buttonBox->button(QDialogButtonBox::Ok));
        } else {
            QTest::keyClick(w, Qt::Key_Escape);
        }
    });
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen > 0; }, kSessionWaitMs)) << "no Project File Errors dialog";
    CMainWindow::SetInteractive(false);
}

// The window manager gives the main window the focus back while one of its
// menus is open (a dialog of another program closed meanwhile): once the menu
// is gone the keys are the main window's again, without a click.
TEST_F(FirstSessionScreens, KeysWorkAfterTheFocusCameBackDuringAMenu)
{
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another program"));
    other.setGeometry(700, 300, 300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(ActivateOnScreen(other.winId()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000));

    auto *viewMenu = m_main->menuBar()->findChild<QMenu *>(QStringLiteral("menuView"));
    ASSERT_NE(nullptr, viewMenu);
    QTest::mouseClick(m_main->menuBar(), Qt::LeftButton, {},
                      m_main->menuBar()->actionGeometry(viewMenu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == viewMenu; }, 5000));
    ASSERT_TRUE(ActivateOnScreen(m_main->winId()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == m_main->windowHandle(); }, 5000));
    for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i) {
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTest::qWait(50);
    }
    ASSERT_EQ(nullptr, QApplication::activePopupWidget());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == m_main; }, 3000))
        << "no window active after the menu closed; focus window "
        << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title().toStdString() : "none")
        << " active " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");

    QTest::mouseClick(Editor()->GetCanvas(), Qt::LeftButton, {}, Editor()->GetCanvas()->rect().center());
    int seen = 0;
    ModalWatcher dialog([&](QWidget *w) {
        ++seen;
        QTest::keyClick(w, Qt::Key_Escape);
    });
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget *>(m_main),
                    Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen > 0; }, 3000)) << "Ctrl+L opened no dialog";
}

TEST_F(FirstSessionScreens, SourceContextMenuAfterARightClick)
{
    QString error = QStringLiteral("no menu");
    PopupWatcher watcher([&](QMenu *menu) {
        Settle(menu);
        error = SaveScreenArea(Around(menu), QStringLiteral("source_context_menu"));
        menu->close();
    });
    RightClick(Editor()->GetCanvas(), TextPoint(Line("g_samples[index] = Distance2"), 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.Seen() > 0; }, 5000));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

TEST_F(FirstSessionScreens, ValueTooltipAfterThePointerRestsOnALocal)
{
    const QString text = RestOn(WordPoint(Line("index = (index + 1)"), QStringLiteral("index")));
    ASSERT_TRUE(text.contains(QStringLiteral("index"))) << qPrintable(text);
    CToolTip *tip = CToolTip::_GetSingleton();
    Settle(tip);
    const QString error = SaveScreenArea(Around(tip), QStringLiteral("source_value_tooltip"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

namespace {

using FirstStartScreens = ShippedProject;

} // namespace

// The default layout of a first start as the program sizes it on the screen,
// the demo opened by Ctrl+O; then with every window opened from the View menu.
TEST_F(FirstStartScreens, DefaultLayoutAndEveryWindowOpenedFromTheViewMenu)
{
    ASSERT_TRUE(QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug")))) << "sample firmware not built";
    OpenProject(QStringLiteral("demo.vdebug"));
    Press(Qt::Key_F5);
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsHalted() && StatusText() == QLatin1String("CPU halted"); }, kSessionWaitMs));
    Settle(m_main, 300);
    QString error = SaveScreenshot(m_main, QStringLiteral("first_start_layout"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);

    ASSERT_FALSE(OpenEveryWindowFromTheViewMenu().isEmpty());
    Settle(m_main, 300);
    error = SaveScreenshot(m_main, QStringLiteral("first_start_every_window"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

// The instruction trace after F5 ran to a breakpoint, the trace switched on
// in the console and the window opened from the View menu.
TEST_F(FirstStartScreens, InstructionTraceAfterAHalt)
{
    OpenProject(QStringLiteral("demo.vdebug"));
    TypeConsoleCommand(QStringLiteral("Project.SetTraceSource (\"Trace Buffer\")"));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Instruction Trace")}));
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    CWindow *trace = Tool(TOOL_WINDOW_INSTR_TRACE);
    ASSERT_TRUE(PumpUntil([&] { return !trace->IsEmpty(); }, kSessionWaitMs));
    Settle(m_main, 500);
    const QString error = SaveScreenshot(m_main, QStringLiteral("instruction_trace_after_a_halt"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}
