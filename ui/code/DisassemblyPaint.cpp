// CDisassemblyWindow: incremental painting of the rows, the instruction line layout, scroll ranges and side bar.
#include "ui/code/DisassemblyWindow.h"
#include "ui/code/SourceCodeInfo.h"

#include "ui/code/BreakpointMarks.h"
#include "ui/code/SideBar.h"

#include "core/CallStack.h"
#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/Highlight.h"
#include "foundation/SysVar.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Painting.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>

namespace {

// Character columns at which a trailing comment may start; see CommentColumn.
constexpr int kTabStops[] = {60, 75, 90, 105, 120};
constexpr int kColumnChars = 11;   // address column, and encoding column when shown

// Writes the PC only when it returns true, which needs a connected and halted device.
bool IsHaltedNow(U64 *pc)
{
    const CDevice *dev = DEVEVENT_GetDevice();
    if (!dev || !dev->IsConnected() || !dev->IsHalted())
        return false;
    *pc = dev->GetPC();
    return true;
}

// An enabled or disabled breakpoint is combined with one more fact: the PC comes before a call
// site, and the derived form shows only where neither applies.
int SideBarMarker(int bp, bool atPC, bool atCallSite, bool derived)
{
    if (bp == BP_STATE_ON) {
        if (atPC)
            return SIDEBAR_MARKER_BP_PC;
        if (atCallSite)
            return SIDEBAR_MARKER_BP_CALL_SITE;
        return derived ? SIDEBAR_MARKER_BP_DERIVED : SIDEBAR_MARKER_BP;
    }
    if (bp == BP_STATE_DISABLED) {
        if (atPC)
            return SIDEBAR_MARKER_BP_DISABLED_PC;
        if (atCallSite)
            return SIDEBAR_MARKER_BP_DISABLED_CALL_SITE;
        return derived ? SIDEBAR_MARKER_BP_DERIVED_DISABLED : SIDEBAR_MARKER_BP_DISABLED;
    }
    if (atPC)
        return SIDEBAR_MARKER_PC;
    return atCallSite ? SIDEBAR_MARKER_CALL_SITE : SIDEBAR_MARKER_NONE;
}

// A font whose glyph runs look as its drawn text does: no decoration or
// spacing that drawText adds to the glyphs.
bool DrawsAsGlyphs(const QFont &font)
{
    return !font.underline() && !font.overline() && !font.strikeOut() && font.letterSpacing() == 0
           && font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase;
}

} // namespace

// The value includes alpha, so a pen of the same colour but different opacity is replaced. An
// equal pen is kept to spare the painter a state change.
void SetPainterPenRgb(QPainter *Painter, U32 Rgb)
{
    if (Painter->pen().color().rgba() != Rgb)
        Painter->setPen(QColor::fromRgba(Rgb));
}

// --- The repaint set -------------------------------------------------------------------------

void CDisassemblyWindow::ScheduleRepaintRow(int ViewRow)
{
    // Takes a row relative to m_topRow. Rows outside the page are ignored, so callers may pass the
    // result of a failed lookup less m_topRow without checking it.
    if (ViewRow >= 0 && ViewRow < GetVisibleRowCount() - 1)
        m_repaintSet.insert(ViewRow);
}

void CDisassemblyWindow::ScheduleRepaintAll()
{
    m_repaintSet.clear();
    const int visible = GetVisibleRowCount();
    // This includes the last counted row, which ScheduleRepaintRow refuses: with 20 visible rows
    // the set gets 0 to 19, not 0 to 18.
    for (int v = 0; v < visible; ++v)
        m_repaintSet.insert(v);
}

void CDisassemblyWindow::Repaint()
{
    ScheduleRepaintAll();
    if (m_textEdit)
        m_textEdit->viewport()->update();
}

// A small value is an index into the colour table; anything from COLOR_COUNT up is resolved as a
// colour value.
QColor CDisassemblyWindow::RowColor(U32 Value) const
{
    return Value < U32(COLOR_COUNT) ? GetColor(int(Value)) : ResolveColorValue(Value);
}

// --- The paint pass ---------------------------------------------------------------------------

QHash<int, CDisassemblyWindow::RowFills> CDisassemblyWindow::WantedFills()
{
    // The key is the row in the arrangement, not on the page. Each entry has one slot per kind: 0
    // for a call site, 1 for the PC, 2 for the selection. A row can hold several, and OnPaint
    // draws them in slot order, so the selection comes out on top.
    QHash<int, RowFills> fills;
    // An address without a row comes in as -1 and is skipped.
    const auto add = [&](int row, int kind, const QColor &color) {
        if (row >= 0)
            fills[row][size_t(kind)] = color.rgba();
    };
    const bool active = IsActive();
    U64 pc = 0;
    // Only the halted state matters here. The highlighted PC is m_pcAddr, the one the window was
    // told to show, not the one just read.
    if (IsHaltedNow(&pc)) {
        for (U64 site : CCallStack::_GetSingleton()->GetCallSites())
            add(FindRowOfAddr(U32(site)), 0, GetCallSiteRowColor(active));
        if (m_pcAddr >= 0)
            add(FindRowOfAddr(U32(m_pcAddr)), 1, GetPCRowColor(active));
    }
    const bool traceSelection = s_traceSelectionShown;
    if (HasFocus() || traceSelection)
        add(m_selectedRow, 2, GetColor(traceSelection ? COLOR_PC_BACKTRACE : COLOR_HIGHLIGHT_LIGHT));
    return fills;
}

// Compares the highlights wanted now with those last painted and schedules only the rows that
// differ, so a moved PC or changed focus does not cost a full page.
void CDisassemblyWindow::RepaintChangedFills()
{
    if (!m_textEdit || !IsEnabled() || !IsVisible())
        return;
    const QHash<int, RowFills> wanted = WantedFills();
    const int before = int(m_repaintSet.size());
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (m_paintedFills.value(it.key()) != it.value())
            ScheduleRepaintRow(it.key() - m_topRow);
    // The first loop cannot see rows that have lost their highlight, as they no longer appear in
    // the wanted set.
    for (auto it = m_paintedFills.cbegin(); it != m_paintedFills.cend(); ++it)
        if (!wanted.contains(it.key()))
            ScheduleRepaintRow(it.key() - m_topRow);
    // A set that has not grown means no further row needs painting, so no update is requested.
    if (int(m_repaintSet.size()) != before)
        m_textEdit->viewport()->update();
}

bool CDisassemblyWindow::OnPaint(QWidget *pWidget)
{
    if (!m_textEdit || pWidget != m_textEdit->viewport())
        return false;
    // An empty set means Qt asked for the paint by itself, for instance after the window was
    // uncovered, and nobody scheduled rows for it.
    if (m_repaintSet.isEmpty())
        ScheduleRepaintAll();
    QPainter p(pWidget);
    p.setFont(m_textEdit->font());
    const QRect area = pWidget->rect();
    if (IsEmpty()) {
        p.fillRect(area, GetBaseColor());
        return true;
    }
    const int visible = GetVisibleRowCount();
    if (RowsMissing()) {
        // A page grown by a resize or shown again: its rows are arranged soon.
        if (m_updateTimer && !m_updateTimer->isActive())
            m_updateTimer->start();
        // The repaint set is left as it is, so the rows scheduled so far are still due at the next
        // paint.
        return false;
    }
    // Only a full repaint may clear the whole area; in a partial one the rows not in the set must
    // keep their pixels.
    if (m_repaintSet.isEmpty() || m_repaintSet.size() >= visible) {
        p.fillRect(area, GetBaseColor());
        m_paintedFills.clear();
    }
    const int scroll = m_hBar->value();
    QSet<int> filled;
    const QHash<int, RowFills> wanted = WantedFills();
    // The records of all rows about to be redrawn are dropped, and the loop below puts back those
    // that still have a highlight. m_paintedFills thus keeps matching the screen for
    // RepaintChangedFills.
    for (int v : std::as_const(m_repaintSet))
        m_paintedFills.remove(m_topRow + v);
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const int v = it.key() - m_topRow;
        if (v < 0 || v >= visible - 1 || !m_repaintSet.contains(v))
            continue;
        // A slot of 0 means that kind is absent. Later slots are drawn over earlier ones.
        for (QRgb color : it.value())
            if (color != 0)
                p.fillRect(QRect(1 - scroll, v * m_lineHeight, ROW_WIDTH, m_lineHeight), QColor::fromRgba(color));
        // Remembered so that the row loop does not paint the ordinary background over the
        // highlight.
        filled.insert(v);
        m_paintedFills.insert(it.key(), it.value());
    }

    const bool showEncodings = *SysVars[PREF_SHOW_ENCODINGS_ASM].Value != 0;
    const int indent = AnnotationsShown() ? ANNOTATED_INDENT : 0;
    const QColor selectedText = GetTextColor(true);
    for (int v : std::as_const(m_repaintSet)) {
        const int r = m_topRow + v;
        QRect rect(-scroll, v * m_lineHeight, ROW_WIDTH, m_lineHeight);
        // The row's own band: a glyph's descent stays in its row, as the
        // text rects once kept it.
        p.setClipRect(QRect(0, v * m_lineHeight, area.width(), m_lineHeight));
        const bool annotation = IsAnnotationRow(r);
        // In a partial repaint the old text is still there, so a row without a highlight has to be
        // erased with its own background first.
        if (!filled.contains(v)) {
            if (annotation)
                p.fillRect(rect, RowColor(m_arrangement.Rows[size_t(r)].BackColor));
            else
                p.fillRect(rect, pWidget->palette().color(pWidget->backgroundRole()));
        }
        // A row number outside the arrangement gets its background but no text.
        if (r >= 0 && r < GetRowCount())
            PaintRowText(&p, m_arrangement.Rows[size_t(r)], annotation, r == m_selectedRow, rect, showEncodings, indent,
                         selectedText);
    }
    p.setClipping(false);
    // Runs after the rows, since painting them may have raised m_widestText, from which the range
    // is computed.
    UpdateHorizScrollBar();
    // Cleared only once the rows are drawn; until then the set is what the loops above walk
    // through.
    m_repaintSet.clear();
    StartWarmUp();
    return true;
}

void CDisassemblyWindow::PaintRowText(QPainter *Painter, const DISASM_ROW &Row, bool Annotation, bool Selected,
                                      QRect Rect, bool ShowEncodings, int Indent, const QColor &SelectedText)
{
    // Annotation text is a single run measured by its character count, while an instruction line
    // is measured piece by piece in PaintSyntaxText.
    if (Annotation) {
        Painter->setPen(Selected ? SelectedText : RowColor(Row.TextColor));
        DrawRowText(Painter, Rect, Row.Text);
        m_widestText = std::max(m_widestText, int(Row.Text.size()) * m_charWidth);
    } else {
        Rect.translate(Indent, 0);
        PaintInstLine(Painter, &Rect, Row.Addr, ShowEncodings, true, 255);
    }
}

bool CDisassemblyWindow::s_traceSelectionShown = false;

// The stop must lie beyond the column, so that a gap remains before the comment: 59 gives 60, but
// 60 gives 75. Past the last stop the comment follows directly, so 130 stays 130.
int CDisassemblyWindow::CommentColumn(int c)
{
    for (int stop : kTabStops)
        if (stop > c)
            return stop;
    return c;
}

// An address that does not fit in 32 bits is not decoded; it goes straight to the text lookup.
QString CDisassemblyWindow::RowInstText(I64 Addr)
{
    // The analysis texts are dropped when the core's decoding may have
    // changed (a new execution mode at connect, a reconfigured plugin), which
    // can happen after the rows were arranged: a row's text is decoded again
    // when it is shown, so that no row stays without its instruction.
    if (Addr >= 0 && Addr <= 0xFFFFFFFFll && !CodeAnalysis::IsKnownInst(U32(Addr)))
        (void)CodeAnalysis::DisassembleOne(U32(Addr));
    return CodeAnalysis::GetInstText(Addr);
}

// Rect is moved along as the columns are drawn, so the caller's rectangle is changed. The variable
// c counts the same progress in characters, without the indent.
int CDisassemblyWindow::PaintInstLine(QPainter *Painter, QRect *Rect, U32 Addr, bool ShowEncodings, bool AlignComments,
                                      int Alpha)
{
    const QString text = RowInstText(Addr);
    QColor pen = GetTextColor(true);
    pen.setAlpha(Alpha);
    SetPainterPenRgb(Painter, pen.rgba());
    DrawRowText(Painter, *Rect, Util::FormatHex(Addr, 8, false, Util::GetShowHexBlocks()));
    Rect->setLeft(Rect->left() + kColumnChars * m_charWidth);
    int c = kColumnChars;
    if (ShowEncodings) {
        DrawRowText(Painter, *Rect, GetEncodingText(Addr, true));
        Rect->setLeft(Rect->left() + kColumnChars * m_charWidth);
        c += kColumnChars;
    }
    // The first semicolon splits the instruction from its comment. When alignment is off, -1 sends
    // the whole text down the unsplit path.
    const int k = AlignComments ? int(text.indexOf(QLatin1Char(';'))) : -1;
    if (k >= 0) {
        PaintSyntaxText(Painter, text.left(k), Rect, Alpha);
        // With encodings shown, c is 22; an instruction part of 20 characters ends at 42, so the
        // comment starts at column 60.
        const int column = CommentColumn(c + k);
        // Set from the viewport's edge and not from the current left side, so comments line up
        // whether or not the rows are indented.
        Rect->setLeft(column * m_charWidth - m_hBar->value());
        PaintSyntaxText(Painter, text.mid(k), Rect, Alpha);
        return c;
    }
    PaintSyntaxText(Painter, text, Rect, Alpha);
    return c + int(text.size());
}

void CDisassemblyWindow::DrawRowText(QPainter *Painter, const QRect &Rect, const QString &Text)
{
    const QFont &font = Painter->font();
    // The raw font is kept between calls and rebuilt only when the painter's font changes. An
    // invalid raw font marks one that has to go through drawText.
    if (!(font == m_glyphFont)) {
        m_glyphFont = font;
        m_glyphRaw = DrawsAsGlyphs(font) ? QRawFont::fromFont(font) : QRawFont();
    }
    const QFontMetricsF metrics(font);
    // Centres the text in the row: with height 20, ascent 12 and descent 4, the baseline is 2 + 12
    // = 14 below the top.
    const QPointF baseline(Rect.left(), Rect.top() + (Rect.height() - (metrics.ascent() + metrics.descent())) / 2
                                            + metrics.ascent());
    // The glyphs and kerned advances straight from the font: what the text
    // layout would place, without its shaping and line layout, which were
    // nine tenths of a page's paint. A character the font lacks is drawn from
    // a fallback font: that text takes the layout's way.
    if (m_glyphRaw.isValid()) {
        const QList<quint32> glyphs = m_glyphRaw.glyphIndexesForString(Text);
        // Glyph index 0 stands for a character the font lacks. A differing count means that
        // characters and glyphs do not pair up one to one, as with surrogate pairs.
        if (glyphs.size() == Text.size() && !glyphs.contains(0u)) {
            const QList<QPointF> advances = m_glyphRaw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
            QList<QPointF> positions;
            positions.reserve(advances.size());
            QPointF at;
            for (const QPointF &advance : advances) {
                // Each glyph is placed at the sum of the advances before it: advances of 7, 7 and
                // 7 give positions 0, 7 and 14.
                positions << at;
                at += advance;
            }
            QGlyphRun run;
            run.setRawFont(m_glyphRaw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            Painter->drawGlyphRun(baseline, run);
            return;
        }
    }
    Painter->drawText(baseline, Text);
}

void CDisassemblyWindow::PaintSyntaxText(QPainter *Painter, const QString &Text, QRect *Rect, int Alpha)
{
    HL_RANGES ranges;
    QList<int> styles;
    // The state starts at 0 on each call, so nothing carries over from one row to the next, or
    // from an instruction to its split-off comment.
    int state = 0;
    Highlight::SetMnemonicColumn(0);
    Highlight::TokenizeLine(HL_LANG_DISASSEMBLY, Text, ranges, styles, &state);
    // The loop draws only what lies inside a range, so characters between tokens need a range too
    // or they would be missing on screen.
    Highlight::FillGaps(ranges, styles, int(Text.size()));
    const QColor textColor = GetTextColor(true);
    const int scroll = m_hBar ? m_hBar->value() : 0;
    for (int i = 0; i < ranges.size(); ++i) {
        const int s = ranges[i].start;
        const int n = ranges[i].length;
        QColor color = GetSyntaxColor(i < styles.size() ? styles[i] : HL_PLAIN);
        // Only pieces in the ordinary text colour fade with Alpha; other syntax colours stay as
        // they are.
        if (Alpha != 255 && color == textColor)
            color.setAlpha(Alpha);
        SetPainterPenRgb(Painter, color.rgba());
        // Each piece starts at its character column times m_charWidth, so rounding in one piece's
        // glyph advances does not shift the next.
        const QRect r(Rect->left() + s * m_charWidth, Rect->top(), n * m_charWidth, Rect->height());
        DrawRowText(Painter, r, Text.mid(s, n));
        // The rectangle is already shifted left by the scroll offset, which is added back: a right
        // edge of 500 at offset 120 means a text width of 620. Otherwise the scroll range would
        // shrink while scrolling.
        m_widestText = std::max(m_widestText, r.right() + scroll);
    }
}

QString CDisassemblyWindow::GetEncodingText(U32 Addr, bool NarrowBlank)
{
    // The core layer's text entry gives the instruction's text, so the
    // encoding is written here from the bytes the plugin decoded: code as
    // the architecture's manuals and objdump write it (Thumb-2 in halfwords,
    // a RISC-V instruction as one number), a data unit as one little-endian
    // value of its size.
    const int map = Core::GetMapItemIndex(Addr);
    const Core::MAP_ITEM *item = map >= 0 ? Core::MapItem(map) : nullptr;
    const bool data = item && item->kind == 1;
    // Only the low byte of the instruction size is taken as the length.
    const U32 len = data ? Core::GetDataUnitSize(Addr) : (Core::GetInstrSize(Addr) & 0xFF);
    U8 bytes[8] = {};
    // A length of zero, one over 8 bytes or a failed read gives an empty text, and the encoding
    // column stays blank.
    if (len == 0 || len > sizeof bytes || CorePlugin::HostReadMem(Addr, len, bytes) != 0)
        return QString();
    QString text;
    if (data) {
        // Runs from the last byte to the first: 78 56 34 12 in memory becomes 12345678.
        for (U32 i = len; i-- > 0;)
            text += QString::asprintf("%02X", unsigned(bytes[i]));
    } else if (len % 2 == 0 || !SourceCodeInfo::CoreWritesParcels()) {
        text = SourceCodeInfo::FormatEncoding(bytes, len, SourceCodeInfo::CoreWritesParcels()).toUpper();
    } else {
        // A unit clipped to an odd length: its halfwords, then the last byte.
        for (U32 i = 0; i + 1 < len; i += 2)
            text += QString::asprintf("%04X ", unsigned(bytes[i] | bytes[i + 1] << 8));
        // The loop stops before an unpaired byte: 00 BF 12 becomes BF00 from the loop and 12 from
        // here.
        text += QString::asprintf("%02X", unsigned(bytes[len - 1]));
    }
    if (NarrowBlank) {
        // Replaces just the first blank; later ones stay.
        const int blank = int(text.indexOf(QLatin1Char(' ')));
        if (blank >= 0)
            text[blank] = Util::DIGIT_SEPARATOR;
    }
    return text;
}

// --- Scroll bars -------------------------------------------------------------------------------

void CDisassemblyWindow::UpdateVertScrollBar()
{
    const int visible = GetVisibleRowCount();
    // With 300 rows and 20 visible the range is 0 to 280. The upper end is at least 1, so the bar
    // can still be moved when all rows fit.
    m_vBar->setRange(0, std::max(1, GetRowCount() - visible));
    // One row less than the page, so that a row of the old page stays in view after paging.
    m_vBar->setPageStep(std::max(1, visible - 1));
    m_vBar->setSingleStep(1);
    // Set after the range, which would otherwise limit the value to the old bounds. Setting the
    // value triggers no slider action, so the action handler is not entered again from here.
    m_vBar->setValue(m_topRow);
}

void CDisassemblyWindow::UpdateHorizScrollBar()
{
    // The range is in pixels: a widest text of 900 with characters of 8 in an editor 700 wide
    // gives 900 + 8 + 2 - 700 = 210.
    const int maximum = std::max(0, m_widestText + m_charWidth + 2 - m_textEdit->width());
    if (m_hBar->maximum() != maximum)
        m_hBar->setMaximum(maximum);
    // This runs on each completed paint of the rows, so the frame is touched only on a real
    // change; showing or hiding it alters the layout and causes further paints.
    if (m_hBarFrame->isVisible() != (maximum > 0))
        m_hBarFrame->setVisible(maximum > 0);
    m_hBar->setSingleStep(std::max(1, m_lineHeight));
}

// --- Side bar ----------------------------------------------------------------------------------

void CDisassemblyWindow::UpdateSidebar()
{
    const int visible = GetVisibleRowCount();
    // Until the page is fully arranged, the side bar keeps its previous markers; AfterTopRowChange
    // therefore arranges the rows before calling this.
    if (!m_sideBar || m_topRow < 0 || GetRowCount() < visible + m_topRow)
        return;
    U64 pc = 0;
    const bool halted = IsHaltedNow(&pc);
    CDevice *dev = DEVEVENT_GetDevice();
    const CCallStack *stack = CCallStack::_GetSingleton();
    IBreakpointMarks &marks = GetBreakpointMarks();
    QList<int> rows, markers, counterRows;
    QList<U32> starts, ends;
    const int reserve = visible * 4 / 3;
    counterRows.reserve(reserve);
    starts.reserve(reserve);
    ends.reserve(reserve);
    for (int v = 0; v < visible; ++v) {
        const int r = m_topRow + v;
        // Annotation rows get neither a marker nor a counter. The lists hold view row numbers, so
        // skipped rows leave no misalignment.
        if (IsAnnotationRow(r))
            continue;
        const I64 a = GetRowAddr(r);
        int bp = BP_STATE_OFF;
        bool derived = false;
        if (a >= 0 && dev) {
            bp = dev->GetBPInfo(U32(a)).state;
            derived = marks.IsDerivedBP(U32(a));
        }
        // Compared with the PC read from the device just now, not with m_pcAddr.
        const bool atPC = halted && a >= 0 && U64(a) == pc;
        const bool atCallSite = halted && a >= 0 && stack->IsCallSite(U64(a));
        rows << v;
        markers << SideBarMarker(bp, atPC, atCallSite, derived);
        counterRows << v;
        // All ones stands in for a row without an address, which keeps the three counter lists
        // equally long.
        const U32 addr = a >= 0 ? U32(a) : 0xFFFFFFFFu;
        starts << addr;
        // Start and end are the same address, so a row's counter covers just the item that begins
        // there.
        ends << addr;
    }
    m_sideBar->SetMarkers(rows, markers);
    m_sideBar->SetExecCounters(counterRows, starts, ends);
}
