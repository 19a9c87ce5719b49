// CMainWindow: the tool windows in their docks, the window list and the show-action map.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/MemoryCommands.h"

#include "ui/code/FindResultsWindow.h"
#include "ui/data/browsers/CallStackKeeper.h"
#include "ui/data/symbols/LocalScopeKeeper.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/trace/DataGraphWindow.h"
#include "ui/trace/TimelineWindow.h"

#include "ui/mainwindow/ToolWindows.h"
#include "ui/mainwindow/WindowList.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ToolBar.h"

#include "foundation/SysVar.h"

#include <QPointer>
#include <QSet>

namespace {

// Tool windows hidden at a first start that gather nothing while hidden:
// each is built when first needed (its dock shown by a layout, the View menu
// or a tab, its name in a command or script, a command that acts on it), so
// that the start-up does not build what most sessions never open. The
// others keep what the session gathers while hidden (breakpoints, watched
// expressions, console lines, terminal output, the probe's trace and the
// execution counts) or show at a first start: built at once, or those of
// IsBuiltAfterFirstPaint by the start-up slot. The global data window reads
// its rows from the program and its values from the target as it shows,
// the source files window its files from the program and their places
// from the file finder: built late, each lists
// what it would have listed. The find results window holds nothing before a
// Find All, which asks its class for it (the maker set below builds it
// then). The data graph samples only the expressions it is given, each
// through its name (Window.Add, Trace.Add, a project's script) or in its
// own window, all of which build it; of the device events it heard before,
// the reset location is kept by the main window and handed to it, and a
// start put off while it had no expressions does nothing. What the call
// stack window does to the program's call stack, the keeper made in its
// place does (the window only shows the stack): a window built later shows
// the stack of the last halt and unwinds it on as it opens. The scope of
// expressions the local data window sets at each halt, its keeper sets
// until the window is built; built, it reads the locals of the frame
// selected then.
bool IsBuiltWhenNeeded(int Id)
{
    switch (Id) {
    case TOOL_WINDOW_CALL_STACK: case TOOL_WINDOW_LOCAL_DATA:
    case TOOL_WINDOW_MEMORY2: case TOOL_WINDOW_MEMORY3: case TOOL_WINDOW_MEMORY4:
    case TOOL_WINDOW_CALL_GRAPH: case TOOL_WINDOW_TIMELINE:
    case TOOL_WINDOW_MEMORY_USAGE: case TOOL_WINDOW_VEXLO_CONTROL_PANEL:
    case TOOL_WINDOW_GLOBAL_DATA: case TOOL_WINDOW_SOURCE_FILES: case TOOL_WINDOW_FIND_RESULTS:
    case TOOL_WINDOW_DATA_GRAPH:
        return true;
    default:
        return false;
    }
}

// Tool windows that keep what the session gathers while hidden (data
// breakpoints, watched expressions, terminal output, the probe's trace, the
// execution counts) but show nothing at a first start. A layout that shows
// one has it built before the first paint; the others are built as the
// start-up slot begins, before a project, a program or the target can give
// them anything, or earlier when their dock, name or number is asked for. A
// first start paints without them. The breakpoints window is built at once:
// the code windows take its commands' actions (F9 and the others) as they
// are made.
bool IsBuiltAfterFirstPaint(int Id)
{
    switch (Id) {
    case TOOL_WINDOW_WATCHPOINTS: case TOOL_WINDOW_DISASSEMBLY:
    case TOOL_WINDOW_WATCHED_DATA: case TOOL_WINDOW_CODE_PROFILE: case TOOL_WINDOW_INSTR_TRACE:
    case TOOL_WINDOW_TERMINAL:
        return true;
    default:
        return false;
    }
}

bool IsBuiltLate(int Id)
{
    return IsBuiltWhenNeeded(Id) || IsBuiltAfterFirstPaint(Id);
}

bool IsMemoryWindow(int Id)
{
    return Id == TOOL_WINDOW_MEMORY1 || Id == TOOL_WINDOW_MEMORY2 || Id == TOOL_WINDOW_MEMORY3
           || Id == TOOL_WINDOW_MEMORY4;
}

} // namespace

void CMainWindow::CreateWindows()
{
    // The find dialog's Find All reaches the results window through its
    // class: the docked one, built then if need be.
    CFindResultsWindow::SetMaker([main = QPointer<CMainWindow>(this)] {
        return main ? qobject_cast<CFindResultsWindow *>(main->GetToolWindow(TOOL_WINDOW_FIND_RESULTS)) : nullptr;
    });
    m_windowList->SetWindowBuilder([this](CDockWindow *pDock) -> CWindow * {
        for (const TOOL_WINDOW_INFO &info : kToolWindows)
            if (info.Dock >= 0 && form.*kFormDocks[info.Dock].Member == pDock)
                return GetToolWindow(info.Id);
        return nullptr;
    });
    for (const TOOL_WINDOW_INFO &info : kToolWindows) {
        // Where the window would be made: the keeper hears the device and
        // the stack before the windows made after it, as the window did.
        if (info.Id == TOOL_WINDOW_CALL_STACK)
            new CCallStackKeeper(this);
        else if (info.Id == TOOL_WINDOW_LOCAL_DATA)
            new CLocalScopeKeeper(this);
        CDockWindow *dock = info.Dock >= 0 ? form.*kFormDocks[info.Dock].Member : nullptr;
        if (info.ShowAction >= 0)
            m_showActionIds.insert(form.*kFormActions[info.ShowAction].Member, info.Id);
        if (dock && IsBuiltLate(info.Id)) {
            // The form's empty dock stands in: the layouts place it, and
            // shown (a layout, a tab, the View menu) it gets its window.
            m_windowList->AddPendingDock(dock, QString::fromLatin1(info.Name), tr(info.Title), IsMemoryWindow(info.Id));
            connect(dock, &QDockWidget::visibilityChanged, this, [this, id = info.Id](bool visible) {
                if (visible)
                    (void)GetToolWindow(id);
            });
            continue;
        }
        // The dock takes the application font before it holds the window,
        // which inherits it as it is made: given to the dock afterwards
        // (HandFontsTo), the font would walk every widget of the window.
        if (dock)
            dock->setFont(GetFont(FONT_APP));
        CWindow *window = CreateToolWindow(info.Id, dock ? static_cast<QWidget *>(dock) : this);
        m_toolWindows[info.Id] = window;
        if (!window)
            continue;
        if (!dock) {
            // The source window, the central widget in place of the form's
            // placeholder, which goes with it.
            setCentralWidget(window);
            form.centralwidget = nullptr;
            form.gridLayout = nullptr;
            m_windowList->AddWindow(window);
            continue;
        }
        PlaceInDock(info, window, false);
    }
    SetActiveCodeWindow(m_toolWindows[TOOL_WINDOW_SOURCE]);
    m_windowList->AddWindow(this);
    m_memoryCommands = new CMemoryCommands(this);

    m_toolbarList = findChildren<CToolBar *>();
    m_dockList = findChildren<CDockWindow *>();
    // The docks' titles are measured in bold once the window has painted
    // (OnWindowShown): none is highlighted then, nor narrower than its title.
    for (CDockWindow *dock : m_dockList)
        dock->HoldTitleMinSize(true);

    // Every window, the main window last, starts with the current fonts and preferences.
    for (CWindow *window : GetWindowList())
        PrepareWindow(window);
}

void CMainWindow::PlaceInDock(const TOOL_WINDOW_INFO &Info, CWindow *pWindow, bool Keep)
{
    CDockWindow *dock = form.*kFormDocks[Info.Dock].Member;
    // The form's empty contents widget gives way to the window.
    QWidget *contents = dock->widget();
    m_windowList->AddDockedWindow(dock, pWindow, QString::fromLatin1(Info.Name), tr(Info.Title), Keep);
    if (contents && contents != pWindow) {
        form.*kFormDocks[Info.Dock].Contents = nullptr;
        if (Keep) {
            // Built while its dock is being shown: the dock's layout pass
            // under way may still reach the old contents.
            contents->hide();
            contents->deleteLater();
        } else {
            delete contents;
        }
    }
    if (Info.ShowAction >= 0)
        m_showActionMap.insert(form.*kFormActions[Info.ShowAction].Member, pWindow);
}

void CMainWindow::PrepareWindow(CWindow *pWindow)
{
    HandFontsTo(pWindow, true);
    // The window shows the preferences once, after the last.
    pWindow->BeginSettings();
    for (int id = SYSVAR_FIRST_PREF; id < SYSVAR_COUNT; ++id) {
        const int *value = SysVars[id].Value;
        pWindow->SetPreference(id, value ? *value : 0);
    }
    pWindow->EndSettings();
}

CWindow *CMainWindow::GetToolWindow(int Id)
{
    if (Id < 0 || Id >= TOOL_WINDOW_COUNT)
        return nullptr;
    // Nothing is built for a main window on its way out.
    if (m_toolWindows[Id] || !IsBuiltLate(Id) || m_closing || m_shutDown)
        return m_toolWindows[Id];
    const TOOL_WINDOW_INFO &info = kToolWindows[Id];
    CDockWindow *dock = info.Dock >= 0 ? form.*kFormDocks[info.Dock].Member : nullptr;
    if (!dock)
        return nullptr;
    CWindow *window = CreateToolWindow(Id, dock);
    m_toolWindows[Id] = window;
    if (!window)
        return nullptr;
    PlaceInDock(info, window, true);
    if (!dock->isHidden())
        window->show();
    PrepareWindow(window);
    // What the window would have taken in at the start-up and since: the
    // filter bar of the layout applied to its dock, the saved table header,
    // the program open now.
    if (dock->GetStoredState(CDockWindow::STATE_OPEN_WINDOW) != 0)
        window->SetFlag(WINDOW_FLAG_FILTER_BAR, dock->GetStoredState(CDockWindow::STATE_FILTER_BAR_SHOWN) != 0);
    LoadTableHeaderState(window);
    if (auto *memory = qobject_cast<CMemoryWindow *>(window); memory && m_memoryCommands)
        m_memoryCommands->AddMemoryWindow(memory);
    LinkLateWindow(Id, window);
    if (!m_lastOpenedProgramPath.isEmpty())
        window->OnDataFileOpened(m_lastOpenedProgramPath);
    if (auto *timeline = qobject_cast<CTimelineWindow *>(window); timeline && !m_lastOpenedProgramPath.isEmpty())
        timeline->Init();
    if (auto *graph = qobject_cast<CDataGraphWindow *>(window))
        graph->SetResetPc(m_resetPc);
    // Built as its dock shows: it catches up with the target as a window shown again does.
    if (window->IsVisible())
        emit window->VisibilityChanged(true);
    return window;
}

CWindow *CMainWindow::FindToolWindow(int Id) const
{
    return Id >= 0 && Id < TOOL_WINDOW_COUNT ? m_toolWindows[Id] : nullptr;
}

CWindow *CMainWindow::GetWindowOfShowAction(QAction *pAction)
{
    if (CWindow *window = m_showActionMap.value(pAction))
        return window;
    return GetToolWindow(m_showActionIds.value(pAction, -1));
}

int CMainWindow::GetShowActionCount() const
{
    QSet<QAction *> actions(m_showActionIds.keyBegin(), m_showActionIds.keyEnd());
    for (auto it = m_showActionMap.keyBegin(); it != m_showActionMap.keyEnd(); ++it)
        actions.insert(*it);
    return int(actions.size());
}

void CMainWindow::BuildKeptToolWindows()
{
    for (const TOOL_WINDOW_INFO &info : kToolWindows)
        if (IsBuiltAfterFirstPaint(info.Id))
            (void)GetToolWindow(info.Id);
}

void CMainWindow::BuildShownToolWindows()
{
    for (CDockWindow *dock : m_windowList->GetPendingDocks())
        if (!dock->isHidden())
            (void)m_windowList->BuildPending(dock);
}

void CMainWindow::HandFontsTo(CWindow *pWindow, bool SizeDock)
{
    // Kinds derive from each other: the window refreshes once, after the last.
    pWindow->BeginSettings();
    for (int kind = 0; kind < FONT_COUNT; ++kind) {
        QFont font = GetFont(kind);
        CDockWindow *dock = pWindow->GetDock();
        // The dock's title shows in the application font. A dock that has it
        // already (CreateWindows gave it before the window) keeps it: set
        // again, it walks every widget of the window.
        if (kind == FONT_APP && dock) {
            if (!dock->testAttribute(Qt::WA_SetFont) || dock->font() != font)
                dock->setFont(font);
            if (SizeDock)
                dock->UpdateTitleMinSize();
        }
        pWindow->SetFont(kind, font);
    }
    pWindow->EndSettings();
}

QList<CWindow *> CMainWindow::GetWindowList() const
{
    return m_windowList ? m_windowList->GetWindows() : QList<CWindow *>();
}

void CMainWindow::SetActiveCodeWindow(CWindow *pWindow)
{
    CWindow *source = m_toolWindows[TOOL_WINDOW_SOURCE];
    CWindow *disassembly = m_toolWindows[TOOL_WINDOW_DISASSEMBLY];
    if (!pWindow || !source)
        return;
    // A disassembly window not built yet starts inactive when it comes.
    if (pWindow == source) {
        source->SetActive(true);
        if (disassembly)
            disassembly->SetActive(false);
    } else if (pWindow == disassembly) {
        source->SetActive(false);
        disassembly->SetActive(true);
        // Chosen, not brought forward by a stop: the disassembly is the user's view.
        if (!m_showingDisassembly)
            m_disassemblyShownForPC = false;
    }
}
