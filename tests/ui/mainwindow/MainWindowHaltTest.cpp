// Where the main window shows the PC after a halt on the simulated target: the source window, or the disassembly window at a breakpoint inside a line.
#include "tests/app/EngineTarget.h"
#include "tests/support/MissingTool.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The demo program halted at its entry, and a main window over its engine.
class MainWindowHalt : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSettingsStore::Clear();
        const std::string why = t.Start(TestSupport::kCortexM_O0);
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        ASSERT_FALSE(HasFatalFailure());
        main = new CMainWindow(t.Engine());
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return main->IsStartedUp(); }, 5000));
    }
    void TearDown() override
    {
        if (main) {
            main->close();
            delete main;
        }
        qInstallMessageHandler(nullptr);
    }

    CEngineTarget t;
    CMainWindow *main = nullptr;
};

TEST_F(MainWindowHalt, ABreakpointInsideALineBringsTheDisassemblyWindowForward)
{
    CWindow *source = main->GetToolWindow(TOOL_WINDOW_SOURCE);
    CWindow *disassembly = main->GetToolWindow(TOOL_WINDOW_DISASSEMBLY);

    // "return v * v;" in Square: its first instruction starts the statement,
    // a later one lies inside the line.
    const U32 start = t.LineAddr("demo.c", 33);
    ASSERT_NE(0u, start);
    U64 inside = 0;
    ASSERT_EQ(0, Core::FindNextInstStart(start, &inside));
    ASSERT_TRUE(ElfApi::HasSrcLocAtAddr(U32(inside)));
    ASSERT_FALSE(ElfApi::IsStmtStartAddr(U32(inside)));
    struct Case {
        const char *name;
        U32 addr;
        bool disassembly;
    } cases[] = {
        {"a breakpoint at the start of a statement", start, false},
        {"a breakpoint inside the line", U32(inside), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        disassembly->GetDock()->hide();
        main->SetActiveCodeWindow(source);
        t.RunTo(c.addr);
        EXPECT_EQ(c.disassembly, !disassembly->GetDock()->isHidden());
        EXPECT_EQ(c.disassembly, disassembly->IsActive());
        EXPECT_EQ(!c.disassembly, source->IsActive());
    }
}

TEST_F(MainWindowHalt, AttachReadsTheProgramIntoTheTraceCacheOnlyWhenAskedTo)
{
    CDevice &device = t.Dev();
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        *SysVars[VAR_TRACE_INIT_ON_ATTACH].Value = asked ? 1 : 0;
        main->InitTraceCacheOnAttach();
        EXPECT_EQ(asked, device.IsTraceCacheFilled());
    }
    *SysVars[VAR_TRACE_INIT_ON_ATTACH].Value = 0;
}

} // namespace
