// The program's main window in its default layout on a real X server, saved into the gallery.
#include "app/Engine.h"
#include "ui/mainwindow/MainWindow.h"

#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "tests/support/Screenshot.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(MainWindowScreens, MainWindowInItsDefaultLayout)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    // A first start: no saved layout.
    CSettingsStore::Clear();
    CMainWindow *main = new CMainWindow(engine);
    // The demo's device: its core support plugin is loaded, so the connect panel is enabled.
    EXPECT_EQ(0, main->SelectDevice(QStringLiteral("SIM-CM4")));
    main->setGeometry(40, 40, 1100, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000));
    QTest::qWait(200);
    const QString error = TestSupport::SaveScreenshot(main, QStringLiteral("mainwindow"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    main->close();
    delete main;
    qInstallMessageHandler(nullptr);
}
