// The device's job interface for other threads: scheduling, searching, canceling, waiting; state readers.
#include "device/Device.h"

#include "device/BreakpointList_p.h"
#include "device/DeviceClock.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceState_p.h"
#include "device/HaltHandler_p.h"
#include "device/JobQueue_p.h"
#include "device/ProbeChannels_p.h"
#include "device/ProbeInfo_p.h"
#include "device/RegisterAccess_p.h"
#include "debuginfo/ElfApi.h"
#include "foundation/ThreadRules.h"
#include "platform/WakeEvent.h"

#include <QCoreApplication>

#include <climits>
#include <cstring>
#include <thread>

int CDevice::ScheduleJob(DEVICE_JOB *job, U64 *sequence)
{
    CJobQueue::Ticket ticket;
    if (m_jobs->Schedule(job, &ticket) != 0)
        return -1;
    if (sequence)
        *sequence = ticket.sequence;
    LogDebugMsg(QStringLiteral("Job scheduled: %1").arg(DeviceJobs::GetJobName(job->type)));
    Wake();
    return 0;
}

int CDevice::AllocJobParam(DEVICE_JOB *job, int idx, U32 size)
{
    return CJobQueue::AllocParam(job, idx, size);
}

int CDevice::SetJobParam(DEVICE_JOB *job, int idx, U32 size, const void *data)
{
    if (CJobQueue::AllocParam(job, idx, size) != 0)
        return -1;
    if (data)
        memcpy(job->dynParam[idx], data, size);
    return 0;
}

void CDevice::FreeCallerJobParams(DEVICE_JOB *job)
{
    if (job)
        CJobQueue::FreeParams(job);
}

int CDevice::FindJob(int type, int *queueClass)
{
    return m_jobs->Find(type, queueClass);
}

bool CDevice::IsJobQueued(int type)
{
    return m_jobs->IsQueued(type);
}

bool CDevice::IsJobPending(int type)
{
    CJobQueue::Ticket ticket;
    return m_jobs->LastTicketOfType(type, &ticket) && m_jobs->IsTicketPending(ticket);
}

void CDevice::CancelJobs(int type, int queueClass)
{
    m_jobs->Cancel(type, queueClass);
}

void CDevice::CancelAllJobs()
{
    m_jobs->Cancel(JT_ANY, JOB_CLASS_ALL);
}

I64 CDevice::WaitForJob(int type, bool processEvents, int timeoutMs, int *status)
{
    // The device thread takes the database mutex inside its jobs: waiting
    // for one with it held would wait for ever.
    TAVIX_THREAD_RULE(!ElfApi::HoldsDatabaseLock(), "waits for a device job holding the program database's lock");
    if (status)
        *status = -1;
    CJobQueue::Ticket ticket;
    if (!m_jobs->LastTicketOfType(type, &ticket))
        return 1;
    const int jobType = ticket.type;
    const U64 timeout = U64(timeoutMs < 0 ? DeviceJobs::GetJobTimeout(jobType) : timeoutMs);
    const U64 start = m_clock->NowMs();
    // A source step goes on through hidden breakpoints after its job ended.
    auto busy = [&] {
        return m_jobs->IsTicketPending(ticket)
               || (DeviceJobs::IsStepType(jobType) && jobType != JT_STEP_INST && m_state->srcStepInProgress);
    };
    while (busy()) {
        if (!isRunning() || m_state->stop)
            return -1;
        if (m_clock->NowMs() - start > timeout) {
            LogWarnMsg(QStringLiteral("Timeout while waiting for Job %1").arg(DeviceJobs::GetJobName(jobType)));
            return -1;
        }
        if (processEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::yield();
    }
    // A parked source step ends in the halt handling, which clears the step
    // flag before it posts the step's event (a step event arriving while a
    // step is in progress counts as stale): wait for the end of that pass.
    if (DeviceJobs::IsStepType(jobType) && jobType != JT_STEP_INST) {
        std::lock_guard<std::recursive_mutex> pass(m_mutex);
    }
    // The caller sees the job's effects: deliver its event (and those before it).
    if (processEvents)
        DEVEVENT_ProcessPending(INT_MAX);
    (void)m_jobs->OutcomeOf(ticket, status);   // canceled unrun: not known
    return I64(ticket.sequence);
}

bool CDevice::IsValidJob(const DEVICE_JOB *job) const
{
    return m_jobs->IsValid(job);
}

U64 CDevice::NextJobSequence() const
{
    return m_jobs->NextSequence();
}

void CDevice::ReleaseJob(DEVICE_JOB *job)
{
    (void)m_jobs->Release(job);  // a record that cannot be freed is logged there
}

void CDevice::SetJobSuppressed(int type, bool suppressed)
{
    if (type > JT_NONE && type < JT_LAST)
        m_suppressed[type] = suppressed;
}

void CDevice::RequestFinishConnect(int mode)
{
    m_state->reqFinishConnect = mode;
    Wake();
}

void CDevice::RequestFinishReset(int mode)
{
    // A reset of the project's own starts its sequence here: the flag of the
    // reset before must not tell a waiting script that this one is complete.
    m_state->resetSeqComplete = false;
    m_state->reqFinishReset = mode;
    Wake();
}

void CDevice::AnswerBPCondition(U64 pcAndMet)
{
    m_state->reqBPCondition = I64(pcAndMet);
    Wake();
}

void CDevice::EnableHaltEvents()
{
    m_halt->EnableHaltEvents();
}

bool CDevice::IsConnected() const { return m_state->Connected(); }
bool CDevice::IsMBXStarted() const { return m_state->mbxStarted; }
bool CDevice::IsHSSStarted() const { return m_state->hssStarted; }
int CDevice::AddMBXSearchRange(U32 start, U32 size) { return m_channels->AddMBXSearchRange(start, size); }
void CDevice::ClearMBXSearchRanges() { m_channels->ClearMBXSearchRanges(); }
void CDevice::SetMBXEnabled(bool on) { m_channels->SetMBXEnabled(on); }
bool CDevice::IsConnectionLost() const { return m_state->ConnectionLost(); }
bool CDevice::IsHalted() const { return m_state->HaltedSettled(); }
bool CDevice::IsRunning() const { return m_state->Running(); }
U32 CDevice::GetResumeCount() const { return m_state->Resumes(); }
bool CDevice::AreHaltEventsEnabled() const { return m_state->haltEventsEnabled; }
bool CDevice::IsSourceStepInProgress() const { return m_state->srcStepInProgress; }
bool CDevice::IsResetSequenceComplete() const { return m_state->resetSeqComplete; }
U64 CDevice::GetPC() const { return m_state->pc; }
U64 CDevice::GetSP() const { return m_state->sp; }
U32 CDevice::GetInlineSkip() const { return m_state->inlineSkip; }
I64 CDevice::GetHiddenBPAddr() const { return m_state->hiddenBPAddr; }

int CDevice::SetReturnAddress(U64 addr, U64 framePC, U64 frameSP)
{
    CDeviceState &s = *m_state;
    std::lock_guard<std::mutex> lock(s.retAddrLock);
    // An unwind of an earlier halt must not steer a step out of this one.
    if (!s.HaltedSettled() || s.execStatus != EXEC_STATUS_VALID || s.pc != framePC)
        return -1;
    s.stepContext = addr;
    s.stepContextSP = frameSP;
    s.retAddrStatus = EXEC_STATUS_VALID;
    return 0;
}
int CDevice::GetLastDownloadResult() const { return m_state->lastDownloadResult; }
U64 CDevice::GetTIFSpeedHz() const { return m_state->tifSpeedHz; }

bool CDevice::GetSrcLocOfPC(I64 *fileIdx, I64 *line) const
{
    *fileIdx = m_state->srcFile;
    *line = m_state->srcLine;
    return *line > 0;
}

BP CDevice::GetBPInfo(U32 addr) { return m_bps->GetBPInfo(addr); }
int CDevice::GetBPCount() { return m_bps->Count(); }
void CDevice::SetBPConditional(U32 addr, bool conditional) { m_bps->SetConditional(addr, conditional); }
int CDevice::GetBreakpoints(BP *out) { return m_bps->CopyList(out); }
bool CDevice::GetHWCapabilityFlag(int idx) { return m_bps->GetCapabilityFlag(idx); }

U32 CDevice::GetVexloLibVersion() const { return m_info->Version(); }
QString CDevice::GetVexloLibVersionStr() { return m_info->GetVexloLibVersionStr(); }
QString CDevice::GetVexloFirmwareStr() { return m_info->FirmwareStr(); }
QString CDevice::GetVexloWebserverURL() { return m_info->WebserverURL(); }
U32 CDevice::GetVexloSN() const { return m_info->SerialNo(); }
int CDevice::GetDeviceCount() const { return m_info->NumDevices(); }
int CDevice::UpdateSupportedCoresList() { return m_info->UpdateSupportedCoresList(); }
std::vector<U32> CDevice::GetSupportedCores() { return m_info->SupportedCores(); }
int CDevice::GetDeviceInfo(const char *name, U32 *coreId) { return m_info->GetDeviceInfo(name, coreId); }
int CDevice::GetDeviceMemory(const char *name, DEVICE_MEMORY *out) { return m_info->GetDeviceMemory(name, out); }
I64 CDevice::GetFirstMappedAddr() { return CProbeInfo::FirstMappedAddr(GetConfig().DeviceName.c_str()); }

int CDevice::ReadLocDirect(const ELF_SYM_LOC &loc, U32 nBytes, U8 *out)
{
    if (nBytes == 0 || loc.kind < SYM_LOC_CONST || loc.kind > SYM_LOC_REG_OFF)
        return -1;
    return m_regs->ReadLoc(loc, nBytes, out);
}

U64 CDevice::JobsExecuted() const { return m_jobs->Executed(); }
U64 CDevice::JobsCanceled() const { return m_jobs->Canceled(); }
U64 CDevice::JobsReleased() const { return m_jobs->Released(); }
U64 CDevice::EventsPosted() const { return m_eventsPosted; }
