// Instruction and source-level stepping on the simulated targets running the demo firmware.
#include "core/Core.h"
#include "device/Stepping_p.h"
#include "platform/vexlo/VexloRegs.h"
#include "tests/device/SteppingTestUtil.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// The stepper owns its 8 KB step context: a copy would free it twice.
static_assert(!std::is_copy_constructible_v<CStepping> && !std::is_copy_assignable_v<CStepping>);

using TestSupport::kCortexM_O0;
using TestSupport::kCortexM_O2;
using TestSupport::kRv32_O0;
using TestSupport::kRv32_O2;

QString Hex(U64 v) { return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0')); }

class Stepping : public ::testing::TestWithParam<StepFirmware> {
protected:
    void SetUp() override
    {
        const std::string why = t.Start(GetParam());
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        ASSERT_FALSE(HasFatalFailure());
    }

    // The events of a step that ended at the PC: notice, done, stepped
    // (with resume events between when it ran to a hidden breakpoint).
    void ExpectStepEvents(const char *done)
    {
        const QString pc = Hex(t.PC());
        const QStringList &l = t.Rec().lines;
        ASSERT_GE(l.size(), 3) << l.join('\n').toStdString();
        EXPECT_EQ("OnDeviceAboutToStep", l.first());
        EXPECT_EQ(QStringLiteral("%1 pc=%2").arg(done, pc), l[l.size() - 2]);
        EXPECT_EQ("OnDeviceStepped pc=" + pc, l.last());
        EXPECT_FALSE(t.Dev().IsSourceStepInProgress());
        EXPECT_EQ(-1, t.Dev().GetHiddenBPAddr());
        EXPECT_TRUE(t.Dev().IsHalted());
    }

    CSteppingTarget t;
};

using SteppingAll = Stepping;
using SteppingO0 = Stepping;

TEST_P(SteppingAll, InstructionStepMovesPastOneInstruction)
{
    t.RunToLine(60);
    for (int i = 0; i < 12; i++) {
        const U64 before = t.PC();
        CORE_INST_INFO info{};
        ASSERT_EQ(0, Core::GetCachedInstr(&info, before)) << std::hex << before;
        const U64 after = t.Step(JT_STEP_INST);
        ExpectStepEvents("OnDeviceStepInstDone");
        if (!(info.Flags & (CORE_INST_BRANCH | CORE_INST_ENDS_RANGE))) {
            EXPECT_EQ(before + info.Length, after) << "instruction at 0x" << std::hex << before;
        }
    }
}

// At -O2 the callees are inlined into main and lines interleave: each step
// over still ends on another line without leaving main.
TEST_P(SteppingAll, StepOverLeavesTheLineAndStaysInMain)
{
    t.RunToLine(60);
    for (int i = 0; i < 16; i++) {
        const I64 line = t.Line();
        const U64 pc = t.PC();
        t.Step(JT_STEP_OVER);
        ExpectStepEvents("OnDeviceStepOverDone");
        EXPECT_EQ("main", t.Func());
        EXPECT_TRUE(t.Line() != line || t.PC() == pc) << "step " << i << " stayed on line " << line;
    }
}

// The windows read registers on the GUI thread while the device thread
// steps: a step over a call may resume the target between the reader's
// halted check and its read. That read fails, but it is no fault to warn of.
TEST_P(SteppingO0, RegisterReadsDuringStepsOverCallsLogNoWarning)
{
    const TestSupport::CLogFileCapture log;
    ASSERT_TRUE(log.IsOpen());
    t.RunToLine(60);
    ELF_SYM_LOC sp {};
    sp.kind = SYM_LOC_REG;
    sp.reg = GetParam().arm ? 13 : 2;   // the stack pointer's DWARF number
    std::atomic<bool> stop {false};
    std::atomic<int> reads {0};
    const auto read = [&] {
        while (!stop.load()) {
            U8 out[4] {};
            (void)t.Dev().ReadLocDirect(sp, 4, out);
            reads.fetch_add(1);
        }
    };
    std::thread readers[] = {std::thread(read), std::thread(read)};
    for (int i = 0; i < 120; i++)
        t.Step(JT_STEP_OVER);
    stop = true;
    for (std::thread &r : readers)
        r.join();
    const QStringList lines = log.Lines();
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(lines.filter(QStringLiteral("Resuming target")).size(), 20) << "the steps ran over calls";
    const QStringList warnings = lines.filter(QStringLiteral("[W] "));
    EXPECT_EQ(QStringList(), warnings.mid(0, 3)) << warnings.size() << " warnings";
}

// One walk through the demo at -O0: into MoveSensor, Distance2 and Square,
// over their lines and calls, out of Square back to Distance2.
struct WalkStep {
    int job;
    bool withReturnAddr;  // step out: the unwinder has found the return address
    const char *func;
    I64 line;
};

TEST_P(SteppingO0, WalkIntoOverAndOutOfTheCallees)
{
    const WalkStep walk[] = {
        {JT_STEP_OVER, false, "main", 61},
        {JT_STEP_OVER, false, "main", 62},
        {JT_STEP_OVER, false, "main", 63},        // MoveSensor runs to the next line's hidden breakpoint
        {JT_STEP_INTO, false, "Distance2", 37},   // stops on the function's first line
        {JT_STEP_OVER, false, "Distance2", 38},
        {JT_STEP_INTO, false, "Square", 32},
        {JT_STEP_OVER, false, "Square", 33},
        {JT_STEP_OUT, true, "Distance2", 38},     // to the return address, mid-line
        {JT_STEP_OVER, false, "Distance2", 39},   // the second Square call: halt still on 38, the step goes on
        {JT_STEP_OVER, false, "main", 64},        // returns into the middle of line 63, steps on to the next line as gdb's next
        {JT_STEP_OVER, false, "main", 65},
        {JT_STEP_OVER, false, "main", 67},        // index is 1: line 66 is skipped
        {JT_STEP_OVER, false, "main", 68},
        {JT_STEP_OVER, false, "main", 59},        // Average runs to its return address, the loop branch
        {JT_STEP_OVER, false, "main", 60},
        {JT_STEP_OVER, false, "main", 61},
        {JT_STEP_OVER, false, "main", 62},
        {JT_STEP_INTO, false, "MoveSensor", 50},
        {JT_STEP_OVER, false, "MoveSensor", 51},
        {JT_STEP_OUT, false, "main", 63},         // return address unknown: single steps to the return (the call ends line 62), as gdb's finish
    };
    t.RunToLine(60);
    for (const WalkStep &w : walk) {
        const U64 startSP = t.SP();
        // Out of the leaf functions here, the link register holds where they return.
        const U64 expectedPC = w.job == JT_STEP_OUT ? t.LinkRegister() : 0;
        if (w.withReturnAddr) {
            ASSERT_EQ(0, t.Dev().SetReturnAddress(expectedPC, t.PC()));
        }
        t.Step(w.job);
        SCOPED_TRACE(testing::Message() << "job " << w.job << " to " << w.func << ":" << w.line);
        ExpectStepEvents(w.job == JT_STEP_INTO ? "OnDeviceStepIntoDone"
                         : w.job == JT_STEP_OVER ? "OnDeviceStepOverDone" : "OnDeviceStepOutDone");
        EXPECT_EQ(w.func, t.Func());
        EXPECT_EQ(w.line, t.Line());
        if (w.job == JT_STEP_OUT) {
            EXPECT_EQ(expectedPC, t.PC());
            EXPECT_GT(t.SP(), startSP);
        }
    }
}

// A return address the unwinder stored at one stop belongs to that stop: a
// step out of the next one, taken before its own unwind reports, returns to
// its caller, not to the address left from before.
TEST_P(SteppingO0, StepOutIgnoresAReturnAddressOfTheStopBefore)
{
    t.RunToLine(62);
    const U64 stale = t.Prog().FirstAddr("demo.c", 60);
    ASSERT_NE(0u, stale);
    ASSERT_EQ(0, t.Dev().SetReturnAddress(stale, t.PC()));
    t.RunToLine(51);
    const U64 back = t.LinkRegister();
    t.Step(JT_STEP_OUT);
    ExpectStepEvents("OnDeviceStepOutDone");
    EXPECT_EQ(back, t.PC());
    EXPECT_EQ("main", t.Func());
    EXPECT_EQ(63, t.Line());   // the call ends line 62
}

TEST_P(SteppingO0, StepOverEndsAtAUserBreakpointInTheCallee)
{
    t.RunToLine(63);
    const U32 square = t.Prog().FuncNamed("Square")->start;
    t.SetBreakpoint(square);
    t.Rec().Clear();
    ASSERT_EQ(0, t.Dev().ScheduleStepOver());
    ASSERT_TRUE(DeviceTest::WaitForLine(t.Rec(), "OnDeviceHaltDone"));
    EXPECT_EQ(CRecordingListener::HaltDoneLine(square, HALT_REASON_BREAKPOINT), t.Rec().lines.last());
    EXPECT_EQ(square, t.PC());
    EXPECT_TRUE(t.Rec().Matching("OnDeviceStepOverDone").isEmpty());
    EXPECT_FALSE(t.Dev().IsSourceStepInProgress());
    EXPECT_EQ(-1, t.Dev().GetHiddenBPAddr());
    EXPECT_FALSE(t.Dev().GetBPInfo(U32(t.Prog().FirstAddr("demo.c", 64))).occupied);
    // The next step starts normally from the breakpoint.
    t.Step(JT_STEP_OVER);
    ExpectStepEvents("OnDeviceStepOverDone");
    EXPECT_EQ("Square", t.Func());
    EXPECT_EQ(33, t.Line());
}

TEST_P(SteppingO0, StepIsRefusedWhileTheTargetRuns)
{
    t.Rec().Clear();
    ASSERT_EQ(0, t.Dev().ScheduleContinue(GO_USER));
    ASSERT_TRUE(DeviceTest::WaitForLine(t.Rec(), "OnDeviceResumeDone"));
    // The refused job ends at once; its event is dropped as stale (the target is not halted).
    for (const int job : {JT_STEP_INST, JT_STEP_INTO, JT_STEP_OVER, JT_STEP_OUT}) {
        t.Rec().Clear();
        ASSERT_EQ(0, job == JT_STEP_INST   ? t.Dev().ScheduleStepInst()
                     : job == JT_STEP_INTO ? t.Dev().ScheduleStepInto()
                     : job == JT_STEP_OVER ? t.Dev().ScheduleStepOver() : t.Dev().ScheduleStepOut());
        ASSERT_GT(t.Dev().WaitForJob(job, true, 10000), 0);
        EXPECT_EQ(QStringList{"OnDeviceAboutToStep"}, t.Rec().lines);
        EXPECT_FALSE(t.Dev().IsSourceStepInProgress());
        EXPECT_TRUE(t.Dev().IsRunning());
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, SteppingAll, ::testing::Values(kCortexM_O0, kCortexM_O2, kRv32_O0, kRv32_O2),
                         [](const auto &info) { return std::string(info.param.file); });
INSTANTIATE_TEST_SUITE_P(Demo, SteppingO0, ::testing::Values(kCortexM_O0, kRv32_O0),
                         [](const auto &info) { return std::string(info.param.file); });

// Code written into RAM with a made-up line table: regions of [start, end)
// on one line of one function each.
class CRamProgramInfo : public IProgramInfo {
public:
    struct Region {
        U32 start, end;
        I64 line;
        U64 func;
    };
    explicit CRamProgramInfo(std::vector<Region> regions) : m_regions(std::move(regions)) {}
    bool GetSrcLocAtAddr(U32 addr, I64 *file, I64 *line) override
    {
        const Region *r = At(addr);
        if (!r)
            return false;
        *file = 1;
        *line = r->line;
        return true;
    }
    U64 GetFuncAtAddr(U32 addr, U32 *start, U32 *size) override
    {
        const Region *r = At(addr);
        if (!r)
            return 0;
        U32 lo = r->start, hi = r->end;
        for (const Region &o : m_regions) {
            if (o.func == r->func) {
                lo = std::min(lo, o.start);
                hi = std::max(hi, o.end);
            }
        }
        *start = lo;
        *size = hi - lo;
        return r->func;
    }
    bool HasLineInfoInRange(U32 start, U32 end) override
    {
        return std::any_of(m_regions.begin(), m_regions.end(),
                           [&](const Region &r) { return r.start < end && r.end > start; });
    }

private:
    const Region *At(U32 addr) const
    {
        for (const Region &r : m_regions) {
            if (addr >= r.start && addr < r.end)
                return &r;
        }
        return nullptr;
    }
    std::vector<Region> m_regions;
};

class SteppingRamCode : public Stepping {
protected:
    static constexpr U32 kRam = 0x20008000;
    static constexpr U32 kInstructions = 1100;

    // Fills the RAM with one instruction repeated, all on one line, and puts the PC at its start.
    void Load(const std::vector<U8> &inst, U32 count)
    {
        std::vector<U8> code;
        for (U32 i = 0; i < count; i++)
            code.insert(code.end(), inst.begin(), inst.end());
        Load(code, {{kRam, kRam + U32(code.size()), 1, 1}});
    }
    void Load(const std::vector<U8> &code, std::vector<CRamProgramInfo::Region> lines)
    {
        m_ram = std::make_unique<CRamProgramInfo>(std::move(lines));
        t.Dev().SetProgramInfo(m_ram.get());
        ASSERT_EQ(0, SteppingCore::SetImage(t.Elf(), kRam, code));  // the core plugin decodes the calls
        ASSERT_EQ(0, t.Dev().ScheduleWriteMem(kRam, U32(code.size()), code.data(), 0, AW_DEFAULT, 0));
        ASSERT_GT(t.Dev().WaitForJob(JT_WRITE_MEM, true, 10000), 0);
        ASSERT_EQ(0, t.Dev().ScheduleWriteReg(GetParam().arm ? U32(VEXLO_ARM_PC) : U32(VEXLO_RV_PC), kRam));
        ASSERT_GT(t.Dev().WaitForJob(JT_WRITE_REG, true, 10000), 0);
        ASSERT_EQ(kRam, t.PC());
    }
    std::vector<U8> Nop() const { return GetParam().arm ? std::vector<U8>{0x00, 0xBF} : std::vector<U8>{0x01, 0x00}; }
    std::vector<U8> BranchToSelf() const
    {
        return GetParam().arm ? std::vector<U8>{0xFE, 0xE7} : std::vector<U8>{0x01, 0xA0};
    }

    std::unique_ptr<CRamProgramInfo> m_ram;
    std::unique_ptr<CRamProgramInfo> m_inline;
};

TEST_P(SteppingRamCode, SourceStepsStopAfterAThousandInstructions)
{
    for (const int job : {JT_STEP_OVER, JT_STEP_INTO, JT_STEP_OUT}) {
        Load(Nop(), kInstructions);
        ASSERT_FALSE(HasFatalFailure());
        t.Step(job);
        EXPECT_EQ(kRam + 1000 * 2, t.PC()) << "job " << job;
    }
}

TEST_P(SteppingRamCode, BranchToSelfEndsTheStepAtItsStart)
{
    for (const int job : {JT_STEP_OVER, JT_STEP_INTO}) {
        Load(BranchToSelf(), 1);
        ASSERT_FALSE(HasFatalFailure());
        t.Step(job);
        ExpectStepEvents(job == JT_STEP_OVER ? "OnDeviceStepOverDone" : "OnDeviceStepIntoDone");
        EXPECT_EQ(kRam, t.PC());
    }
}

// Two calls on one line: the step over runs to the first return address,
// halts still on its line and goes on (a second resume to the next return
// address, a halt again on the line), then single-steps to the next line.
TEST_P(SteppingRamCode, StepOverGoesOnAfterHaltsOnItsStartLine)
{
    // +0 call sub, +4 call sub, +8 and +10 two-byte no-ops; sub at +0x40 returns.
    std::vector<U8> code(0x44, 0);
    const std::vector<U8> arm = {0x00, 0xF0, 0x1E, 0xF8, 0x00, 0xF0, 0x1C, 0xF8, 0x00, 0xBF, 0x00, 0xBF};
    const std::vector<U8> rv = {0xEF, 0x00, 0x00, 0x04, 0xEF, 0x00, 0xC0, 0x03, 0x01, 0x00, 0x01, 0x00};
    const std::vector<U8> &body = GetParam().arm ? arm : rv;
    std::copy(body.begin(), body.end(), code.begin());
    const std::vector<U8> ret = GetParam().arm ? std::vector<U8>{0x70, 0x47} : std::vector<U8>{0x82, 0x80};
    std::copy(ret.begin(), ret.end(), code.begin() + 0x40);
    Load(code, {{kRam, kRam + 10, 1, 1}, {kRam + 10, kRam + 0x40, 2, 1}, {kRam + 0x40, kRam + 0x44, 3, 2}});
    ASSERT_FALSE(HasFatalFailure());
    t.Step(JT_STEP_OVER);
    ExpectStepEvents("OnDeviceStepOverDone");
    EXPECT_EQ(kRam + 10, t.PC());
    EXPECT_EQ(2, t.Rec().Matching("OnDeviceResumeDone").size()) << t.Rec().lines.join('\n').toStdString();
}

// Function 2 inlined in function 1 at line 1: the regions of function 2
// are the inline expansion, the rest the caller's code.
class CRamInlineProgramInfo : public CRamProgramInfo {
public:
    using CRamProgramInfo::CRamProgramInfo;
    int GetSymKind(U64 func) override { return func == 2 ? SYM_KIND_INLINED : 0; }
    U64 GetOuterFuncAtAddr(U32 addr) override
    {
        U32 start = 0, size = 0;
        return GetFuncAtAddr(addr, &start, &size) != 0 ? 1 : 0;
    }
    bool FuncCoversAddr(U64 func, U32 addr) override
    {
        U32 start = 0, size = 0;
        const U64 at = GetFuncAtAddr(addr, &start, &size);
        return at != 0 && (func == at || func == 1);
    }
    bool GetInlineCallSite(U64 func, I64 *file, I64 *line) override
    {
        if (func != 2)
            return false;
        *file = 1;
        *line = 1;
        return true;
    }
    U64 GetEnclosingFunc(U64 func) override { return func == 2 ? 1 : 0; }
};

// An inlined body whose loop runs 1,500 times (3,000 single steps, more than
// one step's record of PCs holds): a step over its call and a step out of
// the loop both run the loop to its end and stop on the caller's next line,
// as they would over a called function's loop.
TEST_P(SteppingRamCode, InlinedLoopsRunToTheirEndForStepOverAndStepOut)
{
    // Line 1: count = 1500; the expansion (line 10): do --count; while (count);
    // line 2: two no-ops.
    const std::vector<U8> arm = {0x40, 0xF2, 0xDC, 0x50,  // movw r0, #1500
                                 0x01, 0x38,              // subs r0, #1
                                 0xFD, 0xD1,              // bne.n -6
                                 0x00, 0xBF, 0x00, 0xBF};
    const std::vector<U8> rv = {0x13, 0x05, 0xC0, 0x5D,   // addi a0, zero, 1500
                                0x13, 0x05, 0xF5, 0xFF,   // addi a0, a0, -1
                                0xE3, 0x1E, 0x05, 0xFE,   // bnez a0, -4
                                0x01, 0x00, 0x01, 0x00};
    const bool isArm = GetParam().arm;
    const std::vector<U8> &code = isArm ? arm : rv;
    const U32 loopEnd = kRam + (isArm ? 8 : 12);
    const std::vector<CRamProgramInfo::Region> regions = {
        {kRam, kRam + 4, 1, 1}, {kRam + 4, loopEnd, 10, 2}, {loopEnd, loopEnd + 4, 2, 1}};
    const auto load = [&] {
        std::vector<U8> image(code);
        image.resize(0x44, 0);
        Load(image, regions);   // the plain line table while the code is written
        m_inline = std::make_unique<CRamInlineProgramInfo>(regions);
        t.Dev().SetProgramInfo(m_inline.get());
    };

    load();
    ASSERT_FALSE(HasFatalFailure());
    t.Step(JT_STEP_OVER);
    ExpectStepEvents("OnDeviceStepOverDone");
    EXPECT_EQ(loopEnd, t.PC()) << "the step over the inlined call stopped at " << Hex(t.PC()).toStdString();

    load();
    ASSERT_FALSE(HasFatalFailure());
    t.Step(JT_STEP_INTO);  // into the body, at its loop
    ASSERT_EQ(kRam + 4, t.PC());
    t.Step(JT_STEP_OUT);
    ExpectStepEvents("OnDeviceStepOutDone");
    EXPECT_EQ(loopEnd, t.PC()) << "the step out of the inlined loop stopped at " << Hex(t.PC()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Demo, SteppingRamCode, ::testing::Values(kCortexM_O0, kRv32_O0),
                         [](const auto &info) { return std::string(info.param.file); });

} // namespace
