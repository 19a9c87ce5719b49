// CMemoryWindow: the event filter, the cursor, keys, mouse, selection, wheel, scroll bar and scrolling by lines.
#include "ui/data/memory/MemoryWindow.h"

#include "ui/data/memory/EditOverlay.h"
#include "ui/framework/TextEdit.h"

#include "device/DeviceDataProvider.h"

#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {
// One wheel notch, in eighths of a degree, scrolls this many lines.
constexpr int kWheelNotch = 120;
constexpr int kLinesPerNotch = 3;
// Mouse travel (Manhattan, pixels) that turns a press into a selection drag.
constexpr int kDragDistance = 5;
} // namespace

// Routes the events of the editor, its viewport and the address box to the window's handlers.
// Painting and mouse events are taken from the viewport, keys from the editor itself. Returning
// true keeps the event from its target; mouse events are handled and then still passed on.
bool CMemoryWindow::eventFilter(QObject *pObject, QEvent *pEvent)
{
    CTextEdit *editor = m_form.textEditor;
    QWidget *viewport = editor->viewport();
    QLineEdit *boxEdit = m_form.addressBox->lineEdit();
    const bool onEditor = pObject == editor || pObject == viewport;
    switch (pEvent->type()) {
    case QEvent::Paint:
        if (pObject == viewport) {
            // The rectangle is set only for the duration of OnPaint and is empty at other times.
            m_paintRect = static_cast<QPaintEvent *>(pEvent)->rect();
            const bool painted = OnPaint(viewport);
            m_paintRect = QRect();
            return painted;
        }
        break;
    case QEvent::MouseButtonPress:
        if (pObject == viewport)
            OnMouseButtonPressed(static_cast<QMouseEvent *>(pEvent));
        break;
    case QEvent::MouseButtonRelease:
        if (pObject == viewport)
            OnMouseButtonReleased(static_cast<QMouseEvent *>(pEvent));
        break;
    case QEvent::MouseMove:
        if (pObject == viewport)
            OnMouseMoved(static_cast<QMouseEvent *>(pEvent));
        break;
    case QEvent::ShortcutOverride:
        // The editor must not claim the window's shortcuts (Ctrl+C, Ctrl+V).
        if (pObject == editor)
            return true;
        break;
    case QEvent::KeyPress:
        if (pObject == editor) {
            OnKeyEvent(static_cast<QKeyEvent *>(pEvent));
            return true;
        }
        break;
    case QEvent::KeyRelease:
        if (pObject == editor) {
            auto *key = static_cast<QKeyEvent *>(pEvent);
            // A held key sends auto-repeat releases as well; only the real release, of either
            // paging key, asks for the view again.
            if (!key->isAutoRepeat() && (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown))
                OnKeyPageUpReleased();
            return true;
        }
        break;
    case QEvent::Wheel:
        if (onEditor) {
            OnWheel(static_cast<QWheelEvent *>(pEvent));
            return true;
        }
        break;
    case QEvent::DragEnter:
        if (onEditor || pObject == boxEdit) {
            OnDragEnter(static_cast<QDragEnterEvent *>(pEvent));
            return true;
        }
        break;
    case QEvent::DragMove:
        if (onEditor || pObject == boxEdit) {
            static_cast<QDragMoveEvent *>(pEvent)->acceptProposedAction();
            return true;
        }
        break;
    case QEvent::Drop:
        if (onEditor || pObject == boxEdit) {
            // The old address is cleared first so that it does not mix with what is dropped.
            if (pObject == boxEdit)
                boxEdit->clear();
            OnDragDrop(static_cast<QDropEvent *>(pEvent));
            return true;
        }
        break;
    default:
        break;
    }
    return CWindow::eventFilter(pObject, pEvent);
}

// --- Cursor -----------------------------------------------------------------------------

void CMemoryWindow::SetCursor(U32 Addr, int Digit)
{
    // The one path for cursor moves by key, mouse and in-place editor, so that view and title stay
    // in step with it. It does not scroll; callers do that themselves.
    m_content.SetCursor(Addr, Digit);
    FlushRepaint();
    UpdateTitle();
}

// Converts a viewport point to an address and, if asked, to its character column. Left of the text
// margin the column is -1.
U32 CMemoryWindow::AddrAtPoint(const QPoint &Pos, int *pColumn) const
{
    const int line = m_lineHeight > 0 ? Pos.y() / m_lineHeight : 0;
    const int x = Pos.x() - m_margin;
    const int column = x < 0 || m_charWidth <= 0 ? -1 : x / m_charWidth;
    if (pColumn)
        *pColumn = column;
    // A point above the view lies on the lines before it.
    const int l = Pos.y() < 0 && m_lineHeight > 0 ? -1 - (-Pos.y() - 1) / m_lineHeight : line;
    return m_content.Layout.AddrOfColumn(l, column);
}

void CMemoryWindow::SetCursorToPoint(const QPoint &Pos)
{
    int column = 0;
    const U32 addr = AddrAtPoint(Pos, &column);
    SetCursor(addr, m_content.Layout.IsSecondDigit(column) ? 1 : 0);
}

// --- Keys -------------------------------------------------------------------------------

void CMemoryWindow::OnKeyEvent(QKeyEvent *pEvent)
{
    // While a scroll waits for its read, keys are dropped: the view is about to shift, and a move
    // worked out from the old one would end on the wrong line.
    if (!IsVisible() || !IsEnabled() || m_content.PendingScroll != 0)
        return;
    m_lastKey = pEvent->key();
    switch (pEvent->key()) {
    case Qt::Key_Up:
        OnKeyUpPressed(pEvent);
        break;
    case Qt::Key_Down:
        OnKeyDownPressed(pEvent);
        break;
    case Qt::Key_Right:
        OnKeyRightPressed(pEvent);
        break;
    case Qt::Key_Left:
        OnKeyLeftPressed(pEvent);
        break;
    case Qt::Key_PageDown:
        OnKeyPageDownPressed(pEvent);
        break;
    case Qt::Key_PageUp:
        OnKeyPageUpPressed(pEvent);
        break;
    case Qt::Key_Escape:
        OnEscapeKeyPressed(pEvent);
        break;
    case Qt::Key_V:
        // V without Ctrl is ordinary typing, which matters in the text column.
        if (pEvent->modifiers() & Qt::ControlModifier) {
            OnKeyPastePressed();
            break;
        }
        OnKeyOtherPressed(pEvent);
        break;
    default:
        OnKeyOtherPressed(pEvent);
        break;
    }
}

void CMemoryWindow::OnKeyUpPressed(QKeyEvent *) { MoveCursorUp(); }
void CMemoryWindow::OnKeyDownPressed(QKeyEvent *) { MoveCursorDown(); }
void CMemoryWindow::OnKeyRightPressed(QKeyEvent *) { MoveCursorRight(); }
void CMemoryWindow::OnKeyLeftPressed(QKeyEvent *) { MoveCursorLeft(); }
void CMemoryWindow::OnKeyPageUpPressed(QKeyEvent *) { PageUp(); }
void CMemoryWindow::OnKeyPageDownPressed(QKeyEvent *) { PageDown(); }

// Called by the event filter when either paging key is let go.
void CMemoryWindow::OnKeyPageUpReleased()
{
    // Paging reads every page; the page the user stops at is read once more.
    RequestWholeView();
}

void CMemoryWindow::OnKeyPageDownReleased()
{
    OnKeyPageUpReleased();
}

// The drag must end together with the selection, or the next auto-scroll tick would extend it
// again.
void CMemoryWindow::OnEscapeKeyPressed(QKeyEvent *)
{
    m_content.ClearSelection();
    m_dragging = false;
    m_autoScrollTimer->stop();
    Repaint();
}

// Moves within the view while there is a line above, and otherwise scrolls. A positive ScrollLines
// count goes towards lower addresses.
void CMemoryWindow::MoveCursorUp()
{
    const CMemoryLayout &layout = m_content.Layout;
    const U32 cursor = m_content.Cursor;
    if (layout.LineOf(cursor) > 0)
        SetCursor(cursor >= layout.BytesPerLine ? cursor - layout.BytesPerLine : 0, m_content.CursorDigit);
    else
        ScrollLines(1);   // the cursor moves with the view when the read arrives
}

void CMemoryWindow::MoveCursorDown()
{
    const CMemoryLayout &layout = m_content.Layout;
    const U32 cursor = m_content.Cursor;
    if (layout.LineOf(cursor) < m_content.VisibleLines - 2)
        SetCursor(U32(std::min<U64>(U64(cursor) + layout.BytesPerLine, 0xFFFFFFFFull)), m_content.CursorDigit);
    else
        ScrollLines(-1);
}

// Steps through digits in the order they are shown, or through bytes in the text column. As in
// MoveCursorDown, the last line is not entered; the view scrolls there.
void CMemoryWindow::MoveCursorRight()
{
    const CMemoryLayout &layout = m_content.Layout;
    const U32 b = layout.BytesPerLine, n = layout.ItemSize, cursor = m_content.Cursor;
    const U32 end = m_content.ViewEnd();
    const bool atEnd = end == 0xFFFFFFFFu || m_content.PendingScroll != 0;
    if (m_content.CursorInText) {
        if (U64(cursor) + b + 1 < end)
            SetCursor(cursor + 1, m_content.CursorDigit);
        else if (!atEnd && end >= 2 * b) {
            // The cursor is put at the start of the second-last line and then moves down one line
            // with the view. With 16 bytes per line and end 0x10A0, cursor 0x108F goes to 0x1080
            // and, after the scroll, to 0x1090.
            SetCursor(end - 2 * b, m_content.CursorDigit);
            ScrollLines(-1);
        }
        return;
    }
    if (m_content.CursorDigit == 0) {
        SetCursor(cursor, 1);
        return;
    }
    U64 next;
    if (layout.BigEndian)
        next = U64(cursor) + 1;
    else if ((cursor - layout.ViewStart) % n == 0)
        next = U64(cursor) + 2 * n - 1;   // the next item's first displayed byte
    else
        next = U64(cursor) - 1;
    if (next + b < end)
        SetCursor(U32(next), 0);
    else if (!atEnd && next <= 0xFFFFFFFFull) {
        // Set one line back, because the scroll moves the cursor forward by a line and so brings
        // it to next.
        SetCursor(U32(next - b), 0);
        ScrollLines(-1);
    }
}

// The mirror of MoveCursorRight: second digit to first, then to the second digit of the byte shown
// before, scrolling up at the start of the view.
void CMemoryWindow::MoveCursorLeft()
{
    const CMemoryLayout &layout = m_content.Layout;
    const U32 b = layout.BytesPerLine, n = layout.ItemSize, cursor = m_content.Cursor;
    const U32 start = layout.ViewStart;
    const bool atStart = start == 0 || m_content.PendingScroll != 0;
    if (m_content.CursorInText) {
        if (cursor > start)
            SetCursor(cursor - 1, m_content.CursorDigit);
        else if (!atStart) {
            SetCursor(cursor + b - 1, m_content.CursorDigit);
            ScrollLines(1);
        }
        return;
    }
    if (m_content.CursorDigit == 1) {
        SetCursor(cursor, 0);
        return;
    }
    U32 prev;
    if (layout.BigEndian)
        prev = cursor - 1;
    else if ((cursor - start) % n == n - 1)
        prev = cursor - 2 * n + 1;   // the previous item's last displayed byte
    else
        prev = cursor + 1;
    // prev may have wrapped below 0. In a little-endian view at address 0 with 4-byte items,
    // cursor 3 gives 0xFFFFFFFC; the second condition rejects it, as it is far above cursor + n,
    // and atStart then prevents a scroll.
    if (U64(start) < U64(prev) + n && prev <= cursor + n)
        SetCursor(prev, 1);
    else if (!atStart) {
        SetCursor(prev + b, 1);
        ScrollLines(1);
    }
}

// Moves view and cursor up by one line less than the window shows, so that one line stays visible:
// 10 lines of 16 bytes make a page of 0x90. Both stop at 0.
void CMemoryWindow::PageUp()
{
    const U32 b = m_content.Layout.BytesPerLine, start = m_content.Layout.ViewStart;
    const U64 page = U64(std::max(m_content.VisibleLines - 1, 0)) * b;
    const U32 newStart = U32(start >= page ? start - page : 0);
    if (newStart == start)
        return;
    m_content.Cursor = U32(m_content.Cursor >= page ? m_content.Cursor - page : 0);
    // Reads for pages already left are cancelled, so that a held key does not pile them up.
    CDeviceDataProvider::_GetSingleton()->CancelMemReads();
    RequestSave();
    GoToAddress(newStart, false);
}

void CMemoryWindow::PageDown()
{
    const U32 b = m_content.Layout.BytesPerLine, start = m_content.Layout.ViewStart;
    const U64 page = U64(std::max(m_content.VisibleLines - 1, 0)) * b;
    const U32 newStart = U32(std::min<U64>(U64(start) + page, 0xFFFFFFFFull));
    if (newStart == start)
        return;
    // Keeps the cursor two lines short of the top of the address space: with 16 bytes per line the
    // limit is 0xFFFFFFFF - 32 = 0xFFFFFFDF.
    const U64 limit = 0xFFFFFFFFull - std::min<U64>(2ull * b, 0xFFFFFFFFull);
    m_content.Cursor = U32(std::min<U64>(U64(m_content.Cursor) + page, limit));
    CDeviceDataProvider::_GetSingleton()->CancelMemReads();
    RequestSave();
    GoToAddress(newStart, false);
}

// Scrolls by lines, positive towards lower addresses and negative towards higher. For a short
// distance only the lines coming into view are requested, and PendingScroll holds the shift until
// they arrive. Further calls do nothing while it is set, so repeated keys or ticks cannot stack up
// scrolls.
void CMemoryWindow::ScrollLines(int Count)
{
    const U32 size = m_content.ViewSize();
    if (m_content.PendingScroll != 0 || size == 0 || !m_content.HasView() || Count == 0)
        return;
    // The editor was placed for the old line positions and would cover the wrong item after the
    // shift.
    CloseOverlay();
    const U32 b = m_content.Layout.BytesPerLine, start = m_content.View.Addr, end = m_content.ViewEnd();
    const int visible = m_content.VisibleLines;
    if (Count < 0) {
        // Number of whole lines left above the view's end; the scroll is cut to it. With end
        // 0xFFFFFFF0 and 16 bytes per line it is 0, and the view goes to the top of the address
        // space.
        const U64 available = (0xFFFFFFFFull - end) / b;
        const U64 m = std::min<U64>(U64(-I64(Count)), available);
        m_content.PendingScroll = -int(m);
        m_address = U32(start + m * b);
        if (available == 0) {
            GoToAddress(0xFFFFFFFFu, false);
            return;
        }
        if (U64(visible) < m) {
            GoToAddress(end, false);
            return;
        }
        // Three lines of 16 bytes request 0x30 bytes starting at the present end.
        RequestView(end, U32(m * b));
    } else {
        const U64 available = start / b;
        const U64 m = std::min<U64>(U64(Count), available);
        m_content.PendingScroll = int(m);
        m_address = U32(start - m * b);
        if (available == 0) {
            // Less than a line remains before the view, so the cursor goes to the start of its
            // line and the view to address 0.
            m_content.Cursor = m_content.Layout.AlignToLine(m_content.Cursor);
            GoToAddress(0, false);
            return;
        }
        // No line of the present view would remain, so the view jumps to the target instead of
        // reading a strip.
        if (U64(visible) < m) {
            GoToAddress(U32(start - m * b), false);
            return;
        }
        RequestView(U32(start - m * b), U32(m * b));
    }
}

// --- Wheel and scroll bar ---------------------------------------------------------------

void CMemoryWindow::wheelEvent(QWheelEvent *event)
{
    // Wheel events that reach the window itself take the same path as those filtered from the
    // editor.
    OnWheel(event);
}

void CMemoryWindow::OnWheel(QWheelEvent *pEvent)
{
    pEvent->accept();
    const int delta = pEvent->angleDelta().y();
    if (delta == 0)
        return;
    // Touchpads send steps far below a notch: they add up until one is full.
    if ((m_wheelRemainder > 0) != (delta > 0))
        m_wheelRemainder = 0;
    m_wheelRemainder += delta;
    // Division rounds towards zero, so what remains keeps its sign. Three steps of 50 add up to
    // 150: one notch, three lines, and 30 left over; three of -50 leave -30.
    const int notches = m_wheelRemainder / kWheelNotch;
    if (notches == 0)
        return;
    m_wheelRemainder -= notches * kWheelNotch;
    ScrollLines(notches * kLinesPerNotch);
}

// Turns the bar's steps into line scrolls. The signal comes after the slider position has changed
// but before the value has, which is why the position can still be put back at the end.
void CMemoryWindow::OnScrollbarActionTriggered(int Action)
{
    QScrollBar *bar = m_form.scrollBar;
    const int lines = m_content.VisibleLines;
    switch (Action) {
    case QAbstractSlider::SliderSingleStepSub:
        ScrollLines(1);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        ScrollLines(-1);
        break;
    case QAbstractSlider::SliderPageStepSub:
        // A page keeps one line in view, but moves by at least one line even in a very small
        // window.
        ScrollLines(std::max(lines - 1, 1));
        break;
    case QAbstractSlider::SliderPageStepAdd:
        ScrollLines(-std::max(lines - 1, 1));
        break;
    case QAbstractSlider::SliderMove:
        // Returns without resetting the bar, since a dragged slider has to stay under the mouse.
        OnSliderMoved(bar);
        return;
    default:
        return;
    }
    // The bar follows the view when the read arrives, not its own step.
    bar->setSliderPosition(bar->value());
}

void CMemoryWindow::OnSliderMoved(QAbstractSlider *pSlider)
{
    if (!pSlider)
        return;
    if (pSlider->isSliderDown()) {
        m_lastSliderAction = QAbstractSlider::SliderMove;
        // Started before the direct call below, which takes the running timer as the sign that the
        // drag is still going on.
        m_scrollDelayTimer->start();
        OnScrollActionDelayTimeout();
    } else {
        // The slider is not held, so its position is simply made the bar's value.
        pSlider->setValue(pSlider->sliderPosition());
    }
}

// Runs directly on each slider move and once more from the timer when the slider has come to rest.
// Only a run with the timer stopped ends the slider action.
void CMemoryWindow::OnScrollActionDelayTimeout()
{
    if (m_lastSliderAction != QAbstractSlider::SliderMove)
        return;
    const U32 b = std::max<U32>(m_content.Layout.BytesPerLine, 1);
    // The bar's range is signed and centred on 0: position -0x7FFFFFFF is address 0, and 0 is
    // 0x7FFFFFFF. The sum needs 64 bits, as it would overflow an int for positions above 0.
    const U32 addr = U32(I64(m_form.scrollBar->sliderPosition()) + 0x7FFFFFFF);
    // While the slider is dragged the view moves without reading (the
    // delay timer runs); the read follows 100 ms after the last move.
    GoToAddress(addr - addr % b, true);
    if (!m_scrollDelayTimer->isActive())
        m_lastSliderAction = 0;
    Repaint();
}

// --- Mouse and selection ----------------------------------------------------------------

void CMemoryWindow::OnMouseButtonPressed(QMouseEvent *pEvent)
{
    if (pEvent->button() != Qt::LeftButton || !IsEnabled() || IsEmpty())
        return;
    int column = 0;
    (void)AddrAtPoint(pEvent->position().toPoint(), &column);
    // Set before the cursor, so that SetCursor repaints with the right column active. Later mouse
    // moves do not change it, and a drag stays in the column where it began.
    m_content.CursorInText = m_content.Layout.IsTextColumn(column);
    SetCursorToPoint(pEvent->position().toPoint());
    // Kept as the anchor from which a selection may start.
    m_pressPos = pEvent->position().toPoint();
    Repaint();
}

// The cursor follows the mouse from the first move, but a selection starts only beyond the drag
// distance: an offset of (3, 2) adds up to 5 and is still a click, (3, 3) starts the drag. Later
// moves extend it.
void CMemoryWindow::OnMouseMoved(QMouseEvent *pEvent)
{
    if (!(pEvent->buttons() & Qt::LeftButton) || !IsEnabled() || IsEmpty())
        return;
    const QPoint pos = pEvent->position().toPoint();
    SetCursorToPoint(pos);
    if (m_dragging) {
        ExtendSelectionToPoint(pos);
        m_content.NormalizeSelection();
        Repaint();
        return;
    }
    if ((pos - m_pressPos).manhattanLength() > kDragDistance)
        StartSelectionDrag();
}

// Ends the drag but leaves the selection as it is.
void CMemoryWindow::OnMouseButtonReleased(QMouseEvent *)
{
    m_dragging = false;
    m_autoScrollTimer->stop();
}

void CMemoryWindow::StartSelectionDrag()
{
    m_dragging = true;
    // The anchor is where the button was pressed, not where the threshold was passed, so the first
    // few pixels are not lost.
    const U32 addr = AddrAtPoint(m_pressPos);
    m_content.SetSelectionEnds(&addr, &addr);
    m_content.NormalizeSelection();
    m_autoScrollTimer->start();
    Repaint();
}

// Hands over the moving end only; the anchor comes from StartSelectionDrag. Callers normalize the
// selection afterwards.
void CMemoryWindow::ExtendSelectionToPoint(const QPoint &Pos)
{
    const U32 addr = AddrAtPoint(Pos);
    m_content.SetSelectionEnds(nullptr, &addr);
}

// Keeps a drag going while the mouse rests above or below the viewport, where no move events would
// arrive. Inside the viewport it does nothing, as OnMouseMoved does the work there.
void CMemoryWindow::OnAutoScrollSelectionTimerTimeout()
{
    if (!m_dragging)
        return;
    QWidget *viewport = m_form.textEditor->viewport();
    const QPoint pos = viewport->mapFromGlobal(QCursor::pos());
    if (pos.y() > viewport->height()) {
        ExtendSelectionToPoint(pos);
        m_content.NormalizeSelection();
        // Ignored while an earlier scroll is still waiting for its read, so the speed is limited
        // by the target as well as by the timer.
        ScrollLines(-1);
        Repaint();
    } else if (pos.y() < 0) {
        ExtendSelectionToPoint(pos);
        m_content.NormalizeSelection();
        ScrollLines(1);
        Repaint();
    }
}
