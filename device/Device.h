// The one target device object: its device thread, job scheduling and the state the GUI reads.
#pragma once

#include "device/DeviceConfig.h"
#include "device/DeviceTypes.h"
#include "device/ProgramInfo.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CBreakpointList;
class CHaltHandler;
class CJobQueue;
class CMemoryAccess;
class CProbeConfig;
class CProbeInfo;
class CRegisterAccess;
class CProbeChannels;
class CRunControl;
class CSemiHost;
class CStepping;
class CTraceControl;
class CWatchpointList;
class ICoreAccess;
class IDeviceClock;
struct CDeviceState;
namespace Platform { class WakeEvent; }

// Owns the only connection to the probe library and the device thread that
// makes every job-based call into it. Any thread schedules jobs; the device
// thread runs them in queue-class order and hands finished records to the
// event path. Created by the engine (a test may make its own), its thread
// running from construction until StopThread; the work is split over helper
// classes it owns (run control, halt handling, breakpoints, memory and registers).
class CDevice : public QThread {
public:
    // The probe library is process-wide, so only one device may be connected
    // at a time. clock null: the steady clock.
    static std::unique_ptr<CDevice> Create(IDeviceClock *clock = nullptr);
    ~CDevice() override;

    // Interface settings that the system variables VAR_TIF_SPEED,
    // VAR_TIF_SCAN_CHAIN_POS and VAR_TIF_SCAN_CHAIN_LEN write.
    enum TIF_SETTINGS { TIF_SPEED = 0, TIF_SCAN_CHAIN_POS = 1, TIF_SCAN_CHAIN_LEN = 2, TIF_NUM_SETTINGS = 3 };
    I32 GetTifSetting(int which) const;   // 0 for an unknown setting
    // The cell a system variable writes the setting into: bound once by the
    // engine at start-up (SysVar::Init); null for an unknown setting.
    I32 *TifSettingCell(int which);

    // --- Jobs (any thread) ---
    // 0, or -1 for a missing record, a bad type, a missing required
    // parameter or a full queue. *sequence receives the job's number.
    int ScheduleJob(DEVICE_JOB *job, U64 *sequence = nullptr);
    static int AllocJobParam(DEVICE_JOB *job, int idx, U32 size);
    static int SetJobParam(DEVICE_JOB *job, int idx, U32 size, const void *data);
    // Frees the parameters of a caller's record that was never scheduled.
    static void FreeCallerJobParams(DEVICE_JOB *job);
    // queueClass: a JOB_QUEUE_CLASSES value (class or selector).
    int FindJob(int type, int *queueClass);
    bool IsJobQueued(int type);
    // The last scheduled job of the type has not completed yet: it is queued,
    // or the device thread runs it.
    bool IsJobPending(int type);
    void CancelJobs(int type, int queueClass);
    void CancelAllJobs();
    void CancelPendingJobs() { CancelAllJobs(); }
    // Waits until the last scheduled job of the type has completed (also
    // when the device thread took it already): its sequence number, 1 when
    // no such job was scheduled, -1 on time-out or when the thread stopped.
    // timeoutMs -1: the type's default. *status, when given, receives the
    // JOB_STATUS the job finished with, or -1 when that is not known (no
    // such job, canceled unrun, a failed wait). Thread: GUI (processEvents) or any.
    I64 WaitForJob(int type, bool processEvents, int timeoutMs, int *status = nullptr);
    bool IsValidJob(const DEVICE_JOB *job) const;
    // The sequence number the next scheduled job receives: a job whose number
    // is below it was scheduled before this call.
    U64 NextJobSequence() const;
    void ReleaseJob(DEVICE_JOB *job);
    // Job-suppression flags of the session control (GUI thread).
    void SetJobSuppressed(int type, bool suppressed);
    // Stops the device thread and waits for it (GUI thread, at shut-down).
    void StopThread();
    // Asks the device thread to end and wakes it; returns at once. The
    // caller waits while isRunning() (the main window keeps processing events).
    void RequestStop();

    // --- Scheduling wrappers (any thread; ScheduleJob's result) ---
    int ScheduleConnect(int mode);
    int ScheduleDisconnect();
    int ScheduleReset(int mode);
    int ScheduleContinue(int mode);
    int ScheduleHalt();
    int ScheduleStepInst();
    int ScheduleStepOut();
    // The source view posts these when the PC lies on a source line with code.
    int ScheduleStepInto();
    int ScheduleStepOver();
    int ScheduleRunTo(U64 addr);
    int ScheduleExecVexloCmd(const char *cmd);
    int ScheduleSetBreakpoint(U32 addr, int state, int type);
    int ScheduleSetBreakpoints(U32 count, const U32 *addrs, int state, int type);
    int ScheduleClearBreakpoint(U32 addr);
    int ScheduleClearBreakpoints(U32 count, const U32 *addrs);
    int ScheduleClearAllBreakpoints();
    int ScheduleResetBreakpoints();
    int ScheduleReadMem(U32 addr, U32 nBytes, U32 chunkSize, int aw, U32 flags);
    int ScheduleWriteMem(U32 addr, U32 nBytes, const U8 *data, U32 chunkSize, int aw, U32 flags);
    int ScheduleWriteMemMultiple(U32 count, const U32 *ranges, U32 numBytes, const U8 *data, U32 chunkSize,
                                 int aw, U32 flags);
    int ScheduleReadLoc(const ELF_SYM_LOC &loc, U32 nBytes);
    int ScheduleWriteLoc(const ELF_SYM_LOC &loc, U32 nBytes, const U8 *data);
    int ScheduleReadLocs(U32 count, const ELF_SYM_LOC *locs, U32 tag);
    int ScheduleReadReg(U32 probeIdx);
    int ScheduleReadRegs(U32 count, const U32 *probeIdxs);
    int ScheduleWriteReg(U32 probeIdx, U64 value);
    int ScheduleReadCPReg(const char *name);
    int ScheduleWriteCPReg(const char *name, U64 value);
    int ScheduleEndDownload(const char *text, int mode);
    int ScheduleSetTargetExecState(U64 pc, U64 sp);
    int ScheduleResetTargetExecState();
    int ScheduleGetDeviceInfo(const char *name);
    // Answers the semihosting console read that waits (the terminal's input line).
    int ScheduleSetSHInputText(const char *text);
    // Mailbox terminal (buffer 0): start, stop, a read of up to 4,000 bytes, a write.
    int ScheduleStartMBX();
    int ScheduleStopMBX();
    int ScheduleReadMBX();
    int ScheduleWriteMBX(U32 length, const char *data);
    // High-speed sampling of count ranges {start, end} every intervalUs; stop; a read of up to 250,000 bytes.
    int ScheduleStartHSS(U32 count, const U32 *ranges, int intervalUs, int flags);
    int ScheduleStopHSS();
    int ScheduleReadHSS();
    // Data breakpoints: one job for the records; set, cleared or all cleared.
    int ScheduleSetWatchpoints(U32 count, const WP *wps);
    int ScheduleClearWatchpoints(U32 count, const WP *wps);
    int ScheduleClearAllWatchpoints();
    // A numeric parameter (0-15) or a text parameter (17-20); an unknown id
    // or a missing text is refused at once with a warning (-1).
    int ScheduleSetConfigParam(int id, int value);
    int ScheduleSetConfigParam(int id, const char *text);
    // Applies a probe settings text.
    int ScheduleConfigure(const QByteArray &xml);

    // --- Instruction trace, statistics, SWO and core speed (any thread; ScheduleJob's result) ---
    int ScheduleEnableSimpleInstTrace();
    int ScheduleDisableSimpleInstTrace();
    int ScheduleStartSimpleInstTrace();
    int ScheduleStopSimpleInstTrace();
    int ScheduleFlushSimpleInstTraceBuffer();
    // Reads up to 100,000 traced PCs, oldest first.
    int ScheduleReadSimpleInstTrace();
    // Execution and not-taken counters per halfword of the ranges ({start, end} pairs).
    int ScheduleReadSimpleTraceInstStats(U32 nRanges, const U32 *ranges);
    // SWO of stimulus port 0; 0 for a clock or speed takes the measured clock or the first compatible speed.
    int ScheduleStartSWOTrace(U32 cpuHz, U32 swoHz);
    int ScheduleStopSWOTrace(U32 portMask);
    int ScheduleReadSWOTrace();
    int ScheduleGetCompatibleSWOSpeeds(U32 cpuHz);
    int ScheduleMeasureCoreSpeed();
    // Probe commands: the sample timing of the trace pins (4 values), and reading code into the trace cache.
    int ScheduleTraceSampleAdjust(const int *timing);
    int ScheduleReadIntoTraceCache(U32 addr, U32 size);

    // Session trace settings (GUI thread; the next trace start applies them).
    void SetTraceSource(int source);   // TRACE_SOURCE_*
    int GetTraceSource() const;
    int SetTracePortWidth(int width);  // 1, 2 or 4; -1 otherwise
    int GetTracePortWidth() const;
    int SetTraceTiming(int pin, int value);   // pin 0-3; -1 otherwise
    // Trace state (any thread).
    bool IsSimpleTraceEnabled() const;
    bool IsSimpleTraceStarted() const;
    bool IsSWOTraceRunning() const;
    bool IsTraceCacheFilled() const;
    U64 GetMeasuredCoreHz() const;
    // The last reason of a trace, SWO or streaming failure (DEVICE_ERR_MSGS).
    QString GetErrorMsg(int id);

    // --- Deferred requests of the session control (GUI thread) ---
    void RequestFinishConnect(int mode);
    void RequestFinishReset(int mode);
    // The breakpoint window's answer: the PC with bit 0 set when the condition is met.
    void AnswerBPCondition(U64 pcAndMet);
    void EnableHaltEvents();

    // --- State (any thread) ---
    bool IsConnected() const;
    bool IsConnectionLost() const;
    bool IsHalted() const;  // halted and settled
    bool IsRunning() const;
    // Raised before each resume reaches the probe: a read that failed while
    // it changed failed on a target that ran meanwhile, whatever it is now.
    U32 GetResumeCount() const;
    bool AreHaltEventsEnabled() const;
    bool IsSourceStepInProgress() const;
    bool IsResetSequenceComplete() const;
    U64 GetPC() const;
    U64 GetSP() const;
    // Inline levels the stop shows out of the innermost function at the PC: a
    // stop where inline expansions begin is shown at their call (in the
    // caller), as gdb shows it, until a step into enters them.
    U32 GetInlineSkip() const;
    bool GetSrcLocOfPC(I64 *fileIdx, I64 *line) const;
    I64 GetHiddenBPAddr() const;
    // The unwinder's return address of the innermost frame, whose PC was
    // framePC, and the SP it returns with (0 not known); step out runs to it
    // and ends there only with at least that SP. Any single step makes it
    // unknown again. 0 stored; -1 refused because the target is no longer
    // halted at framePC.
    int SetReturnAddress(U64 addr, U64 framePC, U64 frameSP = 0);
    int GetLastDownloadResult() const;
    U64 GetTIFSpeedHz() const;

    // Breakpoint list (any thread; a copy under the list lock).
    BP GetBPInfo(U32 addr);
    int GetBPCount();
    void SetBPConditional(U32 addr, bool conditional);
    // Copies the used entries in list order into out (room for
    // DEVICE_NUM_BPS); their number. One consistent snapshot.
    int GetBreakpoints(BP *out);
    bool GetHWCapabilityFlag(int idx);
    bool IsBgMemAccessSupported() { return GetHWCapabilityFlag(0); }

    // Data breakpoint list (any thread): copies the used entries in slot
    // order into out (room for DEVICE_NUM_WPS); their number.
    int GetWatchpoints(WP *out);

    // Probe configuration. The settings text of the configuration (any
    // thread; every change regenerates it).
    QByteArray GetConfigXml();
    // GUI thread. Reads a probe settings file and applies it through a job:
    // 0, or a PROBE_SETTINGS_ERR_* with *error saying why (logged); a
    // damaged file changes nothing.
    int LoadConfigFile(const QString &path, QString *error);
    // Writes the settings text to a file (replaced only when complete): 0, or -1 with *error.
    int SaveConfigFile(const QString &path, QString *error);
    // The built-in defaults again, without notices.
    void ResetConfig();
    // Endianness of data and instructions as the device keeps it (ENDIAN).
    int GetDataEndianess() const;
    int GetInstEndianess() const;
    // Keyword of a probe command (VEXLO_CMDS); empty for other numbers.
    static const char *GetVexloCmdName(int id);

    // Probe information.
    U32 GetVexloLibVersion() const;
    QString GetVexloLibVersionStr();
    QString GetVexloFirmwareStr();
    QString GetVexloWebserverURL();
    // The probe's serial number (read when the probe opened; 0 before).
    U32 GetVexloSN() const;
    // Devices in the probe library's table (read at thread start and at
    // every open; the GUI may ask before either).
    int GetDeviceCount() const;
    // GUI thread: the device table's core ids.
    int UpdateSupportedCoresList();
    std::vector<U32> GetSupportedCores();
    int GetDeviceInfo(const char *name, U32 *coreId);
    // The named device's flash and RAM from the probe library's table: 0, or
    // -1 for an unknown device. Thread: any.
    int GetDeviceMemory(const char *name, DEVICE_MEMORY *out);
    // The lowest address of the configured device's flash and RAM (where a
    // memory view starts when the user has chosen none); -1 while no known
    // device is configured. Thread: any.
    I64 GetFirstMappedAddr();

    // The semihosting handler of this device. Thread: any (its own rules).
    CSemiHost &SemiHost() { return *m_semihost; }
    // Mailbox search ranges (start, size) the probe is given at each start:
    // 0, or -1 when a hundred are set already. Thread: any.
    int AddMBXSearchRange(U32 start, U32 size);
    void ClearMBXSearchRanges();
    // Mailbox transfers need the session's switch (VAR_MBX_ENABLED). Thread: any.
    void SetMBXEnabled(bool on);
    bool IsMBXStarted() const;
    bool IsHSSStarted() const;

    // A location read in the caller's thread, without a job.
    int ReadLocDirect(const ELF_SYM_LOC &loc, U32 nBytes, U8 *out);

    // --- Seams ---
    // Replaces the register access (the core plugin host); null restores the default.
    void SetCoreAccess(ICoreAccess *access);
    void SetProgramInfo(IProgramInfo *info);
    void SetConfig(const DEVICE_CONFIG &config);
    DEVICE_CONFIG GetConfig();
    // The object mutex the device thread holds during its passes (the core
    // plugin host takes it around plugin start and stop). A standard mutex:
    // Qt's futex-based one is invisible to ThreadSanitizer.
    std::recursive_mutex &Mutex() { return m_mutex; }
    int CoreGetCPUMode(U32 *mode);
    int CoreGetExecMode(U32 *mode);
    I64 GetPCProbeIndex();
    I64 GetSPProbeIndex();
    // Probe register index of a core register; -1 none.
    int MapRegIndex(U32 coreIdx);

    // Counters, for tests and diagnostics.
    U64 JobsExecuted() const;
    U64 JobsCanceled() const;
    U64 JobsReleased() const;
    U64 EventsPosted() const;

    // Posts a made-up job event from the device thread (halted, resumed,
    // connect and reset finished). 0, or -1 when it was not posted.
    int PostJobEvent(int type, int status, U64 param0, U64 result0, U64 result1);

protected:
    void run() override;

private:
    // The helpers reach the parts below through device/DeviceInternals_p.h.
    friend class CDeviceInternals;

    explicit CDevice(IDeviceClock *clock);

    int ScheduleStep(int type);

    // Device thread.
    void InitThread();
    int ProcessJobs();
    void CheckHandleNotifications();
    void ExecuteJob(DEVICE_JOB *job);
    int PrepareJob(DEVICE_JOB *job);
    int DispatchJob(DEVICE_JOB *job);
    int DispatchMemJob(DEVICE_JOB *job);
    int DispatchTraceJob(DEVICE_JOB *job);
    void CompleteJob(DEVICE_JOB *job, int value);
    void ExitThread();
    void Wake();

    // Logging of the device side (flags of the device-thread wrappers).
    static void LogDebugMsg(const QString &text);
    static void LogWarnMsg(const QString &text);
    static void LogErrorMsg(const QString &text);

    ICoreAccess *Core();
    IProgramInfo *Program() { return m_program; }
    IDeviceClock *Clock() { return m_clock; }
    DEVICE_CONFIG &Config() { return m_config; }
    CDeviceState &State() { return *m_state; }
    CJobQueue &Jobs() { return *m_jobs; }
    CRunControl &Run() { return *m_run; }
    CStepping &Step() { return *m_step; }
    CHaltHandler &Halt() { return *m_halt; }
    CBreakpointList &Bps() { return *m_bps; }
    CMemoryAccess &Mem() { return *m_mem; }
    CRegisterAccess &Regs() { return *m_regs; }
    CProbeInfo &Info() { return *m_info; }
    CSemiHost &Semi() { return *m_semihost; }
    CProbeChannels &Chan() { return *m_channels; }
    CProbeConfig &Cfg() { return *m_cfg; }
    CWatchpointList &Wps() { return *m_wps; }
    CTraceControl &Trace() { return *m_trace; }

    std::recursive_mutex m_mutex;  // held by the device thread for a whole wake-up
    IDeviceClock *m_clock;
    std::unique_ptr<Platform::WakeEvent> m_wake;
    std::unique_ptr<CDeviceState> m_state;
    std::unique_ptr<CJobQueue> m_jobs;
    std::unique_ptr<ICoreAccess> m_defaultCore;
    std::atomic<ICoreAccess *> m_core{nullptr};
    CNullProgramInfo m_nullProgram;
    IProgramInfo *m_program;
    DEVICE_CONFIG m_config;  // guarded by m_mutex
    I32 m_tifSettings[TIF_NUM_SETTINGS] = {};  // written by the system variables (GUI thread)
    std::unique_ptr<CRunControl> m_run;
    std::unique_ptr<CStepping> m_step;
    std::unique_ptr<CHaltHandler> m_halt;
    std::unique_ptr<CBreakpointList> m_bps;
    std::unique_ptr<CMemoryAccess> m_mem;
    std::unique_ptr<CRegisterAccess> m_regs;
    std::unique_ptr<CProbeInfo> m_info;
    std::unique_ptr<CSemiHost> m_semihost;
    std::unique_ptr<CProbeChannels> m_channels;
    std::unique_ptr<CProbeConfig> m_cfg;
    std::unique_ptr<CWatchpointList> m_wps;
    std::unique_ptr<CTraceControl> m_trace;
    std::atomic<bool> m_suppressed[JT_LAST];
    std::atomic<U64> m_eventsPosted{0};
    // Set as the thread's last action: the edge that orders its work before
    // the owner's clean-up (QThread::wait alone is invisible to ThreadSanitizer).
    std::atomic<bool> m_exited{false};
};
