// CMainWindow: the tool windows in their docks, the window list and the show-action map.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/MemoryCommands.h"

#include "ui/mainwindow/ToolWindows.h"
#include "ui/mainwindow/WindowList.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ToolBar.h"

#include "foundation/SysVar.h"

void CMainWindow::CreateWindows()
{
    for (const TOOL_WINDOW_INFO &info : kToolWindows) {
        CDockWindow *dock = info.Dock >= 0 ? form.*kFormDocks[info.Dock].Member : nullptr;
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
        // The form's empty contents widget gives way to the window.
        QWidget *contents = dock->widget();
        m_windowList->AddDockedWindow(dock, window, QString::fromLatin1(info.Name), tr(info.Title));
        if (contents && contents != window) {
            form.*kFormDocks[info.Dock].Contents = nullptr;
            delete contents;
        }
        if (info.ShowAction >= 0)
            m_showActionMap.insert(form.*kFormActions[info.ShowAction].Member, window);
    }
    SetActiveCodeWindow(m_toolWindows[TOOL_WINDOW_SOURCE]);
    m_windowList->AddWindow(this);
    m_memoryCommands = new CMemoryCommands(this);

    m_toolbarList = findChildren<CToolBar *>();
    m_dockList = findChildren<CDockWindow *>();

    // Every window, the main window last, starts with the current fonts and preferences.
    const QList<CWindow *> windows = GetWindowList();
    for (CWindow *window : windows)
        HandFontsTo(window, true);
    for (CWindow *window : windows) {
        for (int id = SYSVAR_FIRST_PREF; id < SYSVAR_COUNT; ++id) {
            const int *value = SysVars[id].Value;
            window->SetPreference(id, value ? *value : 0);
        }
    }
}

void CMainWindow::HandFontsTo(CWindow *pWindow, bool SizeDock)
{
    for (int kind = 0; kind < FONT_COUNT; ++kind) {
        QFont font = GetFont(kind);
        CDockWindow *dock = pWindow->GetDock();
        // The dock's title shows in the application font.
        if (kind == FONT_APP && dock) {
            dock->setFont(font);
            if (SizeDock)
                dock->setMinimumSize(CDockWindow::GetTitleMinSize(dock));
        }
        pWindow->SetFont(kind, font);
    }
}

QList<CWindow *> CMainWindow::GetWindowList() const
{
    return m_windowList ? m_windowList->GetWindows() : QList<CWindow *>();
}

CWindow *CMainWindow::GetToolWindow(int Id) const
{
    return Id >= 0 && Id < TOOL_WINDOW_COUNT ? m_toolWindows[Id] : nullptr;
}

void CMainWindow::SetActiveCodeWindow(CWindow *pWindow)
{
    CWindow *source = m_toolWindows[TOOL_WINDOW_SOURCE];
    CWindow *disassembly = m_toolWindows[TOOL_WINDOW_DISASSEMBLY];
    if (!pWindow || !source || !disassembly)
        return;
    if (pWindow == source) {
        source->SetActive(true);
        disassembly->SetActive(false);
    } else if (pWindow == disassembly) {
        source->SetActive(false);
        disassembly->SetActive(true);
        // Chosen, not brought forward by a stop: the disassembly is the user's view.
        if (!m_showingDisassembly)
            m_disassemblyShownForPC = false;
    }
}
