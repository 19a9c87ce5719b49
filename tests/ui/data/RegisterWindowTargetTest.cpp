// The register window on the simulated Cortex-M and RV32 targets with the whole engine: reads, formats, frames, modes and edits.
#include "RegisterTestUtil.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "foundation/Format.h"
#include "foundation/Highlight.h"
#include "platform/vexlo/VexloRegs.h"
#include "script/Project.h"
#include "script/VApi.h"
#include "tests/app/EngineTarget.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/support/SampleFirmware.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace RegisterTest;
using TestSupport::SampleFirmware;

namespace {

// A peripheral in RAM that no firmware touches while the target stays halted.
const char kRamPeripheral[] = R"(<device><name>RAMDEV</name><peripherals>
 <peripheral><name>RAMPER</name><baseAddress>0x20010000</baseAddress><registers>
  <register><name>STATUS</name><addressOffset>0</addressOffset><modifiedWriteValues>oneToClear</modifiedWriteValues>
   <fields><field><name>FLAGS</name><bitRange>[3:2]</bitRange></field></fields></register>
  <register><name>MIXED</name><addressOffset>4</addressOffset><fields>
   <field><name>MODE</name><bitRange>[7:4]</bitRange></field>
   <field><name>DONE</name><bitRange>[0:0]</bitRange><modifiedWriteValues>oneToClear</modifiedWriteValues></field>
  </fields></register>
  <register><name>WIDE</name><addressOffset>8</addressOffset><size>64</size></register>
  <register><name>SIDE</name><addressOffset>0x10</addressOffset><readAction>clear</readAction></register>
 </registers></peripheral></peripherals></device>)";

// Counts what reaches the window: register-list answers, single register
// answers and memory answers by address.
class CCountingRegisterWindow : public CRegisterWindow {
public:
    using CRegisterWindow::CRegisterWindow;
    int regsAnswers = 0;
    int regAnswers = 0;
    QList<U32> memAddrs;
    void OnDeviceReadRegsDone(U32 Cnt, const U32 *idx, const U64 *vals, const U8 *st) override
    {
        // Counted first and then passed on unchanged, so the window behaves as it would without
        // the counters.
        ++regsAnswers;
        CRegisterWindow::OnDeviceReadRegsDone(Cnt, idx, vals, st);
    }
    void OnDeviceReadRegDone(U32 idx, U64 value) override
    {
        ++regAnswers;
        CRegisterWindow::OnDeviceReadRegDone(idx, value);
    }
    void OnDeviceReadMemDone(U32 addr, U32 n, const U8 *data, const U8 *status) override
    {
        memAddrs << addr;
        CRegisterWindow::OnDeviceReadMemDone(addr, n, data, status);
    }
};

// Each test gets a started engine, the register window docked in a shown main window, and handlers
// for the write commands. Values arrive asynchronously and only for rows that are painted, so
// tests call Settle, or pump events for a condition, after anything that opens rows or makes their
// values stale.
class RegisterWindowTarget : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const std::string error = m_target.Start(GetParam());
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(m_dir.isValid());
        m_host = std::make_unique<QMainWindow>();
        m_host->setGeometry(40, 40, 700, 900);
        auto *dock = new CDockWindow(m_host.get());
        dock->setObjectName(QStringLiteral("Registers"));
        m_host->addDockWidget(Qt::LeftDockWidgetArea, dock);
        m_window = new CCountingRegisterWindow(dock);
        dock->setWidget(m_window);
        m_host->show();
        // Rows are read when they are painted, so nothing would arrive in a window that is not on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
        // The window's edits go out as commands; these handlers carry them to the device and need
        // the window to turn register names into indexes.
        m_commands = std::make_unique<CWriteCommands>(&m_target.Dev(), m_window);
        // The files the core support plugin names, and a peripheral in RAM.
        const U32 coreId = GetParam().coreId;
        // Asked from the window for the core of this firmware, so the same tests run on both cores
        // without naming a file.
        m_cpuFile = m_window->GetCpuSVDFileForCore(int(coreId));
        m_periphFile = m_window->GetPeriphSVDFileForCore(int(coreId));
        CProject *project = CProject::GetInstance();
        project->ClearSvdFiles();
        for (const QString &file : {m_cpuFile, m_periphFile, WriteFile(m_dir, QStringLiteral("ram.svd"), kRamPeripheral)})
            project->AddSvdFile(file);
        Settle();
    }
    void TearDown() override
    {
        // The project's files and the selected frame live in singletons and would carry over into
        // the next test. The command handlers go before the host because they hold a plain pointer
        // to the window it owns.
        CProject::GetInstance()->ClearSvdFiles();
        m_commands.reset();
        m_host.reset();
        CCallStack::_GetSingleton()->SetSelectedFrame(0);
    }
    CRegistersDataModel *Model() { return m_window->GetRegModel(); }
    CRegister *Reg(const QString &name) { return Model()->GetCPReg(name); }
    CRegisterItem *Top(const QString &name)
    {
        for (CRegisterItem *item : Model()->GetTree().TopItems)
            if (item->Name == name)
                return item;
        // Not each target has the same top rows; System, for one, is looked up only where a test
        // expects it.
        return nullptr;
    }
    // Column 1 is the value column, so this is the text the user sees, with the current format
    // applied.
    QString Text(const CRegisterItem *item) { return Model()->data(Model()->IndexOf(item, 1)).toString(); }
    U64 DeviceReg(U32 probe)
    {
        U64 value = 0;
        // Read through the data provider and not through the window's model, which gives tests an
        // independent value to compare the window with. A failed read is recorded and the test
        // goes on.
        EXPECT_EQ(0, CDeviceDataProvider::_GetSingleton()->ReadRegSync(&m_target.Rec(), probe, &value)) << probe;
        return value;
    }
    // Target memory as the data provider reads it for anyone.
    U32 DeviceMem(U32 addr)
    {
        ELF_SYM_LOC loc {};
        loc.kind = SYM_LOC_MEM;
        loc.address = addr;
        U8 bytes[4] = {};
        EXPECT_EQ(0, CDeviceDataProvider::_GetSingleton()->ReadLocSync(loc, 4, bytes));
        // Put together from the lowest byte up: the bytes 0x52, 0, 0, 0 give 0x52.
        return U32(bytes[0]) | U32(bytes[1]) << 8 | U32(bytes[2]) << 16 | U32(bytes[3]) << 24;
    }
    // Lets the window paint and read the rows that are due.
    void Settle()
    {
        // The condition is false throughout, so each of the five rounds repaints and then pumps up
        // to the limit. One round may only send the requests; later ones take the answers and
        // paint them.
        for (int i = 0; i < 5; ++i) {
            m_window->GetView()->viewport()->repaint();
            DeviceTest::PumpUntil([] { return false; }, 30);
        }
    }
    void Expand(const CRegisterItem *item)
    {
        // ExpandItem takes an index of the view, so the item's source index is mapped first.
        // Settling afterwards lets the newly visible children be read before the test looks at
        // them.
        m_window->ExpandItem(m_window->MapFromSource(Model()->IndexOf(item)));
        Settle();
    }
    // Steps one instruction and waits for the step and the reads after it.
    void Step()
    {
        // Cleared before the step is queued, or the line of an earlier step would end the wait at
        // once.
        m_target.Rec().Clear();
        // Taken before the step for the same reason: the wait below looks for a count above this
        // one, which shows that the call stack was unwound again at the new position.
        const U64 unwinds = m_target.Unwinds();
        ASSERT_EQ(0, m_target.Dev().ScheduleStepInst());
        ASSERT_TRUE(DeviceTest::WaitForLine(m_target.Rec(), "OnDeviceStepped"));
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_target.Unwinds() > unwinds; }));
        Settle();
    }
    bool IsArm() const { return GetParam().arm; }

    // Declared before the host and the commands, so it is destroyed after them; both work on its
    // device.
    CEngineTarget m_target;
    QTemporaryDir m_dir;
    std::unique_ptr<QMainWindow> m_host;
    // Owned by the dock and deleted with m_host, so the pointer is dead once TearDown has reset
    // the host.
    CCountingRegisterWindow *m_window = nullptr;
    std::unique_ptr<CWriteCommands> m_commands;
    QString m_cpuFile, m_periphFile;
};

} // namespace

// Goes from the file list to the tree built from it and then to the traffic it causes. The
// counters of CCountingRegisterWindow show how many requests a step costs, which comparing values
// alone would not reveal.
TEST_P(RegisterWindowTarget, LoadsThePluginsFilesAndReadsEachGroupAtOnce)
{
    EXPECT_TRUE(m_cpuFile.startsWith(QStringLiteral("$(InstallDir)/Config/CPU/"))) << m_cpuFile.toStdString();
    EXPECT_TRUE(m_periphFile.startsWith(QStringLiteral("$(InstallDir)/Config/Peripherals/"))) << m_periphFile.toStdString();
    EXPECT_TRUE(m_window->HasCpuSvdFile());
    EXPECT_TRUE(m_window->HasPeripheralSvdFile());
    // A project without files gets the core's CPU file.
    const QStringList listed = CProject::GetInstance()->GetSvdFiles();
    CProject::GetInstance()->ClearSvdFiles();
    QStringList first;
    // The result tells whether the list filled in differs from the project's. An empty project
    // differs, and the proposal holds the CPU file alone.
    EXPECT_TRUE(m_window->UpdateSVDFiles(first));
    EXPECT_EQ(QStringList {m_cpuFile}, first);
    for (const QString &file : listed)
        CProject::GetInstance()->AddSvdFile(file);
    // The device files first, then the core's CPU file: a project that lists
    // them so has nothing to change.
    QStringList updated;
    // The fixture listed the CPU file first, so the same three files come back in another order
    // and the call reports a change.
    EXPECT_TRUE(m_window->UpdateSVDFiles(updated));
    ASSERT_EQ(3, updated.size());
    EXPECT_EQ(m_cpuFile, updated.last());
    CProject::GetInstance()->ClearSvdFiles();
    for (const QString &file : updated)
        CProject::GetInstance()->AddSvdFile(file);
    QStringList again;
    // Now the project holds the proposed order. A true here would mean that the proposal does not
    // settle and the list would be changed on each call.
    EXPECT_FALSE(m_window->UpdateSVDFiles(again));
    EXPECT_EQ(updated.size(), again.size());
    Settle();
    ASSERT_FALSE(m_window->IsEmpty());
    CRegisterItem *cpu = Top(QStringLiteral("CPU"));
    ASSERT_TRUE(cpu);
    EXPECT_TRUE(m_window->IsItemExpanded(m_window->MapFromSource(Model()->IndexOf(cpu)))) << "the first row is open";
    const QStringList words = Highlight::GetRegisterNames();
    EXPECT_TRUE(words.contains(IsArm() ? QStringLiteral("SP") : QStringLiteral("sp"))) << "names for the disassembly";
    // Logical register numbers (the DWARF ones) and the names behind them.
    const QStringList core = m_window->GetCoreRegNames();
    // The stack pointer serves as the sample: register 13 on the Arm, register 2 on RISC-V, where
    // x2 and sp name the same register.
    EXPECT_EQ(IsArm() ? QStringLiteral("R13") : QStringLiteral("sp"), core.value(IsArm() ? 13 : 2));
    EXPECT_EQ(IsArm() ? 13 : 2, m_window->MapToLogicRegIdx(IsArm() ? QStringLiteral("sp") : QStringLiteral("x2")))
        << "an alias finds the register's logical number";
    // Unknown names give -1 and not 0, which is a valid register number.
    EXPECT_EQ(-1, m_window->MapToLogicRegIdx(QStringLiteral("nothing")));

    // Every register of the group shows what the target holds.
    for (const CRegisterItem *child : cpu->Children) {
        const CRegister *reg = AsRegister(child);
        bool valid = false;
        const U64 value = Model()->GetItemValue(reg, &valid);
        // Validity is checked before the value, since a register not read yet has no value worth
        // comparing.
        ASSERT_TRUE(valid) << reg->Name.toStdString();
        EXPECT_EQ(DeviceReg(reg->Index), value) << reg->Name.toStdString();
    }
    // After a step the open group is read with one request, and nothing else.
    m_window->regsAnswers = m_window->regAnswers = 0;
    Step();
    // CPU is the one register group open here, so one list answer covers it; reading register by
    // register would show up in regAnswers instead.
    EXPECT_EQ(1, m_window->regsAnswers);
    EXPECT_EQ(0, m_window->regAnswers);
    const U32 pcProbe = U32(m_target.Dev().GetPCProbeIndex());
    bool valid = false;
    // Shows that the single answer brought the new program counter and the row does not keep the
    // value from before the step.
    EXPECT_EQ(m_target.Dev().GetPC(), Model()->GetRegValue(pcProbe, &valid));
    // A second open group is one more request.
    CRegisterItem *second = Model()->GetTree().TopItems.size() > 2 ? Top(QStringLiteral("System")) : nullptr;
    // A target without a System group, or with no more than two top rows, ends its check with the
    // single group.
    if (second) {
        Expand(second);
        m_window->regsAnswers = 0;
        Step();
        // CPU and System are both open now, one request each. The counter was set back after
        // Expand, so the read caused by opening the group is not counted.
        EXPECT_EQ(2, m_window->regsAnswers);
    }
}

// Script calls name registers as the window's descriptions do, and fall back
// to the core's own names for what the descriptions lack.
TEST_P(RegisterWindowTarget, ScriptCallsFindRegistersByTheDescriptionsNames)
{
    Settle();
    CRegisterItem *cpu = Top(QStringLiteral("CPU"));
    ASSERT_TRUE(cpu);
    int named = 0;
    for (const CRegisterItem *child : cpu->Children) {
        const CRegister *reg = AsRegister(child);
        // The window's own lookup gives the expected index; the script call has to agree with it.
        // Registers without a probe index are passed over.
        const int index = m_window->GetVexloRegIdx(reg->Name);
        if (index < 0)
            continue;
        EXPECT_EQ(index, VAPI::GetProbeRegIndex(reg->Name)) << reg->Name.toStdString();
        // The lower-case name must find the same register, so script calls need not match the case
        // used in the description.
        EXPECT_EQ(index, VAPI::GetProbeRegIndex(reg->Name.toLower())) << reg->Name.toStdString();
        ++named;
    }
    // Without a minimum, the loop could pass by skipping each register for want of an index.
    EXPECT_GT(named, 10);
    const QString pc = IsArm() ? QStringLiteral("PC") : QStringLiteral("pc");
    EXPECT_EQ(m_target.Dev().GetPCProbeIndex(), VAPI::GetProbeRegIndex(pc));
    EXPECT_EQ(-1, VAPI::GetProbeRegIndex(QStringLiteral("nothing")));
}

// The expected texts are built from the value the device holds, with the formatters of Util, so
// the test follows the program counter wherever the target stands.
TEST_P(RegisterWindowTarget, ShowsValuesInEachFormatWithFlagLetters)
{
    CRegister *pc = Reg(IsArm() ? QStringLiteral("R15") : QStringLiteral("pc"));
    ASSERT_TRUE(pc);
    const U64 value = DeviceReg(pc->Index);
    struct Case {
        int format;
        QString text;
    } const cases[] = {
        {DISPLAY_FORMAT_HEX, Util::FormatHex(value, 8, true, true)},
        {DISPLAY_FORMAT_DEC, Util::FormatDec(U32(value), true)},
        {DISPLAY_FORMAT_BINARY, Util::FormatBinary(value, 32, true, 0)},
    };
    for (const Case &c : cases) {
        m_window->SetDisplayFormat(c.format);
        // Read straight after the format is set, without pumping events: a new format changes the
        // text of a value already held and needs no new read.
        EXPECT_EQ(c.text, Text(pc)) << c.format;
    }
    // The format belongs to the window, so it is set back to automatic before the flag letters and
    // value names are checked.
    m_window->SetDisplayFormat(DISPLAY_FORMAT_AUTO);
    if (!IsArm())
        return;
    // The letters of xPSR's flags, as the target's bits have them.
    Expand(Top(QStringLiteral("System")));
    CRegister *xpsr = Reg(QStringLiteral("xPSR"));
    ASSERT_TRUE(xpsr);
    const U64 bits = DeviceReg(VEXLO_ARM_XPSR);
    QString letters;
    // A set bit gives the capital letter and a clear one the small letter: with bits 30, 29 and 24
    // set the text is nZCvqT.
    for (const auto &[letter, bit] : {std::pair {'N', 31}, {'Z', 30}, {'C', 29}, {'V', 28}, {'Q', 27}, {'T', 24}})
        letters += (bits >> bit) & 1 ? QChar(QLatin1Char(letter)) : QChar(QLatin1Char(letter)).toLower();
    EXPECT_TRUE(Text(xpsr).endsWith(QStringLiteral(" (") + letters + QLatin1Char(')'))) << Text(xpsr).toStdString();
    // A field shown by the name of its value, and in binary.
    Expand(xpsr);
    const CRegisterField *isr = AsField(CRegisterTree::FindChild(xpsr, REG_ITEM_FIELD, QStringLiteral("ISR")));
    ASSERT_TRUE(isr);
    // Outside an exception handler the exception number in xPSR is 0, and the field shows the name
    // given to that value instead of the number.
    EXPECT_EQ(QStringLiteral("Thread"), Text(isr));
}

// Stops in Square, selects its caller and then returns to the innermost frame, checking title and
// program counter at each stop. The way back matters as much: values of the caller must not stay
// in the rows.
TEST_P(RegisterWindowTarget, TitleAndValuesFollowTheSelectedFrame)
{
    // Bit 0 of an Arm function symbol marks Thumb code and is not part of the address: 0x101
    // becomes 0x100. On RV32 the bit is clear already.
    const U32 square = m_target.Elf().Symbol("Square") & ~1u;
    m_target.RunTo(square);
    Settle();
    EXPECT_EQ(QStringLiteral("Registers"), m_window->windowTitle());
    CCallStack *stack = CCallStack::_GetSingleton();
    ASSERT_GE(stack->FrameCount(), 3);
    // Kept as a copy, so the expected program counter does not depend on what the stack does when
    // frames are evaluated again.
    const CCallFrame caller = stack->Frame(1);
    stack->SetSelectedFrame(1);
    // EvalFrame reports failure with a negative number; other results are folded to 0 here and
    // count as success.
    ASSERT_EQ(0, stack->EvalFrame(1) < 0 ? -1 : 0);
    // The window learns of the new frame through events, so the title is waited for and not read
    // at once.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_window->windowTitle() != QStringLiteral("Registers"); }));
    EXPECT_EQ(QStringLiteral("Registers @ Distance2"), m_window->windowTitle());
    Settle();
    // The program counter of the selected frame: its return address into the caller.
    CRegister *pc = Reg(IsArm() ? QStringLiteral("R15") : QStringLiteral("pc"));
    bool valid = false;
    EXPECT_EQ(caller.PC(), Model()->GetItemValue(pc, &valid));
    EXPECT_TRUE(valid);
    EXPECT_FALSE(m_window->IsCurrentFrameSelected());
    // Answers for the current context are not taken while another frame is selected.
    stack->SetSelectedFrame(0);
    (void)stack->EvalFrame(0);
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_window->windowTitle() == QStringLiteral("Registers"); }));
    Settle();
    // The same row shows the device's own program counter again, not the return address it showed
    // for frame 1.
    EXPECT_EQ(m_target.Dev().GetPC(), Model()->GetItemValue(pc, &valid));
}

// Changes the stack pointer in use by writing CONTROL, whose bit 1 selects the process stack in
// Thread mode: 2 sets the bit and 0 clears it. The window has to follow in both directions.
TEST_P(RegisterWindowTarget, ShowsTheCpuModeAndRemapsWhenItChanges)
{
    CRegisterItem *cpu = Top(QStringLiteral("CPU"));
    ASSERT_TRUE(cpu);
    EXPECT_EQ(IsArm() ? QStringLiteral("Thread") : QStringLiteral("Machine"), Text(cpu));
    if (!IsArm())
        return;
    CRegister *sp = Reg(QStringLiteral("R13"));
    EXPECT_EQ(U32(VEXLO_ARM_SP), sp->Index);
    Expand(Top(QStringLiteral("System")));
    CRegister *control = Reg(QStringLiteral("CONTROL"));
    ASSERT_TRUE(control);
    // The thread switches to the process stack: R13 is the PSP from now on.
    ASSERT_EQ(int(REG_WRITE_SENT), Model()->WriteItemValue(control, 2));
    // The tree keeps the same register object and changes its Index, so the pointer taken before
    // the write can be polled.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return sp->Index == U32(VEXLO_ARM_PSP); }));
    EXPECT_EQ(QStringLiteral("Thread, PSP"), Text(cpu));
    // Lookup by the alias must follow the remapping too, or a write to SP would go to the stack
    // pointer not in use.
    EXPECT_EQ(U32(VEXLO_ARM_PSP), U32(Model()->GetVexloRegIdx(QStringLiteral("SP"))));
    Settle();
    bool valid = false;
    EXPECT_EQ(DeviceReg(VEXLO_ARM_PSP), Model()->GetItemValue(sp, &valid));
    ASSERT_EQ(int(REG_WRITE_SENT), Model()->WriteItemValue(control, 0));
    // Back on the main stack, which shows that the mapping follows the mode and is not switched
    // once for good.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return sp->Index == U32(VEXLO_ARM_SP); }));
    EXPECT_EQ(QStringLiteral("Thread"), Text(cpu));
}

// Edits a core register, a field, a field beside a write-1-to-clear one and a 64-bit register. For
// each it waits until the target or the window holds the expected value, and at the end compares
// the commands that were run.
TEST_P(RegisterWindowTarget, EditsAreWrittenAndReadBack)
{
    // A core register, edited in its cell.
    CRegister *r0 = Reg(IsArm() ? QStringLiteral("R0") : QStringLiteral("a0"));
    ASSERT_TRUE(r0);
    // The blank between the digit groups is accepted: the text is taken as 0x12345678.
    Model()->setData(Model()->IndexOf(r0, 1), QStringLiteral("0x1234 5678"), Qt::EditRole);
    ASSERT_TRUE(DeviceTest::PumpUntil([&] {
        bool valid = false;
        // Settling inside the wait repaints the row in each round, so it is read again after the
        // write has gone through.
        Settle();
        return Model()->GetItemValue(r0, &valid) == 0x12345678 && valid;
    })) << Text(r0).toStdString();
    EXPECT_EQ(0x12345678u, DeviceReg(r0->Index));

    // Memory-mapped registers: their rows shown, their values merged as their rules say.
    CRegisterGroup *root = Model()->GetTree().GetPeripheralsRoot();
    ASSERT_TRUE(root);
    // The root has to be open before the peripheral's own row, and with it the registers below,
    // can come into view and be read.
    Expand(root);
    CPeripheral *ram = Model()->GetTree().FindPeripheral(QStringLiteral("RAMPER"));
    ASSERT_TRUE(ram);
    // Memory is filled before RAMPER is opened, so the first read already finds these values and
    // not whatever the RAM held.
    m_target.WriteU32(0x20010000, 0x0F);
    m_target.WriteU32(0x20010004, 0x03);
    m_target.WriteU32(0x20010010, 0x55);
    // From here on the list holds the reads caused by opening the peripheral, which is what the
    // check on SIDE's address needs.
    m_window->memAddrs.clear();
    Expand(ram);
    CRegister *status = AsRegister(CRegisterTree::FindChild(ram, REG_ITEM_REGISTER, QStringLiteral("STATUS")));
    CRegister *mixed = AsRegister(CRegisterTree::FindChild(ram, REG_ITEM_REGISTER, QStringLiteral("MIXED")));
    CRegister *wide = AsRegister(CRegisterTree::FindChild(ram, REG_ITEM_REGISTER, QStringLiteral("WIDE")));
    CRegister *side = AsRegister(CRegisterTree::FindChild(ram, REG_ITEM_REGISTER, QStringLiteral("SIDE")));
    ASSERT_TRUE(status && mixed && wide && side);
    bool valid = false;
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return Model()->GetItemValue(status, &valid) == 0x0F && valid; }));
    EXPECT_EQ(QStringLiteral("--------"), Text(side)) << "a register with a read side effect";
    EXPECT_FALSE(m_window->memAddrs.contains(0x20010010u)) << "and it is never read";

    // Write 1 to clear: writing 1 to FLAGS of 0x0F puts 0x08 on the bus, which
    // leaves 0x07 in such hardware (the simulated RAM keeps the bus value).
    CRegisterField *flags = AsField(status->Children[0]);
    // FLAGS covers bits 3:2 and reads 3. To bring it to 1 its upper bit has to be cleared, so just
    // bit 3 is written as 1, which is 0x08; bit 2 is written as 0 and stays set.
    ASSERT_EQ(int(REG_WRITE_SENT), Model()->WriteItemValue(flags, 1));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return DeviceMem(0x20010000) == 0x08; }));
    // A plain field beside a write-1-to-clear one: that one is written 0.
    CRegisterField *mode = AsField(CRegisterTree::FindChild(mixed, REG_ITEM_FIELD, QStringLiteral("MODE")));
    // The new field value is merged into the register value the window holds, so that value has to
    // be read before the write.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { Settle(); return Model()->GetItemValue(mixed, &valid) == 0x03 && valid; }));
    ASSERT_EQ(int(REG_WRITE_SENT), Model()->WriteItemValue(mode, 5));
    // MODE covers bits 7:4, so 5 turns 0x03 into 0x53. DONE in bit 0 is then written as 0, since
    // writing back the 1 that was read would clear it; that leaves 0x52.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return DeviceMem(0x20010004) == 0x52; })) << "DONE kept, bit 1 kept";
    // A 64-bit register is written whole, and read back.
    ASSERT_EQ(int(REG_WRITE_SENT), Model()->WriteItemValue(wide, 0x1122334455667788ull));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] {
        Settle();
        return Model()->GetItemValue(wide, &valid) == 0x1122334455667788ull && valid;
    }));
    // The low word lies at the lower address, so 0x11223344 follows four bytes further on.
    EXPECT_EQ(0x55667788u, DeviceMem(0x20010008));
    // Four edits give four commands, in order, and reading back adds none. The memory commands
    // carry the merged register value, 0x52 for instance, and not the field value 5 that was
    // entered.
    EXPECT_EQ(QStringList({QStringLiteral("Target.SetReg ") + r0->Name + QStringLiteral(" 0x12345678"),
                           QStringLiteral("Target.WriteU32 0x20010000 0x8"), QStringLiteral("Target.WriteU32 0x20010004 0x52"),
                           QStringLiteral("Target.WriteU64 0x20010008 0x1122334455667788")}),
              m_commands->lines);
}

// The firmware's file name becomes part of the test name, so a failure tells which target it came
// from.
INSTANTIATE_TEST_SUITE_P(Targets, RegisterWindowTarget, ::testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0),
                         [](const ::testing::TestParamInfo<SampleFirmware> &info) { return std::string(info.param.file); });
