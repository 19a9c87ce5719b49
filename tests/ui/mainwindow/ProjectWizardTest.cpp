// The New Project Wizard on the real engine: its pages and remembered values, and a new project for a simulated device that connects.
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "ui/dialogs/MessageBox.h"
#include "ui/mainwindow/ProjectWizard.h"

#include "core/Core.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

const QStringList kWizardGroups = {QStringLiteral("AppData"), QStringLiteral("ProjectWizard")};

class ProjectWizard : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // Where the core support plugins are found.
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
        Start();
    }
};

TEST_F(ProjectWizard, PagesValidateTheDeviceAndTheValuesAreOfferedAgain)
{
    {
        CProjectWizard wizard(*m_main, m_engine->Device());
        wizard.show();
        EXPECT_EQ(QStringLiteral("Target Device"), wizard.labelTitle->text());
        // No device: Next cannot go on, Back is off on the first page.
        EXPECT_FALSE(wizard.buttonNext->isEnabled());
        EXPECT_FALSE(wizard.buttonBack->isEnabled());
        wizard.editBoxTargetDevice->setText(QStringLiteral("SIM-CM4 (Big Endian)"));
        EXPECT_TRUE(wizard.buttonNext->isEnabled());
        EXPECT_EQ(QStringLiteral("SIM-CM4"), wizard.GetDeviceName());
        wizard.buttonNext->click();
        EXPECT_EQ(QStringLiteral("Connection Settings"), wizard.labelTitle->text());
        EXPECT_TRUE(wizard.buttonBack->isEnabled());
        // The host interface decides what its option is.
        wizard.comboBoxHostInterface->setCurrentText(QStringLiteral("IP"));
        EXPECT_EQ(QStringLiteral("IP Address"), wizard.labelHostOption->text());
        EXPECT_FALSE(wizard.editBoxHostOption->text().isEmpty());
        wizard.comboBoxHostInterface->setCurrentText(QStringLiteral("USB"));
        EXPECT_EQ(QStringLiteral("Serial No"), wizard.labelHostOption->text());
        EXPECT_TRUE(wizard.editBoxHostOption->text().isEmpty());
        wizard.comboBoxTargetInterface->setCurrentText(QStringLiteral("SWD"));
        wizard.comboBoxTIFSpeed->setEditText(QStringLiteral("7 MHz"));
        wizard.buttonNext->click();
        EXPECT_EQ(QStringLiteral("&Finish"), wizard.buttonNext->text());
        wizard.editBoxDataFile->setText(QStringLiteral("/tmp//fw/../fw/a.elf"));
        wizard.buttonBack->click();
        EXPECT_EQ(QStringLiteral("&Next >"), wizard.buttonNext->text());
        // Escape does not end the wizard; Cancel does, and the values stay.
        QTest::keyClick(&wizard, Qt::Key_Escape);
        EXPECT_TRUE(wizard.isVisible());
        wizard.buttonCancel->click();
        EXPECT_FALSE(wizard.isVisible());
        EXPECT_EQ(QDialog::Rejected, wizard.result());
    }
    const auto stored = [](const char *key) {
        return CSettingsStore::GetValue(kWizardGroups, QString::fromLatin1(key)).toString();
    };
    EXPECT_EQ(QStringLiteral("SIM-CM4"), stored("Device"));
    EXPECT_EQ(QStringLiteral("SWD"), stored("TargetInterface"));
    EXPECT_EQ(QStringLiteral("7 MHz"), stored("TifSpeed"));
    EXPECT_EQ(QStringLiteral("/tmp/fw/a.elf"), stored("DataFile"));

    CProjectWizard again(*m_main, m_engine->Device());
    EXPECT_EQ(QStringLiteral("SIM-CM4"), again.editBoxTargetDevice->text());
    EXPECT_EQ(QStringLiteral("SWD"), again.comboBoxTargetInterface->currentText());
    // A typed speed is no item of the list: nothing is chosen next time.
    EXPECT_EQ(-1, again.comboBoxTIFSpeed->currentIndex());
}

// Runs the wizard through the command with a device and optional program,
// and finishes it; the command lines the new project was made from.
QStringList RunWizard(const QString &device, const QString &program)
{
    QStringList lines;
    QStringList others;
    ModalWatcher watcher([&](QWidget *w) {
        if (auto *box = qobject_cast<CMessageBox *>(w); box && box->buttonBox->button(QDialogButtonBox::No)) {
            // A project an earlier run made is modified: it is offered for saving first, and not saved.
            box->buttonBox->button(QDialogButtonBox::No)->click();
            return;
        }
        auto *wizard = qobject_cast<CProjectWizard *>(w);
        if (!wizard) {
            others << QString::fromLatin1(w->metaObject()->className());
            w->close();
            return;
        }
        QObject::connect(wizard, &CProjectWizard::Finished, wizard, [&](QStringList &list) { lines = list; });
        wizard->editBoxTargetDevice->setText(device);
        wizard->buttonNext->click();
        wizard->comboBoxTargetInterface->setCurrentText(QStringLiteral("SWD"));
        wizard->comboBoxTIFSpeed->setCurrentText(QStringLiteral("4 MHz"));
        wizard->buttonNext->click();
        wizard->editBoxDataFile->setText(program);
        wizard->buttonNext->click();   // Finish: the wizard waits for the device engine
    });
    EXPECT_EQ(0, GuiAction::Trigger(ACTION_FILE_NEW_PROJECT_WIZARD));
    EXPECT_TRUE(others.isEmpty()) << qPrintable(others.join(QLatin1Char(',')));
    return lines;
}

TEST_F(ProjectWizard, FinishMakesAProjectOfTheChoicesThatConnectsToTheSimulatedDevice)
{
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    if (!QFile::exists(elf))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    // Without program file, peripherals, plugin path and CPU description: four lines.
    const QStringList minimal = RunWizard(QStringLiteral("SIM-NOSUCH"), QString());
    EXPECT_EQ(QStringList({QStringLiteral("Project.SetDevice (\"SIM-NOSUCH\");"),
                           QStringLiteral("Project.SetHostIF (\"USB\", \"\");"),
                           QStringLiteral("Project.SetTargetIF (\"SWD\");"),
                           QStringLiteral("Project.SetTIFSpeed (\"4 MHz\");")}),
              minimal);

    const QStringList lines = RunWizard(QStringLiteral("SIM-CM4"), elf);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("Project.SetDevice (\"SIM-CM4\");"))) << qPrintable(lines.join('\n'));
    EXPECT_EQ(QStringLiteral("File.Open (\"%1\");").arg(elf), lines.last());
    // The core support plugin of the device's core was loaded by the wizard.
    EXPECT_TRUE(Core::IsPluginReady());
    // The new project holds the lines and has no file yet.
    CProject *project = CProject::GetInstance();
    EXPECT_TRUE(project->IsLoaded());
    EXPECT_TRUE(project->GetFilePath().isEmpty());
    for (const QString &line : lines)
        EXPECT_TRUE(VScript::GetText().contains(line)) << qPrintable(line);
    // The actions of the arguments were cleared: no View action is left enabled by them.
    EXPECT_TRUE(GuiAction::GetArgs(ACTION_PROJECT_SET_DEVICE).isEmpty());
    EXPECT_TRUE(GuiAction::GetArgs(ACTION_FILE_OPEN).isEmpty());

    // The project connects to the simulated device.
    CDevice &device = m_engine->Device();
    EXPECT_NE(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_DEBUG_CONNECT));
    EXPECT_TRUE(QTest::qWaitFor([&] { return device.IsConnected(); }, 20000));
    EXPECT_EQ(QStringLiteral("SIM-CM4"), QString::fromStdString(device.GetConfig().DeviceName));
}

} // namespace
