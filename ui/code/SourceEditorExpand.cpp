// CSourceEditor: line expansion, the instruction rows below an expanded source line.
#include "ui/code/SourceEditor.h"

#include "ui/code/SourceCodeInfo.h"
#include "ui/code/SourceEditorPrefs_p.h"

#include "foundation/Format.h"

#include <QScrollBar>

namespace {

// Column of the first ";" of an instruction text, so comments line up.
constexpr int kCommentColumn = 40;
// Characters the encoding field of an instruction row takes at least.
constexpr int kEncodingWidth = 9;

bool SameLine(const CSrcLoc &a, const CSrcLoc &b)
{
    return a.File == b.File && a.Line == b.Line;
}

} // namespace

bool CSourceEditor::IsRowExpandable(int Row)
{
    return GetLine(Row).IsSource && HasOwnCode(Row);
}

void CSourceEditor::RequestLineExpansion(const CSrcLoc &Loc)
{
    RequestLinesExpansion({Loc});
}

// Only records what is to be expanded and announces it; the rows appear when
// ApplyPendingExpansions runs. A new request replaces the pending one, and an empty list just
// clears it without a signal.
void CSourceEditor::RequestLinesExpansion(const QList<CSrcLoc> &Locs)
{
    ClearPendingExpansions();
    if (Locs.isEmpty())
        return;
    for (const CSrcLoc &loc : Locs) {
        m_pendingLocs << loc;
        for (U32 addr : SourceCodeInfo::Get().InstAddrsAt(loc)) {
            // The set filters duplicates while the list keeps the order of first sight: lines with
            // addresses A, B and B, C leave A, B, C.
            if (!m_pendingAddrs.contains(addr)) {
                m_pendingAddrs.insert(addr);
                m_pendingAddrOrder << addr;
            }
        }
    }
    emit LineExpansionRequested();
}

QList<U32> CSourceEditor::GetPendingExpansionAddrs() const
{
    return m_pendingAddrOrder;
}

void CSourceEditor::ClearPendingExpansions()
{
    m_pendingLocs.clear();
    m_pendingAddrs.clear();
    m_pendingAddrOrder.clear();
}

// Second half of an expansion, working through the lines that RequestLinesExpansion stored.
void CSourceEditor::ApplyPendingExpansions()
{
    // The copy keeps the list stable should a receiver of the signals below start a new request.
    const QList<CSrcLoc> locs = m_pendingLocs;
    for (const CSrcLoc &loc : locs)
        ExpandLine(loc);
    // An inserted row may be wider than the widest one known so far.
    m_doc.InvalidateWidestRow();
    // A scroll bar limits the value to its present range. With 120 saved and a maximum of 100 this
    // sets 100; once the range has grown, the second call below reaches 120.
    if (m_savedVScroll >= 0 && m_vBar)
        m_vBar->setValue(m_savedVScroll);
    Repaint();
    UpdateScrollBars();
    // One expanded line is reported by its number, several by -1, and none gives no signal.
    if (locs.size() == 1)
        emit LineExpansionStateToggled(locs.first().Line);
    else if (locs.size() > 1)
        emit LineExpansionStateToggled(-1);
    // The range may have grown with the new rows.
    if (m_savedVScroll >= 0 && m_vBar)
        m_vBar->setValue(m_savedVScroll);
    if (m_savedHScroll >= 0 && m_hBar)
        m_hBar->setValue(m_savedHScroll);
    // -1 means that no scroll position is waiting to be restored.
    m_savedHScroll = -1;
    m_savedVScroll = -1;
}

void CSourceEditor::ExpandLine(const CSrcLoc &loc)
{
    const int row = GetRowOfLine(loc.Line);
    const CSourceLine &owner = GetLine(row);
    // A value not asked yet counts as code of its own.
    if (owner.HasOwnCode == 0 || !owner.IsSource)
        return;
    // Done before the early return, so a line that is already expanded is remembered as well.
    RememberExpanded(loc);
    if (owner.Expanded)
        return;
    const QAddrList addrs = SourceCodeInfo::Get().InstAddrsAt(loc);
    QList<QString> texts;
    texts.reserve(addrs.size());
    // The texts run parallel to the addresses, one for each in the same order.
    for (U32 addr : addrs)
        texts << FormatInstRow(addr);
    const int inserted = m_doc.InsertInstRows(row, addrs, texts, SourceCodeInfo::Get().MaxInstLen());
    // Fetched anew after the insertion, which may move the rows in memory; the reference taken
    // above is not used past that point.
    CSourceLine *r = m_doc.MutableLine(row);
    r->ExpansionAddrs = addrs;
    if (!addrs.isEmpty())
        r->LastAddress = addrs.last();
    r->Expanded = true;
    // Keeps the cursor on its text: expanding row 5 by 3 rows moves a cursor on row 8 to row 11,
    // while one on or above row 5 stays.
    if (row < m_cursor.y() && inserted > 0) {
        const int cursorRow = m_cursor.y() + inserted;
        m_cursor = QPoint(std::clamp(m_cursor.x(), 0, std::max(0, GetLineLength(cursorRow))), cursorRow);
    }
}

QString CSourceEditor::FormatInstRow(U32 addr) const
{
    QString head = Util::FormatHex(addr, 8, false, true).replace(Util::DIGIT_SEPARATOR, QLatin1Char(' '));
    if (SourceEditorPrefs::ShowEncodingsAsm()) {
        const QString encoding =
            SourceCodeInfo::Get().EncodingText(addr).replace(Util::DIGIT_SEPARATOR, QLatin1Char(' '));
        head += QStringLiteral("   ") + encoding;
        // Pads short encodings so that the instruction texts line up: 4 characters get 5 spaces.
        if (encoding.size() < kEncodingWidth)
            head += QString(kEncodingWidth - encoding.size(), QLatin1Char(' '));
    }
    // Only the address and encoding are put in upper case; the instruction text is appended later
    // as it is.
    head = head.toUpper() + QStringLiteral("  ");
    QString text = SourceCodeInfo::Get().InstText(addr);
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
    // A semicolon at index 12 is pushed by 28 spaces to column 40. One at index 45 is already past
    // it and gets a single space.
    if (semicolon >= 0)
        text.insert(semicolon, QString(std::max<qsizetype>(1, kCommentColumn - semicolon), QLatin1Char(' ')));
    return head + text;
}

// Removing the old entry first prevents duplicates and makes the line the most recently expanded
// one.
void CSourceEditor::RememberExpanded(const CSrcLoc &loc)
{
    ForgetExpanded(loc);
    m_expandedLines.insert(DocKey(), loc);
}

void CSourceEditor::ForgetExpanded(const CSrcLoc &loc)
{
    const U32 key = DocKey();
    // Entries with the same key are adjacent, so the loop ends at the first other key. Erasing
    // returns the next valid iterator.
    for (auto it = m_expandedLines.find(key); it != m_expandedLines.end() && it.key() == key;) {
        if (SameLine(it.value(), loc))
            it = m_expandedLines.erase(it);
        else
            ++it;
    }
}

QList<CSrcLoc> CSourceEditor::GetExpandedLines() const
{
    QList<CSrcLoc> lines = m_expandedLines.values(DocKey());
    // values() lists the newest entry first; reversing restores the order in which the lines were
    // expanded.
    std::reverse(lines.begin(), lines.end());
    return lines;
}

void CSourceEditor::ForgetExpandedLines(const QString &Path)
{
    m_expandedLines.remove(CSrcLoc::FileIndexOfPath(Path));
}

// With Forget false the line stays in the remembered list although its rows go. Repainting and
// signals are left to the callers.
void CSourceEditor::CollapseLine(const CSrcLoc &Loc, bool Forget)
{
    const int row = GetRowOfLine(Loc.Line);
    if (!IsRowExpandable(row) || !GetLine(row).Expanded)
        return;
    if (Forget)
        ForgetExpanded(Loc);
    const int removed = m_doc.RemoveInstRows(row);
    if (row < m_cursor.y()) {
        // A cursor inside the removed rows lands on the source row, one below moves up by the full
        // count. With row 5 and 3 rows removed, row 7 becomes 5 and row 10 becomes 7.
        const int cursorRow = m_cursor.y() - std::min(removed, m_cursor.y() - row);
        m_cursor = QPoint(std::clamp(m_cursor.x(), 0, std::max(0, GetLineLength(cursorRow))), cursorRow);
    }
    m_doc.MutableLine(row)->Expanded = false;
}

void CSourceEditor::CollapseRow(int Row)
{
    if (!IsRowExpandable(Row) || !GetLine(Row).Expanded)
        return;
    const int line = GetLine(Row).Line;
    CollapseLine(RowLoc(Row), true);
    Repaint();
    emit LineExpansionStateToggled(line);
}

// Collapsing happens at once, whereas expanding is only requested here.
void CSourceEditor::ToggleRowExpansion(int Row)
{
    if (!IsRowExpandable(Row))
        return;
    if (GetLine(Row).Expanded)
        CollapseRow(Row);
    else
        RequestLineExpansion(RowLoc(Row));
}

void CSourceEditor::CollapseAllLines(bool Forget)
{
    // The row count is read on every pass because collapsing removes rows. They lie below the
    // current row, so the index stays right.
    for (int row = 0; row < GetRowCount(); ++row)
        if (GetLine(row).IsSource && GetLine(row).Expanded)
            CollapseLine(RowLoc(row), Forget);
    Repaint();
    UpdateScrollBars();
    emit LineExpansionStateToggled(-1);
}

void CSourceEditor::OnActionExpandAllTriggered()
{
    QList<CSrcLoc> locs;
    for (int row = 0; row < GetRowCount(); ++row)
        if (GetLine(row).IsSource && HasOwnCode(row) && !GetLine(row).Expanded)
            locs << RowLoc(row);
    RequestLinesExpansion(locs);
}

void CSourceEditor::OnActionCollapseAllTriggered()
{
    CollapseAllLines(true);
}

// A row whose code state has not been asked yet counts as having code. With no such rows both this
// and IsAllCollapsed return true.
bool CSourceEditor::IsAllExpanded() const
{
    for (int row = 0; row < GetRowCount(); ++row) {
        const CSourceLine &r = GetLine(row);
        if (r.IsSource && r.HasOwnCode != 0 && !r.Expanded)
            return false;
    }
    return true;
}

bool CSourceEditor::IsAllCollapsed() const
{
    for (int row = 0; row < GetRowCount(); ++row) {
        const CSourceLine &r = GetLine(row);
        if (r.IsSource && r.HasOwnCode != 0 && r.Expanded)
            return false;
    }
    return true;
}

bool CSourceEditor::IsInExpansionBar(QPoint Point) const
{
    if (!ExpansionBarShown())
        return false;
    const int left = LineNumberArea();
    // The bar is as wide as a line is high, both edges excluded: from 40 with height 16 it covers
    // 41 to 55.
    return left < Point.x() && Point.x() < left + GetLineHeight();
}
