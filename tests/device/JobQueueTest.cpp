// Tests of the job queues: tables, scheduling, class order, canceling, waiting, suppression.
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "tests/device/DeviceTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the fixed tables of job names, classes and time-outs, then drives a real but unconnected
// device through its queues. Most queue tests take the device's mutex with Hold, schedule jobs
// while the thread cannot run them, and either inspect the queues or call Release and wait for the
// outcome. Results are read from the recorded listener lines and from the device's counts of
// canceled, released and executed jobs. Without a connection a register read or a reset ends in a
// failure event, which serves as proof that the job ran.
struct JobTableCase {
    const char *name;
    int type;
    const char *jobName;
    int queueClass;
    int timeoutMs;
};

const JobTableCase kJobTable[] = {
    {"connect waits longest", JT_CONNECT, "JT_CONNECT", JOB_CLASS_CONTROL, 120000},
    {"memory read is a class-1 read", JT_READ_MEM, "JT_READ_MEM", JOB_CLASS_READS, 10000},
    {"core speed runs last", JT_MEASURE_CORE_SPEED, "JT_MEASURE_CORE_SPEED", JOB_CLASS_BACKGROUND, 5000},
    {"reset", JT_RESET, "JT_RESET", JOB_CLASS_CONTROL, 60000},
    {"write memory goes with run control", JT_WRITE_MEM, "JT_WRITE_MEM", JOB_CLASS_CONTROL, 120000},
    {"any-step search value has no name", JT_ANY_STEP, "Unknown", JOB_CLASS_READS, 5000},
    {"end marker", JT_LAST, "Last", JOB_CLASS_BACKGROUND, 5000},
};

TEST(DeviceJobTables, NamesClassesAndTimeouts)
{
    for (const auto &c : kJobTable) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.jobName, DeviceJobs::GetJobName(c.type));
        EXPECT_EQ(c.queueClass, DeviceJobs::GetJobQueueClass(c.type));
        EXPECT_EQ(c.timeoutMs, DeviceJobs::GetJobTimeout(c.type));
    }
}

// A device whose thread is held at its mutex, so jobs stay queued while the
// test inspects them.
class DeviceJobQueue : public ::testing::Test {
protected:
    // Events left by an earlier test are drained first, so that they cannot show up in m_rec.
    void SetUp() override
    {
        DeviceTest::DrainEvents();
        m_dev = CDevice::Create(&m_clock);
        DEVEVENT_SetReadResultListener(&m_rec);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test before its Release. The device's thread could then not get
        // past the mutex to end, so it is unlocked before the device is destroyed.
        if (m_held)
            m_dev->Mutex().unlock();
        m_dev.reset();
        DeviceTest::DrainEvents();
    }
    void Hold()
    {
        m_dev->Mutex().lock();
        m_held = true;
    }
    void Release()
    {
        m_dev->Mutex().unlock();
        m_held = false;
    }

    // The device keeps using this clock through a pointer, so it is declared before m_dev and
    // outlives it. Its step starts at 0: no time passes unless a test sets one.
    CStepClock m_clock;
    CRecordingListener m_rec;
    std::unique_ptr<CDevice> m_dev;
    bool m_held = false;
};

TEST_F(DeviceJobQueue, RefusesTheJobAfterTenThousandInOneClass)
{
    Hold();
    for (int i = 0; i < 10000; i++)
        ASSERT_EQ(0, m_dev->ScheduleReadReg(0)) << i;
    EXPECT_EQ(-1, m_dev->ScheduleReadReg(0));
    // Another class still has room.
    EXPECT_EQ(0, m_dev->ScheduleDisconnect());
    m_dev->CancelAllJobs();
    // The 10000 reads and the one disconnect; the refused read was never queued and does not
    // count.
    EXPECT_EQ(10001u, m_dev->JobsCanceled());
    Release();
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_dev->JobsReleased() == 10001; }));
    DeviceTest::DrainEvents();
    EXPECT_TRUE(m_rec.lines.isEmpty()) << "canceled jobs are released without an event";
    EXPECT_EQ(0, m_dev->ScheduleReadReg(0)) << "released slots are usable again";
}

TEST_F(DeviceJobQueue, RunsClassZeroBeforeReads)
{
    Hold();
    ASSERT_EQ(0, m_dev->ScheduleReadReg(3));
    ASSERT_EQ(0, m_dev->ScheduleDisconnect());
    Release();
    // The read was queued first but is expected last, so once its line is there the disconnect's
    // line must be there too.
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceReadRegFailed"));
    EXPECT_EQ((QStringList{"OnDeviceDisconnectDone", "OnDeviceReadRegFailed idx=3"}), m_rec.lines);
}

TEST_F(DeviceJobQueue, RunControlCancelsQueuedReads)
{
    Hold();
    ASSERT_EQ(0, m_dev->ScheduleReadReg(3));
    ASSERT_EQ(0, m_dev->ScheduleReset(RM_RESET_HALT));
    Release();
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceResetFailed"));
    // Both records come back: the canceled read's and the failed reset's. The reset's line alone
    // would not show that the read's record was freed.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_dev->JobsReleased() == 2; }));
    DeviceTest::DrainEvents();
    // The text OnDeviceRe fits the read's events as well as the reset's, so a read that was still
    // reported would appear as a second line.
    EXPECT_EQ((QStringList{"OnDeviceResetFailed mode=0"}), m_rec.Matching("OnDeviceRe"));
    EXPECT_EQ(1u, m_dev->JobsCanceled());
}

TEST_F(DeviceJobQueue, JobWithoutItsRequiredParameterIsNeverQueued)
{
    DEVICE_JOB job{};
    job.type = JT_EXEC_VEXLO_CMD;
    EXPECT_EQ(-1, m_dev->ScheduleJob(&job));
    EXPECT_FALSE(m_dev->IsJobQueued(JT_EXEC_VEXLO_CMD));

    DEVICE_JOB big{};
    big.type = JT_WRITE_MEM;
    // Sizes just outside the range are refused: 0 and one byte above the maximum.
    EXPECT_EQ(-1, CDevice::AllocJobParam(&big, 0, 0));
    EXPECT_EQ(-1, CDevice::AllocJobParam(&big, 0, JOB_MAX_DYN_PARAM_SIZE + 1));
    ASSERT_EQ(0, CDevice::AllocJobParam(&big, 0, 16));
    EXPECT_EQ(-1, CDevice::AllocJobParam(&big, 0, 16)) << "a parameter is never allocated twice";
    // This job is never scheduled, so its parameter still belongs to the test.
    CDevice::FreeCallerJobParams(&big);
}

TEST_F(DeviceJobQueue, FindsAndCancelsByTypeAndClass)
{
    Hold();
    ASSERT_EQ(0, m_dev->ScheduleReadReg(1));
    ASSERT_EQ(0, m_dev->ScheduleHalt());
    // The class goes in as the one to search and comes back as the one where the job was found, so
    // it is set again before the next search.
    int cls = JOB_CLASS_ALL;
    EXPECT_EQ(0, m_dev->FindJob(JT_READ_REG, &cls));
    EXPECT_EQ(JOB_CLASS_READS, cls);
    cls = JOB_CLASS_CONTROL;
    EXPECT_EQ(-1, m_dev->FindJob(JT_READ_REG, &cls)) << "class 0 holds no read";
    EXPECT_TRUE(m_dev->IsJobQueued(JT_HALT));
    m_dev->CancelJobs(JT_READ_REG, JOB_CLASS_OF_TYPE);
    EXPECT_FALSE(m_dev->IsJobQueued(JT_READ_REG));
    EXPECT_TRUE(m_dev->IsJobQueued(JT_HALT));
    m_dev->CancelAllJobs();
}

TEST_F(DeviceJobQueue, WaitTimesOutWhileTheThreadIsBusy)
{
    Hold();
    ASSERT_EQ(0, m_dev->ScheduleDisconnect());
    // The clock moves 10 ms per read: 100 ms pass after about 10 polls.
    m_clock.SetStep(10);
    // The job stays queued behind the held mutex, so only the moving clock can end this wait.
    EXPECT_EQ(-1, m_dev->WaitForJob(JT_DISCONNECT, false, 100));
    m_clock.SetStep(0);
    m_dev->CancelAllJobs();
}

TEST_F(DeviceJobQueue, WaitFollowsAJobTheThreadHasAlreadyTaken)
{
    // WaitForJob answers 1 when there is no such job, -1 when the wait fails, and otherwise the
    // job's sequence number, which is why the tests below check for more than 1.
    EXPECT_EQ(1, m_dev->WaitForJob(JT_DISCONNECT, true, 1000)) << "no such job was ever scheduled";
    U64 seq = 0;
    DEVICE_JOB job{};
    job.type = JT_DISCONNECT;
    ASSERT_EQ(0, m_dev->ScheduleJob(&job, &seq));
    EXPECT_GE(seq, 2u) << "sequence numbers never collide with the 'no job' answer";
    const I64 waited = m_dev->WaitForJob(JT_DISCONNECT, true, -1);
    EXPECT_EQ(I64(seq), waited);
    // The event was delivered before the wait returned.
    EXPECT_EQ((QStringList{"OnDeviceDisconnectDone"}), m_rec.lines);
}

TEST_F(DeviceJobQueue, SuppressedJobsReachNoListener)
{
    m_dev->SetJobSuppressed(JT_DISCONNECT, true);
    ASSERT_EQ(0, m_dev->ScheduleDisconnect());
    // A sequence number shows that the job still ran to its end; suppression holds back only its
    // event. The second half repeats the job unsuppressed to show that the listener would have
    // heard it.
    EXPECT_GT(m_dev->WaitForJob(JT_DISCONNECT, true, -1), 1);
    EXPECT_TRUE(m_rec.lines.isEmpty());
    m_dev->SetJobSuppressed(JT_DISCONNECT, false);
    ASSERT_EQ(0, m_dev->ScheduleDisconnect());
    EXPECT_GT(m_dev->WaitForJob(JT_DISCONNECT, true, -1), 1);
    EXPECT_EQ((QStringList{"OnDeviceDisconnectDone"}), m_rec.lines);
}

TEST_F(DeviceJobQueue, HaltOnAnUnconnectedDeviceFailsSilently)
{
    // A halt job reports nothing itself (the polling reports the stop); its
    // failure must still end the job.
    ASSERT_EQ(0, m_dev->ScheduleHalt());
    EXPECT_GT(m_dev->WaitForJob(JT_HALT, true, -1), 1);
    EXPECT_TRUE(m_rec.lines.isEmpty());
    // A job that fails still counts as executed.
    EXPECT_EQ(1u, m_dev->JobsExecuted());
}

TEST_F(DeviceJobQueue, ExitStopsTheThreadWithJobsStillQueued)
{
    Hold();
    ASSERT_EQ(0, m_dev->ScheduleReadReg(1));
    // The thread must get past the mutex before it can end, so the hold goes before StopThread.
    Release();
    m_dev->StopThread();
    EXPECT_FALSE(m_dev->isRunning());
    ASSERT_EQ(0, m_dev->ScheduleDisconnect());
    // The clock stands still, so the 1000 ms cannot run out: the -1 has to come from the wait
    // noticing that the thread has ended.
    EXPECT_EQ(-1, m_dev->WaitForJob(JT_DISCONNECT, false, 1000)) << "nobody will run it";
}

} // namespace
