// The main window's start-up duties.
#include "foundation/AppEnvironment.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "ui/mainwindow/MainWindow.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

namespace {
int RecordingCallback(const char *, MSG_INFO_FLAGS) { return 0; }
} // namespace

TEST(MainWindow, ConstructionLoadsSettingsAndNamesTheApplication)
{
    {
        QSettings platform(QStringLiteral("Korvel"), QStringLiteral("Tavix"));
        platform.setValue(QStringLiteral("AppData/Unit/Marker"), 42);
    }
    SetLoaderLogCallback(RecordingCallback);
    CMainWindow *w = CMainWindow::_GetSingleton();
    EXPECT_EQ(w, CMainWindow::_GetSingleton());
    EXPECT_EQ(QVariant(42), CSettingsStore::GetValue({QStringLiteral("AppData"), QStringLiteral("Unit")}, QStringLiteral("Marker")));
    EXPECT_EQ(QStringLiteral("Korvel"), QCoreApplication::organizationName());
    EXPECT_EQ(QStringLiteral("Tavix"), QCoreApplication::applicationName());
    EXPECT_EQ(GetProductTitle(true, true), w->windowTitle());
    EXPECT_EQ(&LogCallback, GetLoaderLogCallback());

    w->show();
    w->close();
    EXPECT_TRUE(CSettingsStore::Contains({QStringLiteral("AppData"), QStringLiteral("MainWindow")}, QStringLiteral("Geometry")));
    delete w;
    EXPECT_EQ(nullptr, CMainWindow::Instance());
    qInstallMessageHandler(nullptr);
    SetLoaderLogCallback(nullptr);
}
