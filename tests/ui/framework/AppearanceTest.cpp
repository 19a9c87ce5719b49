// The colour table and the appearance round trips through the settings store.
#include "ui/framework/Appearance.h"
#include "ui/framework/Colors.h"

#include "foundation/SettingsStore.h"

#include <QApplication>
#include <QPalette>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The path of nested groups under which colours are stored, outermost first. The keys inside it
// are the colour identifiers.
const QStringList kColorGroups = {QStringLiteral("AppData"), QStringLiteral("Preferences"), QStringLiteral("Colors")};

QVariant StoredColor(const char *identifier)
{
    // Reads the raw stored value past the colour tables, so a test sees exactly what
    // SaveAppearance wrote.
    return CSettingsStore::GetValue(kColorGroups, QLatin1String(identifier));
}

// Each test starts from an empty store and the default tables, as a first
// start of the program would.
class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSettingsStore::Clear();
        ResetAppearance();
    }
    // Cleaned up afterwards as well, because the store and the tables are shared by the whole
    // process and the plain Colors tests have no fixture to reset them.
    void TearDown() override
    {
        CSettingsStore::Clear();
        ResetAppearance();
    }
};

} // namespace

TEST(Colors, IndexFromNumberIdentifierOrDisplayName)
{
    struct Case { const char *name; const char *text; int id; };
    // Number texts follow the C prefixes, so 8, 0x8 and 010 all mean id 8. Ids run from 0 to 44,
    // which makes 45 the first one refused. Names are matched without regard to case, and anything
    // that fits no entry gives -1.
    const Case cases[] = {
        {"identifier in any case", "cOLoR_pc_active", COLOR_PC_ACTIVE},
        {"display name in any case", "pc row active", COLOR_PC_ACTIVE},
        {"decimal number", "8", COLOR_PC_ACTIVE},
        {"hexadecimal number", "0x8", COLOR_PC_ACTIVE},
        {"leading zero reads octal", "010", COLOR_PC_ACTIVE},
        {"last id", "44", COLOR_TABLE_FILTER_MATCH},
        {"one past the table", "45", -1},
        {"negative number", "-1", -1},
        {"unknown name", "COLOR_NONE", -1},
        {"empty text", "", -1},
        {"shared display text picks the first", "Inline Assembly Code", COLOR_INLINE_ASM_BACKG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.id, GetColorIndex(QString::fromUtf8(c.text)));
    }
}

TEST(Colors, TableIdsMatchTheirPositionAndIdentifiersAreUnique)
{
    QSet<QString> identifiers;
    for (int i = 0; i < COLOR_COUNT; ++i) {
        // Entries are looked up by position, so an entry inserted without moving the ids after it
        // would hand out the wrong colour.
        EXPECT_EQ(i, GetColorInfo(i).Id);
        identifiers.insert(QLatin1String(GetColorInfo(i).Identifier));
        // The set grows only for an identifier it has not seen: after index 2 it must hold 3. A
        // duplicate is reported at the index where it appears.
        EXPECT_EQ(i + 1, identifiers.size());
        EXPECT_EQ(i, GetColorIndex(QLatin1String(GetColorInfo(i).Identifier)));
    }
    // One past the end gives an entry with id -1 instead of reading beyond the table.
    EXPECT_EQ(-1, GetColorInfo(COLOR_COUNT).Id);
}

TEST(Colors, ShadeLightensDarkAndDarkensLightColours)
{
    struct Case { const char *name; QColor in; int amount; QColor out; };
    // Lightness decides the direction, up to 128 lighter and from 129 darker, and the amount then
    // goes onto each channel within 0 to 255. For (250, 30, 250) the lightness is (250 + 30) / 2 =
    // 140, so 50 is taken off: 200, 0 instead of -20, and 200.
    const Case cases[] = {
        {"white darkens", QColor(255, 255, 255), 20, QColor(235, 235, 235)},
        {"black lightens and caps at 255", QColor(0, 0, 0), 300, QColor(255, 255, 255)},
        {"lightness exactly 128 lightens", QColor(128, 128, 128), 10, QColor(138, 138, 138)},
        {"lightness 129 darkens", QColor(129, 129, 129), 10, QColor(119, 119, 119)},
        {"darkening floors at 0", QColor(250, 30, 250), 50, QColor(200, 0, 200)},
        {"alpha of the input is dropped", QColor(255, 255, 255, 10), 0, QColor(255, 255, 255, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QColor r = ShadeColor(c.in, c.amount);
        // Comparing rgba() includes the alpha channel, which the last case depends on.
        EXPECT_EQ(c.out.rgba(), r.rgba()) << qPrintable(r.name(QColor::HexArgb));
    }
}

TEST(Colors, PlaceholdersAndChangeLevelsResolveToThePalette)
{
    const QPalette pal = QApplication::palette();
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::Base).rgb(), GetBaseColor().rgb());
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::Window).rgb(), GetWindowColor().rgb());
    EXPECT_EQ(GetBaseColor().rgb(), GetColor(COLOR_CHANGE_LEVEL_1_BG).rgb());
    EXPECT_EQ(GetBaseColor().rgb(), GetColor(COLOR_PROGRESS_BAR_REMAINING).rgb());
    // GetColorValue returns the raw table entry, here the placeholder, while GetColor above has
    // already replaced it with the palette's base colour.
    EXPECT_EQ(0xFF000001u, GetColorValue(COLOR_CHANGE_LEVEL_1_BG, COLOR_TABLE_CURRENT));
    const QColor mid = GetMidColor();
    // The middle colour is the integer mean of each channel: 255 and 239 give 247.
    EXPECT_EQ((GetBaseColor().red() + GetWindowColor().red()) / 2, mid.red());
    EXPECT_EQ((GetBaseColor().blue() + GetWindowColor().blue()) / 2, mid.blue());

    // Level 0 has a fully transparent background, so only the alpha is checked.
    EXPECT_EQ(0, GetChangeLevelColor(0, false).alpha());
    EXPECT_EQ(GetTextColor(true).rgba(), GetChangeLevelColor(4, true).rgba());
    EXPECT_EQ(QColor(0xAA, 0, 0).rgb(), GetChangeLevelColor(2, true).rgb());
    EXPECT_EQ(QColor(0x77, 0xFF, 0x6D).rgb(), GetPCRowColor(true).rgb());
    EXPECT_EQ(QColor(0xE3, 0xFF, 0xC1).rgb(), GetPCRowColor(false).rgb());
    // Ids on either side of the table give opaque black.
    EXPECT_EQ(QColor(Qt::black).rgba(), GetColor(45).rgba());
    EXPECT_EQ(QColor(Qt::black).rgba(), GetColor(-1).rgba());
}

TEST_F(AppearanceTest, NoStoredColoursLeaveTheDefaults)
{
    LoadAppearance();
    for (int i = 0; i < COLOR_COUNT; ++i) {
        // The alpha is forced on before comparing because the current table holds opaque values.
        EXPECT_EQ(GetColorInfo(i).Argb | 0xFF000000u, GetColorValue(i, COLOR_TABLE_CURRENT)) << i;
        EXPECT_FALSE(IsColorChanged(i)) << i;
    }
    // Saving unchanged colours must not create keys; otherwise today's defaults would be frozen
    // into the user's settings.
    SaveAppearance();
    EXPECT_EQ(0, CSettingsStore::GetChildKeys(kColorGroups).size());
}

TEST_F(AppearanceTest, PreferenceColourRoundTripsAsLowerCaseName)
{
    // The last argument makes this a preference and not just a session colour, and preferences are
    // what SaveAppearance writes.
    SetColorValue(COLOR_PC_ACTIVE, 0xFFAB12CD, true);
    SaveAppearance();
    EXPECT_EQ(QVariant(QStringLiteral("#ab12cd")), StoredColor("COLOR_PC_ACTIVE"));
    // Only changed colours get a key.
    EXPECT_EQ(1, CSettingsStore::GetChildKeys(kColorGroups).size());

    // Resets the tables but leaves the store alone, so the value found after loading can only have
    // come from the stored text.
    ResetAppearance();
    EXPECT_FALSE(IsColorChanged(COLOR_PC_ACTIVE));
    LoadAppearance();
    EXPECT_EQ(0xFFAB12CDu, GetColorValue(COLOR_PC_ACTIVE, COLOR_TABLE_CURRENT));
    EXPECT_EQ(0xFFAB12CDu, GetColorValue(COLOR_PC_ACTIVE, COLOR_TABLE_PREFERENCE));
}

TEST_F(AppearanceTest, StoredColourTextsLoadByQColorRules)
{
    struct Case { const char *name; const char *text; U32 argb; };
    // The eight-digit form puts alpha first, so #80102030 loses its 80 and loads as 0xFF102030.
    // The expected value must appear in both tables, since a stored colour is a preference.
    const Case cases[] = {
        {"six digits", "#102030", 0xFF102030},
        {"three digits", "#f00", 0xFFFF0000},
        {"colour name", "navy", 0xFF000080},
        {"alpha is forced opaque", "#80102030", 0xFF102030},
        {"unreadable text loads black", "not a colour", 0xFF000000},
        {"placeholder text stays the placeholder", "#000001", COLOR_PLACEHOLDER_BASE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsStore::SetValue(kColorGroups, QStringLiteral("COLOR_SYNTAX_TEXT"), QString::fromUtf8(c.text));
        LoadAppearance();
        EXPECT_EQ(c.argb, GetColorValue(COLOR_SYNTAX_TEXT, COLOR_TABLE_CURRENT));
        EXPECT_EQ(c.argb, GetColorValue(COLOR_SYNTAX_TEXT, COLOR_TABLE_PREFERENCE));
    }
}

TEST_F(AppearanceTest, SessionColourFromCommandIsNeitherSavedNorRemovesThePreference)
{
    // A script colours the PC row for its session: nothing is stored.
    int id = -1;
    QColor color;
    // The command changes the current table only. That is why the colour counts as changed and yet
    // the save below finds nothing to write.
    ASSERT_EQ(APPEARANCE_OK, ApplyColorCommand(QStringLiteral("COLOR_PC_ACTIVE"), QStringLiteral("#112233"), &id, &color));
    EXPECT_EQ(COLOR_PC_ACTIVE, id);
    EXPECT_EQ(QColor(0x11, 0x22, 0x33).rgb(), GetColor(COLOR_PC_ACTIVE).rgb());
    EXPECT_TRUE(IsColorChanged(COLOR_PC_ACTIVE));
    SaveAppearance();
    EXPECT_FALSE(CSettingsStore::Contains(kColorGroups, QStringLiteral("COLOR_PC_ACTIVE")));

    // The user's red preference survives a script that sets the default back.
    SetColorValue(COLOR_PC_ACTIVE, 0xFFFF0000, true);
    // #77ff6d is this colour's default, so the current table is back to unchanged while the
    // preference table still holds red. The save must go by the latter. Null output pointers are
    // accepted.
    ASSERT_EQ(APPEARANCE_OK, ApplyColorCommand(QStringLiteral("8"), QStringLiteral("#77ff6d"), nullptr, nullptr));
    EXPECT_FALSE(IsColorChanged(COLOR_PC_ACTIVE));
    SaveAppearance();
    EXPECT_EQ(QVariant(QStringLiteral("#ff0000")), StoredColor("COLOR_PC_ACTIVE"));
}

TEST_F(AppearanceTest, ColourCommandValues)
{
    struct Case { const char *name; const char *id; const char *value; int rc; QRgb rgb; };
    // The order of the rows matters: 0xFF00FF00 is the last value that succeeds for
    // COLOR_SYNTAX_TEXT, and the check after the loop expects to find it still there. 0x1FF00FF00
    // needs 33 bits and is refused rather than cut down. The zero colours of the failing rows are
    // not compared.
    const Case cases[] = {
        {"name and colour text", "PC Row Active", "#010203", APPEARANCE_OK, 0xFF010203},
        {"colour name", "COLOR_SYNTAX_TEXT", "red", APPEARANCE_OK, 0xFFFF0000},
        {"number read as 0xAARRGGBB", "COLOR_SYNTAX_TEXT", "0xFF00FF00", APPEARANCE_OK, 0xFF00FF00},
        {"unknown colour id", "COLOR_NOPE", "#010203", APPEARANCE_ERR_UNKNOWN_ID, 0},
        {"id past the table", "45", "#010203", APPEARANCE_ERR_UNKNOWN_ID, 0},
        {"neither colour nor number", "COLOR_SYNTAX_TEXT", "blurple", APPEARANCE_ERR_INVALID_VALUE, 0},
        {"number beyond 32 bits", "COLOR_SYNTAX_TEXT", "0x1FF00FF00", APPEARANCE_ERR_INVALID_VALUE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int id = -1;
        QColor color;
        EXPECT_EQ(c.rc, ApplyColorCommand(QString::fromUtf8(c.id), QString::fromUtf8(c.value), &id, &color));
        if (c.rc == APPEARANCE_OK) {
            EXPECT_EQ(c.rgb, color.rgba());
        }
    }
    // A failed command leaves the table as it was.
    EXPECT_EQ(0xFF00FF00u, GetColorValue(COLOR_SYNTAX_TEXT, COLOR_TABLE_CURRENT));
}

TEST_F(AppearanceTest, PaletteColourEqualToItsPlaceholderCountsAsUnchanged)
{
    // The table now holds an explicit colour instead of the placeholder. It still counts as
    // unchanged because the comparison is made with the colour the placeholder resolves to.
    SetColorValue(COLOR_CHANGE_LEVEL_2_BG, GetBaseColor().rgb(), true);
    EXPECT_FALSE(IsColorChanged(COLOR_CHANGE_LEVEL_2_BG));
    // Plants an old key, so the test shows that saving an unchanged colour removes its entry and
    // does not merely skip it.
    CSettingsStore::SetValue(kColorGroups, QStringLiteral("COLOR_CHANGE_LEVEL_2_BG"), QStringLiteral("#123456"));
    SaveAppearance();
    EXPECT_FALSE(CSettingsStore::Contains(kColorGroups, QStringLiteral("COLOR_CHANGE_LEVEL_2_BG")));
}

TEST_F(AppearanceTest, ResetColorRestoresBothTables)
{
    // Written to both tables first, so that a reset which missed one of them would show.
    SetColorValue(COLOR_LINE_NUMBERS, 0xFF010101, true);
    ResetColor(COLOR_LINE_NUMBERS);
    EXPECT_EQ(0xFF6E6E6Eu, GetColorValue(COLOR_LINE_NUMBERS, COLOR_TABLE_CURRENT));
    EXPECT_EQ(0xFF6E6E6Eu, GetColorValue(COLOR_LINE_NUMBERS, COLOR_TABLE_PREFERENCE));
    // Ids outside the table are ignored by every setter.
    SetColorValue(COLOR_COUNT, 0xFF010101, true);
    ResetColor(-1);
    EXPECT_FALSE(IsColorChanged(COLOR_COUNT));
}
