// The shipped fault project on the assembled program: F5, F9 and F10 through faults the firmware takes, as a user sees them.
#include "ShippedProject.h"

#include "script/ConsoleModel.h"
#include "ui/mainwindow/ConsoleWindow.h"

#include <QTextEdit>

namespace {

using namespace TestSupport;

QString FaultsSource()
{
    return QStringLiteral(TAVIX_SOURCE_DIR "/samples/exceptions/faults_cortexm.c");
}

class FaultsSession : public ShippedProject {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(SamplePath(QStringLiteral("faults.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("faults.vdebug"));
    }
    int FaultsLine(const QByteArray &text) const { return LineWithText(FaultsSource(), text); }
    U32 FaultsLineAddr(int line) const
    {
        const I64 addr = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(FaultsSource()), line, 0));
        return addr > 0 ? U32(addr) : 0;
    }
    U32 Symbol(const char *name) const { return U32(ElfApi::GetAddrFromText(QLatin1String(name)).Start) & ~1u; }
    // Halted after a step or a run (no step pending) at the PC where says,
    // with the status bar's text as said.
    ::testing::AssertionResult HaltedWithStatus(const std::function<bool(U32)> &where,
                                                const std::function<bool(const QString &)> &status)
    {
        if (PumpUntil([&] {
                return Dev().IsHalted() && !Dev().IsJobQueued(JT_ANY_STEP) && where(U32(Dev().GetPC()))
                       && status(StatusText());
            }, kSessionWaitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "PC 0x" << std::hex << Dev().GetPC() << ", halted " << Dev().IsHalted()
                                             << ", status \"" << StatusText().toStdString() << "\"";
    }
    static QString Console()
    {
        while (CConsoleModel::_GetSingleton()->Drain() > 0) {
        }
        return CConsoleWindow::_GetSingleton()->MessageView()->toPlainText();
    }
};

// F5 to a breakpoint on the line whose store faults, F10 over it: the step
// stops in the fault handler, as gdb's next does, and the status bar and the
// console tell the fault (kind, address, PC). A breakpoint in the handler's
// C part halts there on F5; then F5 runs the remaining faults, each told.
TEST_F(FaultsSession, F10OverAFaultingLineStopsInTheHandlerAndTheStatusBarTellsTheFault)
{
    StartAtMain();
    const int storeLine = FaultsLine("REG(NO_MEMORY) = 0x1234;");
    const U32 store = FaultsLineAddr(storeLine);
    ASSERT_NE(0u, store);
    ClickMargin(storeLine);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(store).state == BP_STATE_ON; }, kSessionWaitMs))
        << BreakpointsSeen(storeLine);
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == store; }));

    Press(Qt::Key_F10);
    const U32 handler = Symbol("FaultHandler");
    // The PC told is the line's store instruction, behind its address setup.
    const QString kind = QStringLiteral("Fault taken: BusFault (precise data bus error at 0x30000000) at PC 0x");
    U32 faultPc = 0;
    ASSERT_TRUE(HaltedWithStatus([&](U32 pc) { return pc == handler; },
                                 [&](const QString &s) {
                                     faultPc = s.startsWith(kind) ? s.mid(kind.size()).toUInt(nullptr, 16) : 0;
                                     return faultPc > store && ElfApi::GetSrcLocAtAddr(faultPc).Line == storeLine;
                                 }));
    const QString told = StatusText();
    EXPECT_EQ(FaultsLine("__asm volatile(\"tst lr, #4\\n\""), m_source->GetPcLoc().Line) << "the handler in front";
    EXPECT_TRUE(Console().contains(told)) << Console().right(600).toStdString();
    // In the handler the call stack, opened after the halt, goes on through the exception entry into
    // the faulting function, as gdb shows it below <signal handler called>.
    // (The handler's C part is called from naked assembly without call-frame
    // information: there gdb's stack, and ours, end at the handler.)
    Press(Qt::Key_K, Qt::AltModifier | Qt::ShiftModifier);
    CWindow *stack = m_main->GetToolWindow(TOOL_WINDOW_CALL_STACK);
    ASSERT_NE(nullptr, stack);
    const auto functions = [stack] { return FirstColumn(stack); };
    const QStringList chain = {QStringLiteral("FaultHandler"), QStringLiteral("<exception entry>"),
                               QStringLiteral("StoreToNoMemory"), QStringLiteral("main")};
    EXPECT_TRUE(PumpUntil([&] { return stack->isVisible() && functions().mid(0, chain.size()) == chain; }, kSessionWaitMs))
        << functions().join(QStringLiteral(" <- ")).toStdString();

    // A breakpoint in the handler's C part halts there.
    const int recordLine = FaultsLine("const uint32_t cfsr = SCB_CFSR;");
    ClickMargin(recordLine);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(FaultsLineAddr(recordLine)).state == BP_STATE_ON; },
                          kSessionWaitMs));
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == FaultsLineAddr(recordLine); }));

    // Without the breakpoints the program runs through every other fault;
    // the last one stays in the status bar while it runs on.
    ClickMargin(recordLine);
    ClickMargin(storeLine);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(store).state != BP_STATE_ON; }, kSessionWaitMs));
    Press(Qt::Key_F5);
    ASSERT_TRUE(PumpUntil([&] { return StatusText().startsWith(QLatin1String("Fault taken: HardFault, escalated from BusFault")); },
                          kSessionWaitMs))
        << StatusText().toStdString();
    EXPECT_TRUE(Dev().IsRunning());
    for (const char *kind : {"UsageFault (undefined instruction)", "UsageFault (divide by zero)",
                             "MemManage (instruction fetch from an execute-never region at 0x40000000)",
                             "HardFault, escalated from UsageFault (undefined instruction)"})
        EXPECT_TRUE(Console().contains(QLatin1String(kind))) << kind;
    Press(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(Halted());
}

} // namespace
