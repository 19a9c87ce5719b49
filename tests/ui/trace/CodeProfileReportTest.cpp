// The code profile's text report and CSV rows against texts written out by hand from the format's rules.
#include "ui/trace/CodeProfileReport.h"

#include <gtest/gtest.h>

namespace {

// Compares the profile's text report, its function CSV and their formatting helpers with literal
// expected output. The helpers build small node trees and fill only the Filtered counters, so the
// numbers expected in the output must come from those and not from Raw. Blanks and dashes are
// spelled as counted runs, which lets each expected cell be added up to its column width. The
// tests share no state: each one builds its own tree or passes its values directly.
QString B(int n)
{
    return QString(n, QLatin1Char(' '));
}

QString D(int n)
{
    return QString(n, QLatin1Char('-'));
}

// Fetches fills both FetchCount and ExecCount, so a node made here can't show which of the two a
// column reads.
CProfileNode Func(const QString &Name, U64 hSym, U32 Lines, U64 CovLines, U32 Insts, U64 CovInsts, U64 Runs,
                  U64 Fetches)
{
    CProfileNode n;
    n.Type = CP_NODE_FUNC;
    n.Name = Name;
    n.hSym = hSym;
    n.Filtered.LineCount = Lines;
    n.Filtered.CoveredLineCount = CovLines;
    n.Filtered.InstCount = Insts;
    n.Filtered.CoveredInstCount = CovInsts;
    n.Filtered.RunCount = Runs;
    n.Filtered.FetchCount = Fetches;
    n.Filtered.ExecCount = Fetches;
    return n;
}

// root: main.c { main }, [Unaccounted]
CProfileNode ReportTree()
{
    CProfileNode root;
    root.Type = CP_NODE_ROOT;
    CProfileNode file;
    file.Type = CP_NODE_FILE;
    file.Name = QStringLiteral("main.c");
    file.Addr = 0x1000;
    file.Size = 0x100;
    file.AppendChild(Func(QStringLiteral("main"), 7, 20, 12, 40, 30, 1234567, 5));
    root.AppendChild(file);
    // This node sits directly under the root, without a file around it, and has fetches but no
    // lines, instructions or runs. That exercises the zero divisor in the percentages.
    CProfileNode un;
    un.Type = CP_NODE_UNACCOUNTED;
    un.Name = QStringLiteral("[Unaccounted]");
    un.hSym = 6;
    un.Filtered.FetchCount = 1000;
    root.AppendChild(un);
    return root;
}

TEST(CodeProfileReport, TextReportLayout)
{
    CProfileNode root = ReportTree();
    CodeProfileReport::TITLE title;
    title.ProgramPath = QStringLiteral("/tmp/a.elf");
    title.Date = QDate(2026, 12, 11);
    const QString got = QString::fromLatin1(CodeProfileReport::BuildText(root, {}, title));

    // Centring nothing in 45 columns leaves 22 blanks before and 23 after, as the odd blank goes
    // to the right.
    const QString module45 = B(22) + B(23);   // an empty centred cell of 45
    const QString module30 = B(15) + B(15);
    QString want;
    want += "Tavix Code Profile Report\n\n";
    // No project path is set, yet the label is still padded to 15 characters, the column where all
    // three values start.
    want += "Project:" + B(7) + "\n";
    want += "Application:" + B(3) + "/tmp/a.elf\n";
    want += "Date:" + B(10) + "11 Dec 2026\n";
    want += "\n\n";
    want += "Code Coverage Summary\n\n";
    want += "Module/Function" + B(30) + "|" + B(16) + "Source Lines" + B(17) + "|" + B(16) + "Instructions" + B(17) + "\n";
    want += D(45) + "+" + D(45) + "+" + D(45) + "\n";
    want += "main.c" + B(39) + "|" + module45 + "|" + module45 + "\n";
    // A coverage cell is 13 characters for the covered count, 2 for the slash, 13 for the total,
    // 15 for the percentage and 2 closing blanks, 45 in all. The last column drops the closing
    // blanks.
    want += "  main" + B(39) + "|" + B(11) + "12 /" + B(11) + "20" + B(10) + "60.0%" + B(2) + "|" + B(11) + "30 /" + B(11)
        + "40" + B(10) + "75.0%\n";
    // A node outside any file gets a heading line of its own and then an indented row with the
    // same name. Its 0 of 0 must print as 0.0%.
    want += "[Unaccounted]" + B(32) + "|" + module45 + "|" + module45 + "\n";
    want += "  [Unaccounted]" + B(30) + "|" + B(12) + "0 /" + B(12) + "0" + B(11) + "0.0%" + B(2) + "|" + B(12) + "0 /"
        + B(12) + "0" + B(11) + "0.0%\n";
    want += D(45) + "+" + D(45) + "+" + D(45) + "\n";
    want += "  Total" + B(38) + "|" + B(11) + "12 /" + B(11) + "20" + B(10) + "60.0%" + B(2) + "|" + B(11) + "30 /"
        + B(11) + "40" + B(10) + "75.0%\n";
    want += "\n\n";
    want += "Code Profile Summary\n\n";
    want += "Module/Function" + B(30) + "|" + B(10) + "Run Count" + B(11) + "|" + B(9) + "Fetch Count" + B(10) + "\n";
    want += D(45) + "+" + D(30) + "+" + D(30) + "\n";
    want += "main.c" + B(39) + "|" + module30 + "|" + module30 + "\n";
    // Profile cells right-align the number in 28 characters and keep the 2 closing blanks even in
    // the last column: 19 + 9 + 2 = 30.
    want += "  main" + B(39) + "|" + B(19) + "1 234 567" + B(2) + "|" + B(27) + "5" + B(2) + "\n";
    want += "[Unaccounted]" + B(32) + "|" + module30 + "|" + module30 + "\n";
    want += "  [Unaccounted]" + B(30) + "|" + B(27) + "0" + B(2) + "|" + B(23) + "1 000" + B(2) + "\n";
    want += D(45) + "+" + D(30) + "+" + D(30) + "\n";
    // Fetches add up across files and the unaccounted node: 5 + 1000 = 1005.
    want += "  Total" + B(38) + "|" + B(19) + "1 234 567" + B(2) + "|" + B(23) + "1 005" + B(2) + "\n";
    EXPECT_EQ(want.toStdString(), got.toStdString());

    // Out of scope: the file and everything below it.
    const QString scoped = QString::fromLatin1(
        CodeProfileReport::BuildText(root, [](CProfileNode &n) { return n.Type != CP_NODE_FILE; }, title));
    EXPECT_FALSE(scoped.contains(QStringLiteral("  main ")));
    // The filter would accept main by its own type, so a run total of 0 and 1 000 fetches show
    // that rejecting a file also drops its functions.
    EXPECT_TRUE(scoped.contains(QStringLiteral("  Total") + B(38) + "|" + B(27) + "0" + B(2) + "|" + B(23) + "1 000"));
}

TEST(CodeProfileReport, CellsNeverPadNegativelyAndNamesOutsideLatin1BecomeQuestionMarks)
{
    const QString longName(50, QLatin1Char('x'));
    const CProfileNode f = Func(longName, 1, 0, 0, 0, 0, 0, 0);
    // The indent and name take 2 + 50 = 52 characters in a column of 45, so the padding would be
    // -7.
    const QString row = CodeProfileReport::FormatProfileRow(longName, f.Filtered, {45, 30, 30});
    EXPECT_TRUE(row.startsWith(QStringLiteral("  ") + longName + QStringLiteral("|"))) << "the bar moves right";
    CProfileNode root;
    root.Type = CP_NODE_ROOT;
    root.AppendChild(Func(QString::fromUtf8("f\u03bb"), 1, 1, 1, 1, 1, 1, 1));
    const QByteArray csv = CodeProfileReport::BuildCsv(root, CSV_FUNCS, {});
    EXPECT_TRUE(csv.contains("\"f?\"")) << csv.constData();
}

TEST(CodeProfileReport, CsvFunctionRowsSortByNameWithLaterDuplicatesFirst)
{
    CProfileNode root;
    root.Type = CP_NODE_ROOT;
    root.AppendChild(Func(QStringLiteral("beta"), 1, 3, 2, 10, 9, 4, 1234));
    root.AppendChild(Func(QStringLiteral("Alpha"), 2, 1, 1, 2, 2, 1, 2));
    root.AppendChild(Func(QStringLiteral("alpha"), 3, 5, 0, 6, 0, 0, 0));
    const QList<QByteArray> lines = CodeProfileReport::BuildCsv(root, CSV_FUNCS, {}).split('\n');
    // Header, three rows and the empty piece that split leaves after the final newline. The
    // assertion also guards the indexing below.
    ASSERT_EQ(5, lines.size());
    EXPECT_EQ(QByteArray(CodeProfileReport::kCsvFuncsHeader), lines[0]);
    // The names compare equal without case, so alpha, appended after Alpha, comes out before it.
    // The cells are lines, covered lines, instructions, covered instructions, runs and fetches.
    EXPECT_EQ(QByteArray("\"alpha\",5,0,6,0,0,0"), lines[1]);
    EXPECT_EQ(QByteArray("\"Alpha\",1,1,2,2,1,2"), lines[2]);
    EXPECT_EQ(QByteArray("\"beta\",3,2,10,9,4,1234"), lines[3]) << "no digit grouping in CSV";
    EXPECT_EQ(QByteArray(), lines[4]);
    EXPECT_TRUE(CodeProfileReport::BuildCsv(root, 7, {}).isEmpty()) << "an unknown variant writes nothing";
}

TEST(CodeProfileReport, NumbersAndHeadersFollowTheTableRules)
{
    EXPECT_EQ(QStringLiteral("999"), CodeProfileReport::FormatReportNumber(999));
    EXPECT_EQ(QStringLiteral("1 234 567"), CodeProfileReport::FormatReportNumber(1234567));
    // The first column is left-aligned and later ones are centred: x in 4 columns leaves 3 blanks,
    // split 1 and 2.
    EXPECT_EQ(QStringLiteral("ab") + B(3) + "|" + B(1) + "x" + B(2) + "\n",
              CodeProfileReport::FormatTableHeader({QStringLiteral("ab"), QStringLiteral("x")}, {5, 4}))
        << "an odd rest puts the extra blank after the text";
    EXPECT_EQ(QStringLiteral("---+--\n"), CodeProfileReport::FormatTableSeparator({3, 2}));
}

} // namespace
