// Font kinds: text form, defaults derived from other kinds, metrics and the saved preferences.
#include "ui/framework/Appearance.h"
#include "ui/framework/Fonts.h"

#include "foundation/Format.h"
#include "foundation/SettingsStore.h"

#include <QApplication>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Path of nested groups in the settings store. Below it each font has a key named after its
// identifier, such as FONT_ITEM_NAME.
const QStringList kFontGroups = {QStringLiteral("AppData"), QStringLiteral("Preferences"), QStringLiteral("Fonts")};

// A proportional family the system knows (fonts-dejavu-core is installed by
// the set-up), so customisations resolve to something else than the defaults.
QFont Sans(int points, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"), points);
    f.setBold(bold);
    return f;
}

QFont Mono(int points)
{
    // A fixed-pitch family, which GetMonospaceFont() leaves alone. The text form tests expect
    // exactly this family name, so it has to be installed too.
    return QFont(QStringLiteral("DejaVu Sans Mono"), points);
}

QString FcMatch(const QString &pattern)
{
    QProcess p;
    p.start(QStringLiteral("fc-match"), {pattern, QStringLiteral("--format=%{family[0]}")});
    // start() returns at once, so the output is complete only after this wait. It also fails when
    // the program cannot be started; the text returned then equals no family name, and the failed
    // comparison shows the cause.
    if (!p.waitForFinished(10000))
        return QStringLiteral("<fc-match did not run>");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class FontsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fonts and settings are shared by the whole process. The store is emptied along with the
        // fonts, or a later LoadAppearance() would bring back what another test saved.
        CSettingsStore::Clear();
        ResetAppearance();
        SetFont(FONT_APP, GetAppFont(), false);
    }
    void TearDown() override
    {
        // The same steps again, so that the tests which run next, with or without this fixture, do
        // not inherit a changed application font.
        CSettingsStore::Clear();
        ResetAppearance();
        SetFont(FONT_APP, GetAppFont(), false);
    }
};

} // namespace

TEST(Fonts, TextFormParses)
{
    // The form needs exactly three parts between commas and a size from 1 to 59. Weights are given
    // on the scale where Normal is 50 and Bold 75. The family and the numbers of refused texts are
    // placeholders.
    struct Case { const char *name; const char *text; bool valid; const char *family; int points; int weight; bool italic; };
    const Case cases[] = {
        {"bold italic", "Courier New,9pt,Bold Italic", true, "Courier New", 9, 75, true},
        {"blanks and quotes ignored", " \"DejaVu Sans\" ,  12 pt ,  Normal", true, "DejaVu Sans", 12, 50, false},
        {"medium is 63", "Arial,  10pt,  Medium", true, "Arial", 10, 63, false},
        {"light is 25", "Arial,  10pt,  Light Oblique", true, "Arial", 10, 25, true},
        {"black counts as bold", "Arial,  10pt,  Black", true, "Arial", 10, 75, false},
        {"largest size", "Arial,  59pt,  Normal", true, "Arial", 59, 50, false},
        {"size 60 is too large", "Courier New,60pt,Bold Italic", false, "", 0, 0, false},
        {"size 0", "Arial,0pt,Normal", false, "", 0, 0, false},
        {"unreadable size", "Arial,big,Normal", false, "", 0, 0, false},
        {"one comma only", "Courier New,9pt", false, "", 0, 0, false},
        {"four parts", "a,9pt,Normal,x", false, "", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected result, so the case fails if the function does
        // not write the flag.
        bool valid = !c.valid;
        const QFont f = FontFromText(QString::fromUtf8(c.text), &valid);
        EXPECT_EQ(c.valid, valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(QString::fromUtf8(c.family), f.family());
        EXPECT_EQ(c.points, f.pointSize());
        // QFont::weight() is on Qt 6's scale and has to be converted first: 700 becomes 75.
        EXPECT_EQ(c.weight, FontWeightToStyleWeight(f.weight()));
        EXPECT_EQ(c.italic, f.italic());
    }
}

TEST(Fonts, StyleCodesAndNames)
{
    // The code joins weight and slant: Normal is 200, Bold 300, and Italic or Oblique adds 1. Only
    // four names exist, so writing loses detail: "Medium" gives 252, is named "Bold" and would
    // read back as 300. Light weights are named like Normal.
    struct Case { const char *style; int code; const char *name; };
    const Case cases[] = {
        {"Normal", 200, "Normal"},          {"Bold", 300, "Bold"},
        {"bold italic", 301, "Bold Italic"}, {"Italic", 201, "Italic"},
        {"DemiBold", 300, "Bold"},           {"Medium", 252, "Bold"},
        {"Light", 100, "Normal"},            {"ExtraLight Oblique", 101, "Italic"},
        {"Book", 200, "Normal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(c.code, ParseFontStyle(QString::fromUtf8(c.style)));
        EXPECT_EQ(QString::fromUtf8(c.name), FontStyleName(c.code));
    }
    // The weight scale of the text form against Qt 6's, both ways.
    const int pairs[][2] = {{0, 100}, {25, 300}, {50, 400}, {57, 500}, {63, 600}, {75, 700}, {87, 900}};
    // Each pair is checked in both directions, because saving and loading a font go opposite ways
    // through the scale.
    for (const auto &p : pairs) {
        EXPECT_EQ(p[1], StyleWeightToFontWeight(p[0]));
        EXPECT_EQ(p[0], FontWeightToStyleWeight(p[1]));
    }
}

TEST(Fonts, IndexFromNumberIdentifierOrDisplayName)
{
    // A kind can be given by display name, by identifier in any case, or by number, decimal or
    // with a 0x prefix. The numbers are part of what is tested: renumbering the kinds breaks "10"
    // and "0x3". The last kind is 10, so 11 is refused with -1, and so is FONT_NONE.
    struct Case { const char *text; int id; };
    const Case cases[] = {
        {"Value", FONT_APP_MONO}, {"font_app_mono", FONT_APP_MONO}, {"Line Numbers", FONT_LINE_NUMBERS},
        {"Text", FONT_APP},       {"10", FONT_EXEC_COUNTERS},       {"0x3", FONT_ITEM_VALUE},
        {"11", -1},               {"-1", -1},                       {"FONT_NONE", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.id, GetFontIndex(QString::fromUtf8(c.text)));
    }
}

TEST_F(FontsTest, TextFormOfAResolvedFont)
{
    SetFont(FONT_SRC_CODE, Mono(11), false);
    const QString text = FontToText(FONT_SRC_CODE);
    // The written form is stricter than what the parser accepts: two blanks after each comma and
    // one of four style names.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[^,]+,  \\d+pt,  (Normal|Bold|Italic|Bold Italic)$")).match(text).hasMatch())
        << qPrintable(text);
    EXPECT_EQ(QStringLiteral("DejaVu Sans Mono,  11pt,  Normal"), text);
    // The family written is the one fontconfig resolves.
    EXPECT_EQ(FcMatch(QStringLiteral("DejaVu Sans Mono")), text.section(QLatin1Char(','), 0, 0));

    // A weight between Normal and Bold is written as Bold and reads back Bold.
    QFont demi = Mono(11);
    demi.setWeight(QFont::DemiBold);
    EXPECT_TRUE(FontToText(demi).endsWith(QLatin1String("Bold")));
    bool valid = false;
    EXPECT_EQ(75, FontWeightToStyleWeight(FontFromText(FontToText(demi), &valid).weight()));
    EXPECT_TRUE(valid);
}

TEST_F(FontsTest, MonospaceSubstitutionFollowsFontconfig)
{
    const QFont arial(QStringLiteral("Arial"), 13);
    const QFont mono = GetMonospaceFont(arial);
    // QFontInfo tells which family the system really uses, while family() returns the name that
    // was asked for. A proportional font is replaced, but its size stays.
    EXPECT_EQ(FcMatch(QStringLiteral("monospace")), QFontInfo(mono).family());
    EXPECT_EQ(13, mono.pointSize());
    // A known fixed-pitch family is kept as it is, whatever its case.
    const QFont known(QStringLiteral("dejavu sans mono"), 7);
    // The comparison covers the family name as written, so the lower-case spelling must survive as
    // well.
    EXPECT_EQ(known, GetMonospaceFont(known));
    EXPECT_EQ(FcMatch(QStringLiteral("monospace")), QFontInfo(GetFont(FONT_APP_MONO)).family());
    // The default names the family it is drawn in, not an alias or the
    // probe's made-up name, and its text form reads back as the default.
    EXPECT_EQ(FcMatch(QStringLiteral("monospace")), GetFont(FONT_APP_MONO).family());
    bool valid = false;
    // The text form of the default must give a font equal to the default. Otherwise setting it as
    // a preference would leave a customisation behind, which the check below would find.
    SetFont(FONT_APP_MONO, FontFromText(FontToText(FONT_APP_MONO), &valid), true);
    EXPECT_TRUE(valid);
    EXPECT_FALSE(HasFontPreference(FONT_APP_MONO));
}

TEST_F(FontsTest, DefaultsFollowTheKindsTheyDeriveFrom)
{
    // The source font is customised before the font it derives from changes, so the change has
    // something to pass over. FONT_SRC_ASM_CODE derives from the source font and therefore shows
    // 15, not 12.
    SetFont(FONT_SRC_CODE, Mono(15), false);
    SetFont(FONT_APP_MONO, Mono(12), true);
    for (int kind : {FONT_ITEM_VALUE, FONT_ASM_CODE})
        EXPECT_EQ(12, QFontInfo(GetFont(kind)).pointSize()) << kind;
    // Customised kinds keep their own font, and so do the kinds below them.
    EXPECT_EQ(15, QFontInfo(GetFont(FONT_SRC_CODE)).pointSize());
    EXPECT_EQ(15, QFontInfo(GetFont(FONT_SRC_ASM_CODE)).pointSize());
    // Application text kinds follow FONT_APP.
    SetFont(FONT_APP, Sans(14), false);
    EXPECT_EQ(14, QFontInfo(GetFont(FONT_TABLE_HEADER)).pointSize());
    EXPECT_EQ(14, QFontInfo(GetFont(FONT_CONSOLE)).pointSize());
    // Setting FONT_APP reaches the font of the whole Qt application as well, not just this table.
    EXPECT_EQ(14, QApplication::font().pointSize());
    // Kinds outside the table.
    EXPECT_EQ(QFont(), GetFont(11));
    EXPECT_EQ(nullptr, GetFontMetrics(11));
    EXPECT_EQ(0, GetTextWidth(-1, QStringLiteral("x")));
    EXPECT_EQ(0, GetLineHeight(11));
}

TEST_F(FontsTest, FontEqualToTheDefaultRemovesTheCustomisationAndItsKey)
{
    SetFont(FONT_ITEM_NAME, Sans(13), true);
    SaveAppearance();
    EXPECT_TRUE(CSettingsStore::Contains(kFontGroups, QStringLiteral("FONT_ITEM_NAME")));
    // Setting the default as a preference counts as having none. The stored key is gone after the
    // next SaveAppearance(), which has to delete keys as well as write them.
    SetFont(FONT_ITEM_NAME, GetDefaultFont(FONT_ITEM_NAME), true);
    EXPECT_FALSE(FontsDiffer(GetFont(FONT_ITEM_NAME), GetDefaultFont(FONT_ITEM_NAME)));
    SaveAppearance();
    EXPECT_FALSE(CSettingsStore::Contains(kFontGroups, QStringLiteral("FONT_ITEM_NAME")));
}

TEST_F(FontsTest, EverySavedKindLoadsAgain)
{
    // The table value font and the console font are saved like every other
    // kind, so they must come back at the next start.
    for (int kind : {FONT_APP_MONO, FONT_ITEM_VALUE, FONT_CONSOLE, FONT_EXEC_COUNTERS})
        SetFont(kind, kind == FONT_CONSOLE || kind == FONT_EXEC_COUNTERS ? Sans(17, true) : Mono(13), true);
    // The default of this kind follows FONT_APP_MONO, which the loop has just set to 13 points.
    // The same font here would equal the default and count as no customisation, so a different
    // size is needed to have something to save.
    SetFont(FONT_ITEM_VALUE, Mono(16), true);
    SaveAppearance();
    const QVariant stored = CSettingsStore::GetValue(kFontGroups, QStringLiteral("FONT_ITEM_VALUE"));
    EXPECT_EQ(QStringLiteral("DejaVu Sans Mono,  16pt,  Normal"), stored.toString());

    // Drops the fonts in memory but not the store, which imitates a new start. The check that the
    // size is no longer 16 makes sure that the value found later comes from LoadAppearance().
    ResetAppearance();
    EXPECT_NE(16, QFontInfo(GetFont(FONT_ITEM_VALUE)).pointSize());
    LoadAppearance();
    EXPECT_EQ(16, QFontInfo(GetFont(FONT_ITEM_VALUE)).pointSize());
    EXPECT_EQ(13, QFontInfo(GetFont(FONT_APP_MONO)).pointSize());
    EXPECT_EQ(17, QFontInfo(GetFont(FONT_CONSOLE)).pointSize());
    EXPECT_TRUE(QFontInfo(GetFont(FONT_EXEC_COUNTERS)).bold());
    // A load followed by a save changes nothing.
    SaveAppearance();
    EXPECT_EQ(stored, CSettingsStore::GetValue(kFontGroups, QStringLiteral("FONT_ITEM_VALUE")));
}

TEST_F(FontsTest, SessionFontNeitherReplacesNorRemovesTheSavedPreference)
{
    // The last argument makes this the user's preference, which SaveAppearance() writes. A font
    // set by ApplyFontCommand() applies at once but is kept apart from it, so the save below still
    // stores 14 points while 9 are in use.
    SetFont(FONT_SRC_CODE, Mono(14), true);
    // A project script changes the source font for its session ...
    int kind = -1;
    ASSERT_EQ(APPEARANCE_OK, ApplyFontCommand(QStringLiteral("FONT_SRC_CODE"), QStringLiteral("DejaVu Sans,  9pt,  Bold"), &kind, nullptr));
    EXPECT_EQ(FONT_SRC_CODE, kind);
    EXPECT_EQ(9, QFontInfo(GetFont(FONT_SRC_CODE)).pointSize());
    SaveAppearance();
    EXPECT_EQ(QStringLiteral("DejaVu Sans Mono,  14pt,  Normal"),
              CSettingsStore::GetValue(kFontGroups, QStringLiteral("FONT_SRC_CODE")).toString());
    // ... or back to the default: the user's font stays saved either way.
    ASSERT_EQ(APPEARANCE_OK, ApplyFontCommand(QStringLiteral("5"), FontToText(GetDefaultFont(FONT_SRC_CODE)), nullptr, nullptr));
    SaveAppearance();
    EXPECT_TRUE(CSettingsStore::Contains(kFontGroups, QStringLiteral("FONT_SRC_CODE")));
    // A session font of a kind without a preference stores nothing.
    ASSERT_EQ(APPEARANCE_OK, ApplyFontCommand(QStringLiteral("Assembly Code"), QStringLiteral("DejaVu Sans,  9pt,  Bold"), nullptr, nullptr));
    SaveAppearance();
    EXPECT_FALSE(CSettingsStore::Contains(kFontGroups, QStringLiteral("FONT_SRC_ASM_CODE")));

    // The two errors tell a bad kind from a bad font: FONT_NONE is not a kind, and 99 points is
    // above the limit of 59.
    EXPECT_EQ(APPEARANCE_ERR_UNKNOWN_ID, ApplyFontCommand(QStringLiteral("FONT_NONE"), QStringLiteral("a,  9pt,  Bold"), nullptr, nullptr));
    EXPECT_EQ(APPEARANCE_ERR_INVALID_VALUE, ApplyFontCommand(QStringLiteral("FONT_APP"), QStringLiteral("a,  99pt,  Bold"), nullptr, nullptr));
}

TEST_F(FontsTest, UnreadableStoredFontIsSkipped)
{
    // Written straight to the store, since SetFont() could not produce such a text. Loading leaves
    // the kind at its default, and the next save removes the unreadable key.
    CSettingsStore::SetValue(kFontGroups, QStringLiteral("FONT_ASM_CODE"), QStringLiteral("garbage"));
    LoadAppearance();
    EXPECT_FALSE(FontsDiffer(GetFont(FONT_ASM_CODE), GetDefaultFont(FONT_ASM_CODE)));
    SaveAppearance();
    EXPECT_FALSE(CSettingsStore::Contains(kFontGroups, QStringLiteral("FONT_ASM_CODE")));
}

TEST_F(FontsTest, AverageCharacterWidthIsTheLetterFrequencyMean)
{
    SetFont(FONT_ITEM_NAME, Sans(10), false);
    const QFontMetrics fm(GetFont(FONT_ITEM_NAME));
    // Independent computation over the English letter frequencies.
    const double freq[26] = {8.167, 1.492, 2.782, 4.253, 12.702, 2.282, 2.015, 6.094, 6.966, 0.153, 0.772, 4.025, 2.406,
                             6.749, 7.507, 1.929, 0.095, 5.987, 6.327, 9.056, 2.758, 0.978, 2.361, 0.150, 1.974, 0.074};
    double sum = 0;
    double total = 0;
    for (int i = 0; i < 26; ++i) {
        // Each letter counts in both cases with equal weight, which is why total grows by twice
        // the frequency. If every letter were 10 pixels wide, sum / total would be 10, and 1.05
        // times that is 10.5, cut to 10.
        sum += freq[i] * (fm.horizontalAdvance(QChar('A' + i)) + fm.horizontalAdvance(QChar('a' + i)));
        total += 2 * freq[i];
    }
    EXPECT_EQ(static_cast<int>(1.05 * sum / total), GetAvgCharWidth());
    // The cache is emptied by the next font change.
    SetFont(FONT_ITEM_NAME, Sans(20), false);
    // sum and total still hold the widths at 10 points, so a cached result left over from the
    // first call would fail this comparison.
    EXPECT_GT(GetAvgCharWidth(), static_cast<int>(1.05 * sum / total));
}

TEST_F(FontsTest, MetricsAndStrokeWidth)
{
    SetFont(FONT_ITEM_NAME, Sans(12), false);
    const QFontMetrics fm(Sans(12));
    EXPECT_EQ(std::max(fm.height(), fm.lineSpacing()), GetLineHeight(FONT_ITEM_NAME));
    EXPECT_EQ(fm.horizontalAdvance(QStringLiteral("Hello")), GetTextWidth(FONT_ITEM_NAME, QStringLiteral("Hello")));
    // Two calls must return the same pointer: the metrics object is kept between calls, not built
    // anew each time.
    EXPECT_EQ(GetFontMetrics(FONT_ITEM_NAME), GetFontMetrics(FONT_ITEM_NAME));
    const int normal = GetFontStrokeWidth(QFont(QStringLiteral("DejaVu Sans"), 40));
    const int bold = GetFontStrokeWidth(QFont(QStringLiteral("DejaVu Sans"), 40, QFont::Bold));
    // At least 2, so that the smallest possible result of 1 is not what the bold font is compared
    // with. The 1-point font below shows that limit: a stroke never shrinks to 0.
    EXPECT_GE(normal, 2);
    EXPECT_GT(bold, normal);
    EXPECT_EQ(1, GetFontStrokeWidth(QFont(QStringLiteral("DejaVu Sans"), 1)));
}

TEST_F(FontsTest, ApplicationFontIsEightPoints)
{
    EXPECT_EQ(8, GetAppFont().pointSize());
    // SetUp() has just passed GetAppFont() to SetFont(), so this also shows that the call reached
    // the Qt application.
    EXPECT_EQ(8, QApplication::font().pointSize());
    EXPECT_FALSE(FontsDiffer(GetAppFont(), GetFont(FONT_APP)));
    // It names the family it is drawn in (the about box and the text form
    // show it), not the platform's alias for it.
    EXPECT_EQ(QFontInfo(GetAppFont()).family(), GetAppFont().family());
    EXPECT_EQ(QFont::Normal, GetAppFont().weight());
    EXPECT_FALSE(GetAppFont().italic());
}
