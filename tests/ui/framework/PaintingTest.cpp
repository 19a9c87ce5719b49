// Progress-bar brushes, tree expand boxes, grouped counters, shortcut texts and wheel forwarding.
#include "ui/framework/Colors.h"
#include "ui/framework/Painting.h"

#include <QKeySequence>
#include <QLinearGradient>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Records the wheel events it receives.
class WheelSink : public QObject {
public:
    // Holds the vertical angle deltas in order of arrival, so a test can compare the complete
    // sequence and not just a sum.
    QList<int> Deltas;
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::Wheel)
            return QObject::event(e);
        Deltas.append(static_cast<QWheelEvent *>(e)->angleDelta().y());
        // Returning true reports the wheel event as handled; other event types keep QObject's own
        // treatment.
        return true;
    }
};

// Builds an event with only a vertical angle delta. The pixel delta stays empty, so the code under
// test has nothing but `delta` to work from.
QWheelEvent Wheel(int delta)
{
    return QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

// Columns of the image that hold any dark pixel.
QList<int> InkColumns(const QImage &image)
{
    QList<int> cols;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // The background is white (255), so the threshold of 128 ignores faint antialiased
            // edges and counts only clear strokes.
            if (qGray(image.pixel(x, y)) < 128) {
                cols.append(x);
                // One dark pixel settles the column, so each column is listed once. As x only
                // grows, the list is ascending and its first and last entries are the outer edges
                // of the ink.
                break;
            }
        }
    }
    return cols;
}

} // namespace

TEST(Painting, ProgressBarStops)
{
    const QBrush partial = GetProgressBarBrush(20, 100, 0.5f, 0xFF00FF00, 0xFFFF0000, 0xFF0000FF);
    // gradient() returns null for a brush without a gradient, so the pointer is checked before the
    // stops are read.
    const auto *g = static_cast<const QLinearGradient *>(partial.gradient());
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(QPointF(100, 0), g->finalStop());
    const QGradientStops s = g->stops();
    // Must stop the test on a mismatch, since the checks below index up to s[6].
    ASSERT_EQ(7, s.size());
    // The filled part starts at 20 / 100 = 0.2; the extra 0.0002 keeps this stop apart from its
    // neighbours, giving a hard colour edge instead of a blend.
    EXPECT_NEAR(0.2002, s[2].first, 1e-6);
    EXPECT_EQ(QColor(0, 255, 0), s[2].second);
    EXPECT_NEAR(0.6003, s[3].first, 1e-6);   // (20 + 80 x 0.5) / 100 + 0.0003
    EXPECT_EQ(QColor(255, 0, 0), s[4].second);
    EXPECT_EQ(QColor(0, 0, 255), s[6].second);

    // A full bar has no remaining-colour stop.
    const QBrush full = GetProgressBarBrush(0, 100, 1.0f, 0xFF00FF00, 0xFFFF0000, 0xFF0000FF);
    const QGradientStops fs = static_cast<const QLinearGradient *>(full.gradient())->stops();
    // Two stops fewer than the partial bar: with progress 1.0 the pair for the remaining part
    // drops out.
    ASSERT_EQ(5, fs.size());
    for (const QGradientStop &stop : fs)
        EXPECT_NE(QColor(255, 0, 0), stop.second);

    // Width 0 collapses every position to the left edge; -1 picks the table colours.
    const QBrush none = GetProgressBarBrush(5, 0, 0.5f);
    const QGradientStops ns = static_cast<const QLinearGradient *>(none.gradient())->stops();
    // Only the small offset is left of the position, although x is 5; a division by the zero width
    // would not give this value.
    EXPECT_NEAR(0.0001, ns[1].first, 1e-6);
    EXPECT_EQ(GetColor(COLOR_PROGRESS_BAR_PROGRESS), ns[2].second);
    EXPECT_EQ(GetBaseColor(), ns[0].second);
}

TEST(Painting, ExpandBoxShowsMinusOrPlus)
{
    for (bool expanded : {true, false}) {
        SCOPED_TRACE(expanded ? "expanded" : "collapsed");
        QImage image(12, 12, QImage::Format_RGB32);
        // A new QImage has undefined contents, so it is filled before anything is drawn; the white
        // also serves as the expected colour where no stroke falls.
        image.fill(Qt::white);
        QPainter p(&image);
        DrawExpandBox(QRect(1, 1, 9, 9), &p, expanded);
        p.end();
        EXPECT_EQ(QColor(0x99, 0x99, 0x99).rgb(), image.pixel(1, 1));      // frame
        EXPECT_EQ(QColor(0x22, 0x22, 0x22).rgb(), image.pixel(4, 6));      // horizontal bar at (1 + 9) / 2 + 1
        // Column 6 is the vertical bar and row 4 lies above the horizontal one at row 6, so only
        // the plus colours this pixel; for the minus it stays white.
        EXPECT_EQ(expanded ? QColor(Qt::white).rgb() : QColor(0x22, 0x22, 0x22).rgb(), image.pixel(6, 4));
    }
}

TEST(Painting, GroupedNumberEndsAtTheRightEdgeWithGaps)
{
    // groupWidths counts the digits of each group from left to right: 1234567 is shown as 1, 234
    // and 567, hence {1, 3, 3}. The largest value has 20 digits, 2 + 6 x 3.
    struct Case { const char *name; U64 value; QList<int> groupWidths; };
    const Case cases[] = {
        {"three groups", 1234567, {1, 3, 3}},
        {"one group without leading zeros", 5, {1}},
        {"lower group keeps its zeros", 1000, {1, 3}},
        {"largest value", 18446744073709551615ull, {2, 3, 3, 3, 3, 3, 3}},
    };
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(12);
    // The counters are drawn in a fixed-pitch font whose advance is the char width.
    const int cw = QFontMetrics(f).horizontalAdvance(QLatin1Char('0'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The image is 20 pixels wider than the rectangle, so digits drawn past its right edge
        // leave ink that the check of the last column catches.
        QImage image(320, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(f);
        p.setPen(Qt::black);
        const QRect rect(0, 0, 300, 20);
        DrawGroupedNumber(c.value, &p, rect, cw, false);
        p.end();
        const QList<int> ink = InkColumns(image);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(ink.last(), rect.right());
        // The last digit must have ink within about one character of the edge, which shows that
        // the number is right-aligned and not merely inside the rectangle.
        EXPECT_GE(ink.last(), rect.right() - cw);
        // Gap columns between groups hold no ink.
        int right = rect.right() + 1;
        // Walks the groups from the right edge to the left, with half a character between them.
        // For {1, 3} and a cw of 7, right goes from 300 to 279, the gap takes it to 276, the first
        // digit to 269 and the last step to 266, the lowest column where ink may start.
        for (int i = static_cast<int>(c.groupWidths.size()) - 1; i >= 0; --i) {
            right -= c.groupWidths[i] * cw;
            if (i > 0) {
                // Leaves out the first and last column of the gap, where the antialiased edge of a
                // neighbouring digit may reach.
                for (int x = right - cw / 2 + 1; x < right - 1; ++x)
                    EXPECT_FALSE(ink.contains(x)) << "gap column " << x;
            }
            right -= cw / 2;
        }
        EXPECT_GE(ink.first(), right);
    }
}

TEST(Painting, ShortcutTextsEqualQtPortableText)
{
    // Key and modifiers are plain ints, the form in which they are handed to GetShortcutText.
    struct Case { int key; int mods; const char *text; };
    const Case cases[] = {
        {Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+F5"},
        {Qt::Key_F10, 0, "F10"},
        {Qt::Key_Delete, Qt::AltModifier, "Alt+Del"},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, "Ctrl+Shift+Alt+A"},
        {Qt::Key_Plus, Qt::ControlModifier, "Ctrl++"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QString::fromUtf8(c.text), GetShortcutText(c.key, c.mods));
    }
    // Only this combination is compared with what Qt itself produces; the cases above are held to
    // their literal texts.
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5).toString(QKeySequence::PortableText),
              GetShortcutText(Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier));
}

TEST(Painting, WheelForwardingTurnsSmallDeltasIntoSteps)
{
    // Deltas are summed across calls, and a step is sent once the sum goes beyond 25. In {30, 20,
    // 10}, 30 gives a step and clears the sum, 20 is not enough, and 20 + 10 = 30 gives the
    // second. A delta of 120 arrives as 120, whereas -120 arrives as the single step -1.
    struct Case { const char *name; QList<int> deltas; QList<int> forwarded; };
    const Case cases[] = {
        {"three small deltas make one step", {10, 10, 10}, {1}},
        {"a full notch passes unchanged", {120}, {120}},
        {"a negative notch is one step down", {-120}, {-1}},
        {"exactly 25 is not yet a step", {25}, {}},
        {"the sum restarts after a step", {30, 20, 10}, {1, 1}},
        {"opposite deltas cancel", {20, -20, 20}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The running sum outlives a call, so without this the 25 left by one case would count
        // towards the next.
        ResetWheelForwarding();
        WheelSink sink;
        for (int d : c.deltas) {
            QWheelEvent e = Wheel(d);
            ForwardWheelEvent(&e, &sink);
        }
        // No event loop runs before this comparison, so forwarding has to deliver synchronously;
        // `e` is also gone by now.
        EXPECT_EQ(c.forwarded, sink.Deltas);
    }
    QWheelEvent e = Wheel(120);
    // A missing target or event must be tolerated; reaching the end of the test is the check.
    ForwardWheelEvent(&e, nullptr);
    ForwardWheelEvent(nullptr, nullptr);
    // Leaves no partial sum behind for tests that run later in the same process.
    ResetWheelForwarding();
}
