// Step over, instruction step and run to a breakpoint as a user gives them (keys through the X server), until the window shows the new PC line, beside gdb on QEMU.
//   ninja step_bench && bench/step_bench [--rounds N] [--poll-only]
// Runs on the X server DISPLAY names, else on an Xvfb with openbox of its
// own (QT_QPA_PLATFORM=offscreen: Qt's offscreen platform, no real display).
// --poll-only takes the probe's halt notice away: halts are seen by the
// device's poll alone, as before the probe told of them.
// Input: the demo firmware (-O0, Cortex-M and RV32) opened in the main window
// as the program builds it (engine, program database, core support plugin,
// every window), downloaded and started with Debug.Start, halted at the first
// line of its main loop (demo.c:60).
// Cases, each from the key sent to the X server until the window that shows
// the new PC has repainted its PC line there (the paint's top-level update
// request returned, the backing store flushed and an X round trip done; see
// XDisplayInput.h):
// - step over: 100 F10 with the source window active (a click in it first),
//   timed to the source window's repaint of the new PC line;
// - instruction step: 100 F11 with the disassembly window active (a click in
//   it first), timed to the disassembly window's repaint of the PC row;
// - run to breakpoint: 20 F5 to a breakpoint set with Break.SetOnSrc on the
//   line that runs on every eighth pass of the loop (about 1,000
//   instructions on), timed to the source window's repaint of that line.
// After each sample the program settles (events done, then 100 ms of its
// event loop: its timers, as between a user's key presses) untimed.
// Reference: gdb-multiarch's next, stepi and continue on QEMU (Cortex-M
// only; the RV32 firmware's memory map matches no QEMU board) in one live
// session, each command by gdb's own clock including its printed stop (its
// window updated).
// Ours and gdb's alternate sample by sample.
// Goals: step over at most 1 ms (median); run to a breakpoint no slower than
// gdb on QEMU (ratio of medians at most 1).
#include "BenchDisplay.h"
#include "BenchMainWindow.h"
#include "BenchSession.h"
#include "BenchStats.h"
#include "QemuGdbReference.h"

#include "app/Engine.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "script/GuiAction.h"
#include "tests/device/GdbOnQemu.h"
#include "tests/support/SampleFirmware.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/code/SourceEditor.h"
#include "ui/code/SourceWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QPlainTextEdit>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr I64 kStartLine = 60;    // first line of the demo's main loop
constexpr I64 kToggleLine = 66;   // g_sensor.flags ^= 1: every eighth pass
constexpr double kGoalStepOverMs = 1.0;
constexpr int kSettleMs = 100;
bool g_pollOnly = false;

using Clock = std::chrono::steady_clock;

enum CASE { CASE_STEP_OVER, CASE_STEP_INST, CASE_RUN_TO_BP, CASE_COUNT };
struct CaseDef {
    const char *name;
    const char *gdbCommand;
    int count;
    int key;
};
const CaseDef kCases[CASE_COUNT] = {
    {"step over (F10)", "next", 100, Qt::Key_F10},
    {"instruction step (F11)", "stepi", 100, Qt::Key_F11},
    {"run to breakpoint (F5)", "continue", 20, Qt::Key_F5},
};

using StepFirmware = TestSupport::SampleFirmware;

// The main window's parts a case gives input to and watches.
struct Windows {
    CSourceWindow *source = nullptr;
    CSourceEditor *editor = nullptr;
    CDisassemblyWindow *disassembly = nullptr;
};

// Whether the painted rectangle of the source editor holds the row of the line.
bool SourceLinePainted(const CSourceEditor &editor, int line, const QRect &painted)
{
    const int row = editor.GetRowOfLine(line);
    return row >= 0 && row >= editor.GetRowAt(painted.top()) && row <= editor.GetRowAt(painted.bottom());
}

// Whether the painted rectangle of the disassembly holds the address's row.
bool DisassemblyRowPainted(const CDisassemblyWindow &disassembly, U32 addr, const QRect &painted)
{
    const int row = disassembly.FindRowOfAddr(addr);
    const int h = disassembly.GetLineHeight();
    if (row < 0 || h <= 0)
        return false;
    const int y = (row - disassembly.GetTopRow()) * h;
    return painted.intersects(QRect(painted.left(), y, painted.width(), h));
}

// Makes the case's window the active one by a click in it, as a user does
// before stepping there; false when it did not become active.
bool ActivateFor(CXDisplayInput &input, const Windows &w, CASE c)
{
    CWindow *window = c == CASE_STEP_INST ? static_cast<CWindow *>(w.disassembly) : w.source;
    QWidget *area = c == CASE_STEP_INST ? w.disassembly->GetTextArea()->viewport() : w.editor->GetCanvas();
    if (window->IsActive())
        return true;
    const bool active = input.ClickUntil(area, [&] { return window->IsActive(); });
    CBenchSession::Settle(kSettleMs);
    return active;
}

struct Samples {
    std::vector<double> ours[CASE_COUNT], gdb[CASE_COUNT];
    int lineSteps = 0;
};

// One of our samples of a case: the key through the display until the
// window shows the new PC; -1 on failure.
double OursMs(CXDisplayInput &input, CBenchSession &session, CDevice &dev, const Windows &w, CASE c, int *lineSteps)
{
    if (!ActivateFor(input, w, c)) {
        std::fprintf(stderr, "%s: the window did not become active on a click\n", kCases[c].name);
        return -1;
    }
    const U32 from = U32(dev.GetPC());
    const int fromLine = ElfApi::GetSrcLocAtAddr(from).Line;
    const U32 toggle = CBenchSession::LineAddr(kToggleLine);
    const auto where = [&](U32 pc) { return c == CASE_RUN_TO_BP ? pc == toggle : pc != from; };
    QWidget *painted = c == CASE_STEP_INST ? w.disassembly->GetTextArea()->viewport() : w.editor->GetCanvas();
    const double ms = input.TimeToRepaint([&] { input.Key(kCases[c].key); }, painted, [&](const QRect &rect) {
        // What the window shows: its own PC, not the engine's further work (the unwind).
        if (!session.Stopped(where))
            return false;
        const U32 pc = U32(dev.GetPC());
        if (c == CASE_STEP_INST)
            return w.disassembly->GetPCAddr() == I64(pc) && DisassemblyRowPainted(*w.disassembly, pc, rect);
        const int line = ElfApi::GetSrcLocAtAddr(pc).Line;
        return line > 0 && w.editor->GetPCAddr() == pc && w.source->GetPcLoc().Line == line
               && SourceLinePainted(*w.editor, line, rect);
    });
    if (ms < 0) {
        // What tells a lost key (focus elsewhere) from a refused command or a window not following.
        const QWidget *focus = QApplication::focusWidget();
        const int action = c == CASE_STEP_OVER ? ACTION_DEBUG_STEP_OVER
                           : c == CASE_STEP_INST ? ACTION_DEBUG_STEP_INTO : ACTION_DEBUG_CONTINUE;
        std::fprintf(stderr,
                     "%s did not show (PC 0x%08llx from 0x%08x; the disassembly's PC 0x%08llx, the source's line %d; "
                     "focus %s \"%s\", disassembly active %d; command's last error \"%s\")\n",
                     kCases[c].name, static_cast<unsigned long long>(dev.GetPC()), from,
                     static_cast<unsigned long long>(w.disassembly->GetPCAddr()), w.source->GetPcLoc().Line,
                     focus ? focus->metaObject()->className() : "none",
                     focus ? qPrintable(focus->objectName()) : "", int(w.disassembly->IsActive()),
                     qPrintable(GuiAction::GetError(action)));
        return -1;
    }
    CBenchSession::Settle(kSettleMs);
    if (ElfApi::GetSrcLocAtAddr(U32(dev.GetPC())).Line != fromLine)
        ++*lineSteps;
    return ms;
}

// One block of a case, ours and gdb's alternating sample by sample; false on failure.
bool RunBlock(CXDisplayInput &input, CBenchSession &session, CDevice &dev, const Windows &w, CQemuGdbReference *gdb, CASE c,
              Samples *s)
{
    if (!session.RunToLine(kStartLine)) {
        std::fprintf(stderr, "the run to demo.c:%lld did not halt there\n", static_cast<long long>(kStartLine));
        return false;
    }
    if (c == CASE_RUN_TO_BP && !session.SetBreakpoint(kToggleLine, true)) {
        std::fprintf(stderr, "Break.SetOnSrc demo.c:%lld failed\n", static_cast<long long>(kToggleLine));
        return false;
    }
    if (gdb) {
        if (gdb->Run(QStringLiteral("tbreak demo.c:%1").arg(kStartLine)) < 0 || gdb->Run(QStringLiteral("continue")) < 0
            || (c == CASE_RUN_TO_BP && gdb->Run(QStringLiteral("break demo.c:%1").arg(kToggleLine)) < 0))
            return false;
    }
    int lines = 0;
    for (int i = 0; i < kCases[c].count; i++) {
        const double ms = OursMs(input, session, dev, w, c, &lines);
        if (ms < 0)
            return false;
        s->ours[c].push_back(ms);
        if (gdb) {
            const double g = gdb->Run(QString::fromLatin1(kCases[c].gdbCommand));
            if (g < 0)
                return false;
            s->gdb[c].push_back(g);
        }
    }
    if (c == CASE_STEP_OVER)
        s->lineSteps += lines;
    if (gdb && c == CASE_RUN_TO_BP && gdb->Run(QStringLiteral("delete")) < 0)
        return false;
    return c != CASE_RUN_TO_BP || session.SetBreakpoint(kToggleLine, false);
}

} // namespace

int main(int argc, char **argv)
{
    BenchUserDisplay user(argc, argv);
    CXDisplayInput &input = user.input;
    const int rounds = user.IntOption("--rounds", 3);
    g_pollOnly = user.HasOption("--poll-only");
    const StepFirmware firmware[] = {TestSupport::kCortexM_O0, TestSupport::kRv32_O0};
    CEngine engine;
    CMainWindow *main = StartBenchMainWindow(engine, {});
    if (!main)
        return 1;
    if (!input.Activate(main)) {
        std::fprintf(stderr, "the main window did not get the keyboard focus\n");
        return 1;
    }
    // As a user who steps by instruction opens it.
    (void)GuiAction::Perform(ACTION_WINDOW_SHOW_DISASSEMBLY);
    CBenchSession::Settle(kSettleMs);
    Windows w;
    w.source = main->GetSourceWindow();
    w.editor = w.source ? w.source->GetTextEditor() : nullptr;
    w.disassembly = CDisassemblyWindow::Existing();
    if (!w.editor || !w.disassembly || !w.disassembly->isVisible()) {
        std::fprintf(stderr, "the source or the disassembly window is not shown\n");
        return 1;
    }
    std::printf("%s\nFrom demo.c:%lld through the main window; %d rounds, ours and gdb's alternating sample by sample%s\n",
                user.display.Describe().c_str(), static_cast<long long>(kStartLine), rounds,
                g_pollOnly ? "; halts seen by the poll alone" : "");
    int rc = 0;
    bool stepGoal = true, runGoal = true;
    for (const StepFirmware &fw : firmware) {
        CBenchSession session(*main, engine.Device());
        const std::string why = session.Start(fw, g_pollOnly);
        if (!why.empty()) {
            std::fprintf(stderr, "%s: %s\n", fw.file, why.c_str());
            return 1;
        }
        std::unique_ptr<CQemuGdbReference> gdb;
        if (fw.arm && HaveGdbOnQemu()) {
            gdb = std::make_unique<CQemuGdbReference>();
            if (!gdb->Start(std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf"))
                gdb.reset();
        }
        Samples s;
        for (int r = 0; r < rounds; r++)
            for (int c = 0; c < CASE_COUNT; c++)
                if (!RunBlock(input, session, engine.Device(), w, gdb.get(), CASE(c), &s))
                    return 1;
        session.Stop();
        gdb.reset();
        std::printf("\n%s (%d of %zu steps over ended on another line)\n", fw.file, s.lineSteps,
                    s.ours[CASE_STEP_OVER].size());
        for (int c = 0; c < CASE_COUNT; c++) {
            const BenchSamples o(s.ours[c]), g(s.gdb[c]);
            std::printf("  %-24s ours %s\n", kCases[c].name, o.Text(" ms", 3).c_str());
            if (g.Count() > 0) {
                std::printf("  %-24s gdb %-8s %s\n", "", kCases[c].gdbCommand, g.Text(" ms", 3).c_str());
                std::printf("  %-24s ratio of medians (ours / gdb) %.2f, of worst %.2f\n", "", o.Median() / g.Median(),
                            o.Max() / g.Max());
                if (c == CASE_RUN_TO_BP && o.Median() > g.Median())
                    runGoal = false;
            } else if (!fw.arm) {
                std::printf("  %-24s no reference: the RV32 firmware's memory map matches no QEMU board\n", "");
            } else {
                std::printf("  %-24s gdb on QEMU did not run\n", "");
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
