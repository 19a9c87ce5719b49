// The rows of the document the source editor shows: text, lines, tab columns, instruction rows, selection text.
#include "ui/code/SourceDocument.h"

#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The fields set here must not keep a negative value: a negative TabCount or Indent elsewhere
// means "not computed yet", and the shared constant row can never be filled in later.
CSourceLine MakeEmptyLine()
{
    CSourceLine line;
    line.HasOwnCode = 0;
    line.Indent = 0;
    line.TabCount = 0;
    line.Address = 0;
    line.LastAddress = 0;
    return line;
}

} // namespace

CSourceDocument::CSourceDocument() = default;

const CSourceLine &CSourceDocument::EmptyLine()
{
    static const CSourceLine empty = MakeEmptyLine();
    return empty;
}

// Splits the text at each line feed into source rows that hold only offset and length into m_text,
// so m_text must stay unchanged while the rows exist. "a\nb" gives rows (0,1) and (2,1); a text
// ending in a line feed gets a last row of length 0, while an empty text gets no rows at all.
// Instruction rows and their texts are dropped.
void CSourceDocument::SetText(const QString &text, const QString &path, U32 fileNo)
{
    m_instTexts.clear();
    m_path = path;
    m_extension = GetFileExtension(path);
    m_fileNo = fileNo;
    m_text = text;
    m_rows.clear();
    m_widest = -1;
    m_lineCount = 0;
    if (m_text.isEmpty())
        return;
    // One pass over the text; about 40 bytes of a typical line per row.
    m_rows.reserve(size_t(m_text.size() / 24 + 1));
    qsizetype start = 0;
    int line = 0;
    for (;;) {
        const qsizetype nl = m_text.indexOf(QLatin1Char('\n'), start);
        CSourceLine row;
        row.IsSource = true;
        row.Start = int(start);
        row.Length = int((nl < 0 ? m_text.size() : nl) - start);
        row.Line = ++line;
        m_rows.push_back(std::move(row));
        if (nl < 0)
            break;
        start = nl + 1;
    }
    m_lineCount = line;
    ScanBlockComments();
}

// Any row number is accepted; one out of range yields the shared empty row. The reference lasts
// only until rows are inserted, removed or replaced.
const CSourceLine &CSourceDocument::Line(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)] : EmptyLine();
}

CSourceLine *CSourceDocument::MutableLine(int row)
{
    return row >= 0 && row < RowCount() ? &m_rows[size_t(row)] : nullptr;
}

// Returns a view, not a copy: it points into m_text or into the stored instruction text, so it
// must not be held across SetText or InsertInstRows.
QStringView CSourceDocument::RowText(int row) const
{
    const CSourceLine &r = Line(row);
    if (r.Start < 0)
        return QStringView();
    if (r.IsSource)
        return QStringView(m_text).mid(r.Start, r.Length);
    const auto it = m_instTexts.constFind(U32(r.Address));
    return it == m_instTexts.cend() ? QStringView() : QStringView(it.value());
}

// Tab counts survive, as they do not depend on the width; the widest row does and is measured
// again on demand.
void CSourceDocument::SetTabWidth(int columns)
{
    m_tabWidth = columns;
    for (CSourceLine &r : m_rows) {
        if (!r.IsSource)
            r.Indent = -1;
        r.ColorRanges.clear();
    }
    m_widest = -1;
}

void CSourceDocument::SetIndentInstRows(bool on)
{
    m_indentInstRows = on;
    for (CSourceLine &r : m_rows)
        if (!r.IsSource)
            r.Indent = -1;
    m_widest = -1;
}

int CSourceDocument::TabCount(int row)
{
    CSourceLine *r = MutableLine(row);
    if (!r)
        return 0;
    // Counted once per row, on first request; a negative value marks a row not counted yet.
    if (r->TabCount < 0)
        r->TabCount = r->IsSource ? int(RowText(row).count(QLatin1Char('\t'))) : 0;
    return r->TabCount;
}

// Walks upwards, since instruction rows lie directly below their source row. A source row is its
// own owner, a row past the end starts from the last one, and -1 means there is none.
int CSourceDocument::OwnerRow(int row) const
{
    for (int i = std::min(row, RowCount() - 1); i >= 0; --i)
        if (m_rows[size_t(i)].IsSource)
            return i;
    return -1;
}

int CSourceDocument::InstIndent(int row)
{
    CSourceLine *r = MutableLine(row);
    if (!r)
        return 0;
    if (r->IsSource)
        return 0;
    if (r->Indent < 0) {
        // Stored before the owner is looked up, so that 0 is also remembered when indenting is off
        // or no owner exists.
        r->Indent = 0;
        const int owner = OwnerRow(row);
        if (m_indentInstRows && owner >= 0) {
            const CSourceLine &o = m_rows[size_t(owner)];
            // One less than the owner's length, kept within 0 to 5: an owner of 4 characters gives
            // 3, one of 20 gives 5, an empty one 0.
            r->Indent = std::max(0, std::min(o.Length - 1, 5));
        }
    }
    return r->Indent;
}

int CSourceDocument::LineLength(int row)
{
    const CSourceLine &r = Line(row);
    // Each tab is already counted as one character, so it adds only the width less one: 10
    // characters with 2 tabs at width 4 make 16 columns.
    int length = r.Length + TabCount(row) * (m_tabWidth - 1);
    if (!r.IsSource)
        length += (r.Start < 0 ? 0 : InstIndent(row)) + 1;
    return length;
}

int CSourceDocument::WidestRow()
{
    // Measuring visits every row, so the result is kept until a change of text, tab width, indent
    // or instruction rows sets it back to -1.
    if (m_widest < 0) {
        int widest = 0;
        for (int row = 0; row < RowCount(); ++row)
            widest = std::max(widest, LineLength(row));
        m_widest = widest;
    }
    return m_widest;
}

// Turns a character position (x in the row, y the row) into a display column by widening the tabs
// before it: in "\ta" at tab width 4, character 1 becomes column 4. A position that is rejected
// comes back as (0, 0), which a caller cannot tell from the real origin.
QPoint CSourceDocument::DisplayCol(QPoint pos)
{
    const int row = pos.y();
    const CSourceLine &r = Line(row);
    const int col = pos.x();
    // The row's position in its string: source rows lie in the document
    // text, instruction rows start their own string.
    const int offset = r.IsSource ? r.Start : 0;
    const int stringLength = r.IsSource ? int(m_text.size()) : int(RowText(row).size());
    if (r.Start < 0 || col < 0 || col + offset >= stringLength)
        return QPoint(0, 0);
    const QStringView text = RowText(row);
    const int tabs = int(text.left(std::min<qsizetype>(col, text.size())).count(QLatin1Char('\t')));
    return QPoint(col + tabs * (m_tabWidth - 1), row);
}

int CSourceDocument::CharIndexAtColumn(int row, int column)
{
    int col = column;
    // DisplayText puts the indent in front of instruction text, so it has to come off before the
    // column is matched against the bare text.
    if (!Line(row).IsSource)
        col -= InstIndent(row);
    return Util::GetCharIndexAtColumn(RowText(row), col, m_tabWidth);
}

// Line numbers start at 1, rows at 0. Instruction rows only push source rows down, so the search
// can begin at line - 1 without missing its target. A line below 1 or far past the end gives 0,
// but a search that runs out returns RowCount(), which is no valid row.
int CSourceDocument::RowOfLine(int line) const
{
    int row = line - 1;
    if (row < 0 || row > RowCount())
        return 0;
    while (row < RowCount() && m_rows[size_t(row)].Line != line)
        row += std::max(1, m_rows[size_t(row)].InstRows);
    return row;
}

QString CSourceDocument::DisplayText(int row)
{
    const QString text = Util::ExpandTabs(RowText(row).toString(), m_tabWidth);
    const CSourceLine &r = Line(row);
    if (!r.IsSource && !text.isEmpty())
        return QString::fromLatin1(Util::GetSpaces(InstIndent(row))) + text;
    return text;
}

// Works on display text, so the columns count expanded tabs and the instruction indent, and the
// copy contains blanks instead of tabs.
QString CSourceDocument::SelectedText(const CTextSelection &selection)
{
    if (selection.IsEmpty())
        return QString();
    QPoint first;
    QPoint end;
    selection.GetNormalized(&first, &end);
    QStringList parts;
    if (selection.Block) {
        // A block's end row is exclusive, whereas the end row of a running selection below is
        // included up to its end column.
        for (int row = first.y(); row < end.y(); ++row)
            parts << DisplayText(row).mid(first.x(), end.x() - first.x());
    } else {
        for (int row = first.y(); row <= end.y(); ++row) {
            QString text = DisplayText(row);
            // Cut the end first: the end column counts from the row's start.
            if (row == end.y())
                text = text.left(end.x());
            if (row == first.y())
                text = text.mid(first.x());
            parts << text;
        }
    }
    return parts.join(QLatin1Char('\n'));
}

// Carries the comment state from row to row: a row stores the state after its own text, 1 while a
// block comment is still open. It reads the rows in order from the top, as each result depends on
// the ones before.
void CSourceDocument::ScanBlockComments()
{
    int state = 0;
    for (int row = 0; row < RowCount(); ++row) {
        CSourceLine &r = m_rows[size_t(row)];
        // Instruction rows store 0 but leave the carried state alone, so a comment continues
        // across them.
        if (!r.IsSource) {
            r.HighlighterState = 0;
            continue;
        }
        const QStringView text = RowText(row);
        const qsizetype c = text.indexOf(QLatin1String("/*"));
        const qsizetype d = text.indexOf(QLatin1String("//"));
        const qsizetype e = text.indexOf(QLatin1String("*/"));
        if (e < c) {
            if (d == -1 || d > c)
                state = 1;
        } else if (e > c) {
            if (e > d)
                state = 0;
        }
        r.HighlighterState = state;
    }
}

void CSourceDocument::ClearColorRanges()
{
    for (CSourceLine &r : m_rows)
        r.ColorRanges.clear();
}

// Puts one row per address below a source row and returns how many were added. A row that already
// has instruction rows is refused, so they must be removed before a new set goes in. Rows further
// down shift, which makes row numbers held by callers stale.
int CSourceDocument::InsertInstRows(int row, const QList<U32> &addrs, const QList<QString> &texts, U32 maxInstLen)
{
    CSourceLine *owner = MutableLine(row);
    if (!owner || !owner->IsSource || owner->InstRows != 0)
        return 0;
    const int line = owner->Line;
    std::vector<CSourceLine> inserted;
    inserted.reserve(size_t(addrs.size()));
    int group = 0;
    for (int j = 0; j < addrs.size(); ++j) {
        const U32 a = addrs[j];
        // A distance above the longest instruction, in either direction, starts a new group: with
        // a maximum of 4, addresses 0x100, 0x104 and 0x200 get groups 0, 0 and 1. The 64-bit
        // difference keeps a backward step from wrapping around.
        if (j > 0 && U64(std::llabs(I64(a) - I64(addrs[j - 1]))) > maxInstLen)
            ++group;
        // Texts are kept by address, not by row; an address without a supplied text gets an empty
        // one.
        m_instTexts.insert(a, j < texts.size() ? texts[j] : QString());
        CSourceLine r;
        r.IsSource = false;
        r.HasOwnCode = 0;
        r.Start = 0;
        r.Address = a;
        r.OwnerDistance = j + 1;
        r.AddrGroup = group;
        r.Line = line;
        r.Length = int(m_instTexts.value(a).size());
        r.TabCount = 0;
        inserted.push_back(std::move(r));
    }
    m_rows.insert(m_rows.begin() + row + 1, std::make_move_iterator(inserted.begin()),
                  std::make_move_iterator(inserted.end()));
    // The insertion may have moved the rows in memory, so the earlier pointer must not be used any
    // more.
    owner = &m_rows[size_t(row)];
    owner->InstRows = int(inserted.size());
    m_widest = -1;
    return int(inserted.size());
}

int CSourceDocument::RemoveInstRows(int row)
{
    CSourceLine *owner = MutableLine(row);
    if (!owner || !owner->IsSource)
        return 0;
    // Limited to the rows that really follow, so the erase cannot run past the end. The stored
    // texts stay until the next SetText.
    const int n = std::min(owner->InstRows, RowCount() - row - 1);
    m_rows.erase(m_rows.begin() + row + 1, m_rows.begin() + row + 1 + n);
    m_rows[size_t(row)].InstRows = 0;
    m_widest = -1;
    return n;
}

// For a block, takes the corners separately and makes the end row exclusive: a drag from (5,4) to
// (2,1) gives (2,1) and (5,5). Otherwise the two points are only put in reading order, by row and
// then by column.
void CTextSelection::GetNormalized(QPoint *first, QPoint *end) const
{
    if (Block) {
        *first = QPoint(std::min(Start.x(), End.x()), std::min(Start.y(), End.y()));
        *end = QPoint(std::max(Start.x(), End.x()), std::max(Start.y(), End.y()) + 1);
        return;
    }
    const QPoint a = Start;
    // A negative end coordinate counts as the document's start, so the selection then runs from
    // there to Start.
    const QPoint b = (End.x() < 0 || End.y() < 0) ? QPoint(0, 0) : End;
    const bool aFirst = a.y() < b.y() || (a.y() == b.y() && a.x() <= b.x());
    *first = aFirst ? a : b;
    *end = aFirst ? b : a;
}
