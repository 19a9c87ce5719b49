// The step keys on the shipped demo project: Shift+F11 returns to the caller
// at every stop, and F10 and F11 go by line after a project's own start
// stopped where no line is, which moved the focus to the disassembly.
#include "ShippedProject.h"

#include "tests/support/EventPump.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "script/VApi.h"

namespace {

using namespace TestSupport;

class StepKeys : public ShippedProject {
protected:
    U32 Counter()
    {
        const U32 addr = U32(ElfApi::GetAddrFromText(QStringLiteral("g_counter")).Start);
        U8 bytes[4] = {};
        EXPECT_EQ(4, VAPI::ReadMem(addr, 4, bytes));
        return U32(bytes[0]) | U32(bytes[1]) << 8 | U32(bytes[2]) << 16 | U32(bytes[3]) << 24;
    }
};

// Stopped in MoveSensor again and again by its breakpoint, Shift+F11 returns
// to where the call returns (the link register of the leaf function) with
// the counter of the same pass, never after a further pass of the loop.
TEST_F(StepKeys, ShiftF11ReturnsToTheCallerAtEveryStop)
{
    OpenProject(QStringLiteral("demo.vdebug"));
    ASSERT_FALSE(HasFatalFailure());
    const int line = Line("s->position.x += dx;");
    ASSERT_TRUE(RunToLine(line)) << BreakpointsSeen(line);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(line); }));
        U64 back = 0;
        ASSERT_EQ(0, VAPI::ReadReg("LR", &back));
        back &= ~1ull;
        const U32 counter = Counter();
        Press(Qt::Key_F11, Qt::ShiftModifier);
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == back; }))
            << "not back in main at 0x" << std::hex << back;
        EXPECT_EQ(counter, Counter()) << "the step out ran on through the loop";
        Press(Qt::Key_F5);
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(line); }));
        EXPECT_EQ(counter + 1, Counter());
    }
}

// A project's DebugStart connects and resets before the program is written:
// that stop has no line and brings the disassembly forward with the focus.
// The user never chose it: at the reset handler's line the source shows
// again, and F10 and F11 step lines there, not instructions.
TEST_F(StepKeys, StepsGoByLineAfterAStartThatStoppedWithoutALine)
{
    OpenProject(QStringLiteral("demo.vdebug"), [](const QString &copy) {
        QFile project(copy);
        ASSERT_TRUE(project.open(QIODevice::Append));
        project.write("void DebugStart (void) {\n"
                      "  Debug.Connect ();\n"
                      "  Debug.Reset ();\n"
                      "}\n");
    });
    ASSERT_FALSE(HasFatalFailure());
    const U32 reset = U32(ElfApi::GetAddrFromText(QStringLiteral("Reset_Handler")).Start) & ~1u;
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == reset; }));
    EXPECT_TRUE(m_main->GetToolWindow(TOOL_WINDOW_SOURCE)->IsActive());

    // F10: the next line's first instruction, not the next instruction.
    const int line = ElfApi::GetSrcLocAtAddr(reset).Line;
    Press(Qt::Key_F10);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc != reset; }));
    const U32 next = U32(Dev().GetPC());
    EXPECT_NE(line, ElfApi::GetSrcLocAtAddr(next).Line) << "F10 stepped one instruction";
    EXPECT_TRUE(ElfApi::IsStmtStartAddr(next));
    // F11 on the call: into RuntimeStart, past its prologue onto its first line.
    const U32 runtime = U32(ElfApi::GetAddrFromText(QStringLiteral("RuntimeStart")).Start) & ~1u;
    const ELF_SYM_HANDLE callee = ElfApi::GetFuncAtAddr(runtime, false);
    Press(Qt::Key_F11);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc != next; }));
    EXPECT_EQ(callee, ElfApi::GetFuncAtAddr(U32(Dev().GetPC()), false));
    EXPECT_NE(runtime, U32(Dev().GetPC())) << "F11 stepped one instruction";
    EXPECT_TRUE(m_main->GetToolWindow(TOOL_WINDOW_SOURCE)->IsActive());
}

} // namespace
