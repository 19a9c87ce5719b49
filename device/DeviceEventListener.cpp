// The listener registry and the default routing of job events to listener operations.
#include "device/DeviceEventListener.h"

#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceListeners_p.h"
#include "foundation/ThreadRules.h"

#include <algorithm>
#include <vector>

namespace {

// Listeners in order of registration, which is also the order of delivery. While depth is above 0
// entries are emptied and not erased, so the indices of running loops stay valid. There is no
// lock; Add and Remove assert the GUI thread instead.
struct Registry {
    std::vector<CDeviceEventListener *> list;
    int depth = 0;       // nesting of ForEach
    bool holes = false;  // entries emptied during a delivery
};

Registry &Reg()
{
    // Created on first use and not deleted, so listeners with static storage can register before
    // main and still unregister during exit, whatever the order of construction and destruction.
    static Registry *r = new Registry;
    return *r;
}

// Returns the job's own memory without a copy or a check: a null parameter reaches the listener as
// null, and the text lives no longer than the job's buffer.
const char *Text(const DEVICE_JOB *job, int idx)
{
    return static_cast<const char *>(job->dynParam[idx]);
}

// The element count is not part of the pointer; it travels separately in param or result.
template <typename T> const T *Ptr(const DEVICE_JOB *job, int idx)
{
    return static_cast<const T *>(job->dynParam[idx]);
}

// A missing or too short buffer gives an all-zero location, so listeners get a reference to a
// complete structure in any case.
ELF_SYM_LOC LocOf(const DEVICE_JOB *job)
{
    ELF_SYM_LOC loc{};
    if (job->dynParam[0] && job->dynSize[0] >= sizeof loc)
        loc = *static_cast<const ELF_SYM_LOC *>(job->dynParam[0]);
    return loc;
}

} // namespace

namespace DeviceListeners {

// Called from the base constructor, when the derived part does not exist yet, so the pointer is
// only stored. A listener added during a delivery lands behind the count that ForEach took at its
// start and gets no call from that delivery.
void Add(CDeviceEventListener *listener)
{
    TAVIX_ASSERT_GUI_THREAD();
    Reg().list.push_back(listener);
}

void Remove(CDeviceEventListener *listener)
{
    TAVIX_ASSERT_GUI_THREAD();
    Registry &r = Reg();
    auto it = std::find(r.list.begin(), r.list.end(), listener);
    if (it == r.list.end())
        return;
    // Erasing during a delivery would shift later entries down and make the loop skip one. With A,
    // B, C and B removing itself at index 1, C would move to index 1 while the loop goes on to 2.
    if (r.depth > 0) {
        *it = nullptr;
        r.holes = true;
    } else {
        r.list.erase(it);
    }
}

// Deliveries may nest, since a callback can cause another one; depth counts them. A listener
// destroyed by an earlier callback of the same delivery is passed over, because its slot is null
// by then.
void ForEach(const std::function<void(CDeviceEventListener *)> &fn)
{
    Registry &r = Reg();
    r.depth++;
    // Index-based: a listener may add or remove listeners while it runs.
    const size_t n = r.list.size();
    for (size_t i = 0; i < n && i < r.list.size(); i++) {
        // The slot is read from the vector in each round, as an Add in a callback may have moved
        // its storage.
        if (CDeviceEventListener *l = r.list[i])
            fn(l);
    }
    // Only the outermost delivery compacts the list; an inner one would shift entries under the
    // loops still running around it.
    if (--r.depth == 0 && r.holes) {
        r.list.erase(std::remove(r.list.begin(), r.list.end(), nullptr), r.list.end());
        r.holes = false;
    }
}

int Count()
{
    const Registry &r = Reg();
    // Emptied slots are left out, so the number is also right when asked during a delivery.
    return int(std::count_if(r.list.begin(), r.list.end(), [](auto *l) { return l != nullptr; }));
}

} // namespace DeviceListeners

CDeviceEventListener::CDeviceEventListener()
{
    DeviceListeners::Add(this);
}

CDeviceEventListener::~CDeviceEventListener()
{
    // The derived part is already destroyed here, so the object leaves the registry first and no
    // delivery can reach it during the steps below.
    DeviceListeners::Remove(this);
    // A request of a listener that is gone is never answered.
    CDeviceDataProvider::DropRequestsOf(this);
    // Clears the slot only if this object holds it; another listener registered there since then
    // keeps it.
    if (DEVEVENT_GetReadResultListener() == this)
        DEVEVENT_SetReadResultListener(nullptr);
}

// Runs three steps in a fixed order: the write notice, the operation of the job type, then the
// follow-up notices. A listener that drops its cached data in OnDeviceWriteAccess has therefore
// done so before its own write operation runs. An override that still wants the operations called
// has to call this base version.
void CDeviceEventListener::OnDeviceJobEvent(const DEVICE_JOB *job)
{
    if (!job)
        return;
    const bool done = job->status == JOB_STATUS_DONE;
    switch (job->type) {
    // The status is not tested: DispatchMemJob reports a write that landed only in part as failed,
    // and target memory has changed all the same.
    case JT_WRITE_REG: case JT_WRITE_CP_REG: case JT_WRITE_MEM: case JT_WRITE_MEM_MULTIPLE:
    case JT_WRITE_BYTE: case JT_WRITE_LOCATION: {
        CDevice *dev = DEVEVENT_GetDevice();
        // Without a device, or with halt events disabled, the write notice is left out, but the
        // job is still routed below.
        if (dev && dev->AreHaltEventsEnabled())
            OnDeviceWriteAccess();
        break;
    }
    default:
        break;
    }
    RouteJob(job, done);
    RouteAfterJob(job);
}

// First of five linked switches. Each default hands the job on: RouteMemJob, RouteBreakJob,
// RouteTraceJob and, last, RouteConfigJob. The first switch that lists a type ends the search, so
// a new type belongs in exactly one of them.
void CDeviceEventListener::RouteJob(const DEVICE_JOB *job, bool done)
{
    // Both values are formed before the type is known. Result 0 is a pc only in the run-control
    // cases; the others read the results again with their own meaning.
    const U32 pc = U32(job->result[0]);
    const int p0 = int(job->param[0]);
    switch (job->type) {
    case JT_CONNECT: done ? OnDeviceConnectDone(p0) : OnDeviceConnectFailed(p0); break;
    case JT_DISCONNECT: done ? OnDeviceDisconnectDone() : OnDeviceDisconnectFailed(); break;
    case JT_RESET: done ? OnDeviceResetDone(pc, p0) : OnDeviceResetFailed(pc, p0); break;
    // Result 1 is the halt reason, the argument that RouteAfterJob fills with a HALT_REASON
    // constant.
    case JT_HALT: done ? OnDeviceHaltDone(pc, int(job->result[1])) : OnDeviceHaltFailed(); break;
    case JT_CONTINUE: done ? OnDeviceResumeDone(p0) : OnDeviceResumeFailed(p0); break;
    case JT_STEP_INST: done ? OnDeviceStepInstDone(pc) : OnDeviceStepInstFailed(pc); break;
    case JT_STEP_INTO: done ? OnDeviceStepIntoDone(pc) : OnDeviceStepIntoFailed(pc); break;
    case JT_STEP_OVER: done ? OnDeviceStepOverDone(pc) : OnDeviceStepOverFailed(pc); break;
    case JT_STEP_OUT: done ? OnDeviceStepOutDone(pc) : OnDeviceStepOutFailed(pc); break;
    case JT_RUN_TO: done ? OnDeviceRunToSymbolDone(pc) : OnDeviceRunToSymbolFailed(pc); break;
    case JT_EXEC_VEXLO_CMD:
        done ? OnDeviceExecVexloCmdDone(Text(job, 0)) : OnDeviceExecVexloCmdFailed(Text(job, 0), Text(job, 1));
        break;
    case JT_END_DOWNLOAD:
        // The status only says that the download failed, so the code comes from result 0, where
        // the dispatcher stored it sign-extended: 0xFFFFFFFFFFFFFFFB turns back into -5.
        done ? OnDeviceEndDownloadDone(Text(job, 0), p0)
             : OnDeviceEndDownloadFailed(Text(job, 0), p0, int(I64(job->result[0])));
        break;
    case JT_SET_TARGET_EXEC_STATE:
        done ? OnDeviceSetTargetExecStateDone(job->param[0], job->param[1])
             : OnDeviceSetTargetExecStateFailed(job->param[0], job->param[1]);
        break;
    case JT_RESET_TARGET_EXEC_STATE:
        done ? OnDeviceResetTargetExecStateDone() : OnDeviceResetTargetExecStateFailed();
        break;
    case JT_GET_DEVICE_INFO:
        done ? OnDeviceGetDeviceInfoDone(Text(job, 0), U32(job->result[1])) : OnDeviceGetDeviceInfoFailed(Text(job, 0));
        break;
    case JT_MEASURE_CORE_SPEED:
        done ? OnDeviceMeasureCoreSpeedDone(U32(job->result[0])) : OnDeviceMeasureCoreSpeedFailed();
        break;
    case JT_SET_SH_INPUT_TEXT:
        done ? OnDeviceSetSHInputTextDone(U32(job->param[0]), Text(job, 0))
             : OnDeviceSetSHInputTextFailed(U32(job->param[0]), Text(job, 0));
        break;
    default:
        RouteMemJob(job, done);
        break;
    }
}

void CDeviceEventListener::RouteMemJob(const DEVICE_JOB *job, bool done)
{
    // Narrowed to 32 bits, as the dispatcher does with addresses, counts and indices before it
    // calls the job bodies.
    const U32 p0 = U32(job->param[0]), p1 = U32(job->param[1]);
    switch (job->type) {
    case JT_READ_MEM:
        done ? OnDeviceReadMemDone(p0, p1, Ptr<U8>(job, 0), Ptr<U8>(job, 1)) : OnDeviceReadMemFailed(p0, p1);
        break;
    case JT_WRITE_MEM:
        done ? OnDeviceWriteMemDone(p0, p1, Ptr<U8>(job, 0)) : OnDeviceWriteMemFailed(p0, p1, Ptr<U8>(job, 0));
        break;
    case JT_WRITE_MEM_MULTIPLE:
        done ? OnDeviceWriteMemMultipleDone(p0, Ptr<U32>(job, 0), Ptr<U8>(job, 1))
             : OnDeviceWriteMemMultipleFailed(p0, Ptr<U32>(job, 0), Ptr<U8>(job, 1));
        break;
    case JT_READ_REG: done ? OnDeviceReadRegDone(p0, job->result[0]) : OnDeviceReadRegFailed(p0); break;
    // The value reported is the one the job asked to write, not one read back from the register.
    case JT_WRITE_REG: done ? OnDeviceWriteRegDone(p0, job->param[1]) : OnDeviceWriteRegFailed(p0); break;
    case JT_READ_CP_REG:
        done ? OnDeviceReadCPRegDone(Text(job, 0), job->result[0]) : OnDeviceReadCPRegFailed(Text(job, 0));
        break;
    case JT_WRITE_CP_REG:
        // The name takes buffer 0, so the value sits in param 0 here and not in param 1 as for
        // JT_WRITE_REG.
        done ? OnDeviceWriteCPRegDone(Text(job, 0), job->param[0]) : OnDeviceWriteCPRegFailed(Text(job, 0));
        break;
    case JT_READ_REGS:
        done ? OnDeviceReadRegsDone(p0, Ptr<U32>(job, 0), Ptr<U64>(job, 1), Ptr<U8>(job, 2))
             : OnDeviceReadRegsFailed(p0, Ptr<U32>(job, 0));
        break;
    case JT_READ_LOCATION: {
        // A local copy whose address serves as the byte pointer, so the bytes are valid only
        // during the call. They keep the memory order in which ReadLoc stored them; the first p0
        // of them, at most 8, count.
        const U64 value = job->result[0];
        done ? OnDeviceReadLocDone(LocOf(job), p0, reinterpret_cast<const U8 *>(&value))
             : OnDeviceReadLocFailed(LocOf(job), p0);
        break;
    }
    case JT_READ_LOCS:
        // The dispatcher does not use param 1 for this type; it is carried through unchanged for
        // the listener.
        done ? OnDeviceReadLocsDone(p0, Ptr<ELF_SYM_LOC>(job, 0), Ptr<U64>(job, 1), Ptr<U8>(job, 2), p1)
             : OnDeviceReadLocsFailed(p0, Ptr<ELF_SYM_LOC>(job, 0), p1);
        break;
    case JT_WRITE_LOCATION:
        done ? OnDeviceWriteLocDone(LocOf(job), p0, Ptr<U8>(job, 1)) : OnDeviceWriteLocFailed(LocOf(job), p0, Ptr<U8>(job, 1));
        break;
    default:
        RouteBreakJob(job, done);
        break;
    }
}

// The list operations get the count and the job's list only. The code that the dispatcher put in
// result 0 is not passed on, so a failed operation does not tell which entry failed.
void CDeviceEventListener::RouteBreakJob(const DEVICE_JOB *job, bool done)
{
    const U32 p0 = U32(job->param[0]);
    switch (job->type) {
    case JT_SET_BP: done ? OnDeviceSetBPDone(p0) : OnDeviceSetBPFailed(p0); break;
    case JT_SET_BPS: done ? OnDeviceSetBPsDone(p0, Ptr<U32>(job, 0)) : OnDeviceSetBPsFailed(p0, Ptr<U32>(job, 0)); break;
    case JT_CLEAR_BP: done ? OnDeviceClearBPDone(p0) : OnDeviceClearBPFailed(p0); break;
    case JT_CLEAR_BPS:
        done ? OnDeviceClearBPsDone(p0, Ptr<U32>(job, 0)) : OnDeviceClearBPsFailed(p0, Ptr<U32>(job, 0));
        break;
    case JT_CLEAR_ALL_BPS: done ? OnDeviceClearAllBPsDone() : OnDeviceClearAllBPsFailed(); break;
    case JT_RESET_BPS: done ? OnDeviceResetBPsDone() : OnDeviceResetBPsFailed(); break;
    case JT_SET_WPS: done ? OnDeviceSetWPsDone(p0, Ptr<WP>(job, 0)) : OnDeviceSetWPsFailed(p0, Ptr<WP>(job, 0)); break;
    case JT_CLEAR_WPS:
        done ? OnDeviceClearWPsDone(p0, Ptr<WP>(job, 0)) : OnDeviceClearWPsFailed(p0, Ptr<WP>(job, 0));
        break;
    case JT_CLEAR_ALL_WPS: done ? OnDeviceClearAllWPsDone() : OnDeviceClearAllWPsFailed(); break;
    default:
        RouteTraceJob(job, done);
        break;
    }
}

void CDeviceEventListener::RouteTraceJob(const DEVICE_JOB *job, bool done)
{
    const U32 p0 = U32(job->param[0]), p1 = U32(job->param[1]), p2 = U32(job->param[2]);
    const U32 r0 = U32(job->result[0]);
    switch (job->type) {
    case JT_ENABLE_SIMPLE_TRACE: done ? OnDeviceEnableInstTraceDone() : OnDeviceEnableInstTraceFailed(); break;
    case JT_DISABLE_SIMPLE_TRACE: done ? OnDeviceDisableInstTraceDone() : OnDeviceDisableInstTraceFailed(); break;
    case JT_START_SIMPLE_TRACE: done ? OnDeviceStartInstTraceDone() : OnDeviceStartInstTraceFailed(); break;
    case JT_STOP_SIMPLE_TRACE: done ? OnDeviceStopInstTraceDone() : OnDeviceStopInstTraceFailed(); break;
    case JT_FLUSH_STRACE_BUFFER: done ? OnDeviceFlushInstTraceDone() : OnDeviceFlushInstTraceFailed(); break;
    case JT_READ_SIMPLE_TRACE:
        done ? OnDeviceReadInstTraceDone(p0, r0, U32(job->result[1]), I32(job->result[2]), Ptr<U32>(job, 0))
             : OnDeviceReadInstTraceFailed(p0);
        break;
    case JT_READ_INST_STATS:
        done ? OnDeviceReadInstStatsDone(p0, Ptr<U32>(job, 0), I32(job->result[0]), job->result[1], job->result[2],
                                         Ptr<U64>(job, 1), Ptr<U64>(job, 2))
             : OnDeviceReadInstStatsFailed(p0, Ptr<U32>(job, 0));
        break;
    case JT_START_SWO_TRACE: done ? OnDeviceStartSWOTraceDone(p0, p1, p2) : OnDeviceStartSWOTraceFailed(p0, p1, p2); break;
    case JT_STOP_SWO_TRACE: done ? OnDeviceStopSWOTraceDone(p0) : OnDeviceStopSWOTraceFailed(p0); break;
    case JT_READ_SWO_TRACE:
        done ? OnDeviceReadSWOTraceDone(p0, p1, r0, Ptr<U8>(job, 0)) : OnDeviceReadSWOTraceFailed(p0, p1);
        break;
    case JT_SWO_GET_COMPAT_SPEEDS:
        done ? OnDeviceGetCompatibleSWOSpeedsDone(p0, p1, Ptr<U32>(job, 0))
             : OnDeviceGetCompatibleSWOSpeedsFailed(p0, p1, Ptr<U32>(job, 0));
        break;
    case JT_START_HSS:
        // The way through U32 keeps negative numbers: -1 arrives as 0xFFFFFFFF and becomes -1
        // again in the cast to int.
        done ? OnDeviceStartHSSDone(p0, Ptr<U32>(job, 0), int(p1), int(p2))
             : OnDeviceStartHSSFailed(p0, Ptr<U32>(job, 0), int(p1), int(p2));
        break;
    case JT_STOP_HSS: done ? OnDeviceStopHSSDone() : OnDeviceStopHSSFailed(); break;
    // p0 is the size asked for and r0 the count that ReadHSS returned; a listener should use r0 as
    // the length of the data.
    case JT_READ_HSS: done ? OnDeviceReadHSSDone(p0, r0, Ptr<U8>(job, 0)) : OnDeviceReadHSSFailed(p0); break;
    case JT_START_MBX: done ? OnDeviceStartMBXDone() : OnDeviceStartMBXFailed(); break;
    case JT_STOP_MBX: done ? OnDeviceStopMBXDone() : OnDeviceStopMBXFailed(); break;
    case JT_WRITE_MBX:
        // Result 1 is the count written. A negative return code shows up here as a large unsigned
        // number, -1 as 0xFFFFFFFF.
        done ? OnDeviceWriteMBXDone(p0, p1, Text(job, 0)) : OnDeviceWriteMBXFailed(p0, p1, U32(job->result[1]), Text(job, 0));
        break;
    case JT_READ_MBX: done ? OnDeviceReadMBXDone(p0, p1, r0, Text(job, 0)) : OnDeviceReadMBXFailed(p0, p1); break;
    default:
        RouteConfigJob(job, done);
        break;
    }
}

void CDeviceEventListener::RouteConfigJob(const DEVICE_JOB *job, bool done)
{
    const int id = int(job->param[0]);
    switch (job->type) {
    case JT_CONFIGURE: done ? OnDeviceConfigureDone(Text(job, 0)) : OnDeviceConfigureFailed(Text(job, 0)); break;
    case JT_SET_CONFIG_PARAM:
        // The same test as in DispatchJob. The argument type then picks the overload: a const char
        // pointer or an int.
        if (job->dynParam[0])
            done ? OnDeviceSetConfigParamDone(id, Text(job, 0)) : OnDeviceSetConfigParamFailed(id, Text(job, 0));
        else
            done ? OnDeviceSetConfigParamDone(id, int(job->param[1])) : OnDeviceSetConfigParamFailed(id, int(job->param[1]));
        break;
    default:  // 10, 13, 32, 33 and 50 call nothing
        break;
    }
}

// Raises the notices that follow from the job type, after the done or failed operation has run.
// The status is not looked at. One job can therefore cause two calls, such as a step's own
// operation and then OnDeviceStepped.
void CDeviceEventListener::RouteAfterJob(const DEVICE_JOB *job)
{
    CDevice *dev = DEVEVENT_GetDevice();
    const int t = job->type;
    if (t == JT_RESET) {
        // A reset is also reported as a halt when the pc it stored equals the device's current pc,
        // both cut to 32 bits. If they differ, listeners see only the reset operation.
        if (dev && U32(job->result[0]) == U32(dev->GetPC()))
            OnDeviceHaltDone(U32(job->result[0]), HALT_REASON_NONE);
    } else if (DeviceJobs::IsStepType(t)) {
        // One notice for all step types, with the same pc as the specific operation, so a listener
        // that only needs the new position can override this one alone.
        OnDeviceStepped(U32(job->result[0]));
    } else if (t >= JT_SET_BP && t <= JT_CLEAR_ALL_BPS) {
        // The range test relies on the breakpoint types having consecutive values from JT_SET_BP
        // to JT_CLEAR_ALL_BPS; a type numbered between them raises this notice as well.
        OnDeviceBPStateChanged();
    } else if (t >= JT_SET_WPS && t <= JT_CLEAR_ALL_WPS) {
        OnDeviceWPStateChanged();
    } else if (t == JT_WRITE_REG) {
        // Writing the pc register moves the current position, so it is reported like a halt at the
        // value written.
        if (dev && I64(job->param[0]) == dev->GetPCProbeIndex())
            OnDeviceHaltDone(U32(job->param[1]), HALT_REASON_PC_WRITTEN);
    } else if (t == JT_SET_TARGET_EXEC_STATE) {
        // Reported as a reset, with the pc taken from the device and not from the job; the mode
        // RM_EXEC_STATE_SET lets a listener tell it from a real one.
        if (dev)
            OnDeviceResetDone(U32(dev->GetPC()), RM_EXEC_STATE_SET);
    }
}
