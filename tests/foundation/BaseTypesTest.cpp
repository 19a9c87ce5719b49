// Base type names, codes, sizes and value-byte helpers.
#include "foundation/BaseTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Checks the helpers that turn C type spellings into codes, names and sizes, those that work on
// raw value bytes, and a few small utilities. Type text is handled by suffix after the many
// spellings of one integer type are reduced to a short form, so the normalizing and code tables
// belong together. The byte helpers treat values as little-endian and take the width as an
// argument. The source text tests depend on a global provider, which a fixture installs before and
// removes after each of them.
struct NormalizeCase {
    const char *input;
    const char *expected;
};

// "unsigned" becomes a "u" joined to the type word and redundant "int" and "signed" go away. The
// various orders of unsigned long long all end as "long ulong", so later matching needs just that
// one form. Qualifiers, pointers and struct names are kept.
TEST(BaseTypes, Normalize)
{
    const NormalizeCase cases[] = {
        {"unsigned long long int", "long ulong"},
        {"unsigned long long", "long ulong"},
        {"long long unsigned int", "long ulong"},
        {"long unsigned int", "ulong"},
        {"unsigned long", "ulong"},
        {"short int", "short"},
        {"short unsigned int", "ushort"},
        {"unsigned char", "uchar"},
        {"signed char", "char"},
        {"long signed int", "long"},
        {"long long int", "long long"},
        {"signed long long", "long long"},
        {"const unsigned int *", "const uint *"},
        {"struct foo", "struct foo"},
    };
    for (const NormalizeCase &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(QString::fromLatin1(c.expected), Util::NormalizeBaseTypeName(QString::fromLatin1(c.input)));
    }
}

struct CodeCase {
    const char *name;
    const char *text;
    int code;
};

// A trailing "*" decides first: "struct foo *" is a pointer although "struct foo" has no code.
// This differs from the type descriptor, which reports the code of the type pointed to. Leading
// qualifiers and storage words do not matter, and "long double" is treated as double.
TEST(BaseTypes, Code)
{
    const CodeCase cases[] = {
        {"gcc unsigned long long", "long long unsigned int", BASE_TYPE_ULONGLONG},
        {"clang unsigned long long", "unsigned long long int", BASE_TYPE_ULONGLONG},
        {"short unsigned long long", "unsigned long long", BASE_TYPE_ULONGLONG},
        {"abbreviated clang spelling (C20)", "ulong long", BASE_TYPE_ULONGLONG},
        {"without int", "long long unsigned", BASE_TYPE_ULONGLONG},
        {"const abbreviated", "const ulong long", BASE_TYPE_ULONGLONG},
        {"long long", "long long", BASE_TYPE_LONGLONG},
        {"long long int", "long long int", BASE_TYPE_LONGLONG},
        {"unsigned long", "long unsigned int", BASE_TYPE_ULONG},
        {"short int", "short int", BASE_TYPE_SHORT},
        {"unsigned short", "unsigned short", BASE_TYPE_USHORT},
        {"pointer after qualifiers", "const volatile unsigned char *", BASE_TYPE_POINTER},
        {"const unsigned char", "const unsigned char", BASE_TYPE_UCHAR},
        {"char", "char", BASE_TYPE_CHAR},
        {"_Bool", "_Bool", BASE_TYPE_BOOL},
        {"bool", "bool", BASE_TYPE_BOOL},
        {"long double", "long double", BASE_TYPE_DOUBLE},
        {"float", "float", BASE_TYPE_FLOAT},
        {"int", "int", BASE_TYPE_INT},
        {"static register int", "static register int", BASE_TYPE_INT},
        {"long", "long int", BASE_TYPE_LONG},
        {"unsigned int", "unsigned int", BASE_TYPE_UINT},
        {"struct foo", "struct foo", BASE_TYPE_NONE},
        {"struct pointer", "struct foo *", BASE_TYPE_POINTER},
        {"trailing blank not trimmed", "int ", BASE_TYPE_NONE},
        {"empty", "", BASE_TYPE_NONE},
        // Reading note C17: a suffix counts only as a whole word.
        {"struct point is no int", "struct point", BASE_TYPE_NONE},
        {"typedef ending in int", "my_int", BASE_TYPE_NONE},
        {"typedef ending in bool", "mybool", BASE_TYPE_NONE},
        {"typedef ending in char", "wchar", BASE_TYPE_NONE},
    };
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, Util::GetBaseTypeCode(QString::fromLatin1(c.text)));
    }
}

TEST(BaseTypes, NamesAndSizes)
{
    struct Row {
        int code;
        const char *name;
        int size;
    };
    // Sizes are the target's, with 4 bytes for long and for pointers. Name and size are
    // independent: code 23 has a size but no name. 257, the enumeration code, has size 0 here,
    // while a descriptor parsed from "enum Color" has 4.
    const Row rows[] = {
        {0, "", 0},
        {1, "bool", 1},
        {2, "int", 4},
        {3, "unsigned int", 4},
        {4, "long long int", 8},
        {5, "long long unsigned int", 8},
        {6, "double", 8},
        {16, "void*", 4},
        {23, "", 8},
        {128, "void*", 4},
        {129, "long int", 4},
        {130, "short", 2},
        {131, "char", 1},
        {132, "long unsigned int", 4},
        {133, "unsigned short", 2},
        {134, "unsigned char", 1},
        {135, "float", 4},
        {257, "", 0},
        {-1, "", 0},
        {7, "", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.code);
        // Compares contents, and a null pointer would not equal "", so unknown codes must return
        // an empty string.
        EXPECT_STREQ(r.name, Util::GetBaseTypeName(r.code));
        EXPECT_EQ(r.size, Util::GetBaseTypeSize(r.code));
    }
    // Qt 4's names, never QMetaType's.
    EXPECT_STREQ("qulonglong", Util::GetBaseTypeMetaName(5));
    // Same code, other spelling: 134 is "unsigned char" in the C names and "uchar" here.
    EXPECT_STREQ("void*", Util::GetBaseTypeMetaName(128));
    EXPECT_STREQ("uchar", Util::GetBaseTypeMetaName(134));
    EXPECT_STREQ("", Util::GetBaseTypeMetaName(257));
}

// Literal numbers on purpose, so that renumbering a constant fails here even if the code that uses
// it is still consistent in itself.
TEST(BaseTypes, CodesAreQt4Numbers)
{
    EXPECT_EQ(128, BASE_TYPE_POINTER);
    EXPECT_EQ(135, BASE_TYPE_FLOAT);
    EXPECT_EQ(257, BASE_TYPE_ENUM);
    EXPECT_EQ(-1, BASE_TYPE_UNDETERMINED);
}

TEST(BaseTypes, SwapBytes)
{
    const unsigned char in4[] = {1, 2, 3, 4};
    // The filler shows that no more than the requested width is written: after a 4-byte swap,
    // out[4] still holds 0xEE.
    unsigned char out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_TRUE(Util::SwapBytes(4, out, in4));
    EXPECT_EQ(4, out[0]);
    EXPECT_EQ(1, out[3]);
    EXPECT_EQ(0xEE, out[4]);

    unsigned char untouched[4] = {9, 9, 9, 9};
    // An unsupported width or a null source is reported by false, and the refused width leaves the
    // destination as it was.
    EXPECT_FALSE(Util::SwapBytes(3, untouched, in4));
    EXPECT_EQ(9, untouched[0]);
    EXPECT_FALSE(Util::SwapBytes(4, untouched, nullptr));

    const unsigned char in8[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(Util::SwapBytes(8, out, in8));
    EXPECT_EQ(8, out[0]);
    EXPECT_EQ(1, out[7]);

    unsigned char inPlace[2] = {0x12, 0x34};
    // Source and destination are the same array, so a byte must be saved before it is overwritten.
    // Plain copying in reverse order would give 0x34 twice.
    EXPECT_TRUE(Util::SwapBytes(2, inPlace, inPlace));
    EXPECT_EQ(0x34, inPlace[0]);
    EXPECT_EQ(0x12, inPlace[1]);
}

// Adds a number to a little-endian value held as bytes and leaves exactly the given width.
TEST(BaseTypes, AddToValueBytes)
{
    // The length is passed explicitly because a zero byte would otherwise end the text, as in the
    // expected result below.
    QByteArray b("\xFF", 1);
    Util::AddToValueBytes(b, 1, 1);
    EXPECT_EQ(QByteArray("\x00", 1), b);  // the carry is dropped

    b = QByteArray("\x34\x12", 2);
    // 0x1234 + 0x100 = 0x1334, stored low byte first as 34 13.
    Util::AddToValueBytes(b, 0x100, 2);
    EXPECT_EQ(QByteArray("\x34\x13", 2), b);

    b = QByteArray("\x01", 1);  // shorter than the width: zero-extended
    // 1 is widened to four bytes, and 1 + 0x10000 = 0x00010001 is stored as 01 00 01 00.
    Util::AddToValueBytes(b, 0x10000, 4);
    EXPECT_EQ(QByteArray("\x01\x00\x01\x00", 4), b);

    b = QByteArray("\x01", 1);
    // Widths 0 and 9 clear the bytes instead of leaving the old value, so a caller can tell from
    // the empty array that there is no result.
    Util::AddToValueBytes(b, 1, 0);
    EXPECT_TRUE(b.isEmpty());
    b = QByteArray("\x01", 1);
    Util::AddToValueBytes(b, 1, 9);
    EXPECT_TRUE(b.isEmpty());
}

// Rounds up to the next 1, 2 or 5 times a power of ten: 150 becomes 200, 420 becomes 500 and 501
// becomes 1000. Exact steps such as 10 stay, and the result is at least 1, also for zero and
// negative input.
TEST(BaseTypes, NiceStep)
{
    const struct {
        double x;
        U64 step;
    } rows[] = {{0.3, 1}, {1, 1}, {7, 10}, {10, 10}, {11, 20}, {150, 200}, {420, 500}, {501, 1000},
                {0, 1}, {-5, 1}, {2000000, 2000000}, {2000001, 5000000}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_EQ(r.step, Util::GetNiceStep(r.x));
    }
    // Comparisons with NaN are false, so it needs a defined result of its own. 1e30 lies beyond 64
    // bits and saturates, since converting it directly would be undefined.
    EXPECT_EQ(1u, Util::GetNiceStep(std::nan("")));
    EXPECT_EQ(std::numeric_limits<U64>::max(), Util::GetNiceStep(1e30));
}

// Raises the values in place and adds no keys. They are 8-bit counters, so 255 goes back to 0. The
// second hash shows that the key type is free.
TEST(BaseTypes, IncrementHashValues)
{
    QHash<QString, U8> marks;
    Util::IncrementHashValues(marks);
    EXPECT_TRUE(marks.isEmpty());
    marks.insert(QStringLiteral("a"), 0);
    marks.insert(QStringLiteral("b"), 255);
    Util::IncrementHashValues(marks);
    EXPECT_EQ(1, marks.value(QStringLiteral("a")));
    EXPECT_EQ(0, marks.value(QStringLiteral("b")));  // wraps
    QHash<U32, U8> byKey{{7u, 1}};
    Util::IncrementHashValues(byKey);
    EXPECT_EQ(2, byKey.value(7u));
}

class SrcTextBetween : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stands in for open source files: file 5 has three lines, and other numbers give a null
        // text, as for a file that is not open.
        SetSrcTextProvider([](U32 file) {
            return file == 5 ? QStringLiteral("int a;\nint bb = 1;\nreturn;\n") : QString();
        });
    }
    // The provider is global and would otherwise stay in effect for later tests.
    void TearDown() override { SetSrcTextProvider(nullptr); }
};

// Lines and columns count from 1 and the end is exclusive: in "int bb = 1;" columns 5 to 7 give
// "bb". Column 7 of the six-character first line is just before its line break. Across lines the
// break is part of the result.
TEST_F(SrcTextBetween, WithinAndAcrossLines)
{
    EXPECT_EQ(QStringLiteral("bb"), Util::GetSrcTextBetween(CSrcLoc(5, 2, 5), CSrcLoc(5, 2, 7)));
    EXPECT_EQ(QStringLiteral("a;\nint"), Util::GetSrcTextBetween(CSrcLoc(5, 1, 5), CSrcLoc(5, 2, 4)));
    EXPECT_EQ(QStringLiteral("int a;"), Util::GetSrcTextBetween(CSrcLoc(5, 1, 1), CSrcLoc(5, 1, 7)));
}

TEST_F(SrcTextBetween, OutOfOrderOrMissing)
{
    // A negative length gives the rest of the text.
    EXPECT_EQ(QStringLiteral("return;\n"), Util::GetSrcTextBetween(CSrcLoc(5, 3, 1), CSrcLoc(5, 1, 1)));
    // A to-line beyond the text (offset -1) also gives the rest.
    EXPECT_EQ(QStringLiteral("return;\n"), Util::GetSrcTextBetween(CSrcLoc(5, 3, 1), CSrcLoc(5, 9, 1)));
    // A from-line beyond the text, and a file that is not open, give nothing.
    EXPECT_EQ(QString(), Util::GetSrcTextBetween(CSrcLoc(5, 9, 1), CSrcLoc(5, 9, 2)));
    EXPECT_EQ(QString(), Util::GetSrcTextBetween(CSrcLoc(6, 1, 1), CSrcLoc(6, 1, 3)));
    // Without a provider even file 5 has no text. The fixture clears it once more afterwards,
    // which changes nothing.
    SetSrcTextProvider(nullptr);
    EXPECT_EQ(QString(), Util::GetSrcTextBetween(CSrcLoc(5, 1, 1), CSrcLoc(5, 1, 3)));
}
