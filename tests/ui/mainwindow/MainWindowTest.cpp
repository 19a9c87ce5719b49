// The main window's start-up duties.
#include "app/Engine.h"
#include "core/Core.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "script/Project.h"
#include "ui/mainwindow/MainWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace {
// Only this function's address matters: it is installed before the window exists, so finding
// LogCallback in its place later shows that the start replaced it.
int RecordingCallback(const char *, MSG_INFO_FLAGS) { return 0; }
} // namespace

// Follows one value from the platform settings into the store, then checks the names, the title
// and the log callback that a constructed window leaves behind.
TEST(MainWindow, ConstructionLoadsSettingsAndNamesTheApplication)
{
    {
        // The inner scope ends this QSettings object, and its destructor writes pending changes
        // out, so the marker is in place before the window reads the settings.
        QSettings platform(QStringLiteral("Korvel"), QStringLiteral("Tavix"));
        platform.setValue(QStringLiteral("AppData/Unit/Marker"), 42);
    }
    SetLoaderLogCallback(RecordingCallback);
    CEngine engine;
    CMainWindow *w = new CMainWindow(engine);
    EXPECT_EQ(w, CMainWindow::_GetSingleton());
    // The slashes of the platform key become the group list here: AppData/Unit/Marker is key
    // Marker in groups AppData and Unit.
    EXPECT_EQ(QVariant(42), CSettingsStore::GetValue({QStringLiteral("AppData"), QStringLiteral("Unit")}, QStringLiteral("Marker")));
    EXPECT_EQ(QStringLiteral("Korvel"), QCoreApplication::organizationName());
    EXPECT_EQ(QStringLiteral("Tavix"), QCoreApplication::applicationName());
    // The product names the window; a project an earlier test of this
    // process left open adds its name after it.
    if (CProject::GetInstance()->IsLoaded())
        EXPECT_TRUE(w->windowTitle().startsWith(GetProductTitle(true, true) + QStringLiteral(" - "))) << w->windowTitle().toStdString();
    else
        EXPECT_EQ(GetProductTitle(true, true), w->windowTitle());
    EXPECT_EQ(&LogCallback, GetLoaderLogCallback());

    // The geometry is looked up after close() and before the delete, so it is closing the window
    // that has to put it into the store.
    w->show();
    w->close();
    EXPECT_TRUE(CSettingsStore::Contains({QStringLiteral("AppData"), QStringLiteral("MainWindow")}, QStringLiteral("Geometry")));
    delete w;
    EXPECT_EQ(nullptr, CMainWindow::_GetSingleton());
    // Both handlers are process-wide and outlive the window, so they are reset before another test
    // runs.
    qInstallMessageHandler(nullptr);
    SetLoaderLogCallback(nullptr);
}

// Runs preferences in both directions: platform settings into the SysVars table at the start, and
// changed variables back into the store by the time the window has closed.
TEST(MainWindow, StartUpBindsSystemVariablesAndKeepsPreferences)
{
    const QStringList prefs = {QStringLiteral("AppData"), QStringLiteral("Preferences"), QStringLiteral("Preferences")};
    {
        QSettings platform(QStringLiteral("Korvel"), QStringLiteral("Tavix"));
        platform.setValue(QStringLiteral("AppData/Preferences/Preferences/PREF_TAB_SPACING"), 6);
        // Seeded with 1 so that the 0 expected after the start proves a reset, not just a value
        // that was absent.
        platform.setValue(QStringLiteral("AppData/Preferences/Preferences/PREF_RESET_DIALOG_DNSA"), 1);
    }
    CEngine engine;
    CMainWindow *w = new CMainWindow(engine);
    EXPECT_EQ(6, *SysVars[PREF_TAB_SPACING].Value);
    EXPECT_EQ(0, *SysVars[PREF_RESET_DIALOG_DNSA].Value) << "the reset request never survives a start";
    // The text is parsed with its unit, so "4 MHz" must arrive as 4000000 when read back through
    // the device instead of the variable.
    ASSERT_EQ(0, SysVar::SetValueText(&SysVars[VAR_TIF_SPEED], "4 MHz", false));
    EXPECT_EQ(4000000, engine.Device().GetTifSetting(CDevice::TIF_SPEED)) << "the speed is the device's own setting";

    ASSERT_EQ(0, SysVar::SetValue(&SysVars[PREF_TAB_SPACING], 3, true));
    w->show();
    w->close();
    // The start loaded 6, so a 3 here can only come from the changed variable.
    EXPECT_EQ(QVariant(3), CSettingsStore::GetValue(prefs, QStringLiteral("PREF_TAB_SPACING")));
    EXPECT_EQ(QVariant(0), CSettingsStore::GetValue(prefs, QStringLiteral("PREF_RESET_DIALOG_DNSA")));
    delete w;
    qInstallMessageHandler(nullptr);
    SetLoaderLogCallback(nullptr);
}

// Each plugin signal appends one line to a list, and the whole list is compared at the end, so
// order and extra signals count as well as the return codes.
TEST(MainWindow, DeviceSelectionLoadsAndAnnouncesTheCorePlugin)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    CMainWindow *w = new CMainWindow(engine);
    // The lambdas below hold this list by reference, so it must outlive the window; the window is
    // deleted before the list goes out of scope.
    QStringList announced;
    QObject::connect(w, &CMainWindow::PluginLoaded, [&](const QString &path, int type) {
        announced << QStringLiteral("loaded %1 %2").arg(QFileInfo(path).fileName()).arg(type);
    });
    QObject::connect(w, &CMainWindow::PluginReconfigured, [&](const QString &path, int type) {
        announced << QStringLiteral("reconfigured %1 %2").arg(QFileInfo(path).fileName()).arg(type);
    });
    QObject::connect(w, &CMainWindow::PluginUnloaded, [&](const QString &, int type) {
        announced << QStringLiteral("unloaded %1").arg(type);
    });

    EXPECT_EQ(0, w->SelectDevice(QStringLiteral("SIM-RV32")));
    EXPECT_TRUE(Core::IsPluginReady());
    EXPECT_EQ("SIM-RV32", engine.Device().GetConfig().DeviceName);
    // The same plugin file again is reconfigured, not reloaded.
    EXPECT_EQ(CorePlugin::INIT_RECONFIGURED, w->SelectDevice(QStringLiteral("SIM-RV32-1M")));
    // This device needs the other plugin file, so the result is 0 for a load again. The expected
    // list has no "unloaded" entry between the two loads.
    EXPECT_EQ(0, w->SelectDevice(QStringLiteral("SIM-CM4")));
    // Returns 0 although it announces "reconfigured", unlike SelectDevice, which reports the same
    // event as INIT_RECONFIGURED.
    EXPECT_EQ(0, w->ReconfigureCorePlugin());
    // An unknown name changes nothing.
    EXPECT_EQ(-1, w->SelectDevice(QStringLiteral("NO-SUCH-DEVICE")));
    EXPECT_EQ("SIM-CM4", engine.Device().GetConfig().DeviceName);
    // A core without a plugin family unloads the plugin.
    EXPECT_LT(w->LoadCorePlugin(0x04000001, false), 0);
    EXPECT_FALSE(Core::IsPluginReady());
    // Compared before the window closes, so nothing announced during teardown can get in. The
    // failed selection of NO-SUCH-DEVICE must have added no entry.
    EXPECT_EQ(announced, (QStringList {QStringLiteral("loaded CorePluginRISCV.so 0"),
                                       QStringLiteral("reconfigured CorePluginRISCV.so 0"),
                                       QStringLiteral("loaded CorePluginARM.so 0"),
                                       QStringLiteral("reconfigured CorePluginARM.so 0"), QStringLiteral("unloaded 0")}));
    w->close();
    delete w;
    qInstallMessageHandler(nullptr);
    SetLoaderLogCallback(nullptr);
}
