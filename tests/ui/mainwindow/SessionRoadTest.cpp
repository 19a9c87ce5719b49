// The debug session on the simulated target through the main window's commands: its road, its texts, its refusals and its download failures.
#include "MainWindowFixture.h"

#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/SampleFirmware.h"
#include "tests/ui/mainwindow/DebugRoad.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/WarningsDialog.h"
#include "ui/framework/StatusBar.h"
#include "ui/mainwindow/ProjectSession.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QFile>
#include <QLabel>

#include <algorithm>

namespace {

using namespace TestSupport;

constexpr int kWaitMs = 60000;

// A console line holding the text (errors may carry a prefix).
bool HasLine(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(text); });
}

class SessionRoad : public MainWindowFixture, public testing::WithParamInterface<SampleFirmware> {
protected:
    void SetUp() override
    {
        if (!QFile::exists(Elf()))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
        Start();
    }
    void TearDown() override
    {
        (void)VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0);
        *SysVars[VAR_VERIFY_DOWNLOAD].Value = 1;
        *SysVars[VAR_RESET_MODE].Value = RM_RESET_HALT;
        *SysVars[VAR_CONNECT_MODE].Value = CM_DOWNLOAD_RESET;
        if (m_main && Dev().IsConnected()) {
            (void)Dev().ScheduleDisconnect();
            (void)PumpUntil([&] { return !Dev().IsConnected(); }, kWaitMs);
        }
        MainWindowFixture::TearDown();
    }
    QString Elf() const { return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(GetParam().file)); }
    CDevice &Dev() { return m_engine->Device(); }
    static QString Status() { return CStatusBar::_GetSingleton()->ui.labelStatus->text(); }
    // The project of the road, the program opened, halting at its entry once written.
    void Prepare(const QString &extraProject = QString())
    {
        const bool arm = GetParam().arm;
        const QString project = QStringLiteral("void OnProjectLoad (void) {}\n"
                                               "void AfterTargetDownload (void) {\n%1"
                                               "  Target.SetReg (\"PC\", Elf.GetEntryPointPC ());\n"
                                               "}\n%2")
                                    .arg(arm ? QStringLiteral("  Target.SetReg (\"SP\", Target.ReadU32 (Elf.GetBaseAddr ()));\n")
                                             : QString(),
                                         extraProject);
        ASSERT_EQ(0, VScript::LoadText(project)) << VScript::GetErrorText().toStdString();
        ASSERT_GE(m_main->SelectDevice(QLatin1String(GetParam().device)), 0);
        ASSERT_GE(m_main->ProjectSession()->OpenFile(Elf()), 0);
        *SysVars[VAR_CONNECT_MODE].Value = CM_DOWNLOAD_RESET;
        *SysVars[VAR_RESET_MODE].Value = RM_RESET_HALT;
    }
    // Debug.Start up to the halt at the program's entry.
    void StartAndHalt()
    {
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_START)) << ConsoleLines().join(QLatin1Char('\n')).toStdString();
        const U32 entry = U32(ElfApi::GetEntryPointPC()) & ~1u;
        ASSERT_TRUE(PumpUntil([&] { return Dev().IsHalted() && U32(Dev().GetPC()) == entry && Status() == QLatin1String("CPU halted"); },
                              kWaitMs))
            << "PC 0x" << std::hex << Dev().GetPC() << ", status " << Status().toStdString();
    }
    void Stop()
    {
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_STOP));
        ASSERT_TRUE(PumpUntil([&] { return !Dev().IsConnected() && Status() == QLatin1String("Ready"); }, kWaitMs));
    }
};

// Start Debug runs to main; steps, run to, set next statement, halt,
// continue to a breakpoint and stop each leave the status bar and the
// console saying where the session stands.
TEST_P(SessionRoad, StartStepRunToHaltAndStopShowWhereTheSessionStands)
{
    QList<ROAD_STOP> stops;
    const QString error = DriveDebugRoad(*m_main, Dev(), GetParam(), nullptr, &stops);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QStringList states = {QStringLiteral("started"),          QStringLiteral("stepped 1"),
                                QStringLiteral("stepped 2"),        QStringLiteral("stepped 3"),
                                QStringLiteral("stepped 4"),        QStringLiteral("stepped 5"),
                                QStringLiteral("ran to line"),      QStringLiteral("next statement set"),
                                QStringLiteral("running"),          QStringLiteral("halted"),
                                QStringLiteral("at breakpoint"),    QStringLiteral("stopped")};
    ASSERT_EQ(states.size(), stops.size());
    for (int i = 0; i < stops.size(); ++i) {
        const ROAD_STOP &s = stops[i];
        SCOPED_TRACE(s.state.toStdString());
        EXPECT_EQ(states[i], s.state);
        const QString status = s.state == QLatin1String("running") ? QStringLiteral("CPU running...")
                               : s.state == QLatin1String("stopped") ? QStringLiteral("Ready")
                                                                      : QStringLiteral("CPU halted");
        EXPECT_EQ(status, s.status);
        if (s.state == QLatin1String("stopped"))
            EXPECT_EQ(QStringLiteral("Disconnected"), s.connection);
        else
            EXPECT_TRUE(s.connection.startsWith(QLatin1String("Connected @ "))) << s.connection.toStdString();
    }
    // Each step moved the PC.
    for (int i = 1; i < 6; ++i)
        EXPECT_NE(stops[i - 1].pc, stops[i].pc) << stops[i].state.toStdString();
    const QStringList console = ConsoleLines();
    const qsizetype connected = console.indexOf(QStringLiteral("Vexlo: connected to target device"));
    const qsizetype disconnected = console.indexOf(QStringLiteral("Vexlo: disconnected from target device"));
    EXPECT_GE(connected, 0) << console.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(disconnected, connected) << console.join(QLatin1Char('\n')).toStdString();
}

// Each refusal leaves the target as it was and says why.
TEST_P(SessionRoad, CommandsRefuseWhatTheSessionStateDoesNotAllow)
{
    Prepare();
    // The answers are read from the actions, not from the console's echo (which takes them).
    CConsoleWindow::_GetSingleton()->RemoveCommandListener(m_main);
    struct Case {
        int id;
        const char *arg;
        const char *error;
    };
    const Case disconnected[] = {
        {ACTION_DEBUG_STOP, nullptr, "not connected"},      {ACTION_DEBUG_DISCONNECT, nullptr, "not connected"},
        {ACTION_DEBUG_CONTINUE, nullptr, "not connected"},  {ACTION_DEBUG_RESET, nullptr, "not connected"},
        {ACTION_DEBUG_STEP_OVER, nullptr, "not connected"}, {ACTION_DEBUG_STEP_OUT, nullptr, "not connected"},
        {ACTION_DEBUG_RUN_TO, "main", "not connected"},     {ACTION_DEBUG_SET_NEXT_PC, "1000", "not connected"},
        {ACTION_EXEC_RESET, nullptr, "not connected"},      {ACTION_EXEC_DOWNLOAD, "nothing.elf", "not connected"},
        {ACTION_DEBUG_DOWNLOAD, nullptr, "not connected"},
    };
    const auto check = [](const Case &c) {
        SCOPED_TRACE(GuiAction::GetCommandName(c.id).toStdString());
        // The action rules disable what the state does not allow; the
        // handler's own refusal is what a command that is let through meets.
        GuiAction::SetEnabled(c.id, true, true);
        const qint64 rc = c.arg ? GuiAction::Perform(c.id, QLatin1String(c.arg)) : GuiAction::Perform(c.id);
        EXPECT_LT(rc, 0);
        EXPECT_EQ(QLatin1String(c.error), GuiAction::GetError(c.id));
    };
    for (const Case &c : disconnected)
        check(c);
    EXPECT_FALSE(Dev().IsConnected());

    StartAndHalt();
    const Case halted[] = {
        {ACTION_DEBUG_START, nullptr, "already connected"},
        {ACTION_DEBUG_CONNECT, nullptr, "already connected"},
        {ACTION_EXEC_CONNECT, nullptr, "already connected"},
        {ACTION_DEBUG_SET_NEXT_STATEMENT, "no_such_symbol_here", "invalid parameter"},
        {ACTION_DEBUG_RUN_TO, "no_such_symbol_here", "invalid parameter"},
        {ACTION_DEBUG_SET_NEXT_PC, "xyz", "invalid parameter"},
        {ACTION_EXEC_DOWNLOAD, "no_such_file.elf", "file not found"},
    };
    const U32 pc = U32(Dev().GetPC());
    for (const Case &c : halted)
        check(c);
    EXPECT_EQ(pc, U32(Dev().GetPC()));
    // Two arguments: the one that does not read is named.
    GuiAction::SetEnabled(ACTION_DEBUG_READ_INTO_TRACE_CACHE, true, true);
    EXPECT_LT(GuiAction::Perform(ACTION_DEBUG_READ_INTO_TRACE_CACHE, QStringLiteral("0x100"), QStringLiteral("size")), 0);
    EXPECT_EQ(QStringLiteral("invalid parameter: size"), GuiAction::GetError(ACTION_DEBUG_READ_INTO_TRACE_CACHE));
    EXPECT_EQ(0, GuiAction::Perform(ACTION_DEBUG_READ_INTO_TRACE_CACHE, QString::number(pc), QStringLiteral("0x40")));
    EXPECT_TRUE(PumpUntil([&] { return Dev().IsTraceCacheFilled(); }, kWaitMs));

    // Running: the steps and Continue refuse, BeforeTargetResume is not run again.
    ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning(); }, kWaitMs));
    const Case running[] = {
        {ACTION_DEBUG_CONTINUE, nullptr, "program is running"},
        {ACTION_DEBUG_STEP_INTO, nullptr, "program is running"},
        {ACTION_DEBUG_STEP_OVER, nullptr, "program is running"},
        {ACTION_DEBUG_STEP_OUT, nullptr, "program is running"},
        {ACTION_EXEC_DOWNLOAD, "x.elf", "program is running"},
    };
    for (const Case &c : running)
        check(c);
    EXPECT_TRUE(Dev().IsRunning());
    Stop();
}

// The project's problems come up before a session starts: the user may
// call the start off (nothing is posted) or go on without what is missing;
// without a user the start is never held up, the problems are logged.
TEST_P(SessionRoad, ProjectProblemsAskBeforeTheStartAndNeverHoldUpAScriptedOne)
{
    Prepare();
    CProject::GetInstance()->AddSvdFile(QStringLiteral("no_such_registers.svd"));
    struct Case {
        bool interactive;
        QDialogButtonBox::StandardButton answer;   // NoButton: no dialog may come up
        bool connects;
    };
    const Case cases[] = {
        {true, QDialogButtonBox::Cancel, false},
        {true, QDialogButtonBox::Ignore, true},
        {false, QDialogButtonBox::NoButton, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.interactive ? "asked, answer " : "headless ") << c.answer);
        CMainWindow::SetInteractive(c.interactive);
        QStringList listed;
        QString title;
        ModalWatcher watcher([&](QWidget *w) {
            auto *dialog = qobject_cast<CWarningsDialog *>(w);
            ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
            title = dialog->windowTitle();
            for (int i = 0; i < dialog->listBox->count(); ++i)
                listed << dialog->listBox->item(i)->text();
            if (QAbstractButton *button = dialog->buttonBox->button(c.answer))
                button->click();
            else
                dialog->reject();
        });
        const qsizetype consoleBefore = ConsoleLines().size();
        EXPECT_EQ(0, GuiAction::Perform(ACTION_DEBUG_START));
        CMainWindow::SetInteractive(false);
        if (c.connects) {
            EXPECT_TRUE(PumpUntil([&] { return Dev().IsConnected() && Dev().IsHalted() && Status() == QLatin1String("CPU halted"); },
                                  kWaitMs));
        } else {
            QTest::qWait(200);
            EXPECT_FALSE(Dev().IsConnected());
            EXPECT_EQ(QStringLiteral("Ready"), Status());
            EXPECT_TRUE(HasLine(ConsoleLines().mid(consoleBefore), QStringLiteral("Connection aborted")));
        }
        if (c.interactive) {
            EXPECT_EQ(1, watcher.Seen());
            EXPECT_EQ(QStringLiteral("Project File Errors"), title);
            EXPECT_TRUE(listed.contains(QStringLiteral("file not found: no_such_registers.svd"))) << listed.join('\n').toStdString();
        } else {
            EXPECT_EQ(0, watcher.Seen());
            EXPECT_TRUE(HasLine(ConsoleLines().mid(consoleBefore), QStringLiteral("file not found: no_such_registers.svd")))
                << ConsoleLines().mid(consoleBefore).join('\n').toStdString();
        }
        if (Dev().IsConnected())
            Stop();
    }
    CProject::GetInstance()->ClearSvdFiles();
}

// A download the probe fails: the reason by its code on the console and
// in the box (when downloads are verified), "Download Failed." in the
// status bar, and the session goes on. Without verification the failure
// is still on record, only the box is left out.
TEST_P(SessionRoad, DownloadFailuresSayWhyAndTheSessionGoesOn)
{
    Prepare();
    struct Case {
        int code;
        bool verify;
        const char *reason;
    };
    const Case cases[] = {
        {-1, true, "Vexlo reports an unspecified error"}, {-2, true, "error during compare phase"},
        {-3, true, "error during program/erase phase"},    {-4, true, "error during verification phase"},
        {-3, false, "error during program/erase phase"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << (c.verify ? ", verified" : ", not verified"));
        *SysVars[VAR_VERIFY_DOWNLOAD].Value = c.verify ? 1 : 0;
        ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_DOWNLOAD_ERROR, c.code));
        QString boxText;
        ModalWatcher watcher([&](QWidget *w) {
            auto *dialog = qobject_cast<CWarningsDialog *>(w);
            ASSERT_NE(nullptr, dialog);
            for (int i = 0; i < dialog->listBox->count(); ++i)
                boxText += dialog->listBox->item(i)->text();
            dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        const qsizetype before = ConsoleLines().size();
        StartAndHalt();
        // Where the reset halts at the entry already, the halt can be seen
        // before the end of the download is reported.
        const QString failure = QStringLiteral("Unsuccessfull Data Download: ") + QLatin1String(c.reason);
        (void)PumpUntil([&] { return HasLine(ConsoleLines().mid(before), failure) && watcher.Seen() >= (c.verify ? 1 : 0); },
                        kWaitMs);
        const QStringList console = ConsoleLines().mid(before);
        EXPECT_TRUE(HasLine(console, failure)) << console.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(c.verify ? 1 : 0, watcher.Seen());
        if (c.verify) {
            EXPECT_TRUE(boxText.contains(QLatin1String(c.reason))) << boxText.toStdString();
        }
        Stop();
    }
}

// A project's TargetDownload writes the program itself: its own failure is
// reported once, and a function that wrote nothing is no success of an
// earlier download.
TEST_P(SessionRoad, TargetDownloadReportsItsOwnWriteOnly)
{
    struct Case {
        const char *name;
        const char *body;       // of TargetDownload; %1 is the program file
        int fault;
        const char *expected;   // the console's error line; null: none
    };
    const Case cases[] = {
        {"written", "  Exec.Download (\"%1\");\n", 0, nullptr},
        {"failed write", "  Exec.Download (\"%1\");\n", -3,
         "Unsuccessfull Data Download: error during program/erase phase"},
        {"nothing written after a good download", "  Util.Log (\"no write\");\n", 0,
         "Error downloading file content: no download performed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(QStringLiteral("void TargetDownload (void) {\n%1}\n").arg(QString::fromLatin1(c.body).arg(Elf())));
        ASSERT_FALSE(HasFatalFailure());
        *SysVars[VAR_VERIFY_DOWNLOAD].Value = 0;
        if (c.fault) {
            ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_DOWNLOAD_ERROR, c.fault));
        }
        const qsizetype before = ConsoleLines().size();
        StartAndHalt();
        const QStringList console = ConsoleLines().mid(before);
        const auto failures = std::count_if(console.begin(), console.end(), [](const QString &line) {
            return line.contains(QLatin1String("Unsuccessfull Data Download"))
                   || line.contains(QLatin1String("no download performed"));
        });
        EXPECT_EQ(c.expected ? 1 : 0, failures) << console.join(QLatin1Char('\n')).toStdString();
        if (c.expected) {
            EXPECT_TRUE(HasLine(console, QLatin1String(c.expected))) << console.join(QLatin1Char('\n')).toStdString();
        }
        Stop();
    }
}

// The probe stops answering while the program runs: the console says so and
// the question decides; Yes ends the session, No leaves it as it is.
TEST_P(SessionRoad, ALostConnectionAsksWhetherToEndTheSession)
{
    Prepare();
    for (const bool end : {true, false}) {
        SCOPED_TRACE(end ? "answered Yes" : "answered No");
        StartAndHalt();
        ASSERT_FALSE(HasFatalFailure());
        const qsizetype beforeContinue = ConsoleLines().size();
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
        // The demo never halts by itself: a target that does not run says where the session stood.
        ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning(); }, kWaitMs))
            << "halted " << Dev().IsHalted() << ", connected " << Dev().IsConnected() << ", continue queued "
            << Dev().IsJobQueued(JT_CONTINUE) << ", halt queued " << Dev().IsJobQueued(JT_HALT) << ", PC 0x" << std::hex
            << Dev().GetPC() << ", status " << Status().toStdString() << ", console:\n"
            << ConsoleLines().mid(beforeContinue).join(QLatin1Char('\n')).toStdString();
        QString question;
        ModalWatcher watcher([&](QWidget *w) {
            auto *box = qobject_cast<CMessageBox *>(w);
            ASSERT_NE(nullptr, box);
            question = box->GetMessage();
            box->buttonBox->button(end ? QDialogButtonBox::Yes : QDialogButtonBox::No)->click();
        });
        const qsizetype before = ConsoleLines().size();
        ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_LOSE_CONNECTION, 0));
        ASSERT_TRUE(PumpUntil([&] { return watcher.Seen() > 0; }, kWaitMs));
        EXPECT_EQ(QStringLiteral("Failed to read target status. Abort Debug Session?"), question);
        EXPECT_TRUE(HasLine(ConsoleLines().mid(before), QStringLiteral("Vexlo: connection to target device lost.")));
        (void)VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0);
        if (end)
            EXPECT_TRUE(PumpUntil([&] { return !Dev().IsConnected() && Status() == QLatin1String("Ready"); }, kWaitMs));
        else
            EXPECT_TRUE(Dev().IsConnected()) << "No leaves the session as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, SessionRoad, testing::Values(kCortexM_O0, kRv32_O0),
                         [](const testing::TestParamInfo<SampleFirmware> &info) {
                             return std::string(info.param.arm ? "CortexM" : "RV32");
                         });

} // namespace
