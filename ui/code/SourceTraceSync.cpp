// Carrying a selected trace entry into the source window.
#include "ui/code/SourceTraceSync.h"

#include "debuginfo/ElfApi.h"
#include "ui/code/SourceEditor.h"
#include "ui/code/SourceWindow.h"
#include "ui/framework/Appearance.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"

#include <algorithm>

namespace SourceTraceSync {

namespace {

// Brings the source window to the instruction picked in a trace. A selection opens the file and
// seeks an instruction row, then falls back to the source line, and removes the cursor when
// neither is known. The bound address query lets the cursor return to that instruction after rows
// were expanded.
std::function<I64()> &SelectedAddrQuery()
{
    static std::function<I64()> query;
    return query;
}

// GetTextPosOfAddr answers (0, 0) for an address without an instruction row;
// instruction rows follow their source row, so a shown one is never row 0.
bool IsShown(const QPoint &Pos)
{
    return Pos.y() > 0;
}

} // namespace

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
    if (editor && IsShown(pos)) {
        // Half the rows that fit: 600 pixels at 20 per line give 600 / 40 = 15.
        editor->EnsureTextLineVisible(pos.y(), editor->height() / std::max(1, 2 * GetLineHeight(FONT_APP_MONO)));
        editor->SetCursorTextPos(pos);
    } else if (loc.IsValid()) {
        // No instruction row is shown, so the cursor goes to the source line, without asking for
        // the focus.
        Source->SelectLocation(loc, false);
    } else if (editor) {
        editor->ClearHighlights(GetColor(COLOR_PC_BACKTRACE));
        editor->update();
        Source->RemoveCursor();
    }
}

void SetSelectedTraceAddrQuery(std::function<I64()> Query)
{
    SelectedAddrQuery() = std::move(Query);
}

void FollowTraceSelection(CSourceWindow *Source)
{
    // Calling an empty std::function throws, so an unbound query ends here.
    if (!IsBacktraceMode() || !Source || !Source->GetTextEditor() || !SelectedAddrQuery())
        return;
    // Wider than U32, so -1 cannot be mistaken for an address.
    const I64 addr = SelectedAddrQuery()();
    if (addr < 0)
        return;
    CSourceEditor *editor = Source->GetTextEditor();
    const QPoint pos = editor->GetTextPosOfAddr(U32(addr));
    if (IsShown(pos))
        editor->SetCursorTextPos(pos);
}

} // namespace SourceTraceSync
