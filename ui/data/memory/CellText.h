// CCellText: draws Latin-1 text one character per fixed cell of whole pixels.
#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>

class QPainter;

// A monospace font's advance is rarely a whole number of pixels, and letter
// spacing does not make it one under every hinting setting; yet the memory
// window draws a line in one piece and then single changed characters and
// the cursor into their cells. Placing every glyph at column * cell width
// keeps both on the same pixels. Glyph indexes of the 256 Latin-1 codes are
// looked up once per font. Thread: GUI. Owner: the memory window.
class CCellText {
public:
    void SetFont(const QFont &Font);
    // The cell: the rounded-up advance of "0" and the line height.
    int CellWidth() const { return m_cellWidth; }
    int LineHeight() const { return m_lineHeight; }
    // Draws n characters with the first cell's left edge at x and the line's top at y.
    void Draw(QPainter &Painter, int x, int y, const char *Text, int Count) const;

private:
    QRawFont m_raw;
    quint32 m_glyphs[256] = {};
    int m_cellWidth = 0;
    int m_lineHeight = 0;
    qreal m_ascent = 0;
    mutable QList<quint32> m_glyphList;
    mutable QList<QPointF> m_positions;
};
