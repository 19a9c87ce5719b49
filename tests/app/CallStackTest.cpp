// The whole engine on the simulated target: unwinding, step out, a smashed stack, the core plugin's memory reads.
#include "tests/app/EngineTarget.h"
#include "tests/app/FrameValues.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "expression/Expressions.h"

#include <QString>

namespace {

using TestSupport::SampleFirmware;

const char *const kSource = TAVIX_SOURCE_DIR "/samples/callstack/callstack.c";

U32 Global(CEngineTarget &t, const char *name)
{
    bool found = false;
    const U32 addr = t.Elf().Symbol(name, &found);
    EXPECT_TRUE(found) << name;
    return addr;
}

// Sets a global of the firmware once the start-up code has initialised the
// data: the target runs to main first.
void SetGlobal(CEngineTarget &t, const char *name, U32 value)
{
    t.RunTo(Global(t, "main") & ~1u);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    t.WriteU32(Global(t, name), value);
}

class EngineCallStack : public testing::TestWithParam<SampleFirmware> {};

// Each step out runs to the return address the unwinder found for the
// innermost frame, with no step into before it: out of the leaf, out of the
// inlined body, out of every level of the recursion, out of the function
// called through a pointer.
TEST_P(EngineCallStack, StepOutReturnsToTheCallerFromAnyDepth)
{
    CEngineTarget t;
    ENGINE_START_OR_SKIP(t, GetParam());
    t.RunTo(t.LineAddr("callstack.c", CEngineTarget::MarkedLine(kSource, "leaf")));
    ASSERT_FALSE(HasFatalFailure());
    const CCallStack &stack = *CCallStack::_GetSingleton();
    ASSERT_GE(stack.FrameCount(), 9) << FrameValues::Describe(stack).toStdString();
    for (int depth = 0; depth < 8; ++depth) {
        const int frames = stack.FrameCount();
        const CCallFrame top = stack.Frame(0);
        const QString caller = stack.Frame(1).GetFuncText();
        SCOPED_TRACE(testing::Message() << "out of " << top.GetFuncText().toStdString() << " at depth " << depth);
        ASSERT_EQ(FRAME_VALUE_VALID, top.RetAddrState);
        EXPECT_EQ(top.RetAddr, t.StepOut());
        ASSERT_EQ(frames - 1, stack.FrameCount()) << FrameValues::Describe(stack).toStdString();
        EXPECT_EQ(caller, stack.Frame(0).GetFuncText());
    }
    EXPECT_EQ(QStringLiteral("main"), stack.Frame(0).GetFuncText());
}

// A function that wrote over its own saved registers and return address:
// the unwind ends with the frames it could read, without hanging.
TEST_P(EngineCallStack, ASmashedFrameEndsTheStack)
{
    CEngineTarget t;
    ENGINE_START_OR_SKIP(t, GetParam());
    SetGlobal(t, "g_smash", 1);
    t.RunTo(t.LineAddr("callstack.c", CEngineTarget::MarkedLine(kSource, "smashed")));
    ASSERT_FALSE(HasFatalFailure());
    const CCallStack &stack = *CCallStack::_GetSingleton();
    ASSERT_GE(stack.FrameCount(), 1);
    EXPECT_EQ(QStringLiteral("Smash"), stack.Frame(0).GetFuncText());
    for (int k = 0; k < stack.FrameCount(); ++k)
        EXPECT_NE(0xDEADBEEFull, stack.Frame(k).PC() | 1) << FrameValues::Describe(stack).toStdString();
    const CCallFrame &last = stack.GetLastFrame();
    EXPECT_TRUE(last.RetAddrState == FRAME_VALUE_FAILED || last.CFAState == FRAME_VALUE_FAILED
                || !stack.Frame(stack.FrameCount() - 1).Func)
        << "the stack ends at an unreadable frame: " << FrameValues::Describe(stack).toStdString();
}

// A recursion deeper than the register sets of a stack: the unwind stops at
// the last set (50 frames) and publishes what it has.
TEST_P(EngineCallStack, ADeepStackEndsAtTheLastRegisterSet)
{
    CEngineTarget t;
    ENGINE_START_OR_SKIP(t, GetParam());
    SetGlobal(t, "g_depth", 60);
    t.RunTo(t.LineAddr("callstack.c", CEngineTarget::MarkedLine(kSource, "leaf")));
    ASSERT_FALSE(HasFatalFailure());
    const CCallStack &stack = *CCallStack::_GetSingleton();
    EXPECT_EQ(int(Core::REGSET_COLS), stack.FrameCount()) << FrameValues::Describe(stack).toStdString();
    for (int k = 3; k < stack.FrameCount(); ++k)
        EXPECT_EQ(QStringLiteral("Recurse"), stack.Frame(k).GetFuncText()) << "frame " << k;
}

INSTANTIATE_TEST_SUITE_P(CallStack, EngineCallStack, testing::ValuesIn(TestSupport::kCallStackFirmware));

// The values of locations as the expression layer reads them from the
// halted target: a register, and a register + n, whose value adds n (a
// location Clang gives values such as "count - 1" kept in a register).
TEST(EngineExprReader, RegisterPlusOffsetIsAComputedValue)
{
    CEngineTarget t;
    ENGINE_START_OR_SKIP(t, TestSupport::kCallStackCortexM_O0);
    t.RunTo(t.LineAddr("callstack.c", CEngineTarget::MarkedLine(kSource, "leaf")));
    ASSERT_FALSE(HasFatalFailure());
    const U32 sp = U32(CCallStack::_GetSingleton()->Frame(0).SP());
    ASSERT_NE(0u, sp);
    struct Case { int kind; I32 offset; U32 want; };
    const Case cases[] = {
        {SYM_LOC_REG, 0, sp}, {SYM_LOC_REG_OFF, 0, sp}, {SYM_LOC_REG_OFF, 8, sp + 8}, {SYM_LOC_REG_OFF, -1, sp - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " offset " << c.offset);
        ELF_SYM_LOC loc {};
        loc.kind = c.kind;
        loc.reg = 13;   // SP
        loc.offset = c.offset;
        U32 value = 0;
        ASSERT_EQ(0, CExprDataReader::Get().ReadLoc(loc, 4, reinterpret_cast<U8 *>(&value)));
        EXPECT_EQ(c.want, value);
    }
}

// The program as a whole gives the core support plugin the target's memory:
// the plugin disassembles an instruction that exists only in target RAM.
TEST(EngineCorePlugin, ReadsTargetMemoryThroughTheEngine)
{
    CEngineTarget t;
    ENGINE_START_OR_SKIP(t, TestSupport::kCallStackCortexM_O0);
    const U32 addr = 0x20010000;   // RAM the program does not use
    t.WriteU32(addr, 0xBF00202Au);  // movs r0, #42; nop
    char text[Core::DISASM_TEXT_SIZE] = {};
    ASSERT_EQ(2, Core::Disassemble(addr, text));
    EXPECT_NE(nullptr, std::strstr(text, "movs")) << text;
    EXPECT_NE(nullptr, std::strstr(text, "#0x2a")) << text;
}

} // namespace
