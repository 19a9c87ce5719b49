// What a new user meets on the assembled program through menus and dialogs: the About box, the demo project's and the wizard's target interface.
#include "MainWindowFixture.h"

#include "tests/support/ModalWatcher.h"
#include "tests/support/UserInput.h"
#include "tests/support/UserInput.h"

#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "foundation/AppEnvironment.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/connection/HostInterfaceDialog.h"
#include "ui/connection/VexloSettingsDialog.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/mainwindow/ProjectWizard.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTimer>

namespace {

using namespace TestSupport;
using FirstDay = MainWindowFixture;

// Help > About Tavix... names both kinds of microcontroller Tavix debugs.
TEST_F(FirstDay, TheAboutBoxNamesBothCores)
{
    Start();
    QString text;
    ModalWatcher user([&](QWidget *w) {
        if (auto *about = qobject_cast<CAboutDialog *>(w))
            text = about->textBrowserInfo->toPlainText();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    const QString menu = ClickMenuPath(m_main->menuBar(), {QStringLiteral("Help"), QStringLiteral("About Tavix...")});
    ASSERT_TRUE(menu.isEmpty()) << qPrintable(menu);
    EXPECT_TRUE(text.contains(QLatin1String("ARM and RISC-V microcontroller programs"))) << qPrintable(text);
}

// The shipped demo project, opened by File > Open, connects the Cortex-M
// through SWD (SWO trace needs it), and the New Project Wizard offers SWD
// to a user who has not chosen before.
TEST_F(FirstDay, TheDemoProjectAndTheWizardUseSwd)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    Start();
    const QString demo = QStringLiteral(TAVIX_SAMPLES_DIR "/demo.vdebug");
    ASSERT_TRUE(QFile::exists(demo));
    QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
    {
        ModalWatcher user([&](QWidget *w) {
            if (auto *files = qobject_cast<QFileDialog *>(w))
                TypeIntoFileDialog(files, demo);
            else
                QTest::keyClick(w, Qt::Key_Escape);
        });
        const QString menu = ClickMenuPath(m_main->menuBar(), {QStringLiteral("File"), QStringLiteral("Open...")});
        ASSERT_TRUE(menu.isEmpty()) << qPrintable(menu);
    }
    ASSERT_TRUE(opened.count() > 0 || opened.wait(5000));
    EXPECT_EQ("SIM-CM4", m_engine->Device().GetConfig().DeviceName);
    EXPECT_EQ(int(TIF_SWD), m_engine->Device().GetConfig().TargetIF);

    QString offered;
    ModalWatcher user([&](QWidget *w) {
        if (auto *wizard = qobject_cast<CProjectWizard *>(w)) {
            offered = wizard->comboBoxTargetInterface->currentText();
            ClickButton(wizard->buttonCancel);
        } else {
            QTest::keyClick(w, Qt::Key_Escape);
        }
    });
    const QString menu = ClickMenuPath(m_main->menuBar(), {QStringLiteral("File"), QStringLiteral("New"), QStringLiteral("New Project Wizard...")});
    ASSERT_TRUE(menu.isEmpty()) << qPrintable(menu);
    EXPECT_EQ(QStringLiteral("SWD"), offered);
}

} // namespace

namespace {

// A project opened as the program starts it (named on the command line):
// the first File > Open starts in the project's folder, where its program
// files are, not in the home folder.
TEST_F(FirstDay, FileOpenStartsInTheProjectsFolder)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    Start();
    const QString demo = QStringLiteral(TAVIX_SAMPLES_DIR "/demo.vdebug");
    QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
    ASSERT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, demo));
    ASSERT_TRUE(opened.count() > 0 || opened.wait(5000));
    QString folder;
    ModalWatcher user([&](QWidget *w) {
        if (auto *files = qobject_cast<QFileDialog *>(w))
            folder = files->directory().absolutePath();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    const QString menu = ClickMenuPath(m_main->menuBar(), {QStringLiteral("File"), QStringLiteral("Open...")});
    ASSERT_TRUE(menu.isEmpty()) << qPrintable(menu);
    EXPECT_EQ(QFileInfo(demo).absolutePath(), folder);
}

} // namespace

namespace {

// Tools > Vexlo Settings..., then the host interface button: the Host
// Interface Settings dialog takes the width its fields need, not the width
// of the settings dialog under it.
TEST_F(FirstDay, TheHostInterfaceDialogTakesTheWidthItsFieldsNeed)
{
    Start();
    int settingsWidth = 0, hostWidth = 0, hostNeeds = 0;
    ModalWatcher user([&](QWidget *w) {
        if (auto *settings = qobject_cast<CVexloSettingsDialog *>(w)) {
            // Seen again once the host dialog over it has closed. The first time
            // the click comes from the dialog's own loop, where the watcher
            // sees the host dialog it opens.
            if (settingsWidth == 0) {
                settingsWidth = settings->width();
                QTimer::singleShot(0, settings, [settings] { ClickButton(settings->buttonSelectHostIF); });
            } else {
                QTest::keyClick(settings, Qt::Key_Escape);
            }
        } else if (auto *host = qobject_cast<CHostInterfaceDialog *>(w)) {
            hostNeeds = std::max(host->minimumSizeHint().width(), host->sizeHint().width());
            // Sized once it shows: the width as the user then sees it.
            (void)QTest::qWaitFor([&] { return host->width() <= hostNeeds + 40; }, 2000);
            hostWidth = host->width();
            QTest::keyClick(host, Qt::Key_Escape);
        } else {
            QTest::keyClick(w, Qt::Key_Escape);
        }
    });
    const QString menu = ClickMenuPath(m_main->menuBar(), {QStringLiteral("Tools"), QStringLiteral("Vexlo Settings...")});
    ASSERT_TRUE(menu.isEmpty()) << qPrintable(menu);
    ASSERT_GT(hostNeeds, 0) << "the host interface dialog did not open";
    EXPECT_GE(hostWidth, hostNeeds);
    EXPECT_LE(hostWidth, hostNeeds + 40) << "settings dialog " << settingsWidth << " px wide";
}

} // namespace
