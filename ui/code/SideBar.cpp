// CSideBar: the gutter beside source and disassembly rows with markers, execution counters and coverage colours.
#include "ui/code/SideBar.h"

#include "ui/code/ExecProfile.h"
#include "ui/code/SourceCodeInfo.h"

#include "foundation/Format.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Painting.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/ToolTip.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// GetScaledIcon reads this by icon kind, so the order of the names must follow the ICON_ values.
const char *const kIconNames[CSideBar::ICON_COUNT] = {
    "breakpoint-11.png",   "breakpoint-17.png", "breakpoint-clear-11.png", "breakpoint-disabled-17.png",
    "grey-dot-17.png",     "arrow-pc-12.png",   "arrow-pc-yellow-12.png",
};

// Base icon and arrow over it, by SIDEBAR_MARKERS.
struct MarkerIcons {
    // An icon kind, or -1 for none; GetScaledIcon answers -1 with a null pixmap, which paintEvent
    // skips.
    int Base;
    int Overlay;
};
// Indexed by the marker's value, so a new marker needs its row at the same place here.
const MarkerIcons kMarkerIcons[SIDEBAR_MARKER_COUNT] = {
    {-1, -1},                                              // none
    {CSideBar::ICON_BP, -1},                               // breakpoint
    {CSideBar::ICON_BP, CSideBar::ICON_CALL_SITE},         // breakpoint on a call site
    {CSideBar::ICON_BP, CSideBar::ICON_PC},                // breakpoint on the PC
    {CSideBar::ICON_BP_DISABLED, -1},
    {CSideBar::ICON_BP_DISABLED, CSideBar::ICON_CALL_SITE},
    {CSideBar::ICON_BP_DISABLED, CSideBar::ICON_PC},
    {CSideBar::ICON_BP_DERIVED, -1},
    {CSideBar::ICON_BP_DERIVED_DISABLED, -1},
    {CSideBar::ICON_CALL_SITE, -1},
    {CSideBar::ICON_PC, -1},
    {CSideBar::ICON_CODE, -1},
};

// Shared by every side bar: the width painted last and the repaint tick's
// countdown and last seen total. GUI thread only.
int g_lastPaintedWidth = 0;
// Repaints still due since the total count last changed.
int g_countdown = 0;
U64 g_lastTotal = 0;

constexpr QRgb kCounterSourceColor = 0xFF4A4A4A;
const char *const kNoProfileText = "No execution counts yet: they appear once instruction trace has recorded the program's execution.";
constexpr QRgb kCounterInstColor = 0xFF111111;

// The end of a range, added in 64 bits and held at the highest 32-bit address instead of wrapping:
// 0xFFFFFFF0 with a span of 0x20 gives 0xFFFFFFFF, not 0x10.
U32 SaturatedEnd(U32 start, U32 span)
{
    const U64 end = U64(start) + span;
    return end > 0xFFFFFFFFu ? 0xFFFFFFFFu : U32(end);
}

int DecimalDigitsOf(U64 count)
{
    // The logarithm of 0 is no finite number. For 1234 it is about 3.09, cut to 3, and so 4
    // digits.
    if (count == 0)
        return 1;
    return int(std::log10(float(count))) + 1;
}

QColor BaseWindowMix()
{
    const QColor b = GetBaseColor();
    const QColor w = GetWindowColor();
    return QColor((b.red() + w.red()) / 2, (b.green() + w.green()) / 2, (b.blue() + w.blue()) / 2);
}

// One decimal: 1 of 8 gives "12.5%". A whole of 0 gives "0.0%" instead of a division by zero.
QString Percent(U64 part, U64 whole)
{
    const double value = whole ? double(part) * 100.0 / double(whole) : 0.0;
    return QString::number(value, 'f', 1) + QLatin1Char('%');
}

} // namespace

CSideBar::CSideBar(QWidget *pParent)
    : QWidget(pParent)
{
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events would come only with a button held, and the tooltip delay
    // would not start on a mere hover.
    setMouseTracking(true);
    m_updateTimer.setInterval(200);
    m_updateTimer.setSingleShot(false);
    m_toolTipTimer.setInterval(250);
    m_toolTipTimer.setSingleShot(true);
    connect(&m_updateTimer, &QTimer::timeout, this, &CSideBar::OnUpdateTimerTimeout);
    connect(&m_toolTipTimer, &QTimer::timeout, this, &CSideBar::OnToolTipDelayTimerTimeout);
}

int CSideBar::GetLastPaintedWidth()
{
    return g_lastPaintedWidth;
}

// The width is the one settled by the last paint. The height is far more than a window offers, so
// the layout sets the limit.
QSize CSideBar::sizeHint() const
{
    return QSize(m_width, 1000000);
}

// --- Icons ----------------------------------------------------------------------------

void CSideBar::LoadIcons()
{
    // Nothing is loaded here; the images are only marked stale, and the next GetScaledIcon reads
    // and scales them again.
    m_iconsRead = false;
    m_iconsScaled = false;
}

void CSideBar::ScaleIcons(int Edge)
{
    m_iconEdge = Edge;
    m_iconsScaled = false;
}

// Fills two caches on demand: the images as read and the same images scaled to m_iconEdge. A new
// edge makes only the scaled ones stale. An unknown kind gives a static null pixmap, so that the
// returned reference stays valid.
const QPixmap &CSideBar::GetScaledIcon(int Kind) const
{
    static const QPixmap none;
    if (Kind < 0 || Kind >= ICON_COUNT)
        return none;
    if (!m_iconsRead) {
        for (int kind = 0; kind < ICON_COUNT; ++kind)
            m_icons[kind] = GetPixmap(QString::fromLatin1(kIconNames[kind]), m_active);
        m_iconsRead = true;
        // Scaled copies of the former images must not outlive them.
        m_iconsScaled = false;
    }
    if (!m_iconsScaled) {
        // Edges of 12 to 16 pixels all give the 12-pixel images, which are
        // drawn for exactly that size; larger rows get the larger images.
        const int edge = m_iconEdge >= 12 && m_iconEdge <= 16 ? 12 : m_iconEdge;
        for (int kind = 0; kind < ICON_COUNT; ++kind) {
            // Rows of 5 pixels or less leave no edge for an icon; the null pixmap is then skipped
            // when painting.
            if (edge <= 0 || m_icons[kind].isNull())
                m_scaledIcons[kind] = QPixmap();
            else
                m_scaledIcons[kind] =
                    m_icons[kind].scaled(edge, edge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        m_iconsScaled = true;
    }
    return m_scaledIcons[Kind];
}

int CSideBar::GetBaseIconKind(int Marker)
{
    return Marker >= 0 && Marker < SIDEBAR_MARKER_COUNT ? kMarkerIcons[Marker].Base : -1;
}

int CSideBar::GetOverlayIconKind(int Marker)
{
    return Marker >= 0 && Marker < SIDEBAR_MARKER_COUNT ? kMarkerIcons[Marker].Overlay : -1;
}

// --- What the owner hands over ----------------------------------------------------------

void CSideBar::SetRowHeight(int Height)
{
    m_rowHeight = Height;
    m_digitWidth = GetTextWidth(FONT_SRC_CODE, QStringLiteral("0"));
    // A row of 18 pixels asks for an edge of 13, which GetScaledIcon turns into the 12-pixel
    // images; a row of 25 gets icons of 20.
    ScaleIcons(Height - 5);
    update();
}

// The two lists run in parallel and replace all earlier markers. A row listed twice keeps its last
// marker.
void CSideBar::SetMarkers(const QList<int> &Rows, const QList<int> &Markers)
{
    m_markers.clear();
    if (Rows.size() != Markers.size())
        return;
    for (int i = 0; i < Rows.size(); ++i)
        m_markers.insert(Rows[i], Markers[i]);
    update();
}

void CSideBar::SetExecCounters(const QList<int> &Rows, const QList<U32> &Starts, const QList<U32> &Ends)
{
    // Lists of unequal length are refused before anything is cleared, so the former counters stay.
    if (Rows.size() != Starts.size() || Rows.size() != Ends.size())
        return;
    m_covered = COUNTER_RANGE();
    m_counters.clear();
    m_counters.reserve(Rows.size() * 4 / 3);
    for (int i = 0; i < Rows.size(); ++i) {
        const U32 start = Starts[i];
        // This start stands for a row without code. Such a row gets no entry, which IsSourceRow
        // and the tooltip rely on.
        if (start == 0xFFFFFFFFu)
            continue;
        // Start 0x100 and end 0x104 give a span of 4. An end at or before the start gives 0, not a
        // wrapped huge number, and the row is kept.
        const U32 span = Ends[i] > start ? Ends[i] - start : 0;
        if (start == 0 && span == 0)
            continue;
        m_counters.insert(Rows[i], COUNTER_RANGE{start, span});
        // An empty covered range is replaced, not merged: its start of 0 would stretch the result
        // down to address 0.
        if ((m_covered.Start == 0 && m_covered.Span == 0) || m_covered.Start == 0xFFFFFFFFu) {
            m_covered = COUNTER_RANGE{start, span};
        } else {
            // Ranges 0x100 with span 4 and 0x200 with span 8 give 0x100 with span 0x108; the gap
            // between them counts as covered.
            const U32 low = std::min(m_covered.Start, start);
            const U32 high = std::max(SaturatedEnd(m_covered.Start, m_covered.Span), SaturatedEnd(start, span));
            m_covered = COUNTER_RANGE{low, high - low};
        }
    }
    update();
}

void CSideBar::Clear()
{
    m_markers.clear();
    m_counters.clear();
    m_covered = COUNTER_RANGE();
    update();
}

// --- Geometry ----------------------------------------------------------------------------

int CSideBar::GetVisibleRowCount() const
{
    // The added row is the one cut off at the bottom: 100 pixels of 18-pixel rows give 5 + 1.
    // Without a row height the answer is 0, which also avoids dividing by zero.
    return m_rowHeight > 0 ? height() / m_rowHeight + 1 : 0;
}

bool CSideBar::IsSourceRow(int row) const
{
    const auto it = m_counters.constFind(row);
    // The test turns round with the view. In disassembly the instructions carry the counters, so a
    // row without one is a source line; beside source, a row counts when its range covers any
    // addresses.
    if (m_disassembly)
        return it == m_counters.cend();
    return it != m_counters.cend() && it->Span != 0;
}

// Digits the counter column needs for the largest count among the visible rows, so the width can
// change as rows scroll by. 0 means that the column is hidden; a shown column has 1 to 17 digits.
int CSideBar::DigitCount() const
{
    if (!m_countersShown)
        return 0;
    IExecProfile &profile = GetExecProfile();
    int digits = 1;
    const int rows = GetVisibleRowCount();
    for (int row = 0; row < rows; ++row) {
        const auto it = m_counters.constFind(row);
        if (it != m_counters.cend())
            digits = std::max(digits, DecimalDigitsOf(profile.GetInstTakenCount(it->Start)));
    }
    return std::min(digits, 17);
}

int CSideBar::ComputeWidth() const
{
    const int h = m_rowHeight;
    const int d = DigitCount();
    if (d == 0)
        return h + 1;
    const int w = m_digitWidth;
    // Marker square and border, digits, half a digit of gap per group of three, and an inset on
    // both sides. With h 18, w 8 and 5 digits: 19 + 40 + 4 * 1 + 2 * 5 = 73.
    return h + 1 + d * w + (w / 2) * ((d - 1) / 3) + 2 * int(w / 1.5);
}

// --- Painting -----------------------------------------------------------------------------

void CSideBar::paintEvent(QPaintEvent *)
{
    // Worked out at each paint because the counts grow while the program runs, and with them the
    // digits.
    m_width = ComputeWidth();
    if (width() != m_width)
        setFixedWidth(m_width);
    if (m_width != g_lastPaintedWidth) {
        g_lastPaintedWidth = m_width;
        emit SizeChanged();
    }
    QPainter p(this);
    p.setPen(Qt::NoPen);
    const int h = m_rowHeight;
    const int fullHeight = height() + 1;
    p.fillRect(rect(), GetBaseColor());
    const QColor mix = BaseWindowMix();
    p.fillRect(QRect(0, 0, h + 1, fullHeight), mix);
    p.fillRect(QRect(h + 1, 0, m_width - (h + 1), fullHeight), mix.lighter(106));

    const int rows = GetVisibleRowCount();
    // With a covered span of 0 no row is coloured or counted; the markers further down are painted
    // all the same.
    if (m_covered.Span != 0) {
        IExecProfile &profile = GetExecProfile();
        const bool hasProfile = profile.GetTotalCount() > 0;
        const int w = m_digitWidth;
        // Must stay the inset ComputeWidth reserves, or the number no longer fits its box.
        const int inset = int(w / 1.5);
        p.setFont(GetFont(FONT_EXEC_COUNTERS));
        for (int row = 0; row < rows; ++row) {
            const auto it = m_counters.constFind(row);
            const bool source = IsSourceRow(row);
            QColor color;
            // Source lines between instructions get a plain shade. Other rows get the profile's
            // colour for their address range, and without a stored colour they keep the
            // background.
            if (m_disassembly && source)
                color = ShadeColor(GetBaseColor(), 15);
            else if (it != m_counters.cend()) {
                const U32 stored = profile.GetCoverageColor(it->Start, SaturatedEnd(it->Start, it->Span));
                if (stored != EXEC_PROFILE_NO_COLOR)
                    color = ResolveColorValue(stored);
            }
            if (color.isValid() && color.rgba() != EXEC_PROFILE_NO_COLOR)
                p.fillRect(QRect(0, row * h, m_width - 1, h), color);
            // Before any profile exists there is nothing to count: the
            // column stays empty rather than showing zeros (its tooltip says why).
            if (m_countersShown && hasProfile && it != m_counters.cend() && it->Start != 0) {
                p.setPen(QColor::fromRgba(source ? kCounterSourceColor : kCounterInstColor));
                // The corners are inclusive. With a width of 73, h 18 and w 8 the box runs from 24
                // to 67, which is 44 pixels: five digits of 8 and one gap of 4.
                const QRect box(QPoint(h + 1 + inset, row * h), QPoint(m_width - 1 - inset, row * h + h - 1));
                DrawGroupedNumber(profile.GetInstTakenCount(it->Start), &p, box, w, source);
                p.setPen(Qt::NoPen);
            }
        }
    }
    // Markers come after the coverage colours, which would cover them otherwise.
    for (auto it = m_markers.cbegin(); it != m_markers.cend(); ++it) {
        if (it.value() == SIDEBAR_MARKER_NONE || it.key() < 0 || it.key() >= rows)
            continue;
        // Base before overlay, so that the arrow lies on top of the breakpoint.
        for (int kind : {GetBaseIconKind(it.value()), GetOverlayIconKind(it.value())}) {
            const QPixmap &icon = GetScaledIcon(kind);
            if (icon.isNull())
                continue;
            // Centres the icon in the square marker column: 12 pixels in a row of 18 start at 3.
            const int x = int(std::lround((h - icon.width()) / 2.0));
            const int y = it.key() * h + int(std::lround((h - icon.height()) / 2.0));
            p.drawPixmap(x, y, icon);
        }
    }
}

// --- Repaint tick and tooltip ---------------------------------------------------------------

void CSideBar::OnUpdateTimerTimeout()
{
    const U64 total = GetExecProfile().GetTotalCount();
    if (total != g_lastTotal) {
        // A change gives ten repaints, this tick's and nine more, so about two seconds at 200 ms.
        // As the side bars share the last total, the first one to tick takes note of the change;
        // the others see an equal total and still repaint while the countdown is above 0.
        g_countdown = 10;
    } else if (g_countdown < 1) {
        g_lastTotal = total;
        return;
    }
    update();
    --g_countdown;
    g_lastTotal = total;
}

void CSideBar::OnToolTipDelayTimerTimeout()
{
    // The pointer may have moved on or left during the delay, so its position is read now and not
    // taken from the move event.
    const QPoint pos = mapFromGlobal(QCursor::pos());
    if (!rect().contains(pos)) {
        CToolTip::_GetSingleton()->Hide();
        return;
    }
    if (GetExecProfile().GetTotalCount() > 0) {
        // Once there is a profile, each row is looked up there. Before that, only a row with a
        // counter explains why its column is empty.
        ShowExecProfileTooltip(pos);
    } else if (m_countersShown && m_rowHeight > 0 && m_counters.contains(pos.y() / m_rowHeight)) {
        CToolTip *tip = CToolTip::_GetSingleton();
        tip->SetText(QString::fromLatin1(kNoProfileText));
        tip->ShowAt(mapToGlobal(pos), 0);
    }
}

// Fills the tooltip's two columns. 200 fetched and 50 not taken give 150 executed (75.0%) and 50
// not executed (25.0%); with a total of 1000 the load is 15.0%. For a source row this describes
// its first instruction only, not the whole range.
void CSideBar::GetExecProfileRows(const COUNTER_RANGE &Range, QStringList *Labels, QStringList *Values)
{
    IExecProfile &profile = GetExecProfile();
    // Both counts of the one instruction at the start.
    const U64 fetched = profile.GetExecCount(Range.Start, Range.Start);
    const U64 notTaken = profile.GetNotTakenCount(Range.Start, Range.Start);
    // The counts are unsigned, so a plain difference below zero would wrap to a huge number.
    const U64 executed = fetched >= notTaken ? fetched - notTaken : 0;
    const U64 total = profile.GetTotalCount();
    *Labels = {QStringLiteral("Fetched"), QStringLiteral("Executed"), QStringLiteral("Not-Executed"),
               QStringLiteral("Load")};
    *Values = {
        Util::FormatDec(fetched, true),
        Util::FormatDec(executed, true) + QStringLiteral(" (") + Percent(executed, fetched) + QLatin1Char(')'),
        Util::FormatDec(notTaken, true) + QStringLiteral(" (") + Percent(notTaken, fetched) + QLatin1Char(')'),
        Percent(executed, total),
    };
}

void CSideBar::ShowExecProfileTooltip(QPoint Pos)
{
    CToolTip *tip = CToolTip::_GetSingleton();
    const int row = m_rowHeight > 0 ? Pos.y() / m_rowHeight : -1;
    // A row without an entry gives a default range.
    const COUNTER_RANGE range = m_counters.value(row);
    if (range.Start == 0xFFFFFFFFu || (range.Start == 0 && range.Span == 0)) {
        tip->Hide();
        return;
    }
    QStringList labels;
    QStringList values;
    GetExecProfileRows(range, &labels, &values);
    tip->SetRows(labels, values);
    // A span of 0 names a single address, shown in hex; a real range is shown as the source
    // location of its start.
    const QString where = range.Span == 0
                              ? Util::FormatHex(range.Start, 0, true, true)
                              : SourceCodeInfo::Get().FirstSrcLocAt(range.Start).ToDisplayString();
    tip->SetRawText(QStringLiteral("Execution Profile for\n ") + where);
    tip->ShowAt(mapToGlobal(Pos), 0);
}

// --- Pointer ----------------------------------------------------------------------------------

void CSideBar::mousePressEvent(QMouseEvent *event)
{
    // No row can be computed before the owner set the row height.
    if (m_rowHeight <= 0)
        return;
    // The row is not checked against markers or counters, so it may lie below the last line; the
    // receiver has to test it.
    emit MouseClicked(int(event->position().y()) / m_rowHeight, int(event->button()));
}

void CSideBar::mouseMoveEvent(QMouseEvent *)
{
    // Each move restarts the 250 ms, so the tooltip appears only once the pointer rests.
    m_toolTipTimer.start();
}

void CSideBar::leaveEvent(QEvent *)
{
    // A delay still running is not stopped here; its handler finds the pointer outside and hides
    // the tooltip again.
    CToolTip::_GetSingleton()->Hide();
}
