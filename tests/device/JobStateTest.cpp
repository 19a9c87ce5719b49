// The job-state machine: every pair of states, and the real job queue moving records through it.
#include "device/JobQueue_p.h"

#include <gtest/gtest.h>

#include <string>

namespace job_state_test {

constexpr JOB_STATES F = JOB_STATE_FREE;
constexpr JOB_STATES Q = JOB_STATE_QUEUED;
constexpr JOB_STATES R = JOB_STATE_RUNNING;
constexpr JOB_STATES D = JOB_STATE_DONE;
constexpr JOB_STATES C = JOB_STATE_CANCELLED;

// kAllowed[from][to], rows and columns in the order F Q R D C. Each 1 is a
// move the queue makes; each 0 one that would show a fault (a running job
// canceled under the device thread, a queued slot freed before it ran, a
// done job run again, a slot reused while its event is still on its way).
const bool kAllowed[JOB_NUM_STATES][JOB_NUM_STATES] = {
    //            F  Q  R  D  C
    /* F */ {0, 1, 0, 1, 0},   // scheduled; a made-up job event is born done
    /* Q */ {0, 0, 1, 0, 1},   // taken and run, or canceled first
    /* R */ {1, 0, 0, 1, 0},   // completes; its event may be consumed before it is marked done
    /* D */ {1, 0, 0, 0, 0},   // released once its event was consumed (or it had none)
    /* C */ {1, 0, 0, 0, 0},   // released unrun when its turn comes
};

TEST(JobStates, EveryPairOfStates)
{
    const JOB_STATES all[] = {F, Q, R, D, C};
    for (JOB_STATES from : all) {
        for (JOB_STATES to : all) {
            SCOPED_TRACE(std::string(JobStates::GetStateName(from)) + " -> " + JobStates::GetStateName(to));
            EXPECT_EQ(kAllowed[from][to], JobStates::IsAllowedTransition(from, to));
        }
    }
}

TEST(JobStates, ValuesOutsideTheEnumAreRefused)
{
    EXPECT_FALSE(JobStates::IsAllowedTransition(JOB_STATES(-1), Q));
    EXPECT_FALSE(JobStates::IsAllowedTransition(F, JOB_NUM_STATES));
    EXPECT_STREQ("Unknown", JobStates::GetStateName(JOB_NUM_STATES));
}

// Only queued and running jobs keep a waiter waiting.
TEST(JobStates, PendingMeansQueuedOrRunning)
{
    const bool kPending[JOB_NUM_STATES] = {false, true, true, false, false};
    for (int s = 0; s < JOB_NUM_STATES; s++) {
        SCOPED_TRACE(JobStates::GetStateName(JOB_STATES(s)));
        EXPECT_EQ(kPending[s], JobStates::IsPending(JOB_STATES(s)));
    }
}

// The queue on its own, played from the test as the scheduling side, the
// device thread and the event consumer would.
class JobQueueStates : public ::testing::Test {
protected:
    // Schedules a job without dynamic parameters; the ring record.
    DEVICE_JOB *Schedule(int type, CJobQueue::Ticket *ticket = nullptr)
    {
        DEVICE_JOB job{};
        job.type = type;
        CJobQueue::Ticket t;
        EXPECT_EQ(0, m_queue.Schedule(&job, &t));
        if (ticket)
            *ticket = t;
        return t.slot;
    }

    CJobQueue m_queue;
};

TEST_F(JobQueueStates, AJobRunsThroughItsStates)
{
    CJobQueue::Ticket ticket;
    DEVICE_JOB *job = Schedule(JT_READ_REG, &ticket);
    ASSERT_NE(nullptr, job);
    EXPECT_EQ(Q, m_queue.State(job));
    EXPECT_TRUE(m_queue.IsTicketPending(ticket));
    EXPECT_TRUE(m_queue.IsQueued(JT_READ_REG));

    ASSERT_EQ(job, m_queue.TakeNext());
    EXPECT_FALSE(m_queue.IsQueued(JT_READ_REG)) << "a taken job is no longer found";
    ASSERT_TRUE(m_queue.Start(job));
    EXPECT_EQ(R, m_queue.State(job));
    EXPECT_EQ(1u, m_queue.Executed());
    EXPECT_EQ(0, m_queue.Cancel(JT_ANY, JOB_CLASS_ALL)) << "a running job cannot be canceled";
    EXPECT_EQ(R, m_queue.State(job));
    EXPECT_TRUE(m_queue.IsTicketPending(ticket));

    m_queue.SetStatus(job, JOB_STATUS_FAILED);
    m_queue.Finish(job, ticket.sequence);
    EXPECT_EQ(D, m_queue.State(job));
    EXPECT_EQ(JOB_STATUS_FAILED, job->status);
    EXPECT_FALSE(m_queue.IsTicketPending(ticket)) << "a done job ends the wait";
    EXPECT_FALSE(m_queue.Start(job)) << "a done job never runs again";
    EXPECT_EQ(D, m_queue.State(job));

    EXPECT_EQ(0, m_queue.Release(job));
    EXPECT_EQ(F, m_queue.State(job));
    EXPECT_EQ(-1, m_queue.Release(job)) << "a second release frees nothing";
    EXPECT_EQ(1u, m_queue.Released());
}

TEST_F(JobQueueStates, ACanceledJobIsReleasedUnrun)
{
    CJobQueue::Ticket ticket;
    DEVICE_JOB *job = Schedule(JT_HALT, &ticket);
    EXPECT_EQ(1, m_queue.Cancel(JT_HALT, JOB_CLASS_OF_TYPE));
    EXPECT_EQ(C, m_queue.State(job));
    EXPECT_FALSE(m_queue.IsTicketPending(ticket)) << "a waiter stops waiting for a canceled job";
    EXPECT_EQ(0, m_queue.Cancel(JT_HALT, JOB_CLASS_OF_TYPE)) << "canceled once only";
    int cls = JOB_CLASS_ALL;
    EXPECT_EQ(-1, m_queue.Find(JT_HALT, &cls));

    ASSERT_EQ(job, m_queue.TakeNext()) << "the canceled record still leaves its ring in order";
    EXPECT_FALSE(m_queue.Start(job));
    EXPECT_EQ(C, m_queue.State(job));
    EXPECT_EQ(0u, m_queue.Executed());
    EXPECT_EQ(0, m_queue.Release(job));
    EXPECT_EQ(F, m_queue.State(job));
    EXPECT_EQ(1u, m_queue.Canceled());
}

// The event consumer may release a record between the device thread queuing
// its event and marking it done; the late mark must not touch the slot, even
// when a newer job has taken it meanwhile.
TEST_F(JobQueueStates, ALateFinishLeavesANewerJobInTheSlotAlone)
{
    CJobQueue::Ticket first;
    DEVICE_JOB *job = Schedule(JT_DISCONNECT, &first);
    ASSERT_EQ(job, m_queue.TakeNext());
    ASSERT_TRUE(m_queue.Start(job));
    EXPECT_EQ(0, m_queue.Release(job)) << "consumed before it was marked done";
    EXPECT_EQ(F, m_queue.State(job));

    // Fill the class until the write index comes round to the same slot.
    CJobQueue::Ticket newer;
    for (U32 i = 0; i < CJobQueue::RING_SIZE; i++)
        Schedule(JT_DISCONNECT, &newer);
    ASSERT_EQ(job, newer.slot);
    m_queue.Finish(job, first.sequence);
    EXPECT_EQ(Q, m_queue.State(job));
    EXPECT_EQ(newer.sequence, job->sequence);
    EXPECT_FALSE(m_queue.IsTicketPending(first));
    EXPECT_TRUE(m_queue.IsTicketPending(newer));

    // A stray release of the queued job is refused: the device thread would take an empty slot.
    EXPECT_EQ(-1, m_queue.Release(job));
    EXPECT_EQ(Q, m_queue.State(job));
    DEVICE_JOB extra{};
    extra.type = JT_DISCONNECT;
    EXPECT_EQ(-1, m_queue.Schedule(&extra, nullptr)) << "the ring is full: the slot was not freed";
    EXPECT_EQ(int(CJobQueue::RING_SIZE), m_queue.Cancel(JT_ANY, JOB_CLASS_ALL));
}

TEST_F(JobQueueStates, MadeUpEventsAreBornDoneAndNeverOverwritten)
{
    DEVICE_JOB record{};
    record.type = JT_HALT;
    record.result[1] = HALT_REASON_BREAKPOINT;
    record.state = JOB_STATE_RUNNING;   // whatever the caller left there, the ring decides
    DEVICE_JOB *first = m_queue.PostEventRecord(record);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(m_queue.IsRingRecord(first));
    EXPECT_EQ(D, m_queue.State(first));
    EXPECT_EQ(U64(HALT_REASON_BREAKPOINT), first->result[1]);
    for (U32 i = 1; i < CJobQueue::RING_SIZE; i++)
        ASSERT_NE(nullptr, m_queue.PostEventRecord(record)) << i;
    EXPECT_EQ(nullptr, m_queue.PostEventRecord(record)) << "the oldest event was not consumed yet";
    EXPECT_EQ(0, m_queue.Release(first));
    DEVICE_JOB *again = m_queue.PostEventRecord(record);
    EXPECT_EQ(first, again) << "its slot is used again once released";
    EXPECT_EQ(D, m_queue.State(again));
}

} // namespace job_state_test
