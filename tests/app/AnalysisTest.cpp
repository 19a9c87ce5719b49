// Execution analysis on the simulated target: code profile against known loop bounds, timeline frames, call graph against GCC.
#include "tests/app/EngineTarget.h"
#include "tests/app/GccReports.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include "core/CallGraph.h"
#include "core/CodeProfile.h"
#include "core/Core.h"
#include "core/Timeline.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

using TestSupport::SampleFirmware;

const char *const kSource = TAVIX_SOURCE_DIR "/samples/profile/profile.c";
constexpr U64 kOuter = 7, kInner = 3, kFactN = 5;

std::string FuncName(I32 func)
{
    const TL_FUNC *f = TL_GetFunc(func);
    if (!f)
        return "?";
    const char *name = ELF_GetSymName(ELF_GetSymHandleByIdx(ElfApi::GetProgramFile(), int(f->symIdx)));
    return name ? name : "?";
}

// A frame of the built timeline as the window sees it, with its function's name.
struct SEEN_FRAME {
    int depth;
    std::string func;
    U64 start, end;
};

// Feeds a trace (oldest first) and the PC the target halted at newest first,
// in chunks of the given size, as the timeline window does; the frames of
// every row, shallowest first.
std::vector<SEEN_FRAME> BuildTimeline(const std::vector<U32> &oldestFirst, U32 haltPC, size_t chunk)
{
    std::vector<U32> pcs(oldestFirst.rbegin(), oldestFirst.rend());
    pcs.insert(pcs.begin(), haltPC);
    std::vector<SEEN_FRAME> frames;
    EXPECT_EQ(0, TL_Init(ElfApi::GetProgramFile()));
    for (size_t i = 0; i < pcs.size(); i += chunk)
        EXPECT_EQ(0, TL_AddData(U32(std::min(chunk, pcs.size() - i)), pcs.data() + i));
    EXPECT_EQ(pcs.size(), TL_GetNewestCount());
    for (U32 row = TL_GetFirstRow(); row <= TL_GetLastRow(); ++row)
        for (U32 i = 0; i < TL_GetRowCount(row); ++i) {
            TL_FRAME_INFO info {};
            EXPECT_EQ(0, TL_GetFrame(row - TL_GetFirstRow(), i, &info));
            EXPECT_LT(info.start, info.end) << "frames have a length";
            frames.push_back({info.depth, FuncName(info.func), info.start, info.end});
        }
    return frames;
}

// Frames per relative row and function name.
std::map<int, std::map<std::string, int>> CountPerRow(const std::vector<SEEN_FRAME> &frames)
{
    std::map<int, std::map<std::string, int>> rows;
    for (const SEEN_FRAME &f : frames)
        ++rows[f.depth][f.func];
    return rows;
}

// Every frame below the shallowest row lies within a frame of the row above it.
void ExpectNested(const std::vector<SEEN_FRAME> &frames)
{
    for (const SEEN_FRAME &f : frames) {
        if (f.depth == 0)
            continue;
        const bool inside = std::any_of(frames.begin(), frames.end(), [&](const SEEN_FRAME &p) {
            return p.depth == f.depth - 1 && p.start <= f.start && f.end <= p.end;
        });
        EXPECT_TRUE(inside) << f.func << " at row " << f.depth << " [" << f.start << ", " << f.end << ")";
    }
}

class EngineAnalysis : public testing::TestWithParam<SampleFirmware> {
protected:
    U32 Func(const char *name, U32 *size = nullptr) { return DeviceTest::CodeAddr(t.Elf(), name, GetParam().arm, size); }
    // One pass of the main loop traced, with the handler entered once as an
    // interrupt at the first inner call: the traced PCs, oldest first.
    std::vector<U32> TraceOnePass()
    {
        const U32 callAddr = t.LineAddr("profile.c", CEngineTarget::MarkedLine(kSource, "call"));
        const U32 passAddr = t.LineAddr("profile.c", CEngineTarget::MarkedLine(kSource, "pass"));
        t.RunTo(passAddr);
        t.Dev().SetTraceSource(TRACE_SOURCE_ETB);
        EXPECT_EQ(0, t.Dev().ScheduleEnableSimpleInstTrace());
        EXPECT_TRUE(DeviceTest::PumpUntil([&] { return t.Dev().IsSimpleTraceStarted(); }));
        t.RunTo(callAddr);
        // The interrupt: the return address is where the main loop stands, the PC the handler's entry.
        const U32 lr = U32(t.Dev().MapRegIndex(Core::StaticCoreInfo().LRIndex));
        EXPECT_EQ(0, t.Dev().ScheduleWriteReg(lr, callAddr | (GetParam().arm ? 1u : 0u)));
        EXPECT_EQ(0, t.Dev().ScheduleWriteReg(U32(t.Dev().GetPCProbeIndex()), Func("TickHandler")));
        EXPECT_GT(t.Dev().WaitForJob(JT_WRITE_REG, true, 10000), 0);
        t.RunTo(passAddr);
        std::vector<U32> pcs;
        for (;;) {
            t.Rec().Clear();
            EXPECT_EQ(0, t.Dev().ScheduleReadSimpleInstTrace());
            EXPECT_TRUE(DeviceTest::WaitForLine(t.Rec(), "OnDeviceReadInstTrace"));
            pcs.insert(pcs.end(), t.Rec().lastTracePCs.begin(), t.Rec().lastTracePCs.end());
            if (t.Rec().lastTracePCs.size() < 100000)
                break;
        }
        return pcs;
    }

    CEngineTarget t;
};

// Every instruction of the inner function runs OUTER * INNER times, the
// recursion's entry FACT_N times, the handler once; line and range answers
// equal brute-force counts over the same trace.
TEST_P(EngineAnalysis, ProfileCountsFollowTheLoopBounds)
{
    ENGINE_START_OR_SKIP(t, GetParam());
    const std::vector<U32> pcs = TraceOnePass();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(pcs.empty());
    CodeProfile::Init();
    CodeProfile::AddTracePCs(U32(pcs.size()), pcs.data());
    EXPECT_EQ(pcs.size(), CodeProfile::TotalInstCount);
    std::map<U32, U64> brute;
    for (U32 pc : pcs)
        ++brute[pc];

    // Every executed instruction of the inner function ran once per inner call
    // (its range also holds padding and literals, which never run).
    U32 size = 0;
    const U32 inner = Func("Inner", &size);
    U64 innerInsts = 0;
    for (U32 a = inner; a < inner + size; a += Core::InstAlign())
        if (brute.count(a)) {
            EXPECT_EQ(kOuter * kInner, CodeProfile::GetInstExecCount(a)) << std::hex << a;
            ++innerInsts;
        }
    EXPECT_GT(innerInsts, 2u);
    EXPECT_EQ(kOuter * kInner * innerInsts, CodeProfile::GetExecCount(inner, inner + size));
    EXPECT_EQ(innerInsts, CodeProfile::GetExecutedInstCount(CAddrRange(inner, size)));
    EXPECT_EQ(kFactN, CodeProfile::GetInstExecCount(Func("Fact")));
    const U32 tick = Func("TickHandler", &size);
    EXPECT_EQ(1u, CodeProfile::GetInstExecCount(tick));

    // Executed lines of main and the executed instructions of every function, brute force.
    U32 mainSize = 0;
    const U32 mainStart = Func("main", &mainSize);
    std::set<std::pair<U32, I32>> lines;
    U64 executed = 0;
    for (const auto &[pc, n] : brute) {
        if (pc < mainStart || pc >= mainStart + mainSize)
            continue;
        ++executed;
        const CSrcLoc loc = ElfApi::GetExactSrcLocAtAddr(pc);
        if (loc.IsValid())
            lines.insert({loc.File, loc.Line});
    }
    const QAddrRanges mainRange {CAddrRange(mainStart, mainSize)};
    EXPECT_EQ(lines.size(), CodeProfile::GetExecutedLineCountOfRanges(mainRange));
    EXPECT_EQ(executed, CodeProfile::GetExecutedInstCountOfRanges(mainRange));
    CodeProfile::Reset();
}

// Fed newest first in chunks, the trace becomes: main at the shallowest
// row; below it the inner function once per call, the handler once (marked
// as entered without a call), and the function-pointer call into the
// recursion, which goes one row deeper per level down to its known depth.
TEST_P(EngineAnalysis, TimelineShowsCallsRecursionAndTheInterrupt)
{
    ENGINE_START_OR_SKIP(t, GetParam());
    const std::vector<U32> pcs = TraceOnePass();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<SEEN_FRAME> frames = BuildTimeline(pcs, U32(t.Dev().GetPC()), 997);
    auto rows = CountPerRow(frames);
    EXPECT_EQ((std::map<std::string, int>{{"main", 1}}), rows[0]);
    EXPECT_EQ((std::map<std::string, int>{{"Inner", int(kOuter * kInner)}, {"TickHandler", 1}, {"Fact", 1}}), rows[1]);
    for (int depth = 2; depth <= int(kFactN); ++depth)
        EXPECT_EQ((std::map<std::string, int>{{"Fact", 1}}), rows[depth]) << "recursion level " << depth;
    EXPECT_EQ(kFactN, TL_GetLastRow() - TL_GetFirstRow()) << "nothing below the deepest level";
    ExpectNested(frames);
    for (I32 f = 0; f < I32(TL_GetNumFuncs()); ++f)
        EXPECT_EQ(FuncName(f) == "TickHandler", TL_GetFunc(f)->flag == 1) << FuncName(f);

    // The child statistics of main cover its callees' frames.
    TL_FRAME_INFO mainFrame {};
    ASSERT_EQ(0, TL_GetFrame(0, 0, &mainFrame));
    U64 count = 0, sum = 0;
    ASSERT_EQ(0, TL_GetChildStats(&mainFrame, &count, &sum));
    EXPECT_EQ(U64(kOuter * kInner + 2), count) << "the inner calls, the handler and the recursion";
    EXPECT_LT(sum, mainFrame.end - mainFrame.start);
    // Each level of the recursion has the next one as its only child.
    for (int depth = 1; depth < int(kFactN); ++depth) {
        const auto fact = std::find_if(frames.begin(), frames.end(),
                                       [&](const SEEN_FRAME &f) { return f.depth == depth && f.func == "Fact"; });
        ASSERT_NE(frames.end(), fact);
        const TL_FRAME_INFO info {depth, -1, fact->start, fact->end};
        ASSERT_EQ(0, TL_GetChildStats(&info, &count, &sum)) << depth;
        EXPECT_EQ(1u, count) << depth;
        EXPECT_LT(sum, fact->end - fact->start) << depth;
    }
    TL_Reset();
}

TEST_P(EngineAnalysis, CallGraphAndStackUsageMatchGcc)
{
    ENGINE_START_OR_SKIP(t, GetParam());
    const GccGraph gcc = ReadGccReports(t.ElfPath());
    ASSERT_FALSE(gcc.own.empty());
    ELF_FILE *file = ElfApi::GetProgramFile();
    const CG_CALLBACKS callbacks = CG_CoreCallbacks();
    ASSERT_EQ(0, CG_Build(file, &callbacks));
    ASSERT_GT(CG_GetEdgeCount(), 0u);
    auto nodeOf = [&](const std::string &name) {
        for (U32 i = 0; i < CG_GetNodeCount(); ++i)
            if (const char *n = ELF_GetSymName(ELF_GetSymHandleByIdx(file, int(CG_GetNode(i)->symIdx))); n && name == n)
                return I32(i);
        return I32(-1);
    };
    auto nameOf = [&](U32 sym) -> std::string {
        if (sym == CG_FUNC_POINTER)
            return "__indirect_call";
        const char *n = ELF_GetSymName(ELF_GetSymHandleByIdx(file, int(sym)));
        return n ? n : "?";
    };
    for (const auto &[func, own] : gcc.own) {
        SCOPED_TRACE(func);
        const I32 n = nodeOf(func);
        ASSERT_GE(n, 0);
        const CG_NODE &node = *CG_GetNode(U32(n));
        EXPECT_EQ(own, node.localStack);
        std::set<std::string> callees;
        for (U32 c : node.callees)
            callees.insert(nameOf(c));
        const auto it = gcc.calls.find(func);
        EXPECT_EQ(it == gcc.calls.end() ? std::set<std::string>() : it->second, callees);

        std::set<std::string> path;
        bool recursion = false, indirect = false;
        const int worst = GccWorstCase(gcc, func, &path, &recursion, &indirect);
        ASSERT_EQ(0, CG_ComputeStackUsage(U32(n)));
        EXPECT_EQ(-1, CG_ComputeStackUsage(U32(n))) << "the same root twice does nothing";
        EXPECT_EQ(worst, CG_GetTotalStack(U32(n)));
        EXPECT_EQ(recursion, (CG_GetNode(U32(n))->flags & CG_FLAG_RECURSION) != 0);
        EXPECT_EQ(indirect, (CG_GetNode(U32(n))->flags & CG_FLAG_UNKNOWN_CALLEE) != 0);
    }
    // main's deepest stack runs through the inner function; the pointer call is never on the path.
    const I32 mainNode = nodeOf("main"), innerNode = nodeOf("Inner"), factNode = nodeOf("Fact");
    (void)CG_ComputeStackUsage(U32(mainNode));   // computed above when main came last
    U32 path[CG_MAX_PATH] = {};
    ASSERT_EQ(2, CG_GetMaxStackPath(U32(mainNode), path));
    EXPECT_EQ(U32(innerNode), path[1]);
    U32 steps = 0;
    U32 callPath[8] = {};
    EXPECT_EQ(2, CG_FindCallPath(U32(mainNode), U32(innerNode), 0, &steps, 8, callPath));
    EXPECT_EQ(U32(mainNode), callPath[0]);
    EXPECT_EQ(U32(innerNode), callPath[1]);
    steps = 0;
    EXPECT_EQ(0, CG_FindCallPath(U32(mainNode), U32(factNode), 0, &steps, 8, callPath)) << "only through a pointer";
    EXPECT_EQ(0, CG_GetNode(U32(factNode))->root) << "its own recursive call names it as a callee";
    CG_Free();
}

// One pass of the call-stack firmware's main loop, traced from the leaf at
// the bottom of the recursion to the same place one pass later: the pass
// climbs out of the recursion to main and goes down again, so every level
// shows twice and main once, whatever the size of the chunks fed.
class EngineTimelineRecursion : public testing::TestWithParam<SampleFirmware> {
protected:
    CEngineTarget t;
};

TEST_P(EngineTimelineRecursion, EveryLevelOfTheRecursionIsAFrame)
{
    constexpr int kDepth = 4;   // g_depth of the firmware: levels 4 down to 0
    ENGINE_START_OR_SKIP(t, GetParam());
    const U32 leaf = t.LineAddr("callstack.c", CEngineTarget::MarkedLine(TAVIX_SOURCE_DIR "/samples/callstack/callstack.c", "leaf"));
    t.RunTo(leaf);
    ASSERT_FALSE(HasFatalFailure());
    t.Dev().SetTraceSource(TRACE_SOURCE_ETB);
    ASSERT_EQ(0, t.Dev().ScheduleEnableSimpleInstTrace());
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return t.Dev().IsSimpleTraceStarted(); }));
    t.RunTo(leaf);
    ASSERT_FALSE(HasFatalFailure());
    t.Rec().Clear();
    ASSERT_EQ(0, t.Dev().ScheduleReadSimpleInstTrace());
    ASSERT_TRUE(DeviceTest::WaitForLine(t.Rec(), "OnDeviceReadInstTrace"));
    const std::vector<U32> pcs = t.Rec().lastTracePCs;
    ASSERT_GT(pcs.size(), 20u);
    ASSERT_LT(pcs.size(), 100000u) << "one pass fits in one read";

    std::map<int, std::map<std::string, int>> expected {{0, {{"main", 1}}}, {1, {{"Apply", 2}}}};
    for (int level = 0; level <= kDepth; ++level)
        expected[2 + level] = {{"Recurse", 2}};
    expected[2 + kDepth + 1] = {{"Leaf", 2}};
    std::vector<SEEN_FRAME> whole;
    for (size_t chunk : {pcs.size() + 1, size_t(997), size_t(5), size_t(1)}) {
        SCOPED_TRACE(chunk);
        const std::vector<SEEN_FRAME> frames = BuildTimeline(pcs, U32(t.Dev().GetPC()), chunk);
        EXPECT_EQ(expected, CountPerRow(frames));
        ExpectNested(frames);
        // At the halt (feed index 0) the frames at that position read as the call stack there.
        TL_FRAME at[255] {};
        ASSERT_EQ(kDepth + 3, TL_GetFramesAt(0, at));
        std::vector<std::string> stack;
        for (U32 row = TL_GetFirstRow(); row <= TL_GetLastRow(); ++row)
            stack.push_back(FuncName(at[row].func));
        std::vector<std::string> want {"main", "Apply"};
        want.insert(want.end(), kDepth + 1, "Recurse");
        want.push_back("Leaf");
        EXPECT_EQ(want, stack);
        if (whole.empty()) {
            whole = frames;
        } else {
            // Chunks continue one another: the same frames at the same positions.
            ASSERT_EQ(whole.size(), frames.size());
            for (size_t i = 0; i < frames.size(); ++i)
                EXPECT_TRUE(whole[i].depth == frames[i].depth && whole[i].func == frames[i].func &&
                            whole[i].start == frames[i].start && whole[i].end == frames[i].end)
                    << i << ": " << frames[i].func << " at row " << frames[i].depth;
        }
    }
    TL_Reset();
}

INSTANTIATE_TEST_SUITE_P(CallStack, EngineTimelineRecursion, ::testing::ValuesIn(TestSupport::kCallStackFirmware),
                         [](const auto &info) { return std::string(info.param.file); });

INSTANTIATE_TEST_SUITE_P(Profile, EngineAnalysis, ::testing::ValuesIn(TestSupport::kProfileFirmware),
                         [](const auto &info) { return std::string(info.param.arm ? "CortexM" : "Rv32"); });

} // namespace
