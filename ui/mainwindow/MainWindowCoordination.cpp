// CMainWindow: where the PC shows after a halt, the active memory window, and broadcasts to every window.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/ConsoleWindow.h"
#include "ui/mainwindow/WindowList.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/WindowRoles.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/SemiHost.h"
#include "script/GuiAction.h"
#include "ui/framework/Engine.h"

#include <QApplication>

namespace {
// Decides which window gets the focus after a halt, keeps one memory window active and passes
// requests on to the other windows. A halt goes to the terminal, stays in the console, or ends in
// the source or disassembly window. m_disassemblyShownForPC records that a halt, not the user,
// moved the focus to the disassembly; the next halt and the step commands both rely on it. Entries
// of m_toolWindows can be null and are tested before use.
const int kMemoryWindows[] = {TOOL_WINDOW_MEMORY1, TOOL_WINDOW_MEMORY2, TOOL_WINDOW_MEMORY3, TOOL_WINDOW_MEMORY4};
// The order matters: FindSymbol searches in this order and takes the first match.
const int kSymbolsWindows[] = {TOOL_WINDOW_LOCAL_DATA, TOOL_WINDOW_GLOBAL_DATA, TOOL_WINDOW_WATCHED_DATA};
} // namespace

QList<CWindow *> CMainWindow::GetSymbolsWindows() const
{
    QList<CWindow *> windows;
    for (int id : kSymbolsWindows)
        if (m_toolWindows[id])
            windows << m_toolWindows[id];
    return windows;
}

CSymbol *CMainWindow::FindSymbol(U64 SymID)
{
    // The window that sent the id answers first: another variable window may
    // show a different symbol under the same id.
    QList<CWindow *> windows = GetSymbolsWindows();
    // Moves the sender to the front without listing it twice: with the third window as sender, the
    // order 1, 2, 3 becomes 3, 1, 2. Any other sender leaves the order unchanged.
    if (auto *from = qobject_cast<CWindow *>(sender()); from && windows.removeOne(from))
        windows.prepend(from);
    for (CWindow *window : windows) {
        auto *symbols = dynamic_cast<ISymbolsWindow *>(window);
        if (!symbols || !window->IsOpen())
            continue;
        if (CSymbol *symbol = symbols->GetSymbol(SymID))
            return symbol;
    }
    return nullptr;
}

void CMainWindow::FocusSourceEditor()
{
    CWindow *source = m_toolWindows[TOOL_WINDOW_SOURCE];
    if (!source)
        return;
    auto *documents = dynamic_cast<IDocumentWindow *>(source);
    QWidget *editor = documents ? documents->GetEditorWidget() : nullptr;
    (editor ? editor : static_cast<QWidget *>(source))->setFocus();
}

void CMainWindow::ShowHaltLocation(U32 PC)
{
    // The program is waiting for typed input, so the terminal gets the focus and no code window is
    // chosen. The window is shown first, then focused.
    if (IsTargetWaitingForInput()) {
        form.actionWindowShowTerminal->trigger();
        if (CWindow *terminal = m_toolWindows[TOOL_WINDOW_TERMINAL])
            (terminal->focusProxy() ? terminal->focusProxy() : terminal)->setFocus();
        return;
    }
    CWindow *console = m_toolWindows[TOOL_WINDOW_CONSOLE];
    // A user working in the console keeps the focus, and the disassembly flag stays as it is.
    if (console && console->HasFocus())
        return;
    CWindow *source = m_toolWindows[TOOL_WINDOW_SOURCE];
    CWindow *disassembly = m_toolWindows[TOOL_WINDOW_DISASSEMBLY];
    bool sourceShows = false;
    if (source) {
        const auto *code = dynamic_cast<ICodeWindow *>(source);
        const bool expanded = code && code->IsAddrShownExpanded(PC);
        const BP breakpoint = m_engine.Device().GetBPInfo(PC);
        bool statement = false;
        bool hasLine = false;
        ElfApi::RunLocked([&] {
            statement = ElfApi::IsStmtStartAddr(PC);
            hasLine = ElfApi::HasSrcLocAtAddr(PC);
        });
        // A stop at an instruction breakpoint inside a line the editor does
        // not show expanded belongs to the disassembly window.
        const bool atPlainStop = breakpoint.state != BP_STATE_ON;
        // Focus left in the disassembly by an earlier halt does not count as the user's choice.
        const bool userInDisassembly = disassembly && disassembly->HasFocus() && !m_disassemblyShownForPC;
        // With an enabled breakpoint at a PC inside a collapsed line, the first three tests are
        // all false and the disassembly is used. Without that breakpoint the same PC goes to the
        // source, if it has a line and the user is not in the disassembly.
        sourceShows = (expanded || statement || atPlainStop) && !userInDisassembly && hasLine;
    }
    if (sourceShows) {
        // A menu the user has open keeps the focus, and with it the
        // selection its entries act on; the line shows all the same.
        if (!QApplication::activePopupWidget())
            FocusSourceEditor();
        source->SetActive(true);
        // The step commands ask whether the disassembly is active, so this makes the next step go
        // by line.
        if (disassembly)
            disassembly->SetActive(false);
        m_disassemblyShownForPC = false;
        return;
    }
    ShowDisassemblyAt(PC);
}

void CMainWindow::ShowDisassemblyAt(U32 PC)
{
    CWindow *disassembly = m_toolWindows[TOOL_WINDOW_DISASSEMBLY];
    if (!disassembly)
        return;
    CDockWindow *dock = disassembly->GetDock();
    if (dock && dock->isHidden()) {
        dock->show();
        dock->raise();
        disassembly->Update(PC);
    }
    if (dock)
        dock->raise();
    // Must be tested before setFocus below, after which the window may have the focus in either
    // case.
    if (!disassembly->HasFocus())
        m_disassemblyShownForPC = true;
    // Set only while the focus moves, so code run by that change can tell it from a move by the
    // user.
    m_showingDisassembly = true;
    (disassembly->focusProxy() ? disassembly->focusProxy() : static_cast<QWidget *>(disassembly))->setFocus();
    m_showingDisassembly = false;
    disassembly->Repaint();
}

void CMainWindow::SetActiveMemoryWindow(QObject *pWindow)
{
    CWindow *target = nullptr;
    for (int id : kMemoryWindows)
        if (m_toolWindows[id] && m_toolWindows[id] == pWindow)
            target = m_toolWindows[id];
    // Ignores objects that are not memory windows, null included, and avoids registering the
    // active window with the console again.
    if (!target || target == m_activeMemoryWindow)
        return;
    auto *console = qobject_cast<CConsoleWindow *>(m_toolWindows[TOOL_WINDOW_CONSOLE]);
    for (int id : kMemoryWindows) {
        CWindow *other = m_toolWindows[id];
        if (!other || other == target)
            continue;
        // The others are switched off before the target is switched on, leaving one memory window
        // to receive console commands.
        other->SetActive(false);
        if (console)
            console->RemoveCommandListener(other);
    }
    target->SetActive(true);
    if (console)
        console->AddCommandListener(target);
    // The memory commands now act on this window's actions.
    GuiAction::Link(target);
    m_activeMemoryWindow = target;
}

// When no memory window is visible, the active one stays as it was.
void CMainWindow::ActivateFirstVisibleMemoryWindow()
{
    for (int id : kMemoryWindows) {
        if (m_toolWindows[id] && m_toolWindows[id]->IsVisible()) {
            SetActiveMemoryWindow(m_toolWindows[id]);
            return;
        }
    }
}

CWindow *CMainWindow::GetActiveMemoryWindow() const
{
    return m_activeMemoryWindow;
}

void CMainWindow::SetSrcLanguage(int Lang)
{
    // This window is skipped because the call would otherwise come back here without end.
    for (CWindow *window : GetWindowList())
        if (window != this)
            window->SetSrcLanguage(Lang);
}

I64 CMainWindow::PerformAction(int ActionID, QVariant v0, QVariant v1, QVariant v2, QVariant v3)
{
    for (CWindow *window : GetWindowList()) {
        if (window == this)
            continue;
        const I64 rc = window->PerformAction(ActionID, v0, v1, v2, v3);
        // -1 means the window did not handle the action. Any other result, 0 included, ends the
        // search, so later windows are not asked.
        if (rc != -1)
            return rc;
    }
    return -1;
}

void CMainWindow::InvalidateWindows()
{
    for (CWindow *window : GetWindowList()) {
        if (auto *table = qobject_cast<CModelViewWindow *>(window)) {
            table->Invalidate();
        } else if (auto *memory = dynamic_cast<IMemoryWindow *>(window)) {
            // The cache is dropped before the repaint, which could otherwise draw the old values.
            memory->DropValueCache();
            window->Repaint();
        }
    }
}

void CMainWindow::OnBacktraceModeChanged(bool)
{
    for (CWindow *window : GetWindowList())
        window->Repaint();
}

bool CMainWindow::IsTargetWaitingForInput() const
{
    return m_engine.Device().SemiHost().IsInputInProgress();
}
