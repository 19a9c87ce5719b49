// CMainWindow: the one main window of the program, its form, tool windows, action enabling and wiring.
#pragma once

#include "ui/framework/Window.h"
#include "ui/framework/WindowHost.h"
#include "ui/mainwindow/ActionRules.h"
#include "ui/mainwindow/MainWindowForm.h"
#include "ui/mainwindow/Panels.h"

#include "core/OSPlugin.h"
#include "foundation/MemBlock.h"

#include <QFont>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct CMDLINE_OPTIONS;
class CBreakCommands;
class CDataBreakCommands;
class CFileCommands;
class CDockWindow;
class CMemoryCommands;
class CSourceWindow;
class CDisassemblyWindow;
class CProjectSession;
class CSessionCommands;
class CSessionControl;
class CSymbol;
class QContextMenuEvent;
class QKeyEvent;
class QTabBar;
class CStatusBar;
class CTargetCommands;
class CConnectionCommands;
class CToolBar;
class CWarningsDialog;
class CWindowList;
struct ELF_SYM_LOC;
namespace VFile { struct TARGET_MEMORY; }
class IEngine;
class QMenu;
class QTimer;
class QToolButton;

// Owns the form (menus, toolbars, 24 docks and 183 command actions bound to
// the command table), the connect and reset panels, the status bar, every
// tool window and the shell's timers. As a CWindow it hears device events and
// takes part in the selection mesh, last of all windows. Command handlers of
// the form's actions are its slots; a script function whose action no form
// binds answers "not supported". The project session it owns opens files and projects and runs
// the project's commands; the session control and the handler sets it owns
// run the session, target access and breakpoint commands. Thread: GUI.
// Created and deleted by the program entry (or a test), which keeps the
// engine alive longer.
class CMainWindow : public CWindow, public IWindowHost, public IPluginWindowSet {
    Q_OBJECT
public:
    // Layout perspectives (the settings group of the window state); stored: never renumber.
    enum PERSPECTIVES { PERSPECTIVE_EDIT = 0, PERSPECTIVE_DEBUG = 1, PERSPECTIVE_NONE = 2 };

    explicit CMainWindow(IEngine &engine, Qt::WindowFlags WindowFlags = Qt::WindowFlags());
    // A handler of a command action (the form's, the recent files').
    using FormHandler = void (CMainWindow::*)();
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
    // After the target configuration changed: the project's register
    // description files become the register window's list for the core.
    void UpdateSVDFiles();
    // Fills the instruction cache from the program; the bytes analysed by the
    // last analysis call (logged), 0 when there was nothing to analyse.
    I64 AnalyzeProgram();
    // Selects a device of the probe library's table by name and loads the
    // core support plugin for its core; negative when the name is unknown.
    int SelectDevice(const QString &name);
    // The device chosen in the device selection dialog; empty when cancelled.
    QString ChooseDevice();
    // --- Program file opening (MainWindowProgram.cpp) ---
    // Opens a program file of any kind in place of the current one (an
    // empty path closes the program): the windows save their state under the
    // old program, the database (ELF) or the image (other kinds) is built and
    // DataFileOpened announces the file. 0; 1 when the load address of a raw
    // binary was not given; negative when the file did not load, or loaded
    // but its data can never be written to the target (*why, when given,
    // then says why in the words of the command's error).
    int OpenDataFile(const QString &path, QString *why = nullptr);
    // Starts building the database of the ELF program file on a thread of its
    // own before the main window exists (the engine does), so that the load
    // and the window's construction overlap. The File.Open of the same file
    // that follows finds it built (or waits for it) and announces it as its
    // own load; any other opening, or none by the end of the start-up
    // decision, lets it go. Nothing for a file that is no ELF file. Thread: GUI.
    // The device named, when it is one of the probe library's, has its core
    // support plugin loaded first, so that the program's code is decoded
    // during the load; the window announces that plugin when the start-up
    // selects the device.
    // True when the load started.
    static bool LoadProgramAhead(IEngine &engine, const QString &path, const QString &device);
    // The program file the command line will open, and the device it will
    // select: those of the first File.Open and Project.SetDevice of a project
    // named first, or the -programfile and -device options; empty when none.
    static QString ProgramNamedOnCommandLine(QString *device);
    // The same for arguments (after the program's name) and options read from
    // them, before the application exists.
    static QString ProgramNamedBy(const QStringList &args, const CMDLINE_OPTIONS &options, QString *device);
    // The target's memory a data file must fit (MemoryMapCommands.cpp): the
    // selected device's flash and RAM and the memory map's segments.
    VFile::TARGET_MEMORY GetTargetMemory();
    // The next opening was asked for by the user: while connected it offers the download.
    void MarkOpeningUserInitiated();
    // The next opening writes the file to a connected target at once (File.Load);
    // the address places a raw binary (-1 none, 0 asks).
    void RequestDownloadOnOpening(I64 BinaryLoadAddr);
    // The load-memory dialog for a raw binary: 1 accepted (Address set), else 0 (Address -1).
    int AskBinaryLoadAddress(const QString &FilePath, I64 &Address);
    void BackupWindowStates();
    void RestoreWindowStates(const QString &FilePath);
    // The key the windows keep a program's state under.
    static U32 ProgramStateKey(const QString &FilePath);
    void LogFileOpenTime();
    QString GetLastOpenedProgramPath() const { return m_lastOpenedProgramPath; }

    // --- Recent projects and programs (MainWindowRecent.cpp) ---
    static constexpr int MAX_RECENT_PROJECTS = 4;
    static constexpr int MAX_RECENT_PROGRAMS = 10;
    // NewPath goes to the front; OldPath (a project saved under a new name) is
    // replaced in place. The lists keep only existing files of their kind.
    void UpdateRecentProjects(const QString &OldPath, const QString &NewPath);
    void UpdateRecentPrograms(const QString &OldPath, const QString &NewPath);
    void SetRecentProjects(const QStringList &Paths);
    void SetRecentPrograms(const QStringList &Paths);
    void RebuildRecentProjectsMenu();
    void RebuildRecentProgramsMenu();

    // --- Project questions ---
    // Start folders of the file dialogs, kept in the settings.
    // Where File > Open and File > Load start: the folder of the last file
    // chosen; before any, the open project's folder, else the home folder.
    QString GetDefaultDirOpen() const;
    void SetDefaultDirOpen(const QString &Dir) { m_defaultDirOpen = Dir; }
    void SetDefaultDirSave(const QString &Dir) { m_defaultDirSave = Dir; }
    IEngine &Engine() const { return m_engine; }
    // Core id of the selected device; 0 when none is known.
    U32 SelectedCoreId() const;
    // Files, projects and the project's event functions.
    CProjectSession *ProjectSession() const { return m_projectSession; }
    // View.Memory, Target.SaveMemory and the choice of the memory window they use.
    CMemoryCommands *MemoryCommands() const { return m_memoryCommands; }
    // The session flow (connect, reset, download, resume) and its project event functions.
    CSessionControl *SessionControl() const { return m_sessionControl; }

    // --- Windows ---
    // The debugger windows, their lookup and the Window and Toolbar commands.
    CWindowList &Windows() { return *m_windowList; }
    // Every debugger window in creation order, the main window last.
    QList<CWindow *> GetWindowList() const;
    // The tool window of that number; one built when first needed is built
    // now (into its dock, which keeps its place and visibility). Null for an
    // unknown number and, while the main window closes, for one never built.
    CWindow *GetToolWindow(int Id);
    // The tool window when it exists; null for one not built yet.
    CWindow *FindToolWindow(int Id) const;
    // The source window; null when a test's factory made another kind.
    CSourceWindow *GetSourceWindow() const;
    CDisassemblyWindow *GetDisassemblyWindow() const;
    QList<CDockWindow *> GetDockList() const { return m_dockList; }
    QList<CToolBar *> GetToolbarList() const { return m_toolbarList; }
    // The window a View-menu show action shows (built now when it is one
    // built when first needed); null for any other action.
    CWindow *GetWindowOfShowAction(QAction *pAction);
    int GetShowActionCount() const;
    // Only the source and the disassembly window: the other becomes inactive.
    void SetActiveCodeWindow(CWindow *pWindow);
    int AskClearConfirmation(QAction *pAction) override;

    // --- Coordination of the windows (MainWindowCoordination.cpp) ---
    // The symbol that an open symbols window shows under the id; null when none.
    CSymbol *FindSymbol(U64 SymID);
    // The local, global and watched data windows, in this order (those that exist).
    QList<CWindow *> GetSymbolsWindows() const;
    // After a reset, a halt or a step: the terminal when the target waits
    // for input, else the source window when it can show the PC, else the
    // disassembly window; nothing moves while the console has the focus.
    void ShowHaltLocation(U32 PC);
    void ShowDisassemblyAt(U32 PC);
    // One of the four memory windows becomes the one the memory commands act on.
    void SetActiveMemoryWindow(QObject *pWindow);
    CWindow *GetActiveMemoryWindow() const;
    // After a reset, a run to a symbol and a download.
    void InvalidateWindows();
    // Offers the action to every window but this one; -1 when none handled it.
    I64 PerformAction(int ActionID, QVariant v0 = QVariant(), QVariant v1 = QVariant(), QVariant v2 = QVariant(),
                      QVariant v3 = QVariant()) override;

    // --- Instruction trace (MainWindowPlugin.cpp) ---
    // Clears trace, timeline and profile; with VAR_TRACE_INIT_ON_ATTACH each
    // program segment is read into the probe's trace cache.
    void InitTraceCacheOnAttach();
    // Switches the probe's simple trace on while a trace or profile view
    // needs it and the trace source is the pins or the buffer, else off (the
    // views cleared); the scheduling result.
    int UpdateInstTraceEnable();
    bool IsTraceViewOpen();
    bool IsCodeProfileActive();

    // --- Project from the command line (MainWindowCmdLine.cpp) ---
    // Writes the command line's device, interfaces, speed, probe script,
    // scan chain, register descriptions and program into the project file
    // it names and opens it, or creates a new project from them. False
    // (nothing done) when device, host or target interface is missing.
    bool CreateProjectFromCmdLine();
    // With Value not empty: the command's text with Value (and Second unless
    // it is a null string) is appended. The action's arguments are cleared in any case.
    static void AppendCommand(int ActionID, const QString &Value, const QString &Second, QStringList &Commands);
    // Project.AddSvdFile for the CPU and the peripheral description of the device's core, each when known.
    void AppendSvdFileCommands(const QString &Device, QStringList &Commands);
    // "DRPre,IRLen": Project.SetJTAGConfig; any other number of parts: nothing.
    static void AppendJTAGConfigCommand(const QString &Text, QStringList &Commands);

    // --- Keys, focus and the Window menu (MainWindowEvents.cpp, MainWindowMenu.cpp) ---
    // True while a text field has the focus, a popup shows or a modal window blocks.
    static bool IsInputCaptured();
    // Escape, Alt+Shift+S and the alternative shortcuts; true when the key was used.
    bool OnKeyPressed(QObject *pSource, QKeyEvent *pEvent);
    void OnContextMenuEvent(QContextMenuEvent *pEvent);
    void OnWindowClicked(QObject *pSource, QPoint Pos, int Button);
    // After a menu closed: makes the window the window manager focused meanwhile the active one.
    void TakeUpFocusGivenDuringAMenu();
    void OnTabBarClicked(QTabBar *pTabBar, QPoint Pos, int Button = 0);
    // The window that owns the action has the focus, is the main window, or is the document window.
    bool IsActionWindowFocused(QAction *pAction);
    void AddLayoutGroupToWindowMenu(QMenu *pMenu);
    void AddWindowGroupToWindowMenu(QMenu *pMenu);
    void AddDocLayoutGroupToWindowMenu(QMenu *pMenu);
    void AddDocGroupToWindowMenu(QMenu *pMenu);
    // Display name to window for every open tool window but the source window.
    void GetOpenWindows(QMap<QString, CWindow *> &Windows);
    // The access letter of the View menu entry that names the window; 0 when none.
    char GetViewMenuMnemonic(CWindow *pWindow);
    QAction *CreateWindowMenuAction(CWindow *pWindow, char Mnemonic);

    // --- RTOS plugin windows (MainWindowRtos.cpp) ---
    // The plugin window of that index (0 the task window, 1 to 3 plugin
    // tables) or view key; null when none, and while the main window closes.
    CWindow *GetPluginWindow(int Index) const;
    CWindow *GetPluginWindowByViewKey(U32 ViewKey) const;
    // After Project.SetOSPlugin loaded a plugin: the windows it supports in
    // hidden docks, the View submenu named after it, the windows open last
    // time reopened, the plugin started.
    void CreatePluginWindows();
    // False when a window of that index exists already.
    bool AddPluginWindow(int Index);
    void RemovePluginWindows();
    // The submenu goes before the View menu's two last entries, behind a separator of its own.
    void AddPluginMenu(const QString &Title);
    void RemovePluginMenu();
    QMenu *GetPluginMenu() const { return m_pluginMenu; }
    // The plugin windows of the window list, in its order.
    QList<CWindow *> GetPluginWindows() const;
    // Where the RTOS plugin host finds the windows (null while closing).
    IPluginWindow *GetWindow(int index) override;
    IPluginWindow *GetWindowByKey(U32 key) override;

    // --- Settings (MainWindowSettings.cpp) ---
    void LoadTableHeaderStates();
    // The saved header state of the window, when it is a table.
    void LoadTableHeaderState(CWindow *pWindow);
    void SaveTableHeaderStates(int Perspective);
    void SavePluginWindowState();
    void RestorePluginWindowState();

    // --- Project user file (MainWindowUserFile.cpp) and layout rebuild (MainWindowLayout.cpp) ---
    // Written at every project close; a file that cannot be written is logged.
    bool SaveProjectUserFile(const QString &Path);
    // Read after the project's OnProjectLoad ran; a missing or empty file changes nothing.
    void LoadProjectUserFile(const QString &Path);
    QString GetDockLayoutText();
    QString GetWindowConfigText();
    QString GetToolbarLayoutText();
    QString GetTableHeaderLayoutText();
    bool ApplyDockLayoutText(const QString &Text);
    void ApplyDockLayout();
    void ApplyFloatingDocks();
    bool ApplyToolbarLayoutText(const QString &Text);
    void RemoveToolbars();
    void ApplyToolbarRows();
    void ApplyFloatingToolbars();
    void ApplyTableHeaderLayoutText(const QString &Text);
    void ApplyTableHeaderStates();
    // Docks of the dock list by their stored place, in cell order; -1 matches any x (y).
    QList<CDockWindow *> GetDocksAt(int Area, int X, int Y) const;
    QList<CToolBar *> GetToolbarsInRow(int Row) const;

    // --- Start-up, shut-down, questions and errors (MainWindowLifecycle.cpp) ---
    // The program entry turns on what asks the user by itself: the start-up
    // choices (the new-project wizard, the welcome screen) and the save
    // question at close. Off (the default), a main window built by a test or
    // a tool only follows the command line and closes without asking.
    static void SetInteractive(bool Interactive);
    static bool IsInteractive();
    // Process-wide: set while a selected frame (of the timeline) shows
    // execution history rather than the current PC. The toolbar timer sees
    // a change and repaints every window.
    static void SetBacktraceMode(bool Active);
    static bool IsBacktraceMode();
    // The answer No when the project is not modified; else the answer to the
    // save question (1 saved, 0 not to be saved, 2 cancelled). A save that failed
    // or a save-as that was cancelled answers 2: nothing may close over it.
    int SaveProjectIfModified();
    // "Program file opened. Download to target?"; a busy cursor gives way meanwhile.
    bool QueryDownloadAfterOpen();
    // False when the ELF file is built for another processor than the selected
    // device's core and the user (asked only for an opening of his own) declines.
    bool AcceptProgramCore(const QString &path);
    // The project's errors in the "Project File Errors" dialog; its result (1 Ignore).
    int ShowProjectFileErrors();
    // The Project File Errors dialog for a project file that was not opened
    // because of the error; Edit opens that file. The open project stays.
    int ShowInvalidProjectFile(const QString &Path, const QString &Error);
    // The "Unsuccessfull Data Download" dialog for a probe error code; its result.
    int ShowDownloadError(int Code);
    // While the target runs the Halt action replaces Continue.
    void UpdateActionDebugHaltResume();
    // Every window hears the changed preference, then repaints; the number of windows.
    int OnUserPreferenceChanged(int PrefID, int Value);
    // The parts of the program that follow a session variable (indexes 0..19).
    void OnSysVarChanged(int VarID, int Value);
    // A typed or dropped text as a data location in the current frame and its
    // byte size; false when it names none (SymbolLocation.h has the forms).
    bool ParseSymLoc(const QString &Text, ELF_SYM_LOC &Location, U32 &Size);
    // The location argument of a View command and its optional size
    // argument; false without a location.
    bool ParseViewArgs(int Id, QString &Text, ELF_SYM_LOC &Location, U32 &Size);

    // --- State ---
    int GetPerspective() const { return m_perspective; }
    // Set once the close can no longer be cancelled.
    bool IsClosing() const override { return m_closing; }
    // The start-up slot has run (once, 10 ms after the first paint).
    bool IsStartedUp() const { return m_windowSignalsConnected; }
    // A program database is being built in the background (the opening waits for it).
    bool IsProgramLoading() const { return m_programLoading; }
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
    // The window has closed and shut the session down: the program entry
    // ends the event loop on it.
    void Closed();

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
    // Tells in the console where the probe library was loaded from.
    void LogProbeLibraryPath();
    // The first visible memory window becomes the one the memory commands act on.
    void ActivateFirstVisibleMemoryWindow();
    void SetFont(int FontID, QFont &Font) override;
    // Every window but this one.
    void SetSrcLanguage(int Lang) override;
    // The execution-counter preferences change what the trace must record.
    void SetPreference(int VarID, int Value) override;
    // Project from the command line, its result discarded.
    void ApplyCmdLine();
    void ClearInstTraceData();
    void ClearCodeProfileData();
    // Dock tabs: the tab bars made movable, a dragged tab's dock re-tabbed.
    void OnTabMoved(int ToIndex, int FromIndex);
    void OnTabBarUpdateTimerTimeout();
    void OnWindowFloatingStateChanged();
    // Rebuilt each time the Window menu opens.
    void UpdateWindowMenu();
    void OnWindowMenuActionTriggered(QAction *pAction);
    void OnBacktraceModeChanged(bool IsActive);
    // The links of the windows and services to the main window (MainWindowWiring.cpp).
    // The call stack and the documents' unsaved state decide what the actions allow.
    void OnCallStackChanged();
    void OnDocStateChanged(U32 FileNo, bool HasUnsavedChanges);
    // A side bar switched its counter display: the trace must record for it.
    void OnSideBarStateChanged();
    // The path resolver found a source file elsewhere: the program database
    // and the source files window take the found path.
    void OnSrcFileLocated(const QString &OrigPath, const QString &ResolvedPath);
    // How many source file paths are resolved and not found, in the console.
    void OnFilePathResolutionStatsChanged();
    // The target waits for semihosting input: the terminal takes it.
    void OnSemihostingInputOpStarted(U32 Count);

    // Device events: the actions follow the debug state.
    void OnDeviceConnectDone(int Mode) override;
    void OnDeviceDisconnectDone() override;
    // The periodic toolbar update ends before the connection goes.
    void OnDeviceAboutToDisconnect() override;
    void OnDeviceResumeDone(int Mode) override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    // The data graph's reset location, for a graph built later (m_resetPc).
    void OnDeviceRunToSymbolDone(U32 NewPC) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceSetBPsDone(U32 Count, const U32 *pAddrs) override;
    void OnDeviceClearBPsDone(U32 Count, const U32 *pAddrs) override;
    void OnDeviceBPStateChanged() override;
    void OnDeviceWPStateChanged() override;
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
    // Window.Add, Window.Remove, Watch.Add and the watch dialog: symbols and
    // expressions into the variable windows.
    void OnActionWindowAddTriggered();
    void OnActionWindowRemoveTriggered();
    void OnActionWatchTriggered();
    void OnActionWatchDialogTriggered();
    // Trace.Add: an expression into the data graph.
    void OnActionTraceTriggered();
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
    // A file alias of the path resolver; the source files and source windows resolve their missing files again.
    void OnActionProjectAddFileAliasTriggered();
    void OnActionProjectSetCorePluginTriggered();
    void OnActionProjectSetOSPluginTriggered();
    void OnActionProjSetConsoleLogFileTriggered();
    void OnActionUtilLogTriggered();
    void OnActionScriptExecTriggered();
    void OnActionHelpCommandsTriggered();
    // The find and help commands (MainWindowFind.cpp).
    void OnActionFileFindTriggered();
    void OnActionEditFindTriggered();
    void OnActionHelpManualTriggered();
    // The memory windows' commands (MemoryCommands.cpp).
    void OnActionViewMemoryTriggered();
    void OnActionTargetSaveMemoryTriggered();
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
    void OnActionDebugReadIntoTraceCacheTriggered();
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
    // Target connection, trace configuration and their settings dialogs.
    void OnActionSetHostIFTriggered();
    void OnActionSetTargetIFTriggered();
    void OnActionSetTIFSpeedTriggered();
    void OnActionSetJTAGConfigTriggered();
    void OnActionProjectSetTraceSourceTriggered();
    void OnActionProjectSetTracePortWidthTriggered();
    void OnActionProjectSetTraceTimingTriggered();
    void OnActionProjectConfigSWOTriggered();
    // The terminal's channels.
    void OnActionProjectSetSWOTriggered();
    void OnActionSetSemihostingTriggered();
    void OnActionConfigSemihostingTriggered();
    void OnActionSetMBXTriggered();
    void OnActionAddMBXSearchRangeTriggered();
    void OnActionToolsVexloSettingsTriggered();
    void OnActionToolsTraceSettingsTriggered();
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
    void OnActionBreakEditTriggered();
    void OnActionBreakSetTypeTriggered();
    void OnActionBreakSetCommandTriggered();
    // The breakpoint toolbar's buttons, on press: their command gets the toolbar's argument.
    void OnToolbarActionTriggered();
    // Data breakpoints on addresses and symbols.
    void OnActionBreakSetOnDataTriggered();
    void OnActionBreakClearOnDataTriggered();
    void OnActionBreakEnableOnDataTriggered();
    void OnActionBreakDisableOnDataTriggered();
    void OnActionBreakSetOnSymbolTriggered();
    void OnActionBreakClearOnSymbolTriggered();
    void OnActionBreakEnableOnSymbolTriggered();
    void OnActionBreakDisableOnSymbolTriggered();
    void OnActionBreakClearAllOnDataTriggered();
    void OnActionBreakEditOnDataTriggered();
    void OnActionBreakEditOnSymbolTriggered();
    // The call stack window's frame choice: the frame is evaluated when it is not the selected one.
    void OnCallSiteSelected(int CallStackIdx);
    // The halted timer's slot: the after-halt handling once a halt has settled.
    void OnTargetHaltedAndTOElapsed();
    // The "Break at Symbol" box, shown out of the device event that found the symbol unknown.
    void OnMessageBoxTimerTimeout();
    // The source window's View commands.
    void OnActionViewLineTriggered();
    void OnActionViewPCLineTriggered();
    // The instruction trace window's View command: a trace entry by its index.
    void OnActionViewInstrTraceTriggered();
    // The disassembly window's View commands.
    void OnActionViewDisassemblyTriggered();
    void OnActionViewPCTriggered();
    // The program's entry point in the source window.
    void ShowProgramEntryPointInSrcWindows();
    // Program file opening by kind; each ends by emitting DataFileOpened.
    int OpenElfDataFile(const QString &FilePath, QString *why);
    int OpenBinDataFile(const QString &FilePath);
    int OpenOtherDataFile(const QString &FilePath);
    // Drops the program image, builds the program database of an ELF file and
    // analyses its code (the bytes analysed in *analysed); a large file on a
    // worker thread while the window stays responsive.
    int InitProgramDatabase(const QString &FilePath, I64 *analysed);
    // The database and the analysis under one hold of the device mutex. Thread: any.
    int LoadAndAnalyze(const QString &FilePath, I64 *analysed);
    // The program loaded ahead, when it is this file: waited for (the GUI
    // going on) and analysed; its result in *rc. False when none is pending.
    bool TakeProgramAhead(const QString &FilePath, I64 *analysed, int *rc);
    // Stops and releases a program loaded ahead that no opening took.
    void DropProgramAhead();
    // Waits until the program loading ahead, if any, has its database built
    // (its opening still takes it). The load lets the device mutex go once
    // the core layer has the file: a core plugin loaded meanwhile would change
    // the core parameters the tables are being built with.
    static void WaitForProgramAhead();
    // While a program loads ahead: its functions are decoded again with the
    // core plugin loaded now, and its opening takes that analysis; false
    // (nothing done) when no program loads ahead.
    bool RestartDecodingOfProgramAhead();
    // The core plugin loaded ahead for this core, still unannounced: taken
    // (true) unless the project names another plugin file meanwhile.
    static bool TakePluginAhead(U32 coreId);
    // The plugin announced now is the one loaded ahead: the program's code
    // was decoded with it.
    bool IsAnnouncingPluginAhead() const { return m_announcingPluginAhead; }
    // A non-ELF file's segments become the core layer's program image.
    void StoreProgramData(const QMemBlocks &blocks);
    // Configuration parameter 9 from the program's byte order (little without an ELF file).
    void ConfigTargetEndianess();
    // Run when the main window gains the focus: the reload question once per
    // change of the program file on disk; the answer, -1 when not asked.
    int CheckProgramFileChanged();
    // The file commands (FileCommands.cpp).
    void OnActionFileOpenRecentProgramTriggered();
    void OnActionFileOpenRecentProjectTriggered();
    void OnActionFileLoadTriggered();
    void OnActionFileCloseTriggered();
    void OnActionFileCloseAllTriggered();
    void OnActionFileCloseAllButThisTriggered();
    void OnActionFileCloseAllUneditedTriggered();
    void OnActionFileSaveTriggered();
    void OnActionFileSaveAllTriggered();
    // New projects, preferences and system variables (MainWindowLifecycle.cpp, MainWindowPreferences.cpp).
    void OnActionFileNewProjectTriggered();
    void OnActionFileNewProjectWizardTriggered();
    void OnProjectWizardFinished(QStringList &CommandList);
    void OnActionToolsPreferencesTriggered();
    void OnActionToolsSysVarsTriggered();
    void OnActionToolsDataGraphSettingsTriggered();
    void OnActionEditPreferenceTriggered();
    void OnActionEditSysVarTriggered();
    void OnProjectModifiedChanged(bool IsModified);
    // Every 200 ms while connected.
    void OnToolbarUpdateTimerTimeout();
    // The semihosting handler's notices in the status bar.
    void OnSemihostingOperationStarted(U32 OpCode, U64 OperandAddr, U64 PC);
    void OnSemihostingOperationCompleted(U64 ResultCode);
    void OnSemihostingOperationCanceled();
    // The View commands on symbols and source texts (ViewCommands.cpp).
    void OnActionViewDataTriggered();
    void OnActionViewSourceTriggered();
    void OnActionViewMemoryMapTriggered();
    void OnActionViewCallGraphTriggered();
    void OnActionViewNextResultTriggered();
    void OnActionViewPrevResultTriggered();
    // The window list's remaining Window commands and Edit.DisplayFormat (WindowCommands.cpp).
    void OnActionWindowCloseAllTriggered();
    void OnActionWindowExpandAllTriggered();
    void OnActionWindowCollapseAllTriggered();
    void OnActionWindowDockTriggered();
    void OnActionWindowUndockTriggered();
    void OnActionEditDisplayFormatTriggered();
    // Source paths and symbol relocation (PathCommands.cpp); after a path
    // change the source files and source windows resolve their files again.
    void OnActionProjectAddRootPathTriggered();
    void OnActionProjectAddSearchPathTriggered();
    void OnActionProjectAddPathSubstituteTriggered();
    void OnActionProjectRelocateSymbolsTriggered();
    void OnFilePathResolutionSettingsChanged();
    // The probe script and log file and the breakpoint type (ConnectionCommands.cpp).
    void OnActionSetVexloScriptTriggered();
    void OnActionSetVexloLogFileTriggered();
    void OnActionProjectSetBPTypeTriggered();
    // The memory map's segments (MemoryMapCommands.cpp).
    void OnActionTargetLoadMemoryMapTriggered();
    void OnActionTargetAddMemorySegmentTriggered();

protected slots:
    // The selection mesh: each turns the selection into the arguments of the
    // View commands (and Watch.Add, Trace.Add), which enables them.
    void OnSrcLocSelected(CSrcLoc Location, int Type = 0) override;
    void OnFuncSelected(ELF_SYM_HANDLE hFunc) override;
    void OnInstrSelected(I64 Addr) override;
    void OnPluginLoaded(QString FilePath, int Type) override;
    void OnPluginUnloaded(QString FilePath, int Type) override;
    void OnPluginReconfigured(QString FilePath, int Type) override;
    // After every program file opening: the views show the new program's entry.
    void OnDataFileOpened(QString FilePath) override;
    void OnSymbolSelected(U64 SymID) override;
    // The application's focus moves; focus from outside checks the project and program files.
    void OnFocusChanged(QWidget *pOld, QWidget *pNew) override;
    void OnFocusChanged(bool HasFocus) override;
    // The start timer's slot, once, 10 ms after the first paint.
    void OnWindowShown();

protected:
    void ConnectSignals() override;
    // Every event of the application passes here first (MainWindowEvents.cpp).
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The memory usage window shows the map again after a segment change.
    void UpdateMemoryUsageWindow();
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
    // Run to Cursor and the breakpoint toggle of the code windows in the Debug menu.
    void AddCodeActionsToDebugMenu();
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
    // The window becomes its dock's widget, named and titled; Keep leaves
    // the dock where and as it is (a window built when first needed).
    void PlaceInDock(const TOOL_WINDOW_INFO &Info, CWindow *pWindow, bool Keep);
    // The current fonts and preferences, as every window starts with them.
    void PrepareWindow(CWindow *pWindow);
    // The windows of docks shown (by a restored layout) before their window was built.
    void BuildShownToolWindows();
    // The windows that keep what the session gathers, those not built yet;
    // the start-up slot builds them first.
    void BuildKeptToolWindows();
    // The window gets the current font of every kind; its dock the application font.
    void HandFontsTo(CWindow *pWindow, bool SizeDock);
    // Wiring (MainWindowWiring.cpp).
    void ConnectActionHandlers();
    void ConnectWindowLinks();
    // The global data window's Watch entry reaches the watched data window, once.
    void LinkGlobalsToWatch();
    // A chosen find result shows in the source window, once.
    void LinkFoundToSource();
    // The console echoes the commands of the main window and of the windows
    // whose actions are commands.
    void ConnectCommandEcho();
    void ConnectWindowSignals();
    void ConnectSelectionSignals();
    // The sender's selections reach the receivers in their order.
    void ConnectSelectionSender(CWindow *pSender, const QList<CWindow *> &Receivers);
    void ConnectSelection(CWindow *pSender, CWindow *pReceiver);
    void DisconnectSelection(CWindow *pSender, CWindow *pReceiver);
    // A window made after the start-up (a plugin window) joins the wiring.
    void ConnectNewWindow(CWindow *pWindow);
    // A tool window built when first needed joins the links, the command
    // echo and the selection mesh the windows built at once have.
    void LinkLateWindow(int Id, CWindow *pWindow);
    // The links of a window that keeps what the session gathers: to the
    // project, the semihosting output, the actions and the other windows.
    void LinkKeptWindow(int Id, CWindow *pWindow);
    void ConnectDataFileSignals();
    void ConnectPluginSignals();
    void ConnectSideBarSignals();
    // The services and hooks the windows and the engine read, installed once
    // by the program's own main window: the RTOS task services of the
    // breakpoints, the register window's task selection, the register names
    // the RTOS plugin is asked for.
    void InstallServices();
    // A command whose action no form binds fails with "not supported".
    void ReportNotSupported(int CommandId);
    // Each form action's handler, in the order of kFormActions (generated).
    static const FormHandler kFormHandlers[FORM_ACTION_COUNT];
    // Settings and layout (MainWindowSettings.cpp).
    void LoadSettings();
    void SaveSettings();
    void ApplyDefaultLayout();
    // The saved position, size and state (maximised, full screen) of the
    // window; a first start sizes it to the screen.
    void RestoreGeometry();
    // A window shown (not maximised or full screen) where the saved geometry
    // put it, reaching beyond the screen it is on (saved on a larger one), is
    // moved and shrunk to lie whole in the screen's free area.
    void BringOntoScreen();
    // A first start (no saved geometry): most of the screen's free area, centred.
    void SizeToScreen();
    // A first start (no saved window state), once the window is laid out: the
    // source in the middle keeps most of the room, the docks around it what
    // their contents need.
    void SizeDefaultDocks();
    void LoadDebugPerspective();
    void SavePerspective();
    void ConnectToolbarActions();
    // Shut-down (MainWindow.cpp): saves the state and ends the engine; once.
    void OnWindowClosed(QCloseEvent *pEvent);
    // The deferred close: again once no project function runs.
    void CloseOnceNoProjectFunctionRuns();
    // What a close without questions leaves unsaved, in the log.
    void LogUnsavedWork();
    void ShutDown();
    // Cancels the queued jobs, cuts the device's signals and waits, processing
    // events, until the device thread has ended.
    void StopDeviceThread();
    // The start dialog and the choice made in it.
    void RunWelcomeScreen();
    // Texts, centred position, modal run and deletion; the dialog's result.
    int RunWarningsDialog(CWarningsDialog *pDialog, const QString &Above, const QString &Below, const QString &Title);
    void ConnectRunStateNotices();
    // The analysis itself, under the device's lock (MainWindowPlugin.cpp);
    // the instruction cache emptied first, or already empty.
    I64 AnalyzeCode(bool emptyFirst);
    // "Program analysed" with the bytes of code, when there were any.
    void LogProgramAnalysed(I64 analysed);
    // Start-up work of the command line (MainWindowPlugin.cpp): a project
    // named first on the command line, else the program file and the device
    // named by its options. False when the command line named none of them.
    bool LoadFromCommandLine();
    // The opening marks and the download request end with each opening; the wait cursor goes.
    void FinishOpening();
    // One entry per path (text and data the path) running the handler.
    void FillRecentMenu(QMenu *pMenu, const QStringList &Paths, FormHandler Handler);
    // Action texts that follow the state (MainWindowActions.cpp).
    void UpdateActionTextWindowShowFullScreen();
    // File.Save names the active document while it can save it.
    void UpdateActionTextFileSave();
    // Events (MainWindowEvents.cpp).
    static void TrackInputCapture(QObject *pWatched, QEvent *pEvent);
    void MakeTabBarsMovable();
    void RetabPendingDock();
    // Layout rebuild steps (MainWindowLayout.cpp).
    void ApplyDockAreas();
    void RebuildDockArrangement();
    void SetDockSizeConstraints();
    // The source window's editor (or the window) gets the focus.
    void FocusSourceEditor();
    // The semihosting handler waits for the user's input.
    bool IsTargetWaitingForInput() const;
    // Runs Toolbar.Show or Toolbar.Close for the toolbar the checked menu entry names.
    void ShowToolbarOfAction(QAction *pAction);

    IEngine &m_engine;
    int m_perspective = PERSPECTIVE_NONE;
    int m_connectMode = 0;  // VAR_CONNECT_MODE as the panel shows it
    int m_resetMode = 1;    // VAR_RESET_MODE as the panel shows it
    bool m_closing = false;
    bool m_shutDown = false;
    bool m_firstPaint = false;
    bool m_windowSignalsConnected = false;
    // No saved window state: the docks take their first-start sizes once shown.
    bool m_defaultDockSizes = false;
    QStringList m_recentProjects;
    QStringList m_recentPrograms;
    QString m_defaultDirOpen;
    QString m_defaultDirSave;
    // The program the views showed last: opened again, they keep their places.
    QString m_lastOpenedProgramPath;
    // The PC of the last reset and halt or run-to-symbol stop: the data
    // graph clears its samples at a halt there; a graph built later is
    // handed it. ~0 matches no PC.
    U64 m_resetPc = ~U64(0);
    // Bits of the opening under way: asked for by the user, a reload after a change on disk.
    enum OPENING_MARKS { OPENING_USER = 1, OPENING_RELOAD = 2 };
    int m_openingMarks = 0;
    bool m_downloadRequested = false;
    // Load address of a raw binary: -1 none; above 0 used without asking.
    I64 m_binaryLoadAddr = -1;
    // When the opening started; its duration once logged.
    qint64 m_openTimeMs = 0;
    bool m_waitCursorShown = false;
    // The status text before "Opening File...": back once an opening ends without a new one.
    QString m_statusBeforeOpening;
    bool m_announcingPluginAhead = false;   // PluginLoaded of the plugin loaded ahead is being emitted
    bool m_programLoading = false;   // a program database is being built in the background
    bool m_reloadQuestionShown = false;
    QTimer *m_tabBarTimer = nullptr;
    QTimer *m_startTimer = nullptr;
    QTimer *m_haltedTimer = nullptr;
    QTimer *m_messageBoxTimer = nullptr;
    QTimer *m_toolbarTimer = nullptr;
    // A close asked for while a project function ran waits for its end.
    QTimer *m_closeTimer = nullptr;
    // The running project function called File.Exit: nobody answers the close's questions.
    bool m_exitByScript = false;
    // How long after a resume the actions show the running target, unless a halt came first.
    static constexpr int kResumeActionsDelayMs = 10;
    QTimer *m_resumeActionsTimer = nullptr;
    bool m_backtraceModeSeen = false;   // the backtrace mode at the toolbar timer's last tick
    CWindowList *m_windowList = nullptr;
    CProjectSession *m_projectSession = nullptr;
    CMemoryCommands *m_memoryCommands = nullptr;
    CSessionControl *m_sessionControl = nullptr;
    CSessionCommands *m_sessionCommands = nullptr;
    CTargetCommands *m_targetCommands = nullptr;
    CConnectionCommands *m_connectionCommands = nullptr;
    CBreakCommands *m_breakCommands = nullptr;
    CDataBreakCommands *m_dataBreakCommands = nullptr;
    CFileCommands *m_fileCommands = nullptr;
    QList<CDockWindow *> m_dockList;
    QList<CToolBar *> m_toolbarList;
    QMap<QAction *, CWindow *> m_showActionMap;
    // The View menu's show action of every tool window, built or not.
    QMap<QAction *, int> m_showActionIds;
    CStatusBar *m_statusBar = nullptr;
    // The application font the widgets' style sheets were last set with.
    QFont m_styleSheetFont;
    CWindow *m_toolWindows[TOOL_WINDOW_COUNT] = {};
    CWindow *m_activeMemoryWindow = nullptr;
    // The disassembly window has the focus because a stop had no source line
    // to show, not because the user went there: the next stop on a line
    // shows the source again, and steps go by line.
    bool m_disassemblyShownForPC = false;
    bool m_showingDisassembly = false;   // the focus moves there for a stop
    // The RTOS plugin's View submenu and the separator placed before it.
    QMenu *m_pluginMenu = nullptr;
    QAction *m_pluginMenuSeparator = nullptr;
    // Dock tab dragging.
    int m_tabStartIndex = -1;
    int m_tabTargetIndex = -1;
    CDockWindow *m_pendingTabDock = nullptr;
};
