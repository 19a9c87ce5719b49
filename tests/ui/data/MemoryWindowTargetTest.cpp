// The memory window on the simulated Cortex-M and RV32 targets: what it shows, what it follows, and how it is browsed.
#include "tests/ui/data/MemoryWindowTestUtil.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "foundation/Format.h"
#include "ui/framework/Colors.h"

#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QDropEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

class MemoryWindowTarget : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        for (const char *tool : {"objcopy", "nm", "xxd"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                TAVIX_SKIP_MISSING() << tool << " is not installed";
        const QString error = s.Start(GetParam());
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        w = s.Window();
    }
    U32 Symbol(const char *name, U32 *size = nullptr)
    {
        U32 addr = 0, n = 0;
        EXPECT_TRUE(NmSymbol(s.ElfPath(), QString::fromLatin1(name), &addr, &n)) << name;
        if (size)
            *size = n;
        return addr;
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(s.Editor(), Qt::Key(key), mods);
    }
    void Wheel(int delta)
    {
        QWheelEvent e(QPointF(20, 20), s.Viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s.Viewport(), &e);
    }
    // A mouse move with the left button held.
    void DragTo(const QPoint &pos)
    {
        QMouseEvent move(QEvent::MouseMove, pos, s.Viewport()->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(s.Viewport(), &move);
    }
    U32 Start() const { return w->Content().View.Addr; }
    U32 B() const { return w->Content().Layout.BytesPerLine; }
    int L() const { return w->Content().VisibleLines; }

    CMemoryWindowSession s;
    CMemoryWindow *w = nullptr;
};

} // namespace

TEST_P(MemoryWindowTarget, ShowsProgramMemoryAsTheReferenceToolsDo)
{
    const U32 flash = 0x08000000u;   // both simulated devices
    s.Go(QStringLiteral("0x%1").arg(flash, 8, 16, QLatin1Char('0')));
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(flash, Start());
    EXPECT_EQ(QStringLiteral("Memory Content @ ") + Util::FormatHex(flash, 0, false, true).remove(Util::DIGIT_SEPARATOR),
              w->GetName());
    // The digits of every line are those xxd shows of the program image.
    const QByteArray image = ObjcopyBinary(s.ElfPath());
    ASSERT_GE(image.size(), 64);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("image.bin"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();
    const QStringList xxd = XxdBytes(file, 4);
    ASSERT_EQ(64, xxd.size());
    QStringList shown;
    for (int line = 0; U32(shown.size()) < 64; ++line)
        shown += s.Items(line);
    EXPECT_EQ(xxd.join(QLatin1Char(' ')).toUpper(), shown.mid(0, 64).join(QLatin1Char(' ')));

    // Little-endian halves: the bytes 34 12 read 1234.
    w->SetItemSize(2);
    ASSERT_TRUE(s.WaitShown());
    const QStringList halves = s.Items(0);
    EXPECT_EQ((xxd[1] + xxd[0]).toUpper(), halves[0]);
    EXPECT_EQ((xxd[3] + xxd[2]).toUpper(), halves[1]);
    w->SetItemSize(4);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ((xxd[3] + xxd[2] + xxd[1] + xxd[0]).toUpper(), s.Items(0)[0]);
}

TEST_P(MemoryWindowTarget, UnreadableMemoryShowsPlaceholders)
{
    s.Go(QStringLiteral("0x30000000"));
    ASSERT_TRUE(s.WaitShown());
    for (int line = 0; line < L() - 1; ++line)
        for (const QString &item : s.Items(line))
            ASSERT_EQ(QStringLiteral("--"), item) << "line " << line;
    // The text column shows dots for them.
    EXPECT_TRUE(s.Lines().first().endsWith(QString(int(B()), QLatin1Char('.'))));
    EXPECT_FALSE(w->IsReadPending());
}

TEST_P(MemoryWindowTarget, GoesToSymbolsExpressionsRangesAndRegisters)
{
    // In main the stack pointer holds its value (an RV32 core starts with 0).
    ASSERT_TRUE(s.RunTo(Symbol("main") & ~1u));
    U32 size = 0;
    const U32 sensor = Symbol("g_sensor", &size);
    s.Go(QStringLiteral("g_sensor"));
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(sensor, Start());
    EXPECT_EQ(sensor, std::min(w->Content().SelAnchor, w->Content().SelEnd));
    EXPECT_EQ(size, w->Content().SelLength);

    const U32 samples = Symbol("g_samples");
    s.Go(QStringLiteral("&g_samples[2]"));
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(samples + 8, Start());

    s.Go(QStringLiteral("20000010,0x20"));
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(0x20000010u, Start());
    EXPECT_EQ(0x20u, w->Content().SelLength);

    // A register: the value the selected frame holds.
    const CORE_STATIC_INFO &info = Core::StaticCoreInfo();
    const U32 sp = U32(CCallStack::_GetSingleton()->Frame(0).GetRegValue(info.SPIndex));
    ASSERT_NE(0u, sp);
    s.Go(QStringLiteral("SP"));
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(std::min<U32>(sp, 0xFFFFFFFFu - w->Content().ViewSize()), Start());

    // A text that names nothing changes nothing.
    const U32 before = Start();
    s.Go(QStringLiteral("no_such_thing_here"));
    EXPECT_EQ(before, Start());

    // A symbol dropped on the window is shown and selected.
    QMimeData mime;
    mime.setText(QStringLiteral("g_sensor"));
    const QPointF at(30, 30);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.Viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.Viewport(), &drop);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(sensor, Start());
    EXPECT_EQ(size, w->Content().SelLength);

    // The history keeps ten entries, the newest first; an old entry moves to the top.
    for (int i = 0; i < 12; ++i)
        s.Go(QStringLiteral("0x%1").arg(0x20000000 + 16 * i, 0, 16));
    EXPECT_EQ(10, w->GetAddressHistory().size());
    EXPECT_EQ(QStringLiteral("0x200000B0"), w->GetAddressHistory().first());
    s.Go(QStringLiteral("0x20000050"));
    EXPECT_EQ(QStringLiteral("0x20000050"), w->GetAddressHistory().first());
    EXPECT_EQ(10, w->GetAddressHistory().size());
    EXPECT_EQ(1, w->GetAddressHistory().count(QStringLiteral("0x20000050")));
}

TEST_P(MemoryWindowTarget, FollowsARegisterOnEveryHalt)
{
    s.Go(QStringLiteral("SP"));
    ASSERT_TRUE(s.WaitShown());
    const U32 first = Start();
    // In a called function the stack pointer is lower: the view goes with it.
    ASSERT_TRUE(s.RunTo(Symbol("Square") & ~1u));
    const CORE_STATIC_INFO &info = Core::StaticCoreInfo();
    const U32 sp = U32(CCallStack::_GetSingleton()->Frame(0).GetRegValue(info.SPIndex));
    EXPECT_NE(first, sp);
    EXPECT_EQ(sp, Start());
    // A number in the box is not followed.
    s.Go(QStringLiteral("0x20000000"));
    ASSERT_TRUE(s.WaitShown());
    ASSERT_TRUE(s.RunTo(Symbol("Distance2") & ~1u));
    EXPECT_EQ(0x20000000u, Start());
}

TEST_P(MemoryWindowTarget, MarksBytesThatAStepChanged)
{
    const U32 counter = Symbol("g_counter");
    // Halt where main has run once, then step until g_counter changes.
    ASSERT_TRUE(s.RunTo(Symbol("Average") & ~1u));
    s.Go(QStringLiteral("g_counter"));
    ASSERT_TRUE(s.WaitShown());
    const QByteArray before = s.ReadTarget(counter, 4);
    ASSERT_EQ(4, before.size());
    int steps = 0;
    while (s.ReadTarget(counter, 4) == before && steps++ < 2000) {
        ASSERT_EQ(0, s.Dev().ScheduleStepInst());
        ASSERT_GT(s.Dev().WaitForJob(JT_STEP_INST, true, 10000), 0);
        ASSERT_TRUE(PumpUntil([&] { return s.Dev().IsHalted(); }));
    }
    ASSERT_TRUE(s.WaitShown());
    ASSERT_NE(before, s.ReadTarget(counter, 4)) << "g_counter did not change in " << steps << " steps";
    EXPECT_EQ(1, w->Content().Levels.value(counter));
    // The changed byte's second digit is drawn in the level-1 colour (the cursor sits on the first).
    const QImage image = s.Viewport()->grab().toImage();
    const int line = w->Content().Layout.LineOf(counter);
    const QRect cell(s.CellCenter(line, w->Content().Layout.ColumnOfAddr(counter, 1)) - QPoint(w->GetCharWidth(), w->GetLineHeight()) / 2,
                     QSize(w->GetCharWidth(), w->GetLineHeight()));
    const QColor fg = GetChangeLevelColor(1, true);
    int tinted = 0;
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            const QColor p = image.pixelColor(x, y);
            tinted += std::abs(p.red() - fg.red()) < 60 && std::abs(p.green() - fg.green()) < 60
                      && std::abs(p.blue() - fg.blue()) < 60;
        }
    EXPECT_GT(tinted, 0) << "no pixel of the level-1 colour at the changed byte";
    // Another step without a change ages the mark.
    ASSERT_EQ(0, s.Dev().ScheduleStepInst());
    ASSERT_GT(s.Dev().WaitForJob(JT_STEP_INST, true, 10000), 0);
    ASSERT_TRUE(PumpUntil([&] { return w->Content().Levels.value(counter) == 2; }));
}

TEST_P(MemoryWindowTarget, RefreshesPeriodicallyWhileTheTargetRuns)
{
    ASSERT_TRUE(s.Dev().IsBgMemAccessSupported());
    const U32 counter = Symbol("g_counter");
    s.Go(QStringLiteral("g_counter"));
    ASSERT_TRUE(s.WaitShown());
    // The command form of Periodic Refresh: " 100 ms", exactly as the box lists it.
    QAction *refresh = w->Form().actionMemoryAutoRefresh;
    refresh->setData(QStringList {QStringLiteral(" 100 ms")});
    refresh->trigger();
    EXPECT_EQ(100, w->GetRefreshInterval());
    ASSERT_EQ(0, s.Dev().ScheduleContinue(GO_USER));
    ASSERT_TRUE(PumpUntil([&] { return w->IsRefreshRunning(); }));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(", 100ms refresh"))) << qPrintable(w->windowTitle());
    // g_counter counts up in the window while the target runs.
    QSet<QByteArray> seen;
    const CMemoryContent &c = w->Content();
    PumpUntil(
        [&] {
            U8 bytes[4] = {};
            if (c.ReadView(counter, 4, bytes))
                seen.insert(QByteArray(reinterpret_cast<const char *>(bytes), 4));
            return seen.size() >= 3;
        },
        5000);
    EXPECT_GE(seen.size(), 3);
    EXPECT_FALSE(c.Levels.isEmpty());
    ASSERT_EQ(0, s.Dev().ScheduleHalt());
    ASSERT_TRUE(PumpUntil([&] { return s.Dev().IsHalted() && !w->IsRefreshRunning(); }));
    EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("refresh")));
    // "500 ms" without its blank is no item of the box: refresh off.
    refresh->setData(QStringList {QStringLiteral("500 ms")});
    refresh->trigger();
    EXPECT_EQ(0, w->GetRefreshInterval());
    // More than one argument is refused.
    refresh->setData(QStringList {QStringLiteral(" 1 s"), QStringLiteral("x")});
    refresh->trigger();
    EXPECT_EQ(0, w->GetRefreshInterval());
}

TEST_P(MemoryWindowTarget, KeysWheelAndScrollBarMoveTheView)
{
    s.Go(QStringLiteral("0x20000000"));
    ASSERT_TRUE(s.WaitShown());
    const U32 b = B();
    // Down on the last full line scrolls one line, keeping the cursor's screen line.
    while (w->Content().Layout.LineOf(w->Content().Cursor) < L() - 2)
        Key(Qt::Key_Down);
    const U32 cursor = w->Content().Cursor;
    Key(Qt::Key_Down);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(0x20000000u + b, Start());
    EXPECT_EQ(cursor + b, w->Content().Cursor);
    // One notch up is three lines; a touchpad's small steps add up to one.
    Wheel(120);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(0x20000000u - 2 * b, Start());
    for (int i = 0; i < 3; ++i)
        Wheel(-30);
    EXPECT_EQ(0x20000000u - 2 * b, Start());
    Wheel(-30);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(0x20000000u + b, Start());
    // Page down moves by all lines but one.
    Key(Qt::Key_PageDown);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(0x20000000u + b + U32(L() - 1) * b, Start());
    Key(Qt::Key_PageUp);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(0x20000000u + b, Start());
    // The scroll bar's arrows scroll a line.
    w->Form().scrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(0x20000000u, Start());
    EXPECT_EQ(int(I64(Start()) - 0x7FFFFFFF), w->Form().scrollBar->value());
    // Right and Left walk the digits, and the cursor wraps to the next item.
    const U32 item = w->Content().Cursor;
    Key(Qt::Key_Right);
    EXPECT_EQ(1, w->Content().CursorDigit);
    Key(Qt::Key_Right);
    EXPECT_EQ(item + 1, w->Content().Cursor);
    EXPECT_EQ(0, w->Content().CursorDigit);
    Key(Qt::Key_Left);
    EXPECT_EQ(item, w->Content().Cursor);
    EXPECT_EQ(1, w->Content().CursorDigit);
}

TEST_P(MemoryWindowTarget, StopsAtTheEndsOfTheAddressSpace)
{
    s.Go(QStringLiteral("0x10"));
    ASSERT_TRUE(s.WaitShown());
    Wheel(120);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(0u, Start());
    Key(Qt::Key_Up);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(0u, Start());
    EXPECT_EQ(0u, w->Content().Cursor % B());   // the cursor went to the start of its line
    Key(Qt::Key_PageUp);
    EXPECT_EQ(0u, Start());

    s.Go(QStringLiteral("0xFFFFFFF0"));
    ASSERT_TRUE(s.WaitShown());
    const U32 last = 0xFFFFFFFFu - w->Content().ViewSize();
    EXPECT_EQ(last, Start());
    EXPECT_EQ(0xFFFFFFF0u, w->Content().Cursor);
    Wheel(-120);
    Key(Qt::Key_PageDown);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(last, Start());
    EXPECT_FALSE(w->IsReadPending());
}

TEST_P(MemoryWindowTarget, ALostReadNeverLeavesTheWindowStuck)
{
    s.Go(QStringLiteral("0x20000000"));
    ASSERT_TRUE(s.WaitShown());
    // A scroll whose read is dropped (as the data provider drops requests on
    // a state change) holds keys back only until the window stops waiting.
    Wheel(-120);
    ASSERT_NE(0, w->Content().PendingScroll);
    CDeviceDataProvider::_GetSingleton()->CancelMemReads();
    ASSERT_TRUE(PumpUntil([&] { return w->Content().PendingScroll == 0; }, CMemoryWindow::READ_WATCHDOG_MS + 2000));
    const U32 start = Start();
    Wheel(-120);
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(start + 3 * B(), Start());
    // A halt drops pending requests too: the window reads again at once.
    Wheel(-120);
    ASSERT_EQ(0, s.Dev().ScheduleStepInst());
    ASSERT_GT(s.Dev().WaitForJob(JT_STEP_INST, true, 10000), 0);
    ASSERT_TRUE(s.WaitShown(3000));
    EXPECT_EQ(0, w->Content().PendingScroll);
}

TEST_P(MemoryWindowTarget, DragSelectsWholeItemsAndScrollsPastTheEdge)
{
    s.Go(QStringLiteral("0x20000000"));
    ASSERT_TRUE(s.WaitShown());
    w->SetItemSize(4);
    ASSERT_TRUE(s.WaitShown());
    const CMemoryLayout &layout = w->Content().Layout;
    // From the third line's second item back to the first line's first item.
    const QPoint from = s.CellCenter(2, layout.ColumnOfAddr(Start() + 2 * B() + 5, 0));
    const QPoint to = s.CellCenter(0, layout.ColumnOfAddr(Start() + 1, 1));
    QTest::mousePress(s.Viewport(), Qt::LeftButton, Qt::NoModifier, from);
    DragTo(from + QPoint(10, 0));
    DragTo(to);
    const CMemoryContent &c = w->Content();
    EXPECT_EQ(Start(), std::min(c.SelAnchor, c.SelEnd));
    EXPECT_EQ(Start() + 2 * B() + 7, std::max(c.SelAnchor, c.SelEnd));
    // Dragged below the window: the view scrolls and the selection grows with it.
    const QPoint below(to.x(), s.Viewport()->height() + 30);
    QCursor::setPos(s.Viewport()->mapToGlobal(below));
    DragTo(below);
    const U32 start = Start();
    ASSERT_TRUE(PumpUntil([&] { return Start() > start; }, 3000));
    EXPECT_GT(std::max(c.SelAnchor, c.SelEnd), start + U32(L() - 1) * B());
    QTest::mouseRelease(s.Viewport(), Qt::LeftButton, Qt::NoModifier, below);
    ASSERT_TRUE(s.WaitShown());
    // Escape clears the selection.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(c.HasSelection());
}

INSTANTIATE_TEST_SUITE_P(BothCores, MemoryWindowTarget,
                         ::testing::Values(kCortexM_O0, kRv32_O0),
                         [](const ::testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });
