// Instruction trace, execution statistics, SWO and core speed through the device's jobs, on the simulated target.
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/TraceControl_p.h"
#include "platform/vexlo/Vexlo.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>

namespace {

using TestSupport::SampleFirmware;

struct SampleAdjustCase {
    const char *name;
    int width;
    int timing[4];
    const char *cmd;
    bool isDefault;
};
const SampleAdjustCase kSampleAdjust[] = {
    {"four equal pins give one value", 4, {2000, 2000, 2000, 2000}, "TraceSampleAdjust TD = 2000", true},
    {"one pin differs: every pin named", 4, {2000, 2000, 2500, 2000},
     "TraceSampleAdjust TD0 = 2000 TD1 = 2000 TD2 = 2500 TD3 = 2000", false},
    {"two pins: the unused pins do not count", 2, {1500, 1800, 9, 9}, "TraceSampleAdjust TD0 = 1500 TD1 = 1800", false},
    {"one pin is always equal to itself", 1, {2100, 1, 2, 3}, "TraceSampleAdjust TD = 2100", false},
    {"one pin at the default, others ignored", 1, {2000, 1, 2, 3}, "TraceSampleAdjust TD = 2000", true},
    {"two pins at the default, pins 2 and 3 ignored", 2, {2000, 2000, 7, 7}, "TraceSampleAdjust TD = 2000", true},
};

TEST(TraceText, SampleAdjustCommandAndDefaultTiming)
{
    for (const SampleAdjustCase &c : kSampleAdjust) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QByteArray(c.cmd), TraceText::BuildTraceSampleAdjustCmd(c.width, c.timing));
        EXPECT_EQ(c.isDefault, TraceText::IsDefaultTraceTiming(c.width, c.timing));
    }
    EXPECT_EQ(QByteArray("ReadIntoTraceCache 0x8000100 0x2A"), TraceText::BuildReadIntoTraceCacheCmd(0x08000100, 42));
    EXPECT_EQ(QStringLiteral("hardware does not support tracing via trace buffer"), TraceText::TraceSourceErrorText(2));
    EXPECT_TRUE(TraceText::TraceSourceErrorText(0).isEmpty());
}

// Without a connection every job ends failed, with its reason kept.
class TraceOffline : public CDeviceFixture {};

TEST_F(TraceOffline, EveryJobFailsWithItsReason)
{
    DEVEVENT_SetReadResultListener(&m_rec);
    m_dev->SetTraceSource(TRACE_SOURCE_ETB);
    const U32 range[2] = {0x1000, 0x1010};
    ASSERT_EQ(0, m_dev->ScheduleStartSimpleInstTrace());
    ASSERT_EQ(0, m_dev->ScheduleReadSimpleInstTrace());
    ASSERT_EQ(0, m_dev->ScheduleReadSimpleTraceInstStats(1, range));
    ASSERT_EQ(0, m_dev->ScheduleStartSWOTrace(0, 0));
    ASSERT_EQ(0, m_dev->ScheduleMeasureCoreSpeed());
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceMeasureCoreSpeed"));
    // Reads run in a later queue class than the others, so only the set is fixed.
    QStringList failed = m_rec.lines.filter(QRegularExpression("^OnDevice(Start|Read|Measure)"));
    failed.sort();
    EXPECT_EQ((QStringList{"OnDeviceMeasureCoreSpeedFailed", "OnDeviceReadInstStatsFailed ranges=1",
                           "OnDeviceReadInstTraceFailed asked=100000", "OnDeviceStartInstTraceFailed",
                           "OnDeviceStartSWOTraceFailed cpu=0 swo=0 mask=1"}),
              failed);
    EXPECT_EQ(QStringLiteral("not connected"), m_dev->GetErrorMsg(DEVICE_ERR_INST_TRACE));
    EXPECT_EQ(QStringLiteral("MeasureCoreSpeed: invalid RAM address"), m_dev->GetErrorMsg(DEVICE_ERR_SWO))
        << "no device was selected, so its RAM is unknown";
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleStopSWOTrace(1));
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceStopSWOTrace"));
    EXPECT_EQ("OnDeviceStopSWOTraceFailed mask=1", m_rec.lines.last());
    EXPECT_EQ(QStringLiteral("not connected"), m_dev->GetErrorMsg(DEVICE_ERR_SWO));
    // Statistics: a null or empty range list posts nothing.
    EXPECT_EQ(-1, m_dev->ScheduleReadSimpleTraceInstStats(0, range));
    EXPECT_EQ(-1, m_dev->ScheduleReadSimpleTraceInstStats(1, nullptr));
    // Settings refuse what the trace port cannot be.
    EXPECT_EQ(-1, m_dev->SetTracePortWidth(3));
    EXPECT_EQ(0, m_dev->SetTracePortWidth(2));
    EXPECT_EQ(2, m_dev->GetTracePortWidth());
    EXPECT_EQ(-1, m_dev->SetTraceTiming(4, 2000));
    DEVEVENT_SetReadResultListener(nullptr);
}

// A device connected to a sample firmware, halted at its entry.
class TraceTarget : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        DeviceTest::DrainEvents();
        const std::string path = std::string(TAVIX_SAMPLES_DIR) + "/" + GetParam().file + ".elf";
        if (m_elf.Load(path) != 0)
            TAVIX_SKIP_MISSING() << m_elf.Error();
        m_dev = CDevice::Create();
        DeviceTest::ConnectAndLoad(*m_dev, m_rec, m_elf, GetParam().device);
    }
    void TearDown() override
    {
        m_dev.reset();
        DeviceTest::DrainEvents();
    }
    U32 Sym(const char *name) { return DeviceTest::CodeAddr(m_elf, name, GetParam().arm); }
    // Waits for the line of the job and returns it.
    QString Await(const QString &prefix)
    {
        EXPECT_TRUE(DeviceTest::WaitForLine(m_rec, prefix)) << prefix.toStdString();
        const QString line = m_rec.Matching(prefix).value(0);
        return line;
    }
    void StartTrace()
    {
        m_dev->SetTraceSource(TRACE_SOURCE_ETB);
        ASSERT_EQ(0, m_dev->ScheduleEnableSimpleInstTrace());
        // Enabling while connected queues the start.
        EXPECT_EQ("OnDeviceStartInstTraceDone", Await("OnDeviceStartInstTrace"));
        EXPECT_TRUE(m_dev->IsSimpleTraceStarted());
        m_rec.Clear();
    }
    std::vector<U32> ReadTrace()
    {
        m_rec.Clear();
        EXPECT_EQ(0, m_dev->ScheduleReadSimpleInstTrace());
        EXPECT_TRUE(Await("OnDeviceReadInstTrace").startsWith("OnDeviceReadInstTraceDone"));
        return m_rec.lastTracePCs;
    }
    void RunToAndHalt(U32 addr)
    {
        m_rec.Clear();
        ASSERT_EQ(0, m_dev->ScheduleRunTo(addr));
        ASSERT_TRUE(Await("OnDeviceHaltDone").startsWith("OnDeviceHaltDone"));
        m_rec.Clear();
    }

    TestElf m_elf;
    CRecordingListener m_rec;
    std::unique_ptr<CDevice> m_dev;
};

// The trace of single steps is the list of the stepped PCs, oldest first,
// and says that the target executed since the last read.
TEST_P(TraceTarget, TraceOfStepsListsTheSteppedPCs)
{
    StartTrace();
    ASSERT_FALSE(HasFatalFailure());
    (void)ReadTrace();   // what the reset left
    std::vector<U32> stepped;
    for (int i = 0; i < 12; ++i) {
        stepped.push_back(U32(m_dev->GetPC()));
        m_rec.Clear();
        ASSERT_EQ(0, m_dev->ScheduleStepInst());
        ASSERT_TRUE(Await("OnDeviceStepInstDone").startsWith("OnDeviceStepInstDone"));
    }
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleReadSimpleInstTrace());
    EXPECT_EQ("OnDeviceReadInstTraceDone n=12 short=1 executed=1", Await("OnDeviceReadInstTrace"));
    EXPECT_EQ(stepped, m_rec.lastTracePCs);
    // Read again without executing: nothing new, and nothing executed.
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleReadSimpleInstTrace());
    EXPECT_EQ("OnDeviceReadInstTraceDone n=0 short=1 executed=0", Await("OnDeviceReadInstTrace"));
}

// Statistics per halfword equal the number of times each address appears
// in the trace of the same run; the totals equal the trace length and the
// probe's instruction counter.
TEST_P(TraceTarget, StatisticsAgreeWithTheTraceAndTheInstructionCounter)
{
    StartTrace();
    ASSERT_FALSE(HasFatalFailure());
    (void)ReadTrace();
    ASSERT_EQ(0, m_dev->ScheduleFlushSimpleInstTraceBuffer());
    EXPECT_EQ("OnDeviceFlushInstTraceDone", Await("OnDeviceFlushInstTrace"));
    const U64 cyclesBefore = VEXLO_SIM_GetCycleCount();
    RunToAndHalt(Sym("main"));
    ASSERT_FALSE(HasFatalFailure());
    const U64 executed = VEXLO_SIM_GetCycleCount() - cyclesBefore;
    const std::vector<U32> pcs = ReadTrace();
    ASSERT_FALSE(pcs.empty());
    ASSERT_EQ(executed, pcs.size()) << "one traced PC per executed instruction";
    std::map<U32, U64> counts;
    U32 lo = 0xFFFFFFFFu, hi = 0;
    for (U32 pc : pcs) {
        ++counts[pc];
        lo = std::min(lo, pc);
        hi = std::max(hi, pc);
    }
    const U32 range[2] = {lo, hi + 4};
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleReadSimpleTraceInstStats(1, range));
    const QString line = Await("OnDeviceReadInstStats");
    const U32 slotCount = (hi + 4 - lo) / 2;
    EXPECT_EQ(QStringLiteral("OnDeviceReadInstStatsDone ranges=1 slotCount=%1 fetched=%2 skipped=")
                  .arg(slotCount).arg(executed),
              line.left(line.lastIndexOf('=') + 1));
    ASSERT_EQ(slotCount, m_rec.lastFetch.size());
    for (U32 i = 0; i < slotCount; ++i) {
        const U32 addr = lo + 2 * i;
        const auto it = counts.find(addr);
        EXPECT_EQ(it == counts.end() ? 0 : it->second, m_rec.lastFetch[i]) << std::hex << addr;
    }
    // Two ranges fill the arrays one after the other.
    const U32 two[4] = {lo, lo + 8, lo + 8, lo + 16};
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleReadSimpleTraceInstStats(2, two));
    EXPECT_TRUE(Await("OnDeviceReadInstStats").startsWith("OnDeviceReadInstStatsDone ranges=2 slotCount=8 "));
    ASSERT_EQ(8u, m_rec.lastFetch.size());
    for (U32 i = 0; i < 8; ++i)
        EXPECT_EQ(counts[lo + 2 * i], m_rec.lastFetch[i]) << i;
}

// Flush discards what was recorded; stop ends reading; a read of a size
// outside 1..100,000 is refused with its reason; SWO is refused while the
// instruction trace runs.
TEST_P(TraceTarget, FlushStopAndRefusals)
{
    StartTrace();
    ASSERT_FALSE(HasFatalFailure());
    RunToAndHalt(Sym("main"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(0, m_dev->ScheduleFlushSimpleInstTraceBuffer());
    EXPECT_EQ("OnDeviceFlushInstTraceDone", Await("OnDeviceFlushInstTrace"));
    EXPECT_TRUE(ReadTrace().empty()) << "the flush discarded the recording";

    for (U64 size : {U64(0), U64(100001)}) {
        DEVICE_JOB job{};
        job.type = JT_READ_SIMPLE_TRACE;
        job.param[0] = size;
        ASSERT_EQ(0, CDevice::AllocJobParam(&job, 0, 400008));
        m_rec.Clear();
        ASSERT_EQ(0, m_dev->ScheduleJob(&job));
        EXPECT_EQ(QStringLiteral("OnDeviceReadInstTraceFailed asked=%1").arg(size), Await("OnDeviceReadInstTrace"));
        EXPECT_EQ(QStringLiteral("Invalid read size"), m_dev->GetErrorMsg(DEVICE_ERR_INST_TRACE));
    }

    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleStartSWOTrace(0, 0));
    EXPECT_TRUE(Await("OnDeviceStartSWOTrace").startsWith("OnDeviceStartSWOTraceFailed"));
    EXPECT_EQ(GetParam().arm ? QStringLiteral("SWO trace cannot be used in conjunction with instruction trace")
                             : QStringLiteral("SWO trace not supported"),
              m_dev->GetErrorMsg(DEVICE_ERR_SWO));

    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleDisableSimpleInstTrace());
    EXPECT_EQ("OnDeviceDisableInstTraceDone", Await("OnDeviceDisableInstTrace"));
    EXPECT_EQ("OnDeviceStopInstTraceDone", Await("OnDeviceStopInstTrace")) << "disabling queues the stop";
    EXPECT_FALSE(m_dev->IsSimpleTraceStarted());
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleReadSimpleInstTrace());
    EXPECT_EQ("OnDeviceReadInstTraceFailed asked=100000", Await("OnDeviceReadInstTrace"));
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleDisableSimpleInstTrace());
    EXPECT_EQ("OnDeviceDisableInstTraceFailed", Await("OnDeviceDisableInstTrace")) << "already disabled";
}

// The core clock the probe measures is the simulated device's clock.
TEST_P(TraceTarget, CoreSpeedIsTheSimulatedClock)
{
    const int index = VEXLOARM_DEVICE_GetIndex(GetParam().device);
    VEXLOARM_DEVICE_INFO info {};
    info.SizeOfStruct = sizeof info;
    ASSERT_EQ(0, VEXLOARM_DEVICE_GetInfo(index, &info));
    ASSERT_EQ(0, m_dev->ScheduleMeasureCoreSpeed());
    EXPECT_EQ(QStringLiteral("OnDeviceMeasureCoreSpeedDone hz=%1").arg(info.CoreClockHz),
              Await("OnDeviceMeasureCoreSpeed"));
    EXPECT_EQ(info.CoreClockHz, m_dev->GetMeasuredCoreHz());
}

INSTANTIATE_TEST_SUITE_P(Steps, TraceTarget, ::testing::ValuesIn(TestSupport::kStepsFirmware),
                         [](const auto &info) { return std::string(info.param.arm ? "CortexM" : "Rv32"); });

// SWO on the ITM printf firmware: the speeds the probe offers divide the
// clock, and the printf text arrives on stimulus port 0.
class SwoTarget : public TraceTarget {};

TEST_P(SwoTarget, PrintfArrivesOverSWO)
{
    ASSERT_EQ(0, m_dev->ScheduleMeasureCoreSpeed());
    const QString measured = Await("OnDeviceMeasureCoreSpeed");
    const U32 hz = measured.section('=', 1).toUInt();
    ASSERT_GT(hz, 0u) << measured.toStdString();
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleGetCompatibleSWOSpeeds(0));
    EXPECT_EQ("OnDeviceGetCompatibleSWOSpeedsDone cpu=0 n=10", Await("OnDeviceGetCompatibleSWOSpeeds"));
    const std::vector<U32> speeds = m_rec.lastSpeeds;
    ASSERT_EQ(10u, speeds.size());
    for (size_t i = 0; i < speeds.size(); ++i) {
        EXPECT_EQ(0u, hz % speeds[i]) << speeds[i];
        EXPECT_LE(speeds[i], VEXLO_SWO_MAX_HZ);
        if (i) {
            EXPECT_LT(speeds[i], speeds[i - 1]) << "fastest first";
        }
    }
    // Speed 0: the first compatible speed; clock 0: the measured clock.
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleStartSWOTrace(0, 0));
    EXPECT_EQ("OnDeviceStartSWOTraceDone cpu=0 swo=0 mask=1", Await("OnDeviceStartSWOTrace"));
    EXPECT_TRUE(m_dev->IsSWOTraceRunning());
    // The firmware prints once, then counts its passes.
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceResumeDone"));
    const U32 passes = Sym("g_passes");
    ASSERT_TRUE(DeviceTest::PumpUntil([&] {
        U32 v = 0;
        return VEXLOARM_ReadMem(passes, 4, &v) == 0 && v > 2;
    }));
    ASSERT_EQ(0, m_dev->ScheduleHalt());
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceHaltDone"));
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleReadSWOTrace());
    const QString text = QStringLiteral("Tavix io ready -42 42 0xbeef !%\n");
    EXPECT_EQ(QStringLiteral("OnDeviceReadSWOTraceDone port=0 n=%1").arg(text.size()), Await("OnDeviceReadSWOTrace"));
    EXPECT_EQ(text.toStdString(), std::string(m_rec.lastSWO.begin(), m_rec.lastSWO.end()));
    // What was read left the probe.
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleReadSWOTrace());
    EXPECT_EQ("OnDeviceReadSWOTraceDone port=0 n=0", Await("OnDeviceReadSWOTrace"));
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleStopSWOTrace(1));
    EXPECT_EQ("OnDeviceStopSWOTraceDone mask=1", Await("OnDeviceStopSWOTrace"));
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleReadSWOTrace());
    EXPECT_EQ("OnDeviceReadSWOTraceFailed port=0", Await("OnDeviceReadSWOTrace")) << "not running";
}

// Start and stop of SWO share their refusals but one: only a start needs the
// SWD interface, so a stop still goes through after the interface changed.
TEST_P(SwoTarget, OnlyTheStartNeedsTheSWDInterface)
{
    DEVICE_CONFIG cfg = m_dev->GetConfig();
    cfg.TargetIF = TIF_JTAG;
    m_dev->SetConfig(cfg);
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleStartSWOTrace(0, 0));
    EXPECT_EQ("OnDeviceStartSWOTraceFailed cpu=0 swo=0 mask=1", Await("OnDeviceStartSWOTrace"));
    EXPECT_EQ(QStringLiteral("target interface not set to SWD"), m_dev->GetErrorMsg(DEVICE_ERR_SWO));
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleStopSWOTrace(1));
    EXPECT_EQ("OnDeviceStopSWOTraceDone mask=1", Await("OnDeviceStopSWOTrace"));
}

// A start that runs before the background measurement of the clock (control
// jobs overtake background ones) measures the clock itself.
TEST_P(SwoTarget, AStartBeforeTheClockIsMeasuredMeasuresIt)
{
    ASSERT_EQ(0u, m_dev->GetMeasuredCoreHz());
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleStartSWOTrace(0, 0));
    EXPECT_EQ("OnDeviceStartSWOTraceDone cpu=0 swo=0 mask=1", Await("OnDeviceStartSWOTrace"))
        << m_dev->GetErrorMsg(DEVICE_ERR_SWO).toStdString();
    EXPECT_TRUE(m_dev->IsSWOTraceRunning());
    EXPECT_GT(m_dev->GetMeasuredCoreHz(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Io, SwoTarget,
                         ::testing::Values(TestSupport::kIoFirmware[0], TestSupport::kIoFirmware[1]),
                         [](const auto &info) { return std::string(info.param.file); });

// RISC-V has no SWO: the probe says so and the device refuses.
TEST(SwoRv32, RefusedAsUnsupported)
{
    DeviceTest::DrainEvents();
    TestElf elf;
    const SampleFirmware &fw = TestSupport::kIoFirmware[2];
    if (elf.Load(std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf") != 0)
        TAVIX_SKIP_MISSING() << elf.Error();
    CRecordingListener rec;
    auto dev = CDevice::Create();
    DeviceTest::ConnectAndLoad(*dev, rec, elf, fw.device);
    ASSERT_EQ(0, dev->ScheduleStartSWOTrace(1000000, 0));
    ASSERT_TRUE(DeviceTest::WaitForLine(rec, "OnDeviceStartSWOTrace"));
    EXPECT_EQ("OnDeviceStartSWOTraceFailed cpu=1000000 swo=0 mask=1", rec.lines.last());
    EXPECT_EQ(QStringLiteral("SWO trace not supported"), dev->GetErrorMsg(DEVICE_ERR_SWO));
    dev.reset();
    DeviceTest::DrainEvents();
}

} // namespace
