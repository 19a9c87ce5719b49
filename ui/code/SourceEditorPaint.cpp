// CSourceEditor: geometry, scroll ranges, row colours and the painting of rows, selection, gutter and cursor.
#include "ui/code/SourceEditor.h"

#include "ui/code/SourceCodeInfo.h"
#include "ui/code/SourceEditorPrefs_p.h"

#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Highlight.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Painting.h"

#include <QPainter>
#include <QScrollBar>

#include <cstdlib>
#include <vector>

namespace {

// Lays out and paints the editor's canvas, keeping rows in document coordinates that the painter
// shifts by the scroll position. A paint event updates the scroll bars first, then fills row
// backgrounds, then draws the selection, the text, the gutter and the cursor, in that order. The
// view and row colours last painted are kept in m_painted. UpdateChangedRows compares that record
// with the current state, so a moved PC or cursor repaints single rows instead of the whole
// canvas. Syntax colours are made when a row is first painted and stay with the row until they are
// cleared.
constexpr QRgb kOpaqueWhite = 0xFFFFFFFF;

enum PAINTER_FONT : int { PAINTER_FONT_NONE = -1, PAINTER_FONT_CODE = 0, PAINTER_FONT_LINE_NUMBERS = 1 };

// Counts how often the value can be divided by ten: 1234 goes through 123, 12 and 1, which gives
// 4. Zero and negative values give 1.
int DecimalDigits(int value)
{
    int digits = 1;
    for (int v = value; v >= 10; v /= 10)
        ++digits;
    return digits;
}

// QColor::rgb() sets the alpha to 0xFF, so the results can be compared directly with other colours
// obtained the same way, as GetRowColor does.
QRgb Rgb(int colorId)
{
    return GetColor(colorId).rgb();
}

} // namespace

// --- Geometry -----------------------------------------------------------------------

bool CSourceEditor::ExpansionBarShown() const
{
    return SourceEditorPrefs::ShowExpansionBar();
}

// Measures the line number at the first row below the view, or at the last row near the end of the
// document. The width therefore depends on the scroll position: the text moves right by one
// character when that number goes from 99 to 100.
int CSourceEditor::GetLineNumberWidth() const
{
    const int rows = GetRowCount();
    const int below = TopRow() + GetVisibleRowCount();
    int line = below < rows - 1 ? GetLine(below).Line : GetLine(rows - 1).Line;
    if (line < 1)
        line = 1;
    return DecimalDigits(line) * GetCharWidth();
}

int CSourceEditor::LineNumberArea() const
{
    return m_lineNumbersShown ? GetLineNumberWidth() + m_lineNumberMargin + 2 : 0;
}

// The expansion bar is a square column one line height wide, so its presence moves the text by the
// row height. PaintCanvas, PaintSelection and PaintRowText all start from this value and must
// agree on it.
int CSourceEditor::GetTextLeft() const
{
    if (ExpansionBarShown())
        return LineNumberArea() + GetLineHeight() + 2;
    return m_lineNumbersShown ? GetLineNumberWidth() + m_lineNumberMargin + 6 : 4;
}

// With ForBox the result is the small box centred in the bar's cell, otherwise the whole cell. For
// a row height of 16 the edge is 9, made even to 10, and the offset is 3. Without the bar the box
// is empty.
QRect CSourceEditor::GetExpandBoxRect(int Row, bool ForBox) const
{
    const int h = GetLineHeight();
    int edge = h;
    if (ForBox) {
        if (ExpansionBarShown()) {
            edge = int(h / 1.66666);
            if (edge % 2)
                ++edge;
        } else {
            edge = 0;
        }
    }
    const int offset = (h - edge) / 2;
    return QRect(LineNumberArea() + offset, Row * h + offset, edge, edge);
}

// The rectangle is in document coordinates and at least as wide as the canvas, so short rows are
// still filled to the right edge.
QRect CSourceEditor::GetRowRect(int Row)
{
    const int h = GetLineHeight();
    const int width = std::max(m_canvas->width(), GetTextLeft() + m_doc.WidestRow() * GetCharWidth());
    return QRect(0, Row * h, width, h);
}

// --- Scroll bars --------------------------------------------------------------------

void CSourceEditor::UpdateScrollBars()
{
    if (!m_hBar || !m_vBar)
        return;
    const int widest = m_doc.WidestRow();
    const int visibleWidth = m_canvas->width();
    const int visibleHeight = m_canvas->height();
    const int horizontalMax = GetTextLeft() + widest * GetCharWidth() + m_lineNumberMargin - visibleWidth;
    // A negative maximum means that everything fits; it is not a valid range, and the branch
    // further down resets the bar to zero instead.
    if (horizontalMax >= 0 && horizontalMax != m_hBar->maximum()) {
        m_hBar->setRange(0, horizontalMax);
        m_hBar->setSingleStep(GetCharWidth());
        m_hBar->setPageStep(visibleWidth);
    }
    const int visibleRows = GetVisibleRowCount();
    // The extra row leaves space below the last one: 100 rows with 30 visible give a maximum of
    // 71, so rows 71 to 99 and one empty row can be shown.
    const int verticalMax = std::max(0, GetRowCount() + 1 - visibleRows);
    if (verticalMax != m_vBar->maximum()) {
        m_vBar->setRange(0, verticalMax);
        m_vBar->setSingleStep(1);
        // Paging moves one row less than the view holds, which keeps one row of context on the
        // screen.
        m_vBar->setPageStep(std::max(1, visibleRows - 1));
    }
    const bool showHorizontal = horizontalMax > 0;
    if (!showHorizontal && !m_hBar->isHidden())
        m_hBar->setRange(0, 0);
    // isHidden() tells the bar's own state even while the window is not shown, unlike isVisible().
    // Equality here means that the bar is in the wrong state and has to be switched.
    if (m_hBar->isHidden() == showHorizontal) {
        m_hBar->setVisible(showHorizontal);
        m_hBar->update();
    }
    // The product is formed in 64 bits because row height times row count can exceed an int in a
    // very long document.
    const bool showVertical = I64(GetLineHeight()) * GetRowCount() > visibleHeight;
    if (m_vBar->isHidden() == showVertical) {
        m_vBar->setVisible(showVertical);
        m_vBar->update();
    }
}

// --- Row colours ----------------------------------------------------------------------

bool CSourceEditor::IsPcRow(int row)
{
    const CSourceLine &r = GetLine(row);
    if (r.Start < 0)
        return false;
    if (GetRowAddr(row) == I64(m_pcAddr))
        return true;
    // A source row can also match by file and line, which marks it when its own address is not the
    // PC. Instruction rows match by address only.
    return r.IsSource && m_pcLoc.IsValid() && m_pcLoc.File == m_doc.FileNo() && r.Line == m_pcLoc.Line;
}

// Returns the first highlighted instruction among the line's first InstRows addresses, or -1 when
// there is none. The index lets GetRowColor compare the instruction with the one before it.
int CSourceEditor::GetHighlightedInstIndex(int Row) const
{
    const CSourceLine &r = GetLine(Row);
    for (int i = 0; i < r.ExpansionAddrs.size() && i < r.InstRows; ++i)
        if (m_addrHighlights.contains(r.ExpansionAddrs[i]))
            return i;
    return -1;
}

// The first rule that applies decides: a row with a negative Start has the base colour, then come
// the cursor, the highlights and the plain background. UpdateChangedRows calls this again to find
// changed rows, so whatever affects the colour has to be read here.
QRgb CSourceEditor::GetRowColor(int Row)
{
    const QRgb base = GetBaseColor().rgb();
    const CSourceLine &r = GetLine(Row);
    if (r.Start < 0)
        return base;
    if (r.IsSource)
        (void)GetRowAddr(Row);   // cached for the PC test and the side bar
    // With a selection present, the cursor's row keeps its ordinary colour. The trace colour does
    // not need the focus, while the normal cursor colour does, and it gives way to the PC colour
    // when the PC placed the cursor there.
    if (Row == m_cursor.y() && m_selection.IsEmpty()) {
        if (m_traceSelectionShown)
            return Rgb(COLOR_PC_BACKTRACE);
        if (HasFocus() && !(m_cursorPlacedByPC && IsPcRow(Row))) {
            QColor c = GetColor(COLOR_HIGHLIGHT_LIGHT);
            if (!r.IsSource && r.AddrGroup % 2)
                c = c.darker(110);
            return c.rgb();
        }
    }
    if (r.IsSource) {
        const auto it = m_lineHighlights.constFind(r.Line);
        if (it == m_lineHighlights.cend())
            return base;
        const QRgb color = it.value();
        const int f = GetHighlightedInstIndex(Row);
        // The highlight sits on an instruction that directly follows the one
        // above it: the line is not entered at its start, so the source row
        // shows the quieter colour.
        if (f >= 1
            && U64(std::llabs(I64(r.ExpansionAddrs[f]) - I64(r.ExpansionAddrs[f - 1])))
                   <= SourceCodeInfo::Get().MaxInstLen()) {
            if (color == Rgb(COLOR_PC_ACTIVE))
                return Rgb(COLOR_PC_INACTIVE);
            if (color == Rgb(COLOR_CALL_SITE_ACTIVE))
                return Rgb(COLOR_CALL_SITE_INACTIVE);
            return base;
        }
        return color;
    }
    const auto it = m_addrHighlights.constFind(U32(r.Address));
    if (it != m_addrHighlights.cend())
        return it.value();
    // Neighbouring address groups alternate between two backgrounds by the parity of AddrGroup; an
    // address highlight found above takes precedence.
    return Rgb(r.AddrGroup % 2 ? COLOR_INLINE_ASM_BACKG_ALTERNATE : COLOR_INLINE_ASM_BACKG);
}

// Rows without ranges are coloured again by PaintRowText, so clearing them is enough to apply new
// syntax colours at the next paint.
void CSourceEditor::ClearColorRanges()
{
    m_doc.ClearColorRanges();
    Repaint();
}

// --- Colouring ----------------------------------------------------------------------

int CSourceEditor::GetColorStartRow(int row) const
{
    // Every row's state is known once the block-comment scan ran, so a row
    // is coloured from the state of the source row above it.
    return row;
}

// Rebuilds one row's colour ranges and, for a source row, the state that the next source row
// starts from. Rows below are not touched, so their ranges stay as they were even if this state
// changes.
void CSourceEditor::ColorizeRow(int row)
{
    CSourceLine *r = m_doc.MutableLine(row);
    if (!r)
        return;
    r->ColorRanges.clear();
    const bool source = r->IsSource;
    int language = HL_LANG_DISASSEMBLY;
    int state = 0;
    if (source) {
        language = GetSourceLanguage(m_doc.Extension());
        // The state comes from the nearest source row above: instruction rows
        // in between carry the disassembly tokenizer's state, not the file's.
        const int above = m_doc.OwnerRow(row - 1);
        state = above >= 0 ? GetLine(above).HighlighterState : 0;
    } else {
        Highlight::SetMnemonicColumn(SourceEditorPrefs::ShowEncodingsAsm() ? 20 : 10);
    }
    const QString text = m_doc.RowText(row).toString();
    HL_RANGES ranges;
    QList<int> styles;
    Highlight::TokenizeLine(language, text, ranges, styles, &state);
    // PaintRowText places each piece directly after the previous one, so a gap between ranges
    // would pull the following text to the left.
    Highlight::FillGaps(ranges, styles, int(text.size()));
    if (source)
        r->HighlighterState = state;
    const QColor textColor = GetTextColor(true);
    for (int i = 0; i < ranges.size(); ++i) {
        // A range without a matching style is shown as plain text.
        QColor color = GetSyntaxColor(i < styles.size() ? styles[i] : HL_PLAIN);
        if (!source && color == textColor)
            color = ShadeColor(color, 110);
        r->ColorRanges.append(COLOR_RANGE{ranges[i].start, ranges[i].length, color.rgb()});
    }
}

// --- Painting ---------------------------------------------------------------------------

bool CSourceEditor::OnPaint(QWidget *pWidget, const QRect &Dirty)
{
    if (pWidget != m_canvas)
        return false;
    // The ranges come first because setRange can clamp the scroll values, and the painting below
    // reads its top row and horizontal offset from them.
    UpdateScrollBars();
    PaintCanvas(Dirty);
    return true;
}

// Takes a snapshot of what the canvas should show now. The row colours are not part of it;
// PaintCanvas fills them in as it paints the rows.
CSourceEditor::PAINTED_VIEW CSourceEditor::CurrentView() const
{
    PAINTED_VIEW v;
    v.Valid = true;
    v.Top = TopRow();
    v.HScroll = HScroll();
    v.Rows = GetRowCount();
    v.LineHeight = GetLineHeight();
    v.Size = m_canvas->size();
    v.Cursor = m_cursor;
    v.Selection = m_selection;
    return v;
}

void CSourceEditor::UpdateChangedRows()
{
    const PAINTED_VIEW now = CurrentView();
    // If the view itself differs from the painted one, the kept colours no longer belong to the
    // same rows, so the whole canvas is scheduled.
    if (!now.SameView(m_painted) || !m_canvas->isVisible()) {
        m_canvas->update();
        return;
    }
    const int h = now.LineHeight;
    // Takes a row counted from the top of the view. A cursor scrolled out of sight, such as row 50
    // with the top at 60, gives -10 and is ignored.
    const auto updateViewRow = [&](int viewRow) {
        if (viewRow >= 0 && viewRow < m_painted.RowColors.size())
            m_canvas->update(QRect(0, viewRow * h, m_canvas->width(), h));
    };
    // The rows' colours ask the program database: in one hold of its lock.
    SourceCodeInfo::Get().RunBatch([&] {
        for (int i = 0; i < m_painted.RowColors.size(); ++i)
            if (now.Top + i < now.Rows && GetRowColor(now.Top + i) != m_painted.RowColors[i])
                updateViewRow(i);
    });
    // The cursor's row has its own colour, line number and caret.
    if (now.Cursor != m_painted.Cursor) {
        updateViewRow(m_painted.Cursor.y() - now.Top);
        updateViewRow(now.Cursor.y() - now.Top);
    }
}

// Sets the font only when the kind changes. Callers start with PAINTER_FONT_NONE, so their first
// call always sets it.
void CSourceEditor::SetPainterFont(QPainter &p, int fontKind, int *current)
{
    if (*current == fontKind)
        return;
    *current = fontKind;
    p.setFont(fontKind == PAINTER_FONT_LINE_NUMBERS ? GetFont(FONT_LINE_NUMBERS) : m_canvas->font());
}

void CSourceEditor::PaintCanvas(const QRect &Dirty)
{
    QPainter p(m_canvas);
    p.setFont(m_canvas->font());
    const QRect dirty = Dirty.isEmpty() ? m_canvas->rect() : Dirty & m_canvas->rect();
    p.fillRect(dirty, GetBaseColor());
    const int top = TopRow();
    const int visible = GetVisibleRowCount();
    const int h = GetLineHeight();
    const int hs = HScroll();
    // Rows outside the region are on the screen as they are: only a moved
    // PC or cursor repaints part of the canvas (UpdateChangedRows).
    const auto inDirty = [&](int viewRow) { return (viewRow + 1) * h > dirty.top() && viewRow * h <= dirty.bottom(); };
    const PAINTED_VIEW now = CurrentView();
    const bool whole = dirty == m_canvas->rect();
    if (whole || !now.SameView(m_painted)) {
        m_painted = now;
        m_painted.Valid = whole;
        // The writes to RowColors below need one entry for each visible row.
        m_painted.RowColors.fill(kOpaqueWhite, std::max(0, visible));
    }
    // A moved cursor is taken as painted only when both its rows are.
    if (!whole && m_cursor != m_painted.Cursor
        && !(inDirty(m_cursor.y() - top) && inDirty(m_painted.Cursor.y() - top)))
        m_painted.Valid = false;
    m_painted.Cursor = m_cursor;
    // From here on a row is drawn at row * h. Parts that must not scroll sideways, such as the
    // gutter, add hs back to their x.
    p.translate(-hs, -top * h);

    // A row's colour asks the program database (a row without code asks at
    // every paint), and so does the expansion bar's box the first time: the
    // questions of all rows in one hold of its lock, not one wait each. The
    // colours are kept for the bar and the line numbers, which show them again.
    std::vector<QRgb> colors(size_t(std::max(0, visible)), GetBaseColor().rgb());
    const bool expansionBar = ExpansionBarShown();
    SourceCodeInfo::Get().RunBatch([&] {
        for (int i = 0; i < visible; ++i) {
            const int row = top + i;
            if (row >= GetRowCount())
                break;
            if (!inDirty(i))
                continue;
            colors[size_t(i)] = GetRowColor(row);
            if (expansionBar)
                (void)IsRowExpandable(row);
        }
    });
    for (int i = 0; i < visible; ++i) {
        const int row = top + i;
        if (row >= GetRowCount())
            break;
        if (!inDirty(i))
            continue;
        const QRgb color = colors[size_t(i)];
        m_painted.RowColors[i] = color;
        if (color != kOpaqueWhite)
            p.fillRect(GetRowRect(row), QColor::fromRgba(color));
    }
    // Drawn after the row backgrounds, which would cover it, and before the text, which has to
    // stay readable on top.
    if (m_selection.Start.x() >= 0 && m_selection.Start.y() >= 0 && m_selection.End.x() >= 0
        && m_selection.End.y() >= 0 && m_selection.Start != m_selection.End)
        PaintSelection(p);
    for (int i = 0; i < visible; ++i)
        if (top + i >= 0 && inDirty(i))
            PaintRow(p, top + i, colors[size_t(i)]);
    // Comes after the rows because horizontally scrolled text runs under the gutter; each number's
    // cell is filled first and covers it.
    if (m_lineNumbersShown) {
        p.setFont(GetFont(FONT_LINE_NUMBERS));
        p.setPen(GetColor(COLOR_LINE_NUMBERS));
        for (int i = 0; i < visible; ++i)
            if (inDirty(i))
                PaintLineNumber(p, top + i, colors[size_t(i)]);
    }
    if (ExpansionBarShown()) {
        p.setPen(GetColor(COLOR_LINE_NUMBER_SEPARATOR));
        const int x = LineNumberArea() + h + hs;
        p.drawLine(x, 0, x, m_canvas->height() + h * GetRowCount());
    }
    // The caret is left out when its column has scrolled past the left edge of the text area,
    // where it would appear in the gutter.
    if (m_blinkPhase && HasFocus() && m_cursor.y() >= 0 && m_cursor.x() * GetCharWidth() >= hs) {
        p.setPen(QColor(0xFF000000u));
        const int x = GetTextLeft() + m_cursor.x() * GetCharWidth();
        // Within its own row: a row repainted alone must take all of it away.
        p.drawLine(x, m_cursor.y() * h, x, (m_cursor.y() + 1) * h - 1);
    }
}

void CSourceEditor::PaintSelection(QPainter &p)
{
    QPoint first;
    QPoint end;
    m_selection.GetNormalized(&first, &end);
    const int w = GetCharWidth();
    const int h = GetLineHeight();
    const int t = GetTextLeft();
    const QColor color = GetColor(COLOR_HIGHLIGHT_LIGHT);
    if (m_selection.Block) {
        p.setPen(color);
        p.setBrush(color);
        p.drawRect(QRect(QPoint(t + first.x() * w, first.y() * h), QPoint(t + end.x() * w, end.y() * h)));
        p.setBrush(Qt::NoBrush);
        return;
    }
    const int top = TopRow();
    const int visible = GetVisibleRowCount();
    // The first row starts at the selection's column and the last ends at its column; rows between
    // are filled to their text length. From column 5 of row 2 to column 3 of row 4, row 3 is
    // filled completely. An empty row between gets no fill. Only rows near the view are visited,
    // however long the selection is.
    for (int row = std::max(first.y(), top); row <= end.y() && row - top <= visible; ++row) {
        const int left = row == first.y() ? t + first.x() * w : t;
        const int right = row == end.y() ? t + end.x() * w : t + GetLineLength(row) * w;
        if (right > left)
            p.fillRect(QRect(left, row * h, right - left, h), color);
    }
}

void CSourceEditor::PaintRow(QPainter &p, int row, QRgb color)
{
    if (row >= GetRowCount())
        return;
    const CSourceLine &r = GetLine(row);
    const int h = GetLineHeight();
    const int w = GetCharWidth();
    const int t = GetTextLeft();
    const int hs = HScroll();
    if (!r.IsSource && SourceEditorPrefs::IndentInlineAssembly()) {
        // The indent guide: from the row's top to its bottom at the column
        // left of the instruction text, turning right under the last row.
        p.setPen(QPen(Qt::gray, m_strokeWidth));
        // The cast truncates toward zero: a character width of 8 puts the guide 5 pixels left of
        // the instruction text.
        const int x = t + GetInstIndent(row) * w + int(-w * 0.6666);
        const int rowTop = row * h;
        const int rowBottom = rowTop + h - 1;
        p.drawLine(x, rowTop - 1, x, rowBottom + 1);
        if (GetLine(row + 1).IsSource)
            p.drawLine(x, rowBottom + 1, x + w, rowBottom + 1);
    }
    PaintRowText(p, row);
    if (ExpansionBarShown()) {
        // Filled after the text, so that text scrolled sideways does not show through the bar. The
        // cell takes the row's colour to continue its background.
        p.fillRect(QRect(LineNumberArea() + hs, row * h, h, h), QColor::fromRgba(color));
        if (IsRowExpandable(row))
            DrawExpandBox(GetExpandBoxRect(row, true).translated(hs, 0), &p, GetLine(row).Expanded);
    }
}

void CSourceEditor::PaintRowText(QPainter &p, int row)
{
    const int h = GetLineHeight();
    const int w = GetCharWidth();
    const int top = row * h;
    int fontKind = PAINTER_FONT_NONE;
    if (!m_syntaxColoring) {
        SetPainterFont(p, PAINTER_FONT_CODE, &fontKind);
        p.setPen(GetTextColor(true));
        p.drawText(QPoint(GetTextLeft(), top + m_ascent), m_doc.DisplayText(row));
        return;
    }
    if (GetLine(row).ColorRanges.isEmpty())
        for (int i = GetColorStartRow(row); i <= row; ++i)
            if (GetLine(i).ColorRanges.isEmpty())
                ColorizeRow(i);
    const CSourceLine &r = GetLine(row);
    const QStringView text = m_doc.RowText(row);
    const int tabWidth = m_doc.TabWidth();
    int x = GetTextLeft() + (r.IsSource ? 0 : GetInstIndent(row)) * w;
    QRgb pen = 0;
    bool first = true;
    // Only the first drawn range uses its Start for positioning; later ones follow from the width
    // already drawn.
    for (const COLOR_RANGE &range : r.ColorRanges) {
        if (range.Length == 0)
            continue;
        if (first) {
            x += range.Start * w;
            first = false;
        }
        SetPainterFont(p, PAINTER_FONT_CODE, &fontKind);
        // Zero stands for no pen set yet. The ranges made by ColorizeRow hold opaque colours, so
        // none of them equals it.
        if (pen != range.Color || pen == 0) {
            pen = range.Color;
            p.setPen(QColor::fromRgba(pen));
        }
        const QString piece = Util::ExpandTabs(text.mid(range.Start, range.Length).toString(), tabWidth);
        p.drawText(QPoint(x, top + m_ascent), piece);
        // Advances by the length after tab expansion, which relies on every character being one
        // cell wide.
        x += w * int(piece.size());
    }
}

// Fills the gutter cell for instruction rows too, but writes a number only for source rows. The
// cell is as wide as LineNumberArea, so it ends where the expansion bar begins.
void CSourceEditor::PaintLineNumber(QPainter &p, int row, QRgb color)
{
    const int h = GetLineHeight();
    const int w = GetCharWidth();
    const int hs = HScroll();
    const int width = GetLineNumberWidth();
    const QRect cell(hs, row * h, width + m_lineNumberMargin + 2, h);
    p.fillRect(cell, QColor::fromRgba(color));
    const CSourceLine &r = GetLine(row);
    if (!r.IsSource)
        return;
    const int line = r.Line;
    const bool cursorRow = row == m_cursor.y();
    bool show = false;
    switch (SourceEditorPrefs::LineNumberFreq()) {
    case LINE_NUMBERS_CURRENT:
        show = cursorRow;
        break;
    case LINE_NUMBERS_ALL:
        show = true;
        break;
    case LINE_NUMBERS_EVERY_5:
        show = cursorRow || line % 5 == 0;
        break;
    case LINE_NUMBERS_EVERY_10:
        show = cursorRow || line % 10 == 0;
        break;
    default:
        break;
    }
    if (!show)
        return;
    // Centres a digit in its character cell: a width of 10 and a digit width of 7 give 2 extra
    // pixels. The offset ignores the digit count, so numbers are left-aligned.
    const int dx = m_lineNumberMargin + (w < m_lineNumberDigitWidth ? 0 : (w - m_lineNumberDigitWidth + 1) / 2);
    const int dy = h < m_lineNumberFontHeight ? 0 : (h - m_lineNumberFontHeight) / 2;
    // drawText takes the baseline, hence the added ascent.
    p.drawText(QPoint(cell.left() + dx, cell.top() + dy + m_lineNumberAscent), QString::number(line));
}
