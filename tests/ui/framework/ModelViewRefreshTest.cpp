// A table window of target words on the real engine: refresh of the due visible rows, change levels, greying, display formats, saved states, the filter bar.
#include "app/Engine.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "platform/vexlo/Vexlo.h"
#include "script/GuiAction.h"
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/FilterHeaderDialog.h"
#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingListener.h"
#include "tests/support/TargetWordsWindow.h"
#include "tests/support/WindowTestHost.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Both simulated devices map flash at 0x08000000 and RAM at 0x20000000.
constexpr U32 kFlashWord = 0x08000000;  // the initial stack pointer or the first instruction: never changes
constexpr U32 kLastRamWord = 0x20000000 + 199 * 4;

// Levels 1 to 3 are the coloured marks of a recent change; 4 and above age
// on uncoloured.
bool IsMarked(U8 level) { return level >= 1 && level <= 3; }

class RefreshOnTarget : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        m_engine = std::make_unique<CEngine>();
        const QString error = StartSession(m_engine->Device(), GetParam());
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        ASSERT_EQ(ElfApi::ELF_API_OK,
                  ElfApi::Init(QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(GetParam().file))));
        m_host = std::make_unique<CTestHostWindow>();
        m_host->setGeometry(40, 40, 700, 330);
        m_window = static_cast<CTargetWordsWindow *>(m_host->AddDocked(
            QStringLiteral("Watched Data"), Qt::LeftDockWidgetArea,
            [](CDockWindow *dock) -> CWindow * { return new CTargetWordsWindow(dock); }));
        m_host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
        QApplication::setActiveWindow(m_host.get());
        for (int row = 0; row < Model()->rowCount(); ++row) {
            const QModelIndex i = Model()->index(row, 0);
            if (i.data().toString() == QLatin1String("g_counter"))
                m_counter = U32(i.internalId());
        }
        ASSERT_NE(0u, m_counter);
        // The flash group is open: its words are the rows at the top.
        m_window->ExpandItem(m_window->MapFromSource(Model()->index(0, 0)));
        m_window->Update(0);
        ASSERT_TRUE(PumpUntil([&] { return Model()->HasValue(kFlashWord) && Model()->HasValue(m_counter); }));
        // Registered after the window: a notice it has seen, the window has handled.
        m_notices = std::make_unique<CRecordingListener>();
    }
    void TearDown() override
    {
        m_notices.reset();
        m_host.reset();
        ElfApi::Deinit();
        if (m_engine)
            m_engine->Stop();
        m_engine.reset();
        qInstallMessageHandler(nullptr);
    }
    CTargetWordsModel *Model() { return m_window->Model(); }
    CDevice &Device() { return m_engine->Device(); }
    U8 Level(U32 addr) { return m_window->GetItemChangeLevel(Model()->IndexOfAddr(addr)); }
    // The stop's notice reached the window and the refresh pass read the words again.
    void WaitForRefresh(U32 addr)
    {
        Model()->ResetCounts();
        ASSERT_TRUE(PumpUntil([&] { return Model()->reads.value(addr) > 0 && !m_window->IsUpdatePending(); }));
        ASSERT_TRUE(PumpUntil([&] { return m_window->GetItemState(Model()->IndexOfAddr(addr)) == 1; }));
    }
    // Waits until the window has handled a notice of the kind (a line of the
    // recording listener) since the last ForgetNotices.
    void WaitForNotice(const char *prefix)
    {
        ASSERT_TRUE(PumpUntil([&] { return !m_notices->Matching(QLatin1String(prefix)).isEmpty(); })) << prefix;
    }
    void ForgetNotices() { m_notices->Clear(); }
    void Resume()
    {
        ForgetNotices();
        ASSERT_EQ(0, Device().ScheduleContinue(GO_USER));
        WaitForNotice("OnDeviceResumeDone");
    }
    // Runs until the firmware has stored g_counter anew: a fixed spell can
    // run no instruction at all on a loaded machine.
    void ResumeUntilTheCounterChanges()
    {
        const U32 before = Model()->Value(m_counter);
        Resume();
        ASSERT_TRUE(PumpUntil([&] {
            U32 now = before;
            return VEXLOARM_ReadMem(m_counter, 4, &now) == 0 && now != before;
        }));
    }
    void RunAndHalt()
    {
        ResumeUntilTheCounterChanges();
        ASSERT_EQ(0, Device().ScheduleHalt());
        WaitForRefresh(m_counter);
    }
    // One instruction; Shown is a word in view that the refresh reads.
    void Step(U32 shown = 0)
    {
        ASSERT_EQ(0, Device().ScheduleStepInst());
        WaitForRefresh(shown ? shown : m_counter);
    }
    // Writes g_counter while halted: the window reads its due rows again
    // without any ageing.
    void WriteCounter(U32 value)
    {
        ForgetNotices();
        const U8 bytes[4] = {U8(value), U8(value >> 8), U8(value >> 16), U8(value >> 24)};
        ASSERT_EQ(0, Device().ScheduleWriteMem(m_counter, 4, bytes, 4, 4, 0));
        WaitForNotice("OnDeviceWriteAccess");
    }

    std::unique_ptr<CEngine> m_engine;
    std::unique_ptr<CTestHostWindow> m_host;
    std::unique_ptr<CRecordingListener> m_notices;
    CTargetWordsWindow *m_window = nullptr;
    U32 m_counter = 0;
};

} // namespace

TEST_P(RefreshOnTarget, StopsRefreshTheDueVisibleRowsAndAgeTheChangeLevels)
{
    // A halt: after the 10 ms delay only rows in the viewport are read.
    ResumeUntilTheCounterChanges();
    Model()->ResetCounts();
    ASSERT_EQ(0, Device().ScheduleHalt());

    ASSERT_TRUE(PumpUntil([&] { return m_window->IsUpdatePending() || !Model()->reads.isEmpty(); }));
    EXPECT_TRUE(Model()->reads.isEmpty()) << "nothing is read before the delay";
    ASSERT_TRUE(PumpUntil([&] { return Model()->reads.value(m_counter) > 0; }));
    EXPECT_EQ(1, Model()->reads.value(kFlashWord));
    EXPECT_EQ(0, Model()->reads.value(kLastRamWord)) << "a collapsed group's words are not read";
    ASSERT_TRUE(PumpUntil([&] { return m_window->GetItemState(Model()->IndexOfAddr(m_counter)) == 1; }));

    // g_counter changed while running: level 1. The vector table did not:
    // the resume aged its level past the marks and the halt left it there.
    EXPECT_EQ(1, Level(m_counter));
    EXPECT_FALSE(IsMarked(Level(kFlashWord))) << int(Level(kFlashWord));
    const QModelIndex value = Model()->IndexOfAddr(m_counter, 1);
    EXPECT_EQ(GetChangeLevelColor(1, false), value.data(Qt::BackgroundRole).value<QColor>());
    const QModelIndex flashValue = Model()->IndexOfAddr(kFlashWord, 1);
    EXPECT_EQ(m_window->GetItemBackgroundColor(flashValue), flashValue.data(Qt::BackgroundRole).value<QColor>());
    EXPECT_EQ(GetBaseColor(), flashValue.data(Qt::BackgroundRole).value<QColor>());

    // Each step ages a level by exactly one, unless the value changes again
    // (the step that stores g_counter): then it is 1. One instruction stores
    // it at most once, so two steps in a row leave at least one ageing.
    const U8 flashBefore = Level(kFlashWord);
    U8 expected = 1;
    for (int step = 1; step <= 4; ++step) {
        const U32 before = Model()->Value(m_counter);
        Step();
        expected = Model()->Value(m_counter) == before ? U8(expected + 1) : U8(1);
        EXPECT_EQ(expected, Level(m_counter)) << "step " << step;
        EXPECT_EQ(U8(flashBefore + step), Level(kFlashWord)) << "step " << step;
    }
    EXPECT_FALSE(IsMarked(Level(kFlashWord))) << "an unchanged value is never marked";

    // Scrolled to the end of the open RAM group, exactly the words in the
    // viewport are read: neither the flash words and g_counter above it nor
    // the RAM words outside it.
    const QModelIndex ram = Model()->index(2, 0);
    m_window->ExpandItem(m_window->MapFromSource(ram));
    m_window->GetView()->scrollToBottom();
    QApplication::processEvents();
    QSet<U32> shown;
    for (const QModelIndex &i : m_window->GetVisibleItems(0))
        shown.insert(U32(i.internalId()));
    ASSERT_GT(shown.size(), 5);
    ASSERT_FALSE(shown.contains(m_counter));
    Step(*shown.constBegin());
    EXPECT_EQ(0, Model()->reads.value(kFlashWord));
    EXPECT_EQ(0, Model()->reads.value(m_counter));
    for (int row = 0; row < Model()->rowCount(ram); ++row) {
        const U32 addr = U32(Model()->index(row, 0, ram).internalId());
        EXPECT_EQ(shown.contains(addr), Model()->reads.value(addr) > 0) << Qt::hex << addr;
    }
}

TEST_P(RefreshOnTarget, ASourceStepThatRunsTheTargetAgesOnce)
{
    // Stopped at the entry of Square, which does not touch g_counter.
    U32 square = 0;
    for (ELF_SYM_HANDLE sym : ElfApi::GetFuncs())
        if (ElfApi::GetSymName(sym) == QLatin1String("Square"))
            square = U32(ElfApi::GetSymAddr(sym)) & ~1u;
    ASSERT_NE(0u, square);
    ASSERT_EQ(0, Device().ScheduleSetBreakpoint(square, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_GT(Device().WaitForJob(JT_SET_BP, true, 10000), 0);
    Model()->ResetCounts();
    ASSERT_EQ(0, Device().ScheduleContinue(GO_USER));
    ASSERT_TRUE(PumpUntil([&] {
        return Device().IsHalted() && U32(Device().GetPC()) == square && Model()->reads.value(m_counter) > 0
            && m_window->GetItemState(Model()->IndexOfAddr(m_counter)) == 1;
    }));
    ASSERT_EQ(0, Device().ScheduleClearBreakpoint(square));
    ASSERT_GT(Device().WaitForJob(JT_CLEAR_BP, true, 10000), 0);
    const U8 counter = Level(m_counter), flash = Level(kFlashWord);
    const U32 value = Model()->Value(m_counter);

    // Step Out runs the target to the return address: the device resumes it
    // for the step, which is no plain resume, and the stop is one step.
    ForgetNotices();
    ASSERT_EQ(0, Device().ScheduleStepOut());
    WaitForNotice("OnDeviceStepped");
    WaitForRefresh(m_counter);
    EXPECT_EQ(QStringList {QStringLiteral("OnDeviceResumeDone mode=1")},
              m_notices->Matching(QStringLiteral("OnDeviceResumeDone")));
    EXPECT_EQ(1, m_notices->Matching(QStringLiteral("OnDeviceStepped")).size());
    EXPECT_NE(square, U32(Device().GetPC()));
    ASSERT_EQ(value, Model()->Value(m_counter));
    EXPECT_EQ(counter + 1, Level(m_counter));
    EXPECT_EQ(flash + 1, Level(kFlashWord));
    EXPECT_TRUE(m_window->IsActive());
}

TEST_P(RefreshOnTarget, NoRefreshWhileAStepIsQueued)
{
    Model()->ResetCounts();
    {
        // The device thread cannot take the step while the test holds its mutex.
        std::lock_guard<std::recursive_mutex> hold(Device().Mutex());
        ASSERT_EQ(0, Device().ScheduleStepInst());
        ASSERT_TRUE(Device().IsJobQueued(JT_ANY_STEP));
        m_window->UpdateVisibleItems();
        EXPECT_TRUE(Model()->reads.isEmpty());
    }
    // The pass after the step's completion reads them.
    ASSERT_TRUE(PumpUntil([&] { return Model()->reads.value(m_counter) > 0; }));
}

// A read whose answer never comes (dropped with the requests of a halt, or
// refused while the target was not halted) leaves its row pending: the
// watchdog makes it due, and the row is read again without a stop or a
// scroll to start a refresh pass.
TEST_P(RefreshOnTarget, ARowWhoseAnswerWasLostIsReadAgain)
{
    const QModelIndex counter = Model()->IndexOfAddr(m_counter);
    ASSERT_TRUE(counter.isValid());
    Model()->ResetCounts();
    m_window->SetItemState(counter, 2, false);
    ASSERT_TRUE(PumpUntil([&] { return Model()->reads.value(m_counter) > 0; }, 5000))
        << "the row stayed without a read";
    ASSERT_TRUE(PumpUntil([&] { return m_window->GetItemState(counter) == 1; }, 5000));
}

TEST_P(RefreshOnTarget, ResumeAgesThreeStepsAndGreysTheWindow)
{
    RunAndHalt();
    ASSERT_EQ(1, Level(m_counter));
    const U8 flashLevel = Level(kFlashWord);
    // Timed from before the resume so a slow pump cannot make the greying
    // look early; Qt's coarse timers may fire up to 5% before their time.
    QElapsedTimer since;
    since.start();
    Resume();
    EXPECT_EQ(4, Level(m_counter)) << "a plain resume ages three times";
    EXPECT_EQ(flashLevel + 3, Level(kFlashWord));
    EXPECT_TRUE(m_window->IsActive()) << "for half a second";
    const QModelIndex value = Model()->IndexOfAddr(kFlashWord, 1);
    EXPECT_TRUE(m_window->IsItemActive(value));

    // Half a second later the running target's values are shown greyed.
    ASSERT_TRUE(PumpUntil([&] { return !m_window->IsActive(); }));
    EXPECT_GE(since.elapsed(), 475) << "not at once";
    EXPECT_FALSE(m_window->IsItemActive(value));
    EXPECT_EQ(GetTextColor(false), value.data(Qt::ForegroundRole).value<QColor>());
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::Base),
              value.data(Qt::BackgroundRole).value<QColor>());

    // The halt makes the window active again, with g_counter changed.
    ASSERT_EQ(0, Device().ScheduleHalt());
    WaitForRefresh(m_counter);
    EXPECT_TRUE(m_window->IsActive());
    EXPECT_EQ(1, Level(m_counter));
    EXPECT_EQ(GetTextColor(true), value.data(Qt::ForegroundRole).value<QColor>());

    // The timer of a resume that a halt ends within the half second greys
    // nothing after the halt.
    Resume();
    ASSERT_EQ(0, Device().ScheduleHalt());
    WaitForRefresh(m_counter);
    QTest::qWait(600);
    EXPECT_TRUE(m_window->IsActive());
}

// The colours the screen shows in a row's value cell.
QSet<QRgb> ShownColours(CTargetWordsWindow *window, const QModelIndex &value)
{
    CTreeView *view = window->GetView();
    const QRect cell = view->visualRect(window->MapFromSource(value));
    QWidget *top = view->window();
    const QRect area(view->viewport()->mapTo(top, cell.topLeft()), cell.size());
    const QImage shot = top->screen()->grabWindow(top->winId()).toImage();
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.rect().contains(x, y))
                colours.insert(shot.pixel(x, y) | 0xFF000000u);
    return colours;
}

TEST_P(RefreshOnTarget, TheScreenShowsTheLevelsOfEveryResumeAndHalt)
{
    const QModelIndex value = Model()->IndexOfAddr(m_counter, 1);
    // The text in the model's colour: its most covered pixels have it, or
    // nearly (anti-aliased glyphs); a red and a black text are far apart.
    const auto shown = [&](const QColor &text) {
        for (QRgb c : ShownColours(m_window, value))
            if (qAbs(qRed(c) - text.red()) <= 24 && qAbs(qGreen(c) - text.green()) <= 24 && qAbs(qBlue(c) - text.blue()) <= 24)
                return true;
        return false;
    };
    const auto shownAsModelSays = [&] { return shown(value.data(Qt::ForegroundRole).value<QColor>()); };
    const QColor marked = GetChangeLevelColor(1, true), plain = GetTextColor(true);
    ASSERT_NE(marked.rgb(), plain.rgb());

    RunAndHalt();
    ASSERT_EQ(1, Level(m_counter)) << "g_counter changed";
    ASSERT_TRUE(PumpUntil(shownAsModelSays));
    EXPECT_TRUE(shown(marked));

    // A resume that keeps running: its ageing reaches the screen although
    // no halt follows to refresh the window, well before the greying half a
    // second later repaints it anyway.
    Resume();
    ASSERT_EQ(4, Level(m_counter));
    ASSERT_TRUE(PumpUntil([&] { return shownAsModelSays() || !m_window->IsActive(); }));
    EXPECT_TRUE(m_window->IsActive());
    EXPECT_TRUE(shown(plain));
    EXPECT_FALSE(shown(marked));

    // A halt straight after, and then a resume and a halt together, before
    // the event loop could paint the resume: the screen ends with the halt's
    // levels; each of many quick runs does.
    ASSERT_EQ(0, Device().ScheduleHalt());
    WaitForRefresh(m_counter);
    ASSERT_TRUE(PumpUntil(shownAsModelSays));
    for (int run = 0; run < 5; ++run) {
        ForgetNotices();
        ASSERT_EQ(0, Device().ScheduleContinue(GO_USER));
        ASSERT_EQ(0, Device().ScheduleHalt());
        WaitForNotice("OnDeviceHaltDone");
        WaitForRefresh(m_counter);
        ASSERT_TRUE(PumpUntil([&] { return !m_window->IsUpdatePending(); }));
        ASSERT_TRUE(PumpUntil(shownAsModelSays)) << "run " << run;
    }
}

TEST_P(RefreshOnTarget, NoFalseChangeMarkAfterAHiddenStepOrARestore)
{
    RunAndHalt();
    // While the window is hidden a step ages its levels and g_counter gets
    // a new value. Shown again, the window marks it as changed since the
    // user last saw it; a later refresh that reads it again marks nothing new.
    const U32 seen = Model()->Value(m_counter);
    m_window->GetDock()->hide();
    QApplication::processEvents();
    ForgetNotices();
    ASSERT_EQ(0, Device().ScheduleStepInst());
    WaitForNotice("OnDeviceStepped");
    WriteCounter(seen + 1000);
    m_window->GetDock()->show();
    // Showing rebuilds the view: the flash group is opened again.
    m_window->ExpandItem(m_window->MapFromSource(Model()->index(0, 0)));
    WaitForRefresh(m_counter);
    ASSERT_EQ(seen + 1000, Model()->Value(m_counter));
    EXPECT_EQ(1, Level(m_counter)) << "a change made while the window was hidden is marked when it shows";
    WriteCounter(seen + 1000);
    WaitForRefresh(m_counter);
    EXPECT_EQ(1, Level(m_counter)) << "the same value read again is no new change";
    ASSERT_TRUE(PumpUntil([&] { return Model()->HasValue(kFlashWord); }));
    EXPECT_FALSE(IsMarked(Level(kFlashWord)));

    // Saved levels come back, against the value read at or after the
    // restore: a level-2 mark on an unchanged value stays 2.
    RunAndHalt();
    for (int k = 0; k < 3 && Level(m_counter) != 2; ++k)
        Step();
    ASSERT_EQ(2, Level(m_counter));
    m_window->BackupState(7);
    const struct {
        const char *what;
        bool reload;  // a program reload: the values are read again after the restore
    } cases[] = {
        {"reload", true},
        {"reset", false},
    };
    for (const auto &c : cases) {
        if (c.reload)
            Model()->Reload();
        m_window->Invalidate();
        m_window->RestoreState(7);
        EXPECT_EQ(2, Level(m_counter)) << c.what << ": restored before any value is read";
        if (c.reload) {
            m_window->Update(0);
            WaitForRefresh(m_counter);
        } else {
            WriteCounter(Model()->Value(m_counter));
            WaitForRefresh(m_counter);
        }
        EXPECT_EQ(2, Level(m_counter)) << c.what << ": the value read after the restore is no change";
        const U32 before = Model()->Value(m_counter);
        Step();
        EXPECT_EQ(Model()->Value(m_counter) == before ? 3 : 1, Level(m_counter)) << c.what << ": ageing goes on";
    }
}

TEST_P(RefreshOnTarget, ViewStateSurvivesAProgramReload)
{
    CTreeView *view = m_window->GetView();
    m_window->ExpandItem(m_window->MapFromSource(Model()->index(2, 0)));
    m_window->SetSortIndicator(2, 0);
    view->header()->resizeSection(1, 140);
    view->doItemsLayout();
    view->verticalScrollBar()->setValue(40);
    const int scroll = view->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    m_window->BackupState(1);

    // The reload: a model reset that collapses everything; the user then
    // changes widths and sort.
    Model()->Reload();
    struct Case {
        U32 skip;
        bool widths, expansion, scroll, sort;
    } cases[] = {
        {0xF, false, false, false, false},
        {0x0, true, true, true, true},
    };
    for (const Case &c : cases) {
        view->header()->resizeSection(1, 60);
        m_window->SetSortIndicator(0, 1);
        m_window->RestoreState(1, c.skip);
        const QModelIndex ram = m_window->MapFromSource(Model()->index(2, 0));
        EXPECT_EQ(c.widths ? 140 : 60, view->header()->sectionSize(1)) << c.skip;
        EXPECT_EQ(c.expansion, m_window->IsItemExpanded(ram)) << c.skip;
        EXPECT_EQ(c.sort ? 2 : 0, m_window->GetSortColumn()) << c.skip;
        if (c.scroll) {
            EXPECT_EQ(scroll, view->verticalScrollBar()->value());
        }
    }
    m_window->RestoreState(99);  // never saved: nothing changes
    EXPECT_EQ(140, view->header()->sectionSize(1));
}

TEST_P(RefreshOnTarget, DisplayAsPerItemAndEditDisplayFormatForTopLevelItems)
{
    QStringList commands;
    QAction *edit = GuiAction::GetOrCreateAction(ACTION_EDIT_DISPLAY_FORMAT, m_host.get());
    const auto connection = QObject::connect(edit, &QAction::triggered, [&] {
        commands << GuiAction::GetArgs(ACTION_EDIT_DISPLAY_FORMAT).join(QLatin1Char('|'));
    });

    // The context menu has the item submenu before the window's.
    CPopupMenu menu(QPoint(0, 0));
    m_window->FillDisplayFormatMenu(&menu);
    QStringList titles;
    for (QAction *a : menu.actions())
        titles << a->text();
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(QStringLiteral("Displa&y As"), titles[0]);
    EXPECT_EQ(QStringLiteral("Display &All As"), titles[1]);
    QStringList items;
    for (QAction *a : menu.actions()[0]->menu()->actions())
        items << a->text();
    EXPECT_EQ((QStringList {"&Hexadecimal", "&Decimal", "&Binary", "&Character"}), items);
    QAction *decimal = menu.actions()[0]->menu()->actions()[1];

    // A word under the flash group is set directly.
    const QModelIndex word = Model()->IndexOfAddr(kFlashWord + 4, 1);
    m_window->SetCurrentItem(m_window->MapFromSource(word));
    decimal->trigger();
    EXPECT_EQ(10, m_window->GetItemDisplayFormat(word));
    // The word's value is read through the data provider: on a loaded
    // machine it may not be back yet.
    ASSERT_TRUE(PumpUntil([&] { return Model()->HasValue(kFlashWord + 4) && !word.data().toString().isEmpty(); }));
    EXPECT_EQ(QString::number(Model()->Value(kFlashWord + 4)), word.data().toString());
    EXPECT_EQ(m_window->GetDisplayFormat(), m_window->GetItemDisplayFormat(Model()->IndexOfAddr(kFlashWord)));
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_TRUE(decimal->isChecked());

    // g_counter at the top level goes through the command; with no current
    // item too, with an empty name.
    m_window->SetCurrentItem(m_window->MapFromSource(Model()->IndexOfAddr(m_counter)));
    decimal->trigger();
    m_window->ClearCurrentItem();
    menu.actions()[0]->menu()->actions()[2]->trigger();
    EXPECT_EQ((QStringList {"g_counter|DISPLAY_FORMAT_DEC", "|DISPLAY_FORMAT_BINARY"}), commands);

    // A new window format overrides every item's own.
    m_window->SetDisplayFormat(16);
    EXPECT_EQ(16, m_window->GetItemDisplayFormat(word));
    QObject::disconnect(connection);
}

TEST_P(RefreshOnTarget, FilterBarFiltersPerKeystrokeAndHandsTheFocusOver)
{
    CFilterHeaderView *filters = m_window->GetFilterHeaderView();
    ASSERT_NE(nullptr, filters);
    ASSERT_TRUE(PumpUntil([&] { return filters->IsBarShown(); })) << "shown: the model has rows";
    QTableWidget *bar = filters->GetBar();
    ASSERT_EQ(3, bar->columnCount());
    ASSERT_TRUE(PumpUntil([&] { return bar->item(0, 0) && bar->columnWidth(1) == m_window->GetColumnWidth(1); }));
    EXPECT_EQ(QStringLiteral("*"), bar->item(0, 0)->text());

    // Typing in the name cell filters after every character: the top-level
    // rows whose name holds the text.
    const QRect cell = bar->visualItemRect(bar->item(0, 0));
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QLineEdit *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(nullptr, editor) << "the click opens the cell's editor";
    ASSERT_TRUE(bar->isAncestorOf(editor));
    editor->selectAll();
    const auto shownNames = [&] {
        QStringList names;
        const QAbstractItemModel *rows = m_window->GetView()->model();
        for (int row = 0; row < rows->rowCount(); ++row)
            names << rows->index(row, 0).data().toString();
        return names.join(QLatin1Char(','));
    };
    const struct {
        Qt::Key key;
        const char *filter, *shown;
    } keys[] = {
        {Qt::Key_R, "r", "g_counter,ram"},
        {Qt::Key_A, "ra", "ram"},
        {Qt::Key_Backspace, "r", "g_counter,ram"},
        {Qt::Key_Backspace, "*", "flash,g_counter,ram"},
    };
    for (const auto &k : keys) {
        QTest::keyClick(editor, k.key);
        EXPECT_EQ(QLatin1String(k.filter), m_window->GetSortFilter()->GetFilter(0)) << k.filter;
        EXPECT_EQ(QLatin1String(k.shown), shownNames()) << k.filter;
    }

    // Down goes to the first row of the view; Up goes back to the bar only
    // from the first row.
    CTreeView *view = m_window->GetView();
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(0, view->currentIndex().row());
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(1, view->currentIndex().row());
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_TRUE(view->hasFocus()) << "from the second row Up moves in the rows";
    EXPECT_EQ(0, view->currentIndex().row());
    QTest::keyClick(view, Qt::Key_Up);
    QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(qobject_cast<QLineEdit *>(focus) && bar->isAncestorOf(focus)) << "the name cell's editor has the focus";
    EXPECT_EQ(0, bar->currentColumn());

    // The Set Filter dialog makes a range that the cell shows with "≥".
    ModalWatcher watcher([](QWidget *w) {
        auto *dialog = qobject_cast<CFilterHeaderDialog *>(w);
        if (!dialog)
            return;
        // Addresses are unsigned hexadecimal: no sign, no stray letters.
        for (const char *refused : {"-5", "2x"}) {
            dialog->lineEditMin->setText(QLatin1String(refused));
            EXPECT_FALSE(dialog->IsInputValid()) << refused << ": the filter cannot read it";
        }
        dialog->lineEditMin->setText(QStringLiteral("20000000"));
        dialog->OnButtonOkClicked();
    });
    filters->RequestSetFilter(2);
    ASSERT_TRUE(PumpUntil([&] { return watcher.Seen() > 0 && bar->item(0, 2)->text() != QLatin1String("*"); }));
    EXPECT_EQ(QString::fromUtf8("\u226520000000"), bar->item(0, 2)->text());
    EXPECT_EQ(QStringLiteral(">=20000000"), m_window->GetSortFilter()->GetFilter(2));
    // The group rows have no address and go; the RAM words pass.
    EXPECT_EQ(1, m_window->GetView()->model()->rowCount()) << "g_counter is in RAM";

    // Switched off, the bar hides and drops every filter.
    m_window->GetSortFilter()->SetFilter(0, QStringLiteral("ram"));
    m_window->SetFilterBarEnabled(false);
    EXPECT_FALSE(filters->IsBarShown());
    EXPECT_EQ(QStringLiteral("*"), m_window->GetSortFilter()->GetFilter(0));
}

INSTANTIATE_TEST_SUITE_P(Demo, RefreshOnTarget, ::testing::Values(kCortexM_O0, kRv32_O0),
                         [](const ::testing::TestParamInfo<SampleFirmware> &info) {
                             return std::string(info.param.file);
                         });
