// The target event queue, the log-text ring and the device callback table.
#include "device/DeviceEventQueue.h"

#include "device/Device.h"
#include "device/DeviceEventListener.h"
#include "device/DeviceEventWorker.h"
#include "device/DeviceListeners_p.h"
#include "foundation/GuiThread.h"

#include <QMetaObject>
#include <QObject>
#include <QtDebug>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The entry type is the hand-over mark: written last by the producer
// (release) and cleared last by the consumer (release). In between, a
// producer that has claimed the slot marks it kSlotClaimed.
constexpr I32 kSlotClaimed = -1;
// A type no listener hears (the gap in the numbering).
constexpr I32 kNoListenerEvent = 10;
// The two values are plain fields because the type passes ownership of the slot: a producer writes
// them between its claim and its release store, and the reader touches them only after an acquire
// load has shown a real event type.
struct EventSlot {
    std::atomic<I32> type{DEVEVENT_NONE};
    U64 value1 = 0;
    U64 value2 = 0;
};

// A ring in which insertIdx == popIdx holds both when it is empty and when it is full. The type of
// the slot at that index tells the two apart, so all 10000 slots can be in use.
struct EventQueue {
    EventSlot entries[DEVEVENT_QUEUE_SIZE];
    std::mutex insertLock;  // guards insertIdx and the claim of a slot
    std::mutex popLock;     // guards popIdx
    U32 insertIdx = 0;
    U32 popIdx = 0;
    // Raised only after the slot is published, so a fast consumer can count an event as popped a
    // moment before it is counted here.
    std::atomic<U64> inserted{0};
    std::atomic<U64> popped{0};
    // The worker is set and cleared in the GUI thread while producers invoke
    // it; the lock keeps it alive for the duration of one invocation.
    std::mutex workerLock;
    CDeviceEventWorker *worker = nullptr;
    std::atomic<CDevice *> device{nullptr};
    CDeviceEventListener *readListener = nullptr;  // GUI thread only
    // Texts of log, status and progress events; the index is claimed
    // atomically because several threads post texts. Not cleared at
    // construction: an event names only a slot written before it was posted,
    // and the megabyte's pages are first touched by the texts that fill them.
    char texts[DEVEVENT_LOG_TEXT_SLOTS][DEVEVENT_LOG_TEXT_LEN + 1];
    std::atomic<U32> textIdx{0};
    U32 cpuMode = 0;   // last announced modes (GUI thread)
    U32 execMode = 0;
};

// Starts the timer on its own thread: at once there, queued from any other.
void StartWorker(CDeviceEventWorker *worker)
{
    emit worker->StartRequested();
}

// Created on first use and never deleted, so threads that still post while the program shuts down
// find a live queue. Parentheses after the type would zero the whole text buffer before
// construction.
EventQueue &Queue()
{
    static EventQueue *queue = new EventQueue;
    return *queue;
}

// Copies the text into the ring before posting, so the caller may free its buffer on return. The
// ring slot is used up even if the event queue turns out to be full.
int InsertText(int type, const char *text, U64 value2)
{
    EventQueue &q = Queue();
    // The counter runs on and the remainder picks the slot: text 999 goes to slot 999, text 1000
    // to slot 0 again.
    const U32 idx = q.textIdx.fetch_add(1) % DEVEVENT_LOG_TEXT_SLOTS;
    char *slot = q.texts[idx];
    strncpy(slot, text ? text : "", DEVEVENT_LOG_TEXT_LEN);
    // strncpy writes no terminator when the text has 1000 bytes or more; the extra byte of the
    // slot holds it.
    slot[DEVEVENT_LOG_TEXT_LEN] = 0;
    return DEVEVENT_Insert(type, idx, value2);
}

// The pointer leads into the ring itself, whose slots are reused, so a listener that keeps the
// text must copy it.
const char *TextAt(U64 idx)
{
    return idx < DEVEVENT_LOG_TEXT_SLOTS ? Queue().texts[idx] : "";
}

int Notice(int type, U64 v1 = 0, U64 v2 = 0)
{
    return DEVEVENT_Insert(type, v1, v2);
}

// In the GUI thread the listeners have run by the time this returns, ahead of events still queued.
// From any other thread it returns before they hear of it.
int NoticeNowInGui(int type)
{
    if (!IsGuiThread())
        return Notice(type);
    DEVICE_EVENT ev{type, 0, 0};
    DEVEVENT_Dispatch(ev);
    return 0;
}

// The integers were widened to U64 when posted and are narrowed back here: -1 travels as
// 0xFFFFFFFFFFFFFFFF and arrives as -1 again.
void DeliverNotice(const DEVICE_EVENT &ev)
{
    const int a = int(ev.value1), b = int(ev.value2);
    DeviceListeners::ForEach([&](CDeviceEventListener *l) {
        switch (ev.type) {
        case DEVEVENT_EVAL_BP_CONDITION: l->OnDeviceEvalBPCondition(U32(ev.value1)); break;
        case DEVEVENT_CONFIG_PARAM_CHANGED: l->OnDeviceConfigParamChanged(a, b); break;
        case DEVEVENT_INST_TRACE_START_FAILED: l->OnDeviceInstTraceStartFailed(a, b); break;
        case DEVEVENT_CONNECTION_LOST: l->OnDeviceConnectionLost(); break;
        case DEVEVENT_ABOUT_TO_DISCONNECT: l->OnDeviceAboutToDisconnect(); break;
        case DEVEVENT_ABOUT_TO_RESUME: l->OnDeviceAboutToResume(); break;
        case DEVEVENT_ABOUT_TO_STEP: l->OnDeviceAboutToStep(); break;
        case DEVEVENT_ENDIANESS_CHANGED: l->OnDeviceEndianessChanged(a, b); break;
        case DEVEVENT_LOG_MSG: l->OnDeviceLogMsg(TextAt(ev.value1), b); break;
        case DEVEVENT_STATUS_MSG: l->OnDeviceSetStatusMsg(TextAt(ev.value1)); break;
        case DEVEVENT_PROGRESS_MSG: l->OnDeviceSetProgressMsg(TextAt(ev.value1)); break;
        case DEVEVENT_START_PROGRESS: l->OnDeviceStartProgress(a, b); break;
        case DEVEVENT_END_PROGRESS: l->OnDeviceEndProgress(); break;
        case DEVEVENT_PROGRESS_VALUE: l->OnDeviceSetProgressValue(a); break;
        default: break;  // 10 and unknown types reach no listener
        }
    });
}

bool IsReadResult(int type)
{
    return type == JT_READ_REG || type == JT_READ_REGS || type == JT_READ_MEM || type == JT_READ_LOCATION;
}

// The validity test comes first because the tests after it read the record. Mode changes are
// announced before the job itself, so a listener handling a halt has already heard the new modes.
void RouteJobEvent(CDevice *dev, const DEVICE_JOB *job)
{
    if (!dev || !dev->IsValidJob(job))
        return;
    if (DEVEVENT_IsStaleJobEvent(job)) {
        qDebug() << "Skipping job event" << DeviceJobs::GetJobName(job->type);
        return;
    }
    DEVEVENT_CheckModeChange(job);
    if (IsReadResult(job->type)) {
        if (CDeviceEventListener *l = Queue().readListener)
            l->OnDeviceJobEvent(job);
        return;
    }
    DeviceListeners::ForEach([job](CDeviceEventListener *l) { l->OnDeviceJobEvent(job); });
}

} // namespace

// Only the claim of a slot is serialized; filling it happens outside the lock. Events leave in
// claim order: if A claims slot 5 and B fills slot 6 first, DEVEVENT_Pop stops at slot 5 until A
// has finished, and A's own start of the worker then gets both delivered.
int DEVEVENT_Insert(int type, U64 value1, U64 value2)
{
    EventQueue &q = Queue();
    EventSlot *slot;
    {
        std::lock_guard<std::mutex> lock(q.insertLock);
        slot = &q.entries[q.insertIdx];
        // A slot still in use at insertIdx means the ring has come full circle. Nothing has been
        // changed yet, so the caller can simply give up or try again.
        if (slot->type.load(std::memory_order_acquire) != DEVEVENT_NONE) {
            qWarning("Target event queue full. job not inserted");
            return -1;
        }
        q.insertIdx = (q.insertIdx + 1) % DEVEVENT_QUEUE_SIZE;
        // Claim the slot before unlocking so that no other producer takes it.
        slot->type.store(kSlotClaimed, std::memory_order_relaxed);
    }
    slot->value1 = value1;
    slot->value2 = value2;
    slot->type.store(type, std::memory_order_release);
    q.inserted.fetch_add(1);
    // The worker is started only after the event is visible. Started earlier, its tick could find
    // nothing, not restart, and leave the event lying until the next insert.
    std::lock_guard<std::mutex> lock(q.workerLock);
    if (q.worker)
        StartWorker(q.worker);
    return 0;
}

void DEVEVENT_Pop(DEVICE_EVENT *event)
{
    EventQueue &q = Queue();
    // Set first, so that the early return below reports an empty queue.
    event->type = DEVEVENT_NONE;
    std::lock_guard<std::mutex> lock(q.popLock);
    EventSlot &slot = q.entries[q.popIdx];
    const I32 type = slot.type.load(std::memory_order_acquire);
    if (type == DEVEVENT_NONE || type == kSlotClaimed)  // empty, or claimed and not yet filled
        return;
    event->type = type;
    event->value1 = slot.value1;
    event->value2 = slot.value2;
    // Frees the slot for producers, so both values must have been copied out before this store.
    slot.type.store(DEVEVENT_NONE, std::memory_order_release);
    q.popIdx = (q.popIdx + 1) % DEVEVENT_QUEUE_SIZE;
    q.popped.fetch_add(1);
}

// The device is loaded once, so the record is routed and released through the same object. The
// release follows even when the event was stale or had no receiver; listeners must not keep the
// job pointer.
void DEVEVENT_Dispatch(const DEVICE_EVENT &event)
{
    if (event.type != DEVEVENT_JOB) {
        DeliverNotice(event);
        return;
    }
    CDevice *dev = Queue().device.load(std::memory_order_acquire);
    DEVICE_JOB *job = reinterpret_cast<DEVICE_JOB *>(event.value1);
    RouteJobEvent(dev, job);
    if (dev)
        dev->ReleaseJob(job);
}

// Each event is popped before it is dispatched, and no queue lock is held meanwhile. A listener
// may therefore post events or drain the queue itself without one being delivered twice. Events
// posted during the loop count towards max as well.
int DEVEVENT_ProcessPending(int max)
{
    int n = 0;
    while (n < max) {
        DEVICE_EVENT ev;
        DEVEVENT_Pop(&ev);
        if (ev.type == DEVEVENT_NONE)
            break;
        DEVEVENT_Dispatch(ev);
        n++;
    }
    return n;
}

// Looks only at the next ten entries; from popIdx 9995 these are 9995 to 9999 and 0 to 4. An event
// being dispatched has already left the queue and does not count itself. The lock keeps the
// entries from being popped, and so their records from being released by dispatch, while they are
// read.
bool DEVEVENT_IsStepPending()
{
    EventQueue &q = Queue();
    std::lock_guard<std::mutex> lock(q.popLock);
    for (U32 i = 0; i < 10; i++) {
        EventSlot &slot = q.entries[(q.popIdx + i) % DEVEVENT_QUEUE_SIZE];
        if (slot.type.load(std::memory_order_acquire) != DEVEVENT_JOB)
            continue;
        const DEVICE_JOB *job = reinterpret_cast<const DEVICE_JOB *>(slot.value1);
        if (job && (DeviceJobs::IsStepType(job->type) || job->type == JT_ANY_STEP))
            return true;
    }
    return false;
}

// The entries are retyped in place, which leaves indices and order intact: they are popped and
// counted as usual, but dispatch no longer reads or releases their records. The device must still
// be able to answer IsValidJob.
void DEVEVENT_DropJobEventsOf(const CDevice *device)
{
    EventQueue &q = Queue();
    std::lock_guard<std::mutex> lock(q.popLock);
    for (EventSlot &slot : q.entries) {
        if (slot.type.load(std::memory_order_acquire) == DEVEVENT_JOB
            && device->IsValidJob(reinterpret_cast<const DEVICE_JOB *>(slot.value1)))
            slot.type.store(kNoListenerEvent, std::memory_order_release);
    }
}

bool DEVEVENT_IsStaleJobEvent(const DEVICE_JOB *job)
{
    if (!job || job->type >= JT_LAST)
        return true;
    CDevice *dev = Queue().device.load(std::memory_order_acquire);
    switch (job->type) {
    case JT_CONNECT:
        return job->param[0] == CM_OPEN_ONLY || job->param[0] == CM_SILENT;
    case JT_RESET:
        return job->param[0] == RM_HARDWARE_ONLY;
    case JT_HALT:
        // result[0] is compared with the present PC: a halt reported at 0x100 is stale once the
        // device runs again or stands at 0x104.
        return !dev || !dev->IsHalted() || job->result[0] != dev->GetPC();
    case JT_STEP_INST: case JT_STEP_INTO: case JT_STEP_OVER: case JT_STEP_OUT:
        // A step is also dropped while another step event waits close behind it, so a quick series
        // of steps does not make the listeners follow each one.
        return !dev || !dev->IsHalted() || job->result[0] != dev->GetPC() || dev->IsSourceStepInProgress()
               || DEVEVENT_IsStepPending();
    default:
        return false;
    }
}

// Reads the job unchecked, so it must come after DEVEVENT_IsStaleJobEvent, which turns null away.
void DEVEVENT_CheckModeChange(const DEVICE_JOB *job)
{
    const int t = job->type;
    if (t != JT_RESET && t != JT_HALT && !DeviceJobs::IsStepType(t) && t != JT_WRITE_REG)
        return;
    if (t == JT_RESET) {
        DeviceListeners::ForEach([](CDeviceEventListener *l) { l->OnDeviceCPUModeChanged(0); });
        DeviceListeners::ForEach([](CDeviceEventListener *l) { l->OnDeviceExecModeChanged(0); });
        return;
    }
    CDevice *dev = Queue().device.load(std::memory_order_acquire);
    if (!dev)
        return;
    EventQueue &q = Queue();
    U32 cpu = 0, exec = 0;
    const int rcCpu = dev->CoreGetCPUMode(&cpu);
    const int rcExec = dev->CoreGetExecMode(&exec);
    // A failed read announces nothing and keeps the last known mode. The new value is stored
    // before the listeners run, so an event handled from within one of them compares with it.
    if (rcCpu == 0 && cpu != q.cpuMode) {
        q.cpuMode = cpu;
        DeviceListeners::ForEach([cpu](CDeviceEventListener *l) { l->OnDeviceCPUModeChanged(cpu); });
    }
    if (rcExec == 0 && exec != q.execMode) {
        q.execMode = exec;
        DeviceListeners::ForEach([exec](CDeviceEventListener *l) { l->OnDeviceExecModeChanged(exec); });
    }
}

// Passing null waits for a start in progress in another thread, after which no producer uses the
// old worker. A new worker is started at once to deliver what was queued before it existed.
void DEVEVENT_SetWorker(CDeviceEventWorker *worker)
{
    EventQueue &q = Queue();
    {
        // Both indices are rewound together, for example from 7 and 7 to 0 and 0, so producers and
        // consumer must both be kept out.
        std::scoped_lock lock(q.insertLock, q.popLock);
        // Only an empty queue may be rewound; queued events stay for the worker.
        if (q.insertIdx == q.popIdx && q.entries[q.popIdx].type.load() == 0) {
            q.insertIdx = q.popIdx = 0;
            q.inserted = 0;
            q.popped = 0;
        }
    }
    std::lock_guard<std::mutex> lock(q.workerLock);
    q.worker = worker;
    if (worker)
        StartWorker(worker);
}

void DEVEVENT_SetDevice(CDevice *device)
{
    Queue().device.store(device, std::memory_order_release);
}

CDevice *DEVEVENT_GetDevice()
{
    return Queue().device.load(std::memory_order_acquire);
}

void DEVEVENT_SetReadResultListener(CDeviceEventListener *listener)
{
    Queue().readListener = listener;
}

CDeviceEventListener *DEVEVENT_GetReadResultListener()
{
    return Queue().readListener;
}

U64 DEVEVENT_GetInsertedCount()
{
    return Queue().inserted.load();
}

U64 DEVEVENT_GetPoppedCount()
{
    return Queue().popped.load();
}

namespace DeviceCallbacks {

// On success the record belongs to the queued event until DEVEVENT_Dispatch releases it. An
// invalid record is refused without being released.
int JobCompleted(DEVICE_JOB *job)
{
    CDevice *dev = Queue().device.load(std::memory_order_acquire);
    if (!dev || !dev->IsValidJob(job))
        return -1;
    if (DEVEVENT_Insert(DEVEVENT_JOB, reinterpret_cast<U64>(job), 0) == 0)
        return 0;
    // No event will carry the record, so nothing later would release it.
    dev->ReleaseJob(job);
    return -1;
}

int EvalBPCondition(U32 addr) { return Notice(DEVEVENT_EVAL_BP_CONDITION, addr); }
int ConfigParamChanged(int id, int value) { return Notice(DEVEVENT_CONFIG_PARAM_CHANGED, U64(id), U64(value)); }
int InstTraceStartFailed(int a, int b) { return Notice(DEVEVENT_INST_TRACE_START_FAILED, U64(a), U64(b)); }
int ConnectionLost() { return Notice(DEVEVENT_CONNECTION_LOST); }
int AboutToDisconnect() { return NoticeNowInGui(DEVEVENT_ABOUT_TO_DISCONNECT); }
int AboutToResume() { return NoticeNowInGui(DEVEVENT_ABOUT_TO_RESUME); }
int AboutToStep() { return NoticeNowInGui(DEVEVENT_ABOUT_TO_STEP); }
int EndianessChanged(int d, int i) { return Notice(DEVEVENT_ENDIANESS_CHANGED, U64(d), U64(i)); }
// The flags travel in value2 because value1 holds the ring index of the text.
int LogMessage(const char *text, int flags) { return InsertText(DEVEVENT_LOG_MSG, text, U64(flags)); }
int StatusMessage(const char *text) { return InsertText(DEVEVENT_STATUS_MSG, text, 0); }
int ProgressMessage(const char *text) { return InsertText(DEVEVENT_PROGRESS_MSG, text, 0); }
int StartProgress(int min, int max) { return Notice(DEVEVENT_START_PROGRESS, U64(min), U64(max)); }
int EndProgress() { return Notice(DEVEVENT_END_PROGRESS); }
int ProgressValue(int value) { return Notice(DEVEVENT_PROGRESS_VALUE, U64(value)); }

} // namespace DeviceCallbacks
