// Value texts as the data windows show them, checked against rules and against gdb's print of the
// same program file: plain char by its DWARF encoding, pointers with the symbol they point into,
// function pointers by name and not expanded, the text behind a pointer, floats, 64-bit comparisons.
#include "ExprTestImage.h"

#include "foundation/Format.h"
#include "tests/support/GdbValueText.h"
#include "tests/support/MissingTool.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

using TestSupport::GdbComparable;
using TestSupport::OursComparable;

// The format a data window shows a value in by default: pointers and arrays in hexadecimal.
int WindowFormat(const CSymbol &s)
{
    return s.IsPointer() || s.IsReference() || s.IsArray() ? DISPLAY_FORMAT_HEX : DISPLAY_FORMAT_DEC;
}

// The text behind a pointer read as the window reads it (32 bytes at its value).
void ReadPointerText(CSymbol &s, CElfImageReader &reader)
{
    bool ok = false;
    const U64 target = s.GetValueU64(&ok, true);
    if (!ok || target == 0 || !s.IsPointer() || !s.IsTextValueShown() || s.FuncPointer)
        return;
    QByteArray bytes;
    for (U32 i = 0; i < 32; ++i) {
        ELF_SYM_LOC loc {};
        loc.kind = SYM_LOC_MEM;
        loc.address = static_cast<U32>(target) + i;
        U8 b = 0;
        if (reader.ReadLoc(loc, 1, &b) != 0)
            break;
        bytes.append(static_cast<char>(b));
    }
    s.SetTextData(bytes);
}

// The expression's value text as a data window shows it once its reads are done.
QString Shown(const char *expr, CElfImageReader &reader)
{
    CExpression e(QString::fromLatin1(expr));
    if (e.Evaluate() <= 0)
        return QStringLiteral("error: ") + e.GetErrorText();
    CSymbol s = e.GetResult();
    ReadPointerText(s, reader);
    return s.GetValueText(WindowFormat(s), true);
}

class ValueText : public ::testing::TestWithParam<std::tuple<QString, QString>>
{
protected:
    void SetUp() override
    {
        program = std::make_unique<CExprTestProgram>(std::get<0>(GetParam()), true, QStringLiteral("values"),
                                                     std::get<1>(GetParam()));
        if (!program->IsOpen())
            TAVIX_SKIP_MISSING() << "sample program not built: " << qPrintable(program->Path);
    }
    std::unique_ptr<CExprTestProgram> program;
};

// Values of a small firmware's globals and comparisons of them, as gdb prints them: plain char
// with its DWARF encoding (unsigned on both cores), bytes above 127, pointers with the object
// or function they point into, text behind pointers and an empty string, floats with the digits
// that read back, 64-bit counters past 2^53 and comparisons in C's types; characters.
const char *const kGdbTexts[] = {
    "g_mark", "g_raw[0]", "g_raw[3]", "g_level", "g_trim", "g_item.level", "g_handler", "g_commands[1].run",
    "g_commands[2].run", "g_cursor", "&g_buf[2]", "&g_buf[7]", "*g_cursor", "g_word", "g_tag", "g_empty",
    "g_commands[0].name", "g_temperature", "g_gain", "g_ratio", "g_span", "g_ticks", "g_ticks_seen", "g_uptime",
    "g_drift", "g_ticks==g_ticks_seen", "g_ticks!=g_ticks_seen", "g_ticks>g_ticks_seen", "g_ticks_seen<g_ticks",
    "g_uptime>1", "g_uptime>=g_ticks", "g_drift<0", "g_drift<g_ticks", "g_trim<g_level", "g_mark>127",
    "g_raw[2]==0x80", "9007199254740993==9007199254740992", "9007199254740993>9007199254740992",
    "0x8000000000000000>1", "0xFFFFFFFFFFFFFFFF>0", "-1<g_sink", "g_sink>-1", "-1<1", "g_drift<g_level",
    "g_temperature>27",
    "g_ratio==0.1",
    // Characters as gdb writes them: C escapes by letter, other control codes, DEL and bytes
    // above 127 in octal, a quote and a backslash escaped.
    "g_raw[1]", "g_raw[2]", "(char)0", "(char)7", "(char)9", "(char)27", "(char)39", "(char)92", "(char)34",
    "(unsigned char)300", "(signed char)0xA5", "(char)(g_mark+1)", "*g_word", "g_line[7]",
};

TEST_P(ValueText, ShownAsGdbPrintsThem)
{
    if (QString(QStringLiteral(TAVIX_GDB)).isEmpty() || !QFile::exists(QStringLiteral(TAVIX_GDB)))
        TAVIX_SKIP_MISSING() << "gdb-multiarch is not installed: the comparison with gdb is skipped";
    const std::vector<const char *> exprs(std::begin(kGdbTexts), std::end(kGdbTexts));
    QString failure;
    QStringList commands;
    for (const char *x : exprs)
        commands << QStringLiteral("print %1").arg(QLatin1String(x));
    const QStringList gdb = RunGdb(program->Path, commands, &failure);
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    for (size_t i = 0; i < exprs.size(); ++i) {
        const QString ours = Shown(exprs[i], program->Reader);
        EXPECT_EQ(OursComparable(ours), GdbComparable(gdb.at(int(i))))
            << exprs[i] << ": ours " << qPrintable(ours) << ", gdb " << qPrintable(gdb.at(int(i)));
    }
}

// A function pointer names its function and has nothing below it to expand (read as data it
// would give instruction words); pointers to data keep their one child.
TEST_P(ValueText, FunctionPointersAreNotExpanded)
{
    const struct {
        const char *expr;
        bool expands;
    } cases[] = {
        {"g_handler", false}, {"g_commands[0].run", false}, {"g_cursor", true},
        {"g_word", true},     {"g_commands[0].name", true}, {"g_tag", true},
    };
    for (const auto &c : cases) {
        CExpression e(QString::fromLatin1(c.expr));
        ASSERT_GT(e.Evaluate(), 0) << c.expr << ": " << qPrintable(e.GetErrorText());
        EXPECT_EQ(c.expands, e.GetResult().HasChildren()) << c.expr;
        EXPECT_EQ(!c.expands, e.GetResult().FuncPointer) << c.expr;
    }
}

// The text behind a pointer: none until it is read (never the pointer's own low byte as a
// character, nor a placeholder), "" for an empty string, and gone again when the pointer moves.
TEST_P(ValueText, TextBehindAPointerShowsOnceRead)
{
    CExpression e(QStringLiteral("g_word"));
    ASSERT_GT(e.Evaluate(), 0) << qPrintable(e.GetErrorText());
    CSymbol s = e.GetResult();
    bool ok = false;
    const U64 v = s.GetValueU64(&ok);
    ASSERT_TRUE(ok);
    const QString number = s.GetValueText(DISPLAY_FORMAT_HEX, false);
    const QString bare = number + QStringLiteral(" <g_line>");
    const struct {
        const char *name;
        QByteArray read;   // text bytes read; null: none read yet
        const char *shown; // after the number and the symbol
    } cases[] = {
        {"not read yet", QByteArray(), ""},
        {"empty string", QByteArray("\0\0\0\0", 4), " \"\""},
        {"a word", QByteArray("run\0tus", 7), " \"run\""},
        {"no end within the read", QByteArray("abcd"), " \"abcd...\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CSymbol t = s;
        if (!c.read.isNull())
            t.SetTextData(c.read);
        EXPECT_EQ(bare + QLatin1String(c.shown), t.GetValueText(DISPLAY_FORMAT_HEX, true));
        EXPECT_EQ(c.read.isNull() ? QString() : QString(QLatin1String(c.shown)).trimmed(),
                  c.read.isNull() ? QString() : t.GetValueText(DISPLAY_FORMAT_CHAR, true));
    }
    // The pointer moves: the text read for the old value is no longer shown.
    CSymbol moved = s;
    moved.SetTextData(QByteArray("run\0", 4));
    const U32 next = U32(v) + 1;
    moved.SetValueData(QByteArray(reinterpret_cast<const char *>(&next), 4));
    EXPECT_EQ(moved.GetValueText(DISPLAY_FORMAT_HEX, true), moved.GetValueText(DISPLAY_FORMAT_HEX, false) +
                                                                 QStringLiteral(" <g_line+1>"));
}

INSTANTIATE_TEST_SUITE_P(Builds, ValueText,
                         ::testing::Combine(::testing::Values(QStringLiteral("cortexm"), QStringLiteral("rv32")),
                                            ::testing::Values(QStringLiteral("O0"), QStringLiteral("O2"))),
                         [](const auto &info) {
                             return std::get<0>(info.param).toStdString() + "_" + std::get<1>(info.param).toStdString();
                         });

} // namespace
