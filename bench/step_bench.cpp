// Source-level step-over latency on the simulated target: from the command to the delivered step event.
#include "device/DeviceEventQueue.h"
#include "foundation/GuiThread.h"
#include "tests/device/SteppingTestUtil.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kSteps = 300;
constexpr double kGoalMs = 50.0;

using Clock = std::chrono::steady_clock;

// Delivers events without sleeping until the step event arrived; false after 10 s.
bool WaitForStepped(CRecordingListener &rec)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (rec.Matching("OnDeviceStepped").isEmpty()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        DEVEVENT_ProcessPending(INT_MAX);
        std::this_thread::yield();
    }
    return true;
}

// Median step-over latency in ms over the walk through main, for one firmware; -1 on failure.
double MedianStepOverMs(const StepFirmware &fw)
{
    CSteppingTarget t;
    const std::string why = t.Start(fw);
    if (!why.empty()) {
        std::fprintf(stderr, "%s: %s\n", fw.file, why.c_str());
        return -1;
    }
    t.RunToLine(60);
    std::vector<double> ms;
    for (int i = 0; i < kSteps; i++) {
        t.Rec().Clear();
        const auto start = Clock::now();
        if (t.Dev().ScheduleStepOver() != 0 || !WaitForStepped(t.Rec())) {
            std::fprintf(stderr, "%s: step %d did not end\n", fw.file, i);
            return -1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-18s step over: median %.2f ms, 90th percentile %.2f ms, max %.2f ms (%d steps)\n", fw.file,
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), kSteps);
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetGuiThreadId(QThread::currentThreadId());
    const StepFirmware firmware[] = {
        {"demo_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
        {"demo_rv32_O0", "SIM-RV32", "CorePluginRISCV", 0x13000001, false},
    };
    int rc = 0;
    for (const StepFirmware &fw : firmware) {
        const double median = MedianStepOverMs(fw);
        if (median < 0 || median >= kGoalMs)
            rc = 1;
    }
    std::printf("goal: median below %.0f ms: %s\n", kGoalMs, rc == 0 ? "met" : "NOT met");
    return rc;
}
