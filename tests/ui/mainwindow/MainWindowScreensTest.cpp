// The program's main window in its default layout on a real X server, saved into the gallery.
#include "app/Engine.h"
#include "ui/mainwindow/MainWindow.h"

#include "ui/code/SourceWindow.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceTypes.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "tests/support/EventPump.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WindowTestHost.h"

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

// The demo halted in Square: the source window in the middle shows the PC
// line and the call sites of the unwound stack.
TEST(MainWindowScreens, MainWindowAtAHaltShowsTheSource)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    CSettingsStore::Clear();
    CMainWindow *main = new CMainWindow(engine);
    main->setGeometry(40, 40, 1100, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000));
    const TestSupport::SampleFirmware &fw = TestSupport::kCortexM_O0;
    ASSERT_EQ(0, main->OpenDataFile(QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file))));
    const QString started = TestSupport::StartSession(engine.Device(), fw);
    ASSERT_TRUE(started.isEmpty()) << qPrintable(started);
    (void)main->AnalyzeProgram();
    const QString demo = TestSupport::DemoSourcePath();
    const CSrcLoc squareLine(ElfApi::GetSrcFileIndex(demo), TestSupport::LineWithText(demo, "return v * v;"), 0);
    const I64 square = ElfApi::GetFirstAddrAtSrcLoc(squareLine);
    ASSERT_GT(square, 0);
    CDevice &device = engine.Device();
    ASSERT_EQ(0, device.ScheduleSetBreakpoint(U32(square), BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, device.ScheduleContinue(0));
    CSourceWindow *source = main->GetSourceWindow();
    ASSERT_TRUE(TestSupport::PumpUntil([&] { return device.IsHalted() && source->GetPcLoc().IsValid(); }));
    QTest::qWait(200);
    const QString error = TestSupport::SaveScreenshot(main, QStringLiteral("mainwindow_halt"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    main->close();
    delete main;
    qInstallMessageHandler(nullptr);
}
