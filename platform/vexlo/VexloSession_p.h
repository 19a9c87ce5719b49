// State of the simulated probe: session, run thread, memory and download.
#pragma once

#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloBreakpoints_p.h"
#include "platform/vexlo/VexloMailboxChannel_p.h"
#include "platform/vexlo/VexloSampling_p.h"
#include "platform/vexlo/VexloSwo_p.h"
#include "platform/vexlo/VexloTarget_p.h"
#include "platform/vexlo/VexloTrace_p.h"
#include "platform/vexlo/VexloWebPanel_p.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Vexlo {

// The one probe session of the process. Every exported call takes the
// library lock through Session::Lock; the run thread (owned here) executes
// the target in slices and releases the lock between them, so calls from
// any thread see a paused, consistent target. Thread: any (guarded by m_lock).
class Session {
public:
    static Session &Instance();
    ~Session();

    // Holds the library lock; tells the run thread to pause after its slice.
    class Lock {
    public:
        explicit Lock(Session &s);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        Session &m_s;
    };

    // Answers of a poll while the target runs, without the lock: a poll
    // that took it would hold the run thread until the caller's thread was
    // scheduled, twice, which on a busy machine cost up to half the run.
    // False when the caller must ask under the lock.
    bool RunningNow(signed char *halted) const;
    uint64_t CyclesNow() const { return m_cycles.load(std::memory_order_relaxed); }

    // Session and configuration (under the lock).
    const char *Open();
    void Close();
    bool IsOpen() const { return m_open; }
    int Connect();
    bool IsConnected() const { return m_connected && !m_lost; }
    int SelectDevice(const char *name, std::string *error);
    int DeviceIndex() const;

    // Run control.
    int Reset();
    int Halt();
    void Go(uint32_t flags);
    signed char IsHalted();
    int Step();
    // Fills the oldest fault notice: 1, or 0 when none.
    int TakeFaultNotice(VEXLO_FAULT_NOTICE *notice);
    // The last step's record: 0, or -1 when not connected.
    int LastStep(VEXLO_STEP_INFO *info) const;
    // Called (under the lock) when a running target halts by itself.
    void SetHaltNotice(VEXLO_HALT_NOTICE *fn, void *context)
    {
        m_haltNotice = fn;
        m_haltNoticeContext = context;
    }

    // Registers for our core plugins.
    int ReadReg(uint32_t index, uint64_t *value) const;
    int WriteReg(uint32_t index, uint64_t value);
    int NumRegs() const;

    // Memory: bytes read (readable prefix) or -1 when not connected.
    int ReadBytes(uint32_t addr, uint32_t n, void *data) const;
    // Bytes written, or -1 (nothing written) for a refused write.
    int WriteBytes(uint32_t addr, uint32_t n, const void *data);
    int BeginDownload();
    int EndDownload();
    int MeasureSpeed(uint32_t ramAddr) const;

    // Simple instruction trace and statistics.
    int StartTrace();
    int StopTrace();
    InstTrace &Trace() { return m_trace; }

    // SWO: capture of the ITM stimulus ports (Cortex-M).
    bool HasSwo() const { return Usable() && m_target->Core().arch == Arch::Arm; }
    int EnableSwo(uint32_t cpuHz, uint32_t swoHz, uint32_t portMask);
    int DisableSwo(uint32_t portMask);
    SwoCapture &Swo() { return m_swo; }

    // Mailbox terminal and high-speed sampling.
    MailboxChannel &Mailbox() { return m_mbx; }
    int MailboxTransfer(bool read, int channel, uint8_t *data, uint32_t n);
    int StartSampling(const VEXLO_HSS_MEM_BLOCK_DESC *blocks, int count, int intervalUs);
    Sampler &Sampling() { return m_hss; }
    // Port of the web control panel; 0 while the probe is closed.
    uint16_t WebPort() const { return m_web.Port(); }

    // Breakpoints and data events; the target follows every change.
    Breakpoints &BPs() { return m_bps; }
    MemKind KindAt(uint32_t addr) const;
    void SyncBreakpoints();
    void SyncWatches();

    int InjectFault(int fault, int arg);
    bool HasBackgroundAccess() const { return !m_noBackgroundAccess; }
    VEXLO_LOG_HANDLER *&LogHandler() { return m_logHandler; }
    VEXLO_LOG_HANDLER *&WarnHandler() { return m_warnHandler; }
    VEXLO_LOG_HANDLER *&ErrorHandler() { return m_errorHandler; }
    void SetLogFile(const char *path);
    // level: 0 log, 1 warning, 2 error.
    void Log(int level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

    // Plain configuration values the engine sets and reads back.
    uint32_t speedKHz = 4000;
    int tif = 1;
    uint32_t coreIndex = 0;
    int resetType = 0;
    int resetDelayMs = 0;
    bool hideDeviceSelection = false;
    // "StreamingTrace=0" makes the probe one that gives raw trace only while halted.
    bool streamingTrace = true;
    std::string scriptFile;

private:
    Session() = default;
    void StartThread();
    // The web panel's status lines from the session state.
    void UpdateWebStatus();
    void RunLoop();
    void OnStop(StopReason r);
    // Tells the halt notice's receiver that the target no longer runs.
    void NoteHalt();
    // Runs one slice of the target: at most until the next sample is due.
    StopReason RunSlice();
    bool Usable() const { return m_connected && !m_lost && m_target; }
    // Forgets the recording features' state; before the target goes.
    void ResetFeatures();

    // Guards every member and the engine. Recursive, because an output
    // handler may call back into the library on the same thread.
    mutable std::recursive_mutex m_lock;
    std::condition_variable_any m_wake;     // run thread: run again or quit
    std::atomic<int> m_waiters{0};           // calls waiting for the lock
    int m_callsSinceSlice = 0;              // so a busy caller cannot stall the target
    std::thread m_thread;
    bool m_quit = false;

    bool m_open = false;
    bool m_connected = false;
    bool m_lost = false;
    // Written under the lock; read without it by RunningNow. Every change
    // that makes the target unusable clears it first.
    std::atomic<bool> m_running{false};
    // A fault seen by the run thread, logged by the next call: handlers are
    // not called from the run thread, which would hold the lock meanwhile.
    std::atomic<bool> m_faultToLog{false};
    uint32_t m_faultPc = 0;
    std::string m_faultText;
    StopReason m_lastStop = StopReason::SliceDone;
    int m_deviceIndex = -1;
    std::unique_ptr<Target> m_target;
    Breakpoints m_bps;
    InstTrace m_trace;
    SwoCapture m_swo;
    MailboxChannel m_mbx;
    Sampler m_hss;
    WebPanel m_web;
    std::atomic<uint64_t> m_cycles{0};   // written under the lock, read by CyclesNow
    uint64_t m_clock = 0;       // instructions since connect: the time base of samples

    bool m_inDownload = false;
    int m_downloadError = 0;
    // The range of the download's writes refused as outside the memory
    // (end exclusive; 0 none), told once when the download ends.
    uint32_t m_refusedStart = 0;
    uint64_t m_refusedEnd = 0;
    int m_lastDownload = 0;

    int m_refuseConnects = 0;
    int m_injectedDownloadError = 0;
    bool m_refuseOpen = false;
    bool m_noBackgroundAccess = false;   // fault: the capability reads 0

    VEXLO_HALT_NOTICE *m_haltNotice = nullptr;
    void *m_haltNoticeContext = nullptr;

    VEXLO_LOG_HANDLER *m_logHandler = nullptr;
    VEXLO_LOG_HANDLER *m_warnHandler = nullptr;
    VEXLO_LOG_HANDLER *m_errorHandler = nullptr;
    FILE *m_logFile = nullptr;
};

// ExecCommand: 0 with an empty answer, -1 with the error text in answer.
int ExecCommand(Session &s, const char *cmd, std::string *answer);

// The session, as the exported calls name it.
inline Session &S()
{
    return Session::Instance();
}

} // namespace Vexlo
