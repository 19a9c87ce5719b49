// The evaluator's values checked against what gdb prints for the same
// expressions on the same program file's static data.
#include "ExprTestImage.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>

namespace {

// Plain C expressions whose value both evaluate the same way. (Division by
// zero, shifts past 31 and bitwise results wider than 32 bits differ on
// purpose and are tested elsewhere.)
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
const char *const kFloatExpressions[] = {"e_float", "e_double", "e_double*2", "e_float+e_double", "-e_double"};

// Runs gdb once over all expressions; the printed values in order, or a
// message when gdb could not give them all.
QStringList RunGdb(const QString &elf, const QStringList &commands, QString *failure)
{
    QStringList args = {QStringLiteral("-batch"), QStringLiteral("-nx")};
    for (const QString &c : commands)
        args << QStringLiteral("-ex") << c;
    args << elf;
    QProcess gdb;
    gdb.start(QStringLiteral(TAVIX_GDB), args);
    if (!gdb.waitForFinished(60000)) {
        *failure = QStringLiteral("gdb did not finish");
        return {};
    }
    QStringList values;
    static const QRegularExpression line(QStringLiteral("^\\$(\\d+) = (.*)$"));
    const QStringList lines = QString::fromUtf8(gdb.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &l : lines) {
        const auto m = line.match(l.trimmed());
        if (m.hasMatch())
            values << m.captured(2);
    }
    if (values.size() != commands.size())
        *failure = QStringLiteral("gdb printed %1 of %2 values: %3")
                       .arg(values.size())
                       .arg(commands.size())
                       .arg(QString::fromUtf8(gdb.readAllStandardError()));
    return values;
}

// The result as gdb's (long long) cast sees it.
I64 AsLongLong(const CSymbol &r)
{
    bool ok = true;
    if (r.BitWidth != 0) {
        U64 v = r.GetValueU64(&ok, true);
        if (r.Signed && (v >> (r.BitWidth - 1)) & 1)
            v |= ~((U64(1) << r.BitWidth) - 1);
        return static_cast<I64>(v);
    }
    if (r.IsPointer() || r.IsArray())
        return static_cast<I64>(r.GetValueU64(&ok));
    return r.GetValueInt(&ok);
}

// Each sample once through the bare file's answers and once through the
// program database's symbol queries.
class ExprGdb : public ::testing::TestWithParam<std::tuple<QString, bool>> {};

TEST_P(ExprGdb, ValuesMatchGdb)
{
    if (QString(QStringLiteral(TAVIX_GDB)).isEmpty() || !QFile::exists(QStringLiteral(TAVIX_GDB)))
        TAVIX_SKIP_MISSING() << "gdb-multiarch is not installed: the comparison with gdb is skipped";
    CExprTestProgram program(std::get<0>(GetParam()), std::get<1>(GetParam()));
    if (!program.IsOpen())
        TAVIX_SKIP_MISSING() << "sample program not built: " << qPrintable(program.Path);

    QStringList commands;
    for (const char *x : kExpressions)
        commands << QStringLiteral("print/d (long long)(%1)").arg(QLatin1String(x));
    for (const char *x : kFloatExpressions)
        commands << QStringLiteral("print (double)(%1)").arg(QLatin1String(x));
    QString failure;
    const QStringList gdb = RunGdb(program.Path, commands, &failure);
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);

    int i = 0;
    for (const char *x : kExpressions) {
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
}

INSTANTIATE_TEST_SUITE_P(Archs, ExprGdb, ::testing::Combine(::testing::ValuesIn(ExprTestArchs()), ::testing::Bool()),
                         [](const auto &info) {
                             return std::get<0>(info.param).toStdString() +
                                    (std::get<1>(info.param) ? "_database" : "_file");
                         });

} // namespace
