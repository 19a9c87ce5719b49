// A user's stops in interrupt handlers on the shipped irqstack project: the call stack window lists the interrupted code below the exception entry, its frame shows its line and locals; pictured for the gallery.
#include "ShippedProject.h"

#include "tests/support/Screenshot.h"

#include "core/CallStack.h"
#include "platform/vexlo/Vexlo.h"

#include <QFileInfo>

namespace {

using namespace TestSupport;

const QString kHandlerFile = QStringLiteral(TAVIX_SOURCE_DIR "/samples/irqstack/irqstack_cortexm.c");
const QString kSharedFile = QStringLiteral(TAVIX_SOURCE_DIR "/samples/irqstack/irqstack.c");

class IrqStackProject : public ShippedProject {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(SamplePath(QStringLiteral("irqstack.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("irqstack.vdebug"));
        m_main->setGeometry(40, 40, 1200, 720);
    }
    CModelViewWindow *Window(int id)
    {
        auto *window = qobject_cast<CModelViewWindow *>(m_main->GetToolWindow(id));
        EXPECT_NE(nullptr, window);
        return window;
    }
    // The Function column of the call stack window, top first.
    static QStringList Functions(CModelViewWindow *stack) { return FirstColumn(stack); }
    static U32 AddrOfLine(const QString &file, int line)
    {
        const I64 addr = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(file), line, 0));
        return addr > 0 ? U32(addr) : 0;
    }
    // Opens (or brings to front) a source file as a user does: Ctrl+O and its path typed into the file dialog.
    void OpenSource(const QString &path)
    {
        {
            ModalWatcher files([&](QWidget *w) {
                if (auto *dialog = qobject_cast<QFileDialog *>(w))
                    TypeIntoFileDialog(dialog, path);
            });
            Press(Qt::Key_O, Qt::ControlModifier);
            ASSERT_TRUE(PumpUntil([&] { return QFileInfo(m_source->GetActiveFile().FilePath) == QFileInfo(path); }, kSessionWaitMs))
                << "shown: " << m_source->GetActiveFile().FilePath.toStdString();
        }
        Reactivate();
    }
    static U32 TargetWord(const char *symbol)
    {
        U32 value = 0;
        (void)VEXLOARM_ReadMem(U32(ElfApi::GetAddrFromText(QLatin1String(symbol)).Start), 4, &value);
        return value;
    }
    void ClickRow(CModelViewWindow *window, int row, bool twice = false)
    {
        QTreeView *view = window->GetView();
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (twice)
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

// A breakpoint set by a click in the margin of SysTick_Handler, F5, and
// Shift+Alt+K: the handler, its exception entry, and below it the chain it
// interrupted on the main stack. A click on the interrupted frame shows its
// arguments (read from the registers the core stacked), a double click its
// line; Debug > Halt in a handler that hangs (as a fault handler does)
// shows the code it interrupted the same way.
TEST_F(IrqStackProject, TheCallStackOfAHandlerGoesOnIntoTheInterruptedCode)
{
    Press(Qt::Key_F5);
    ASSERT_TRUE(Halted());
    OpenSource(kHandlerFile);
    ASSERT_FALSE(HasFatalFailure());
    const int handlerLine = LineWithText(kHandlerFile, "tick_update();");
    const U32 handlerAddr = AddrOfLine(kHandlerFile, handlerLine);
    ASSERT_NE(0u, handlerAddr);
    ClickMargin(handlerLine);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(handlerAddr).state == BP_STATE_ON; }, kSessionWaitMs))
        << BreakpointsSeen(handlerLine);
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == handlerAddr; }));

    Press(Qt::Key_K, Qt::AltModifier | Qt::ShiftModifier);
    CModelViewWindow *stack = Window(TOOL_WINDOW_CALL_STACK);
    ASSERT_NE(nullptr, stack);
    const QStringList chain = {QStringLiteral("SysTick_Handler"), QStringLiteral("<exception entry>"), QStringLiteral("cpu_wait"),
                               QStringLiteral("timer_init"), QStringLiteral("st_init"), QStringLiteral("main")};
    ASSERT_TRUE(PumpUntil([&] { return stack->isVisible() && Functions(stack).mid(0, chain.size()) == chain; }, kSessionWaitMs))
        << Functions(stack).join(QStringLiteral(" <- ")).toStdString();

    // The interrupted frame: its arguments are the constants its caller passed.
    ClickRow(stack, 2);
    ASSERT_TRUE(PumpUntil([] { return CCallStack::_GetSingleton()->GetSelectedFrame() == 2; }, kSessionWaitMs));
    Press(Qt::Key_L, Qt::AltModifier | Qt::ShiftModifier);
    CModelViewWindow *locals = Window(TOOL_WINDOW_LOCAL_DATA);
    ASSERT_NE(nullptr, locals);
    const auto value = [&](const char *name) {
        return CellText(locals, QRegularExpression(QLatin1Char('^') + QLatin1String(name) + QLatin1Char('$')), QStringLiteral("Value"));
    };
    EXPECT_TRUE(PumpUntil([&] { return value("until") == QLatin1String("3") && value("step") == QLatin1String("5"); }, kSessionWaitMs))
        << "until = " << value("until").toStdString() << ", step = " << value("step").toStdString();
    // Its line is where the interrupt hit, in the waiting loop; a double click shows it.
    const int loopLine = LineWithText(kSharedFile, "stop: cpu wait");
    const int frameLine = CellText(stack, QRegularExpression(QStringLiteral("^cpu_wait$")), QStringLiteral("Source")).section(QLatin1Char(':'), -1).toInt();
    EXPECT_TRUE(frameLine == loopLine || frameLine == loopLine - 1) << "line " << frameLine;
    Press(Qt::Key_K, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(PumpUntil([&] { return stack->isVisible(); }, kSessionWaitMs));
    ClickRow(stack, 2, true);
    EXPECT_TRUE(PumpUntil([&] {
        return QFileInfo(m_source->GetActiveFile().FilePath) == QFileInfo(kSharedFile)
               && m_source->GetCursorTextPos().y() == Editor()->GetRowOfLine(frameLine);
    }, kSessionWaitMs)) << m_source->GetActiveFile().FilePath.toStdString() << " row " << m_source->GetCursorTextPos().y();
    // Showing the line leaves the interrupted frame chosen, with its locals
    // (the source file's tab opens with its cursor in another frame's function).
    Settle(m_main, 300);
    EXPECT_EQ(2u, CCallStack::_GetSingleton()->GetSelectedFrame());
    EXPECT_EQ(QLatin1String("3"), value("until"));
    const QString shot = SaveScreenshot(m_main, QStringLiteral("session_exception_entry"));
    EXPECT_TRUE(shot.isEmpty()) << shot.toStdString();

    // The breakpoint off again, and on: the program ends in a handler that hangs.
    OpenSource(kHandlerFile);
    ASSERT_FALSE(HasFatalFailure());
    ClickMargin(handlerLine);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(handlerAddr).state != BP_STATE_ON; }, kSessionWaitMs));
    Press(Qt::Key_F5);
    // Debug > Halt is there once the window shows the target running.
    ASSERT_TRUE(PumpUntil([&] { return TargetWord("g_hangSpins") > 100 && StatusText() == QLatin1String("CPU running..."); },
                          kSessionWaitMs)) << "the handler never hung";
    ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Halt")}));
    ASSERT_TRUE(Halted());
    const QStringList hung = {QStringLiteral("handler_hang"), QStringLiteral("tick_update"), QStringLiteral("SysTick_Handler"),
                              QStringLiteral("<exception entry>"), QStringLiteral("main")};
    EXPECT_TRUE(PumpUntil([&] { return Functions(stack).mid(0, hung.size()) == hung; }, kSessionWaitMs))
        << Functions(stack).join(QStringLiteral(" <- ")).toStdString();
}

} // namespace
