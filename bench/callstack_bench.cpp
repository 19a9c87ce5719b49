// Halt to complete call stack: 20 frames unwound and every local and parameter read, beside gdb on QEMU.
//   ninja callstack_bench && bench/callstack_bench
// Ours: from the halt event on the GUI thread to the last local read, a
// block of halts at the leaf per round. gdb's: "bt full" after "flushregs"
// (so it unwinds again), per command: the time of a run with 40 rounds less
// one without, divided by 40, one run pair per round. Rounds alternate ours
// and gdb's.
#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "foundation/GuiThread.h"
#include "tests/app/EngineTarget.h"
#include "tests/support/GdbQemu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kSamplesPerRound = 6;
constexpr U32 kDepth = 13;   // Leaf, Twice, 14 x Recurse, Apply, main, RuntimeStart, Reset_Handler: 20 frames
constexpr int kGdbRounds = 40;
using Clock = std::chrono::steady_clock;

// Stamps the moment the GUI thread receives the halt, before the engine's
// own listeners (created after it) start the unwind. Thread: GUI.
class HaltStamp : public CDeviceEventListener {
public:
    void OnDeviceHaltDone(U32, int) override { at = Clock::now(); halted = true; }
    Clock::time_point at;
    bool halted = false;
};

// Reads every local and parameter of every frame through the data provider; the number read.
int ReadAllLocals(const CCallStack &stack)
{
    int n = 0;
    for (int k = 0; k < stack.FrameCount(); ++k) {
        const CCallFrame &f = stack.Frame(k);
        if (!f.Func)
            continue;
        ElfApi::SetScopeFunc(ElfApi::GetSymAddrRange(f.Func).Start);
        for (ELF_SYM_HANDLE sym : ElfApi::GetLocalVars(true)) {
            const ELF_SYM_LOC loc = f.EvalDataLoc(ElfApi::GetSymLoc(sym, I64(f.SymLookupPC())));
            U32 value = 0;
            if (ElfApi::IsValidSymLoc(loc)
                && CDeviceDataProvider::_GetSingleton()->ReadLocSync(loc, 4, reinterpret_cast<U8 *>(&value)) == 0)
                ++n;
        }
    }
    return n;
}

void Report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("  %-34s median %7.3f ms  min %7.3f  90th %7.3f  max %7.3f  (%zu samples)\n", what, ms[ms.size() / 2],
                ms.front(), ms[ms.size() * 9 / 10], ms.back(), ms.size());
}

double Median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Ours: from the halt event to the last local read, over repeated halts at the leaf.
std::vector<double> Ours(const TestSupport::SampleFirmware &fw, int samples, int *frames, int *locals)
{
    HaltStamp stamp;
    CEngineTarget t;
    const std::string why = t.Start(fw);
    if (!why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return {};
    }
    t.RunTo(t.Elf().Symbol("main") & ~1u);
    t.WriteU32(t.Elf().Symbol("g_depth"), kDepth);
    const U32 leaf = t.LineAddr("callstack.c", CEngineTarget::MarkedLine(TAVIX_SOURCE_DIR "/samples/callstack/callstack.c", "leaf"));
    if (t.Dev().ScheduleSetBreakpoint(leaf, BP_STATE_ON, BP_TYPE_ANY) != 0 || t.Dev().WaitForJob(JT_SET_BP, true, 10000) <= 0)
        return {};
    const CCallStack &stack = *CCallStack::_GetSingleton();
    std::vector<double> ms;
    for (int i = 0; i < samples + 1; ++i) {
        stamp.halted = false;
        const U64 unwinds = t.Unwinds();
        if (t.Dev().ScheduleContinue(GO_USER) != 0)
            return {};
        // The event loop as the program runs it: no sleeping between passes.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while ((!stamp.halted || t.Unwinds() == unwinds) && Clock::now() < deadline) {
            QCoreApplication::processEvents();
            DEVEVENT_ProcessPending(INT_MAX);
            std::this_thread::yield();
        }
        if (t.Unwinds() == unwinds)
            return {};
        const auto unwound = Clock::now();
        *locals = ReadAllLocals(stack);
        if (i == samples && frames && *frames == 0)
            std::printf("  (last sample: unwind %.3f ms, locals %.3f ms)\n",
                        std::chrono::duration<double, std::milli>(unwound - stamp.at).count(),
                        std::chrono::duration<double, std::milli>(Clock::now() - unwound).count());
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - stamp.at).count();
        *frames = stack.FrameCount();
        if (i > 0)   // the first halt also warms the program database's caches
            ms.push_back(elapsed);
    }
    return ms;
}

// gdb: one "bt full" after its register cache is flushed, so that it unwinds
// again; the time of a run with the rounds less one without, per round.
std::vector<double> Gdb(const TestSupport::SampleFirmware &fw, const QString &elf, int line, int runs)
{
    if (!QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable() || !QFileInfo(QStringLiteral(QEMU_SYSTEM_ARM)).isExecutable())
        return {};
    auto run = [&](int rounds) {
        int port = TestSupport::FreeLoopbackPort();
        TestSupport::CQemuGdbServer qemu;
        qemu.Start(QStringLiteral(QEMU_SYSTEM_ARM), QStringLiteral("netduinoplus2"), elf, port);
        QStringList commands = {QStringLiteral("set backtrace past-main on"),
                                QStringLiteral("break callstack.c:%1").arg(line), QStringLiteral("continue"),
                                QStringLiteral("set var g_depth = %1").arg(kDepth), QStringLiteral("continue"),
                                QStringLiteral("continue")};
        for (int r = 0; r < rounds; ++r)
            commands << QStringLiteral("flushregs") << QStringLiteral("bt full");
        QElapsedTimer timer;
        timer.start();
        TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), elf, port, commands);
        return double(timer.nsecsElapsed()) / 1e6;
    };
    (void)fw;
    std::vector<double> ms;
    for (int s = 0; s < runs; ++s)
        ms.push_back((run(kGdbRounds) - run(0)) / kGdbRounds);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetGuiThreadId(QThread::currentThreadId());
    const TestSupport::SampleFirmware fw = TestSupport::kCallStackCortexM_O0;
    int frames = 0, locals = 0;
    const int line = CEngineTarget::MarkedLine(TAVIX_SOURCE_DIR "/samples/callstack/callstack.c", "leaf");
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(fw.file));
    std::vector<double> ours, gdb;
    for (int r = 0; r < kRounds; ++r) {
        const std::vector<double> block = Ours(fw, kSamplesPerRound, &frames, &locals);
        if (block.empty()) {
            std::fprintf(stderr, "the benchmark target did not start\n");
            return 1;
        }
        ours.insert(ours.end(), block.begin(), block.end());
        const std::vector<double> g = Gdb(fw, elf, line, 1);
        gdb.insert(gdb.end(), g.begin(), g.end());
    }
    std::printf("Halt to complete call stack with locals, %s on the simulated Cortex-M4 (%d frames, %d values read),\n"
                "%d rounds alternating ours and gdb's:\n", fw.file, frames, locals, kRounds);
    Report("ours (halt event to last local)", ours);
    if (!gdb.empty()) {
        Report("gdb-multiarch on QEMU (bt full)", gdb);
        std::printf("  ratio of medians ours / gdb: %.3f\n", Median(ours) / Median(gdb));
    } else {
        std::printf("  gdb-multiarch or qemu-system-arm missing: no reference figure\n");
    }
    std::printf("Goal: median well under 20 ms: %s\n", Median(ours) < 20.0 ? "met" : "NOT met");
    return Median(ours) < 20.0 ? 0 : 2;
}
