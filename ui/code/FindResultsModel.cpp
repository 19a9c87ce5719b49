// CFindResultsModel: the lines of the find results window, formatted when shown rather than stored as text.
#include "ui/code/FindResultsModel.h"

#include "foundation/FileHelpers.h"
#include "foundation/Format.h"

namespace {

QString WithoutQuotes(QString text)
{
    return text.remove(QLatin1Char('"'));
}

// Counts the characters of n in decimal, a minus sign included: 120 starts at 1 and goes through
// 12 and 1 to give 3, and -45 starts at 2 and gives 3. A negative n is divided before it is
// negated, so that the smallest int cannot overflow.
int DecimalDigits(int n)
{
    int digits = n < 0 ? 2 : 1;
    for (n = n < 0 ? -(n / 10) : n / 10; n != 0; n /= 10)
        ++digits;
    return digits;
}

} // namespace

CFindResultsModel::CFindResultsModel(QObject *pParent)
    : QAbstractListModel(pParent)
{
}

void CFindResultsModel::AppendText(const QString &Text)
{
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_texts.append(WithoutQuotes(Text));
    // Chunk -1 marks a text line; Index then counts within m_texts instead of within a chunk's
    // results.
    m_rows.append(ROW{-1, int(m_texts.size() - 1)});
    m_maxLength = std::max(m_maxLength, int(m_texts.last().size()));
    endInsertRows();
}

void CFindResultsModel::AppendResults(const QStringList &Paths, const QVector<FIND_RESULT> &Results, bool ShowFilePaths)
{
    // An empty list must not reach beginInsertRows, whose last row would lie before its first.
    if (Results.isEmpty())
        return;
    CHUNK chunk;
    chunk.Paths = Paths;
    chunk.Results = Results;   // shared with the caller's list, not copied
    // Results of earlier chunks only, text lines not counted: after a chunk of 3, Index 1 of the
    // next one is result 4.
    chunk.FirstResult = m_resultCount;
    chunk.Shown.reserve(Paths.size());
    // The shown path is built once per document, which also fixes the file-path option for these
    // rows when it changes later.
    for (const QString &path : Paths)
        chunk.Shown.append(QStringLiteral("  ") + (ShowFilePaths ? path : GetFileName(path)));
    const int chunkIndex = int(m_chunks.size());
    const int first = int(m_rows.size());
    const int count = int(Results.size());
    beginInsertRows(QModelIndex(), first, first + count - 1);
    m_rows.reserve(first + count);
    int longest = m_maxLength;
    for (int i = 0; i < count; ++i) {
        const FIND_RESULT &r = Results[i];
        // For "  main.c(12): text" this gives 8 + 2 + 4 + 4 = 18.
        m_rows.append(ROW{chunkIndex, i});
        // "(line): " beside the shown path and the text; quotes only shorten it.
        const int length = int(chunk.Shown.value(r.DocIndex).size()) + DecimalDigits(r.Line) + 4 + int(r.LineText.size());
        longest = std::max(longest, length);
    }
    m_maxLength = longest;
    m_resultCount += count;
    // The rows above already refer to this chunk, so it must be in place before endInsertRows lets
    // the view ask for them.
    m_chunks.append(std::move(chunk));
    endInsertRows();
}

void CFindResultsModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_chunks.clear();
    m_texts.clear();
    m_resultCount = 0;
    m_maxLength = 0;
    endResetModel();
}

int CFindResultsModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CFindResultsModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid() || Role != Qt::DisplayRole)
        return QVariant();
    return GetLineText(Index.row());
}

QString CFindResultsModel::GetLineText(int Row) const
{
    if (Row < 0 || Row >= m_rows.size())
        return QString();
    const ROW &row = m_rows[Row];
    if (row.Chunk < 0)
        return m_texts[row.Index];
    const CHUNK &chunk = m_chunks[row.Chunk];
    const FIND_RESULT &r = chunk.Results[row.Index];
    // An index outside the path list gives an empty path here, not a failure.
    return WithoutQuotes(chunk.Shown.value(r.DocIndex) + Util::Parenthesize(QString::number(r.Line))
                         + QStringLiteral(": ") + r.LineText);
}

int CFindResultsModel::GetResultIndex(int Row) const
{
    if (Row < 0 || Row >= m_rows.size() || m_rows[Row].Chunk < 0)
        return -1;
    return m_chunks[m_rows[Row].Chunk].FirstResult + m_rows[Row].Index;
}

// The record stays the model's own; do not keep the pointer beyond Clear.
const FIND_RESULT *CFindResultsModel::GetResult(int Row, QString *pPath) const
{
    if (GetResultIndex(Row) < 0)
        return nullptr;
    const CHUNK &chunk = m_chunks[m_rows[Row].Chunk];
    const FIND_RESULT &r = chunk.Results[m_rows[Row].Index];
    if (pPath)
        *pPath = chunk.Paths.value(r.DocIndex);
    return &r;
}
