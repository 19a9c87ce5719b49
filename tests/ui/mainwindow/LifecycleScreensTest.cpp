// The preferences dialog (every page, through the Tools menu), the question about a program for another core and the download error dialog on a real X server, saved into the gallery.
#include "app/Engine.h"
#include "ui/mainwindow/MainWindow.h"

#include "ui/dialogs/PreferencesDialog.h"
#include "ui/dialogs/WarningsDialog.h"

#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/Screenshot.h"
#include "tests/support/UserInput.h"
#include "ui/dialogs/MessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QScreen>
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
    CEngine engine;
    CMainWindow *main = nullptr;
};

// Tools > Preferences... through the menu bar, then every page as the user
// reaches it: Home, then Down through the tree.
TEST_F(LifecycleScreens, PreferencesEveryPageThroughTheToolsMenu)
{
    QStringList shot, errors;
    TestSupport::ModalWatcher user([&](QWidget *w) {
        auto *dialog = qobject_cast<CPreferencesDialog *>(w);
        if (!dialog) {
            QTest::keyClick(w, Qt::Key_Escape);
            return;
        }
        QTreeWidget *tree = dialog->treeWidget;
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Home);
        QTreeWidgetItem *last = nullptr;
        while (tree->currentItem() && tree->currentItem() != last) {
            last = tree->currentItem();
            QString name = last->text(0).toLower();
            for (QTreeWidgetItem *p = last->parent(); p; p = p->parent())
                name = p->text(0).toLower() + QLatin1Char('-') + name;
            name = QStringLiteral("preferences-") + name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
            TestSupport::Settle(dialog);
            const QString error = TestSupport::SaveScreenshot(dialog, name);
            if (!error.isEmpty())
                errors << name + QLatin1String(": ") + error;
            shot << name;
            // Right opens a closed branch (on an open one it would step into it).
            if (last->childCount() > 0 && !last->isExpanded())
                QTest::keyClick(tree, Qt::Key_Right);
            QTest::keyClick(tree, Qt::Key_Down);
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    const QString menu = TestSupport::ClickMenuPath(main->menuBar(), {QStringLiteral("Tools"), QStringLiteral("Preferences...")});
    ASSERT_TRUE(menu.isEmpty()) << qPrintable(menu);
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join(QLatin1Char('\n')));
    EXPECT_GE(shot.size(), 14) << qPrintable(shot.join(QLatin1Char(' ')));
}

// File > Open of an RV32 program while the Cortex-M4 is the device: the
// question the user gets, reached through the menu and the file dialog.
TEST_F(LifecycleScreens, AProgramForAnotherCoreAsksFirst)
{
    ASSERT_EQ(0, main->SelectDevice(QStringLiteral("SIM-CM4")));
    const QString rv32 = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_rv32_O0.elf");
    ASSERT_TRUE(QFile::exists(rv32));
    int boxes = 0;
    TestSupport::ModalWatcher user([&](QWidget *w) {
        if (auto *files = qobject_cast<QFileDialog *>(w)) {
            TestSupport::TypeIntoFileDialog(files, rv32);
        } else if (auto *box = qobject_cast<CMessageBox *>(w)) {
            ++boxes;
            TestSupport::Settle(box);
            const QString error = TestSupport::SaveScreenshot(box, QStringLiteral("program-for-another-core"));
            EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
            TestSupport::ClickButton(box->buttonBox->button(QDialogButtonBox::No));
        } else {
            QTest::keyClick(w, Qt::Key_Escape);
        }
    });
    const QString menu = TestSupport::ClickMenuPath(main->menuBar(), {QStringLiteral("File"), QStringLiteral("Open...")});
    ASSERT_TRUE(menu.isEmpty()) << qPrintable(menu);
    EXPECT_EQ(1, boxes);
}

// The download fails while the user is in another program, the mouse at
// the top left corner of the screen: the dialog comes up whole on the screen.
TEST_F(LifecycleScreens, DownloadErrorDialog)
{
    {
        QWidget elsewhere;
        elsewhere.setGeometry(700, 300, 200, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }, 5000));
    QScreen *screen = main->screen();
    QCursor::setPos(screen, screen->geometry().topLeft() + QPoint(2, 2));
    TestSupport::ModalWatcher watcher([screen](QWidget *w) {
        EXPECT_TRUE(screen->availableGeometry().contains(w->frameGeometry()))
            << w->frameGeometry().x() << "," << w->frameGeometry().y();
        QTest::qWait(150);
        const QString error = TestSupport::SaveScreenshot(w->window(), QStringLiteral("download-error"));
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
        static_cast<CWarningsDialog *>(w)->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(1, main->ShowDownloadError(-3));
    EXPECT_EQ(1, watcher.Seen());
}

} // namespace
