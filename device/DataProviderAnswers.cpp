// The data provider's answers: read results into the caches, and the pending requests they complete.
#include "device/DeviceDataProvider.h"

#include "debuginfo/Elf.h"
#include "device/DataProvider_p.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Log.h"

#include <cstring>

namespace {

// Copies a value out of a packed request payload. memcpy is used because fields may be unaligned,
// such as the location that starts at byte 1 of a REQ_LOC payload. A payload too short for the
// field gives a zero value instead of a read past its end.
template<typename T>
T Get(const std::vector<U8> &in, size_t at)
{
    T value {};
    if (at + sizeof value <= in.size())
        std::memcpy(&value, in.data() + at, sizeof value);
    return value;
}

// Job types whose results describe target state and can therefore be outdated. OnDeviceJobEvent
// passes other types on whatever their sequence number.
bool IsReadResult(int type)
{
    return type == JT_READ_REG || type == JT_READ_REGS || type == JT_READ_MEM || type == JT_READ_LOCATION
           || type == JT_READ_CP_REG;
}

} // namespace

void CDeviceDataProvider::OnDeviceJobEvent(const DEVICE_JOB *job)
{
    // A read scheduled before the last run-control change describes a target
    // state that is gone: neither cached nor answered.
    if (job && IsReadResult(job->type) && job->sequence < m_firstCurrentSeq)
        return;
    CDeviceEventListener::OnDeviceJobEvent(job);
}

// Empties both caches and moves the sequence limit that OnDeviceJobEvent checks. If the next job
// would get number 57, results of reads numbered 56 or lower are ignored from here on, even if
// their events are already queued. Without a device the old limit stays.
void CDeviceDataProvider::InvalidateAll(bool dropRequests)
{
    MEMCACHE_Invalidate();
    REGCACHE_Invalidate();
    if (CDevice *dev = DEVEVENT_GetDevice())
        m_firstCurrentSeq = dev->NextJobSequence();
    if (!dropRequests)
        return;
    m_requests.clear();
    // AnswerRequests moves the list it walks out of m_requests, so clearing that member does not
    // reach it. Nulling the listeners makes the walk pass over entries it has not come to yet, and
    // keeps the vector's size unchanged under the running loop.
    for (std::vector<DATA_REQUEST> *list : m_answering)
        for (DATA_REQUEST &r : *list)
            r.listener = nullptr;
}

void CDeviceDataProvider::OnDeviceConnectDone(int)
{
    if (CDevice *dev = DEVEVENT_GetDevice())
        MEMCACHE_SetBigEndian(dev->GetConfig().Endian == 1);
    InvalidateAll(true);
}

// Cached contents and pending requests belong to the old byte order, so both are dropped once the
// memory cache knows the new one. The second argument plays no part.
void CDeviceDataProvider::OnDeviceEndianessChanged(int dataEndian, int)
{
    MEMCACHE_SetBigEndian(dataEndian == 1);
    InvalidateAll(true);
}

// --- Answers from the caches ---

int CDeviceDataProvider::AnswerMemFromCache(CDeviceEventListener *l, U32 addr, U32 n)
{
    if (n == 0)
        return CACHE_FAILED;
    std::vector<U8> data(n), status(n, 0);
    int st;
    // Sizes 2, 4 and 8 are read as one item with a single status, which is spread over the bytes
    // on failure: a failed 4-byte item reports four failed bytes. Other sizes, such as 3, get a
    // status per byte from the cache.
    if (n == 2 || n == 4 || n == 8) {
        st = MEMCACHE_ReadItem(addr, n, data.data());
        if (st == CACHE_FAILED)
            std::fill(status.begin(), status.end(), U8(CACHE_FAILED));
    } else {
        st = MEMCACHE_Read(addr, n, data.data(), status.data());
    }
    // A status up to CACHE_FAILED is final, valid or failed, and is reported. Anything above it
    // means the data is not known yet: the listener hears nothing and the caller keeps the
    // request.
    if (st <= CACHE_FAILED && l)
        l->OnDeviceReadMemDone(addr, n, data.data(), status.data());
    return st;
}

int CDeviceDataProvider::AnswerRegsFromCache(CDeviceEventListener *l, U32 count, const U32 *indices)
{
    if (count == 0)
        return CACHE_FAILED;
    std::vector<U64> values(count);
    std::vector<U8> status(count);
    const int st = REGCACHE_GetRegs(count, indices, values.data(), status.data());
    if (st > CACHE_FAILED || !l)
        return st;
    // A failed register is reported as failed, never as a valid zero.
    if (count == 1 && status[0] == CACHE_VALID)
        l->OnDeviceReadRegDone(indices[0], values[0]);
    else if (count == 1)
        l->OnDeviceReadRegFailed(indices[0]);
    else
        l->OnDeviceReadRegsDone(count, indices, values.data(), status.data());
    return st;
}

int CDeviceDataProvider::AnswerCPRegFromCache(CDeviceEventListener *l, const char *name)
{
    U64 value = 0;
    const int st = REGCACHE_GetCPReg(name, &value);
    if (st == CACHE_VALID && l)
        l->OnDeviceReadCPRegDone(name, value);
    else if (st == CACHE_FAILED && l)
        l->OnDeviceReadCPRegFailed(name);
    return st;
}

// Resolves a location without touching the target: a constant carries its own value, the other
// kinds go to the memory or register cache. The size limit of 8 is that of the U64 the value
// passes through. While the status is not final, neither out nor the listener is touched; a
// failure fills out with zeros.
int CDeviceDataProvider::AnswerLocFromCache(CDeviceEventListener *l, const ELF_SYM_LOC &loc, U32 n, U8 *out)
{
    if (n == 0 || n > 8)
        return CACHE_FAILED;
    U64 value = 0;
    int st = CACHE_FAILED;
    if (loc.kind == SYM_LOC_CONST) {
        value = loc.value;
        st = CACHE_VALID;
    } else if (IsMemKind(loc.kind)) {
        st = MEMCACHE_ReadItem(loc.address, n, reinterpret_cast<U8 *>(&value));
    } else if (IsRegKind(loc.kind)) {
        // A negative index must be caught before the cast, which would turn -1 into register
        // 0xFFFFFFFF.
        const int idx = LocRegIndex(loc);
        st = idx < 0 ? int(CACHE_FAILED) : int(REGCACHE_GetReg(U32(idx), &value));
    }
    if (st > CACHE_FAILED)
        return st;
    if (st == CACHE_FAILED)
        value = 0;
    if (out)
        std::memcpy(out, &value, n);
    if (l && st == CACHE_VALID)
        l->OnDeviceReadLocDone(loc, n, reinterpret_cast<const U8 *>(&value));
    else if (l)
        l->OnDeviceReadLocFailed(loc, n);
    return st;
}

int CDeviceDataProvider::AnswerRequest(const DATA_REQUEST &r)
{
    const std::vector<U8> &p = r.payload;
    switch (r.kind) {
    case REQ_MEM:
        return AnswerMemFromCache(r.listener, Get<U32>(p, 0), Get<U32>(p, 4));
    case REQ_REGS: {
        const U32 count = Get<U32>(p, 0);
        // The count must match the payload exactly, as the copy below trusts it: 3 registers need
        // 4 + 3 * 4 = 16 bytes. A mismatch returns CACHE_FAILED, which takes the request off the
        // list in AnswerRequests.
        if (p.size() != 4 + size_t(count) * 4)
            return CACHE_FAILED;
        std::vector<U32> indices(count);
        std::memcpy(indices.data(), p.data() + 4, size_t(count) * 4);
        return AnswerRegsFromCache(r.listener, count, indices.data());
    }
    case REQ_CP_REG: {
        const std::string name(p.begin(), p.end());
        return AnswerCPRegFromCache(r.listener, name.c_str());
    }
    case REQ_LOC:
        return AnswerLocFromCache(r.listener, Get<ELF_SYM_LOC>(p, 1), Get<U8>(p, 0), nullptr);
    default:
        return CACHE_FAILED;
    }
}

void CDeviceDataProvider::AnswerRequests(int kind)
{
    // Slots may record new requests, answer others or drop requests while
    // this list is walked: new ones gather in m_requests meanwhile.
    std::vector<DATA_REQUEST> work;
    work.swap(m_requests);
    m_answering.push_back(&work);
    std::vector<DATA_REQUEST> kept;
    for (size_t i = 0; i < work.size(); ++i) {
        // The provider's own requests end here unanswered. Answering them would call its own
        // result handlers, which write the cache and start this walk again.
        if (!work[i].listener || work[i].listener == this)
            continue;
        // The answer runs on a copy, because the listener may call InvalidateAll, which nulls the
        // listener in work while the call is still under way.
        const DATA_REQUEST r = work[i];
        if (r.kind == kind && AnswerRequest(r) <= CACHE_FAILED)
            continue;
        if (work[i].listener)   // not dropped by the answer just given
            kept.push_back(r);
    }
    m_answering.pop_back();
    // Requests recorded during the walk go behind the older ones, so the list stays in order of
    // arrival.
    for (DATA_REQUEST &r : m_requests)
        kept.push_back(std::move(r));
    m_requests.swap(kept);
}

void CDeviceDataProvider::InvalidateRequest(const DATA_REQUEST &r)
{
    const std::vector<U8> &p = r.payload;
    switch (r.kind) {
    case REQ_MEM:
        MEMCACHE_SetStatus(Get<U32>(p, 0), Get<U32>(p, 4), CACHE_UNKNOWN);
        break;
    case REQ_REGS:
        // Bounded by the stored count and by the payload's real size: 12 bytes hold two indices,
        // so i = 2 would need 16 bytes and ends the loop.
        for (U32 i = 0; i < Get<U32>(p, 0) && 4 + size_t(i) * 4 + 4 <= p.size(); ++i)
            REGCACHE_SetStatus(Get<U32>(p, 4 + size_t(i) * 4), CACHE_UNKNOWN);
        break;
    case REQ_LOC: {
        const ELF_SYM_LOC loc = Get<ELF_SYM_LOC>(p, 1);
        if (IsMemKind(loc.kind))
            MEMCACHE_SetStatus(loc.address, Get<U8>(p, 0), CACHE_UNKNOWN);
        else if (LocRegIndex(loc) >= 0)
            REGCACHE_SetStatus(U32(LocRegIndex(loc)), CACHE_UNKNOWN);
        break;
    }
    default:
        break;
    }
}

// --- Read results ---

void CDeviceDataProvider::OnDeviceReadMemDone(U32 addr, U32 nBytes, const U8 *data, const U8 *status)
{
    // Memory results need a connection but not a halted target, unlike the register results below.
    if (!Connected() || !data || nBytes == 0)
        return;
    // A null status array counts as all valid, since the loop then does not run.
    bool allValid = true;
    for (U32 i = 0; status && i < nBytes; ++i)
        allValid = allValid && status[i] == CACHE_VALID;
    // A byte whose read failed keeps its failed status: it is never cached as a valid zero.
    if ((nBytes == 2 || nBytes == 4 || nBytes == 8) && allValid)
        MEMCACHE_WriteItem(addr, nBytes, data);
    else
        MEMCACHE_Write(addr, nBytes, data, status);
    AnswerRequests(REQ_MEM);
    AnswerRequests(REQ_LOC);
}

void CDeviceDataProvider::OnDeviceReadMemFailed(U32 addr, U32 nBytes)
{
    if (!Connected())
        return;
    LogWarning(QStringLiteral("Target memory readout of %1 bytes @ 0x%2 failed.").arg(nBytes).arg(addr, 0, 16));
    // Marking the range as failed makes the status final, so waiting requests are told of the
    // failure instead of staying pending.
    MEMCACHE_SetStatus(addr, nBytes, CACHE_FAILED);
    AnswerRequests(REQ_MEM);
    AnswerRequests(REQ_LOC);
}

void CDeviceDataProvider::OnDeviceReadRegDone(U32 index, U64 value)
{
    if (!Connected() || !Halted())
        return;
    REGCACHE_SetReg(index, value, CACHE_VALID);
    AnswerRequests(REQ_REGS);
    AnswerRequests(REQ_LOC);
}

void CDeviceDataProvider::OnDeviceReadRegFailed(U32 index)
{
    if (!Connected() || !Halted())
        return;
    REGCACHE_SetStatus(index, CACHE_FAILED);
    AnswerRequests(REQ_REGS);
    AnswerRequests(REQ_LOC);
}

void CDeviceDataProvider::OnDeviceReadRegsDone(U32 count, const U32 *indices, const U64 *values, const U8 *status)
{
    if (!Connected() || !Halted() || !indices || !values)
        return;
    // All registers are stored before any request is answered, so a request for several of them
    // finds the whole result at once. Without a status array the values count as valid.
    for (U32 i = 0; i < count; ++i) {
        if (status && status[i] != CACHE_VALID)
            REGCACHE_SetStatus(indices[i], CACHE_FAILED);
        else
            REGCACHE_SetReg(indices[i], values[i], CACHE_VALID);
    }
    AnswerRequests(REQ_REGS);
    AnswerRequests(REQ_LOC);
}

void CDeviceDataProvider::OnDeviceReadRegsFailed(U32 count, const U32 *indices)
{
    if (!Connected() || !Halted() || !indices)
        return;
    for (U32 i = 0; i < count; ++i)
        REGCACHE_SetStatus(indices[i], CACHE_FAILED);
    AnswerRequests(REQ_REGS);
    AnswerRequests(REQ_LOC);
}

void CDeviceDataProvider::OnDeviceReadCPRegDone(const char *name, U64 value)
{
    if (!Connected() || !Halted() || !name)
        return;
    REGCACHE_SetCPReg(name, value);
    // Location requests are not walked here: AnswerLocFromCache never looks at coprocessor
    // registers.
    AnswerRequests(REQ_CP_REG);
}

void CDeviceDataProvider::OnDeviceReadCPRegFailed(const char *)
{
    if (!Connected() || !Halted())
        return;
    AnswerRequests(REQ_CP_REG);
}

void CDeviceDataProvider::OnDeviceReadLocDone(const ELF_SYM_LOC &loc, U32 nBytes, const U8 *data)
{
    if (!Connected() || !data)
        return;
    if (IsMemKind(loc.kind)) {
        // Through the memory path, without status: every byte was read.
        if (nBytes == 2 || nBytes == 4 || nBytes == 8)
            MEMCACHE_WriteItem(loc.address, nBytes, data);
        else if (nBytes)
            MEMCACHE_Write(loc.address, nBytes, data, nullptr);
        AnswerRequests(REQ_MEM);
    } else if (IsRegKind(loc.kind) && LocRegIndex(loc) >= 0 && Halted()) {
        U64 value = 0;
        // The copy is capped at the size of value; with fewer than 8 bytes the rest stays zero.
        std::memcpy(&value, data, nBytes < 8 ? nBytes : 8);
        REGCACHE_SetReg(U32(LocRegIndex(loc)), value, CACHE_VALID);
        AnswerRequests(REQ_REGS);
    }
    AnswerRequests(REQ_LOC);
}

void CDeviceDataProvider::OnDeviceReadLocFailed(const ELF_SYM_LOC &loc, U32 nBytes)
{
    if (!Connected())
        return;
    LogWarning(QStringLiteral("Target data readout of %1 bytes @ from location 0x%2 failed.")
                   .arg(nBytes)
                   .arg(loc.address, 0, 16));
    if (IsMemKind(loc.kind)) {
        MEMCACHE_SetStatus(loc.address, nBytes, CACHE_FAILED);
        AnswerRequests(REQ_MEM);
    } else if (LocRegIndex(loc) >= 0 && Halted()) {
        REGCACHE_SetStatus(U32(LocRegIndex(loc)), CACHE_FAILED);
        AnswerRequests(REQ_REGS);
    }
    AnswerRequests(REQ_LOC);
}

void CDeviceDataProvider::OnDeviceSetTargetExecStateDone(U64 pc, U64 sp)
{
    // The cache holds the CPU's registers. A task's PC and SP (the state set
    // while a task's context is shown) are not the CPU's: kept out, or the
    // CPU's context read again later would show the task's. (0, 0) is the
    // CPU's own state again: its PC and SP are read anew.
    CDevice *dev = DEVEVENT_GetDevice();
    if (!Connected() || !dev || pc != 0 || sp != 0)
        return;
    // Unknown rather than failed, so that the next look-up is not answered from the old values. A
    // negative index means the core register has no probe register, and there is nothing to reset.
    const I64 pcIdx = dev->GetPCProbeIndex(), spIdx = dev->GetSPProbeIndex();
    if (pcIdx >= 0)
        REGCACHE_SetStatus(U32(pcIdx), CACHE_UNKNOWN);
    if (spIdx >= 0)
        REGCACHE_SetStatus(U32(spIdx), CACHE_UNKNOWN);
}
