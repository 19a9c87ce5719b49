// CMainWindow: the project user file, the per-project layout of docks, toolbars, table headers and window lines.
#include "ui/mainwindow/MainWindow.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/ToolBar.h"

#include "foundation/FileHelpers.h"
#include "foundation/Log.h"

#include <QFileInfo>

namespace {

// A user file holds a few hundred short lines; anything far larger is not
// one, and is not read into memory.
constexpr qint64 kMaxUserFileBytes = 4 * 1024 * 1024;

// The nearest model-view window around the header; null when none.
CModelViewWindow *OwnerOf(QWidget *header)
{
    for (QWidget *widget = header ? header->parentWidget() : nullptr; widget; widget = widget->parentWidget())
        if (auto *window = qobject_cast<CModelViewWindow *>(widget))
            return window;
    return nullptr;
}

} // namespace

bool CMainWindow::SaveProjectUserFile(const QString &Path)
{
    const QString text = GetDockLayoutText() + GetWindowConfigText() + GetToolbarLayoutText() + GetTableHeaderLayoutText();
    if (Path.isEmpty())
        return false;
    if (!WriteTextFile(Path, text, true)) {
        // The layout of this session is lost, the previous file stays.
        LogWarning(tr("Could not write the project user file %1").arg(Path));
        return false;
    }
    return true;
}

void CMainWindow::LoadProjectUserFile(const QString &Path)
{
    if (QFileInfo(Path).size() > kMaxUserFileBytes) {
        LogWarning(tr("Project user file %1 is too large to be a layout; it is ignored").arg(Path));
        return;
    }
    const QString text = ReadTextFile(Path);
    if (text.isEmpty())
        return;
    for (CWindow *window : GetWindowList())
        window->ClearStateBackup();
    if (ApplyDockLayoutText(text)) {
        ApplyDockLayout();
        ApplyFloatingDocks();
        // Before the table headers and window lines below reach the windows.
        BuildShownToolWindows();
        OnTabBarUpdateTimerTimeout();
    }
    if (ApplyToolbarLayoutText(text)) {
        RemoveToolbars();
        ApplyToolbarRows();
        ApplyFloatingToolbars();
    }
    ApplyTableHeaderLayoutText(text);
    ApplyTableHeaderStates();
    for (CWindow *window : GetWindowList())
        window->SetUserConfigStr(text);
}

QString CMainWindow::GetDockLayoutText()
{
    QString text;
    for (CDockWindow *dock : m_dockList) {
        if (dock->isHidden())
            continue;
        QString line;
        dock->GetStateText(line);
        text += line + QLatin1Char('\n');
    }
    return text;
}

QString CMainWindow::GetWindowConfigText()
{
    QString text;
    for (CWindow *window : GetWindowList()) {
        const QString line = window->GetUserConfigStr();
        if (!line.isEmpty())
            text += line + QLatin1Char('\n');
    }
    return text;
}

QString CMainWindow::GetToolbarLayoutText()
{
    QString text;
    for (CToolBar *bar : m_toolbarList) {
        if (bar->isHidden())
            continue;
        QString line;
        bar->GetStateText(line);
        text += line + QLatin1Char('\n');
    }
    return text;
}

QString CMainWindow::GetTableHeaderLayoutText()
{
    QString text;
    for (CTableHeader *header : findChildren<CTableHeader *>()) {
        // A closed table keeps the layout it had when it was last written.
        CModelViewWindow *owner = OwnerOf(header);
        if (owner && !owner->IsOpen())
            continue;
        text += header->SaveState() + QLatin1Char('\n');
    }
    return text;
}

void CMainWindow::ApplyTableHeaderLayoutText(const QString &Text)
{
    const QStringList lines = Text.split(QLatin1Char('\n'));
    // Unlike dock and toolbar lines, the first line that names a header wins.
    for (CTableHeader *header : findChildren<CTableHeader *>())
        for (const QString &line : lines)
            if (!line.isEmpty() && header->RestoreState(line))
                break;
}

void CMainWindow::ApplyTableHeaderStates()
{
    for (CWindow *window : GetWindowList()) {
        auto *table = qobject_cast<CModelViewWindow *>(window);
        auto *header = table ? qobject_cast<CTableHeader *>(table->GetHeader()) : nullptr;
        if (!header || !table->GetView() || !header->IsStateValid())
            continue;
        (void)header->ApplyState();
        table->ResizeColumn(table->GetLastVisibleColumn(), true);
    }
}
