// The mailbox terminal and high-speed sampling jobs on the simulated target running the io sample (a mailbox echo and a counter).
#include "device/Device.h"

#include "device/DeviceEventQueue.h"
#include "platform/vexlo/Vexlo.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::SampleFirmware;

// The io sample connected, downloaded and halted at its entry, with the
// mailbox switched on; the listener records the channel events.
class ProbeChannelsTest : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const SampleFirmware &fw = GetParam();
        if (m_elf.Load(std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf") != 0)
            TAVIX_SKIP_MISSING() << fw.file << " was not built";
        DeviceTest::DrainEvents();
        m_dev = CDevice::Create();
        DeviceTest::ConnectAndLoad(*m_dev, m_rec, m_elf, fw.device);
        ASSERT_FALSE(HasFatalFailure());
        m_dev->SetMBXEnabled(true);
        m_mbx = m_elf.Symbol("_Korvel_MBX");
        m_passes = m_elf.Symbol("g_passes");
    }
    void TearDown() override
    {
        m_dev.reset();
        DeviceTest::DrainEvents();
    }

    // Waits for the next line with that prefix, returned whole (empty on time-out).
    QString Next(const char *prefix)
    {
        const int seen = m_rec.Matching(QString::fromLatin1(prefix)).size();
        if (!DeviceTest::PumpUntil([&] { return m_rec.Matching(QString::fromLatin1(prefix)).size() > seen; }))
            return QString();
        return m_rec.Matching(QString::fromLatin1(prefix)).last();
    }
    void SetCtrlBlockAddr(I32 addr)
    {
        ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_MBX_CTRL_BLOCK_ADDR, addr));
        ASSERT_GT(m_dev->WaitForJob(JT_SET_CONFIG_PARAM, true, 10000), 0);
    }
    void Run()
    {
        ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_dev->IsRunning(); }));
    }
    // Reads the mailbox until the text has come (or ten seconds passed).
    bool ReadUntil(const std::string &text)
    {
        return DeviceTest::PumpUntil([&] {
            if (m_rec.mbxData.find(text) != std::string::npos)
                return true;
            if (!m_dev->IsJobQueued(JT_READ_MBX))
                (void)m_dev->ScheduleReadMBX();   // a full queue tries again next round
            return false;
        });
    }

    TestElf m_elf;
    CRecordingListener m_rec;
    std::unique_ptr<CDevice> m_dev;
    U32 m_mbx = 0, m_passes = 0;
};

TEST_P(ProbeChannelsTest, MailboxEchoThroughTheJobs)
{
    SetCtrlBlockAddr(I32(m_mbx));
    Run();
    ASSERT_EQ(0, m_dev->ScheduleStartMBX());
    ASSERT_EQ("OnDeviceStartMBXDone", Next("OnDeviceStartMBX"));
    EXPECT_TRUE(m_dev->IsMBXStarted());
    const char text[] = "hello, target\n";
    // The firmware may not have set its block up yet: write until it takes the text.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] {
        EXPECT_EQ(0, m_dev->ScheduleWriteMBX(U32(strlen(text)), text));
        return Next("OnDeviceWriteMBX") == QStringLiteral("OnDeviceWriteMBXDone buffer=0 length=14");
    }));
    ASSERT_TRUE(ReadUntil(text)) << m_rec.mbxData;
    EXPECT_EQ(text, m_rec.mbxData) << "echoed once";
    for (const QString &l : m_rec.Matching(QStringLiteral("OnDeviceReadMBXDone")))
        EXPECT_TRUE(l.startsWith(QStringLiteral("OnDeviceReadMBXDone buffer=0 asked=4000 read="))) << l.toStdString();
    ASSERT_EQ(0, m_dev->ScheduleStopMBX());
    ASSERT_EQ("OnDeviceStopMBXDone", Next("OnDeviceStopMBX"));
    EXPECT_FALSE(m_dev->IsMBXStarted());
    // Stopped, a read is refused and fails.
    ASSERT_EQ(0, m_dev->ScheduleReadMBX());
    EXPECT_EQ("OnDeviceReadMBXFailed buffer=0 asked=4000", Next("OnDeviceReadMBX"));
}

// A line typed while the target is halted and continued is queued behind
// that run control: it must still reach the firmware, not vanish unrun.
TEST_P(ProbeChannelsTest, TypedInputOutlivesRunControl)
{
    SetCtrlBlockAddr(I32(m_mbx));
    Run();
    ASSERT_EQ(0, m_dev->ScheduleStartMBX());
    ASSERT_EQ("OnDeviceStartMBXDone", Next("OnDeviceStartMBX"));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] {
        EXPECT_EQ(0, m_dev->ScheduleWriteMBX(1, "."));
        return Next("OnDeviceWriteMBX") == QStringLiteral("OnDeviceWriteMBXDone buffer=0 length=1");
    }));
    ASSERT_TRUE(ReadUntil("."));
    m_rec.mbxData.clear();
    const int writes = m_rec.Matching(QStringLiteral("OnDeviceWriteMBX")).size();
    ASSERT_EQ(0, m_dev->ScheduleHalt());
    ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
    ASSERT_EQ(0, m_dev->ScheduleWriteMBX(6, "typed\n"));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_rec.Matching(QStringLiteral("OnDeviceWriteMBX")).size() > writes; }))
        << "the write neither ran nor was reported";
    EXPECT_EQ(QStringLiteral("OnDeviceWriteMBXDone buffer=0 length=6"), m_rec.Matching(QStringLiteral("OnDeviceWriteMBX")).last());
}

TEST_P(ProbeChannelsTest, AHundredSearchRangesReachTheProbe)
{
    SetCtrlBlockAddr(-1);
    Run();
    // One range without the block: the probe searches there and finds nothing.
    ASSERT_EQ(0, m_dev->AddMBXSearchRange(0x20000000 + 0x10, 0x10));
    ASSERT_EQ(0, m_dev->ScheduleStartMBX());
    ASSERT_EQ("OnDeviceStartMBXDone", Next("OnDeviceStartMBX"));
    ASSERT_EQ(0, m_dev->ScheduleWriteMBX(3, "abc"));
    EXPECT_EQ("OnDeviceWriteMBXFailed buffer=0 length=3 written=0", Next("OnDeviceWriteMBX"));
    // Ninety-nine ranges without the block and the last one around it: a
    // command cut short would leave the probe with the ranges it had.
    m_dev->ClearMBXSearchRanges();
    for (U32 i = 0; i < 99; i++)
        ASSERT_EQ(0, m_dev->AddMBXSearchRange(0x20000000 + 0x10 * i, 0x10));
    ASSERT_EQ(0, m_dev->AddMBXSearchRange(m_mbx & ~0xFFFu, 0x2000));
    EXPECT_EQ(-1, m_dev->AddMBXSearchRange(0x20000000, 4)) << "no more than a hundred";
    ASSERT_EQ(0, m_dev->ScheduleStartMBX());
    ASSERT_EQ("OnDeviceStartMBXDone", Next("OnDeviceStartMBX"));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] {
        EXPECT_EQ(0, m_dev->ScheduleWriteMBX(3, "abc"));
        return Next("OnDeviceWriteMBX") == QStringLiteral("OnDeviceWriteMBXDone buffer=0 length=3");
    }));
    EXPECT_TRUE(ReadUntil("abc"));
}

TEST_P(ProbeChannelsTest, MailboxRefusalsAndAPartialWrite)
{
    SetCtrlBlockAddr(I32(m_mbx));
    // Not started: reads fail, writes fail having written nothing.
    ASSERT_EQ(0, m_dev->ScheduleReadMBX());
    EXPECT_EQ("OnDeviceReadMBXFailed buffer=0 asked=4000", Next("OnDeviceReadMBX"));
    ASSERT_EQ(0, m_dev->ScheduleWriteMBX(2, "xy"));
    EXPECT_EQ("OnDeviceWriteMBXFailed buffer=0 length=2 written=0", Next("OnDeviceWriteMBX"));
    EXPECT_EQ(-1, m_dev->ScheduleWriteMBX(0, "x"));

    // Let the firmware set its block up, then stop it with the down ring unread.
    Run();
    ASSERT_EQ(0, m_dev->ScheduleStartMBX());
    ASSERT_EQ("OnDeviceStartMBXDone", Next("OnDeviceStartMBX"));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] {
        EXPECT_EQ(0, m_dev->ScheduleWriteMBX(1, "!"));
        return Next("OnDeviceWriteMBX") == QStringLiteral("OnDeviceWriteMBXDone buffer=0 length=1");
    }));
    ASSERT_EQ(0, m_dev->ScheduleHalt());
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_dev->IsHalted(); }));
    // The down ring holds 63 bytes: of 100, the rest stays with the host.
    const std::string big(100, 'z');
    ASSERT_EQ(0, m_dev->ScheduleWriteMBX(U32(big.size()), big.c_str()));
    const QString partial = Next("OnDeviceWriteMBX");
    EXPECT_TRUE(partial.startsWith(QStringLiteral("OnDeviceWriteMBXFailed buffer=0 length=100 written=")))
        << partial.toStdString();
    EXPECT_NE(partial, QStringLiteral("OnDeviceWriteMBXFailed buffer=0 length=100 written=0"));

    // Switched off: a read is refused even when started.
    m_dev->SetMBXEnabled(false);
    ASSERT_EQ(0, m_dev->ScheduleReadMBX());
    EXPECT_EQ("OnDeviceReadMBXFailed buffer=0 asked=4000", Next("OnDeviceReadMBX"));
}

TEST_P(ProbeChannelsTest, SamplingACounterGivesIncreasingSamples)
{
    Run();
    const U32 ranges[2] = {m_passes, m_passes + 4};
    const int intervalUs = 200;
    ASSERT_EQ(0, m_dev->ScheduleStartHSS(1, ranges, intervalUs, 0));
    ASSERT_EQ("OnDeviceStartHSSDone count=1 interval=200 flags=0", Next("OnDeviceStartHSS"));
    EXPECT_TRUE(m_dev->IsHSSStarted());
    // Records of a time stamp and the counter's four bytes.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] {
        if (!m_dev->IsJobQueued(JT_READ_HSS))
            (void)m_dev->ScheduleReadHSS();
        return m_rec.hssData.size() >= 8 * 50;
    }));
    ASSERT_EQ(0, m_dev->ScheduleStopHSS());
    ASSERT_EQ("OnDeviceStopHSSDone", Next("OnDeviceStopHSS"));
    const std::vector<U8> &d = m_rec.hssData;
    ASSERT_EQ(0u, d.size() % 8);
    // The probe's clock is the core's: a sample may come a cycle early or
    // late, never drifting from the interval.
    U32 firstTime = 0, lastTime = 0, lastCount = 0;
    for (size_t i = 0; i < d.size(); i += 8) {
        U32 t = 0, c = 0;
        memcpy(&t, &d[i], 4);
        memcpy(&c, &d[i + 4], 4);
        if (i > 0) {
            EXPECT_NEAR(double(intervalUs), double(t - lastTime), intervalUs / 20.0) << "record " << i / 8;
            EXPECT_GT(c, lastCount) << "record " << i / 8;
        } else {
            firstTime = t;
        }
        lastTime = t;
        lastCount = c;
    }
    const double records = double(d.size() / 8 - 1);
    EXPECT_NEAR(double(intervalUs), (lastTime - firstTime) / records, 1.0);
    for (const QString &l : m_rec.Matching(QStringLiteral("OnDeviceReadHSSDone")))
        EXPECT_TRUE(l.startsWith(QStringLiteral("OnDeviceReadHSSDone asked=250000 "))) << l.toStdString();
    // Stopped: a read is refused without an error, a second stop fails.
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleReadHSS());
    EXPECT_EQ("OnDeviceReadHSSDone asked=250000 read=0", Next("OnDeviceReadHSS"));
    ASSERT_EQ(0, m_dev->ScheduleStopHSS());
    EXPECT_EQ("OnDeviceStopHSSFailed", Next("OnDeviceStopHSS"));
}

// Every refused or failed start reaches the failed operation, whatever the probe's code.
TEST_P(ProbeChannelsTest, SamplingStartFailures)
{
    std::vector<U32> many;
    for (U32 i = 0; i < 512; i++)
        many.insert(many.end(), {m_passes, m_passes + 4});
    const U32 huge[2] = {0x20000000, 0x20000000 + 70000};   // one record over the probe's limit
    const U32 unmapped[2] = {0x60000000, 0x60000004};
    struct StartCase {
        const char *name;
        U32 count;
        const U32 *ranges;
        const char *line;
    };
    const StartCase cases[] = {
        {"512 ranges", 512, many.data(), "OnDeviceStartHSSFailed count=512 interval=100 flags=0"},
        {"no ranges", 0, nullptr, "OnDeviceStartHSSFailed count=0 interval=100 flags=0"},
        {"the probe has no buffer for it", 1, huge, "OnDeviceStartHSSFailed count=1 interval=100 flags=0"},
        {"unreadable range", 1, unmapped, "OnDeviceStartHSSFailed count=1 interval=100 flags=0"},
        {"511 ranges are fine", 511, many.data(), "OnDeviceStartHSSDone count=511 interval=100 flags=0"},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, m_dev->ScheduleStartHSS(c.count, c.ranges, 100, 0));
        EXPECT_EQ(QString::fromLatin1(c.line), Next("OnDeviceStartHSS"));
    }
    ASSERT_EQ(0, m_dev->ScheduleStopHSS());
    EXPECT_EQ("OnDeviceStopHSSDone", Next("OnDeviceStopHSS"));
}

INSTANTIATE_TEST_SUITE_P(Io, ProbeChannelsTest, ::testing::ValuesIn(TestSupport::kIoFirmware),
                         [](const ::testing::TestParamInfo<SampleFirmware> &p) { return std::string(p.param.file); });

// Without a connection nothing starts.
TEST_F(CDeviceFixture, ChannelsNeedAConnection)
{
    ASSERT_EQ(0, m_dev->ScheduleStartMBX());
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceStartMBX"));
    EXPECT_EQ("OnDeviceStartMBXFailed", m_rec.lines.last());
    const U32 r[2] = {0x20000000, 0x20000004};
    ASSERT_EQ(0, m_dev->ScheduleStartHSS(1, r, 100, 0));
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceStartHSS"));
    EXPECT_EQ("OnDeviceStartHSSFailed count=1 interval=100 flags=0", m_rec.lines.last());
    ASSERT_EQ(0, m_dev->ScheduleStopMBX());
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceStopMBX"));
    EXPECT_EQ("OnDeviceStopMBXFailed", m_rec.lines.last());
}

} // namespace
