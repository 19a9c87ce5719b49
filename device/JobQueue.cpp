// The job rings of the device: scheduling, taking, canceling and releasing job records.
#include "device/JobQueue_p.h"

#include "foundation/Log.h"

#include <QString>

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {
// Keeps job records in fixed rings, one per queue class plus one for made-up events, and moves
// each through its states under one mutex. Schedule copies a record in at the write index;
// TakeNext hands out the oldest untaken one, the lowest class first; Start, SetStatus and Finish
// follow it through its run, and Release empties the slot for reuse. Waiters hold a ticket of slot
// and sequence number, so they can tell their job from a later one in the same slot. Outcomes are
// stored apart from the records and outlive them. Queue warnings are logged after the mutex is let
// go.
void LogQueueWarning(const char *fmt, int type)
{
    LogMsg(QString::asprintf(fmt, DeviceJobs::GetJobName(type)).toUtf8().constData(), MSG_SRC_DEVICE | 0x1A);
}
} // namespace

namespace JobStates {

//                 schedule             take               complete
//        FREE -------------> QUEUED ----------> RUNNING -------------> DONE
//        ^  ^  ^               |                  |                      |
//        |  |  |        cancel |                  | its event consumed   |
//        |  |  |               v                  | before the mark      |
//        |  |  +--- taken -- CANCELLED            | (the event is        |
//        |  |       (unrun, no event)             |  queued first)       |
//        |  +-------------------------------------+                      |
//        +----------- released: event consumed, or completed silently ---+
//
//        FREE ----------- made-up job event (event ring) ------------> DONE
bool IsAllowedTransition(JOB_STATES from, JOB_STATES to)
{
    // States arrive here as casts of a stored integer, so the range is checked before the switch.
    if (from < 0 || from >= JOB_NUM_STATES || to < 0 || to >= JOB_NUM_STATES)
        return false;
    switch (from) {
    case JOB_STATE_FREE:
        return to == JOB_STATE_QUEUED || to == JOB_STATE_DONE;
    case JOB_STATE_QUEUED:
        return to == JOB_STATE_RUNNING || to == JOB_STATE_CANCELLED;
    case JOB_STATE_RUNNING:
        return to == JOB_STATE_DONE || to == JOB_STATE_FREE;
    case JOB_STATE_DONE:
    case JOB_STATE_CANCELLED:
        return to == JOB_STATE_FREE;
    default:
        return false;
    }
}

const char *GetStateName(JOB_STATES state)
{
    static const char *const kNames[JOB_NUM_STATES] = {"Free", "Queued", "Running", "Done", "Cancelled"};
    return state >= 0 && state < JOB_NUM_STATES ? kNames[state] : "Unknown";
}

} // namespace JobStates

// The caller holds m_lock. The old state is read from the record itself, so of two threads that
// try the same move, the second is refused.
bool CJobQueue::MoveLocked(DEVICE_JOB &job, JOB_STATES to)
{
    if (!JobStates::IsAllowedTransition(JOB_STATES(job.state), to))
        return false;
    job.state = to;
    return true;
}

// Called after m_lock is released, with the type and old state copied beforehand, since the record
// may change once the lock is gone.
void CJobQueue::LogRefusedMove(int type, JOB_STATES from, JOB_STATES to)
{
    LogMsg(QString::asprintf("Job %s: unexpected state change from %s to %s refused", DeviceJobs::GetJobName(type),
                             JobStates::GetStateName(from), JobStates::GetStateName(to))
               .toUtf8()
               .constData(),
           MSG_SRC_DEVICE | 0x1A);
}

// The caller holds m_lock. The move comes first, so a refused release leaves the record and its
// parameters as they were.
bool CJobQueue::ReleaseLocked(DEVICE_JOB &job)
{
    if (!MoveLocked(job, JOB_STATE_FREE))
        return false;
    // Must come before the memset, which would wipe the only pointers to the parameters. The
    // zeroed sequence also makes old tickets stop matching this slot.
    FreeParams(&job);
    memset(&job, 0, sizeof job);
    m_released++;
    return true;
}

CJobQueue::Ring CJobQueue::NewRing()
{
    // All bits zero is a free record.
    static_assert(std::is_trivial_v<DEVICE_JOB>, "ring records are plain data");
    Ring ring(static_cast<DEVICE_JOB *>(std::calloc(RING_SIZE, sizeof(DEVICE_JOB))));
    if (!ring)
        throw std::bad_alloc();
    return ring;
}

CJobQueue::CJobQueue()
{
    for (Ring &ring : m_rings)
        ring = NewRing();
    m_eventRing = NewRing();
}

// Takes no lock, so other threads must be done with the queue by now. Only the parameters are
// freed here; the rings go with their unique_ptr.
CJobQueue::~CJobQueue()
{
    for (Ring &ring : m_rings)
        for (U32 i = 0; i < RING_SIZE; ++i)
            FreeParams(&ring[i]);
    for (U32 i = 0; i < RING_SIZE; ++i)
        FreeParams(&m_eventRing[i]);
}

// The job's type must be set before the call. The parameter belongs to the record until FreeParams
// runs or Schedule takes it over.
int CJobQueue::AllocParam(DEVICE_JOB *job, int idx, U32 size)
{
    if (!job || idx < 0 || idx >= JOB_NUM_DYN_PARAMS || job->type <= JT_NONE || job->type >= JT_LAST)
        return -1;
    if (job->dynParam[idx]) {
        LogQueueWarning("Job %s has unallocated parameter.", job->type);
        return -1;
    }
    if (size == 0 || size > JOB_MAX_DYN_PARAM_SIZE) {
        LogMsg(QString::asprintf("Size limit exceeded for dynamic parameter of job %s.",
                                 DeviceJobs::GetJobName(job->type)).toUtf8().constData(),
               MSG_SRC_DEVICE | MSG_ERROR | MSG_OUT_ALL);
        return -1;
    }
    // One zeroed byte follows the requested ones, so text that fills the parameter still ends in a
    // terminator. A size of 16 gives dynSize 17, which JobParams::HasBytes accepts for n = 16.
    job->dynParam[idx] = calloc(size_t(size) + 1, 1);
    if (!job->dynParam[idx])
        return -1;
    job->dynSize[idx] = size + 1;
    return 0;
}

// Clears pointer and size after each free, so a second call on the same record does nothing.
void CJobQueue::FreeParams(DEVICE_JOB *job)
{
    for (int i = 0; i < JOB_NUM_DYN_PARAMS; i++) {
        free(job->dynParam[i]);
        job->dynParam[i] = nullptr;
        job->dynSize[i] = 0;
    }
}

int CJobQueue::Schedule(DEVICE_JOB *job, Ticket *ticket)
{
    // Refused before anything is touched: the parameters stay with the caller here, while the
    // refusals below free them.
    if (!job || job->type <= JT_NONE || job->type >= JT_LAST)
        return -1;
    // A record that lacks its required parameter would never be executable.
    if (DeviceJobs::NeedsDynParam0(job->type) && !job->dynParam[0]) {
        FreeParams(job);
        return -1;
    }
    const int cls = DeviceJobs::GetJobQueueClass(job->type);
    std::unique_lock<std::mutex> lock(m_lock);
    DEVICE_JOB &slot = m_rings[cls][m_write[cls]];
    // The slot's state decides whether the ring is full, not the indices: a job that was taken but
    // not yet released still occupies its slot.
    if (slot.state != JOB_STATE_FREE) {
        lock.unlock();
        LogQueueWarning("Job %s not scheduled. Queue is full.", job->type);
        FreeParams(job);
        return -1;
    }
    slot = *job;
    slot.queueClass = cls;
    // Numbers rise across all classes and are not reused, which lets a ticket, Finish and the
    // outcome table identify one particular job.
    slot.sequence = m_nextSeq++;
    slot.status = JOB_STATUS_DONE;
    // The copy brought along whatever state the caller's record held; the move to queued is
    // allowed only from free.
    slot.state = JOB_STATE_FREE;
    (void)MoveLocked(slot, JOB_STATE_QUEUED);  // always allowed from free
    m_write[cls] = (m_write[cls] + 1) % RING_SIZE;
    m_queued[cls]++;
    m_lastOfType[slot.type] = {&slot, slot.sequence, slot.type};
    if (ticket)
        *ticket = m_lastOfType[slot.type];
    // The ring copy owns the parameters now.
    for (int i = 0; i < JOB_NUM_DYN_PARAMS; i++) {
        job->dynParam[i] = nullptr;
        job->dynSize[i] = 0;
    }
    return 0;
}

// A canceled record is handed out too, because it still has to be released; Start then tells the
// caller not to run it.
DEVICE_JOB *CJobQueue::TakeNext()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (int cls = 0; cls < NUM_CLASSES; cls++) {
        while (m_queued[cls] > 0) {
            DEVICE_JOB *job = &m_rings[cls][m_read[cls]];
            m_read[cls] = (m_read[cls] + 1) % RING_SIZE;
            m_queued[cls]--;
            if (IsValidLocked(job))
                return job;
            // Never let a broken head block its class: it is canceled and freed.
            const int type = job->type;
            (void)MoveLocked(*job, JOB_STATE_CANCELLED);
            (void)ReleaseLocked(*job);
            lock.unlock();
            LogQueueWarning("Job %s dropped: required parameter missing.", type);
            lock.lock();
        }
    }
    return nullptr;
}

// Cancel scans only untaken records, so a job can no longer be canceled between TakeNext and this
// call.
bool CJobQueue::Start(DEVICE_JOB *job)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const JOB_STATES from = JOB_STATES(job->state);
    if (from == JOB_STATE_CANCELLED)
        return false;
    if (!MoveLocked(*job, JOB_STATE_RUNNING)) {
        const int type = job->type;
        lock.unlock();
        LogRefusedMove(type, from, JOB_STATE_RUNNING);
        return false;
    }
    m_executed++;
    return true;
}

// Call it before the job's event can be consumed: a released record has sequence 0, and the
// outcome would be filed under that.
void CJobQueue::SetStatus(DEVICE_JOB *job, int status)
{
    std::lock_guard<std::mutex> lock(m_lock);
    job->status = status;
    // Kept apart from the record: the GUI thread may release it with its event.
    m_outcomes[job->sequence % OUTCOME_COUNT] = {job->sequence, status};
}

// The caller notes the sequence while the record is still its own. If the GUI thread released the
// record first, state or sequence no longer fits and nothing happens.
void CJobQueue::Finish(DEVICE_JOB *job, U64 sequence)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (job->state == JOB_STATE_RUNNING && job->sequence == sequence) {
        (void)MoveLocked(*job, JOB_STATE_DONE);  // always allowed from running
    }
}

bool CJobQueue::OutcomeOf(const Ticket &ticket, int *status) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The table is indexed by sequence modulo 1024, so jobs 2 and 1026 share entry 2. Once 1026
    // stores its status, the comparison below fails for 2.
    const Outcome &outcome = m_outcomes[ticket.sequence % OUTCOME_COUNT];
    if (ticket.sequence == 0 || outcome.sequence != ticket.sequence)
        return false;
    if (status)
        *status = outcome.status;
    return true;
}

bool CJobQueue::IsTicketPending(const Ticket &ticket)
{
    if (!ticket.slot)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    // A free slot has sequence 0; a reused one a newer number.
    return ticket.slot->sequence == ticket.sequence && JobStates::IsPending(JOB_STATES(ticket.slot->state));
}

bool CJobQueue::LastTicketOfType(int type, Ticket *ticket)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Ticket best;
    // Types never scheduled keep sequence 0 and cannot win. For a group such as JT_ANY_STEP the
    // newest job counts: of sequences 5 and 9, the ticket with 9 is returned.
    for (int t = 1; t < JT_LAST; t++) {
        const bool match = t == type || type == JT_ANY || (type == JT_ANY_STEP && DeviceJobs::IsStepType(t));
        if (match && m_lastOfType[t].sequence > best.sequence)
            best = m_lastOfType[t];
    }
    *ticket = best;
    return best.slot != nullptr;
}

bool CJobQueue::Matches(const DEVICE_JOB &job, int type) const
{
    if (job.type == JT_NONE)
        return false;
    return type == JT_ANY || job.type == type || (type == JT_ANY_STEP && DeviceJobs::IsStepType(job.type));
}

// The caller holds m_lock. A queueClass outside the valid range selects every class.
int CJobQueue::FindLocked(int type, int queueClass, U32 *index)
{
    for (int cls = 0; cls < NUM_CLASSES; cls++) {
        if (queueClass >= 0 && queueClass < NUM_CLASSES && cls != queueClass)
            continue;
        // Counts by m_queued, since equal read and write indices can mean empty or full. With read
        // at 9998 and four untaken records it visits 9998, 9999, 0 and 1.
        for (U32 k = 0, i = m_read[cls]; k < m_queued[cls]; k++, i = (i + 1) % RING_SIZE) {
            if (Matches(m_rings[cls][i], type) && m_rings[cls][i].state == JOB_STATE_QUEUED) {
                *index = i;
                return cls;
            }
        }
    }
    return -1;
}

// The index is a snapshot: once the lock is released, the device thread may take that job.
int CJobQueue::Find(int type, int *queueClass)
{
    int cls = queueClass ? *queueClass : JOB_CLASS_ALL;
    if (cls == JOB_CLASS_OF_TYPE)
        cls = DeviceJobs::GetJobQueueClass(type);
    std::lock_guard<std::mutex> lock(m_lock);
    U32 index = 0;
    const int found = FindLocked(type, cls, &index);
    if (found < 0)
        return -1;
    if (queueClass)
        *queueClass = found;
    return int(index);
}

bool CJobQueue::IsQueued(int type)
{
    int cls = type == JT_ANY_STEP ? JOB_CLASS_CONTROL : JOB_CLASS_ALL;
    return Find(type, &cls) >= 0;
}

// Canceled records stay in the ring and in m_queued, so the read index still passes over them in
// order; TakeNext hands them out for release.
int CJobQueue::Cancel(int type, int queueClass)
{
    if (queueClass == JOB_CLASS_OF_TYPE)
        queueClass = DeviceJobs::GetJobQueueClass(type);
    std::lock_guard<std::mutex> lock(m_lock);
    int canceled = 0;
    for (int cls = 0; cls < NUM_CLASSES; cls++) {
        if (queueClass >= 0 && queueClass < NUM_CLASSES && cls != queueClass)
            continue;
        for (U32 k = 0, i = m_read[cls]; k < m_queued[cls]; k++, i = (i + 1) % RING_SIZE) {
            DEVICE_JOB &job = m_rings[cls][i];
            if (Matches(job, type) && job.state == JOB_STATE_QUEUED && MoveLocked(job, JOB_STATE_CANCELLED))
                canceled++;
        }
    }
    m_canceled += U64(canceled);
    return canceled;
}

// The copy takes over the parameter pointers and frees them on release, so the caller must not
// free them after a success. On null they remain the caller's.
DEVICE_JOB *CJobQueue::PostEventRecord(const DEVICE_JOB &record)
{
    std::lock_guard<std::mutex> lock(m_lock);
    DEVICE_JOB *job = &m_eventRing[m_eventIdx];
    // A record whose event was not consumed yet is never overwritten.
    if (job->state != JOB_STATE_FREE)
        return nullptr;
    *job = record;
    job->state = JOB_STATE_FREE;
    (void)MoveLocked(*job, JOB_STATE_DONE);  // always allowed from free
    m_eventIdx = (m_eventIdx + 1) % RING_SIZE;
    return job;
}

bool CJobQueue::InRing(const Ring &ring, const DEVICE_JOB *job)
{
    const DEVICE_JOB *first = ring.get();
    if (job < first || job >= first + RING_SIZE)
        return false;
    // Rejects a pointer into the middle of a record, which the range check alone would accept.
    const size_t offset = size_t(reinterpret_cast<const char *>(job) - reinterpret_cast<const char *>(first));
    return offset % sizeof(DEVICE_JOB) == 0;
}

bool CJobQueue::IsRingRecord(const DEVICE_JOB *job) const
{
    if (!job)
        return false;
    for (const auto &ring : m_rings)
        if (InRing(ring, job))
            return true;
    return InRing(m_eventRing, job);
}

bool CJobQueue::IsValidLocked(const DEVICE_JOB *job) const
{
    if (!IsRingRecord(job) || job->type <= JT_NONE || job->type >= JT_LAST)
        return false;
    return !DeviceJobs::NeedsDynParam0(job->type) || job->dynParam[0];
}

bool CJobQueue::IsValid(const DEVICE_JOB *job) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return IsValidLocked(job);
}

int CJobQueue::Release(DEVICE_JOB *job)
{
    // Needs no lock, as the ring addresses do not change after construction.
    if (!IsRingRecord(job))
        return -1;
    std::unique_lock<std::mutex> lock(m_lock);
    const JOB_STATES from = JOB_STATES(job->state);
    if (from == JOB_STATE_FREE)
        return -1;  // released already: nothing left to free
    if (ReleaseLocked(*job))
        return 0;
    const int type = job->type;
    lock.unlock();
    LogRefusedMove(type, from, JOB_STATE_FREE);
    return -1;
}

JOB_STATES CJobQueue::State(const DEVICE_JOB *job) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return JOB_STATES(job->state);
}

U64 CJobQueue::NextSequence() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nextSeq;
}

// Counted when a job starts, so one still running is included.
U64 CJobQueue::Executed() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_executed;
}

// Counts only what Cancel canceled, not the broken records TakeNext drops.
U64 CJobQueue::Canceled() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_canceled;
}

// Includes event ring records and the broken ones dropped by TakeNext.
U64 CJobQueue::Released() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_released;
}
