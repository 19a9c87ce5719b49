// The data breakpoints window and commands in the main window on the simulated Cortex-M and RV32 targets.
#include "tests/app/EngineTarget.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/support/ModalWatcher.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "device/Device.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "ui/data/breakpoints/WatchpointArgs.h"
#include "ui/data/breakpoints/WatchpointDialog.h"
#include "ui/data/breakpoints/WatchpointWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QCheckBox>
#include <QDropEvent>

#include <gtest/gtest.h>

namespace {

using TestSupport::SampleFirmware;

// Drives the data breakpoint window of a real main window against a simulated target, through
// commands, check box edits, the edit dialog and a drop. The results are compared in the window's
// rows, in the device's own list and in where the firmware stops. SetUp leaves the target halted
// at main. A test calls CountAnswers first, because Run waits on the counter it feeds. The helpers
// that resume the target share one event recorder, which has to be cleared before each resume.
QString ElfPath(const SampleFirmware &fw)
{
    return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
}

// A main window over the engine, connected to the target with the firmware halted at its entry.
class WatchpointTarget : public testing::TestWithParam<SampleFirmware> {
protected:
    // Stored settings are cleared before the main window is built, so it cannot start from what an
    // earlier test left behind. Bit 0 of main's symbol is masked off because a Thumb function
    // symbol has it set as a state mark: 0x101 stands for code at 0x100. On RV32 the bit is
    // already zero and the mask changes nothing.
    void SetUp() override
    {
        CSettingsStore::Clear();
        ENGINE_START_OR_SKIP(m_t, GetParam());
        m_main = new CMainWindow(m_t.Engine());
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 5000));
        ASSERT_EQ(0, m_main->OpenDataFile(ElfPath(GetParam())));
        // The firmware's start-up code clears its variables: tests start in main.
        m_t.RunTo(Sym("main") & ~1u);
        // A fatal failure inside a helper ends just that helper, so it is checked here before the
        // window is used.
        ASSERT_FALSE(HasFatalFailure());
        m_window = CWatchpointWindow::Existing();
        ASSERT_TRUE(m_window);
        ASSERT_EQ(m_window, m_main->GetToolWindow(TOOL_WINDOW_WATCHPOINTS));
    }
    // Also runs when SetUp skipped or failed early; m_main is then null and the delete does
    // nothing. The window is deleted here, before m_t is destroyed, because it was built on m_t's
    // engine. The null handler puts Qt's default message output back for the rest of the process.
    void TearDown() override
    {
        delete m_main;
        qInstallMessageHandler(nullptr);
    }
    // An unknown name is recorded as a non-fatal failure and the test goes on with whatever Symbol
    // returned. An ASSERT cannot be used here, as the method returns a value.
    U32 Sym(const char *name)
    {
        bool found = false;
        const U32 v = m_t.Elf().Symbol(name, &found);
        EXPECT_TRUE(found) << name;
        return v;
    }
    CWatchpointsDataModel *Model() { return m_window->GetWatchpointsModel(); }
    // Returns a list by value, so a result kept in a variable is a snapshot. The tests call it
    // again after each command to see the change.
    QList<WP> Rows() { return Model()->GetList(); }
    // Reads the device's list and not the window's. The list is sized to the maximum first so the
    // device has room to write, then cut to the number of records it reported.
    QList<WP> DeviceList()
    {
        QList<WP> list(DEVICE_NUM_WPS);
        list.resize(m_t.Dev().GetWatchpoints(list.data()));
        return list;
    }
    // Runs a command and waits until the window shows the device's answer.
    qint64 Run(int action, const QStringList &args)
    {
        // The action is reset first so that arguments or a result from its last use do not leak
        // into this call. Returns -1 if the trigger fails, otherwise the action's own result; a
        // negative result also fails the test, so commands that are expected to fail go through
        // GuiAction::Perform instead.
        GuiAction::Reset(action);
        if (!args.isEmpty())
            GuiAction::SetArgList(action, args);
        // Taken before the trigger, so an answer that arrives during it still counts: with 3
        // before and 4 afterwards, the wait below ends at once.
        const int before = m_answers;
        const int rc = GuiAction::Trigger(action);
        const qint64 result = rc < 0 ? -1 : GuiAction::GetResult(action);
        if (result < 0) {
            ADD_FAILURE() << GuiAction::GetCommandName(action).toStdString() << " " << args.join(' ').toStdString()
                          << ": " << GuiAction::GetError(action).toStdString() << " (trigger " << rc << ")";
        }
        // A command that left an error text is not waited for, and its result is returned as it
        // is.
        if (result >= 0 && GuiAction::GetError(action).isEmpty()) {
            EXPECT_TRUE(DeviceTest::PumpUntil([&] { return m_answers > before; })) << "no answer to the job";
        }
        return result;
    }
    // Resumes and waits for the next halt; its PC.
    U32 ContinueToHalt()
    {
        // Without this, the OnDeviceHaltDone line of the previous halt would satisfy the wait at
        // once and the old PC would be returned.
        m_t.Rec().Clear();
        EXPECT_EQ(0, m_t.Dev().ScheduleContinue(GO_USER));
        EXPECT_TRUE(DeviceTest::WaitForLine(m_t.Rec(), "OnDeviceHaltDone", 20000));
        return U32(m_t.Dev().GetPC());
    }
    // The target runs on past many passes; then it is halted.
    void RunsOnWithoutHalting(U32 counter)
    {
        m_t.Rec().Clear();
        ASSERT_EQ(0, m_t.Dev().ScheduleContinue(GO_USER));
        // Read while the target runs. From a value of 10 the wait ends at 61 or more, so the
        // firmware has stored to the counter many times and the absence of a halt means something.
        const U32 before = m_t.ReadU32(counter);
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_t.ReadU32(counter) > before + 50; }, 20000)) << "runs on";
        // Has to come before ScheduleHalt, whose own halt adds the very line looked for here. That
        // last halt leaves the target ready for the next resume.
        EXPECT_FALSE(m_t.Rec().Matching("OnDeviceHaltDone").size() > 0);
        ASSERT_EQ(0, m_t.Dev().ScheduleHalt());
        ASSERT_TRUE(DeviceTest::WaitForLine(m_t.Rec(), "OnDeviceHaltDone"));
    }
    // Connects again and downloads the firmware, as a session without a project does.
    void Reconnect()
    {
        // Every step waits for its event or state before the next one builds on it. The closing
        // reset with halt means the caller resumes from the start-up code and not from main.
        CDevice &dev = m_t.Dev();
        ASSERT_EQ(0, dev.ScheduleConnect(CM_DOWNLOAD_RESET));
        ASSERT_TRUE(DeviceTest::WaitForLine(m_t.Rec(), "OnDeviceConnectDone"));
        // The ranges are stored as two entries each, so a vector of 4 entries is passed as 2
        // ranges, with all their bytes one after another in data.
        std::vector<U32> ranges;
        std::vector<U8> data;
        m_t.Elf().DownloadImage(&ranges, &data);
        ASSERT_EQ(0, dev.ScheduleWriteMemMultiple(U32(ranges.size() / 2), ranges.data(), U32(data.size()), data.data(), 0,
                                                  AW_DEFAULT, MEM_FLAG_DOWNLOAD));
        ASSERT_EQ(0, dev.ScheduleEndDownload("demo.elf", 0));
        ASSERT_TRUE(DeviceTest::WaitForLine(m_t.Rec(), "OnDeviceEndDownload"));
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return dev.IsHalted(); }));
        dev.EnableHaltEvents();
        // Cleared once halt events are enabled, so the lines waited for from here on belong to the
        // reset and to later resumes.
        m_t.Rec().Clear();
        ASSERT_EQ(0, dev.ScheduleReset(RM_RESET_HALT));
        ASSERT_TRUE(DeviceTest::WaitForLine(m_t.Rec(), "OnDeviceResetDone"));
    }
    // To be called once per test: a second call would add a second connection, and each change
    // would count twice. m_ctx is the context object, so the connection ends with the fixture.
    void CountAnswers()
    {
        QObject::connect(m_window, &CWindow::ContentChanged, &m_ctx, [this] { ++m_answers; });
    }

    CEngineTarget m_t;
    CMainWindow *m_main = nullptr;
    // Borrowed from the main window, which hands out the same pointer as its tool window; the
    // fixture does not delete it.
    CWatchpointWindow *m_window = nullptr;
    QObject m_ctx;
    int m_answers = 0;
};

TEST_P(WatchpointTarget, CommandsSetDisableEnableAndClearAndTheTargetHaltsOnTheWrite)
{
    CountAnswers();
    const U32 counter = Sym("g_counter");
    ASSERT_EQ(0, Run(ACTION_BREAK_SET_ON_SYMBOL, {"g_counter", "AT_WRITE_ONLY"}));
    ASSERT_EQ(1, Rows().size());
    WP row = Rows().first();
    EXPECT_EQ(counter, row.Addr);
    EXPECT_EQ(BP_STATE_ON, row.State);
    EXPECT_EQ(AT_WRITE_ONLY, row.AccessType);
    const QModelIndex first = Model()->index(0, CWatchpointsDataModel::COL_ADDRESS);
    EXPECT_EQ(Util::FormatHex(counter, 8, false, true), first.data().toString());
    EXPECT_EQ(QStringLiteral("g_counter"), first.siblingAtColumn(CWatchpointsDataModel::COL_SYMBOL).data().toString());
    EXPECT_EQ(QStringLiteral("Write Only"), first.siblingAtColumn(CWatchpointsDataModel::COL_ACCESS_TYPE).data().toString());
    EXPECT_EQ(int(Qt::Checked), first.siblingAtColumn(CWatchpointsDataModel::COL_STATE).data(Qt::CheckStateRole).toInt());

    // Every pass stops on the same store, with the new value in memory.
    const U32 pc = ContinueToHalt();
    // The halt comes after the store has taken effect. If 5 is read here, the next halt at the
    // same PC must find 6, which shows that no pass was missed in between.
    const U32 value = m_t.ReadU32(counter);
    EXPECT_EQ(pc, ContinueToHalt());
    EXPECT_EQ(value + 1, m_t.ReadU32(counter));

    // Unchecking "On" disables it: the target runs on.
    EXPECT_TRUE(Model()->setData(first.siblingAtColumn(CWatchpointsDataModel::COL_STATE), int(Qt::Unchecked),
                                 Qt::CheckStateRole));
    // The check box edit does not go through Run, so the row's state is polled until the change
    // shows.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return !Rows().isEmpty() && Rows().first().State == BP_STATE_DISABLED; }));
    EXPECT_EQ(int(Qt::Unchecked),
              Model()->index(0, CWatchpointsDataModel::COL_STATE).data(Qt::CheckStateRole).toInt());
    RunsOnWithoutHalting(counter);

    // Enabled by its own arguments, it stops again.
    row = Rows().first();
    ASSERT_EQ(0, Run(ACTION_BREAK_ENABLE_ON_DATA, FormatWPArgs(row)));
    EXPECT_EQ(BP_STATE_ON, Rows().first().State);
    EXPECT_EQ(pc, ContinueToHalt());

    // A second one, then clear one and clear all.
    ASSERT_EQ(0, Run(ACTION_BREAK_SET_ON_DATA, {Util::FormatHex(counter, 8, true, false), "0", "AT_READ_WRITE"}));
    // Two records on the same address with different access types are two rows, not a duplicate.
    // Clearing with the first row's full arguments must therefore leave the read/write one.
    ASSERT_EQ(2, Rows().size());
    ASSERT_EQ(0, Run(ACTION_BREAK_CLEAR_ON_DATA, FormatWPArgs(Rows().first())));
    ASSERT_EQ(1, Rows().size());
    EXPECT_EQ(AT_READ_WRITE, Rows().first().AccessType);
    ASSERT_EQ(0, Run(ACTION_BREAK_CLEAR_ALL_ON_DATA, {}));
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_TRUE(DeviceList().isEmpty());
    RunsOnWithoutHalting(counter);

    // Nothing to change, or an argument that does not read: the command says so.
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_BREAK_CLEAR_ON_DATA, Util::FormatHex(counter, 8, true, false)));
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_BREAK_SET_ON_DATA, QStringLiteral("20000000"), QStringLiteral("zz")));
    const QStringList lines = TestSupport::ConsoleLines();
    EXPECT_FALSE(lines.filter(QStringLiteral("No breakpoint matches the given parameters.")).isEmpty());
    EXPECT_FALSE(lines.filter(QStringLiteral("invalid parameter: zz")).isEmpty()) << lines.join('\n').toStdString();
}

TEST_P(WatchpointTarget, RefusedRecordsArePrintedWithTheProbesCode)
{
    CountAnswers();
    const U32 counter = Sym("g_counter");
    const QString addr = Util::FormatHex(counter, 0, true, false);
    // Both masks have gaps in their set bits: 5 is 101 in binary, and 0x0F0F0F0F sets every other
    // group of four.
    const struct {
        QStringList args;
        const char *text;
    } cases[] = {
        {{addr, "5"}, "address mask invalid or not supported by target device"},
        {{addr, "0", "AT_READ_WRITE", "AW_AUTO", "0x12", "0x0F0F0F0F"}, "value mask invalid or not supported by target device"},
    };
    for (const auto &c : cases) {
        // The command itself succeeds, since the refusal arrives later with the device's answer.
        // It shows up in the console and in the row's ErrorCode, not in the result.
        ASSERT_EQ(0, Run(ACTION_BREAK_SET_ON_DATA, c.args));
        const QString line = QStringLiteral("Error setting data breakpoint @ %1: %2").arg(addr, QLatin1String(c.text));
        EXPECT_TRUE(TestSupport::ConsoleLines().contains(line)) << line.toStdString();
        // The refused record stays listed, and disabled.
        bool listed = false;
        for (const WP &wp : Rows())
            listed = listed || (wp.ErrorCode != 0 && wp.State == BP_STATE_DISABLED);
        EXPECT_TRUE(listed);
        // Emptied after each case, so a refused row of one case cannot satisfy the check of the
        // next.
        ASSERT_EQ(0, Run(ACTION_BREAK_CLEAR_ALL_ON_DATA, {}));
    }
    // The comparators run out: the records past them are refused.
    for (U32 i = 0; i < 8; ++i)
        ASSERT_EQ(0, Run(ACTION_BREAK_SET_ON_DATA, {Util::FormatHex(counter + 4 * i, 0, true, false), "0", "AT_WRITE_ONLY"}));
    // The eight records lie on consecutive words, from the counter to 28 bytes past it, so no two
    // are alike. Either of two codes, and either of two texts, is accepted as the sign that the
    // hardware ran out. The codes are cast to int because they do not fit a positive one.
    int refused = 0;
    for (const WP &wp : Rows())
        refused += wp.ErrorCode == int(0x80000001u) || wp.ErrorCode == int(0x80000002u);
    EXPECT_GT(refused, 0);
    const QStringList lines = TestSupport::ConsoleLines();
    EXPECT_TRUE(lines.filter(QStringLiteral(": no more events")).size()
                + lines.filter(QStringLiteral(": no more address comparision units")).size() > 0);
}

TEST_P(WatchpointTarget, EditReplacesTheRowWithItsOwnValuesAndLeavesItsNeighbours)
{
    CountAnswers();
    const U32 counter = Sym("g_counter");
    const QString addr = Util::FormatHex(counter, 8, true, false);
    ASSERT_EQ(0, Run(ACTION_BREAK_SET_ON_DATA, {addr, "0", "AT_READ_WRITE", "AW_WORD", "0x7", "0xFFFFFF00"}));
    ASSERT_EQ(0, Run(ACTION_BREAK_SET_ON_DATA, {addr, "0", "AT_WRITE_ONLY"}));
    ASSERT_EQ(2, Rows().size());
    const WP edited = Rows().first();
    const WP neighbour = Rows().last();
    // Makes row 0 the one the edit action works on. The slot is called by name through Qt's
    // meta-object system.
    QMetaObject::invokeMethod(m_window, "OnItemClicked", Q_ARG(QModelIndex, Model()->index(0, 0)));
    QString seen;
    {
        // Must exist before the edit action opens its dialog. Any other window that comes up is
        // closed so it cannot hold up the test. If the dialog never appears, seen stays empty and
        // the comparison below fails.
        TestSupport::ModalWatcher watcher([&](QWidget *w) {
            auto *d = qobject_cast<CWatchpointDialog *>(w);
            if (!d) {
                w->close();
                return;
            }
            // The row's own values, not the last input.
            seen = d->windowTitle() + QLatin1Char('|') + d->comboBoxAccessType->currentText() + QLatin1Char('|')
                   + d->comboBoxAccessSize->currentText() + QLatin1Char('|') + d->editBoxValue->text() + QLatin1Char('|')
                   + d->comboBoxValueMask->currentText() + QLatin1Char('|')
                   + (d->groupBoxDataLocation->isEnabled() ? QStringLiteral("movable") : QStringLiteral("fixed"));
            EXPECT_TRUE(d->GetWatchpoint().SameBreakpoint(edited));
            d->comboBoxAccessSize->setCurrentIndex(1);   // Byte
            d->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        const int before = m_answers;
        m_window->OnActionWpEditTriggered();
        // Waits for two changes because the edit takes the old row away and sets a new one; after
        // just one, the list might be half done.
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_answers >= before + 2; }));
    }
    EXPECT_EQ(QStringLiteral("Edit Data Breakpoint|Read/Write|Word|7|FFFFFF00|fixed"), seen);
    ASSERT_EQ(2, Rows().size());
    bool neighbourKept = false, replaced = false;
    // Rows are matched by content, so their order after the edit does not matter. The expected row
    // differs from the edited one in access size alone, which shows that the value, mask and
    // access type survived.
    for (const WP &wp : Rows()) {
        neighbourKept = neighbourKept || wp.SameBreakpoint(neighbour);
        WP expected = edited;
        expected.AccessSize = AW_BYTE;
        replaced = replaced || wp.SameBreakpoint(expected);
        EXPECT_FALSE(wp.SameBreakpoint(edited));
    }
    EXPECT_TRUE(neighbourKept);
    EXPECT_TRUE(replaced);
}

TEST_P(WatchpointTarget, DataBreakpointsComeBackAfterAReloadAndANewConnection)
{
    CountAnswers();
    const U32 counter = Sym("g_counter");
    ASSERT_EQ(0, Run(ACTION_BREAK_SET_ON_SYMBOL, {"g_counter", "AT_WRITE_ONLY"}));
    ASSERT_EQ(0, Run(ACTION_BREAK_SET_ON_SYMBOL, {"g_sensor", "AT_READ_WRITE"}));
    const QList<WP> before = Rows();
    ASSERT_EQ(2, before.size());

    // The same program again: cleared on the device, then set again.
    ASSERT_EQ(0, m_main->OpenDataFile(ElfPath(GetParam())));
    // Both lists are checked, since the window could show two rows that the device does not have.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return Rows().size() == 2 && DeviceList().size() == 2; }));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Rows()[i].SameBreakpoint(before[i]));
    const U32 pc = ContinueToHalt();
    EXPECT_NE(0u, pc);

    // A new connection (without a project, so without waiting for a
    // download): the rows are sent again.
    m_t.Rec().Clear();
    ASSERT_EQ(0, m_t.Dev().ScheduleDisconnect());
    ASSERT_TRUE(DeviceTest::WaitForLine(m_t.Rec(), "OnDeviceDisconnectDone"));
    EXPECT_EQ(2, Rows().size()) << "the window keeps its rows over a disconnect";
    Reconnect();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return DeviceList().size() == 2 && Rows().size() == 2; }));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(DeviceList()[i].SameBreakpoint(before[i]));
    // The start-up code's clearing of g_counter stops first; then the loop's writes.
    U32 at = 0;
    // Start-up halts have other PCs and are passed over. The limit of four keeps a target that
    // never reaches the expected store from looping here forever.
    for (int i = 0; i < 4 && at != pc; ++i)
        at = ContinueToHalt();
    EXPECT_EQ(pc, at) << "the write to g_counter stops the target again";
    EXPECT_EQ(counter, Rows().first().Addr);

    // Another program: the data breakpoints of this one go.
    const SampleFirmware other = GetParam().arm ? TestSupport::kCortexM_O2 : TestSupport::kRv32_O2;
    // The other build is for the same architecture, so the simulated target still fits and just
    // the program changes.
    ASSERT_EQ(0, m_main->OpenDataFile(ElfPath(other)));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return Rows().isEmpty() && DeviceList().isEmpty(); }));
}

INSTANTIATE_TEST_SUITE_P(Demo, WatchpointTarget, testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0));

// A variable named like a hexadecimal number, on the call stack sample.
class HexNamedSymbol : public WatchpointTarget {};

TEST_P(HexNamedSymbol, IsTakenAsTheSymbolByCommandsAndDrops)
{
    CountAnswers();
    const U32 fade = Sym("fade");
    // If the linker had placed the variable at 0xFADE, both readings of the text would give the
    // same address and the test would prove nothing.
    ASSERT_NE(0xFADEu, fade);
    const struct {
        int action;
        QStringList args;
    } cases[] = {
        {ACTION_BREAK_SET_ON_SYMBOL, {"fade"}},
        {ACTION_BREAK_SET_ON_SYMBOL, {"fade", "AT_WRITE_ONLY", "AW_WORD"}},
        {ACTION_BREAK_SET_ON_DATA, {"fade"}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(0, Run(c.action, c.args)) << GuiAction::GetError(c.action).toStdString();
        ASSERT_EQ(1, Rows().size());
        EXPECT_EQ(fade, Rows().first().Addr) << c.args.join(' ').toStdString();
        EXPECT_EQ(0u, Rows().first().AddrMask);
        ASSERT_EQ(0, Run(ACTION_BREAK_CLEAR_ALL_ON_DATA, {}));
    }
    // "0x" makes it an address.
    ASSERT_EQ(0, Run(ACTION_BREAK_SET_ON_DATA, {"0xfade"}));
    EXPECT_EQ(0xFADEu, Rows().first().Addr);
    ASSERT_EQ(0, Run(ACTION_BREAK_CLEAR_ALL_ON_DATA, {}));

    // A drop: any access of any size, any value.
    QMimeData mime;
    mime.setText(QStringLiteral("fade"));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    const int before = m_answers;
    // Runs the slot directly, as sender and window share a thread, so the event and its MIME data
    // on the stack live long enough.
    QMetaObject::invokeMethod(m_window, "OnDragDrop", Q_ARG(QDropEvent *, &drop));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_answers > before && !Rows().isEmpty(); }));
    const WP wp = Rows().first();
    EXPECT_EQ(fade, wp.Addr);
    EXPECT_EQ(AT_READ_WRITE, wp.AccessType);
    EXPECT_EQ(AW_AUTO, wp.AccessSize);
    EXPECT_EQ(0xFFFFFFFFu, wp.ValueMask);
    // The firmware writes it on every pass.
    const U32 pc = ContinueToHalt();
    const U32 value = m_t.ReadU32(fade);
    EXPECT_EQ(pc, ContinueToHalt());
    EXPECT_EQ(value + 1, m_t.ReadU32(fade));
}

// The derived fixture takes over the set-up and helpers but not the base suite's tests, so just
// the drop and naming test runs on these samples.
INSTANTIATE_TEST_SUITE_P(CallStack, HexNamedSymbol,
                         testing::Values(TestSupport::kCallStackCortexM_O0, TestSupport::kCallStackRv32_O0));

} // namespace
