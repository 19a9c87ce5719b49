// The terminal on a real X server: the terminal project's session from its project file, and the gallery pictures.
#include "ui/connection/TerminalWindow.h"

#include "app/Engine.h"
#include "device/Device.h"
#include "device/SemiHost.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WindowTestHost.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::PumpUntil;
using TestSupport::SaveScreenshot;

TEST(TerminalScreens, TheTerminalProjectRunsAndTheTerminalShowsEveryChannel)
{
    if (!QFileInfo::exists(QStringLiteral(TAVIX_SAMPLES_DIR "/terminal_cortexm_O0.elf")))
        TAVIX_SKIP_MISSING() << "the terminal firmware was not built";
    // A copy of the shipped project: the session writes its user file next to it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"terminal.vdebug", "terminal_cortexm_O0.elf"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(TAVIX_SAMPLES_DIR "/") + QLatin1String(name), dir.filePath(QLatin1String(name))))
            << name;
    const QString project = dir.filePath(QStringLiteral("terminal.vdebug"));
    const QString program = dir.filePath(QStringLiteral("terminal_cortexm_O0.elf"));
    CSettingsStore::Clear();
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    auto engine = std::make_unique<CEngine>();
    auto *main = new CMainWindow(*engine);
    main->setGeometry(40, 40, 1100, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000));
    CDevice &dev = engine->Device();
    CTerminalWindow *terminal = CTerminalWindow::GetInstance();
    ASSERT_TRUE(terminal);
    main->form.actionWindowShowTerminal->trigger();

    // The project switches semihosting and SWO on; the program has the mailbox.
    ASSERT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, project));
    ASSERT_TRUE(PumpUntil([&] { return terminal->IsCapturingMBX(); })) << "the program opens with the project";
    EXPECT_TRUE(dev.SemiHost().IsEnabled());
    EXPECT_TRUE(terminal->IsCapturingSWO());
    auto shows = [&](const char *text) {
        return PumpUntil([&] { return terminal->GetText().contains(QLatin1String(text)); }, 30000);
    };
    // The session connects, downloads the program and resets into a halt: the terminal marks the reset.
    const QString started = TestSupport::StartSession(dev, TestSupport::kTerminalFirmware[0]);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    // As the session's download ends: the channels restart for the new program.
    emit main->DataFileDownloaded(program);
    ASSERT_TRUE(shows("- TARGET RESET -")) << terminal->GetText().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return dev.IsHalted() && dev.IsSWOTraceRunning(); }, 30000))
        << "halted " << dev.IsHalted() << ", SWO " << dev.IsSWOTraceRunning() << "\n"
        << terminal->GetText().toStdString() << TestSupport::ConsoleLines().join('\n').toStdString();
    ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
    ASSERT_TRUE(shows("Semihosting: type a line\n"))
        << terminal->GetText().toStdString() << TestSupport::ConsoleLines().join('\n').toStdString();
    EXPECT_TRUE(shows("SWO: hello from the target\n")) << terminal->GetText().toStdString();
    EXPECT_TRUE(shows("MBX: hello from the target\n")) << terminal->GetText().toStdString();
    // The halt at the console read hands the input line the keyboard.
    ASSERT_TRUE(PumpUntil([&] { return dev.SemiHost().InputCount() > 0; }));
    QTest::keyClicks(terminal->InputLine(), QStringLiteral("typed in the terminal"));
    QTest::keyClick(terminal->InputLine(), Qt::Key_Return);
    EXPECT_TRUE(shows("Semihosting: read \"typed in the terminal\"\n"));
    // And the mailbox echo.
    QTest::keyClicks(terminal->InputLine(), QStringLiteral("mailbox echo"));
    QTest::keyClick(terminal->InputLine(), Qt::Key_Return);
    EXPECT_TRUE(shows("mailbox echo\n"));

    CDockWindow *dock = terminal->GetDock();
    ASSERT_TRUE(dock);
    // The picture takes the dock in its place at the bottom of the main window.
    dock->setFloating(false);
    main->resizeDocks({dock}, {320}, Qt::Vertical);
    dock->raise();
    TestSupport::Settle(main, 300);
    const QString error = TestSupport::SaveScreenArea(QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size()),
                                                      QStringLiteral("terminalwindow"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // In a narrow window every line is still there to read: none runs past
    // the right edge, and the newest line is inside the view.
    main->resize(420, 700);
    TestSupport::Settle(main, 300);
    QPlainTextEdit *out = terminal->OutputView();
    ASSERT_LT(out->viewport()->width(), out->fontMetrics().horizontalAdvance(QStringLiteral("Semihosting: hello from the target")));
    EXPECT_EQ(0, out->horizontalScrollBar()->maximum()) << "lines wider than the view";
    QTextCursor last(out->document());
    last.movePosition(QTextCursor::End);
    last.movePosition(QTextCursor::PreviousCharacter);   // the end of the last line of text
    EXPECT_TRUE(out->viewport()->rect().contains(out->cursorRect(last)))
        << out->cursorRect(last).x() << "," << out->cursorRect(last).y() << " in " << out->viewport()->width() << "x"
        << out->viewport()->height();
    const QString narrow = TestSupport::SaveScreenArea(QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size()),
                                                       QStringLiteral("terminalwindow_narrow"));
    EXPECT_TRUE(narrow.isEmpty()) << narrow.toStdString();

    (void)GuiAction::Perform(ACTION_DEBUG_STOP);
    (void)PumpUntil([&] { return !dev.IsConnected(); });
    main->close();
    delete main;
    engine.reset();
    qInstallMessageHandler(nullptr);
}

} // namespace
