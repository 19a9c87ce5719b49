// Tests of the event path: the worker's tick budget, a full queue, listener removal, stale events.
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceEventWorker.h"
#include "tests/device/DeviceTestUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <thread>

namespace {

class DeviceEventPath : public ::testing::Test {
protected:
    void SetUp() override { DeviceTest::DrainEvents(); }
    void TearDown() override { DeviceTest::DrainEvents(); }
};

TEST_F(DeviceEventPath, WorkerDeliversAtMostTenEventsPerTick)
{
    CRecordingListener rec;
    CDeviceEventWorker worker;
    worker.stop();
    for (int i = 0; i < 25; i++)
        ASSERT_EQ(0, DeviceCallbacks::StatusMessage(QByteArray::number(i).constData()));
    EXPECT_EQ(10, worker.OnTick());
    EXPECT_EQ(10, rec.lines.size());
    EXPECT_TRUE(worker.isActive()) << "a tick that delivered restarts the timer";
    EXPECT_EQ(10, worker.OnTick());
    EXPECT_EQ(5, worker.OnTick());
    worker.stop();
    EXPECT_EQ(0, worker.OnTick());
    EXPECT_FALSE(worker.isActive()) << "an empty tick stops the worker";
    EXPECT_EQ("OnDeviceSetStatusMsg text=0", rec.lines.first());
    EXPECT_EQ("OnDeviceSetStatusMsg text=24", rec.lines.last());
}

// An event after a quiet spell (a halt) is delivered at the event loop's
// next pass, from the GUI thread or the device thread; only the restart
// after a tick that delivered waits its 1 ms.
TEST_F(DeviceEventPath, AnEventOnAnIdleWorkerIsDeliveredAtTheNextPass)
{
    CRecordingListener rec;
    CDeviceEventWorker worker;
    worker.stop();
    ASSERT_EQ(0, DeviceCallbacks::StatusMessage("here"));
    EXPECT_TRUE(worker.isActive());
    EXPECT_EQ(0, worker.interval()) << "an event from the GUI thread";
    EXPECT_EQ(1, worker.OnTick());
    EXPECT_EQ(1, worker.interval()) << "the restart after a tick that delivered";
    worker.stop();
    std::thread device([] { (void)DeviceCallbacks::StatusMessage("there"); });
    device.join();
    QCoreApplication::sendPostedEvents(&worker);
    EXPECT_TRUE(worker.isActive());
    EXPECT_EQ(0, worker.interval()) << "an event from the device thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(2, rec.lines.size()) << "one pass of the event loop delivers it";
}

TEST_F(DeviceEventPath, FullQueueRefusesTheNextEvent)
{
    for (int i = 0; i < DEVEVENT_QUEUE_SIZE; i++)
        ASSERT_EQ(0, DEVEVENT_Insert(DEVEVENT_END_PROGRESS, 0, 0)) << i;
    EXPECT_EQ(-1, DEVEVENT_Insert(DEVEVENT_END_PROGRESS, 0, 0));
    DeviceTest::DrainEvents();
    EXPECT_EQ(0, DEVEVENT_Insert(DEVEVENT_END_PROGRESS, 0, 0));
}

TEST_F(DeviceEventPath, LongTextsAreCutToTheRingSlot)
{
    CRecordingListener rec;
    const QByteArray text(3000, 'x');
    DeviceCallbacks::StatusMessage(text.constData());
    DeviceTest::DrainEvents();
    ASSERT_EQ(1, rec.lines.size());
    EXPECT_EQ(QString("OnDeviceSetStatusMsg text=") + QString(DEVEVENT_LOG_TEXT_LEN, 'x'), rec.lines[0]);
}

TEST_F(DeviceEventPath, ListenerRemovedDuringDeliveryHearsNothingMore)
{
    auto first = std::make_unique<CRecordingListener>();
    auto second = std::make_unique<CRecordingListener>();
    auto third = std::make_unique<CRecordingListener>();
    CRecordingListener *secondRaw = second.get();
    // The first listener closes the second (a window closing another)
    // while the same event is being delivered.
    first->onLine = [&](const QString &) { second.reset(); };
    DeviceCallbacks::StatusMessage("closing");
    DeviceCallbacks::StatusMessage("after");
    DeviceTest::DrainEvents();
    EXPECT_EQ(nullptr, second.get());
    (void)secondRaw;  // deleted: reaching it would crash under the sanitizers
    EXPECT_EQ(2, first->lines.size());
    EXPECT_EQ((QStringList{"OnDeviceSetStatusMsg text=closing", "OnDeviceSetStatusMsg text=after"}), third->lines);
}

TEST_F(DeviceEventPath, AboutToNoticesFromTheGuiThreadArriveAtOnce)
{
    CRecordingListener rec;
    DeviceCallbacks::AboutToResume();
    EXPECT_EQ((QStringList{"OnDeviceAboutToResume"}), rec.lines) << "delivered inside the call";
}

struct StaleCase {
    const char *name;
    int type;
    U64 param0;
    bool delivered;
};

// On an unconnected device nothing is halted, so halt and step events are stale.
const StaleCase kStaleCases[] = {
    {"connect in open-only mode", JT_CONNECT, CM_OPEN_ONLY, false},
    {"connect in attach mode", JT_CONNECT, CM_ATTACH, true},
    {"hardware-only reset", JT_RESET, RM_HARDWARE_ONLY, false},
    {"halt while not halted", JT_HALT, 0, false},
    {"step while not halted", JT_STEP_INST, 0, false},
    {"disconnect", JT_DISCONNECT, 0, true},
};

TEST_F(DeviceEventPath, StaleJobEventsAreDropped)
{
    auto dev = CDevice::Create();
    CRecordingListener rec;
    for (const auto &c : kStaleCases) {
        SCOPED_TRACE(c.name);
        rec.Clear();
        ASSERT_EQ(0, dev->PostJobEvent(c.type, JOB_STATUS_DONE, c.param0, 0, 0));
        DeviceTest::DrainEvents();
        EXPECT_EQ(c.delivered, !rec.lines.isEmpty());
    }
    const U64 released = dev->JobsReleased();
    EXPECT_EQ(U64(std::size(kStaleCases)), released) << "dropped events still free their records";
}

// Job events still queued when their device goes point into its rings:
// nothing may read them afterwards, neither the step check of the windows'
// refresh nor the next device's delivery.
TEST_F(DeviceEventPath, ADeviceThatGoesLeavesNoJobEventToRead)
{
    auto dev = CDevice::Create();
    ASSERT_EQ(0, dev->PostJobEvent(JT_STEP_INST, JOB_STATUS_DONE, 0, 0, 0));
    ASSERT_EQ(0, dev->PostJobEvent(JT_READ_MEM, JOB_STATUS_DONE, 0, 0, 0));
    ASSERT_TRUE(DEVEVENT_IsStepPending());
    dev.reset();
    EXPECT_FALSE(DEVEVENT_IsStepPending());
    auto next = CDevice::Create();
    CRecordingListener rec;
    DEVEVENT_SetReadResultListener(&rec);
    DeviceTest::DrainEvents();
    DEVEVENT_SetReadResultListener(nullptr);
    EXPECT_TRUE(rec.lines.isEmpty()) << rec.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(0u, next->JobsReleased()) << "the next device released a record not its own";
}

} // namespace
