// CSourceEditor: editing through per-document edit buffers, undo and redo, the edit question, unsaved states.
#include "ui/code/SourceEditor.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Parse.h"
#include "foundation/SrcLoc.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/code/SourceEditorPrefs_p.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

// Stands in where the shown document has no edit buffer: no text, no undo steps.
QPlainTextEdit *SharedEmptyBuffer()
{
    // The lambda runs on the first call and later calls return the same widget, so every document
    // without an edit buffer shares it. Nothing may be edited through it.
    static QPlainTextEdit *empty = [] {
        auto *edit = new QPlainTextEdit;
        edit->setAttribute(Qt::WA_DontShowOnScreen);
        edit->setReadOnly(true);
        return edit;
    }();
    return empty;
}

bool TargetConnected()
{
    const CDevice *device = DEVEVENT_GetDevice();
    return device && device->IsConnected();
}

} // namespace

// Shared by all editors. While it is empty, IsEditingAllowed falls back on AskEditDocument.
CSourceEditor::EditQuestion CSourceEditor::s_editQuestion;

void CSourceEditor::SetEditQuestion(EditQuestion Question)
{
    s_editQuestion = std::move(Question);
}

// The empty path maps to key 0 without asking for a file index.
U32 CSourceEditor::EditKeyOf(const QString &Path)
{
    return Path.isEmpty() ? 0 : CSrcLoc::FileIndexOfPath(Path);
}

// Without a connected target the answer is yes and nothing is asked. With one, a yes is remembered
// under the document's key, while any other answer is not, so the next attempt asks again. As the
// call can put a question to the user, callers make it their last check.
bool CSourceEditor::IsEditingAllowed()
{
    if (!TargetConnected())
        return true;
    const U32 key = DocKey();
    if (m_editPermission.value(key, false))
        return true;
    const int answer = s_editQuestion ? s_editQuestion() : AskEditDocument();
    if (answer != ANSWER_YES)
        return false;
    m_editPermission.insert(key, true);
    return true;
}

// Returns the existing buffer untouched, so its undo history survives. A new one starts with the
// text shown now, and the map owns it, as it has no parent, until CloseDocument or
// DeleteEditBuffers deletes it.
QPlainTextEdit *CSourceEditor::CreateEditBuffer()
{
    const U32 key = DocKey();
    if (QPlainTextEdit *buffer = m_editBuffers.value(key))
        return buffer;
    auto *buffer = new QPlainTextEdit;
    buffer->setAttribute(Qt::WA_DontShowOnScreen);
    buffer->setPlainText(m_doc.Text());
    buffer->document()->setMetaInformation(QTextDocument::DocumentUrl, m_doc.Path());
    // Loading the text is no step the user can undo.
    buffer->document()->clearUndoRedoStacks();
    m_editBuffers.insert(key, buffer);
    return buffer;
}

// The result is not null, but it may be the shared empty buffer. HasEditBuffer tells the two cases
// apart.
QPlainTextEdit *CSourceEditor::GetEditBuffer() const
{
    QPlainTextEdit *buffer = m_editBuffers.value(DocKey());
    return buffer ? buffer : SharedEmptyBuffer();
}

bool CSourceEditor::HasEditBuffer(U32 FileNo) const
{
    return m_editBuffers.contains(FileNo);
}

int CSourceEditor::BufferPosition(QPlainTextEdit *buffer, QPoint pos)
{
    const QTextBlock block = buffer->document()->findBlockByNumber(std::max(0, GetLine(pos.y()).Line - 1));
    // A line beyond the buffer maps to its end. The character count includes the final block
    // separator, hence the minus one.
    if (!block.isValid())
        return buffer->document()->characterCount() - 1;
    int index = Util::GetCharIndexAtColumn(m_doc.RowText(pos.y()), pos.x(), m_doc.TabWidth());
    // The block length includes its separator: "abc" has length 4, so index 3, just behind the
    // text, is the largest allowed.
    index = std::clamp(index, 0, std::max(0, block.length() - 1));
    return block.position() + index;
}

// The way back from BufferPosition. The row is looked up from the line because expanded
// instruction rows shift the rows below them.
QPoint CSourceEditor::TextPosOfBuffer(QPlainTextEdit *buffer, int position)
{
    const QTextBlock block = buffer->document()->findBlock(position);
    const int row = GetRowOfLine(block.blockNumber() + 1);
    return QPoint(std::min(DisplayColumnOf(row, position - block.position()), GetLineLength(row)), row);
}

// Gives the buffer the editor's cursor and selection, so that the next key, cut or paste acts at
// the place shown.
void CSourceEditor::PushCursorToEditBuffer()
{
    QPlainTextEdit *buffer = GetEditBuffer();
    QTextCursor cursor(buffer->document());
    if (m_selection.IsEmpty()) {
        cursor.setPosition(BufferPosition(buffer, m_cursor));
    } else {
        QPoint first;
        QPoint end;
        m_selection.GetNormalized(&first, &end);
        cursor.setPosition(BufferPosition(buffer, first));
        cursor.setPosition(BufferPosition(buffer, end), QTextCursor::KeepAnchor);
    }
    // The local cursor is independent of the widget's own, so the widget has to be given it.
    buffer->setTextCursor(cursor);
}

// Must run after SetDocument, because rows and line lengths are taken from the new text.
void CSourceEditor::PullCursorFromEditBuffer()
{
    QPlainTextEdit *buffer = GetEditBuffer();
    const QTextCursor cursor = buffer->textCursor();
    const QPoint pos = TextPosOfBuffer(buffer, cursor.position());
    m_cursor = QPoint(std::clamp(pos.x(), 0, std::max(0, GetLineLength(pos.y()))), pos.y());
    m_preferredCol = m_cursor.x();
    m_selection.Clear();
    if (cursor.hasSelection()) {
        m_selection.Block = false;
        m_selection.Start = TextPosOfBuffer(buffer, cursor.anchor());
        m_selection.End = TextPosOfBuffer(buffer, cursor.position());
    }
}

// A document without a path is not editable. Preference value 2 forbids editing outright, 1
// forbids it while a target is connected.
bool CSourceEditor::IsEditable() const
{
    if (m_doc.Path().isEmpty())
        return false;
    const int restriction = SourceEditorPrefs::Value(PREF_RESTRICT_SRC_EDIT);
    return restriction != 2 && !(restriction == 1 && TargetConnected());
}

bool CSourceEditor::OnKeyPressedEditMode(const QKeyEvent *pEvent)
{
    EditInBuffer([pEvent](QPlainTextEdit *buffer) {
        // The incoming event is const and sendEvent needs one it can modify, so the buffer gets a
        // copy.
        QKeyEvent copy(pEvent->type(), pEvent->key(), pEvent->modifiers(), pEvent->text(), pEvent->isAutoRepeat(),
                       ushort(pEvent->count()));
        QApplication::sendEvent(buffer, &copy);
    });
    return true;
}

void CSourceEditor::OnActionCutTriggered()
{
    // The edit question comes last, so the user is not asked when there is nothing to cut.
    if (m_selection.IsEmpty() || !IsEditable() || !IsEditingAllowed())
        return;
    EditInBuffer([](QPlainTextEdit *buffer) { buffer->cut(); });
}

void CSourceEditor::OnActionPasteTriggered()
{
    if (QApplication::clipboard()->text().isEmpty() || !IsEditable() || !IsEditingAllowed())
        return;
    EditInBuffer([](QPlainTextEdit *buffer) { buffer->paste(); });
}

// Every edit takes this path: the cursor goes to the buffer, Edit changes the buffer, the shown
// document is rebuilt from the buffer's text and the cursor comes back. The order matters, as each
// step reads what the one before it left.
void CSourceEditor::EditInBuffer(const std::function<void(QPlainTextEdit *)> &Edit)
{
    if (m_cursor.y() < 0)
        m_cursor = QPoint(0, 0);
    QPlainTextEdit *buffer = CreateEditBuffer();
    const int linesBefore = GetLineCount();
    PushCursorToEditBuffer();
    const int h = m_hBar ? m_hBar->value() : 0;
    const int v = m_vBar ? m_vBar->value() : 0;
    Edit(buffer);
    SetDocument(buffer->toPlainText(), m_doc.Path());
    PullCursorFromEditBuffer();
    const int count = GetLineCount() - linesBefore;
    if (m_hBar)
        m_hBar->setValue(h);
    if (m_vBar)
        m_vBar->setValue(v);
    EnsureCursorVisible();
    EDIT_EVENT event;
    if (count != 0) {
        // Count keeps its sign. Growing from 10 to 12 lines with the cursor now on row 6 gives Row
        // 4 and Count 2; losing one line with the cursor on row 4 gives Row 5 and Count -1.
        event.Type = count > 0 ? EDIT_TYPE_LINES_INSERTED : EDIT_TYPE_LINES_REMOVED;
        event.Row = m_cursor.y() - count;
        event.Count = count;
    }
    emit CursorPositionChanged(m_cursor);
    emit DocumentEdited(event);
    if (buffer->document())
        emit DocumentStateChanged(DocKey(), HasUnsavedChanges(DocKey()));
}

void CSourceEditor::OnDocumentEdited(const EDIT_EVENT &)
{
    const U32 key = DocKey();
    if (!m_editBuffers.contains(key))
        return;
    // Undoing every step clears the flag, and the step count then decides: saved at 3 steps and
    // undone to 0, the document still counts as unsaved.
    m_savedStates[key].EditedSinceSave = GetEditBuffer()->document()->availableUndoSteps() > 0;
    emit DocumentStateChanged(key, HasUnsavedChanges(key));
}

void CSourceEditor::OnDocumentSaved(U32 FileNo)
{
    QPlainTextEdit *buffer = m_editBuffers.value(FileNo);
    // The index operator creates the entry if the file has none. Both fields are set before the
    // signal, whose argument is worked out from them.
    SAVED_STATE &state = m_savedStates[FileNo];
    state.UndoStepsAtSave = buffer ? buffer->document()->availableUndoSteps() : 0;
    state.EditedSinceSave = false;
    emit DocumentStateChanged(FileNo, HasUnsavedChanges(FileNo));
}

// A file without a recorded state counts as unchanged. Otherwise the flag decides first, then
// whether the undo depth differs from that at the last save.
bool CSourceEditor::HasUnsavedChanges(U32 FileNo) const
{
    const auto it = m_savedStates.constFind(FileNo);
    if (it == m_savedStates.cend())
        return false;
    if (it->EditedSinceSave)
        return true;
    const QPlainTextEdit *buffer = m_editBuffers.value(FileNo);
    return (buffer ? buffer->document()->availableUndoSteps() : 0) != it->UndoStepsAtSave;
}

QString CSourceEditor::GetEditedText(const QString &Path) const
{
    const QPlainTextEdit *buffer = m_editBuffers.value(EditKeyOf(Path));
    // Empty text can mean no buffer or a document emptied by editing.
    return buffer ? buffer->toPlainText() : QString();
}

void CSourceEditor::CloseDocument(U32 FileNo)
{
    // Taking the buffer out of the map before deleting it leaves no dangling pointer for later
    // lookups.
    QPlainTextEdit *buffer = m_editBuffers.take(FileNo);
    if (!buffer)
        return;
    delete buffer;
    m_savedStates.remove(FileNo);
    emit DocumentStateChanged(FileNo, false);
    Repaint();
}

// Drops all buffers and states without emitting DocumentStateChanged, unlike CloseDocument.
void CSourceEditor::DeleteEditBuffers()
{
    qDeleteAll(m_editBuffers);
    m_editBuffers.clear();
    m_savedStates.clear();
}
