// The connection dialogs on a real X server: a device picked in the dialog, settings that reach the probe, a connection and halt, and the gallery pictures.
#include "ui/connection/DeviceDataModel.h"
#include "ui/connection/DeviceDataProxyModel.h"
#include "ui/connection/DeviceSelectionDialog.h"
#include "ui/connection/HostInterfaceDialog.h"
#include "ui/connection/TargetInterfaceDialog.h"
#include "ui/connection/TraceSettingsDialog.h"
#include "ui/connection/VexloSettingsDialog.h"
#include "ui/connection/VexloWebControlWindow.h"

#include "app/Engine.h"
#include "core/Core.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "script/GuiAction.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/Screenshot.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ToolWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::ModalWatcher;
using TestSupport::SaveScreenshot;

// Clicks a button once the current handler has returned: a click that opens
// a nested modal dialog must not run inside the watcher's own callback.
void ClickLater(QAbstractButton *button)
{
    QTimer::singleShot(0, button, [button] { button->click(); });
}

QPushButton *DialogButton(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog->findChild<QDialogButtonBox *>();
    return box ? box->button(which) : nullptr;
}

// A fresh engine and main window, shown on the X server. Thread: GUI.
class ConnectionScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSettingsStore::Clear();
        // The core support plugins lie in the build folder's Plugins/Core.
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        CVexloSettingsDialog::ResetModified();
        m_engine = std::make_unique<CEngine>();
        m_main = new CMainWindow(*m_engine);
        m_main->setGeometry(40, 40, 1100, 700);
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 5000));
    }
    void TearDown() override
    {
        if (Dev().IsConnected()) {
            (void)GuiAction::Perform(ACTION_DEBUG_DISCONNECT);
            (void)QTest::qWaitFor([this] { return !Dev().IsConnected(); }, 5000);
        }
        m_main->close();
        delete m_main;
        m_engine.reset();
        qInstallMessageHandler(nullptr);
    }
    CDevice &Dev() { return m_engine->Device(); }

    std::unique_ptr<CEngine> m_engine;
    CMainWindow *m_main = nullptr;
};

TEST_F(ConnectionScreens, PickADeviceSetTheSpeedConnectAndHalt)
{
    // 1. Project.SetDevice without a name: the user picks SIM-CM4 with a click.
    QString shotError = "the device dialog never came up";
    ModalWatcher pickDevice([&](QWidget *modal) {
        auto *dialog = qobject_cast<CDeviceSelectionDialog *>(modal);
        if (!dialog)
            return;
        dialog->Proxy()->SetFilter(CDeviceDataModel::COL_DEVICE, QStringLiteral("SIM-CM*"));
        const QModelIndex row = dialog->Proxy()->mapFromSource(
            dialog->Model()->GetDeviceIndex(CDeviceDataModel::FindDevice(QStringLiteral("SIM-CM4"))));
        const QRect rect = dialog->tableView->visualRect(dialog->Proxy()->index(row.row(), 1));
        QTest::mouseClick(dialog->tableView->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::qWait(100);
        shotError = SaveScreenshot(dialog, QStringLiteral("deviceselectiondialog"));
        ClickLater(DialogButton(dialog, QDialogButtonBox::Ok));
    });
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_DEVICE));
    EXPECT_TRUE(shotError.isEmpty()) << qPrintable(shotError);
    EXPECT_EQ("SIM-CM4", Dev().GetConfig().DeviceName);
    EXPECT_TRUE(Core::IsPluginReady()) << "choosing a device loads its core support plugin";

    // 2. Tools.VexloSettings: the target interface dialog sets 2 MHz and SWD.
    shotError = "the probe settings dialog never came up";
    QString subShot = "the target interface dialog never came up";
    QString summary;
    ModalWatcher settings([&](QWidget *modal) {
        if (auto *probe = qobject_cast<CVexloSettingsDialog *>(modal)) {
            if (probe->property("visited").toBool()) {
                // The commands of the sub-dialog may still be running: the
                // summaries are read once they are done.
                QTimer::singleShot(300, probe, [&, probe] {
                    summary = probe->editBoxTargetInterface->text();
                    shotError = SaveScreenshot(probe, QStringLiteral("vexlosettingsdialog"));
                    DialogButton(probe, QDialogButtonBox::Close)->click();
                });
                return;
            }
            probe->setProperty("visited", true);
            ClickLater(probe->buttonSelectTargetIF);
        } else if (auto *tif = qobject_cast<CTargetInterfaceDialog *>(modal)) {
            tif->comboBoxTargetIF->setCurrentText(QStringLiteral("SWD"));
            tif->radioButtonSpeedManual->click();
            tif->comboBoxSpeed->setCurrentText(QStringLiteral("2 MHz"));
            subShot = SaveScreenshot(tif, QStringLiteral("targetinterfacedialog"));
            ClickLater(DialogButton(tif, QDialogButtonBox::Ok));
        }
    });
    // The watcher hands each new modal once: after the sub-dialog closes the
    // probe dialog is modal again, so it is visited a second time.
    ASSERT_EQ(0, GuiAction::Perform(ACTION_TOOLS_VEXLO_SETTINGS));
    EXPECT_TRUE(subShot.isEmpty()) << qPrintable(subShot);
    EXPECT_TRUE(shotError.isEmpty()) << qPrintable(shotError);
    EXPECT_EQ("SWD: 2 MHz", summary);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Dev().GetConfig().Speed == 2000000; }, 5000))
        << "the dialog's speed reaches the device configuration";
    EXPECT_EQ(TIF_SWD, Dev().GetConfig().TargetIF);

    // 3. Connect and halt: the probe runs the chosen device at the chosen speed.
    ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_SET_CONNECT_MODE, QStringLiteral("CM_ATTACH_HALT")));
    (void)GuiAction::Perform(ACTION_DEBUG_CONNECT);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Dev().IsConnected() && Dev().IsHalted(); }, 15000));
    EXPECT_EQ(2000u, VEXLOARM_GetSpeed()) << "kHz the probe uses";

    // 4. The control panel shows the probe's page for the connected device.
    CWindow *web = m_main->GetToolWindow(TOOL_WINDOW_VEXLO_CONTROL_PANEL);
    auto *panel = qobject_cast<CVexloWebControlWindow *>(web);
    ASSERT_NE(nullptr, panel);
    EXPECT_FALSE(panel->IsEmpty());
    panel->GetDock()->show();
    panel->GetDock()->raise();
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->GetPageText().contains(QLatin1String("SIM-CM4 (Cortex-M4)")); }, 10000))
        << qPrintable(panel->GetPageText());
    EXPECT_TRUE(panel->GetLoadedUrl().toString().startsWith(QLatin1String("http://127.0.0.1:")));
    const QString webShot = SaveScreenshot(m_main, QStringLiteral("vexlowebcontrolwindow"));
    EXPECT_TRUE(webShot.isEmpty()) << qPrintable(webShot);
}

TEST_F(ConnectionScreens, TraceSettingsChosenInTheDialogApplyWithoutSaving)
{
    *SysVars[VAR_TRACE_SOURCE].Value = 0;
    QString shot = "the trace settings dialog never came up";
    bool asked = false;
    ModalWatcher watcher([&](QWidget *modal) {
        if (auto *trace = qobject_cast<CTraceSettingsDialog *>(modal)) {
            trace->comboBoxTraceSource->setCurrentIndex(1);
            trace->checkBoxOverrideTimings->click();
            QTest::qWait(50);
            shot = SaveScreenshot(trace, QStringLiteral("tracesettingsdialog"));
            trace->comboBoxTraceSource->setCurrentIndex(2);
            ClickLater(DialogButton(trace, QDialogButtonBox::Ok));
        } else if (auto *box = qobject_cast<CMessageBox *>(modal)) {
            asked = true;   // "Trace Settings Modified": answer No
            ClickLater(box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::No));
        }
    });
    (void)GuiAction::Perform(ACTION_TOOLS_TRACE_SETTINGS);
    EXPECT_TRUE(shot.isEmpty()) << qPrintable(shot);
    EXPECT_TRUE(asked) << "a changed setting asks whether to save it";
    EXPECT_EQ(2, *SysVars[VAR_TRACE_SOURCE].Value) << "the session takes the source even unsaved";
    *SysVars[VAR_TRACE_SOURCE].Value = 0;
}

TEST_F(ConnectionScreens, HostInterfaceDialogPicture)
{
    CHostInterfaceDialog dialog(m_main);
    dialog.Init();
    dialog.ConnectSignals();
    dialog.SetSettings(QStringLiteral("<HostInterface><ConnectMode>1</ConnectMode><USBSerialNo>801000001</USBSerialNo>"
                                      "<UseSerialNo>1</UseSerialNo></HostInterface>"));
    dialog.show();
    const QString error = SaveScreenshot(&dialog, QStringLiteral("hostinterfacedialog"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

} // namespace
