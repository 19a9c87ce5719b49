// The data graph settings dialog and the plot's context menu on a real X server, for the gallery.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSettingsDialog.h"

#include "app/Engine.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "tests/support/EventPump.h"
#include "tests/support/Screenshot.h"
#include "ui/framework/PopupMenu.h"
#include "ui/mainwindow/MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(DataGraphDialogScreens, SettingsDialogAndPlotMenu)
{
    CSettingsStore::Clear();
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    auto engine = std::make_unique<CEngine>();
    auto *main = new CMainWindow(*engine);
    main->setGeometry(10, 10, 1260, 760);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000));
    // Not built at the start-up: the View menu's entry builds and shows it.
    main->form.actionWindowShowDataGraph->trigger();
    CDataGraphWindow *window = CDataGraphWindow::GetInstance();
    ASSERT_TRUE(window);
    ASSERT_TRUE(TestSupport::PumpUntil([window] { return window->IsOpen() && window->IsVisible(); }));
    window->GetTabWidget()->setCurrentIndex(1);

    {
        CDataGraphSettingsDialog dialog(main);
        dialog.comboBoxSamplingInterval->setCurrentIndex(dialog.comboBoxSamplingInterval->findText(QStringLiteral("10 ms")));
        dialog.show();
        TestSupport::Settle(&dialog, 300);
        const QString error = TestSupport::SaveScreenshot(&dialog, QStringLiteral("datagraph_settings_dialog"));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // The plot's menu with its Sampling Freq. submenu open, as a right click
    // shows it; the menu's parent is the widget under it, so it goes first.
    {
        QWidget *canvas = window->GetCanvas();
        const QPoint at = canvas->mapToGlobal(canvas->rect().center() - QPoint(200, 100));
        CPopupMenu menu(at);
        window->FillPlotMenu(&menu);
        menu.popup(at);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QAction *freq = menu.actions().first();
        menu.setActiveAction(freq);
        freq->menu()->popup(menu.mapToGlobal(menu.actionGeometry(freq).topRight()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(freq->menu()));
        TestSupport::Settle(&menu, 300);
        const QRect area = menu.geometry().united(freq->menu()->geometry());
        const QString error = TestSupport::SaveScreenArea(area, QStringLiteral("datagraph_plot_menu"));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        freq->menu()->close();
        menu.close();
    }

    main->close();
    delete main;
    engine.reset();
    qInstallMessageHandler(nullptr);
}

} // namespace
