// A far run: from reset to a breakpoint about 36 million instructions away
// (the farrun sample), on the simulated Cortex-M4 through the probe library
// beside gdb on QEMU (break, continue), sample by sample in turn (goal: no
// slower than gdb and QEMU).
#include "BenchStats.h"
#include "TestElf.h"
#include "TestTarget.h"
#include "tests/support/GdbQemu.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kSamples = 7;

// Milliseconds of our run from reset to the breakpoint; -1 when it failed.
double OursMs(const TestElf &elf, uint32_t reached, uint64_t *insts)
{
    if (TestTarget::Download(elf) != 0 || VEXLOARM_Reset() != 0)
        return -1;
    const auto t0 = std::chrono::steady_clock::now();
    if (TestTarget::RunToBreakpoint(reached, true, insts) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Milliseconds of gdb's continue from reset to the breakpoint on QEMU, as
// gdb's own clock sees it (the session's start-up left out); -1 when it failed.
double GdbMs(const QString &elf)
{
    int port = TestSupport::FreeLoopbackPort();
    TestSupport::CQemuGdbServer qemu;
    if (!qemu.Start(QStringLiteral(QEMU_SYSTEM_ARM), QStringLiteral("netduinoplus2"), elf, port))
        return -1;
    const QString out = TestSupport::RunGdbBatch(
        QStringLiteral(GDB_MULTIARCH), elf, port,
        {QStringLiteral("break Reached"), QStringLiteral("python import time; t0 = time.monotonic()"),
         QStringLiteral("continue"), QStringLiteral("python print('continue took %.6f s' % (time.monotonic() - t0))")});
    const qsizetype at = out.indexOf(QStringLiteral("continue took "));
    if (!out.contains(QStringLiteral("Breakpoint 1, Reached")) || at < 0)
        return -1;
    return out.mid(at + 14).section(QLatin1Char(' '), 0, 0).toDouble() * 1000;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string path = TestTarget::SamplePath("farrun_cortexm_O0");
    TestElf elf;
    bool found = false;
    if (elf.Load(path) != 0 || TestTarget::Connect("SIM-CM4") != 0) {
        std::printf("farrun_cortexm_O0: cannot load or connect\n");
        return 1;
    }
    const uint32_t reached = elf.Symbol("Reached", &found) & ~1u;
    const QString qelf = QString::fromStdString(path);
    std::vector<double> ours, gdb;
    uint64_t insts = 0;
    for (int i = 0; found && i < kSamples; i++) {
        const double o = OursMs(elf, reached, &insts);
        const double g = GdbMs(qelf);
        if (o < 0 || g < 0) {
            std::printf("farrun_cortexm_O0: a run did not reach Reached (ours %.0f ms, gdb %.0f ms)\n", o, g);
            return 1;
        }
        ours.push_back(o);
        gdb.push_back(g);
    }
    VEXLOARM_Close();
    if (!found)
        return 1;
    const BenchSamples o(ours), g(gdb);
    std::printf("Run from reset to a breakpoint %.1f million instructions away, %d samples alternated\n",
                double(insts) / 1e6, kSamples);
    std::printf("  ours:        %s\n", o.Text(" ms").c_str());
    std::printf("  gdb + QEMU:  %s\n", g.Text(" ms").c_str());
    std::printf("  ratio ours / gdb + QEMU: %.2f (worst %.2f; goal at most 1: %s)\n", o.Median() / g.Median(),
                o.Max() / g.Median(), o.Median() <= g.Median() ? "met" : "missed");
    return 0;
}
