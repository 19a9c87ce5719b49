// The disassembly CSV export: RFC 4180 fields, and every line of every function against objdump, nm and addr2line.
#include "DisassemblyTestUtil.h"

#include "ui/code/DisassemblyCsv.h"
#include "ui/code/DisassemblyExportDialog.h"

#include "debuginfo/ElfApi.h"
#include "foundation/FileHelpers.h"
#include "foundation/SrcLoc.h"
#include "tests/debuginfo/ElfApiTestUtil.h"
#include "tests/platform/coreplugins/SyntaxNormalizer.h"
#include "tests/support/WindowTestHost.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// One record of an RFC 4180 text; quotes doubled inside quoted fields.
QStringList ParseCsvLine(const QString &line)
{
    // Walks the line once with a single state, inside or outside quotes. The text a,"b,""c"""
    // gives two fields, a and b,"c": the comma inside the quotes is kept as text and each doubled
    // quote becomes one.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // This test must come before the closing-quote test, or the first half of a doubled
            // quote would end the field. The extra increment skips the second half.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so it is added here. An empty line therefore gives one
    // empty field, and "a," gives two.
    fields << field;
    return fields;
}

// Python's csv module reads the file with exactly 9 fields on every non-empty record.
QString PythonCsvCheck(const QString &path)
{
    QProcess p;
    // Python's reader returns an empty list for a blank line, so length 0 is accepted beside 9:
    // blank lines separate the functions in the export.
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QStringLiteral("import csv,sys\n"
                                                  "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                                                  "bad=[i for i,r in enumerate(rows) if len(r) not in (0,9)]\n"
                                                  "print(len(rows), bad[:5])\n"
                                                  "sys.exit(1 if bad else 0)\n"),
             path});
    // Also false when python3 could not be started, so a machine without it gets this same
    // message.
    if (!p.waitForFinished(60000))
        return QStringLiteral("python3 did not finish");
    // Empty means success; otherwise the script's output, with the row count and the first bad row
    // indices, becomes the text of the failed expectation.
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

TEST(DisassemblyCsv, FieldsAreQuotedAsRfc4180Wants)
{
    struct Case {
        const char *name;
        const char *text;
        bool force;
        const char *expected;
    } cases[] = {
        {"plain field stays bare", "ldr", false, "ldr"},
        {"operands are always quoted", "r3, [sp, #4]", true, "\"r3, [sp, #4]\""},
        {"a comma in a label is quoted", "foo<int, char>", false, "\"foo<int, char>\""},
        {"quotes inside are doubled", "printf(\"a, b\");", true, "\"printf(\"\"a, b\"\");\""},
        {"a quote alone forces quoting", "say \"x", false, "\"say \"\"x\""},
        {"empty forced field", "", true, "\"\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString quoted = DisassemblyCsv::QuoteField(QString::fromLatin1(c.text), c.force);
        EXPECT_EQ(QString::fromLatin1(c.expected), quoted);
        // Checks the parser as well as the quoting, since the export tests below read their rows
        // through ParseCsvLine.
        EXPECT_EQ(QStringList{QString::fromLatin1(c.text)}, ParseCsvLine(quoted)) << "reads back";
    }
}

// Adds a temporary folder and an export helper to the disassembly target. Each test gets a fresh
// folder, so an exported file cannot carry over from one test to the next.
class DisassemblyExport : public DisassemblyTarget {
protected:
    void SetUp() override
    {
        DisassemblyTarget::SetUp();
        // A fatal failure or a skip in the base SetUp returns only from that function, so it has
        // to be asked for here before going on.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(m_dir.isValid());
    }
    // Runs the dialog's export into out.csv and returns the file's lines, header first. The
    // dialog's own result goes to the out parameter, so a test can compare the count with the
    // file. The list is empty when the file cannot be opened.
    QStringList Export(CDisassemblyExportDialog &dialog, I64 *lines)
    {
        dialog.editBoxFile->setText(m_dir.filePath(QStringLiteral("out.csv")));
        *lines = dialog.Export();
        QFile f(dialog.editBoxFile->text());
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QStringList all = QTextStream(&f).readAll().split(QLatin1Char('\n'));
        // The newline that ends the file leaves one empty string after the split. Only that one is
        // removed, as the other empty lines mark the borders between functions.
        if (!all.isEmpty() && all.last().isEmpty())
            all.removeLast();
        return all;
    }
    QTemporaryDir m_dir;
};

// All program functions: per line the address, length and opcode of objdump,
// the labels of nm, the source lines addr2line names; the file reads as CSV.
TEST_P(DisassemblyExport, EveryFunctionAgreesWithTheReferenceTools)
{
    CDisassemblyExportDialog dialog;
    dialog.radioButtonAllFunctions->setChecked(true);
    I64 written = 0;
    const QStringList lines = Export(dialog, &written);
    ASSERT_GT(written, 50);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(QLatin1String(DisassemblyCsv::kHeader), lines.first());
    EXPECT_EQ(QString(), PythonCsvCheck(dialog.editBoxFile->text()));

    // Columns used below: 0 line number, 1 address in hex, 3 length, 5 mnemonic, 6 operands, 7
    // label, 8 source text.
    struct Row {
        U32 addr;
        QStringList f;
    };
    std::vector<Row> rows;
    int ranges = 1;
    // Starts after the header. A blank line opens the next block and adds no row, so the reported
    // count must equal the rows alone.
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) {
            ++ranges;
            continue;
        }
        const QStringList f = ParseCsvLine(lines[i]);
        ASSERT_EQ(9, f.size()) << lines[i].toStdString();
        bool ok = false;
        rows.push_back(Row{U32(f[1].toUInt(&ok, 16)), f});
        ASSERT_TRUE(ok);
        EXPECT_EQ(f[1], f[1].toUpper());
        EXPECT_EQ(5, f[0].size()) << "right-aligned in five characters";
    }
    EXPECT_EQ(I64(rows.size()), written);
    EXPECT_GT(ranges, 1) << "one block per function, empty lines between";

    std::vector<U32> addrs;
    for (const Row &r : rows)
        addrs.push_back(r.addr);
    const auto where = Addr2Line(SampleElfPath(GetParam()).toStdString(), addrs);
    std::string prevFile = "??";
    int prevLine = 0;
    const QStringList demo = [] {
        QFile f(TestSupport::DemoSourcePath());
        return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QTextStream(&f).readAll().split(QLatin1Char('\n'))
                                                              : QStringList();
    }();
    // Optimised code has several line-table rows at one address; addr2line
    // names the last, the program database the first. There the source text
    // must be one of the lines the line table gives the address.
    const bool optimised = QString::fromLatin1(GetParam().file).endsWith(QLatin1String("O2"));
    // A multimap, because one address can have several lines in the table of optimised code.
    std::multimap<U32, int> tableLines;
    for (const ReadelfLineRow &row : ReadelfLineRows(SampleElfPath(GetParam()).toStdString()))
        if (row.file == "demo.c" && row.line > 0)
            tableLines.emplace(row.addr, row.line);
    int sourceChecked = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.f.join(QLatin1Char(',')).toStdString());
        const auto unit = m_ref->units.find(r.addr);
        // Fatal, because the iterator is dereferenced right after it.
        ASSERT_NE(m_ref->units.end(), unit) << "an address objdump lists";
        EXPECT_EQ(QString::number(unit->second.length), r.f[3]);
        // Data units are compared by address and length only. For instructions, both sides pass
        // through the same normaliser, so differences in spelling between the two disassemblers do
        // not count.
        if (!unit->second.data) {
            EXPECT_EQ(NormalizeMnemonic(GetParam().arm, unit->second.mnemonic, unit->second.operands),
                      NormalizeMnemonic(GetParam().arm, r.f[5].toStdString(), r.f[6].toStdString()));
        }
        // Several symbols can share an address, so the label passes when it equals one of them.
        // Rows without a label are not checked here.
        if (!r.f[7].isEmpty()) {
            bool named = false;
            const auto [from, to] = m_ref->symbols.equal_range(r.addr);
            for (auto it = from; it != to; ++it)
                named = named || QString::fromStdString(it->second) == r.f[7];
            EXPECT_TRUE(named) << "nm names " << r.f[7].toStdString() << " here";
        }
        const Addr2LineAnswer &loc = where.at(r.addr);
        const bool changed = loc.file != prevFile || loc.line != prevLine;
        if (optimised) {
            if (!r.f[8].isEmpty()) {
                bool listed = false;
                const auto [from, to] = tableLines.equal_range(r.addr);
                for (auto it = from; it != to; ++it)
                    listed = listed || (it->second <= demo.size() && demo[it->second - 1].trimmed() == r.f[8]);
                // An address without table rows passes too, but it does not add to the count of
                // checked sources.
                EXPECT_TRUE(listed || from == to) << "a line the line table has here";
                sourceChecked += listed;
            }
        } else if (!changed) {
            // Source text is written only where the location changes: three instructions of one
            // line give the text once and then two empty fields.
            EXPECT_EQ(QString(), r.f[8]) << "the same line as the line before";
        } else if (loc.file == "demo.c" && loc.line > 0 && loc.line <= demo.size()) {
            EXPECT_EQ(demo[loc.line - 1].trimmed(), r.f[8]);
            ++sourceChecked;
        }
        // Updated for every row, including rows outside demo.c whose text is not compared, so the
        // next row is measured against its real predecessor.
        prevFile = loc.file;
        prevLine = loc.line;
    }
    // Keeps the test from passing with hardly any source text compared. The bar is lower for
    // optimised code.
    EXPECT_GT(sourceChecked, optimised ? 2 : 10);
    // Every block starts with the name of its function, as nm has it there.
    for (const Row &r : rows)
        if (r.f[0].trimmed() == QLatin1String("1")) {
            EXPECT_FALSE(r.f[7].isEmpty()) << std::hex << r.addr;
        }
}

TEST_P(DisassemblyExport, OneFunctionAndRangesWithTheirLimits)
{
    // One function by name: its lines only, numbered from 1.
    CDisassemblyExportDialog dialog;
    dialog.SelectFunction(QStringLiteral("main"));
    EXPECT_EQ(QStringLiteral("main"), dialog.comboBoxFunction->currentText());
    I64 written = 0;
    QStringList lines = Export(dialog, &written);
    ASSERT_GT(written, 1);
    // Index 1 is the first row after the header. The value calls return an empty default when
    // something is missing, so a short file fails the expectation instead of ending the program.
    EXPECT_EQ(QStringLiteral("    1"), ParseCsvLine(lines.value(1)).value(0));
    EXPECT_EQ(QStringLiteral("main"), ParseCsvLine(lines.value(1)).value(7));
    EXPECT_EQ(U32(ParseCsvLine(lines.value(1)).value(1).toUInt(nullptr, 16)), FuncAddr("main"));
    EXPECT_TRUE(lines.value(1).contains(QStringLiteral(",\"")) ) << "operands and source quoted";

    // An unknown function writes no file.
    dialog.comboBoxFunction->setEditText(QStringLiteral("NoSuchFunction"));
    // The export above left this file behind; without removing it, the check that no file was
    // written would prove nothing.
    QFile::remove(m_dir.filePath(QStringLiteral("out.csv")));
    (void)Export(dialog, &written);
    EXPECT_EQ(-1, written);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("out.csv"))));

    // A range longer than 30,000 units stops at 30,000 lines.
    dialog.radioButtonAddrRange->setChecked(true);
    // 0x40000 is 262,144 bytes. Even at four bytes a unit that makes 65,536 units, well above the
    // limit.
    dialog.SetAddrRange(FuncAddr("main"), FuncAddr("main") + 0x40000);
    EXPECT_TRUE(dialog.ValidateInput());
    lines = Export(dialog, &written);
    EXPECT_EQ(DisassemblyCsv::MAX_LINES, written);
    EXPECT_EQ(QStringLiteral("30000"), ParseCsvLine(lines.last()).value(0));

    // Address 0 starts a real range; an end at or below the start is refused.
    dialog.SetAddrRange(0, 0x100);
    // One range must come back, which shows that a start of 0 is not taken for a missing address.
    EXPECT_EQ(1, dialog.GetExportRanges().size());
    dialog.SetAddrRange(0x200, 0x100);
    EXPECT_FALSE(dialog.ValidateInput());
    // The range set next is valid, so only the output path can be the reason for the refusal.
    dialog.editBoxFile->setText(m_dir.path());
    dialog.SetAddrRange(0x100, 0x200);
    EXPECT_FALSE(dialog.ValidateInput()) << "a directory is no output file";
}

// The file name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Demo, DisassemblyExport, ::testing::ValuesIn(TestSupport::kDemoFirmware),
                         [](const auto &info) { return std::string(info.param.file); });
