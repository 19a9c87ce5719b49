// CInstrTraceWindow: layout, painting, scrolling and keyboard, mouse and wheel navigation of the bottom-up block list.
#include "ui/trace/InstrTraceWindow.h"

#include "ui/trace/InstrTraceRow.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Painting.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/ToolTip.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

// Content coordinates: y grows downward and every block lies at negative y;
// block 0 sits at the bottom, the newest block at the top. Canvas y =
// content y + canvas height - 5 + vertical value.

int CInstrTraceWindow::BlockHeight(const CFuncBlock &Block) const
{
    int h = GetHeaderRowHeight();
    // Rows are placed upward from the block's bottom edge, so the 2 extra pixels form a gap
    // between the header and the topmost row. With a header of 20 and rows of 16, three PCs give
    // 20 + 48 + 2 = 70.
    if (Block.IsExpanded)
        h += int(Block.PCs.size()) * m_rowHeight + 2;
    return h;
}

// Places the blocks in [First, End). A Delta other than 0 shifts them all by that amount, which
// suits one block changing its height. A Delta of 0 stacks them anew on the block before First:
// heights 70 and 20 give offsets 0 and 70. Offsets are distances upward from the bottom of block
// 0.
void CInstrTraceWindow::UpdateBlockOffsets(int First, int End, I64 Delta)
{
    const int count = int(m_blocks.size());
    // End equal to First passes on purpose. Expanding the newest block moves no other block, but
    // the content bounds still have to be refreshed.
    if (End < First || count == 0)
        return;
    First = std::clamp(First, 0, count);
    End = std::min(End, count);
    if (Delta != 0) {
        for (int i = First; i < End; ++i)
            m_blocks[i].yOffset += Delta;
    } else {
        I64 y = First > 0 ? m_blocks[First - 1].yOffset + BlockHeight(m_blocks[First - 1]) : 0;
        for (int i = First; i < End; ++i) {
            m_blocks[i].yOffset = y;
            y += BlockHeight(m_blocks[i]);
        }
    }
    UpdateContentBounds();
}

void CInstrTraceWindow::UpdateContentBounds()
{
    if (m_blocks.isEmpty()) {
        // With -1 the content height, computed as m_contentY2 + 1, becomes 0.
        m_contentY2 = -1;
        return;
    }
    const CFuncBlock &newest = m_blocks.last();
    m_contentY2 = newest.yOffset + BlockHeight(newest) + 5;
}

QRect CInstrTraceWindow::InnerCanvasRect() const
{
    return m_canvas->rect().adjusted(3, 2, -3, -4);
}

int CInstrTraceWindow::ToCanvasY(I64 ContentY) const
{
    const I64 y = ContentY + m_canvas->height() - 5 + m_vBar->value();
    // Offsets in a long trace can exceed an int. The clamp to 2^30 keeps such blocks far outside
    // the view while leaving room for the additions done on the resulting rectangles.
    return int(std::clamp<I64>(y, -(I64(1) << 30), I64(1) << 30));
}

// The exact inverse of ToCanvasY as long as that did not clamp. With a canvas height of 400 and
// scroll value 0, canvas y 394 gives -1, the lowest content line.
I64 CInstrTraceWindow::ToContentY(int CanvasY) const
{
    return I64(CanvasY) - m_canvas->height() + 5 - m_vBar->value();
}

QRect CInstrTraceWindow::BlockRect(int Idx) const
{
    const CFuncBlock &b = m_blocks[Idx];
    const I64 top = -(b.yOffset + BlockHeight(b));
    const int y1 = ToCanvasY(top);
    // Both corners belong to the rectangle, hence the -1: offset 70 and height 20 cover content y
    // -90 to -71, which is 20 lines.
    const int y2 = ToCanvasY(-b.yOffset - 1);
    return QRect(QPoint(3, y1), QPoint(InnerCanvasRect().width() + 2, y2));
}

QRect CInstrTraceWindow::GetItemRect(const CItem &Item) const
{
    if (Item.FuncIdx < 0 || Item.FuncIdx >= m_blocks.size())
        return QRect();
    const QRect block = BlockRect(Item.FuncIdx);
    if (Item.InstIdx < 0)
        return QRect(block.left(), block.top(), block.width(), GetHeaderRowHeight());
    // Instruction 0 is the lowest row. With an exclusive bottom of 395 and rows of 16, its top is
    // 379 and that of instruction 1 is 363. Expansion is not checked here, so a caller has to
    // expand the block before relying on a row's rectangle.
    const int bottom = block.bottom() + 1;   // exclusive
    return QRect(block.left(), bottom - (Item.InstIdx + 1) * m_rowHeight, block.width(), m_rowHeight);
}

bool CInstrTraceWindow::IsNewestBlockVisible() const
{
    if (m_blocks.isEmpty())
        return true;
    return BlockRect(int(m_blocks.size()) - 1).top() >= InnerCanvasRect().top();
}

// The order matters: the bounds feed the range, and setValue clamps to the range, so with a stale
// maximum the view would stop short of the newest block.
void CInstrTraceWindow::FollowNewest()
{
    UpdateContentBounds();
    UpdateScrollBars();
    m_vBar->setValue(m_vBar->maximum());
}

// Not a pure query: when it returns true it has already recorded the new state as painted. A
// caller that then skips the repaint loses it, because the next call sees no difference.
bool CInstrTraceWindow::IsRepaintRequired()
{
    PaintedState now;
    now.Blocks = int(m_blocks.size());
    now.Total = m_totalInsts;
    now.X2 = m_contentX2;
    now.Y2 = m_contentY2;
    now.V = m_vBar->value();
    now.H = m_hBar->value();
    now.Current = m_current;
    now.Canvas = m_canvas->rect();
    now.Highlight = m_backtraceHighlight;
    const PaintedState &was = m_painted;
    if (now.Blocks == was.Blocks && now.Total == was.Total && now.X2 == was.X2 && now.Y2 == was.Y2 && now.V == was.V
        && now.H == was.H && now.Current == was.Current && now.Canvas == was.Canvas && now.Highlight == was.Highlight)
        return false;
    m_painted = now;
    return true;
}

void CInstrTraceWindow::UpdateScrollBars()
{
    const QRect inner = InnerCanvasRect();
    const I64 contentHeight = m_contentY2 + 1;
    // Scrolling starts when the content exceeds 95% of the inner height, so some space stays free
    // above the newest block at the maximum. For content 1000 and canvas 406 the maximum is 1000 -
    // 385.7, cut to 614. The cap of 2e9 keeps the value inside an int.
    const double room = double(contentHeight) - 0.95f * inner.height();
    const int oldMax = m_vBar->maximum();
    // Has to be read before setRange changes the maximum. If the user holds the left button with
    // the bar at its newest end, the bar stays at that end while the content grows.
    const bool follow = m_vBar->value() == oldMax && (QApplication::mouseButtons() & Qt::LeftButton);
    const int vMax = room < 0 ? 0 : int(std::min<double>(double(contentHeight) - 0.95f * m_canvas->height(), 2e9));
    m_vBar->setRange(0, std::max(0, vMax));
    m_vBar->setPageStep(std::max(1, inner.height() - 2 * m_rowHeight));
    m_vBar->setSingleStep(m_rowHeight);
    m_vBar->setVisible(m_vBar->maximum() > 0);
    if (follow)
        m_vBar->setValue(m_vBar->maximum());
    // m_contentX2 grows while PaintInsts measures the source texts, so this range becomes right
    // after the rows have been painted.
    const int hMax = std::max(0, m_contentX2 + 1 - inner.width());
    m_hBar->setRange(0, hMax);
    m_hBar->setPageStep(std::max(1, inner.width() - 2 * m_charWidth));
    m_hBar->setSingleStep(m_charWidth);
    m_hBar->setVisible(hMax > 0);
}

int CInstrTraceWindow::GetStickyHeaderBlock() const
{
    if (m_blocks.isEmpty())
        return -1;
    const int viewTop = InnerCanvasRect().top();
    // The negated content y is the height above the bottom of all blocks, the same measure as
    // yOffset. The loop then tests the blocks around the hit by their real rectangles.
    const int atTop = FindBlockByInstIndex(-ToContentY(viewTop), false);
    const int first = std::max(0, atTop - 3);
    const int last = std::min(int(m_blocks.size()) - 1, first + 10);
    for (int i = first; i <= last; ++i) {
        const QRect r = BlockRect(i);
        // The header is pinned while enough of the block remains below it: the header itself, two
        // rows and 2 pixels. With the view top at 2, a header of 20 and rows of 16, the block must
        // reach down to 2 + 2 + 20 + 32 = 56.
        if (r.contains(3, viewTop) && r.bottom() - 2 * m_rowHeight >= viewTop + 2 + GetHeaderRowHeight())
            return m_blocks[i].IsExpanded && !m_blocks[i].PCs.isEmpty() ? i : -1;
    }
    return -1;
}

QRect CInstrTraceWindow::HeaderRect(int Idx) const
{
    QRect header = GetItemRect(CItem{Idx, -1});
    // The result depends on m_sticky, so that has to be current before a header is painted or
    // hit-tested.
    if (Idx == m_sticky)
        header.moveTop(InnerCanvasRect().top());
    return header;
}

QRect CInstrTraceWindow::ExpandBoxRect(const QRect &Header) const
{
    // For rows of 16 the inset is int(4.97) = 4, so a header of 20 gets a box of 12. An odd side
    // is rounded up: a header of 21 gives 13, then 14.
    const int inset = int(m_rowHeight / 3.222);
    int side = Header.height() - 2 * inset;
    if (side % 2)
        side += 1;
    return QRect(Header.left() + inset, Header.top() + inset, side, side);
}

QColor CInstrTraceWindow::GetItemColor(const CItem &Item) const
{
    const bool focus = m_canvas->hasFocus();
    if (Item.FuncIdx >= 0 && Item.InstIdx == -1) {
        if (Item == m_current && focus)
            return GetColor(COLOR_HIGHLIGHT_LIGHT);
        return ShadeColor(GetBaseColor(), 15);
    }
    if (Item.FuncIdx >= 0 && Item == m_current) {
        // The backtrace colour wins over the focus colour and shows without keyboard focus as
        // well. Headers have returned above, so it applies to instruction rows.
        if (m_backtraceHighlight)
            return GetColor(COLOR_PC_BACKTRACE);
        if (focus)
            return GetColor(COLOR_HIGHLIGHT_LIGHT);
    }
    return GetBaseColor();
}

// --- Painting -----------------------------------------------------------------------------

bool CInstrTraceWindow::OnPaint(QWidget *pWidget)
{
    if (pWidget != m_canvas)
        return false;
    UpdateContentBounds();
    // Determined before any block is painted, because PaintBlock leaves out the pinned header and
    // HeaderRect moves it.
    m_sticky = GetStickyHeaderBlock();
    UpdateScrollBars();
    QPainter p(m_canvas);
    p.fillRect(m_canvas->rect(), GetBaseColor());
    p.setClipRect(InnerCanvasRect().adjusted(0, 0, 0, 2));
    if (!m_blocks.isEmpty()) {
        // The scroll value less 5 is the height above the content's bottom at the lower canvas
        // edge. Painting starts two blocks below that.
        const int atBottom = FindBlockByInstIndex(I64(m_vBar->value()) - 5, false);
        const int first = std::max(0, atBottom - 2);
        // A block is at least as high as its header, so this bounds how many can be in view: 400 /
        // 20 + 4 = 24. The cost of painting thus does not grow with the length of the trace.
        const int span = m_canvas->height() / std::max(1, GetHeaderRowHeight()) + 4;
        const int last = std::min(int(m_blocks.size()) - 1, first + span);
        const QRect visible = InnerCanvasRect();
        for (int i = first; i <= last; ++i)
            if (BlockRect(i).intersects(visible))
                PaintBlock(p, i);
        // The pinned header lies over the rows of its block.
        if (m_sticky >= 0)
            PaintHeader(p, m_sticky);
    }
    // The painter is finished first, because the scrolling below can change the bars and request
    // another paint of the same canvas.
    p.end();
    if (!m_blocks.isEmpty()) {
        // The canvas may have had another height when the rows came in.
        if (m_followNewest && m_vBar->value() != m_vBar->maximum())
            FollowNewest();
        // Postponed scrolls run here, when canvas size and ranges match what was just painted. The
        // flag is cleared before the call so that a paint caused by the scroll does not repeat it.
        // If a point is pending too, it is applied second and wins.
        if (m_pendingItemScroll) {
            m_pendingItemScroll = false;
            ScrollToItem(m_pendingItem, m_pendingMargin);
        }
        if (m_pendingPointScroll) {
            m_pendingPointScroll = false;
            ScrollTo(m_pendingPoint.x(), m_pendingPoint.y());
        }
        // Painting may have raised m_contentX2, so the horizontal range is computed once more.
        UpdateScrollBars();
    }
    return true;
}

void CInstrTraceWindow::PaintBlock(QPainter &p, int Idx)
{
    const CFuncBlock &block = m_blocks[Idx];
    // Rows first, then the frame, then the header, since each is drawn over the previous one. The
    // pinned header is left to OnPaint, which draws it after the last block.
    if (block.IsExpanded)
        PaintInsts(p, Idx);
    const QRect r = BlockRect(Idx);
    p.setPen(QColor(Qt::white).darker(130));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 3, 3);
    if (Idx != m_sticky)
        PaintHeader(p, Idx);
    // Marks the old end of the trace. At canvas height 400 and scroll value 0 the block ends at
    // 394 and the line lies at 396, below the inner area's 395 but inside the clip, which OnPaint
    // extends by 2 pixels.
    if (Idx == 0) {
        p.setPen(QColor(170, 170, 170));
        p.drawLine(r.left() + 2, r.bottom() + 2, r.right() - 2, r.bottom() + 2);
    }
}

void CInstrTraceWindow::PaintHeader(QPainter &p, int Idx)
{
    const CFuncBlock &block = m_blocks[Idx];
    const QRect header = HeaderRect(Idx);
    const CItem item{Idx, -1};
    const QColor back = GetItemColor(item);
    p.setPen(item == m_current ? QColor(Qt::gray) : ShadeColor(back, 60));
    p.setBrush(back);
    p.drawRoundedRect(header.adjusted(0, 0, 0, -1), 3, 3);
    const QRect box = ExpandBoxRect(header);
    if (!block.PCs.isEmpty())
        DrawExpandBox(box, &p, block.IsExpanded);
    p.setFont(GetFont(FONT_APP));
    p.setPen(GetTextColor(true));
    const int nameX = box.right() + 1 + GetTextWidth(FONT_APP, QStringLiteral("0")) / 2;
    const QRect text(nameX, header.top(), header.right() - nameX - 2, header.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, GetBlockName(block));
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, Util::FormatDec(U64(block.PCs.size()), true) + QLatin1Char(' '));
}

QString CInstrTraceWindow::GetFuncName(ELF_SYM_HANDLE hFunc)
{
    if (!hFunc)
        return QStringLiteral("<unknown>");
    QString name;
    ElfApi::RunLocked([&] { name = ElfApi::GetSymName(hFunc).trimmed(); });
    return name;
}

QString CInstrTraceWindow::GetBlockName(const CFuncBlock &Block)
{
    // A block with neither a function nor PCs has no address to look up and reads "<unknown>".
    if (Block.hFunc || Block.PCs.isEmpty())
        return GetFuncName(Block.hFunc);
    // Code outside every function (a start-up label without size or type):
    // the symbol at its first instruction names it, as a disassembly does.
    QString name;
    ElfApi::RunLocked([&] {
        if (const ELF_SYM_HANDLE sym = ElfApi::GetElfSymAtAddr(Block.PCs.first()))
            name = ElfApi::GetSymName(sym).trimmed();
    });
    return name.isEmpty() ? GetFuncName(0) : name;
}

int CInstrTraceWindow::BreakpointIconWidth(U32 PC) const
{
    if (PC >= TRACE_MARKER_FIRST)
        return 0;
    CDevice *dev = DEVEVENT_GetDevice();
    if (!dev)
        return 0;
    const BP bp = dev->GetBPInfo(PC);
    if (!bp.occupied || (bp.state != BP_STATE_ON && bp.state != BP_STATE_DISABLED))
        return 0;
    return m_bpOn.width();
}

// Returns the width used in characters, not pixels, so that PaintInsts can find the widest row of
// a group. The background fills the row regardless of horizontal scrolling; icon and text move
// with it.
int CInstrTraceWindow::PaintInst(QPainter &p, const QRect &Row, U32 PC, const CItem &Item)
{
    p.fillRect(Row, GetItemColor(Item));
    int x = Row.left() + 3 - m_hBar->value();
    int extra = 0;
    if (PC < TRACE_MARKER_FIRST) {
        if (CDevice *dev = DEVEVENT_GetDevice()) {
            const BP bp = dev->GetBPInfo(PC);
            const QPixmap *pix = !bp.occupied ? nullptr
                               : bp.state == BP_STATE_ON ? &m_bpOn
                               : bp.state == BP_STATE_DISABLED ? &m_bpOff
                                                               : nullptr;
            if (pix) {
                p.drawPixmap(x, Row.top() + (Row.height() - pix->height() + 1) / 2, *pix);
                // An icon 10 pixels wide takes 10 * 7 / 5 = 14 pixels with its gap. Paint reports
                // the text alone, so the 2 characters in extra stand for this shift.
                x += pix->width() * 7 / 5;
                extra = 2;
            }
        }
    }
    p.setFont(GetFont(FONT_ASM_CODE));
    return InstrTraceRow::Paint(p, QRect(x, Row.top(), Row.right() - x, Row.height()), PC, m_charWidth,
                                *SysVars[PREF_SHOW_ENCODINGS_ITRACE].Value != 0)
         + extra;
}

QString CInstrTraceWindow::GetAnnotationText(U32 PC) const
{
    QString text;
    ElfApi::RunLocked([&] {
        const CSrcLoc loc = ElfApi::GetLastSrcLocAtAddr(PC);
        // The symbol name is used when there is no valid source location. A valid location whose
        // line cannot be read leaves the text empty and does not fall back to the symbol.
        if (loc.IsValid()) {
            text = InstrTraceRow::SourceLineText(loc);
        } else if (const ELF_SYM_HANDLE sym = ElfApi::GetElfSymAtAddr(PC)) {
            text = ElfApi::GetSymName(sym);
        }
    });
    return text.trimmed();
}

// Consecutive rows with equal source locations form a group. The first loop paints the rows from
// bottom to top and notes the upper edge of each group it finds. Later passes align the notes,
// draw the separating lines and write one source text per group.
void CInstrTraceWindow::PaintInsts(QPainter &p, int Idx)
{
    const CFuncBlock &block = m_blocks[Idx];
    const int n = int(block.PCs.size());
    if (n == 0 || m_rowHeight <= 0)
        return;
    const QRect r = BlockRect(Idx);
    const QRect view = InnerCanvasRect();
    const int bottom = r.bottom() + 1;
    // Skips the rows below the view, with 4 to spare. A block bottom of 795, a view bottom of 395
    // and rows of 16 give 400 / 16 - 4 = 21. The clamp covers a block that ends above the view's
    // bottom and keeps the PCs[from] below in range.
    int from = std::clamp((bottom - view.bottom()) / m_rowHeight - 4, 0, n - 1);
    const int to = std::min(n, from + view.height() / m_rowHeight + 8);
    // The lower edge of the header where it is really drawn, pinned or not. Texts and lines must
    // stay clear of it.
    const int headerBottom = (Idx == m_sticky ? view.top() : r.top()) + GetHeaderRowHeight();

    struct Annotation {
        int Inst;
        int X;
        int Y;
    };
    QList<Annotation> notes;
    int widest = 0;
    // Holds the locations of row k while nextLocs holds those of k + 1. Handing them on at the end
    // of the loop saves a second lookup per row.
    QList<CSrcLoc> prevLocs;
    bool havePrev = false;
    ElfApi::RunLocked([&] { prevLocs = ElfApi::GetSrcLocsAtAddr(block.PCs[from]); });
    auto sameLocs = [](const QList<CSrcLoc> &a, const QList<CSrcLoc> &b) {
        if (a.size() != b.size())
            return false;
        // File and line decide, entry by entry in order. Other differences between two locations
        // do not split a group.
        for (int i = 0; i < a.size(); ++i)
            if (a[i].File != b[i].File || a[i].Line != b[i].Line)
                return false;
        return true;
    };
    for (int k = from; k < to; ++k) {
        const QRect row(r.left(), bottom - (k + 1) * m_rowHeight, r.width(), m_rowHeight);
        const bool shown = row.bottom() >= view.top() && row.top() <= view.bottom() + 2;
        if (shown)
            widest = std::max(widest, PaintInst(p, row, block.PCs[k], CItem{Idx, k}));
        (void)havePrev;
        QList<CSrcLoc> nextLocs;
        const bool newest = k == n - 1;
        if (!newest)
            ElfApi::RunLocked([&] { nextLocs = ElfApi::GetSrcLocsAtAddr(block.PCs[k + 1]); });
        const bool groupEnd = newest || !sameLocs(prevLocs, nextLocs);
        // The topmost row painted carries the text of a group cut by the view's top edge.
        const bool cutAtTop = !groupEnd && (k == to - 1 || row.top() - m_rowHeight < headerBottom) && shown;
        if ((groupEnd || cutAtTop) && shown) {
            // The group with the newest instruction reaches up to the header, across the gap above
            // the topmost row.
            const int y = newest ? r.top() + GetHeaderRowHeight() : row.top();
            // X is relative to the block and not yet scrolled. With 30 characters of 8 pixels it
            // is 8 * 31 + 6 = 254. Rows outside the view were not measured and do not count.
            notes.append(Annotation{k, m_charWidth * (widest + 1) + 6, y});
        }
        if (groupEnd)
            widest = 0;
        prevLocs = nextLocs;
        if (cutAtTop)
            break;
    }
    // Annotations in one 100-pixel band share the band's largest x.
    for (Annotation &a : notes)
        for (const Annotation &b : notes)
            if (a.X / 100 == b.X / 100)
                a.X = std::max(a.X, b.X);
    const int hOff = m_hBar->value();
    const QRect lines = view.adjusted(10, 0, -10, 0);
    p.setPen(GetColor(COLOR_TABLE_GRID_LINES));
    // The notes run from bottom to top, so a group reaches from its own Y down to the Y of the
    // note before it, or to the block's bottom for the first one.
    int prevY = bottom;
    for (const Annotation &a : notes) {
        const int x = r.left() + a.X - hOff;
        if (x >= lines.left() && x <= lines.right())
            p.drawLine(x, a.Y, x, prevY - 1);
        for (int y : {a.Y, prevY}) {
            // Lines within 10 pixels of the block's top or bottom are left out, as the frame
            // already separates there. The same goes for lines within 4 pixels of a pinned header.
            const bool inBlock = y > r.top() + 10 && y < r.bottom() - 10;
            const bool nearHeader = m_sticky == Idx && std::abs(y - headerBottom) <= 4;
            if (inBlock && !nearHeader && lines.contains(lines.center().x(), y))
                p.drawLine(std::max(r.left(), x), y, r.right(), y);
        }
        prevY = a.Y;
    }
    p.setFont(GetFont(FONT_ASM_CODE));
    p.setPen(ShadeColor(GetTextColor(true), 100));
    // The largest int lets the first text pass the overlap test below.
    int lastTop = INT_MAX;
    for (const Annotation &a : notes) {
        const int x = r.left() + a.X - hOff + 3;
        if (m_canvas->width() - x <= 10)
            continue;
        const QString text = GetAnnotationText(block.PCs[a.Inst]);
        // Text under the header is pushed down to stay readable, which may run it into the text
        // below. With headerBottom 22, rows of 16 and group tops at 30 and 10, the second box
        // covers 22 to 37, reaches past 30 and is dropped.
        int y = std::max(a.Y, headerBottom);
        const QRect box(x, y, m_canvas->width() - x, m_rowHeight);
        if (box.bottom() >= lastTop)
            break;
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        lastTop = box.top();
        // Grows to the widest text seen and feeds the horizontal range. Nothing in the painting
        // makes it smaller again.
        m_contentX2 = std::max(m_contentX2, a.X + int(text.size() + 2) * m_charWidth + 6);
    }
}

// --- Scrolling ----------------------------------------------------------------------------

void CInstrTraceWindow::Repaint()
{
    if (m_canvas->isVisible())
        m_canvas->update();
    else
        update();
}

void CInstrTraceWindow::RepaintDirect()
{
    // Paints before it returns, unlike update, which queues and merges requests. It must not be
    // reached from within a paint of the canvas.
    m_canvas->repaint();
}

void CInstrTraceWindow::RepaintIfRequired()
{
    if (IsRepaintRequired())
        m_canvas->update();
}

void CInstrTraceWindow::OnRepaintTimerTimeout()
{
    RepaintIfRequired();
}

void CInstrTraceWindow::SetFont(int FontID, QFont &Font)
{
    if (FontID == FONT_ASM_CODE) {
        Font.setHintingPreference(QFont::PreferFullHinting);
        // Both measures are kept at 1 or more because they serve as divisors when rows are
        // counted. Block heights depend on the row height, so all offsets are rebuilt below.
        m_rowHeight = std::max(1, GetLineHeight(FONT_ASM_CODE));
        m_charWidth = std::max(1, GetTextWidth(FONT_ASM_CODE, QStringLiteral("0")));
        const int side = std::max(1, m_rowHeight * 2 / 3);
        m_bpOn = GetPixmap(QStringLiteral("breakpoint-11.png")).scaled(side, side, Qt::KeepAspectRatio,
                                                                     Qt::SmoothTransformation);
        m_bpOff = GetPixmap(QStringLiteral("breakpoint-clear-11.png"))
                      .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_canvas->setFont(Font);
        UpdateBlockOffsets(0, int(m_blocks.size()), 0);
    } else if (FontID == FONT_APP) {
        m_headerTextHeight = QFontMetrics(Font).height();
        UpdateBlockOffsets(0, int(m_blocks.size()), 0);
    }
}

void CInstrTraceWindow::ScrollTo(int x, int y)
{
    m_followNewest = false;
    bool changed = false;
    if (m_hBar->value() != x) {
        m_hBar->setValue(x);
        changed = true;
    }
    if (m_vBar->value() != y) {
        m_vBar->setValue(y);
        changed = true;
    }
    // Setting an unchanged value emits no valueChanged signal, so the handler is called by hand to
    // get its repaint check and its reading of data.
    if (!changed)
        OnScrollBarValueChanged();
}

void CInstrTraceWindow::ScrollBy(int dx, int dy)
{
    // Scrolling through here ends the following of new data, even when both distances are 0. A
    // positive dy raises the value and moves towards newer blocks; the bar clamps it at the ends.
    m_followNewest = false;
    if (dx)
        m_hBar->setValue(m_hBar->value() + dx);
    if (dy)
        m_vBar->setValue(m_vBar->value() + dy);
}

void CInstrTraceWindow::ScrollToItem(CItem Item, int Margin)
{
    if (Item.FuncIdx == -1)
        return;
    const QRect row = GetItemRect(Item);
    if (row.isNull())
        return;
    // The top is reduced by a header that may be pinned there, the bottom by one row. A row
    // already inside is left alone, whatever the margin. A row ending at 430 with the area ending
    // at 379 and margin 0 scrolls by -(431 - 379) = -52, which puts its last line at 378.
    const QRect area = InnerCanvasRect().adjusted(0, GetHeaderRowHeight(), 0, -m_rowHeight);
    if (area.contains(row))
        return;
    // A positive scroll value moves the content down (towards newer rows).
    if (row.bottom() - 1 > area.bottom())
        ScrollBy(0, -(row.bottom() + 1 - (area.bottom() - Margin * m_rowHeight)));
    else if (row.top() < area.top())
        ScrollBy(0, area.top() - row.top()
                        + (Item.InstIdx == -1 ? (Margin + 1) * GetHeaderRowHeight() : int((Margin + 0.8) * m_rowHeight)));
}

// For callers that have just changed the layout: OnPaint does the scroll after the next paint. One
// item can be waiting, so a later request replaces an earlier one.
void CInstrTraceWindow::ScrollToItemAsync(CItem Item, int Margin)
{
    m_followNewest = false;
    m_pendingItemScroll = true;
    m_pendingItem = Item;
    m_pendingMargin = Margin;
    m_canvas->update();
}

void CInstrTraceWindow::ScrollToAsync(int x, int y)
{
    m_followNewest = false;
    m_pendingPointScroll = true;
    m_pendingPoint = QPoint(x, y);
    m_canvas->update();
}

void CInstrTraceWindow::OnScrollBarValueChanged()
{
    RepaintIfRequired();
    // Scrolling up to the newest block triggers ReadData, so the list can continue where the user
    // reached its end.
    if (!m_blocks.isEmpty() && IsNewestBlockVisible() && IsVisibleAndEnabled())
        ReadData();
}

void CInstrTraceWindow::OnScrollBarActionTriggered(int Action)
{
    if (sender() != m_vBar)
        return;
    m_followNewest = false;
    // Qt has already moved the slider position when this signal arrives but not yet the value.
    // Setting the position again from the old value replaces Qt's step. The Sub action raises the
    // value and Add lowers it, as larger values mean newer rows.
    if (Action == QAbstractSlider::SliderSingleStepSub)
        m_vBar->setSliderPosition(m_vBar->value() + GetHeaderRowHeight());
    else if (Action == QAbstractSlider::SliderSingleStepAdd)
        m_vBar->setSliderPosition(m_vBar->value() - m_rowHeight);
}

// --- Expanding and selecting --------------------------------------------------------------

void CInstrTraceWindow::ExpandBlock(int Idx)
{
    if (Idx < 0 || Idx >= m_blocks.size() || m_blocks[Idx].IsExpanded)
        return;
    const int before = BlockHeight(m_blocks[Idx]);
    m_blocks[Idx].IsExpanded = true;
    // The block grows upward, so its own offset stays and the newer blocks move by the difference:
    // three rows of 16 shift them by 50.
    UpdateBlockOffsets(Idx + 1, int(m_blocks.size()), BlockHeight(m_blocks[Idx]) - before);
    Repaint();
}

// The selection is not touched, so a caller with a row of this block selected has to move it to
// the header, as OnKeyOtherPressed does.
void CInstrTraceWindow::CollapseBlock(int Idx)
{
    if (Idx < 0 || Idx >= m_blocks.size() || !m_blocks[Idx].IsExpanded)
        return;
    const int before = BlockHeight(m_blocks[Idx]);
    m_blocks[Idx].IsExpanded = false;
    UpdateBlockOffsets(Idx + 1, int(m_blocks.size()), BlockHeight(m_blocks[Idx]) - before);
    Repaint();
}

void CInstrTraceWindow::ToggleBlock(int Idx)
{
    if (Idx < 0 || Idx >= m_blocks.size())
        return;
    if (m_blocks[Idx].IsExpanded)
        CollapseBlock(Idx);
    else
        ExpandBlock(Idx);
}

void CInstrTraceWindow::ExpandAll()
{
    for (CFuncBlock &b : m_blocks)
        b.IsExpanded = true;
    // Every block may have changed by a different amount, so the stack is rebuilt with a Delta of
    // 0.
    UpdateBlockOffsets(0, int(m_blocks.size()), 0);
    Repaint();
    ScrollToItemAsync(m_current, 0);
}

void CInstrTraceWindow::CollapseAll()
{
    for (CFuncBlock &b : m_blocks)
        b.IsExpanded = false;
    UpdateBlockOffsets(0, int(m_blocks.size()), 0);
    // The rows are gone, so the selection falls back to the header of its block.
    m_current.InstIdx = -1;
    Repaint();
    ScrollToTop();
}

void CInstrTraceWindow::SelectItemCentered(const CItem &Item)
{
    const int rows = m_rowHeight > 0 ? std::max(1, m_canvas->height() / m_rowHeight) : 1;
    SetBacktraceHighlight(true);
    SelectItem(Item);
    ExpandBlock(Item.FuncIdx);
    UpdateScrollBars();
    // Scrolls at once, and again after the next paint when the layout is settled. A margin of half
    // the rows puts a row from outside near the middle: a canvas of 400 with rows of 16 has 25
    // rows, so the margin is 12.
    ScrollToItem(Item, rows / 2);
    ScrollToItemAsync(Item, rows / 2);
}

CItem CInstrTraceWindow::GetItemAt(const QPoint &Pos) const
{
    if (m_blocks.isEmpty())
        return CItem();
    const I64 y = -ToContentY(Pos.y()) - 1;   // distance above the bottom of all blocks
    // A point below block 0 counts as its lowest item, so a click into the bottom margin still
    // selects something.
    if (y < 0) {
        const CFuncBlock &b = m_blocks[0];
        return b.IsExpanded && !b.PCs.isEmpty() ? CItem{0, 0} : CItem{0, -1};
    }
    const int idx = FindBlockByInstIndex(y, false);
    const CFuncBlock &b = m_blocks[idx];
    if (!b.IsExpanded || b.PCs.isEmpty())
        return CItem{idx, -1};
    // Counted upward from the block's bottom: 40 pixels above it with rows of 16 is row 2. With
    // three PCs, heights from 48 on give row 3, which lies in the gap or the header and is
    // returned as the header. A pinned header is not considered here; OnMouseButtonClicked handles
    // that.
    const I64 row = (y - b.yOffset) / std::max(1, m_rowHeight);
    if (row >= b.PCs.size())
        return CItem{idx, -1};
    return CItem{idx, int(row)};
}

// Next means newer, which is one item up on the screen. From the topmost row of a block the
// selection skips the header and enters the next block at its lowest row, expanding it. From a
// header the next block keeps its state, so collapsed blocks can be walked header by header.
void CInstrTraceWindow::SelectNextItem()
{
    if (m_blocks.isEmpty())
        return;
    const int last = int(m_blocks.size()) - 1;
    CItem it = m_current;
    if (it.FuncIdx < 0 || it.FuncIdx > last)
        it = CItem{0, m_blocks[0].IsExpanded && !m_blocks[0].PCs.isEmpty() ? 0 : -1};
    else if (it.FuncIdx == last && it.InstIdx == int(m_blocks[last].PCs.size()) - 1) {
        // At the newest instruction there is nothing further to select. The view scrolls by one
        // row instead, which can lead to more data being read.
        ScrollBy(0, m_rowHeight);
        return;
    } else if (it.InstIdx == -1 || it.InstIdx >= int(m_blocks[it.FuncIdx].PCs.size()) - 1) {
        if (it.FuncIdx == last)
            return;
        const int next = it.FuncIdx + 1;
        if (it.InstIdx != -1)
            ExpandBlock(next);
        it = CItem{next, m_blocks[next].IsExpanded ? 0 : -1};
    } else {
        ++it.InstIdx;
    }
    SelectItem(it);
    // An expanded block has changed the content height. Without a new range, the scroll below
    // would be clamped to the old maximum.
    UpdateScrollBars();
    ScrollToItem(it, 0);
}

// The way down, towards older items. A header of an expanded block leads to the row just beneath
// it, which has the highest index. From row 0 the selection jumps over the older block's header to
// that block's topmost row. Without a selection nothing happens.
void CInstrTraceWindow::SelectPrevItem()
{
    if (m_blocks.isEmpty())
        return;
    CItem it = m_current;
    if (it.FuncIdx < 0 || it.FuncIdx >= m_blocks.size())
        return;
    const CFuncBlock &b = m_blocks[it.FuncIdx];
    if (it.InstIdx > 0) {
        --it.InstIdx;
    } else if (it.InstIdx == 0) {
        if (it.FuncIdx == 0)
            return;
        const int prev = it.FuncIdx - 1;
        ExpandBlock(prev);
        it = CItem{prev, int(m_blocks[prev].PCs.size()) - 1};
    } else if (b.IsExpanded && !b.PCs.isEmpty()) {
        it.InstIdx = int(b.PCs.size()) - 1;
    } else {
        if (it.FuncIdx == 0)
            return;
        it = CItem{it.FuncIdx - 1, -1};
    }
    SelectItem(it);
    UpdateScrollBars();
    ScrollToItem(it, 0);
}

void CInstrTraceWindow::SelectLastInstr(int FuncIdx)
{
    if (FuncIdx < 0 || FuncIdx >= m_blocks.size())
        return;
    CItem it{FuncIdx, int(m_blocks[FuncIdx].PCs.size()) - 1};
    // Calling this again with the block's last instruction already selected moves on to the first
    // instruction of the next newer block, so the command can step along the block borders.
    if (it == m_current && FuncIdx + 1 < m_blocks.size()) {
        ExpandBlock(FuncIdx + 1);
        it = CItem{FuncIdx + 1, 0};
    }
    ExpandBlock(it.FuncIdx);
    SelectItem(it);
    ScrollToItemAsync(it, 1);
}

void CInstrTraceWindow::SelectFirstInstr(int FuncIdx)
{
    if (FuncIdx < 0 || FuncIdx >= m_blocks.size())
        return;
    CItem it{FuncIdx, 0};
    // The mirror case: with instruction 0 already selected, the step goes to the last instruction
    // of the next older block.
    if (it == m_current && FuncIdx > 0) {
        ExpandBlock(FuncIdx - 1);
        it = CItem{FuncIdx - 1, int(m_blocks[FuncIdx - 1].PCs.size()) - 1};
    }
    ExpandBlock(it.FuncIdx);
    SelectItem(it);
    ScrollToItemAsync(it, 1);
}

void CInstrTraceWindow::OnActionSelectLastInstrTriggered()
{
    SelectLastInstr(m_current.FuncIdx);
}

void CInstrTraceWindow::OnActionSelectFirstInstrTriggered()
{
    SelectFirstInstr(m_current.FuncIdx);
}

// --- Input --------------------------------------------------------------------------------

bool CInstrTraceWindow::eventFilter(QObject *pObject, QEvent *pEvent)
{
    if (pObject == m_canvas) {
        switch (pEvent->type()) {
        case QEvent::MouseButtonPress:
            OnMouseButtonClicked(static_cast<QMouseEvent *>(pEvent), false);
            break;
        case QEvent::MouseButtonDblClick:
            OnMouseButtonClicked(static_cast<QMouseEvent *>(pEvent), true);
            break;
        case QEvent::MouseMove:
            OnMouseMoved(static_cast<QMouseEvent *>(pEvent));
            break;
        case QEvent::Wheel:
            // Wheel and key events end here, so no other handler scrolls a second time. Mouse
            // events are looked at and then passed on to the base class.
            OnWheelEvent(static_cast<QWheelEvent *>(pEvent));
            return true;
        case QEvent::KeyPress:
            OnKeyPressed(static_cast<QKeyEvent *>(pEvent));
            return true;
        default:
            break;
        }
    } else if (pObject == this && pEvent->type() == QEvent::KeyPress) {
        OnKeyPressed(static_cast<QKeyEvent *>(pEvent));
        return true;
    }
    return CWindow::eventFilter(pObject, pEvent);
}

void CInstrTraceWindow::OnKeyPressed(QKeyEvent *pEvent)
{
    // Every key ends the following of new data, including keys that are otherwise ignored.
    m_followNewest = false;
    CToolTip::_GetSingleton()->Suppress(1000);
    switch (pEvent->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
        OnHomeEndKeyPressed(pEvent);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        OnArrowKeyPressed(pEvent);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        OnPageKeyPressed(pEvent);
        break;
    default:
        OnKeyOtherPressed(pEvent);
        break;
    }
}

void CInstrTraceWindow::OnHomeEndKeyPressed(QKeyEvent *pEvent)
{
    if (m_blocks.isEmpty())
        return;
    const bool home = pEvent->key() == Qt::Key_Home;
    // The newest block lies at the top, so Home means the highest index and End means block 0.
    const int idx = home ? int(m_blocks.size()) - 1 : 0;
    ExpandBlock(idx);
    SelectItem(CItem{idx, home ? int(m_blocks[idx].PCs.size()) - 1 : 0});
    UpdateScrollBars();
    if (home)
        ScrollToBottom();
    else
        ScrollToTop();
}

void CInstrTraceWindow::OnArrowKeyPressed(QKeyEvent *pEvent)
{
    if (pEvent->key() == Qt::Key_Up) {
        // Remembered for OnKeyOtherPressed: 0 means the user was moving up, 1 down.
        m_lastArrowDir = 0;
        SelectNextItem();
    } else {
        m_lastArrowDir = 1;
        SelectPrevItem();
    }
}

void CInstrTraceWindow::OnPageKeyPressed(QKeyEvent *pEvent)
{
    if (m_blocks.isEmpty())
        return;
    const bool up = pEvent->key() == Qt::Key_PageUp;
    // The anchor is a fixed point on the canvas, kept over repeated page keys so that the
    // selection stays at the same screen height. With the anchor at 200 and a step of 362, Page Up
    // picks the item at -162, and the scroll by 362 brings it to 200.
    if (m_pageAnchor.isNull())
        m_pageAnchor = GetItemRect(m_current).center();
    const QPoint anchor = m_pageAnchor;
    const int step = m_vBar->pageStep();
    CItem it = GetItemAt(anchor + QPoint(0, up ? -step : step));
    ExpandBlock(it.FuncIdx);
    // The point hit the header of a block that is now expanded. Its topmost row is taken instead,
    // and the range is renewed so that the larger content can be scrolled.
    if (it.FuncIdx >= 0 && it.InstIdx == -1 && m_blocks[it.FuncIdx].IsExpanded && !m_blocks[it.FuncIdx].PCs.isEmpty()) {
        it.InstIdx = int(m_blocks[it.FuncIdx].PCs.size()) - 1;
        UpdateScrollBars();
    }
    Repaint();
    SelectItem(it);
    // Stored again after SelectItem, so the anchor holds for the next page key whatever the
    // selection did to it.
    m_pageAnchor = anchor;
    ScrollBy(0, up ? step : -step);
}

void CInstrTraceWindow::OnKeyOtherPressed(QKeyEvent *pEvent)
{
    const int key = pEvent->key();
    const bool shift = pEvent->modifiers() & Qt::ShiftModifier;
    const int idx = m_current.FuncIdx;
    if (idx < 0 || idx >= m_blocks.size())
        return;
    if (key == Qt::Key_Plus || (key == Qt::Key_Right && !shift)) {
        if (m_blocks[idx].IsExpanded)
            return;
        ExpandBlock(idx);
        // Someone moving down enters the opened block at its topmost row, someone moving up at its
        // lowest, so the next arrow key walks through the whole block.
        if (m_lastArrowDir == 1)
            SelectLastInstr(idx);
        else
            SelectFirstInstr(idx);
    } else if (key == Qt::Key_Minus || (key == Qt::Key_Left && !shift)) {
        if (!m_blocks[idx].IsExpanded)
            return;
        CollapseBlock(idx);
        // The selected row may have just disappeared, so the header takes the selection.
        SelectItem(CItem{idx, -1});
        ScrollToItemAsync(CItem{idx, -1}, 0);
        Repaint();
    }
}

void CInstrTraceWindow::OnMouseButtonClicked(QMouseEvent *pEvent, bool DoubleClick)
{
    const QPoint pos = pEvent->position().toPoint();
    CItem item = GetItemAt(pos);
    m_followNewest = false;
    m_lastArrowDir = 0;
    m_lastMouseButton = int(pEvent->button());
    // The view may have scrolled since the last paint: pin as it would now.
    m_sticky = GetStickyHeaderBlock();
    // GetItemAt finds the row hidden beneath a pinned header, so the header overrides it, with 2
    // pixels of tolerance around it.
    if (m_sticky >= 0 && HeaderRect(m_sticky).adjusted(-2, -2, 2, 2).contains(pos))
        item = CItem{m_sticky, -1};
    if (item.FuncIdx != -1 && item.InstIdx == -1) {
        if (DoubleClick)
            (void)OnFuncHeaderDoubleClicked(item.FuncIdx, pEvent);
        else
            (void)OnFuncHeaderClicked(item.FuncIdx, pEvent);
    }
    SelectItem(item);
}

bool CInstrTraceWindow::OnFuncHeaderClicked(int FuncIdx, QMouseEvent *pEvent)
{
    // The box is widened by 4 pixels on every side to be easier to hit. A click elsewhere on the
    // header selects it without toggling.
    const QRect box = ExpandBoxRect(HeaderRect(FuncIdx)).adjusted(-4, -4, 4, 4);
    if (!box.contains(pEvent->position().toPoint()))
        return false;
    ToggleBlock(FuncIdx);
    return true;
}

bool CInstrTraceWindow::OnFuncHeaderDoubleClicked(int FuncIdx, QMouseEvent *)
{
    // Qt delivers a normal press before the double click. On the name that press only selects, so
    // the block toggles once; on the expand box it has toggled already, and the two cancel out.
    ToggleBlock(FuncIdx);
    return true;
}

QString CInstrTraceWindow::GetToolTipTextAt(const QPoint &Pos) const
{
    const CItem item = GetItemAt(Pos);
    // Headers have no tool tip. The empty text makes ShowToolTipAt hide a tip left over from
    // another row.
    if (item.FuncIdx < 0 || item.InstIdx < 0)
        return QString();
    const U32 pc = m_blocks[item.FuncIdx].PCs[item.InstIdx];
    if (pc >= TRACE_MARKER_FIRST)
        return QString();
    return InstrTraceRow::ToolTipText(pc, *SysVars[PREF_SHOW_ENCODINGS_ITRACE].Value != 0);
}

void CInstrTraceWindow::ShowToolTipAt(const QPoint &Pos)
{
    CToolTip *tip = CToolTip::_GetSingleton();
    const QString text = GetToolTipTextAt(Pos);
    if (text.isEmpty()) {
        tip->Hide();
        return;
    }
    tip->SetText(text);
    tip->ShowAt(m_canvas->mapToGlobal(Pos), 500);
}

void CInstrTraceWindow::OnMouseMoved(QMouseEvent *pEvent)
{
    ShowToolTipAt(pEvent->position().toPoint());
}

void CInstrTraceWindow::OnWheelEvent(QWheelEvent *pEvent)
{
    CToolTip::_GetSingleton()->Suppress(500);
    m_followNewest = false;
    const QPoint delta = pEvent->angleDelta();
    // Applies to purely horizontal turns; with any vertical part the event scrolls vertically. One
    // notch is 120 units, so +120 with characters of 8 pixels moves the bar by -(1 * 8 * 3) = -24.
    if (delta.x() != 0 && delta.y() == 0) {
        m_hBar->setValue(m_hBar->value() - delta.x() / 120 * m_hBar->singleStep() * 3);
        return;
    }
    // The bar is drawn inverted: turning the wheel away shows newer rows.
    const int steps = delta.y() / 120;
    // One notch moves three rows: +120 with rows of 16 adds 48 to the value. The bar clamps the
    // result at both ends.
    m_vBar->setValue(m_vBar->value() + steps * 3 * m_rowHeight);
}
