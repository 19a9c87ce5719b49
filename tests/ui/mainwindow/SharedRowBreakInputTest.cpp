// A margin click on a line of optimised code whose statement row shares its address with the next line's: the
// breakpoint lies where gdb's "break file:line" puts it, and F5 stops where gdb stops on the same program in QEMU.
#include "ShippedProject.h"

#include "tests/device/GdbOnQemu.h"

#include <QFileInfo>

#include <vector>

namespace {

using namespace TestSupport;

const QString kRows = QStringLiteral(TAVIX_SOURCE_DIR "/samples/rows/rows.c");

class SharedRowBreakInput : public ShippedProject {
protected:
    void SetUp() override
    {
        if (!HaveGdbOnQemu())
            TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
        if (!QFileInfo::exists(SamplePath(QStringLiteral("rows.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("rows.vdebug"));
    }
    // The addresses of the breakpoints that are on.
    std::vector<U32> BreakpointsOn()
    {
        std::vector<BP> list(DEVICE_NUM_BPS);
        const int n = Dev().GetBreakpoints(list.data());
        std::vector<U32> on;
        for (int i = 0; i < n; ++i)
            if (list[size_t(i)].state == BP_STATE_ON)
                on.push_back(list[size_t(i)].address);
        return on;
    }
};

} // namespace

TEST_F(SharedRowBreakInput, MarginClickBreaksWhereGdbBreaks)
{
    const int line = LineWithText(kRows, "stop: block end */");
    ASSERT_GT(line, 0);
    QString log;
    U32 gdbAddr = 0;
    const QStringList gdb = GdbReportsFrom(QStringLiteral(TAVIX_SAMPLES_DIR "/rows_cortexm_O2.elf").toStdString(),
                                           QStringLiteral("rows.c:%1").arg(line), {},
                                           QStringLiteral("printf \"@@ %#x\\n\", $pc"), &log, &gdbAddr);
    ASSERT_EQ(1, gdb.size()) << log.toStdString();
    ASSERT_NE(0u, gdbAddr) << log.toStdString();
    StartAtMain();
    ASSERT_FALSE(HasFatalFailure());
    // The program the click is about: another line's statement row at the same address.
    QList<int> linesThere;
    for (const CSrcLoc &l : ElfApi::GetSrcLocsAtAddr(gdbAddr))
        linesThere << l.Line;
    ASSERT_TRUE(linesThere.contains(line) && linesThere.size() > 1)
        << "0x" << std::hex << gdbAddr << " has the rows of lines " << testing::PrintToString(linesThere);

    ClickMargin(line);
    ASSERT_TRUE(PumpUntil([&] { return !BreakpointsOn().empty(); }, kSessionWaitMs)) << "no breakpoint on line " << line;
    EXPECT_EQ(std::vector<U32> {gdbAddr}, BreakpointsOn());
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return Dev().GetBPInfo(pc).state == BP_STATE_ON; }));
    EXPECT_EQ(gdb[0].toUInt(nullptr, 16), U32(Dev().GetPC()));
}
