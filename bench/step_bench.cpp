// Step over, instruction step and run to a breakpoint through the whole program, from the command to the windows updated, beside gdb on QEMU.
//   ninja step_bench && QT_QPA_PLATFORM=offscreen taskset -c 2-7 bench/step_bench [--rounds N] [--poll-only]
// --poll-only takes the probe's halt notice away: halts are seen by the
// device's poll alone, as before the probe told of them.
// Input: the demo firmware (-O0, Cortex-M and RV32) opened in the main window
// as the program builds it (engine, program database, core support plugin,
// every window), downloaded and started with Debug.Start, halted at the first
// line of its main loop (demo.c:60).
// Cases, each from the command until the windows have the new halt: the
// device halted with no step pending, the call stack unwound at the new PC,
// the source window's PC line on the PC's line, and the events the halt
// posted to the windows processed (the status bar's text follows on its own
// timer and is not waited for):
// - step over: 100 Debug.StepOver through the main loop (source steps);
// - instruction step: 100 single instructions, the disassembly window's step;
// - run to breakpoint: 20 Debug.Continue to a breakpoint set with
//   Break.SetOnSrc on the line that runs on every eighth pass of the loop
//   (about 1,000 instructions on).
// Reference: gdb-multiarch's next, stepi and continue on QEMU (Cortex-M
// only; the RV32 firmware's memory map matches no QEMU board), the time
// between the ends of consecutive commands as gdb's own clock gives them
// (each end is gdb's stop printed: its window updated).
// Ours and gdb's run alternately, one block of each case per round.
// Goals: step over at most 1 ms (median); run to a breakpoint no slower than
// gdb on QEMU (ratio of medians at most 1).
#include "BenchMainWindow.h"
#include "BenchStats.h"

#include "app/Engine.h"
#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "script/GuiAction.h"
#include "script/VScript.h"
#include "tests/device/GdbOnQemu.h"
#include "tests/support/SampleFirmware.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/code/SourceWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ProjectSession.h"

#include <QAbstractEventDispatcher>
#include <QApplication>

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

using StepFirmware = TestSupport::SampleFirmware;

// The main window with a firmware started in it, and what tells that its windows have a halt. Thread: GUI.
class CSession {
public:
    CSession(CMainWindow &main, CDevice &device) : m_main(main), m_device(device)
    {
        QObject::connect(CCallStack::_GetSingleton(), &CCallStack::UnwindComplete, &m_receiver, [this] {
            ++m_unwinds;
            m_unwoundPC = m_device.GetPC();
        });
    }
    // Empty when the firmware is downloaded and halted at main; else what failed.
    std::string Start(const StepFirmware &fw)
    {
        const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
        // The sample projects' download reaction: the program starts at its entry.
        const QString project = QStringLiteral("void OnProjectLoad (void) {}\n"
                                               "void AfterTargetDownload (void) {\n%1"
                                               "  Target.SetReg (\"PC\", Elf.GetEntryPointPC ());\n}\n")
                                    .arg(fw.arm ? QStringLiteral("  Target.SetReg (\"SP\", Target.ReadU32 (Elf.GetBaseAddr ()));\n")
                                                : QString());
        if (VScript::LoadText(project) != 0)
            return "project: " + VScript::GetErrorText().toStdString();
        if (m_main.SelectDevice(QLatin1String(fw.device)) < 0)
            return std::string("no device ") + fw.device;
        if (m_main.ProjectSession()->OpenFile(elf) < 0)
            return "the program did not open: " + elf.toStdString();
        if (g_pollOnly)
            (void)VEXLO_SetHaltNotice(nullptr, nullptr);
        (void)GuiAction::Perform(ACTION_DEBUG_SET_CONNECT_MODE, QStringLiteral("CM_DOWNLOAD_RESET"));
        (void)GuiAction::Perform(ACTION_DEBUG_SET_RESET_MODE, QStringLiteral("RM_BREAK_AT_SYMBOL"));
        qstrncpy(SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text, "main", SYSVAR_TEXT_SIZE);
        const U32 mainAddr = ElfApi::GetAddrFromText(QStringLiteral("main")).Start & ~1u;
        const U64 before = m_unwinds;
        if (GuiAction::Perform(ACTION_DEBUG_START) < 0)
            return "Debug.Start: " + GuiAction::GetError(ACTION_DEBUG_START).toStdString();
        if (!WaitUpdated(before, [&](U32 pc) { return pc == mainAddr; }))
            return "Debug.Start did not halt at main";
        return {};
    }
    void Stop()
    {
        (void)GuiAction::Perform(ACTION_DEBUG_STOP);
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (m_device.IsConnected() && Clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Runs to the first address of the demo line; false when it did not halt there.
    bool RunToLine(I64 line)
    {
        const U32 addr = LineAddr(line);
        const U64 before = m_unwinds;
        return GuiAction::Perform(ACTION_DEBUG_RUN_TO, QStringLiteral("demo.c:%1").arg(line)) >= 0
               && WaitUpdated(before, [&](U32 pc) { return pc == addr; });
    }
    bool SetBreakpoint(I64 line, bool on)
    {
        const U32 addr = LineAddr(line);
        const int action = on ? ACTION_BREAK_SET_ON_SRC : ACTION_BREAK_CLEAR_ON_SRC;
        if (GuiAction::Perform(action, QStringLiteral("demo.c:%1").arg(line)) < 0)
            return false;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while ((m_device.GetBPInfo(addr).state == BP_STATE_ON) != on) {
            if (Clock::now() > deadline)
                return false;
            QApplication::processEvents();
            DEVEVENT_ProcessPending(INT_MAX);
        }
        return true;
    }
    static U32 LineAddr(I64 line)
    {
        const QString path = ElfApi::GetSrcFilePath(ElfApi::GetSrcLocAtAddr(ElfApi::GetAddrFromText(QStringLiteral("main")).Start & ~1u).File);
        const I64 addr = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(path), int(line), 0));
        return addr > 0 ? U32(addr) : 0;
    }
    U64 Unwinds() const { return m_unwinds; }
    // Runs the event loop without sleeping until the windows have a halt whose
    // PC satisfies where (the unwind after `before` at the device's PC, the
    // source window's PC line), then until no event is left; false after 10 s.
    // The device's events reach the windows through the program's own event
    // worker, as in the running program, never drained here ahead of it.
    bool WaitUpdated(U64 before, const std::function<bool(U32)> &where)
    {
        CSourceWindow *source = m_main.GetSourceWindow();
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (m_device.IsHalted() && !m_device.IsSourceStepInProgress() && !m_device.IsJobQueued(JT_ANY_STEP)
                && m_unwinds > before && m_unwoundPC == m_device.GetPC() && where(U32(m_device.GetPC()))) {
                const CSrcLoc loc = ElfApi::GetSrcLocAtAddr(U32(m_device.GetPC()));
                if (!source || loc.Line <= 0 || source->GetPcLoc().Line == loc.Line)
                    break;
            }
            if (Clock::now() > deadline)
                return false;
            QApplication::processEvents();
            std::this_thread::yield();
        }
        // What the halt posted to the windows (their refreshes, the paints) still counts.
        for (int pass = 0; pass < 1000; ++pass) {
            const bool any = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
            if (!any && DEVEVENT_GetPoppedCount() == DEVEVENT_GetInsertedCount())
                break;
        }
        return true;
    }

private:
    QObject m_receiver;
    CMainWindow &m_main;
    CDevice &m_device;
    U64 m_unwinds = 0;
    U64 m_unwoundPC = ~0ull;
};

// One block of our samples of a case, in ms; empty on failure. *lineSteps
// gets how many steps ended on another line than they started.
std::vector<double> OursMs(CSession &session, CDevice &dev, CASE c, int *lineSteps)
{
    if (!session.RunToLine(kStartLine)) {
        std::fprintf(stderr, "the run to demo.c:%lld did not halt there\n", static_cast<long long>(kStartLine));
        return {};
    }
    if (c == CASE_RUN_TO_BP && !session.SetBreakpoint(kToggleLine, true)) {
        std::fprintf(stderr, "Break.SetOnSrc demo.c:%lld failed\n", static_cast<long long>(kToggleLine));
        return {};
    }
    const U32 toggle = CSession::LineAddr(kToggleLine);
    std::vector<double> ms;
    for (int i = 0; i < kCases[c].count; i++) {
        const U32 from = U32(dev.GetPC());
        const int fromLine = ElfApi::GetSrcLocAtAddr(from).Line;
        const U64 before = session.Unwinds();
        const auto start = Clock::now();
        qint64 rc = 0;
        if (c == CASE_STEP_OVER)
            rc = GuiAction::Perform(ACTION_DEBUG_STEP_OVER);
        else if (c == CASE_STEP_INST)
            CDisassemblyWindow::StepInst();
        else
            rc = GuiAction::Perform(ACTION_DEBUG_CONTINUE);
        const bool ok = rc >= 0 && session.WaitUpdated(before, [&](U32 pc) {
            return c == CASE_RUN_TO_BP ? pc == toggle : pc != from;
        });
        if (!ok) {
            std::fprintf(stderr, "%s %d did not end (PC 0x%08llx)\n", kCases[c].name, i,
                         static_cast<unsigned long long>(dev.GetPC()));
            return {};
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (ElfApi::GetSrcLocAtAddr(U32(dev.GetPC())).Line != fromLine)
            ++*lineSteps;
    }
    if (c == CASE_RUN_TO_BP && !session.SetBreakpoint(kToggleLine, false))
        return {};
    return ms;
}

// One block of gdb's samples of a case on QEMU (Cortex-M only): the time
// between the ends of consecutive commands, as gdb's own clock gives them.
std::vector<double> GdbMs(const StepFirmware &fw, CASE c)
{
    const std::string elf = std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf";
    QStringList commands;
    if (c == CASE_RUN_TO_BP)
        commands << QStringLiteral("break demo.c:%1").arg(kToggleLine);
    // The first report after the breakpoint's command starts the clock.
    commands << QStringList(kCases[c].count, QString::fromLatin1(kCases[c].gdbCommand));
    QString log;
    const QStringList stamps =
        GdbReports(elf, CSession::LineAddr(kStartLine), commands,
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 3;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--poll-only") == 0)
            g_pollOnly = true;
    const StepFirmware firmware[] = {TestSupport::kCortexM_O0, TestSupport::kRv32_O0};
    CEngine engine;
    CMainWindow *main = StartBenchMainWindow(engine, {});
    if (!main)
        return 1;
    std::printf("From demo.c:%lld through the main window; %d rounds, ours and gdb's alternating%s\n",
                static_cast<long long>(kStartLine), rounds, g_pollOnly ? "; halts seen by the poll alone" : "");
    int rc = 0;
    bool stepGoal = true, runGoal = true;
    for (const StepFirmware &fw : firmware) {
        CSession session(*main, engine.Device());
        const std::string why = session.Start(fw);
        if (!why.empty()) {
            std::fprintf(stderr, "%s: %s\n", fw.file, why.c_str());
            return 1;
        }
        const bool reference = fw.arm && HaveGdbOnQemu();
        std::vector<double> ours[CASE_COUNT], gdb[CASE_COUNT];
        int lineSteps = 0;
        for (int r = 0; r < rounds; r++) {
            for (int c = 0; c < CASE_COUNT; c++) {
                int lines = 0;
                const std::vector<double> block = OursMs(session, engine.Device(), CASE(c), &lines);
                if (block.empty())
                    return 1;
                if (c == CASE_STEP_OVER)
                    lineSteps += lines;
                Append(ours[c], block);
                if (reference)
                    Append(gdb[c], GdbMs(fw, CASE(c)));
            }
        }
        session.Stop();
        std::printf("\n%s (%d of %zu steps over ended on another line)\n", fw.file, lineSteps, ours[CASE_STEP_OVER].size());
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
    std::printf("\ngoal: step over median at most %.0f ms: %s\n", kGoalStepOverMs, stepGoal ? "met" : "NOT met");
    std::printf("goal: run to a breakpoint no slower than gdb on QEMU: %s\n", runGoal ? "met" : "NOT met");
    main->close();
    delete main;
    return rc != 0 ? rc : stepGoal && runGoal ? 0 : 2;
}
