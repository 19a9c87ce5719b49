// CMainWindow: the Window menu, rebuilt each time it opens from the open windows and documents.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/WindowList.h"

#include "ui/framework/WindowRoles.h"

#include "foundation/FileHelpers.h"
#include "script/GuiAction.h"

#include <QMenu>

namespace {
// The text of a menu entry without its access-key marks.
QString WithoutMnemonics(QString text)
{
    return text.remove(QLatin1Char('&'));
}
} // namespace

void CMainWindow::UpdateWindowMenu()
{
    QMenu *menu = form.menuWindow;
    if (!menu)
        return;
    UpdateActions();
    // Deletes the entries made last time, which the menu owns.
    menu->clear();
    AddLayoutGroupToWindowMenu(menu);
    AddWindowGroupToWindowMenu(menu);
    menu->addSeparator();
    AddDocLayoutGroupToWindowMenu(menu);
    AddDocGroupToWindowMenu(menu);
}

void CMainWindow::AddLayoutGroupToWindowMenu(QMenu *pMenu)
{
    pMenu->addAction(form.actionWindowClose);
    pMenu->addAction(form.actionWindowCloseAll);
    pMenu->addAction(form.actionWindowUndock);
}

void CMainWindow::AddWindowGroupToWindowMenu(QMenu *pMenu)
{
    QMap<QString, CWindow *> windows;
    GetOpenWindows(windows);
    for (auto it = windows.cbegin(); it != windows.cend(); ++it)
        if (QAction *action = CreateWindowMenuAction(it.value(), GetViewMenuMnemonic(it.value())))
            pMenu->addAction(action);
}

void CMainWindow::AddDocLayoutGroupToWindowMenu(QMenu *pMenu)
{
    pMenu->addAction(form.actionFileClose);
    pMenu->addAction(form.actionFileCloseAll);
    pMenu->addAction(form.actionFileCloseAllUnedited);
}

void CMainWindow::AddDocGroupToWindowMenu(QMenu *pMenu)
{
    const auto *documents = dynamic_cast<IDocumentWindow *>(m_toolWindows[TOOL_WINDOW_SOURCE]);
    if (!documents)
        return;
    const QString active = documents->GetActiveDocumentPath();
    int counter = 1;
    for (const QString &path : documents->GetDocumentPaths()) {
        if (documents->GetDocumentTab(path) < 0)
            continue;
        QString text = QStringLiteral("&%1 %2").arg(counter++).arg(GetFileName(path));
        if (documents->IsDocumentModified(path))
            text += QLatin1Char('*');
        // Owned by the menu: the next rebuild deletes it.
        auto *action = new QAction(text, pMenu);
        if (path == active) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        pMenu->addAction(action);
    }
}

void CMainWindow::GetOpenWindows(QMap<QString, CWindow *> &Windows)
{
    CWindow *source = m_toolWindows[TOOL_WINDOW_SOURCE];
    for (CWindow *window : GetWindowList())
        if (window && window != this && window != source && window->IsOpen())
            Windows.insert(window->GetDisplayName(), window);
}

char CMainWindow::GetViewMenuMnemonic(CWindow *pWindow)
{
    if (!pWindow || !form.menuView)
        return 0;
    const QString name = pWindow->GetDisplayName();
    for (QAction *entry : form.menuView->actions()) {
        const QString text = entry->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp < 0 || amp + 1 >= text.size())
            continue;
        if (!name.isEmpty() && WithoutMnemonics(text).contains(name))
            return text.at(amp + 1).toLatin1();
    }
    return 0;
}

QAction *CMainWindow::CreateWindowMenuAction(CWindow *pWindow, char Mnemonic)
{
    if (!pWindow)
        return nullptr;
    QString text = pWindow->GetDisplayName();
    if (Mnemonic) {
        const qsizetype at = text.indexOf(QLatin1Char(Mnemonic));
        if (at >= 0)
            text.insert(at, QLatin1Char('&'));
    }
    // Owned by the Window menu once added; the next rebuild deletes it.
    auto *action = new QAction(text, form.menuWindow ? static_cast<QObject *>(form.menuWindow) : this);
    // Every window listed is open: only the one with the focus carries a tick,
    // as the active document does below. An empty tick box beside the others
    // would read as closed.
    if (pWindow->HasFocus()) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return action;
}

void CMainWindow::OnWindowMenuActionTriggered(QAction *pAction)
{
    if (!pAction)
        return;
    const QString text = WithoutMnemonics(pAction->text());
    if (CWindow *window = m_windowList->GetWindowByName(text, false, true)) {
        (void)GuiAction::Perform(ACTION_WINDOW_SHOW, window->GetName());
        return;
    }
    auto *documents = dynamic_cast<IDocumentWindow *>(m_toolWindows[TOOL_WINDOW_SOURCE]);
    if (!documents)
        return;
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    QString name = blank < 0 ? text : text.mid(blank + 1);
    name = name.trimmed().remove(QLatin1Char('*'));
    const int tab = documents->GetDocumentTab(name);
    if (tab >= 0) {
        documents->SetCurrentDocumentTab(tab);
        FocusSourceEditor();
    }
}
