// The project's questions to the user, asked with the program's dialogs.
#include "app/ProjectDialogs.h"

#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/dialogs/MessageBoxes.h"

#include <QApplication>
#include <QFileDialog>

QString CProjectDialogs::AskSaveProjectPath(const QString &startPath)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QStringLiteral("Save Project as..."), startPath,
                                        QStringLiteral("Project Files (*.vdebug)"));
}

void CProjectDialogs::ShowProjectSaveError(const QString &reason)
{
    (void)ShowProjectSaveErrorBox(reason);   // the only answer is Ok
}

bool CProjectDialogs::PromptForFile(const QString &title, const QString &message, const QString &, QString *path)
{
    // The file dialog has no room for the message: the console shows it.
    LogInfo(message);
    const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(),
                                                        QStringLiteral("*.") + GetLibraryExtension());
    if (chosen.isEmpty())
        return false;
    *path = chosen;
    return true;
}

void CProjectDialogs::ReinitRegisterWindow()
{
    // A window made later loads the project's files when it is first shown.
    if (CRegisterWindow *window = CRegisterWindow::GetInstance())
        window->Init();
}

bool CProjectDialogs::HasCpuSvdFile()
{
    CRegisterWindow *window = CRegisterWindow::GetInstance();
    return !window || window->HasCpuSvdFile();
}

QString CProjectDialogs::GetDefaultCpuSvdFile()
{
    CRegisterWindow *window = CRegisterWindow::GetInstance();
    return window ? window->GetDefaultCpuSvdFile() : QString();
}
