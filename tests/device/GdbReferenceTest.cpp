// Source steps on plain -O0 code checked against gdb's step, next and finish on the same program in QEMU.
#include "tests/device/SteppingTestUtil.h"
#include "tests/support/MissingTool.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

const StepFirmware &kFirmware = TestSupport::kCortexM_O0;

// The gdb command and how its result is compared. gdb's step stops after
// the callee's prologue while a step into stops on the callee's first line,
// so a step into a call is compared by function only; finish is compared
// with a step out that runs to the return address the unwinder found.
enum Compare { LINE, FUNCTION, EXACT_PC };
struct RefStep {
    const char *gdb;
    int job;
    Compare compare;
};
const RefStep kSteps[] = {
    {"next", JT_STEP_OVER, LINE},     // 60 -> 61
    {"next", JT_STEP_OVER, LINE},     // 61 -> 62
    {"step", JT_STEP_INTO, FUNCTION}, // into MoveSensor
    {"finish", JT_STEP_OUT, EXACT_PC},
    {"next", JT_STEP_OVER, LINE},     // over Distance2
    {"step", JT_STEP_INTO, LINE},     // a line without a call: step and next agree
    {"next", JT_STEP_OVER, LINE},
    {"next", JT_STEP_OVER, LINE},
    {"next", JT_STEP_OVER, LINE},     // over Average to the loop branch
    {"next", JT_STEP_OVER, LINE},     // back to the loop's first line
};

// A loopback port that was free a moment ago.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// QEMU, always killed at the end of the test.
struct Qemu {
    QProcess process;
    ~Qemu()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

// The PCs gdb reports: after the run to the start address, then after each step.
std::vector<U64> GdbPCs(const std::string &elf, U32 startAddr, int port, QString *log)
{
    QStringList args = {QStringLiteral("-batch"), QStringLiteral("-nx"), QString::fromStdString(elf)};
    const QString pc = QStringLiteral("printf \"PC=%#x\\n\", $pc");
    for (const QString &c : {QStringLiteral("set pagination off"), QStringLiteral("set confirm off"),
                             QStringLiteral("target remote 127.0.0.1:%1").arg(port),
                             QStringLiteral("break *0x%1").arg(startAddr, 0, 16), QStringLiteral("continue"),
                             QStringLiteral("delete"), pc})
        args << QStringLiteral("-ex") << c;
    for (const RefStep &s : kSteps)
        args << QStringLiteral("-ex") << QString::fromLatin1(s.gdb) << QStringLiteral("-ex") << pc;
    args << QStringLiteral("-ex") << QStringLiteral("kill");
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral(GDB_MULTIARCH), args);
    if (!gdb.waitForFinished(40000))
        gdb.kill();
    *log = QString::fromLocal8Bit(gdb.readAll());
    std::vector<U64> pcs;
    static const QRegularExpression re(QStringLiteral("^PC=0x([0-9a-f]+)$"), QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(*log); it.hasNext();)
        pcs.push_back(it.next().captured(1).toULongLong(nullptr, 16));
    return pcs;
}

TEST(GdbReference, SourceStepsReachTheLinesGdbReaches)
{
    if (!QFileInfo(QStringLiteral(QEMU_SYSTEM_ARM)).isExecutable()
        || !QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    CSteppingTarget t;
    const std::string why = t.Start(kFirmware);
    if (!why.empty())
        TAVIX_SKIP_MISSING() << why;
    ASSERT_FALSE(HasFatalFailure());
    const std::string elf = std::string(TAVIX_SAMPLES_DIR) + "/" + kFirmware.file + ".elf";
    const U32 start = t.Prog().FirstAddr("demo.c", 60);

    const int port = FreePort();
    ASSERT_GT(port, 0);
    Qemu qemu;
    qemu.process.start(QStringLiteral(QEMU_SYSTEM_ARM),
                       {QStringLiteral("-M"), QStringLiteral("netduinoplus2"), QStringLiteral("-kernel"),
                        QString::fromStdString(elf), QStringLiteral("-S"), QStringLiteral("-gdb"),
                        QStringLiteral("tcp:127.0.0.1:%1").arg(port), QStringLiteral("-nographic"),
                        QStringLiteral("-monitor"), QStringLiteral("none"), QStringLiteral("-serial"),
                        QStringLiteral("none")});
    ASSERT_TRUE(qemu.process.waitForStarted(10000));
    QString log;
    const std::vector<U64> ref = GdbPCs(elf, start, port, &log);
    ASSERT_EQ(std::size(kSteps) + 1, ref.size()) << log.toStdString();
    ASSERT_EQ(start, ref[0]) << log.toStdString();

    t.RunToLine(60);
    for (size_t i = 0; i < std::size(kSteps); i++) {
        const RefStep &s = kSteps[i];
        if (s.job == JT_STEP_OUT) {
            ASSERT_EQ(0, t.Dev().SetReturnAddress(t.LinkRegister(), t.PC()));
        }
        t.Step(s.job);
        const U64 expected = ref[i + 1];
        SCOPED_TRACE(testing::Message() << "step " << i << " (" << s.gdb << "): gdb at 0x" << std::hex << expected
                                        << ", here at 0x" << t.PC());
        switch (s.compare) {
        case LINE:
            EXPECT_EQ(t.Prog().LineAt(U32(expected), "demo.c"), t.Line());
            break;
        case FUNCTION:
            ASSERT_NE(nullptr, t.Prog().FuncAt(U32(expected)));
            EXPECT_EQ(t.Prog().FuncAt(U32(expected))->name, t.Func());
            break;
        case EXACT_PC:
            EXPECT_EQ(expected, t.PC());
            break;
        }
    }
}

} // namespace
