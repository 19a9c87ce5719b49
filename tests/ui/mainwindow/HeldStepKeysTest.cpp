// A step key held down on the shipped demo projects: the windows end with the last halt, on the screen as well.
#include "ShippedProject.h"

#include "tests/support/EventPump.h"
#include "tests/support/SampleFirmware.h"

#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QImage>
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
        // What the halt posted is processed, the paints included; no timer
        // is waited for (a later full repaint would hide a missed row).
        for (int pass = 0; pass < 100 && QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents); ++pass) {
        }
        QWidget *canvas = Editor()->GetCanvas();
        QWidget *top = canvas->window();
        const QImage screen = top->screen()
                                  ->grabWindow(top->winId())
                                  .toImage()
                                  .copy(QRect(canvas->mapTo(top, QPoint(0, 0)), canvas->size()))
                                  .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(fresh.size(), screen.size());
        int differing = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x)
                differing += fresh.pixel(x, y) != screen.pixel(x, y);
        EXPECT_EQ(0, differing) << "pixels of the source editor on the screen that a fresh painting does not have";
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

INSTANTIATE_TEST_SUITE_P(Demo, HeldStepKeys, testing::Values("demo.vdebug", "demo_rv32.vdebug"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return QFileInfo(QLatin1String(info.param)).baseName().toStdString();
                         });
