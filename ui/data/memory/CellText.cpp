// CCellText: Latin-1 text placed one glyph per cell.
#include "ui/data/memory/CellText.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>

void CCellText::SetFont(const QFont &Font)
{
    const QFontMetricsF metrics(Font);
    // A hair below a whole number is that number (the metrics are 1/64 pixel).
    m_cellWidth = int(std::ceil(metrics.horizontalAdvance(QLatin1Char('0')) - 1.0 / 64));
    m_lineHeight = int(std::ceil(std::max(metrics.height(), metrics.lineSpacing())));
    m_ascent = metrics.ascent();
    m_raw = QRawFont::fromFont(Font);
    QChar chars[256];
    for (int i = 0; i < 256; ++i)
        chars[i] = QChar(ushort(i));
    int count = 256;
    if (!m_raw.isValid() || !m_raw.glyphIndexesForChars(chars, 256, m_glyphs, &count))
        std::fill(std::begin(m_glyphs), std::end(m_glyphs), 0u);
}

void CCellText::Draw(QPainter &Painter, int x, int y, const char *Text, int Count) const
{
    if (Count <= 0 || !Text)
        return;
    if (!m_raw.isValid()) {
        Painter.drawText(QPointF(x, y + m_ascent), QString::fromLatin1(Text, Count));
        return;
    }
    // Blanks draw nothing: only the visible characters become glyphs. The
    // lists keep their room from line to line.
    m_glyphList.clear();
    m_positions.clear();
    for (int i = 0; i < Count; ++i) {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        if (c == ' ')
            continue;
        m_glyphList.append(m_glyphs[c]);
        m_positions.append(QPointF(qreal(i) * m_cellWidth, 0));
    }
    if (m_glyphList.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setGlyphIndexes(m_glyphList);
    run.setPositions(m_positions);
    Painter.drawGlyphRun(QPointF(x, y + m_ascent), run);
}
