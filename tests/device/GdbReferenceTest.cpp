// Source steps on plain -O0 code checked against gdb's step, next and finish on the same program in QEMU.
#include "tests/device/GdbOnQemu.h"
#include "tests/device/SteppingTestUtil.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"

#include "platform/vexlo/VexloRegs.h"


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

TEST(GdbReference, SourceStepsReachTheLinesGdbReaches)
{
    if (!HaveGdbOnQemu())
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    CSteppingTarget t;
    const std::string why = t.Start(kFirmware);
    if (!why.empty())
        TAVIX_SKIP_MISSING() << why;
    const std::string elf = std::string(TAVIX_SAMPLES_DIR) + "/" + kFirmware.file + ".elf";
    const U32 start = t.Prog().FirstAddr("demo.c", 60);

    QStringList commands;
    for (const RefStep &s : kSteps)
        commands << QString::fromLatin1(s.gdb);
    QString log;
    const QStringList lines = GdbReports(elf, start, commands, QStringLiteral("printf \"@@ %#x\\n\", $pc"), &log);
    ASSERT_EQ(std::size(kSteps) + 1, size_t(lines.size())) << log.toStdString();
    std::vector<U64> ref;
    for (const QString &l : lines)
        ref.push_back(l.toULongLong(nullptr, 16));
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

// Instruction steps through Thumb IT blocks (conditions that pass and fail,
// flags set inside a block, a branch ending one), on into the caller and a
// loop with IT blocks: each step runs exactly one instruction, so PC,
// r0-r3 and xPSR (flags and IT state) agree with gdb's stepi on QEMU.
TEST(GdbReference, InstructionStepsThroughItBlocksMatchGdb)
{
    if (!HaveGdbOnQemu())
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    const StepFirmware fw{"steps_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true};
    CSteppingTarget t;
    const std::string why = t.Start(fw);
    if (!why.empty())
        TAVIX_SKIP_MISSING() << why;
    bool found = false;
    const U32 start = t.Elf().Symbol("ItSteps", &found) & ~1u;
    ASSERT_TRUE(found);
    const std::string elf = std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf";

    constexpr int kSteps = 60;
    QString log;
    const QStringList ref = GdbReports(elf, start, QStringList(kSteps, QStringLiteral("stepi")),
                                       QStringLiteral("printf \"@@ %x %x %x %x %x %x\\n\", $pc, $r0, $r1, $r2, $r3, $xpsr"),
                                       &log);
    ASSERT_EQ(kSteps + 1, ref.size()) << log.toStdString();

    auto state = [&t] {
        QStringList v = {QString::number(t.PC(), 16)};
        for (U32 r : {U32(VEXLO_ARM_R0), U32(VEXLO_ARM_R0 + 1), U32(VEXLO_ARM_R0 + 2), U32(VEXLO_ARM_R0 + 3),
                      U32(VEXLO_ARM_XPSR)})
            v << QString::number(t.ReadReg(r), 16);
        return v.join(' ');
    };
    t.RunTo(start);
    ASSERT_EQ(ref[0], state()) << "pc r0 r1 r2 r3 xpsr at the start";
    for (int i = 0; i < kSteps; i++) {
        t.Step(JT_STEP_INST);
        ASSERT_EQ(ref[i + 1], state()) << "pc r0 r1 r2 r3 xpsr after stepi " << i + 1;
    }
}

} // namespace

// The port chosen for QEMU is taken before QEMU binds it (here by a listener
// of the test's own): QEMU exits, and its server must not be taken to be the
// other listener, which gdb would then talk to in vain. Another port is used.
TEST(GdbReference, QemusGdbServerMovesToAnotherPortWhenItsPortIsTaken)
{
    if (!HaveGdbOnQemu())
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    int port = TestSupport::FreeLoopbackPort();
    ASSERT_GT(port, 0);
    const int taken = port;
    // Not inherited by QEMU: it would then hold the listener itself.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(taken));
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a));
    ASSERT_EQ(0, listen(fd, 1));

    TestSupport::CQemuGdbServer qemu;
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(kFirmware.file));
    ASSERT_TRUE(qemu.Start(QStringLiteral(QEMU_SYSTEM_ARM), QStringLiteral("netduinoplus2"), elf, port));
    EXPECT_NE(taken, port);
    const QString log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), elf, port,
                                                 {QStringLiteral("printf \"@@ %#x\\n\", $pc")}, 60000);
    close(fd);
    EXPECT_TRUE(log.contains(QStringLiteral("@@ 0x"))) << log.toStdString();
}
