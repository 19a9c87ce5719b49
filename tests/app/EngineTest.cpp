// The engine object: its parts wired once, its device thread, and a fresh engine per test.
#include "app/Engine.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/SemiHost.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "foundation/ProgressSink.h"
#include "foundation/SysVar.h"
#include "script/Project.h"
#include "foundation/SettingsStore.h"
#include "tests/support/ModalWatcher.h"
#include "ui/dialogs/FileSelectionDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

TEST(Engine, RunsTheDeviceThreadUntilStopped)
{
    CEngine engine;
    EXPECT_TRUE(engine.Device().isRunning());
    EXPECT_EQ(QStringLiteral("Tavix"), QCoreApplication::applicationName());
    engine.Stop();
    EXPECT_FALSE(engine.Device().isRunning());
    engine.Stop();   // a second stop does nothing
    qInstallMessageHandler(nullptr);
}

TEST(Engine, SystemVariablesWriteTheDevicesInterfaceSettings)
{
    CEngine engine;
    ASSERT_EQ(0, SysVar::SetValueText(&SysVars[VAR_TIF_SPEED], "4 MHz", false));
    ASSERT_EQ(0, SysVar::SetValue(&SysVars[VAR_TIF_SCAN_CHAIN_LEN], 5, false));
    EXPECT_EQ(4000000, engine.Device().GetTifSetting(CDevice::TIF_SPEED));
    EXPECT_EQ(5, engine.Device().GetTifSetting(CDevice::TIF_SCAN_CHAIN_LEN));
    EXPECT_EQ(0, engine.Device().GetTifSetting(CDevice::TIF_NUM_SETTINGS)) << "an unknown setting";
    EXPECT_EQ(nullptr, engine.Device().TifSettingCell(-1));
    qInstallMessageHandler(nullptr);
}

TEST(Engine, ASecondEngineStartsWithNothingOfTheFirst)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    {
        CEngine first;
        ASSERT_EQ(0, CorePlugin::Init(0x13000001)) << "the RISC-V core support plugin loads";
        EXPECT_TRUE(Core::IsPluginReady());
        EXPECT_EQ(0x13000001u, CorePlugin::GetCurrentCoreId());
        DEVICE_CONFIG config = first.Device().GetConfig();
        config.DeviceName = "SIM-RV32";
        first.Device().SetConfig(config);
    }
    EXPECT_FALSE(Core::IsPluginReady()) << "the first engine's plugin ended with it";
    CEngine second;
    EXPECT_FALSE(Core::IsPluginReady());
    EXPECT_EQ(0u, CorePlugin::GetCurrentCoreId());
    EXPECT_EQ(2u, Core::StaticCoreInfo().InstAlign) << "the static information before any load";
    EXPECT_EQ("", second.Device().GetConfig().DeviceName);
    qInstallMessageHandler(nullptr);
}

// The target's semihosting files live in the folder of the open project, and
// in the program's working folder without one; both channels start switched off.
TEST(Engine, SemihostingRootFollowsTheProject)
{
    CEngine engine;
    CSemiHost &sh = engine.Device().SemiHost();
    EXPECT_FALSE(sh.IsEnabled()) << "off until a project or the terminal switches it on";
    EXPECT_EQ(QDir::currentPath(), sh.RootPath());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("p.vdebug"));
    ASSERT_TRUE(WriteTextFile(path, QStringLiteral("void OnProjectLoad (void) {}\n"), true));
    CProject *project = CProject::GetInstance();
    QSignalSpy opened(project, &CProject::Opened);
    project->Open(path);
    ASSERT_TRUE(opened.wait(5000));
    EXPECT_EQ(QFileInfo(path).absolutePath(), sh.RootPath());
    project->Close();
    EXPECT_EQ(QDir::currentPath(), sh.RootPath());
    qInstallMessageHandler(nullptr);
}

// Without the default core support plugin the program asks for the file in
// its file selection dialog, and offers the file accepted last time.
TEST(Engine, AMissingCorePluginIsAskedForWithTheLastPathOffered)
{
    QTemporaryDir emptyInstall;
    ASSERT_TRUE(emptyInstall.isValid());
    SetInstallDirForTest(emptyInstall.path());
    CSettingsStore::Clear();
    CEngine engine;
    CProject::GetInstance()->Close();   // no plugin named by an earlier project
    const QString plugin = QStringLiteral(TAVIX_BUILD_DIR "/Plugins/Core/CorePluginARM.so");
    QStringList offered, titles;
    TestSupport::ModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<CFileSelectionDialog *>(modal);
        if (!dialog)
            return;
        titles << dialog->windowTitle() + QLatin1Char('|') + dialog->label->text();
        offered << dialog->editBoxFile->text();
        dialog->editBoxFile->setText(plugin);
        dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    CorePlugin::SetMayAskUser(true);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(0, CorePlugin::Init(0x03000001)) << round;
        EXPECT_EQ(plugin, QString::fromLocal8Bit(CorePlugin::GetCurrentPluginPath()));
        (void)CorePlugin::Deinit();
    }
    CorePlugin::SetMayAskUser(false);
    ASSERT_EQ(2, titles.size());
    EXPECT_TRUE(titles.first().startsWith(QLatin1String("Project Warning|Tavix could not locate the MCU core support plugin")))
        << titles.first().toStdString();
    EXPECT_EQ((QStringList{QString(), plugin}), offered) << "the accepted path is offered the next time";
    CProject::GetInstance()->Close();
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    qInstallMessageHandler(nullptr);
}

namespace {
// Whether another thread can take the device mutex now (within 100 ms: the
// device thread holds it now and then; a load holding it never lets it go
// while it reports).
bool DeviceFreeForAnotherThread(CDevice &device)
{
    bool free = false;
    std::thread([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (!(free = device.Mutex().try_lock()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (free)
            device.Mutex().unlock();
    }).join();
    return free;
}

// At each value of a program's load: whether the device was free then.
class DeviceFreeAtEachStep : public IProgressSink {
public:
    explicit DeviceFreeAtEachStep(CDevice &device) : m_device(device) { SetProgressSink(this); }
    ~DeviceFreeAtEachStep() override { SetProgressSink(nullptr); }
    void SetProgressMessage(const QString &text) override { m_inLoad = text == QLatin1String("Loading program file..."); }
    void StartProgress(int, int) override {}
    void SetProgressValue(int value) override
    {
        if (m_inLoad)
            steps.push_back({value, DeviceFreeForAnotherThread(m_device)});
    }
    void EndProgress() override {}
    std::vector<std::pair<int, bool>> steps;

private:
    CDevice &m_device;
    bool m_inLoad = false;
};
} // namespace

// A program's load holds the device while the core layer takes the file and
// its image, then lets it go while the database builds its own tables: a
// window shown meanwhile (the main window at start-up, beside the program
// named on the command line) reads the device's configuration without
// waiting for the whole load. Its opening still waits for the load.
TEST(Engine, TheDeviceIsFreeWhileTheProgramDatabaseBuildsItsTables)
{
    const QString path = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O2.elf");
    ASSERT_TRUE(QFileInfo::exists(path)) << "sample firmware not built";
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    ASSERT_EQ(0, CorePlugin::Init(0x03000001));
    DeviceFreeAtEachStep sink(engine.Device());
    bool freeWhenImageSet = true;
    ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(path, [&] {
                  freeWhenImageSet = DeviceFreeForAnotherThread(engine.Device());
                  Core::BeginDecodingFunctions();
              }));
    EXPECT_FALSE(freeWhenImageSet) << "the core layer took the file and its image under the device mutex";
    int tables = 0;
    for (const auto &[value, free] : sink.steps) {
        // From 62 on the database builds its own tables.
        if (value >= 62) {
            ++tables;
            EXPECT_TRUE(free) << "at " << value;
        }
    }
    EXPECT_GE(tables, 5);
    EXPECT_EQ(100, sink.steps.empty() ? 0 : sink.steps.back().first) << "the load reached its end";
    EXPECT_GT(Core::AnalyzeAllFunctions(), 0);
    ElfApi::Deinit();
    (void)CorePlugin::Deinit();
}
