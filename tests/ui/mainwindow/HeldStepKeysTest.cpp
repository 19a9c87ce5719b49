// A step key held down on the shipped demo projects: the windows end with the last halt, on the screen as well.
#include "ShippedProject.h"

#include "tests/support/EventPump.h"
#include "tests/support/SampleFirmware.h"

#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/ToolBar.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>

namespace {

using namespace TestSupport;

class HeldStepKeys : public ShippedProject, public testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(SamplePath(QLatin1String(GetParam())))) << "sample firmware not built";
        OpenProject(QLatin1String(GetParam()));
        Press(Qt::Key_F5);
        ASSERT_TRUE(PumpUntil([&] { return Dev().IsHalted() && StatusText() == QLatin1String("CPU halted"); }, kSessionWaitMs));
        ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
        const U32 mainAddr = U32(ElfApi::GetAddrFromText(QStringLiteral("main")).Start) & ~1u;
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == mainAddr; }));
    }
    // A key held down: the auto-repeated presses arrive one after another,
    // while the steps of the earlier ones are still on their way.
    void Hold(int key, int repeats)
    {
        Reactivate();
        for (int i = 0; i < repeats; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyEvent(QTest::Press, focus ? focus : static_cast<QWidget *>(m_main), Qt::Key(key), Qt::NoModifier, -1);
            QCoreApplication::processEvents();
        }
        QWidget *focus = QApplication::focusWidget();
        QTest::keyEvent(QTest::Release, focus ? focus : static_cast<QWidget *>(m_main), Qt::Key(key));
    }
    // The windows show the halt the device is at: the call stack unwound
    // there, and the source editor on the screen as a fresh painting of it
    // shows it (no row left from an earlier halt).
    void ExpectWindowsAtTheLastHalt(const char *what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(HaltedWithSource([](U32) { return true; }));
        const CCallStack *stack = CCallStack::_GetSingleton();
        ASSERT_TRUE(PumpUntil([&] { return stack->FrameCount() > 0 && stack->Frame(0).PC() == Dev().GetPC(); }, kSessionWaitMs))
            << "frame 0 at 0x" << std::hex << (stack->FrameCount() ? stack->Frame(0).PC() : 0) << ", PC 0x" << Dev().GetPC();
        DrainPosted();
        ExpectScreenIsAFreshPainting(Editor()->GetCanvas(), "source editor");
        if (auto *disassembly = ShownToolWindow<CDisassemblyWindow>(TOOL_WINDOW_DISASSEMBLY)) {
            // The rows of a new place are read in pieces: the view is painted once it has them all.
            ASSERT_TRUE(PumpUntil([&] {
                return disassembly->GetTopRow() >= 0
                       && disassembly->GetRowCount() >= disassembly->GetTopRow() + disassembly->GetVisibleRowCount();
            }, kSessionWaitMs)) << "rows " << disassembly->GetRowCount() << " from top row " << disassembly->GetTopRow();
            DrainPosted();
            ExpectScreenIsAFreshPainting(disassembly->GetTextArea()->viewport(), "disassembly window");
        }
    }
    // What the halt posted is processed, the paints included; no timer is
    // waited for (a later full repaint would hide a missed row).
    static void DrainPosted()
    {
        for (int pass = 0; pass < 100 && QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents); ++pass) {
        }
    }
    // The widget's pixels on the screen are those a fresh painting of all of it gives.
    static void ExpectScreenIsAFreshPainting(QWidget *widget, const char *what)
    {
        QWidget *top = widget->window();
        const QImage screen = top->screen()
                                  ->grabWindow(top->winId())
                                  .toImage()
                                  .copy(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()))
                                  .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(fresh.size(), screen.size()) << what;
        int differing = 0, firstY = -1;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x)
                if (fresh.pixel(x, y) != screen.pixel(x, y)) {
                    ++differing;
                    firstY = firstY < 0 ? y : firstY;
                }
        EXPECT_EQ(0, differing) << "pixels of the " << what << " on the screen that a fresh painting does not have (first at y "
                                << firstY << ")";
    }
    template <typename W> W *ShownToolWindow(int which)
    {
        auto *window = qobject_cast<W *>(m_main->GetToolWindow(which));
        return window && window->IsVisible() ? window : nullptr;
    }
};

} // namespace

TEST_P(HeldStepKeys, TheWindowsEndWithTheLastHalt)
{
    // F10 held on main's lines, then F11 held into the calls; each in turn
    // ends with the windows at the halt where the device stands.
    Hold(Qt::Key_F10, 25);
    ExpectWindowsAtTheLastHalt("F10 held");
    Hold(Qt::Key_F11, 25);
    ExpectWindowsAtTheLastHalt("F11 held");
    Hold(Qt::Key_F10, 5);
    ExpectWindowsAtTheLastHalt("F10 held again");
}

TEST_P(HeldStepKeys, RunsToABreakpointEndAsAFreshPaintingOfEveryCodeAndMemoryWindow)
{
    // The memory window shows the ring of samples that every pass writes,
    // typed into its address box; margin clicks set breakpoints on the two
    // lines after the writes, and F5 runs from one to the other. Each halt
    // moves the PC row of the code windows and the changed bytes and their
    // marks in the memory window: the screen shows each as a fresh painting
    // of the whole window does, with nothing left of a resume or an earlier
    // halt.
    // A window the project's layout keeps behind another comes to the front from the View menu.
    for (const char *entry : {"Disassembly", "Memory Content"})
        ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(entry)}));
    Reactivate();
    auto *disassembly = ShownToolWindow<CDisassemblyWindow>(TOOL_WINDOW_DISASSEMBLY);
    auto *memory = ShownToolWindow<CMemoryWindow>(TOOL_WINDOW_MEMORY1);
    ASSERT_NE(nullptr, disassembly);
    ASSERT_NE(nullptr, memory);
    QLineEdit *address = memory->Form().addressBox->lineEdit();
    QTest::mouseClick(address, Qt::LeftButton);
    QTest::keyClick(address, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(address, QStringLiteral("g_samples"));
    QTest::keyClick(address, Qt::Key_Return);
    const U32 samples = U32(ElfApi::GetAddrFromText(QStringLiteral("g_samples")).Start);
    ASSERT_TRUE(PumpUntil([&] { return memory->GetAddress() <= samples && samples < memory->GetAddress() + 64 && !memory->IsReadPending(); },
                          kSessionWaitMs));
    const int lines[] = {Line("g_counter++;"), Line("(void)Average")};
    for (int line : lines) {
        ClickMargin(line);
        ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(line)).state == BP_STATE_ON; }, kSessionWaitMs));
    }
    for (int pass = 0; pass < 6; ++pass) {
        SCOPED_TRACE(pass);
        Press(Qt::Key_F5);
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(lines[pass % 2]); }));
        ExpectWindowsAtTheLastHalt("F5 to the breakpoint");
        ASSERT_TRUE(PumpUntil([&] { return !memory->IsReadPending(); }, kSessionWaitMs));
        DrainPosted();
        ExpectScreenIsAFreshPainting(memory->Form().textEditor->viewport(), "memory window");
    }
}

TEST_P(HeldStepKeys, TheToolbarOffersHaltWhileTheTargetRunsAndContinueOnceItStops)
{
    // F5 from main with no breakpoint: the target runs on, and the toolbar
    // gives Continue's place to Halt; a click on Halt stops it and Continue
    // comes back. A run to a breakpoint ends with Continue offered as well.
    QAction *resume = m_main->form.actionDebugContinue;
    QAction *halt = m_main->form.actionDebugHalt;
    QWidget *resumeButton = m_main->form.toolBarDebug->widgetForAction(resume);
    QWidget *haltButton = m_main->form.toolBarDebug->widgetForAction(halt);
    ASSERT_NE(nullptr, resumeButton);
    ASSERT_NE(nullptr, haltButton);
    const auto offers = [](QWidget *button) { return button->isVisible() && button->isEnabled(); };
    // The toolbar shows an action's visibility once it has laid itself out again.
    ASSERT_TRUE(PumpUntil([&] { return offers(resumeButton) && !haltButton->isVisible(); }, kSessionWaitMs));
    Press(Qt::Key_F5);
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning() && offers(haltButton) && !resumeButton->isVisible(); }, kSessionWaitMs));
    QTest::mouseClick(haltButton, Qt::LeftButton);
    ASSERT_TRUE(Halted());
    ASSERT_TRUE(PumpUntil([&] { return offers(resumeButton) && !haltButton->isVisible(); }, kSessionWaitMs));

    const int line = Line("g_counter++;");
    ClickMargin(line);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(line)).state == BP_STATE_ON; }, kSessionWaitMs));
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(line); }));
    EXPECT_TRUE(PumpUntil([&] { return offers(resumeButton) && !haltButton->isVisible(); }, kSessionWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Demo, HeldStepKeys, testing::Values("demo.vdebug", "demo_rv32.vdebug"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return QFileInfo(QLatin1String(info.param)).baseName().toStdString();
                         });
