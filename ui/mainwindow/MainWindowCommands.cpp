// CMainWindow: the handler slots of the session, target access and breakpoint commands, run by their handler sets.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/BreakCommands.h"
#include "ui/mainwindow/CommandChecks_p.h"
#include "ui/mainwindow/ConnectionCommands.h"
#include "ui/mainwindow/DataBreakCommands.h"
#include "ui/mainwindow/FileCommands.h"
#include "ui/mainwindow/SessionCommands.h"
#include "ui/mainwindow/SessionControl.h"
#include "ui/mainwindow/TargetCommands.h"

#include "device/DeviceTypes.h"
#include "foundation/FileFinder.h"
#include "ui/code/BreakpointMarks.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/data/browsers/SourceFilesWindow.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/ScriptConst.h"
#include "ui/framework/Engine.h"

#include <QAction>
#include <QToolButton>

namespace {

// Sent by a panel's main button or by a mode action, the start and reset
// slots perform their mode menu's command, a mode action after setting its
// mode; true then. Sent by the menu action itself (the command), false.
bool PerformThroughMenu(const QObject *from, const QObject *button, const QList<QAction *> &modes, int commandId,
                        int setModeId, const char *family)
{
    // A slot called directly has a null sender, so each comparison tests the sender first; without
    // that, a null sender would equal a null button pointer and the command would be sent through
    // the menu by mistake.
    if (from && from == button) {
        (void)GuiAction::Perform(commandId);
        // True tells the calling slot that the command has been dealt with, so it must not run the
        // handler a second time.
        return true;
    }
    // The position in the list is the mode's number. A click on modes[1] looks up name 1 of the
    // family and passes it to the set-mode command, so the list must be kept in the same order as
    // the family's constants.
    for (int mode = 0; mode < modes.size(); ++mode) {
        if (from && from == modes[mode]) {
            // A negative result from setting the mode drops the command, since it would otherwise
            // run in the old mode. The function still returns true, so the slot does not start it
            // either.
            if (GuiAction::Perform(setModeId, QLatin1String(ScriptConst::GetFamilyName(family, mode))) >= 0)
                (void)GuiAction::Perform(commandId);
            return true;
        }
    }
    // Neither the button nor a mode action sent this, so the slot runs the handler itself. This is
    // what ends the detour: the command performed above comes back to the same slot with a
    // different sender.
    return false;
}

// The code views mark and toggle their rows by the breakpoint window's
// bookkeeping, which knows the source-line breakpoints and their derived
// addresses (the device's list alone knows neither).
class CBookBreakpointMarks : public IBreakpointMarks {
public:
    int GetBPState(U32 addr) override { return Book().GetBPState(addr); }
    bool IsDerivedBP(U32 addr) override { return Book().IsDerivedBP(addr); }
    bool IsSrcBPRecorded(const CSrcLoc &loc) override { return Book().IsLineRecorded(loc); }
    int GetBPStateOnSrc(const CSrcLoc &loc) override { return Book().GetBPStateOnSrc(loc); }

private:
    // The book is looked up at each call and never stored. The marks object is a global built
    // during static initialization, when no window can exist yet.
    static CBreakpointBook &Book() { return CBreakpointWindow::_GetSingleton()->Book(); }
};

// Without state of its own, one object is enough. Its static lifetime keeps the pointer passed to
// SetBreakpointMarks valid for as long as the program runs.
CBookBreakpointMarks g_bookMarks;

} // namespace

// Must run before any slot in this file is triggered: the slots use these handler pointers without
// testing them for null.
void CMainWindow::CreateCommandHandlers()
{
    CDevice &device = m_engine.Device();
    // Comes first because the session and target commands take this object by reference. It also
    // receives both timers, which remain members of the window.
    m_sessionControl = new CSessionControl(*this, device, m_haltedTimer, m_messageBoxTimer);
    m_sessionCommands = new CSessionCommands(this, *m_sessionControl, device);
    // Steps go by line unless the user works in the disassembly: where a
    // stop without a line moved the focus is no choice of theirs, and a
    // script's step must not hang on which window the halt's event showed.
    m_sessionCommands->SetSourceViewActiveQuery([this] {
        // Looked up when the query runs, not when it is installed, so a disassembly window that
        // appears or goes away later is taken into account. With an active disassembly and
        // m_disassemblyShownForPC false the answer is false; if a halt moved the focus there, the
        // flag is true and the answer stays true.
        CWindow *disassembly = m_toolWindows[TOOL_WINDOW_DISASSEMBLY];
        return !(disassembly && disassembly->IsActive() && !m_disassemblyShownForPC);
    });
    m_targetCommands = new CTargetCommands(this, *m_sessionControl, device);
    m_breakCommands = new CBreakCommands(this, device);
    // The breakpoint window itself is not touched here; it is first asked for when a code view
    // queries a mark.
    SetBreakpointMarks(&g_bookMarks);
    m_connectionCommands = new CConnectionCommands(*this, device);
    m_dataBreakCommands = new CDataBreakCommands(this, device);
    m_fileCommands = new CFileCommands(*this);
}

// The session control was given this timer in CreateCommandHandlers, so the timeout is passed back
// to it.
void CMainWindow::OnMessageBoxTimerTimeout()
{
    m_sessionControl->OnMessageBoxTimerTimeout();
}

// --- Session -----------------------------------------------------------------------------

void CMainWindow::OnActionDebugStartTriggered()
{
    // sender() is only meaningful while the slot is running, so it is read here and handed on. A
    // click on the third connect mode, index 2, sets the third CM_ name and then performs the
    // start command, which enters this slot again and reaches OnDebugStart.
    if (!PerformThroughMenu(sender(), connectPanel.buttonConnect, ConnectModeActions(), ACTION_DEBUG_START,
                            ACTION_DEBUG_SET_CONNECT_MODE, "CM_"))
        m_sessionCommands->OnDebugStart();
}

// Takes the same route as the start slot, with the reset panel's button, the reset modes and the
// RM_ names.
void CMainWindow::OnActionDebugResetTriggered()
{
    if (!PerformThroughMenu(sender(), resetPanel.buttonReset, ResetModeActions(), ACTION_DEBUG_RESET,
                            ACTION_DEBUG_SET_RESET_MODE, "RM_"))
        m_sessionCommands->OnDebugReset();
}

// Stop and disconnect share one handler method; the id tells it which of the two commands it is
// running for.
void CMainWindow::OnActionDebugStopTriggered()
{
    m_sessionCommands->Disconnect(ACTION_DEBUG_STOP);
}

void CMainWindow::OnActionDebugConnectTriggered()
{
    m_sessionCommands->OnDebugConnect();
}

void CMainWindow::OnActionDebugDisconnectTriggered()
{
    m_sessionCommands->Disconnect(ACTION_DEBUG_DISCONNECT);
}

void CMainWindow::OnActionDebugDownloadTriggered()
{
    m_sessionCommands->OnDebugDownload();
}

void CMainWindow::OnActionDebugContinueTriggered()
{
    m_sessionCommands->OnDebugContinue();
}

void CMainWindow::OnActionDebugHaltTriggered()
{
    m_sessionCommands->OnDebugHalt();
}

void CMainWindow::OnActionDebugStepIntoTriggered()
{
    m_sessionCommands->OnDebugStepInto();
}

void CMainWindow::OnActionDebugStepOverTriggered()
{
    m_sessionCommands->OnDebugStepOver();
}

void CMainWindow::OnActionDebugStepOutTriggered()
{
    m_sessionCommands->OnDebugStepOut();
}

void CMainWindow::OnActionDebugSetNextPCTriggered()
{
    m_sessionCommands->OnDebugSetNextPC();
}

void CMainWindow::OnActionDebugSetNextStmntTriggered()
{
    m_sessionCommands->OnDebugSetNextStatement();
}

void CMainWindow::OnActionDebugRunToTriggered()
{
    m_sessionCommands->OnDebugRunTo();
}

// The panels show the mode the command left.
void CMainWindow::OnActionDebugSetResetModeTriggered()
{
    // The handler goes first because the next line reads the variable's value. In the reverse
    // order the panel would be given the mode from before the command.
    m_sessionCommands->OnDebugSetResetMode();
    (void)OnSysVarResetModeChanged(VAR_RESET_MODE, *SysVars[VAR_RESET_MODE].Value);
}

void CMainWindow::OnActionDebugSetConnectModeTriggered()
{
    // As with the reset mode, the panel is refreshed from the stored variable and not from the
    // command's argument, so a mode the handler did not accept is not displayed.
    m_sessionCommands->OnDebugSetConnectMode();
    (void)OnSysVarConnectModeChanged(VAR_CONNECT_MODE, *SysVars[VAR_CONNECT_MODE].Value);
}

void CMainWindow::OnActionDebugSetSteppingModeTriggered()
{
    m_sessionCommands->OnDebugSetSteppingMode();
}

// The Exec slots go straight to their handlers. They do not pass through PerformThroughMenu, so no
// mode is set on the way.
void CMainWindow::OnActionExecConnectTriggered()
{
    m_sessionCommands->OnExecConnect();
}

void CMainWindow::OnActionExecResetTriggered()
{
    m_sessionCommands->OnExecReset();
}

void CMainWindow::OnActionExecDownloadTriggered()
{
    m_sessionCommands->OnExecDownload();
}

void CMainWindow::OnActionExecCmdTriggered()
{
    m_sessionCommands->OnExecCommand();
}

void CMainWindow::OnActionDebugReadIntoTraceCacheTriggered()
{
    m_sessionCommands->OnDebugReadIntoTraceCache();
}

// --- Target access and program information ----------------------------------------------

void CMainWindow::OnActionTargetSetRegTriggered()
{
    m_targetCommands->OnSetReg();
}

void CMainWindow::OnActionTargetGetRegTriggered()
{
    m_targetCommands->OnGetReg();
}

void CMainWindow::OnActionTargetWriteU8Triggered()
{
    // The four write slots share one handler. The id names the command and the second value is the
    // access size in bytes, so the two must agree: U8 with 1, U16 with 2, U32 with 4 and U64 with
    // 8.
    m_targetCommands->OnWrite(ACTION_TARGET_WRITE_U8, 1);
}

void CMainWindow::OnActionTargetWriteU16Triggered()
{
    m_targetCommands->OnWrite(ACTION_TARGET_WRITE_U16, 2);
}

void CMainWindow::OnActionTargetWriteU32Triggered()
{
    m_targetCommands->OnWrite(ACTION_TARGET_WRITE_U32, 4);
}

void CMainWindow::OnActionTargetWriteU64Triggered()
{
    m_targetCommands->OnWrite(ACTION_TARGET_WRITE_U64, 8);
}

void CMainWindow::OnActionTargetReadU8Triggered()
{
    // Reads follow the pattern of the writes, with sizes of 1, 2 and 4 bytes.
    m_targetCommands->OnRead(ACTION_TARGET_READ_U8, 1);
}

void CMainWindow::OnActionTargetReadU16Triggered()
{
    m_targetCommands->OnRead(ACTION_TARGET_READ_U16, 2);
}

void CMainWindow::OnActionTargetReadU32Triggered()
{
    m_targetCommands->OnRead(ACTION_TARGET_READ_U32, 4);
}

void CMainWindow::OnActionTargetFillMemoryTriggered()
{
    m_targetCommands->OnFillMemory();
}

void CMainWindow::OnActionTargetLoadMemoryTriggered()
{
    m_targetCommands->OnLoadMemory();
}

void CMainWindow::OnActionSetAccessWidthTriggered()
{
    m_targetCommands->OnSetAccessWidth();
}

void CMainWindow::OnActionTargetSetEndianessTriggered()
{
    m_targetCommands->OnSetEndianess();
}

void CMainWindow::OnActionElfGetBaseAddrTriggered()
{
    m_targetCommands->OnElfGetBaseAddr();
}

void CMainWindow::OnActionElfGetEntryPointPCTriggered()
{
    m_targetCommands->OnElfGetEntryPointPC();
}

void CMainWindow::OnActionElfGetEntryFuncPCTriggered()
{
    m_targetCommands->OnElfGetEntryFuncPC();
}

void CMainWindow::OnActionElfGetExprValueTriggered()
{
    m_targetCommands->OnElfGetExprValue();
}

void CMainWindow::OnActionElfGetEndianessTriggered()
{
    m_targetCommands->OnElfGetEndianess();
}

void CMainWindow::OnActionUtilSleepTriggered()
{
    m_targetCommands->OnUtilSleep();
}

// --- Code breakpoints ----------------------------------------------------------------------

void CMainWindow::OnActionBreakSetTriggered()
{
    m_breakCommands->OnSet();
}

void CMainWindow::OnActionBreakSetExTriggered()
{
    m_breakCommands->OnSetEx();
}

void CMainWindow::OnActionBreakClearTriggered()
{
    m_breakCommands->OnClear();
}

void CMainWindow::OnActionBreakEnableTriggered()
{
    // Enabling and disabling are one operation with a different target state. The id has to match
    // the state, as it names the command being carried out.
    m_breakCommands->OnEnable(ACTION_BREAK_ENABLE, BP_STATE_ON);
}

void CMainWindow::OnActionBreakDisableTriggered()
{
    m_breakCommands->OnEnable(ACTION_BREAK_DISABLE, BP_STATE_DISABLED);
}

void CMainWindow::OnActionBreakClearAllTriggered()
{
    m_breakCommands->OnClearAll();
}

void CMainWindow::OnActionBreakSetOnSrcTriggered()
{
    // The flag separates the two variants that share this handler: false for the plain command,
    // true for the Ex one.
    m_breakCommands->OnSetOnSrc(ACTION_BREAK_SET_ON_SRC, false);
}

void CMainWindow::OnActionBreakSetOnSrcExTriggered()
{
    m_breakCommands->OnSetOnSrc(ACTION_BREAK_SET_ON_SRC_EX, true);
}

void CMainWindow::OnActionBreakClearOnSrcTriggered()
{
    m_breakCommands->OnClearOnSrc();
}

void CMainWindow::OnActionBreakEnableOnSrcTriggered()
{
    // The source-line counterpart of OnEnable, again with the id and the wanted state passed as a
    // pair.
    m_breakCommands->OnEnableOnSrc(ACTION_BREAK_ENABLE_ON_SRC, BP_STATE_ON);
}

void CMainWindow::OnActionBreakDisableOnSrcTriggered()
{
    m_breakCommands->OnEnableOnSrc(ACTION_BREAK_DISABLE_ON_SRC, BP_STATE_DISABLED);
}

void CMainWindow::OnActionBreakEditTriggered()
{
    m_breakCommands->OnEdit();
}

void CMainWindow::OnActionBreakSetTypeTriggered()
{
    m_breakCommands->OnSetType();
}

void CMainWindow::OnActionBreakSetCommandTriggered()
{
    m_breakCommands->OnSetCommand();
}

void CMainWindow::OnToolbarActionTriggered()
{
    // Pressed, before the click triggers the action: the command then runs its interactive variant.
    const auto *button = qobject_cast<QToolButton *>(sender());
    // A sender that is not a tool button, or a button without a default action, yields null here
    // and nothing is marked.
    QAction *action = button ? button->defaultAction() : nullptr;
    if (!action)
        return;
    const int id = GuiAction::GetId(action);
    // The marker goes to these four commands alone; the arguments of every other action stay as
    // they were.
    if (id == ACTION_BREAK_SET_ON_SRC || id == ACTION_BREAK_SET_ON_DATA || id == ACTION_BREAK_CLEAR_ALL
        || id == ACTION_BREAK_CLEAR_ALL_ON_DATA)
        GuiAction::SetArgs(id, QString::number(CommandChecks::kToolbarArgMarker));
}

// --- Data breakpoints ----------------------------------------------------------------------

void CMainWindow::OnActionBreakSetOnDataTriggered()
{
    // The eight set, clear, enable and disable commands for data and symbols all go through
    // OnSetOnData. The id is the only thing that tells them apart, so a wrong id here would run a
    // different command.
    m_dataBreakCommands->OnSetOnData(ACTION_BREAK_SET_ON_DATA);
}

void CMainWindow::OnActionBreakClearOnDataTriggered()
{
    m_dataBreakCommands->OnSetOnData(ACTION_BREAK_CLEAR_ON_DATA);
}

void CMainWindow::OnActionBreakEnableOnDataTriggered()
{
    m_dataBreakCommands->OnSetOnData(ACTION_BREAK_ENABLE_ON_DATA);
}

void CMainWindow::OnActionBreakDisableOnDataTriggered()
{
    m_dataBreakCommands->OnSetOnData(ACTION_BREAK_DISABLE_ON_DATA);
}

void CMainWindow::OnActionBreakSetOnSymbolTriggered()
{
    m_dataBreakCommands->OnSetOnData(ACTION_BREAK_SET_ON_SYMBOL);
}

void CMainWindow::OnActionBreakClearOnSymbolTriggered()
{
    m_dataBreakCommands->OnSetOnData(ACTION_BREAK_CLEAR_ON_SYMBOL);
}

void CMainWindow::OnActionBreakEnableOnSymbolTriggered()
{
    m_dataBreakCommands->OnSetOnData(ACTION_BREAK_ENABLE_ON_SYMBOL);
}

void CMainWindow::OnActionBreakDisableOnSymbolTriggered()
{
    m_dataBreakCommands->OnSetOnData(ACTION_BREAK_DISABLE_ON_SYMBOL);
}

void CMainWindow::OnActionBreakClearAllOnDataTriggered()
{
    m_dataBreakCommands->OnClearAllOnData();
}

void CMainWindow::OnActionBreakEditOnDataTriggered()
{
    // Editing does not share a handler as the commands above do: data and symbol breakpoints each
    // have their own.
    m_dataBreakCommands->OnEditOnData();
}

void CMainWindow::OnActionBreakEditOnSymbolTriggered()
{
    m_dataBreakCommands->OnEditOnSymbol();
}

// --- Source paths --------------------------------------------------------------------------

void CMainWindow::OnActionProjectAddFileAliasTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_PROJECT_ADD_FILE_ALIAS, -1))
        return;
    const QStringList args = GuiAction::GetArgs(ACTION_PROJECT_ADD_FILE_ALIAS);
    // value() returns an empty string for an index that is not there, so a short argument list
    // cannot cause a read past its end.
    CFileFinder::GetInstance()->AddFileAlias(args.value(0), args.value(1));
    // Comes after the alias is added, so that whatever resolves paths again already finds the new
    // alias.
    OnFilePathResolutionSettingsChanged();
}
