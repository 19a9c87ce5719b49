// The data provider: target memory, registers and locations for the GUI side, from its caches or after a read job.
#pragma once

#include "device/DeviceEventListener.h"
#include "device/MemCache.h"
#include "device/RegCache.h"

#include <vector>

// The one place through which the GUI side reads target data. A request is
// answered at once from the memory and register caches when they hold it,
// else recorded while read jobs are posted and answered when their results
// arrive, by calling the asking listener's own read-done slot. Requests equal
// to a pending one are recorded once; overlapping ranges are read once and
// answered to every requester. Results of jobs scheduled before the last
// run-control change (resume, halt, step, reset, connect) are dropped: they
// describe a target state that is gone. Thread: GUI, except ReadLocSync,
// which may run in any thread. One instance (_GetSingleton), created by the
// engine; it lives until the process ends.
class CDeviceDataProvider : public CDeviceEventListener {
public:
    // Results of the requests.
    enum DP_RESULT : int {
        DP_ANSWERED = 0,        // the listener's slot has been called
        DP_NOT_AVAILABLE = 1,
        DP_PENDING = 2,         // the listener will be called later
        DP_BAD_SIZE = -1,
    };
    // Flag of RequestMem: read again even when cached (never passed to the device).
    static constexpr U32 MEM_FLAG_FORCE_READ = 0x04;
    // How long a synchronous register read waits for its job.
    static constexpr int REG_WAIT_MS = 150;

    static CDeviceDataProvider *_GetSingleton();

    int RequestMem(CDeviceEventListener *listener, U32 addr, U32 nBytes, U32 chunkSize, int aw, U32 flags);
    // Probe register indices.
    int RequestRegs(CDeviceEventListener *listener, U32 count, const U32 *indices);
    int RequestCPReg(CDeviceEventListener *listener, const char *name);
    // Up to 8 bytes of a data location (DP_NOT_AVAILABLE above 8).
    int RequestLoc(CDeviceEventListener *listener, const ELF_SYM_LOC &loc, U32 nBytes);
    // 0 and the value, 1 not available; waits up to REG_WAIT_MS delivering target events.
    int ReadRegSync(CDeviceEventListener *listener, U32 index, U64 *value);
    // Up to 8 bytes read now (from the cache when halted): 0 read, 1 not available, -1 above 8 bytes. Thread: any.
    int ReadLocSync(const ELF_SYM_LOC &loc, U32 nBytes, U8 *out);
    // Drops every other listener's pending memory requests and cancels the queued memory reads.
    void CancelMemReads();
    // Forgets the listener's pending requests (it is being destroyed).
    static void DropRequestsOf(CDeviceEventListener *listener);
    int PendingRequestCount() const { return int(m_requests.size()); }

    void OnDeviceJobEvent(const DEVICE_JOB *job) override;

    void OnDeviceConnectDone(int) override;
    void OnDeviceDisconnectDone() override { InvalidateAll(true); }
    void OnDeviceHaltDone(U32, int) override { InvalidateAll(true); }
    void OnDeviceResetDone(U32, int) override { InvalidateAll(true); }
    void OnDeviceStepped(U32) override { InvalidateAll(true); }
    void OnDeviceEvalBPCondition(U32) override { InvalidateAll(true); }
    void OnDeviceEndianessChanged(int dataEndian, int) override;
    void OnDeviceWriteAccess() override { InvalidateAll(true); }
    void OnDeviceResetTargetExecStateDone() override { InvalidateAll(true); }
    void OnDeviceResumeDone(int) override { InvalidateAll(false); }

    void OnDeviceReadMemDone(U32 addr, U32 nBytes, const U8 *data, const U8 *status) override;
    void OnDeviceReadMemFailed(U32 addr, U32 nBytes) override;
    void OnDeviceReadRegDone(U32 index, U64 value) override;
    void OnDeviceReadRegFailed(U32 index) override;
    void OnDeviceReadRegsDone(U32 count, const U32 *indices, const U64 *values, const U8 *status) override;
    void OnDeviceReadRegsFailed(U32 count, const U32 *indices) override;
    void OnDeviceReadCPRegDone(const char *name, U64 value) override;
    void OnDeviceReadCPRegFailed(const char *name) override;
    void OnDeviceReadLocDone(const ELF_SYM_LOC &loc, U32 nBytes, const U8 *data) override;
    void OnDeviceReadLocFailed(const ELF_SYM_LOC &loc, U32 nBytes) override;
    void OnDeviceSetTargetExecStateDone(U64 pc, U64 sp) override;

private:
    CDeviceDataProvider();
    ~CDeviceDataProvider() override;

    enum REQUEST_KIND : int { REQ_MEM = 0, REQ_REGS = 1, REQ_CP_REG = 2, REQ_LOC = 3 };
    struct DATA_REQUEST {
        int kind;
        std::vector<U8> payload;   // as the kind says (address and count, index list, name, count and location)
        CDeviceEventListener *listener;
    };

    void Record(int kind, std::vector<U8> payload, CDeviceEventListener *listener);
    // 0 or 1 answered (the status), 2 or 3 not yet.
    int AnswerRequest(const DATA_REQUEST &r);
    int AnswerMemFromCache(CDeviceEventListener *l, U32 addr, U32 n);
    int AnswerRegsFromCache(CDeviceEventListener *l, U32 count, const U32 *indices);
    int AnswerCPRegFromCache(CDeviceEventListener *l, const char *name);
    int AnswerLocFromCache(CDeviceEventListener *l, const ELF_SYM_LOC &loc, U32 n, U8 *out);
    void AnswerRequests(int kind);
    void InvalidateRequest(const DATA_REQUEST &r);
    void InvalidateAll(bool dropRequests);
    int ScheduleMemReads(U32 addr, U32 n, U32 chunkSize, int aw, U32 flags);
    int ScheduleRegReads(U32 count, const U32 *indices);
    bool WaitForRegData(U32 index);
    void UpdateCacheFromLoc(const ELF_SYM_LOC &loc, U32 n, const U8 *data, bool ok);
    // Probe register index of a register location; -1 for the pseudo registers and unmapped ones.
    int LocRegIndex(const ELF_SYM_LOC &loc);
    bool Connected();
    bool Halted();

    std::vector<DATA_REQUEST> m_requests;   // in order of arrival
    // Lists being answered (a slot may record, answer or drop requests
    // re-entrantly); a dropped request's listener is set to null in them.
    std::vector<std::vector<DATA_REQUEST> *> m_answering;
    // Jobs numbered below this were scheduled before the last run-control change.
    U64 m_firstCurrentSeq = 0;
};
