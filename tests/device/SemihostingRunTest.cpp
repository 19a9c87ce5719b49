// The semihosting sample run to its end on the device, compared with QEMU's semihosting on the same Cortex-M program.
#include "device/SemiHost.h"

#include "platform/vexlo/Vexlo.h"
#include "tests/device/SteppingTestUtil.h"
#include "tests/support/MissingTool.h"
#include "tests/support/PtyProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <unistd.h>
#include <mutex>

namespace {

// Check sets of the sample (its g_checks bits).
constexpr U32 CHECK_POLICY = 1, CHECK_INPUT = 2, CHECK_APPEND = 4;
const char kExited[] = "Target application exited normally.\n";

QString Normalized(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The sample on the device with the core plugin, semihosting on and its
// root in a folder of the test. What the handler prints is collected in
// order; console reads are answered from a list of typed lines.
class SemihostingRunTest : public ::testing::TestWithParam<TestSupport::SampleFirmware> {
protected:
    void SetUp() override
    {
        const std::string why = m_target.Start(GetParam());
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        ASSERT_TRUE(m_tmp.isValid());
        m_root = m_tmp.path() + QStringLiteral("/root");
        ASSERT_TRUE(QDir().mkpath(m_root));
        CSemiHost &sh = Sh();
        sh.SetRootPath(m_root);
        sh.SetEnabled(true);
        // Direct: the device thread emits, and a console read is answered at once.
        auto add = [this](const QString &t) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_output += t;
        };
        QObject::connect(&sh, &CSemiHost::PrintDebug, &sh, add, Qt::DirectConnection);
        QObject::connect(&sh, &CSemiHost::PrintError, &sh, [add](const QString &t) { add(QStringLiteral("[E] ") + t); },
                         Qt::DirectConnection);
        QObject::connect(&sh, &CSemiHost::InputRequestStarted, &sh, [this](U32) {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_typed.empty()) {
                (void)m_target.Dev().ScheduleSetSHInputText(m_typed.front().constData());
                m_typed.pop_front();
            }
        }, Qt::DirectConnection);
    }
    void TearDown() override
    {
        if (!m_target.Elf().Segments().empty())
            QObject::disconnect(&Sh(), nullptr, &Sh(), nullptr);
    }

    CSemiHost &Sh() { return m_target.Dev().SemiHost(); }
    QString Output()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_output;
    }
    bool IsTrap(U32 pc)
    {
        U32 insn = 0;
        EXPECT_EQ(0, VEXLOARM_ReadMem(pc, 4, &insn));
        return GetParam().arm ? U16(insn) == 0xBEAB : insn == 0x00100073;
    }
    U32 TrapLength() const { return GetParam().arm ? 2 : 4; }

    // Runs to main, selects the checks and runs the program to its exit.
    void RunToExit(U32 checks)
    {
        m_target.RunTo(m_target.Elf().Symbol("main") & ~1u);
        bool found = false;
        const U32 checksAddr = m_target.Elf().Symbol("g_checks", &found);
        ASSERT_TRUE(found);
        ASSERT_EQ(0, VEXLOARM_WriteU32(checksAddr, checks));
        ASSERT_EQ(0, m_target.Dev().ScheduleContinue(GO_USER));
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return Output().contains(QLatin1String(kExited)); }, 30000))
            << Output().toStdString();
        // After its exit the program idles in a loop.
        ASSERT_EQ(0, m_target.Dev().ScheduleHalt());
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_target.Dev().IsHalted(); }));
    }

    CSteppingTarget m_target;
    QTemporaryDir m_tmp;
    QString m_root;
    std::mutex m_lock;          // the output and the typed lines: filled and used by the device thread
    QString m_output;
    std::deque<QByteArray> m_typed;
};

// The lines every host prints the same way, as QEMU prints them.
const char kSharedOutput[] =
    "Semihosting sample\n"
    "open tt = 1\n"
    "istty tt = 1\n"
    "via tt\n"
    "write tt = 0\n"
    "open w = 1\n"
    "istty file = 0\n"
    "write = 0\n"
    "flen = 12\n"
    "close = 0\n"
    "open r = 1\n"
    "read 5 left = 0\n"
    "text: hello|\n"
    "seek 6 = 0\n"
    "read 20 left = 14\n"
    "text: world\n|\n"
    "read at end left = 8\n"
    "text: |\n"
    "open missing = -1\n"
    "errno missing = 2\n"
    "write r+ = 0\n"
    "write wb = 0\n"
    "close bad handle = -1\n"
    "errno bad handle = 9\n"
    "clock ok = 1\n"
    "time ok = 1\n";

TEST_P(SemihostingRunTest, SharedChecksGiveTheExpectedResults)
{
    RunToExit(0);
    QString expected = QString::fromLatin1(kSharedOutput) + QStringLiteral("done\n") + QLatin1String(kExited);
    expected.replace(QStringLiteral("close bad handle"),
                     QStringLiteral("[E] Command SYS_CLOSE failed. Invalid file handle.close bad handle"));
    EXPECT_EQ(expected, Normalized(Output()));
    EXPECT_EQ("HELLO world\n", FileBytes(m_root + QStringLiteral("/sh_out.txt")));
    EXPECT_EQ(QByteArray("\x01\x02\x00\xff", 4), FileBytes(m_root + QStringLiteral("/sh_new.bin")));
}

TEST_P(SemihostingRunTest, InputAppendAndPolicy)
{
    const QString outside = m_tmp.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::link(outside, m_root + QStringLiteral("/link_out")));
    ASSERT_EQ(0, ::symlink("sub", QFile::encodeName(m_root + QStringLiteral("/link_in")).constData()));
    m_typed = {"x", "hello\n"};
    RunToExit(CHECK_POLICY | CHECK_INPUT | CHECK_APPEND);
    const QString out = Normalized(Output());
    const QStringList expected = {
        // A character, then a line shorter than the 16 bytes asked for.
        "readc = 120\n", "read tt left = 10\ntext: hello\n|\n",
        // "a" and "a+" write at the end; "a+" reads where it seeks.
        "write a = 0\n", "write a+ = 0\n", "seek a+ = 0\n", "read a+ left = 0\ntext: first|\n",
        "write a+ after seek = 0\n", "flen a+ = 24\n",
        // Names that leave the root folder are refused, with the reason.
        "open absolute = -1\n", "open parent = -1\n", "open parent inside = -1\n", "open backslash parent = -1\n",
        "open link out = -1\n", "open link in = 1\n",
        "[E] Command SYS_OPEN failed: absolute paths are not allowed: \"/tmp/sh_escape.txt\"\n",
        "[E] Command SYS_OPEN failed: the path leads out of the semihosting root folder: \"link_out/sh_escape.txt\"\n",
        // Operations that touch the host are declined.
        "remove = -1\n", "rename = -1\n", "tmpnam = -1\n", "system = -1\n",
        "heapinfo = 0\nheap words = 0\n", "cmdline = 0\ncmdline length ok = 1\n", "iserror = 0\n",
        "elapsed = -1\n", "tickfreq = -1\n",
    };
    for (const QString &e : expected)
        EXPECT_TRUE(out.contains(e)) << e.toStdString() << "\nin:\n" << out.toStdString();
    EXPECT_EQ("first\nline2\nline3\nline4\n", FileBytes(m_root + QStringLiteral("/sh_append.txt")));
    EXPECT_EQ("inside\n", FileBytes(m_root + QStringLiteral("/sub/sh_in.txt")));
    EXPECT_EQ("HELLO world\n", FileBytes(m_root + QStringLiteral("/sh_out.txt")));   // not removed or renamed
    EXPECT_TRUE(QDir(outside).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/sh_escape.txt")));
    EXPECT_FALSE(QFile::exists(m_tmp.path() + QStringLiteral("/sh_escape.txt")));
    EXPECT_FALSE(QFile::exists(m_root + QStringLiteral("/sh_system.txt")));
    EXPECT_FALSE(QFile::exists(m_root + QStringLiteral("/x.txt")));
}

TEST_P(SemihostingRunTest, SwitchedOffTheTargetHaltsAndSaysSo)
{
    Sh().SetEnabled(false);
    m_target.RunTo(m_target.Elf().Symbol("main") & ~1u);
    m_target.Rec().Clear();
    ASSERT_EQ(0, m_target.Dev().ScheduleContinue(GO_USER));
    ASSERT_TRUE(DeviceTest::WaitForLine(m_target.Rec(), "OnDeviceHaltDone"));
    const U32 pc = U32(m_target.PC());
    EXPECT_TRUE(IsTrap(pc));
    EXPECT_EQ(QStringLiteral("[E] Target halted on semihosting request SysWriteC (opcode 3) at 0x%1: semihosting is "
                             "switched off.\n")
                  .arg(pc, 8, 16, QLatin1Char('0')),
              Output());
    // Switched on again, the program goes on past the request it made meanwhile.
    Sh().SetEnabled(true);
    ASSERT_EQ(0, m_target.Dev().ScheduleContinue(GO_USER));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return Output().contains(QLatin1String(kExited)); }, 30000));
    EXPECT_TRUE(Normalized(Output()).contains(QStringLiteral("off.\nemihosting sample\nopen tt = 1\n")));
    ASSERT_EQ(0, m_target.Dev().ScheduleHalt());
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_target.Dev().IsHalted(); }));
}

TEST_P(SemihostingRunTest, StepsServeARequestOnce)
{
    m_target.RunTo(m_target.Elf().Symbol("main") & ~1u);
    // A source step over a line whose call makes a request: served while the
    // step runs to the return address, once, and the step ends in main.
    for (int i = 0; i < 5 && Output().isEmpty(); i++)
        m_target.Step(JT_STEP_OVER);
    EXPECT_EQ("S", Output());
    EXPECT_EQ("main", m_target.Func());
    // Instruction steps up to the next request: served when a step lands on it.
    int steps = 0;
    while (!IsTrap(U32(m_target.PC())) && steps++ < 300)
        m_target.Step(JT_STEP_INST);
    const U32 trap = U32(m_target.PC());
    ASSERT_TRUE(IsTrap(trap));
    EXPECT_EQ("Semihosting sample\n", Normalized(Output()));
    // The next step moves past it without serving it again.
    EXPECT_EQ(trap + TrapLength(), m_target.Step(JT_STEP_INST));
    EXPECT_EQ("Semihosting sample\n", Normalized(Output()));
}

INSTANTIATE_TEST_SUITE_P(Cores, SemihostingRunTest,
                         ::testing::Values(TestSupport::kSemihostCortexM, TestSupport::kSemihostRv32),
                         [](const ::testing::TestParamInfo<TestSupport::SampleFirmware> &p) {
                             return std::string(p.param.arm ? "CortexM" : "Rv32");
                         });

// The same Cortex-M program under QEMU's semihosting (host files relative to
// its working folder, its console on a terminal): every line and every file
// the program writes equal ours. Console input and the "a" modes are left out:
// QEMU 7.2 does not wait for console input unless a user types on a real
// terminal, and opens the "a" modes without appending (which the handler
// here does as the ARM definition says).
TEST(SemihostingQemuTest, CortexMProgramMatchesQemu)
{
#if defined(QEMU_SYSTEM_ARM)
    const QString qemu = QStringLiteral(QEMU_SYSTEM_ARM);
#else
    const QString qemu;
#endif
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/semihost_cortexm_O0.elf");
    if (qemu.isEmpty() || !QFileInfo(qemu).isExecutable())
        TAVIX_SKIP_MISSING() << "qemu-system-arm is not installed";
    if (!QFile::exists(elf))
        TAVIX_SKIP_MISSING() << "the semihosting sample is not built";
    QTemporaryDir qemuDir;
    ASSERT_TRUE(qemuDir.isValid());
    TestSupport::CPtyProcess q;
    ASSERT_TRUE(q.Start(qemu,
                        {QStringLiteral("-M"), QStringLiteral("netduinoplus2"), QStringLiteral("-kernel"), elf,
                         QStringLiteral("-nographic"), QStringLiteral("-monitor"), QStringLiteral("none"),
                         QStringLiteral("-serial"), QStringLiteral("none"), QStringLiteral("-chardev"),
                         QStringLiteral("stdio,id=sh0"), QStringLiteral("-semihosting-config"),
                         QStringLiteral("enable=on,target=native,chardev=sh0")},
                        qemuDir.path()));
    ASSERT_TRUE(q.WaitFor("done", 30000)) << q.Output().toStdString();
    EXPECT_TRUE(q.WaitForExit(10000)) << "QEMU did not end at the program's exit";
    const QString qemuOut = Normalized(QString::fromLatin1(q.Output()));

    CSteppingTarget target;
    const std::string why = target.Start(TestSupport::kSemihostCortexM);
    ASSERT_TRUE(why.empty()) << why;
    QTemporaryDir ourDir;
    ASSERT_TRUE(ourDir.isValid());
    CSemiHost &sh = target.Dev().SemiHost();
    sh.SetRootPath(ourDir.path());
    sh.SetEnabled(true);
    std::mutex lock;
    QString out;
    QObject::connect(&sh, &CSemiHost::PrintDebug, &sh, [&](const QString &t) {
        std::lock_guard<std::mutex> l(lock);
        out += t;
    }, Qt::DirectConnection);
    auto ours = [&] {
        std::lock_guard<std::mutex> l(lock);
        return out;
    };
    ASSERT_EQ(0, target.Dev().ScheduleContinue(GO_USER));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return ours().contains(QLatin1String(kExited)); }, 30000));
    ASSERT_EQ(0, target.Dev().ScheduleHalt());
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return target.Dev().IsHalted(); }));
    QObject::disconnect(&sh, nullptr, &sh, nullptr);

    // QEMU ends at the exit request; the debugger tells the user.
    EXPECT_EQ(qemuOut + QLatin1String(kExited), Normalized(ours()));
    EXPECT_EQ(QString::fromLatin1(kSharedOutput) + QStringLiteral("done\n"), qemuOut);
    for (const char *file : {"sh_out.txt", "sh_new.bin"}) {
        SCOPED_TRACE(file);
        const QString name = QString::fromLatin1(file);
        EXPECT_EQ(FileBytes(qemuDir.filePath(name)), FileBytes(ourDir.filePath(name)));
    }
    EXPECT_EQ(QDir(qemuDir.path()).entryList(QDir::Files), QDir(ourDir.path()).entryList(QDir::Files));
}

} // namespace
