// The target access primitives on a running device thread: job waits with their event delivery, the halt wait, sized writes.
#include "ProjectFixture.h"

#include "script/VApi.h"

#include "device/Device.h"
#include "device/DeviceEventListener.h"
#include "device/DeviceEventQueue.h"

#include <climits>
#include <memory>

namespace {

// Counts what reaches a listener: status texts and finished configuration jobs.
class CountingListener : public CDeviceEventListener {
public:
    void OnDeviceSetStatusMsg(const char *sMsg) override { texts << QString::fromUtf8(sMsg); }
    void OnDeviceSetConfigParamDone(int, int) override { texts << QStringLiteral("job"); }
    void OnDeviceSetConfigParamFailed(int, int) override { texts << QStringLiteral("job"); }
    QStringList texts;
};

QStringList g_warnings;
void RecordWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}

class VApiTest : public ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        m_device = CDevice::Create();
        VAPI::SetDevice(m_device.get());
        (void)DEVEVENT_ProcessPending(INT_MAX);   // whatever the new device said so far
    }
    void TearDown() override
    {
        VAPI::SetDevice(nullptr);
        VAPI::SetTimeouts(VAPI::TIMEOUTS());
        m_device->StopThread();
        (void)DEVEVENT_ProcessPending(INT_MAX);
        m_device.reset();
        ProjectFixture::TearDown();
    }
    std::unique_ptr<CDevice> m_device;
    CountingListener m_listener;
};

TEST_F(VApiTest, AJobWaitDeliversTheEventsUpToTheJobsOwn)
{
    // No such job: the pending events are delivered, at most 100 per wait.
    for (int i = 0; i < 150; ++i)
        (void)DeviceCallbacks::StatusMessage("before");
    EXPECT_EQ(1, VAPI::WaitForJobDone(JT_SET_CONFIG_PARAM, false));
    EXPECT_EQ(100, m_listener.texts.size());
    EXPECT_EQ(1, VAPI::WaitForJobDone(JT_SET_CONFIG_PARAM, false));
    EXPECT_EQ(150, m_listener.texts.size());

    // A job: the events up to and including its own, not those that came after it.
    m_listener.texts.clear();
    (void)DeviceCallbacks::StatusMessage("before");
    ASSERT_EQ(0, m_device->ScheduleSetConfigParam(DEV_CONFIG_STEPPING_MODE, 5));
    ASSERT_GT(m_device->WaitForJob(JT_SET_CONFIG_PARAM, false, -1), 1);   // finished, its event queued
    (void)DeviceCallbacks::StatusMessage("after");
    EXPECT_GT(VAPI::WaitForJobDone(JT_SET_CONFIG_PARAM, false), 1);
    EXPECT_EQ((QStringList{"before", "job"}), m_listener.texts);
    (void)DEVEVENT_ProcessPending(INT_MAX);
    EXPECT_EQ((QStringList{"before", "job", "after"}), m_listener.texts);
}

TEST_F(VApiTest, TheHaltWaitEndsAtItsTimeOut)
{
    VAPI::TIMEOUTS timeouts;
    timeouts.HaltedMs = 20;
    VAPI::SetTimeouts(timeouts);
    EXPECT_FALSE(VAPI::WaitForHalted()) << "a target that is not halted";
    EXPECT_FALSE(VAPI::WaitForStopped(1000)) << "not connected: nothing to wait for";
    EXPECT_EQ(-1, VAPI::WaitForResetSequence()) << "not connected: no reset can complete";
    U64 value = 1;
    EXPECT_EQ(-1, VAPI::ReadReg("PC", &value)) << "no core plugin, no connection";
    EXPECT_EQ(0u, value);
}

// The writes perform the command of their size with the address as eight
// digits and the value as twice as many digits as bytes.
TEST_F(VApiTest, SizedWritesPerformTheirCommand)
{
    QStringList seen;
    for (int id : {ACTION_TARGET_WRITE_U8, ACTION_TARGET_WRITE_U16, ACTION_TARGET_WRITE_U32, ACTION_TARGET_WRITE_U64}) {
        Handle(id, [id, &seen] { seen << GuiAction::GetCommandName(id) + QLatin1Char(' ') + GuiAction::GetArgs(id).join(QLatin1Char(',')); });
    }
    EXPECT_EQ(0, VAPI::WriteMem(0x20000000, 2, 0xFF));
    EXPECT_EQ(0, VAPI::WriteMem(0x2000, 1, 0x1FF));
    EXPECT_EQ(0, VAPI::WriteMem(0x20000004, 8, 0x1122334455667788ull));
    EXPECT_EQ(0, VAPI::WriteMem(0x20000004, 4, 0x1122334455667788ull));
    EXPECT_EQ((QStringList{"Target.WriteU16 20000000,0x00FF", "Target.WriteU8 00002000,0xFF",
                           "Target.WriteU64 20000004,0x1122334455667788", "Target.WriteU32 20000004,0x55667788"}),
              seen);
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
    seen.clear();
    EXPECT_EQ(-1, VAPI::WriteMem(0x20000000, 3, 1));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(QStringList{"Unsupported write size"}, g_warnings);
}

} // namespace
