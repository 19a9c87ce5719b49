// Windows in their docks on a real X server, in each state of a session on the simulated target, saved into the gallery.
#include "app/Engine.h"
#include "device/Device.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/StatusBar.h"
#include "tests/support/PlaceholderWindow.h"

#include "tests/support/Screenshot.h"
#include "tests/support/WindowTestHost.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Reads the frame as it was last painted and forces no paint of its own, so callers run Settle on
// the host first.
QString LabelOf(CWindow *window)
{
    const auto *frame = window->findChild<QWidget *>(QStringLiteral("buttonFrame"));
    return frame->isVisible() ? window->findChild<QLabel *>(QStringLiteral("labelEmptyWindow"))->text() : QString();
}

} // namespace

// Saves one picture each for no connection, running and halted, and checks the frame texts before
// each save so that a picture can't show the wrong state unnoticed.
TEST(WindowScreens, WindowInEachStateOfASession)
{
    // Declared outside the inner block, so the host and its windows are gone before the engine is
    // stopped at the end.
    CEngine engine;
    {
        CTestHostWindow host;
        host.setWindowTitle(QStringLiteral("Windows in their docks"));
        host.setGeometry(60, 60, 900, 560);
        auto *registers = host.AddDocked<CPcWindow>(QStringLiteral("Registers"));
        auto *callStack = host.AddDocked<CPlaceholderWindow>(QStringLiteral("Call Stack"), Qt::LeftDockWidgetArea);
        auto *locals = host.AddDocked<CPcWindow>(QStringLiteral("Local Data"));
        // Two windows share one dock area, which puts tabs into the pictures; raising the first
        // keeps the window under test in front.
        host.tabifyDockWidget(registers->GetDock(), locals->GetDock());
        registers->GetDock()->raise();
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

        Settle(&host, 120);
        EXPECT_EQ(QStringLiteral("No target connection"), LabelOf(registers));
        QString error = SaveScreenshot(&host, QStringLiteral("window-no-connection"));
        // A picture that can't be saved counts as a failure but doesn't end the test, so the later
        // states are still checked.
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);

        error = StartSession(engine.Device(), kCortexM_O0);
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        ASSERT_EQ(0, engine.Device().ScheduleContinue(GO_USER));
        ASSERT_TRUE(PumpUntil([&] { return registers->IsEmpty(); }));
        // The test writes the status bar texts itself to fill the picture; nothing is asserted
        // about them.
        host.StatusBar()->SetStatusMessage(QStringLiteral("CPU running..."));
        host.StatusBar()->SetConnectionInfo(QStringLiteral("SIM-CM4"));
        Settle(&host, 120);
        EXPECT_EQ(QStringLiteral("Program running"), LabelOf(registers));
        EXPECT_EQ(QStringLiteral("Program running"), LabelOf(callStack));
        error = SaveScreenshot(&host, QStringLiteral("window-running"));
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);

        ASSERT_EQ(0, engine.Device().ScheduleHalt());
        ASSERT_TRUE(PumpUntil([&] { return !registers->IsEmpty(); }));
        host.StatusBar()->SetStatusMessage(QStringLiteral("CPU halted"));
        // The focused window's dock title is highlighted.
        QApplication::setActiveWindow(&host);
        // Focus on a child widget is enough to mark the whole window as focused. The host has to
        // be active first, since Qt gives focus only within the active window.
        registers->Label()->setFocusPolicy(Qt::StrongFocus);
        registers->Label()->setFocus();
        ASSERT_TRUE(PumpUntil([&] { return registers->GetDock()->IsHighlighted(); }, 2000));
        Settle(&host, 120);
        EXPECT_EQ(QString(), LabelOf(registers));
        EXPECT_TRUE(registers->Label()->text().startsWith(QStringLiteral("PC = 0x")));
        EXPECT_EQ(QStringLiteral("No data"), LabelOf(callStack));
        error = SaveScreenshot(&host, QStringLiteral("window-content"));
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    }
    // Stops the engine only when no window is left to receive its notices.
    engine.Stop();
    qInstallMessageHandler(nullptr);
}
