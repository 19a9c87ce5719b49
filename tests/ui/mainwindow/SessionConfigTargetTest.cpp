// Commands typed in the console of the assembled program while the simulated target is connected:
// trace timing reaching the probe, the probe's own connect and reset, a probe without streaming
// trace, the probe's control panel, the data graph's range limit, and RV32 machine registers read
// by name as gdb reads them in QEMU.
#include "tests/app/EngineTarget.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"

#include "core/CodeProfile.h"
#include "device/Device.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "ui/connection/VexloWebControlWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/StatusBar.h"
#include "ui/mainwindow/ConsoleWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

using TestSupport::SampleFirmware;

class SessionConfigTarget : public testing::Test {
protected:
    void StartOn(const SampleFirmware &fw)
    {
        CSettingsStore::Clear();
        ENGINE_START_OR_SKIP(m_t, fw);
        m_main = new CMainWindow(m_t.Engine());
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 5000));
    }
    void TearDown() override
    {
        // The simulated probe keeps its settings for the next session of the process.
        char answer[256] = {};
        (void)VEXLOARM_ExecCommand("StreamingTrace=1", answer, int(sizeof answer));
        delete m_main;
        qInstallMessageHandler(nullptr);
    }
    // Types the command into the console and lets the device run the job it posted.
    QString Run(const QString &command, int jobType = -1)
    {
        (void)CConsoleWindow::_GetSingleton()->ExecuteCommand(command);
        if (jobType >= 0) {
            EXPECT_GT(Dev().WaitForJob(jobType, true, 10000), 0) << command.toStdString();
        }
        QCoreApplication::processEvents();
        return Lines().last();
    }
    static QStringList Lines()
    {
        while (CConsoleModel::_GetSingleton()->Drain() > 0) {
        }
        return CConsoleWindow::_GetSingleton()->MessageView()->toPlainText().split(QChar::ParagraphSeparator).join('\n').split('\n');
    }
    CDevice &Dev() { return m_t.Dev(); }

    CEngineTarget m_t;
    CMainWindow *m_main = nullptr;
};

} // namespace

// A connected probe takes the new delays at once, rounded as the variables hold them.
TEST_F(SessionConfigTarget, TraceTimingReachesTheConnectedProbe)
{
    StartOn(TestSupport::kCortexM_O0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("probe.log"));
    Run(QStringLiteral("Project.SetVexloLogFile(\"%1\")").arg(log), JT_SET_CONFIG_PARAM);
    Run(QStringLiteral("Project.SetTraceTiming(2000, 2000, 2049, -120)"), JT_EXEC_VEXLO_CMD);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << log.toStdString();
    const QString text = QString::fromLatin1(f.readAll());
    const QRegularExpression adjust(QStringLiteral("Executed command \"TraceSampleAdjust [^\"]*TD2 = 2000 TD3 = -100\""));
    EXPECT_TRUE(adjust.match(text).hasMatch()) << text.toStdString();
}

// The probe's connect outside an event function reports its own mode: the connected texts show, nothing resets.
// Its reset is the hardware reset alone.
TEST_F(SessionConfigTarget, ProbeConnectAndResetTypedInTheConsole)
{
    StartOn(TestSupport::kCortexM_O0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    EXPECT_EQ(QStringLiteral("Exec.Connect(): already connected"), Run(QStringLiteral("Exec.Connect()")));
    Run(QStringLiteral("Debug.Stop()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Dev().IsConnected(); }, 10000));
    const U32 resetsBefore = U32(m_t.Rec().Matching(QStringLiteral("OnDeviceResetDone")).size());

    Run(QStringLiteral("Exec.Connect()"), JT_CONNECT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dev().IsConnected(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return CStatusBar::_GetSingleton()->ui.labelConnectionInfo->text().startsWith(QLatin1String("Connected")); }, 5000))
        << CStatusBar::_GetSingleton()->ui.labelConnectionInfo->text().toStdString();
    EXPECT_EQ(resetsBefore, U32(m_t.Rec().Matching(QStringLiteral("OnDeviceResetDone")).size())) << "no reset by mode";

    Run(QStringLiteral("Exec.Reset()"), JT_RESET);
    EXPECT_TRUE(Dev().IsConnected());
    EXPECT_EQ(resetsBefore, U32(m_t.Rec().Matching(QStringLiteral("OnDeviceResetDone")).size()))
        << "the probe's own reset brings none of the session's reset reactions";
}

// A probe set to give the trace only while halted says so at the next connect, trace still starts
// for the code profile, and the profile built from the raw addresses read at each halt counts every
// instruction the target ran as often as it ran: the run from main to the first call of Distance2,
// stepped one instruction at a time beforehand, is the reference.
TEST_F(SessionConfigTarget, AProbeWithoutStreamingTraceStillTracesForTheProfile)
{
    StartOn(TestSupport::kCortexM_O0);
    Run(QStringLiteral("Exec.Command(\"StreamingTrace=0\")"), JT_EXEC_VEXLO_CMD);
    Run(QStringLiteral("Debug.Stop()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Dev().IsConnected(); }, 10000));
    Run(QStringLiteral("Exec.Connect()"), JT_CONNECT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dev().IsConnected(); }, 10000));
    ASSERT_FALSE(Dev().GetHWCapabilityFlag(2)) << "the probe now says it cannot stream";
    // The new connection found a blank device: the program is loaded again.
    Run(QStringLiteral("File.Load(\"%1\")").arg(m_t.ElfPath()), JT_END_DOWNLOAD);

    const U32 mainAddr = m_t.Elf().Symbol("main") & ~1u;
    const U32 distance2 = m_t.Elf().Symbol("Distance2") & ~1u;
    const auto resetToMain = [&] {
        if (!Dev().IsHalted()) {
            ASSERT_EQ(0, Dev().ScheduleHalt());
            ASSERT_TRUE(QTest::qWaitFor([&] { return Dev().IsHalted(); }, 10000));
        }
        m_t.Rec().Clear();
        ASSERT_EQ(0, Dev().ScheduleReset(RM_RESET_HALT));
        ASSERT_TRUE(DeviceTest::WaitForLine(m_t.Rec(), "OnDeviceResetDone"));
        m_t.RunTo(mainAddr);
    };
    resetToMain();
    ASSERT_FALSE(HasFatalFailure());
    QMap<U32, U64> stepped;
    U64 steps = 0;
    while (Dev().GetPC() != distance2 && steps < 2000) {
        ++stepped[U32(Dev().GetPC())];
        ++steps;
        ASSERT_EQ(0, Dev().ScheduleStepInst());
        ASSERT_GT(Dev().WaitForJob(JT_STEP_INST, true, 10000), 0);
    }
    ASSERT_EQ(distance2, Dev().GetPC()) << "no call of Distance2 within " << steps << " instructions";

    resetToMain();
    ASSERT_FALSE(HasFatalFailure());
    Run(QStringLiteral("Project.SetTraceSource(\"Trace Pins\")"));
    Run(QStringLiteral("Window.Show(\"Code Profile\")"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dev().IsSimpleTraceStarted(); }, 10000));
    ASSERT_EQ(0u, CodeProfile::TotalInstCount);
    m_t.RunTo(distance2);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(QTest::qWaitFor([&] { return CodeProfile::TotalInstCount >= steps; }, 10000))
        << CodeProfile::TotalInstCount << " of " << steps << " instructions";
    EXPECT_EQ(steps, CodeProfile::TotalInstCount);
    for (auto it = stepped.cbegin(); it != stepped.cend(); ++it)
        EXPECT_EQ(it.value(), CodeProfile::GetInstExecCount(it.key())) << "at 0x" << std::hex << it.key();
    EXPECT_EQ(0u, CodeProfile::GetInstExecCount(distance2)) << "the instruction the run stopped at has not run";
}

// The machine registers of the first task's start, by name, as gdb reads them on the same program in QEMU.
TEST_F(SessionConfigTarget, Rv32MachineRegistersAsGdbReadsThemInQemu)
{
    if (!QFileInfo(QStringLiteral(QEMU_SYSTEM_RISCV32)).isExecutable()
        || !QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
        TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
    StartOn(TestSupport::kTasksRv32Ram_O0);
    bool found = false;
    const U32 producer = m_t.Elf().Symbol("ProducerTask", &found);
    ASSERT_TRUE(found);
    m_t.RunTo(producer);
    ASSERT_FALSE(HasFatalFailure());
    // The project names the core's register description, as a new project does.
    Run(QStringLiteral("Project.AddSvdFile(\"$(InstallDir)/Config/CPU/RV32.xml\")"));

    const QStringList names = {QStringLiteral("mstatus"), QStringLiteral("mepc"), QStringLiteral("mcause"),
                               QStringLiteral("mtvec")};
    QMap<QString, U32> ours;
    for (const QString &name : names) {
        const qint64 v = GuiAction::Perform(ACTION_TARGET_GET_REG, name);
        ASSERT_TRUE(GuiAction::GetError(ACTION_TARGET_GET_REG).isEmpty()) << name.toStdString() << ": "
                                                                          << GuiAction::GetError(ACTION_TARGET_GET_REG).toStdString();
        ours[name] = U32(v);
    }
    EXPECT_EQ(producer, ours[QStringLiteral("mepc")]) << "the first task starts through mret";

    int port = TestSupport::FreeLoopbackPort();
    TestSupport::CQemuGdbServer qemu;
    // QEMU's timer follows the host clock unless it counts instructions: on a
    // loaded machine the first tick would come before the first task starts.
    ASSERT_TRUE(port > 0
                && qemu.Start(QStringLiteral(QEMU_SYSTEM_RISCV32), QStringLiteral("virt"), m_t.ElfPath(), port,
                              {QStringLiteral("-bios"), QStringLiteral("none"), QStringLiteral("-icount"),
                               QStringLiteral("shift=0")}));
    const QString log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), m_t.ElfPath(), port,
        {QStringLiteral("break *0x%1").arg(producer, 0, 16), QStringLiteral("continue"),
         QStringLiteral("info registers ") + names.join(QLatin1Char(' '))});
    for (const QString &name : names) {
        const QRegularExpression row(QStringLiteral("^%1\\s+0x([0-9a-f]+)").arg(name), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = row.match(log);
        ASSERT_TRUE(m.hasMatch()) << name.toStdString() << "\n" << log.toStdString();
        EXPECT_EQ(U32(m.captured(1).toULongLong(nullptr, 16)), ours[name]) << name.toStdString();
    }
}

// The probe's control panel: nothing while disconnected; not loaded while hidden, loaded when shown after
// a connection; only an http address on this computer is ever loaded.
TEST_F(SessionConfigTarget, ProbeControlPanelLoadsOnConnectAndWhenShown)
{
    StartOn(TestSupport::kCortexM_O0);
    auto *panel = qobject_cast<CVexloWebControlWindow *>(m_main->GetToolWindow(TOOL_WINDOW_VEXLO_CONTROL_PANEL));
    ASSERT_NE(nullptr, panel);
    int loads = 0;
    QObject::connect(panel, &CVexloWebControlWindow::PageLoaded, panel, [&loads](bool ok) { loads += ok ? 1 : 0; });

    Run(QStringLiteral("Debug.Stop()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Dev().IsConnected(); }, 10000));
    EXPECT_TRUE(panel->IsEmpty());

    // Connected while hidden: nothing loads until the window is shown.
    ASSERT_TRUE(panel->GetDock()->isHidden());
    Run(QStringLiteral("Exec.Connect()"), JT_CONNECT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dev().IsConnected(); }, 10000));
    EXPECT_FALSE(panel->IsEmpty());
    EXPECT_TRUE(panel->GetLoadedUrl().isEmpty());
    Run(QStringLiteral("Window.Show(\"Vexlo Control Panel\")"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads == 1; }, 10000)) << panel->GetPageText().toStdString();
    EXPECT_TRUE(panel->GetPageText().contains(QLatin1String("SIM-CM4"))) << panel->GetPageText().toStdString();
    EXPECT_TRUE(panel->GetLoadedUrl().toString().startsWith(QLatin1String("http://127.0.0.1:")));

    // Shown through a disconnect and a second connect: the new session's page loads again.
    Run(QStringLiteral("Debug.Disconnect()"), JT_DISCONNECT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Dev().IsConnected(); }, 10000));
    EXPECT_TRUE(panel->IsEmpty());
    ASSERT_TRUE(panel->IsVisible());
    Run(QStringLiteral("Debug.Connect()"), JT_CONNECT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dev().IsConnected(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return loads == 2; }, 10000)) << panel->GetPageText().toStdString();
    EXPECT_TRUE(panel->GetPageText().contains(QLatin1String("SIM-CM4"))) << panel->GetPageText().toStdString();

    struct Case {
        const char *address;
        bool loads;
    };
    for (const Case &c : {Case{"http://127.0.0.1:19080", true}, Case{"http://localhost:19080/", true},
                          Case{"http://192.168.1.20:19080", false}, Case{"https://127.0.0.1:19080", false},
                          Case{"http://user@127.0.0.1:19080", false}, Case{"file:///etc/passwd", false}})
        EXPECT_EQ(c.loads, !CVexloWebControlWindow::CheckedUrl(QString::fromLatin1(c.address)).isEmpty()) << c.address;
}

// The high-speed sampling request holds 256 ranges: an expression that needs a 257th is refused.
TEST_F(SessionConfigTarget, DataGraphRefusesTheRangeBeyondTheSamplingLimit)
{
    StartOn(TestSupport::kCortexM_O0);
    // Words 16 bytes apart never merge into one range.
    const auto word = [](int i) { return QStringLiteral("*(int*)0x%1").arg(0x20000000u + 16u * U32(i), 0, 16); };
    for (int i = 0; i < 256; ++i)
        (void)CConsoleWindow::_GetSingleton()->ExecuteCommand(QStringLiteral("Window.Add(\"Data Graph\", \"%1\")").arg(word(i)));
    const QStringList lines = Lines();
    ASSERT_FALSE(lines.join('\n').contains(QLatin1String("Invalid expression"))) << lines.join('\n').toStdString();
    (void)CConsoleWindow::_GetSingleton()->ExecuteCommand(QStringLiteral("Window.Add(\"Data Graph\", \"%1\")").arg(word(256)));
    EXPECT_TRUE(Lines().contains(QStringLiteral("Invalid expression \"%1\". The data graph window samples at most 256 memory ranges")
                                            .arg(word(256))))
        << Lines().mid(Lines().size() - 3).join('\n').toStdString();
    // A word inside a sampled range needs no new one.
    (void)CConsoleWindow::_GetSingleton()->ExecuteCommand(QStringLiteral("Window.Add(\"Data Graph\", \"*(short*)0x20000002\")"));
    EXPECT_FALSE(Lines().join('\n').contains(QLatin1String("Invalid expression \"*(short*)0x20000002\"")));
}

