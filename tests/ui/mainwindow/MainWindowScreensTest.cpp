// The program's main window with its docks and status bar on a real X server, saved into the gallery.
#include "app/Engine.h"
#include "ui/mainwindow/MainWindow.h"

#include "tests/support/Screenshot.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(MainWindowScreens, MainWindowWithItsDocks)
{
    CEngine engine;
    CMainWindow *main = new CMainWindow(engine);
    main->setGeometry(40, 40, 1000, 640);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    QTest::qWait(150);
    const QString error = TestSupport::SaveScreenshot(main, QStringLiteral("mainwindow"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    main->close();
    delete main;
    qInstallMessageHandler(nullptr);
}
