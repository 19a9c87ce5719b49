// The data graph window in the main window: expressions added by command and by drop, sampling a firmware tick counter of known rate on the simulated Cortex-M and RV32 targets, deferred starts and the clear modes.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSamplesDataModel.h"
#include "ui/trace/DataGraphSetupDataModel.h"

#include "device/Device.h"
#include "expression/Expression.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "script/GuiAction.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/WindowTestHost.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"
#include "tests/ui/trace/DataGraphTargetFixture.h"
#include "script/ConsoleModel.h"
#include "ui/framework/Colors.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDate>
#include <QComboBox>
#include <QDropEvent>
#include <QFrame>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using TestSupport::MainWindowFixture;
using TestSupport::PumpUntil;
using TestSupport::SampleFirmware;


// The test compares the slope between the first and last samples with the rate from TicksPerUs,
// then checks every point against that line, so a lost or doubled sample in the middle shows up
// even when the ends agree.
TEST_P(DataGraphTarget, ACounterOfKnownRateFormsAStraightLine)
{
    RunUntilTicking();
    // A fatal assertion inside a helper only returns from that helper, so the test has to ask for
    // it here to stop before working with a target that never ticked.
    ASSERT_FALSE(HasFatalFailure());
    // Added while the target runs: sampling starts at once.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, kCounter));
    ASSERT_EQ(1, Model().GetExpressionCount());
    EXPECT_FALSE(m_window->IsStartPending());
    ASSERT_TRUE(PumpUntil([this] { return Dev().IsHSSStarted(); }));
    // The counter changes at every 1 ms sample, so every sample is a point.
    ASSERT_TRUE(WaitForPoints(0, 400)) << m_window->GetStatusText().toStdString();
    // This is a copy, so all the checks below look at one fixed set of points even if sampling
    // goes on.
    const SAMPLE_SERIES s = m_window->GetSeries(0);
    EXPECT_EQ(0u, s.times.first()) << "times start at 0";
    for (qsizetype i = 1; i < s.times.size(); i++)
        ASSERT_EQ(1000u, s.times[i] - s.times[i - 1]) << "one sample per 1,000 us at 1 kHz, point " << i;
    // The 400 points waited for lie 1,000 us apart, so the divisor is at least 399,000 us and the
    // one-tick grain of the counter hardly touches the slope.
    const double slope = (s.values.last() - s.values.first()) / double(s.times.last() - s.times.first());
    const double expected = TicksPerUs();
    EXPECT_NEAR(expected, slope, expected * 0.01) << "ticks per microsecond";
    // This is stricter than the slope: each point may be off by one tick at most, because a sample
    // can fall just before or just after a tick, but the error must not grow along the series.
    for (qsizetype i = 0; i < s.times.size(); i++)
        ASSERT_NEAR(s.values.first() + expected * double(s.times[i]), s.values[i], 1.0) << "point " << i;
    // The table and the status line tell the same.
    EXPECT_EQ(CExpression::EvaluateText(kCounter).GetTypeText(), Model().data(Model().index(0, 1)).toString());
    EXPECT_FALSE(Model().data(Model().index(0, 1)).toString().isEmpty());
    // The Value cell shows the newest sample. The comparison relies on no further sample being
    // taken into the model between the copy of the series and this line.
    EXPECT_EQ(Model().FormatValue(0, s.values.last(), -1, true), Model().data(Model().index(0, 2)).toString());
    EXPECT_TRUE(m_window->GetStatusText().startsWith(QStringLiteral("Data Graph: "))) << m_window->GetStatusText().toStdString();
    EXPECT_TRUE(m_window->GetStatusText().endsWith(QStringLiteral(" us"))) << m_window->GetStatusText().toStdString();
    Halt();
}

// The add command succeeds on a halted target and lists the expression, but the start stays
// pending. The resume then has to turn the pending start into a running one without a second
// command.
TEST_P(DataGraphTarget, AStartWhileHaltedWaitsForTheResume)
{
    ASSERT_TRUE(Dev().IsHalted());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, kCounter));
    EXPECT_EQ(1, Model().GetExpressionCount());
    EXPECT_TRUE(m_window->IsStartPending());
    // Letting the event queue run dry gives a wrongly early start the chance to happen, otherwise
    // the two negative checks below would prove nothing.
    ASSERT_TRUE(TestSupport::PumpUntilQuiet());
    EXPECT_FALSE(Dev().IsHSSStarted());
    EXPECT_EQ(0, m_window->GetSeries(0).times.size());
    ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
    ASSERT_TRUE(PumpUntil([this] { return Dev().IsHSSStarted(); }));
    EXPECT_FALSE(m_window->IsStartPending());
    ASSERT_TRUE(WaitForPoints(0, 20));
    EXPECT_EQ(0u, m_window->GetSeries(0).times.first());
    Halt();
}

// The period in microseconds is 1,000,000 divided by the rate, so 200 Hz must give 5,000 us
// between records and 1 kHz must give 1,000 us.
TEST_P(DataGraphTarget, TheRateSetsThePeriod)
{
    // As the rate combo box sets it.
    ASSERT_EQ(0, GuiAction::Perform(ACTION_EDIT_SYS_VAR, QStringLiteral("VAR_HSS_SPEED"), QStringLiteral("200 Hz")));
    // The variable is set by the text of a combo box entry but holds the plain number.
    EXPECT_EQ(200, *SysVars[VAR_HSS_SPEED].Value);
    RunUntilTicking();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, kCounter));
    ASSERT_TRUE(WaitForPoints(0, 50));
    // A reference, not a copy: the second loop below reads the same buffer after the restart. The
    // times come from the buffer, which holds the records themselves, and not from the points of
    // the series.
    const CHSSBuffer &ring = m_window->GetHSSBuffer();
    for (U64 i = 1; i < 50; i++)
        ASSERT_EQ(5000u, ring.GetTime(i) - ring.GetTime(i - 1)) << i;
    // Choosing another rate restarts the sampling at once while running.
    EXPECT_EQ(QStringLiteral("200 Hz"), m_window->GetSampleRateCombo()->currentText());
    ASSERT_EQ(0, GuiAction::Perform(ACTION_EDIT_SYS_VAR, QStringLiteral("VAR_HSS_SPEED"), QStringLiteral("1 kHz")));
    EXPECT_EQ(QStringLiteral("1 kHz"), m_window->GetSampleRateCombo()->currentText());
    // The restart must have emptied the buffer. If the 200 Hz records were still at the front, the
    // wait would end at once and the loop below would find gaps of 5,000 us.
    ASSERT_TRUE(WaitForPoints(0, 50));
    for (U64 i = 1; i < 50; i++)
        ASSERT_EQ(1000u, ring.GetTime(i) - ring.GetTime(i - 1)) << i;
    Halt();
}

// A halt drops the reads still queued for the probe. The user's Debug > Halt
// comes here in the very turn the window's read timer asks for records, so
// that read is queued when the halt goes out; the records of the last
// periods before each halt must still reach the graph while halted.
TEST_P(DataGraphTarget, EveryHaltShowsTheRecordsSampledBeforeIt)
{
    // The read timer has no accessor, so it is picked out by being single-shot with an interval of
    // 25 ms. Changing that interval in the window means changing it here too; the assertion after
    // the loop catches a mismatch.
    QTimer *readTimer = nullptr;
    for (QTimer *t : m_window->findChildren<QTimer *>())
        if (t->isSingleShot() && t->interval() == 25)
            readTimer = t;
    ASSERT_TRUE(readTimer);
    // Armed once per cycle and cleared by the slot before it triggers the halt, so that a further
    // timeout while the halt is under way cannot ask for another one.
    bool haltOnRead = false;
    // Qt calls slots in the order they were connected, so this one runs after the window's own
    // slot for the same timeout has asked for its records.
    const QMetaObject::Connection halter = QObject::connect(readTimer, &QTimer::timeout, m_window, [&] {
        if (haltOnRead && Dev().IsRunning()) {
            haltOnRead = false;
            m_main->form.actionDebugHalt->trigger();
        }
    });
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, kCounter));
    const double rate = TicksPerUs();
    double haltTicks = 0;
    for (int cycle = 0; cycle < 8; cycle++) {
        QAction *go = m_main->form.actionDebugContinue;
        // Triggering a disabled action does nothing, so the cycle waits until the user interface
        // has caught up with the last halt before it resumes.
        ASSERT_TRUE(PumpUntil([go] { return go->isEnabled(); }, 20000)) << "cycle " << cycle;
        go->trigger();
        // Some 60 sampling periods after the last halt.
        ASSERT_TRUE(PumpUntil([&] {
            const SAMPLE_SERIES &s = m_window->GetSeries(0);
            return Dev().IsRunning() && !s.values.isEmpty() && s.values.last() > haltTicks + rate * 60000;
        }, 180000)) << "cycle " << cycle << ": " << (Dev().IsRunning() ? "running" : "not running") << ", last halt at tick "
                     << haltTicks << ", last sample "
                     << (m_window->GetSeries(0).values.isEmpty() ? -1.0 : m_window->GetSeries(0).values.last());
        haltOnRead = true;
        ASSERT_TRUE(PumpUntil([this] { return Dev().IsHalted(); }, 20000)) << "cycle " << cycle;
        // With the core halted the counter stands still, so this value is the exact end point the
        // graph has to reach.
        haltTicks = double(ReadU32(Sym("g_tickCount")));
        // Two things must hold while halted: no record is left unread, and the last sample is at
        // most one 1,000 us period plus one tick behind the counter. At a rate of 0.001 ticks per
        // microsecond, for example, the graph may lag by 2 ticks.
        ASSERT_TRUE(PumpUntil([&] {
            const SAMPLE_SERIES &s = m_window->GetSeries(0);
            return m_window->GetHSSBuffer().GetUnreadCount() == 0 && !s.values.isEmpty() &&
                   haltTicks - s.values.last() <= rate * 1000 + 1;
        }, 20000)) << "cycle " << cycle << ": halted at tick " << haltTicks << ", last sample "
                   << (m_window->GetSeries(0).values.isEmpty() ? -1.0 : m_window->GetSeries(0).values.last());
    }
    // The slot refers to local variables of this function, so it must be gone before they are.
    QObject::disconnect(halter);
}

// Each DataGraphTarget case runs once per core. The test names come from the arm flag alone, so a
// second Arm or RISC-V entry would need a longer name, as googletest does not accept duplicates.
INSTANTIATE_TEST_SUITE_P(Cores, DataGraphTarget,
                         ::testing::Values(TestSupport::kTasksCortexM_O0, TestSupport::kTasksRv32_O0),
                         [](const auto &info) { return std::string(info.param.arm ? "CortexM" : "Rv32"); });

// Cases that need one target only.
class DataGraphCortexM : public DataGraphTarget {};

// Each mode goes through a run, a halt, a resume, another halt and a reset. Whether data was kept
// is read from the first sample's value after the resume and from the number of points after the
// reset.
TEST_P(DataGraphCortexM, ClearModesKeepOrEmptyTheData)
{
    struct Case {
        const char *name;
        int clearIndex;
        bool keptByReset;
        bool keptByResume;
    };
    // The modes build on each other: the first empties the data on a resume and on a reset, the
    // second on a reset only, the third on neither.
    const Case cases[] = {
        {"Clear On Resume", 0, false, false},
        {"Clear On Reset", 1, false, true},
        {"Clear Never", 2, true, true},
    };
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, kCounter));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_window->GetClearEventCombo()->setCurrentIndex(c.clearIndex);
        ASSERT_EQ(c.clearIndex, m_window->GetClearEventIndex());
        // The case before may have left its data in place, as Clear Never does, so each case
        // starts from an empty graph.
        m_window->ResetData();
        RunUntilTicking();
        ASSERT_TRUE(WaitForPoints(0, 30));
        Halt();
        // Records still unread after the halt would add points later and make the count taken
        // below too small.
        ASSERT_TRUE(PumpUntil([this] { return m_window->GetHSSBuffer().GetUnreadCount() == 0; }));
        const double first = m_window->GetSeries(0).values.first();
        const qsizetype held = m_window->GetSeries(0).times.size();
        // A resume: kept data goes on from the same first sample; emptied
        // data starts again from the counter's later value.
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
        // The wait ends in either outcome. With 40 points held, kept data ends it at 46 points,
        // while emptied data ends it at 6 points that begin with another counter value; waiting
        // for growth alone would make the second case needlessly long.
        ASSERT_TRUE(PumpUntil([&] {
            const SAMPLE_SERIES &s = m_window->GetSeries(0);
            return s.times.size() > held + 5 || (s.times.size() > 5 && s.values.first() != first);
        }));
        EXPECT_EQ(c.keptByResume, m_window->GetSeries(0).values.first() == first);
        // Holds in both outcomes: kept data still has its old first point, and emptied data counts
        // its time from 0 again.
        EXPECT_EQ(0u, m_window->GetSeries(0).times.first());
        Halt();
        ASSERT_TRUE(PumpUntil([this] { return m_window->GetHSSBuffer().GetUnreadCount() == 0; }));
        const qsizetype beforeReset = m_window->GetSeries(0).times.size();
        // A reset into a halt.
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_RESET));
        ASSERT_TRUE(PumpUntil([this] { return Dev().IsHalted(); }, 20000));
        // The device reports the halt before the window has necessarily handled the reset, so the
        // remaining events are run before the points are counted.
        ASSERT_TRUE(TestSupport::PumpUntilQuiet());
        const qsizetype afterReset = m_window->GetSeries(0).times.size();
        if (c.keptByReset) {
            EXPECT_EQ(beforeReset, afterReset);
        } else {
            EXPECT_EQ(0, afterReset);
        }
    }
}

// The first part feeds one expression at a time to an empty window and checks row, format and
// console message. The second part checks how the accepted ones are laid out for sampling and in
// the samples table.
TEST_P(DataGraphCortexM, OnlyScalarsUpToEightBytesAreAccepted)
{
    struct Case {
        const char *name;
        const char *text;
        bool accepted;
        int format;            // display format of an accepted row
        const char *refusal;   // the reason a refused one is given
    };
    const char *const tooLarge = "The data graph window only supports expressions that evaluate to base types of size <= 8 bytes";
    const Case cases[] = {
        {"a 4-byte global", "g_tickCount", true, DISPLAY_FORMAT_DEC, nullptr},
        {"a pointer shows in hex", "g_currentTask", true, DISPLAY_FORMAT_HEX, nullptr},
        {"a structure member that is a pointer", "g_tasks[1].sp", true, DISPLAY_FORMAT_HEX, nullptr},
        {"a structure member", "g_tasks[1].priority", true, DISPLAY_FORMAT_DEC, nullptr},
        {"an array, however small", "g_tasks", false, 0, tooLarge},
        {"a structure", "g_tasks[0]", false, 0, tooLarge},
        {"no such symbol", "no_such_symbol", false, 0, "The expression cannot be evaluated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_window->Clear();
        // Output still waiting from earlier commands is written out first, so that the line count
        // taken next separates this case's messages from older ones.
        CConsoleModel::_GetSingleton()->Drain();
        const int before = TestSupport::ConsoleLines().size();
        // The command returns 0 for a refused expression as well; the refusal shows only in the
        // row count and on the console.
        EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, QLatin1String(c.text)));
        EXPECT_EQ(c.accepted ? 1 : 0, Model().GetExpressionCount());
        const QStringList lines = TestSupport::ConsoleLines().mid(before);
        const QString refused = QStringLiteral("Invalid expression \"%1\". ").arg(QLatin1String(c.text));
        const QStringList refusals = lines.filter(refused);
        EXPECT_EQ(c.accepted ? 0 : 1, refusals.size()) << lines.join('\n').toStdString();
        if (!c.accepted && !refusals.isEmpty()) {
            EXPECT_TRUE(refusals.first().startsWith(refused + QLatin1String(c.refusal))) << refusals.first().toStdString();
        }
        if (c.accepted) {
            // The format is asked for by an index of the sorted view, so the model's own index has
            // to be mapped through the sort filter first.
            EXPECT_EQ(c.format, m_window->GetItemDisplayFormat(
                                    m_window->GetSortFilter()->mapFromSource(Model().index(0, 0))));
        }
    }
    // Adjacent variables are read as one range; adding one already listed keeps one row.
    m_window->Clear();
    const U32 a = Sym("g_tickCount"), b = Sym("g_switchCount");
    m_window->AddExpressions({kCounter, QStringLiteral("g_switchCount")});
    m_window->AddExpressions({kCounter});
    EXPECT_EQ(QStringList({kCounter, QStringLiteral("g_switchCount")}), Model().GetExpressionTexts());
    // Where the linker puts the two variables is not fixed, so the expected number of ranges is
    // worked out from their addresses: 4-byte variables at 0x20000010 and 0x20000014 give one
    // range, while a gap between them gives two.
    const bool adjacent = b == a + 4 || a == b + 4;
    EXPECT_EQ(adjacent ? 1 : 2, Model().GetLayout().size());
    // The buffer finds the values in a record by its own layout, so the two layouts must agree
    // after every change to the list.
    EXPECT_EQ(Model().GetLayout(), m_window->GetHSSBuffer().GetLayout().second);
    // Two columns are always there and each expression adds one, which makes 4 here and 2 once the
    // list is empty. Column 3 therefore belongs to the second expression.
    EXPECT_EQ(4, m_window->GetSamplesModel()->columnCount());
    EXPECT_EQ(QStringLiteral(" g_switchCount"), m_window->GetSamplesModel()->headerData(3, Qt::Horizontal).toString());
    m_window->Remove(kCounter);
    // Removing a text that is not listed must leave the list as it is.
    m_window->Remove(QStringLiteral("never added"));
    EXPECT_EQ(QStringList({QStringLiteral("g_switchCount")}), Model().GetExpressionTexts());
    m_window->Remove(QStringLiteral("g_switchCount"));
    EXPECT_TRUE(Model().GetLayout().isEmpty());
    EXPECT_EQ(2, m_window->GetSamplesModel()->columnCount());
}

// A record is built by hand from target memory and put into the buffer, then each value the buffer
// decodes is compared with a direct evaluation of the same expression.
TEST_P(DataGraphCortexM, ARecordGivesTheValuesTheTargetHolds)
{
    RunUntilTicking();
    ASSERT_FALSE(HasFatalFailure());
    // The target stays halted from here on, so memory cannot change between building the record
    // and evaluating, and no sampled record takes index 0 before the inserted one.
    Halt();
    // Plain variables and members are read straight from the record; a
    // computation and a pointer's target need the whole evaluation.
    const QStringList texts = {kCounter, QStringLiteral("g_tasks[1].priority"), QStringLiteral("g_currentTask"),
                               QStringLiteral("g_tickCount + 1"), QStringLiteral("g_currentTask->id"),
                               QStringLiteral("g_tasks[2].runCount - g_tasks[1].runCount")};
    m_window->AddExpressions(texts);
    ASSERT_EQ(texts, Model().GetExpressionTexts());
    // One probe record of what the target's memory holds now.
    QByteArray record(4, '\0');
    record[0] = 1;
    // The range contents follow the 4 leading bytes in the order of the layout without gaps, since
    // the buffer locates each value by that order.
    for (const CAddrRange &r : Model().GetLayout()) {
        QByteArray bytes(int(r.Size), '\0');
        ASSERT_EQ(0, VEXLOARM_ReadMem(r.Start, r.Size, bytes.data()));
        record += bytes;
    }
    CHSSBuffer &ring = m_window->GetHSSBuffer();
    // Insert returns 4 more than the record's size, so a 16-byte record gives 20.
    ASSERT_EQ(U64(record.size() + 4), ring.Insert(reinterpret_cast<const U8 *>(record.constData()), U64(record.size())));
    for (int i = 0; i < texts.size(); i++) {
        SCOPED_TRACE(texts[i].toStdString());
        const CSymbol live = CExpression::EvaluateText(texts[i]);
        // The signedness picks the accessor, as a negative value read as unsigned would turn into
        // a huge positive one.
        const double want = live.Signed ? double(live.GetValueI64()) : double(live.GetValueU64());
        EXPECT_EQ(want, ring.GetValue(Model().GetExpression(i), 0));
    }
    EXPECT_EQ(0.0, ring.GetValue(Model().GetExpression(0), 1)) << "no such record";
}

// Opening the same program a second time must bring the expressions back in their old order, both
// in the table and in the saved list.
TEST_P(DataGraphCortexM, TheExpressionsSurviveOpeningTheProgramAgain)
{
    m_window->AddExpressions({kCounter, QStringLiteral("g_switchCount")});
    const QString path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(GetParam().file));
    ASSERT_EQ(0, m_main->OpenDataFile(path));
    ASSERT_TRUE(TestSupport::PumpUntilQuiet());
    EXPECT_EQ(QStringList({kCounter, QStringLiteral("g_switchCount")}), Model().GetExpressionTexts());
    EXPECT_EQ(QStringList({kCounter, QStringLiteral("g_switchCount")}), m_window->GetSavedExpressions().value(0));
}

TEST_P(DataGraphCortexM, ADroppedTextIsAddedThroughTheCommand)
{
    // The drag enters, then drops; true when the window took the drag.
    auto drop = [this](const QString &text) {
        // The events hold only a pointer to this object, so it has to live until both have been
        // sent.
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window, &enter);
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The drop is sent even when the drag was not accepted, so the refusing case below also
        // shows that a stray drop adds nothing.
        QApplication::sendEvent(m_window, &event);
        return enter.isAccepted();
    };
    EXPECT_TRUE(drop(kCounter));
    EXPECT_EQ(QStringList({kCounter}), Model().GetExpressionTexts());
    // The command the drop ran, as the console echoes it.
    EXPECT_TRUE(TestSupport::ConsoleLines().contains(QStringLiteral("Window.Add (\"Data Graph\", \"g_tickCount\");")))
        << TestSupport::ConsoleLines().join('\n').toStdString();
    // A table that takes no drops ignores them.
    m_window->GetSetupView()->setDragDropMode(QAbstractItemView::NoDragDrop);
    EXPECT_FALSE(drop(QStringLiteral("g_switchCount")));
    EXPECT_EQ(QStringList({kCounter}), Model().GetExpressionTexts());
    m_window->GetSetupView()->setDragDropMode(QAbstractItemView::DragDrop);
    // The setup table's entry row adds through the command too.
    EXPECT_FALSE(Model().setData(Model().index(1, 0), QStringLiteral("g_switchCount")));
    EXPECT_EQ(2, Model().GetExpressionCount());
}

// One expression that cannot be sampled sits between two that can. The refusal must come from the
// start of sampling, stay with its own row and take only its own range out of the layout.
TEST_P(DataGraphCortexM, AnExpressionTheProbeCannotSampleLeavesTheOthersSampling)
{
    // Nothing is mapped there on the simulated device; the expression is
    // taken all the same, as a value not read yet.
    const QString unmapped = QStringLiteral("*(unsigned int *)0x70000000");
    U32 word = 0;
    // Checks the precondition of the whole test: if this read worked, the probe would have no
    // reason to refuse the range.
    ASSERT_NE(0, VEXLOARM_ReadMem(0x70000000, 4, &word)) << "the address must be unmapped";
    const QString switches = QStringLiteral("g_switchCount");
    for (const QString &text : {kCounter, unmapped, switches})
        EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, text));
    ASSERT_EQ(QStringList({kCounter, unmapped, switches}), Model().GetExpressionTexts());
    EXPECT_FALSE(Model().IsRefused(1)) << "nothing refused before the probe was asked";
    CConsoleModel::_GetSingleton()->Drain();
    const int before = TestSupport::ConsoleLines().size();

    ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
    // The refusal alone is not enough to wait for: the window may still be trying expressions, and
    // the checks below need the final layout with sampling running.
    ASSERT_TRUE(PumpUntil([this] { return Model().IsRefused(1) && !m_window->IsTryingExpressions() && Dev().IsHSSStarted(); }))
        << Model().GetRefusal(1).toStdString();
    // The others go on: the counter's points grow, and so do the records
    // that hold the switch count.
    ASSERT_TRUE(WaitForPoints(0, 50)) << m_window->GetStatusText().toStdString();
    // Waiting for 50 points beyond the present count shows that sampling goes on after the refusal
    // and did not merely leave some early points behind.
    const qsizetype counted = m_window->GetSeries(0).times.size();
    ASSERT_TRUE(WaitForPoints(0, counted + 50));
    EXPECT_FALSE(Model().IsRefused(0));
    EXPECT_FALSE(Model().IsRefused(2));
    // One point is enough here, since the switch count need not change from sample to sample as
    // the tick counter does.
    EXPECT_GE(m_window->GetSeries(2).times.size(), 1);
    EXPECT_EQ(0, m_window->GetSeries(1).times.size());
    // The comparison by subtraction cannot run past the top of the address space as Start plus
    // Size could. A range of 4 bytes at 0x6FFFFFFE would count as a hit, since 2 is less than 4.
    for (const CAddrRange &r : Model().GetLayout())
        EXPECT_FALSE(r.Start <= 0x70000000u && 0x70000000u - r.Start < r.Size) << "the refused range is not sampled";
    EXPECT_EQ(Model().GetLayout(), m_window->GetHSSBuffer().GetLayout().second);
    // The row says why, in its Value cell, and the console tells once.
    const QString why = QStringLiteral("the probe cannot sample 0x70000000 (4 bytes)");
    EXPECT_EQ(QStringLiteral("Not sampled: ") + why,
              Model().data(Model().index(1, CDataGraphSetupDataModel::COL_VALUE)).toString());
    const QStringList told = TestSupport::ConsoleLines().mid(before).filter(why);
    EXPECT_EQ(1, told.size()) << TestSupport::ConsoleLines().mid(before).join('\n').toStdString();
    Halt();
    ASSERT_FALSE(HasFatalFailure());

    // Alone, it is marked at its first start and nothing samples.
    m_window->Clear();
    RunUntilTicking();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, unmapped));
    ASSERT_TRUE(PumpUntil([this] { return Model().IsRefused(0); }));
    EXPECT_FALSE(Dev().IsHSSStarted());
    EXPECT_FALSE(m_window->IsTryingExpressions());
    // Another added next to it samples.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, kCounter));
    // The refused expression keeps row 0, so the counter's series has index 1.
    ASSERT_TRUE(WaitForPoints(1, 20)) << m_window->GetStatusText().toStdString();
    EXPECT_TRUE(Model().IsRefused(0));
    Halt();
}

// The name is fixed because there is a single parameter; a second one would need a name of its
// own.
INSTANTIATE_TEST_SUITE_P(Core, DataGraphCortexM, ::testing::Values(TestSupport::kTasksCortexM_O0),
                         [](const auto &) { return std::string("CortexM"); });

// --- The window alone --------------------------------------------------------------------

class DataGraphAlone : public MainWindowFixture {
protected:
    // A failed assertion in here makes googletest skip the test body, so the tests can use
    // m_window without checking it for null.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Start();
        // Not built at the start-up: the main window builds it, hidden as it was.
        m_window = qobject_cast<CDataGraphWindow *>(m_main->GetToolWindow(TOOL_WINDOW_DATA_GRAPH));
        ASSERT_TRUE(m_window);
        ASSERT_EQ(m_window, CDataGraphWindow::GetInstance());
    }
    // Obtained from the main window in SetUp and not deleted by the fixture.
    CDataGraphWindow *m_window = nullptr;
};

TEST_F(DataGraphAlone, FormCombosAndStatus)
{
    EXPECT_EQ(QStringLiteral("Data Graph: 0 samples (0ms). Max delta: 0 us @ 0 us"), m_window->GetStatusText());
    EXPECT_EQ(QStringLiteral("Data Graph"), m_window->objectName());
    QTabWidget *tabs = m_window->GetTabWidget();
    ASSERT_EQ(3, tabs->count());
    EXPECT_EQ(QStringLiteral("Setup"), tabs->tabText(0));
    EXPECT_EQ(QStringLiteral("Samples"), tabs->tabText(2));
    EXPECT_EQ(14, m_window->GetSampleRateCombo()->count());
    EXPECT_EQ(QStringLiteral("max"), m_window->GetSampleRateCombo()->itemText(13));
    // The item data is the rate in Hz, and 0 stands for the entry without a fixed rate.
    EXPECT_EQ(0, m_window->GetSampleRateCombo()->itemData(13).toInt());
    EXPECT_EQ(QStringLiteral("1 kHz"), m_window->GetSampleRateCombo()->currentText()) << "VAR_HSS_SPEED's default";
    EXPECT_EQ(20, m_window->GetTimeScaleCombo()->count());
    EXPECT_EQ(QStringLiteral("1 s / Div"), m_window->GetTimeScaleCombo()->currentText());
    EXPECT_EQ(3, m_window->GetClearEventCombo()->count());
    m_window->GetClearEventCombo()->setCurrentIndex(2);
    EXPECT_EQ(2, m_window->GetClearEventIndex());
    m_window->GetClearEventCombo()->setCurrentIndex(0);
    // Every form action carries its command-table shortcut.
    const struct {
        const char *name;
        const char *shortcut;
    } actions[] = {{"actionDataGraphRemove", "Del"}, {"actionDataGraphReset", "Ctrl+R"},
                   {"actionDataGraphResetView", "Ctrl+1"}, {"actionDataGraphZoomIn", "+"},
                   {"actionDataGraphGotoTime", "Ctrl+G"}, {"actionDataGraphConfigure", "Ctrl+Alt+C"}};
    for (const auto &a : actions) {
        QAction *action = m_window->GetAction(QLatin1String(a.name));
        ASSERT_TRUE(action) << a.name;
        EXPECT_EQ(QKeySequence(QLatin1String(a.shortcut)), action->shortcut()) << a.name;
        // With this context a key such as Del or + acts only while the focus is in this window or
        // one of its children, so other windows can use the same keys.
        EXPECT_EQ(Qt::WidgetWithChildrenShortcut, action->shortcutContext()) << a.name;
    }
    // The tabs choose the table the window's commands work on.
    tabs->setCurrentIndex(2);
    EXPECT_EQ(m_window->GetSamplesView(), m_window->GetView());
    tabs->setCurrentIndex(1);
    EXPECT_EQ(m_window->GetSamplesView(), m_window->GetView()) << "the Graphs tab keeps the previous table";
    tabs->setCurrentIndex(0);
    EXPECT_EQ(m_window->GetSetupView(), m_window->GetView());
    // The window does not count as empty even with no expression listed.
    EXPECT_FALSE(m_window->IsEmpty());
}

TEST_F(DataGraphAlone, TheComboFrameLeavesANarrowToolBar)
{
    m_main->form.actionWindowShowDataGraph->trigger();
    ASSERT_TRUE(PumpUntil([this] { return m_window->IsOpen(); }));
    QFrame *frame = m_window->GetToolBarFrame();
    frame->setFixedWidth(60);
    // The handler is called directly with the new width, so the check does not depend on when the
    // layout delivers its own resize event.
    m_window->OnSizeChanged(60, 100);
    EXPECT_FALSE(m_window->IsComboFrameInToolBar());
    frame->setMinimumWidth(0);
    frame->setMaximumWidth(QWIDGETSIZE_MAX);
    frame->setFixedWidth(1500);
    m_window->OnSizeChanged(1500, 100);
    EXPECT_TRUE(m_window->IsComboFrameInToolBar());
}

TEST_F(DataGraphAlone, DefaultColoursSpreadTheHue)
{
    // Without expressions the text colour; otherwise the hue runs over 0..255.
    EXPECT_EQ(GetTextColor(true), m_window->GetDefaultColor(0));
    EXPECT_FALSE(m_window->GetSeries(0).isValid) << "an index outside the list";
    // A rate of 0, the max entry, gives the shortest period of 1 us instead of a division by zero.
    // Other rates divide 1,000,000 and drop the fraction, so 3 Hz gives 333333.
    EXPECT_EQ(CDataGraphSetupDataModel::PeriodForRate(0), 1);
    EXPECT_EQ(CDataGraphSetupDataModel::PeriodForRate(1000), 1000);
    EXPECT_EQ(CDataGraphSetupDataModel::PeriodForRate(3), 333333);
}

TEST_F(DataGraphAlone, TheDefaultExportPath)
{
    // The name carries the current day as six digits with the year first, so 5 March 2031 gives
    // 310305 and names sort by date within a century.
    const QString name = CDataGraphWindow::GetDefaultExportFileName();
    EXPECT_EQ(QStringLiteral("Tavix_DataGraph_") + QDate::currentDate().toString(QStringLiteral("yyMMdd")) +
                  QStringLiteral(".csv"),
              name);
    EXPECT_TRUE(m_window->GetDefaultExportPath().endsWith(QLatin1Char('/') + name));
}

} // namespace
