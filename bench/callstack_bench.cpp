// A halt in a 20-frame call stack as a user gives it (F5 to a breakpoint, F10; keys through the X server), until the call stack window shows the new frames, beside gdb on QEMU.
//   ninja callstack_bench && bench/callstack_bench [--rounds N]
// Runs on the X server DISPLAY names, else on an Xvfb with openbox of its
// own (QT_QPA_PLATFORM=offscreen: Qt's offscreen platform, no real display).
// Input: the call stack firmware (-O0, Cortex-M) opened in the main window
// as the program builds it (engine, program database, core support plugin,
// every window), started with Debug.Start, its recursion depth raised so
// that the breakpoint on the leaf's line halts 20 frames deep (Leaf, Twice,
// 14 x Recurse, Apply, main, RuntimeStart, Reset_Handler).
// Cases, alternating within a round, each from the key sent to the X server
// until the call stack window has repainted its top row showing the stack
// unwound at the new PC (the paint's top-level update request returned, the
// backing store flushed and an X round trip done; see XDisplayInput.h); the
// other windows (source, locals, registers) update in the same event loop,
// as they do for the user:
// - F5: continue from the line after the leaf's to the breakpoint on it,
//   once round the firmware's loop;
// - F10: step over the leaf's line.
// After each sample the program settles (events done, then 100 ms of its
// event loop) untimed. The first halt, which also fills the program
// database's caches, is not counted.
// Reference: gdb-multiarch on QEMU in one live session, "continue" then
// "bt full" for F5 and "next" then "bt full" for F10, each command by gdb's
// own clock including what it prints (a user of gdb types both to see the
// stack); ours and gdb's alternate sample by sample.
// Goal: median well under 20 ms.
#include "BenchDisplay.h"
#include "BenchMainWindow.h"
#include "BenchSession.h"
#include "BenchStats.h"
#include "QemuGdbReference.h"

#include "app/Engine.h"
#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "script/GuiAction.h"
#include "tests/device/GdbOnQemu.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "ui/code/SourceEditor.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/browsers/CallStackWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/MainWindow.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr U32 kDepth = 13;   // 20 frames at the leaf
constexpr int kMinFrames = 20;
constexpr int kSamplesPerRound = 10;
constexpr int kSettleMs = 100;
constexpr double kGoalMs = 20.0;

enum CASE { CASE_CONTINUE, CASE_STEP_OVER, CASE_COUNT };
struct CaseDef {
    const char *name;
    int key;
    const char *gdbCommand;
};
const CaseDef kCases[CASE_COUNT] = {
    {"F5 to the leaf", Qt::Key_F5, "continue"},
    {"F10 in the leaf", Qt::Key_F10, "next"},
};

// One of our samples: the key through the display until the call stack
// window shows frames as deep as `frames` unwound at a PC satisfying where;
// -1 on failure.
double OursMs(CXDisplayInput &input, CBenchSession &session, CCallStackWindow &window, int key, int frames,
              const std::function<bool(U32)> &where)
{
    const CCallStack &stack = *CCallStack::_GetSingleton();
    QTreeView *view = window.GetView();
    const U64 before = session.Unwinds();
    const double ms = input.TimeToRepaint([&] { input.Key(key); }, view->viewport(), [&](const QRect &painted) {
        const QAbstractItemModel *model = view->model();
        return session.Halted(before, where) && stack.FrameCount() >= frames && model->rowCount() == stack.FrameCount()
               && painted.intersects(view->visualRect(model->index(0, 0)));
    });
    CBenchSession::Settle(kSettleMs);
    return ms;
}

// g_depth raised at main (untimed, as the firmware's own setting would be).
bool SetDepth(CDevice &dev)
{
    const U32 depth = kDepth;
    const U32 addr = U32(ElfApi::GetAddrFromText(QStringLiteral("g_depth")).Start);
    return addr != 0 && dev.ScheduleWriteMem(addr, 4, reinterpret_cast<const U8 *>(&depth), 0, AW_DEFAULT, 0) == 0
           && dev.WaitForJob(JT_WRITE_MEM, true, 10000) > 0;
}

} // namespace

int main(int argc, char **argv)
{
    BenchUserDisplay user(argc, argv);
    CXDisplayInput &input = user.input;
    const int rounds = user.IntOption("--rounds", 3);
    const TestSupport::SampleFirmware fw = TestSupport::kCallStackCortexM_O0;
    const QString source = QStringLiteral(TAVIX_SOURCE_DIR "/samples/callstack/callstack.c");
    const int leafLine = TestSupport::LineWithText(source, "/* stop: leaf */");
    CEngine engine;
    CMainWindow *main = StartBenchMainWindow(engine, {});
    if (!main)
        return 1;
    CDevice &dev = engine.Device();
    // Shown as a user shows it (Window > Call Stack); the main window makes it then.
    (void)GuiAction::Perform(ACTION_WINDOW_SHOW, QStringLiteral("Call Stack"));
    CBenchSession::Settle(kSettleMs);
    CCallStackWindow *window = CCallStackWindow::_GetSingleton();
    CBenchSession session(*main, dev);
    const std::string why = session.Start(fw);
    if (!why.empty()) {
        std::fprintf(stderr, "%s: %s\n", fw.file, why.c_str());
        return 1;
    }
    // Without a target the window shows a notice in place of its rows.
    CBenchSession::Settle(kSettleMs);
    if (!window->isVisible() || !window->GetView()->isVisible()) {
        std::fprintf(stderr, "the call stack window does not show its rows\n");
        return 1;
    }
    if (!input.Activate(main)) {
        std::fprintf(stderr, "the main window did not get the keyboard focus\n");
        return 1;
    }
    CSourceWindow *sourceWindow = main->GetSourceWindow();
    QWidget *sourceCanvas = sourceWindow ? sourceWindow->GetTextEditor()->GetCanvas() : nullptr;
    if (!sourceCanvas) {
        std::fprintf(stderr, "the main window has no source window\n");
        return 1;
    }
    const U32 leaf = CBenchSession::LineAddr(leafLine);
    if (leaf == 0 || !SetDepth(dev) || !session.SetBreakpoint(leafLine, true)) {
        std::fprintf(stderr, "no breakpoint at callstack.c:%d, or g_depth not written\n", leafLine);
        return 1;
    }
    std::unique_ptr<CQemuGdbReference> gdb;
    if (HaveGdbOnQemu()) {
        gdb = std::make_unique<CQemuGdbReference>();
        const std::string elf = std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf";
        if (!gdb->Start(elf) || gdb->Run(QStringLiteral("set backtrace past-main on")) < 0
            || gdb->Run(QStringLiteral("set var g_depth = %1").arg(kDepth)) < 0
            || gdb->Run(QStringLiteral("break callstack.c:%1").arg(leafLine)) < 0
            || gdb->Run(QStringLiteral("continue")) < 0)
            gdb.reset();
    }
    const auto atLeaf = [&](U32 pc) { return pc == leaf; };
    // The first halt at the leaf fills the program database's caches.
    if (OursMs(input, session, *window, Qt::Key_F5, kMinFrames, atLeaf) < 0) {
        std::fprintf(stderr, "F5 did not show %d frames at the leaf (PC 0x%08llx, %d frames)\n", kMinFrames,
                     static_cast<unsigned long long>(dev.GetPC()), CCallStack::_GetSingleton()->FrameCount());
        return 1;
    }
    const int frames = CCallStack::_GetSingleton()->FrameCount();
    std::vector<double> ours[CASE_COUNT], ref[CASE_COUNT];
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < kSamplesPerRound; ++i) {
            for (int c = 0; c < CASE_COUNT; ++c) {
                // F10 steps by line while the source window is the active one.
                if (!input.ClickUntil(sourceCanvas, [&] { return sourceWindow->IsActive(); })) {
                    std::fprintf(stderr, "the source window did not become active on a click\n");
                    return 1;
                }
                const U32 from = U32(dev.GetPC());
                const double ms = OursMs(input, session, *window, kCases[c].key, frames, [&](U32 pc) {
                    return c == CASE_CONTINUE ? pc == leaf : pc != from;
                });
                if (ms < 0) {
                    std::fprintf(stderr, "%s did not show the stack (PC 0x%08llx)\n", kCases[c].name,
                                 static_cast<unsigned long long>(dev.GetPC()));
                    return 1;
                }
                ours[c].push_back(ms);
                if (gdb) {
                    const double run = gdb->Run(QString::fromLatin1(kCases[c].gdbCommand));
                    const double bt = run < 0 ? -1 : gdb->Run(QStringLiteral("bt full"));
                    if (bt < 0)
                        return 1;
                    ref[c].push_back(run + bt);
                }
            }
        }
    }
    session.Stop();
    gdb.reset();
    std::printf("%s\nA halt to the call stack window showing it, %s on the simulated Cortex-M4 (%d frames),\n"
                "%d rounds, ours and gdb's alternating sample by sample:\n",
                user.display.Describe().c_str(), fw.file, frames, rounds);
    bool goal = true;
    for (int c = 0; c < CASE_COUNT; ++c) {
        const BenchSamples o(ours[c]), g(ref[c]);
        std::printf("  %-16s ours (key to call stack repaint)   %s\n", kCases[c].name, o.Text(" ms", 3).c_str());
        if (g.Count() > 0) {
            std::printf("  %-16s gdb on QEMU (%s + bt full) %s\n", "", kCases[c].gdbCommand, g.Text(" ms", 3).c_str());
            std::printf("  %-16s ratio of medians (ours / gdb) %.2f, of worst %.2f\n", "", o.Median() / g.Median(),
                        o.Max() / g.Max());
        } else {
            std::printf("  %-16s gdb-multiarch or qemu-system-arm missing: no reference figure\n", "");
        }
        goal = goal && o.Median() < kGoalMs;
    }
    std::printf("Goal: median well under %.0f ms: %s\n", kGoalMs, goal ? "met" : "NOT met");
    main->close();
    delete main;
    return goal ? 0 : 2;
}
