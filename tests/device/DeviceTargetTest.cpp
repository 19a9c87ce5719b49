// Integration tests of the device engine against the simulated target running the demo firmware.
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloRegs.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/SampleFirmware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Firmware = TestSupport::SampleFirmware;
using TestSupport::kDemoFirmware;

// Pads to at least eight lower-case hex digits, so 0x8000100 becomes "0x08000100"; wider values
// keep all their digits. The expected notice lines are built with it and compared as text, so a
// change of width or case here breaks those comparisons.
QString Hex(U64 v)
{
    return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
}

// A device connected to the simulated target with the firmware downloaded
// and the target reset, halted at its entry, with halt events enabled.
class DeviceTarget : public ::testing::TestWithParam<Firmware> {
protected:
    // A fatal failure in here, also one inside ConnectAndLoad, makes gtest skip the test body but
    // still run TearDown, which therefore has to cope with m_dev being null.
    void SetUp() override
    {
        // Notices left in the queue by an earlier test would otherwise be recorded as this test's
        // own and upset the exact list comparisons.
        DeviceTest::DrainEvents();
        const Firmware &fw = GetParam();
        ASSERT_EQ(0, m_elf.Load(std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf")) << m_elf.Error();
        m_main = Sym("main");
        m_dev = CDevice::Create();
        DeviceTest::ConnectAndLoad(*m_dev, m_rec, m_elf, fw.device);
    }
    void TearDown() override
    {
        // The device goes first, so that nothing it posts while closing comes after the drain
        // below. The injected fault belongs to the probe library, not to the device, and would
        // carry over into the next test if it were not cleared.
        m_dev.reset();
        VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0);
        DeviceTest::DrainEvents();
    }

    // On Arm, bit 0 of a function symbol marks Thumb code and is no part of the address:
    // 0x08000101 becomes 0x08000100, the form in which the PC and breakpoints are compared. An
    // even data address such as that of g_counter passes through unchanged.
    U32 Sym(const char *name) { return DeviceTest::CodeAddr(m_elf, name, GetParam().arm); }
    U32 Entry() const { return GetParam().arm ? m_elf.Entry() & ~1u : m_elf.Entry(); }
    U32 PCIdx() const { return GetParam().arm ? U32(VEXLO_ARM_PC) : U32(VEXLO_RV_PC); }

    // A line that is already recorded satisfies the wait too. To wait for a second notice with the
    // same prefix, clear m_rec before scheduling the job that causes it.
    bool Wait(const QString &prefix, int ms = 10000) { return DeviceTest::WaitForLine(m_rec, prefix, ms); }

    TestElf m_elf;
    U32 m_main = 0;
    // Declared before m_dev and so destroyed after it: the listener outlives the device even if
    // TearDown did not reset it.
    CRecordingListener m_rec;
    std::unique_ptr<CDevice> m_dev;
};

TEST_P(DeviceTarget, ResetStopsAtTheEntryWithAHaltNotice)
{
    // ConnectAndLoad ends by clearing the record, so the whole list can be compared, order
    // included. The wait is for the last expected line; stopping at the reset notice could compare
    // a list that still lacks the halt.
    ASSERT_EQ(0, m_dev->ScheduleReset(RM_RESET_HALT));
    ASSERT_TRUE(Wait("OnDeviceHaltDone"));
    EXPECT_EQ((QStringList{"OnDeviceCPUModeChanged mode=0",
                           "OnDeviceResetDone pc=" + Hex(Entry()) + " mode=0",
                           CRecordingListener::HaltDoneLine(Entry(), HALT_REASON_NONE)}),
              m_rec.lines);
    EXPECT_TRUE(m_dev->IsHalted());
    EXPECT_TRUE(m_dev->IsResetSequenceComplete());
}

TEST_P(DeviceTarget, BreakpointAtMainIsHitAfterContinueAndOneInstructionSteps)
{
    ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(m_main, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
    ASSERT_TRUE(Wait("OnDeviceHaltDone"));
    // OnDeviceAboutToResume stands ahead of the breakpoint's notices although the continue was
    // scheduled after the set. The other lines follow the order of the jobs.
    EXPECT_EQ((QStringList{"OnDeviceAboutToResume", "OnDeviceSetBPDone addr=" + Hex(m_main), "OnDeviceBPStateChanged",
                           "OnDeviceResumeDone mode=0", CRecordingListener::HaltDoneLine(m_main, HALT_REASON_BREAKPOINT)}),
              m_rec.lines);
    EXPECT_EQ(1u, m_dev->GetBPInfo(m_main).hitCount);
    EXPECT_EQ(m_main, m_dev->GetPC());

    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleStepInst());
    ASSERT_TRUE(Wait("OnDeviceStepped"));
    // Where one step lands depends on the firmware's code, so the address is taken from the
    // device. The test asks only that it moved and that both step notices name the same address.
    const U64 pc = m_dev->GetPC();
    EXPECT_NE(m_main, pc);
    EXPECT_EQ((QStringList{"OnDeviceAboutToStep", "OnDeviceStepInstDone pc=" + Hex(pc), "OnDeviceStepped pc=" + Hex(pc)}),
              m_rec.lines);
}

// A reset restarts the hit counts with it, in the reset job itself: a run
// queued right behind the reset counts its hits from 0, with no later job
// zeroing them mid-run.
TEST_P(DeviceTarget, ResetZeroesHitCountsInItsOwnJob)
{
    ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(m_main, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
    ASSERT_TRUE(Wait("OnDeviceHaltDone"));
    // Proves that there is a hit to forget; without it a count of 0 after the reset would say
    // nothing.
    ASSERT_EQ(1u, m_dev->GetBPInfo(m_main).hitCount);

    ASSERT_EQ(0, m_dev->ScheduleReset(RM_RESET_HALT));
    // Waits for the job rather than for a notice: the test pumps no events of its own between the
    // reset and the check below, so the count is the one the reset job left.
    ASSERT_GT(m_dev->WaitForJob(JT_RESET, true, -1), 1);
    EXPECT_EQ(0u, m_dev->GetBPInfo(m_main).hitCount) << "zeroed before any notice reached the GUI";
}

TEST_P(DeviceTarget, BreakpointConditionIsAnsweredByTheGui)
{
    // The unmet round ends with the target halted by request somewhere past main, so each round
    // starts with a reset that takes it back to the entry, from where main is reached again.
    for (const bool met : {false, true}) {
        SCOPED_TRACE(met ? "condition met" : "condition not met");
        ASSERT_EQ(0, m_dev->ScheduleReset(RM_RESET_HALT));
        ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(m_main, BP_STATE_ON, BP_TYPE_ANY));
        // The set must have run before the mark here, so that the condition lands on an existing
        // entry. ConditionMarkedWhileTheSetIsQueuedHoldsAtTheFirstHit covers the other order.
        ASSERT_GT(m_dev->WaitForJob(JT_SET_BP, true, -1), 1);
        m_dev->SetBPConditional(m_main, true);
        m_rec.Clear();
        ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
        ASSERT_TRUE(Wait("OnDeviceEvalBPCondition"));
        EXPECT_EQ("OnDeviceEvalBPCondition addr=" + Hex(m_main), m_rec.Matching("OnDeviceEvalBPCondition").first());
        EXPECT_TRUE(m_rec.Matching("OnDeviceHaltDone").isEmpty()) << "the halt waits for the answer";
        // The answer is packed into the address: bit 0 carries the result, which works because
        // main is at an even address. For main at 0x08000100, 0x08000101 means met and 0x08000100
        // means not met.
        m_dev->AnswerBPCondition(m_main | (met ? 1u : 0u));
        if (met) {
            ASSERT_TRUE(Wait("OnDeviceHaltDone"));
            EXPECT_EQ(CRecordingListener::HaltDoneLine(m_main, HALT_REASON_BREAKPOINT), m_rec.Matching("OnDeviceHaltDone").first());
        } else {
            // With the condition unmet the target runs on without a halt notice, so the test
            // watches the device state instead of waiting for a line.
            ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_dev->IsRunning(); }));
            EXPECT_FALSE(m_dev->IsHalted());
            EXPECT_TRUE(m_rec.Matching("OnDeviceHaltDone").isEmpty());
            ASSERT_EQ(0, m_dev->ScheduleHalt());
            ASSERT_TRUE(Wait("OnDeviceHaltDone"));
        }
    }
}

TEST_P(DeviceTarget, ConditionMarkedWhileTheSetIsQueuedHoldsAtTheFirstHit)
{
    // Set, condition and continue at once, as a script gives them: the
    // device thread is kept out until all three are in, so the mark comes
    // before the entry exists and the continue is queued right behind it.
    {
        // The mutex is recursive, so this thread can still call into the device while holding it.
        // The block has to end before the wait below, or the device thread could never run the
        // queued jobs.
        const std::lock_guard<std::recursive_mutex> hold(m_dev->Mutex());
        ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(m_main, BP_STATE_ON, BP_TYPE_ANY));
        m_dev->SetBPConditional(m_main, true);
        ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
        // Checks the premise of the test: were the entry already there, the mark would have taken
        // the ordinary path and the early case would go untested.
        EXPECT_FALSE(m_dev->GetBPInfo(m_main).occupied) << "the set ran before the mark";
    }
    ASSERT_TRUE(Wait("OnDeviceEvalBPCondition"));
    EXPECT_TRUE(m_rec.Matching("OnDeviceHaltDone").isEmpty()) << "halted on a hit the condition decides";
    EXPECT_EQ(1, m_dev->GetBPInfo(m_main).conditional);
    // Bit 0 is clear, so this answers "not met" and the target resumes.
    m_dev->AnswerBPCondition(m_main);
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_dev->IsRunning(); }));
    EXPECT_TRUE(m_rec.Matching("OnDeviceHaltDone").isEmpty());
    ASSERT_EQ(0, m_dev->ScheduleHalt());
    ASSERT_TRUE(Wait("OnDeviceHaltDone"));
}

TEST_P(DeviceTarget, MemoryIsReadAndWrittenThroughJobs)
{
    // The image was downloaded in SetUp, so the target's memory must match the ELF segment byte
    // for byte. The segment needs at least 16 bytes for the comparison below. A status byte of 0
    // means that byte was read.
    const auto &seg = m_elf.Segments().front();
    ASSERT_EQ(0, m_dev->ScheduleReadMem(seg.loadAddr, 16, 0, AW_DEFAULT, 0));
    ASSERT_TRUE(Wait("OnDeviceReadMemDone"));
    EXPECT_EQ(std::vector<U8>(seg.bytes.begin(), seg.bytes.begin() + 16), m_rec.lastReadData);
    EXPECT_EQ(std::vector<U8>(16, 0), m_rec.lastReadStatus);

    const U32 counter = Sym("g_counter");
    // 0x12345678 in little-endian order; four different bytes would reveal a swap within the word.
    const U8 value[4] = {0x78, 0x56, 0x34, 0x12};
    m_rec.Clear();
    // The read is queued without waiting for the write. Jobs run in order, so it must already see
    // the new bytes.
    ASSERT_EQ(0, m_dev->ScheduleWriteMem(counter, 4, value, 0, AW_DEFAULT, 0));
    ASSERT_EQ(0, m_dev->ScheduleReadMem(counter, 4, 0, AW_WORD, 0));
    ASSERT_TRUE(Wait("OnDeviceReadMemDone"));
    EXPECT_EQ((QStringList{"OnDeviceWriteAccess", "OnDeviceWriteMemDone addr=" + Hex(counter) + " n=4",
                           "OnDeviceReadMemDone addr=" + Hex(counter) + " n=4"}),
              m_rec.lines);
    EXPECT_EQ(std::vector<U8>(value, value + 4), m_rec.lastReadData);
}

TEST_P(DeviceTarget, ChunkWiseReadKeepsTheReadablePartOfARange)
{
    // The range runs from the last 8 bytes of RAM into unmapped space: the
    // chunk-wise and item-wise retries must keep what is readable.
    VEXLOARM_DEVICE_INFO info{};
    // The library expects the caller to fill in the structure's size before the call.
    info.SizeOfStruct = sizeof info;
    ASSERT_EQ(0, VEXLOARM_DEVICE_GetInfo(VEXLOARM_DEVICE_GetIndex(GetParam().device), &info));
    const U32 end = info.RAMAddr + info.RAMSize;
    // Half of the range is readable. With RAM ending at 0x20010000, the read covers 0x2000FFF8 to
    // 0x20010007: the first 8 status bytes must be 0 (read) and the last 8 must be 1 (not read).
    ASSERT_EQ(0, m_dev->ScheduleReadMem(end - 8, 16, 4, AW_WORD, MEM_FLAG_ITEM_RETRY));
    // The short prefix accepts whichever notice ends the read, because the result is judged by the
    // status bytes.
    ASSERT_TRUE(Wait("OnDeviceReadMem"));
    ASSERT_EQ(16u, m_rec.lastReadStatus.size());
    EXPECT_EQ(std::vector<U8>(8, 0), std::vector<U8>(m_rec.lastReadStatus.begin(), m_rec.lastReadStatus.begin() + 8));
    EXPECT_EQ(std::vector<U8>(8, 1), std::vector<U8>(m_rec.lastReadStatus.begin() + 8, m_rec.lastReadStatus.end()));
}

TEST_P(DeviceTarget, RangeThatWrapsPast4GiBIsRefused)
{
    // 0xFFFFFF00 + 0x200 is 0x100000100, which becomes 0x100 in 32 bits. The first 0x100 bytes lie
    // below the limit, yet all 0x200 must be marked unread: the range is refused whole, not cut at
    // the end.
    ASSERT_EQ(0, m_dev->ScheduleReadMem(0xFFFFFF00u, 0x200, 0, AW_DEFAULT, 0));
    ASSERT_TRUE(Wait("OnDeviceReadMem"));
    EXPECT_EQ(std::vector<U8>(0x200, 1), m_rec.lastReadStatus) << "nothing may be read at address 0";
}

TEST_P(DeviceTarget, RegistersAreReadAndWrittenThroughJobs)
{
    ASSERT_EQ(0, m_dev->ScheduleReadReg(PCIdx()));
    ASSERT_TRUE(Wait("OnDeviceReadRegDone"));
    EXPECT_EQ(Entry(), m_rec.lastRegValues.at(0));

    // A good index next to one that names no register: the bad one must spoil only its own status
    // byte, not the value read beside it.
    const U32 idx[2] = {PCIdx(), 0xFFFFFFFEu};
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleReadRegs(2, idx));
    ASSERT_TRUE(Wait("OnDeviceReadRegs"));
    ASSERT_EQ(2u, m_rec.lastRegValues.size());
    EXPECT_EQ(Entry(), m_rec.lastRegValues[0]);
    EXPECT_EQ((std::vector<U8>{0, 1}), m_rec.lastReadStatus) << "an unknown register is marked unread";

    m_rec.Clear();
    // Writing the PC of a halted target brings a fresh halt notice at the new address, with a
    // reason of its own, although the target never ran.
    ASSERT_EQ(0, m_dev->ScheduleWriteReg(PCIdx(), m_main));
    ASSERT_TRUE(Wait("OnDeviceHaltDone"));
    EXPECT_EQ((QStringList{"OnDeviceWriteAccess", "OnDeviceWriteRegDone idx=" + QString::number(PCIdx()) + " value=" + Hex(m_main),
                           CRecordingListener::HaltDoneLine(m_main, HALT_REASON_PC_WRITTEN)}),
              m_rec.lines);
    EXPECT_EQ(m_main, m_dev->GetPC());
}

TEST_P(DeviceTarget, RunToStopsAtTheAddressAndRemovesTheHiddenBreakpoint)
{
    const U32 target = m_main;  // from the reset entry
    ASSERT_EQ(0, m_dev->ScheduleRunTo(target));
    ASSERT_TRUE(Wait("OnDeviceHaltDone"));
    EXPECT_EQ(CRecordingListener::HaltDoneLine(target, HALT_REASON_RUN_TO), m_rec.Matching("OnDeviceHaltDone").first());
    EXPECT_EQ(-1, m_dev->GetHiddenBPAddr());
    // Asks the probe library itself, where 0 means no breakpoint at that address. The check below
    // asks the device's own table, and the two must agree.
    EXPECT_EQ(0, VEXLOARM_FindBP(target)) << "the hidden breakpoint is off the probe";
    EXPECT_EQ(BP_STATE_OFF, m_dev->GetBPInfo(target).state);
}

TEST_P(DeviceTarget, HaltRequestStopsARunningTarget)
{
    ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
    // Waits until the target really runs; otherwise the halt request could meet one that is still
    // halted.
    ASSERT_TRUE(Wait("OnDeviceResumeDone"));
    EXPECT_FALSE(m_dev->IsHalted());
    ASSERT_EQ(0, m_dev->ScheduleHalt());
    ASSERT_TRUE(Wait("OnDeviceHaltDone"));
    // Where a requested halt lands cannot be foreseen, so the address comes from the device. The
    // reason is HALT_REASON_NONE, which tells it apart from a breakpoint or run-to halt.
    EXPECT_EQ(CRecordingListener::HaltDoneLine(U32(m_dev->GetPC()), HALT_REASON_NONE), m_rec.Matching("OnDeviceHaltDone").first());
    EXPECT_TRUE(m_dev->IsHalted());
}

// A halt is seen when the probe tells of it, not at the next poll: with the
// device's clock stopped no poll ever falls due, and the breakpoint's halt
// still arrives. Without the notice (a probe that cannot), the poll finds it.
TEST_P(DeviceTarget, HaltIsSeenAtTheProbesNoticeAndByThePollWithoutIt)
{
    struct Case {
        const char *name;
        bool notice;
        U64 clockStepMs;   // per clock read; 0: stopped
    } const cases[] = {
        {"notice, clock stopped", true, 0},
        {"no notice: the poll", false, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The device from SetUp runs on the default clock, so each case replaces it. The old one
        // is destroyed and its notices drained before the new one starts recording.
        m_dev.reset();
        DeviceTest::DrainEvents();
        CStepClock clock;
        // The clock advances while connecting and downloading, so any wait measured on it can end.
        // It is set to the case's own step only once the breakpoint is in place.
        clock.SetStep(1);
        m_dev = CDevice::Create(&clock);
        DeviceTest::ConnectAndLoad(*m_dev, m_rec, m_elf, GetParam().device);
        if (!c.notice) {
            // A null callback takes the notice away after the connect, which leaves the poll as
            // the only way to find the halt. That case therefore needs a clock that moves, 20 ms
            // for each read.
            ASSERT_EQ(0, VEXLO_SetHaltNotice(nullptr, nullptr));
        }
        ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(m_main, BP_STATE_ON, BP_TYPE_ANY));
        ASSERT_TRUE(Wait("OnDeviceSetBPDone"));
        clock.SetStep(c.clockStepMs);
        m_rec.Clear();
        ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
        ASSERT_TRUE(Wait("OnDeviceHaltDone", 5000)) << m_rec.lines.join('\n').toStdString();
        EXPECT_EQ(CRecordingListener::HaltDoneLine(m_main, HALT_REASON_BREAKPOINT), m_rec.lines.last());
        EXPECT_EQ(m_main, m_dev->GetPC());
        m_dev.reset();   // before its clock goes
        DeviceTest::DrainEvents();
    }
}

TEST_P(DeviceTarget, LostConnectionIsRecognisedWhileRunning)
{
    ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
    ASSERT_TRUE(Wait("OnDeviceResumeDone"));
    // Injected only once the target runs, so the loss has to be noticed by the running engine and
    // not by a job that fails.
    ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_LOSE_CONNECTION, 0));
    ASSERT_TRUE(Wait("OnDeviceConnectionLost"));
    EXPECT_TRUE(m_dev->IsConnectionLost());
    EXPECT_TRUE(m_dev->IsConnected()) << "the session control decides how the session ends";
    // A lost connection still counts as connected and lasts until someone disconnects. The notices
    // are counted after that, so a second report made on the way out would show as well.
    ASSERT_EQ(0, m_dev->ScheduleDisconnect());
    ASSERT_TRUE(Wait("OnDeviceDisconnectDone"));
    EXPECT_FALSE(m_dev->IsConnected());
    EXPECT_EQ(1, m_rec.Matching("OnDeviceConnectionLost").size()) << "reported once";
}

TEST_P(DeviceTarget, ExitClearsBreakpointsAndClosesTheProbe)
{
    ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(m_main, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_TRUE(Wait("OnDeviceSetBPDone"));
    EXPECT_NE(0, VEXLOARM_FindBP(m_main));
    // Destroyed while still connected and with a breakpoint set, without a disconnect job. With
    // the device gone, the result can only be asked of the probe library. TearDown then resets an
    // empty pointer, which does nothing.
    m_dev.reset();
    EXPECT_EQ(0, VEXLOARM_IsOpen());
}

// Runs each DeviceTarget test once per firmware and names it after the file. gtest needs these
// names to be unique and made of letters, digits and underscores, which limits how a firmware's
// file can be named.
INSTANTIATE_TEST_SUITE_P(Demo, DeviceTarget, ::testing::ValuesIn(kDemoFirmware),
                         [](const auto &info) { return std::string(info.param.file); });

// Connection, download and breakpoint faults on one Cortex-M device.
class DeviceFaults : public ::testing::Test {
protected:
    // Leaves the device configured but unconnected, because the tests choose their own connect
    // mode, and some inject a fault before the connect.
    void SetUp() override
    {
        DeviceTest::DrainEvents();
        m_dev = CDevice::Create();
        DEVICE_CONFIG cfg;
        cfg.DeviceName = "SIM-CM4";
        m_dev->SetConfig(cfg);
    }
    void TearDown() override
    {
        m_dev.reset();
        VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0);
        DeviceTest::DrainEvents();
    }
    // Returns the first connect notice in full, done or failed, for the caller to compare; an
    // empty string if none came. The record is cleared first, or the line of an earlier connect
    // would end the wait at once. The checks are EXPECT because gtest's ASSERT macros need a
    // function that returns void.
    QString Connect(int mode)
    {
        m_rec.Clear();
        EXPECT_EQ(0, m_dev->ScheduleConnect(mode));
        EXPECT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceConnect"));
        const QStringList l = m_rec.Matching("OnDeviceConnect");
        return l.isEmpty() ? QString() : l.first();
    }
    bool Wait(const QString &prefix) { return DeviceTest::WaitForLine(m_rec, prefix); }

    CRecordingListener m_rec;
    std::unique_ptr<CDevice> m_dev;
};

TEST_F(DeviceFaults, ConnectRetriesOnceAfterARefusal)
{
    // One refusal is used up by the first attempt and the retry succeeds. With two, further down,
    // the retry is refused as well and the connect fails, which shows that there is no third
    // attempt.
    ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_REFUSE_CONNECT, 1));
    EXPECT_EQ("OnDeviceConnectDone mode=1", Connect(CM_ATTACH));
    EXPECT_TRUE(m_dev->IsConnected());
    ASSERT_EQ(0, m_dev->ScheduleDisconnect());
    ASSERT_TRUE(Wait("OnDeviceDisconnectDone"));
    ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_REFUSE_CONNECT, 2));
    EXPECT_EQ("OnDeviceConnectFailed mode=1", Connect(CM_ATTACH));
    EXPECT_FALSE(m_dev->IsConnected());
    EXPECT_EQ(0, VEXLOARM_IsOpen()) << "a failed connect leaves nothing half-open";
}

TEST_F(DeviceFaults, OpenOnlyConnectReachesNoListener)
{
    ASSERT_EQ(0, m_dev->ScheduleConnect(CM_OPEN_ONLY));
    // This mode sends no connect notice to wait for, so the test waits for the job itself.
    EXPECT_GT(m_dev->WaitForJob(JT_CONNECT, true, -1), 1);
    EXPECT_TRUE(m_rec.Matching("OnDeviceConnect").isEmpty());
    EXPECT_TRUE(m_dev->IsConnected());
}

TEST_F(DeviceFaults, FailedDownloadIsReportedByTheEndOfTheDownload)
{
    ASSERT_EQ("OnDeviceConnectDone mode=0", Connect(CM_DOWNLOAD_RESET));
    ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_DOWNLOAD_ERROR, VEXLO_DL_ERR_PROGRAM));
    // A start and an end address, the end not included: 0x08000010 - 0x08000000 is 16, the size of
    // the data passed with it. The count of 1 in the call is the number of such pairs.
    const U32 range[2] = {0x08000000u, 0x08000010u};
    const U8 data[16] = {1, 2, 3};
    ASSERT_EQ(0, m_dev->ScheduleWriteMemMultiple(1, range, 16, data, 0, AW_DEFAULT, MEM_FLAG_DOWNLOAD));
    // Nothing is checked after the write: its error is kept and comes out with the notice that
    // ends the download, and can still be read from the device afterwards.
    ASSERT_EQ(0, m_dev->ScheduleEndDownload("bad.elf", 0));
    ASSERT_TRUE(Wait("OnDeviceEndDownload"));
    EXPECT_EQ(QString("OnDeviceEndDownloadFailed text=bad.elf mode=0 error=%1").arg(VEXLO_DL_ERR_PROGRAM),
              m_rec.lines.last());
    EXPECT_EQ(VEXLO_DL_ERR_PROGRAM, m_dev->GetLastDownloadResult()) << "the bracket-less end keeps the error";
}

TEST_F(DeviceFaults, ProbeCommandsReportTheirAnswer)
{
    ASSERT_EQ("OnDeviceConnectDone mode=1", Connect(CM_ATTACH));
    ASSERT_EQ(0, m_dev->ScheduleExecVexloCmd("SimFault None"));
    ASSERT_EQ(0, m_dev->ScheduleExecVexloCmd("NoSuchCommand 1"));
    // Jobs run in order, so once the second command has failed the first has been answered too,
    // and both lines can be picked by position.
    ASSERT_TRUE(Wait("OnDeviceExecVexloCmdFailed"));
    EXPECT_EQ("OnDeviceExecVexloCmdDone cmd=SimFault None", m_rec.Matching("OnDeviceExecVexloCmd").at(0));
    // Only the start is compared, as the text after "answer=" comes from the probe library.
    EXPECT_TRUE(m_rec.Matching("OnDeviceExecVexloCmd").at(1).startsWith("OnDeviceExecVexloCmdFailed cmd=NoSuchCommand 1 answer="));
}

TEST_F(DeviceFaults, FailedTypeChangeLeavesTheBreakpointDisabledAndFails)
{
    ASSERT_EQ("OnDeviceConnectDone mode=1", Connect(CM_ATTACH));
    VEXLOARM_DEVICE_INFO info{};
    info.SizeOfStruct = sizeof info;
    ASSERT_EQ(0, VEXLOARM_DEVICE_GetInfo(VEXLOARM_DEVICE_GetIndex("SIM-CM4"), &info));
    const U32 base = 0x08000100u;
    // Fill every hardware comparator, then ask for one more hardware breakpoint
    // at an address that holds a breakpoint of another type.
    for (U32 i = 0; i < info.NumHWBPs; i++)
        ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(base + 4 * i, BP_STATE_ON, BP_TYPE_HARD));
    // Lies outside the block filled above: with 8 comparators that block ends at 0x0800011C, and
    // it would take more than 64 to reach this address.
    const U32 addr = 0x08000200u;
    // A software breakpoint uses no comparator, so it can be set although the hardware ones are
    // all taken.
    ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(addr, BP_STATE_ON, BP_TYPE_SOFT));
    ASSERT_GT(m_dev->WaitForJob(JT_SET_BP, true, -1), 1);
    ASSERT_EQ(BP_STATE_ON, m_dev->GetBPInfo(addr).state) << m_rec.lines.join('\n').toStdString();
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(addr, BP_STATE_ON, BP_TYPE_HARD));
    ASSERT_TRUE(Wait("OnDeviceSetBP"));
    EXPECT_EQ("OnDeviceSetBPFailed addr=" + Hex(addr), m_rec.Matching("OnDeviceSetBP").first());
    // The failed change does not go back to the software breakpoint. The entry keeps the newly
    // requested type but is disabled, and the probe holds nothing at the address.
    const BP bp = m_dev->GetBPInfo(addr);
    EXPECT_EQ(BP_STATE_DISABLED, bp.state);
    EXPECT_EQ(BP_TYPE_HARD, bp.type);
    EXPECT_EQ(0, VEXLOARM_FindBP(addr));
}

// The device dialog asks for the supported cores from the GUI thread, also
// before the device thread has started and read the probe's device table.
TEST(DeviceProbeTable, SupportedCoresAreListedBeforeTheDeviceThreadRuns)
{
    DeviceTest::DrainEvents();
    std::unique_ptr<CDevice> dev = CDevice::Create();
    std::vector<U32> expected;
    // Called with -1 and no structure, the function returns the number of devices in the table.
    for (int i = 0, n = VEXLOARM_DEVICE_GetInfo(-1, nullptr); i < n; i++) {
        VEXLOARM_DEVICE_INFO info{};
        info.SizeOfStruct = sizeof info;
        ASSERT_EQ(0, VEXLOARM_DEVICE_GetInfo(i, &info));
        // Keeps each core once, in the order of its first appearance: two devices with the same
        // core give one entry. The order matters, because the lists are compared element by
        // element.
        if (info.Core >= 0x01000000u && std::find(expected.begin(), expected.end(), info.Core) == expected.end())
            expected.push_back(info.Core);
    }
    // Makes sure the expected list holds both an Arm and a RISC-V core, so that two empty lists
    // cannot pass as equal.
    ASSERT_NE(expected.end(), std::find(expected.begin(), expected.end(), VEXLO_CORE_CORTEX_M4)) << "Cortex-M4";
    ASSERT_NE(expected.end(), std::find(expected.begin(), expected.end(), VEXLO_CORE_RV32)) << "RV32";
    {
        // The device thread reads the library's information under this lock first.
        std::lock_guard<std::recursive_mutex> hold(dev->Mutex());
        EXPECT_EQ(int(expected.size()), dev->UpdateSupportedCoresList());
        EXPECT_EQ(expected, dev->GetSupportedCores());
    }
    // A repeated call must give the same count, so it may not append the cores a second time.
    EXPECT_EQ(int(expected.size()), dev->UpdateSupportedCoresList()) << "and after it";
}

} // namespace
