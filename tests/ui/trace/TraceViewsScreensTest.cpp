// The timeline and the call graph window on a real X server, saved into the screenshot gallery.
#include "TimelineTargetUtil.h"

#include "core/CallGraph.h"
#include "tests/support/MissingTool.h"
#include "tests/support/Screenshot.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CallGraphWindow.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::SampleFirmware;

namespace {

class TraceViewsScreens : public ::testing::TestWithParam<SampleFirmware> {
protected:
    QString Core() const { return QLatin1String(GetParam().arm ? "cortexm" : "rv32"); }
};

// One pass of the profile firmware with an interrupt: the start-up code,
// main, the inner calls, the handler and the recursion on their levels; the
// handler selected under the cursor, the axis in its division's unit.
TEST_P(TraceViewsScreens, TimelineOfOnePassWithAnInterrupt)
{
    CTimelineTarget t;
    const std::string why = t.Start(GetParam());
    if (!why.empty())
        TAVIX_SKIP_MISSING() << why;
    ASSERT_TRUE(t.TraceOnePass(GetParam().arm));
    CTimelineWindow *w = t.Window();
    // The second pass fills the view, the handler at its start.
    for (int level = 0; level < 16; ++level) {
        TL_FRAME_INFO f {};
        for (double x = 0; w->FindNextFrame(level, x, &f); x = double(f.end) + 0.5)
            if (w->GetFrameName(f) == QLatin1String("TickHandler")) {
                w->SetDivSizeX(w->ComputeInitialZoom(w->GetNumInsts() - f.start + 40));
                w->ScrollToLeft();
                w->SetZoomCursorPos(double(f.start) + 2.5);
                w->SetSelectedFrame(f);
            }
    }
    const QString error = TestSupport::SaveScreenshot(w->GetDock(), QStringLiteral("Timeline_%1").arg(Core()));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

// The call graph of the profile firmware: the start-up chain down to main
// expanded along its path of largest stack usage, the pointer call as such.
TEST_P(TraceViewsScreens, CallGraphWithTheMaxStackPath)
{
    CEngineTarget t;
    ENGINE_START_OR_SKIP(t, GetParam());
    TestSupport::CTestHostWindow host;
    host.setGeometry(40, 40, 900, 520);
    auto *w = host.AddDocked<CCallGraphWindow>(QStringLiteral("CallGraph"), Qt::LeftDockWidgetArea);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    w->GetDock()->show();
    w->Init();
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->IsBuilding(); }, 20000));
    w->ShowFunc(QStringLiteral("main"));
    w->actionCallGraphShowMaxPath->trigger();
    w->ShowFunc(QStringLiteral("TickHandler"));
    host.resizeDocks({w->GetDock()}, {860}, Qt::Horizontal);
    const QString error = TestSupport::SaveScreenshot(&host, QStringLiteral("CallGraph_%1").arg(Core()));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    CG_Free();
}

INSTANTIATE_TEST_SUITE_P(Cores, TraceViewsScreens, ::testing::ValuesIn(TestSupport::kProfileFirmware));

} // namespace
