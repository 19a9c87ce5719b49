// The handlers of the session, stepping and target execution commands (Debug.*, Exec.*).
#include "SessionCommands.h"

#include "CommandChecks_p.h"
#include "SessionControl.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/SemiHost.h"
#include "foundation/FileFinder.h"
#include "foundation/Parse.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/ScriptConst.h"
#include "script/VScript.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/code/SourceWindow.h"
#include "ui/dialogs/MessageBoxes.h"

using namespace CommandChecks;

// Turns the session, stepping and execution commands into work for the session control or jobs for
// the device. Except for the halt, a handler first checks its arguments and the connection state,
// then acts, and a refusal goes back to the caller through GuiAction. Debug commands that connect,
// reset, download or resume go through m_session, which runs the project functions around them.
// Exec.Connect and Exec.Reset go straight to the device. Steps meet in Step, PC changes in WritePC
// and the reset and connect modes in SetMode. Start, continue, reset and the steps cancel a
// semihosting operation before they post anything.
CSessionCommands::CSessionCommands(QObject *parent, CSessionControl &session, CDevice &device)
    : QObject(parent)
    , m_session(session)
    , m_device(device)
{
}

// --- Session ---------------------------------------------------------------------------

void CSessionCommands::OnDebugStart()
{
    // ConnectTarget returns silently when already connected, so the refusal has to come from here.
    if (!MayRun(ACTION_DEBUG_START, m_device, NEED_NO_CONNECTION))
        return;
    // Sources edited since the program was built may not match it.
    if (CSourceWindow *source = m_session.SourceWindow()) {
        const bool modified = source->HasModifiedDocument();
        // Set at each start, so a start without edits turns the notices on again. It comes before
        // the question, so they stay off even when the user declines.
        source->SetShowDocOutOfDateNotifications(!modified);
        if (modified && AskStartWithModifiedSources() != ANSWER_YES) {
            CancelStart();
            return;
        }
    }
    // False only when the user was shown the problem list and did not accept it. With nobody to
    // ask, the problems are printed and the start goes on.
    if (!m_session.ProjectProblemsAccepted()) {
        CancelStart();
        return;
    }
    m_device.SemiHost().CancelOperation();
    // A project's DebugStart replaces the built-in start; it connects itself.
    if (VScript::HasUserFunction(UF_DEBUG_START)) {
        (void)m_session.ExecUserFunction(UF_DEBUG_START);
        // The function's result is not used. The session's start-up state is set only once the
        // function itself connects through ConnectTarget.
        return;
    }
    // The action id is remembered by ConnectTarget, so a program download that fails later in the
    // start-up still sets the error of this command. In CM_DOWNLOAD_RESET the finished connection
    // leads on to the reset and then the download.
    m_session.ConnectTarget(*SysVars[VAR_CONNECT_MODE].Value, ACTION_DEBUG_START);
}

// Borrows the handler of a cancelled connection, which clears the starting mark, prints the abort
// and refreshes the actions and title.
void CSessionCommands::CancelStart()
{
    GuiAction::ClearArgs(ACTION_DEBUG_START);
    m_session.OnDeviceConnectCanceled(*SysVars[VAR_CONNECT_MODE].Value);
}

void CSessionCommands::Disconnect(int actionId)
{
    if (MayRun(actionId, m_device, NEED_CONNECTION))
        m_session.DisconnectTarget();
}

// Connects without the questions of Debug.Start and without looking for a project's DebugStart, so
// that function can use this command without starting itself again.
void CSessionCommands::OnDebugConnect()
{
    if (MayRun(ACTION_DEBUG_CONNECT, m_device, NEED_NO_CONNECTION))
        m_session.ConnectTarget(*SysVars[VAR_CONNECT_MODE].Value, ACTION_DEBUG_CONNECT);
}

void CSessionCommands::OnDebugDownload()
{
    const int id = ACTION_DEBUG_DOWNLOAD;
    if (!MayRun(id, m_device, NEED_CONNECTION))
        return;
    // Without a program file and without a TargetDownload of the project
    // nothing would be written: answering success would hide that.
    const QString file = CProject::GetInstance()->GetDataFilePath();
    if (file.isEmpty() && !VScript::HasUserFunction(UF_TARGET_DOWNLOAD)) {
        GuiAction::SetError(id, QStringLiteral("no program file"));
        return;
    }
    // DOWNLOAD_SESSION is the one mode for which DownloadProgram accepts an empty path; the check
    // above ensures that TargetDownload then exists to do the writing.
    m_session.DownloadProgram(file, CSessionControl::DOWNLOAD_SESSION);
}

void CSessionCommands::OnDebugContinue()
{
    if (!MayRun(ACTION_DEBUG_CONTINUE, m_device, NEED_HALT))
        return;
    // A continue between the reset and the download's end would run the old
    // program, or the new one before its start-up is done.
    if (m_session.IsStarting()) {
        GuiAction::SetError(ACTION_DEBUG_CONTINUE, kStarting);
        return;
    }
    m_device.SemiHost().CancelOperation();
    m_session.ResumeTarget();
}

void CSessionCommands::OnDebugHalt()
{
    // No checks: the device refuses a halt without connection itself.
    if (m_device.ScheduleHalt() < 0)
        GuiAction::SetError(ACTION_DEBUG_HALT, QStringLiteral("could not queue the halt"));
}

void CSessionCommands::OnDebugReset()
{
    if (!MayRun(ACTION_DEBUG_RESET, m_device, NEED_CONNECTION))
        return;
    m_device.SemiHost().CancelOperation();
    m_session.ResetTarget(*SysVars[VAR_RESET_MODE].Value);
}

// --- Stepping and run-to ------------------------------------------------------------

bool CSessionCommands::SourceViewActive() const
{
    if (m_sourceViewActive)
        return m_sourceViewActive();
    // Without a source window the answer is no, and steps go by instruction.
    CSourceWindow *source = m_session.SourceWindow();
    return source && source->IsActive();
}

bool CSessionCommands::MayStep(int actionId)
{
    if (!GuiAction::CheckParamCount(actionId, -1))
        return false;
    // The first match wins, so a missing connection is reported as such and not as a running
    // program. The last test also covers steps still queued, so quick repeated key presses do not
    // pile up.
    const QString refusal = !m_device.IsConnected()                                       ? kNotConnected
                            : !m_device.IsHalted()                                        ? kRunning
                            : m_session.IsStarting()                                      ? kStarting
                            : m_device.IsSourceStepInProgress() || m_device.IsJobQueued(JT_ANY_STEP)
                                ? QStringLiteral("step in progress")
                                : QString();
    if (refusal.isEmpty())
        return true;
    // Withdrawn first: the console prints nothing, the caller reads -1.
    GuiAction::ClearArgs(actionId);
    GuiAction::SetError(actionId, refusal);
    return false;
}

void CSessionCommands::Step(int actionId, bool over)
{
    if (!MayStep(actionId))
        return;
    m_device.SemiHost().CancelOperation();
    const U32 pc = static_cast<U32>(m_device.GetPC());
    CSourceWindow *source = m_session.SourceWindow();
    // All three must hold. Code without line information is stepped by instruction even while the
    // source view is active.
    if (source && SourceViewActive() && ElfApi::HasSrcLocAtAddr(pc)) {
        // By source line, unless the PC's line is expanded into instruction rows.
        if (over)
            source->StepOverAsync();
        else
            source->StepIntoAsync();
        return;
    }
    // One instruction; over a call by running to the instruction after it.
    if (over)
        CDisassemblyWindow::StepOverInst();
    else
        CDisassemblyWindow::StepInst();
}

void CSessionCommands::OnDebugStepInto()
{
    Step(ACTION_DEBUG_STEP_INTO, false);
}

void CSessionCommands::OnDebugStepOver()
{
    Step(ACTION_DEBUG_STEP_OVER, true);
}

void CSessionCommands::OnDebugStepOut()
{
    // Uses MayRun instead of MayStep, so the start-up has to be tested separately below.
    if (!MayRun(ACTION_DEBUG_STEP_OUT, m_device, NEED_HALT))
        return;
    if (m_session.IsStarting()) {
        GuiAction::SetError(ACTION_DEBUG_STEP_OUT, kStarting);
        return;
    }
    m_device.SemiHost().CancelOperation();
    CSourceWindow *source = m_session.SourceWindow();
    if (source && SourceViewActive() && ElfApi::HasSrcLocAtAddr(static_cast<U32>(m_device.GetPC())))
        source->StepOutAsync();
    else
        (void)m_device.ScheduleStepOut();   // the same job as the source view's
}

// True means the write was queued, not that the PC has changed. The core's PC index is first
// mapped to the device's own numbering, where a negative result means no such register. The value
// is cut to 32 bits: 0x100000100 is written as 0x100.
bool CSessionCommands::WritePC(int actionId, U64 value)
{
    const int index = m_device.MapRegIndex(Core::StaticCoreInfo().PCIndex);
    if (index < 0 || m_device.ScheduleWriteReg(static_cast<U32>(index), value & 0xFFFFFFFFu) < 0) {
        GuiAction::SetError(actionId, QStringLiteral("cannot write the PC"));
        return false;
    }
    return true;
}

bool CSessionCommands::ResolveLocation(int actionId, U32 *addr)
{
    int kind = ElfApi::ADDR_TEXT_NONE;
    const QString text = GuiAction::GetArgAt(actionId, 0);
    const CAddrRange range = ElfApi::GetAddrFromText(text, &kind);
    // The kind decides, not the address, because 0 can be a valid location. On failure addr is
    // left untouched.
    if (kind == ElfApi::ADDR_TEXT_NONE) {
        GuiAction::SetError(actionId, kInvalid, text);
        return false;
    }
    *addr = range.Start;
    return true;
}

void CSessionCommands::OnDebugSetNextPC()
{
    const int id = ACTION_DEBUG_SET_NEXT_PC;
    if (!MayRun(id, m_device, NEED_CONNECTION))
        return;
    const QString text = GuiAction::GetArgAt(id, 0);
    bool ok = false;
    // Empty text leaves ok false, so a missing argument is refused instead of setting the PC to 0.
    const U64 value = text.isEmpty() ? 0 : static_cast<U64>(Util::ParseInt(text, 16, &ok));
    if (!ok)
        GuiAction::SetError(id, kInvalid, text);
    else
        (void)WritePC(id, value);
}

void CSessionCommands::OnDebugSetNextStatement()
{
    const int id = ACTION_DEBUG_SET_NEXT_STATEMENT;
    U32 addr = 0;
    // The order matters: the location is resolved only after the state check passes, and the PC is
    // written only with a resolved address.
    if (MayRun(id, m_device, NEED_CONNECTION) && ResolveLocation(id, &addr))
        (void)WritePC(id, addr);
}

void CSessionCommands::OnDebugRunTo()
{
    const int id = ACTION_DEBUG_RUN_TO;
    U32 addr = 0;
    // The error below is reached only when every earlier step succeeded and the queue refused the
    // job; otherwise the failing check has already answered.
    if (MayRun(id, m_device, NEED_CONNECTION) && ResolveLocation(id, &addr) && m_device.ScheduleRunTo(addr) < 0)
        GuiAction::SetError(id, QStringLiteral("could not queue the run"));
}

// --- Modes ---------------------------------------------------------------------------------

void CSessionCommands::SetMode(int actionId, int sysVar, const char *family)
{
    if (!GuiAction::CheckParamCount(actionId, -1))
        return;
    const QString text = GuiAction::GetArg(actionId);
    const int value = ScriptConst::ToValue(text);
    if (value == -1) {
        GuiAction::SetError(actionId, kInvalid, text);
        return;
    }
    // A number that is no mode changes nothing and is echoed as an empty argument.
    const QString name = QLatin1String(ScriptConst::GetFamilyName(family, value));
    // Both tests are needed: a named constant of the family outside 0 to 2 is not stored either. A
    // valid number is echoed as its constant's name.
    if (!name.isEmpty() && value >= 0 && value <= 2)
        (void)SysVar::SetValue(&SysVars[sysVar], value, false);
    GuiAction::SetArgs(actionId, value >= 0 && value <= 2 ? name : QString());
}

void CSessionCommands::OnDebugSetResetMode()
{
    SetMode(ACTION_DEBUG_SET_RESET_MODE, VAR_RESET_MODE, "RM_");
}

// Best set before connecting: the session compares the mode it connected with against this
// variable when the connection is done, and logs a critical message if they differ.
void CSessionCommands::OnDebugSetConnectMode()
{
    SetMode(ACTION_DEBUG_SET_CONNECT_MODE, VAR_CONNECT_MODE, "CM_");
}

void CSessionCommands::OnDebugSetSteppingMode()
{
    const int id = ACTION_DEBUG_SET_STEPPING_MODE;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString text = GuiAction::GetArgAt(id, 0);
    bool ok = false;
    // Base 0 follows the C prefixes: "16" and "0x10" both give 16, while "010" is octal and gives
    // 8.
    const uint mode = text.toUInt(&ok, 0);
    if (!ok)
        GuiAction::SetError(id, kInvalid, text);
    else
        (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_STEPPING_MODE, static_cast<int>(mode));
}

void CSessionCommands::OnDebugReadIntoTraceCache()
{
    const int id = ACTION_DEBUG_READ_INTO_TRACE_CACHE;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    // Both numbers are parsed before anything is queued, so a bad second argument leaves the trace
    // cache untouched.
    U32 values[2] = {};
    for (int i = 0; i < 2; ++i) {
        const QString text = GuiAction::GetArgAt(id, i);
        bool ok = false;
        values[i] = text.trimmed().toUInt(&ok, 0);
        if (!ok) {
            GuiAction::SetError(id, kInvalid, text);
            return;
        }
    }
    if (m_device.ScheduleReadIntoTraceCache(values[0], values[1]) < 0)
        GuiAction::SetError(id, QStringLiteral("could not queue the command"));
}

// --- Target execution ----------------------------------------------------------------------

void CSessionCommands::OnExecConnect()
{
    // Posts the bare connection, past ConnectTarget and its project functions, so a project's
    // TargetConnect can call it without recursion.
    if (MayRun(ACTION_EXEC_CONNECT, m_device, NEED_NO_CONNECTION))
        (void)m_device.ScheduleConnect(CM_OPEN_ONLY);
}

void CSessionCommands::OnExecReset()
{
    // Likewise usable inside TargetReset, since ResetTarget is not entered again.
    if (MayRun(ACTION_EXEC_RESET, m_device, NEED_CONNECTION))
        (void)m_device.ScheduleReset(RM_HARDWARE_ONLY);
}

void CSessionCommands::OnExecDownload()
{
    const int id = ACTION_EXEC_DOWNLOAD;
    QString path;
    if (!MayRun(id, m_device, NEED_HALT, false) || !ExistingFileArg(id, &path))
        return;
    // DOWNLOAD_PLAIN runs no project function. Called from TargetDownload, its end is counted by
    // the session control, which judges the whole download by it.
    m_session.DownloadProgram(path, CSessionControl::DOWNLOAD_PLAIN);
    GuiAction::SetArgs(id, path);
}

void CSessionCommands::OnExecCommand()
{
    const int id = ACTION_EXEC_COMMAND;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    // Macros are expanded before the conversion to 8-bit text, and the local array keeps the
    // pointer valid during the call below.
    const QByteArray command = CFileFinder::ExpandMacros(GuiAction::GetArgAt(id, 0)).toLocal8Bit();
    if (m_device.ScheduleExecVexloCmd(command.constData()) < 0)
        GuiAction::SetError(id, QStringLiteral("could not queue the command"));
}
