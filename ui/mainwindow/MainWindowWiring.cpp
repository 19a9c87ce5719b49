// CMainWindow: the timers, the actions' handlers, the links between windows and the selection mesh.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/ConsoleWindow.h"

#include "ui/framework/StatusBar.h"

#include "device/Device.h"
#include "ui/framework/Engine.h"
#include "device/SemiHost.h"
#include "foundation/FileFinder.h"
#include "foundation/Log.h"
#include "script/GuiAction.h"
#include "script/Project.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaObject>
#include <QTimer>
#include <QToolButton>

namespace {

// Signals of one window that reach a slot of another window or of the main
// window (-1). A link joins once both ends exist in this build.
struct WindowLink {
    int Sender;
    const char *Signal;
    int Receiver;
    const char *Slot;
};
const WindowLink kWindowLinks[] = {
    {TOOL_WINDOW_GLOBAL_DATA, SIGNAL(Watch(const CSymbol&)), TOOL_WINDOW_WATCHED_DATA, SLOT(AddSymbol(const CSymbol&))},
    {TOOL_WINDOW_FIND_RESULTS, SIGNAL(ItemSelected(QString,int,int,int)), TOOL_WINDOW_SOURCE,
     SLOT(SelectTextIn(QString,int,int,int))},
    {TOOL_WINDOW_SOURCE, SIGNAL(ResetExecCounters()), TOOL_WINDOW_CODE_PROFILE, SLOT(ClearDataWithNotification())},
    {TOOL_WINDOW_DISASSEMBLY, SIGNAL(ResetExecCounters()), TOOL_WINDOW_CODE_PROFILE, SLOT(ClearDataWithNotification())},
    {TOOL_WINDOW_CALL_STACK, SIGNAL(CallStackChanged()), -1, SLOT(OnCallStackChanged())},
    {TOOL_WINDOW_SOURCE, SIGNAL(DocumentStateChanged(U32,bool)), -1, SLOT(OnDocStateChanged(U32,bool))},
};

// The windows whose actions the console echoes as commands, besides the main
// window; the actions of the others are not echoed.
const int kEchoedWindows[] = {
    TOOL_WINDOW_BREAKPOINTS, TOOL_WINDOW_WATCHPOINTS,  TOOL_WINDOW_TERMINAL,      TOOL_WINDOW_CALL_STACK,
    TOOL_WINDOW_REGISTERS,   TOOL_WINDOW_DISASSEMBLY,  TOOL_WINDOW_WATCHED_DATA,  TOOL_WINDOW_GLOBAL_DATA,
    TOOL_WINDOW_LOCAL_DATA,  TOOL_WINDOW_INSTR_TRACE,  TOOL_WINDOW_CALL_GRAPH,    TOOL_WINDOW_SOURCE,
    TOOL_WINDOW_SOURCE_FILES, TOOL_WINDOW_FIND_RESULTS, TOOL_WINDOW_CODE_PROFILE, TOOL_WINDOW_DATA_GRAPH,
    TOOL_WINDOW_MEMORY1,
};

// The command of an action's "not supported" answer, kept on its sender.
const char *const kFallbackCommand = "tavixFallbackCommand";

} // namespace

bool CMainWindow::ConnectIfPresent(QObject *pSender, const char *sSignal, QObject *pReceiver, const char *sSlot)
{
    if (!pSender || !pReceiver || !sSignal || !sSlot)
        return false;
    // SIGNAL and SLOT texts start with their method code.
    const QByteArray signal = QMetaObject::normalizedSignature(sSignal + 1);
    const QByteArray slot = QMetaObject::normalizedSignature(sSlot + 1);
    if (pSender->metaObject()->indexOfSignal(signal) < 0 || pReceiver->metaObject()->indexOfMethod(slot) < 0)
        return false;
    return connect(pSender, sSignal, pReceiver, sSlot);
}

void CMainWindow::ConnectSignals()
{
    qApp->installEventFilter(this);

    // The start timer's slot is here; the others come with the halt
    // follow-up, the dock tabs and the message boxes of the session.
    (void)ConnectIfPresent(m_tabBarTimer, SIGNAL(timeout()), this, SLOT(OnTabBarUpdateTimerTimeout()));
    (void)ConnectIfPresent(m_toolbarTimer, SIGNAL(timeout()), this, SLOT(OnToolbarUpdateTimerTimeout()));
    connect(m_startTimer, &QTimer::timeout, this, &CMainWindow::OnWindowShown);
    (void)ConnectIfPresent(m_haltedTimer, SIGNAL(timeout()), this, SLOT(OnTargetHaltedAndTOElapsed()));
    (void)ConnectIfPresent(m_messageBoxTimer, SIGNAL(timeout()), this, SLOT(OnMessageBoxTimerTimeout()));

    ConnectActionHandlers();
    ConnectToolbarActions();
    ConnectWindowLinks();
    // Clear All of the data breakpoints needs one listed: the list changes with every device answer.
    if (CWindow *watchpoints = m_toolWindows[TOOL_WINDOW_WATCHPOINTS])
        connect(watchpoints, &CWindow::ContentChanged, this, [this] { UpdateActions(); });

    // The project session hears the project's opening and closing itself.
    ConnectRunStateNotices();
    // What the target prints through semihosting goes to the terminal.
    CSemiHost *semihost = &m_engine.Device().SemiHost();
    (void)ConnectIfPresent(semihost, SIGNAL(PrintDebug(QString)), m_toolWindows[TOOL_WINDOW_TERMINAL],
                           SLOT(AddText(QString)));
    (void)ConnectIfPresent(semihost, SIGNAL(PrintError(QString)), m_toolWindows[TOOL_WINDOW_TERMINAL],
                           SLOT(AddText(QString)));
    CFileFinder *finder = CFileFinder::GetInstance();
    (void)ConnectIfPresent(finder, SIGNAL(SrcFilePathResolved(QString,QString)), this,
                           SLOT(OnSrcFileLocated(QString,QString)));
    (void)ConnectIfPresent(finder, SIGNAL(SrcFileResStatsChanged()), this, SLOT(OnFilePathResolutionStatsChanged()));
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
    for (const FORM_ACTION &row : kFormActions)
        ConnectHandler(form.*row.Member, SIGNAL(triggered()), row.Handler, row.CommandId,
                       !(row.Flags & FORM_ACTION_UNBRACKETED));
    // The mode menus' own actions and the panels' main buttons run the
    // operation of the current mode; the mode actions (in the table above)
    // share the same handlers.
    ConnectHandler(form.menuReset->menuAction(), SIGNAL(triggered()), "OnActionDebugResetTriggered",
                   ACTION_DEBUG_RESET, true);
    ConnectHandler(resetPanel.buttonReset, SIGNAL(pressed()), "OnActionDebugResetTriggered", ACTION_DEBUG_RESET, true);
    ConnectHandler(form.menuConnect->menuAction(), SIGNAL(triggered()), "OnActionDebugStartTriggered",
                   ACTION_DEBUG_START, true);
    ConnectHandler(connectPanel.buttonConnect, SIGNAL(pressed()), "OnActionDebugStartTriggered", ACTION_DEBUG_START,
                   true);
    // A script function whose action no form binds (its window binds one
    // once it exists) fails with "not supported" as well, rather than
    // finding no action at all.
    for (int id = 0; id < GUI_ACTION_COUNT; ++id)
        if (!GuiAction::GetAction(id) && !GuiAction::GetPrototype(id).isEmpty())
            ConnectHandler(GuiAction::GetOrCreateAction(id, this), SIGNAL(triggered()), "", id, true);
}

void CMainWindow::ConnectHandler(QObject *pSender, const char *sSignal, const char *sHandler, int CommandId,
                                 bool Bracket)
{
    const QByteArray method = QByteArray(sHandler) + "()";
    QByteArray slot;
    if (metaObject()->indexOfSlot(method) >= 0) {
        slot = "1" + method;  // the SLOT() text
    } else {
        pSender->setProperty(kFallbackCommand, CommandId);
        slot = SLOT(OnActionNotSupportedTriggered());
    }
    // Connect brackets an action's triggered() by ActionTriggered and
    // ActionPerformed, which the console echoes as the command.
    if (Bracket)
        (void)Connect(pSender, sSignal, this, slot.constData());
    else
        (void)connect(pSender, sSignal, this, slot.constData());
}

void CMainWindow::OnActionNotSupportedTriggered()
{
    const QObject *sender = QObject::sender();
    if (!sender)
        return;
    const QVariant id = sender->property(kFallbackCommand);
    if (id.isValid())
        ReportNotSupported(id.toInt());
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
    for (const WindowLink &link : kWindowLinks) {
        QObject *receiver = link.Receiver < 0 ? static_cast<QObject *>(this) : m_toolWindows[link.Receiver];
        (void)ConnectIfPresent(m_toolWindows[link.Sender], link.Signal, receiver, link.Slot);
    }
}

// --- At start-up, once every window exists ---------------------------------------------

void CMainWindow::ConnectWindowSignals()
{
    ConnectSelectionSignals();
    ConnectDataFileSignals();
    // TODO: the side bars of the source and disassembly windows join with those windows.
    ConnectPluginSignals();
    // The window list relays each dock's visibility and floating changes to
    // its window, and shows the focused window's status text.
    for (CWindow *window : GetWindowList())
        (void)ConnectIfPresent(window, SIGNAL(FloatingStateChanged(bool)), this, SLOT(OnWindowFloatingStateChanged()));
    // Opening or closing a trace or profile view decides whether the probe records.
    for (int id : {TOOL_WINDOW_INSTR_TRACE, TOOL_WINDOW_CODE_PROFILE, TOOL_WINDOW_TIMELINE})
        if (m_toolWindows[id])
            connect(m_toolWindows[id], &CWindow::VisibilityChanged, this, [this] { (void)UpdateInstTraceEnable(); });
}

void CMainWindow::ConnectNewWindow(CWindow *pWindow)
{
    // Before the start-up slot ran, ConnectWindowSignals wires it with the others.
    if (!pWindow || !m_windowSignalsConnected)
        return;
    ConnectSelectionSender(pWindow, GetWindowList());
    connect(this, SIGNAL(DataFileOpened(QString)), pWindow, SLOT(OnDataFileOpened(QString)));
    connect(this, SIGNAL(DataFileAboutToDownload(QString)), pWindow, SLOT(OnDataFileAboutToDownload(QString)));
    connect(this, SIGNAL(DataFileDownloaded(QString)), pWindow, SLOT(OnDataFileDownloaded(QString)));
    connect(this, SIGNAL(PluginLoaded(QString,int)), pWindow, SLOT(OnPluginLoaded(QString,int)));
    connect(this, SIGNAL(PluginUnloaded(QString,int)), pWindow, SLOT(OnPluginUnloaded(QString,int)));
    connect(this, SIGNAL(PluginReconfigured(QString,int)), pWindow, SLOT(OnPluginReconfigured(QString,int)));
    (void)ConnectIfPresent(pWindow, SIGNAL(FloatingStateChanged(bool)), this, SLOT(OnWindowFloatingStateChanged()));
}

void CMainWindow::ConnectSelectionSender(CWindow *pSender, const QList<CWindow *> &Receivers)
{
    for (CWindow *receiver : Receivers) {
        connect(pSender, SIGNAL(InstrSelected(I64)), receiver, SLOT(OnInstrSelected(I64)), Qt::DirectConnection);
        connect(pSender, SIGNAL(SrcLocSelected(CSrcLoc,int)), receiver, SLOT(OnSrcLocSelected(CSrcLoc,int)),
                Qt::DirectConnection);
        connect(pSender, SIGNAL(FuncSelected(ELF_SYM_HANDLE)), receiver, SLOT(OnFuncSelected(ELF_SYM_HANDLE)),
                Qt::DirectConnection);
        connect(pSender, SIGNAL(SymbolSelected(U64)), receiver, SLOT(OnSymbolSelected(U64)), Qt::DirectConnection);
    }
    (void)ConnectIfPresent(pSender, SIGNAL(CallSiteSelected(int)), this, SLOT(OnCallSiteSelected(int)));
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
        connect(this, SIGNAL(DataFileOpened(QString)), window, SLOT(OnDataFileOpened(QString)));
        connect(this, SIGNAL(DataFileAboutToDownload(QString)), window, SLOT(OnDataFileAboutToDownload(QString)));
        connect(this, SIGNAL(DataFileDownloaded(QString)), window, SLOT(OnDataFileDownloaded(QString)));
    }
}

void CMainWindow::ConnectPluginSignals()
{
    QList<CWindow *> receivers = GetWindowList();
    receivers.removeAll(this);
    receivers.prepend(this);
    for (CWindow *window : receivers) {
        connect(this, SIGNAL(PluginLoaded(QString,int)), window, SLOT(OnPluginLoaded(QString,int)));
        connect(this, SIGNAL(PluginUnloaded(QString,int)), window, SLOT(OnPluginUnloaded(QString,int)));
        connect(this, SIGNAL(PluginReconfigured(QString,int)), window, SLOT(OnPluginReconfigured(QString,int)));
    }
}
