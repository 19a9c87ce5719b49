// CToolTip: the program's own tooltip with a title and rows of label/value pairs.
#include "ToolTip.h"

#include "Colors.h"
#include "Fonts.h"
#include "WallClock.h"
#include "WidgetStyle.h"

#include "foundation/Format.h"
#include "foundation/SysVar.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScreen>

namespace {
// Offset of the tooltip from the mouse position.
constexpr int kOffsetX = 12;
// PlaceOnScreen subtracts this again when it moves the tooltip above the mouse.
constexpr int kOffsetY = 17;
// Left inset of all text; ComputeLayout's 12 extra pixels of width are this margin on both sides.
constexpr int kMargin = 6;

// A purely geometric test: a window of another program covering w does not matter. Null and hidden
// widgets count as not under the mouse.
bool IsUnderMouse(const QWidget *w)
{
    return w && w->isVisible() && w->rect().contains(w->mapFromGlobal(QCursor::pos()));
}
} // namespace

CToolTip *CToolTip::_GetSingleton()
{
    // Never deleted, so no widget is destroyed during static destruction, after the QApplication
    // is gone.
    static CToolTip *tip = new CToolTip;
    return tip;
}

CToolTip::CToolTip()
    : QWidget(nullptr, Qt::ToolTip)
{
    setObjectName(QStringLiteral("ToolTip"));
    m_showTimer.setSingleShot(true);
    // ShowAt and Hide pass their own delay to start, which replaces this interval.
    m_showTimer.setInterval(0);
    m_watchdogTimer.setInterval(500);
    connect(&m_showTimer, &QTimer::timeout, this, &CToolTip::OnShowTimerTimeout);
    connect(&m_watchdogTimer, &QTimer::timeout, this, &CToolTip::OnWatchdogTimerTimeout);
    UpdateMetrics();
}

void CToolTip::SetText(const QString &text)
{
    m_text = Util::WrapText(text).join(QLatin1Char('\n'));
}

void CToolTip::SetRawText(const QString &text)
{
    m_text = text;
}

// Keeps both lists equally long: three labels with one value store that value and two empty texts,
// and values beyond the last label are dropped. Sizes are not measured here but when the show
// timer fires.
void CToolTip::SetRows(const QStringList &labels, const QStringList &values)
{
    m_labels = labels;
    m_values.clear();
    for (qsizetype i = 0; i < labels.size(); ++i)
        m_values.append(i < values.size() ? values[i] : QString());
}

void CToolTip::ShowAt(const QPoint &pos, int delayMs)
{
    // Read before m_request is overwritten below. A pending hide does not count, so a new show
    // replaces it and restarts the timer.
    const bool wasPending = m_request.Pending && m_request.Show;
    if (*SysVars[PREF_SHOW_TOOLTIPS].Value == 0)
        return;
    if (GetWallClockMs() < m_suppressUntil)
        return;
    // Clear sets the shown position to (0, 0), which isNull reports as nothing shown, so the first
    // show after a hide skips the distance test. Otherwise the larger of the two axis distances
    // decides: a move by (2, 2) is ignored, one by (3, 0) is not.
    if (!m_shownPos.isNull()) {
        const QPoint d = pos - m_shownPos;
        if (std::max(std::abs(d.x()), std::abs(d.y())) < 3)
            return;
    }
    m_request = {true, true, pos};
    // A pending show takes the new position; its timer keeps running.
    if (wasPending)
        return;
    // A tooltip already on screen follows after 200 ms, whatever delay the caller asked for.
    m_showTimer.start(isVisible() ? 200 : delayMs);
    m_watchdogTimer.start();
}

bool CToolTip::IsHideUnderway() const
{
    // A hide marked by Clear alone has no timer to carry it out; only one
    // whose timer runs makes a further hide unnecessary.
    return m_request.Pending && !m_request.Show && m_showTimer.isActive();
}

// The contents go at once, but the widget itself disappears only when the timer fires. Texts for a
// next tooltip must therefore be set after this call and before ShowAt.
void CToolTip::Hide()
{
    if (IsHideUnderway())
        return;
    Clear();
    m_showTimer.start(0);
}

// Hide also replaces a show still pending, so none requested earlier appears during the pause. A
// later call sets a new end time even if that is sooner.
void CToolTip::Suppress(int ms)
{
    Hide();
    m_suppressUntil = GetWallClockMs() + ms;
}

void CToolTip::Clear()
{
    m_shownPos = QPoint(0, 0);
    m_text.clear();
    m_labels.clear();
    m_values.clear();
    m_size = QSize(-1, -1);
    m_labelWidth = m_valueWidth = m_labelCount = m_valueCount = m_lineSpacing = 0;
    m_request = {true, false, QPoint(0, 0)};
}

// Measures the current texts and freezes the row counts that ComputeLayout and paintEvent use. It
// must run before ComputeLayout, which reads these fields.
void CToolTip::UpdateMetrics()
{
    setFont(GetFont(FONT_APP));
    const QFontMetrics fm(font());
    m_lineSpacing = fm.lineSpacing();
    m_labelWidth = m_valueWidth = 0;
    for (const QString &l : std::as_const(m_labels))
        m_labelWidth = std::max(m_labelWidth, fm.horizontalAdvance(l));
    for (const QString &v : std::as_const(m_values))
        m_valueWidth = std::max(m_valueWidth, fm.horizontalAdvance(v));
    m_labelCount = static_cast<int>(m_labels.size());
    m_valueCount = static_cast<int>(m_values.size());
}

int CToolTip::TitleLineCount() const
{
    return m_text.isEmpty() ? 0 : static_cast<int>(m_text.split(QLatin1Char('\n')).size());
}

QSize CToolTip::ComputeLayout() const
{
    const QFontMetrics fm(font());
    QRect titleRect;
    if (!m_text.isEmpty()) {
        const QStringList lines = m_text.split(QLatin1Char('\n'));
        // Each line's rectangle starts at the same origin, so the union is as wide as the widest
        // line; its height is not used.
        for (const QString &line : lines)
            titleRect = titleRect.united(fm.boundingRect(line));
    }
    const int titleWidth = m_text.isEmpty() ? 0 : titleRect.width();
    const int w = fm.horizontalAdvance(QLatin1Char('W'));
    // The row width is label column, a gap of one "W" and value column, the same positions
    // paintEvent draws at.
    const int content = std::max(titleWidth, w + m_labelWidth + m_valueWidth);
    const int lines = TitleLineCount();
    // With a line spacing of 15, two title lines and three rows give 2 * 15 + 7 + 3 * 15 + 4 = 86
    // pixels; the title alone gives 37 + 1 = 38.
    const int height = (lines > 0 ? lines * m_lineSpacing + 7 : 0) + (m_labelCount > 0 ? m_labelCount * m_lineSpacing + 4 : 1);
    return QSize(content + 12, height);
}

// Each axis is flipped to the other side of the mouse on its own. With the mouse at x = 1900 on a
// screen 1920 wide, a tooltip 200 wide has its target at 1912 and would end at 2111; it moves to
// 1912 - 200 - 24 = 1688 and so ends 12 pixels left of the mouse.
QPoint CToolTip::PlaceOnScreen(const QPoint &target, const QSize &size) const
{
    // No screen is found when the target lies beyond every edge, as with the mouse close to the
    // border; the primary screen is used then.
    QScreen *screen = QGuiApplication::screenAt(target);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return target;
    const QRect area = screen->geometry();
    const QRect r(target, size);
    if (area.contains(r, true))
        return target;
    QPoint p = target;
    if (r.right() > area.right())
        p.setX(target.x() - size.width() - 24);
    if (r.bottom() > area.bottom())
        p.setY(target.y() - size.height() - kOffsetY);
    return p;
}

void CToolTip::OnShowTimerTimeout()
{
    if (!m_request.Pending)
        return;
    if (m_request.Show) {
        m_shownPos = m_request.Pos;
        // Measured only now, so texts set while the show was pending are included. The order is
        // fixed: metrics, layout, size, then placement, which needs the size.
        UpdateMetrics();
        m_size = ComputeLayout();
        setFixedSize(m_size);
        move(PlaceOnScreen(m_shownPos + QPoint(kOffsetX, kOffsetY), m_size));
        if (isVisible())
            update();
        else
            show();
    } else {
        hide();
        Clear();
        m_watchdogTimer.stop();
    }
    // Needed after a hide too, because Clear has just marked another one pending.
    m_request = {false, false, QPoint(0, 0)};
}

// Runs every 500 ms from ShowAt until a hide is carried out. The tooltip stays while the mouse is
// over the active window, the focused widget or the main window.
void CToolTip::OnWatchdogTimerTimeout()
{
    if (IsUnderMouse(QApplication::activeWindow()) || IsUnderMouse(QApplication::focusWidget())
        || IsUnderMouse(GetMainWindowWidget()) || IsHideUnderway())
        return;
    Hide();
}

void CToolTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor base = QApplication::palette().color(QPalette::ToolTipBase);
    p.fillRect(rect(), base);
    const int ls = m_lineSpacing;
    const int lines = TitleLineCount();
    int rowStart = 0;
    if (lines > 0) {
        // The height must equal the title part in ComputeLayout, or the rows below would not fit
        // the fixed size.
        const QRect band(0, 0, width(), lines * ls + 7);
        p.fillRect(band, base);
        if (m_labelCount > 0) {
            p.setPen(ShadeColor(GetTextColor(true), 220));
            p.drawLine(0, band.bottom(), width() - 1, band.bottom());
        }
        p.setPen(GetTextColor(true));
        p.drawText(band.adjusted(kMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
        rowStart = band.height();
    }
    p.setPen(GetTextColor(true));
    const int w = QFontMetrics(font()).horizontalAdvance(QLatin1Char('W'));
    // The count is the shown layout's; rows set since then (fewer, perhaps)
    // take effect when the tip is shown again, and a paint in between must
    // not read past them.
    const int rows = std::min(m_labelCount, static_cast<int>(m_labels.size()));
    // Without a title rowStart is 0 and the rows begin at the top edge.
    for (int i = 0; i < rows; ++i) {
        const QRect row(0, rowStart + i * ls, width(), ls);
        p.drawText(row.adjusted(kMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_labels[i]);
        p.drawText(row.adjusted(kMargin + w + m_labelWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   i < m_values.size() ? m_values[i] : QString());
    }
}
