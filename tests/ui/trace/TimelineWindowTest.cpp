// The timeline window on the profile firmware: frames of the known call pattern, cursor synchronised with the
// trace window both ways without echo, tooltips, zoom and wheel, keys and go-to commands, decimated painting.
#include "TimelineTargetUtil.h"

#include "device/Device.h"
#include "foundation/Format.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/MissingTool.h"
#include "ui/trace/InstTraceBuffer.h"
#include "expression/Expression.h"
#include "platform/vexlo/Vexlo.h"
#include "expression/Symbol.h"
#include "tests/support/EventPump.h"
#include "debuginfo/ElfApi.h"
#include "ui/code/SourceEditor.h"
#include "ui/code/SourceTraceSync.h"
#include "ui/code/SourceWindow.h"
#include "ui/framework/Appearance.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include <gtest/gtest.h>

using TestSupport::SampleFirmware;

namespace {

constexpr int kOuter = 7, kInner = 3, kFactN = 5;

// Axis labels take their unit from the division size, not from the value.
TEST(TimelineAxis, TickStepsAndLabels)
{
    struct STEP {
        double div, step;
    } steps[] = {{1, 1}, {1.9, 1}, {3, 2}, {7, 5}, {9, 10}, {25, 20}, {2000, 2000}, {6500, 5000}, {1.2e6, 1e6}};
    for (const STEP &s : steps)
        EXPECT_DOUBLE_EQ(s.step, CTimelineWindow::AxisTickStep(s.div)) << s.div;
    struct LABEL {
        double distance, div;
        const char *text;
    } labels[] = {
        {0, 2000, "0"},     {2000, 2000, "-2k"},     {1500, 2000, "-1.5k"}, {42, 10, "-42"},
        {3e6, 2e5, "-3M"},  {2.5e9, 6e7, "-2.5G"},   {1234567, 5e5, "-1.23457M"},
    };
    for (const LABEL &l : labels)
        EXPECT_EQ(QString::fromLatin1(l.text), CTimelineWindow::FormatAxisLabel(l.distance, l.div)) << l.distance;
}

class TimelineWindowTest : public testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const std::string why = t.Start(GetParam());
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        ASSERT_TRUE(t.TraceOnePass(GetParam().arm));
        w = t.Window();
    }
    // The level of main's frame; -1 when none.
    int MainLevel()
    {
        for (int level = 0; level < 16; ++level)
            if (FirstOf(level, "main").depth == level)
                return level;
        return -1;
    }
    // The first frame of a level at or after position x.
    TL_FRAME_INFO Next(int level, double x)
    {
        TL_FRAME_INFO f {-1, -1, 0, 0};
        EXPECT_TRUE(w->FindNextFrame(level, x, &f)) << level << " " << x;
        return f;
    }
    TL_FRAME_INFO FirstOf(int level, const char *name)
    {
        for (double x = 0;;) {
            TL_FRAME_INFO f {};
            if (!w->FindNextFrame(level, x, &f))
                return TL_FRAME_INFO {-1, -1, 0, 0};
            if (w->GetFrameName(f) == QLatin1String(name))
                return f;
            x = double(f.end) + 0.5;
        }
    }
    // The PC of the trace window's selected row.
    U32 TraceSelectedPC()
    {
        const CItem item = t.Trace().Window()->GetCurrentItem();
        const QList<CFuncBlock> &blocks = t.Trace().Window()->GetBlocks();
        if (item.FuncIdx < 0 || item.FuncIdx >= blocks.size() || item.InstIdx < 0)
            return 0;
        return blocks[item.FuncIdx].PCs.value(item.InstIdx);
    }
    double CursorX() { return w->View().DataRect.right() - w->View().CursorPos; }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        w->OnKeyPressed(&e);
    }
    U32 Func(const char *name) { return t.FuncAddr(name, GetParam().arm); }

    CTimelineTarget t;
    CTimelineWindow *w = nullptr;
};

// main on the first level; below it every inner call, the interrupt handler
// and the call through the pointer; the recursion one level deeper per call.
TEST_P(TimelineWindowTest, FramesFollowTheKnownCallPattern)
{
    const auto levels = t.FramesPerLevel();
    std::string seen;
    for (const auto &[level, names] : levels) {
        seen += "\n" + std::to_string(level) + ":";
        for (const auto &[name, count] : names)
            seen += " " + name + "x" + std::to_string(count);
    }
    // The start-up code above main, one frame each; the trace holds two passes.
    const int m = MainLevel();
    ASSERT_GE(m, 0) << seen;
    ASSERT_EQ(size_t(m + kFactN + 1), levels.size()) << seen;
    for (int level = 0; level < m; ++level)
        EXPECT_EQ(1u, levels.at(level).size()) << seen;
    EXPECT_EQ((std::map<std::string, int> {{"main", 1}}), levels.at(m));
    EXPECT_EQ((std::map<std::string, int> {{"Inner", 2 * kOuter * kInner}, {"TickHandler", 1}, {"Fact", 2}}),
              levels.at(m + 1)) << seen;
    for (int depth = 2; depth <= kFactN; ++depth)
        EXPECT_EQ((std::map<std::string, int> {{"Fact", 2}}), levels.at(m + depth)) << depth;
    // The tooltip of main counts its own instructions and those of its direct calls.
    const TL_FRAME_INFO main = Next(m, 0);
    const U64 e = main.end - main.start;
    const QString stats = w->GetFrameStats(main);
    EXPECT_TRUE(stats.startsWith(Util::FormatDec(e, true) + QStringLiteral(" instructions executed (")))
        << stats.toStdString();
    EXPECT_TRUE(stats.endsWith(QStringLiteral(" in %1 calls)").arg(2 * kOuter * kInner + 3))) << stats.toStdString();
    EXPECT_EQ(QStringLiteral("Timeline: "), w->GetStatusText().left(10));
}

// A cursor move tells the trace window the instruction, whose answer changes
// nothing here; a selection in the trace window moves the cursor onto it.
TEST_P(TimelineWindowTest, CursorAndTraceWindowFollowEachOther)
{
    const TL_FRAME_INFO tick = FirstOf(MainLevel() + 1, "TickHandler");
    ASSERT_NE(-1, tick.depth);
    const int before = t.timelineSelects;
    // Zoomed in, so that the handler's few instructions span many pixel columns.
    w->SetDivSizeX(0);
    w->SetZoomCursorPos(double(tick.start) + 0.5);
    EXPECT_EQ(Func("TickHandler"), TraceSelectedPC()) << "the trace window selects the handler's first instruction";
    EXPECT_GT(t.timelineSelects, before) << "its answer came back";
    EXPECT_DOUBLE_EQ(double(tick.start) + 0.5, CursorX()) << "and moved nothing";
    EXPECT_EQ(QStringLiteral("TickHandler"), w->GetFrameName(w->View().SelectedFrame))
        << "the deepest frame under the cursor";

    // From the trace window: its newest entry lands in the middle of the newest traced instruction.
    const U64 n = CInstTraceBuffer::_GetSingleton()->NumPCs;
    t.Trace().Window()->SelectInst(I64(n - 1));
    EXPECT_DOUBLE_EQ(1.5, w->View().CursorPos);
    const TL_FRAME_INFO inner = FirstOf(MainLevel() + 1, "Inner");
    // Its first instruction is buffer entry base - distance.
    const U64 distance = w->GetNumInsts() - inner.start - 1;
    t.Trace().Window()->SelectInst(I64(n - distance));
    EXPECT_DOUBLE_EQ(double(inner.start) + 0.5, CursorX());
    EXPECT_EQ(inner, w->View().SelectedFrame);
    EXPECT_EQ(Func("Inner"), TraceSelectedPC());
}

// A frame selected in the timeline turns the backtrace mode on while the trace
// window carries the instruction to the other views; the source window then
// keeps its cursor on that instruction when lines are expanded. Losing the
// focus and the appearance reset turn the mode off.
TEST_P(TimelineWindowTest, AFrameSelectionTurnsTheBacktraceModeOn)
{
    SetBacktraceMode(false);
    const TL_FRAME_INFO tick = FirstOf(MainLevel() + 1, "TickHandler");
    ASSERT_NE(-1, tick.depth);
    w->SetDivSizeX(0);
    w->SetZoomCursorPos(double(tick.start) + 0.5);
    EXPECT_TRUE(IsBacktraceMode());
    EXPECT_TRUE(w->IsBacktraceHighlight());
    const U32 handler = Func("TickHandler");
    ASSERT_EQ(I64(handler), t.Trace().Window()->GetBacktraceHighlightInst());

    // The source window as the main window binds it: the trace put its cursor on the handler's line.
    SourceTraceSync::SetSelectedTraceAddrQuery([this] { return t.Trace().Window()->GetBacktraceHighlightInst(); });
    CSourceWindow *source = CSourceWindow::_GetSingleton(&t.Trace().Host());
    t.Trace().Host().setCentralWidget(source);
    CSourceEditor *editor = source->GetTextEditor();
    ASSERT_NE(nullptr, editor);
    CSrcLoc loc;
    ElfApi::RunLocked([&] { loc = ElfApi::GetLastSrcLocAtAddr(handler); });
    ASSERT_TRUE(loc.IsValid());
    SourceTraceSync::SelectTraceInst(source, handler);
    const int sourceRow = editor->GetCursorTextPos().y();
    EXPECT_EQ(editor->GetRowOfLine(loc.Line), sourceRow) << "the trace put the cursor on the handler's line";
    editor->RequestLineExpansion(loc);
    const QPoint instRow = editor->GetTextPosOfAddr(handler);
    ASSERT_GT(instRow.y(), sourceRow) << "the line shows its instructions";
    EXPECT_EQ(instRow.y(), editor->GetCursorTextPos().y()) << "the cursor went onto the traced instruction";

    // Without the mode an expansion leaves the cursor where it is.
    ASSERT_TRUE(QMetaObject::invokeMethod(w, "OnFocusChanged", Q_ARG(bool, false)));
    EXPECT_FALSE(IsBacktraceMode()) << "losing the focus ends it";
    editor->SetCursorTextPos(QPoint(0, sourceRow));
    editor->RequestLineExpansion(loc);
    EXPECT_EQ(sourceRow, editor->GetCursorTextPos().y());

    w->SetSelectedFrame(FirstOf(MainLevel(), "main"));
    EXPECT_TRUE(IsBacktraceMode());
    ResetAppearance();
    EXPECT_FALSE(IsBacktraceMode()) << "the appearance reset ends it";
    SourceTraceSync::SetSelectedTraceAddrQuery(nullptr);
}

// Zoom steps of e^0.07 around the cursor, the wheel zooms, the keys move
// the cursor by instructions and to the ends, and the go-to commands walk a level.
TEST_P(TimelineWindowTest, ZoomKeysAndGotoCommands)
{
    QAction *zoomIn = w->findChild<QAction *>(QStringLiteral("actionTimelineZoomIn"));
    ASSERT_NE(nullptr, zoomIn);
    const double div = w->View().DivSize;
    zoomIn->trigger();
    EXPECT_NEAR(std::exp(-0.07), w->View().DivSize / div, 1e-6);
    const int slider = w->GetZoomSlider()->value();
    QWheelEvent wheel(QPointF(50, 50), w->GetCanvas()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->GetCanvas(), &wheel);
    EXPECT_NE(slider, w->GetZoomSlider()->value()) << "the vertical wheel zooms";

    Key(Qt::Key_Home);
    EXPECT_DOUBLE_EQ(0, CursorX());
    Key(Qt::Key_End);
    EXPECT_DOUBLE_EQ(0.5, w->View().CursorPos);
    Key(Qt::Key_Left);
    EXPECT_DOUBLE_EQ(1.5, w->View().CursorPos) << "one instruction older";
    Key(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(0.5, w->View().CursorPos);

    const int m = MainLevel();
    const TL_FRAME_INFO first = FirstOf(m + 1, "Inner");
    w->SetSelectedFrame(first);
    QAction *next = w->findChild<QAction *>(QStringLiteral("actionTimelineGotoNextFunc"));
    QAction *prev = w->findChild<QAction *>(QStringLiteral("actionTimelineGotoPrevFunc"));
    QAction *start = w->findChild<QAction *>(QStringLiteral("actionTimelineGotoFuncStart"));
    QAction *end = w->findChild<QAction *>(QStringLiteral("actionTimelineGotoFuncEnd"));
    next->trigger();
    const TL_FRAME_INFO second = w->View().SelectedFrame;
    EXPECT_EQ(m + 1, second.depth);
    EXPECT_GE(second.start, first.end);
    EXPECT_DOUBLE_EQ(double(second.start) + 0.5, CursorX());
    prev->trigger();
    EXPECT_EQ(first, w->View().SelectedFrame);
    EXPECT_DOUBLE_EQ(double(first.end) - 0.5, CursorX());
    start->trigger();
    EXPECT_DOUBLE_EQ(double(first.start) + 0.5, CursorX());
    EXPECT_EQ(first, w->View().SelectedFrame) << "the selection stays";
    end->trigger();
    EXPECT_DOUBLE_EQ(double(first.end) - 0.5, CursorX());
    end->trigger();
    EXPECT_EQ(second, w->View().SelectedFrame) << "from the last instruction: the next frame";
    // Up goes to a callee under the cursor, Down back to the caller.
    w->SetZoomCursorPos(double(first.start) + 1.5);
    w->SetSelectedFrame(FirstOf(m, "main"));
    Key(Qt::Key_Up);
    EXPECT_EQ(first, w->View().SelectedFrame);
    Key(Qt::Key_Down);
    EXPECT_EQ(m, w->View().SelectedFrame.depth);
}

// Zoomed out so far that every frame falls into a few pixels, each level
// paints at most one frame per pixel column: far fewer than it holds.
TEST_P(TimelineWindowTest, PaintingDecimatesToOneFramePerColumnAndLevel)
{
    QImage image(w->GetCanvas()->size(), QImage::Format_ARGB32);
    auto paint = [&] {
        QPainter p(&image);
        return w->PaintCanvas(p);
    };
    w->ScrollToLeft();
    w->SetDivSizeX(0);   // one instruction per division: few frames in view
    const int zoomedIn = paint();
    w->SetDivSizeX(4294967294u);
    const int zoomedOut = paint();
    const int levels = int(t.FramesPerLevel().size());
    EXPECT_LE(zoomedOut, 2 * levels + 1) << "about one per level, and the selection";
    EXPECT_GE(zoomedOut, levels) << "every level is painted";
    EXPECT_LE(zoomedIn, 3 * levels);
    const U32 fit = w->ComputeInitialZoom(w->GetNumInsts());
    w->SetDivSizeX(fit);
    const int fitted = paint();
    EXPECT_LE(fitted, (w->GetCanvas()->width() + 1) * levels + 1);
    EXPECT_GE(fitted, levels);
}

// A reset of the target clears the frames, unless it only accompanied a change of the execution state.
TEST_P(TimelineWindowTest, OnlyARealResetClearsTheFrames)
{
    const U64 n = w->GetNumInsts();
    w->OnDeviceResetDone(0, 5);
    EXPECT_EQ(n, w->GetNumInsts());
    w->OnDeviceResetDone(0, 0);
    EXPECT_EQ(0u, w->GetNumInsts());
    EXPECT_EQ(QStringLiteral("Timeline: 0 instructions"), w->GetStatusText());
}

// Frames are named from the program the window was last set up for: after
// another program opens, a function index names that program's function,
// never the one the index held before.
TEST_P(TimelineWindowTest, FrameNamesFollowTheProgramOpened)
{
    const QString first = ElfApi::GetProgramFilePath();
    const std::string other = std::string(TAVIX_SAMPLES_DIR) + (GetParam().arm ? "/demo_cortexm_O0.elf" : "/demo_rv32_O0.elf");
    TestElf elf;
    if (elf.Load(other) != 0)
        TAVIX_SKIP_MISSING() << other << " was not built";
    const auto frameOf = [](I32 func) { return TL_FRAME_INFO {0, func, 0, 0}; };
    // Every function of the first program named once.
    for (I32 i = 0; i < I32(TL_GetNumFuncs()); ++i)
        (void)w->GetFrameName(frameOf(i));
    ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(QString::fromStdString(other)));
    w->Init();
    int named = 0;
    for (I32 i = 0; i < I32(TL_GetNumFuncs()); ++i) {
        const std::string name = w->GetFrameName(frameOf(i)).toStdString();
        if (name.empty())
            continue;
        ++named;
        bool found = false;
        const U32 addr = elf.Symbol(name, &found);
        EXPECT_TRUE(found) << name;
        EXPECT_EQ(TL_GetFunc(i)->start, addr & ~1u) << name;
    }
    EXPECT_GT(named, 0);
    EXPECT_EQ(QStringLiteral("<unknown>"), w->GetFrameName(frameOf(-1)));
    EXPECT_EQ(QString(), w->GetFrameName(frameOf(I32(TL_GetNumFuncs()))));
    ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(first));
    w->Init();
}

INSTANTIATE_TEST_SUITE_P(Cores, TimelineWindowTest, testing::ValuesIn(TestSupport::kProfileFirmware));

class TimelineLongTrace : public testing::TestWithParam<SampleFirmware> {};

// A run of well over a million instructions: the newest million are fed at
// once, older entries only while the view stands near the oldest fed one.
TEST_P(TimelineLongTrace, OlderEntriesAreFedAsTheViewNearsThem)
{
    CTimelineTarget t;
    const std::string why = t.Start(GetParam());
    if (!why.empty())
        TAVIX_SKIP_MISSING() << why;
    CTimelineWindow *w = t.Window();
    const I64 passes = CExpression::EvaluateText(QStringLiteral("g_passes")).GetAddress();
    ASSERT_GT(passes, 0);
    const U64 cycles = VEXLO_SIM_GetCycleCount();
    t.Trace().Engine().RunUntilCounted(U32(passes), 3000);
    ASSERT_FALSE(HasFatalFailure());
    const U64 executed = VEXLO_SIM_GetCycleCount() - cycles;
    const CInstTraceBuffer *buffer = CInstTraceBuffer::_GetSingleton();
    // The reads go on until the probe has handed over the whole run; feeding stops after the newest million.
    ASSERT_TRUE(TestSupport::PumpUntil([&] { return buffer->NumPCs >= executed; }, 120000)) << buffer->NumPCs;
    U64 settled = 0;
    ASSERT_TRUE(TestSupport::PumpUntil([&] {
        settled = w->GetNumFed();
        QTest::qWait(300);
        return w->GetNumInsts() >= 1000000 && settled == w->GetNumFed();
    }, 120000));
    const U64 total = buffer->NumPCs;
    ASSERT_GT(total, 1000000u + 2 * CTimelineWindow::CHUNK_PCS) << "the run traced enough";
    EXPECT_LT(settled, total) << "older entries wait for the view";
    EXPECT_LT(settled, 1000000u + CTimelineWindow::CHUNK_PCS);
    // To the oldest fed instruction: the next chunk of older entries comes in.
    w->ScrollToRight();
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    w->OnKeyPressed(&home);
    EXPECT_TRUE(TestSupport::PumpUntil([&] { return w->GetNumFed() > settled; }, 20000));
    EXPECT_LE(w->GetNumFed(), total);
}

INSTANTIATE_TEST_SUITE_P(Cores, TimelineLongTrace, testing::ValuesIn(TestSupport::kProfileFirmware));

} // namespace
