// Images of the user interface by name, tinted program-counter arrows and letter icons.
#include "Pixmaps.h"

#include "Colors.h"

#include "foundation/Format.h"
#include "foundation/SysVar.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>

// Registers the compiled-in images once. Calling it pulls the resource object
// into every program that shows images, also when linked from an archive.
void InitImageResources()
{
    // The static's initialiser runs on the first call only. Q_INIT_RESOURCE must not be used
    // inside a namespace, so this function has to stay outside the anonymous one.
    static const bool done = [] {
        Q_INIT_RESOURCE(tavix_icons);
        return true;
    }();
    (void)done;
}

namespace {

QHash<U32, QPixmap> &PixmapCache()
{
    // GetPixmap hands out references into this hash. A later insert can move the entries, so code
    // that keeps an image across further requests needs a copy, which is cheap because QPixmap
    // shares its data.
    static QHash<U32, QPixmap> cache;
    return cache;
}

U32 RotateLeft16(U32 v)
{
    // Swaps the two halves: 0x12345678 becomes 0x56781234.
    return (v << 16) | (v >> 16);
}

QPixmap LoadPixmap(const QString &name)
{
    if (name.isEmpty())
        return QPixmap(0, 0);
    // Full resource paths such as ":/Resources/..." contain a slash too, so they are opened as
    // given, without the search through both folders.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QPixmap(name);
    QPixmap pixmap(QStringLiteral(":/Resources/Icons/") + name);
    if (pixmap.isNull())
        pixmap = QPixmap(QStringLiteral(":/Resources/Logos/") + name);
    return pixmap;
}

} // namespace

const QPixmap &GetPixmap(const QString &name, bool active)
{
    InitImageResources();
    // The active flag flips the lowest bit, so both variants of a tinted arrow have their own
    // entry. Other images asked for in both states are stored twice as well.
    const U32 key = RotateLeft16(Util::Hash32(name)) ^ (active ? 1u : 0u);
    auto it = PixmapCache().find(key);
    if (it != PixmapCache().end())
        return it.value();
    QPixmap pixmap = LoadPixmap(name);
    if (name == QLatin1String("arrow-pc.png") || name == QLatin1String("arrow-pc-12.png"))
        pixmap = TintPixmap(pixmap, GetPCRowColor(active));
    else if (name == QLatin1String("arrow-pc-yellow.png") || name == QLatin1String("arrow-pc-yellow-12.png"))
        pixmap = TintPixmap(pixmap, GetCallSiteRowColor(active));
    // A failed load is stored too, so a file that appears later under the same name is not picked
    // up.
    return PixmapCache().insert(key, pixmap).value();
}

namespace {

// Whether LoadPixmap finds an image of that name, without decoding it.
bool ImageExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QFile::exists(name);
    return QFile::exists(QStringLiteral(":/Resources/Icons/") + name)
           || QFile::exists(QStringLiteral(":/Resources/Logos/") + name);
}

// An icon whose image is decoded when it is first drawn or asked about: the
// menus and tool bars of the main window hold well over a hundred icons at
// the start, and most are never painted in a session. Every question goes to
// the icon the image makes, so an icon looks and sizes as one made at once.
class CLazyIconEngine : public QIconEngine {
public:
    explicit CLazyIconEngine(const QString &name) : m_name(name) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        Loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Loaded().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Loaded().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The scale goes on to the icon, so the pixmap suits screens with a higher device pixel
        // ratio.
        return Loaded().pixmap(size, scale, mode, state);
    }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        // Loading has to come first here and in addFile: Loaded replaces m_icon on its first call,
        // and anything added before that would be lost.
        Loaded().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        Loaded().addFile(fileName, size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Loaded().availableSizes(mode, state);
    }
    // Can be answered without decoding, because GetIcon makes this engine only for a name whose
    // image exists.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("tavix-lazy"); }
    // QIcon clones its engine when a shared icon is changed. The copy takes over the load state;
    // if nothing is loaded yet, it later loads for itself through the pixmap cache.
    QIconEngine *clone() const override { return new CLazyIconEngine(*this); }

private:
    QIcon &Loaded()
    {
        // A separate flag is needed because an image that cannot be decoded leaves m_icon null;
        // testing the icon would repeat the attempt on every question.
        if (!m_loaded) {
            // Icons take the active variant, so arrow icons have the active window's colour even
            // in an inactive one.
            m_icon = QIcon(GetPixmap(m_name, true));
            m_loaded = true;
        }
        return m_icon;
    }

    QString m_name;
    QIcon m_icon;
    bool m_loaded = false;
};

} // namespace

const QIcon &GetIcon(const QString &name)
{
    static QHash<U32, QIcon> cache;
    const U32 key = Util::Hash32(name);
    auto it = cache.find(key);
    // An unknown name gets a plain null icon, which callers can recognise with isNull, and that
    // answer is cached as well.
    if (it == cache.end())
        it = cache.insert(key, ImageExists(name) ? QIcon(new CLazyIconEngine(name)) : QIcon());
    return it.value();
}

QPixmap TintPixmap(const QPixmap &pixmap, const QColor &color)
{
    if (pixmap.isNull())
        return pixmap;
    // This format has 32 bits a pixel and colours not multiplied by alpha, which both the QRgb
    // cast and the brightness reading below rely on.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor hsv = color.toHsv();
    // A grey colour has hue -1, which fromHsv accepts; its saturation of 0 then makes the whole
    // image grey.
    const int hue = hsv.hsvHue();
    // The cap is needed because fromHsv rejects values above 255 and returns an invalid colour:
    // 250 * 1.05 is 262 and becomes 255. The brightness below is capped for the same reason, 240 *
    // 1.15 being 276.
    const int sat = std::min(255, static_cast<int>(hsv.hsvSaturation() * 1.05));
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = QColor::fromRgba(line[x]);
            const int value = std::min(255, static_cast<int>(px.value() * 1.15));
            line[x] = QColor::fromHsv(hue, sat, value, qAlpha(line[x])).rgba();
        }
    }
    return QPixmap::fromImage(image);
}

const QPixmap &GetLetterIcon(char letter, const ITEM_ICON_INFO &info, bool force)
{
    static const QPixmap empty;
    if (*SysVars[PREF_SHOW_SYMBOL_ICONS].Value == 0 && !force)
        return empty;
    static QHash<U32, QPixmap> cache;
    // 32-bit arithmetic with wrap-around.
    U32 k = ((static_cast<U32>(info.Color) + 713u) * 31u + static_cast<U32>(info.Style)) * 31u
        + static_cast<U32>(info.PixelSize);
    // The key covers what shapes the drawing: colour, style, size, family and letter. Id, Name and
    // Description are left out, so a new field that alters the look must be added here.
    k = k * 31u + Util::Hash32(QString::fromLatin1(info.Family ? info.Family : ""));
    // The cast to unsigned char keeps a letter above 127 within the low eight bits; 0xE9 as a
    // signed char would extend to 0xFFFFFFE9 and flip the upper bits too.
    const U32 key = RotateLeft16(k) ^ static_cast<U32>(static_cast<unsigned char>(letter));
    auto it = cache.find(key);
    if (it != cache.end())
        return it.value();

    QFont font(QString::fromLatin1(info.Family ? info.Family : ""));
    // setPixelSize accepts only sizes above 0; otherwise the font keeps its default size.
    if (info.PixelSize > 0)
        font.setPixelSize(info.PixelSize);
    font.setItalic((info.Style & ITEM_ICON_ITALIC) != 0);
    font.setBold((info.Style & ITEM_ICON_BOLD) != 0);
    if (info.Style & ITEM_ICON_ANTIALIASED)
        font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::PreferQuality));
    const int h = QFontMetrics(font).height();
    // This result is not cached, so the next request tries the font again.
    if (h <= 0)
        return empty;
    QPixmap pixmap(h, h);
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is copied into the cache.
        QPainter p(&pixmap);
        p.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
        p.setFont(font);
        // qRgb sets alpha to 255, so a Color of 0 draws opaque black rather than nothing.
        p.setPen(QColor::fromRgb(qRgb(qRed(info.Color), qGreen(info.Color), qBlue(info.Color))));
        p.drawText(QRect(0, 0, h, h), Qt::AlignCenter, QString(QLatin1Char(letter)));
    }
    return cache.insert(key, pixmap).value();
}

QCursor GetRectSelectCursor()
{
    return QCursor(GetPixmap(QStringLiteral("cursor-rect-sel.png"), true), 4, 11);
}

void PadImageLeft(QImage &image, const QColor &color)
{
    QImage::Format format = image.format();
    // Indexed and one-bit images cannot be painted on.
    if (format == QImage::Format_Invalid || format == QImage::Format_Indexed8 || format == QImage::Format_Mono
        || format == QImage::Format_MonoLSB)
        format = QImage::Format_ARGB32;
    QImage padded(image.width() + 10, image.height(), format);
    // A null image arrives here as well: its height of 0 makes the padded one null.
    if (padded.isNull()) {
        image = padded;
        return;
    }
    padded.fill(color);
    {
        QPainter p(&padded);
        // A 30 by 20 image becomes 40 by 20. The fill also shows through its transparent pixels,
        // since drawing blends over it.
        p.drawImage(10, 0, image);
    }
    image = padded;
}
