// The core support plugin's load results as signals, and the probe's simple trace following the trace and profile views.
#include "core/Core.h"
#include "device/Device.h"
#include "device/DeviceTypes.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SysVar.h"
#include "tests/support/SampleFirmware.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"
#include "ui/framework/DockWindow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

class MainWindowPlugin : public MainWindowFixture {
protected:
    // The install directory is set before the base class builds the engine and the main window, so
    // both already find it in place.
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
    }
};

// The steps build on each other and must run in this order: the second needs the plugin of the
// first, and the third needs one to unload.
TEST_F(MainWindowPlugin, EachLoadResultEmitsItsOwnSignal)
{
    QSignalSpy loaded(m_main, &CMainWindow::PluginLoaded);
    QSignalSpy reconfigured(m_main, &CMainWindow::PluginReconfigured);
    QSignalSpy unloaded(m_main, &CMainWindow::PluginUnloaded);
    // The three counts are running totals, as the spies are never cleared. The second row still
    // expects one load and adds one reconfiguration, the third keeps both and adds one unload.
    struct Case {
        const char *name;
        U32 core;
        bool ok;
        int loaded, reconfigured, unloaded;
    } cases[] = {
        {"first load", kCortexM_O0.coreId, true, 1, 0, 0},
        {"the same plugin again", kCortexM_O0.coreId, true, 1, 1, 0},
        {"a core no plugin supports", 0x7E000001u, false, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int rc = m_main->LoadCorePlugin(c.core, false);
        EXPECT_EQ(c.ok, rc >= 0) << rc;
        EXPECT_EQ(c.loaded, loaded.count());
        EXPECT_EQ(c.reconfigured, reconfigured.count());
        EXPECT_EQ(c.unloaded, unloaded.count());
    }
    // Calling first() on an empty list is not allowed, so the test has to stop here if no signal
    // came.
    ASSERT_FALSE(loaded.isEmpty());
    EXPECT_TRUE(loaded.first().at(0).toString().endsWith(QLatin1String(".so")));
    EXPECT_EQ(int(CorePlugin::PLUGIN_TYPE_CORE), loaded.first().at(1).toInt());
}

// The trace runs when at least one of the two views is shown and the source is the pins or the
// buffer. With SWO both views are open and it still stays off.
TEST_F(MainWindowPlugin, TheSimpleTraceRunsWhileAViewNeedsItAndTheSourceIsThePinsOrTheBuffer)
{
    Start();
    CDevice &device = m_engine->Device();
    CDockWindow *trace = Tool(TOOL_WINDOW_INSTR_TRACE)->GetDock();
    CDockWindow *profile = Tool(TOOL_WINDOW_CODE_PROFILE)->GetDock();
    struct Case {
        const char *name;
        int source;
        bool traceShown, profileShown;
        bool enabled;
    } cases[] = {
        {"trace pins, trace window shown", TRACE_SOURCE_ETM, true, false, true},
        {"trace pins, no view", TRACE_SOURCE_ETM, false, false, false},
        {"trace buffer, code profile shown", TRACE_SOURCE_ETB, false, true, true},
        {"SWO switches it off although a view is shown", TRACE_SOURCE_SWO, true, true, false},
        {"no source", TRACE_SOURCE_NONE, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        *SysVars[VAR_TRACE_SOURCE].Value = c.source;
        trace->setVisible(c.traceShown);
        profile->setVisible(c.profileShown);
        // Showing or hiding the views asked for it already; once more makes the source count too.
        EXPECT_GE(m_main->UpdateInstTraceEnable(), 0);
        // The switch is made by a queued device job, so the state alone is not enough: it can
        // match while a job that will change it still waits. The wait ends when the state fits and
        // neither job is queued.
        EXPECT_TRUE(QTest::qWaitFor([&] { return device.IsSimpleTraceEnabled() == c.enabled && !device.IsJobQueued(JT_ENABLE_SIMPLE_TRACE) && !device.IsJobQueued(JT_DISABLE_SIMPLE_TRACE); }, 5000));
        EXPECT_EQ(c.enabled, device.IsSimpleTraceEnabled());
        // This depends on the views alone. In the SWO row it is true although the trace is off.
        EXPECT_EQ(c.traceShown || c.profileShown, m_main->IsTraceViewOpen());
    }
    *SysVars[VAR_TRACE_SOURCE].Value = TRACE_SOURCE_NONE;
}

} // namespace
