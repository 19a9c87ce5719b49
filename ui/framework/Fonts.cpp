// Fonts of the user interface by kind, their text form and cached metrics.
#include "Fonts.h"

#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SettingsStore.h"
#include "platform/FontConfig.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMap>
#include <QPainter>

#include <map>
#include <memory>

namespace {

// Default of each kind: another kind's font, or one of the special sources.
enum DefaultSource { FROM_APP = -1, FROM_MONO_OF_APP = -2, FROM_QFONT = -3 };

struct FontRow {
    FONT_INFO Info;
    int DefaultFrom;  // a kind, or a DefaultSource
};

const FontRow kFonts[FONT_COUNT] = {
    {{FONT_APP, "FONT_APP", "Text", "Default Font used to display text"}, FROM_APP},
    {{FONT_APP_MONO, "FONT_APP_MONO", "Value", "Default Font used to display text"}, FROM_MONO_OF_APP},
    {{FONT_ITEM_NAME, "FONT_ITEM_NAME", "Text", "Table text font"}, FONT_APP},
    {{FONT_ITEM_VALUE, "FONT_ITEM_VALUE", "Value", "Table value text font"}, FONT_APP_MONO},
    {{FONT_TABLE_HEADER, "FONT_TABLE_HEADER", "Text", "Table header font"}, FONT_ITEM_NAME},
    {{FONT_SRC_CODE, "FONT_SRC_CODE", "Text", "Source code font as used by the source viewer"}, FONT_APP_MONO},
    {{FONT_SRC_ASM_CODE, "FONT_SRC_ASM_CODE", "Assembly Code", "Font used for inline disassembly"}, FONT_SRC_CODE},
    {{FONT_ASM_CODE, "FONT_ASM_CODE", "Text", "Assembly code font as used by the disassembly and instruction trace windows"}, FONT_APP_MONO},
    {{FONT_CONSOLE, "FONT_CONSOLE", "Text", "Console window font"}, FONT_APP},
    {{FONT_LINE_NUMBERS, "FONT_LINE_NUMBERS", "Line Numbers", "Font used for line numbers"}, FROM_QFONT},
    {{FONT_EXEC_COUNTERS, "FONT_EXEC_COUNTERS", "Execution Counters", "Font used for execution counters"}, FROM_QFONT},
};

const FONT_INFO kNoFont = {-1, "", "", ""};

const char *const kFixedPitchFamilies[] = {
    "Fixed", "Liberation Mono", "Monospace", "Nimbus Mono", "Nimbus Mono L", "Terminal", "Ubuntu Mono",
    "UM Typewriter", "Terminus", "ProFont", "Lucida Console", "Letter Gothic", "HyperFont", "FixedSys",
    "Everson Mono", "Droid Sans Mono", "Dejavu Sans Mono", "Courier", "Courier New", "Courier 10 Pitch",
    "Consolas", "Andale Mono", "FreeMono", "TlwgTypewriter", "Menlo", "Monaco",
};

// Qt 5's weight scale (the text form's) against Qt 6's, point by point;
// values between two points are interpolated.
const int kWeightScale[][2] = {
    {0, 100}, {12, 200}, {25, 300}, {50, 400}, {57, 500}, {63, 600}, {75, 700}, {81, 800}, {87, 900}, {99, 1000},
};

struct FontState {
    QMap<int, QFont> Custom;       // session fonts of customised kinds
    QMap<int, QFont> Preference;   // the user's choices; what is saved
    QMap<int, QFont> Defaults;     // cache
    std::map<int, std::unique_ptr<QFontMetrics>> Metrics;
    QMap<int, int> AvgWidth;       // cache; only FONT_ITEM_NAME is used
    std::unique_ptr<QFont> AppFont;
};

FontState &State()
{
    static FontState state;
    return state;
}

bool IsValidKind(int id)
{
    return id >= 0 && id < FONT_COUNT;
}

const QStringList &FontGroups()
{
    static const QStringList groups = {QStringLiteral("AppData"), QStringLiteral("Preferences"), QStringLiteral("Fonts")};
    return groups;
}

int Interpolate(int value, int from, int to)
{
    const int n = sizeof kWeightScale / sizeof kWeightScale[0];
    if (value <= kWeightScale[0][from])
        return kWeightScale[0][to];
    for (int i = 1; i < n; ++i) {
        const int a = kWeightScale[i - 1][from];
        const int b = kWeightScale[i][from];
        if (value <= b) {
            const int ta = kWeightScale[i - 1][to];
            const int tb = kWeightScale[i][to];
            return ta + ((value - a) * (tb - ta) + (b - a) / 2) / (b - a);
        }
    }
    return kWeightScale[n - 1][to];
}

} // namespace

const FONT_INFO &GetFontInfo(int fontId)
{
    return IsValidKind(fontId) ? kFonts[fontId].Info : kNoFont;
}

int FontWeightToStyleWeight(int qtWeight)
{
    return Interpolate(qtWeight, 1, 0);
}

QFont::Weight StyleWeightToFontWeight(int styleWeight)
{
    return static_cast<QFont::Weight>(Interpolate(styleWeight, 0, 1));
}

QFont GetAppFont()
{
    FontState &s = State();
    if (!s.AppFont) {
        // The first font of the program: the configuration the program entry
        // began to load must be there before the font database reads it.
        Platform::WaitForFontConfigLoad();
        // Asked at 8 points, the size it is then used at: the font loaded to
        // resolve the family is the one every window draws with, not one of
        // the platform's own size loaded only to learn the family's name.
        QFont platform = QApplication::font();
        platform.setPointSize(8);
        const QFontInfo info(platform);
        auto font = std::make_unique<QFont>(info.family(), 8, info.weight(), info.italic());
        // Fontconfig names the regular style "Book" or "Regular": a style
        // name the family does not have would make the match ignore the
        // weight, so it is kept only when the family has it. The database
        // tells that without loading a font of that size only to ask.
        const bool normal = QFontDatabase::styles(info.family()).contains(QLatin1String("Normal"), Qt::CaseInsensitive);
        font->setStyleName(normal ? QStringLiteral("Normal") : QString());
        s.AppFont = std::move(font);
    }
    return *s.AppFont;
}

QFont GetMonospaceFont(const QFont &font)
{
    for (const char *family : kFixedPitchFamilies) {
        if (font.family().compare(QLatin1String(family), Qt::CaseInsensitive) == 0)
            return font;
    }
    QFont probe = font;
    probe.setFamily(QStringLiteral("unknown"));
    probe.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    const QFontInfo info(probe);
    // No style name: the font is then the very request the probe was
    // resolved to, and uses the font the probe loaded instead of loading
    // the same file again under another name.
    QFont result(info.family(), info.pointSize(), info.weight(), info.italic());
    result.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    return result;
}

QFont GetDefaultFont(int fontId)
{
    if (!IsValidKind(fontId))
        return QFont();
    FontState &s = State();
    const auto it = s.Defaults.constFind(fontId);
    if (it != s.Defaults.cend())
        return it.value();
    QFont font;
    switch (kFonts[fontId].DefaultFrom) {
    case FROM_APP:
        font = GetAppFont();
        break;
    case FROM_MONO_OF_APP:
        font = GetMonospaceFont(GetFont(FONT_APP));
        break;
    case FROM_QFONT:
        break;
    default:
        font = GetFont(kFonts[fontId].DefaultFrom);
        break;
    }
    s.Defaults.insert(fontId, font);
    return font;
}

QFont GetFont(int fontId)
{
    if (!IsValidKind(fontId))
        return QFont();
    const auto it = State().Custom.constFind(fontId);
    return it != State().Custom.cend() ? it.value() : GetDefaultFont(fontId);
}

bool FontsDiffer(const QFont &a, const QFont &b)
{
    const QFontInfo ia(a);
    const QFontInfo ib(b);
    return ia.family() != ib.family() || ia.pointSize() != ib.pointSize() || ia.weight() != ib.weight()
        || ia.italic() != ib.italic();
}

void ResetFont(int fontId)
{
    if (!IsValidKind(fontId))
        return;
    State().Custom.remove(fontId);
    State().Metrics.erase(fontId);
}

void SetFont(int fontId, const QFont &font, bool mark)
{
    if (!IsValidKind(fontId))
        return;
    FontState &s = State();
    if (FontsDiffer(font, GetDefaultFont(fontId))) {
        s.Custom.insert(fontId, font);
        if (mark)
            s.Preference.insert(fontId, font);
    } else {
        ResetFont(fontId);
        if (mark)
            s.Preference.remove(fontId);
    }
    // Defaults and metrics of other kinds may derive from this one.
    InvalidateFontCaches();
    if (fontId == FONT_APP)
        QApplication::setFont(font);
}

bool HasFontPreference(int fontId)
{
    return State().Preference.contains(fontId);
}

int GetFontIndex(const QString &text)
{
    bool ok = false;
    const I64 n = Util::ParseInt(text, 0, &ok);
    if (ok)
        return n >= 0 && n < FONT_COUNT ? static_cast<int>(n) : -1;
    for (const FontRow &row : kFonts) {
        if (text.compare(QLatin1String(row.Info.Identifier), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String(row.Info.DisplayName), Qt::CaseInsensitive) == 0)
            return row.Info.Id;
    }
    return -1;
}

QString FormatFontText(const QString &family, int pointSize, const QString &styleName)
{
    return family + QStringLiteral(",  ") + QString::number(pointSize) + QStringLiteral("pt,  ") + styleName;
}

QString FontToText(const QFont &font)
{
    const QFontInfo info(font);
    const int code = FontWeightToStyleWeight(info.weight()) * 4 + (info.italic() ? 1 : 0);
    return FormatFontText(info.family(), info.pointSize(), FontStyleName(code));
}

QString FontToText(int fontId)
{
    return FontToText(GetFont(fontId));
}

int ParseFontStyle(const QString &style)
{
    int weight = 50;
    const auto has = [&style](const char *word) { return style.contains(QLatin1String(word), Qt::CaseInsensitive); };
    if (has("Bold") || has("Black") || has("Dark"))
        weight = 75;
    else if (has("Medium"))
        weight = 63;
    else if (has("Light"))
        weight = 25;
    const int italic = has("Italic") || has("Oblique") ? 1 : 0;
    return weight * 4 + italic;
}

QString FontStyleName(int styleCode)
{
    const bool italic = (styleCode & 1) != 0;
    const bool bold = styleCode / 4 > 50;
    if (italic)
        return bold ? QStringLiteral("Bold Italic") : QStringLiteral("Italic");
    return bold ? QStringLiteral("Bold") : QStringLiteral("Normal");
}

QFont FontFromText(const QString &text, bool *valid)
{
    bool ok = false;
    QFont font;
    QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() == 3) {
        for (QString &p : parts)
            p = p.trimmed().remove(QLatin1Char('"'));
        QString sizeText = parts[1];
        sizeText.remove(QLatin1String("pt"));
        bool sizeOk = false;
        const uint size = sizeText.trimmed().toUInt(&sizeOk);
        const int code = ParseFontStyle(parts[2]);
        font = QFont(parts[0]);
        if (sizeOk && size >= 1 && size <= 59) {
            font.setPointSize(static_cast<int>(size));
            ok = true;
        }
        font.setWeight(StyleWeightToFontWeight(code / 4));
        font.setItalic((code & 1) != 0);
        font.setStyleName(parts[2]);
        // As for the application font: a style name the system does not
        // know would override weight and slant, so only a known one stays.
        if (QFontInfo(font).styleName().compare(parts[2], Qt::CaseInsensitive) != 0)
            font.setStyleName(QString());
    }
    if (valid)
        *valid = ok;
    return font;
}

const QFontMetrics *GetFontMetrics(int fontId)
{
    if (!IsValidKind(fontId))
        return nullptr;
    auto &slot = State().Metrics[fontId];
    if (!slot)
        slot = std::make_unique<QFontMetrics>(GetFont(fontId));
    return slot.get();
}

int GetTextWidth(int fontId, const QString &text)
{
    const QFontMetrics *fm = GetFontMetrics(fontId);
    return fm ? fm->horizontalAdvance(text) : 0;
}

int GetLineHeight(int fontId)
{
    const QFontMetrics *fm = GetFontMetrics(fontId);
    return fm ? std::max(fm->height(), fm->lineSpacing()) : 0;
}

int GetAvgCharWidth()
{
    FontState &s = State();
    const auto it = s.AvgWidth.constFind(FONT_ITEM_NAME);
    if (it != s.AvgWidth.cend())
        return it.value();
    const QFontMetrics *fm = GetFontMetrics(FONT_ITEM_NAME);
    const auto &freq = Util::GetLetterFrequencies();
    double sum = 0;
    double total = 0;
    for (int i = 0; i < 26; ++i) {
        const QChar lower(u'a' + i);
        const double f = freq.value(lower);
        sum += f * (fm->horizontalAdvance(lower.toUpper()) + fm->horizontalAdvance(lower));
        total += 2 * f;
    }
    const int width = total > 0 ? static_cast<int>(1.05 * sum / total) : 0;
    s.AvgWidth.insert(FONT_ITEM_NAME, width);
    return width;
}

int GetFontStrokeWidth(const QFont &font)
{
    const int w = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
    if (w <= 0)
        return 1;
    QImage image(w, w, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setFont(font);
        p.drawText(QRect(0, 0, w, w), Qt::AlignCenter, QStringLiteral("I"));
    }
    const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(w / 2));
    int count = 0;
    for (int x = 0; x < w; ++x) {
        const int lum = (11 * qRed(row[x]) + 16 * qGreen(row[x]) + 5 * qBlue(row[x])) / 32;
        if (lum < 100)
            ++count;
    }
    return std::max(1, count);
}

void InvalidateFontCaches()
{
    FontState &s = State();
    s.Metrics.clear();
    s.Defaults.clear();
    s.AvgWidth.clear();
}

void ClearFontMetricsCache()
{
    State().Metrics.clear();
    State().AppFont.reset();
}

void ResetFonts()
{
    FontState &s = State();
    s.Custom.clear();
    s.Preference.clear();
    s.Defaults.clear();
    s.Metrics.clear();
    s.AvgWidth.clear();
}

void LoadFonts()
{
    // Every saved kind loads, the table value font and the console font too:
    // a preference the user saved must come back.
    for (int kind = 0; kind < FONT_COUNT; ++kind) {
        const QString key = QLatin1String(kFonts[kind].Info.Identifier);
        if (!CSettingsStore::Contains(FontGroups(), key))
            continue;
        bool valid = false;
        const QFont font = FontFromText(CSettingsStore::GetValue(FontGroups(), key).toString(), &valid);
        if (valid)
            SetFont(kind, font, true);
    }
}

void SaveFonts()
{
    // Written from the preferences alone, so a session font set by a script
    // neither replaces nor removes the user's saved font.
    for (int kind = 0; kind < FONT_COUNT; ++kind) {
        const QString key = QLatin1String(kFonts[kind].Info.Identifier);
        const auto it = State().Preference.constFind(kind);
        if (it != State().Preference.cend())
            CSettingsStore::SetValue(FontGroups(), key, FontToText(it.value()));
        else
            CSettingsStore::RemoveValue(CSettingsStore::MakeKey(FontGroups(), key));
    }
}
