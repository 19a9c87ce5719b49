// The instruction trace window on the simulated Cortex-M and RV32 targets: the trace against gdb's single steps in
// QEMU, block forming, keys, mouse, wheel, tool tips and the selection carried to the other views.
#include "TraceTargetUtil.h"

#include "device/Device.h"
#include "tests/support/EventPump.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"
#include "ui/code/SourceEditor.h"
#include "ui/framework/DockWindow.h"
#include "ui/code/SourceWindow.h"
#include "ui/trace/InstTraceBuffer.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::SampleFirmware;

namespace {

// gdb's stepi from reset until the PC reaches stopAddr: the PCs before it,
// from the first one at the entry on (QEMU's RISC-V machine runs a few
// instructions of its own boot code first).
std::vector<U32> GdbStepsFromReset(const SampleFirmware &fw, U32 entry, U32 stopAddr, QString *log)
{
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
    const QString qemu = fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32);
    int port = TestSupport::FreeLoopbackPort();
    TestSupport::CQemuGdbServer server;
    if (port <= 0 || !server.StartSampleBoard(qemu, fw.arm, elf, port)) {
        *log = QStringLiteral("qemu did not start");
        return {};
    }
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("steps.gdb"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral("set $n = 0\n"
                           "while $n < 60000 && $pc != 0x%1\n"
                           "  printf \"@@ %x\\n\", $pc\n"
                           "  stepi\n"
                           "  set $n = $n + 1\n"
                           "end\n"
                           "printf \"@@ end %x\\n\", $pc\n")
                .arg(stopAddr, 0, 16)
                .toLatin1());
    f.close();
    *log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), elf, port,
                                    {QStringLiteral("source ") + script}, 400000);
    std::vector<U32> pcs;
    bool started = false;
    static const QRegularExpression re(QStringLiteral("^@@ ([0-9a-f]+)$"), QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(*log); it.hasNext();) {
        const U32 pc = it.next().captured(1).toUInt(nullptr, 16);
        started = started || pc == entry;
        if (started)
            pcs.push_back(pc);
    }
    if (!log->contains(QStringLiteral("@@ end %1").arg(stopAddr, 0, 16)))
        pcs.clear();
    return pcs;
}

bool HaveQemuFor(const SampleFirmware &fw)
{
    return QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable()
        && QFileInfo(fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32)).isExecutable();
}

class InstrTraceTarget : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const std::string why = m_t.Start(GetParam(), true);
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        m_stop = MarkedAddr(m_t.Engine(), "trace/trace.c", "done");
        ASSERT_NE(0u, m_stop);
    }
    CInstrTraceWindow *W() { return m_t.Window(); }
    U32 FuncAddr(const char *name)
    {
        bool found = false;
        const U32 a = m_t.Engine().Elf().Symbol(name, &found);
        EXPECT_TRUE(found) << name;
        return GetParam().arm ? a & ~1u : a;
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(W()->GetCanvas(), Qt::Key(key), mods); }
    void ClickAt(const QPoint &pos) { QTest::mouseClick(W()->GetCanvas(), Qt::LeftButton, Qt::NoModifier, pos); }

    CTraceTarget m_t;
    U32 m_stop = 0;
};

// From reset to the marked line the trace holds exactly the PCs gdb's stepi
// visits in QEMU, in the same order, over more than ten thousand
// instructions; the window's blocks hold the same sequence, each block a
// maximal run inside one function.
TEST_P(InstrTraceTarget, TraceEqualsGdbSingleStepsFromReset)
{
    if (!HaveQemuFor(GetParam()))
        TAVIX_SKIP_MISSING() << "qemu or gdb-multiarch is not installed";
    ASSERT_TRUE(m_t.RunToAndLoad(m_stop));
    const std::vector<U32> traced = CTraceTarget::BufferPCs();
    EXPECT_EQ(traced, m_t.WindowPCs());
    QString log;
    // A Thumb entry symbol carries bit 0; the PC does not.
    const U32 entry = m_t.Engine().Elf().Entry() & (GetParam().arm ? ~1u : ~0u);
    const std::vector<U32> ref = GdbStepsFromReset(GetParam(), entry, m_stop, &log);
    ASSERT_GE(ref.size(), 10000u) << log.right(2000).toStdString();
    ASSERT_EQ(ref.size(), traced.size());
    for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_EQ(ref[i], traced[i]) << "entry " << i << std::hex << ": gdb 0x" << ref[i] << ", trace 0x" << traced[i];

    const QList<CFuncBlock> &blocks = W()->GetBlocks();
    ASSERT_GT(blocks.size(), 100);
    I64 next = 0;
    for (int i = 0; i < blocks.size(); ++i) {
        const CFuncBlock &b = blocks[i];
        EXPECT_EQ(next, b.FirstInstIdx) << i;
        next += b.PCs.size();
        if (i > 0) {
            EXPECT_NE(blocks[i - 1].hFunc, b.hFunc) << "neighbouring blocks lie in different functions, " << i;
        }
    }
    EXPECT_EQ(QStringLiteral("main"), CInstrTraceWindow::GetFuncName(blocks.last().hFunc));
    EXPECT_EQ(U64(traced.size()), W()->GetTotalInstCount());
    EXPECT_TRUE(W()->GetStatusText().startsWith(QStringLiteral("Instruction trace: ")));
    EXPECT_TRUE(W()->GetStatusText().endsWith(QStringLiteral("k instructions")));
}

// Chunks form blocks by function: A A B A gives three blocks, a chunk that
// starts in the newest block's function extends it, PCs in no function form
// "<unknown>" blocks, and a marker (PCs the probe lost) is no row: the run
// after it starts a block of its own, trace indexes still count it, and the
// instruction count does not.
TEST_P(InstrTraceTarget, BlocksFollowTheFunctionsOfTheChunks)
{
    const U32 a = FuncAddr("Mix"), b = FuncAddr("main");
    const U32 nowhere = 0x0000FFF0u, marker = 0xFFFFFFFFu;
    W()->Reset();
    const U32 first[] = {a, a + 2, b, a};
    W()->AddSimpleInstTraceData1(4, first);
    const U32 second[] = {a + 4, nowhere, nowhere + 2, marker, nowhere + 4, b};
    W()->AddSimpleInstTraceData1(6, second);
    const QList<CFuncBlock> &blocks = W()->GetBlocks();
    struct Want {
        const char *func;
        int count;
        I32 first;
    };
    const Want want[] = {{"Mix", 2, 0}, {"main", 1, 2}, {"Mix", 2, 3}, {"<unknown>", 2, 5}, {"<unknown>", 1, 8}, {"main", 1, 9}};
    ASSERT_EQ(int(std::size(want)), blocks.size());
    for (int i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(QLatin1String(want[i].func), CInstrTraceWindow::GetFuncName(blocks[i].hFunc));
        EXPECT_EQ(want[i].count, blocks[i].PCs.size());
        EXPECT_EQ(want[i].first, blocks[i].FirstInstIdx);
        for (U32 pc : blocks[i].PCs)
            EXPECT_NE(marker, pc);
    }
    EXPECT_EQ(10u, W()->GetTotalInstCount());
    EXPECT_EQ(QStringLiteral("Instruction trace: 9 instructions"), W()->GetStatusText());
    W()->RepaintDirect();
    const QString tip = W()->GetToolTipTextAt(W()->GetItemRect(CItem{0, 0}).center());
    EXPECT_TRUE(tip.contains(QStringLiteral("Mix"))) << tip.toStdString();
}

// Keys, mouse and wheel move through the bottom-up list; the selection
// moves the source, the disassembly, the timeline and the call stack.
TEST_P(InstrTraceTarget, NavigationAndSelectionReachTheOtherViews)
{
    ASSERT_TRUE(m_t.RunToAndLoad(m_stop));
    const QList<CFuncBlock> &blocks = W()->GetBlocks();
    ASSERT_GT(blocks.size(), 3);
    QScrollBar *bar = W()->GetVerticalScrollBar();
    W()->GetCanvas()->setFocus();
    W()->RepaintDirect();
    ASSERT_GT(bar->maximum(), 0);

    // End: the oldest row at the bottom; Home: the newest at the top.
    Key(Qt::Key_End);
    EXPECT_EQ((CItem{0, 0}), W()->GetCurrentItem());
    EXPECT_EQ(0, bar->value());
    Key(Qt::Key_Home);
    const int newest = int(blocks.size()) - 1;
    EXPECT_EQ((CItem{newest, int(blocks[newest].PCs.size()) - 1}), W()->GetCurrentItem());
    EXPECT_EQ(bar->maximum(), bar->value());

    // Up moves towards newer entries, Down back; across a block boundary too.
    Key(Qt::Key_End);
    const int firstCount = int(blocks[0].PCs.size());
    for (int i = 0; i < firstCount; ++i)
        Key(Qt::Key_Up);
    EXPECT_EQ((CItem{1, 0}), W()->GetCurrentItem());
    Key(Qt::Key_Down);
    EXPECT_EQ((CItem{0, firstCount - 1}), W()->GetCurrentItem());

    // "-" collapses the block under the selection: newer blocks move down
    // by its rows; "+" restores the same offsets. Shift+Left does nothing.
    const I64 before = blocks[1].yOffset;
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(blocks[0].IsExpanded);
    Key(Qt::Key_Minus);
    EXPECT_FALSE(blocks[0].IsExpanded);
    EXPECT_EQ((CItem{0, -1}), W()->GetCurrentItem());
    EXPECT_EQ(before - firstCount * W()->GetInstRowHeight() - 2, blocks[1].yOffset);
    Key(Qt::Key_Plus);
    EXPECT_TRUE(blocks[0].IsExpanded);
    EXPECT_EQ(before, blocks[1].yOffset);

    // A click on a row of main selects it and carries its PC, trace index
    // and source line along.
    int inMain = 0;
    while (inMain < newest && CInstrTraceWindow::GetFuncName(blocks[inMain].hFunc) != QLatin1String("main"))
        ++inMain;
    ASSERT_GE(blocks[inMain].PCs.size(), 2);
    m_t.disassemblyPCs.clear();
    m_t.timelineIndexes.clear();
    const CItem row{inMain, 1};
    W()->ScrollToItem(row, 2);
    ClickAt(W()->GetItemRect(row).center());
    EXPECT_EQ(row, W()->GetCurrentItem());
    EXPECT_TRUE(W()->IsBacktraceHighlight());
    const U32 pc = blocks[inMain].PCs[1];
    EXPECT_EQ(QList<U32>{pc}, m_t.disassemblyPCs);
    EXPECT_EQ(QList<I64>{blocks[inMain].FirstInstIdx + 1}, m_t.timelineIndexes);
    CSrcLoc loc;
    ElfApi::RunLocked([&] { loc = ElfApi::GetLastSrcLocAtAddr(pc); });
    ASSERT_TRUE(loc.IsValid());
    CSourceEditor *editor = m_t.Source()->GetTextEditor();
    // On the instruction's row when its line shows instructions, else on the line itself (never the top row).
    const int instRow = editor->GetTextPosOfAddr(pc).y();
    EXPECT_EQ(instRow > 0 ? instRow : editor->GetRowOfLine(loc.Line), editor->GetCursorTextPos().y());
    EXPECT_GT(editor->GetCursorTextPos().y(), 0);

    // A click on a header's expand box toggles the block.
    W()->ScrollToItem(CItem{1, -1}, 1);
    const QRect header = W()->GetItemRect(CItem{1, -1});
    ClickAt(QPoint(header.left() + 6, header.center().y()));
    EXPECT_FALSE(blocks[1].IsExpanded);
    QTest::mouseDClick(W()->GetCanvas(), Qt::LeftButton, Qt::NoModifier, W()->GetItemRect(CItem{1, -1}).center());
    EXPECT_TRUE(blocks[1].IsExpanded);

    // The wheel turned away from the user shows newer rows.
    bar->setValue(0);
    QWheelEvent wheel(QPointF(50, 50), W()->GetCanvas()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(W()->GetCanvas(), &wheel);
    EXPECT_EQ(3 * W()->GetInstRowHeight(), bar->value());

    // The call stack follows: main lies on frame 0, not the selected frame 1.
    QSignalSpy frames(W(), &CWindow::CallSiteSelected);
    CCallStack::_GetSingleton()->SetSelectedFrame(1);
    W()->SelectInst(I64(blocks[newest].FirstInstIdx));
    ASSERT_EQ(1, frames.count());
    EXPECT_EQ(0, frames.first().at(0).toInt());

    // SelectInst by trace index; beyond the end: the newest; negative: the current PC.
    W()->SelectInst(I64(blocks[2].FirstInstIdx) + 1);
    EXPECT_EQ((CItem{2, 1}), W()->GetCurrentItem());
    W()->SelectInst(I64(1) << 40);
    EXPECT_EQ((CItem{newest, int(blocks[newest].PCs.size()) - 1}), W()->GetCurrentItem());
    m_t.disassemblyPCs.clear();
    W()->SelectInst(-1);
    EXPECT_EQ((CItem{0, 0}), W()->GetCurrentItem());
    EXPECT_EQ(QList<U32>{U32(m_t.Dev().GetPC())}, m_t.disassemblyPCs) << "synced to the current PC only";
}

// Hidden, the window still moves the other views to the PC of a trace index.
TEST_P(InstrTraceTarget, SelectionWhileHiddenReadsTheBuffer)
{
    ASSERT_TRUE(m_t.RunToAndLoad(m_stop));
    const std::vector<U32> pcs = CTraceTarget::BufferPCs();
    ASSERT_GT(pcs.size(), 10u);
    W()->GetDock()->hide();
    ASSERT_TRUE(TestSupport::PumpUntil([&] { return !W()->IsVisible(); }));
    m_t.disassemblyPCs.clear();
    QSignalSpy selected(W(), &CWindow::InstrSelected);
    W()->SelectInst(5);
    EXPECT_EQ(QList<U32>{pcs[5]}, m_t.disassemblyPCs);
    ASSERT_EQ(1, selected.count());
    EXPECT_EQ(I64(pcs[5]), selected.first().at(0).value<I64>());
    W()->GetDock()->show();
}

INSTANTIATE_TEST_SUITE_P(Cores, InstrTraceTarget, ::testing::ValuesIn(TestSupport::kTraceFirmware));

} // namespace
