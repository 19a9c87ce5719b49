// The preferences dialog, the system variables editor, the download error dialog and the New Project Wizard on a real X server, saved into the gallery.
#include "app/Engine.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ProjectWizard.h"

#include "ui/dialogs/PreferencesDialog.h"
#include "ui/dialogs/SysVarsEditor.h"
#include "ui/dialogs/WarningsDialog.h"

#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/Screenshot.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A started main window over a fresh engine; the dialogs come up over it.
class LifecycleScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        CSettingsStore::Clear();
        main = new CMainWindow(engine);
        main->setGeometry(40, 40, 1000, 650);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return main->IsStartedUp(); }, 5000));
    }
    void TearDown() override
    {
        main->close();
        delete main;
        qInstallMessageHandler(nullptr);
    }
    // Shows the dialog, lets it settle, saves it and closes it.
    static void Shoot(QDialog *dialog, const QString &name, const std::function<void()> &prepare = nullptr)
    {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        if (prepare)
            prepare();
        QTest::qWait(150);
        const QString error = TestSupport::SaveScreenshot(dialog, name);
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
        dialog->hide();
    }

    CEngine engine;
    CMainWindow *main = nullptr;
};

TEST_F(LifecycleScreens, PreferencesOnAGeneralAndAnAppearancePage)
{
    CPreferencesDialog dialog(main);
    Shoot(&dialog, QStringLiteral("preferences-source-viewer"), [&] {
        dialog.treeWidget->setCurrentItem(dialog.GetTreeItem(2));
    });
    Shoot(&dialog, QStringLiteral("preferences-appearance"), [&] {
        dialog.treeWidget->setCurrentItem(dialog.GetTreeItem(11));
    });
}

TEST_F(LifecycleScreens, SystemVariablesEditor)
{
    CSysVarsEditor editor(main);
    Shoot(&editor, QStringLiteral("system-variables"));
}

TEST_F(LifecycleScreens, DownloadErrorDialog)
{
    TestSupport::ModalWatcher watcher([](QWidget *w) {
        QTest::qWait(150);
        const QString error = TestSupport::SaveScreenshot(w->window(), QStringLiteral("download-error"));
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
        static_cast<CWarningsDialog *>(w)->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(1, main->ShowDownloadError(-3));
    EXPECT_EQ(1, watcher.Seen());
}

TEST_F(LifecycleScreens, NewProjectWizardOnItsConnectionPage)
{
    CProjectWizard wizard(*main, engine.Device());
    Shoot(&wizard, QStringLiteral("new-project-wizard"), [&] {
        wizard.editBoxTargetDevice->setText(QStringLiteral("SIM-CM4"));
        wizard.buttonNext->click();
    });
    wizard.buttonCancel->click();
}

} // namespace
