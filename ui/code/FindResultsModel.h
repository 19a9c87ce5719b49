// CFindResultsModel: the lines of the find results window, formatted when shown rather than stored as text.
#pragma once

#include "ui/code/TextSearch.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QVector>

// The rows of a Find All: free text lines (the summary and the count) and
// result lines. Results are kept as the search handed them over (shared,
// not copied) and a row is formatted only when the view asks for it, so
// that listing hundreds of thousands of lines costs no more than a few
// integers each. Thread: GUI. Owner: the find results window.
class CFindResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CFindResultsModel(QObject *pParent = nullptr);

    // Rows read "  path(line): text" (or the file name alone), without double
    // quotes, as the window's FormatResult.
    // A new text line; double quotes are removed.
    void AppendText(const QString &Text);
    // Results of one search: Paths[r.DocIndex] is each result's file; the
    // file-path option holds for these rows.
    void AppendResults(const QStringList &Paths, const QVector<FIND_RESULT> &Results, bool ShowFilePaths);
    void Clear();

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;

    QString GetLineText(int Row) const;
    // The result on the row: its index among all results (-1 for a text
    // line or a row out of range), its path and its record.
    int GetResultIndex(int Row) const;
    const FIND_RESULT *GetResult(int Row, QString *pPath = nullptr) const;
    int GetResultCount() const { return m_resultCount; }
    // The longest row in characters, an upper bound for the view's width.
    int GetMaxLineLength() const { return m_maxLength; }

private:
    struct CHUNK {
        QStringList Paths;
        QStringList Shown;   // per document: the displayed path with its leading blanks
        QVector<FIND_RESULT> Results;
        int FirstResult = 0;   // index of the chunk's first result among all
    };
    // A row: a result of a chunk, or (Chunk -1) a text line.
    struct ROW {
        int Chunk;
        int Index;
    };

    QVector<ROW> m_rows;
    QVector<CHUNK> m_chunks;
    QStringList m_texts;
    int m_resultCount = 0;
    int m_maxLength = 0;
};
