// CMemoryWindow: painting the lines of the view on the editor's viewport.
#include "ui/data/memory/MemoryWindow.h"

#include "ui/framework/Colors.h"
#include "ui/framework/TextEdit.h"

#include <QPaintEvent>
#include <QPainter>

// Repaints the lines of a memory view on the text editor's viewport. OnPaint turns the area to
// repaint into a range of line numbers, and PaintLine draws each of those lines in layers:
// background, selection, text, change-level runs, cursor. The order matters, because a later layer
// fills over the earlier ones and redraws the characters it covered. CellRect turns a line and a
// column into pixels, so that the fills share one margin, character width and line height with the
// text. The line and run buffers belong to OnPaint and are reused from line to line.
QRect CMemoryWindow::CellRect(int Line, int Column, int Count) const
{
    return QRect(m_margin + Column * m_charWidth, Line * m_lineHeight, Count * m_charWidth, m_lineHeight);
}

bool CMemoryWindow::OnPaint(QWidget *pWidget)
{
    QWidget *viewport = m_form.textEditor->viewport();
    if (pWidget != viewport)
        return false;
    QPainter painter(viewport);
    const CMemoryLayout &layout = m_content.Layout;
    const bool showLines = IsVisible() && m_content.VisibleLines > 0 && layout.BytesPerLine > 0 && !IsEmpty()
                           && m_content.HasView();
    if (!showLines) {
        painter.fillRect(viewport->rect(), GetBaseColor());
        return true;
    }
    // An unaligned start is moved down to an item boundary instead of being drawn: with ItemSize
    // 4, address 0x1002 becomes 0x1002 - 2 = 0x1000. The painter is ended first, so that none is
    // active on the viewport while GoToAddress runs.
    if (m_alignViewStart && layout.ItemSize > 1 && m_content.View.Addr % layout.ItemSize != 0) {
        painter.end();
        GoToAddress(m_content.View.Addr - m_content.View.Addr % layout.ItemSize, false);
        return true;
    }
    // The lines the paint event asks for: those marked for repainting, or
    // all of them after an expose.
    const QRect area = m_paintRect.isValid() ? m_paintRect : viewport->rect();
    const int first = std::max(area.top() / std::max(m_lineHeight, 1), 0);
    const int last = std::min(area.bottom() / std::max(m_lineHeight, 1), m_content.VisibleLines - 1);
    U32 selLo = 0, selHi = 0;
    const bool hasSel = m_content.GetSelectionInView(&selLo, &selHi);
    char buffer[CMemoryLayout::LINE_BUFFER_SIZE];
    MEMORY_RUN runs[CMemoryLayout::MAX_RUNS];
    for (int line = first; line <= last; ++line)
        PaintLine(painter, line, buffer, runs, selLo, selHi, hasSel);
    // Below the last line (a viewport taller than the lines) stays clean.
    const int bottom = m_content.VisibleLines * m_lineHeight;
    if (area.bottom() >= bottom)
        painter.fillRect(QRect(0, bottom, viewport->width(), viewport->height() - bottom), GetBaseColor());
    // Must follow the loop, since FormatLine reads Levels for each line.
    m_content.DropOldLevels();
    return true;
}

void CMemoryWindow::PaintLine(QPainter &Painter, int Line, char *Buffer, MEMORY_RUN *Runs, U32 SelLo, U32 SelHi,
                              bool HasSel)
{
    const CMemoryLayout &layout = m_content.Layout;
    QWidget *viewport = m_form.textEditor->viewport();
    const QColor base = GetBaseColor();
    Painter.fillRect(QRect(0, Line * m_lineHeight, viewport->width(), m_lineHeight), base);
    int runCount = 0;
    const int n = layout.FormatLine(Buffer, CMemoryLayout::LINE_BUFFER_SIZE, Line, m_content.View, &m_content.Levels,
                                    Runs, &runCount);
    const QColor light = GetColor(COLOR_HIGHLIGHT_LIGHT);
    // A last column of -1 makes both ranges empty, so selected() is false for every column when
    // the line has no selection.
    int hexFirst = 0, hexLast = -1, textFirst = 0, textLast = -1;
    if (HasSel && layout.SelectedColumns(Line, SelLo, SelHi, &hexFirst, &hexLast, &textFirst, &textLast)) {
        Painter.fillRect(CellRect(Line, hexFirst, hexLast - hexFirst + 1), light);
        Painter.fillRect(CellRect(Line, textFirst, textLast - textFirst + 1), light);
    }
    const auto selected = [&](int column) {
        return (column >= hexFirst && column <= hexLast) || (column >= textFirst && column <= textLast);
    };
    const int top = Line * m_lineHeight;
    Painter.setPen(GetTextColor(true));
    m_cells.Draw(Painter, m_margin, top, Buffer, n);

    for (int i = 0; i < runCount; ++i) {
        const MEMORY_RUN &run = Runs[i];
        // Only the first n characters of Buffer belong to this line; a run that reaches past them
        // is skipped whole.
        if (run.Column + run.Length > n)
            continue;
        // The run's characters are drawn anew on their own background: the
        // level's colour, or what lay under them (base or selection).
        QColor bg = GetChangeLevelColor(run.Level, false);
        // A level without a visible colour of its own must not wipe out the selection under it.
        // The run's first column decides for the whole run.
        if (!bg.isValid() || bg.alpha() == 0 || bg == base)
            bg = selected(run.Column) ? light : base;
        Painter.fillRect(CellRect(Line, run.Column, run.Length), bg);
        Painter.setPen(GetChangeLevelColor(run.Level, true));
        m_cells.Draw(Painter, m_margin + run.Column * m_charWidth, top, Buffer + run.Column, run.Length);
    }

    // The cursor is marked twice, at its digit and at its text character. It comes last, so that
    // neither the selection nor a run's colour covers it.
    if (layout.LineOf(m_content.Cursor) == Line) {
        const QColor dark = GetColor(COLOR_HIGHLIGHT_DARK);
        Painter.setPen(Qt::white);
        for (int column : {layout.ColumnOfAddr(m_content.Cursor, m_content.CursorDigit),
                           layout.TextColumnOfAddr(m_content.Cursor)}) {
            if (column < 0 || column >= n)
                continue;
            Painter.fillRect(CellRect(Line, column, 1), dark);
            m_cells.Draw(Painter, m_margin + column * m_charWidth, top, Buffer + column, 1);
        }
    }
}
