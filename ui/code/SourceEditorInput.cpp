// CSourceEditor: keyboard navigation and selection, word jumps, mouse selection, expansion clicks and the context menu.
#include "ui/code/SourceEditor.h"

#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/Window.h"
#include "ui/dialogs/Input.h"
#include "ui/code/SourceEditorPrefs_p.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Where a word jump may stop: a word boundary or a line break.
const QRegularExpression &WordBoundary()
{
    // Compiled once. The line break alternatives make a jump stop at a row's end even where no
    // word touches it.
    static const QRegularExpression pattern(QStringLiteral("(\\b)|(\\n)|(\\r)"));
    return pattern;
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The text a word jump searches and where the row lies in it: the document
// text for a source row, the row's own text for an instruction row.
struct JumpText {
    QString Text;
    // RowStart and RowEnd are offsets into Text, so a match position minus RowStart is a character
    // index in the row.
    int RowStart = 0;
    int RowEnd = 0;
};

} // namespace

// --- Event dispatch -------------------------------------------------------------------

bool CSourceEditor::eventFilter(QObject *pObject, QEvent *pEvent)
{
    // Returning true stops an event here, while false lets the canvas handle it as well. Mouse and
    // wheel handlers need at least one row, so with an empty document they are skipped.
    const bool rows = GetRowCount() > 0;
    if (pObject == m_canvas) {
        switch (pEvent->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Inside a debugger window its focus counts, and the window
            // reports its changes; a bare editor has only its own.
            if (!CWindow::GetContainingWindow(this))
                OnFocusChanged();
            return false;
        case QEvent::Paint:
            return OnPaint(m_canvas, static_cast<QPaintEvent *>(pEvent)->rect());
        case QEvent::KeyPress:
            return OnKeyPressed(static_cast<QKeyEvent *>(pEvent));
        case QEvent::KeyRelease:
            OnKeyReleased(static_cast<QKeyEvent *>(pEvent));
            return false;
        case QEvent::MouseButtonPress:
            if (rows)
                OnMouseButtonClicked(static_cast<QMouseEvent *>(pEvent));
            return false;
        case QEvent::MouseButtonRelease:
            if (rows)
                OnMouseButtonReleased(static_cast<QMouseEvent *>(pEvent));
            return false;
        case QEvent::MouseButtonDblClick:
            if (rows)
                OnMouseButtonDoubleClicked(static_cast<QMouseEvent *>(pEvent));
            return false;
        case QEvent::MouseMove:
            if (rows)
                OnMouseMoved(static_cast<QMouseEvent *>(pEvent));
            return false;
        case QEvent::Wheel:
            // Taken here, so that it does not reach the editor a second time
            // on its way up (only spontaneous wheel events travel up).
            if (!rows)
                return false;
            OnMouseWheelScrolled(static_cast<QWheelEvent *>(pEvent));
            return true;
        default:
            return false;
        }
    }
    // A wheel event sent to the editor itself, not through the canvas, scrolls too but is passed
    // on.
    if (pObject == this && pEvent->type() == QEvent::Wheel && rows)
        OnMouseWheelScrolled(static_cast<QWheelEvent *>(pEvent));
    return false;
}

void CSourceEditor::OnMouseWheelScrolled(QWheelEvent *pEvent)
{
    const QPoint delta = pEvent->angleDelta();
    // The larger movement picks the bar: 120 across and 40 down scrolls sideways. A tie goes to
    // the vertical bar.
    QScrollBar *bar = std::abs(delta.x()) > std::abs(delta.y()) ? m_hBar : m_vBar;
    if (bar)
        QApplication::sendEvent(bar, pEvent);
}

// --- Keys ----------------------------------------------------------------------------

bool CSourceEditor::OnKeyPressed(QKeyEvent *pEvent)
{
    // Splits keys into editing and viewing ones. Viewing keys work in the shown document and need
    // no permission; editing keys end up in the edit buffer.
    if (!HasFocus())
        return false;
    CInput *input = CInput::_GetSingleton();
    if (!input->IsEditKeyEvent(pEvent))
        return OnKeyPressedViewMode(pEvent);
    // Only a document read from a file can be edited; a refused key goes on
    // to the other handlers unchanged.
    if (!IsEditable() || !IsEditingAllowed())
        return false;
    return OnKeyPressedEditMode(pEvent);
}

void CSourceEditor::OnKeyReleased(const QKeyEvent *) {}

// Returns true for the keys it owns, even when they change nothing, such as A or C without Ctrl.
// Other keys are left to other handlers.
bool CSourceEditor::OnKeyPressedViewMode(const QKeyEvent *pEvent)
{
    const bool ctrl = pEvent->modifiers() & Qt::ControlModifier;
    switch (pEvent->key()) {
    case Qt::Key_A:
        if (ctrl)
            SelectAll();
        return true;
    case Qt::Key_C:
        if (ctrl) {
            const QString text = GetSelectedText();
            // With nothing selected the clipboard keeps its content.
            if (!text.isEmpty())
                QApplication::clipboard()->setText(text);
        }
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        OnHomeEndKeyPressedViewMode(pEvent);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        OnArrowKeyPressedViewMode(pEvent);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        OnPageKeyPressedViewMode(pEvent);
        return true;
    default:
        return false;
    }
}

// The frame every navigation key shares: a cursor first, then the selection
// anchored (Shift) or dropped; after the move the selection ends at the cursor.
void CSourceEditor::BeginNavigation(bool shift)
{
    // A negative row means that there is no cursor yet. It has to be placed before the selection
    // is anchored to it.
    if (m_cursor.y() < 0)
        PlaceCursorAtPc();
    if (!shift) {
        m_selection.Clear();
    } else if (m_selection.IsEmpty()) {
        m_selection.Start = m_cursor;
        m_selection.End = m_cursor;
        m_selection.Block = false;
    }
}

// Runs after the cursor has moved, because the selection takes its end from the cursor. Without
// Shift there is nothing to do, as BeginNavigation has already cleared the selection.
void CSourceEditor::EndNavigation(bool shift)
{
    if (!shift)
        return;
    if (m_selection.Start.x() < 0 || m_selection.Start.y() < 0)
        m_selection.Start = QPoint(0, 0);
    m_selection.End = m_cursor;
    m_selection.Block = false;
}

// Tries the device's program counter first and the stored source location next. The position (0,
// 0) doubles as "not found", so it also leads to the second try.
void CSourceEditor::PlaceCursorAtPc()
{
    const CDevice *device = DEVEVENT_GetDevice();
    QPoint pos(0, 0);
    if (device)
        pos = GetTextPosOfAddr(U32(device->GetPC()));
    if (pos == QPoint(0, 0))
        pos = GetTextPosOfSrcLoc(m_pcLoc);
    SetCursorTextPos(pos);
}

void CSourceEditor::OnArrowKeyPressedViewMode(const QKeyEvent *pEvent)
{
    const bool shift = pEvent->modifiers() & Qt::ShiftModifier;
    const bool ctrl = pEvent->modifiers() & Qt::ControlModifier;
    BeginNavigation(shift);
    // Read only after BeginNavigation, which may just have placed the cursor.
    const int row = m_cursor.y();
    const int col = m_cursor.x();
    const int lastRow = GetRowCount() - 1;
    switch (pEvent->key()) {
    case Qt::Key_Left:
        if (ctrl)
            SetCursorTextPos(WordLeft());
        else if (col == 0 && row > 0)
            SetCursorTextPos(QPoint(GetLineLength(row - 1), row - 1));
        else
            SetCursorTextPos(QPoint(std::max(0, col - 1), row));
        break;
    case Qt::Key_Right:
        if (ctrl)
            SetCursorTextPos(WordRight());
        else if (col >= GetLineLength(row) && row < lastRow)
            SetCursorTextPos(QPoint(0, row + 1));
        else if (col < GetLineLength(row))
            SetCursorTextPos(QPoint(col + 1, row));
        break;
    case Qt::Key_Up:
        // Vertical moves aim at the preferred column, not the current one, so a short row on the
        // way need not cost the column. With Ctrl the cursor does not move.
        if (!ctrl && row > 0)
            SetCursorTextPos(QPoint(m_preferredCol, row - 1));
        break;
    case Qt::Key_Down:
        if (!ctrl && row < lastRow)
            SetCursorTextPos(QPoint(m_preferredCol, row + 1));
        break;
    default:
        break;
    }
    EndNavigation(shift);
    EnsureCursorVisible();
}

void CSourceEditor::OnHomeEndKeyPressedViewMode(const QKeyEvent *pEvent)
{
    const bool shift = pEvent->modifiers() & Qt::ShiftModifier;
    const bool ctrl = pEvent->modifiers() & Qt::ControlModifier;
    BeginNavigation(shift);
    // The lower limit of 0 keeps the row valid when the document has no rows.
    const int lastRow = std::max(0, GetRowCount() - 1);
    if (pEvent->key() == Qt::Key_Home)
        SetCursorTextPos(ctrl ? QPoint(0, 0) : QPoint(0, m_cursor.y()));
    else
        SetCursorTextPos(ctrl ? QPoint(GetLineLength(lastRow), lastRow)
                              : QPoint(GetLineLength(m_cursor.y()), m_cursor.y()));
    EndNavigation(shift);
    EnsureCursorVisible();
}

// View and cursor move by the same number of rows, so the cursor keeps its place in the view
// except near the ends of the document.
void CSourceEditor::OnPageKeyPressedViewMode(const QKeyEvent *pEvent)
{
    const bool shift = pEvent->modifiers() & Qt::ShiftModifier;
    BeginNavigation(shift);
    // Without a vertical bar, a page is one row less than the view shows but at least one.
    const int page = m_vBar ? m_vBar->pageStep() : std::max(1, GetVisibleRowCount() - 1);
    const int lastRow = std::max(0, GetRowCount() - 1);
    if (pEvent->key() == Qt::Key_PageUp) {
        if (m_vBar)
            m_vBar->setValue(std::max(0, m_vBar->value() - page));
        // With a page of 20, row 50 goes to 30 and row 10 stops at 0.
        SetCursorTextPos(QPoint(m_preferredCol, std::max(m_cursor.y() - page, 0)));
    } else {
        if (m_vBar)
            m_vBar->setValue(std::min(m_vBar->maximum(), m_vBar->value() + page));
        SetCursorTextPos(QPoint(m_preferredCol, std::min(m_cursor.y() + page, lastRow)));
    }
    EndNavigation(shift);
}

// --- Word jumps ----------------------------------------------------------------------

int CSourceEditor::DisplayColumnOf(int row, int charIndex)
{
    const QStringView text = m_doc.RowText(row);
    const int n = std::clamp(charIndex, 0, int(text.size()));
    // A tab takes the full tab width wherever it stands. With width 4, index 3 behind two tabs
    // gives 3 + 2 * 3 = column 9.
    int column = n + int(text.left(n).count(QLatin1Char('\t'))) * (m_doc.TabWidth() - 1);
    if (!GetLine(row).IsSource)
        column += GetInstIndent(row);
    return column;
}

namespace {

JumpText JumpTextOf(const CSourceDocument &doc, int row)
{
    JumpText jump;
    const CSourceLine &r = doc.Line(row);
    if (r.IsSource) {
        // A source row searches the whole document, which lets a jump see the line breaks around
        // the row. An instruction row is not part of that text and searches only itself, from
        // offset 0.
        jump.Text = doc.Text();
        jump.RowStart = r.Start;
    } else {
        jump.Text = doc.RowText(row).toString();
    }
    jump.RowEnd = jump.RowStart + r.Length;
    return jump;
}

} // namespace

// Goes to the start of the next word. In "foo  bar" from column 0 the search starts at 1, finds
// the boundary at 3 and skips the blanks to column 5.
QPoint CSourceEditor::WordRight()
{
    const int row = m_cursor.y();
    const JumpText jump = JumpTextOf(m_doc, row);
    const int index = jump.RowStart + m_doc.CharIndexAtColumn(row, m_cursor.x());
    if (index < jump.Text.size()) {
        const QChar c = jump.Text.at(index);
        // On a line break the cursor is at the row's end, so the jump goes to the next row without
        // a search.
        if ((c == QLatin1Char('\n') || c == QLatin1Char('\r')) && row < GetRowCount() - 1)
            return QPoint(0, row + 1);
    }
    // Starting one character further on skips a boundary at the cursor itself, which would
    // otherwise hold the cursor in place.
    const QRegularExpressionMatch match = WordBoundary().match(jump.Text, index + 1);
    // No boundary is left, so the jump goes to the very end of the document.
    if (!match.hasMatch()) {
        const int last = GetRowCount() - 1;
        return QPoint(GetLineLength(last), last);
    }
    int pos = int(match.capturedStart());
    // The row's end limits the skipping, so blanks at the end of a row do not carry the jump into
    // the next one.
    while (pos < jump.RowEnd && IsBlank(jump.Text.at(pos)))
        ++pos;
    return QPoint(std::min(DisplayColumnOf(row, pos - jump.RowStart), GetLineLength(row)), row);
}

QPoint CSourceEditor::WordLeft()
{
    const int row = m_cursor.y();
    // From column 0 the jump goes to the start of the row above, not to its end.
    if (m_cursor.x() == 0)
        return row > 0 ? QPoint(0, row - 1) : m_cursor;
    const JumpText jump = JumpTextOf(m_doc, row);
    const int index = jump.RowStart + m_doc.CharIndexAtColumn(row, m_cursor.x());
    // The last boundary at or before the character left of the cursor; the
    // line feed ending the row above always is one.
    int pos = -1;
    const int from = std::max(0, index - 1);
    // The expression searches forwards only, so each position is tested on its own, going back.
    // Anchoring the match keeps it from finding a later boundary.
    for (int i = from; i >= 0; --i) {
        const QRegularExpressionMatch match = WordBoundary().match(jump.Text, i, QRegularExpression::NormalMatch,
                                                                   QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch()) {
            pos = i;
            break;
        }
    }
    if (pos < 0)
        return QPoint(0, 0);
    // Blanks before the boundary are skipped too: in "foo  bar" a cursor at column 8 finds 5 and
    // lands on 3, the end of "foo"; the next jump goes to 0.
    while (pos > jump.RowStart && pos - 1 < jump.Text.size() && IsBlank(jump.Text.at(pos - 1)))
        --pos;
    // A boundary on the line break above lies before RowStart and gives a negative index, which
    // becomes the start of this row.
    return QPoint(DisplayColumnOf(row, std::max(0, pos - jump.RowStart)), row);
}

// --- Mouse ----------------------------------------------------------------------------

int CSourceEditor::ColumnAt(QPoint point) const
{
    const int w = GetCharWidth();
    // Half a character is added so that a click picks the nearest gap between characters. With
    // width 8, margin 4, text left 60 and no scrolling, x = 70 gives 18 / 8 = column 2.
    const int numerator = m_lineNumberMargin + w / 2 + point.x() + HScroll() - GetTextLeft();
    // Division rounds towards zero, so points just left of the text would come out as column 0;
    // the test makes them -1.
    return numerator < 1 ? -1 : numerator / w;
}

void CSourceEditor::SetCursorAtPoint(QPoint point)
{
    SetCursorTextPos(QPoint(ColumnAt(point), GetRowAt(point.y())));
}

// A plain selection starts at the cursor, so SetCursorAtPoint must run first. A block selection
// takes the column straight from the mouse.
void CSourceEditor::StartSelection(QPoint point, bool block)
{
    m_selection.Block = block;
    m_selection.Start = block ? QPoint(ColumnAt(point), GetRowAt(point.y())) : m_cursor;
    m_selection.End = m_selection.Start;
}

void CSourceEditor::ExtendSelection(QPoint point)
{
    // A negative start means that no selection was begun, so there is nothing to extend.
    if (m_selection.Start.x() < 0 || m_selection.Start.y() < 0)
        return;
    m_selection.End = m_selection.Block ? QPoint(ColumnAt(point), GetRowAt(point.y())) : m_cursor;
}

void CSourceEditor::OnMouseButtonClicked(const QMouseEvent *pEvent)
{
    const QPoint point = pEvent->position().toPoint();
    const int row = GetRowAt(point.y());
    // A click on an expandable row's bar only toggles it. Cursor and selection stay, whichever
    // button was pressed.
    if (ExpansionBarShown() && IsInExpansionBar(point) && IsRowExpandable(row)) {
        ToggleRowExpansion(row);
        return;
    }
    SetCursorAtPoint(point);
    if (pEvent->button() == Qt::LeftButton) {
        // Shift extends the selection to the click, a click in the area left of the text drops it,
        // and Alt starts a block selection.
        if (pEvent->modifiers() & Qt::ShiftModifier)
            ExtendSelection(point);
        else if (point.x() < GetTextLeft() - m_lineNumberMargin)
            m_selection.Clear();
        else
            StartSelection(point, pEvent->modifiers() & Qt::AltModifier);
        Repaint();
    } else if (pEvent->button() == Qt::RightButton) {
        // A right click moves the cursor but leaves the selection alone, so the menu's commands
        // can still use it.
        emit CustomContextMenuRequested(point);
    }
}

void CSourceEditor::OnMouseButtonDoubleClicked(const QMouseEvent *pEvent)
{
    const QPoint point = pEvent->position().toPoint();
    if (ExpansionBarShown() && IsInExpansionBar(point)) {
        // Qt sends the second press of a quick pair as a double click. Treating it as a plain
        // click makes fast clicking toggle the row each time.
        OnMouseButtonClicked(pEvent);
        return;
    }
    if (pEvent->button() != Qt::LeftButton)
        return;
    const int row = GetRowAt(point.y());
    const int w = GetCharWidth();
    // No half character is added here, unlike in ColumnAt: the character under the pointer counts,
    // not the nearest gap.
    int column = (point.x() + HScroll() + m_lineNumberMargin - GetTextLeft()) / w;
    if (!GetLine(row).IsSource)
        column -= GetInstIndent(row);
    int start = 0;
    const QString word = TextPartAt(row, column, WORD_IDENTIFIER, &start);
    SetSelection(QPoint(start, row), int(word.size()));
    Repaint();
}

void CSourceEditor::OnMouseButtonReleased(const QMouseEvent *)
{
    if (!GetSelectedText().isEmpty())
        emit TextSelectionChanged();
}

void CSourceEditor::SetMouseCursorShape(Qt::CursorShape shape)
{
    // Mouse moves come in quick succession, so the widget is only told when the shape changes.
    if (m_canvasCursor == shape)
        return;
    m_canvasCursor = shape;
    m_canvas->setCursor(shape);
}

void CSourceEditor::OnMouseMoved(const QMouseEvent *pEvent)
{
    const QPoint point = pEvent->position().toPoint();
    const bool overBar = IsInExpansionBar(point);
    SetMouseCursorShape(overBar ? Qt::ArrowCursor : Qt::IBeamCursor);
    if (!(pEvent->buttons() & Qt::LeftButton))
        return;
    // While dragging, the cursor follows the mouse even over the expansion bar, but the selection
    // is not extended there.
    SetCursorAtPoint(point);
    if (!overBar)
        ExtendSelection(point);
    Repaint();
}

// --- Keeping the cursor in view ---------------------------------------------------------

void CSourceEditor::EnsureCursorVisible()
{
    // Distance in rows from the top of the view. A cursor one row above it counts as near and
    // needs just a small scroll.
    const int v = m_cursor.y() - TopRow();
    const int visible = GetVisibleRowCount();
    const bool far = v < -1 || v >= visible;
    RestartBlink();
    // After a far jump a quarter of the view is asked for as margin, so the cursor does not end up
    // at the very edge: with 40 visible rows, 10.
    EnsureTextLineVisible(m_cursor.y(), far ? visible / 4 : 0);
    const int marginCols = far ? 10 : 0;
    // The test uses a margin of one column, the scroll the wider one after a far jump, so the view
    // does not move sideways while the cursor is clear of the edge.
    if (m_hBar && GetColScrollDelta(m_cursor.x(), 1) != 0)
        m_hBar->setValue(std::clamp(HScroll() + GetColScrollDelta(m_cursor.x(), marginCols), m_hBar->minimum(),
                                    m_hBar->maximum()));
    Repaint();
}

// --- Context menu ---------------------------------------------------------------------

CPopupMenu *CSourceEditor::CreateContextMenu(QPoint Point)
{
    // The menu opens at the global mouse position, while Point is relative to the canvas and only
    // decides which entries it gets. It is created without a parent, and the caller receives the
    // pointer.
    auto *menu = new CPopupMenu(QCursor::pos());
    if (IsInExpansionBar(Point)) {
        menu->addAction(tr("Expand All"), this, &CSourceEditor::OnActionExpandAllTriggered);
        menu->addAction(tr("Collapse All"), this, &CSourceEditor::OnActionCollapseAllTriggered);
    } else {
        // Cut and Paste while the document may be edited: they edit as the
        // keys do, so the menu offers only what the keys would do.
        const bool editable = IsEditable();
        const bool selected = !m_selection.IsEmpty();
        if (editable) {
            QAction *cut = menu->addAction(tr("Cut"), this, &CSourceEditor::OnActionCutTriggered);
            cut->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
            // The same condition that OnActionCutTriggered checks, taken once as the menu is
            // built.
            cut->setEnabled(selected);
        }
        QAction *copy = menu->addAction(GetIcon(QStringLiteral("document-copy.png")), tr("Copy"), this,
                                        &CSourceEditor::OnActionCopyTriggered);
        copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
        if (editable) {
            QAction *paste = menu->addAction(GetIcon(QStringLiteral("clipboard-paste-document-text.png")), tr("Paste"),
                                             this, &CSourceEditor::OnActionPasteTriggered);
            paste->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
            // Matches the test in OnActionPasteTriggered: a clipboard without text has nothing to
            // paste.
            paste->setEnabled(!QApplication::clipboard()->text().isEmpty());
        }
    }
    return menu;
}
