// What the main window keeps across a restart: colours and fonts of the user, and the Debug layout.
#include "app/Engine.h"
#include "ui/framework/Appearance.h"
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ToolBar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ConsoleWindow.h"
#include "tests/support/PlaceholderWindow.h"
#include "ui/mainwindow/ToolWindows.h"

#include "foundation/FileHelpers.h"
#include "tests/support/TableTestWindow.h"
#include "ui/framework/TreeView.h"

#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"

#include <QAction>
#include <QSettings>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QStringList kColorGroups = {QStringLiteral("AppData"), QStringLiteral("Preferences"), QStringLiteral("Colors")};

// No settings at all, in the store or on disk: a first start.
void ForgetAllSettings()
{
    CSettingsStore::Clear();
    QSettings(QStringLiteral("Korvel"), QStringLiteral("Tavix")).clear();
}

// One run of the program: a fresh engine reads the platform settings, the
// main window runs with them, and at the end the store goes to the platform
// settings, as the program entry does.
void RunProgram(const std::function<void(CMainWindow &)> &during)
{
    {
        CEngine engine;
        auto *main = new CMainWindow(engine);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        during(*main);
        main->close();
        delete main;
    }
    qInstallMessageHandler(nullptr);
    CSettingsStore::Save();
    // A new process starts with nothing of this one.
    CSettingsStore::Clear();
    ResetAppearance();
}

TEST(MainWindowRestart, ColourPreferenceAndLayoutSurviveARestart)
{
    ForgetAllSettings();
    ResetAppearance();
    const QColor preferred(0x12, 0x34, 0x56);
    const QColor defaultInactive = GetColor(COLOR_PC_INACTIVE);
    RunProgram([&](CMainWindow &main) {
        // The preferences dialog sets the user's colour; a script's session
        // colour must neither be saved nor replace it.
        SetColorValue(COLOR_PC_ACTIVE, preferred.rgba(), true);
        EXPECT_EQ(0, GuiAction::Perform(ACTION_EDIT_COLOR, QStringLiteral("COLOR_PC_INACTIVE"), QStringLiteral("#654321")));
        EXPECT_EQ(0, GuiAction::Perform(ACTION_EDIT_COLOR, QStringLiteral("COLOR_PC_ACTIVE"), QStringLiteral("#ff0000")));
        main.form.actionToolbarShowBreakpoints->trigger();
        EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_SHOW, QStringLiteral("Call Stack")));
    });
    {
        // As the settings file holds it: the preference in #rrggbb, no session colour.
        QSettings written(QStringLiteral("Korvel"), QStringLiteral("Tavix"));
        EXPECT_EQ(QStringLiteral("#123456"), written.value(QStringLiteral("AppData/Preferences/Colors/COLOR_PC_ACTIVE")));
        EXPECT_FALSE(written.contains(QStringLiteral("AppData/Preferences/Colors/COLOR_PC_INACTIVE")));
    }

    RunProgram([&](CMainWindow &main) {
        EXPECT_EQ(preferred, GetColor(COLOR_PC_ACTIVE)) << "the user's colour, not the session's";
        EXPECT_EQ(defaultInactive, GetColor(COLOR_PC_INACTIVE)) << "a session colour is not kept";
        EXPECT_FALSE(CSettingsStore::Contains(kColorGroups, QStringLiteral("COLOR_PC_INACTIVE")));
        EXPECT_FALSE(main.form.toolBarBreakpoints->isHidden()) << "the Debug perspective's toolbars";
        EXPECT_TRUE(main.form.actionToolbarShowBreakpoints->isChecked());
        EXPECT_TRUE(main.form.toolBarFile->isHidden());
        EXPECT_FALSE(main.GetToolWindow(TOOL_WINDOW_CALL_STACK)->GetDock()->isHidden()) << "the Debug window state";
    });
    CSettingsStore::Save();
}

TEST(MainWindowRestart, GeometryRecentFilesAndTableHeadersSurviveARestart)
{
    ForgetAllSettings();
    ResetAppearance();
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.vdebug"));
    const QString program = dir.filePath(QStringLiteral("app.elf"));
    ASSERT_TRUE(WriteTextFile(kept, QStringLiteral("void OnProjectLoad (void) {\n}\n"), true));
    ASSERT_TRUE(WriteTextFile(program, QStringLiteral("x"), false));
    const QStringList groups = {QStringLiteral("AppData"), QStringLiteral("MainWindow")};
    // A table window where the functions window is.
    TestSupport::CTestTableWindow *table = nullptr;
    SetToolWindowFactory([&table](int id, QWidget *parent) -> CWindow * {
        if (id == TOOL_WINDOW_CONSOLE)
            return CConsoleWindow::_GetSingleton(parent);
        if (id == TOOL_WINDOW_FUNCTIONS)
            return table = new TestSupport::CTestTableWindow(
                       parent, {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Size")}, QString(),
                       QStringLiteral("Functions"));
        return new CPlaceholderWindow(parent, QString::fromLatin1(kToolWindows[id].Name));
    });
    // A place on this screen: a saved place beyond it is brought onto it at the start.
    QRect geometry;
    CSettingsStore::SetValue(groups, QStringLiteral("RecentProjects"),
                             QStringList{dir.filePath(QStringLiteral("gone.vdebug")), kept});
    CSettingsStore::SetValue(groups, QStringLiteral("RecentPrograms"), QStringList{program, dir.filePath(QStringLiteral("gone.elf"))});
    CSettingsStore::Save();
    CSettingsStore::Clear();
    RunProgram([&](CMainWindow &main) {
        EXPECT_EQ(QStringList{kept}, main.GetRecentProjects()) << "a project file that is gone is dropped";
        EXPECT_EQ(QStringList{program}, main.GetRecentPrograms());
        const QRect free = main.screen()->availableGeometry();
        main.setGeometry(QRect(free.topLeft() + QPoint(40, 30), free.size() - QSize(100, 70)));
        QTest::qWait(50);
        geometry = main.geometry();
        table->SetColumnVisible(1, false);
    });
    RunProgram([&](CMainWindow &main) {
        EXPECT_EQ(geometry.size(), main.geometry().size());
        EXPECT_EQ(QStringList{kept}, main.GetRecentProjects());
        EXPECT_EQ(QStringList{program}, main.GetRecentPrograms());
        EXPECT_TRUE(table->GetView()->isColumnHidden(1)) << "the table's header state";
        EXPECT_FALSE(table->GetView()->isColumnHidden(2));
    });
    SetToolWindowFactory(nullptr);
    ForgetAllSettings();
}

} // namespace
