// Step over, instruction step and run to a breakpoint on the simulated target, from the command to the delivered event, beside gdb on QEMU.
//   ninja step_bench && taskset -c 2-7 bench/step_bench [--rounds N] [--poll-only]
// --poll-only takes the probe's halt notice away: halts are seen by the
// device's poll alone, as before the probe told of them.
// Input: the demo firmware (-O0, Cortex-M and RV32), halted at the first
// line of its main loop (demo.c:60).
// Cases, each from the command until its event reached the GUI thread:
// - step over: 100 source steps through the main loop (the device's step
//   runs to a hidden breakpoint over calls);
// - instruction step: 100 single instructions;
// - run to breakpoint: 20 continues to a breakpoint on the line that runs on
//   every eighth pass of the loop (about 1,000 instructions on).
// Reference: gdb-multiarch's next, stepi and continue on QEMU (Cortex-M
// only; the RV32 firmware's memory map matches no QEMU board), the time
// between the ends of consecutive commands as gdb's own clock gives them.
// Ours and gdb's run alternately, one block of each case per round.
// Goals: engine step over at most 1 ms (median); run to a breakpoint no
// slower than gdb on QEMU (ratio of medians at most 1).
#include "BenchStats.h"
#include "device/DeviceEventQueue.h"
#include "foundation/GuiThread.h"
#include "platform/vexlo/Vexlo.h"
#include "tests/device/GdbOnQemu.h"
#include "tests/device/SteppingTestUtil.h"

#include <QCoreApplication>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr I64 kStartLine = 60;    // first line of the demo's main loop
constexpr I64 kToggleLine = 66;   // g_sensor.flags ^= 1: every eighth pass
constexpr double kGoalStepOverMs = 1.0;
bool g_pollOnly = false;

using Clock = std::chrono::steady_clock;

enum CASE { CASE_STEP_OVER, CASE_STEP_INST, CASE_RUN_TO_BP, CASE_COUNT };
struct CaseDef {
    const char *name;
    const char *gdbCommand;
    int count;
};
const CaseDef kCases[CASE_COUNT] = {
    {"step over", "next", 100},
    {"instruction step", "stepi", 100},
    {"run to breakpoint", "continue", 20},
};

// Delivers events without sleeping until a line with the prefix arrived; false after 10 s.
bool WaitFor(CRecordingListener &rec, const char *prefix)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (rec.Matching(QString::fromLatin1(prefix)).isEmpty()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        DEVEVENT_ProcessPending(INT_MAX);
        std::this_thread::yield();
    }
    return true;
}

// One block of our samples of a case, in ms; empty on failure.
std::vector<double> OursMs(const StepFirmware &fw, CASE c)
{
    CSteppingTarget t;
    const std::string why = t.Start(fw);
    if (!why.empty()) {
        std::fprintf(stderr, "%s: %s\n", fw.file, why.c_str());
        return {};
    }
    if (g_pollOnly)
        (void)VEXLO_SetHaltNotice(nullptr, nullptr);
    t.RunToLine(kStartLine);
    if (c == CASE_RUN_TO_BP)
        t.SetBreakpoint(t.Prog().FirstAddr("demo.c", kToggleLine));
    std::vector<double> ms;
    for (int i = 0; i < kCases[c].count; i++) {
        t.Rec().Clear();
        const auto start = Clock::now();
        const int rc = c == CASE_STEP_OVER ? t.Dev().ScheduleStepOver()
                       : c == CASE_STEP_INST ? t.Dev().ScheduleStepInst()
                                             : t.Dev().ScheduleContinue(GO_USER);
        if (rc != 0 || !WaitFor(t.Rec(), c == CASE_RUN_TO_BP ? "OnDeviceHaltDone" : "OnDeviceStepped")) {
            std::fprintf(stderr, "%s: %s %d did not end\n", fw.file, kCases[c].name, i);
            return {};
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

// One block of gdb's samples of a case on QEMU (Cortex-M only): the time
// between the ends of consecutive commands, as gdb's own clock gives them.
std::vector<double> GdbMs(const StepFirmware &fw, CASE c, CTestProgramInfo &prog)
{
    const std::string elf = std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf";
    QStringList commands;
    if (c == CASE_RUN_TO_BP)
        commands << QStringLiteral("break demo.c:%1").arg(kToggleLine);
    // The first report after the breakpoint's command starts the clock.
    commands << QStringList(kCases[c].count, QString::fromLatin1(kCases[c].gdbCommand));
    QString log;
    const QStringList stamps =
        GdbReports(elf, prog.FirstAddr("demo.c", kStartLine), commands,
                   QStringLiteral("python import time; print('@@ %.6f' % time.monotonic())"), &log, 300000);
    std::vector<double> ms;
    const int first = c == CASE_RUN_TO_BP ? 2 : 1;
    for (int i = first; i < stamps.size(); i++)
        ms.push_back((stamps[i].toDouble() - stamps[i - 1].toDouble()) * 1000.0);
    if (ms.size() != size_t(kCases[c].count)) {
        std::fprintf(stderr, "gdb on QEMU: %s\n", qPrintable(log.right(2000)));
        return {};
    }
    return ms;
}

void Append(std::vector<double> &all, const std::vector<double> &block)
{
    all.insert(all.end(), block.begin(), block.end());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetGuiThreadId(QThread::currentThreadId());
    int rounds = 3;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--poll-only") == 0)
            g_pollOnly = true;
    const StepFirmware firmware[] = {
        {"demo_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
        {"demo_rv32_O0", "SIM-RV32", "CorePluginRISCV", 0x13000001, false},
    };
    std::printf("From demo.c:%lld; %d rounds, ours and gdb's alternating%s\n", static_cast<long long>(kStartLine), rounds,
                g_pollOnly ? "; halts seen by the poll alone" : "");
    int rc = 0;
    bool stepGoal = true, runGoal = true;
    for (const StepFirmware &fw : firmware) {
        CTestProgramInfo prog;
        const std::string elf = std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf";
        const bool reference = fw.arm && HaveGdbOnQemu() && prog.Load(elf, fw.arm) == 0;
        std::vector<double> ours[CASE_COUNT], gdb[CASE_COUNT];
        for (int r = 0; r < rounds; r++) {
            for (int c = 0; c < CASE_COUNT; c++) {
                const std::vector<double> block = OursMs(fw, CASE(c));
                if (block.empty())
                    return 1;
                Append(ours[c], block);
                if (reference)
                    Append(gdb[c], GdbMs(fw, CASE(c), prog));
            }
        }
        std::printf("\n%s\n", fw.file);
        for (int c = 0; c < CASE_COUNT; c++) {
            const BenchSamples o(ours[c]), g(gdb[c]);
            std::printf("  %-18s ours %s\n", kCases[c].name, o.Text(" ms", 3).c_str());
            if (g.Count() > 0) {
                std::printf("  %-18s gdb %-8s %s\n", "", kCases[c].gdbCommand, g.Text(" ms", 3).c_str());
                std::printf("  %-18s ratio of medians (ours / gdb) %.2f\n", "", o.Median() / g.Median());
                if (c == CASE_RUN_TO_BP && o.Median() > g.Median())
                    runGoal = false;
            } else if (!fw.arm) {
                std::printf("  %-18s no reference: the RV32 firmware's memory map matches no QEMU board\n", "");
            } else {
                std::printf("  %-18s gdb on QEMU did not run\n", "");
                rc = 1;
            }
            if (c == CASE_STEP_OVER && o.Median() > kGoalStepOverMs)
                stepGoal = false;
        }
    }
    std::printf("\ngoal: engine step over median at most %.0f ms: %s\n", kGoalStepOverMs, stepGoal ? "met" : "NOT met");
    std::printf("goal: run to a breakpoint no slower than gdb on QEMU: %s\n", runGoal ? "met" : "NOT met");
    return rc != 0 ? rc : stepGoal && runGoal ? 0 : 2;
}
