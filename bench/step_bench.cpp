// Source-level step-over latency on the simulated target, from the command to the delivered step event, beside gdb's next on QEMU.
#include "BenchStats.h"
#include "device/DeviceEventQueue.h"
#include "foundation/GuiThread.h"
#include "tests/device/GdbOnQemu.h"
#include "tests/device/SteppingTestUtil.h"

#include <QCoreApplication>

#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kSteps = 300;
constexpr double kGoalMs = 50.0;
constexpr I64 kStartLine = 60;    // first line of the demo's main loop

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

// Step-over latencies in ms over the walk through main, one per step; empty on failure.
std::vector<double> StepOverMs(const StepFirmware &fw)
{
    CSteppingTarget t;
    const std::string why = t.Start(fw);
    if (!why.empty()) {
        std::fprintf(stderr, "%s: %s\n", fw.file, why.c_str());
        return {};
    }
    t.RunToLine(kStartLine);
    std::vector<double> ms;
    for (int i = 0; i < kSteps; i++) {
        t.Rec().Clear();
        const auto start = Clock::now();
        if (t.Dev().ScheduleStepOver() != 0 || !WaitForStepped(t.Rec())) {
            std::fprintf(stderr, "%s: step %d did not end\n", fw.file, i);
            return {};
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

// gdb's next over the same walk on QEMU (Cortex-M only): the time between
// the ends of consecutive steps, as gdb's own clock gives them.
std::vector<double> GdbNextMs(const StepFirmware &fw, U32 start)
{
    const std::string elf = std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf";
    QString log;
    const QStringList stamps =
        GdbReports(elf, start, QStringList(kSteps, QStringLiteral("next")),
                   QStringLiteral("python import time; print('@@ %.6f' % time.monotonic())"), &log, 300000);
    std::vector<double> ms;
    for (int i = 1; i < stamps.size(); i++)
        ms.push_back((stamps[i].toDouble() - stamps[i - 1].toDouble()) * 1000.0);
    if (ms.size() != size_t(kSteps))
        std::fprintf(stderr, "gdb on QEMU: %s\n", qPrintable(log.right(2000)));
    return ms;
}

void Print(const char *file, const char *what, const BenchSamples &s)
{
    std::printf("%-18s %-16s %s, 90th percentile %.2f ms\n", file, what, s.Text(" ms", 2).c_str(), s.Percentile(90));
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
    std::printf("Step over through the demo's main loop from line %lld, %d steps each\n", static_cast<long long>(kStartLine),
                kSteps);
    int rc = 0;
    bool goalMet = true;
    for (const StepFirmware &fw : firmware) {
        const BenchSamples ours(StepOverMs(fw));
        if (ours.Count() == 0) {
            rc = 1;
            continue;
        }
        Print(fw.file, "step over:", ours);
        if (ours.Median() >= kGoalMs) {
            goalMet = false;
            rc = 1;
        }
        if (!fw.arm) {
            std::printf("%-18s no reference: the RV32 firmware's memory map matches no QEMU board\n", fw.file);
            continue;
        }
        CTestProgramInfo prog;
        const std::string elf = std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf";
        const BenchSamples ref(prog.Load(elf, fw.arm) == 0 ? GdbNextMs(fw, prog.FirstAddr("demo.c", kStartLine))
                                                           : std::vector<double>());
        if (ref.Count() == 0) {
            std::printf("%-18s gdb on QEMU did not run\n", fw.file);
            rc = 1;
            continue;
        }
        Print(fw.file, "gdb next, QEMU:", ref);
        std::printf("%-18s %-16s %.2f\n", fw.file, "ratio of medians:", ours.Median() / ref.Median());
    }
    std::printf("goal: median below %.0f ms: %s\n", kGoalMs, goalMet ? "met" : "NOT met");
    return rc;
}
