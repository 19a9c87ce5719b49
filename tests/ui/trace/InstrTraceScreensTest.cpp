// The instruction trace window on a real X server on both cores, saved into the screenshot gallery.
#include "TraceTargetUtil.h"

#include "device/Device.h"
#include "tests/support/MissingTool.h"
#include "tests/support/Screenshot.h"
#include "ui/framework/DockWindow.h"

#include <QScrollBar>

#include <gtest/gtest.h>

using TestSupport::SampleFirmware;

namespace {

class InstrTraceScreens : public ::testing::TestWithParam<SampleFirmware> {};

// The run from reset to the marked line: the newest blocks at the top with
// their headers, source annotations beside the rows, a breakpoint icon on a
// traced instruction and a selected row in the backtrace colour.
TEST_P(InstrTraceScreens, TraceOfTheRunToTheMarkedLine)
{
    CTraceTarget t;
    const std::string why = t.Start(GetParam());
    if (!why.empty())
        TAVIX_SKIP_MISSING() << why;
    t.Host().resize(900, 640);
    // Room for the source annotations beside the rows.
    t.Host().resizeDocks({t.Window()->GetDock()}, {640}, Qt::Horizontal);
    ASSERT_TRUE(t.RunToAndLoad(MarkedAddr(t.Engine(), "trace/trace.c", "done")));
    CInstrTraceWindow *w = t.Window();
    const QList<CFuncBlock> &blocks = w->GetBlocks();
    ASSERT_GT(blocks.size(), 4);
    const int newest = int(blocks.size()) - 1;
    // A breakpoint on an instruction that the newest blocks show.
    const U32 bpAddr = blocks[newest - 1].PCs.first();
    ASSERT_EQ(0, t.Dev().ScheduleSetBreakpoint(bpAddr, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_GT(t.Dev().WaitForJob(JT_SET_BP, true, 10000), 0);
    w->CollapseBlock(newest - 3);
    w->SelectInst(I64(blocks[newest - 1].FirstInstIdx) + 1);
    w->GetVerticalScrollBar()->setValue(w->GetVerticalScrollBar()->maximum());
    const QString error = TestSupport::SaveScreenshot(&t.Host(), QStringLiteral("InstrTrace_%1").arg(
                                                                     GetParam().arm ? "cortexm" : "rv32"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(0, t.Dev().ScheduleClearBreakpoint(bpAddr));
    ASSERT_GT(t.Dev().WaitForJob(JT_CLEAR_BP, true, 10000), 0);
}

INSTANTIATE_TEST_SUITE_P(Cores, InstrTraceScreens, ::testing::ValuesIn(TestSupport::kTraceFirmware));

} // namespace
