// The job rings of the device: three queue classes and the ring of made-up job events.
#pragma once

#include "device/DeviceTypes.h"

#include <cstdlib>
#include <memory>
#include <mutex>

// Fixed rings of job records. Any thread schedules; the device thread takes
// and completes; the GUI thread releases a record after its event. Every
// change of a record's state goes through MoveLocked. Thread: any (guarded
// by m_lock). Owner: CDevice.
class CJobQueue {
public:
    static constexpr int NUM_CLASSES = JOB_NUM_CLASSES;
    static constexpr U32 RING_SIZE = 10000;
    static constexpr U64 FIRST_SEQUENCE = 2;  // 1 means "no such job" to waiters

    // Where a scheduled job lies, for waiting on it.
    struct Ticket {
        DEVICE_JOB *slot = nullptr;
        U64 sequence = 0;
        int type = 0;
    };

    CJobQueue();
    ~CJobQueue();

    // Copies the record into its class's ring as queued: 0, or -1 when full
    // (the caller's parameters are then freed). The ring copy owns the parameters.
    int Schedule(DEVICE_JOB *job, Ticket *ticket);
    // Takes the next record in class order off its ring (queued, or canceled
    // meanwhile); null when none. Records lacking a required parameter are
    // released with a warning.
    DEVICE_JOB *TakeNext();
    // Queued to running, counted as executed: true when the taken record is
    // to run, false when it was canceled (the caller releases it).
    bool Start(DEVICE_JOB *job);
    void SetStatus(DEVICE_JOB *job, int status);
    // Running to done, unless the record was released (and perhaps reused) meanwhile.
    void Finish(DEVICE_JOB *job, U64 sequence);
    // Whether the ticket's job is still pending (queued or running).
    bool IsTicketPending(const Ticket &ticket);
    // The last scheduled job of a type; false when none was ever scheduled.
    bool LastTicketOfType(int type, Ticket *ticket);
    // The JOB_STATUS the ticket's job finished with; false when it has not
    // finished, was canceled unrun, or finished too long ago to be known.
    bool OutcomeOf(const Ticket &ticket, int *status) const;

    // Ring index of the first queued job of the type; -1 none. *queueClass
    // selects (JOB_QUEUE_CLASSES, null all) and receives the class found.
    int Find(int type, int *queueClass);
    bool IsQueued(int type);
    // Queued jobs of the type in the selected classes become canceled; the number canceled.
    int Cancel(int type, int queueClass);

    // Copies a made-up job event into the next free record of the event
    // ring, as done; null when that record's event was not consumed yet.
    DEVICE_JOB *PostEventRecord(const DEVICE_JOB &record);
    bool IsRingRecord(const DEVICE_JOB *job) const;
    bool IsValid(const DEVICE_JOB *job) const;
    // Frees the record and its parameters (done, canceled or running: the
    // GUI thread may consume an event before the device thread marks its
    // job done). 0; -1 for a record outside the rings, a free one, or one
    // whose state may not be freed (a queued job is canceled first).
    int Release(DEVICE_JOB *job);
    JOB_STATES State(const DEVICE_JOB *job) const;

    static int AllocParam(DEVICE_JOB *job, int idx, U32 size);
    static void FreeParams(DEVICE_JOB *job);

    // The number the next scheduled job receives.
    U64 NextSequence() const;
    U64 Executed() const;
    U64 Canceled() const;
    U64 Released() const;

private:
    // The one place that changes a record's state. A move that
    // JobStates::IsAllowedTransition refuses is not made (false): freeing a
    // queued record would hand the device thread an empty slot, and a second
    // release could free a newer job that took the slot meanwhile.
    static bool MoveLocked(DEVICE_JOB &job, JOB_STATES to);
    static void LogRefusedMove(int type, JOB_STATES from, JOB_STATES to);
    // Frees the record through the move to free; false when refused.
    bool ReleaseLocked(DEVICE_JOB &job);
    // A ring of RING_SIZE records, all zero (free) at first. Taken from calloc,
    // whose large blocks come as untouched zero pages: a start-up does not
    // write megabytes of records that most sessions never reach.
    struct FreeRing {
        void operator()(DEVICE_JOB *ring) const { std::free(ring); }
    };
    typedef std::unique_ptr<DEVICE_JOB[], FreeRing> Ring;
    static Ring NewRing();
    static bool InRing(const Ring &ring, const DEVICE_JOB *job);
    bool IsValidLocked(const DEVICE_JOB *job) const;
    int FindLocked(int type, int queueClass, U32 *index);
    bool Matches(const DEVICE_JOB &job, int type) const;

    mutable std::mutex m_lock;  // guards indices, counters and the type/state/status of every record
    Ring m_rings[NUM_CLASSES];
    Ring m_eventRing;
    U32 m_read[NUM_CLASSES] = {};
    U32 m_write[NUM_CLASSES] = {};
    U32 m_queued[NUM_CLASSES] = {};  // untaken records: read == write is also a full ring
    U32 m_eventIdx = 0;
    U64 m_nextSeq = FIRST_SEQUENCE;
    Ticket m_lastOfType[JT_LAST] = {};
    // The status of each finished job by sequence, for its waiter after its
    // record was released and perhaps reused.
    struct Outcome {
        U64 sequence = 0;
        int status = 0;
    };
    static constexpr U32 OUTCOME_COUNT = 1024;
    Outcome m_outcomes[OUTCOME_COUNT] = {};
    U64 m_executed = 0, m_canceled = 0, m_released = 0;
};
