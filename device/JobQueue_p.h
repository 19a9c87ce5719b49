// The job rings of the device: three queue classes and the ring of made-up job events.
#pragma once

#include "device/DeviceTypes.h"

#include <mutex>
#include <vector>

// Fixed rings of job records. Any thread schedules; the device thread takes
// and completes; the GUI thread releases a record after its event. Thread:
// any (guarded by m_lock). Owner: CDevice.
class CJobQueue {
public:
    static constexpr int NUM_CLASSES = 3;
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

    // Copies the record into its class's ring: 0, or -1 when full (the
    // caller's parameters are then freed). The ring copy owns the parameters.
    int Schedule(DEVICE_JOB *job, Ticket *ticket);
    // Takes the next executable record in class order; null when none.
    // Records lacking a required parameter are released with a warning.
    DEVICE_JOB *TakeNext();
    // True when the taken record is still pending (not canceled).
    bool IsPending(const DEVICE_JOB *job);
    void SetStatus(DEVICE_JOB *job, int status);
    // Ends the pending state, unless the record was released and reused meanwhile.
    void ClearPending(DEVICE_JOB *job, U64 sequence);
    // Whether the ticket's job is still pending (queued or running).
    bool IsTicketPending(const Ticket &ticket);
    // The last scheduled job of a type; false when none was ever scheduled.
    bool LastTicketOfType(int type, Ticket *ticket);

    int Find(int type, int *queueClass);
    bool IsQueued(int type);
    // Clears the pending flag of untaken jobs; the number canceled.
    int Cancel(int type, int queueClass);

    // A free record of the event ring, zeroed; null when all are in use.
    DEVICE_JOB *TakeEventRecord();
    bool IsRingRecord(const DEVICE_JOB *job) const;
    bool IsValid(const DEVICE_JOB *job) const;
    void Release(DEVICE_JOB *job);

    static int AllocParam(DEVICE_JOB *job, int idx, U32 size);
    static void FreeParams(DEVICE_JOB *job);

    // The number the next scheduled job receives.
    U64 NextSequence() const;
    U64 Executed() const;
    U64 Canceled() const;
    U64 Released() const;
    void CountExecuted();

private:
    bool InRing(const std::vector<DEVICE_JOB> &ring, const DEVICE_JOB *job) const;
    bool IsValidLocked(const DEVICE_JOB *job) const;
    int FindLocked(int type, int queueClass, U32 *index);
    bool Matches(const DEVICE_JOB &job, int type) const;

    mutable std::mutex m_lock;  // guards indices, counters and the type/flags/status of every record
    std::vector<DEVICE_JOB> m_rings[NUM_CLASSES];
    std::vector<DEVICE_JOB> m_eventRing;
    U32 m_read[NUM_CLASSES] = {};
    U32 m_write[NUM_CLASSES] = {};
    U32 m_queued[NUM_CLASSES] = {};  // untaken records: read == write is also a full ring
    U32 m_eventIdx = 0;
    U64 m_nextSeq = FIRST_SEQUENCE;
    Ticket m_lastOfType[JT_LAST] = {};
    U64 m_executed = 0, m_canceled = 0, m_released = 0;
};
