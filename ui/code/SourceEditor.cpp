// CSourceEditor: construction, documents, text positions, cursor, scrolling, selection, words and highlights.
#include "ui/code/SourceEditor.h"

#include "ui/code/SourceCodeInfo.h"
#include "ui/code/SourceEditorPrefs_p.h"

#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Window.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cmath>

// Order matters at the end: OnFontChanged repaints through m_canvas, so the canvas must exist by
// then, and Reset comes last to leave the editor without document, cursor or selection. The scroll
// bars are still null here; until SetScrollBars is called both scroll values read as 0.
CSourceEditor::CSourceEditor(QWidget *pParent)
    : QFrame(pParent)
{
    setObjectName(QStringLiteral("SourceEditor"));
    resize(615, 720);
    auto *layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_canvas = new QWidget(this);
    m_canvas->setObjectName(QStringLiteral("CanvasWidget"));
    m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The canvas paints every pixel itself.
    m_canvas->setAttribute(Qt::WA_OpaquePaintEvent);
    m_canvas->setCursor(Qt::IBeamCursor);
    m_canvas->setMouseTracking(true);
    m_canvas->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_canvas, 0, 0);
    setFocusProxy(m_canvas);
    setAttribute(Qt::WA_AcceptTouchEvents);

    m_blinkTimer.setInterval(500);
    m_blinkTimer.setSingleShot(false);
    connect(this, &CSourceEditor::DocumentEdited, this, &CSourceEditor::OnDocumentEdited);
    connect(&m_blinkTimer, &QTimer::timeout, this, &CSourceEditor::OnCursorBlinkTimerTimeout);
    m_canvas->installEventFilter(this);
    installEventFilter(this);

    m_doc.SetTabWidth(SourceEditorPrefs::TabSpacing());
    m_lineNumbersShown = SourceEditorPrefs::LineNumberFreq() != LINE_NUMBERS_OFF;
    OnFontChanged(m_canvas->font());
    Reset();
}

CSourceEditor::~CSourceEditor()
{
    DeleteEditBuffers();
}

// The letter spacing makes up the difference to the nearest whole pixel: a '0' of 7.8 pixels gets
// +0.2 and advances by 8, one of 8.3 gets -0.3. Spacing is set to 0 first so that the font's own
// advance is measured.
QFont CSourceEditor::MakeCodeFont(const QFont &font)
{
    QFont f = font;
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    f.setHintingPreference(QFont::PreferFullHinting);
    const qreal advance = QFontMetricsF(f).horizontalAdvance(QLatin1Char('0'));
    const qreal whole = std::round(advance);
    // An advance that rounds to 0 is left alone, as the correction would put all characters on one
    // spot; differences up to a thousandth of a pixel count as whole.
    if (whole > 0 && std::abs(whole - advance) > 1e-3)
        f.setLetterSpacing(QFont::AbsoluteSpacing, whole - advance);
    return f;
}

// --- Documents ------------------------------------------------------------------

void CSourceEditor::SetDocument(const QString &Text, const QString &Path)
{
    // An edited document shows its edits, whatever text the owner still holds.
    const QPlainTextEdit *buffer = m_editBuffers.value(EditKeyOf(Path));
    // An empty path never takes a buffer's text, so ClearView shows nothing even while edit
    // buffers are kept.
    BuildRows(buffer && !Path.isEmpty() ? buffer->toPlainText() : Text, Path);
    if (!Path.isEmpty()) {
        QList<CSrcLoc> remembered;
        for (auto it = m_expandedLines.constFind(DocKey()); it != m_expandedLines.cend() && it.key() == DocKey(); ++it)
            remembered << it.value();
        // The map yields the latest entry first; expand in the order the lines were added.
        std::reverse(remembered.begin(), remembered.end());
        RequestLinesExpansion(remembered);
    }
    UpdateScrollBars();
    if (!Path.isEmpty())
        RestartBlink();
    Repaint();
}

void CSourceEditor::BuildRows(const QString &text, const QString &path)
{
    // Line highlights are keyed by line number alone and would colour the same lines of the new
    // text. Address highlights do not depend on the document and stay.
    m_lineHighlights.clear();
    m_doc.SetIndentInstRows(SourceEditorPrefs::IndentInlineAssembly());
    const U32 fileNo = path.isEmpty() ? SourceCodeInfo::NO_FILE : SourceCodeInfo::Get().FileIndexOf(path);
    m_doc.SetText(text, path, fileNo);
}

void CSourceEditor::Reset()
{
    ClearView();
    DeleteEditBuffers();
}

void CSourceEditor::ClearView()
{
    // The timer stays stopped: SetDocument restarts the blinking only for a non-empty path.
    m_blinkTimer.stop();
    SetDocument(QString(), QString());
    m_selection.Clear();
    m_cursor = QPoint(-1, -1);
    m_preferredCol = 0;
    m_blinkPhase = false;
    m_pcAddr = 0xFFFFFFFF;
}


void CSourceEditor::SetTabSpacing(int Columns)
{
    m_doc.SetTabWidth(Columns);
    Repaint();
}

U32 CSourceEditor::DocKey() const
{
    return m_doc.Path().isEmpty() ? 0 : CSrcLoc::FileIndexOfPath(m_doc.Path());
}

CSrcLoc CSourceEditor::RowLoc(int row) const
{
    return CSrcLoc(m_doc.FileNo(), GetLine(row).Line, 0);
}

void CSourceEditor::Repaint()
{
    m_canvas->update();
}

// --- Positions and addresses --------------------------------------------------

int CSourceEditor::TopRow() const
{
    // The vertical bar counts rows, the horizontal one pixels; code that mixes the two must
    // multiply this value by the line height.
    return m_vBar ? m_vBar->value() : 0;
}

int CSourceEditor::HScroll() const
{
    return m_hBar ? m_hBar->value() : 0;
}

QPoint CSourceEditor::GetTextPosOfSrcLoc(const CSrcLoc &Loc)
{
    if (Loc.Line - 1 < 0 || Loc.Line - 1 > GetRowCount())
        return QPoint(0, 0);
    const int row = GetRowOfLine(Loc.Line);
    if (Loc.Column == 0)
        return QPoint(0, row);
    return GetDisplayCol(QPoint(Loc.Column, row));
}

QPoint CSourceEditor::GetTextPosOfAddr(U32 Addr)
{
    const CSrcLoc loc = SourceCodeInfo::Get().LastSrcLocAt(Addr);
    if (loc.File == SourceCodeInfo::NO_FILE || (loc.File == 0 && loc.Line == 0 && loc.Column == 0))
        return QPoint(0, 0);
    // The location's file is not compared with the document's: the caller
    // asks only for addresses of the shown document.
    const int row = GetRowOfLine(loc.Line);
    // A line that was not found yields the row count, whose empty record is not a source row, so
    // it ends in (0, 0) too.
    const CSourceLine &r = GetLine(row);
    if (!r.IsSource)
        return QPoint(0, 0);
    // The instruction rows of a line follow its source row directly. A collapsed line has none, so
    // its addresses are not found.
    for (int i = 1; i <= r.InstRows; ++i)
        if (GetLine(row + i).Address == I64(Addr))
            return QPoint(0, row + i);
    return QPoint(0, 0);
}

QPoint CSourceEditor::GetTextPosAt(QPoint Point) const
{
    const int w = GetCharWidth();
    // Half a character is added so that a click goes to the nearer column boundary. With
    // characters 8 wide, text left 40, margin 2 and no scrolling, x = 49 gives 15 / 8 = 1 and x =
    // 50 gives 16 / 8 = 2. Values below 1 become -1 explicitly, since integer division would turn
    // small negative ones into column 0.
    const int numerator = m_lineNumberMargin + w / 2 + Point.x() + HScroll() - GetTextLeft();
    return QPoint(numerator < 1 ? -1 : numerator / w, GetRowAt(Point.y()));
}

// The result is not limited to the existing rows: below the text it lies past the last row, which
// GetLine answers with the empty record.
int CSourceEditor::GetRowAt(int Y) const
{
    return Y / GetLineHeight() + TopRow();
}

QRect CSourceEditor::GetVisibleRect() const
{
    if (!m_canvas || !m_hBar || !m_vBar)
        return QRect();
    const int x = HScroll();
    const int y = TopRow() * GetLineHeight();
    // The corner passed to QRect is inclusive, hence the - 1. The rectangle is in pixels of the
    // whole document, not of the canvas.
    return QRect(QPoint(x, y), QPoint(x + m_canvas->width() - 1, y + m_canvas->height() - 1));
}

int CSourceEditor::GetVisibleRowCount() const
{
    const int h = GetLineHeight();
    // Rounded up, so a partly visible last row counts: a height of 100 with rows of 16 gives 7.
    return (m_canvas->height() + h - 1) / h;
}

int CSourceEditor::GetActionRow()
{
    const int v = m_cursor.y() - TopRow();
    if (m_cursor.y() >= 0 && v >= 0 && v < GetVisibleRowCount())
        return m_cursor.y();
    return GetTextPosOfSrcLoc(m_pcLoc).y();
}

I64 CSourceEditor::GetRowAddr(int Row)
{
    CSourceLine *r = m_doc.MutableLine(Row);
    if (!r)
        return -1;
    // A line without code stays -1 and is asked again next time.
    if (r->IsSource && r->Address < 0)
        r->Address = SourceCodeInfo::Get().FirstAddrAt(RowLoc(Row));
    return r->Address;
}

I64 CSourceEditor::GetLineEndAddr(int Row)
{
    CSourceLine *r = m_doc.MutableLine(Row);
    if (!r)
        return -1;
    // Zero or less means not yet known. A line without an instruction run falls back to its first
    // address; if that is -1, the question is asked again next time.
    if (r->LastAddress <= 0) {
        const QAddrList run = SourceCodeInfo::Get().FirstRunInstAddrs(RowLoc(Row));
        r->LastAddress = run.isEmpty() ? GetRowAddr(Row) : I64(run.last());
    }
    return r->LastAddress;
}

bool CSourceEditor::HasOwnCode(int Row)
{
    CSourceLine *r = m_doc.MutableLine(Row);
    if (!r || !r->IsSource)
        return false;
    // Three states: negative is not asked yet, 0 is no, 1 is yes. Unlike a missing address, a no
    // is remembered.
    if (r->HasOwnCode < 0)
        r->HasOwnCode = SourceCodeInfo::Get().IsLineCodeSeparate(RowLoc(Row)) ? 1 : 0;
    return r->HasOwnCode == 1;
}

// --- Cursor and scrolling ---------------------------------------------------------

void CSourceEditor::SetCursorTextPos(QPoint Pos)
{
    // The preferred column keeps the wanted column before clamping: asking for column 40 on a row
    // of length 12 puts the cursor at 12 but remembers 40, so a later move to a longer row can
    // return there.
    if (Pos.x() != m_cursor.x())
        m_preferredCol = Pos.x();
    m_cursor = QPoint(std::clamp(Pos.x(), 0, std::max(0, GetLineLength(Pos.y()))), Pos.y());
    // Scrolling starts when the cursor comes within one column of the edge but then makes room for
    // ten, so the view does not move with every further step.
    if (m_hBar && GetColScrollDelta(m_cursor.x(), 1) != 0)
        m_hBar->setValue(std::clamp(HScroll() + GetColScrollDelta(m_cursor.x(), 10), m_hBar->minimum(),
                                    m_hBar->maximum()));
    UpdateChangedRows();
    emit CursorPositionChanged(m_cursor);
}

void CSourceEditor::RemoveCursor()
{
    m_cursor = QPoint(-1, -1);
    m_preferredCol = 0;
    m_blinkPhase = false;
    Repaint();
}

// Returns the signed pixels to scroll, 0 when the column is inside the margins. With characters 8
// wide, text left 50, a canvas of 400 and no scrolling, column 45 lies at x = 410: a margin of 1
// puts the right limit at 391 and gives 19, a margin of 10 puts it at 319 and gives 91.
int CSourceEditor::GetColScrollDelta(int Col, int MarginCols) const
{
    const int w = GetCharWidth();
    const int x = GetTextLeft() + Col * w;
    // Line numbers cover the left edge of the canvas, so a column beneath them counts as out of
    // view.
    const int gutter = m_lineNumbersShown ? GetLineNumberWidth() + m_lineNumberMargin + 2 : 0;
    const int left = HScroll() + gutter + GetLineHeight() + MarginCols * w;
    if (x < left)
        return x - left;
    const int right = HScroll() + (m_canvas ? m_canvas->width() : 0) - 1 - MarginCols * w;
    if (x > right)
        return x - right;
    return 0;
}

void CSourceEditor::EnsureTextLineVisible(int Row, int MarginRows)
{
    if (!m_vBar)
        return;
    const int v = Row - TopRow();
    // The count includes a partly visible row, so a row among the last two is treated as out of
    // view. With 20 visible rows, top 0 and margin 3, row 18 gives top 18 + 3 + 2 - 20 = 3 and
    // then stands at view row 15.
    const int visible = GetVisibleRowCount();
    int top;
    if (v < 0)
        top = Row - MarginRows;
    else if (v < visible - 2)
        return;
    else
        top = Row + MarginRows + 2 - visible;
    m_vBar->setValue(std::clamp(top, m_vBar->minimum(), m_vBar->maximum()));
}

void CSourceEditor::ScrollToRow(int Row, bool Centre)
{
    if (!m_vBar)
        return;
    // Centre places the row a quarter of the way down, not in the middle: with 40 visible rows,
    // ten stay above it. Unlike EnsureTextLineVisible, this scrolls even when the row is already
    // in view.
    const int top = Centre ? Row - GetVisibleRowCount() / 4 : Row - 1;
    m_vBar->setValue(std::clamp(top, m_vBar->minimum(), m_vBar->maximum()));
    if (m_hBar)
        m_hBar->setValue(0);
}

void CSourceEditor::SetSavedScrollPositions(int Horizontal, int Vertical)
{
    m_savedHScroll = Horizontal;
    m_savedVScroll = Vertical;
}

void CSourceEditor::SetScrollBars(QScrollBar *pHorizontal, QScrollBar *pVertical)
{
    // Either bar may be null. The bars hold the only copy of the current scroll position; the
    // editor reads it from them each time.
    m_hBar = pHorizontal;
    m_vBar = pVertical;
    if (m_hBar)
        connect(m_hBar, &QScrollBar::valueChanged, this, &CSourceEditor::OnHScrollBarValueChanged);
    if (m_vBar)
        connect(m_vBar, &QScrollBar::valueChanged, this, &CSourceEditor::OnVScrollBarValueChanged);
}

void CSourceEditor::OnHScrollBarValueChanged(int) { Repaint(); }
void CSourceEditor::OnVScrollBarValueChanged(int) { Repaint(); }

void CSourceEditor::OnCursorBlinkTimerTimeout()
{
    // A focus change that went unannounced still ends the blinking here.
    if (!HasFocus()) {
        StopBlink();
        return;
    }
    m_blinkPhase = !m_blinkPhase;
    UpdateCursorRect();
}

void CSourceEditor::RestartBlink()
{
    // Starting with the phase on shows the caret at once, and starting a running timer begins its
    // interval anew, so the caret stays on for a full interval.
    m_blinkPhase = true;
    if (!m_doc.Path().isEmpty() && HasFocus())
        m_blinkTimer.start();
    else
        m_blinkTimer.stop();
}

void CSourceEditor::StopBlink()
{
    m_blinkTimer.stop();
    m_blinkPhase = false;
    UpdateCursorRect();
}

void CSourceEditor::UpdateCursorRect()
{
    if (m_cursor.y() < 0)
        return;
    // The caret is a one-pixel line at the left of its column (PaintCanvas);
    // a pixel either side covers rounding.
    const int h = GetLineHeight();
    const int x = GetTextLeft() + m_cursor.x() * GetCharWidth() - HScroll();
    m_canvas->update(QRect(x - 1, RowToViewRow(m_cursor.y()) * h, 3, h));
}

void CSourceEditor::OnFocusChanged()
{
    if (HasFocus())
        RestartBlink();
    else
        StopBlink();
    // The cursor's row is highlighted only in the focused editor.
    UpdateChangedRows();
    // The comparison in UpdateChangedRows covers the view, row colours and cursor position but not
    // the blink phase, so the caret needs its own update.
    UpdateCursorRect();
}

// --- Selection and words ------------------------------------------------------------

void CSourceEditor::SetSelection(QPoint Pos, int Length)
{
    // Clips the selection to the row: on a row of length 12, start 5 and length 10 select 7
    // characters, and a start of 15 gives an empty selection at 12. The cursor goes to the end of
    // the selection, but CursorPositionChanged is not emitted, unlike in SetCursorTextPos.
    const int row = Pos.y();
    if (row < 0 || row > GetRowCount())
        return;
    const int lineLength = GetLineLength(row);
    int start = Pos.x();
    int length = Length;
    if (start > lineLength) {
        start = lineLength;
        length = 0;
    } else {
        length = std::min(Length, lineLength - start);
    }
    // The given start counts from the instruction's text, while selections are held in display
    // columns that include the indent.
    if (!GetLine(row).IsSource)
        start += GetInstIndent(row);
    m_selection.Start = QPoint(start, row);
    m_selection.End = QPoint(start + length, row);
    if (start + length != m_cursor.x())
        m_preferredCol = start + length;
    m_cursor = QPoint(std::clamp(start + length, 0, std::max(0, lineLength)), row);
    // Painted with the next event pass: a caller usually scrolls the new
    // selection into view next, and a paint now would draw the old place.
    m_canvas->update();
}

void CSourceEditor::ClearSelection()
{
    m_selection.Clear();
    UpdateChangedRows();
}

QString CSourceEditor::GetSelectedText()
{
    return m_doc.SelectedText(m_selection);
}

QRect CSourceEditor::GetSelectionViewRect()
{
    QPoint first;
    QPoint end;
    // A selection dragged backwards has its end before its start; normalizing orders the two.
    m_selection.GetNormalized(&first, &end);
    const int w = GetCharWidth();
    const int h = GetLineHeight();
    const int t = GetTextLeft();
    const int top = TopRow();
    return QRect(QPoint(first.x() * w + t - HScroll(), (first.y() - top) * h - h / 2),
                 QPoint(end.x() * w + t - HScroll(), (end.y() - top) * h + h - h / 2));
}

QString CSourceEditor::GetWordAt(QPoint Point, int Mode, bool Round)
{
    const int row = GetRowAt(Point.y());
    const int w = GetCharWidth();
    int x = (Round ? w / 2 : 0) + m_lineNumberMargin + Point.x() + HScroll() - GetTextLeft();
    // The row's text does not contain the indent drawn before it, so the indent is taken off to
    // get a column within the text.
    if (!GetLine(row).IsSource)
        x -= GetInstIndent(row) * w;
    return TextPartAt(row, x < 1 ? -1 : x / w, Mode);
}

QString CSourceEditor::GetWordUnderCursor()
{
    // After RemoveCursor the row is -1, whose text is empty, so the result is empty as well.
    const int row = m_cursor.y();
    int column = m_cursor.x();
    if (!GetLine(row).IsSource)
        column -= GetInstIndent(row);
    return TextPartAt(row, column, WORD_IDENTIFIER);
}

QString CSourceEditor::TextPartAt(int row, int column, int mode, int *start)
{
    // With tabs expanded, a display column is directly an index into this string; *start is
    // therefore a display column within the text too, not an index into the raw row.
    const QString text = Util::ExpandTabs(m_doc.RowText(row).toString(), m_doc.TabWidth());
    int first = 0;
    int length = 0;
    if (mode == WORD_EXPRESSION)
        Util::GetExpressionAt(text, column, first, length);
    else
        Util::GetWordAt(text, column, first, length);
    if (start)
        *start = first;
    return text.mid(first, length);
}

void CSourceEditor::SelectAll()
{
    // This is one past the last row, so the selection ends beyond it and the last row lies wholly
    // inside. The cursor does not move.
    const int last = GetRowCount();
    m_selection.Block = false;
    m_selection.Start = QPoint(0, 0);
    m_selection.End = QPoint(GetLineLength(last), last);
    Repaint();
}

void CSourceEditor::OnActionSelectAllTriggered()
{
    SelectAll();
    Repaint();
}

void CSourceEditor::OnActionCopyTriggered()
{
    QApplication::clipboard()->setText(GetSelectedText());
}

// --- Highlights -------------------------------------------------------------------

void CSourceEditor::HighlightAddr(U32 Addr, const QColor &Color)
{
    m_addrHighlights.insert(Addr, Color.rgb());
    UpdateChangedRows();
}

void CSourceEditor::HighlightSrcLine(const CSrcLoc &Loc, const QColor &Color)
{
    // The file of the location is ignored, so the caller must pass lines of the shown document.
    // Nothing is repainted here; the colour appears with the next paint of the row.
    m_lineHighlights.insert(Loc.Line, Color.rgb());
}

void CSourceEditor::ClearHighlights(const QColor &Color)
{
    if (!Color.isValid()) {
        m_addrHighlights.clear();
        m_lineHighlights.clear();
        return;
    }
    // Color.rgb() drops the alpha, here as when the highlights were stored, so colours that differ
    // only in alpha match.
    const QRgb rgb = Color.rgb();
    m_addrHighlights.removeIf([rgb](const auto &it) { return it.value() == rgb; });
    m_lineHighlights.removeIf([rgb](const auto &it) { return it.value() == rgb; });
}

// --- Focus ------------------------------------------------------------------------

bool CSourceEditor::HasFocus() const
{
    // Inside a debugger window that window's focus alone decides; the widgets' own focus counts
    // only when there is none.
    if (CWindow *window = CWindow::GetContainingWindow(const_cast<CSourceEditor *>(this)))
        return window->HasFocus();
    return m_canvas->hasFocus() || hasFocus();
}

// --- Fonts ------------------------------------------------------------------------

void CSourceEditor::OnFontChanged(const QFont &Font)
{
    const QFontMetrics metrics(Font);
    // The width of '0' stands for every character in all column arithmetic, so the font must be
    // monospaced, with whole-pixel advances as MakeCodeFont makes them.
    m_charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    m_lineHeight = metrics.height();
    m_ascent = metrics.ascent();
    m_strokeWidth = GetFontStrokeWidth(Font);
    const QFontMetrics numbers(GetFont(FONT_LINE_NUMBERS));
    // The global function is meant; without the :: the member GetLineHeight would hide it.
    m_lineNumberFontHeight = ::GetLineHeight(FONT_LINE_NUMBERS);
    m_lineNumberDigitWidth = GetTextWidth(FONT_LINE_NUMBERS, QStringLiteral("0"));
    m_lineNumberAscent = numbers.ascent();
    m_doc.InvalidateWidestRow();
    Repaint();
}
