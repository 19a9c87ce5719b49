// Named constants of the command language: lookups, names by value, data breakpoint errors.
#include "script/ScriptConst.h"

#include "foundation/Types.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Checks the constant table in both directions: text to number, on/off argument to 0 or 1, number
// back to name, and error code to message. Misses differ by lookup: an unreadable text gives -1,
// an unknown record gives a null pointer, and a value without a name gives an empty string. The
// tests share no state and walk local case arrays. The last one compares the compiled table with
// its data file row by row, which pins the order that first-match lookups depend on.
TEST(ScriptConst, ToValue)
{
    struct Case {
        const char *text;
        int value;
    };
    // Order decides when a text could mean several records: "None" gives 0, so the 3 of
    // EOL_FORMAT_NONE has to be asked for by its full name. Numbers must fit a signed 32-bit int;
    // 0x80000000 is one too large and gives -1.
    const Case cases[] = {
        {"Reset & Halt", 0}, {"RM_RESET_HALT", 0}, {"rm_reset_halt", 0}, {"\"RM_RESET_HALT\"", 0},
        {"Reset & Run", 2},
        // The deprecated name resolves to the current one.
        {"RM_BREAK_AT_MAIN", 1}, {"rm_break_at_main", 1}, {"\"RM_BREAK_AT_MAIN\"", 1},
        // The first record with a display text wins.
        {"Binary", 2}, {"Auto", 0}, {"None", 0}, {"EOL_FORMAT_NONE", 3}, {"Hexadecimal", 16},
        {"ENABLED", 1}, {"OFF", 0}, {"On", 1}, {"Disabled", 3},
        {"yes", 1}, {"TRUE", 1}, {"0x1", 1}, {"no", 0}, {"false", 0}, {"0x0", 0},
        {"4 MHz", 4000000}, {"FREQ_ADAPTIVE", 65535}, {"Trace Buffer", 2}, {"CSV_INSTS", 2},
        {"Read/Write", 2}, {"HalfWord", 2}, {"SWD", 1}, {"IP", 2},
        // Numbers in C notation.
        {"17", 17}, {"0x20", 32}, {"010", 8}, {"-3", -3}, {"\"42\"", 42},
        {"0x80000000", -1}, {"no such name", -1}, {"", -1}, {"12abc", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value, ScriptConst::ToValue(QString::fromUtf8(c.text))) << c.text;
}

TEST(ScriptConst, OnOffReadsEveryNonZeroValueAsOn)
{
    struct Case {
        const char *text;
        int value;
    };
    // "DISABLED" meets the breakpoint state "Disabled" (3) before the no-word:
    // as an on/off argument it is on, not a third state.
    const Case cases[] = {{"DISABLED", 1}, {"ON", 1}, {"off", 0}, {"5", 1}, {"0", 0}, {"nonsense", -1}};
    // A readable text is folded to 0 or 1, so "5" becomes 1. The -1 for "nonsense" stays apart and
    // must not be taken for on, although it is not zero.
    for (const Case &c : cases)
        EXPECT_EQ(c.value, ScriptConst::ToOnOff(QString::fromUtf8(c.text))) << c.text;
}

TEST(ScriptConst, FindAndTexts)
{
    const SCRIPT_CONST *binary = ScriptConst::Find("Binary");
    ASSERT_NE(nullptr, binary);
    EXPECT_STREQ("NUMBER_BASE_BINARY", binary->Name);
    EXPECT_EQ(nullptr, ScriptConst::Find("nothing"));
    EXPECT_EQ(nullptr, ScriptConst::Find(static_cast<const char *>(nullptr)));
    EXPECT_EQ(QStringLiteral("Reset & Break at Symbol"), ScriptConst::GetDisplayText("RM_BREAK_AT_SYMBOL"));
    EXPECT_EQ(QStringLiteral("yes"), ScriptConst::GetDisplayText("TRUE"));
    EXPECT_TRUE(ScriptConst::GetDisplayText("nothing").isEmpty());
    // isEmpty is also true for a null QString, so this second check is what tells an empty result
    // from a null one.
    EXPECT_FALSE(ScriptConst::GetDisplayText("nothing").isNull());

    EXPECT_STREQ("RM_BREAK_AT_SYMBOL", ScriptConst::GetAliasName("RM_BREAK_AT_MAIN"));
    EXPECT_STREQ("RM_BREAK_AT_MAIN", ScriptConst::GetAliasName("RM_BREAK_AT_SYMBOL"));
    EXPECT_EQ(nullptr, ScriptConst::GetAliasName("rm_break_at_main"));   // compared with case
    EXPECT_EQ(nullptr, ScriptConst::GetAliasName("RM_RESET_HALT"));
    EXPECT_EQ(nullptr, ScriptConst::At(-1));
    // Valid indexes run from 0 to SCRIPT_CONST_COUNT - 1, so the count itself is the first index
    // past the end.
    EXPECT_EQ(nullptr, ScriptConst::At(SCRIPT_CONST_COUNT));
}

TEST(ScriptConst, NamesByValue)
{
    struct Case {
        const char *(*name)(int);
        int value;
        const char *text;
    };
    const Case cases[] = {
        {ScriptConst::GetAccessTypeName, 0, "AT_READ_ONLY"}, {ScriptConst::GetAccessTypeName, 3, "AT_NO_ACCESS"},
        {ScriptConst::GetAccessTypeName, 4, ""},
        {ScriptConst::GetAccessWidthName, 2, "AW_HALF_WORD"}, {ScriptConst::GetAccessWidthName, 4, "AW_WORD"},
        {ScriptConst::GetAccessWidthName, 3, ""}, {ScriptConst::GetAccessWidthName, 8, ""},
        {ScriptConst::GetTargetIFName, 1, "SWD"}, {ScriptConst::GetTargetIFName, 2, ""},
        {ScriptConst::GetHostIFName, 1, "USB"}, {ScriptConst::GetHostIFName, 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(c.text, c.name(c.value)) << c.value;
        // Every name written into a command reads back as its value.
        if (*c.text) {
            // Empty texts are left out because ToValue reads "" as -1, which would not match a
            // value such as 4.
            EXPECT_EQ(c.value, ScriptConst::ToValue(QLatin1String(c.text))) << c.text;
        }
    }
}

TEST(ScriptConst, DataBreakpointErrorTexts)
{
    struct Case {
        U32 code;
        const char *text;
    };
    // The order of causes is not the order of the bits: 0x800000C0 carries both 0x40 and 0x80, and
    // the access mask text of 0x80 wins over the value mask text of 0x40. An error with no cause
    // bits is "unknown error", but the unlisted bit 0x100 gives an empty text.
    const Case cases[] = {
        {0x80000000u, "unknown error"},
        {0x80000001u, "no more events"},
        {0x80000003u, "no more events"},   // the first cause in order wins
        {0x80000002u, "no more address comparision units"},
        {0x80000004u, "no more data comparision units"},
        {0x80000020u, "address mask invalid or not supported by target device"},
        {0x800000C0u, "access mask invalid or not supported by target device"},
        {0x80000040u, "value mask invalid or not supported by target device"},
        {0x80000100u, ""},
        {0x00000001u, ""},   // no sign bit: set without error
        {0u, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QLatin1String(c.text), GetDataBPErrorText(static_cast<int>(c.code))) << std::hex << c.code;
}

// The table is generated from its data file: the rows must agree one by one,
// in order, and the frequencies follow their naming rule.
TEST(ScriptConst, TableIsTheDataFile)
{
    QFile file(QStringLiteral(TAVIX_SCRIPT_CONSTANTS_TSV));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int index = 0;
    for (const QString &line : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        ASSERT_EQ(3, fields.size()) << line.toStdString();
        const SCRIPT_CONST *c = ScriptConst::At(index++);
        // Stops the test before a null record is read when the file has more rows than the table.
        // Comments and blank lines do not advance index.
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(fields[0].toInt(), c->Value);
        EXPECT_EQ(fields[1], QLatin1String(c->Name));
        EXPECT_EQ(fields[2], QLatin1String(c->DisplayText));
    }
    // The loop alone would not notice extra table rows after the last file row, so both counts are
    // held to the same number.
    EXPECT_EQ(93, index);
    EXPECT_EQ(93, SCRIPT_CONST_COUNT);
    EXPECT_STREQ("FREQ_12_MHZ", ScriptConst::At(59)->Name);
    EXPECT_EQ(12000000, ScriptConst::At(59)->Value);
    EXPECT_EQ(3, ScriptConstValue::BP_STATE_DISABLED);
    EXPECT_EQ(16, ScriptConstValue::DISPLAY_FORMAT_HEX);
}

} // namespace
