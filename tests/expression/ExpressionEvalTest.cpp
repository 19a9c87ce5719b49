// Expressions over the sample program's static data: values and texts in each
// display format, memory operators, error codes and texts, missing values.
#include "ExprTestImage.h"

#include "foundation/Format.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

namespace {

QString Clean(QString s)
{
    return s.remove(Util::DIGIT_SEPARATOR);
}

class ExprEval : public ::testing::TestWithParam<QString>
{
protected:
    void SetUp() override
    {
        program = std::make_unique<CExprTestProgram>(GetParam());
        if (!program->IsOpen())
            TAVIX_SKIP_MISSING() << "sample program not built: " << qPrintable(program->Path);
    }
    // The value of an expression that must evaluate, as an unsigned number.
    U64 Value(const char *text)
    {
        CExpression e(QString::fromLatin1(text));
        EXPECT_GT(e.Evaluate(), 0) << text << ": " << qPrintable(e.GetErrorText());
        bool ok = true;   // an array's address leaves the flag alone
        const U64 v = e.GetResult().GetValueU64(&ok);
        EXPECT_TRUE(ok) << text << " " << qPrintable(e.GetErrorText());
        return v;
    }
    std::unique_ptr<CExprTestProgram> program;
};

struct ValueCase {
    const char *expr;
    int rc;            // value bytes
    const char *dec;   // DISPLAY_FORMAT_DEC
    const char *hex;   // DISPLAY_FORMAT_HEX
    const char *chr;   // DISPLAY_FORMAT_CHAR
    const char *name;  // the result's expression text
};

const ValueCase kValues[] = {
    // Variables of each base type.
    {"e_int", 4, "-1234", "0xFFFFFB2E", "'.'", "e_int"},
    {"e_uint", 4, "3735928559", "0xDEADBEEF", "'\\357'", "e_uint"},
    {"e_schar", 1, "-56", "0xC8", "'\\310'", "e_schar"},
    {"e_uchar", 1, "200", "0xC8", "'\\310'", "e_uchar"},
    {"e_char", 1, "65", "0x41", "'A'", "e_char"},
    {"e_short", 2, "-300", "0xFED4", "'\\324'", "e_short"},
    {"e_ushort", 2, "60000", "0xEA60", "'`'", "e_ushort"},
    {"e_llong", 8, "-5000000000", "0xFFFFFFFED5FA0E00", "'\\000'", "e_llong"},
    {"e_ullong", 8, "1311768467463790320", "0x123456789ABCDEF0", "'\\360'", "e_ullong"},
    {"e_float", 4, "1.5", "1.5", "1.5", "e_float"},
    {"e_double", 8, "-2.25", "-2.25", "-2.25", "e_double"},
    {"e_bool", 1, "1", "1", "1", "e_bool"},
    {"e_zero_bss", 4, "0", "0x0", "'\\000'", "e_zero_bss"},
    // Enumerations show the enumerator's name.
    {"e_color", -99, "COLOR_BLUE (40)", "COLOR_BLUE (0x28)", "COLOR_BLUE ('(')", "e_color"},
    {"e_head->color", -99, "COLOR_GREEN (2)", "COLOR_GREEN (0x2)", "COLOR_GREEN ('\\002')", "e_head->color"},
    // Members, elements, bit fields, unions.
    {"e_array[3]", 4, "40", "0x28", "'('", "e_array[3]"},
    {"e_matrix[1][2]", 2, "12", "0xC", "'\\f'", "e_matrix[1][2]"},
    {"e_points[2].y", 2, "-6", "0xFFFA", "'\\372'", "e_points[2].y"},
    {"e_flags.low", 4, "10", "0xA", "'\\n'", "e_flags.low"},
    {"e_flags.mid", 4, "5", "0x5", "'\\005'", "e_flags.mid"},
    {"e_flags.high", 4, "195", "0xC3", "'\\303'", "e_flags.high"},
    {"e_flags.sign", 4, "-2", "0xFFFFFFFE", "'\\376'", "e_flags.sign"},
    {"e_word.bytes[1]", 1, "51", "0x33", "'3'", "e_word.bytes[1]"},
    // Bit fields after an enum member show their own bits, a signed one its sign.
    {"e_sprite.visible", 1, "1", "0x1", "'\\001'", "e_sprite.visible"},
    {"e_sprite.layer", 1, "15", "0xF", "'\\017'", "e_sprite.layer"},
    {"e_sprite.dirty", 1, "7", "0x7", "'\\a'", "e_sprite.dirty"},
    {"e_sprite.tilt", 1, "-9", "0xF7", "'\\367'", "e_sprite.tilt"},
    {"e_sprites[1].tilt", 1, "-16", "0xF0", "'\\360'", "e_sprites[1].tilt"},
    // Pointers: dereference, members through pointers, subscripts.
    {"*e_ptr", 4, "30", "0x1E", "'\\036'", "e_ptr[0]"},
    {"e_ptr[1]", 4, "40", "0x28", "'('", "e_ptr[1]"},
    {"*(e_ptr+1)", 4, "40", "0x28", "'('", "(e_ptr+1)[0]"},
    {"e_head->next->value", 4, "70", "0x46", "'F'", "e_head->next->value"},
    {"e_head->where.x", 2, "8", "0x8", "'\\b'", "e_head->where.x"},
    {"(e_pptr+1)->y", 2, "-6", "0xFFFA", "'\\372'", "(e_pptr+1)->y"},
    {"((point_t*)e_pptr)->x", 2, "3", "0x3", "'\\003'", "@[0]->x"},
    {"*e_str", 1, "104", "0x68", "'h'", "e_str[0]"},
    {"e_str[1]", 1, "101", "0x65", "'e'", "e_str[1]"},
    {"*&e_int", 4, "-1234", "0xFFFFFB2E", "'.'", ""},
    // Computed values have C's type: int and unsigned int operands give 32-bit results.
    {"sizeof(e_nodes)", 4, "32", "0x20", "' '", "sizeof(e_nodes)"},
    {"sizeof e_int", 4, "4", "0x4", "'\\004'", "sizeof(e_int)"},
    {"e_int+1", 4, "-1233", "0xFFFFFB2F", "'/'", "e_int+1"},
    {"e_int*2", 4, "-2468", "0xFFFFF65C", "'\\\\'", "e_int*2"},
    {"-e_int", 4, "1234", "0x4D2", "'\\322'", "'e_int"},
    {"e_uint>>4", 4, "233495534", "0xDEADBEE", "'\\356'", "e_uint>>4"},
    // An unsigned int stays unsigned: no sign from bit 31.
    {"e_uint|1", 4, "3735928559", "0xDEADBEEF", "'\\357'", "e_uint|1"},
    {"e_uint&0xFF", 4, "239", "0xEF", "'\\357'", "e_uint&0xFF"},
    {"e_int<0", 4, "1", "0x1", "'\\001'", "e_int<0"},
    {"e_array[1]==20", 4, "1", "0x1", "'\\001'", "e_array[1]==20"},
    {"7/0", 4, "0", "0x0", "'\\000'", "7/0"},
    {"-7%2", 4, "-1", "0xFFFFFFFF", "'\\377'", "'7%2"},
    // A 64-bit operand makes the result 64 bits.
    {"e_llong+1", 8, "-4999999999", "0xFFFFFFFED5FA0E01", "'\\001'", "e_llong+1"},
};

TEST_P(ExprEval, ValuesAndTextsInEachFormat)
{
    for (const ValueCase &c : kValues) {
        SCOPED_TRACE(c.expr);
        CExpression e(QString::fromUtf8(c.expr));
        const int rc = e.Evaluate();
        if (c.rc != -99) {   // enumerations are 1 or 4 bytes by target ABI
            EXPECT_EQ(rc, c.rc) << qPrintable(e.GetErrorText());
        } else {
            EXPECT_GT(rc, 0) << qPrintable(e.GetErrorText());
        }
        const CSymbol &r = e.GetResult();
        EXPECT_EQ(Clean(r.GetValueText(DISPLAY_FORMAT_DEC, false)), QString::fromUtf8(c.dec));
        EXPECT_EQ(r.GetValueText(DISPLAY_FORMAT_HEX, false), QString::fromUtf8(c.hex));
        EXPECT_EQ(r.GetValueText(DISPLAY_FORMAT_CHAR, false), QString::fromUtf8(c.chr));
        if (*c.name) {
            EXPECT_EQ(r.GetExpression(), QString::fromUtf8(c.name));
        }
        EXPECT_TRUE(e.GetErrorText().isEmpty());
    }
}

// One step of pointer arithmetic moves by the size of the pointed-to type,
// whatever that type is.
TEST_P(ExprEval, PointerArithmeticUsesTheElementSize)
{
    EXPECT_EQ(Value("e_ptr+1"), Value("&e_array[3]"));
    EXPECT_EQ(Value("e_pptr+1"), Value("&e_points[2]"));
    EXPECT_EQ(Value("e_head+1"), Value("&e_nodes[1]"));
    EXPECT_EQ(Value("e_array+2"), Value("&e_array[2]"));
    EXPECT_EQ(Value("e_ptr-1"), Value("&e_array[1]"));
    EXPECT_EQ(Value("e_pptr-1"), Value("&e_points[0]"));
    EXPECT_EQ(Value("(e_pptr+1)->x"), 0xFFFBu);   // -5 as a 16-bit value
}

// An element 4 GiB or more away lies outside the 32-bit address space: it has
// no location and no value, never the address of element 0 that the offset
// cut to 32 bits once gave.
TEST_P(ExprEval, ElementBeyondTheAddressSpaceHasNoValue)
{
    for (const char *text : {"e_pptr[0x40000000].x", "e_pptr[-0x40000000].y", "e_head[0x10000000].value"}) {
        SCOPED_TRACE(text);
        CExpression e(QString::fromLatin1(text));
        EXPECT_EQ(e.Evaluate(), 0) << qPrintable(e.GetErrorText());
        EXPECT_FALSE(e.GetResult().HasValue());
        EXPECT_EQ(e.GetResult().GetLocation().kind, SYM_LOC_NONE);
    }
    // Below 4 GiB the offset wraps as the target's own address arithmetic does.
    EXPECT_EQ(Value("&e_pptr[0x3FFFFFFF]"), (Value("e_pptr") + 0xFFFFFFFCu) & 0xFFFFFFFFu);
}

TEST_P(ExprEval, MemoryResultsKeepTheirHierarchy)
{
    CExpression address(QStringLiteral("&e_int"));
    ASSERT_EQ(address.Evaluate(), 4);
    CSymbol p = address.GetResult();
    EXPECT_EQ(p.GetExpression(), QStringLiteral("@e_int"));
    EXPECT_TRUE(p.GetTypeText().endsWith(QLatin1Char('*')));
    EXPECT_EQ(p.GetChild(0, false).GetExpression(), QStringLiteral("e_int"));

    // A cast of an integer builds a pointer whose only child lies at that address.
    CExpression cast(QStringLiteral("(int*)0x20000000"));
    ASSERT_EQ(cast.Evaluate(), 4);
    EXPECT_EQ(cast.GetResult().GetValueU64(), 0x20000000u);
    CSymbol result = cast.GetResult();
    CSymbol &target = result.GetChild(0);
    EXPECT_EQ(target.GetAddress(), 0x20000000);

    // A sub-array of a two-dimensional array: address, element count, type text.
    CExpression row(QStringLiteral("e_matrix[2]"));
    ASSERT_EQ(row.Evaluate(), 4);
    EXPECT_EQ(row.GetResult().GetAddress(), static_cast<I64>(Value("&e_matrix[2][0]")));
    EXPECT_EQ(row.GetResult().ArrayInfo.elemCount, 4);
    EXPECT_EQ(row.GetResult().GetSize(), 8u);
    EXPECT_EQ(CExpressionOperator::IndexDepth, 0);
}

struct ErrorCase {
    const char *expr;
    int rc;
    const char *error;
};

const ErrorCase kErrors[] = {
    {"*e_nodes[1].next", EXPR_EVAL_FAILED, "Error evaluating operator ` : left operand has invalid value 0x0 (0x0)"},
    {"e_nodes.x", EXPR_EVAL_FAILED, "Error evaluating operator . : left operand has invalid type \"struct node[2]\""},
    {"e_points[1].z", EXPR_EVAL_FAILED, "Error evaluating operator . : right operand has invalid value  "},
    {"1<<32", EXPR_EVAL_FAILED, "Error evaluating operator << : right operand has invalid value 32 (0x20)"},
    {"e_ullong<<64", EXPR_EVAL_FAILED, "Error evaluating operator << : right operand has invalid value 64 (0x40)"},
    {"7.5%2.5", EXPR_EVAL_FAILED, "Error evaluating operator % : right operand has invalid type \"double\""},
    // A cast to a structure, or of one to a number, has nothing to convert.
    {"(point_t)e_int", EXPR_EVAL_FAILED, "Error evaluating operator $ : left operand has invalid type \"point_t\""},
    {"(int)e_points[0]", EXPR_EVAL_FAILED,
     "Error evaluating operator $ : right operand has invalid type \"struct point_t\""},
    {"e_nosuch", EXPR_EVAL_UNKNOWN, ""},
    {"e_int++", EXPR_EVAL_UNKNOWN, "Error evaluating operator ++ : unknown error"},
    {"", EXPR_EVAL_SYNTAX, "syntax error"},
    {"a b", EXPR_EVAL_SYNTAX, "syntax error"},
    {"e_nodes[0]", EXPR_EVAL_BUFFER_SIZE, "invalid data buffer size"},
};

TEST_P(ExprEval, ErrorCodesAndTexts)
{
    for (const ErrorCase &c : kErrors) {
        SCOPED_TRACE(c.expr);
        CExpression e(QString::fromLatin1(c.expr));
        EXPECT_EQ(e.Evaluate(), c.rc);
        EXPECT_EQ(e.GetErrorText().toStdString(), std::string(c.error));
    }
}

// Text the language does not support is a syntax error naming the character,
// never a silently shortened expression.
TEST_P(ExprEval, UnsupportedTextIsASyntaxError)
{
    for (const char *text : {"e_int = 5", "e_int ? 1", "e_int\t> 5"}) {
        CExpression e(QString::fromLatin1(text));
        EXPECT_EQ(e.Evaluate(), EXPR_EVAL_SYNTAX) << text;
        EXPECT_FALSE(e.GetErrorText().isEmpty());
        EXPECT_FALSE(e.GetResult().HasValue());
    }
}

TEST_P(ExprEval, ReadRangesNameTheMemoryRead)
{
    const U32 addr = static_cast<U32>(Value("&e_int"));
    CExpression plain(QStringLiteral("e_int"));
    ASSERT_EQ(plain.Evaluate(), 4);
    EXPECT_EQ(plain.ReadRanges, QAddrRanges({CAddrRange(addr, 4)}));
    CExpression sum(QStringLiteral("e_int+1"));
    ASSERT_EQ(sum.Evaluate(), 4);
    EXPECT_EQ(sum.ReadRanges, QAddrRanges({CAddrRange(addr, 4)}));
}

// A value that cannot be read is an error and stays unavailable: never a 0.
TEST_P(ExprEval, MissingValueIsAnErrorNotZero)
{
    const U32 addr = static_cast<U32>(Value("&e_int"));
    CExprDataReader::Install(nullptr);   // no target
    CExpression e(QStringLiteral("e_int"));
    EXPECT_EQ(e.Evaluate(), EXPR_EVAL_READOUT);
    EXPECT_EQ(e.GetErrorText(), QStringLiteral("data readout error"));
    EXPECT_FALSE(e.GetResult().HasValue());
    EXPECT_TRUE(e.GetResult().GetValueText(DISPLAY_FORMAT_DEC, false).isEmpty());

    // A snapshot that covers the value supplies it, also without a target.
    // The second range's bytes follow the first range's two in the buffer.
    const U8 bytes[12] = {0xAA, 0xBB, 1, 2, 3, 4, 0x2A, 0, 0, 0, 5, 6};
    EXPR_DATA_SNAPSHOT snapshot;
    snapshot.Ranges = {CAddrRange(0x10, 2), CAddrRange(addr - 4, 8)};
    snapshot.Data = bytes;
    snapshot.ByteCount = 10;
    static_assert(sizeof(bytes) >= 10);
    CExpression covered(QStringLiteral("e_int"));
    covered.SetDataBlock(snapshot);
    EXPECT_EQ(covered.Evaluate(), 4);
    EXPECT_EQ(covered.GetResult().GetValueInt(), 42);

    // A snapshot that does not cover it reads nothing: an error again.
    snapshot.Ranges = {CAddrRange(addr + 0x100, 8)};
    snapshot.ByteCount = 8;
    CExpression outside(QStringLiteral("e_int"));
    outside.SetDataBlock(snapshot);
    EXPECT_EQ(outside.Evaluate(), EXPR_EVAL_READOUT);
    EXPECT_FALSE(outside.GetResult().HasValue());
    CExprDataReader::Install(&program->Reader);

    // Nor with a target: a snapshot's value never comes from live memory.
    CExpression live(QStringLiteral("e_int"));
    live.SetDataBlock(snapshot);
    EXPECT_EQ(live.Evaluate(), EXPR_EVAL_READOUT);
    EXPECT_FALSE(live.GetResult().HasValue());
    CExpression fresh(QStringLiteral("e_int"));
    EXPECT_EQ(fresh.Evaluate(), 4) << "without a snapshot the target answers";
}

TEST_P(ExprEval, CopiesAfterEvaluationShareTheTree)
{
    auto first = std::make_unique<CExpression>(QStringLiteral("e_array[4]"));
    CExpression before(*first);   // before the first evaluation: a tree of its own
    ASSERT_EQ(first->Evaluate(), 4);
    CExpression copy(*first);
    copy = copy;   // self-assignment keeps the tree
    EXPECT_EQ(copy.GetResult().GetValueInt(), 50);
    first.reset();
    EXPECT_EQ(copy.GetResult().GetValueInt(), 50);
    EXPECT_EQ(copy.Evaluate(), 4);
    EXPECT_FALSE(before.GetResult().IsNamed());
    EXPECT_EQ(before.Evaluate(), 4);
}

INSTANTIATE_TEST_SUITE_P(Archs, ExprEval, ::testing::ValuesIn(ExprTestArchs()),
                         [](const auto &info) { return info.param.toStdString(); });

} // namespace
