// Tests of the simulated probe's simple instruction trace and its per-instruction statistics.
#include "SampleTargetTest.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestTarget::Pc;
using TestTarget::WaitHalted;

// Drains the whole trace.
std::vector<uint32_t> ReadAll()
{
    std::vector<uint32_t> all;
    std::vector<uint32_t> chunk(100000);
    for (;;) {
        const int n = VEXLO_STRACE_Read(chunk.data(), uint32_t(chunk.size()));
        EXPECT_GE(n, 0);
        if (n <= 0)
            break;
        all.insert(all.end(), chunk.begin(), chunk.begin() + n);
    }
    return all;
}

class VexloTrace : public CSampleTargetTest {
protected:
    void RunTo(uint32_t addr) { ASSERT_EQ(0, TestTarget::RunToBreakpoint(addr, GetParam().arm)) << std::hex << addr; }
    // The PCs that single steps from the current PC visit until the PC is
    // `until` (that one not included).
    std::vector<uint32_t> StepTo(uint32_t until, size_t max = 100000)
    {
        std::vector<uint32_t> pcs;
        for (uint32_t pc = Pc(GetParam().arm); pc != until && pcs.size() < max; pc = Pc(GetParam().arm)) {
            pcs.push_back(pc);
            EXPECT_EQ(0, VEXLOARM_Step());
        }
        return pcs;
    }

};

// The trace of a run is the sequence of PCs that single steps through the
// same code visit, one entry per instruction, oldest first: Thumb IT blocks
// with failing conditions, loops over several emulation slices, calls and
// returns.
TEST_P(VexloTrace, RunTraceEqualsSingleSteps)
{
    const uint32_t main = CodeSym("main"), loop = CodeSym("CountLoop"), loopEnd = CodeSym("CountLoopEnd");
    RunTo(main);
    ASSERT_EQ(0, VEXLOARM_WriteU32(m_elf.Symbol("g_iterations"), 52000));
    ASSERT_EQ(0, VEXLO_STRACE_Config("PortWidth=4"));
    ASSERT_EQ(0, VEXLO_STRACE_Start());
    const uint64_t before = VEXLO_SIM_GetCycleCount();
    RunTo(loopEnd);
    const std::vector<uint32_t> traced = ReadAll();
    EXPECT_EQ(VEXLO_SIM_GetCycleCount() - before, traced.size()) << "one entry per instruction executed";
    ASSERT_FALSE(traced.empty());
    EXPECT_EQ(main, traced.front());
    EXPECT_EQ(0, VEXLO_STRACE_Read(std::vector<uint32_t>(10).data(), 10)) << "drained";

    ASSERT_EQ(0, VEXLO_STRACE_Stop(VEXLO_STRACE_STOP_PINS));
    ASSERT_EQ(0, VEXLOARM_Reset());
    RunTo(main);
    ASSERT_EQ(0, VEXLOARM_WriteU32(m_elf.Symbol("g_iterations"), 52000));
    const std::vector<uint32_t> stepped = StepTo(loopEnd, traced.size() + 1);
    ASSERT_EQ(stepped.size(), traced.size());
    for (size_t i = 0; i < traced.size(); i++)
        ASSERT_EQ(stepped[i], traced[i]) << "entry " << i;
    EXPECT_GT(std::count(traced.begin(), traced.end(), loop), 0);
}

// Steps are traced as they happen; a trace stopped keeps its data until
// read, a start discards it, and nothing is recorded while stopped.
TEST_P(VexloTrace, StepsStopAndRestart)
{
    RunTo(CodeSym("main"));
    ASSERT_EQ(0, VEXLO_STRACE_Start());
    const std::vector<uint32_t> stepped = StepTo(CodeSym("CountLoop"));
    ASSERT_EQ(0, VEXLO_STRACE_Stop(VEXLO_STRACE_STOP_PINS));
    ASSERT_EQ(0, VEXLOARM_Step());   // not recorded
    EXPECT_EQ(stepped, ReadAll());

    ASSERT_EQ(0, VEXLOARM_Step());
    ASSERT_EQ(0, VEXLO_STRACE_Start());
    ASSERT_EQ(0, VEXLO_STRACE_Start()) << "a restart discards";
    const uint32_t pc = Pc(GetParam().arm);
    ASSERT_EQ(0, VEXLOARM_Step());
    EXPECT_EQ(std::vector<uint32_t>{pc}, ReadAll());
}

// Over many passes of the main loop, the statistics count each
// instruction's fetches and the failures of its condition, and agree with
// the PCs of the trace.
TEST_P(VexloTrace, StatisticsCountFetchesAndNotTaken)
{
    const bool arm = GetParam().arm;
    const uint32_t loop = CodeSym("CountLoop"), loopEnd = CodeSym("CountLoopEnd"), it = arm ? CodeSym("ItSteps") : 0;
    const uint32_t kIterations = 5, kPasses = 40;
    RunTo(CodeSym("main"));    // past the start-up code, which sets g_iterations
    ASSERT_EQ(0, VEXLOARM_WriteU32(m_elf.Symbol("g_iterations"), kIterations));
    RunTo(loop);
    ASSERT_EQ(0, VEXLO_STRACE_Start());
    const uint64_t before = VEXLO_SIM_GetCycleCount();
    for (uint32_t i = 0; i < kPasses; i++)
        RunTo(loop);

    const uint32_t start = arm ? it : loop, end = loopEnd + 4;
    const uint32_t n = (end - start) / 2;
    std::vector<uint64_t> stats(2 * n + 2, 0xEEEE);
    ASSERT_EQ(int(2 * n + 2), VEXLO_STRACE_GetInstStats(stats.data(), start, 2 * n + 2, 8, VEXLO_STAT_ALL));
    EXPECT_EQ(VEXLO_SIM_GetCycleCount() - before, stats[n]) << "total fetch count";

    std::map<uint32_t, uint64_t> histogram;
    for (uint32_t pc : ReadAll())
        histogram[pc]++;
    uint64_t skipSum = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t a = start + 2 * i;
        EXPECT_EQ(histogram.count(a) ? histogram[a] : 0, stats[i]) << std::hex << a;
        skipSum += stats[n + 1 + i];
    }
    EXPECT_LE(skipSum, stats[2 * n + 1]) << "the total covers the whole program";

    struct Expect {
        uint32_t offset;    // from the symbol
        uint32_t base;
        uint64_t fetches, notTaken;
    };
    // Per pass: ItSteps fails four IT conditions (movne, moveq r3, the
    // moveq after cmpeq changed the flags, the last moveq) and branches
    // over one instruction; CountLoop's ite alternates and its bne is not
    // taken once.
    const uint64_t odd = (kIterations + 1) / 2, even = kIterations / 2;
    std::vector<Expect> expects;
    if (arm) {
        expects = {
            {0x08, it, kPasses, 0}, {0x0A, it, kPasses, kPasses}, {0x10, it, kPasses, 0}, {0x12, it, kPasses, 0},
            {0x16, it, kPasses, kPasses}, {0x1C, it, kPasses, 0}, {0x1E, it, kPasses, 0}, {0x20, it, kPasses, 0},
            {0x22, it, kPasses, kPasses}, {0x28, it, kPasses, 0}, {0x2A, it, 0, 0}, {0x30, it, kPasses, kPasses},
            {0x0A, loop, kPasses * kIterations, kPasses * even}, {0x0C, loop, kPasses * kIterations, kPasses * odd},
            {0x10, loop, kPasses * kIterations, kPasses}, {0x00, loop, kPasses, 0},
        };
    } else {
        expects = {{0x02, loop, kPasses * kIterations, 0}, {0x0A, loop, kPasses * kIterations, kPasses}};
    }
    for (const Expect &e : expects) {
        const uint32_t i = (e.base + e.offset - start) / 2;
        SCOPED_TRACE(testing::Message() << std::hex << e.base + e.offset);
        EXPECT_EQ(e.fetches, stats[i]);
        EXPECT_EQ(e.notTaken, stats[n + 1 + i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, VexloTrace, ::testing::ValuesIn(TestSupport::kStepsFirmware),
                         [](const auto &info) { return std::string(info.param.file); });

class VexloTraceCalls : public ::testing::Test {
protected:
    void TearDown() override { VEXLOARM_Close(); }
};

// A trace that overflows keeps the newest instructions, behind a marker.
TEST_F(VexloTraceCalls, OverflowKeepsTheNewestBehindAMarker)
{
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM4"));
    // loop: adds r3,#1; b loop (one block per pass)
    const uint16_t loop[] = {0x3301, 0xE7FD};
    const uint32_t code = 0x20000100;
    ASSERT_EQ(4, VEXLOARM_WriteMem(code, sizeof loop, loop));
    ASSERT_EQ(0, VEXLO_PRIV_WriteReg(VEXLO_ARM_PC, code));
    ASSERT_EQ(0, VEXLO_STRACE_Start());
    VEXLOARM_GoEx(0, 0);
    // More blocks than the trace holds (2^21).
    while (VEXLO_SIM_GetCycleCount() < 3 * 2 * (1u << 21))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(0, VEXLOARM_Halt());
    const uint32_t pc = Pc(true);
    const std::vector<uint32_t> pcs = ReadAll();
    ASSERT_GT(pcs.size(), 2u);
    EXPECT_EQ(VEXLO_STRACE_MARKER_LOST, pcs.front());
    EXPECT_GE(pcs.size() - 1, size_t(1) << 21);
    EXPECT_LE(pcs.size() - 1, size_t(2) << 21);
    for (size_t i = 2; i < pcs.size(); i++)
        ASSERT_EQ(pcs[i - 1] == code ? code + 2 : code, pcs[i]) << i;
    EXPECT_EQ(pc == code ? code + 2 : code, pcs.back()) << "the newest instruction";
}

TEST_F(VexloTraceCalls, RefusedCalls)
{
    uint32_t pcs[4];
    uint64_t stats[4];
    EXPECT_EQ(-1, VEXLO_STRACE_Start()) << "not connected";
    EXPECT_EQ(-1, VEXLO_STRACE_Read(pcs, 4));
    ASSERT_EQ(0, TestTarget::Connect("SIM-RV32"));
    EXPECT_EQ(-1, VEXLO_STRACE_Read(pcs, 4)) << "never started";
    EXPECT_EQ(-1, VEXLO_STRACE_GetInstStats(stats, 0x08000000, 4, 8, VEXLO_STAT_ALL));
    ASSERT_EQ(0, VEXLO_STRACE_Start());
    struct Case { const char *name; int rc; };
    const Case kConfigs[] = {
        {"PortWidth=1", 0}, {"PortWidth=2", 0}, {"PortWidth=4", 0}, {"PortWidth=3", -1},
        {"PortWidth=", -1}, {"PortWidth 4", -1}, {"Width=4", -1}, {"PortWidth=4, PortWidth=1", -1},
    };
    for (const Case &c : kConfigs)
        EXPECT_EQ(c.rc, VEXLO_STRACE_Config(c.name)) << c.name;
    EXPECT_EQ(-1, VEXLO_STRACE_Config(nullptr));
    EXPECT_EQ(-1, VEXLO_STRACE_Read(nullptr, 4));
    EXPECT_EQ(-1, VEXLO_STRACE_Read(pcs, 0));
    EXPECT_EQ(0, VEXLO_STRACE_Read(pcs, 4)) << "nothing ran";
    EXPECT_EQ(-1, VEXLO_STRACE_GetInstStats(stats, 0x08000000, 4, 4, VEXLO_STAT_ALL)) << "items are 8 bytes";
    EXPECT_EQ(-1, VEXLO_STRACE_GetInstStats(stats, 0x08000000, 1, 8, VEXLO_STAT_ALL));
    EXPECT_EQ(-1, VEXLO_STRACE_GetInstStats(stats, 0x08000000, 4, 8, 0x100));
    EXPECT_EQ(4, VEXLO_STRACE_GetInstStats(stats, 0x08000000, 4, 8, VEXLO_STAT_ALL));
    EXPECT_EQ(-1, VEXLO_STRACE_Stop(7));
    uint32_t caps = 0;
    ASSERT_EQ(0, VEXLOARM_RAWTRACE_Control(VEXLO_RAWTRACE_CMD_GET_CAPS, &caps));
    EXPECT_NE(0u, caps & VEXLO_RAWTRACE_CAP_STREAMING);
    EXPECT_EQ(-1, VEXLOARM_RAWTRACE_Control(3, &caps));
}

} // namespace
