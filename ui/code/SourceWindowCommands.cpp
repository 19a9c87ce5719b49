// CSourceWindow: its own commands (run to the cursor, move the PC, go to a line, history, counters, line numbers), stepping from the source view and the expansion of lines.
#include "ui/code/SourceWindow.h"

#include "ui/code/DisassemblyWindow.h"
#include "ui/code/FindReplaceDialog.h"

#include "core/CodeAnalysis.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/dialogs/MessageBoxes.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The address text the PC commands take: "0x" and hexadecimal digits, no grouping.
QString AddrArg(I64 addr)
{
    return Util::FormatHex(U64(addr), 0, true, false);
}

} // namespace

// --- Run to, next statement, next PC --------------------------------------------------------

void CSourceWindow::OnActionRunToCursorTriggered()
{
    if (!m_editor)
        return;
    const int row = m_editor->GetCursorTextPos().y();
    if (row < 0 || row >= m_editor->GetRowCount())
        return;
    const CSourceLine &line = m_editor->GetLine(row);
    if (line.IsSource)
        (void)GuiAction::Perform(ACTION_DEBUG_RUN_TO, CSrcLoc(m_editor->GetFileNo(), line.Line, 0).ToCommandString());
    else
        (void)GuiAction::Perform(ACTION_DEBUG_RUN_TO, AddrArg(line.Address));
}

void CSourceWindow::OnActionSetNextStmntTriggered()
{
    if (!m_editor)
        return;
    const QPoint cursor = m_editor->GetCursorTextPos();
    const int line = cursor.y() >= 0 ? m_editor->GetLine(cursor.y()).Line : 0;
    const CSrcLoc loc(m_editor->GetFileNo(), line, std::max(0, cursor.x()));
    // No document, or no cursor: nothing to move the PC to.
    if (!loc.IsValid() || cursor.y() < 0)
        return;
    (void)GuiAction::Perform(ACTION_DEBUG_SET_NEXT_STATEMENT, loc.ToCommandString());
}

void CSourceWindow::OnActionSetNextPCTriggered()
{
    if (!m_editor)
        return;
    const int row = m_editor->GetCursorTextPos().y();
    if (row < 0 || row >= m_editor->GetRowCount() || m_editor->GetLine(row).IsSource)
        return;
    (void)GuiAction::Perform(ACTION_DEBUG_SET_NEXT_PC, AddrArg(m_editor->GetLine(row).Address));
}

// --- Find next and previous ----------------------------------------------------------------

QPoint CSourceWindow::GetFindStartPos(QPoint Pos) const
{
    // The dialog counts columns in characters of the line's text; the editor
    // in display columns, where a tab takes several. An instruction row has
    // no text of the source line: its search starts at the line's start.
    if (Pos.y() < 0 || Pos.y() >= m_editor->GetRowCount())
        return QPoint(0, 0);
    const CSourceLine &line = m_editor->GetLine(Pos.y());
    const int column = line.IsSource ? Util::GetCharIndexAtColumn(m_editor->Document().RowText(Pos.y()), std::max(0, Pos.x()),
                                                                   m_editor->Document().TabWidth())
                                     : 0;
    return QPoint(std::max(0, column), std::max(0, line.Line - 1));
}

bool CSourceWindow::FindFrom(const QString &Text, QPoint Pos, bool Backward)
{
    if (!m_editor)
        return false;
    const QString path = GetActiveFile().FilePath;
    CFindReplaceDialog *dialog = CFindReplaceDialog::_GetSingleton();
    // The match selects through the dialog's signal: connect it here, since
    // the dialog may have been made before this window.
    connect(dialog, &CFindReplaceDialog::MatchFound, this, &CSourceWindow::SelectTextIn, Qt::UniqueConnection);
    dialog->SetCurrentDocument(path);
    const bool wasBackward = dialog->IsBackward();
    dialog->SetBackward(Backward);
    const bool found = dialog->FindMatch(Text, path, GetFindStartPos(Pos));
    dialog->SetBackward(wasBackward);
    return found;
}

void CSourceWindow::OnActionFindNextTriggered()
{
    if (m_editor)
        (void)FindFrom(CFindReplaceDialog::_GetSingleton()->GetFindWhatText(), m_editor->GetCursorTextPos(), false);
}

void CSourceWindow::OnActionFindPrevTriggered()
{
    if (!m_editor)
        return;
    // Backwards from the start of a selection, so the match it shows is passed over.
    QPoint pos = m_editor->GetCursorTextPos();
    const CTextSelection &selection = m_editor->GetSelection();
    if (!selection.IsEmpty()) {
        QPoint end;
        selection.GetNormalized(&pos, &end);
    }
    (void)FindFrom(CFindReplaceDialog::_GetSingleton()->GetFindWhatText(), pos, true);
}

void CSourceWindow::OnActionFindNextUnderCursorTriggered()
{
    if (!m_editor)
        return;
    QString text = m_editor->GetSelectedText();
    if (text.isEmpty())
        text = m_editor->GetWordUnderCursor();
    // Nothing to search: the dialog's own text is not searched in its place.
    if (!text.isEmpty())
        (void)FindFrom(text, m_editor->GetCursorTextPos(), false);
}

// --- Goto line, counters, line numbers ------------------------------------------------------

void CSourceWindow::OnActionGotoLineTriggered()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        action = findChild<QAction *>(QStringLiteral("actionSrcViewLine"));
    std::unique_ptr<CInputDialog> dialog(new CInputDialog(this));
    dialog->SetTitle(action ? action->text() : QStringLiteral("Goto Line"));
    dialog->labelText->setText(QStringLiteral("Line"));
    dialog->labelText->show();
    // The field starts at the cursor's line: the user types the line to go
    // to over it, or steps from it.
    int line = 1;
    if (m_editor) {
        const int row = m_editor->GetCursorTextPos().y();
        if (row >= 0 && row < m_editor->GetRowCount())
            line = std::max(1, m_editor->GetLine(row).Line);
    }
    dialog->lineEdit->setText(QString::number(line));
    if (action && !action->icon().isNull())
        dialog->setWindowIcon(action->icon());
    const QString text = dialog->GetText();
    // OK keeps the dialog's own result: QDialog's is that of the close.
    const bool accepted = dialog->GetResult() == 1;
    dialog.reset();
    if (accepted && !text.isEmpty())
        (void)GuiAction::Perform(ACTION_VIEW_LINE, text);
}

void CSourceWindow::OnActionShowCodeProfileTriggered()
{
    const QAction *action = findChild<QAction *>(QStringLiteral("actionSrcShowCodeProfile"));
    const bool checked = action && action->isChecked();
    (void)GuiAction::Perform(ACTION_EDIT_PREFERENCE, QStringLiteral("PREF_SHOW_SRC_CODE_PROFILE"),
                             checked ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("1"));
}

QMenu *CSourceWindow::CreateLineNumberMenu(QWidget *pParent)
{
    auto *menu = new QMenu(QStringLiteral("Line Numbers"), pParent);
    const QStringList labels = SysVar::GetSelectionLabels(&SysVars[PREF_LINE_NUMBER_FREQ]);
    const int current = *SysVars[PREF_LINE_NUMBER_FREQ].Value;
    for (int i = 0; i < labels.size(); ++i) {
        QAction *entry = menu->addAction(labels[i]);
        entry->setCheckable(true);
        entry->setChecked(i == current);
    }
    connect(menu, &QMenu::triggered, this, &CSourceWindow::OnActionLineNumberFreqTriggered);
    return menu;
}

void CSourceWindow::OnActionLineNumberFreqTriggered(QAction *pAction)
{
    if (!pAction)
        return;
    const QString text = pAction->text();
    (void)SysVar::SetValueText(&SysVars[PREF_LINE_NUMBER_FREQ], text, true);
    (void)GuiAction::Perform(ACTION_EDIT_PREFERENCE, QStringLiteral("PREF_LINE_NUMBER_FREQ"), text);
}

// --- Stepping from the source view ----------------------------------------------------------

namespace {

// Whether the PC stands on a source-text row: an instruction row showing
// the PC (its line is expanded), or no source line at all, steps instructions.
// The line is the PC's own: the one shown follows only once the halt's
// event has come, and a script may step before that.
bool PcOnSourceRow(CSourceEditor *editor, U32 pcAddr)
{
    if (editor->GetTextPosOfAddr(pcAddr) != QPoint(0, 0))
        return false;
    return ElfApi::HasSrcLocAtAddr(pcAddr);
}

} // namespace

void CSourceWindow::StepIntoAsync()
{
    CDevice *device = DEVEVENT_GetDevice();
    if (!device)
        return;
    if (m_editor && PcOnSourceRow(m_editor, U32(device->GetPC())))
        (void)device->ScheduleStepInto();
    else
        (void)device->ScheduleStepInst();
}

void CSourceWindow::StepOverAsync()
{
    CDevice *device = DEVEVENT_GetDevice();
    if (!device)
        return;
    if (m_editor && PcOnSourceRow(m_editor, U32(device->GetPC())))
        (void)device->ScheduleStepOver();
    else
        CDisassemblyWindow::StepOverInst();
}

void CSourceWindow::StepOutAsync()
{
    if (CDevice *device = DEVEVENT_GetDevice())
        (void)device->ScheduleStepOut();
}

// --- Line expansion -------------------------------------------------------------------------

void CSourceWindow::PrepareLineExpansion()
{
    for (U32 addr : m_editor->GetPendingExpansionAddrs()) {
        if (CodeAnalysis::IsKnownInst(addr))
            continue;
        const ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(addr, false);
        if (!func)
            continue;
        const CAddrRange range = ElfApi::GetSymAddrRange(func);
        if (range.Start == 0 || range.Size == 0)
            continue;
        const U64 end = std::min<U64>(U64(range.Start) + range.Size, 0xFFFFFFFFull);
        (void)CodeAnalysis::DisassembleRange(range.Start, U32(end), 0, nullptr);
    }
}

void CSourceWindow::OnPluginLoaded(QString, int)
{
    // The instruction rows' texts come from the core support plugin.
    if (m_editor)
        m_editor->OnActionCollapseAllTriggered();
}

void CSourceWindow::OnPluginReconfigured(QString FilePath, int Type)
{
    OnPluginLoaded(FilePath, Type);
}

// --- Out-of-date notice ---------------------------------------------------------------------

void CSourceWindow::NotifyDocOutOfDate(U32 FileNo)
{
    if (!m_showOutOfDate || m_outOfDateNoticed.value(FileNo, false))
        return;
    QString key;
    for (const QString &k : m_documentOrder)
        if (Record(k).FileNo == FileNo)
            key = k;
    if (key.isEmpty() || !IsDocumentModified(key))
        return;
    // Told once per document for the whole run, also when it is closed and opened again.
    m_outOfDateNoticed.insert(FileNo, true);
    (void)ShowSourceFileChangedBox();
}
