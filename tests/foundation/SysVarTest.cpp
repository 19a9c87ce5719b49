// System variables: lookups, value types, texts, change marks, device-bound
// cells and persisted preferences.
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"

#include <QSet>

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the global SysVars table through the SysVar functions. An entry has a current, a saved
// and a default value; its type converts between text and number, and its choice list gives labels
// or a range. Setting an entry checks the input, writes the current value, writes the saved one
// only if asked, marks the entry and calls the change hook. LoadPreferences and SavePreferences
// move the preference entries between the table and CSettingsStore. As table, hooks and store are
// shared by the whole process, the fixture resets them around each test.
const QStringList kPrefGroups = {QStringLiteral("AppData"), QStringLiteral("Preferences"),
                                 QStringLiteral("Preferences")};

bool FakeConstLookup(const QString &name, I32 *value)
{
    // One name matches in any case and the other only exactly. On failure the output is left
    // alone, so callers have to go by the result.
    if (name.compare(QLatin1String("RM_RESET_RUN"), Qt::CaseInsensitive) == 0)
        *value = 2;
    else if (name == QLatin1String("TRACE_SOURCE_SWO"))
        *value = 3;
    else
        return false;
    return true;
}

// Global because the hook is a plain function and cannot reach the fixture.
QList<int> g_notified;
void RecordChange(int index)
{
    g_notified.append(index);
}

class SysVarTest : public testing::Test {
protected:
    void SetUp() override
    {
        CSettingsStore::Clear();
        SysVar::Init();
        SysVar::SetConstLookup(FakeConstLookup);
        SysVar::SetChangeHook(RecordChange);
        // Drops what an earlier test recorded, so each list starts with the test's own changes.
        g_notified.clear();
    }
    void TearDown() override
    {
        SysVar::SetConstLookup(nullptr);
        SysVar::SetChangeHook(nullptr);
        // Also takes the entries off local variables that a test has bound, even if a failed
        // ASSERT ended that test early.
        SysVar::Init();
        CSettingsStore::Clear();
    }
    // Points into the live table: what a test changes through it stays until the next Init.
    static SYSVAR *E(int index) { return &SysVars[index]; }
    // Needs an entry with a value cell, since the pointer is followed unchecked.
    static I32 V(int index) { return *SysVars[index].Value; }
};

TEST_F(SysVarTest, Find)
{
    // Numbers follow C notation, so "010" is octal and finds entry 8. The last valid index is 56;
    // names match in any case.
    const struct { const char *text; int index; } cases[] = {
        {"4", 4}, {"0x4", 4}, {"vAr_Tif_SpEeD", 4}, {"010", 8}, {"56", 56},
        {"57", -1}, {"-1", -1}, {"VAR_NONE", -1}, {"", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.index, SysVar::GetIndex(SysVar::Find(QString::fromUtf8(c.text))));
    }
    // Would also catch a name used twice, because the later entry would then find the earlier one.
    for (int i = 0; i < SYSVAR_COUNT; ++i)
        EXPECT_EQ(i, SysVar::GetIndex(SysVar::Find(QString::fromLatin1(SysVars[i].Name)))) << SysVars[i].Name;
    // An equal copy outside the table has no index: the address decides, not the content.
    SYSVAR stranger = SysVars[0];
    EXPECT_EQ(-1, SysVar::GetIndex(&stranger));
}

TEST_F(SysVarTest, DefaultsAndKinds)
{
    EXPECT_EQ(2000, V(VAR_TRACE_PORT_DELAY_2));
    EXPECT_EQ(1000, V(VAR_HSS_SPEED));
    EXPECT_EQ(512, V(PREF_MAX_SYMBOL_MEMBERS));
    EXPECT_EQ(QStringLiteral("main"), SysVar::GetValueText(E(VAR_BREAK_AT_THIS_SYMBOL)));
    EXPECT_TRUE(SysVar::IsString(E(VAR_BREAK_AT_THIS_SYMBOL)));
    EXPECT_FALSE(SysVar::IsSelection(E(VAR_SWO_SPEED)));
    EXPECT_STREQ("unsigned int", SysVars[VAR_SWO_SPEED].Type->GetTypeName());

    QSet<int> booleans;
    for (int i = 0; i < SYSVAR_COUNT; ++i)
        if (SysVar::IsBoolean(E(i)))
            booleans.insert(i);
    // Tests both directions: each entry with exactly this choice text is boolean, and no other
    // entry is.
    for (int i = 0; i < SYSVAR_COUNT; ++i)
        EXPECT_EQ(qstrcmp(SysVars[i].Choices, "no=0,yes=1") == 0, booleans.contains(i)) << SysVars[i].Name;

    // An entry without a type. Telling a selection from a range needs only the choice text, where
    // SysVarMin and SysVarMax mark a range; reading or setting a value needs the type and has to
    // fail quietly.
    SYSVAR untyped = {"X", "", nullptr, nullptr, nullptr, nullptr, "", "a=1,b=2", nullptr, nullptr, nullptr};
    EXPECT_TRUE(SysVar::IsSelection(&untyped));
    untyped.Choices = "SysVarMin=0,SysVarMax=5";
    EXPECT_FALSE(SysVar::IsSelection(&untyped));
    EXPECT_TRUE(SysVar::GetValueText(&untyped).isEmpty());
    EXPECT_EQ(-1, SysVar::SetValueText(&untyped, "1", false));
}

// The value counts only when rc is 0; refused rows are compared with the value from before the
// call.
struct FromTextCase { const char *name; int index; const char *text; int rc; I32 value; };
// Refusals differ: -1 for an unknown label, -2 for a sign on an unsigned entry, -3 for out of
// range or no frequency, -4 for no digits. 4294967296 would wrap to 0 in 32 bits and pass the
// range check, so width has to be checked first. For the port width, "2" is a choice value and
// stays 2, while "0" is none and counts as a position, giving the first item's value 1.
const FromTextCase kFromText[] = {
    {"hexadecimal", VAR_TIF_SCAN_CHAIN_LEN, "0x10", 0, 16},
    {"leading blanks", VAR_TIF_SCAN_CHAIN_LEN, " \t 42", 0, 42},
    {"digits end at a non-digit", VAR_TIF_SCAN_CHAIN_LEN, "12abc", 0, 12},
    {"sign on unsigned", VAR_TIF_SCAN_CHAIN_LEN, "-5", -2, 0},
    {"no digits", VAR_TIF_SCAN_CHAIN_LEN, "abc", -4, 0},
    {"hex prefix without digits", VAR_TIF_SCAN_CHAIN_LEN, "0x", -4, 0},
    {"one above maximum", VAR_TIF_SCAN_CHAIN_LEN, "1000000001", -3, 0},
    {"wider than 32 bits", VAR_TIF_SCAN_CHAIN_LEN, "4294967296", -3, 0},
    {"far wider than 32 bits", VAR_TIF_SCAN_CHAIN_LEN, "0x1000000000000000000000", -3, 0},
    {"negative in range", VAR_TRACE_PORT_DELAY_0, "-2000", 0, -2000},
    {"blank after minus", VAR_TRACE_PORT_DELAY_0, "- 7", 0, -7},
    {"one below minimum", VAR_TRACE_PORT_DELAY_0, "-100001", -3, 0},
    {"hex taken as signed", VAR_TRACE_PORT_DELAY_0, "0xFFFFFFFF", 0, -1},
    {"signed wider than 32 bits", VAR_TRACE_PORT_DELAY_0, "-2147483649", -3, 0},
    {"frequency with unit", VAR_SWO_SPEED, "6 MHz", 0, 6000000},
    {"frequency word", VAR_SWO_SPEED, "adaptive", 0, 65535},
    {"no frequency", VAR_SWO_SPEED, "fast", -3, 0},
    {"exact label", VAR_RESET_MODE, "Reset & Run", 0, 2},
    {"quoted label", VAR_RESET_MODE, "\"Reset & Run\"", 0, 2},
    {"label in other case", VAR_MBX_ENABLED, "Yes", 0, 1},
    {"choice value", VAR_TRACE_PORT_WIDTH, "2", 0, 2},
    {"position", VAR_TRACE_PORT_WIDTH, "0", 0, 1},
    {"named constant", VAR_TRACE_SOURCE, "TRACE_SOURCE_SWO", 0, 3},
    {"unknown label", VAR_TRACE_SOURCE, "ETM", -1, 0},
};

TEST_F(SysVarTest, SetValueText)
{
    for (const FromTextCase &c : kFromText) {
        SCOPED_TRACE(c.name);
        // Clears the change mark left by the row before; otherwise the last check would pass
        // without this row having set it.
        SysVar::Init();
        const I32 before = V(c.index);
        EXPECT_EQ(c.rc, SysVar::SetValueText(E(c.index), c.text, false));
        EXPECT_EQ(c.rc == 0 ? c.value : before, V(c.index));
        EXPECT_TRUE(SysVar::IsChanged(E(c.index))) << "a refused text marks the entry too";
    }
}

TEST_F(SysVarTest, SavedValueFollowsOnlyWithTheFlag)
{
    ASSERT_EQ(0, SysVar::SetValueText(E(PREF_TAB_SPACING), "4", false));
    EXPECT_EQ(4, V(PREF_TAB_SPACING));
    // Still the default of 2, although the current value is already 4.
    EXPECT_EQ(2, *SysVars[PREF_TAB_SPACING].Saved);
    ASSERT_EQ(0, SysVar::SetValue(E(PREF_SHOW_ENCODINGS_ASM), 0, true));
    EXPECT_EQ(0, *SysVars[PREF_SHOW_ENCODINGS_ASM].Saved);
    EXPECT_EQ(0, *SysVars[PREF_SHOW_ENCODINGS_ITRACE].Saved);
    EXPECT_EQ(1, *SysVars[PREF_SHOW_ENCODINGS_ASM].Default) << "the default stays";
}

TEST_F(SysVarTest, StringEntry)
{
    SYSVAR *symbol = E(VAR_BREAK_AT_THIS_SYMBOL);
    // A text entry takes no number.
    EXPECT_EQ(-1, SysVar::SetValue(symbol, 5, true));
    const std::string hundred(100, 'a');
    ASSERT_EQ(0, SysVar::SetValueText(symbol, hundred.c_str(), true));
    // The entry holds 99 characters. A text of 100 is accepted and cut by one, whereas 101
    // characters are refused and leave the stored text as it was.
    EXPECT_EQ(QString::fromStdString(hundred.substr(0, 99)), SysVar::GetValueText(symbol));
    EXPECT_EQ(QString::fromStdString(hundred.substr(0, 99)), QString::fromUtf8(symbol->SavedText));
    EXPECT_EQ(-1, SysVar::SetValueText(symbol, (hundred + "b").c_str(), true));
    ASSERT_EQ(0, SysVar::SetValueText(symbol, "reset_handler", false));
    EXPECT_EQ(QStringLiteral("reset_handler"), SysVar::GetValueText(symbol));
    // The call without the flag changed only the current text.
    EXPECT_EQ(QString::fromStdString(hundred.substr(0, 99)), QString::fromUtf8(symbol->SavedText));
    EXPECT_EQ(-1, SysVar::SetValueText(symbol, static_cast<const char *>(nullptr), false));
}

TEST_F(SysVarTest, GetValueTextLeavesTheCurrentValueAlone)
{
    SYSVAR *speed = E(VAR_TIF_SPEED);
    EXPECT_EQ(QStringLiteral("4 MHz"), SysVar::GetValueText(speed, 4000000));
    EXPECT_EQ(QStringLiteral("4500000 Hz"), SysVar::GetValueText(speed, 4500000)) << "no label: frequency text";
    EXPECT_EQ(QStringLiteral("Auto Speed"), SysVar::GetValueText(speed));
    // The form with an explicit value only formats it: neither the current value nor the change
    // mark may move.
    EXPECT_EQ(0, V(VAR_TIF_SPEED));
    EXPECT_FALSE(SysVar::IsChanged(speed));
    EXPECT_EQ(QStringLiteral("-2000"), SysVar::GetValueText(E(VAR_TRACE_PORT_DELAY_0), -2000));
    EXPECT_EQ(QStringLiteral("2000"), SysVar::GetValueText(E(VAR_TRACE_PORT_DELAY_0), 2000))
        << "in range: the decimal text";
    EXPECT_EQ(QStringLiteral("200 kHz"), SysVar::GetValueText(E(PREF_MAX_SYMBOL_MEMBERS), 200000))
        << "outside the range: the frequency text";
    EXPECT_EQ(QStringLiteral("12 kHz"), SysVar::GetValueText(E(VAR_SWO_CPU_SPEED), 12000));
    EXPECT_EQ(QStringLiteral("yes"), SysVar::GetValueText(E(PREF_SHOW_HEX_BLOCKS)));
}

TEST_F(SysVarTest, ChoicesWithImplicitValues)
{
    // Works on a copy with its own cell and choices, so the table entry keeps its own.
    SYSVAR entry = SysVars[VAR_RESET_MODE];
    I32 cell = 6;
    entry.Value = &cell;
    entry.Choices = "first,second=5,third";
    // An item without a number continues from the one before it: first is 0, second is 5, third is
    // 6, which is what the cell holds.
    EXPECT_EQ(QStringLiteral("third"), SysVar::GetValueText(&entry));
    char buffer[100];
    EXPECT_EQ(SYSVAR_ERR_NO_ITEM, entry.Type->ToText(&entry, 1, buffer, sizeof buffer));
    EXPECT_EQ(0, entry.Type->ToText(&entry, 0, buffer, sizeof buffer));
    EXPECT_STREQ("first", buffer);
    // The size includes the terminator, so 4 bytes leave room for three characters.
    EXPECT_EQ(0, entry.Type->ToText(&entry, 5, buffer, 4));
    EXPECT_STREQ("sec", buffer) << "cut to the buffer";
    entry.Choices = "a=,b=1";
    // Asks for b, which is well formed; the empty number after "a=" still makes the whole list
    // fail.
    EXPECT_EQ(SYSVAR_ERR_SYNTAX, entry.Type->ToText(&entry, 1, buffer, sizeof buffer));
    entry.Choices = "a=-3,b";
    QList<SYSVAR_CHOICE> items;
    ASSERT_EQ(0, SysVarParseChoices(entry.Choices, &items));
    // The -3 is not used: a becomes 0 as the first item, and b follows with 1.
    EXPECT_EQ(0, items[0].Value) << "a negative value counts on from the previous item";
    EXPECT_EQ(1, items[1].Value);
}

TEST_F(SysVarTest, TextToValue)
{
    bool ok = false;
    EXPECT_EQ(2, SysVar::TextToValue(E(VAR_RESET_MODE), QStringLiteral("reset & run"), &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(1, SysVar::TextToValue(E(VAR_RESET_MODE), QStringLiteral("1"), &ok));
    // Neither a label nor a number, so the constant lookup supplies the 2, in any case of letters.
    EXPECT_EQ(2, SysVar::TextToValue(E(VAR_RESET_MODE), QStringLiteral("rm_reset_run"), &ok));
    // The lookup does find this constant, but its value 3 is not among the port widths.
    EXPECT_EQ(-1, SysVar::TextToValue(E(VAR_TRACE_PORT_WIDTH), QStringLiteral("TRACE_SOURCE_SWO"), &ok))
        << "a constant that is no choice value";
    EXPECT_FALSE(ok);
    EXPECT_EQ(8, SysVar::TextToValue(E(PREF_TAB_SPACING), QStringLiteral("8"), &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(-1, SysVar::TextToValue(E(PREF_TAB_SPACING), QStringLiteral("9"), &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(4000000, SysVar::TextToValue(E(VAR_SWO_SPEED), QStringLiteral("4 MHz"), &ok));
    EXPECT_TRUE(ok);
    // A frequency entry fails with 0, not -1, so only ok tells failure from a real value.
    EXPECT_EQ(0, SysVar::TextToValue(E(VAR_SWO_SPEED), QStringLiteral("fast"), &ok));
    EXPECT_FALSE(ok);
    // Set to true first to show that a null entry or null text returns before ok is written;
    // callers must initialize it.
    ok = true;
    EXPECT_EQ(-1, SysVar::TextToValue(nullptr, QStringLiteral("1"), &ok));
    EXPECT_EQ(-1, SysVar::TextToValue(E(VAR_RESET_MODE), QString(), &ok));
    EXPECT_TRUE(ok) << "a null text leaves ok untouched";
}

TEST_F(SysVarTest, LabelsValuesAndRanges)
{
    EXPECT_EQ((QStringList{"Windows format (CR+LF)", "Unix format (LF)", "Mac format (CR)", "None"}),
              SysVar::GetSelectionLabels(E(PREF_TERMINAL_EOL_FORMAT)));
    EXPECT_TRUE(SysVar::GetSelectionLabels(E(VAR_SWO_SPEED)).isEmpty());
    // An entry with a range instead of labels gives its two limits as choice values.
    EXPECT_EQ((QList<I64>{0, 100000}), SysVar::GetChoiceValues(E(PREF_MAX_SYMBOL_MEMBERS)));
    EXPECT_EQ(QStringLiteral("0 - 100000"), SysVar::GetRangeText(E(PREF_MAX_SYMBOL_MEMBERS)));
    EXPECT_EQ(QStringLiteral("0 - 50000000"), SysVar::GetRangeText(E(VAR_TIF_SPEED)));
    EXPECT_EQ(QStringLiteral("-100000 - 100000"), SysVar::GetRangeText(E(VAR_TRACE_PORT_DELAY_3)));
    EXPECT_TRUE(SysVar::GetSelectionValues(nullptr).isEmpty());
    EXPECT_TRUE(SysVar::GetRangeText(nullptr).isEmpty());
}

TEST_F(SysVarTest, DeviceBoundCellsAndChangeHook)
{
    I32 speed = 123, pos = 0, len = 0;
    // Binds three entries to these locals, standing in for a device's own variables; writes
    // through the table must land here.
    SysVar::Init(&speed, &pos, &len);
    EXPECT_EQ(123, V(VAR_TIF_SPEED)) << "the device keeps its own initial value";
    ASSERT_EQ(0, SysVar::SetValueText(E(VAR_TIF_SPEED), "4 MHz", false));
    EXPECT_EQ(4000000, speed);
    ASSERT_EQ(0, SysVar::SetValueText(E(VAR_TIF_SCAN_CHAIN_LEN), "8", false));
    EXPECT_EQ(8, len);
    ASSERT_EQ(0, SysVar::SetValue(E(VAR_TIF_SCAN_CHAIN_POS), 3, false));
    EXPECT_EQ(3, pos);
    EXPECT_EQ(SYSVAR_ERR_SIGN, SysVar::SetValueText(E(VAR_TIF_SCAN_CHAIN_LEN), "-1", false));
    // The hook was already set when Init bound the cells, so this list also shows that Init sends
    // no notices.
    EXPECT_EQ((QList<int>{VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_LEN, VAR_TIF_SCAN_CHAIN_POS}), g_notified)
        << "one notice per accepted change, none for a refused text";
    // Unbinds the entries while the locals still exist, and clears the change marks.
    SysVar::Init();
    EXPECT_FALSE(SysVar::IsChanged(E(VAR_TIF_SPEED)));
}

TEST_F(SysVarTest, HexBlocksPreferenceReachesTheFormatter)
{
    ASSERT_EQ(0, SysVar::SetValueText(E(PREF_SHOW_HEX_BLOCKS), "no", false));
    // The fixture's hook only records indexes, so the formatter has to get the value without its
    // help.
    EXPECT_FALSE(Util::GetShowHexBlocks());
    ASSERT_EQ(0, SysVar::SetValue(E(PREF_SHOW_HEX_BLOCKS), 1, false));
    EXPECT_TRUE(Util::GetShowHexBlocks());
}

TEST_F(SysVarTest, PreferencesRoundTrip)
{
    // The group name occurs twice in the path, which makes the key
    // AppData/Preferences/Preferences/PREF_TAB_SPACING. Values must be in the store before
    // LoadPreferences runs.
    CSettingsStore::SetValue(kPrefGroups, QStringLiteral("PREF_TAB_SPACING"), 7);
    CSettingsStore::SetValue(kPrefGroups, QStringLiteral("PREF_SHOW_TOOLTIPS"), QStringLiteral("garbage"));
    SysVar::LoadPreferences();
    EXPECT_EQ(7, V(PREF_TAB_SPACING));
    EXPECT_EQ(7, *SysVars[PREF_TAB_SPACING].Saved);
    EXPECT_EQ(1, V(PREF_SHOW_TOOLTIPS)) << "an unreadable stored value gives the default";
    // Loading marks every preference, including those with nothing stored, and none of the entries
    // before SYSVAR_FIRST_PREF.
    for (int i = 0; i < SYSVAR_COUNT; ++i)
        EXPECT_EQ(i >= SYSVAR_FIRST_PREF, SysVar::IsChanged(E(i))) << SysVars[i].Name;

    ASSERT_EQ(0, SysVar::SetValue(E(PREF_SHOW_ENCODINGS_ITRACE), 1, true));
    ASSERT_EQ(0, SysVar::SetValue(E(PREF_SHOW_ENCODINGS_ASM), 0, true));
    ASSERT_EQ(0, SysVar::SetValue(E(PREF_LINE_NUMBER_FREQ), 4, false));  // session only
    SysVar::SavePreferences();
    EXPECT_EQ(QVariant(1), CSettingsStore::GetValue(kPrefGroups, QStringLiteral("PREF_SHOW_ENCODINGS_ITRACE")));
    EXPECT_EQ(QVariant(0), CSettingsStore::GetValue(kPrefGroups, QStringLiteral("PREF_SHOW_ENCODINGS_ASM")));
    // Saving writes the saved value, not the current one: 2 is stored although the session uses 4.
    EXPECT_EQ(QVariant(2), CSettingsStore::GetValue(kPrefGroups, QStringLiteral("PREF_LINE_NUMBER_FREQ")));
    // Entries before SYSVAR_FIRST_PREF, such as this one, are not written to the store.
    EXPECT_FALSE(CSettingsStore::Contains(kPrefGroups, QStringLiteral("VAR_RESET_MODE")));
}

} // namespace
