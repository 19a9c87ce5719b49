// The project's questions to the user, asked with the program's dialogs.
#include "app/ProjectDialogs.h"

#include "ui/data/registers/RegisterWindow.h"
#include "ui/dialogs/FileSelectionDialog.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/Pixmaps.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>

QString CProjectDialogs::AskSaveProjectPath(const QString &startPath)
{
    // A file dialog nobody answers would stop the script for good: the save
    // is refused, as after Cancel.
    if (NoUserToAsk()) {
        LogUnattendedQuestion(QStringLiteral("Save Project as..."), QStringLiteral("no file name given"),
                              QStringLiteral("Cancel"));
        return QString();
    }
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QStringLiteral("Save Project as..."), startPath,
                                        QStringLiteral("Project Files (*.vdebug)"));
}

void CProjectDialogs::ShowProjectSaveError(const QString &reason)
{
    (void)ShowProjectSaveErrorBox(reason);   // the only answer is Ok
}

bool CProjectDialogs::PromptForFile(const QString &title, const QString &message, const QString &icon, QString *path)
{
    if (NoUserToAsk()) {
        LogUnattendedQuestion(title, message, QStringLiteral("Cancel"));
        return false;
    }
    // Offers the path accepted last time and keeps the one accepted now.
    CFileSelectionDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    dialog.label->setText(message);
    if (!icon.isEmpty())
        dialog.setWindowIcon(GetIcon(icon));
    if (dialog.exec() != QDialog::Accepted || dialog.GetFilePath().isEmpty())
        return false;
    *path = dialog.GetFilePath();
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
