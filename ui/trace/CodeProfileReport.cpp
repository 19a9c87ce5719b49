// CodeProfileReport: the text report's tables and the three CSV row formats.
#include "ui/trace/CodeProfileReport.h"

#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "ui/trace/InstTraceCsv.h"
#include "ui/trace/InstrTraceRow.h"

#include <QLocale>

#include <algorithm>
#include <map>

namespace CodeProfileReport {

const char kCsvFuncsHeader[] = "Function,Executable Source Lines,Executable Source Lines Covered,Instructions,"
                               "Instructions Covered,Run Count,Instructions Executed";
const char kCsvLinesHeader[] = "File,Line,Content,Instructions,Instructions Covered,Instructions Fetched,"
                               "Instructions Executed,Instructions Not Executed";
const char kCsvInstsHeader[] = "Address,Opcode,Times Fetched,Times Executed,Times Not Executed,Is Conditional";

namespace {

const QList<int> kCoverageWidths = {45, 45, 45};
const QList<int> kProfileWidths = {45, 30, 30};
constexpr int kLabelWidth = 15;

QString Spaces(int n)
{
    return n > 0 ? QString(n, QLatin1Char(' ')) : QString();
}

QString Label(const char *Text)
{
    const QString label = QLatin1String(Text) + QLatin1Char(':');
    return label + Spaces(kLabelWidth - int(label.size()));
}

QString Percent(U64 Covered, U64 Total)
{
    const float p = Total ? float(Covered) * 100.0f / float(Total) : 0.0f;
    return QString::number(p, 'f', 1) + QLatin1Char('%');
}

// One coverage cell: "covered /", total and the percentage in a cell of width W.
QString CoverageCell(U64 Covered, U64 Total, int W)
{
    const int g = (W - 6) / 3;
    const QString a = FormatReportNumber(Covered) + QStringLiteral(" /");
    const QString b = FormatReportNumber(Total);
    const QString p = Percent(Covered, Total);
    return Spaces(g + 2 - int(a.size())) + a + Spaces(g - int(b.size())) + b + Spaces(W - int(p.size()) - 2 * g - 4)
        + p;
}

void AddCounts(CP_COUNTS &Total, const CP_COUNTS &c)
{
    Total.InstCount += c.InstCount;
    Total.LineCount += c.LineCount;
    Total.CoveredInstCount += c.CoveredInstCount;
    Total.CoveredLineCount += c.CoveredLineCount;
    Total.RunCount += c.RunCount;
    Total.FetchCount += c.FetchCount;
}

bool IsModule(CP_NODE_TYPES t)
{
    return t == CP_NODE_FILE || t == CP_NODE_UNACCOUNTED || t == CP_NODE_NO_SOURCE_FUNCS;
}

bool IsFunctionRow(CP_NODE_TYPES t)
{
    return t == CP_NODE_FUNC || t == CP_NODE_INLINED_FUNC || t == CP_NODE_UNACCOUNTED || t == CP_NODE_NO_FUNC;
}

void WriteTableRows(CProfileNode &Node, const SCOPE &InScope, bool Coverage, CP_COUNTS &Totals, QString &Out,
                    int Depth, const PROGRESS &Progress)
{
    if (InScope && !InScope(Node))
        return;
    const QList<int> &widths = Coverage ? kCoverageWidths : kProfileWidths;
    if (IsModule(Node.Type))
        Out += FormatTableHeader({Node.GetFilterText(), QString(), QString()}, widths);
    if (IsFunctionRow(Node.Type)) {
        AddCounts(Totals, Node.Filtered);
        Out += Coverage ? FormatCoverageRow(Node.GetFilterText(), Node.Filtered, widths)
                        : FormatProfileRow(Node.GetFilterText(), Node.Filtered, widths);
    }
    if (Progress)
        Progress(Depth + 1);
    for (auto &c : Node.Children)
        WriteTableRows(*c, InScope, Coverage, Totals, Out, Depth + 1, Progress);
}

void WriteTable(CProfileNode &Root, const SCOPE &InScope, bool Coverage, QString &Out, const PROGRESS &Progress)
{
    const QList<int> &widths = Coverage ? kCoverageWidths : kProfileWidths;
    Out += Coverage ? QStringLiteral("Code Coverage Summary\n\n") : QStringLiteral("Code Profile Summary\n\n");
    Out += FormatTableHeader({QStringLiteral("Module/Function"),
                              Coverage ? QStringLiteral("Source Lines") : QStringLiteral("Run Count"),
                              Coverage ? QStringLiteral("Instructions") : QStringLiteral("Fetch Count")},
                             widths);
    Out += FormatTableSeparator(widths);
    CP_COUNTS totals;
    WriteTableRows(Root, InScope, Coverage, totals, Out, 0, Progress);
    Out += FormatTableSeparator(widths);
    Out += Coverage ? FormatCoverageRow(QStringLiteral("Total"), totals, widths)
                    : FormatProfileRow(QStringLiteral("Total"), totals, widths);
}

void CollectRows(CProfileNode &Node, int Variant, const SCOPE &InScope, QList<const CProfileNode *> &Rows)
{
    if (InScope && !InScope(Node))
        return;
    const CP_NODE_TYPES t = Node.Type;
    if ((Variant == CSV_FUNCS && (t == CP_NODE_FUNC || t == CP_NODE_INLINED_FUNC || t == CP_NODE_NO_FUNC))
        || (Variant == CSV_LINES && t == CP_NODE_LINE) || (Variant == CSV_INSTS && t == CP_NODE_INST))
        Rows.append(&Node);
    for (auto &c : Node.Children)
        CollectRows(*c, Variant, InScope, Rows);
}

QString FileNameOf(const CProfileNode &Node)
{
    return GetFileName(Node.SrcLoc.GetFilePath());
}

// Equal names: all kept, the later collected first; equal lines or
// addresses: only the last collected.
void SortRows(QList<const CProfileNode *> &Rows, int Variant)
{
    if (Variant == CSV_FUNCS) {
        std::reverse(Rows.begin(), Rows.end());
        std::stable_sort(Rows.begin(), Rows.end(), [](const CProfileNode *a, const CProfileNode *b) {
            return a->GetFilterText().toLower() < b->GetFilterText().toLower();
        });
    } else if (Variant == CSV_LINES) {
        std::map<std::pair<QString, U32>, const CProfileNode *> byLine;
        for (const CProfileNode *n : Rows)
            byLine[{FileNameOf(*n).toLower(), U32(n->SrcLoc.Line)}] = n;
        Rows.clear();
        for (const auto &kv : byLine)
            Rows.append(kv.second);
    } else if (Variant == CSV_INSTS) {
        std::map<U32, const CProfileNode *> byAddr;
        for (const CProfileNode *n : Rows)
            byAddr[n->Addr] = n;
        Rows.clear();
        for (const auto &kv : byAddr)
            Rows.append(kv.second);
    }
}

void DisassembleInstRows(const QList<const CProfileNode *> &Rows)
{
    for (const CProfileNode *n : Rows) {
        if (CodeAnalysis::IsKnownInst(n->Addr))
            continue;
        const ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(n->Addr, false);
        const CAddrRange r = func ? ElfApi::GetSymAddrRange(func) : CAddrRange{0, 0};
        if (r.Start && r.Size)
            (void)CodeAnalysis::DisassembleRange(r.Start, CProfileNode::RangeEnd(r.Start, r.Size), 0, nullptr);
    }
}

bool IsConditionalInst(U32 Addr)
{
    CORE_INST_INFO info{};
    if (Core::GetCachedInstr(&info, Addr) != 0 && Core::AnalyzeInst(Addr, &info) < 0)
        return false;
    return (info.Flags & CORE_INST_CONDITIONAL) != 0;
}

QString Quoted(const QString &Text)
{
    return InstTraceCsv::QuoteField(Text, true);
}

QStringList CsvCells(const CProfileNode &n, int Variant)
{
    const CP_COUNTS &c = n.Filtered;
    auto num = [](U64 v) { return QString::number(v); };
    switch (Variant) {
    case CSV_FUNCS:
        return {Quoted(n.GetFilterText()), num(c.LineCount), num(c.CoveredLineCount), num(c.InstCount),
                num(c.CoveredInstCount), num(c.RunCount), num(c.ExecCount)};
    case CSV_LINES: {
        (void)n.SrcLoc.GetFileText(true);
        QString content = n.SrcLoc.GetLineText();
        if (content.isEmpty())
            content = InstrTraceRow::SourceLineText(n.SrcLoc);   // a file no window has open
        content.replace(QLatin1Char('"'), QLatin1Char('\'')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        return {Quoted(FileNameOf(n)), num(U32(n.SrcLoc.Line)), Quoted(content), num(c.InstCount),
                num(c.CoveredInstCount), num(c.FetchCount), num(c.ExecCount), num(c.FetchCount - c.ExecCount)};
    }
    case CSV_INSTS:
        return {n.GetFilterText(), Util::GetFirstWord(CodeAnalysis::GetInstText(n.Addr)), num(c.FetchCount),
                num(c.ExecCount), num(c.FetchCount - c.ExecCount),
                IsConditionalInst(n.Addr) ? QStringLiteral("1") : QStringLiteral("0")};
    default:
        return {};
    }
}

} // namespace

QString FormatReportNumber(U64 Value)
{
    return Util::FormatDec(Value, true, QLatin1Char(' '));
}

QString FormatTableHeader(const QStringList &Cells, const QList<int> &Widths)
{
    QString out;
    for (int i = 0; i < Cells.size() && i < Widths.size(); ++i) {
        const int d = Widths[i] - int(Cells[i].size());
        if (i == 0) {
            out += Cells[i] + Spaces(d);
        } else {
            out += QLatin1Char('|');
            out += Spaces(d / 2) + Cells[i] + Spaces(d / 2 + (d % 2 ? 1 : 0));
        }
    }
    return out + QLatin1Char('\n');
}

QString FormatTableSeparator(const QList<int> &Widths)
{
    QStringList parts;
    for (int w : Widths)
        parts << QString(w, QLatin1Char('-'));
    return parts.join(QLatin1Char('+')) + QLatin1Char('\n');
}

QString FormatCoverageRow(const QString &Name, const CP_COUNTS &Counts, const QList<int> &Widths)
{
    return QStringLiteral("  ") + Name + Spaces(Widths[0] - int(Name.size()) - 2) + QLatin1Char('|')
        + CoverageCell(Counts.CoveredLineCount, Counts.LineCount, Widths[1]) + QStringLiteral("  |")
        + CoverageCell(Counts.CoveredInstCount, Counts.InstCount, Widths[2]) + QLatin1Char('\n');
}

QString FormatProfileRow(const QString &Name, const CP_COUNTS &Counts, const QList<int> &Widths)
{
    const QString r = FormatReportNumber(Counts.RunCount);
    const QString f = FormatReportNumber(Counts.FetchCount);
    return QStringLiteral("  ") + Name + Spaces(Widths[0] - int(Name.size()) - 2) + QLatin1Char('|')
        + Spaces(Widths[1] - int(r.size()) - 2) + r + QStringLiteral("  |") + Spaces(Widths[2] - int(f.size()) - 2) + f
        + QStringLiteral("  \n");
}

QByteArray BuildText(CProfileNode &Root, const SCOPE &InScope, const TITLE &Title, const PROGRESS &Progress)
{
    QString out = QStringLiteral("Tavix Code Profile Report\n\n");
    out += Label("Project") + Title.ProjectPath + QLatin1Char('\n');
    out += Label("Application") + Title.ProgramPath + QLatin1Char('\n');
    out += Label("Date") + QLocale::c().toString(Title.Date, QStringLiteral("dd MMM yyyy")) + QLatin1Char('\n');
    out += QStringLiteral("\n\n");
    WriteTable(Root, InScope, true, out, Progress);
    out += QStringLiteral("\n\n");
    WriteTable(Root, InScope, false, out, Progress);
    return out.toLatin1();
}

QByteArray BuildCsv(CProfileNode &Root, int Variant, const SCOPE &InScope, const PROGRESS &Progress)
{
    const char *header = Variant == CSV_FUNCS ? kCsvFuncsHeader
                       : Variant == CSV_LINES ? kCsvLinesHeader
                       : Variant == CSV_INSTS ? kCsvInstsHeader
                                              : nullptr;
    if (!header)
        return QByteArray();
    QList<const CProfileNode *> rows;
    CollectRows(Root, Variant, InScope, rows);
    SortRows(rows, Variant);
    if (Variant == CSV_INSTS)
        DisassembleInstRows(rows);
    QString out = QLatin1String(header) + QLatin1Char('\n');
    int written = 0;
    for (const CProfileNode *n : rows) {
        out += CsvCells(*n, Variant).join(QLatin1Char(',')) + QLatin1Char('\n');
        if (Progress)
            Progress(++written);
    }
    return out.toLatin1();
}

} // namespace CodeProfileReport
