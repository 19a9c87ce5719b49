// Register sets and call frames: unwritten and missing sets, copies, and data locations resolved in a frame.
#include "core/CallFrame.h"
#include "core/Core.h"
#include "foundation/Format.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

constexpr U32 kSP = 0x20001000, kBP = 0x20001010, kCFA = 0x20001020;

// The ARM core support plugin loaded into a fresh core layer: register sets
// of 17 registers (up to the CFA) in two rows of 50.
class CallFrame : public CoreLayerFixtureBase, public testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = RealPluginPath("CorePluginARM");
        if (!QFileInfo(QString::fromStdString(path)).exists())
            TAVIX_SKIP_MISSING() << "the ARM core support plugin is not built: " << path;
        const CORE_PLUGIN_CONFIG config = MakeConfig(path);
        ASSERT_EQ(0, Core::Init(&config));
    }
    void TearDown() override
    {
        Core::Deinit();
        ResetLayer();
    }
    static void SetReg(const CCallFrame &f, U32 reg, U64 value) { ASSERT_EQ(0, f.SetReg(reg, value, FRAME_VALUE_VALID)); }
};

TEST_F(CallFrame, UnwrittenAndMissingRegisterSets)
{
    const CCallFrame f(1, 0);
    EXPECT_EQ(0u, f.GetRegValue(0));
    EXPECT_EQ(FRAME_VALUE_FAILED, f.GetRegStatus(0)) << "a set's first use reads as failed";
    // Beyond the 50 sets of a row there is no set: reads fail, writes are refused.
    const CCallFrame beyond(1, Core::REGSET_COLS);
    EXPECT_FALSE(beyond.HasRegSet());
    EXPECT_EQ(FRAME_VALUE_FAILED, beyond.GetRegStatus(0));
    EXPECT_EQ(-1, beyond.SetReg(0, 1, FRAME_VALUE_VALID));
    EXPECT_EQ(nullptr, Core::GetRegSet(Core::REGSET_ROWS, 0));
    // A frame without function whose PC was never written is shown by its address.
    EXPECT_EQ(QStringLiteral("@ ") + Util::FormatHex(0, 8, false, true), CCallFrame(0, 3).GetFuncText());
    const CCallFrame empty = CCallFrame::Empty();
    EXPECT_EQ(~0u, empty.StackId);
    EXPECT_EQ(FRAME_VALUE_UNKNOWN, empty.CFAState);
    EXPECT_EQ(0u, empty.NumRegs);
}

TEST_F(CallFrame, CopyAndClearOfRegisterSets)
{
    const CCallFrame a(1, 0), b(0, 0);
    SetReg(a, 13, kSP);
    ASSERT_EQ(0, Core::SetRegSetFuncRange(1, 0, 0x08000100, 0x08000140));
    ASSERT_EQ(0, Core::CopyRegSets(1, Core::GetRegSet(0, 0), Core::GetRegSet(1, 0)));
    EXPECT_EQ(kSP, b.GetRegValue(13));
    EXPECT_TRUE(b.IsRegValid(13));
    EXPECT_EQ(0x08000140u, Core::GetRegSet(0, 0)->FuncEnd);
    Core::ClearRegSet(Core::GetRegSet(0, 0));
    EXPECT_EQ(CORE_REG_UNKNOWN, b.GetRegStatus(13));
    EXPECT_EQ(0u, b.GetRegValue(13));
    EXPECT_EQ(-1, Core::CopyRegSets(0, Core::GetRegSet(0, 0), Core::GetRegSet(1, 0)));
}

// Frame-relative kinds become memory or constants once the frame value they
// use is known, and stay as they are while it is not.
TEST_F(CallFrame, DataLocationsResolvedInTheFrame)
{
    auto loc = [](int kind, I32 offset) {
        ELF_SYM_LOC l {};
        l.kind = kind;
        l.offset = offset;
        return l;
    };
    struct Case {
        const char *name;
        ELF_SYM_LOC in;
        bool valuesKnown;
        int kind;        // expected kind
        U64 where;       // expected address or constant
    };
    const Case cases[] = {
        {"[BP + n]", loc(SYM_LOC_MEM_BP_OFF, -8), true, SYM_LOC_MEM, kBP - 8},
        {"[SP + n]", loc(SYM_LOC_MEM_SP_OFF, 4), true, SYM_LOC_MEM, kSP + 4},
        {"[CFA + n]", loc(SYM_LOC_MEM_CFA_OFF, -4), true, SYM_LOC_MEM, kCFA - 4},
        {"SP + n", loc(SYM_LOC_SP_OFF, 8), true, SYM_LOC_CONST, kSP + 8},
        {"BP + n", loc(SYM_LOC_BP_OFF, 0), true, SYM_LOC_CONST, kBP},
        {"CFA + n", loc(SYM_LOC_CFA_OFF, -16), true, SYM_LOC_CONST, kCFA - 16},
        {"[BP + n] without BP", loc(SYM_LOC_MEM_BP_OFF, -8), false, SYM_LOC_MEM_BP_OFF, 0},
        {"[CFA + n] without CFA", loc(SYM_LOC_MEM_CFA_OFF, -4), false, SYM_LOC_MEM_CFA_OFF, 0},
        {"register of the innermost frame", loc(SYM_LOC_REG, 0), true, SYM_LOC_REG, 0},
        {"entry value", loc(SYM_LOC_ENTRY_VALUE, 0), true, SYM_LOC_NONE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CCallFrame f(0, 0);
        if (c.valuesKnown) {
            SetReg(f, 13, kSP);
            f.BP = kBP;
            f.BPState = FRAME_VALUE_VALID;
            f.CFA = kCFA;
            f.CFAState = FRAME_VALUE_VALID;
        } else {
            Core::ClearRegSet(Core::GetRegSet(0, 0));
        }
        const ELF_SYM_LOC r = f.EvalDataLoc(c.in);
        EXPECT_EQ(c.kind, r.kind);
        if (c.kind == SYM_LOC_MEM) {
            EXPECT_EQ(U32(c.where), r.address);
        } else if (c.kind == SYM_LOC_CONST) {
            EXPECT_EQ(c.where, r.value);
        }
    }
}

} // namespace
