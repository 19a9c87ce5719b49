// Number and text formatting and the stable hash.
#include "foundation/BaseTypes.h"
#include "foundation/Format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>

namespace {

// Checks the Util formatting helpers by feeding them fixed inputs and comparing the exact text or
// number that comes back. Expected QStrings are built with Q, and this separator is spliced in
// where digit or hex blocks meet. The hex-blocks preference is shared state that changes what
// FormatHex returns, so tests depending on it run on the HexBlocks fixture and set it themselves
// first. The table near the end goes through FormatValue, which picks a read width and a notation
// from a type code and a display format.
const QString S = QString(QChar(0x2008));  // digit separator

// Restores the hex-blocks preference after each test that touches it.
class HexBlocks : public ::testing::Test {
protected:
    // GoogleTest runs this even when an assertion in the test failed. It sets true rather than a
    // remembered value, so tests outside the fixture start with blocks switched on.
    void TearDown() override { Util::SetShowHexBlocks(true); }
};

QString Q(const char *text)
{
    // Decodes UTF-8 up to the first NUL, so a text with an embedded NUL or a lone Latin-1
    // character has to be put together from QChar instead.
    return QString::fromUtf8(text);
}

} // namespace

TEST(Hash32, IsQt4StringHash)
{
    // Reference values computed with the algorithm of design.md by hand.
    EXPECT_EQ(0x61u, Util::Hash32(u"a"));
    // Each further character shifts the sum by four bits and adds its code: 0x61 << 4 is 0x610,
    // plus 0x62 gives 0x672. Order therefore matters, as "ba" would give 0x681.
    EXPECT_EQ((0x61u << 4) + 0x62u, Util::Hash32(u"ab"));
    // Deterministic and case-sensitive; callers lower-case paths themselves.
    EXPECT_EQ(Util::Hash32(u"/src/main.c"), Util::Hash32(QStringLiteral("/src/main.c")));
    EXPECT_NE(Util::Hash32(u"/src/Main.c"), Util::Hash32(u"/src/main.c"));
    // A long text keeps within 28 bits by the fold.
    EXPECT_EQ(0u, Util::Hash32(QString(500, QLatin1Char('z'))) & 0xF0000000u);
}

TEST(Hash32, NeverASentinel)
{
    // No character is added for an empty text, so the sum stays 0 and comes back as 1.
    EXPECT_EQ(1u, Util::Hash32(u""));  // 0 is remapped
    // A single NUL character also sums to 0, so the remapping has to look at the result and not at
    // the length of the text.
    EXPECT_NE(0u, Util::Hash32(QString(QChar(0))));
}

TEST(Format, Quoting)
{
    // Text that already has its quotes comes back unchanged, so quoting twice does no harm.
    EXPECT_EQ(Q("\"a b\""), Util::QuoteText(Q("\"a b\"")));
    EXPECT_EQ(Q("\"a b\""), Util::QuoteText(Q("a b")));
    // The blank in the directory name is what calls for quotes here; the same kind of path without
    // one stays bare in the next check.
    EXPECT_EQ(Q("\"/my dir/x.c\""), Util::QuoteIfNeeded(Q("/my dir/x.c")));
    EXPECT_EQ(Q("/dir/x.c"), Util::QuoteIfNeeded(Q("/dir/x.c")));
    // An empty text stays empty instead of becoming a pair of quotes. QString's == treats null and
    // empty as equal, so either result passes.
    EXPECT_EQ(QString(), Util::QuoteIfNeeded(QString()));
    EXPECT_EQ(Q("a b"), Util::UnquoteText(Q("\"a b\"")));
    EXPECT_EQ(Q("(x)"), Util::Parenthesize(Q("x")));
    // Nothing to enclose gives nothing, not "()".
    EXPECT_EQ(QString(), Util::Parenthesize(QString()));
}

TEST(Format, Spaces)
{
    EXPECT_STREQ("", Util::GetSpaces(0));
    // A negative count is treated like zero, so a caller may pass a computed difference without
    // clamping it.
    EXPECT_STREQ("", Util::GetSpaces(-3));
    EXPECT_STREQ("     ", Util::GetSpaces(5));
    EXPECT_EQ(10u, std::strlen(Util::GetSpaces(10)));
    EXPECT_EQ(11u, std::strlen(Util::GetSpaces(11)));
    // The count is capped at 1000, so a caller asking for more gets a shorter text than requested.
    EXPECT_EQ(1000u, std::strlen(Util::GetSpaces(5000)));
    // A tab becomes a fixed number of blanks and does not advance to a tab stop: with stops every
    // 2 columns, the tab after "a" would give one blank, not two.
    EXPECT_EQ(Q("a  b"), Util::ExpandTabs(Q("a\tb"), 2));
    // Width 0 removes the tab altogether.
    EXPECT_EQ(Q("ab"), Util::ExpandTabs(Q("a\tb"), 0));
}

TEST(Format, TextFilters)
{
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and "b" is one. Tab, newline and carriage return survive; control code 1, DEL and the
    // non-ASCII letter are dropped.
    EXPECT_EQ(Q("ab\tc\n\r"), Util::GetPrintableText(Q("a\x01" "b\tc\n\r\x7F") + QChar(0xE9)));
    // The digit separator U+2008 is dropped as well, so a grouped number passed through here
    // becomes plain digits.
    EXPECT_EQ(Q("abc"), Util::GetAsciiText(Q("a") + QChar(0xE9) + Q("b") + QChar(0x2008) + Q("c")));
}

TEST(Format, LineEndings)
{
    // Holds one ending of each kind: CR LF, a lone LF and a lone CR.
    const QString mixed = Q("a\r\nb\nc\rd");
    // The CR LF pair counts as one ending. Converting its two characters separately would put an
    // empty line between a and b.
    EXPECT_EQ(Q("a\r\nb\r\nc\r\nd"), Util::ConvertLineEndings(mixed, EOL_FORMAT_WIN));
    EXPECT_EQ(Q("a\nb\nc\nd"), Util::ConvertLineEndings(mixed, EOL_FORMAT_UNIX));
    EXPECT_EQ(Q("a\rb\rc\rd"), Util::ConvertLineEndings(mixed, EOL_FORMAT_MAC));
    // With no format chosen the text passes through with its mixed endings.
    EXPECT_EQ(mixed, Util::ConvertLineEndings(mixed, EOL_FORMAT_NONE));
    EXPECT_EQ(Q("1\r\n2\r\n3\r\n4"), Util::ConvertLineEndings(Q("1\r\n2\n3\r4"), EOL_FORMAT_WIN));
}

TEST(Format, WrapText)
{
    // Blank input gives a list with one empty line, not an empty list.
    EXPECT_EQ(QStringList{QString()}, Util::WrapText(Q("   ")));
    const QString longWord(100, QLatin1Char('x'));
    // A word above the line limit is kept whole on its own line rather than cut.
    EXPECT_EQ(QStringList{longWord}, Util::WrapText(longWord));
    // Four words of ten letters and three blanks make 43 characters. Adding a blank and the fifth
    // word would make 54, above the limit of 46, so the break comes before it.
    const QString words = Q("aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffff");
    const QStringList lines = Util::WrapText(words);
    ASSERT_EQ(2, lines.size());
    EXPECT_EQ(Q("aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd"), lines[0]);  // 43 characters
    EXPECT_EQ(Q("eeeeeeeeee ffff"), lines[1]);
    // A line may reach exactly 46 characters.
    const QStringList full = Util::WrapText(QString(40, QLatin1Char('a')) + Q(" bbbbb"));
    // 40 letters, a blank and 5 letters make exactly 46, which still fits.
    EXPECT_EQ(1, full.size());
    // One letter more makes 47, so the second word moves to a line of its own.
    EXPECT_EQ(2, Util::WrapText(QString(40, QLatin1Char('a')) + Q(" bbbbbb")).size());
}

TEST(Format, LetterFrequencies)
{
    const QHash<QChar, float> &f = Util::GetLetterFrequencies();
    EXPECT_EQ(26, f.size());
    // value() returns 0 for a key that is absent, so a missing letter fails here as well as a
    // wrong number.
    EXPECT_FLOAT_EQ(12.702f, f.value(QLatin1Char('e')));
    EXPECT_FLOAT_EQ(0.074f, f.value(QLatin1Char('z')));
}

TEST(Format, HexDigitCount)
{
    // Zero still needs one digit to be shown.
    EXPECT_EQ(1, Util::GetHexDigitCount(0));
    EXPECT_EQ(1, Util::GetHexDigitCount(0xF));
    EXPECT_EQ(2, Util::GetHexDigitCount(0x10));
    EXPECT_EQ(8, Util::GetHexDigitCount(0xFFFFFFFFu));
    // One above the 32-bit range needs a ninth digit, so the count must work on the full 64-bit
    // value.
    EXPECT_EQ(9, Util::GetHexDigitCount(0x100000000ull));
    EXPECT_EQ(16, Util::GetHexDigitCount(~0ull));
}

TEST(Format, HexCStr)
{
    // The digit count leaves out the prefix: eight digits follow "0x".
    EXPECT_STREQ("0x0000001F", Util::FormatHexCStr(0x1F, 8, true));
    // A count of 0 means as many digits as the value needs, without padding.
    EXPECT_STREQ("1F", Util::FormatHexCStr(0x1F, 0, false));
    EXPECT_STREQ("ABCDEF", Util::FormatHexCStr(0xABCDEF, 0, false));
    EXPECT_STREQ("EF", Util::FormatHexCStr(0xABCDEF, 2, false));  // the low digits
    EXPECT_STREQ("FFFFFFFFFFFFFFFF", Util::FormatHexCStr(~0ull, 0, false));
    // More than 16 digits: leading zeros, capped at 20.
    EXPECT_STREQ("00FFFFFFFFFFFFFFFF", Util::FormatHexCStr(~0ull, 18, false));
    // The cap applies to the digits alone: 99 is cut to 20, giving four zeros and sixteen F after
    // the prefix.
    EXPECT_STREQ("0x0000FFFFFFFFFFFFFFFF", Util::FormatHexCStr(~0ull, 99, true));
}

TEST(Format, HexCStrBufferIsPerThread)
{
    // Keeps the returned pointer without copying, so that overwriting the buffer from the other
    // thread would show up below.
    const char *mine = Util::FormatHexCStr(0x1234, 0, false);
    std::string other;
    // The result is copied into a std::string inside the thread, because that thread's buffer may
    // not outlive it.
    std::thread t([&] { other = Util::FormatHexCStr(0xABCD, 0, false); });
    // The join orders the write to other before the read below, so the two do not race.
    t.join();
    EXPECT_STREQ("1234", mine);  // not overwritten by the other thread (C3)
    EXPECT_EQ("ABCD", other);
}

TEST_F(HexBlocks, GroupedHex)
{
    Util::SetShowHexBlocks(true);
    // The separator stands in for the prefix: "0x" is asked for but not written once the number is
    // split into blocks of four.
    EXPECT_EQ(Q("2000") + S + Q("0000"), Util::FormatHex(0x20000000, 8, true, true));
    EXPECT_EQ(Q("0x1F"), Util::FormatHex(0x1F, 0, false, true));  // prefix although not asked
    // Five digits are still too few for blocks, so the number stays in one piece and gets the
    // prefix. From the six digits of the next check it is padded to eight and split.
    EXPECT_EQ(Q("0x12345"), Util::FormatHex(0x12345, 0, false, true));
    EXPECT_EQ(Q("0012") + S + Q("3456"), Util::FormatHex(0x123456, 0, true, true));  // 6 digits: two blocks
    // Twenty digits are requested, but the grouped form stops at the sixteen that a 64-bit value
    // has.
    EXPECT_EQ(Q("FFFF") + S + Q("FFFF") + S + Q("FFFF") + S + Q("FFFF"), Util::FormatHex(~0ull, 20, false, true));
    EXPECT_EQ(Q("20000000"), Util::FormatHex(0x20000000, 8, false, false));  // group flag off

    Util::SetShowHexBlocks(false);
    // With the preference off the group flag has no effect: no separator, and no prefix unless the
    // caller asks for one.
    EXPECT_EQ(Q("20000000"), Util::FormatHex(0x20000000, 8, false, true));
    EXPECT_EQ(Q("1F"), Util::FormatHex(0x1F, 0, false, true));
    EXPECT_EQ(Q("0x20000000"), Util::FormatHex(0x20000000, 8, true, true));
}

TEST(Format, HexBytesAndRanges)
{
    EXPECT_EQ(Q("01 AB FF"), Util::FormatHexBytes(QByteArray("\x01\xAB\xFF", 3)));
    EXPECT_EQ(QString(), Util::FormatHexBytes(QByteArray()));
    // The end address is printed as passed, not reduced by one.
    EXPECT_EQ(Q("00001000-00002000"), Util::FormatAddrRange(0x1000, 0x2000));
    // An empty range, with start equal to end, gives no text.
    EXPECT_EQ(QString(), Util::FormatAddrRange(5, 5));
    EXPECT_EQ(Q("00000000-00000001"), Util::FormatAddrRange(0x100000000ull, 0x100000001ull));  // low 32 bits
}

TEST(Format, Decimal)
{
    EXPECT_EQ(Q("1") + S + Q("234") + S + Q("567"), Util::FormatDec(1234567, true, QChar(0x2008)));
    EXPECT_EQ(Q("999"), Util::FormatDec(999, true, QChar(0x2008)));
    // The sign does not count as a digit: the groups are 1 and 000, with the minus in front.
    EXPECT_EQ(Q("-1") + S + Q("000"), Util::FormatDec(-1000, true, QChar(0x2008)));
    EXPECT_EQ(Q("1234567"), Util::FormatDec(1234567, false, QChar(0x2008)));
    // The magnitude 2147483648 does not fit a signed 32-bit integer, so the digits cannot come
    // from negating the value in its own type.
    EXPECT_EQ(Q("-2 147 483 648"), Util::FormatDec(std::numeric_limits<I32>::min(), true, QLatin1Char(' ')));
    EXPECT_EQ(Q("4,294,967,295"), Util::FormatDec(0xFFFFFFFFu, true, QLatin1Char(',')));
    EXPECT_EQ(Q("-9223372036854775808"), Util::FormatDec(std::numeric_limits<I64>::min()));
    EXPECT_EQ(Q("18446744073709551615"), Util::FormatDec(~U64(0)));
    EXPECT_EQ(Q("1 000"), Util::FormatDec(1000LL, true, QLatin1Char(' ')));  // qint64 overload
    EXPECT_EQ(Q("1 000"), Util::FormatDec(1000ULL, true, QLatin1Char(' ')));
}

TEST(Format, Doubles)
{
    // Grouping touches the integer part alone, and the fraction is rounded from .567 to .57.
    EXPECT_EQ(Q("1") + S + Q("234.57"), Util::FormatDoubleGrouped(1234.567, QChar(0x2008)));
    // The fraction is not padded with zeros: 999.5 does not become 999.50.
    EXPECT_EQ(Q("999.5"), Util::FormatDoubleGrouped(999.5, QChar(0x2008)));
    EXPECT_EQ(Q("0.1"), Util::FormatDoubleGrouped(0.1, QChar(0x2008)));
    // The float nearest to 0.1 is slightly larger than 0.1, and twenty decimals make that visible.
    EXPECT_EQ(Q("0.10000000149011611938"), Util::FormatDouble(0.1f));
    EXPECT_EQ(Q("1.5"), Util::FormatDouble(1.5));
}

TEST(Format, Binary)
{
    EXPECT_EQ(Q("b'00000101"), Util::FormatBinary(5, 8, true, 0));
    EXPECT_EQ(Q("1010 0101"), Util::FormatBinary(0xA5, 8, false, 4));
    // 0x14 is 10100 in binary. Groups are counted from the left, so the remainder of two digits
    // ends up last.
    EXPECT_EQ(Q("101 00"), Util::FormatBinary(0x14, 0, false, 3));  // last group shorter
    EXPECT_EQ(Q("0"), Util::FormatBinary(0, 0, false, 0));
    // The width is a minimum: eight significant bits are all shown although four were asked for.
    EXPECT_EQ(Q("11111111"), Util::FormatBinary(0xFF, 4, false, 0));  // not cut
    EXPECT_EQ(Q("b'1"), Util::FormatBin(1, 1, true, 0));
}

TEST(Format, BitRangeAndChar)
{
    // The arguments are the lowest bit and the width, and the high bit is 4 + 4 - 1 = 7.
    EXPECT_EQ(Q("[7:4]"), Util::FormatBitRange(4, 4));
    EXPECT_EQ(Q("[0:0]"), Util::FormatBitRange(0, 1));
    // A width of zero covers no bit and gives an empty text.
    EXPECT_EQ(QString(), Util::FormatBitRange(3, 0));
    // gdb's character literals: C escapes by letter, other control codes, DEL
    // and bytes above 127 in octal (never the host's Latin-1 character).
    const struct {
        U8 byte;
        const char *text;
    } chars[] = {{0x41, "'A'"},       {' ', "' '"},       {'"', "'\"'"},       {'\'', "'\\''"},
                 {'\\', "'\\\\'"}, {0, "'\\000'"},   {1, "'\\001'"},    {7, "'\\a'"},
                 {8, "'\\b'"},     {9, "'\\t'"},     {10, "'\\n'"},     {11, "'\\v'"},
                 {12, "'\\f'"},    {13, "'\\r'"},    {27, "'\\033'"},   {127, "'\\177'"},
                 {0x80, "'\\200'"}, {0xA5, "'\\245'"}, {0xE9, "'\\351'"}, {0xFF, "'\\377'"}};
    // The byte is cast to int in the failure message so that it prints as a number and not as a
    // raw character.
    for (const auto &c : chars)
        EXPECT_EQ(Q(c.text), Util::FormatChar(c.byte)) << int(c.byte);
}

TEST(Format, TimeShortForm)
{
    EXPECT_EQ(Q("2s"), Util::FormatTime(2000000, true));
    // The input is in microseconds. The short form takes the largest unit that divides it without
    // remainder: 1500000 is not a whole number of seconds but is 1500 milliseconds.
    EXPECT_EQ(Q("1500ms"), Util::FormatTime(1500000, true));
    EXPECT_EQ(Q("2500ms"), Util::FormatTime(2500000, true));
    EXPECT_EQ(Q("1234us"), Util::FormatTime(1234, true));
    // Zero is divisible by every unit, so the largest one, seconds, is used.
    EXPECT_EQ(Q("0s"), Util::FormatTime(0, true));
}

TEST(Format, TimeClockForm)
{
    EXPECT_EQ(Q("5.000 123"), Util::FormatTime(5000123, false));
    // 65432001 microseconds are 65 seconds, shown as 1:05, then 432 milliseconds and 1
    // microsecond, each padded to three digits.
    EXPECT_EQ(Q("1:05.432 001"), Util::FormatTime(65432001, false));
    // Once there are hours, the minutes are shown even when they are zero.
    EXPECT_EQ(Q("1:00:05.000 000"), Util::FormatTime(3605000000ull, false));
    EXPECT_EQ(Q("0.000 000"), Util::FormatTime(0, false));
    EXPECT_EQ(Q("2:03:04.005 006"), Util::FormatTime(((2 * 60 + 3) * 60 + 4) * 1000000ull + 5006, false));
}

TEST(Format, DateCountsPercent)
{
    EXPECT_EQ(Q("240305"), Util::FormatDate(QDate(2024, 3, 5)));
    EXPECT_EQ(Q("991231"), Util::FormatDate(QDate(1999, 12, 31)));
    EXPECT_EQ(Q("1.5 k"), Util::FormatMetricPrefix(1500, 1, true));
    EXPECT_EQ(Q("2.50M"), Util::FormatMetricPrefix(2500000, 2, false));
    // The blank stays although no prefix letter follows it.
    EXPECT_EQ(Q("12 "), Util::FormatMetricPrefix(12, 0, true));
    // Below 1000 the value is printed whole, and the requested two decimals are not applied.
    EXPECT_EQ(Q("999"), Util::FormatMetricPrefix(999, 2, false));
    // The magnitude selects the prefix, so negative values scale like positive ones.
    EXPECT_EQ(Q("-2.0k"), Util::FormatMetricPrefix(-2000, 1, false));
    // The number is padded to five characters before the percent sign, so values up to 100.0 line
    // up in a column.
    EXPECT_EQ(Q("  5.5%"), Util::FormatPercent(5.5f, 1));
    EXPECT_EQ(Q(" 42.0%"), Util::FormatPercent(42, 1));
    EXPECT_EQ(Q("100.0%"), Util::FormatPercent(100, 1));
}

// --- Values ---------------------------------------------------------------------

struct ValueCase {
    const char *name;
    U64 raw;  // little-endian bytes of the value
    int code;
    int format;
    // Minimum number of digits for hex and binary output; 0 means as many as needed.
    int digits;
    bool prefix;
    bool group;
    const char *expected;
};

TEST_F(HexBlocks, FormatValueTable)
{
    // With blocks off, the hex rows show plain digits and a prefix just where the row asks for
    // one.
    Util::SetShowHexBlocks(false);
    // Several rows put extra bits above the type's width to show that they are not read:
    // 0x12345678 as a short gives 5678. Others change only the signedness: 0xFFFE is -2 as a short
    // and 65534 as an unsigned short. An empty expected text means the combination has no
    // representation.
    const ValueCase cases[] = {
        {"auto int is decimal", 0xFFFFFFFF, BASE_TYPE_INT, DISPLAY_FORMAT_AUTO, 0, false, false, "-1"},
        {"auto pointer is hex", 0x20000000, BASE_TYPE_POINTER, DISPLAY_FORMAT_AUTO, 8, true, false, "0x20000000"},
        {"auto code 0 is hex", 0x1F, BASE_TYPE_NONE, DISPLAY_FORMAT_AUTO, 0, false, false, "1F"},
        {"uint grouped", 1234567, BASE_TYPE_UINT, DISPLAY_FORMAT_DEC, 0, false, true, "1\u2008234\u2008567"},
        {"long long", 0xFFFFFFFFFFFFFFFEull, BASE_TYPE_LONGLONG, DISPLAY_FORMAT_DEC, 0, false, false, "-2"},
        {"unsigned long long", 0xFFFFFFFFFFFFFFFEull, BASE_TYPE_ULONGLONG, DISPLAY_FORMAT_DEC, 0, false, false,
         "18446744073709551614"},
        {"code 0 decimal never grouped", 1234567, BASE_TYPE_NONE, DISPLAY_FORMAT_DEC, 0, false, true, "1234567"},
        {"short", 0xFFFE, BASE_TYPE_SHORT, DISPLAY_FORMAT_DEC, 0, false, false, "-2"},
        {"ushort", 0xFFFE, BASE_TYPE_USHORT, DISPLAY_FORMAT_DEC, 0, false, false, "65534"},
        {"char", 0xFF, BASE_TYPE_CHAR, DISPLAY_FORMAT_DEC, 0, false, false, "-1"},
        {"uchar", 0xFF, BASE_TYPE_UCHAR, DISPLAY_FORMAT_DEC, 0, false, false, "255"},
        {"long", 0x80000000, BASE_TYPE_LONG, DISPLAY_FORMAT_DEC, 0, false, false, "-2147483648"},
        {"ulong", 0x80000000, BASE_TYPE_ULONG, DISPLAY_FORMAT_DEC, 0, false, false, "2147483648"},
        {"pointer stays hex in decimal", 0x1000, BASE_TYPE_POINTER, DISPLAY_FORMAT_DEC, 0, false, false, "1000"},
        {"int hex reads 32 bits", 0xFFFFFFFF, BASE_TYPE_INT, DISPLAY_FORMAT_HEX, 0, true, false, "0xFFFFFFFF"},
        {"short hex reads 16 bits", 0x12345678, BASE_TYPE_SHORT, DISPLAY_FORMAT_HEX, 4, false, false, "5678"},
        {"char hex reads 8 bits", 0x1234, BASE_TYPE_CHAR, DISPLAY_FORMAT_HEX, 2, true, false, "0x34"},
        {"long long hex", 0x1122334455667788ull, BASE_TYPE_ULONGLONG, DISPLAY_FORMAT_HEX, 0, false, false,
         "1122334455667788"},
        {"binary of a short", 0xFFFF0005, BASE_TYPE_SHORT, DISPLAY_FORMAT_BINARY, 8, true, false, "b'00000101"},
        {"binary of an unlisted code reads 4 bytes", 0x100000001ull, BASE_TYPE_REFERENCE, DISPLAY_FORMAT_BINARY, 0,
         false, false, "1"},
        {"bool is binary", 0x01, BASE_TYPE_BOOL, DISPLAY_FORMAT_HEX, 8, true, false, "1"},
        {"character", 0x41, BASE_TYPE_INT, DISPLAY_FORMAT_CHAR, 0, false, false, "'A'"},
        {"double ignores the format", 0x3FF8000000000000ull, BASE_TYPE_DOUBLE, DISPLAY_FORMAT_HEX, 0, false, false,
         "1.5"},
        {"float", 0x3FC00000, BASE_TYPE_FLOAT, DISPLAY_FORMAT_DEC, 0, false, false, "1.5"},
        // Floats with the digits that read back (gdb's 9 for a float, 17 for a double), not
        // their whole binary expansion.
        {"float of many digits", 0x41DAA9B8, BASE_TYPE_FLOAT, DISPLAY_FORMAT_DEC, 0, false, false, "27.3328705"},
        {"float nearest 0.1", 0x3DCCCCCD, BASE_TYPE_FLOAT, DISPLAY_FORMAT_DEC, 0, false, false, "0.100000001"},
        {"small float in exponent form", 0x3727C5AC, BASE_TYPE_FLOAT, DISPLAY_FORMAT_AUTO, 0, false, false,
         "9.99999975e-06"},
        {"float 2^24 whole", 0x4B800000, BASE_TYPE_FLOAT, DISPLAY_FORMAT_DEC, 0, false, false, "16777216"},
        {"double nearest 0.1", 0x3FB999999999999Aull, BASE_TYPE_DOUBLE, DISPLAY_FORMAT_DEC, 0, false, false,
         "0.10000000000000001"},
        {"double a third", 0x3FD5555555555555ull, BASE_TYPE_DOUBLE, DISPLAY_FORMAT_DEC, 0, false, false,
         "0.33333333333333331"},
        {"large double", 0x7E37E43C8800759Cull, BASE_TYPE_DOUBLE, DISPLAY_FORMAT_DEC, 0, false, false,
         "1.0000000000000001e+300"},
        {"negative zero", 0x8000000000000000ull, BASE_TYPE_DOUBLE, DISPLAY_FORMAT_DEC, 0, false, false, "-0"},
        {"union has no decimal", 5, BASE_TYPE_UNION, DISPLAY_FORMAT_DEC, 0, false, false, ""},
        {"union has no hex", 5, BASE_TYPE_UNION, DISPLAY_FORMAT_HEX, 0, false, false, ""},
        {"unknown format", 5, BASE_TYPE_INT, 7, 0, false, false, ""},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Eight bytes hold the widest type in the table; narrower types read from the front.
        unsigned char bytes[8];
        // Shifting stores the lowest byte first whatever the host's byte order: 0x1234 becomes 34
        // 12 followed by six zeros.
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<unsigned char>(c.raw >> (8 * i));
        EXPECT_EQ(QString::fromUtf8(c.expected),
                  Util::FormatValue(bytes, c.code, c.format, c.digits, c.prefix, c.group));
    }
    // A null data pointer gives an empty text instead of being read.
    EXPECT_EQ(QString(), Util::FormatValue(nullptr, BASE_TYPE_INT, DISPLAY_FORMAT_DEC, 0, false, false));
}

TEST_F(HexBlocks, FormatValueGroupsHexWithThePreference)
{
    Util::SetShowHexBlocks(true);
    // Little-endian bytes of 0x20000000. The array ends after four bytes, so a pointer value must
    // be read as 32 bits.
    const unsigned char bytes[4] = {0x00, 0x00, 0x00, 0x20};
    EXPECT_EQ(Q("2000") + S + Q("0000"),
              Util::FormatValue(bytes, BASE_TYPE_POINTER, DISPLAY_FORMAT_AUTO, 8, true, true));
}
