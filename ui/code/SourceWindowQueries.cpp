// CSourceWindow: queries of other windows, the status text, scrolling to lines and the PC, and the document loader.
#include "ui/code/SourceWindow.h"

#include "ui/code/SourceCodeInfo.h"
#include "foundation/SourceText.h"

#include "foundation/Log.h"

#include <QFileInfo>
#include <QScrollBar>

// --- Names and status ----------------------------------------------------------------

QString CSourceWindow::GetName()
{
    // The central widget has no dock whose name it could take.
    return QStringLiteral("Source");
}

QString CSourceWindow::GetCursorInfoStr(const CSourceEditor *pEditor, const CURSOR_INFO &Info)
{
    // A negative position stands for no cursor, as RemoveCursor records it with (-1, -1).
    if (Info.Row < 0 || Info.Column < 0)
        return QStringLiteral("Ln 0  Ch 0");
    // The number comes from the row itself, since expanded lines put extra rows between source
    // lines. Columns count from 0 inside and from 1 on display: column 4 reads "Ch 5".
    const int line = pEditor ? pEditor->GetLine(Info.Row).Line : 0;
    return QStringLiteral("Ln %1  Ch %2").arg(line).arg(Info.Column + 1);
}

QString CSourceWindow::GetStatusText()
{
    if (!m_editor)
        return QString();
    const QPoint cursor = m_editor->GetCursorTextPos();
    // Text positions carry the column in x and the row in y.
    return GetCursorInfoStr(m_editor, CURSOR_INFO{m_editor->GetPreferredColumn(), cursor.x(), cursor.y()});
}

QString CSourceWindow::GetSelectedTextOrWordUnderCursor()
{
    const QString selected = m_editor->GetSelectedText();
    return selected.isEmpty() ? m_editor->GetWordUnderCursor() : selected;
}

bool CSourceWindow::IsDocumentModified(const QString &Key) const
{
    // A document saved from the editor keeps counting as modified until ResetFileSaveStates clears
    // the map, so saving alone does not turn this false.
    if (m_savedFromEditor.value(Key, false))
        return true;
    const auto it = m_documents.constFind(Key);
    return it != m_documents.cend() && it->HasUnsavedChanges;
}

// Can be true with nothing left to save, because documents saved from the editor count too.
// HasDocumentWithUnsavedChanges looks at unsaved edits alone.
bool CSourceWindow::HasModifiedDocument() const
{
    for (auto it = m_savedFromEditor.cbegin(); it != m_savedFromEditor.cend(); ++it)
        if (it.value())
            return true;
    for (const SRC_FILE_INFO &document : m_documents)
        if (document.HasUnsavedChanges)
            return true;
    return false;
}

QString CSourceWindow::GetFilePlainText(const QString &FilePath) const
{
    return GetFilePlainText(SourceCodeInfo::Get().FileIndexOf(FilePath));
}

QString CSourceWindow::GetFilePlainText(U32 FileNo) const
{
    // Without this test, a record whose own FileNo is NO_FILE would match.
    if (FileNo == SourceCodeInfo::NO_FILE)
        return QString();
    for (const QString &key : m_documentOrder)
        if (Record(key).FileNo == FileNo)
            return Record(key).CommentFreeText;
    return QString();
}

void CSourceWindow::UnselectAll()
{
    m_editor->ClearSelection();
}

void CSourceWindow::RemoveCursor()
{
    m_editor->RemoveCursor();
    // The document's record holds a position of its own, which would otherwise outlive the removed
    // cursor.
    if (SRC_FILE_INFO *active = ActiveRecord())
        active->CursorPos = QPoint(-1, -1);
}

// --- Scrolling ---------------------------------------------------------------------------

int CSourceWindow::GetEditorRowOfDocLine(int Line) const
{
    int row = Line - 1;
    if (row < 0 || row > m_editor->GetRowCount())
        return 0;
    // A step of at least 1 keeps the loop moving when InstRows is 0.
    while (row < m_editor->GetRowCount() && m_editor->GetLine(row).Line != Line)
        row += std::max(1, m_editor->GetLine(row).InstRows);
    return row;
}

void CSourceWindow::ScrollToPc(bool CenterInEditor)
{
    // The address is tried first, as it names the exact row on an expanded line. With neither a
    // row nor a valid line the view stays put.
    const QPoint pos = m_editor->GetTextPosOfAddr(m_pcAddr);
    if (pos != QPoint(0, 0))
        m_editor->ScrollToRow(pos.y(), CenterInEditor);
    else if (m_pcLoc.IsValid())
        ScrollToDocLine(m_pcLoc.Line, CenterInEditor);
}

void CSourceWindow::ScrollToDocLine(int Line, bool Centre)
{
    m_editor->ScrollToRow(GetEditorRowOfDocLine(Line), Centre);
}

void CSourceWindow::EnsurePcVisible(bool CenterInEditor)
{
    // Picks the row as ScrollToPc does. SetPcLoc also calls this with an invalid location, when
    // only m_pcAddr can still name a row.
    const QPoint pos = m_editor->GetTextPosOfAddr(m_pcAddr);
    if (pos != QPoint(0, 0))
        EnsureTextLineVisible(pos.y(), CenterInEditor);
    else if (m_pcLoc.IsValid())
        EnsureDocLineVisible(m_pcLoc.Line, CenterInEditor);
}

void CSourceWindow::EnsureDocLineVisible(int Line, bool Centre)
{
    EnsureTextLineVisible(GetEditorRowOfDocLine(Line), Centre);
}

void CSourceWindow::EnsureTextLineVisible(int Row, bool CenterInEditor)
{
    // The range must know the document's rows before the bar can move there.
    m_editor->UpdateScrollBars();
    // Centring passes half the visible rows as the margin, 20 of 40; otherwise 1 is enough.
    m_editor->EnsureTextLineVisible(Row, CenterInEditor ? m_editor->GetVisibleRowCount() / 2 : 1);
}

void CSourceWindow::EnsureTextColVisible(int Col)
{
    if (!m_editor || m_editor->GetColScrollDelta(Col, 1) == 0)
        return;
    // Whether to scroll is asked with 1, how far with 10. The result is held within the bar's
    // range: 95 plus a delta of 10 stops at a maximum of 100.
    m_hBar->setValue(std::clamp(m_hBar->value() + m_editor->GetColScrollDelta(Col, 10), 0, m_hBar->maximum()));
}

// --- The document loader ------------------------------------------------------------------

void CSourceWindow::LoadDocumentText(const QString &Path)
{
    // Fills only a record that already exists; a path without one is ignored.
    const auto it = m_documents.find(SRC_FILE_INFO::KeyOf(Path));
    if (it == m_documents.end())
        return;
    SOURCE_TEXT text;
    const int rc = SourceText::ReadFile(Path, &text);
    // A missing file leaves the record as it was, with no error set, so a reload keeps the earlier
    // text.
    if (rc == SOURCE_TEXT_ERR_MISSING)
        return;
    SRC_FILE_INFO &record = it.value();
    if (rc != SOURCE_TEXT_OK) {
        record.LoadError = SourceText::ErrorText(rc, QFileInfo(Path).size());
        LogWarning(QStringLiteral("Cannot show %1: %2").arg(Path, record.LoadError));
        return;
    }
    // These fields must come from the same read: IsChangedOnDisk compares the hash with the file
    // later, and SaveDocument writes back with this line-ending format, encoding and byte order
    // mark.
    record.TextLoaded = true;
    record.ContentHash = text.ContentHash;
    record.EolFormat = text.EolFormat;
    record.Encoding = text.Encoding;
    record.HasByteOrderMark = text.HasByteOrderMark;
    record.PlainText = text.PlainText;
    record.CommentFreeText = text.CommentFreeText;
}
