// Number and value parsing, and text analysis.
#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

QString Utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds the expected bytes from ints, so values above 127 and zero bytes can be listed without
// casts or an early end of string.
QByteArray B(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

} // namespace

struct IntCase {
    const char *name;
    const char *text;
    int base;
    bool ok;
    I64 value;
};

TEST(Parse, Int)
{
    // The base is a hint and not a strict rule: a 0x prefix passes with base 16, and "010" gives 8
    // even with base 10, although "1F" fails there. Sixteen F digits fill 64 bits and come back as
    // -1. On failure the value is 0.
    const IntCase cases[] = {
        {"C hex with base 0", "0x1F", 0, true, 31},
        {"hex digits with base 16", "1F", 16, true, 31},
        {"hex prefix with base 16", "0x1F", 16, true, 31},
        {"hex digits with base 10 fail", "1F", 10, false, 0},
        {"digit separator removed", "12\u2008345", 10, true, 12345},
        {"base 10 still reads octal", "010", 10, true, 8},
        {"negative decimal", "-42", 0, true, -42},
        {"blanks around", " 10 ", 0, true, 10},
        {"full 64-bit hex", "FFFFFFFFFFFFFFFF", 16, true, -1},
        {"empty", "", 0, false, 0},
        {"letters", "zz", 0, false, 0},
        {"grouped hex", "2000\u20080000", 16, true, 0x20000000},
    };
    for (const IntCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected flag, so a parser that leaves it unwritten fails
        // the test.
        bool ok = !c.ok;
        EXPECT_EQ(c.value, Util::ParseInt(Utf8(c.text), c.base, &ok));
        EXPECT_EQ(c.ok, ok);
    }
    EXPECT_EQ(7, Util::ParseInt(Utf8("7"), 0));  // the flag is optional
}

TEST(Parse, DoubleAndBool)
{
    bool ok = false;
    EXPECT_DOUBLE_EQ(1234.5, Util::ParseDouble(Utf8("1\u2008234.5"), &ok));
    EXPECT_TRUE(ok);
    // A decimal comma is refused here, while ParseTime and the double case of ParseValue accept
    // it.
    EXPECT_EQ(0.0, Util::ParseDouble(Utf8("1,5"), &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(0.0, Util::ParseDouble(QString(), &ok));
    EXPECT_FALSE(ok);

    EXPECT_TRUE(Util::ParseBool(Utf8("Yes"), &ok));
    EXPECT_TRUE(ok);
    // A recognised "off" and an unknown word both return false; only the flag tells them apart.
    EXPECT_FALSE(Util::ParseBool(Utf8("Off"), &ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(Util::ParseBool(Utf8("maybe"), &ok));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Util::ParseBool(Utf8("0X1"), &ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(Util::ParseBool(Utf8(" on"), &ok));  // no blanks trimmed
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Util::ParseBool(Utf8("ENABLED")));
}

TEST(Parse, Time)
{
    // Results are in microseconds, and a bare number already counts as such: "250" gives 250,
    // "1,5s" gives 1500000. Units are case-sensitive, so "10 MS" fails. A negative time is read
    // but becomes 0, so the flag is true.
    const struct {
        const char *text;
        U64 us;
        bool reads;   // the number read: a typed zero is not a typo
    } rows[] = {
        {"10 ms", 10000, true},   {"1,5s", 1500000, true},      {"250", 250, true},     {"2 seconds", 2000000, true},
        {"abc", 0, false},        {"5us", 5, true},             {"3 milliseconds", 3000, true},
        {"", 0, false},           {"7 microseconds", 7, true},  {"2 sec", 2000000, true}, {"1.25 ms", 1250, true},
        {"10 MS", 0, false},      {"-5 ms", 0, true},           {"off", 0, false},      {"0 ms", 0, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.us, Util::ParseTime(Utf8(r.text)));
        bool ok = !r.reads;
        EXPECT_EQ(r.us, Util::ParseTime(Utf8(r.text), &ok));
        EXPECT_EQ(r.reads, ok);
    }
}

TEST(Parse, AddrRange)
{
    U64 start = 0;
    U64 end = 0;
    // The start is hexadecimal without a prefix. After a comma comes a size, after a hyphen the
    // end address, so both forms here give 0x20000100 as the end.
    EXPECT_TRUE(Util::ParseAddrRange(Utf8("20000000,0x100"), &start, &end));
    EXPECT_EQ(0x20000000u, start);
    EXPECT_EQ(0x20000100u, end);
    EXPECT_TRUE(Util::ParseAddrRange(Utf8("20000000-20000100"), &start, &end));
    EXPECT_EQ(0x20000000u, start);
    EXPECT_EQ(0x20000100u, end);
    // Either output pointer may be null. The size 16 is decimal although the start is hex: 0x1000
    // + 16 = 0x1010.
    EXPECT_TRUE(Util::ParseAddrRange(Utf8("1000,16"), &start, nullptr));  // size by C rules: decimal
    EXPECT_TRUE(Util::ParseAddrRange(Utf8("1000,16"), nullptr, &end));
    EXPECT_EQ(0x1010u, end);
    // Refused in turn: no separator, a third field, an end that is not hex, and an empty start.
    EXPECT_FALSE(Util::ParseAddrRange(Utf8("20000000"), &start, &end));
    EXPECT_FALSE(Util::ParseAddrRange(Utf8("1000,20,30"), &start, &end));
    EXPECT_FALSE(Util::ParseAddrRange(Utf8("1000-zz"), &start, &end));
    EXPECT_FALSE(Util::ParseAddrRange(Utf8(",10"), &start, &end));
}

// An empty expected array stands for failure, since ParseValue has no separate flag.
struct ParseValueCase {
    const char *name;
    const char *text;
    int code;
    int base;
    QByteArray expected;
};

TEST(Parse, Value)
{
    const double d15 = 1.5;
    const float f15 = 1.5f;
    // Takes the bytes from memory, so the expected floating-point values follow the host's byte
    // order.
    const QByteArray double15(reinterpret_cast<const char *>(&d15), 8);
    const QByteArray float15(reinterpret_cast<const char *>(&f15), 4);
    // Integers come out low byte first in the width of their type. Range checks differ by type: a
    // short takes FFFFFFFF as the 32-bit pattern of -1 and keeps two bytes, but refuses FFFF,
    // which is 65535 and above 32767. A long takes FFFFFFFF, an int does not. Text is stored as a
    // four-byte length and then the characters, so "a,b" starts with 3, 0, 0, 0.
    const ParseValueCase cases[] = {
        {"uchar out of range", "300", BASE_TYPE_UCHAR, 10, {}},
        {"char -1", "-1", BASE_TYPE_CHAR, 10, B({0xFF})},
        {"double with decimal comma", "1,5", BASE_TYPE_DOUBLE, 0, double15},
        {"float", "1.5", BASE_TYPE_FLOAT, 0, float15},
        {"binary with prefix", "b'0101", BASE_TYPE_UCHAR, 2, B({0x05})},
        {"ushort out of range", "70000", BASE_TYPE_USHORT, 10, {}},
        {"ushort max", "65535", BASE_TYPE_USHORT, 10, B({0xFF, 0xFF})},
        {"short from 32-bit pattern", "FFFFFFFF", BASE_TYPE_SHORT, 16, B({0xFF, 0xFF})},
        {"short FFFF out of range", "FFFF", BASE_TYPE_SHORT, 16, {}},
        {"int", "-2", BASE_TYPE_INT, 10, B({0xFE, 0xFF, 0xFF, 0xFF})},
        {"int does not take unsigned patterns", "FFFFFFFF", BASE_TYPE_INT, 16, {}},
        {"long takes unsigned patterns", "FFFFFFFF", BASE_TYPE_LONG, 16, B({0xFF, 0xFF, 0xFF, 0xFF})},
        {"uint", "0x12345678", BASE_TYPE_UINT, 0, B({0x78, 0x56, 0x34, 0x12})},
        {"pointer", "20000000", BASE_TYPE_POINTER, 16, B({0, 0, 0, 0x20})},
        {"ulong negative fails", "-1", BASE_TYPE_ULONG, 10, {}},
        {"long long negative", "-1", BASE_TYPE_LONGLONG, 10, B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"long long above INT64_MAX", "FFFFFFFFFFFFFFFF", BASE_TYPE_LONGLONG, 16,
         B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"unsigned long long", "1", BASE_TYPE_ULONGLONG, 10, B({1, 0, 0, 0, 0, 0, 0, 0})},
        {"union as 64-bit", "2", BASE_TYPE_UNION, 10, B({2, 0, 0, 0, 0, 0, 0, 0})},
        {"bool 1", "1", BASE_TYPE_BOOL, 10, B({1})},
        {"bool 2 fails", "2", BASE_TYPE_BOOL, 10, {}},
        {"grouped decimal", "65\u2008535", BASE_TYPE_USHORT, 10, B({0xFF, 0xFF})},
        {"empty", "", BASE_TYPE_INT, 10, {}},
        {"only separators", "\u2008", BASE_TYPE_INT, 10, {}},
        {"garbage", "12ab", BASE_TYPE_INT, 10, {}},
        {"unknown code", "1", 7, 10, {}},
        {"text keeps its commas", "a,b", BASE_TYPE_TEXT, 0, B({3, 0, 0, 0, 'a', ',', 'b'})},
        {"empty text", "", BASE_TYPE_TEXT, 0, {}},
    };
    for (const ParseValueCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Util::ParseValue(Utf8(c.text), c.code, c.base));
    }
}

TEST(Parse, NumberTests)
{
    EXPECT_TRUE(Util::IsNumber(Utf8("A5")));
    EXPECT_FALSE(Util::IsNumber(Utf8("g1")));
    EXPECT_TRUE(Util::IsNumber(Utf8("-3.5")));
    EXPECT_TRUE(Util::IsNumber(Utf8("0x10")));
    // IsNumber and IsFloatNumber disagree on ".5": only the float test below accepts it.
    EXPECT_FALSE(Util::IsNumber(Utf8(".5")));  // "." does not start a number token
    EXPECT_FALSE(Util::IsNumber(QString()));
    EXPECT_FALSE(Util::IsIntNumber(Utf8("1.5")));
    EXPECT_TRUE(Util::IsIntNumber(Utf8("0x10")));
    EXPECT_TRUE(Util::IsFloatNumber(Utf8(".5")));
    EXPECT_FALSE(Util::IsFloatNumber(Utf8("x")));
    EXPECT_FALSE(Util::IsFloatNumber(Utf8("g")));
    EXPECT_TRUE(Util::IsHexNumber(Utf8("DEAD\u2008BEEF")));
    EXPECT_FALSE(Util::IsHexNumber(QString()));
    EXPECT_FALSE(Util::IsHexNumber(Utf8("xyz")));
}

TEST(Parse, SymbolPaths)
{
    // A leading digit is allowed, so this test is looser than the C rule for identifiers.
    EXPECT_TRUE(Util::IsIdentifierText(Utf8("9_ab")));
    EXPECT_FALSE(Util::IsIdentifierText(Utf8("a-b")));
    EXPECT_FALSE(Util::IsIdentifierText(QString()));
    EXPECT_TRUE(Util::IsSymbolPath(Utf8("arr[i].x")));
    EXPECT_TRUE(Util::IsSymbolPath(Utf8("a.b[3]->c")));
    // Blanks around a path are ignored, but a blank inside it, as in "x y", makes it invalid.
    EXPECT_TRUE(Util::IsSymbolPath(Utf8(" x ")));
    EXPECT_FALSE(Util::IsSymbolPath(Utf8("x y")));
    EXPECT_FALSE(Util::IsSymbolPath(Utf8("a+b")));
    EXPECT_FALSE(Util::IsSymbolPath(QString()));

    // An index becomes an element of its own, and the dots, brackets and arrows between the parts
    // are dropped.
    EXPECT_EQ((QStringList{Utf8("a"), Utf8("b"), Utf8("3"), Utf8("c")}), Util::SplitSymbolPath(Utf8("a.b[3]->c")));
    EXPECT_EQ((QStringList{Utf8("a"), Utf8("1"), Utf8("2")}), Util::SplitSymbolPath(Utf8("a[1][2]")));
    // An unclosed bracket gives an empty list instead of the parts read so far.
    EXPECT_EQ(QStringList(), Util::SplitSymbolPath(Utf8("a[1")));
    EXPECT_EQ((QStringList{Utf8("a->")}), Util::SplitSymbolPath(Utf8("a->")));  // nothing follows "->"
    EXPECT_EQ((QStringList{Utf8("p"), Utf8("q")}), Util::SplitMemberPath(Utf8("p->q")));
}

TEST(Parse, Words)
{
    EXPECT_EQ(Utf8("first"), Util::GetFirstWord(Utf8("  first second")));
    EXPECT_EQ(QString(), Util::GetFirstWord(Utf8("   ")));
    // The leading tab is skipped, yet the tab between a and b stays in the word.
    EXPECT_EQ(Utf8("a\tb"), Util::GetFirstWord(Utf8("\ta\tb c")));  // only a blank ends the word

    int start = -1;
    int length = -1;
    const QString line = Utf8("x = my_var + 1");
    // The word my_var covers positions 4 to 9, so a caret at 7 gives start 4 and length 6.
    Util::GetWordAt(line, 7, start, length);
    EXPECT_EQ(4, start);
    EXPECT_EQ(6, length);
    Util::GetWordAt(line, 4, start, length);  // caret before "m"
    EXPECT_EQ(4, start);
    EXPECT_EQ(6, length);
    Util::GetWordAt(Utf8("a + b"), 2, start, length);  // on "+" between blanks
    EXPECT_EQ(0, length);
    // The "#" counts as part of the word, which gives 7 characters from position 0.
    Util::GetWordAt(Utf8("#define X"), 3, start, length);
    EXPECT_EQ(0, start);
    EXPECT_EQ(7, length);

    const QString expr = Utf8("y = s.arr[2]->f + 1");
    // Position 15 is the blank behind "f", so the search has to look left of the caret. It runs
    // back over the arrow, the index and the dot to "s" at position 4.
    Util::GetExpressionAt(expr, 15, start, length);  // caret just after "f"
    EXPECT_EQ(4, start);
    EXPECT_EQ(QStringLiteral("s.arr[2]->f"), expr.mid(start, length));
    Util::GetExpressionAt(expr, 6, start, length);  // on "arr": back to "s.", forward over "arr[2"
    EXPECT_EQ(4, start);
    EXPECT_EQ(QStringLiteral("s.arr"), expr.mid(start, length));
    Util::GetWordAt(QString(), 0, start, length);
    EXPECT_EQ(0, length);
}

TEST(Parse, CharIndexAtColumn)
{
    EXPECT_EQ(0, Util::GetCharIndexAtColumn(u"abc", 0, 4));
    EXPECT_EQ(1, Util::GetCharIndexAtColumn(u"abc", 1, 4));
    // With a tab width of 4 the tab covers columns 0 to 3, and a column inside it gives the index
    // behind it. Column 5 is then "b", index 2; a column past the end gives the text length.
    EXPECT_EQ(1, Util::GetCharIndexAtColumn(u"\tabc", 3, 4));
    EXPECT_EQ(2, Util::GetCharIndexAtColumn(u"\tabc", 5, 4));
    EXPECT_EQ(3, Util::GetCharIndexAtColumn(u"abc", 99, 4));
}

TEST(Parse, Lines)
{
    const QString text = Utf8("a\nb\nc");
    EXPECT_EQ(Utf8("a"), Util::GetLineText(text, 0));
    EXPECT_EQ(Utf8("c"), Util::GetLineText(text, 2));
    EXPECT_EQ(QString(), Util::GetLineText(text, 3));
    EXPECT_EQ(QString(), Util::GetLineText(text, -1));
    // Line numbers start at 0 and the last one is included; the line feed behind it is not
    // returned.
    EXPECT_EQ(Utf8("a\nb"), Util::GetLines(text, 0, 1));
    EXPECT_EQ(Utf8("b\nc"), Util::GetLines(text, 1, 0));  // last < first: the rest
    EXPECT_EQ(Utf8("b\r"), Util::GetLineText(Utf8("a\nb\r\nc"), 1));  // CR stays
    const QStringView view = Util::GetLines(QStringView(text), 1, 2);
    EXPECT_EQ(QStringView(u"b\nc"), view);
    // Comparing addresses shows that nothing was copied, so the text must outlive the view.
    EXPECT_EQ(text.constData() + 2, view.data());  // a view into the text
}

TEST(Parse, DecodeText)
{
    EXPECT_EQ(Utf8("h\u00E9"), Util::DecodeText(QByteArray("h\xC3\xA9")));
    // The explicit length 6 is needed because the zero bytes would end the literal early. The mark
    // picks the encoding and does not appear in the result.
    EXPECT_EQ(Utf8("hi"), Util::DecodeText(QByteArray("\xFF\xFEh\0i\0", 6)));  // UTF-16 LE byte-order mark
    EXPECT_EQ(Utf8("x"), Util::BytesToText(QByteArray("x")));
}

TEST(Parse, DetectLineEndings)
{
    EXPECT_EQ(EOL_FORMAT_WIN, Util::DetectLineEndings(Utf8("a\r\nb\r\nc\r\n")));
    EXPECT_EQ(EOL_FORMAT_UNIX, Util::DetectLineEndings(Utf8("a\nb\n")));
    // The first line feed has no character before it, so the check for a preceding CR meets the
    // start of the text.
    EXPECT_EQ(EOL_FORMAT_UNIX, Util::DetectLineEndings(Utf8("\nb")));
    // Text without a line feed counts as MAC, even if it has no line ending at all. A mix of CR LF
    // and bare LF, as below, gives NONE.
    EXPECT_EQ(EOL_FORMAT_MAC, Util::DetectLineEndings(Utf8("one line")));
    EXPECT_EQ(EOL_FORMAT_MAC, Util::DetectLineEndings(Utf8("a\rb\r")));
    EXPECT_EQ(EOL_FORMAT_NONE, Util::DetectLineEndings(Utf8("a\r\nb\nc")));
    // Only the first ten line feeds count.
    QString late = QString(Utf8("x\r\n")).repeated(10) + Utf8("y\n");
    // The bare line feed is the eleventh, so it no longer turns the result into NONE.
    EXPECT_EQ(EOL_FORMAT_WIN, Util::DetectLineEndings(late));
}

TEST(Parse, TextHelpers)
{
    EXPECT_EQ(3, Util::IndexOfAny(Utf8("abc[d]"), Utf8("[]"), 0));
    EXPECT_EQ(5, Util::IndexOfAny(Utf8("abc[d]"), Utf8("[]"), 4));
    EXPECT_EQ(-1, Util::IndexOfAny(Utf8("abc"), Utf8("[]"), 0));
    EXPECT_EQ(Utf8("a"), Util::RemoveBracketed(Utf8("a[1][2]"), Utf8("[]")));
    // Nesting is not tracked: the first "[" pairs with the first "]", so "[b[1]" goes and the last
    // "]" remains.
    EXPECT_EQ(Utf8("a]"), Util::RemoveBracketed(Utf8("a[b[1]]"), QLatin1Char('['), QLatin1Char(']')));
    EXPECT_EQ(Utf8("f"), Util::RemoveBracketed(Utf8("f(x)(y)"), QLatin1Char('('), QLatin1Char(')')));
    EXPECT_EQ(Utf8("a[1"), Util::RemoveBracketed(Utf8("a[1"), Utf8("[]")));

    QStringList list{Utf8("b"), Utf8("A"), Utf8("a")};
    // Sorting also removes entries that differ only in case: of "A" and "a", one is left.
    Util::SortCaseInsensitive(list);
    EXPECT_EQ((QStringList{Utf8("a"), Utf8("b")}), list);

    // An array and not a pointer to a literal, because UnescapeQuot changes the text in place.
    char text[] = "say &quot;hi&quot;!";
    EXPECT_EQ(0, Util::UnescapeQuot(text));
    EXPECT_STREQ("say \"hi\"!", text);
    EXPECT_EQ(-1, Util::UnescapeQuot(nullptr));
}

// Text typed with the escapes a character text is shown with reads back as
// its bytes; every byte as FormatChar writes it reads back as that byte; a
// malformed escape gives no bytes and says where it is.
TEST(Parse, EscapedText)
{
    const struct {
        const char *text;
        bool ok;
        QByteArray bytes;   // on success
        const char *error;  // part of the reason on failure
    } cases[] = {
        {"plain", true, QByteArray("plain"), ""},
        {"", true, QByteArray(), ""},
        {"ab\\n\\001", true, B({'a', 'b', 10, 1}), ""},
        {"\\\"q\\\"\\\\\\'\\?", true, QByteArray("\"q\"\\'?"), ""},
        {"\\a\\b\\t\\n\\v\\f\\r\\e", true, B({7, 8, 9, 10, 11, 12, 13, 27}), ""},
        // Octal: at most three digits, so a fourth is a character of its own.
        {"\\0\\12\\1234\\377", true, B({0, 10, 0123, '4', 0377}), ""},
        {"\\18", true, B({1, '8'}), ""},
        // Hexadecimal: every digit that follows.
        {"\\x41\\x4a\\x0041g", true, QByteArray("AJAg"), ""},
        {"\xe9", true, B({0xe9}), ""},
        {"\\q", false, {}, "unknown escape \\q at position 1"},
        {"ab\\8", false, {}, "unknown escape \\8 at position 3"},
        {"ab\\", false, {}, "lone backslash"},
        {"\\400", false, {}, "\\400 at position 1 is above 255"},
        {"x\\x", false, {}, "\\x at position 2 has no hexadecimal digit"},
        {"\\x1FF", false, {}, "\\x1FF at position 1 is above 255"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The old content shows that success replaces the bytes and failure clears them.
        QByteArray bytes("stale");
        QString error;
        // Latin-1 turns the byte 0xE9 into one character of the same value, which must come back
        // as one byte.
        EXPECT_EQ(c.ok, Util::ParseEscapedText(QString::fromLatin1(c.text), &bytes, &error));
        if (c.ok) {
            EXPECT_EQ(c.bytes, bytes);
        } else {
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        }
    }
    QByteArray bytes;
    QString error;
    // A character above 255 has no single byte, so it is refused. Positions in the reason count
    // from 1.
    EXPECT_FALSE(Util::ParseEscapedText(Utf8("a\u20acb"), &bytes, &error));
    EXPECT_TRUE(error.contains(Utf8("\u20ac at position 2"))) << error.toStdString();
    for (int b = 0; b < 256; ++b) {
        // FormatChar puts a quote on both sides; mid(1) and chopped(1) remove them, leaving only
        // the character or its escape.
        const QString shown = Util::FormatChar(U8(b)).mid(1).chopped(1);
        // The error pointer may be null when the caller needs no reason.
        ASSERT_TRUE(Util::ParseEscapedText(shown, &bytes, nullptr)) << shown.toStdString();
        EXPECT_EQ(B({b}), bytes) << shown.toStdString();
    }
}
