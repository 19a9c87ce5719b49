// The debug session on the main window's side: connect, reset, download, resume, and the project event functions around them.
#include "SessionControl.h"

#include "MainWindow.h"
#include "ProjectSession.h"

#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "core/OSPlugin.h"
#include "debuginfo/DataFile.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "expression/Expression.h"
#include "foundation/Frequency.h"
#include "foundation/Log.h"
#include "foundation/SysVar.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"
#include "ui/code/SourceWindow.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/Colors.h"
#include "ui/framework/StatusBar.h"

#include <QTimer>

#include <limits>
#include <vector>

namespace {

// Chunk size of a program write by the interface speed: slow interfaces
// write in pieces, so that progress shows; 0 is one piece. A speed not known
// yet (automatic, 0 Hz) counts as the slowest.
U32 DownloadChunkSize(const CDevice &device, I32 speedSetting)
{
    if (speedSetting == CONFIG_SPEED_ADAPTIVE)
        return 16000;
    const U64 hz = device.GetTIFSpeedHz();
    if (hz <= 50000)
        return 8000;
    if (hz <= 100000)
        return 16000;
    if (hz <= 500000)
        return 32000;
    return 0;
}

I32 SysVarValue(int index)
{
    return *SysVars[index].Value;
}

} // namespace

CSessionControl::CSessionControl(CMainWindow &mainWindow, CDevice &device, QTimer *haltedTimer,
                                 QTimer *messageBoxTimer)
    : QObject(&mainWindow)
    , m_main(mainWindow)
    , m_device(device)
    , m_haltedTimer(haltedTimer)
    , m_messageBoxTimer(messageBoxTimer)
{
}

// --- Session operations ------------------------------------------------------------

void CSessionControl::ConnectTarget(int mode, int actionId)
{
    if (m_device.IsConnected())
        return;
    m_startupAction = actionId;
    m_starting = mode == CM_DOWNLOAD_RESET;
    SetStatus(tr("Connecting..."));
    (void)m_main.UpdateInstTraceEnable();
    (void)ExecUserFunction(UF_BEFORE_TARGET_CONNECT);
    if (HasUserFunction(UF_TARGET_CONNECT)) {
        // The function connects itself (Exec.Connect); the session's own
        // completion follows from the pending connect request.
        m_device.SetJobSuppressed(JT_CONNECT, true);
        (void)ExecUserFunction(UF_TARGET_CONNECT);
        m_device.SetJobSuppressed(JT_CONNECT, false);
        m_device.RequestFinishConnect(SysVarValue(VAR_CONNECT_MODE));
        (void)OSPlugin::OnDebugStart();
        return;
    }
    if (m_device.ScheduleConnect(mode) < 0)
        LogError(tr("Could not queue the connection"));
}

void CSessionControl::DisconnectTarget()
{
    if (!m_device.IsConnected())
        return;
    if (const auto hook = Core::PluginApi().pfOnBeforeTargetDisconnect)
        hook();
    (void)ExecUserFunction(UF_BEFORE_TARGET_DISCONNECT);
    if (OSPlugin::PluginApi().pfOnDebugEnd)
        OSPlugin::Log(QStringLiteral("OnDebugEnd returns %1").arg(OSPlugin::OnDebugEnd()), 1);
    (void)DeviceCallbacks::AboutToDisconnect();   // reaches the listeners at once from here
    if (m_device.ScheduleDisconnect() < 0)
        LogError(tr("Could not queue the disconnection"));
}

void CSessionControl::ResetTarget(int mode)
{
    if (!m_device.IsConnected())
        return;
    SetStatus(tr("Resetting Device..."));
    (void)ExecUserFunction(UF_BEFORE_TARGET_RESET);
    if (HasUserFunction(UF_TARGET_RESET)) {
        m_device.SetJobSuppressed(JT_RESET, true);
        m_device.SetJobSuppressed(JT_HALT, true);
        (void)ExecUserFunction(UF_TARGET_RESET);
        m_device.SetJobSuppressed(JT_RESET, false);
        m_device.SetJobSuppressed(JT_HALT, false);
        m_device.RequestFinishReset(mode == RESET_BEFORE_DOWNLOAD ? mode : SysVarValue(VAR_RESET_MODE));
        return;
    }
    if (m_device.ScheduleReset(mode) < 0)
        LogError(tr("Could not queue the reset"));
}

bool CSessionControl::IsStarting() const
{
    return m_starting && m_device.IsConnected();
}

void CSessionControl::ResumeTarget()
{
    if (m_device.IsConnected() && m_device.IsHalted())
        (void)m_device.ScheduleContinue(GO_USER);   // a full queue is logged by the device
}

// --- Connection and reset completion ------------------------------------------------

void CSessionControl::OnDeviceConnectDone(int ConnectMode)
{
    // What was recorded belongs to the session before.
    ClearExecutionData();
    PrintVexlo(tr("Vexlo: connected to target device"));
    SetStatus(tr("Connected"));
    UpdateConnectionStatus();
    m_main.UpdateActions();
    m_main.UpdateWindowTitle();
    if (const auto hook = Core::PluginApi().pfOnAfterTargetConnect)
        hook();
    (void)OSPlugin::OnDebugStart();
    (void)ExecUserFunction(UF_AFTER_TARGET_CONNECT);
    if (ConnectMode != SysVarValue(VAR_CONNECT_MODE))
        qCritical("Changing the connection mode while the connection sequence is in progress may lead to "
                  "undefined behaviour.");
    // Only a connection that downloads has more of its start-up to fail.
    if (ConnectMode != CM_DOWNLOAD_RESET) {
        m_startupAction = -1;
        m_starting = false;
    }
    switch (ConnectMode) {
    case CM_DOWNLOAD_RESET:
        ResetTarget(RESET_BEFORE_DOWNLOAD);
        break;
    case CM_ATTACH_HALT:
        (void)m_device.ScheduleHalt();
        StartTraceOnAttach();
        break;
    case CM_ATTACH:
        if (m_device.IsHalted())
            (void)m_device.ScheduleHalt();   // the halt comes back as a halt event
        else
            ShowRunning();
        StartTraceOnAttach();
        break;
    default:
        break;
    }
}

void CSessionControl::OnDeviceConnectFailed(int)
{
    m_startupAction = -1;
    m_starting = false;
    SetStatus(tr("Vexlo: error connecting to device"));
    PrintVexlo(tr("Connection failed"));
    m_main.UpdateActions();
    m_main.UpdateWindowTitle();
}

void CSessionControl::OnDeviceConnectCanceled(int)
{
    m_starting = false;
    SetStatus(tr("Ready"));
    CConsoleModel::Print(tr("Connection aborted"));
    m_main.UpdateActions();
    m_main.UpdateWindowTitle();
}

void CSessionControl::OnDeviceResetFailed(U32, int ResetMode)
{
    // No download follows a failed reset before it: the target is the user's.
    if (ResetMode == RESET_BEFORE_DOWNLOAD)
        m_starting = false;
}

void CSessionControl::OnDeviceDisconnectDone()
{
    m_starting = false;
    PrintVexlo(tr("Vexlo: disconnected from target device"));
    SetStatus(tr("Ready"));
    if (CStatusBar *bar = CStatusBar::_GetSingleton())
        bar->EndProgress();
    UpdateConnectionStatus();
    m_main.UpdateActions();
    m_main.UpdateWindowTitle();
    (void)ExecUserFunction(UF_AFTER_TARGET_DISCONNECT);
}

void CSessionControl::OnDeviceConnectionLost()
{
    PrintVexlo(tr("Vexlo: connection to target device lost."));
    if (!m_device.IsConnected()) {
        // nothing to end
    } else if (NoUserToAsk()) {
        LogInfo(tr("Target connection lost while a project function runs: the debug session ends "
                      "(the answer Yes to \"Abort Debug Session?\")"));
        DisconnectTarget();
    } else if (AskAbortOnConnectionLost() == 1) {
        DisconnectTarget();
    }
    m_main.UpdateActions();
    m_main.UpdateWindowTitle();
}

void CSessionControl::UpdateConnectionStatus()
{
    CStatusBar *bar = CStatusBar::_GetSingleton();
    if (!bar)
        return;
    if (!m_device.IsConnected()) {
        bar->SetConnectionInfo(tr("Disconnected"));
        return;
    }
    const I32 setting = m_device.GetConfig().Speed;
    const U64 hz = setting == CONFIG_SPEED_ADAPTIVE ? U64(CONFIG_SPEED_ADAPTIVE) : m_device.GetTIFSpeedHz();
    const int shown = hz > U64(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(hz);
    bar->SetConnectionInfo(tr("Connected") + QStringLiteral(" @ ") + QString::fromUtf8(GetFrequencyText(shown, true)));
}

void CSessionControl::OnDeviceResetDone(U32, int ResetMode)
{
    // The device's notice that it re-read the execution state: no reset of the session.
    if (ResetMode == RM_EXEC_STATE_SET)
        return;
    if (ResetMode < RM_RESET_HALT || ResetMode > RESET_BEFORE_DOWNLOAD) {
        LogWarning(QStringLiteral("In function OnDeviceResetDone: unknown reset mode"));
        return;
    }
    AfterResetOrDownload(UF_AFTER_TARGET_RESET);
    if (ResetMode == RESET_BEFORE_DOWNLOAD) {
        DownloadProgram(CProject::GetInstance()->GetDataFilePath(), DOWNLOAD_SESSION);
        return;
    }
    ClearExecutionData();
    m_main.InvalidateWindows();
    switch (ResetMode) {
    case RM_RESET_HALT:
        SetStatus(tr("Device was reset"));
        m_device.EnableHaltEvents();
        break;
    case RM_RESET_AND_RUN:
        ResumeTarget();
        break;
    case RM_BREAK_AT_SYMBOL:
        if (RunToBreakSymbol() < 0)
            ReportUnknownBreakSymbol();
        break;
    default:
        break;
    }
}

void CSessionControl::OnDeviceRunToSymbolDone(U32)
{
    m_main.InvalidateWindows();
    if (CSourceWindow *source = m_main.GetSourceWindow())
        source->setFocus();
}

void CSessionControl::ReportUnknownBreakSymbol()
{
    // Out of the device event first: the box waits for the user.
    if (m_messageBoxTimer)
        m_messageBoxTimer->start();
}

void CSessionControl::OnMessageBoxTimerTimeout()
{
    (void)ShowUnknownBreakSymbolBox(QString::fromUtf8(SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text));
}

void CSessionControl::StartTraceOnAttach()
{
    m_main.InitTraceCacheOnAttach();
    // Only a trace a view asked for (a start refused otherwise is logged as a warning).
    if (m_device.IsSimpleTraceEnabled())
        (void)m_device.ScheduleStartSimpleInstTrace();
}

void CSessionControl::ClearExecutionData()
{
    m_main.ClearInstTraceData();
    m_main.ClearCodeProfileData();
}

void CSessionControl::AfterResetOrDownload(int userFunction)
{
    if (HasUserFunction(userFunction)) {
        (void)ExecUserFunction(userFunction);
        return;
    }
    if (const auto hook = Core::PluginApi().pfOnAfterTargetReset)
        hook();
    (void)m_device.ScheduleSetTargetExecState(0, 0);   // read PC and SP from the target
}

// --- Download -------------------------------------------------------------------------

void CSessionControl::DownloadProgram(const QString &filePath, int mode)
{
    if (!m_device.IsConnected() || (filePath.isEmpty() && mode != DOWNLOAD_SESSION))
        return;
    SetStatus(tr("Writing Memory..."));
    emit m_main.DataFileAboutToDownload(filePath);
    switch (mode) {
    case DOWNLOAD_OPENED:
        (void)ExecUserFunction(UF_BEFORE_TARGET_DOWNLOAD);
        WriteProgramData(filePath, mode);
        break;
    case DOWNLOAD_PLAIN:
        WriteProgramData(filePath, mode);
        break;
    case DOWNLOAD_SESSION:
        (void)ExecUserFunction(UF_BEFORE_TARGET_DOWNLOAD);
        if (HasUserFunction(UF_TARGET_DOWNLOAD)) {
            // The function writes the program itself; the ends of download it
            // waited for tell how it went. None at all (a refused or missing
            // Exec.Download) is a failure of its own, never the result of an
            // earlier download.
            m_scriptDownload = SCRIPT_DOWNLOAD{};
            m_scriptDownload.active = true;
            (void)ExecUserFunction(UF_TARGET_DOWNLOAD);
            const SCRIPT_DOWNLOAD done = m_scriptDownload;
            m_scriptDownload = SCRIPT_DOWNLOAD{};
            if (done.ends == 0) {
                LogError(tr("Error downloading file content: no download performed"));
                SetStatus(tr("Download Failed."));
                OnDownloadDone(mode);
            } else if (done.code < 0) {
                OnDownloadFailed(mode, done.code);
            } else {
                OnDownloadDone(mode);
            }
        } else if (!filePath.isEmpty()) {
            WriteProgramData(filePath, mode);
        } else {
            OnDownloadDone(mode);
        }
        break;
    default:
        LogError(QStringLiteral("Error downloading file content: unknown download mode"));
        break;
    }
}

void CSessionControl::WriteProgramData(const QString &filePath, int mode)
{
    if (!m_device.IsConnected() || filePath.isEmpty())
        return;
    // The project's program is written from the image read when it was opened.
    const bool isProgram = ElfApi::GetProgramFile() && filePath == CProject::GetInstance()->GetDataFilePath();
    const QMemBlocks segments = isProgram ? ElfApi::GetDataSegments()
                                          : VFile::CFileWorker::_GetSingleton()->ReadDataFile(
                                                filePath,
                                                m_binaryLoadAddr >= 0 ? U64(m_binaryLoadAddr) : VFile::NO_BASE_ADDR,
                                                m_main.GetTargetMemory());
    m_binaryLoadAddr = -1;
    std::vector<U32> ranges;
    QByteArray data;
    for (const CMemBlock &segment : segments) {
        if (segment.Data.isEmpty())
            continue;
        ranges.push_back(segment.Start);
        ranges.push_back(segment.Start + U32(segment.Data.size()));
        data += segment.Data;
    }
    if (ranges.empty()) {
        // Nothing would ever end this download: report it now.
        LogError(tr("Error downloading file content: no data in %1").arg(filePath));
        OnDownloadFailed(mode, -1);
        return;
    }
    const U32 chunk = DownloadChunkSize(m_device, m_device.GetConfig().Speed);
    const U32 flags = m_device.IsBgMemAccessSupported() ? MEM_FLAG_DOWNLOAD : MEM_FLAG_DOWNLOAD | MEM_FLAG_HALT;
    const QByteArray path = filePath.toLocal8Bit();
    if (m_device.ScheduleWriteMemMultiple(U32(ranges.size() / 2), ranges.data(), U32(data.size()),
                                          reinterpret_cast<const U8 *>(data.constData()), chunk, AW_DEFAULT, flags)
            < 0
        || m_device.ScheduleEndDownload(path.constData(), mode) < 0) {
        LogError(tr("Error downloading file content: could not queue the write"));
        OnDownloadFailed(mode, -1);
        return;
    }
    // The memory cache takes up what was written.
    if (CDeviceDataProvider *provider = CDeviceDataProvider::_GetSingleton()) {
        for (size_t i = 0; i + 1 < ranges.size(); i += 2)
            (void)provider->RequestMem(this, ranges[i], ranges[i + 1] - ranges[i], chunk, AW_DEFAULT, 0);
    }
}

void CSessionControl::OnDeviceEndDownloadDone(const char *sFilePath, int Mode)
{
    if (m_scriptDownload.active) {
        ++m_scriptDownload.ends;
        return;   // the write of TargetDownload: reported when the function returns
    }
    if (!sFilePath || !sFilePath[0])
        return;
    SetStatus(tr("Download Complete."));
    OnDownloadDone(Mode);
}

void CSessionControl::OnDeviceEndDownloadFailed(const char *, int Mode, int VexloErrCode)
{
    if (m_scriptDownload.active) {
        ++m_scriptDownload.ends;
        m_scriptDownload.code = VexloErrCode < 0 ? VexloErrCode : -1;
        return;
    }
    OnDownloadFailed(Mode, VexloErrCode);
}

QString CSessionControl::DownloadErrorText(int code)
{
    switch (code) {
    case -1: return QStringLiteral("Vexlo reports an unspecified error");
    case -2: return QStringLiteral("error during compare phase");
    case -3: return QStringLiteral("error during program/erase phase");
    case -4: return QStringLiteral("error during verification phase");
    default: return QString();
    }
}

void CSessionControl::OnDownloadFailed(int mode, int code)
{
    // Always on record: the session goes on with a program that may be only
    // half written. The verify switch decides about the box only.
    const QString reason = DownloadErrorText(code);
    SetStatus(tr("Download Failed."));
    CConsoleModel::PrintError(tr("Unsuccessfull Data Download")
                              + (reason.isEmpty() ? QStringLiteral(" (error code %1)").arg(code)
                                                  : QStringLiteral(": ") + reason));
    if (!SysVarValue(VAR_VERIFY_DOWNLOAD)) {
        // the console line above is the whole report
    } else if (NoUserToAsk()) {
        LogInfo(tr("The data file was not downloaded correctly; a project function runs, so the session goes on "
                      "without the question"));
    } else {
        (void)m_main.ShowDownloadError(code);
    }
    // The command that connected reads the failure of its start-up (a script's
    // Debug.Connect returns it), not the success of the connection alone.
    if (mode == DOWNLOAD_SESSION && m_startupAction >= 0)
        GuiAction::SetError(m_startupAction, QStringLiteral("the program download failed"),
                            reason.isEmpty() ? QStringLiteral("error code %1").arg(code) : reason);
    // A failed download does not stop the session.
    OnDownloadDone(mode);
}

void CSessionControl::OnDownloadDone(int mode)
{
    switch (mode) {
    case DOWNLOAD_SESSION:
        m_startupAction = -1;
        m_starting = false;
        AfterResetOrDownload(UF_AFTER_TARGET_DOWNLOAD);
        emit m_main.DataFileDownloaded(CProject::GetInstance()->GetDataFilePath());
        ClearExecutionData();
        // The trace starts anew on the program just written.
        if (m_device.IsSimpleTraceEnabled()) {
            (void)m_device.ScheduleStopSimpleInstTrace();
            (void)m_device.ScheduleStartSimpleInstTrace();
        }
        PerformInitialProgramOperation();
        m_main.InvalidateWindows();
        break;
    case DOWNLOAD_OPENED:
        AfterResetOrDownload(UF_AFTER_TARGET_DOWNLOAD);
        emit m_main.DataFileDownloaded(CProject::GetInstance()->GetDataFilePath());
        break;
    case DOWNLOAD_PLAIN:
        break;
    default:
        LogWarning(QStringLiteral("In function OnDownloadDone: unimplemented download mode %1").arg(mode));
        break;
    }
}

// --- Starting the program -------------------------------------------------------------------

void CSessionControl::PerformInitialProgramOperation()
{
    // In the attach modes the program is never started or stopped for the user.
    if (SysVarValue(VAR_CONNECT_MODE) != CM_DOWNLOAD_RESET)
        return;
    const int mode = SysVarValue(VAR_RESET_MODE);
    switch (mode) {
    case RM_RESET_HALT:
        m_device.EnableHaltEvents();
        (void)m_device.ScheduleHalt();
        break;
    case RM_BREAK_AT_SYMBOL:
        if (RunToBreakSymbol() == 0) {
            m_device.EnableHaltEvents();
            break;
        }
        ReportUnknownBreakSymbol();
        m_device.EnableHaltEvents();
        (void)m_device.ScheduleHalt();
        break;
    case RM_RESET_AND_RUN:
        m_device.EnableHaltEvents();
        ResumeTarget();
        break;
    default:
        LogWarning(QStringLiteral("In function PerformInitialProgramOperation: unimplemented reset mode: %1").arg(mode));
        break;
    }
}

int CSessionControl::RunToBreakSymbol()
{
    if (!m_device.IsConnected())
        return -1;
    // The address is taken now from the current symbol text and program, so
    // a program opened or a symbol changed since never leaves it stale.
    const I64 symbolAddr = ApplyBreakAtSymbol(QString::fromUtf8(SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text));
    if (symbolAddr < 0)
        return -1;
    const U64 addr = Core::AlignInst(U64(U32(symbolAddr)));
    if (m_device.GetPC() != addr) {
        if (!m_device.IsHalted())
            (void)m_device.ScheduleHalt();
        (void)m_device.ScheduleRunTo(addr);
    }
    return 0;
}

I64 CSessionControl::ApplyBreakAtSymbol(const QString &text)
{
    if (!ElfApi::GetProgramFile())
        return -1;
    const CSymbol result = CExpression::EvaluateText(text);
    I64 addr = -1;
    if (result.Handle && ElfApi::IsFuncSym(result.Handle)) {
        addr = ElfApi::GetSymAddr(result.Handle);
    } else {
        const ELF_SYM_LOC loc = result.GetLocation();
        switch (loc.kind) {
        case SYM_LOC_MEM: case SYM_LOC_MEM_OFF: case SYM_LOC_DEREF_OFF:
        case SYM_LOC_MEM_SP_OFF: case SYM_LOC_MEM_BP_OFF: case SYM_LOC_MEM_CFA_OFF:
            addr = loc.address;
            break;
        default:
            break;
        }
    }
    if (addr < 0)
        LogWarning(QStringLiteral("Cannot break at symbol ") + text + QStringLiteral(": unknown address"));
    // The device compares a halt with it; the job runs before any later run-to.
    (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_BREAK_AT_SYMBOL_ADDR, static_cast<int>(addr));
    return addr;
}

// --- Running and halting --------------------------------------------------------------------

void CSessionControl::OnDeviceAboutToResume()
{
    if (const auto hook = Core::PluginApi().pfOnBeforeTargetResume)
        hook();
    (void)ExecUserFunction(UF_BEFORE_TARGET_RESUME);
}

void CSessionControl::OnDeviceResumeDone(int)
{
    ShowRunning();
}

void CSessionControl::ShowRunning()
{
    SetStatus(tr("CPU running..."));
    // Halt takes Continue's place with the status, not at the toolbar
    // timer's next tick: a menu opened on "CPU running..." offers Halt.
    m_main.UpdateActionDebugHaltResume();
    CStatusBar *bar = CStatusBar::_GetSingleton();
    if (bar && *SysVars[PREF_SHOW_PROGBAR_WHILE_RUNNING].Value) {
        bar->SetProgressMessage(tr("CPU running..."));
        bar->StartProgress(0, 0);   // busy
    }
}

void CSessionControl::OnDeviceStartInstTraceDone()
{
    if (Core::GetImageSegmentCount() == 0 && !m_device.IsTraceCacheFilled())
        (void)ShowInstrCacheNotInitializedBox();
}

void CSessionControl::OnDeviceExecModeChanged(U32)
{
    CodeAnalysis::Reset();
}

void CSessionControl::OnDeviceHaltDone(U32, int HaltReason)
{
    // The halt after the reset before the download is no halt to act on:
    // the status keeps telling the start-up until its own halt.
    if (!IsStarting())
        SetStatus(tr("CPU halted"));
    if (CStatusBar *bar = CStatusBar::_GetSingleton())
        bar->EndProgress();
    // A written PC is no halt of the program: no after-halt handling.
    // After a step, and after the halt at the break-at symbol, the after-halt
    // handling comes a little later, once the halt has settled.
    if (HaltReason == HALT_REASON_RUN_TO)
        m_haltedTimer->start();
    else if (HaltReason != HALT_REASON_PC_WRITTEN)
        m_main.OnTargetHaltedAndTOElapsed();   // with the RTOS plugin's update
}

void CSessionControl::OnDeviceStepped(U32)
{
    SetStatus(tr("CPU halted"));
    if (CStatusBar *bar = CStatusBar::_GetSingleton())
        bar->EndProgress();
    m_haltedTimer->start();
}

void CSessionControl::OnTargetHaltedAndTOElapsed()
{
    if (!m_device.AreHaltEventsEnabled() || !m_device.IsHalted())
        return;
    if (const auto hook = Core::PluginApi().pfOnAfterTargetHalt)
        hook();
    (void)ExecUserFunction(UF_AFTER_TARGET_HALT);
}

// --- Helpers --------------------------------------------------------------------------------

int CSessionControl::ExecUserFunction(int id)
{
    CProjectSession *session = m_main.ProjectSession();
    return session ? session->ExecUserFunction(id) : -1;
}

CSourceWindow *CSessionControl::SourceWindow() const
{
    return m_main.GetSourceWindow();
}

bool CSessionControl::ProjectProblemsAccepted()
{
    // A script that failed to load was reported when it was opened; its
    // problem list would only repeat that.
    if (VScript::HasError())
        return true;
    const QStringList problems = CProject::GetInstance()->GetErrors();
    if (problems.isEmpty())
        return true;
    if (CMainWindow::IsInteractive() && !NoUserToAsk())
        return m_main.ShowProjectFileErrors() == 1;
    // Nobody could answer the dialog (no user, or a project function started
    // the session): the problems go to the console and the session starts,
    // as after Ignore.
    for (const QString &problem : problems)
        CConsoleModel::Print(QStringLiteral("Project file error: ") + problem, GetColor(COLOR_LOGGING_ERROR));
    return true;
}

bool CSessionControl::HasUserFunction(int id) const
{
    return VScript::HasUserFunction(id);
}

void CSessionControl::SetStatus(const QString &text)
{
    if (CStatusBar *bar = CStatusBar::_GetSingleton())
        bar->SetStatusMessage(text);
}

void CSessionControl::PrintVexlo(const QString &text)
{
    CConsoleModel::AddMessage(text, COLOR_LOGGING_VEXLO, Qt::transparent, false);
}
