// The register window on a real X server, saved into the gallery: CPU registers and peripherals expanded on both cores.
#include "core/CallStack.h"
#include "device/Device.h"
#include "script/Project.h"
#include "tests/app/EngineTarget.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/Screenshot.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Puts the register window into a real main window, once per core, and saves a picture of it. Shot
// carries the firmware, the picture's name and the tree rows to open. The test starts the engine
// on that firmware, gives the project the core's CPU and peripheral description files, opens the
// rows and lets them be read, and only then sizes the columns and takes the shot. The list of
// description files lives in the project singleton, so the test clears it before and after.
struct Shot {
    TestSupport::SampleFirmware firmware;
    const char *name;
    // Rows opened from the top: a path of names, one per level.
    std::vector<std::vector<const char *>> open;
};

class RegisterScreens : public ::testing::TestWithParam<Shot> {};

// The item of that name among the children of parent (the top level for null).
CRegisterItem *Child(const CRegistersDataModel *model, CRegisterItem *parent, const char *name)
{
    const auto &list = parent ? parent->Children : model->GetTree().TopItems;
    for (CRegisterItem *item : list)
        if (item->Name == QLatin1String(name))
            return item;
    // Null tells the caller that the path names a row the description files do not have; the test
    // reports that name and stops.
    return nullptr;
}

} // namespace

TEST_P(RegisterScreens, PeripheralsExpanded)
{
    CEngineTarget target;
    const std::string error = target.Start(GetParam().firmware);
    ASSERT_TRUE(error.empty()) << error;
    QMainWindow host;
    host.setWindowTitle(QStringLiteral("Registers"));
    host.setGeometry(60, 40, 760, 700);
    auto *dock = new CDockWindow(&host);
    dock->setObjectName(QStringLiteral("Registers"));
    dock->setWindowTitle(QStringLiteral("Registers"));
    host.addDockWidget(Qt::LeftDockWidgetArea, dock);
    // The host on the stack parents the dock and the dock parents the window, so both go with the
    // host and need no delete.
    auto *window = new CRegisterWindow(dock);
    dock->setWidget(window);
    host.setCentralWidget(new QWidget(&host));
    host.resizeDocks({dock}, {720}, Qt::Horizontal);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    CProject *project = CProject::GetInstance();
    project->ClearSvdFiles();
    project->AddSvdFile(window->GetCpuSVDFileForCore(int(GetParam().firmware.coreId)));
    project->AddSvdFile(window->GetPeriphSVDFileForCore(int(GetParam().firmware.coreId)));
    CRegistersDataModel *model = window->GetRegModel();
    // No events are pumped between AddSvdFile and this check: the tree has to be built by the time
    // the files are added.
    ASSERT_FALSE(model->GetTree().TopItems.empty());
    for (const auto &path : GetParam().open) {
        // Starting at null makes the first name a top row; each later name is looked up below the
        // row just found, so {"Peripherals", "SCS"} finds Peripherals and then its child SCS.
        CRegisterItem *item = nullptr;
        for (const char *name : path) {
            item = Child(model, item, name);
            ASSERT_TRUE(item) << name;
            // The model's index belongs to the source model, while the window expands by the
            // view's index, hence the mapping.
            window->ExpandItem(window->MapFromSource(model->IndexOf(item)));
        }
    }
    for (int i = 0; i < 10; ++i) {
        window->GetView()->viewport()->repaint();
        // The condition is false throughout, so each round pumps events up to the limit;
        // repainting first makes the opened rows ask for their values.
        DeviceTest::PumpUntil([] { return false; }, 30);
    }
    window->ResizeColumns(true);
    QTest::qWait(200);
    const QString shot = TestSupport::SaveScreenshot(&host, QString::fromLatin1(GetParam().name));
    // The returned string is an error text, not a path: empty means the picture was saved.
    EXPECT_TRUE(shot.isEmpty()) << shot.toStdString();
    project->ClearSvdFiles();
}

INSTANTIATE_TEST_SUITE_P(
    Cores, RegisterScreens,
    ::testing::Values(Shot {TestSupport::kCortexM_O0, "RegisterWindow_CortexM",
                            {{"CPU"}, {"Peripherals"}, {"Peripherals", "SCS"}, {"Peripherals", "SCS", "SysTick"},
                             {"Peripherals", "SCS", "SysTick", "CTRL"}}},
                      Shot {TestSupport::kRv32_O0, "RegisterWindow_RV32",
                            {{"Peripherals"}, {"Peripherals", "CLINT"}, {"Peripherals", "CLINT", "MSIP"}}}),
    [](const ::testing::TestParamInfo<Shot> &info) { return std::string(info.param.name); });
