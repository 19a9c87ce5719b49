// CSourceWindow: mouse presses, moves and wheel turns, side-bar clicks, text drags, the symbol commands' arguments and the navigation history.
#include "ui/code/SourceWindow.h"

#include "ui/code/BreakpointMarks.h"

#include "expression/Expression.h"
#include "foundation/Parse.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ToolTip.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// The commands that act on the word last clicked or selected, in the order they get it.
constexpr int kSymbolActionsOnClick[] = {ACTION_WATCH_ADD, ACTION_TRACE_ADD, ACTION_VIEW_DATA, ACTION_VIEW_MEMORY_MAP,
                                         ACTION_VIEW_SOURCE};
// The same five commands as on a click, but the source view comes before data and memory map here.
// Each list is walked from front to back by SetSymbolArgs.
constexpr int kSymbolActionsOnSelection[] = {ACTION_WATCH_ADD, ACTION_TRACE_ADD, ACTION_VIEW_SOURCE, ACTION_VIEW_DATA,
                                             ACTION_VIEW_MEMORY_MAP};

// N is deduced from the array, so a list can grow or shrink without a count to keep in step.
template <size_t N>
void SetSymbolArgs(const int (&ids)[N], const QString &text)
{
    for (int id : ids)
        GuiAction::SetArgs(id, text);
}

} // namespace

// Sees events before the watched widget does. Apart from the wheel, whose own result is returned
// at once, the cases just take note of the event and leave the base class to decide whether it is
// consumed.
bool CSourceWindow::eventFilter(QObject *pObject, QEvent *pEvent)
{
    const bool onEditor = m_editor && (pObject == m_editor || pObject == m_editor->GetCanvas());
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
        OnMouseButtonClicked(pObject, static_cast<QMouseEvent *>(pEvent));
        break;
    case QEvent::MouseButtonRelease:
        OnMouseButtonReleased(pObject, static_cast<QMouseEvent *>(pEvent));
        break;
    // A double-click takes this case instead of the press case, so the press position and the
    // history point are recorded here as well.
    case QEvent::MouseButtonDblClick: {
        const QPoint pos = static_cast<QMouseEvent *>(pEvent)->position().toPoint();
        m_pressPos = pos;
        if (onEditor)
            AddObsvPointAt(pos);
        break;
    }
    case QEvent::MouseMove:
        if (onEditor)
            OnMouseMoved(static_cast<QMouseEvent *>(pEvent));
        break;
    // Leaving a child widget does not count here: the tooltip is hidden when the pointer leaves
    // the window itself.
    case QEvent::Leave:
        if (pObject == this)
            CToolTip::_GetSingleton()->Hide();
        break;
    case QEvent::Wheel:
        return OnMouseWheelScrolled(pObject, static_cast<QWheelEvent *>(pEvent));
    default:
        break;
    }
    return CWindow::eventFilter(pObject, pEvent);
}

// Handles a press on any watched object: tooltip, press position and focus are dealt with wherever
// it lands, the editor and tab bar parts according to the source. The position is relative to the
// widget that was pressed.
void CSourceWindow::OnMouseButtonClicked(QObject *pSource, QMouseEvent *pEvent)
{
    if (!pEvent)
        return;
    m_tooltipDelayTimer.stop();
    CToolTip::_GetSingleton()->Hide();
    const QPoint pos = pEvent->position().toPoint();
    m_pressPos = pos;
    if (m_editor)
        m_editor->SetCursorPlacedByPC(false);
    if (m_editor && pSource == m_editor->GetCanvas())
        OnEditorClicked(pos, int(pEvent->button()));
    if (pSource == GetTabBar())
        OnTabBarClicked(pos, int(pEvent->button()));
    if (m_editor)
        m_editor->setFocus();
    else
        setFocus();
}

// Runs from the event filter, before the canvas handles the press, so the selected text read here
// is the one that stood before this press. That is what lets a press on a selected word begin a
// drag.
void CSourceWindow::OnEditorClicked(QPoint Pos, int)
{
    AddObsvPointAt(Pos);
    m_pressPos = Pos;
    // Disarmed first: a press elsewhere must not leave the drag of an earlier press armed.
    m_dragArmed = false;
    const QString word = m_editor->GetWordAt(Pos, CSourceEditor::WORD_IDENTIFIER, false);
    const QString selected = m_editor->GetSelectedText();
    // An existing selection wins over the word under the pointer, even when the press is outside
    // it. With neither, the commands keep their earlier arguments.
    if (!selected.isEmpty()) {
        SetSymbolArgs(kSymbolActionsOnClick, selected);
        // A press on the selected word may start dragging it.
        if (word == selected) {
            m_dragArmed = true;
            m_dragText = word;
        }
    } else if (!word.isEmpty()) {
        SetSymbolArgs(kSymbolActionsOnClick, word);
    }
}

// Ends a possible drag whatever widget the button was released over. With text selected, the
// tooltip delay starts anew, since the press had stopped it.
void CSourceWindow::OnMouseButtonReleased(QObject *, QMouseEvent *pEvent)
{
    if (!pEvent)
        return;
    m_dragArmed = false;
    if (m_editor && !m_editor->GetSelectedText().isEmpty())
        m_tooltipDelayTimer.start();
}

void CSourceWindow::OnMouseMoved(QMouseEvent *pEvent)
{
    if (!pEvent)
        return;
    HideTooltipWhenCursorOutsideEditor();
    // StartTextDrag comes back true after the drag has ended, and disarming then keeps the next
    // move from starting another. While the pointer has not moved far enough it returns false and
    // the drag stays armed.
    if (m_dragArmed && StartTextDrag(pEvent->position().toPoint()))
        m_dragArmed = false;
    // Each move restarts the countdown, so it runs out once the pointer rests: after 10 ms with
    // the header bar visible, after 150 ms with it hidden. A locked bar is left alone.
    if (m_headerBar && !*SysVars[PREF_LOCK_HEADER_BAR].Value) {
        m_headerBarUpdateTimer.stop();
        m_headerBarUpdateTimer.setInterval(m_headerBar->isVisible() ? 10 : 150);
        m_headerBarUpdateTimer.start();
    }
    // The value under the pointer shows once it comes to rest there.
    ShowTooltipDelayed(pEvent->position().toPoint());
}

bool CSourceWindow::OnMouseWheelScrolled(QObject *pSource, QWheelEvent *pEvent)
{
    if (!pEvent || !m_editor || pSource != m_editor->GetCanvas())
        return false;
    const QPoint delta = pEvent->angleDelta();
    // Without Ctrl, or with any sideways part, false passes the event on to the canvas for
    // ordinary scrolling.
    if (!(pEvent->modifiers() & Qt::ControlModifier) || delta.y() == 0 || delta.x() != 0)
        return false;
    // One notch of 120 is one point.
    const int steps = delta.y() / 8 / 15;
    // A delta of -240 gives -2 steps, so 12 points become 10. A delta of 60 gives 0 steps: the
    // size stays, but the event is still consumed. The size is held at 1 or more because Qt takes
    // no point size of 0 or less.
    QFont font = m_editor->GetCanvas()->font();
    font.setPointSize(std::max(1, font.pointSize() + steps));
    SetFont(FONT_SRC_CODE, font);
    return true;
}

void CSourceWindow::OnTabBarClicked(QPoint Pos, int Button)
{
    // Qt's tab bar changes tabs on the left button alone. The right button selects the tab here,
    // so that the close commands in its menu meet the clicked tab as the current one.
    if (Button == int(Qt::RightButton)) {
        const int tab = GetTabBar()->tabAt(Pos);
        if (tab >= 0)
            m_tabWidget->setCurrentIndex(tab);
    }
    UpdateActions();
}

// Row counts from the top of the view and is turned into a document row first. The click then
// selects the row through a signal and, unless it was the right button, toggles its breakpoint.
void CSourceWindow::OnSidebarClicked(int Row, int Button)
{
    if (!m_editor)
        return;
    const int row = m_editor->ViewRowToRow(Row);
    if (row < 0 || row >= m_editor->GetRowCount())
        return;
    const CSourceLine &line = m_editor->GetLine(row);
    const bool isSource = line.IsSource;
    const CSrcLoc loc(m_editor->GetFileNo(), line.Line, 0);
    const U32 addr = U32(m_editor->GetRowAddr(row));
    if (addr == 0)
        return;
    IBreakpointMarks &marks = GetBreakpointMarks();
    const bool derived = marks.IsDerivedBP(addr);
    // The breakpoint window follows the row, so its actions apply to it.
    if (isSource)
        emit SrcLocSelected(loc, 0);
    else
        emit InstrSelected(addr);
    // A right press just moves the selection; the breakpoint is left for the context menu.
    if (Button == int(Qt::RightButton))
        return;
    // Set is the choice for a row without a breakpoint. A source row with any other state is
    // cleared. On an instruction row a derived breakpoint is switched between disabled and enabled
    // instead of cleared.
    int action = ACTION_BP_SET;
    if (isSource) {
        if (marks.GetBPStateOnSrc(loc) != BP_STATE_OFF)
            action = ACTION_BP_CLEAR;
    } else {
        const int state = marks.GetBPState(addr);
        if (derived && state != BP_STATE_OFF)
            action = state == BP_STATE_ON ? ACTION_BP_DISABLE : ACTION_BP_ENABLE;
        else if (state != BP_STATE_OFF)
            action = ACTION_BP_CLEAR;
    }
    // Trigger gets no address: the action relies on the selection signal sent above, which
    // therefore has to come first.
    if (GuiAction::IsEnabled(action, true))
        (void)GuiAction::Trigger(action);
}

// Text that is not a symbol path leaves the commands' arguments as they were, whereas
// OnEditorClicked hands on the selected text without this test.
void CSourceWindow::OnTextSelectionChanged()
{
    const QString selected = m_editor ? m_editor->GetSelectedText() : QString();
    if (Util::IsSymbolPath(selected))
        SetSymbolArgs(kSymbolActionsOnSelection, selected);
}

void CSourceWindow::OnSizeChanged(int, int)
{
    MakeCurrentTabVisible();
}

void CSourceWindow::OnFocusChanged(bool HasFocus)
{
    // The editor's cursor blinks only while this window has the focus.
    m_editor->OnFocusChanged();
    CWindow::OnFocusChanged(HasFocus);
}

void CSourceWindow::MakeCurrentTabVisible()
{
    const int current = m_tabWidget->currentIndex();
    if (current <= 0)
        return;
    // The drop-down button and a margin of 5 are kept free: with a width of 600 and a button of
    // 20, a tab whose right edge lies beyond 575 is moved.
    const int limit = m_tabWidget->width() - m_tabDropDown->width() - 5;
    if (GetTabBar()->tabRect(current).right() <= limit)
        return;
    // The current tab changes places with the first, where it shows whatever the width.
    QTabBar *bar = GetTabBar();
    // Two moves make a swap. With A B C D and D current, the first gives D A B C, the second takes
    // A from place 1 to place 3: D B C A.
    bar->moveTab(current, 0);
    bar->moveTab(1, current);
    m_tabWidget->setCurrentIndex(0);
}

// --- Text drags -------------------------------------------------------------------------

bool CSourceWindow::StartTextDrag(QPoint Pos)
{
    // The distance is measured from the last press, so a slight tremble during a click starts no
    // drag. The button is asked for again because a press of any button can arm the drag.
    if (m_dragText.isEmpty() || !m_editor || m_editor->GetSelectedText().isEmpty()
        || !(QApplication::mouseButtons() & Qt::LeftButton)
        || (Pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return false;
    QDrag *drag = CreateTextDrag(m_dragText);
    (void)drag->exec(Qt::CopyAction);
    return true;
}

// Builds the drag for StartTextDrag. The picture shows the plain text, while the data carries the
// name scoped to the file and cursor position. The drag owns the mime data, and Qt deletes the
// drag itself after exec.
QDrag *CSourceWindow::CreateTextDrag(const QString &Text)
{
    const int width = GetTextWidth(FONT_SRC_CODE, Text) + 8;
    const int height = GetLineHeight(FONT_SRC_CODE) + 3;
    const QPoint cursor = m_editor->GetCursorTextPos();
    const CSrcLoc at(m_editor->GetFileNo(), m_editor->GetLine(cursor.y()).Line, std::max(0, cursor.x()));
    auto *mime = new QMimeData;
    // Characters outside Latin-1 do not survive this round trip.
    mime->setText(QString::fromLatin1(CExpression::GetFileScopedName(Text, at).toLatin1()));
    QPixmap picture(width, height);
    QPainter painter(&picture);
    painter.setFont(m_editor->font());
    // The fill stops one pixel short at the right and bottom; the frame's lines cover that last
    // column and row, so no pixel of the new pixmap stays undefined.
    painter.fillRect(QRect(0, 0, width - 1, height - 1), GetBaseColor());
    painter.setPen(GetTextColor(true));
    painter.drawRect(QRect(0, 0, width - 1, height - 1));
    painter.drawText(QRect(4, 1, width, height - 2), Qt::AlignLeft | Qt::AlignVCenter, Text);
    painter.end();
    auto *drag = new QDrag(m_editor);
    drag->setMimeData(mime);
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(width / 2, height / 2));
    return drag;
}

// --- Navigation history -----------------------------------------------------------------

void CSourceWindow::AddObsvPointAt(QPoint Point)
{
    if (m_editor)
        AddObsvPoint(m_editor->GetTextPosAt(Point));
}

void CSourceWindow::AddObsvPoint(QPoint TextPos)
{
    if (!m_editor)
        return;
    OBSV_POINT point;
    point.Loc = CSrcLoc(m_editor->GetFileNo(), m_editor->GetLine(TextPos.y()).Line, std::max(0, TextPos.x()));
    // A scroll bar with a maximum of 0 has nowhere to scroll, so 0 is stored, as it is when there
    // is no bar.
    point.HScroll = m_hBar && m_hBar->maximum() > 0 ? m_hBar->value() : 0;
    point.VScroll = m_vBar && m_vBar->maximum() > 0 ? m_vBar->value() : 0;
    AddObsvPoint(point);
}
