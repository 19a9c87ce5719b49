// Connection, reset and run control of the device thread.
#include "device/RunControl_p.h"
#include "device/TraceControl_p.h"

#include "device/BreakpointList_p.h"
#include "device/CoreAccess.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceState_p.h"
#include "device/HaltHandler_p.h"
#include "device/MemoryAccess_p.h"
#include "device/ProbeInfo_p.h"
#include "device/RegisterAccess_p.h"
#include "device/SemiHost.h"
#include "foundation/Log.h"
#include "platform/vexlo/Vexlo.h"

#include <cstring>
#include <string>

namespace {
// Long enough for a hundred mailbox search ranges in one command.
constexpr int kCmdMaxLen = 4095;
constexpr U32 kAnswerLen = 513;
constexpr U32 kScriptAnswerLen = 1025;
constexpr U32 kDeviceAnswerLen = 2049;
constexpr U32 kSpeedAdaptive = 65535;
}

void CRunControl::VexloLogHandler(const char *text)
{
    DeviceCallbacks::LogMessage(text, MSG_SRC_PROBE | MSG_OUT_ALL | MSG_INFO);
}

void CRunControl::VexloWarnHandler(const char *text)
{
    DeviceCallbacks::LogMessage(text, MSG_SRC_PROBE | MSG_OUT_ALL | MSG_WARNING);
}

void CRunControl::VexloErrorHandler(const char *text)
{
    DeviceCallbacks::LogMessage(text, MSG_SRC_PROBE | MSG_OUT_ALL | MSG_ERROR);
}

int CRunControl::ExecVexloCmd(const char *cmd, U32 answerLen, char *answer)
{
    if (!cmd || !answer || answerLen == 0)
        return -1;
    memset(answer, 0, answerLen);
    std::string text(cmd, strnlen(cmd, kCmdMaxLen));
    const int rc = VEXLOARM_ExecCommand(text.c_str(), answer, int(answerLen));
    answer[answerLen - 1] = 0;
    if (answer[0] == 0) {
        // Through the device's event queue, as the probe's own messages about
        // the command go: logged at once, it could show before them.
        DeviceCallbacks::LogMessage(("Executed Vexlo command \"" + text + "\"").c_str(),
                                    MSG_SRC_DEVICE | MSG_OUT_ALL | MSG_INFO);
        return 0;
    }
    CDeviceInternals::LogWarnMsg(QStringLiteral("Error executing Vexlo command \"%1\": %2").arg(text.c_str(), answer));
    // A failure must not read as success when the library answers 0 with an error text.
    return rc < 0 ? rc : -1;
}

int CRunControl::ExecVexloScript(const char *path)
{
    CDeviceInternals::LogDebugMsg(QStringLiteral("Executing Vexlo Script"));
    char answer[kScriptAnswerLen];
    return ExecVexloCmd((std::string(CDevice::GetVexloCmdName(VEXLO_CMD_SCRIPT_FILE)) + "=" + path).c_str(),
                        sizeof answer, answer);
}

int CRunControl::SetSuppressDeviceSelectionDialog(bool suppress)
{
    char answer[kAnswerLen];
    const std::string cmd = std::string(CDevice::GetVexloCmdName(VEXLO_CMD_HIDE_DEVICE_SELECTION)) + "="
                            + (suppress ? "1" : "0");
    return ExecVexloCmd(cmd.c_str(), sizeof answer, answer);
}

int CRunControl::ExecSelectDevice(const char *name)
{
    char answer[kDeviceAnswerLen] = {};
    const std::string cmd = std::string(CDevice::GetVexloCmdName(VEXLO_CMD_DEVICE)) + "=" + name;
    VEXLOARM_ExecCommand(cmd.c_str(), answer, int(sizeof answer));
    return answer[0] ? -1 : 0;
}

int CRunControl::SelectHostIF()
{
    const DEVICE_CONFIG &cfg = m_dev.Config();
    if (cfg.ConnectMode == HOST_IF_IP) {
        if (VEXLOARM_SelectIP(cfg.HostName.c_str(), 0) == 1) {
            CDeviceInternals::LogWarnMsg(QStringLiteral("Connect: error during configuration of IP interface"));
            return -1;
        }
        return 0;
    }
    if (cfg.ConnectMode == HOST_IF_USB) {
        const int rc = cfg.UseSerialNo && cfg.USBSerialNo > 0 ? VEXLOARM_EMU_SelectByUSBSN(cfg.USBSerialNo)
                                                               : VEXLOARM_SelectUSB(0);
        if (rc < 0) {
            CDeviceInternals::LogWarnMsg(QStringLiteral("Connect: serial number not found on usb"));
            return -1;
        }
        return 0;
    }
    CDeviceInternals::LogWarnMsg(QStringLiteral("Connect: unknown host interface"));
    return -1;
}

int CRunControl::ConfigureHardware()
{
    const DEVICE_CONFIG &cfg = m_dev.Config();
    if (ExecSelectDevice(cfg.DeviceName.c_str()) != 0)
        return -1;
    (void)VEXLOARM_SetEndian(cfg.Endian);  // an unsupported order keeps the library's
    VEXLOARM_SetCoreIndex(cfg.CoreIndex);
    (void)VEXLOARM_TIF_Select(cfg.TargetIF);  // checked by the connect that follows
    if (cfg.MultipleTargets)
        VEXLOARM_ConfigJTAG(cfg.IRPre, cfg.DRPre);
    VEXLOARM_SetSpeed(cfg.UseMaxSpeed ? 0 : cfg.UseAdaptive ? kSpeedAdaptive : U32(cfg.Speed) / 1000);
    return 0;
}

int CRunControl::ConnectSimple()
{
    CDeviceState &s = m_dev.State();
    m_dev.Halt().ResetState();
    if (SelectHostIF() != 0)
        return -1;
    VEXLOARM_EnableLog(VexloLogHandler);
    VEXLOARM_SetErrorOutHandler(VexloErrorHandler);
    VEXLOARM_SetWarnOutHandler(VexloWarnHandler);
    CDeviceInternals::LogDebugMsg(QStringLiteral("Opening connection to Vexlo..."));
    if (const char *err = VEXLOARM_Open()) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("Open: VEXLO API call failed with error message: %1").arg(err));
        return -1;
    }
    if (m_dev.Config().DeviceIndex == -1)
        (void)SetSuppressDeviceSelectionDialog(true);  // logged by ExecVexloCmd
    m_dev.Info().ReadProbeInfo();
    if (!m_dev.Config().ScriptFile.empty())
        (void)ExecVexloScript(m_dev.Config().ScriptFile.c_str());  // does not stop the connect
    CDeviceInternals::LogDebugMsg(QStringLiteral("Configuring hardware..."));
    if (ConfigureHardware() != 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("Connect: could not configure Vexlo"));
        VEXLOARM_Close();
        return -1;
    }
    bool connected = VEXLOARM_Connect() == 0 && VEXLOARM_IsConnected();
    if (!connected) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("Connecting to target..."));
        connected = VEXLOARM_Connect() == 0 && VEXLOARM_IsConnected();
    }
    if (!connected) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("Connect: VEXLO API call failed"));
        VEXLOARM_Close();
        return -1;
    }
    // The halt polling reports the initial state.
    s.SetRunState(DEVICE_STATE_RUNNING);
    m_dev.Info().UpdateTIFSpeed();
    // The speed the probe runs at is known now, and the connection with it:
    // an open-only connect has no completion the windows hear of, and the
    // speed notices of the configuration above came while not yet connected.
    DeviceCallbacks::ConfigParamChanged(DEV_CONFIG_SPEED, m_dev.Config().Speed);
    (void)m_dev.Info().UpdateDeviceInfo();  // an unknown device leaves the core facts empty
    m_dev.Bps().UpdateHWCapabilityFlags();
    m_dev.Trace().OnConnect();
    m_dev.Info().UpdateEndianess();
    return 0;
}

int CRunControl::Connect(int mode)
{
    if (mode == CM_OPEN_ONLY)
        return ConnectSimple();
    (void)Disconnect();  // always 0
    const int rc = ConnectSimple();
    if (rc < 0)
        return rc;
    (void)FinishConnect(mode);
    return 0;
}

int CRunControl::FinishConnect(int mode)
{
    CDeviceState &s = m_dev.State();
    s.srcStepInProgress = false;
    if (!VEXLOARM_IsOpen() || VEXLOARM_IsConnected() == 0) {
        s.SetRunState(DEVICE_STATE_DISCONNECTED);
        return 0;
    }
    // A connection that was lost is new: the halt polling reports its state.
    if (!s.Connected() || s.ConnectionLost())
        s.SetRunState(DEVICE_STATE_RUNNING);
    if (mode == CM_DOWNLOAD_RESET)
        s.haltEventsEnabled = false;
    else if (mode == CM_ATTACH || mode == CM_ATTACH_HALT)
        s.haltEventsEnabled = true;
    VEXLOARM_EnableSoftBPs(1);
    m_dev.Info().ApplyDataEndianess(m_dev.Config().Endian);
    m_dev.Semi().RestartClock();
    return 0;
}

int CRunControl::Disconnect()
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected())
        return 0;
    // Stopping a channel that never started is harmless and keeps the probe clean.
    (void)VEXLO_MBXERMINAL_Control(VEXLO_MBX_CMD_STOP, nullptr);
    (void)VEXLO_HSS_Stop();
    (void)VEXLOARM_SWO_DisableTarget(0xFFFFFFFFu);
    (void)VEXLO_STRACE_Stop(0);
    m_dev.Trace().OnDisconnect();
    if (!s.ConnectionLost()) {
        (void)VEXLOARM_ClrBPEx(-1);  // the probe is closed next either way
        (void)VEXLOARM_ClrDataEvent(0xFFFFFFFFu);
    }
    s.hiddenBPAddr = -1;
    s.hiddenBPPurpose = JT_NONE;
    m_dev.Halt().ResetState();
    VEXLOARM_Close();
    return 0;
}

int CRunControl::ResetHardware()
{
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("Reset: not connected"));
        return -1;
    }
    (void)VEXLOARM_SetResetType(0);
    VEXLOARM_SetResetDelay(0);
    (void)VEXLOARM_Halt();  // a halted target answers as well
    if (VEXLOARM_Reset() != 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("Reset: VEXLO API call failed"));
        return -1;
    }
    if (VEXLOARM_IsHalted() < 1) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("Reset: target did not halt following reset"));
        (void)VEXLOARM_Halt();
    }
    // The program starts again: its semihosting clock and files with it.
    m_dev.Semi().RestartClock();
    m_dev.Halt().ForgetServedTrap();
    return 0;
}

int CRunControl::Reset(int mode)
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("Reset: not connected"));
        return -1;
    }
    if (mode == RM_HARDWARE_ONLY)
        return ResetHardware();
    s.lastResetMode = mode;
    s.resetSeqComplete = false;
    CDeviceInternals::LogDebugMsg(QStringLiteral("Resetting target..."));
    if (ResetHardware() != 0)
        return -1;
    (void)FinishReset(mode);  // its failures are logged; the reset itself succeeded
    return 0;
}

int CRunControl::FinishReset(int mode, bool markComplete)
{
    CDeviceState &s = m_dev.State();
    if (m_dev.Bps().RemoveHiddenBreakpoints() != 0)
        CDeviceInternals::LogWarnMsg(QStringLiteral("Reset: could not clear hidden breakpoints"));
    // The program starts again, and so do the hit counts, here with the reset:
    // zeroed by a later job they would lose the hits of a run queued right
    // behind the reset, and with them the skip counts' place.
    (void)m_dev.Bps().ResetBreakpoints();
    s.SetRunState(DEVICE_STATE_HALTED);
    if (markComplete)
        s.resetSeqComplete = mode == RM_RESET_HALT;
    return m_dev.Halt().SetTargetExecState(0, 0);
}

void CRunControl::SkipSemihostingTrap()
{
    ICoreAccess *core = m_dev.Core();
    I32 length = 0;
    U64 flags = 0;
    const U64 pc = m_dev.State().pc;
    if (core->AnalyzeInst(pc, &length, &flags) != 0 || !(flags & CORE_INST_FLAG_SKIP_ON_RESUME) || length <= 0)
        return;
    const I64 pcIdx = m_dev.Regs().PCProbeIndex();
    if (pcIdx >= 0)
        (void)core->WriteReg(U32(pcIdx), pc + U64(length));  // a failed write resumes at the trap again
}

int CRunControl::Continue()
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("Continue: not connected"));
        return -1;
    }
    if (s.ConnectionLost()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("Continue: connection lost"));
        return -1;
    }
    if (!s.Halted()) {
        // The halt check of a running target answers from its last poll for a
        // while: a continue must not end in nothing on a stale answer. The
        // probe is asked now; a target that runs already is what was asked.
        const int h = static_cast<signed char>(VEXLOARM_IsHalted());
        if (h < 0) {
            CDeviceInternals::LogWarnMsg(QStringLiteral("Continue: the target status could not be read"));
            (void)m_dev.Halt().TestConnectionLost();
            return -1;
        }
        if (h == 0) {
            CDeviceInternals::LogDebugMsg(QStringLiteral("Continue: the target runs already"));
            return 0;
        }
    }
    CDeviceInternals::LogDebugMsg(QStringLiteral("Resuming target..."));
    Resume();
    return 0;
}

void CRunControl::Resume()
{
    CDeviceState &s = m_dev.State();
    SkipSemihostingTrap();
    m_dev.Halt().ForgetServedTrap();
    m_dev.Halt().NoteResumed();
    // Running, and counted, before the probe runs: a reader on another
    // thread that saw the target halted and then finds the probe running
    // can tell the resume from a failure.
    s.SetRunState(DEVICE_STATE_RUNNING);
    s.resumes.fetch_add(1, std::memory_order_acq_rel);
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP | (s.runHaltsOnRaise ? VEXLO_GO_HALT_ON_RAISE : 0u));
    s.haltRequested = false;
    if (s.lastResetMode == RM_RESET_AND_RUN)
        s.resetSeqComplete = true;
}

void CRunControl::ResumeAfterSemihosting()
{
    Resume();
}

int CRunControl::HaltTarget()
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("Halt: not connected"));
        return -1;
    }
    if (VEXLOARM_Halt() == 0) {
        s.haltRequested = true;
        return 0;
    }
    CDeviceInternals::LogWarnMsg(QStringLiteral("Halt: VEXLO API call failed"));
    (void)m_dev.Halt().TestConnectionLost();
    return -1;
}

int CRunControl::RunTo(U64 addr)
{
    CDeviceState &s = m_dev.State();
    if (!m_dev.Halt().IsReadyForStep()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("run to: target not ready"));
        return -1;
    }
    const BP entry = m_dev.Bps().GetBPInfo(U32(addr));
    if (entry.state != BP_STATE_ON) {
        if (entry.state == BP_STATE_DISABLED)
            m_dev.Bps().SaveEntry(entry);
        if (s.hiddenBPAddr != I64(addr)
            && m_dev.Bps().SetBreakpoint(U32(addr), BP_STATE_ON_HIDDEN, m_dev.Bps().DefaultType()) != 0) {
            CDeviceInternals::LogWarnMsg(QStringLiteral("RunTo: could not set breakpoint on address %1").arg(addr, 0, 16));
            return -1;
        }
        s.hiddenBPAddr = I64(addr);
        if (s.hiddenBPPurpose == JT_NONE)
            s.hiddenBPPurpose = JT_RUN_TO;
    }
    (void)m_dev.ScheduleContinue(GO_RUN_TO);  // a full queue leaves the target halted; the user resumes
    return RUN_TO_RESUMED;
}
