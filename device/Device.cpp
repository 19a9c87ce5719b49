// The device object: construction, the device thread loop and job completion.
#include "device/Device.h"

#include "device/BreakpointList_p.h"
#include "device/CoreAccess.h"
#include "device/DeviceClock.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceState_p.h"
#include "device/HaltHandler_p.h"
#include "device/JobQueue_p.h"
#include "device/MemoryAccess_p.h"
#include "device/ProbeConfig_p.h"
#include "device/ProbeInfo_p.h"
#include "device/RegisterAccess_p.h"
#include "device/ProbeChannels_p.h"
#include "device/RunControl_p.h"
#include "device/SemiHost.h"
#include "device/Stepping_p.h"
#include "device/TraceControl_p.h"
#include "device/WatchpointList_p.h"
#include "foundation/Log.h"
#include "platform/WakeEvent.h"

#include <QCoreApplication>

namespace {
constexpr int kMaxPassesPerWakeUp = 100;

// Results of PrepareJob besides a failure (any other value).
enum PREPARE_RESULT { PREPARE_RUN = 0, PREPARE_DONE_WITHOUT_RUNNING = 1 };
} // namespace

std::unique_ptr<CDevice> CDevice::Create(IDeviceClock *clock)
{
    return std::unique_ptr<CDevice>(new CDevice(clock));
}

CDevice::CDevice(IDeviceClock *clock)
    : m_clock(clock ? clock : GetSteadyDeviceClock())
    , m_wake(new Platform::WakeEvent)
    , m_state(new CDeviceState)
    , m_jobs(new CJobQueue)
    , m_defaultCore(new CDirectCoreAccess)
    , m_program(&m_nullProgram)
{
    for (auto &flag : m_suppressed)
        flag = false;
    m_run.reset(new CRunControl(*this));
    m_step.reset(new CStepping(*this));
    m_halt.reset(new CHaltHandler(*this));
    m_bps.reset(new CBreakpointList(*this));
    m_mem.reset(new CMemoryAccess(*this));
    m_regs.reset(new CRegisterAccess(*this));
    m_info.reset(new CProbeInfo(*this));
    m_semihost.reset(new CSemiHost(*this));
    m_channels.reset(new CProbeChannels(*this));
    m_cfg.reset(new CProbeConfig(*this));
    m_wps.reset(new CWatchpointList(*this));
    m_trace.reset(new CTraceControl(*this));
    m_cfg->ConfigToXml();
    m_halt->ResetState();
    DEVEVENT_SetDevice(this);
    start();
}

CDevice::~CDevice()
{
    StopThread();
    // Events not yet delivered would point into the rings that go with this object.
    DEVEVENT_DropJobEventsOf(this);
    if (DEVEVENT_GetDevice() == this)
        DEVEVENT_SetDevice(nullptr);
}

void CDevice::StopThread()
{
    CancelAllJobs();
    m_state->stop = true;
    Wake();
    while (!m_exited.load(std::memory_order_acquire) && isRunning())
        wait(10);
    wait();
}

void CDevice::RequestStop()
{
    m_state->stop = true;
    Wake();
}

void CDevice::Wake()
{
    m_wake->Set();
}

void CDevice::run()
{
    InitThread();
    while (!m_state->stop) {
        int passes;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            passes = ProcessJobs();
        }
        if (passes >= kMaxPassesPerWakeUp)
            continue;
        m_wake->Wait(m_state->Connected() ? int(m_halt->NextPollWaitMs()) : -1);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ExitThread();
    }
    m_exited.store(true, std::memory_order_release);
}

void CDevice::InitThread()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Lowest priority has no effect for ordinary threads on Linux; it is
    // still asked for, as the device thread must never starve the GUI.
    setPriority(QThread::LowestPriority);
    m_info->InitLibraryInfo();
    m_halt->ListenForHaltNotice();
}

int CDevice::ProcessJobs()
{
    int passes = 0;
    while (passes < kMaxPassesPerWakeUp && !m_state->stop) {
        CheckHandleNotifications();
        m_halt->CheckHandleHalt();
        (void)m_halt->CheckHandleResume(-1);  // its result matters only to callers with a state
        DEVICE_JOB *job = m_jobs->TakeNext();
        if (!job)
            break;
        passes++;
        ExecuteJob(job);
    }
    return passes;
}

void CDevice::CheckHandleNotifications()
{
    CDeviceState &s = *m_state;
    const I64 connectMode = s.reqFinishConnect.exchange(-1);
    if (connectMode != -1) {
        m_run->FinishConnect(int(connectMode));
        PostJobEvent(JT_CONNECT, s.Connected() ? JOB_STATUS_DONE : JOB_STATUS_FAILED, U64(connectMode), s.pc, 0);
    }
    const I64 resetMode = s.reqFinishReset.exchange(-1);
    if (resetMode != -1) {
        m_run->FinishReset(int(resetMode), false);
        // The event goes out before the sequence counts as complete: whoever
        // sees the flag finds the event (and the after-reset work it starts) queued.
        PostJobEvent(JT_RESET, JOB_STATUS_DONE, U64(resetMode), s.pc, 0);
        if (resetMode == RM_RESET_HALT)
            s.resetSeqComplete = true;
    }
    const I64 answer = s.reqBPCondition.exchange(-1);
    if (answer != -1)
        m_halt->OnDeviceBPConditionEvaluated(U64(answer) & ~1ull, answer & 1);
}

void CDevice::ExecuteJob(DEVICE_JOB *job)
{
    if (!m_jobs->Start(job)) {
        (void)m_jobs->Release(job);  // canceled: no run, no event (a refusal is logged)
        return;
    }
    const int prep = PrepareJob(job);
    int value;
    if (prep == PREPARE_DONE_WITHOUT_RUNNING)
        value = 0;
    else if (prep != PREPARE_RUN)
        value = -1;
    else
        value = DispatchJob(job);
    CompleteJob(job, value);
}

int CDevice::PrepareJob(DEVICE_JOB *job)
{
    // Run control finds a semihosting request that waits for room in the GUI
    // answered, and the target where it went on to.
    if ((job->type >= JT_DISCONNECT && job->type <= JT_STEP_OUT) || job->type == JT_RUN_TO)
        m_halt->RetryDeferredSemihosting(true);
    if (job->type == JT_HALT && m_halt->IsTargetHalted())
        return PREPARE_DONE_WITHOUT_RUNNING;
    if (job->type >= JT_RESET && job->type <= JT_STEP_OUT) {
        // Run control makes queued reads meaningless; typed input is not,
        // and dropping it unrun would lose it without a word.
        m_jobs->Cancel(JT_ANY, JOB_CLASS_BACKGROUND);
        for (int type = JT_NONE + 1; type < JT_ANY; type++)
            if (DeviceJobs::GetJobQueueClass(type) == JOB_CLASS_READS && !DeviceJobs::CarriesInput(type))
                m_jobs->Cancel(type, JOB_CLASS_READS);
    } else if (job->type == JT_START_HSS) {
        m_jobs->Cancel(JT_READ_HSS, JOB_CLASS_READS);
    }
    return PREPARE_RUN;
}

void CDevice::CompleteJob(DEVICE_JOB *job, int value)
{
    const int status = value == -1 ? JOB_STATUS_FAILED : value < 0 ? JOB_STATUS_ERROR : JOB_STATUS_DONE;
    const int type = job->type;
    if (type == JT_RESET || DeviceJobs::IsStepType(type))
        job->result[0] = m_state->pc;
    // A source step that resumed towards the hidden breakpoint is completed by the halt handling.
    const bool parkedStep = (type == JT_STEP_INTO || type == JT_STEP_OVER || type == JT_STEP_OUT)
                            && value == CStepping::STEP_RESUMED;
    const bool silent = status == JOB_STATUS_ERROR || type == JT_HALT || type == JT_RUN_TO || parkedStep
                        || m_suppressed[type];
    if (type == JT_WRITE_REG || type == JT_WRITE_LOCATION)
        (void)m_halt->SetTargetExecState(0, 0);  // failure leaves the state as it was
    m_jobs->SetStatus(job, status);
    const U64 sequence = job->sequence;
    if (silent) {
        m_jobs->Finish(job, sequence);
        (void)m_jobs->Release(job);  // done just above: always allowed
        return;
    }
    // A record whose event cannot be queued is released there.
    if (DeviceCallbacks::JobCompleted(job) == 0)
        m_eventsPosted++;
    m_halt->FlushFaultStatus();   // after the step's own status
    // Done only after the event is queued, so a waiter that sees the job
    // complete finds its event in the queue.
    m_jobs->Finish(job, sequence);
}

int CDevice::PostJobEvent(int type, int status, U64 param0, U64 result0, U64 result1)
{
    if (type <= JT_NONE || type >= JT_LAST || m_suppressed[type])
        return -1;
    DEVICE_JOB record{};
    record.type = type;
    record.status = status;
    record.param[0] = param0;
    record.result[0] = result0;
    record.result[1] = result1;
    DEVICE_JOB *job = m_jobs->PostEventRecord(record);
    if (!job) {
        LogWarnMsg(QStringLiteral("Job event %1 not posted. Event ring is full.").arg(DeviceJobs::GetJobName(type)));
        return -1;
    }
    if (DeviceCallbacks::JobCompleted(job) != 0)
        return -1;
    m_eventsPosted++;
    return 0;
}

void CDevice::ExitThread()
{
    (void)m_run->Disconnect();  // the same sequence as a disconnect job
    m_halt->StopHaltNotice();
}

void CDevice::LogDebugMsg(const QString &text)
{
    LogMsg(text.toUtf8().constData(), MSG_SRC_DEVICE | MSG_OUT_LOGFILE | MSG_OUT_STDOUT | MSG_INFO);
}

void CDevice::LogWarnMsg(const QString &text)
{
    LogMsg(text.toUtf8().constData(), MSG_SRC_DEVICE | MSG_OUT_LOGFILE | MSG_OUT_STDOUT | MSG_WARNING);
}

void CDevice::LogErrorMsg(const QString &text)
{
    LogMsg(text.toUtf8().constData(), MSG_SRC_DEVICE | MSG_OUT_ALL | MSG_ERROR);
}

ICoreAccess *CDevice::Core()
{
    ICoreAccess *core = m_core.load(std::memory_order_acquire);
    return core ? core : m_defaultCore.get();
}

I32 CDevice::GetTifSetting(int which) const
{
    return which >= 0 && which < TIF_NUM_SETTINGS ? m_tifSettings[which] : 0;
}

I32 *CDevice::TifSettingCell(int which)
{
    return which >= 0 && which < TIF_NUM_SETTINGS ? &m_tifSettings[which] : nullptr;
}

void CDevice::SetCoreAccess(ICoreAccess *access)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_core.store(access, std::memory_order_release);
}

void CDevice::SetProgramInfo(IProgramInfo *info)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_program = info ? info : &m_nullProgram;
}

void CDevice::SetConfig(const DEVICE_CONFIG &config)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_config = config;
    m_cfg->ConfigToXml();
}

DEVICE_CONFIG CDevice::GetConfig()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_config;
}

int CDevice::CoreGetCPUMode(U32 *mode)
{
    return Core()->GetCPUMode(mode);
}

int CDevice::CoreGetExecMode(U32 *mode)
{
    return Core()->GetExecMode(mode);
}

I64 CDevice::GetPCProbeIndex()
{
    return m_regs->PCProbeIndex();
}

I64 CDevice::GetSPProbeIndex()
{
    ICoreAccess *core = Core();
    return core->MapRegIndex(core->SPIndex());
}

int CDevice::MapRegIndex(U32 coreIdx)
{
    return Core()->MapRegIndex(coreIdx);
}
