// The rows of the document the source editor shows: text, lines, tab columns, instruction rows, selection text.
#pragma once

#include "ui/code/SourceLine.h"

#include "foundation/Types.h"

#include <QMap>
#include <QPoint>
#include <QString>
#include <QStringView>

#include <vector>

// The document model of the source editor: the whole text, one row per line
// (rows refer into the text, they hold no copies) and the instruction rows of
// expanded lines, with the per-row caches the editor fills. It knows nothing
// of widgets, the program database or the target, so it can be tested and
// fuzzed alone. Rows are numbered from 0; lines from 1. Thread: GUI.
// Owner: the source editor (one model, replaced text per shown document).
class CSourceDocument {
public:
    CSourceDocument();

    // Builds the rows: the text is split at every line feed (a carriage
    // return before it stays in the row); the text after the last line feed
    // is the last row, empty when the text ends with a line feed; an empty
    // text has no rows. Instruction texts are dropped; the block-comment scan
    // sets every row's highlighter state.
    void SetText(const QString &text, const QString &path, U32 fileNo);
    void Clear() { SetText(QString(), QString(), 0xFFFFFFFF); }

    const QString &Text() const { return m_text; }
    const QString &Path() const { return m_path; }
    const QString &Extension() const { return m_extension; }
    U32 FileNo() const { return m_fileNo; }
    // Number of source rows: the line number of the last row.
    int LineCount() const { return m_lineCount; }
    int RowCount() const { return int(m_rows.size()); }

    // The row's record; a shared empty record (not a source row, start -1,
    // every other number 0, empty lists) for a row out of range.
    const CSourceLine &Line(int row) const;
    // The record to fill a cache of; null out of range.
    CSourceLine *MutableLine(int row);
    static const CSourceLine &EmptyLine();

    // The row's characters: into the document text for a source row, into
    // the instruction texts for an instruction row; empty out of range.
    QStringView RowText(int row) const;

    // Columns per tab (0 to 8 from the preference; with 0 a tab takes no column).
    int TabWidth() const { return m_tabWidth; }
    // Drops the indents, the colour ranges and the widest row.
    void SetTabWidth(int columns);
    // Whether instruction rows are indented under their source row
    // (PREF_INDENT_INLINE_ASSEMBLY); drops the indents and the widest row.
    void SetIndentInstRows(bool on);
    bool IndentsInstRows() const { return m_indentInstRows; }

    int TabCount(int row);
    // Columns before an instruction row's text: 0 without indenting, else the
    // owner source row's indent + min(its length - 1, 5). Source rows 0.
    int InstIndent(int row);
    // Display columns: length + tabs x (tab width - 1); an instruction row
    // (and the empty record) adds its indent + 1.
    int LineLength(int row);
    // Display columns of the widest row, cached until rows, tab width or indents change.
    int WidestRow();
    void InvalidateWidestRow() { m_widest = -1; }
    // (character column, row) to (display column, row); (0, 0) when the
    // column lies beyond the row's string.
    QPoint DisplayCol(QPoint pos);
    // Display column to character index of the row (tabs expanded).
    int CharIndexAtColumn(int row, int column);
    // Starting at row line - 1, stepping by each row's instruction-row count
    // (at least 1) until a row of that line: its row, or the row count when
    // the line was not found; 0 for a start that is negative or past the rows.
    int RowOfLine(int line) const;
    // The nearest source row at or above the row; -1 when none.
    int OwnerRow(int row) const;

    // Tabs expanded; an instruction row's non-empty text is preceded by its indent.
    QString DisplayText(int row);
    // The selected text, rows joined by line feeds (see CTextSelection).
    QString SelectedText(const CTextSelection &selection);

    // Highlighter state of every row by the first "/*", "//" and "*/" of
    // each row: 1 inside a block comment at the row's end, else 0. Strings
    // are not looked at; colouring later replaces the states row by row.
    void ScanBlockComments();
    // Empties every row's colour ranges (colours or tab width changed).
    void ClearColorRanges();

    // Inserts instruction rows for the addresses below source row `row` (which
    // must be a source row without instruction rows): owner distance j + 1,
    // the address group counting gaps larger than maxInstLen. texts holds the
    // text of each address. Returns the number of rows inserted.
    int InsertInstRows(int row, const QList<U32> &addrs, const QList<QString> &texts, U32 maxInstLen);
    // Removes the instruction rows of a source row; their number.
    int RemoveInstRows(int row);
    const QMap<U32, QString> &InstTexts() const { return m_instTexts; }

private:
    QString m_text;
    QString m_path;
    QString m_extension;
    U32 m_fileNo = 0xFFFFFFFF;
    int m_lineCount = 0;
    int m_widest = -1;
    int m_tabWidth = 4;
    bool m_indentInstRows = false;
    std::vector<CSourceLine> m_rows;
    // Texts of instruction rows by address; kept until the rows are rebuilt.
    QMap<U32, QString> m_instTexts;
};
