// Source steps on plain -O0 code checked against gdb's step, next and finish on the same program in QEMU.
#include "tests/device/SteppingTestUtil.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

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

// The PCs gdb reports: after the run to the start address, then after each step.
std::vector<U64> GdbPCs(const std::string &elf, U32 startAddr, int port, QString *log)
{
    const QString pc = QStringLiteral("printf \"PC=%#x\\n\", $pc");
    QStringList commands = {QStringLiteral("break *0x%1").arg(startAddr, 0, 16), QStringLiteral("continue"),
                            QStringLiteral("delete"), pc};
    for (const RefStep &s : kSteps)
        commands << QString::fromLatin1(s.gdb) << pc;
    *log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), QString::fromStdString(elf), port, commands, 40000);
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

    const int port = TestSupport::FreeLoopbackPort();
    ASSERT_GT(port, 0);
    TestSupport::CQemuGdbServer qemu;
    ASSERT_TRUE(qemu.Start(QStringLiteral(QEMU_SYSTEM_ARM), QStringLiteral("netduinoplus2"), QString::fromStdString(elf),
                           port));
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
