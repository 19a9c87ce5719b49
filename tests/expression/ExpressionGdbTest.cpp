// The evaluator's values checked against what gdb prints for the same
// expressions on the same program file's static data.
#include "ExprTestImage.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace {

// Plain C expressions whose value both evaluate the same way. (Division by
// zero and shifts of 32-bit operands past 31 differ on purpose and are tested
// elsewhere.)
const char *const kExpressions[] = {
    "e_int", "e_uint", "e_schar", "e_uchar", "e_char", "e_short", "e_ushort", "e_llong", "e_ullong", "e_bool",
    "e_color", "e_zero_bss", "e_array[0]", "e_array[5]", "e_matrix[0][3]", "e_matrix[2][1]", "e_points[1].x",
    "e_points[2].y", "e_flags.low", "e_flags.mid", "e_flags.high", "e_flags.sign", "e_word.word",
    "e_word.bytes[0]", "e_word.bytes[3]", "e_head->value", "e_head->next->value", "e_head->next->where.y",
    "e_nodes[1].color", "e_nodes[0].next->where.x", "*e_ptr", "e_ptr[-1]", "e_ptr[3]", "*(e_ptr+2)", "e_pptr->y",
    "(e_pptr+1)->x", "e_pptr[1].y", "(e_head+1)->value", "*e_str", "e_str[4]", "e_text[1]", "&e_int", "&e_nodes[1]",
    "e_ptr+1", "e_pptr+1", "e_head+1", "e_array+3", "e_ptr-1", "sizeof(e_nodes)", "sizeof(e_points[0])",
    "sizeof e_matrix", "e_int+1", "e_int-e_short", "e_int*3", "e_int/7", "e_int%7", "-e_int", "~e_uchar",
    "!e_int", "e_uint>>4", "e_uint&0xFF", "e_uchar|0x100", "e_uchar^0x0F", "e_uchar<<3", "e_int<0", "e_int>=e_short",
    "e_array[1]==20", "e_array[1]!=20", "e_int&&e_zero_bss", "e_int||e_zero_bss", "((point_t*)e_pptr)->y",
    "*(int*)&e_word", "e_int+e_ushort*2",
};
// Bit fields after other members, in arrays and through pointers; as operands
// they count with the value the window shows.
const char *const kBitFieldExpressions[] = {
    "e_sprite.shape", "e_sprite.visible", "e_sprite.layer", "e_sprite.dirty", "e_sprite.tilt", "e_sprite.id",
    "e_sprites[0].layer", "e_sprites[0].tilt", "e_sprites[1].tilt", "e_sprites[2].dirty", "e_sprites[2].id",
    "e_sprite_ptr->visible", "e_sprite_ptr->tilt", "(e_sprite_ptr+1)->layer", "e_sprite_ptr[-1].dirty",
    "e_sprite.dirty+e_sprite.layer", "e_sprite.visible==1", "e_sprite.tilt<0", "e_sprite.tilt*2", "-e_sprite.layer",
    "~e_sprite.layer", "!e_sprite.visible", "e_sprite.layer<<2", "e_sprite.dirty&3", "e_sprites[1].tilt>>1",
    "e_sprite.layer|e_sprite.visible", "e_flags.sign+1", "e_flags.high-e_flags.low", "e_wide.tag", "e_wide.low40",
    "e_wide.high24", "e_wide.low40>>8", "e_wide.low40+1", "e_wide.high24&0xFFFF",
};
// Pointer arithmetic on the results of address-of and casts, and the
// distance of two pointers to one type in elements.
const char *const kPointerExpressions[] = {
    "&e_nodes[0]+1", "(&e_nodes[0]+1)->value", "((struct node*)e_head)+1", "((node_t*)e_head)+1",
    "(((node_t*)e_head)+1)->value", "&e_sprites[0]+2", "(&e_sprites[0]+2)->layer", "&e_rows[1]+2", "&e_points[0]+2",
    "((point_t*)e_pptr)+1", "&e_sprites[2]-1", "&e_rows[3]-&e_rows[0]", "&e_rows[0]-&e_rows[3]",
    "e_ptr-&e_array[0]", "&e_nodes[1]-e_head", "e_sprite_ptr-e_sprites", "e_sprites-e_sprite_ptr", "(e_ptr+3)-e_ptr",
    "(e_pptr+1)-e_pptr",
};
// Bitwise operators and shifts on 64-bit operands keep all 64 bits.
const char *const k64BitExpressions[] = {
    "e_mask64", "e_neg64", "e_mask64>>4", "e_mask64&0xFF00000000", "e_mask64|1", "e_mask64^e_ullong",
    "e_ullong<<4", "e_ullong>>40", "e_neg64>>8", "e_neg64&0xFFFFFFFFF", "(e_mask64>>40)<<16",
    "(e_mask64&0xF0000000)|1", "e_mask64>>63", "e_neg64>>63", "e_ullong<<32", "0x100000000|1", "~e_mask64",
    "e_mask64&e_uint", "e_neg64|e_int", "e_llong>>4", "e_llong^e_llong",
};
// Results in C's types: int and unsigned int operands (and narrower ones,
// promoted to int) compute in 32 bits and wrap there, a 64-bit operand makes
// 64 bits, unsigned operands divide as unsigned; numbers take the type C
// gives them as written. Compared by value and by size.
const char *const kCTypedExpressions[] = {
    "e_uint*2", "e_uint+0x30000000", "e_uint-e_int", "-e_uint", "~e_uint", "e_uint|1", "e_uint^0xF0F0F0F0",
    "e_uint<<4", "e_uint/3", "e_uint%1000", "e_int*0x100000", "e_ushort*e_ushort", "e_uchar-300", "e_short*e_short",
    "-e_uchar", "~e_uchar", "e_uchar+e_bool", "2147483647+1", "0xFFFFFFFF+1", "4294967295+1", "0x7FFFFFFF*2",
    "e_mask64/3", "e_mask64%1000", "e_neg64/3", "e_ullong+e_int", "e_llong*e_uint", "e_uint+e_llong",
    "e_int<e_short", "!e_int", "e_flags.high*0x1000000", "e_sprite.tilt*e_sprite.layer",
};

// Integer suffixes and casts to types without declarators: a suffix picks the
// literal's type ("u" unsigned, "ll" 64 bits, "l" nothing: long is int's
// width), a cast cuts the value to its type's width and extends it by the
// type's sign, or truncates a floating value; the result then computes in
// that type. A cast binds as a prefix operator: after members and subscripts.
// Compared by value and by size (a number alone too).
const char *const kLiteralAndCastExpressions[] = {
    "10u", "0xFFFFFFFF", "4294967296", "10u-11", "10UL-11", "10lu*e_int", "-1u", "-1ul>>4", "4294967295u+1", "4294967295u+1ull", "2147483647L+1",
    "2147483647U+1", "0x10ull<<40", "1LL<<40", "1ll*0x7FFFFFFF*4", "0x7FFFFFFFll+1", "0xFFFFFFFFLL+1",
    "(unsigned char)300", "(short)-1", "(unsigned short)-1", "(signed char)200", "(char)0xA5", "(char)65+1",
    "(unsigned int)-1", "(unsigned)-1", "(long long)e_uint*16", "(long long)e_int<<32", "(unsigned long long)e_int",
    "(long long)-1", "(unsigned long)e_int", "(uint32_t)e_int", "(int32_t)e_uint", "(uint8_t)e_int",
    "(int16_t)e_ushort", "(uint64_t)e_int", "(int)e_double", "(unsigned char)e_double", "(long long)e_float",
    "(int)(char)300", "(short)(e_int*1000)", "(unsigned char)e_int+1", "(unsigned char)(e_uint>>8)",
    "(int)e_ptr-(int)e_array", "(char*)e_str+1", "*(char*)&e_int", "*(unsigned char*)&e_int", "(color_t)2",
    "(_Bool)e_int", "(int)e_color*2", "(unsigned char)e_array[2]", "(char)e_head->value", "(short)e_points[2].y*2",
    "(unsigned short)-e_points[2].y",
    // A number alone has its C type's size, not that of the 64 bits the evaluator keeps it in.
    "10u", "10", "10UL", "10l", "0xFFFFFFFF", "0x80000000", "2147483648", "4294967296", "0x10ull", "1LL", "-1",
    "-2147483648",
};

const char *const kFloatExpressions[] = {"e_float",         "e_double",          "e_double*2", "e_float+e_double",
                                         "-e_double",       "(float)e_double/3", "(double)e_int/7",
                                         "(float)e_uint",   "(double)e_llong",   "(double)10u/4"};

// The result as gdb's (long long) cast sees it; a bit field by the value
// operators take.
I64 AsLongLong(const CSymbol &r)
{
    bool ok = true;
    if (r.IsPointer() || r.IsArray())
        return static_cast<I64>(r.GetValueU64(&ok));
    return r.GetValueInt(&ok);
}

// Each build of the sample (GCC and Clang, DWARF 5 and 4) for each
// architecture, once through the bare file's answers and once through the
// program database's symbol queries.
class ExprGdb : public ::testing::TestWithParam<std::tuple<ExprTestBuild, QString, bool>> {};

TEST_P(ExprGdb, ValuesMatchGdb)
{
    if (QString(QStringLiteral(TAVIX_GDB)).isEmpty() || !QFile::exists(QStringLiteral(TAVIX_GDB)))
        TAVIX_SKIP_MISSING() << "gdb-multiarch is not installed: the comparison with gdb is skipped";
    const ExprTestBuild &build = std::get<0>(GetParam());
    CExprTestProgram program(std::get<1>(GetParam()), std::get<2>(GetParam()), build.sample, build.opt);
    if (!program.IsOpen())
        TAVIX_SKIP_MISSING() << "sample program not built: " << qPrintable(program.Path);

    std::vector<const char *> integers(std::begin(kExpressions), std::end(kExpressions));
    integers.insert(integers.end(), std::begin(kBitFieldExpressions), std::end(kBitFieldExpressions));
    integers.insert(integers.end(), std::begin(kPointerExpressions), std::end(kPointerExpressions));
    integers.insert(integers.end(), std::begin(k64BitExpressions), std::end(k64BitExpressions));
    integers.insert(integers.end(), std::begin(kCTypedExpressions), std::end(kCTypedExpressions));
    integers.insert(integers.end(), std::begin(kLiteralAndCastExpressions), std::end(kLiteralAndCastExpressions));
    std::vector<const char *> sized(std::begin(kCTypedExpressions), std::end(kCTypedExpressions));
    sized.insert(sized.end(), std::begin(kLiteralAndCastExpressions), std::end(kLiteralAndCastExpressions));
    QStringList commands;
    for (const char *x : integers)
        commands << QStringLiteral("print/d (long long)(%1)").arg(QLatin1String(x));
    for (const char *x : kFloatExpressions)
        commands << QStringLiteral("print (double)(%1)").arg(QLatin1String(x));
    for (const char *x : sized)
        commands << QStringLiteral("print sizeof(%1)").arg(QLatin1String(x));
    QString failure;
    const QStringList gdb = RunGdb(program.Path, commands, &failure);
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);

    int i = 0;
    for (const char *x : integers) {
        CExpression e(QString::fromLatin1(x));
        EXPECT_GT(e.Evaluate(), 0) << x << ": " << qPrintable(e.GetErrorText());
        EXPECT_EQ(QString::number(AsLongLong(e.GetResult())), gdb.at(i)) << x;
        ++i;
    }
    for (const char *x : kFloatExpressions) {
        CExpression e(QString::fromLatin1(x));
        EXPECT_GT(e.Evaluate(), 0) << x << ": " << qPrintable(e.GetErrorText());
        bool ok = false;
        const double ours = e.GetResult().GetValueDouble(&ok);
        EXPECT_TRUE(ok) << x;
        EXPECT_DOUBLE_EQ(ours, gdb.at(i).toDouble()) << x;
        ++i;
    }
    for (const char *x : sized) {
        CExpression e(QStringLiteral("sizeof(%1)").arg(QLatin1String(x)));
        EXPECT_GT(e.Evaluate(), 0) << x << ": " << qPrintable(e.GetErrorText());
        EXPECT_EQ(QString::number(e.GetResult().GetValueInt()), gdb.at(i)) << "sizeof(" << x << ")";
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, ExprGdb,
                         ::testing::Combine(::testing::ValuesIn(ExprTestBuilds()),
                                            ::testing::ValuesIn(ExprTestArchs()), ::testing::Bool()),
                         [](const auto &info) {
                             const ExprTestBuild &b = std::get<0>(info.param);
                             return b.sample.toStdString() + "_" + std::get<1>(info.param).toStdString() + "_" +
                                    b.opt.toStdString() + (std::get<2>(info.param) ? "_database" : "_file");
                         });

} // namespace
