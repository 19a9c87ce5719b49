// The call stack, functions, source files and data breakpoints windows and the data breakpoint dialog on a real X server, for the gallery.
#include "tests/app/EngineTarget.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WindowTestHost.h"

#include "device/Device.h"
#include "ui/data/breakpoints/WatchpointArgs.h"
#include "ui/data/breakpoints/WatchpointDialog.h"
#include "ui/data/breakpoints/WatchpointWindow.h"
#include "ui/data/browsers/CallStackWindow.h"
#include "ui/data/browsers/FunctionsWindow.h"
#include "ui/data/browsers/SourceFilesWindow.h"
#include "ui/framework/DockWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

// The steps build on one another: the engine runs a sample, the docked windows are shown and
// exposed, the target halts in the marked line, and only when the rows are there are the pictures
// taken. Steps that later ones need use ASSERT; each picture uses EXPECT, so one that cannot be
// saved does not keep the others from being tried. The save helpers return an error text, which is
// empty on success.
TEST(BrowserScreens, CallStackFunctionsSourceFilesAndDataBreakpoints)
{
    CEngineTarget t;
    const std::string why = t.Start(kCallStackCortexM_O2);
    ASSERT_TRUE(why.empty()) << why;
    CTestHostWindow host;
    host.setGeometry(40, 40, 1100, 720);
    auto *stack = host.AddDocked<CCallStackWindow>(QStringLiteral("Call Stack"), Qt::LeftDockWidgetArea);
    auto *functions = host.AddDocked<CFunctionsWindow>(QStringLiteral("Functions"), Qt::RightDockWidgetArea);
    auto *files = host.AddDocked<CSourceFilesWindow>(QStringLiteral("Source Files"), Qt::RightDockWidgetArea);
    auto *watch = host.AddDocked<CWatchpointWindow>(QStringLiteral("Breakpoints on Data"), Qt::BottomDockWidgetArea);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    const int line = CEngineTarget::MarkedLine(TAVIX_SOURCE_DIR "/samples/callstack/callstack.c", "leaf");
    t.RunTo(t.LineAddr("callstack.c", line));
    // A fatal assertion inside RunTo only returns from RunTo, so the test has to ask for it here
    // to stop as well.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack->GetCallStackModel()->rowCount() >= 9; }, 10000));
    stack->SetColumnVisible(CCallStackDataModel::COL_PC, true);
    stack->SetColumnVisible(CCallStackDataModel::COL_RET_ADDR, true);
    stack->ResizeColumns(true);
    functions->Init();
    files->Init();

    // Three data breakpoints, one of them refused for its mask.
    bool ok = false;
    U32 passes = 0, sink = 0;
    ASSERT_EQ(WP_ARGS_SYMBOL_ADDR, ResolveWPLocation(QStringLiteral("g_passes"), &passes, &ok));
    ASSERT_EQ(WP_ARGS_SYMBOL_ADDR, ResolveWPLocation(QStringLiteral("g_sink"), &sink, &ok));
    QList<WP> wps;
    // The braced list compiles only if all three tuples have one type, hence the u on the literals
    // beside the U32 addresses.
    for (const auto &[addr, mask, access, state] : {std::tuple{passes, 0u, AT_WRITE_ONLY, BP_STATE_ON},
                                                    std::tuple{sink, 0u, AT_READ_WRITE, BP_STATE_DISABLED},
                                                    std::tuple{0x20000100u, 5u, AT_READ_ONLY, BP_STATE_ON}}) {
        WP wp;
        wp.Addr = addr;
        wp.AddrMask = mask;
        wp.AccessType = access;
        wp.State = state;
        wp.IsValid = 1;
        wps << wp;
    }
    ASSERT_EQ(0, CWatchpointWindow::SetWatchpointsAsync(wps));
    // The refused breakpoint counts too: the window has to list three rows, not two. They arrive
    // through the event loop, so the wait keeps it running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch->GetWatchpointsModel()->rowCount() == 3; }, 10000));
    QTest::qWait(150);

    const struct {
        CWindow *window;
        const char *name;
    } shots[] = {
        {stack, "call_stack"},
        {functions, "functions"},
        {files, "source_files"},
        {watch, "data_breakpoints"},
    };
    for (const auto &s : shots) {
        const QString error = SaveScreenArea(QRect(s.window->mapToGlobal(QPoint(0, 0)), s.window->size()),
                                             QString::fromLatin1(s.name));
        EXPECT_TRUE(error.isEmpty()) << s.name << ": " << qPrintable(error);
    }
    QString error = SaveScreenshot(&host, QStringLiteral("browser_windows"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);

    // Preset to a failure: only a picture saved of the right dialog replaces this text with an
    // empty one, so a dialog that never opens fails the last check.
    error = QStringLiteral("the data breakpoint dialog never came up");
    {
        // The watcher has to stand before the call that opens the dialog, since its handler is
        // what ends the dialog, by Cancel. Another modal widget is closed and leaves the preset
        // error in place.
        ModalWatcher watcher([&](QWidget *w) {
            auto *dialog = qobject_cast<CWatchpointDialog *>(w);
            if (!dialog) {
                w->close();
                return;
            }
            dialog->checkBoxIgnoreValue->click();
            QTest::qWait(80);
            error = SaveScreenshot(dialog, QStringLiteral("data_breakpoint_dialog"));
            dialog->buttonBox->button(QDialogButtonBox::Cancel)->click();
        });
        CWatchpointWindow::OpenWatchpointDialog(&host, QStringLiteral("g_passes"), -1, false);
    }
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}
