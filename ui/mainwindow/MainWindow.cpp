// CMainWindow: construction in its fixed order, the start-up slot and the shut-down.
#include "ui/mainwindow/MainWindow.h"

#include "ui/code/BreakpointMarks.h"
#include "ui/code/FindResultsWindow.h"
#include "ui/code/SourceWindow.h"

#include "ui/code/SourceLine.h"
#include "ui/data/breakpoints/Breakpoint.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/data/breakpoints/WatchpointArgs.h"

#include "ui/mainwindow/ProjectSession.h"
#include "ui/trace/CodeProfileWindow.h"
#include "ui/mainwindow/WindowList.h"

#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/Appearance.h"
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Engine.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/MainStyle.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/ToolBar.h"

#include "core/CallFrame.h"
#include "core/TaskContext.h"
#include "debuginfo/Elf.h"
#include "device/Device.h"
#include "device/DeviceTypes.h"
#include "expression/Symbol.h"
#include "device/SemiHost.h"
#include "foundation/AddrRange.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/MemBlock.h"
#include "foundation/SrcLoc.h"
#include "foundation/SysVar.h"
#include "platform/DynamicLibrary.h"
#include "platform/vexlo/Vexlo.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "script/Project.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMetaType>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {
CMainWindow *g_mainWindow = nullptr;
} // namespace

CMainWindow *CMainWindow::_GetSingleton()
{
    return g_mainWindow;
}

// The engine (app/Engine) already created the device event worker, installed
// the log sink as Qt's message handler and the log filter of the procedural
// modules, loaded the settings store, named the application, and initialised
// and loaded the system variables, clearing the one-shot reset request of the
// preferences dialog: the window finds all of that in place.
CMainWindow::CMainWindow(IEngine &engine, Qt::WindowFlags WindowFlags)
    : CWindow(nullptr, QStringLiteral("MainWindow"), WindowFlags)
    , m_engine(engine)
{
    g_mainWindow = this;
    // The RTOS plugin's callbacks find its windows here.
    OSPlugin::SetWindowSet(this);
    // The base made every window a plain child widget; this one is the top level.
    setWindowFlags(WindowFlags | Qt::Window);
    // The standard actions of a window would put their window-wide shortcuts
    // (Alt+Del, Alt+1 ...) over the whole main window, where they would
    // clash with those of the window that has the focus.
    for (int id = ACTION_WIN_ADD; id <= ACTION_WIN_SET_DISPLAY_FORMAT_HEX; ++id)
        if (QAction *action = GetStandardAction(id))
            removeAction(action);
    setFocusPolicy(Qt::TabFocus);
    RegisterMetaTypes();
    InitUi();
    ConnectSignals();
    OnSysVarResetModeChanged(VAR_RESET_MODE, RM_BREAK_AT_SYMBOL);
    OnSysVarConnectModeChanged(VAR_CONNECT_MODE, CM_DOWNLOAD_RESET);
    LoadSettings();
    QWidget *focus = QApplication::focusWidget();
    ApplyDefaultLayout();
    LoadDebugPerspective();
    // The geometry only after the dock state: restored into a hidden window
    // that is to be maximised or full screen, the dock state is kept by Qt
    // as a copy, applied again at each resize until it fits, that points to
    // the docks' layout items of that moment. A project layout rebuilt
    // meanwhile deletes those items, and the copy applied after it crashed.
    RestoreGeometry();
    if (focus && focus->isVisible())
        focus->setFocus();
    m_perspective = PERSPECTIVE_DEBUG;
    UpdateWindowTitle();
    // The restored layout may have tabbed docks together.
    OnTabBarUpdateTimerTimeout();
    UpdateActions();
    // The File menu names the document File.Save would write, as it is now.
    connect(form.menuFile, &QMenu::aboutToShow, this, &CMainWindow::UpdateActions);
    // From now on a window raised or closed by a command or a menu updates the
    // tab bars and what the probe traces.
    connect(m_windowList, &CWindowList::WindowsRearranged, this, [this] {
        OnTabBarUpdateTimerTimeout();
        (void)UpdateInstTraceEnable();
    });

    // A quit that bypasses the close event (a terminate signal) still keeps
    // the window state.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CMainWindow::ShutDown);
    LogInfo(GetProductTitle(true, false) + QStringLiteral(" started"));
}

CMainWindow::~CMainWindow()
{
    DropProgramAhead();   // closed before its start-up decision
    qApp->removeEventFilter(this);
    // The tool windows and the engine's objects outlive this part of the
    // window (they go with the base classes or later): their typed links to
    // it end here, before their signals could reach what is left of it.
    for (CWindow *window : GetWindowList())
        if (window != this)
            disconnect(window, nullptr, this, nullptr);
    disconnect(&m_engine.Device().SemiHost(), nullptr, this, nullptr);
    disconnect(CFileFinder::GetInstance(), nullptr, this, nullptr);
    disconnect(CProject::GetInstance(), nullptr, this, nullptr);
    OSPlugin::SetWindowSet(nullptr);
    CBreakpointWindow::SetScriptRunner(nullptr);
    SetBreakpointMarks(nullptr);
    // The services installed by InstallServices ask this window.
    BreakpointTasks::SetServices(RTOS_TASK_SERVICES());
    TaskContext::SetCoreRegNameSource(nullptr);
    // The code profile asks this window whether it is of interest, also while
    // the base classes hide it on their way out.
    CCodeProfileWindow::SetActiveQuery({});
    CFindResultsWindow::SetMaker({});
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

void CMainWindow::InitUi()
{
    // The saved colours and fonts before any widget: each widget is styled
    // once with them, and the first hand-out of the fonts finds no style
    // sheet to apply again.
    ResetAppearance();
    LoadAppearance();
    m_styleSheetFont = GetFont(FONT_APP);
    // Until the event loop runs, Qt tells no widget of a new application
    // font: the few made so far (the window's own empty-window frame) are
    // told here, each after its parent.
    QEvent fontChange(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(this, &fontChange);
    for (QWidget *widget : findChildren<QWidget *>())
        QCoreApplication::sendEvent(widget, &fontChange);
    form.setupUi(this);
    CreateResetPanel();
    CreateConnectPanel();
    InitWindowMenu();
    InitToolBars();
    CreateStatusBar();
    InitLocale();
    // Shortcuts and tips of every action (and of both mode menus) from the command table.
    GuiAction::Link(this);
    AddWindowActions();
    setWindowIcon(GetIcon(QStringLiteral("magnifier-32.png")));
    m_windowList = new CWindowList(this, m_statusBar);
    CreateWindows();
    AddCodeActionsToDebugMenu();
    m_projectSession = new CProjectSession(*this);
    // Breakpoint callbacks run project-script functions as the session does.
    CBreakpointWindow::SetScriptRunner([this](const QString &name) { return m_projectSession->ExecScriptFunction(name); });
    CreateTimers();
    CreateCommandHandlers();
}

QWidget *CMainWindow::NewPanelWidget()
{
    auto *panel = new QWidget(form.toolBarDebug);
    panel->setMaximumHeight(20);
    return panel;
}

void CMainWindow::PlacePanel(QWidget *pPanel, QToolButton *pMenuButton, QMenu *pMenu, QAction *pBefore,
                             const QString &CommandObjectName, const QString &StatusTip)
{
    pMenuButton->setMenu(pMenu);
    form.toolBarDebug->insertWidget(pBefore, pPanel);
    // The menu's own action binds to the panel's command and its shortcut.
    pMenu->menuAction()->setObjectName(CommandObjectName);
    pMenu->menuAction()->setStatusTip(StatusTip);
}

void CMainWindow::CreateResetPanel()
{
    QWidget *panel = NewPanelWidget();
    resetPanel.setupUi(panel);
    PlacePanel(panel, resetPanel.buttonResetMenu, form.menuReset, form.actionDebugStepOver,
               QStringLiteral("actionDebugReset"), tr("Resets the Program"));
}

void CMainWindow::CreateConnectPanel()
{
    QWidget *panel = NewPanelWidget();
    connectPanel.setupUi(panel);
    PlacePanel(panel, connectPanel.buttonConnectMenu, form.menuConnect, form.actionDebugStop,
               QStringLiteral("actionDebugStart"), tr("Start Debugging"));
}

void CMainWindow::InitWindowMenu()
{
    // A form may lack the Window menu.
    if (!form.menuWindow)
        return;
    // Its entries are made each time it opens.
    connect(form.menuWindow, &QMenu::aboutToShow, this, &CMainWindow::UpdateWindowMenu);
    connect(form.menuWindow, &QMenu::triggered, this, &CMainWindow::OnWindowMenuActionTriggered);
    // On a dark palette the black sign of the system variables would not show.
    const bool darkPalette = palette().color(QPalette::Text).lightness() > 99;
    form.actionToolsSysVars->setIcon(
        GetIcon(darkPalette ? QStringLiteral("edit-mathematics-white.png") : QStringLiteral("edit-mathematics.png")));
}

void CMainWindow::InitToolBars()
{
    for (QToolBar *bar : findChildren<QToolBar *>())
        bar->setFixedHeight(26);
    // The breakpoint buttons act on press, on the location of the window
    // that had the focus before the press.
    for (QAction *action : {form.actionBreakSetOnSrc, form.actionBreakSetOnData, form.actionBreakClearAll,
                            form.actionBreakClearAllOnData})
        if (auto *button = qobject_cast<QAbstractButton *>(form.toolBarBreakpoints->widgetForAction(action)))
            connect(button, &QAbstractButton::pressed, this, &CMainWindow::OnToolbarActionTriggered);
}

void CMainWindow::CreateStatusBar()
{
    m_statusBar = CStatusBar::_GetSingleton(this);
    // Replaces (and deletes) the form's plain status bar.
    setStatusBar(m_statusBar);
    form.statusbar = m_statusBar;
    m_statusBar->setSizeGripEnabled(false);
}

void CMainWindow::InitLocale()
{
    // Strings are UTF-8 throughout; only the locale remains to be set.
    QLocale::setDefault(QLocale(QLocale::English));
    setLocale(QLocale(QLocale::English));
}

void CMainWindow::AddWindowActions()
{
    // Their shortcuts then work while menus and toolbars are hidden (full screen).
    for (const FORM_ACTION &row : kFormActions)
        if (!(row.Flags & FORM_ACTION_NOT_ON_WINDOW))
            addAction(form.*row.Member);
    addAction(form.menuConnect->menuAction());
    addAction(form.menuReset->menuAction());
}

void CMainWindow::AddCodeActionsToDebugMenu()
{
    // Where users look for them. Run to Cursor is the source window's (its
    // shortcut stays the window's own, so the disassembly window keeps its
    // Ctrl+F10); F9 is Set or Clear Breakpoint, whichever the line offers,
    // and only that one shows.
    QMenu *debug = form.menu_Debug;
    CSourceWindow *source = GetSourceWindow();
    if (!debug || !source)
        return;
    debug->addSeparator();
    if (QAction *runTo = source->findChild<QAction *>(QStringLiteral("actionSrcRunToCursor")))
        debug->addAction(runTo);
    for (int id : {ACTION_BP_SET, ACTION_BP_CLEAR})
        if (QAction *action = GuiAction::GetAction(id))
            debug->addAction(action);
}

void CMainWindow::CreateTimers()
{
    const auto make = [this](int interval, bool singleShot) {
        auto *timer = new QTimer(this);
        timer->setInterval(interval);
        timer->setSingleShot(singleShot);
        return timer;
    };
    m_toolbarTimer = make(200, false);
    m_resumeActionsTimer = make(kResumeActionsDelayMs, true);
    m_tabBarTimer = make(200, true);
    m_startTimer = make(10, true);
    m_haltedTimer = make(100, true);
    m_messageBoxTimer = make(100, true);
    m_closeTimer = make(10, true);
}

void CMainWindow::RegisterMetaTypes()
{
    // The names queued signals of the program carry. An alias names the meta
    // type of the type it stands for; registering a name again changes nothing.
    qRegisterMetaType<QStringList>("QStringList&");
    qRegisterMetaType<CCallFrame>("CCallFrame");
    qRegisterMetaType<CAddrRange>("CAddrRange");
    qRegisterMetaType<CAddrRange>("CAddrRange&");
    qRegisterMetaType<CCallFrame>("CCallFrame&");
    qRegisterMetaType<CMemBlock>("CMemBlock");
    qRegisterMetaType<CSymbol>("CSymbol");
    qRegisterMetaType<CSrcLoc>("QSrcLoc");
    RegisterWatchpointMetaTypes();   // "CWatchpoint" and "QWatchpoints"
    qRegisterMetaType<U64>("ELF_SYM_HANDLE");
    qRegisterMetaType<U64>("ELF_SYM_HANDLE&");
    qRegisterMetaType<ELF_SYM_LOC>("ELF_SYM_LOC");
    qRegisterMetaType<ELF_SYM_LOC>("ELF_SYM_LOC&");
    qRegisterMetaType<ELF_SYM_LOCS>("ELF_SYM_LOCS");
    qRegisterMetaType<ELF_SYM_LOCS>("ELF_SYM_LOCS&");
    qRegisterMetaType<QList<U32>>("QList<U32>");
    qRegisterMetaType<QList<U32>>("QList<U32>&");
    qRegisterMetaType<QList<I64>>("QList<I64>");
    qRegisterMetaType<QList<I64>>("QList<I64>&");
    qRegisterMetaType<QAddrList>("QAddrList");
    qRegisterMetaType<QList<QString>>("QList<QString>");
    qRegisterMetaType<QMemBlocks>("QMemBlocks");
    qRegisterMetaType<QMemBlocks>("QList<CMemBlock>");
    qRegisterMetaType<QAddrRanges>("QList<CAddrRange>");
    qRegisterMetaType<QAddrRanges>("QAddrRanges");
    qRegisterMetaType<DEVICE_JOB>("DEVICE_JOB");
    qRegisterMetaType<DEVICE_JOB>("DEVICE_JOB&");
    qRegisterMetaType<U32>("U32");
    qRegisterMetaType<I32>("I32");
    qRegisterMetaType<I64>("I64");
    qRegisterMetaType<U64>("U64");
    qRegisterMetaType<U8>("U8");
    qRegisterMetaType<EDIT_EVENT>("EDIT_EVENT");
    qRegisterMetaType<EDIT_EVENT>("EDIT_EVENT&");
    qRegisterMetaType<int>("PLUGIN_TYPES");
}

// --- Start-up ---------------------------------------------------------------------

void CMainWindow::UpdateSeparatorStyle()
{
    // A style that paints no dock frame leaves the docks without a visible
    // border: the separators between them get a colour of their own.
    CWindow *console = m_toolWindows[TOOL_WINDOW_CONSOLE];
    if (!console || !console->GetDock() || CDockWindow::StyleDrawsFrame(console->GetDock()))
        return;
    CMainStyle::Install()->SetSeparatorColor(palette().color(QPalette::Dark).lighter(115));
    // The docks' layout takes the separators' new width.
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &change);
}

void CMainWindow::LogProbeLibraryPath()
{
    if (!m_toolWindows[TOOL_WINDOW_CONSOLE])
        return;
    // The probe library is the file that holds its exports.
    const QString path = QString::fromStdString(Platform::GetModulePathOf(reinterpret_cast<const void *>(&VEXLOARM_GetDLLVersion)));
    const QString text = QStringLiteral("Vexlo software found at: ") + QFileInfo(path).absolutePath();
    CConsoleModel::AddMessage(text, CONSOLE_COLOR_ARGB, Qt::transparent, false);   // the text colour
    (void)LogDebug(text);
}

void CMainWindow::SetFont(int FontID, QFont &Font)
{
    if (FontID != FONT_APP)
        return;
    menuBar()->setFont(Font);
    menuBar()->adjustSize();
    m_statusBar->SetFont(Font);
    m_statusBar->adjustSize();
    // Widgets' own style sheets pick a new font up only when they are set
    // again, which styles them anew; with the font they were styled with (the
    // first hand-out of the fonts at start-up) there is nothing to pick up.
    if (Font == m_styleSheetFont)
        return;
    m_styleSheetFont = Font;
    for (QWidget *widget : findChildren<QWidget *>())
        if (!widget->styleSheet().isEmpty())
            widget->setStyleSheet(widget->styleSheet());
}

int CMainWindow::AskClearConfirmation(QAction *pAction)
{
    return ::AskClearConfirmation(pAction);
}

// --- Device status ------------------------------------------------------------------

void CMainWindow::OnDeviceSetStatusMsg(const char *sMsg)
{
    m_statusBar->SetStatusMessage(QString::fromUtf8(sMsg));
}

void CMainWindow::OnDeviceSetProgressMsg(const char *sMsg)
{
    m_statusBar->SetProgressMessage(QString::fromUtf8(sMsg));
}

void CMainWindow::OnDeviceStartProgress(int Min, int Max)
{
    m_statusBar->StartProgress(Min, Max);
}

void CMainWindow::OnDeviceSetProgressValue(int Value)
{
    m_statusBar->SetProgressValue(Value);
}

void CMainWindow::OnDeviceEndProgress()
{
    m_statusBar->EndProgress();
}

void CMainWindow::OnDeviceLogMsg(const char *sMsg, MSG_INFO_FLAGS Flags)
{
    if (IsLogOutputActive(Flags))
        LogMsg(sMsg, Flags);
}
