// CMainWindow: the timers, the actions' handlers, the links between windows, the services it installs and the selection mesh.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/ConsoleWindow.h"

#include "ui/code/DisassemblyWindow.h"
#include "ui/code/FindResultsWindow.h"
#include "ui/code/SideBar.h"
#include "ui/code/SourceWindow.h"
#include "ui/connection/TerminalWindow.h"
#include "ui/data/breakpoints/Breakpoint.h"
#include "ui/data/breakpoints/WatchpointWindow.h"
#include "ui/data/browsers/CallStackWindow.h"
#include "ui/data/browsers/SourceFilesWindow.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/data/symbols/GlobalsWindow.h"
#include "ui/data/symbols/WatchWindow.h"
#include "ui/framework/Engine.h"
#include "ui/framework/StatusBar.h"
#include "ui/mainwindow/TaskWindow.h"
#include "ui/mainwindow/WindowList.h"
#include "ui/trace/CodeProfileWindow.h"

#include "core/Core.h"
#include "core/OSPlugin.h"
#include "core/TaskContext.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/SemiHost.h"
#include "foundation/FileFinder.h"
#include "foundation/Log.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "script/Project.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <iterator>

namespace {

// The windows whose actions the console echoes as commands, besides the main
// window; the actions of the others are not echoed.
const int kEchoedWindows[] = {
    TOOL_WINDOW_BREAKPOINTS, TOOL_WINDOW_WATCHPOINTS,  TOOL_WINDOW_TERMINAL,      TOOL_WINDOW_CALL_STACK,
    TOOL_WINDOW_REGISTERS,   TOOL_WINDOW_DISASSEMBLY,  TOOL_WINDOW_WATCHED_DATA,  TOOL_WINDOW_GLOBAL_DATA,
    TOOL_WINDOW_LOCAL_DATA,  TOOL_WINDOW_INSTR_TRACE,  TOOL_WINDOW_CALL_GRAPH,    TOOL_WINDOW_SOURCE,
    TOOL_WINDOW_SOURCE_FILES, TOOL_WINDOW_FIND_RESULTS, TOOL_WINDOW_CODE_PROFILE, TOOL_WINDOW_DATA_GRAPH,
    TOOL_WINDOW_MEMORY1,
};

// The views whose opening or closing decides whether the probe records its trace.
const int kTraceViews[] = {TOOL_WINDOW_INSTR_TRACE, TOOL_WINDOW_CODE_PROFILE, TOOL_WINDOW_TIMELINE};

bool IsTraceView(int id)
{
    return std::find(std::begin(kTraceViews), std::end(kTraceViews), id) != std::end(kTraceViews);
}

// The window of that number when it is of that class; a test's window
// factory may have put another in its place.
template <class T> T *ToolWindowAs(CWindow *const (&windows)[TOOL_WINDOW_COUNT], int id)
{
    return qobject_cast<T *>(windows[id]);
}

} // namespace

void CMainWindow::ConnectSignals()
{
    qApp->installEventFilter(this);

    connect(m_tabBarTimer, &QTimer::timeout, this, &CMainWindow::OnTabBarUpdateTimerTimeout);
    connect(m_toolbarTimer, &QTimer::timeout, this, &CMainWindow::OnToolbarUpdateTimerTimeout);
    connect(m_resumeActionsTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
    connect(m_startTimer, &QTimer::timeout, this, &CMainWindow::OnWindowShown);
    connect(m_haltedTimer, &QTimer::timeout, this, &CMainWindow::OnTargetHaltedAndTOElapsed);
    connect(m_messageBoxTimer, &QTimer::timeout, this, &CMainWindow::OnMessageBoxTimerTimeout);
    connect(m_closeTimer, &QTimer::timeout, this, &CMainWindow::CloseOnceNoProjectFunctionRuns);

    ConnectActionHandlers();
    ConnectToolbarActions();
    ConnectWindowLinks();

    // The project session hears the project's opening and closing itself.
    ConnectRunStateNotices();
    CFileFinder *finder = CFileFinder::GetInstance();
    connect(finder, &CFileFinder::SrcFilePathResolved, this, &CMainWindow::OnSrcFileLocated);
    connect(finder, &CFileFinder::SrcFileResStatsChanged, this, &CMainWindow::OnFilePathResolutionStatsChanged);
    InstallServices();
    ConnectCommandEcho();
}

void CMainWindow::ConnectCommandEcho()
{
    // The console registered itself; a build may have put another window in its place.
    auto *console = qobject_cast<CConsoleWindow *>(m_toolWindows[TOOL_WINDOW_CONSOLE]);
    if (!console)
        return;
    console->AddCommandListener(this);
    for (int id : kEchoedWindows)
        if (m_toolWindows[id])
            console->AddCommandListener(m_toolWindows[id]);
}

void CMainWindow::ConnectActionHandlers()
{
    // The console echoes a bracketed action (ActionTriggered, the handler,
    // ActionPerformed) as the command; the unbracketed ones are not echoed.
    for (int i = 0; i < FORM_ACTION_COUNT; ++i) {
        QAction *action = form.*kFormActions[i].Member;
        if (kFormActions[i].Flags & FORM_ACTION_UNBRACKETED)
            connect(action, &QAction::triggered, this, kFormHandlers[i]);
        else
            ConnectAction(action, this, kFormHandlers[i]);
    }
    // The mode menus' own actions and the panels' main buttons run the
    // operation of the current mode; the mode actions (in the table above)
    // share the same handlers.
    ConnectAction(form.menuReset->menuAction(), this, &CMainWindow::OnActionDebugResetTriggered);
    connect(resetPanel.buttonReset, &QAbstractButton::pressed, this, &CMainWindow::OnActionDebugResetTriggered);
    ConnectAction(form.menuConnect->menuAction(), this, &CMainWindow::OnActionDebugStartTriggered);
    connect(connectPanel.buttonConnect, &QAbstractButton::pressed, this, &CMainWindow::OnActionDebugStartTriggered);
    // A script function whose action no form binds (its window binds one
    // once it exists) fails with "not supported" as well, rather than
    // finding no action at all.
    for (int id = 0; id < GUI_ACTION_COUNT; ++id)
        if (!GuiAction::GetAction(id) && !GuiAction::GetPrototype(id).isEmpty())
            ConnectAction(GuiAction::GetOrCreateAction(id, this), this, [this, id] { ReportNotSupported(id); });
}

void CMainWindow::ReportNotSupported(int CommandId)
{
    QString name = GuiAction::GetCommandName(CommandId);
    if (name.isEmpty())
        name = GuiAction::GetRecord(CommandId).ToolTip;
    // A caller of the command reads a failure, never a success.
    GuiAction::SetError(CommandId, tr("not supported"));
    const QString text = tr("%1: not supported in this version").arg(name);
    LogWarning(text);
    if (m_statusBar)
        m_statusBar->showMessage(text);
}

void CMainWindow::ConnectWindowLinks()
{
    // Each link joins when both windows are of their classes (a test's
    // window factory may build others).
    LinkGlobalsToWatch();
    LinkFoundToSource();
    auto *source = ToolWindowAs<CSourceWindow>(m_toolWindows, TOOL_WINDOW_SOURCE);
    if (auto *callStack = ToolWindowAs<CCallStackWindow>(m_toolWindows, TOOL_WINDOW_CALL_STACK))
        connect(callStack, &CCallStackWindow::CallStackChanged, this, &CMainWindow::OnCallStackChanged);
    if (source)
        connect(source, &CSourceWindow::DocumentStateChanged, this, &CMainWindow::OnDocStateChanged);

    connect(&m_engine.Device().SemiHost(), &CSemiHost::InputRequestStarted, this,
            &CMainWindow::OnSemihostingInputOpStarted);
}

void CMainWindow::LinkKeptWindow(int Id, CWindow *pWindow)
{
    CProject *project = CProject::GetInstance();
    switch (Id) {
    case TOOL_WINDOW_WATCHPOINTS:
        // Clear All of the data breakpoints needs one listed: the list changes with every device answer.
        connect(pWindow, &CWindow::ContentChanged, this, [this] { UpdateActions(); });
        // Ctrl+Alt+D is the main window's: from the source editor or any
        // other window, also while the data breakpoints window is hidden or
        // behind a tab (a shortcut of a hidden widget never fires, and the
        // key would be typed into the document).
        if (auto *watchpoints = qobject_cast<CWatchpointWindow *>(pWindow))
            addAction(watchpoints->actionWpOpenDialog);
        break;
    case TOOL_WINDOW_WATCHED_DATA:
        LinkGlobalsToWatch();
        break;
    case TOOL_WINDOW_TERMINAL:
        if (auto *terminal = qobject_cast<CTerminalWindow *>(pWindow)) {
            // A newly opened project starts without the terminal's old state.
            connect(project, &CProject::Opened, terminal, &CTerminalWindow::UpdateActions);
            // What the target prints through semihosting goes to the terminal.
            CSemiHost *semihost = &m_engine.Device().SemiHost();
            connect(semihost, &CSemiHost::PrintDebug, terminal, qOverload<QString>(&CTerminalWindow::AddText));
            connect(semihost, &CSemiHost::PrintError, terminal, qOverload<QString>(&CTerminalWindow::AddText));
        }
        break;
    case TOOL_WINDOW_CODE_PROFILE:
        // A newly opened project starts without the profile's filters.
        if (auto *profile = qobject_cast<CCodeProfileWindow *>(pWindow))
            connect(project, &CProject::Opened, profile, &CCodeProfileWindow::RemoveAllFilters);
        break;
    default:
        break;
    }
    // The code views' counter resets clear the profile: linked by whichever
    // of the profile and the disassembly comes second, once.
    if (Id != TOOL_WINDOW_CODE_PROFILE && Id != TOOL_WINDOW_DISASSEMBLY)
        return;
    auto *profile = ToolWindowAs<CCodeProfileWindow>(m_toolWindows, TOOL_WINDOW_CODE_PROFILE);
    if (!profile)
        return;
    if (auto *source = ToolWindowAs<CSourceWindow>(m_toolWindows, TOOL_WINDOW_SOURCE))
        connect(source, &CSourceWindow::ResetExecCounters, profile, &CCodeProfileWindow::ClearDataWithNotification,
                Qt::UniqueConnection);
    if (auto *disassembly = ToolWindowAs<CDisassemblyWindow>(m_toolWindows, TOOL_WINDOW_DISASSEMBLY))
        connect(disassembly, &CDisassemblyWindow::ResetExecCounters, profile,
                &CCodeProfileWindow::ClearDataWithNotification, Qt::UniqueConnection);
}

void CMainWindow::LinkGlobalsToWatch()
{
    // Unique: the global data window built by the start-up's layout, after
    // the links, is linked again as a late window.
    auto *globals = ToolWindowAs<CGlobalsWindow>(m_toolWindows, TOOL_WINDOW_GLOBAL_DATA);
    auto *watched = ToolWindowAs<CWatchWindow>(m_toolWindows, TOOL_WINDOW_WATCHED_DATA);
    if (globals && watched)
        connect(globals, &CSymbolsWindow::Watch, watched, qOverload<CSymbol>(&CWatchWindow::AddSymbol),
                Qt::UniqueConnection);
}

void CMainWindow::LinkFoundToSource()
{
    // Unique: the results window built by the start-up's layout, after the
    // links, is linked again as a late window.
    auto *found = ToolWindowAs<CFindResultsWindow>(m_toolWindows, TOOL_WINDOW_FIND_RESULTS);
    auto *source = ToolWindowAs<CSourceWindow>(m_toolWindows, TOOL_WINDOW_SOURCE);
    if (found && source)
        connect(found, &CFindResultsWindow::ItemSelected, source, &CSourceWindow::SelectTextIn, Qt::UniqueConnection);
}

void CMainWindow::InstallServices()
{
    // The breakpoints' task filters and the breakpoint dialog's task list
    // ask the program's RTOS plugin host.
    RTOS_TASK_SERVICES services;
    services.GetCurrTaskID = [] { return U32(OSPlugin::GetCurrTaskID()); };
    services.GetTaskId = [](const QString &name) { return U32(OSPlugin::GetTaskId(name)); };
    services.GetTaskName = [](U32 id) { return OSPlugin::GetTaskName(I32(id)); };
    services.GetTaskNames = [] {
        OSPlugin::UpdateTaskMap();
        return OSPlugin::GetTaskNames();
    };
    services.UpdateIfHidden = [this] {
        CWindow *tasks = GetPluginWindow(0);
        if (tasks && !tasks->IsVisible())
            (void)OSPlugin::OnUpdate(0);
    };
    BreakpointTasks::SetServices(services);
    // While the task window shows a task, the register window shows that
    // task's saved registers.
    if (auto *registers = ToolWindowAs<CRegisterWindow>(m_toolWindows, TOOL_WINDOW_REGISTERS))
        registers->SetTaskSelection([] { return TaskContext::IsTaskShown() ? I64(TaskContext::ShownTaskId()) : I64(-1); });
    // The RTOS plugin is asked for a task's registers by the names of the
    // register window's CPU group.
    // Without a CPU description the window's names are made up ("R<probe
    // index>"): the core's own names are asked for then.
    TaskContext::SetCoreRegNameSource([] {
        CRegisterWindow *registers = CRegisterWindow::GetInstance();
        QStringList names;
        if (!registers || !registers->HasCpuSvdFile())
            return names;
        const U32 count = Core::StaticCoreInfo().NumRegs;
        for (U32 i = 0; i < count; ++i)
            names << registers->GetRegNames(int(i), false).value(0);
        return names;
    });
}

// --- The links' slots -----------------------------------------------------------------------

void CMainWindow::OnCallStackChanged()
{
    UpdateActions();
}

void CMainWindow::OnDocStateChanged(U32, bool)
{
    // Save and Save All follow the documents' unsaved state.
    UpdateActions();
}

void CMainWindow::OnSideBarStateChanged()
{
    (void)UpdateInstTraceEnable();
    UpdateActions();
}

void CMainWindow::OnSrcFileLocated(const QString &OrigPath, const QString &ResolvedPath)
{
    ElfApi::SetSrcFileResolvedPath(OrigPath, ResolvedPath);
    if (auto *files = ToolWindowAs<CSourceFilesWindow>(m_toolWindows, TOOL_WINDOW_SOURCE_FILES))
        if (CSourceFilesDataModel *model = files->GetSourceFilesModel())
            model->SetFilePath(OrigPath, ResolvedPath);
}

void CMainWindow::OnFilePathResolutionStatsChanged()
{
    const CFileFinder *finder = CFileFinder::GetInstance();
    QStringList lines;
    if (finder->GetResolvedSrcCount() > 0)
        lines << QString::number(finder->GetResolvedSrcCount()) + QStringLiteral(" source file paths resolved");
    if (finder->GetUnresolvedSrcCount() > 0)
        lines << QString::number(finder->GetUnresolvedSrcCount()) + QStringLiteral(" source files not found");
    for (const QString &line : lines) {
        CConsoleModel::Print(line);
        LogDebug(line);
    }
}

void CMainWindow::OnSemihostingInputOpStarted(U32)
{
    if (m_statusBar)
        m_statusBar->SetStatusMessage(tr("Semihosting: the target waits for input"));
    if (CWindow *terminal = m_toolWindows[TOOL_WINDOW_TERMINAL])
        Windows().RaiseWindow(terminal);
}

// --- At start-up, once every window exists ---------------------------------------------

void CMainWindow::ConnectWindowSignals()
{
    ConnectSelectionSignals();
    ConnectDataFileSignals();
    ConnectSideBarSignals();
    ConnectPluginSignals();
    // The window list relays each dock's visibility and floating changes to
    // its window, and shows the focused window's status text.
    for (CWindow *window : GetWindowList())
        connect(window, &CWindow::FloatingStateChanged, this, &CMainWindow::OnWindowFloatingStateChanged);
    // Opening or closing a trace or profile view decides whether the probe records.
    for (int id : kTraceViews)
        if (m_toolWindows[id])
            connect(m_toolWindows[id], &CWindow::VisibilityChanged, this, [this] { (void)UpdateInstTraceEnable(); });
}

void CMainWindow::ConnectSideBarSignals()
{
    if (CSourceWindow *source = GetSourceWindow(); source && source->GetSideBar())
        connect(source->GetSideBar(), &CSideBar::StateChanged, this, &CMainWindow::OnSideBarStateChanged);
    if (CDisassemblyWindow *disassembly = GetDisassemblyWindow(); disassembly && disassembly->GetSideBar())
        connect(disassembly->GetSideBar(), &CSideBar::StateChanged, this, &CMainWindow::OnSideBarStateChanged);
}

void CMainWindow::ConnectNewWindow(CWindow *pWindow)
{
    // Before the start-up slot ran, ConnectWindowSignals wires it with the others.
    if (!pWindow || !m_windowSignalsConnected)
        return;
    ConnectSelectionSender(pWindow, GetWindowList());
    connect(this, &CMainWindow::DataFileOpened, pWindow, &CWindow::OnDataFileOpened);
    connect(this, &CMainWindow::DataFileAboutToDownload, pWindow, &CWindow::OnDataFileAboutToDownload);
    connect(this, &CMainWindow::DataFileDownloaded, pWindow, &CWindow::OnDataFileDownloaded);
    connect(this, &CMainWindow::PluginLoaded, pWindow, &CWindow::OnPluginLoaded);
    connect(this, &CMainWindow::PluginUnloaded, pWindow, &CWindow::OnPluginUnloaded);
    connect(this, &CMainWindow::PluginReconfigured, pWindow, &CWindow::OnPluginReconfigured);
    connect(pWindow, &CWindow::FloatingStateChanged, this, &CMainWindow::OnWindowFloatingStateChanged);
}

void CMainWindow::ConnectSelectionSender(CWindow *pSender, const QList<CWindow *> &Receivers)
{
    for (CWindow *receiver : Receivers)
        ConnectSelection(pSender, receiver);
    connect(pSender, &CWindow::CallSiteSelected, this, &CMainWindow::OnCallSiteSelected);
}

void CMainWindow::ConnectSelection(CWindow *pSender, CWindow *pReceiver)
{
    connect(pSender, &CWindow::InstrSelected, pReceiver, &CWindow::OnInstrSelected, Qt::DirectConnection);
    connect(pSender, &CWindow::SrcLocSelected, pReceiver, &CWindow::OnSrcLocSelected, Qt::DirectConnection);
    connect(pSender, &CWindow::FuncSelected, pReceiver, &CWindow::OnFuncSelected, Qt::DirectConnection);
    connect(pSender, &CWindow::SymbolSelected, pReceiver, &CWindow::OnSymbolSelected, Qt::DirectConnection);
}

void CMainWindow::DisconnectSelection(CWindow *pSender, CWindow *pReceiver)
{
    disconnect(pSender, &CWindow::InstrSelected, pReceiver, &CWindow::OnInstrSelected);
    disconnect(pSender, &CWindow::SrcLocSelected, pReceiver, &CWindow::OnSrcLocSelected);
    disconnect(pSender, &CWindow::FuncSelected, pReceiver, &CWindow::OnFuncSelected);
    disconnect(pSender, &CWindow::SymbolSelected, pReceiver, &CWindow::OnSymbolSelected);
}

void CMainWindow::LinkLateWindow(int Id, CWindow *pWindow)
{
    if (std::find(std::begin(kEchoedWindows), std::end(kEchoedWindows), Id) != std::end(kEchoedWindows))
        if (auto *console = qobject_cast<CConsoleWindow *>(m_toolWindows[TOOL_WINDOW_CONSOLE]))
            console->AddCommandListener(pWindow);
    // Its "Watch" entry puts the symbol into the watched data window.
    if (Id == TOOL_WINDOW_GLOBAL_DATA)
        LinkGlobalsToWatch();
    LinkKeptWindow(Id, pWindow);
    // A chosen result shows in the source window.
    if (Id == TOOL_WINDOW_FIND_RESULTS)
        LinkFoundToSource();
    if (auto *callStack = qobject_cast<CCallStackWindow *>(pWindow); callStack && Id == TOOL_WINDOW_CALL_STACK)
        connect(callStack, &CCallStackWindow::CallStackChanged, this, &CMainWindow::OnCallStackChanged);
    // Before the start-up slot ran, ConnectWindowSignals wires it with the others.
    if (!m_windowSignalsConnected)
        return;
    ConnectNewWindow(pWindow);
    // It hears the others' selections as well; the main window still hears
    // each last: its link goes behind the new window's.
    for (CWindow *sender : GetWindowList()) {
        if (sender == pWindow)
            continue;
        DisconnectSelection(sender, this);
        ConnectSelection(sender, pWindow);
        ConnectSelection(sender, this);
    }
    if (IsTraceView(Id))
        connect(pWindow, &CWindow::VisibilityChanged, this, [this] { (void)UpdateInstTraceEnable(); });
}

void CMainWindow::ConnectSelectionSignals()
{
    // Every selection reaches every window, the sender too, in list order:
    // the main window, last in the list, hears it last. Direct connections
    // only, as the source location travels under a name of its own.
    const QList<CWindow *> windows = GetWindowList();
    for (CWindow *sender : windows)
        ConnectSelectionSender(sender, windows);
}

void CMainWindow::ConnectDataFileSignals()
{
    QList<CWindow *> receivers = GetWindowList();
    receivers.removeAll(this);
    receivers.append(this);
    for (CWindow *window : receivers) {
        connect(this, &CMainWindow::DataFileOpened, window, &CWindow::OnDataFileOpened);
        connect(this, &CMainWindow::DataFileAboutToDownload, window, &CWindow::OnDataFileAboutToDownload);
        connect(this, &CMainWindow::DataFileDownloaded, window, &CWindow::OnDataFileDownloaded);
    }
}

void CMainWindow::ConnectPluginSignals()
{
    QList<CWindow *> receivers = GetWindowList();
    receivers.removeAll(this);
    receivers.prepend(this);
    for (CWindow *window : receivers) {
        connect(this, &CMainWindow::PluginLoaded, window, &CWindow::OnPluginLoaded);
        connect(this, &CMainWindow::PluginUnloaded, window, &CWindow::OnPluginUnloaded);
        connect(this, &CMainWindow::PluginReconfigured, window, &CWindow::OnPluginReconfigured);
    }
}
