// CodeProfileReport: the code profile as a text report or as CSV rows of functions, lines or instructions.
#pragma once

#include "ui/trace/ProfileNode.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>

enum CP_EXPORT_VARIANTS : int { CSV_FUNCS = 0, CSV_LINES = 1, CSV_INSTS = 2 };

// Both builders walk a tree whose lines and instructions exist (sorted, as
// the export model reloads it), skip every node out of scope with its
// subtree, and take every number from the filtered counts. The text is
// Latin-1 (other characters become "?"); lines end in LF.
// Thread: GUI.
namespace CodeProfileReport {

typedef std::function<bool(CProfileNode &Node)> SCOPE;
// Called with a growing value while the rows are written.
typedef std::function<void(int Value)> PROGRESS;

struct TITLE {
    QString ProjectPath;
    QString ProgramPath;
    QDate Date;
};

QByteArray BuildText(CProfileNode &Root, const SCOPE &InScope, const TITLE &Title, const PROGRESS &Progress = {});
// Collects, sorts and writes the rows of a variant; an unknown variant gives nothing.
QByteArray BuildCsv(CProfileNode &Root, int Variant, const SCOPE &InScope, const PROGRESS &Progress = {});

// Pieces of the text report, for the tests' expected texts.
QString FormatReportNumber(U64 Value);
QString FormatTableHeader(const QStringList &Cells, const QList<int> &Widths);
QString FormatTableSeparator(const QList<int> &Widths);
QString FormatCoverageRow(const QString &Name, const CP_COUNTS &Counts, const QList<int> &Widths);
QString FormatProfileRow(const QString &Name, const CP_COUNTS &Counts, const QList<int> &Widths);

extern const char kCsvFuncsHeader[];
extern const char kCsvLinesHeader[];
extern const char kCsvInstsHeader[];

} // namespace CodeProfileReport
