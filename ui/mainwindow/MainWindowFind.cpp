// CMainWindow: the find commands, which fill and show the find dialog, and the user manual.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/ToolWindows.h"

#include "ui/code/FindReplaceDialog.h"
#include "ui/code/SourceWindow.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/DockWindow.h"

#include "debuginfo/ElfApi.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "script/GuiAction.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>

namespace {

// The user manual in the documentation folder: HTML built with the program
// (tools/gen_user_guide.py), which every system viewer opens.
const QString kUserManual = QStringLiteral("Tavix_UserGuide.html");

// File.Find and Edit.Find: LookIn is the scope to select, -1 keeps the
// dialog's own choice.
void ShowFindDialog(int ActionId, int LookIn)
{
    if (!GuiAction::CheckParamCount(ActionId, 0))
        return;
    QString text = GuiAction::GetArgAt(ActionId, 0);
    CSourceWindow *source = CSourceWindow::GetInstance();
    if (text.isEmpty() && source && source->HasFocus())
        text = source->GetSelectedTextOrWordUnderCursor();
    CFindReplaceDialog *dialog = CFindReplaceDialog::_GetSingleton();
    if (LookIn == -1)
        LookIn = dialog->GetLookIn();
    GuiAction::SetArgs(ActionId, text);
    dialog->activateWindow();
    dialog->SetOpenDocuments(source ? source->GetFilePaths() : QStringList());
    QStringList projectFiles = ElfApi::GetSrcFilePaths();
    projectFiles.removeDuplicates();
    dialog->SetProjectFiles(projectFiles);
    dialog->SetCurrentDocument(source ? source->GetActiveFile().FilePath : QString());
    dialog->SetLookIn(LookIn);
    dialog->show();
    dialog->SetFindWhatText(text);
    dialog->UpdateControls();
    dialog->GetFindWhatBox()->setFocus();
    dialog->GetFindWhatBox()->lineEdit()->selectAll();
}

} // namespace

void CMainWindow::OnActionFileFindTriggered()
{
    ShowFindDialog(ACTION_FILE_FIND, CFindReplaceDialog::LOOK_IN_PROJECT);
}

void CMainWindow::OnActionEditFindTriggered()
{
    ShowFindDialog(ACTION_EDIT_FIND, -1);
}

void CMainWindow::OnActionHelpManualTriggered()
{
    const int id = ACTION_HELP_MANUAL;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString path = CFileFinder::GetInstance()->ResolveFilePath(kUserManual);
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            return;
        // A desktop without a viewer for HTML (no xdg-open, no browser):
        // the user is told where the guide is, to open it by other means.
        const QString where = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        (void)LogWarning(QStringLiteral("No viewer could be started for the user guide %1").arg(where));
        GuiAction::SetError(id, QStringLiteral("no viewer could be started for ") + where);
        if (IsInteractive())
            (void)ShowUserGuideNotShownBox(where);
        return;
    }
    // The resolver gives nothing when it finds nothing: the message names
    // the file where it belongs, so the user knows what is missing.
    GuiAction::SetError(id, QStringLiteral("file not found: ")
                                + CFileFinder::ExpandMacros(QStringLiteral("$(DocDir)/")) + kUserManual);
}
