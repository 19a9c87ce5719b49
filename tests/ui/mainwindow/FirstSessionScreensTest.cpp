// The source window's context menu and value tooltip on the demo project, each shown by a user's input, saved into the gallery.
#include "ShippedProject.h"

#include "tests/support/Screenshot.h"

#include <QFileInfo>
#include <QMenu>

namespace {

using namespace TestSupport;

class FirstSessionScreens : public ShippedProject {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug")))) << "sample firmware not built";
        OpenProject(QStringLiteral("demo.vdebug"));
        m_main->setGeometry(40, 40, 1200, 720);
        // F5, Reset & Break At Symbol and a margin click: halted on the loop's counter line.
        Press(Qt::Key_F5);
        ASSERT_TRUE(HaltedWithSource([](U32) { return true; }));
        ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
        const U32 mainAddr = U32(ElfApi::GetAddrFromText(QStringLiteral("main")).Start) & ~1u;
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == mainAddr; }));
        const int line = Line("g_counter++;");
        ClickMargin(line);
        ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(line)).state == BP_STATE_ON; }, kSessionWaitMs));
        Press(Qt::Key_F5);
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(line); }));
    }
    // The main window's frame and the extra window beside it, as the screen shows both.
    QRect Around(const QWidget *extra) const
    {
        return m_main->frameGeometry().united(QRect(extra->mapToGlobal(QPoint(0, 0)), extra->size()));
    }
};

} // namespace

TEST_F(FirstSessionScreens, SourceContextMenuAfterARightClick)
{
    QString error = QStringLiteral("no menu");
    PopupWatcher watcher([&](QMenu *menu) {
        Settle(menu);
        error = SaveScreenArea(Around(menu), QStringLiteral("source_context_menu"));
        menu->close();
    });
    RightClick(Editor()->GetCanvas(), TextPoint(Line("g_samples[index] = Distance2"), 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.Seen() > 0; }, 5000));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

TEST_F(FirstSessionScreens, ValueTooltipAfterThePointerRestsOnALocal)
{
    const QString text = RestOn(WordPoint(Line("index = (index + 1)"), QStringLiteral("index")));
    ASSERT_TRUE(text.contains(QStringLiteral("index"))) << qPrintable(text);
    CToolTip *tip = CToolTip::_GetSingleton();
    Settle(tip);
    const QString error = SaveScreenArea(Around(tip), QStringLiteral("source_value_tooltip"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

namespace {

using FirstStartScreens = ShippedProject;

} // namespace

// The default layout of a first start as the program sizes it on the screen,
// the demo opened by Ctrl+O; then with every window opened from the View menu.
TEST_F(FirstStartScreens, DefaultLayoutAndEveryWindowOpenedFromTheViewMenu)
{
    ASSERT_TRUE(QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug")))) << "sample firmware not built";
    OpenProject(QStringLiteral("demo.vdebug"));
    Press(Qt::Key_F5);
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsHalted() && StatusText() == QLatin1String("CPU halted"); }, kSessionWaitMs));
    Settle(m_main, 300);
    QString error = SaveScreenshot(m_main, QStringLiteral("first_start_layout"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);

    ASSERT_FALSE(OpenEveryWindowFromTheViewMenu().isEmpty());
    Settle(m_main, 300);
    error = SaveScreenshot(m_main, QStringLiteral("first_start_every_window"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

// The instruction trace after F5 ran to a breakpoint, the trace switched on
// in the console and the window opened from the View menu.
TEST_F(FirstStartScreens, InstructionTraceAfterAHalt)
{
    OpenProject(QStringLiteral("demo.vdebug"));
    TypeConsoleCommand(QStringLiteral("Project.SetTraceSource (\"Trace Buffer\")"));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Instruction Trace")}));
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    CWindow *trace = Tool(TOOL_WINDOW_INSTR_TRACE);
    ASSERT_TRUE(PumpUntil([&] { return !trace->IsEmpty(); }, kSessionWaitMs));
    Settle(m_main, 500);
    const QString error = SaveScreenshot(m_main, QStringLiteral("instruction_trace_after_a_halt"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}
