// Carrying a selected trace entry into the source window.
#include "ui/code/SourceTraceSync.h"

#include "debuginfo/ElfApi.h"
#include "ui/code/SourceEditor.h"
#include "ui/code/SourceWindow.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"

#include <algorithm>

namespace SourceTraceSync {

void ShowTraceSelection(CSourceWindow *Source, bool On)
{
    if (!Source || !Source->GetTextEditor())
        return;
    Source->GetTextEditor()->SetTraceSelectionShown(On);
    Source->GetTextEditor()->update();
}

void SelectTraceInst(CSourceWindow *Source, U32 PC)
{
    if (!Source)
        return;
    CSrcLoc loc;
    ElfApi::RunLocked([&] { loc = ElfApi::GetLastSrcLocAtAddr(PC); });
    if (loc.IsValid())
        Source->Open(loc.GetFilePath());
    CSourceEditor *editor = Source->GetTextEditor();
    const QPoint pos = editor ? editor->GetTextPosOfAddr(PC) : QPoint(-1, -1);
    if (editor && pos.y() >= 0) {
        editor->EnsureTextLineVisible(pos.y(), editor->height() / std::max(1, 2 * GetLineHeight(FONT_APP_MONO)));
        editor->SetCursorTextPos(pos);
    } else if (loc.IsValid()) {
        Source->SelectLocation(loc, false);
    } else if (editor) {
        editor->ClearHighlights(GetColor(COLOR_PC_BACKTRACE));
        editor->update();
        Source->RemoveCursor();
    }
}

} // namespace SourceTraceSync
