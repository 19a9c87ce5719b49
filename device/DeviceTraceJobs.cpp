// The device's trace, statistics, SWO and core-speed jobs: posting wrappers, dispatch and the state the GUI reads.
#include "device/Device.h"

#include "device/BreakpointList_p.h"
#include "device/DeviceState_p.h"
#include "device/JobParams_p.h"
#include "device/TraceControl_p.h"

using JobParams::Dyn;
using JobParams::HasBytes;
using JobParams::MakeJob;

namespace {
// This is both the count requested by ScheduleReadSimpleInstTrace and the upper limit
// DispatchTraceJob accepts. At 4 bytes for each PC the buffer takes 400,000 bytes.
constexpr U32 kTraceReadPCs = 100000;
constexpr U32 kSWOReadBytes = 4000;
constexpr U32 kSWOSpeedItems = 10;
constexpr U32 kSWOSpeedBytes = 41;   // room for 10 speeds and a terminating byte
constexpr U32 kSWOPortMask = 1;      // stimulus port 0
// At 8 bytes a counter this equals JOB_MAX_DYN_PARAM_SIZE, so an accepted slot count times 8 also
// fits the U32 allocation size.
constexpr U64 kMaxStatSlots = 125000000;   // 1 GB of counters per array
} // namespace

int CDevice::ScheduleEnableSimpleInstTrace() { DEVICE_JOB job = MakeJob(JT_ENABLE_SIMPLE_TRACE); return ScheduleJob(&job); }
int CDevice::ScheduleDisableSimpleInstTrace() { DEVICE_JOB job = MakeJob(JT_DISABLE_SIMPLE_TRACE); return ScheduleJob(&job); }
int CDevice::ScheduleStartSimpleInstTrace() { DEVICE_JOB job = MakeJob(JT_START_SIMPLE_TRACE); return ScheduleJob(&job); }
int CDevice::ScheduleStopSimpleInstTrace() { DEVICE_JOB job = MakeJob(JT_STOP_SIMPLE_TRACE); return ScheduleJob(&job); }
int CDevice::ScheduleFlushSimpleInstTraceBuffer() { DEVICE_JOB job = MakeJob(JT_FLUSH_STRACE_BUFFER); return ScheduleJob(&job); }
int CDevice::ScheduleMeasureCoreSpeed() { DEVICE_JOB job = MakeJob(JT_MEASURE_CORE_SPEED); return ScheduleJob(&job); }
int CDevice::ScheduleStopSWOTrace(U32 portMask) { DEVICE_JOB job = MakeJob(JT_STOP_SWO_TRACE, portMask); return ScheduleJob(&job); }

int CDevice::ScheduleReadSimpleInstTrace()
{
    DEVICE_JOB job = MakeJob(JT_READ_SIMPLE_TRACE, kTraceReadPCs);
    TRY_PARAM(AllocJobParam(&job, 0, kTraceReadPCs * 4));
    return ScheduleJob(&job);
}

// Sizes two arrays of 64-bit counters from the address ranges, with one counter for every 2 bytes
// of code. The ranges 0x100-0x110 and 0x200-0x204 give 8 + 2 slots plus the initial one: 11 slots,
// 88 bytes in each array.
int CDevice::ScheduleReadSimpleTraceInstStats(U32 nRanges, const U32 *ranges)
{
    if (nRanges == 0 || !ranges)
        return -1;
    // Starting at 1 keeps the arrays from being empty when no range contributes. The sum is 64
    // bits wide so that many large ranges cannot wrap below the limit.
    U64 slotCount = 1;
    for (U32 i = 0; i < nRanges; ++i) {
        const U32 start = ranges[2 * i], end = ranges[2 * i + 1];
        // An empty or reversed range adds nothing. Without the test the unsigned difference would
        // wrap: start 0x10 and end 0x08 would add 2,147,483,644 slots.
        if (end > start)
            slotCount += (end - start) >> 1;
    }
    if (slotCount > kMaxStatSlots) {
        LogWarnMsg(QStringLiteral("ReadSimpleTraceInstStats: %1 ranges exceed the size limit").arg(nRanges));
        return -1;
    }
    // The slot count travels in param[1] because DispatchTraceJob checks both counter arrays
    // against it before they are filled.
    DEVICE_JOB job = MakeJob(JT_READ_INST_STATS, nRanges, slotCount);
    TRY_PARAM(SetJobParam(&job, 0, nRanges * 8, ranges));
    TRY_PARAM(AllocJobParam(&job, 1, U32(slotCount * 8)));
    TRY_PARAM(AllocJobParam(&job, 2, U32(slotCount * 8)));
    return ScheduleJob(&job);
}

int CDevice::ScheduleStartSWOTrace(U32 cpuHz, U32 swoHz)
{
    DEVICE_JOB job = MakeJob(JT_START_SWO_TRACE, cpuHz, swoHz, kSWOPortMask);
    return ScheduleJob(&job);
}

int CDevice::ScheduleReadSWOTrace()
{
    DEVICE_JOB job = MakeJob(JT_READ_SWO_TRACE, 0, kSWOReadBytes);
    TRY_PARAM(AllocJobParam(&job, 0, kSWOReadBytes));
    return ScheduleJob(&job);
}

int CDevice::ScheduleGetCompatibleSWOSpeeds(U32 cpuHz)
{
    // The body gets the number of speeds, not bytes. DispatchTraceJob multiplies it by 4 and needs
    // 40 bytes in slot 0.
    DEVICE_JOB job = MakeJob(JT_SWO_GET_COMPAT_SPEEDS, cpuHz, kSWOSpeedItems);
    TRY_PARAM(AllocJobParam(&job, 0, kSWOSpeedBytes));
    return ScheduleJob(&job);
}

int CDevice::ScheduleTraceSampleAdjust(const int *timing)
{
    if (!timing)
        return -1;
    // The adjustment has no job type of its own and goes out as a command text. The port width is
    // read now, so a width changed while the job waits does not alter the command.
    return ScheduleExecVexloCmd(TraceText::BuildTraceSampleAdjustCmd(m_trace->TracePortWidth(), timing).constData());
}

int CDevice::ScheduleReadIntoTraceCache(U32 addr, U32 size)
{
    const int rc = ScheduleExecVexloCmd(TraceText::BuildReadIntoTraceCacheCmd(addr, size).constData());
    // The cache is marked as filled once the command is scheduled, not when it has run. A refused
    // command leaves the mark as it was.
    if (rc == 0)
        m_trace->SetTraceCacheFilled();
    return rc;
}

// These accessors call the helper objects directly on the caller's thread; they post no job and
// raise no completion event here.
void CDevice::SetTraceSource(int source) { m_trace->SetTraceSource(source); }
int CDevice::GetTraceSource() const { return m_trace->TraceSource(); }
int CDevice::SetTracePortWidth(int width) { return m_trace->SetTracePortWidth(width); }
int CDevice::GetTracePortWidth() const { return m_trace->TracePortWidth(); }
int CDevice::SetTraceTiming(int pin, int value) { return m_trace->SetTraceTiming(pin, value); }
bool CDevice::IsSimpleTraceEnabled() const { return m_trace->IsEnabled(); }
bool CDevice::IsSimpleTraceStarted() const { return m_trace->IsStarted(); }
bool CDevice::IsSWOTraceRunning() const { return m_trace->IsSWORunning(); }
bool CDevice::IsTraceCacheFilled() const { return m_trace->IsTraceCacheFilled(); }
U64 CDevice::GetMeasuredCoreHz() const { return m_trace->MeasuredCoreHz(); }
QString CDevice::GetErrorMsg(int id) { return m_bps->GetErrorMsg(id); }

// Runs the body of one trace job from its record. A negative return means failure. Some bodies'
// codes are returned as they are; the read and measuring cases reduce theirs to 0 or -1 and leave
// details in job->result.
int CDevice::DispatchTraceJob(DEVICE_JOB *job)
{
    const U64 *p = job->param;
    int rc;
    switch (job->type) {
    case JT_ENABLE_SIMPLE_TRACE: return m_trace->EnableSimpleInstTrace();
    case JT_DISABLE_SIMPLE_TRACE: return m_trace->DisableSimpleInstTrace();
    case JT_START_SIMPLE_TRACE: case JT_STOP_SIMPLE_TRACE:
        rc = job->type == JT_START_SIMPLE_TRACE ? m_trace->StartSimpleInstTrace() : m_trace->StopSimpleInstTrace();
        job->result[0] = U64(I64(rc));
        // Every failure reaches the failed listener operation; the library's code stays in result 0.
        return rc < 0 ? -1 : rc;
    case JT_FLUSH_STRACE_BUFFER: return m_trace->FlushSimpleInstTraceBuffer();
    case JT_READ_SIMPLE_TRACE: {
        // A count outside the probe's limit is refused by the body with its message.
        const bool sizeOk = p[0] >= 1 && p[0] <= kTraceReadPCs;
        // The buffer is checked only for an accepted count. A refused one goes to the body as 0,
        // so it is the body that reports the error.
        if (sizeOk && !HasBytes(job, 0, p[0] * 4))
            return -1;
        rc = m_trace->ReadSimpleInstTrace(sizeOk ? U32(p[0]) : 0, Dyn<U32>(job, 0));
        if (rc < 0) {
            // The failure mark is 32 bits wide, 0x00000000FFFFFFFF in the U64 result, unlike the
            // sign-extended codes the other cases store.
            job->result[0] = 0xFFFFFFFFu;
            return -1;
        }
        job->result[0] = U32(rc);
        // Set when fewer PCs came back than were asked for: 2,500 of 100,000 gives 1, while a full
        // buffer gives 0 because more may be left.
        job->result[1] = U64(rc) < p[0] ? 1 : 0;
        // Reads and clears the flag in one atomic step, so an execution marked by another thread
        // meanwhile is not lost. A failed read returns earlier and leaves the flag for the next
        // one.
        job->result[2] = m_state->executedSinceTraceRead.exchange(false) ? 1 : 0;
        return 0;
    }
    case JT_READ_INST_STATS:
        // All three buffers are checked against the counts in the record before the body gets
        // pointers to them. The products are 64-bit, as the parameters are U64.
        if (p[0] == 0 || !HasBytes(job, 0, p[0] * 8) || !HasBytes(job, 1, p[1] * 8) || !HasBytes(job, 2, p[1] * 8))
            return -1;
        rc = m_trace->ReadSimpleTraceInstStats(U32(p[0]), Dyn<U32>(job, 0), U32(p[1]), Dyn<U64>(job, 1),
                                               Dyn<U64>(job, 2), &job->result[1], &job->result[2]);
        job->result[0] = U64(I64(rc));
        return rc < 0 ? -1 : 0;
    case JT_START_SWO_TRACE: return m_trace->StartSWOTrace(U32(p[0]), U32(p[1]), U32(p[2]));
    case JT_STOP_SWO_TRACE: return m_trace->StopSWOTrace(U32(p[0]));
    case JT_READ_SWO_TRACE:
        if (!HasBytes(job, 0, p[1]))
            return -1;
        rc = m_trace->ReadSWOTrace(int(p[0]), U32(p[1]), Dyn<U8>(job, 0));
        // A failed read reports 0 bytes, so the result can be used as a length; the failure itself
        // shows only in the return value.
        job->result[0] = rc < 0 ? 0 : U64(rc);
        return rc < 0 ? -1 : 0;
    case JT_SWO_GET_COMPAT_SPEEDS:
        if (!HasBytes(job, 0, p[1] * 4))
            return -1;
        rc = m_trace->GetCompatibleSWOSpeeds(U32(p[0]), U32(p[1]), Dyn<U32>(job, 0));
        job->result[0] = U64(I64(rc));
        // The code is returned unchanged, so a positive one reaches the caller, unlike in the
        // neighbouring cases.
        return rc;
    case JT_MEASURE_CORE_SPEED:
        rc = m_trace->MeasureCoreSpeed();
        job->result[0] = U64(I64(rc));
        return rc < 0 ? -1 : 0;
    default:
        // The mailbox flush has no probe library call behind it.
        LogWarnMsg(QStringLiteral("%1: not supported").arg(DeviceJobs::GetJobName(job->type)));
        return -1;
    }
}
