// CMainWindow: the source path commands (root paths, search paths, file aliases, path
// substitutes) and the symbol relocation command.
#include "ui/mainwindow/MainWindow.h"

#include "debuginfo/ElfApi.h"
#include "foundation/FileFinder.h"
#include "foundation/Parse.h"
#include "script/GuiAction.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/browsers/SourceFilesWindow.h"

#include <limits>

void CMainWindow::OnFilePathResolutionSettingsChanged()
{
    if (CSourceFilesWindow *files = CSourceFilesWindow::Existing())
        files->InvalidateFilePaths();
    // Reopens only the documents whose files were missing and are found now.
    if (CSourceWindow *source = GetSourceWindow())
        source->Invalidate();
}

void CMainWindow::OnActionProjectAddRootPathTriggered()
{
    const int id = ACTION_PROJECT_ADD_ROOT_PATH;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    CFileFinder::GetInstance()->AddRootPath(GuiAction::GetArgAt(id, 0));
    OnFilePathResolutionSettingsChanged();
}

void CMainWindow::OnActionProjectAddSearchPathTriggered()
{
    const int id = ACTION_PROJECT_ADD_SEARCH_PATH;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    // The resolver expands the macros and normalises the path; a path already listed is listed again.
    CFileFinder::GetInstance()->AddSearchPath(GuiAction::GetArgAt(id, 0));
    OnFilePathResolutionSettingsChanged();
}

void CMainWindow::OnActionProjectAddPathSubstituteTriggered()
{
    const int id = ACTION_PROJECT_ADD_PATH_SUBSTITUTE;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    CFileFinder::GetInstance()->AddPathSubstitute(GuiAction::GetArgAt(id, 0), GuiAction::GetArgAt(id, 1));
    OnFilePathResolutionSettingsChanged();
}

void CMainWindow::OnActionProjectRelocateSymbolsTriggered()
{
    const int id = ACTION_PROJECT_RELOCATE_SYMBOLS;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString symbols = GuiAction::GetArgAt(id, 0), offsetText = GuiAction::GetArgAt(id, 1);
    bool ok = false;
    const I64 offset = Util::ParseInt(offsetText, 0, &ok);
    // Signed 32 bits; an unsigned form of a negative offset (0xFFFFF000) reads as that offset.
    if (!ok || offset < std::numeric_limits<I32>::min() || offset > I64(std::numeric_limits<U32>::max())) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter \"") + offsetText + QLatin1Char('"'));
        return;
    }
    // The table keeps at most 64 characters of the range text.
    (void)ElfApi::AddRelocation(symbols.left(64), I32(U32(offset)));   // always accepted
}
