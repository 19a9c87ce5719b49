// CMainWindow: the recent projects and recent programs, their update rule, filter and File submenus.
#include "ui/mainwindow/MainWindow.h"

#include "foundation/FileHelpers.h"
#include "script/GuiAction.h"

#include <QAction>
#include <QMenu>

namespace {

// Extensions a listed file must have; stored lists of older runs are filtered by them.
const QString kProjectPatterns = QStringLiteral("*.vdebug");
const QString kProgramPatterns = QStringLiteral("*.bin *.mot *.srec *.hex *.elf *.out *.axf");

// The new path goes to the front once; a renamed entry keeps its place in the
// count, so saving under a new name never pushes another entry out.
QStringList UpdatedRecentList(QStringList list, const QString &oldPath, const QString &newPath, int max)
{
    // Whole entries only: one path can be part of another ("/x/a.vdebug" of "/y/x/a.vdebug").
    if (!oldPath.isEmpty() && list.contains(oldPath)) {
        for (QString &entry : list)
            if (entry == oldPath)
                entry = newPath;
    } else if (!list.contains(newPath)) {
        while (list.size() >= max)
            list.removeLast();
    }
    list.removeAll(newPath);
    list.prepend(newPath);
    return list;
}

QStringList ExistingFilesOfKind(const QStringList &paths, const QString &patterns, int max)
{
    QStringList kept;
    for (const QString &path : paths)
        if (kept.size() < max && HasFileExtension(path, patterns) && IsExistingFile(path) && !kept.contains(path))
            kept << path;
    return kept;
}

} // namespace

void CMainWindow::UpdateRecentProjects(const QString &OldPath, const QString &NewPath)
{
    if (NewPath.isEmpty())
        return;
    SetRecentProjects(UpdatedRecentList(m_recentProjects, OldPath, NewPath, MAX_RECENT_PROJECTS));
}

void CMainWindow::UpdateRecentPrograms(const QString &OldPath, const QString &NewPath)
{
    if (NewPath.isEmpty())
        return;
    SetRecentPrograms(UpdatedRecentList(m_recentPrograms, OldPath, NewPath, MAX_RECENT_PROGRAMS));
}

void CMainWindow::SetRecentProjects(const QStringList &Paths)
{
    m_recentProjects = ExistingFilesOfKind(Paths, kProjectPatterns, MAX_RECENT_PROJECTS);
    RebuildRecentProjectsMenu();
}

void CMainWindow::SetRecentPrograms(const QStringList &Paths)
{
    m_recentPrograms = ExistingFilesOfKind(Paths, kProgramPatterns, MAX_RECENT_PROGRAMS);
    RebuildRecentProgramsMenu();
}

void CMainWindow::RebuildRecentProjectsMenu()
{
    FillRecentMenu(form.menuFileRecentProjects, m_recentProjects, &CMainWindow::OnActionFileOpenRecentProjectTriggered);
}

void CMainWindow::RebuildRecentProgramsMenu()
{
    FillRecentMenu(form.menuFileRecentPrograms, m_recentPrograms, &CMainWindow::OnActionFileOpenRecentProgramTriggered);
}

void CMainWindow::FillRecentMenu(QMenu *pMenu, const QStringList &Paths, FormHandler Handler)
{
    if (!pMenu)
        return;
    pMenu->clear();   // deletes the entries it owns
    for (const QString &path : Paths) {
        QAction *action = pMenu->addAction(path);
        action->setData(path);
        connect(action, &QAction::triggered, this, Handler);
    }
    pMenu->setEnabled(!Paths.isEmpty());
}
