// A whole session on the shipped demo project ended as a user ends it, on the assembled program: the shut-down joins
// every thread before the objects they use go (the ThreadSanitizer pass of tools/setup.sh runs it to find races there).
#include "ShippedProject.h"

#include "tests/support/EventPump.h"

#include "device/Device.h"

#include <QAction>

namespace {

using namespace TestSupport;

using SessionShutDown = ShippedCortexM;

// Connected, run, halted, then every tool window of the View menu opened
// (the windows that read the program on threads of their own are still at
// it) and File > Exit at once: the close has stopped the device thread, and
// the program then ends as app/main.cpp ends it (window deleted, engine gone)
// with nothing left running that uses what goes.
TEST_F(SessionShutDown, FileExitAfterRunAndHaltWithEveryToolWindowOpen)
{
    StartAtMain();
    ASSERT_FALSE(HasFatalFailure());
    // The Debug menu offers Halt once the window has taken in the run; the
    // demo may also stop on its own first (no Halt then), and runs again.
    const QAction *haltAction = m_main->findChild<QAction *>(QStringLiteral("actionDebugHalt"));
    ASSERT_NE(nullptr, haltAction);
    QString halt = QStringLiteral("never ran");
    for (int attempt = 0; attempt < 5 && !halt.isEmpty(); ++attempt) {
        Press(Qt::Key_F5);
        ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning(); }, kSessionWaitMs)) << "F5 did not run the target";
        ASSERT_TRUE(PumpUntil([&] { return (haltAction->isVisible() && haltAction->isEnabled()) || Dev().IsHalted(); },
                              kSessionWaitMs));
        if (haltAction->isVisible() && haltAction->isEnabled())
            halt = Menu({QStringLiteral("Debug"), QStringLiteral("Halt")});
        ASSERT_TRUE(Halted());
    }
    ASSERT_EQ(QString(), halt);
    ASSERT_FALSE(OpenEveryWindowFromTheViewMenu().isEmpty());
    ASSERT_EQ(QString(), Menu({QStringLiteral("File"), QStringLiteral("Exit")}));
    ASSERT_TRUE(PumpUntil([&] { return !m_main->isVisible(); }, kSessionWaitMs)) << "File > Exit did not close the window";
    EXPECT_FALSE(Dev().isRunning()) << "the device thread outlives the close";
    EXPECT_FALSE(Dev().IsConnected());
    EndProgram();
}

} // namespace
