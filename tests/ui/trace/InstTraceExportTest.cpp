// The instruction trace CSV export: runs, blocks, labels, sources, quoting, progress and failures, read back by Python.
#include "TraceTargetUtil.h"

#include "script/GuiAction.h"
#include "tests/support/MissingTool.h"
#include "ui/trace/InstTraceCsv.h"
#include "ui/trace/InstTraceExportDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using TestSupport::SampleFirmware;

namespace {

struct QuoteCase {
    const char *text;
    bool force;
    const char *quoted;
};
const QuoteCase kQuotes[] = {
    {"r0, r1", false, "\"r0, r1\""},
    {"plain", false, "plain"},
    {"plain", true, "\"plain\""},
    {"printf(\"a=%d, b\", a);", true, "\"printf(\"\"a=%d, b\"\", a);\""},
    {"f<int, 2>", false, "\"f<int, 2>\""},
    {"two\nlines", false, "\"two\nlines\""},
    {"", true, "\"\""},
};

TEST(InstTraceCsv, FieldsAreQuotedAsCsvReadersExpect)
{
    for (const QuoteCase &c : kQuotes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QString::fromUtf8(c.quoted), InstTraceCsv::QuoteField(QString::fromUtf8(c.text), c.force));
    }
}

// Rows of made-up texts: runs of equal PCs become one row each, numbered
// across blocks; an empty block is skipped and the header comes alone for
// no blocks.
TEST(InstTraceCsv, RunsAndBlocksWithoutAProgram)
{
    auto texts = [](U32 pc) {
        InstTraceCsv::INST_TEXTS t;
        t.Opcode = QStringLiteral("op%1").arg(pc, 0, 16);
        t.Operands = QStringLiteral("r0, \"x\"");
        t.Length = 2;
        return t;
    };
    CFuncBlock a, empty, b;
    a.PCs = {0xA0, 0xA0, 0xA0, 0xB0};
    b.PCs = {0xC0};
    QList<int> progress;
    const QStringList lines = QString::fromUtf8(InstTraceCsv::Build({a, empty, b}, texts, [&](int block) {
                                                    progress << block;
                                                    return true;
                                                })).split(QLatin1Char('\n'));
    EXPECT_EQ((QList<int>{0, 2}), progress) << "progress after each block written";
    const QStringList want = {
        QString::fromLatin1(InstTraceCsv::kHeader),
        "         1,         3,000000A0,,2,,opa0,\"r0, \"\"x\"\"\",,",
        "         4,         1,000000B0,,2,,opb0,\"r0, \"\"x\"\"\",,",
        "",
        "         5,         1,000000C0,,2,,opc0,\"r0, \"\"x\"\"\",,",
        "",
    };
    EXPECT_EQ(want, lines);
    EXPECT_EQ(QByteArray(InstTraceCsv::kHeader) + '\n', InstTraceCsv::Build({}, texts));
}

class InstTraceExportTarget : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const std::string why = m_t.Start(GetParam(), true);   // the source window reads the files
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_t.RunToAndLoad(MarkedAddr(m_t.Engine(), "trace/trace.c", "done")));
    }
    CTraceTarget m_t;
    QTemporaryDir m_dir;
};

// The file of a real trace: Python's csv module reads it back into ten
// columns per row; counts add up to the trace; a block's first row names its
// function; Source appears where the line changes; progress ran per block.
TEST_P(InstTraceExportTarget, ExportOfTheRunReadsBackInPython)
{
    const QString path = m_dir.filePath(QStringLiteral("trace.csv"));
    EXPECT_EQ(0, GuiAction::Perform(ACTION_TRACE_EXPORT_CSV, path)) << GuiAction::GetError(ACTION_TRACE_EXPORT_CSV).toStdString();
    ASSERT_TRUE(QFile::exists(path));
    const char *check = R"(
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='')))
assert rows[0] == ['Instruction','Execution Count','Address','Encoding','Length','Type','Opcode','Operands','Label','Source'], rows[0]
body = [r for r in rows[1:] if r]
assert all(len(r) == 10 for r in body), [r for r in body if len(r) != 10][:3]
total = sum(int(r[1]) for r in body)
numbers = [int(r[0]) for r in body]
assert numbers == sorted(numbers) and numbers[0] == 1
blocks = sum(1 for r in rows[1:] if not r) + 1
labels = sum(1 for r in body if r[8])
sources = sum(1 for r in body if r[9])
print(total, blocks, labels, sources, body[0][8], body[-1][8] or '-', body[0][2])
)";
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(check), path});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QString out = QString::fromUtf8(py.readAllStandardOutput()).trimmed();
    ASSERT_EQ(0, py.exitCode()) << py.readAllStandardError().toStdString();
    const QStringList f = out.split(QLatin1Char(' '));
    ASSERT_EQ(7, f.size()) << out.toStdString();
    EXPECT_EQ(QString::number(m_t.Window()->GetTotalInstCount()), f[0]);
    EXPECT_EQ(QString::number(m_t.Window()->GetBlocks().size()), f[1]);
    EXPECT_GE(f[2].toInt(), m_t.Window()->GetBlocks().size() / 2) << "each block's first row names its function";
    EXPECT_GT(f[3].toInt(), 10);
    // Outside every function the ELF symbol at the address names the row.
    const ELF_SYM_HANDLE firstFunc = m_t.Window()->GetBlocks().first().hFunc;
    if (firstFunc)
        EXPECT_EQ(CInstrTraceWindow::GetFuncName(firstFunc), f[4]);
    else
        EXPECT_EQ(GetParam().arm ? QStringLiteral("Reset_Handler") : QStringLiteral("_start"), f[4]);
    EXPECT_EQ(QString::asprintf("%08X", m_t.Window()->GetBlocks().first().PCs.first()), f[6]);
}

// Failures say so, leave no file and no partial file, and keep an existing
// file as it was; the dialog's OK follows the path's writability.
TEST_P(InstTraceExportTarget, FailuresLeaveNoFileAndAreReported)
{
    const QString missingDir = m_dir.filePath(QStringLiteral("no/such/dir/t.csv"));
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_TRACE_EXPORT_CSV, missingDir));
    EXPECT_EQ(QStringLiteral("Cannot export instruction trace data: could not write file %1: No such file or directory")
                  .arg(missingDir),
              GuiAction::GetError(ACTION_TRACE_EXPORT_CSV));
    EXPECT_FALSE(QFile::exists(missingDir));
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_TRACE_EXPORT_CSV)) << "no argument: no path";

    // A directory where the file should be: the write fails, nothing is left beside it.
    const QString asDir = m_dir.filePath(QStringLiteral("taken.csv"));
    ASSERT_TRUE(QDir().mkpath(asDir));
    CInstTraceExportDialog dialog(&m_t.Host());
    dialog.SetBlocks(m_t.Window()->GetBlocks());
    EXPECT_EQ(-1, dialog.Export(asDir));
    EXPECT_FALSE(dialog.GetLastError().isEmpty());
    EXPECT_EQ(QStringList{QStringLiteral("taken.csv")}, QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries));

    dialog.show();
    QPushButton *ok = dialog.GetButtonBox()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(dialog.GetFileEdit()->text().endsWith(CInstTraceExportDialog::GetDefaultFileName()));
    dialog.GetFileEdit()->setText(missingDir);
    dialog.Validate();
    EXPECT_FALSE(ok->isEnabled());
    dialog.GetFileEdit()->setText(m_dir.filePath(QStringLiteral("ok.csv")));
    dialog.Validate();
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("ok.csv")))) << "validation creates nothing";
    ok->click();
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("ok.csv"))));
}

INSTANTIATE_TEST_SUITE_P(Cores, InstTraceExportTarget, ::testing::ValuesIn(TestSupport::kTraceFirmware));

} // namespace
