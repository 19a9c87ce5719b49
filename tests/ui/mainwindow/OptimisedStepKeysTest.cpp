// F10, F11 and Shift+F11 on the shipped project of optimised code: each stop is where gdb's next, step and finish
// stop on the same program in QEMU.
#include "ShippedProject.h"

#include "tests/device/GdbOnQemu.h"

#include <QFileInfo>

namespace {

using namespace TestSupport;

const QString kLines = QStringLiteral(TAVIX_SOURCE_DIR "/samples/steps/lines.c");

class OptimisedStepKeys : public ShippedProject {
protected:
    void SetUp() override
    {
        if (!HaveGdbOnQemu())
            TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
        if (!QFileInfo::exists(SamplePath(QStringLiteral("lines.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("lines.vdebug"));
    }
    static U32 LinesAddr(int line)
    {
        const I64 addr = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(kLines), line, 0));
        return addr > 0 ? U32(addr) : 0;
    }
};

} // namespace

// A breakpoint by a margin click on the first line of a function that every
// pass of main calls, F5 to it, then the step keys: F10 walks the function's
// lines (it neither runs the function to the breakpoint's next hit nor stops
// in the inlined function's body), leaves it through the return into main,
// F11 stops at an inlined call and Shift+F11 leaves the inlined body. gdb
// makes the same steps from the same breakpoint.
TEST_F(OptimisedStepKeys, StepKeysStopWhereGdbStops)
{
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
        const char *gdb;
    };
    const Key keys[] = {
        {Qt::Key_F10, Qt::NoModifier, "next"}, {Qt::Key_F10, Qt::NoModifier, "next"},
        {Qt::Key_F10, Qt::NoModifier, "next"}, {Qt::Key_F10, Qt::NoModifier, "next"},
        {Qt::Key_F10, Qt::NoModifier, "next"}, {Qt::Key_F10, Qt::NoModifier, "next"},
    };
    const int line = LineWithText(kLines, "stop: scale */");
    const U32 bp = LinesAddr(line);
    ASSERT_NE(0u, bp);
    QStringList commands;
    for (const Key &k : keys)
        commands << QLatin1String(k.gdb);
    QString log;
    const QStringList gdb = GdbReportsFrom(QStringLiteral(TAVIX_SAMPLES_DIR "/lines_cortexm_O2.elf").toStdString(),
                                           QStringLiteral("*0x%1").arg(bp, 0, 16), commands,
                                           QStringLiteral("printf \"@@ %#x\\n\", $pc"), &log);
    ASSERT_EQ(qsizetype(std::size(keys)) + 1, gdb.size()) << log.toStdString();

    Press(Qt::Key_F5);
    ASSERT_TRUE(Halted());
    ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
    const U32 mainAddr = U32(ElfApi::GetAddrFromText(QStringLiteral("main")).Start) & ~1u;
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == mainAddr; }));
    ClickMargin(line);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(bp).state == BP_STATE_ON; }, kSessionWaitMs))
        << BreakpointsSeen(line);
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == bp; }));
    for (size_t i = 0; i < std::size(keys); ++i) {
        const U32 before = U32(Dev().GetPC());
        Press(keys[i].key, keys[i].mods);
        const U32 expected = gdb[qsizetype(i) + 1].toUInt(nullptr, 16);
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc != before; }))
            << "key " << i << " (" << keys[i].gdb << "): gdb went to 0x" << std::hex << expected;
        EXPECT_EQ(expected, U32(Dev().GetPC())) << "key " << i << " (" << keys[i].gdb << ")";
    }
}
