// One frame of the data graph plot with a million samples in every series: our painting, which visits each pixel column once per series.
//   ninja datagraph_plot_bench && QT_QPA_PLATFORM=offscreen bench/datagraph_plot_bench [--frames N] [--points N]
// Input: the tasks firmware's session on the simulated Cortex-M (for the
// expressions' symbols and types), 4 expressions in the data graph, each
// series holding one million points 10 us apart (10 s of sampling at the
// probe's fastest rate, every sample a change of value): a sawtooth
// counter, a sine, noise and a square wave. The window is 1,240 x 600
// pixels (its canvas about 1,240 x 575).
// Views: "Auto Div" (the whole run in view, ~830 samples a pixel column),
// 10 ms / Div at the newest samples (following a running target), and
// 100 ms / Div in the middle of the run.
// Figures: the time of one frame (geometry, grid, labels, curves, cursors
// into the off-screen image), median, p99 and max over the frames.
// Reference: none; gdb and QEMU plot nothing and no plotting tool is part of
// the set-up, so the figures stand against the goal alone: <= 16 ms a frame.
#include "BenchStats.h"

#include "tests/app/EngineTarget.h"
#include "ui/trace/DataGraphSetupDataModel.h"
#include "ui/trace/DataGraphWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTabWidget>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr U64 kPeriodUs = 10;
const char *const kExpressions[] = {"g_tickCount", "g_switchCount", "g_produced", "g_taskCount"};

double Shape(int series, U64 i, std::mt19937 &random)
{
    switch (series) {
    case 0:
        return double(i % 5000);
    case 1:
        return 1000.0 * std::sin(double(i) / 2000.0);
    case 2:
        return double(std::uniform_int_distribution<int>(-500, 500)(random));
    default:
        return (i / 3000) % 2 ? 800.0 : -800.0;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int frames = 40;
    qsizetype points = 1000000;
    for (int i = 1; i + 1 < argc; i++) {
        if (!strcmp(argv[i], "--frames"))
            frames = atoi(argv[i + 1]);
        if (!strcmp(argv[i], "--points"))
            points = atoll(argv[i + 1]);
    }
    CEngineTarget target;
    const std::string why = target.Start(TestSupport::kTasksCortexM_O0);
    if (!why.empty()) {
        fprintf(stderr, "cannot start: %s\n", why.c_str());
        return 1;
    }
    auto *window = new CDataGraphWindow(nullptr);
    QStringList texts;
    for (const char *e : kExpressions)
        texts << QLatin1String(e);
    window->AddExpressions(texts);
    CDataGraphSetupDataModel *setup = window->GetSetupModel();
    const int count = setup->GetExpressionCount();
    if (count != 4) {
        fprintf(stderr, "only %d expressions were accepted\n", count);
        return 1;
    }
    std::mt19937 random(7);
    for (int i = 0; i < count; i++) {
        SAMPLE_SERIES &s = window->GetSeries(i);
        s.times.reserve(points);
        s.values.reserve(points);
        double previous = std::nan("");
        for (qsizetype k = 0; k < points; k++) {
            // Equal neighbours would fold into one point: nudge them apart.
            double v = Shape(i, U64(k), random);
            if (v == previous)
                v += 0.5;
            (void)s.AddSample(U64(k) * kPeriodUs, v);
            previous = v;
        }
    }
    window->SetBufferTimes(0, U64(points - 1) * kPeriodUs);
    window->resize(1240, 600);
    window->show();
    window->GetTabWidget()->setCurrentIndex(1);
    for (int i = 0; i < 20; i++)
        app.processEvents();
    QWidget *canvas = window->GetCanvas();
    QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);

    qsizetype held = 0;
    for (int i = 0; i < count; i++)
        held = std::max(held, window->GetSeries(i).times.size());
    printf("Data graph plot: %d series of %lld points (one every %llu us), canvas %d x %d\n", count,
           (long long)held, (unsigned long long)kPeriodUs, canvas->width(), canvas->height());
    printf("  reference: none (no tool we know of plots these series)\n");
    printf("  %-34s %16s %16s %16s\n", "view", "ours median", "ours p99", "ours max");
    const struct {
        const char *name;
        int entry;
        int where;   // 0 start, 1 middle, 2 newest
    } views[] = {{"Auto Div (whole run)", 19, 0}, {"10 ms / Div at the newest", 9, 2}, {"100 ms / Div mid-run", 12, 1}};
    bool withinGoal = true;
    for (const auto &view : views) {
        window->GetTimeScaleCombo()->setCurrentIndex(view.entry);
        window->UpdateView();
        QScrollBar *bar = window->GetPlotScrollBar();
        if (view.where == 2)
            bar->setValue(bar->maximum());
        else if (view.where == 1)
            bar->setValue(bar->maximum() / 2);
        window->UpdateView();
        std::vector<double> ours;
        for (int f = 0; f < frames; f++) {
            QElapsedTimer t;
            t.start();
            window->RenderPlot(image);
            ours.push_back(t.nsecsElapsed() / 1e6);
        }
        const BenchSamples o(ours);
        printf("  %-34s %13.2f ms %13.2f ms %13.2f ms\n", view.name, o.Median(), o.Percentile(99), o.Max());
        withinGoal = withinGoal && o.Median() <= 16.0;
    }
    printf("  goal: <= 16 ms a frame: %s\n", withinGoal ? "met" : "NOT met");
    delete window;
    return 0;
}
