// CMainWindow: the one main window of the program, its form, tool windows, action enabling and wiring.
#pragma once

#include "ui/framework/Window.h"
#include "ui/framework/WindowHost.h"
#include "ui/mainwindow/ActionRules.h"
#include "ui/mainwindow/MainWindowForm.h"
#include "ui/mainwindow/Panels.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class CBreakCommands;
class CDockWindow;
class CProjectSession;
class CSessionCommands;
class CSessionControl;
class CStatusBar;
class CTargetCommands;
class CToolBar;
class CWindowList;
class IEngine;
class QMenu;
class QTimer;
class QToolButton;

// Owns the form (menus, toolbars, 24 docks and 183 command actions bound to
// the command table), the connect and reset panels, the status bar, every
// tool window and the shell's timers. As a CWindow it hears device events and
// takes part in the selection mesh, last of all windows. Command handlers of
// the form's actions are its slots; an action whose handler does not exist
// yet answers "not supported", and so does a script function whose action no
// form binds. The project session it owns opens files and projects and runs
// the project's commands; the session control and the handler sets it owns
// run the session, target access and breakpoint commands. Thread: GUI.
// Created and deleted by the program entry (or a test), which keeps the
// engine alive longer.
class CMainWindow : public CWindow, public IWindowHost {
    Q_OBJECT
public:
    // Layout perspectives (the settings group of the window state); stored: never renumber.
    enum PERSPECTIVES { PERSPECTIVE_EDIT = 0, PERSPECTIVE_DEBUG = 1, PERSPECTIVE_NONE = 2 };

    explicit CMainWindow(IEngine &engine, Qt::WindowFlags WindowFlags = Qt::WindowFlags());
    // The instance while one exists, else null.
    static CMainWindow *_GetSingleton();
    ~CMainWindow() override;

    // --- Core support plugin and program analysis ---
    // Initialises the MCU core support plugin for the core (asking the user
    // for the plugin file only with mayAsk) and announces the result: 0
    // loaded, 2 reconfigured, 1 left as it was, negative failure.
    int LoadCorePlugin(U32 coreId, bool mayAsk);
    // 0 on success, the plugin's own answer, or -1.
    int ReconfigureCorePlugin();
    // Fills the instruction cache from the program; the bytes analysed by the
    // last analysis call (logged), 0 when there was nothing to analyse.
    I64 AnalyzeProgram();
    // Selects a device of the probe library's table by name and loads the
    // core support plugin for its core; negative when the name is unknown.
    int SelectDevice(const QString &name);
    // Loads a program file into the program database and analyses it; an
    // empty path closes the program. 0, or negative when it did not load.
    int OpenDataFile(const QString &path);
    // Files, projects and the project's event functions.
    CProjectSession *ProjectSession() const { return m_projectSession; }
    // The session flow (connect, reset, download, resume) and its project event functions.
    CSessionControl *SessionControl() const { return m_sessionControl; }

    // --- Windows ---
    // The debugger windows, their lookup and the Window and Toolbar commands.
    CWindowList &Windows() { return *m_windowList; }
    // Every debugger window in creation order, the main window last.
    QList<CWindow *> GetWindowList() const;
    CWindow *GetToolWindow(int Id) const;
    QList<CDockWindow *> GetDockList() const { return m_dockList; }
    QList<CToolBar *> GetToolbarList() const { return m_toolbarList; }
    // The window a View-menu show action shows; null for any other action.
    CWindow *GetWindowOfShowAction(QAction *pAction) const { return m_showActionMap.value(pAction); }
    int GetShowActionCount() const { return int(m_showActionMap.size()); }
    // Only the source and the disassembly window: the other becomes inactive.
    void SetActiveCodeWindow(CWindow *pWindow);
    int AskClearConfirmation(QAction *pAction) override;

    // --- State ---
    int GetPerspective() const { return m_perspective; }
    // Set once the close can no longer be cancelled.
    bool IsClosing() const { return m_closing; }
    // The start-up slot has run (once, 10 ms after the first paint).
    bool IsStartedUp() const { return m_windowSignalsConnected; }
    QStringList GetRecentProjects() const { return m_recentProjects; }
    QStringList GetRecentPrograms() const { return m_recentPrograms; }
    // What the enabling rules read now (connection, run state, plugin, ...).
    ACTION_STATE_INPUTS ReadActionStateInputs() const;

    // The form, the panel forms; other parts of the shell use their members directly.
    Ui_MainWindow form;
    Ui_ResetPanel resetPanel;
    Ui_ConnectPanel connectPanel;

signals:
    void DataFileOpened(QString FilePath);
    void DataFileAboutToDownload(QString FilePath);
    void DataFileDownloaded(QString FilePath);
    // Type: a CorePlugin::PLUGIN_TYPES value.
    void PluginLoaded(QString FilePath, int Type);
    void PluginUnloaded(QString FilePath, int Type);
    void PluginReconfigured(QString FilePath, int Type);

public slots:
    // Recomputes the enabled, visible and command-allowed state of the
    // command actions from the debug state.
    void UpdateActions() override;
    // Connect controls: both panel buttons, the Start Debugging menu's own
    // action and its three mode actions (each only when bound).
    void EnableConnectControls(bool Enable);
    void EnableResetControls(bool Enable);
    // The panel's main button takes the icon and tips of the mode's action;
    // false (nothing changed) for a value that is no mode.
    bool OnSysVarConnectModeChanged(int VarID, int Value);
    bool OnSysVarResetModeChanged(int VarID, int Value);
    // The product title with the project's name, marked while modified.
    void UpdateWindowTitle();
    // Colours the dock separators where the style draws no dock frame.
    void UpdateSeparatorStyle();
    void SetFont(int FontID, QFont &Font) override;

    // Device events: the actions follow the debug state.
    void OnDeviceConnectDone(int Mode) override;
    void OnDeviceDisconnectDone() override;
    void OnDeviceResumeDone(int Mode) override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceSetBPsDone(U32 Count, const U32 *pAddrs) override;
    void OnDeviceClearBPsDone(U32 Count, const U32 *pAddrs) override;
    // Log messages of the device engine, delivered in the GUI thread.
    void OnDeviceLogMsg(const char *sMsg, MSG_INFO_FLAGS Flags) override;
    void OnDeviceConfigParamChanged(int id, int value) override;
    // Status and progress of the device engine go to the status bar.
    void OnDeviceSetStatusMsg(const char *sMsg) override;
    void OnDeviceSetProgressMsg(const char *sMsg) override;
    void OnDeviceStartProgress(int Min, int Max) override;
    void OnDeviceSetProgressValue(int Value) override;
    void OnDeviceEndProgress() override;

    // Command handlers of the form's actions.
    void OnActionFileExitTriggered();
    void OnActionEditColorTriggered();
    void OnActionEditFontTriggered();
    void OnActionHelpAboutTriggered();
    void OnActionWindowShowTriggered();
    void OnActionWindowShowOtherTriggered();
    void OnActionWindowShowMemoryTriggered();
    void OnActionWindowShowFullScreenTriggered();
    void OnActionWindowCloseTriggered();
    void OnActionWindowSetDisplayFormatTriggered();
    void OnActionWindowClearTriggered();
    void OnActionToolbarShowTriggered();
    void OnActionToolbarCloseTriggered();
    void OnActionToolbarShowFileTriggered();
    void OnActionToolbarShowViewsTriggered();
    void OnActionToolbarShowDebugTriggered();
    void OnActionToolbarShowBreakpointsTriggered();
    // The project session's commands.
    void OnActionFileOpenTriggered();
    void OnActionFileSaveProjAsTriggered();
    void OnActionSetDeviceTriggered();
    void OnActionProjectAddSvdFileTriggered();
    void OnActionProjectSetCorePluginTriggered();
    void OnActionProjSetConsoleLogFileTriggered();
    void OnActionUtilLogTriggered();
    void OnActionScriptExecTriggered();
    void OnActionHelpCommandsTriggered();
    // The session, stepping and execution commands (MainWindowCommands.cpp).
    // The start and reset slots also serve the panels' buttons and the mode
    // actions: a button performs its mode menu's command, a mode action sets
    // its mode first.
    void OnActionDebugStartTriggered();
    void OnActionDebugStopTriggered();
    void OnActionDebugConnectTriggered();
    void OnActionDebugDisconnectTriggered();
    void OnActionDebugDownloadTriggered();
    void OnActionDebugContinueTriggered();
    void OnActionDebugHaltTriggered();
    void OnActionDebugResetTriggered();
    void OnActionDebugStepIntoTriggered();
    void OnActionDebugStepOverTriggered();
    void OnActionDebugStepOutTriggered();
    void OnActionDebugSetNextPCTriggered();
    void OnActionDebugSetNextStmntTriggered();
    void OnActionDebugRunToTriggered();
    void OnActionDebugSetResetModeTriggered();
    void OnActionDebugSetConnectModeTriggered();
    void OnActionDebugSetSteppingModeTriggered();
    void OnActionExecConnectTriggered();
    void OnActionExecResetTriggered();
    void OnActionExecDownloadTriggered();
    void OnActionExecCmdTriggered();
    // Target access and program information.
    void OnActionTargetSetRegTriggered();
    void OnActionTargetGetRegTriggered();
    void OnActionTargetWriteU8Triggered();
    void OnActionTargetWriteU16Triggered();
    void OnActionTargetWriteU32Triggered();
    void OnActionTargetWriteU64Triggered();
    void OnActionTargetReadU8Triggered();
    void OnActionTargetReadU16Triggered();
    void OnActionTargetReadU32Triggered();
    void OnActionTargetFillMemoryTriggered();
    void OnActionTargetLoadMemoryTriggered();
    void OnActionSetAccessWidthTriggered();
    void OnActionTargetSetEndianessTriggered();
    void OnActionElfGetBaseAddrTriggered();
    void OnActionElfGetEntryPointPCTriggered();
    void OnActionElfGetEntryFuncPCTriggered();
    void OnActionElfGetExprValueTriggered();
    void OnActionElfGetEndianessTriggered();
    void OnActionUtilSleepTriggered();
    // Code breakpoints on addresses and source lines.
    void OnActionBreakSetTriggered();
    void OnActionBreakSetExTriggered();
    void OnActionBreakClearTriggered();
    void OnActionBreakEnableTriggered();
    void OnActionBreakDisableTriggered();
    void OnActionBreakClearAllTriggered();
    void OnActionBreakSetOnSrcTriggered();
    void OnActionBreakSetOnSrcExTriggered();
    void OnActionBreakClearOnSrcTriggered();
    void OnActionBreakEnableOnSrcTriggered();
    void OnActionBreakDisableOnSrcTriggered();
    // The halted timer's slot: the after-halt handling once a halt has settled.
    void OnTargetHaltedAndTOElapsed();
    // The handler of every action whose own handler does not exist yet: the
    // command fails with "not supported", and the user is told so.
    void OnActionNotSupportedTriggered();

protected slots:
    // The selection mesh: each turns the selection into the arguments of the
    // View commands (and Watch.Add, Trace.Add), which enables them.
    void OnSrcLocSelected(CSrcLoc Location, int Type = 0) override;
    void OnFuncSelected(ELF_SYM_HANDLE hFunc) override;
    void OnInstrSelected(I64 Addr) override;
    void OnPluginLoaded(QString FilePath, int Type) override;
    void OnPluginUnloaded(QString FilePath, int Type) override;
    void OnPluginReconfigured(QString FilePath, int Type) override;
    // The start timer's slot, once, 10 ms after the first paint.
    void OnWindowShown();

protected:
    void ConnectSignals() override;
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Construction (MainWindow.cpp).
    void InitUi();
    void CreateResetPanel();
    void CreateConnectPanel();
    QWidget *NewPanelWidget();
    // Gives the panel's menu button its menu and puts the panel into the
    // debug toolbar in front of pBefore.
    void PlacePanel(QWidget *pPanel, QToolButton *pMenuButton, QMenu *pMenu, QAction *pBefore,
                    const QString &CommandObjectName, const QString &StatusTip);
    void InitWindowMenu();
    void InitToolBars();
    void CreateStatusBar();
    void InitLocale();
    void AddWindowActions();
    void CreateTimers();
    static void RegisterMetaTypes();
    // The session control and the command handler sets behind the slots (MainWindowCommands.cpp).
    void CreateCommandHandlers();
    // The mode actions in the order of their modes: CM_DOWNLOAD_RESET,
    // CM_ATTACH, CM_ATTACH_HALT; RM_RESET_HALT, RM_BREAK_AT_SYMBOL, RM_RESET_AND_RUN.
    QList<QAction *> ConnectModeActions() const;
    QList<QAction *> ResetModeActions() const;
    // Tool windows (MainWindowWindows.cpp).
    void CreateWindows();
    // The window gets the current font of every kind; its dock the application font.
    void HandFontsTo(CWindow *pWindow, bool SizeDock);
    // Wiring (MainWindowWiring.cpp).
    void ConnectActionHandlers();
    void ConnectWindowLinks();
    // The console echoes the commands of the main window and of the windows
    // whose actions are commands.
    void ConnectCommandEcho();
    void ConnectWindowSignals();
    void ConnectSelectionSignals();
    void ConnectDataFileSignals();
    void ConnectPluginSignals();
    // Connects the signal to the main window's handler slot when the slot
    // exists, else to the "not supported" answer for the command.
    void ConnectHandler(QObject *pSender, const char *sSignal, const char *sHandler, int CommandId, bool Bracket);
    // Connects signal and slot (SIGNAL and SLOT texts) when the sender has the
    // signal and the receiver the slot: the windows and handlers that are not
    // built yet join the wiring as they arrive. False when not connected.
    static bool ConnectIfPresent(QObject *pSender, const char *sSignal, QObject *pReceiver, const char *sSlot);
    void ReportNotSupported(int CommandId);
    // Settings and layout (MainWindowSettings.cpp).
    void LoadSettings();
    void SaveSettings();
    void ApplyDefaultLayout();
    void LoadDebugPerspective();
    void SavePerspective();
    void ConnectToolbarActions();
    // Shut-down (MainWindow.cpp): saves the state and ends the engine; once.
    void OnWindowClosed(QCloseEvent *pEvent);
    void ShutDown();
    // The analysis itself, under the device's lock (MainWindowPlugin.cpp).
    I64 AnalyzeCode();
    // Start-up work of the command line (MainWindowPlugin.cpp): a project
    // named first on the command line, else the program file and the device
    // named by its options.
    void LoadFromCommandLine();
    // Action texts that follow the state (MainWindowActions.cpp).
    void UpdateActionTextWindowShowFullScreen();
    void ShowToolbarOfAction(QAction *pAction, CToolBar *pToolBar);

    IEngine &m_engine;
    int m_perspective = PERSPECTIVE_NONE;
    int m_connectMode = 0;  // VAR_CONNECT_MODE as the panel shows it
    int m_resetMode = 1;    // VAR_RESET_MODE as the panel shows it
    bool m_closing = false;
    bool m_shutDown = false;
    bool m_firstPaint = false;
    bool m_windowSignalsConnected = false;
    QStringList m_recentProjects;
    QStringList m_recentPrograms;
    QString m_defaultDirOpen;
    QString m_defaultDirSave;
    QString m_programFilePath;
    QTimer *m_tabBarTimer = nullptr;
    QTimer *m_startTimer = nullptr;
    QTimer *m_haltedTimer = nullptr;
    QTimer *m_messageBoxTimer = nullptr;
    QTimer *m_toolbarTimer = nullptr;
    CWindowList *m_windowList = nullptr;
    CProjectSession *m_projectSession = nullptr;
    CSessionControl *m_sessionControl = nullptr;
    CSessionCommands *m_sessionCommands = nullptr;
    CTargetCommands *m_targetCommands = nullptr;
    CBreakCommands *m_breakCommands = nullptr;
    QList<CDockWindow *> m_dockList;
    QList<CToolBar *> m_toolbarList;
    QMap<QAction *, CWindow *> m_showActionMap;
    CStatusBar *m_statusBar = nullptr;
    CWindow *m_toolWindows[TOOL_WINDOW_COUNT] = {};
};
