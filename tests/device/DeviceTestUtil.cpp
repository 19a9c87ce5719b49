// Helpers of the device tests: GUI thread identity, a test clock, event pumping.
#include "tests/device/DeviceTestUtil.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/EventPump.h"
#include "foundation/GuiThread.h"


#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {
// The device thread must not count as the GUI thread: record the test's
// main thread as the GUI thread before any test runs.
class GuiThreadEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SetGuiThreadId(QThread::currentThreadId()); }
};
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiThreadEnvironment);
} // namespace

namespace DeviceTest {

void DrainEvents()
{
    DEVEVENT_ProcessPending(INT_MAX);
}

bool PumpUntil(const std::function<bool()> &done, int timeoutMs)
{
    return TestSupport::PumpUntil(done, timeoutMs);
}

bool WaitForLine(CRecordingListener &rec, const QString &prefix, int timeoutMs)
{
    return PumpUntil([&] { return !rec.Matching(prefix).isEmpty(); }, timeoutMs);
}

void ConnectAndLoad(CDevice &dev, CRecordingListener &rec, const TestElf &elf, const char *deviceName)
{
    DEVEVENT_SetReadResultListener(&rec);
    DEVICE_CONFIG cfg = dev.GetConfig();
    cfg.DeviceName = deviceName;
    cfg.TargetIF = 1;
    dev.SetConfig(cfg);
    ASSERT_EQ(0, dev.ScheduleConnect(CM_DOWNLOAD_RESET));
    ASSERT_TRUE(WaitForLine(rec, "OnDeviceConnect"));
    ASSERT_EQ("OnDeviceConnectDone mode=0", rec.lines.last());
    std::vector<U32> ranges;
    std::vector<U8> data;
    elf.DownloadImage(&ranges, &data);
    ASSERT_EQ(0, dev.ScheduleWriteMemMultiple(U32(ranges.size() / 2), ranges.data(), U32(data.size()), data.data(), 0,
                                              AW_DEFAULT, MEM_FLAG_DOWNLOAD));
    ASSERT_EQ(0, dev.ScheduleEndDownload("demo.elf", 0));
    ASSERT_TRUE(WaitForLine(rec, "OnDeviceEndDownload"));
    ASSERT_EQ("OnDeviceEndDownloadDone text=demo.elf mode=0", rec.lines.last());
    // As the session does after the download: enable halt events, then reset.
    ASSERT_TRUE(PumpUntil([&] { return dev.IsHalted(); }));
    dev.EnableHaltEvents();
    ASSERT_TRUE(WaitForLine(rec, "OnDeviceHaltDone"));
    ASSERT_EQ(0, dev.ScheduleReset(RM_RESET_HALT));
    ASSERT_TRUE(WaitForLine(rec, "OnDeviceResetDone"));
    rec.Clear();
}

U32 CodeAddr(const TestElf &elf, const char *name, bool arm, U32 *size)
{
    bool found = false;
    const U32 v = elf.Symbol(name, &found, size);
    EXPECT_TRUE(found) << name;
    return arm ? v & ~1u : v;
}

} // namespace DeviceTest

void CDeviceFixture::SetUp()
{
    DeviceTest::DrainEvents();
    m_dev = CDevice::Create();
}

void CDeviceFixture::TearDown()
{
    m_dev.reset();
    DeviceTest::DrainEvents();
}

#if defined(__SANITIZE_THREAD__)
// Qt is built without ThreadSanitizer and its mutexes use futexes directly:
// the hand-over inside QThread's own finish and destruction (a wait
// condition it owns) is invisible to the sanitizer. Our code uses no
// QWaitCondition, so this hides nothing of ours.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n";
}
#endif
