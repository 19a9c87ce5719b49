// Compiled-in images, tinted PC arrows, letter icons and the styling helpers.
#include "ui/framework/Colors.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include "foundation/SysVar.h"

#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// The first two of the three tab-separated columns of a data line.
struct IconLine {
    QString Folder;
    QString Name;
};

// Returns an empty list if the file can't be opened. The caller's minimum count turns that into a
// failure, where a loop over no lines would pass without checking anything.
QList<IconLine> ReadIconData()
{
    QList<IconLine> lines;
    QFile f(QStringLiteral(TAVIX_ICONS_TSV));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList cols = in.readLine().split(QLatin1Char('\t'));
        // Lines starting with # and lines without exactly three columns are skipped; the third
        // column counts here but is not kept.
        if (cols.size() == 3 && !cols[0].startsWith(QLatin1Char('#')))
            lines.append({cols[0], cols[1]});
    }
    return lines;
}

// Reads the size from the file name: "arrow-pc-yellow-12.png" gives 12, while "arrow-pc.png"
// carries no size and gives 16. The dash before the number and the dash or ".png" after it keep 12
// from matching inside a longer number.
int ExpectedSize(const QString &name)
{
    for (int n : {11, 12, 13, 17, 24, 32}) {
        if (name.contains(QStringLiteral("-%1.png").arg(n)) || name.contains(QStringLiteral("-%1-").arg(n)))
            return n;
    }
    return 16;
}

// The hue of the most saturated opaque pixel: what a tint gives the image.
int DominantHue(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts below any real saturation so that even a grey pixel is taken. The result is -1 if no
    // pixel is opaque or if the chosen one is grey, as grey has no hue.
    int bestSat = -1;
    int hue = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // fromRgba keeps the alpha, which the test for opaque pixels needs; QColor's
            // constructor from a QRgb would ignore it.
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() == 255 && c.hsvSaturation() > bestSat) {
                bestSat = c.hsvSaturation();
                hue = c.hsvHue();
            }
        }
    }
    return hue;
}

} // namespace

TEST(Pixmaps, EveryIconOfTheDataIsCompiledInAtItsSize)
{
    const QList<IconLine> lines = ReadIconData();
    // The names the windows ask for (and the running-task mark of our RTOS
    // plugin): none may be lost; windows still to come add their own.
    ASSERT_GE(lines.size(), 338);
    for (const IconLine &l : lines) {
        SCOPED_TRACE(qPrintable(l.Name));
        const QPixmap &p = GetPixmap(l.Name, true);
        ASSERT_FALSE(p.isNull());
        // The logo is shown large, beside the maker's name.
        const bool logo = l.Folder == QLatin1String("Logos");
        EXPECT_EQ(logo ? 128 : ExpectedSize(l.Name), p.height());
        // Icons are square, the logo is twice as wide as high: 256 x 128.
        EXPECT_EQ(logo ? 2 * p.height() : p.height(), p.width());
        EXPECT_FALSE(GetIcon(l.Name).isNull());
    }
    // The logo is found under the logos after the icons gave nothing.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/Resources/Logos/korvel-logo-small.png")));
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/Resources/Icons/korvel-logo-small.png")));
    EXPECT_FALSE(GetPixmap(QStringLiteral("korvel-logo-small.png")).isNull());
}

TEST(Pixmaps, NamesThatAreNoIcon)
{
    EXPECT_TRUE(GetPixmap(QStringLiteral("no-such-icon.png")).isNull());
    EXPECT_TRUE(GetIcon(QStringLiteral("no-such-icon.png")).isNull());
    const QPixmap &empty = GetPixmap(QString());
    EXPECT_EQ(QSize(0, 0), empty.size());
    // A name with a separator is a file path.
    QTemporaryDir dir;
    // Unequal sides make a swapped width and height show up.
    QPixmap red(5, 7);
    red.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("x.png"));
    ASSERT_TRUE(red.save(path));
    EXPECT_EQ(QSize(5, 7), GetPixmap(path).size());
    EXPECT_TRUE(GetPixmap(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

TEST(Pixmaps, ProgramCounterArrowsTakeTheRowColours)
{
    // Both references are held across further GetPixmap calls, so cached images must keep their
    // address while others are added.
    const QPixmap &active = GetPixmap(QStringLiteral("arrow-pc.png"), true);
    const QPixmap &inactive = GetPixmap(QStringLiteral("arrow-pc.png"), false);
    // Compares addresses, not contents: the active and the inactive arrow need separate cache
    // entries, or one would be shown in the other's colour.
    EXPECT_NE(&active, &inactive);
    // Hues agree up to the rounding of the HSV conversion.
    EXPECT_NEAR(GetPCRowColor(true).hsvHue(), DominantHue(active), 2);
    EXPECT_NEAR(GetPCRowColor(false).hsvHue(), DominantHue(inactive), 2);
    EXPECT_NEAR(GetCallSiteRowColor(true).hsvHue(), DominantHue(GetPixmap(QStringLiteral("arrow-pc-yellow-12.png"), true)), 2);
    // The same request is served from the cache.
    EXPECT_EQ(&active, &GetPixmap(QStringLiteral("arrow-pc.png"), true));
}

TEST(Pixmaps, TintKeepsShadingAndTransparency)
{
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(100, 100, 100, 255));
    image.setPixel(1, 0, qRgba(240, 240, 240, 128));
    image.setPixel(2, 0, qRgba(0, 0, 0, 0));
    // The tint supplies hue and saturation, while brightness comes from the pixel. The tint's own
    // value of 50 therefore appears in none of the expected numbers.
    const QColor tint = QColor::fromHsv(120, 200, 50);
    const QImage out = TintPixmap(QPixmap::fromImage(image), tint).toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor p0 = QColor::fromRgba(out.pixel(0, 0));
    EXPECT_NEAR(120, p0.hsvHue(), 1);
    EXPECT_NEAR(210, p0.hsvSaturation(), 2);  // 200 x 1.05
    EXPECT_NEAR(115, p0.value(), 2);          // 100 x 1.15
    const QColor p1 = QColor::fromRgba(out.pixel(1, 0));
    EXPECT_EQ(128, p1.alpha());
    // 240 x 1.15 = 276, beyond the channel's maximum of 255. The tolerance allows for rounding of
    // half-transparent colours on the way through a pixmap.
    EXPECT_NEAR(255, p1.value(), 2);          // capped
    // Only alpha is compared, as the colour of a fully transparent pixel has no meaning.
    EXPECT_EQ(0, qAlpha(out.pixel(2, 0)));
}

TEST(Pixmaps, LetterIcons)
{
    ITEM_ICON_INFO info;
    info.Family = "DejaVu Serif";
    info.PixelSize = 14;
    info.Color = qRgb(200, 0, 0);
    // The preference is global state, so it is set explicitly before each expectation that depends
    // on it. While it is off, only a forced request yields an icon.
    SysVar::SetValue(&SysVars[PREF_SHOW_SYMBOL_ICONS], 0, false);
    EXPECT_TRUE(GetLetterIcon('F', info, false).isNull());
    const QPixmap &forced = GetLetterIcon('F', info, true);
    ASSERT_FALSE(forced.isNull());
    EXPECT_EQ(forced.width(), forced.height());
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPixelSize(14);
    // The side of the square is the font's line height, not the pixel size of 14.
    EXPECT_EQ(QFontMetrics(serif).height(), forced.width());
    EXPECT_EQ(0, DominantHue(forced));  // the red of the description
    SysVar::SetValue(&SysVars[PREF_SHOW_SYMBOL_ICONS], 1, false);
    // The forced request has already filled the cache; an ordinary one for the same letter and
    // description must get that same object once the preference is on.
    EXPECT_EQ(&forced, &GetLetterIcon('F', info, false));
    EXPECT_NE(&forced, &GetLetterIcon('V', info, false));
    // Switches the preference off again so that later tests don't inherit the 1 set above.
    SysVar::SetValue(&SysVars[PREF_SHOW_SYMBOL_ICONS], 0, false);
}

TEST(Pixmaps, PadImageLeftAddsTenPixelsOfColour)
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    PadImageLeft(image, Qt::green);
    EXPECT_EQ(QSize(14, 3), image.size());
    EXPECT_EQ(QImage::Format_ARGB32, image.format());
    // Columns 0 to 9 are the padding and the old column 0 moves to 10, so these two pixels lie on
    // either side of the seam.
    EXPECT_EQ(QColor(Qt::green).rgba(), image.pixel(9, 1));
    EXPECT_EQ(QColor(Qt::blue).rgba(), image.pixel(10, 1));
    // A null image must stay null and not become a strip of padding.
    QImage none;
    PadImageLeft(none, Qt::green);
    EXPECT_TRUE(none.isNull());
}

TEST(WidgetStyle, CentringOverParentOrWidget)
{
    QWidget parent;
    // With the parent at the origin, its local and its global coordinates are the same, so the
    // expected positions need no offset.
    parent.setGeometry(0, 0, 200, 100);
    QWidget child(&parent);
    child.resize(101, 51);
    CenterOnParent(&child);
    // QRect::center() of 200 x 100 at the origin is (99, 49). Subtracting the halved child size,
    // 101 / 2 = 50 and 51 / 2 = 25, gives (49, 24).
    EXPECT_EQ(QPoint(49, 24), child.geometry().topLeft());
    EXPECT_EQ(QSize(101, 51), child.size());
    QWidget other;
    other.setGeometry(100, 50, 40, 20);
    CenterOnWidget(&child, &other);
    // The other widget covers x 100 to 139 and y 50 to 69, so its centre rounds down to (119, 59).
    EXPECT_EQ(QPoint(119 - 50, 59 - 25), child.geometry().topLeft());
    CenterOnParent(nullptr);
    QWidget orphan;
    orphan.move(3, 4);
    // Without a parent there is nothing to centre on, and the position must stay as it was.
    CenterOnParent(&orphan);
    EXPECT_EQ(QPoint(3, 4), orphan.pos());
}

TEST(WidgetStyle, DialogLookAndBackgrounds)
{
    QDialog dialog;
    // Created before the call, so that the font check below covers a child that already exists.
    auto *label = new QLabel(&dialog);
    InitDialogAppearance(&dialog);
    EXPECT_EQ(QStringLiteral("gridline-color:#adadad"), dialog.styleSheet());
    const Qt::WindowFlags f = dialog.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
    // This hint turns off the default title-bar buttons, so that just the ones asked for appear.
    EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog.font(), label->font());

    SetWidgetBackground(label, QColor(0x12, 0xAB, 0xEF));
    // QColor::name() writes lower-case hexadecimal, hence #12abef for 0x12, 0xAB, 0xEF.
    EXPECT_EQ(QStringLiteral("QWidget {background:#12abef}"), label->styleSheet());
    SetWidgetBackgroundRole(label, QPalette::Window);
    // The role is written as a fixed colour, and the new sheet replaces the earlier one instead of
    // being added to it.
    EXPECT_EQ(QStringLiteral("QWidget {background:") + label->palette().color(QPalette::Window).name() + QLatin1Char('}'),
              label->styleSheet());
    SetWidgetBackground(nullptr, Qt::red);
    SetWidgetFont(nullptr, QFont());
}

// A shown widget with a style sheet is styled anew, with everything in it,
// only when its text changes; the new text takes effect.
TEST(WidgetStyle, AStyleSheetSetAgainWithTheSameTextStylesNothingAnew)
{
    // Counts style changes by watching from outside; returning false lets every event go on to the
    // label.
    struct StyleChanges : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            count += e->type() == QEvent::StyleChange ? 1 : 0;
            return false;
        }
    } changes;
    QFrame frame;
    auto *label = new QLabel(QStringLiteral("text"), &frame);
    const QString red = QStringLiteral("QLabel {color:#ff0000}");
    SetStyleSheetText(&frame, red);
    frame.show();
    // Style sheets take full effect on a widget once it is polished for showing, so the colours
    // are read only after the frame is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(QColor(Qt::red), label->palette().color(QPalette::WindowText));
    // Installed after the first styling, so the count covers only the calls that follow.
    label->installEventFilter(&changes);
    SetStyleSheetText(&frame, red);
    EXPECT_EQ(0, changes.count);
    SetStyleSheetText(&frame, QStringLiteral("QLabel {color:#0000ff}"));
    // How many events one restyling causes is Qt's affair; the test requires only that there was
    // one.
    EXPECT_GT(changes.count, 0);
    EXPECT_EQ(QColor(Qt::blue), label->palette().color(QPalette::WindowText));
    SetStyleSheetText(nullptr, red);
}

TEST(WidgetStyle, ClearLayoutDeletesWidgetsAndNestedLayouts)
{
    QWidget host;
    auto *outer = new QHBoxLayout(&host);
    // QPointer becomes null when its object is deleted, which makes the deletion visible without
    // touching a dangling pointer.
    QPointer<QLabel> a = new QLabel;
    QPointer<QLabel> b = new QLabel;
    outer->addWidget(a);
    auto *inner = new QHBoxLayout;
    inner->addWidget(b);
    outer->addLayout(inner);
    ClearLayout(outer);
    EXPECT_EQ(0, outer->count());
    // Checked while the host is still alive and before any event loop runs, so neither the host's
    // destructor nor a deferred deletion could account for the null pointers.
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    ClearLayout(nullptr);
}

TEST(WidgetStyle, MainWindowWidgetByObjectName)
{
    // Holds only while no other widget named MainWindow is alive, so tests in this process must
    // not leave one behind.
    EXPECT_EQ(nullptr, GetMainWindowWidget());
    // A second top-level widget without the name, so returning just any window would not be
    // enough.
    QWidget other;
    QWidget main;
    main.setObjectName(QStringLiteral("MainWindow"));
    EXPECT_EQ(&main, GetMainWindowWidget());
}
