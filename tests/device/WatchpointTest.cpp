// Tests of the device's data breakpoints: the list, the probe's data events behind it, halts on both cores, and gdb's watch on QEMU.
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "platform/vexlo/Vexlo.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/device/GdbOnQemu.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Firmware = TestSupport::SampleFirmware;
using TestSupport::kDemoFirmware;

WP Watch(U32 addr, int access, int size = AW_AUTO, int state = BP_STATE_ON)
{
    WP wp;
    wp.Addr = addr;
    wp.AccessType = access;
    wp.AccessSize = size;
    wp.State = state;
    wp.IsValid = 1;
    return wp;
}

std::vector<WP> List(CDevice &dev)
{
    std::vector<WP> out(DEVICE_NUM_WPS);
    out.resize(size_t(dev.GetWatchpoints(out.data())));
    return out;
}

std::vector<VEXLOARM_WP_INFO> ProbeEvents()
{
    std::vector<VEXLOARM_WP_INFO> events;
    const int n = VEXLOARM_GetWPInfoEx(-1, nullptr);
    for (int i = 0; i < n; i++) {
        VEXLOARM_WP_INFO info{};
        info.SizeOfStruct = sizeof info;
        EXPECT_EQ(0, VEXLOARM_GetWPInfoEx(i, &info));
        events.push_back(info);
    }
    return events;
}

// The list without a connection: records are only listed, each keeps its
// slot, and the list holds 256.
class WatchpointList : public CDeviceFixture {
protected:
    QString Run(int type, const QString &prefix)
    {
        EXPECT_GT(m_dev->WaitForJob(type, true, -1), 1);
        EXPECT_TRUE(DeviceTest::WaitForLine(m_rec, prefix));
        const QString line = m_rec.Matching(prefix).value(0);
        m_rec.Clear();
        return line;
    }
};

TEST_F(WatchpointList, SlotsStayInPlace)
{
    const WP a = Watch(0x20000000, AT_WRITE_ONLY), b = Watch(0x20000010, AT_READ_ONLY), c = Watch(0x20000020, AT_READ_WRITE);
    const WP abc[] = {a, b, c};
    ASSERT_EQ(0, m_dev->ScheduleSetWatchpoints(3, abc));
    EXPECT_EQ("OnDeviceSetWPsDone count=3", Run(JT_SET_WPS, "OnDeviceSetWPsDone"));

    // The same data breakpoint again fills its own slot with the new state.
    WP disabledA = a;
    disabledA.State = BP_STATE_DISABLED;
    ASSERT_EQ(0, m_dev->ScheduleSetWatchpoints(1, &disabledA));
    Run(JT_SET_WPS, "OnDeviceSetWPsDone");
    std::vector<WP> l = List(*m_dev);
    ASSERT_EQ(3u, l.size());
    EXPECT_EQ(BP_STATE_DISABLED, l[0].State);
    EXPECT_EQ(1, l[0].IsValid);

    // A removed one leaves its slot free; the next new one takes it.
    ASSERT_EQ(0, m_dev->ScheduleClearWatchpoints(1, &b));
    EXPECT_EQ("OnDeviceClearWPsDone count=1", Run(JT_CLEAR_WPS, "OnDeviceClearWPsDone"));
    const WP d = Watch(0x20000030, AT_WRITE_ONLY, AW_WORD);
    ASSERT_EQ(0, m_dev->ScheduleSetWatchpoints(1, &d));
    Run(JT_SET_WPS, "OnDeviceSetWPsDone");
    l = List(*m_dev);
    ASSERT_EQ(3u, l.size());
    EXPECT_TRUE(l[0].SameBreakpoint(a));
    EXPECT_TRUE(l[1].SameBreakpoint(d)) << "the freed slot";
    EXPECT_TRUE(l[2].SameBreakpoint(c));

    // A record that differs only in its mask is another data breakpoint;
    // state OFF removes.
    WP masked = a;
    masked.AddrMask = 3;
    WP off = c;
    off.State = BP_STATE_OFF;
    const WP both[] = {masked, off};
    ASSERT_EQ(0, m_dev->ScheduleSetWatchpoints(2, both));
    EXPECT_EQ("OnDeviceSetWPsDone count=2", Run(JT_SET_WPS, "OnDeviceSetWPsDone"));
    l = List(*m_dev);
    ASSERT_EQ(3u, l.size());
    EXPECT_TRUE(l[2].SameBreakpoint(masked));

    ASSERT_EQ(0, m_dev->ScheduleClearAllWatchpoints());
    EXPECT_EQ("OnDeviceClearAllWPsDone", Run(JT_CLEAR_ALL_WPS, "OnDeviceClearAllWPsDone"));
    EXPECT_TRUE(List(*m_dev).empty());
}

TEST_F(WatchpointList, HoldsAtMost256)
{
    std::vector<WP> many;
    for (U32 i = 0; i < DEVICE_NUM_WPS; i++)
        many.push_back(Watch(0x20000000 + 4 * i, AT_WRITE_ONLY));
    ASSERT_EQ(0, m_dev->ScheduleSetWatchpoints(U32(many.size()), many.data()));
    EXPECT_EQ("OnDeviceSetWPsDone count=256", Run(JT_SET_WPS, "OnDeviceSetWPsDone"));
    const WP extra = Watch(0x20001000, AT_WRITE_ONLY);
    ASSERT_EQ(0, m_dev->ScheduleSetWatchpoints(1, &extra));
    EXPECT_EQ("OnDeviceSetWPsDone count=1", Run(JT_SET_WPS, "OnDeviceSetWPsDone"));
    std::vector<WP> l = List(*m_dev);
    ASSERT_EQ(256u, l.size()) << "refused: the list is full";
    EXPECT_TRUE(l.back().SameBreakpoint(many.back()));
    WP again = many[7];
    again.State = BP_STATE_DISABLED;
    ASSERT_EQ(0, m_dev->ScheduleSetWatchpoints(1, &again)) << "one already listed still fits";
    Run(JT_SET_WPS, "OnDeviceSetWPsDone");
    EXPECT_EQ(BP_STATE_DISABLED, List(*m_dev)[7].State);
    EXPECT_EQ(-1, m_dev->ScheduleSetWatchpoints(257, many.data()));
    EXPECT_EQ(-1, m_dev->ScheduleSetWatchpoints(0, many.data()));
    EXPECT_EQ(-1, m_dev->ScheduleClearWatchpoints(1, nullptr));
}

// On the demo firmware of both cores: the target halts on the matching
// access with the accessing instruction's PC, and the probe lists what the
// device set.
class WatchpointTarget : public ::testing::TestWithParam<Firmware> {
protected:
    void SetUp() override
    {
        DeviceTest::DrainEvents();
        const Firmware &fw = GetParam();
        ASSERT_EQ(0, m_elf.Load(std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf")) << m_elf.Error();
        m_dev = CDevice::Create();
        DeviceTest::ConnectAndLoad(*m_dev, m_rec, m_elf, fw.device);
        m_counter = Sym("g_counter");
        // Past the start-up code, which writes every variable.
        const U32 main = fw.arm ? Sym("main") & ~1u : Sym("main");
        ASSERT_EQ(0, m_dev->ScheduleRunTo(main));
        ASSERT_TRUE(Wait("OnDeviceHaltDone"));
        m_rec.Clear();
    }
    void TearDown() override
    {
        m_dev.reset();
        DeviceTest::DrainEvents();
    }
    U32 Sym(const char *name)
    {
        bool found = false;
        const U32 v = m_elf.Symbol(name, &found);
        EXPECT_TRUE(found) << name;
        return v;
    }
    bool Wait(const QString &prefix) { return DeviceTest::WaitForLine(m_rec, prefix); }
    U32 Word(U32 addr)
    {
        U32 v = 0;
        EXPECT_EQ(0, VEXLOARM_ReadMem(addr, 4, &v));
        return v;
    }
    void Set(const WP &wp)
    {
        ASSERT_EQ(0, m_dev->ScheduleSetWatchpoints(1, &wp));
        ASSERT_TRUE(Wait("OnDeviceSetWPsDone"));
        EXPECT_EQ("OnDeviceSetWPsDone count=1", m_rec.Matching("OnDeviceSetWPs").value(0)) << "the job's records";
        m_rec.Clear();
    }
    // Resumes, sees the main loop pass many times without a halt, halts.
    void RunsOnWithoutHalting()
    {
        m_rec.Clear();
        ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
        ASSERT_TRUE(Wait("OnDeviceResumeDone"));
        const U32 before = Word(m_counter);
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return Word(m_counter) > before + 100; })) << "runs on";
        ASSERT_EQ(0, m_dev->ScheduleHalt());
        ASSERT_TRUE(Wait("OnDeviceHaltDone"));
        m_rec.Clear();
    }
    // Resumes and waits for the halt: its PC.
    U32 ContinueToHalt()
    {
        m_rec.Clear();
        EXPECT_EQ(0, m_dev->ScheduleContinue(GO_USER));
        EXPECT_TRUE(Wait("OnDeviceHaltDone"));
        const QString halt = m_rec.Matching("OnDeviceHaltDone").value(0);
        EXPECT_TRUE(halt.endsWith("reason=0")) << halt.toStdString() << ": no user breakpoint";
        return U32(m_dev->GetPC());
    }

    TestElf m_elf;
    CRecordingListener m_rec;
    std::unique_ptr<CDevice> m_dev;
    U32 m_counter = 0;
};

TEST_P(WatchpointTarget, WriteHaltsOnTheStoringInstructionEveryPass)
{
    Set(Watch(m_counter, AT_WRITE_ONLY));
    const std::vector<VEXLOARM_WP_INFO> events = ProbeEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(m_counter, events[0].Addr);
    EXPECT_EQ(1u, events[0].Access);
    EXPECT_EQ(0x16u, events[0].AccessMask);
    const std::vector<WP> l = List(*m_dev);
    ASSERT_EQ(1u, l.size());
    EXPECT_EQ(BP_STATE_ON, l[0].State);
    EXPECT_EQ(0, l[0].ErrorCode);

    const U32 pc = ContinueToHalt();
    const U32 first = Word(m_counter);
    for (U32 pass = 1; pass <= 3; pass++) {
        EXPECT_EQ(pc, ContinueToHalt()) << "the same store, one pass later";
        EXPECT_EQ(first + pass, Word(m_counter)) << "the store has reached memory";
    }
    // Setting it again changes nothing on the probe: its event is found by the record.
    Set(Watch(m_counter, AT_WRITE_ONLY));
    EXPECT_EQ(1, VEXLOARM_GetWPInfoEx(-1, nullptr));
    EXPECT_EQ(events[0].Handle, ProbeEvents().at(0).Handle) << "the handle persists";
}

TEST_P(WatchpointTarget, ReadWithValueMatchHaltsOnTheLoadOfThatValue)
{
    WP wp = Watch(m_counter, AT_READ_ONLY, AW_WORD);
    wp.MatchValue = Word(m_counter) + 3;
    wp.ValueMask = 0;
    Set(wp);
    EXPECT_EQ(4u, ProbeEvents().at(0).Access) << "read of a word";
    EXPECT_EQ(0x10u, ProbeEvents().at(0).AccessMask);
    const U32 pc = ContinueToHalt();
    EXPECT_EQ(wp.MatchValue, Word(m_counter)) << "the load has not run yet; memory holds the matched value";
    // A single step runs the load: it does not halt again on its own access.
    ASSERT_EQ(0, m_dev->ScheduleStepInst());
    ASSERT_TRUE(Wait("OnDeviceStepped"));
    EXPECT_NE(pc, U32(m_dev->GetPC()));
}

// The access size is compared: the firmware stores g_counter as a word.
TEST_P(WatchpointTarget, AccessSizeMustMatch)
{
    for (int size : {AW_BYTE, AW_HALF_WORD}) {
        SCOPED_TRACE(size);
        Set(Watch(m_counter, AT_WRITE_ONLY, size));
        RunsOnWithoutHalting();     // no halt on word stores
        ASSERT_EQ(0, m_dev->ScheduleClearAllWatchpoints());
        ASSERT_TRUE(Wait("OnDeviceClearAllWPsDone"));
        m_rec.Clear();
    }
    Set(Watch(m_counter, AT_WRITE_ONLY, AW_WORD));
    const U32 pc = ContinueToHalt();
    EXPECT_EQ(pc, ContinueToHalt());
}

// A mask watches a block: the 16 aligned bytes inside g_samples hold four
// of its eight elements, which the demo writes one per pass in turn.
TEST_P(WatchpointTarget, AddressMaskWatchesABlock)
{
    const U32 samples = Sym("g_samples");
    const U32 block = (samples + 15) & ~15u;
    ASSERT_LE(block + 16, samples + 32);
    WP wp = Watch(block + 4, AT_WRITE_ONLY);   // any address of the block
    wp.AddrMask = 15;
    Set(wp);
    const U32 pc = ContinueToHalt();
    U32 last = Word(m_counter);
    std::vector<U32> passes;
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(pc, ContinueToHalt()) << "the store into the array";
        const U32 now = Word(m_counter);
        passes.push_back(now - last);
        last = now;
    }
    // Three halts one pass apart, then four passes writing outside the block.
    for (size_t i = 0; i + 4 <= passes.size(); i++)
        EXPECT_EQ(8u, passes[i] + passes[i + 1] + passes[i + 2] + passes[i + 3]) << i;
    for (U32 p : passes)
        EXPECT_TRUE(p == 1 || p == 5) << p;
}

// Disabling takes the event off the probe and keeps the entry; a refused
// event is kept disabled with the probe's code; clearing empties both.
TEST_P(WatchpointTarget, DisableRefuseAndClear)
{
    WP wp = Watch(m_counter, AT_WRITE_ONLY);
    Set(wp);
    wp.State = BP_STATE_DISABLED;
    Set(wp);
    EXPECT_EQ(0, VEXLOARM_GetWPInfoEx(-1, nullptr));
    ASSERT_EQ(1u, List(*m_dev).size());
    EXPECT_EQ(BP_STATE_DISABLED, List(*m_dev)[0].State);
    RunsOnWithoutHalting();

    // Two value matches: the device has one data comparator.
    WP v1 = Watch(m_counter, AT_WRITE_ONLY), v2 = Watch(m_counter + 4, AT_WRITE_ONLY);
    v1.ValueMask = v2.ValueMask = 0;
    const WP two[] = {v1, v2};
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleSetWatchpoints(2, two));
    ASSERT_TRUE(Wait("OnDeviceSetWPsDone"));
    EXPECT_EQ("OnDeviceSetWPsDone count=2", m_rec.Matching("OnDeviceSetWPsDone").value(0));
    std::vector<WP> l = List(*m_dev);
    ASSERT_EQ(3u, l.size());
    EXPECT_EQ(BP_STATE_ON, l[1].State);
    EXPECT_EQ(BP_STATE_DISABLED, l[2].State);
    EXPECT_EQ(VEXLO_EVENT_ERR_NO_MORE_DATA_COMP, l[2].ErrorCode);
    EXPECT_EQ(1, VEXLOARM_GetWPInfoEx(-1, nullptr));

    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleClearAllWatchpoints());
    ASSERT_TRUE(Wait("OnDeviceClearAllWPsDone"));
    EXPECT_TRUE(List(*m_dev).empty());
    EXPECT_EQ(0, VEXLOARM_GetWPInfoEx(-1, nullptr));

    // Listed while connected, gone from the probe at disconnect, kept in the list.
    Set(Watch(m_counter, AT_READ_WRITE, AW_WORD));
    EXPECT_EQ(0x11u, ProbeEvents().at(0).AccessMask);
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleDisconnect());
    ASSERT_TRUE(Wait("OnDeviceDisconnectDone"));
    EXPECT_EQ(1u, List(*m_dev).size());
}

INSTANTIATE_TEST_SUITE_P(Demo, WatchpointTarget, ::testing::ValuesIn(kDemoFirmware),
                         [](const auto &info) { return std::string(info.param.file); });

// The halts against gdb's watch, rwatch and conditional watch on the same
// Cortex-M program in QEMU: QEMU stops behind the accessing instruction,
// the probe on it, so gdb's PC is the instruction after ours, and the
// values agree.
class WatchpointGdb : public ::testing::TestWithParam<Firmware> {};

TEST_P(WatchpointGdb, HaltsWhereGdbsWatchpointsStop)
{
    if (!HaveGdbOnQemu())
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    const Firmware &fw = GetParam();
    const std::string elfPath = std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf";
    TestElf elf;
    ASSERT_EQ(0, elf.Load(elfPath)) << elf.Error();
    const U32 main = elf.Symbol("main") & ~1u, counter = elf.Symbol("g_counter");

    struct Case {
        const char *gdb;
        WP wp;
        int halts;
    };
    WP match = Watch(counter, AT_WRITE_ONLY);
    match.MatchValue = 5;
    match.ValueMask = 0;
    const Case kCases[] = {
        {"watch g_counter", Watch(counter, AT_WRITE_ONLY), 3},
        {"rwatch g_counter", Watch(counter, AT_READ_ONLY), 3},
        {"watch g_counter if g_counter == 5", match, 1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.gdb);
        QStringList commands{QString::fromLatin1(c.gdb)};
        for (int i = 0; i < c.halts; i++)
            commands << QStringLiteral("continue");
        QString log;
        const QStringList ref =
            GdbReports(elfPath, main, commands, QStringLiteral("printf \"@@ %x %u\\n\", $pc, g_counter"), &log);
        ASSERT_EQ(c.halts + 2, ref.size()) << log.toStdString();

        DeviceTest::DrainEvents();
        CRecordingListener rec;
        auto dev = CDevice::Create();
        DeviceTest::ConnectAndLoad(*dev, rec, elf, fw.device);
        ASSERT_EQ(0, dev->ScheduleRunTo(main));
        ASSERT_TRUE(DeviceTest::WaitForLine(rec, "OnDeviceHaltDone"));
        ASSERT_EQ(0, dev->ScheduleSetWatchpoints(1, &c.wp));
        for (int i = 0; i < c.halts; i++) {
            rec.Clear();
            ASSERT_EQ(0, dev->ScheduleContinue(GO_USER));
            ASSERT_TRUE(DeviceTest::WaitForLine(rec, "OnDeviceHaltDone"));
            const U32 pc = U32(dev->GetPC());
            U16 parcel = 0;
            U32 value = 0;
            ASSERT_EQ(0, VEXLOARM_ReadMem(pc, 2, &parcel));
            ASSERT_EQ(0, VEXLOARM_ReadMem(counter, 4, &value));
            const U32 next = pc + ((parcel >> 11) >= 0x1D ? 4 : 2);
            const QStringList gdb = ref[i + 2].split(' ');
            SCOPED_TRACE(testing::Message() << "halt " << i << ": gdb " << ref[i + 2].toStdString() << ", here "
                                            << std::hex << pc);
            EXPECT_EQ(gdb.value(0).toUInt(nullptr, 16), next);
            EXPECT_EQ(gdb.value(1).toUInt(), value);
            EXPECT_TRUE(rec.Matching("OnDeviceHaltDone").value(0).endsWith("reason=0"));
        }
        dev.reset();
        DeviceTest::DrainEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(CortexM, WatchpointGdb, ::testing::Values(TestSupport::kCortexM_O0, TestSupport::kCortexM_O2),
                         [](const auto &info) { return std::string(info.param.file); });

} // namespace
