// The probe session: open, connect, run thread and run control.
#include "platform/vexlo/VexloSession_p.h"

#include "platform/FileTarget.h"
#include "platform/vexlo/VexloRegs.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace Vexlo {
namespace {

// Instructions per emulation slice (rounded up to whole blocks): short
// enough that a waiting call gets the lock within a few milliseconds.
constexpr uint64_t kSliceInsts = 200000;
// Calls served while the target runs before the next slice must run, even
// when more calls wait.
constexpr int kMaxCallsBetweenSlices = 16;

} // namespace

Session &Session::Instance()
{
    static Session s;
    return s;
}

Session::~Session()
{
    {
        // m_quit changes under the lock, so RunLoop cannot miss it between testing its condition
        // and going to sleep. The join comes after the lock is released, because RunLoop needs it
        // to wake and return.
        std::lock_guard<std::recursive_mutex> lk(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_logFile)
        fclose(m_logFile);
}

Session::Lock::Lock(Session &s) : m_s(s)
{
    // Counted before blocking, so that RunLoop sees the waiting call and stays off the lock after
    // its current slice.
    m_s.m_waiters++;
    m_s.m_lock.lock();
    m_s.m_waiters--;
}

Session::Lock::~Lock()
{
    // Counted while the lock is still held. The notification follows the unlock, so the run thread
    // can take the lock as soon as it wakes; it is also what starts the first slice after Go.
    m_s.m_callsSinceSlice++;
    m_s.m_lock.unlock();
    m_s.m_wake.notify_all();
}

void Session::StartThread()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { RunLoop(); });
}

// Runs slices while the target runs, giving way to waiting calls.
void Session::RunLoop()
{
    std::unique_lock<std::recursive_mutex> lk(m_lock);
    for (;;) {
        // With no call waiting the next slice starts at once. With calls waiting it starts only
        // after kMaxCallsBetweenSlices of them were served, so steady polling slows the target but
        // cannot stop it.
        m_wake.wait(lk, [this] {
            return m_quit
                   || (m_running && Usable()
                       && (m_waiters == 0 || m_callsSinceSlice >= kMaxCallsBetweenSlices));
        });
        if (m_quit)
            return;
        m_callsSinceSlice = 0;
        const StopReason r = RunSlice();
        if (r != StopReason::SliceDone)
            OnStop(r);
    }
}

// Runs at most one slice and cuts it short at the next sample: with the clock at 1000 and a sample
// due at 1640, the limit is 640.
StopReason Session::RunSlice()
{
    uint64_t limit = kSliceInsts;
    if (m_hss.Active()) {
        // Takes a sample that is due already, such as the first one after Start; the call after
        // the run takes one that came due during the slice.
        m_hss.SampleIfDue(*m_target, m_clock);
        limit = std::max<uint64_t>(std::min(limit, m_hss.CyclesUntilDue(m_clock)), 1);
    }
    uint64_t executed = 0;
    const StopReason r = m_target->Run(limit, &executed);
    // m_cycles restarts at every Reset, while m_clock counts on until the features are reset, so
    // sample times do not jump back when the target is reset.
    m_cycles += executed;
    m_clock += executed;
    if (m_hss.Active())
        m_hss.SampleIfDue(*m_target, m_clock);
    return r;
}

// Ends a run that the target stopped by itself; Halt does not come through here. The fault text is
// copied because IsHalted reports it later.
void Session::OnStop(StopReason r)
{
    m_running = false;
    m_lastStop = r;
    const uint32_t pc = m_target->Pc();
    if (r == StopReason::Breakpoint)
        m_bps.CountHit(pc);
    else if (r == StopReason::Fault) {
        m_faultToLog = true;
        m_faultPc = pc;
        m_faultText = m_target->HaltMessage();
    }
    NoteHalt();
}

// From RunLoop this runs on the run thread with the lock held, so the callback must not wait for
// another thread that needs the session.
void Session::NoteHalt()
{
    if (m_haltNotice)
        m_haltNotice(m_haltNoticeContext);
}

// Returns null on success, otherwise the text of the error. An injected refusal is used up by one
// call.
const char *Session::Open()
{
    if (m_refuseOpen) {
        m_refuseOpen = false;
        return "Simulated probe: connection to the probe refused";
    }
    StartThread();
    m_open = true;
    // A panel that cannot listen is no reason to refuse the probe: the
    // web entry then reports port 0 and the program keeps its address.
    if (m_web.Start() != 0)
        Log(1, "Web control panel not available: no loopback socket");
    UpdateWebStatus();
    Log(0, "Simulated probe opened");
    return nullptr;
}

void Session::ResetFeatures()
{
    m_trace.Reset();
    m_swo.Reset();
    m_mbx.Reset();
    m_hss.Reset();
    // The sampler's due time is measured on this clock, so the two are reset together.
    m_clock = 0;
}

// The selected device and the log file outlive a close; the next Open finds them unchanged.
void Session::Close()
{
    m_running = false;
    ResetFeatures();
    m_target.reset();
    m_bps.Reset(nullptr);
    m_bps.EnableSoft(false);
    m_connected = false;
    m_lost = false;
    m_open = false;
    m_inDownload = false;
    m_faultToLog = false;   // belongs to the target that is gone
    m_web.Stop();
}

void Session::UpdateWebStatus()
{
    const DeviceDesc *dev = m_connected ? GetDevice(DeviceIndex()) : nullptr;
    const CoreDesc *core = dev ? GetCore(dev->coreId) : nullptr;
    std::string text = "Probe: Tavix Simulated Probe, serial number " + std::to_string(VEXLO_SIM_SERIAL_NO) + "\n";
    text += dev && core ? std::string("Target: connected to ") + dev->name + " (" + core->name + ")"
                        : std::string("Target: not connected");
    m_web.SetStatus(text);
}

int Session::SelectDevice(const char *name, std::string *error)
{
    int index = FindDevice(name);
    // Valid indices start at 1; a stored 0 means that no device was chosen, and DeviceIndex then
    // falls back to the default.
    if (index < 1) {
        *error = std::string("Unknown device \"") + (name ? name : "") + "\"";
        return -1;
    }
    if (m_connected && index != m_deviceIndex) {
        *error = "The device cannot be changed while connected";
        return -1;
    }
    m_deviceIndex = index;
    return 0;
}

int Session::DeviceIndex() const
{
    return m_deviceIndex > 0 ? m_deviceIndex : DefaultDeviceIndex();
}

int Session::Connect()
{
    if (!m_open) {
        Log(2, "Connect: probe not open");
        return -1;
    }
    // Tested before the connection itself, so an injected refusal also fails and uses up a call
    // made while already connected.
    if (m_refuseConnects > 0) {
        m_refuseConnects--;
        Log(2, "Connect: the target did not answer");
        return -1;
    }
    // Connecting again is harmless: the target is neither replaced nor reset.
    if (Usable())
        return 0;
    const DeviceDesc *dev = GetDevice(DeviceIndex());
    const CoreDesc *core = dev ? GetCore(dev->coreId) : nullptr;
    // This text is logged when no core was found and Create did not run.
    const char *error = "unknown device";
    std::unique_ptr<Target> t = core ? Target::Create(*dev, *core, &error) : nullptr;
    if (!t) {
        Log(2, "Connect: %s", error);
        return -1;
    }
    // Reached only once the new target exists, so a failed attempt leaves the old target and the
    // features alone.
    ResetFeatures();
    m_target = std::move(t);
    m_bps.Reset(core);
    m_lost = false;
    m_connected = true;
    m_running = false;
    m_lastDownload = 0;
    UpdateWebStatus();
    Log(0, "Connected to %s (%s)", dev->name, core->name);
    return Reset();
}

int Session::Reset()
{
    if (!Usable())
        return -1;
    m_running = false;
    m_cycles = 0;
    // Clears a data event left from before the reset, which would make Go step one instruction
    // first.
    m_lastStop = StopReason::SliceDone;
    m_trace.Discontinuity();
    if (m_target->Reset() != 0) {
        Log(2, "Reset: cannot read the vector table");
        return -1;
    }
    return 0;
}

// The caller holds the lock, so no slice is in progress and clearing the flag is enough. On a
// target already stopped the last stop reason is kept, because Go needs it to get past a data
// event.
int Session::Halt()
{
    if (!Usable())
        return -1;
    if (m_running) {
        m_running = false;
        m_lastStop = StopReason::SliceDone;
    }
    return 0;
}

void Session::Go(uint32_t flags)
{
    if (!Usable() || m_running)
        return;
    const bool onBreak = m_target->IsBreakAddr(m_target->Pc());
    m_target->SetHaltOnRaise(flags & VEXLO_GO_HALT_ON_RAISE);
    // The instruction that hit a data event has not completed: step it
    // first, or it would hit again at once.
    if ((onBreak && (flags & VEXLO_GO_OVERSTEP_BP)) || m_lastStop == StopReason::DataEvent) {
        // The instruction goes first: an interrupt that waits is taken by
        // the run right after it.
        uint64_t executed = 0;
        StopReason r = m_target->Step(&executed, false);
        m_cycles += executed;
        m_clock += executed;
        // The step reports a plain end even if its instruction raised an exception, so the halt on
        // raise asked for is derived here from the step record.
        if (r == StopReason::SliceDone && (flags & VEXLO_GO_HALT_ON_RAISE) && m_target->LastStep().synchronous)
            r = StopReason::Raised;
        if (r != StopReason::SliceDone) {
            OnStop(r);
            return;
        }
    }
    m_lastStop = StopReason::SliceDone;
    // Only marks the target as running; the run thread picks it up once the caller's Lock is
    // released.
    m_running = true;
}

// A quick answer from the atomic flags alone, for polling without the lock. True means running,
// with *halted set to 0; on false *halted is untouched and the caller has to ask IsHalted under
// the lock.
bool Session::RunningNow(signed char *halted) const
{
    // A fault to tell goes to the handlers, under the lock.
    if (!m_running.load(std::memory_order_acquire) || m_faultToLog.load(std::memory_order_acquire))
        return false;
    *halted = 0;
    return true;
}

// Returns -1 without a usable connection, 0 while running and 1 when halted. The first call after
// a fault also logs it, once.
signed char Session::IsHalted()
{
    if (!Usable())
        return -1;
    if (m_faultToLog) {
        m_faultToLog = false;
        if (m_faultText.empty())
            Log(1, "Target halted on an exception or memory fault at 0x%08X", m_faultPc);
        else
            Log(1, "%s", m_faultText.c_str());
    }
    return m_running ? 0 : 1;
}

// Returns 0 when stepped, 1 when the target is running and -1 on failure. It bypasses OnStop, so
// no halt notice is sent and a fault is logged here at once.
int Session::Step()
{
    if (!Usable())
        return -1;
    if (m_running)
        return 1;
    uint64_t executed = 0;
    StopReason r = m_target->Step(&executed);
    m_cycles += executed;
    m_clock += executed;
    // Kept so that a following Go knows whether the step ended on a data event.
    m_lastStop = r;
    if (r == StopReason::Fault) {
        const std::string &why = m_target->HaltMessage();
        if (why.empty())
            Log(2, "Step: exception or memory fault at 0x%08X", m_target->Pc());
        else
            Log(2, "Step: %s", why.c_str());
        return -1;
    }
    return 0;
}

int Session::TakeFaultNotice(VEXLO_FAULT_NOTICE *notice)
{
    FaultNotice n;
    if (!Usable() || !m_target->TakeNotice(&n))
        return 0;
    const uint32_t size = notice->SizeOfStruct;
    notice->Flags = (n.addrValid ? VEXLO_FAULT_ADDR_VALID : 0) | (n.lockup ? VEXLO_FAULT_LOCKUP : 0);
    notice->Pc = n.pc;
    notice->Addr = n.addr;
    // Only the text the caller's record holds.
    const size_t room = std::min<size_t>(size, sizeof(VEXLO_FAULT_NOTICE)) - offsetof(VEXLO_FAULT_NOTICE, sText);
    if (room > 0) {
        // One byte is kept for the terminator: with room for 16 bytes at most 15 characters are
        // copied, and longer text is cut.
        const size_t len = std::min(room - 1, n.text.size());
        memcpy(notice->sText, n.text.data(), len);
        notice->sText[len] = 0;
    }
    return 1;
}

int Session::LastStep(VEXLO_STEP_INFO *info) const
{
    if (!Usable())
        return -1;
    const StepRecord &r = m_target->LastStep();
    // The synchronous flag is given only along with an exception entry.
    info->Flags = (r.enteredException ? VEXLO_STEP_ENTERED_EXCEPTION : 0)
                  | (r.enteredException && r.synchronous ? VEXLO_STEP_SYNCHRONOUS : 0)
                  | (r.returnedFromException ? VEXLO_STEP_RETURNED_FROM_EXCEPTION : 0);
    info->ReturnAddr = r.returnAddr;
    info->ReturnSP = r.returnSp;
    return 0;
}

int Session::ReadReg(uint32_t index, uint64_t *value) const
{
    if (!Usable())
        return -1;
    // Refused even between slices, where the value would be out of date as soon as the lock is
    // released.
    if (m_running)
        return -2;
    if (!value)
        return -4;
    return m_target->ReadReg(index, value);
}

int Session::WriteReg(uint32_t index, uint64_t value)
{
    if (!Usable())
        return -1;
    if (m_running)
        return -2;
    const uint32_t pcIndex = m_target->Core().arch == Arch::Arm ? uint32_t(VEXLO_ARM_PC) : uint32_t(VEXLO_RV_PC);
    const bool pc = index == pcIndex;
    // Moving the PC by hand breaks the instruction flow, so the trace is told. The comparison must
    // precede the write, and writing back the same PC leaves the trace whole.
    if (pc && value != m_target->Pc())
        m_trace.Discontinuity();
    return m_target->WriteReg(index, value);
}

int Session::StartTrace()
{
    if (!Usable())
        return -1;
    // The trace is prepared before the target gets it. StopTrace goes the other way round and
    // detaches it first.
    m_trace.Start(*m_target);
    m_target->SetTrace(&m_trace);
    return 0;
}

int Session::EnableSwo(uint32_t cpuHz, uint32_t swoHz, uint32_t portMask)
{
    if (!HasSwo())
        return -1;
    return m_swo.Enable(*m_target, cpuHz, swoHz, portMask);
}

int Session::DisableSwo(uint32_t portMask)
{
    if (!Usable())
        return -1;
    return m_swo.Disable(*m_target, portMask);
}

int Session::MailboxTransfer(bool read, int channel, uint8_t *data, uint32_t n)
{
    if (!Usable() || !m_mbx.Started() || channel < 0 || !data)
        return -1;
    // Keeps the number of bytes moved within the int result, where negative values mean failure.
    n = std::min<uint32_t>(n, 0x7FFFFFFF);
    const int rc = read ? m_mbx.Read(*m_target, uint32_t(channel), data, n)
                        : m_mbx.Write(*m_target, uint32_t(channel), data, n);
    if (rc < 0)
        Log(1, "Mailbox control block at 0x%08X is damaged or has no channel %d", m_mbx.Found(), channel);
    return rc;
}

int Session::StartSampling(const VEXLO_HSS_MEM_BLOCK_DESC *blocks, int count, int intervalUs)
{
    if (!Usable())
        return VEXLO_HSS_ERR_UNSPECIFIED;
    // Sampling must start from m_clock, the clock that RunSlice compares with.
    return m_hss.Start(*m_target, blocks, count, intervalUs, m_clock);
}

// Succeeds without a connection too.
int Session::StopTrace()
{
    if (Usable())
        m_target->SetTrace(nullptr);
    m_trace.Stop();
    return 0;
}

int Session::NumRegs() const
{
    return Usable() ? m_target->NumRegs() : 0;
}

MemKind Session::KindAt(uint32_t addr) const
{
    return Usable() ? m_target->KindAt(addr) : MemKind::None;
}

// The target has only a list of addresses derived from m_bps, so a change to the breakpoints
// reaches it through this call.
void Session::SyncBreakpoints()
{
    if (Usable())
        m_target->SetBreakAddrs(m_bps.BreakAddrs());
}

void Session::SyncWatches()
{
    if (Usable())
        m_target->SetWatchRanges(m_bps.WatchRanges(), &m_bps);
}

int Session::InjectFault(int fault, int arg)
{
    switch (fault) {
    // Disarms the faults still to come; a connection already lost stays lost.
    case VEXLO_FAULT_NONE:
        m_refuseConnects = 0;
        m_injectedDownloadError = 0;
        m_refuseOpen = false;
        m_noBackgroundAccess = false;
        return 0;
    case VEXLO_FAULT_LOSE_CONNECTION:
        if (!m_connected)
            return -1;
        m_lost = true;
        // The exchange clears the flag and tells whether the target was running, so a halted one
        // sends no second halt notice.
        if (m_running.exchange(false))
            NoteHalt();
        Log(2, "Connection to the target lost");
        return 0;
    case VEXLO_FAULT_REFUSE_CONNECT:
        if (arg < 0)
            return -1;
        // An argument of 0 counts as 1; 3 makes the next three calls of Connect fail.
        m_refuseConnects = arg ? arg : 1;
        return 0;
    case VEXLO_FAULT_DOWNLOAD_ERROR:
        // Only negative codes are taken: EndDownload reads 0 as nothing injected, and uses a
        // stored code once.
        if (arg >= 0)
            return -1;
        m_injectedDownloadError = arg;
        return 0;
    case VEXLO_FAULT_REFUSE_OPEN:
        m_refuseOpen = true;
        return 0;
    case VEXLO_FAULT_NO_BACKGROUND_ACCESS:
        m_noBackgroundAccess = true;
        return 0;
    default:
        return -1;
    }
}

// The old file is closed in every case, so a null or empty path simply ends logging to a file.
void Session::SetLogFile(const char *path)
{
    if (m_logFile)
        fclose(m_logFile);
    m_logFile = nullptr;
    if (!path || !*path)
        return;
    // Appended to, and only a regular file: a named pipe would hold the
    // caller (the device thread) in the open until a reader came.
    std::string why;
    const int fd = Platform::OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND, &why);
    if (fd >= 0) {
        // On success the stream owns the descriptor and fclose closes it; on failure it is still
        // ours to close.
        m_logFile = fdopen(fd, "a");
        if (!m_logFile) {
            why = std::strerror(errno);
            ::close(fd);
        }
    }
    // With no file open this message can reach only the error handler.
    if (!m_logFile)
        Log(2, "Cannot open the log file %s: %s", path, why.c_str());
}

// Level 2 is an error, 1 a warning and anything else plain information. A message longer than 511
// characters is cut.
void Session::Log(int level, const char *fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    VEXLO_LOG_HANDLER *h = level == 2 ? m_errorHandler : level == 1 ? m_warnHandler : m_logHandler;
    if (h)
        h(text);
    if (m_logFile) {
        fprintf(m_logFile, "%s%s\n", level == 2 ? "ERROR: " : level == 1 ? "WARNING: " : "", text);
        // Flushed line by line, so the lines before a crash of the program are already in the
        // file.
        fflush(m_logFile);
    }
}

} // namespace Vexlo
