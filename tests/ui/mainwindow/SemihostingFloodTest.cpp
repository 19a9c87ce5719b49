// A target that asks the semihosting host without pause, on the assembled program with the shipped flood project: it keeps running, memory stays bounded, the GUI answers.
#include "ShippedProject.h"

#include "foundation/CommandLine.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "platform/vexlo/Vexlo.h"
#include "script/ConsoleModel.h"
#include "ui/connection/TerminalWindow.h"

#include "tests/support/ResidentMemory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

// Freed memory stays in AddressSanitizer's quarantine (256 MB unless told
// otherwise) before it is used again: that much resident memory is its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSanitizerHeldKb = 256 * 1024;
#else
constexpr long kSanitizerHeldKb = 0;
#endif

namespace {

using namespace TestSupport;

class SemihostingFlood : public ShippedProject {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(SamplePath(QStringLiteral("flood.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("flood.vdebug"));
    }
    // The firmware's count of answered requests, as the probe reads it while the target runs.
    U32 Requests()
    {
        U32 value = 0;
        U8 status = 0;
        (void)VEXLOARM_ReadMemU32(m_counter, 1, &value, &status);
        return value;
    }
    int ResumeLines()
    {
        return int(ConsoleLines().filter(QStringLiteral("Flood: resumed by the user")).size());
    }
    U32 m_counter = 0;
};

// The GUI takes the answers slower than the target asks. Before, the
// device's event queue filled after some 10,500 requests and the target
// stayed halted while the status bar said "CPU running...". Now the target
// waits at a request until the GUI has room: its count rises in every half
// second of the run, far past that point; the terminal shows the lines; a
// menu opens and its window shows; memory stays bounded; and the project's
// BeforeTargetResume runs for the user's resumes only, not per request.
TEST_F(SemihostingFlood, TheTargetKeepsRunningAndTheGuiAnswers)
{
    Press(Qt::Key_F5);
    ASSERT_TRUE(Halted());
    m_counter = U32(ElfApi::GetAddrFromText(QStringLiteral("g_requests")).Start);
    ASSERT_NE(0u, m_counter);
    const int resumesBefore = ResumeLines();
    Press(Qt::Key_F5);
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning() && Requests() > 0; }, kSessionWaitMs));

    // The application log during the flood, as -logfile writes it.
    QTemporaryDir logDir;
    const QString logPath = logDir.filePath(QStringLiteral("flood.log"));
    CmdLineOptions.LogFile = logPath;
    ResetLogFilePathForTest();
    struct CloseLog {
        ~CloseLog()
        {
            CloseLogFile(0);
            CmdLineOptions.LogFile.clear();
            ResetLogFilePathForTest();
        }
    } closeLog;
    ASSERT_TRUE(OpenLogFile(0, QFile::encodeName(logPath).constData()));

    const long residentAtStart = ResidentKb();
    constexpr U32 kFarPastTheOldLimit = 25000;
    constexpr qint64 kLongestRunMs = 120000;
    QElapsedTimer run;
    run.start();
    U32 last = Requests();
    int intervals = 0;
    bool terminalOpened = false;
    while (last < kFarPastTheOldLimit && run.elapsed() < kLongestRunMs) {
        (void)PumpUntil([] { return false; }, 500);
        const U32 now = Requests();
        ASSERT_GT(now, last) << "the target stopped after " << last << " requests; the status bar says \""
                             << StatusText().toStdString() << "\"";
        EXPECT_NE(QStringLiteral("CPU halted"), StatusText());
        last = now;
        ++intervals;
        if (!terminalOpened && intervals == 2) {
            // The GUI answers a user meanwhile: View > Terminal shows the terminal.
            ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Terminal")}));
            CWindow *terminal = m_main->GetToolWindow(TOOL_WINDOW_TERMINAL);
            ASSERT_TRUE(PumpUntil([&] { return terminal->IsVisible(); }, kSessionWaitMs));
            terminalOpened = true;
        }
    }
    EXPECT_GE(last, kFarPastTheOldLimit) << "too slow: " << last << " requests in " << run.elapsed() << " ms";
    // A request served is nothing to log: the log did not grow with them
    // (it took several lines per request).
    LogFlush();
    const QByteArray logged = ReadFileBytes(logPath);
    EXPECT_LT(logged.count('\n'), qsizetype(last / 100)) << logged.right(2000).constData();
    const long grownKb = ResidentKb() - residentAtStart;
    EXPECT_LT(grownKb, 200 * 1024 + kSanitizerHeldKb) << "memory grew by " << grownKb << " KB";
    auto *terminal = qobject_cast<CTerminalWindow *>(m_main->GetToolWindow(TOOL_WINDOW_TERMINAL));
    ASSERT_NE(nullptr, terminal);
    EXPECT_TRUE(terminal->GetText().contains(QStringLiteral("flood "))) << "the target's lines are shown";
    EXPECT_EQ(resumesBefore + 1, ResumeLines()) << "BeforeTargetResume ran for the user's F5 alone";

    // The GUI thread busy for a while, taking nothing: the target waits at
    // its requests once a bounded number of answers waits for the GUI (it
    // answered some ten thousand in that time), and goes on with the GUI.
    const U32 beforeBusy = Requests();
    QThread::msleep(2000);
    const U32 afterBusy = Requests();
    EXPECT_LT(afterBusy - beforeBusy, 3000u) << "answered while the GUI took nothing";
    EXPECT_TRUE(PumpUntil([&] { return Requests() > afterBusy + 1000; }, kSessionWaitMs)) << "the target went on";

    // Ctrl+F5 halts it where it is, and says so; F5 runs it on.
    Press(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(Halted());
    const U32 halted = Requests();
    const U64 pc = Dev().GetPC();
    EXPECT_TRUE(ElfApi::GetSrcLocAtAddr(U32(pc)).Line > 0) << "halted in the program, PC 0x" << std::hex << pc;
    Press(Qt::Key_F5);
    // The target may answer many requests before the resume reaches the status bar.
    ASSERT_TRUE(PumpUntil([&] { return Requests() > halted + 100 && StatusText() == QLatin1String("CPU running..."); },
                          kSessionWaitMs))
        << Requests() - halted << " requests since the halt; the status bar says "" << StatusText().toStdString() << """;
    (void)PumpUntil([] { return false; }, 500);
    EXPECT_NE(QStringLiteral("CPU halted"), StatusText()) << "a request's late notice does not undo the resume";
    EXPECT_EQ(resumesBefore + 2, ResumeLines());

    // Semihosting switched off: the target really stops at its next request,
    // and the status bar and the console say so, and why.
    TypeConsoleCommand(QStringLiteral("Project.SetSemihosting (0)"));
    ASSERT_TRUE(Halted());
    EXPECT_TRUE(PumpUntil([] { return !ConsoleLines().filter(QStringLiteral("semihosting is switched off")).isEmpty(); },
                          kSessionWaitMs))
        << ConsoleLines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
