// The data provider's requests: answered from the caches, or recorded while read jobs are posted.
#include "device/DeviceDataProvider.h"

#include "debuginfo/Elf.h"
#include "device/DataProvider_p.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Log.h"

#include <QThread>

#include <chrono>
#include <cstring>

namespace {

// Serves memory, register and located-value requests from the caches while the target is halted,
// and otherwise records the request and posts a read job to the device. Results come back through
// the event queue, where the provider registers itself as listener. Memory and register entries
// are marked requested before their job is posted, so that a second asker joins the running read,
// and turned to failed when the job is refused. The synchronous calls pump events until the value
// arrives or read the device directly. This pointer leads DropRequestsOf to the recorded requests.
CDeviceDataProvider *g_provider = nullptr;

// Appends the raw bytes of the value in host order, so T must be trivially copyable. Payloads
// built this way are compared byte by byte in Record, hence two requests match only if their
// fields are put in the same order.
template<typename T>
void Put(std::vector<U8> &out, const T &value)
{
    const U8 *p = reinterpret_cast<const U8 *>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

} // namespace

CDeviceDataProvider *CDeviceDataProvider::_GetSingleton()
{
    // Created on the first call and not deleted here, so it outlives listeners that drop their
    // requests late during shutdown.
    static CDeviceDataProvider *instance = new CDeviceDataProvider;
    return instance;
}

CDeviceDataProvider::CDeviceDataProvider()
{
    g_provider = this;
    DEVEVENT_SetReadResultListener(this);
}

CDeviceDataProvider::~CDeviceDataProvider()
{
    g_provider = nullptr;
}

bool CDeviceDataProvider::Connected()
{
    CDevice *dev = DEVEVENT_GetDevice();
    return dev && dev->IsConnected();
}

bool CDeviceDataProvider::Halted()
{
    CDevice *dev = DEVEVENT_GetDevice();
    return dev && dev->IsHalted();
}

// Gives the device's register index for a location, or -1 if the location names no readable
// register or there is no device. Callers test for a negative result before they cast it to U32
// for the register cache.
int CDeviceDataProvider::LocRegIndex(const ELF_SYM_LOC &loc)
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (!IsRegKind(loc.kind) || loc.reg == ELF_REG_UNDEFINED || loc.reg == ELF_REG_SAME_VALUE || !dev)
        return -1;
    return dev->MapRegIndex(loc.reg);
}

// A repeated request with the same listener, kind and payload is kept once, so a listener that
// asks again while waiting does not pile up entries.
void CDeviceDataProvider::Record(int kind, std::vector<U8> payload, CDeviceEventListener *listener)
{
    for (const DATA_REQUEST &r : m_requests)
        if (r.listener == listener && r.kind == kind && r.payload == payload)
            return;
    m_requests.push_back({kind, std::move(payload), listener});
}

void CDeviceDataProvider::DropRequestsOf(CDeviceEventListener *listener)
{
    CDeviceDataProvider *p = g_provider;
    if (!p || !listener)
        return;
    std::erase_if(p->m_requests, [listener](const DATA_REQUEST &r) { return r.listener == listener; });
    // Lists that are being answered right now only lose the listener pointer. Erasing their
    // entries would shift the elements under the loop that walks them.
    for (std::vector<DATA_REQUEST> *list : p->m_answering)
        for (DATA_REQUEST &r : *list)
            if (r.listener == listener)
                r.listener = nullptr;
}

// Rejects empty ranges and those that wrap past the top of the address space. On a halted target,
// known data is answered before the call returns, and data already on its way only adds a record.
// Unknown data falls through to the read below.
int CDeviceDataProvider::RequestMem(CDeviceEventListener *listener, U32 addr, U32 nBytes, U32 chunkSize, int aw,
                                    U32 flags)
{
    if (!listener || nBytes == 0 || WrapsAddressSpace(addr, nBytes))
        return DP_NOT_AVAILABLE;
    const bool force = flags & MEM_FLAG_FORCE_READ;
    // Reading the range allocates its pages, so that the unknown runs can be found.
    const int status = MEMCACHE_Read(addr, nBytes, nullptr, nullptr);
    const bool halted = Halted();
    std::vector<U8> payload;
    Put(payload, addr);
    Put(payload, nBytes);
    if (halted && !force) {
        if (status <= CACHE_FAILED) {
            AnswerMemFromCache(listener, addr, nBytes);
            return DP_ANSWERED;
        }
        if (status == CACHE_REQUESTED) {
            Record(REQ_MEM, std::move(payload), listener);
            return DP_PENDING;
        }
    } else {
        // A forced read or a running target makes the cached bytes stale. ScheduleMemReads posts
        // jobs for unknown bytes only, so without this reset it would skip the valid ones.
        MEMCACHE_SetStatus(addr, nBytes, CACHE_UNKNOWN);
    }
    Record(REQ_MEM, std::move(payload), listener);
    ScheduleMemReads(addr, nBytes, chunkSize, aw, flags & ~MEM_FLAG_FORCE_READ);
    return DP_PENDING;
}

// Posts one job for each run of unknown bytes and returns the number of bytes covered, 0 if
// nothing was unknown or there is no device. For 16 bytes at 0x1000 with 0x1004 to 0x1007 valid,
// the runs are 0x1000 to 0x1003 and 0x1008 to 0x100F, so two jobs and a total of 12.
int CDeviceDataProvider::ScheduleMemReads(U32 addr, U32 n, U32 chunkSize, int aw, U32 flags)
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (!dev)
        return 0;
    // Kept in 64 bits because a range touching the top of the address space ends at 0x100000000,
    // which would become 0 in a U32.
    const U64 end = U64(addr) + n;
    U64 f = addr, g = end;
    int total = 0;
    for (int pass = 0; pass < 5; ++pass) {
        const I64 unknown = MEMCACHE_FindStatus(U32(f), U32(g - f), CACHE_UNKNOWN);
        if (unknown == -1)
            return total;
        if (unknown >= 0)
            f = U64(unknown);
        // The unknown run ends at the first byte that is valid, requested or failed.
        U64 runEnd = g;
        // Each hit shortens the run, so the next status is searched only in front of it and the
        // nearest of the three ends the run.
        for (U8 st : {CACHE_VALID, CACHE_REQUESTED, CACHE_FAILED}) {
            if (f + 1 >= runEnd)
                break;
            const I64 at = MEMCACHE_FindStatus(U32(f + 1), U32(runEnd - f - 1), st);
            if (at >= 0)
                runEnd = U64(at);
        }
        g = runEnd;
        if (f >= g)
            continue;
        // A value-sized run is widened to its natural alignment.
        const U64 size = g - f;
        // The start drops to a multiple of the size and an odd end moves up by one. Four bytes at
        // 0x1001 end at 0x1005; the remainder is 1, so the read becomes 0x1000 up to 0x1006, six
        // bytes.
        if (size == 2 || size == 4 || size == 8) {
            const U64 l = f % size;
            if (l != 0 && (size + l) % 2 == 1)
                ++g;
            f -= l;
        }
        MEMCACHE_SetStatus(U32(f), U32(g - f), CACHE_REQUESTED);
        if (dev->ScheduleReadMem(U32(f), U32(g - f), chunkSize, aw, flags) != 0)
            MEMCACHE_SetStatus(U32(f), U32(g - f), CACHE_FAILED);
        total += int(g - f);
        if (g >= end)
            return total;
        // The next pass looks for unknown bytes behind this run, up to the original end.
        f = g;
        g = end;
    }
    // Too fragmented: one read of the whole range.
    MEMCACHE_SetStatus(addr, n, CACHE_REQUESTED);
    if (dev->ScheduleReadMem(addr, n, chunkSize, aw, flags) != 0)
        MEMCACHE_SetStatus(addr, n, CACHE_FAILED);
    return int(n);
}

int CDeviceDataProvider::RequestRegs(CDeviceEventListener *listener, U32 count, const U32 *indices)
{
    if (!listener || !Halted() || count == 0 || !indices)
        return DP_NOT_AVAILABLE;
    std::vector<U64> values(count);
    std::vector<U8> status(count);
    const int st = REGCACHE_GetRegs(count, indices, values.data(), status.data());
    if (st <= CACHE_FAILED) {
        AnswerRegsFromCache(listener, count, indices);
        return DP_ANSWERED;
    }
    // The count and then the indices in the order given: registers 3 and 7 are stored as 2, 3, 7.
    // Asking for 7 and 3 is therefore a different request.
    std::vector<U8> payload;
    Put(payload, count);
    for (U32 i = 0; i < count; ++i)
        Put(payload, indices[i]);
    Record(REQ_REGS, std::move(payload), listener);
    // If the status is requested instead, the missing registers are already being read and the
    // record alone is enough.
    if (st == CACHE_UNKNOWN)
        ScheduleRegReads(count, indices);
    return DP_PENDING;
}

int CDeviceDataProvider::ScheduleRegReads(U32 count, const U32 *indices)
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (count > REGCACHE_GetNumRegs() || !dev)
        return -1;
    std::vector<U32> list;
    for (U32 i = 0; i < count; ++i) {
        if (REGCACHE_GetReg(indices[i], nullptr) == CACHE_UNKNOWN) {
            list.push_back(indices[i]);
            // Marking inside the loop also filters repeats: with 5, 5, 9 all unknown, the second 5
            // is no longer unknown and the job gets 5 and 9.
            REGCACHE_SetStatus(indices[i], CACHE_REQUESTED);
        }
    }
    if (!list.empty() && dev->ScheduleReadRegs(U32(list.size()), list.data()) != 0)
        for (U32 idx : list)
            REGCACHE_SetStatus(idx, CACHE_FAILED);
    return int(list.size());
}

int CDeviceDataProvider::RequestCPReg(CDeviceEventListener *listener, const char *name)
{
    if (!listener || !name || !Halted())
        return DP_NOT_AVAILABLE;
    const int st = REGCACHE_GetCPReg(name, nullptr);
    if (st <= CACHE_FAILED) {
        AnswerCPRegFromCache(listener, name);
        return DP_ANSWERED;
    }
    Record(REQ_CP_REG, std::vector<U8>(name, name + std::strlen(name)), listener);
    if (st == CACHE_UNKNOWN) {
        CDevice *dev = DEVEVENT_GetDevice();
        if (dev)
            (void)dev->ScheduleReadCPReg(name);   // a refused job leaves the request to the next invalidation
    }
    return DP_PENDING;
}

int CDeviceDataProvider::RequestLoc(CDeviceEventListener *listener, const ELF_SYM_LOC &loc, U32 nBytes)
{
    if (nBytes == 0 || nBytes > 8 || !listener)
        return DP_NOT_AVAILABLE;
    // A constant needs no target, so it is answered even while running or without a device. The
    // listener is called before this returns.
    if (loc.kind == SYM_LOC_CONST) {
        listener->OnDeviceReadLocDone(loc, nBytes, reinterpret_cast<const U8 *>(&loc.value));
        return DP_ANSWERED;
    }
    const bool memKind = IsMemKind(loc.kind);
    if (memKind && WrapsAddressSpace(loc.address, nBytes))
        return DP_NOT_AVAILABLE;
    std::vector<U8> payload;
    Put(payload, U8(nBytes));
    Put(payload, loc);
    if (Halted()) {
        // Looks up and answers in one step; only a requested or unknown status leaves the listener
        // without its answer.
        const int st = AnswerLocFromCache(listener, loc, nBytes, nullptr);
        if (st <= CACHE_FAILED)
            return DP_ANSWERED;
        if (st == CACHE_REQUESTED) {
            Record(REQ_LOC, std::move(payload), listener);
            return DP_PENDING;
        }
    } else {
        // A running target has no registers to read; answering "done" here
        // without a call would leave the asker waiting for ever.
        if (!memKind)
            return DP_NOT_AVAILABLE;
        MEMCACHE_Read(loc.address, nBytes, nullptr, nullptr);   // allocates the pages
        MEMCACHE_SetStatus(loc.address, nBytes, CACHE_UNKNOWN);
    }
    if (memKind) {
        MEMCACHE_SetStatus(loc.address, nBytes, CACHE_REQUESTED);
    } else {
        const int idx = LocRegIndex(loc);
        if (idx >= 0)
            REGCACHE_SetStatus(U32(idx), CACHE_REQUESTED);
    }
    Record(REQ_LOC, std::move(payload), listener);
    CDevice *dev = DEVEVENT_GetDevice();
    // A refused job is reported as a failed read within this call, after the request has been
    // recorded. The caller still gets DP_PENDING.
    if (!dev || dev->ScheduleReadLoc(loc, nBytes) != 0)
        OnDeviceReadLocFailed(loc, nBytes);
    return DP_PENDING;
}

// Returns a register of a halted target, waiting for it if needed. A register already requested is
// only waited for, without a second job.
int CDeviceDataProvider::ReadRegSync(CDeviceEventListener *listener, U32 index, U64 *value)
{
    if (!value || !Halted() || !REGCACHE_IsInitialized() || index >= REGCACHE_GetNumRegs())
        return DP_NOT_AVAILABLE;
    U64 v = 0;
    U8 st = REGCACHE_GetReg(index, &v);
    if (st <= CACHE_FAILED) {
        *value = v;
        return st;
    }
    if (st == CACHE_UNKNOWN) {
        if (listener) {
            std::vector<U8> payload;
            // The same layout as a RequestRegs call for one register, so Record recognises the two
            // as duplicates.
            Put(payload, U32(1));
            Put(payload, index);
            Record(REQ_REGS, std::move(payload), listener);
        }
        REGCACHE_SetStatus(index, CACHE_REQUESTED);
        CDevice *dev = DEVEVENT_GetDevice();
        if (!dev || dev->ScheduleReadReg(index) != 0)
            REGCACHE_SetStatus(index, CACHE_FAILED);
    }
    WaitForRegData(index);
    // The cache decides, not the result of the wait: a value that arrives during the last round
    // before the time-out is still returned.
    st = REGCACHE_GetReg(index, &v);
    if (st != CACHE_VALID)
        return DP_NOT_AVAILABLE;
    *value = v;
    return DP_ANSWERED;
}

// True means that the register is no longer awaited, which includes a failed read and an index
// outside the cache; false means time-out. Events are processed during the wait, so recorded
// requests may change before it returns.
bool CDeviceDataProvider::WaitForRegData(U32 index)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const U8 st = REGCACHE_GetReg(index, nullptr);
        if (index >= REGCACHE_GetNumRegs() || (st != CACHE_REQUESTED && st != CACHE_UNKNOWN))
            return true;
        // The result reaches the cache only through the event path, which runs here.
        DEVEVENT_ProcessPending(10);
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(REG_WAIT_MS)) {
            LogWarning(QStringLiteral("Timeout while waiting for register data arrival. VexloRegIdx = %1").arg(index));
            return false;
        }
        QThread::yieldCurrentThread();
    }
}

// Reads 1 to 8 bytes without recording a request. On a halted target a settled cache entry is used
// first; one that is merely requested is read directly instead of waited for.
int CDeviceDataProvider::ReadLocSync(const ELF_SYM_LOC &loc, U32 nBytes, U8 *out)
{
    if (nBytes > 8)
        return DP_BAD_SIZE;
    if (nBytes == 0)
        return DP_NOT_AVAILABLE;
    const bool halted = Halted();
    if (halted) {
        const int st = AnswerLocFromCache(nullptr, loc, nBytes, out);
        if (st <= CACHE_FAILED)
            return st;
    } else if (!IsMemKind(loc.kind) && !IsRegKind(loc.kind)) {
        return DP_NOT_AVAILABLE;
    }
    CDevice *dev = DEVEVENT_GetDevice();
    if (!out || !dev)
        return DP_NOT_AVAILABLE;
    const bool ok = dev->ReadLocDirect(loc, nBytes, out) == 0;
    // Only a halted target's values may be kept: a running one changes them.
    if (halted)
        UpdateCacheFromLoc(loc, nBytes, out, ok);
    return ok ? DP_ANSWERED : DP_NOT_AVAILABLE;
}

// Stores the outcome of a direct read. A failure is kept too, so that later requests are answered
// from the cache instead of trying the read again.
void CDeviceDataProvider::UpdateCacheFromLoc(const ELF_SYM_LOC &loc, U32 n, const U8 *data, bool ok)
{
    if (IsMemKind(loc.kind)) {
        if (!ok)
            MEMCACHE_SetStatus(loc.address, n, CACHE_FAILED);
        else if (n == 2 || n == 4 || n == 8)
            MEMCACHE_WriteItem(loc.address, n, data);
        else
            MEMCACHE_Write(loc.address, n, data, nullptr);
        return;
    }
    const int idx = LocRegIndex(loc);
    if (idx < 0)
        return;
    if (!ok) {
        REGCACHE_SetStatus(U32(idx), CACHE_FAILED);
        return;
    }
    // Starts at zero so that a read shorter than 8 bytes leaves the remaining bytes defined.
    U64 value = 0;
    std::memcpy(&value, data, n < 8 ? n : 8);   // the whole register, also when it is 64 bits wide
    REGCACHE_SetReg(U32(idx), value, CACHE_VALID);
}

// Invalidates the memory requests of other listeners and keeps the provider's own, along with the
// register and location requests. The queued memory read jobs are then cancelled in classes 0 to
// 2.
void CDeviceDataProvider::CancelMemReads()
{
    std::vector<DATA_REQUEST> kept;
    for (DATA_REQUEST &r : m_requests) {
        if (r.kind == REQ_MEM && r.listener != this)
            InvalidateRequest(r);
        else
            kept.push_back(std::move(r));
    }
    m_requests.swap(kept);
    if (CDevice *dev = DEVEVENT_GetDevice())
        for (int cls = 0; cls < 3; ++cls)
            dev->CancelJobs(JT_READ_MEM, cls);
}
