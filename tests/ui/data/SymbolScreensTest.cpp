// The global, local and watched data windows on a real X server, halted in the demo firmware, for the gallery.
#include "tests/app/EngineTarget.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WindowTestHost.h"

#include "ui/data/symbols/GlobalsWindow.h"
#include "ui/data/symbols/LocalsWindow.h"
#include "ui/data/symbols/WatchWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

// Runs the Cortex-M demo firmware to a chosen source line and takes pictures of the global, local
// and watched data windows, each alone and then all in their host. The engine has to be halted at
// that line before the windows are filled, because the locals come from the selected frame. The
// first row of each window is expanded and the columns sized before a pause lets the visible rows
// be read; the pictures come last.
TEST(SymbolScreens, GlobalLocalAndWatchedData)
{
    CEngineTarget t;
    const std::string why = t.Start(kCortexM_O0);
    ASSERT_TRUE(why.empty()) << why;
    CTestHostWindow host;
    host.setGeometry(40, 40, 1100, 720);
    auto *globals = host.AddDocked<CGlobalsWindow>(QStringLiteral("Global Data"), Qt::LeftDockWidgetArea);
    auto *locals = host.AddDocked<CLocalsWindow>(QStringLiteral("Local Data"), Qt::RightDockWidgetArea);
    auto *watch = host.AddDocked<CWatchWindow>(QStringLiteral("Watched Data"), Qt::BottomDockWidgetArea);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    const char *source = TAVIX_SOURCE_DIR "/samples/demo/demo.c";
    // The line is found by its text and not by a number, so the stop stays on that statement when
    // lines are added above it.
    t.RunTo(t.LineAddr("demo.c", CEngineTarget::LineHolding(source, "s->ticks++")));
    // A fatal failure inside RunTo leaves only RunTo, so the test has to ask for it and stop here
    // itself.
    ASSERT_FALSE(HasFatalFailure());
    globals->Init();
    ASSERT_GT(globals->GetSymbolsModel()->GetRowCount(), 3);
    locals->ShowCallFrame(0);
    // The locals are filled while events run, unlike the globals, which are counted right after
    // Init.
    ASSERT_TRUE(QTest::qWaitFor([&] { return locals->GetSymbolsModel()->GetRowCount() >= 3; }, 5000));
    // The last name exists nowhere: it puts a row that cannot be evaluated into the picture.
    for (const char *e : {"g_sensor", "g_samples[1] * 2", "g_counter", "no_such_symbol"})
        watch->AddSymbol(QLatin1String(e));
    // The casts give the list one element type, the common base of the three windows.
    for (CSymbolsWindow *w : {static_cast<CSymbolsWindow *>(globals), static_cast<CSymbolsWindow *>(locals),
                              static_cast<CSymbolsWindow *>(watch)}) {
        const QModelIndex first = w->GetSymbolsModel()->IndexOfRow(0);
        w->GetView()->expand(w->MapFromSource(first));
        w->ResizeColumns(true);
    }
    // The rows in view are read and painted.
    QTest::qWait(400);
    // Row 2 is g_counter, the third expression added; an empty value would mean the picture was
    // taken before the rows were read.
    EXPECT_FALSE(watch->GetSymbolsModel()->IndexOfRow(2).siblingAtColumn(1).data().toString().isEmpty());

    const struct {
        CWindow *window;
        const char *name;
    } shots[] = {{globals, "global_data"}, {locals, "local_data"}, {watch, "watched_data"}};
    for (const auto &s : shots) {
        // The area is given in screen coordinates, so the window's origin is mapped to the screen
        // first.
        const QString error = SaveScreenArea(QRect(s.window->mapToGlobal(QPoint(0, 0)), s.window->size()),
                                             QString::fromLatin1(s.name));
        EXPECT_TRUE(error.isEmpty()) << s.name << ": " << qPrintable(error);
    }
    const QString error = SaveScreenshot(&host, QStringLiteral("symbol_windows"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}
