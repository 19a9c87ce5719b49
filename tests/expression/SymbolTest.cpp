// The symbol value object: value access, value bytes, texts, read blocks,
// children and their names, tool tips.
#include "ExprTestImage.h"

#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"

#include "tests/support/SymLoc.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

namespace {

using TestSupport::Loc;

// Checks a symbol object first on values set by hand and then on globals of a sample program. The
// helper here builds a symbol from a type, a size and raw bytes, which lets the plain tests cover
// integer access, texts, locations and read blocks without a program file. The fixture further
// down opens the sample program once per architecture and looks up its globals to test children,
// the member limit, null pointers and tool tips. Symbols from the program hold no value until
// ReadValue is called, so tests that need one read it first.
CSymbol Scalar(const char *type, U32 size, bool isSigned, QByteArray bytes, ELF_SYM_LOC loc = Loc(SYM_LOC_MEM, 0x100))
{
    CSymbol s(0, QStringLiteral("v"), QString::fromLatin1(type), loc, size, isSigned, 0, nullptr);
    s.SetValueData(bytes);
    return s;
}

std::string S(const QString &s)
{
    return s.toStdString();
}

TEST(Symbol, IntegerAccessorsFollowSizeSignAndBitField)
{
    // The bytes are little-endian, so the value is 0xA5, or 165. Bits 7 to 4 of it are 0xA, which
    // gives 10 when the second argument asks for the bit field and 165 when it does not.
    CSymbol field = Scalar("unsigned int", 4, false, QByteArray::fromHex("a5000000"));
    field.BitOffset = 4;
    field.BitWidth = 4;
    EXPECT_EQ(field.GetValueU64(nullptr, true), 10u);
    EXPECT_EQ(field.GetValueU64(nullptr, false), 165u);
    EXPECT_EQ(S(field.GetTypeText()), "unsigned int[7:4]");
    EXPECT_EQ(S(field.GetSizeText(true)), "4 Bit");

    const CSymbol uc = Scalar("unsigned char", 1, false, QByteArray(1, char(200)));
    // GetValueInt follows the symbol's signedness, but GetValueI64 extends the sign from the size
    // alone: byte 200 becomes 200 - 256 = -56 even for an unsigned char.
    EXPECT_EQ(uc.GetValueInt(), 200);
    EXPECT_EQ(uc.GetValueI64(), -56);
    const CSymbol sc = Scalar("signed char", 1, true, QByteArray(1, char(200)));
    EXPECT_EQ(sc.GetValueInt(), -56);
    EXPECT_EQ(sc.GetValueI64(), -56);

    CSymbol b = Scalar("bool", 1, false, QByteArray(1, char(2)));
    b.Kind = BASE_TYPE_BOOL;
    // A bool reads as 1 for a nonzero byte such as 2, through all three accessors.
    EXPECT_EQ(b.GetValueU64(), 1u);
    EXPECT_EQ(b.GetValueI64(), 1);
    EXPECT_EQ(b.GetValueInt(), 1);

    // Too little value data: not ok and 0, never a read past the bytes.
    CSymbol shortData = Scalar("int", 4, true, QByteArray());
    // Starts as true so that the check below proves the accessor cleared it.
    bool ok = true;
    EXPECT_EQ(shortData.GetValueU64(&ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(shortData.HasValue());
}

TEST(Symbol, ValueBytesAndTextData)
{
    CSymbol s = Scalar("int", 4, true, QByteArray::fromHex("01020304"));
    s.SetTextData("x");
    // Data shorter than the symbol is filled up with zero bytes, while nine bytes for this int are
    // refused and leave the old value in place.
    EXPECT_TRUE(s.SetValueData(QByteArray::fromHex("0506")));
    EXPECT_EQ(s.GetValueData(), QByteArray::fromHex("05060000"));
    EXPECT_FALSE(s.SetValueData(QByteArray(9, 'a')));
    EXPECT_EQ(s.GetValueData(), QByteArray::fromHex("05060000"));

    CSymbol p = Scalar("char *", 4, false, QByteArray(4, '\0'));
    p.SetTextData(QByteArray("ab\n"));
    // The text data has no terminator, so "..." says that more may follow.
    EXPECT_EQ(S(p.GetValueText(DISPLAY_FORMAT_CHAR, true)), "\"ab\\n...\"");
    // Memory that cannot be read behind the pointer: no text, not "" (which says a terminator is there).
    p.SetTextData(QByteArray());
    EXPECT_EQ(S(p.GetValueText(DISPLAY_FORMAT_CHAR, true)), "'\\000'");
}

// A char array's text as gdb prints it: bytes that are no printable text in
// octal, quotes and backslashes escaped, up to the terminator; an array read
// whole without one has no more text to come.
TEST(Symbol, CharArrayTextAsGdbWritesIt)
{
    // The byte counts are explicit because several rows contain zero bytes, at which a plain
    // string constructor would stop. "Nothing could be read" shows no text at all, unlike a
    // leading terminator, which shows an empty pair of quotes.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *shown;
    } cases[] = {
        {"control codes, DEL and high bytes", QByteArray("\x01\x81\x7f\x01", 4), "\"\\001\\201\\177\\001\""},
        {"text up to its terminator", QByteArray("one\0two", 7), "\"one\""},
        {"a quote and a backslash", QByteArray("a\"b\\\0", 5), "\"a\\\"b\\\\\""},
        {"a quote last", QByteArray("say \"\0", 6), "\"say \\\"\""},
        {"the terminator first", QByteArray("\0ab", 3), "\"\""},
        {"nothing could be read", QByteArray(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the array at one element or more, so the row without bytes is still a valid
        // char[1].
        const int size = std::max(1, int(c.bytes.size()));
        const QString type = QStringLiteral("char[%1]").arg(size);
        CSymbol a = Scalar(qPrintable(type), U32(size), true, QByteArray());
        // The element count, the first dimension and the total size agree only because each
        // element is one byte.
        a.ArrayInfo.elemCount = a.ArrayInfo.dims[0] = a.ArrayInfo.totalSize = size;
        a.ArrayInfo.elemSize = 1;
        a.ArrayInfo.dimCount = 1;
        a.SetValueData(c.bytes);
        ASSERT_TRUE(a.IsArray() && a.IsTextValueShown());
        a.SetTextData(c.bytes);
        EXPECT_EQ(S(a.GetValueText(DISPLAY_FORMAT_DEC, true)), c.shown);
        EXPECT_EQ(a.HasValue(), !c.bytes.isEmpty());
    }
}

TEST(Symbol, LocationTexts)
{
    // Offsets print in hexadecimal, so 0x10 reads "+10". The memory address 0xFFFFFFFF gives an
    // empty text.
    struct Case {
        ELF_SYM_LOC loc;
        const char *text;
    } cases[] = {
        {Loc(SYM_LOC_REG, 0, 4), "R4"},
        {Loc(SYM_LOC_REG_OFF, 0, 7, -8), "R7-8"},
        {Loc(SYM_LOC_DEREF_OFF, 0, 11, 0x10), "[R11]+10"},
        {Loc(SYM_LOC_MEM, 0x20000010), "20000010"},
        {Loc(SYM_LOC_MEM, 0xFFFFFFFF), ""},
        {Loc(SYM_LOC_CONST), "const"},
        {Loc(SYM_LOC_NONE), "<outofscope>"},
        {Loc(SYM_LOC_MEM_BP_OFF), "<outofscope>"},
    };
    for (const Case &c : cases) {
        const CSymbol s = Scalar("int", 4, true, QByteArray(), c.loc);
        EXPECT_EQ(S(s.GetLocationText(false)), c.text);
    }
}

TEST(Symbol, ReadValueTakesBytesFromTheReadBlock)
{
    CSymbol s = Scalar("int", 4, true, QByteArray());
    const U8 data[] = {1, 2, 3, 4, 5, 6, 7, 8, 0x44, 0x33, 0x22, 0x11};
    EXPR_DATA_SNAPSHOT block;
    // The ranges lie back to back in the buffer: 0x100 to 0x107 use bytes 0 to 7, and 0x200 to
    // 0x203 use bytes 8 to 11. Reading four bytes at 0x102 therefore starts at buffer byte 2 and
    // gives 03 04 05 06, or 0x06050403.
    block.Ranges = {CAddrRange(0x100, 8), CAddrRange(0x200, 4)};
    block.Data = data;
    block.ByteCount = sizeof data;
    EXPECT_EQ(s.ReadValue(0x200, 4, block), SYM_READ_OK);
    EXPECT_EQ(s.GetValueU64(), 0x11223344u);
    EXPECT_EQ(s.ReadValue(0x102, 4, block), SYM_READ_OK);
    EXPECT_EQ(s.GetValueU64(), 0x06050403u);
    EXPECT_EQ(s.ReadValue(0x100, 12, block), SYM_READ_TOO_BIG);
    EXPECT_EQ(s.ReadValue(0x100, 0, block), SYM_READ_BAD_COUNT);

    // Outside the block and without a target: an error, and the value stays unavailable.
    CSymbol t = Scalar("int", 4, true, QByteArray());
    EXPECT_EQ(t.ReadValue(0x300, 4, block), SYM_READ_FAILED);
    EXPECT_FALSE(t.HasValue());
    // A range that ends beyond the buffer supplies nothing.
    block.ByteCount = 10;
    // The second range needs buffer bytes 8 to 11 and only 10 bytes are left, so the read fails
    // instead of returning the two that exist.
    EXPECT_EQ(t.ReadValue(0x200, 4, block), SYM_READ_FAILED);
}

TEST(Symbol, ElementNamesOfMultiDimensionalArrays)
{
    CSymbol a;
    a.ArrayInfo.dimCount = 2;
    a.ArrayInfo.dims[0] = 3;
    a.ArrayInfo.dims[1] = 4;
    // Elements are numbered row by row with the last dimension running fastest: 6 / 4 = 1 and 6 %
    // 4 = 2.
    EXPECT_EQ(S(a.GetElementName(6)), "[1][2]");
    a.ArrayInfo.dims[1] = 0;   // a zero dimension counts as 1
    // With the zero dimension taken as 1, 2 / 1 = 2 and 2 % 1 = 0, and no division by zero occurs.
    EXPECT_EQ(S(a.GetElementName(2)), "[2][0]");
    a.ArrayInfo.dimCount = 0;
    EXPECT_EQ(S(a.GetElementName(2)), "");
}

class SymbolElf : public ::testing::TestWithParam<QString>
{
protected:
    void SetUp() override
    {
        program = std::make_unique<CExprTestProgram>(GetParam());
        if (!program->IsOpen())
            TAVIX_SKIP_MISSING() << "sample program not built";
    }
    CSymbol Global(const char *name)
    {
        const QSymList h = CExprSymbolDb::Get().FindSymsByName(QString::fromLatin1(name), EXPR_LOOKUP_NAMED);
        // EXPECT is used because ASSERT cannot return from a function that yields a value; a
        // missing name gives an empty symbol below.
        EXPECT_EQ(h.size(), 1) << name;
        return h.isEmpty() ? CSymbol() : CSymbol(h.first(), -1, 0);
    }
    std::unique_ptr<CExprTestProgram> program;
};

TEST_P(SymbolElf, ChildrenOfArraysStructuresAndPointers)
{
    CSymbol matrix = Global("e_matrix");
    EXPECT_EQ(matrix.ChildCount, 12);
    // Children of a matrix form one flat list, so index 6 is row 1, column 2 of rows of four. Its
    // address lies 12 bytes on because the elements take two bytes each.
    CSymbol &e = matrix.GetChild(6);
    EXPECT_EQ(S(e.GetName()), "[1][2]");
    EXPECT_EQ(S(e.GetExpression()), "e_matrix[1][2]");
    EXPECT_EQ(e.GetAddress(), matrix.GetAddress() + 12);
    // Index 12 is one past the last child and yields an unnamed symbol.
    EXPECT_FALSE(matrix.GetChild(12).IsNamed());

    CSymbol nodes = Global("e_nodes");
    CSymbol &where = nodes.GetChild(1).GetChildByName(QStringLiteral("where"));
    EXPECT_EQ(S(where.GetChildByName(QStringLiteral("y")).GetExpression()), "e_nodes[1].where.y");

    // A pointer offers any index: element 5 lies 5 pointed-to objects further.
    CSymbol head = Global("e_head");
    // Address -1 stands for the symbol's own location. The pointer must be read before its
    // children are asked for, since their addresses come from its value.
    ASSERT_EQ(head.ReadValue(-1, 4, EXPR_DATA_SNAPSHOT()), SYM_READ_OK);
    CSymbol &fifth = head.GetChild(5);
    EXPECT_EQ(S(fifth.GetName()), "[5]");
    // Each pointed-to object takes 16 bytes, so element 5 starts 80 bytes after the pointer's
    // value.
    EXPECT_EQ(fifth.GetAddress(), static_cast<I64>(head.GetValueU64() + 5 * 16));
    // Element 0 of a pointer is written with an arrow, not as "e_head[0].value".
    EXPECT_EQ(S(head.GetChild(0).GetChildByName(QStringLiteral("value")).GetExpression()), "e_head->value");

    // A copy's children belong to the copy.
    CSymbol copy;
    copy = nodes;
    // Parent links must be set anew on copying, or the copy's children would lead back into the
    // original symbol.
    EXPECT_EQ(copy.GetChild(1, false).GetParent(), &copy);
    EXPECT_EQ(nodes.GetChild(1, false).GetParent(), &nodes);
}

TEST_P(SymbolElf, MemberLimitCutsChildrenNotSize)
{
    I32 *limit = SysVars[PREF_MAX_SYMBOL_MEMBERS].Value;
    ASSERT_NE(limit, nullptr);
    // The limit is a global setting, so it is put back right after the symbol is built and before
    // any check. The child count is already fixed by then.
    const I32 saved = *limit;
    *limit = 4;
    const CSymbol array = Global("e_array");
    *limit = saved;
    EXPECT_EQ(array.ChildCount, 4);
    EXPECT_EQ(array.GetSize(), 24u);
}

TEST_P(SymbolElf, NullPointerTargetAndToolTip)
{
    CSymbol nodes = Global("e_nodes");
    CSymbol &next = nodes.GetChild(1).GetChildByName(QStringLiteral("next"));
    ASSERT_EQ(next.ReadValue(-1, 4, EXPR_DATA_SNAPSHOT()), SYM_READ_OK);
    EXPECT_TRUE(next.IsNullPointer());
    // A null pointer still offers a child, but one with no readable location.
    CSymbol &target = next.GetChild(0);
    EXPECT_EQ(S(target.GetLocationText(false)), "<null>");
    EXPECT_EQ(target.ReadValue(-1, 4, EXPR_DATA_SNAPSHOT()), SYM_READ_BAD_LOCATION);

    QToolTipRows rows;
    // The hook writes into a local variable through a reference, so it has to be removed before
    // this test returns.
    SetExprToolTipHook([&rows](const QString &, const QToolTipRows &r) { rows = r; });
    CSymbol d = Global("e_double");
    ASSERT_EQ(d.ReadValue(-1, 8, EXPR_DATA_SNAPSHOT()), SYM_READ_OK);
    EXPECT_EQ(S(d.GetTooltipText(false)), "e_double");
    SetExprToolTipHook(nullptr);
    QStringList labels;
    for (const auto &row : rows)
        labels << row.first;
    EXPECT_EQ(S(labels.join(QLatin1Char(','))), "Dec,Loc,Size,Type");
    EXPECT_EQ(S(rows.first().second), "-2.25");
}

// GoogleTest appends the returned name to each test's name, so these names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Archs, SymbolElf, ::testing::ValuesIn(ExprTestArchs()),
                         [](const auto &info) { return info.param.toStdString(); });

} // namespace
