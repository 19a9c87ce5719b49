// The main window on the simulated target with the tasks firmware halted at its
// entry and the data graph shown, shared by the data graph's window and command tests.
#pragma once

#include "ui/trace/DataGraphSetupDataModel.h"
#include "ui/trace/DataGraphWindow.h"

#include "device/Device.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "script/GuiAction.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/WindowTestHost.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include <QComboBox>

#include <gtest/gtest.h>

// The tasks firmware counts one tick per 20,000 core cycles (SysTick on
// Cortex-M, the machine timer on RV32), so the counter's rate follows from
// the simulated device's core clock alone.
inline constexpr double kTickCycles = 20000;
inline const QString kCounter = QStringLiteral("g_tickCount");

inline void SetRate(int hz) { (void)SysVar::SetValue(&SysVars[VAR_HSS_SPEED], hz, false); }

// The main window on the target with the tasks firmware halted at its entry
// and the data graph shown, empty and clearing on resume.
class DataGraphTarget : public TestSupport::MainWindowFixture, public ::testing::WithParamInterface<TestSupport::SampleFirmware> {
protected:
    void SetUp() override
    {
        SetRate(1000);
        MainWindowFixture::SetUp();
        Start();
        ASSERT_FALSE(HasFatalFailure());
        const QString path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(GetParam().file));
        if (m_elf.Load(path.toStdString()) < 0)
            TAVIX_SKIP_MISSING() << path.toStdString() << " was not built";
        // Not built at the start-up: the View menu's entry builds and shows it.
        m_main->form.actionWindowShowDataGraph->trigger();
        m_window = CDataGraphWindow::GetInstance();
        ASSERT_TRUE(m_window);
        ASSERT_EQ(m_window, m_main->FindToolWindow(TOOL_WINDOW_DATA_GRAPH));
        ASSERT_TRUE(TestSupport::PumpUntil([this] { return m_window->IsOpen() && m_window->IsVisible(); }));
        const QString started = TestSupport::StartSession(Dev(), GetParam());
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        ASSERT_EQ(0, m_main->OpenDataFile(path));
        ASSERT_TRUE(TestSupport::PumpUntilQuiet());
        m_window->Clear();
        m_window->GetClearEventCombo()->setCurrentIndex(0);
    }
    void TearDown() override
    {
        if (Dev().IsConnected()) {
            (void)Dev().ScheduleDisconnect();
            (void)TestSupport::PumpUntil([this] { return !Dev().IsConnected(); });
        }
        MainWindowFixture::TearDown();
        SetRate(1000);
    }
    CDevice &Dev() { return m_engine->Device(); }
    CDataGraphSetupDataModel &Model() { return *m_window->GetSetupModel(); }
    U32 ReadU32(U32 addr)
    {
        U32 v = 0;
        EXPECT_EQ(0, VEXLOARM_ReadMem(addr, 4, &v));
        return v;
    }
    U32 Sym(const char *name)
    {
        bool found = false;
        const U32 addr = m_elf.Symbol(name, &found);
        EXPECT_TRUE(found) << name;
        return addr;
    }
    double TicksPerUs()
    {
        VEXLOARM_DEVICE_INFO info {};
        info.SizeOfStruct = sizeof info;
        EXPECT_EQ(0, VEXLOARM_DEVICE_GetInfo(VEXLOARM_DEVICE_GetIndex(GetParam().device), &info));
        return double(info.CoreClockHz) / kTickCycles / 1e6;
    }
    // Runs the target until the scheduler ticks.
    void RunUntilTicking()
    {
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
        ASSERT_TRUE(TestSupport::PumpUntil([this] { return Dev().IsRunning() && ReadU32(Sym("g_tickCount")) > 5; }, 30000));
    }
    void Halt()
    {
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_HALT));
        ASSERT_TRUE(TestSupport::PumpUntil([this] { return Dev().IsHalted(); }, 20000));
        ASSERT_TRUE(TestSupport::PumpUntilQuiet());
    }
    // Samples come at the simulated target's pace: a few hundred take a
    // second alone, but over a minute beside a full test run at twice the cores.
    bool WaitForPoints(int expr, qsizetype n, int timeoutMs = 180000)
    {
        return TestSupport::PumpUntil([&] { return m_window->GetSeries(expr).times.size() >= n; }, timeoutMs);
    }

    TestElf m_elf;
    CDataGraphWindow *m_window = nullptr;
};
