// CTableHeader: settings, section lookups, and the state text's writer, reader and application.
#include "ui/framework/TableHeader.h"

#include "ui/framework/Fonts.h"
#include "ui/framework/ModelViewWindow.h"

#include "foundation/Format.h"

namespace {

// Turns a header's column layout into one line of text and back, and translates between the column
// numberings. SaveState writes the visible columns by title in screen order; RestoreState checks
// the owner name, finds the titles again and fills m_state; ApplyState then hides, shows, sizes
// and moves the sections. Columns are matched by title, so the model with its header texts must be
// set before either direction is used. A logical index is the model's column, a visual index its
// place on screen with hidden ones counted, and a visible index that place without them.
struct KeyName {
    int key;
    const char *text;
};
// In the order a part is matched against them.
constexpr KeyName kKeys[] = {
    {CTableHeader::STATE_TABLE_HEADER, "TableHeader"}, {CTableHeader::STATE_SORT_COL, "SortCol"},
    {CTableHeader::STATE_SORT_ORDER, "SortOrder"},     {CTableHeader::STATE_VISIBLE_COLS, "VisibleCols"},
    {CTableHeader::STATE_COL_WIDTHS, "ColWidths"},
};

// Climbs from the parent upwards, so the nearest model window wins when several are nested. Null
// when the header sits in none, which callers have to handle.
CModelViewWindow *OwnerWindow(const QWidget *header)
{
    for (QWidget *w = header->parentWidget(); w; w = w->parentWidget())
        if (auto *window = qobject_cast<CModelViewWindow *>(w))
            return window;
    return nullptr;
}

// The entries of a "[a;b;c]" list, at most the first kMaxStateColumns, unquoted.
QStringList ListEntries(QString value)
{
    value.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    // An empty list still splits into one empty entry; it is no number, and it matches no column
    // that has a title.
    QStringList entries = value.split(QLatin1Char(';'));
    // The cut to 10 entries also keeps the callers within the 16 places of the state's arrays.
    if (entries.size() > CTableHeader::kMaxStateColumns)
        entries = entries.mid(0, CTableHeader::kMaxStateColumns);
    for (QString &entry : entries)
        entry = Util::UnquoteText(entry);
    return entries;
}

} // namespace

CTableHeader::CTableHeader(QWidget *pParent)
    : QHeaderView(Qt::Horizontal, pParent)
{
    setSectionsMovable(true);
    setFont(GetFont(FONT_TABLE_HEADER));
    setFixedHeight(GetLineHeight(FONT_ITEM_NAME) + 7);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setDefaultSectionSize(10);
    setSortIndicator(0, Qt::AscendingOrder);
    setStretchLastSection(true);
}

QSize CTableHeader::sizeHint() const
{
    // The height of 0 has no effect on screen: setFixedHeight in the constructor sets the minimum
    // and maximum that decide it.
    return QSize(QHeaderView::sizeHint().width() + 20, 0);
}

// The signal carries the visibility, the opposite of Hide, and is sent even when nothing changed.
// Calling setSectionHidden directly would leave listeners of the signal uninformed.
void CTableHeader::SetSectionHidden(int LogicalIdx, bool Hide)
{
    setSectionHidden(LogicalIdx, Hide);
    emit SectionVisibilityChanged(LogicalIdx, !Hide);
}

QString CTableHeader::GetOwnerName() const
{
    if (CModelViewWindow *window = OwnerWindow(this))
        return window->GetName();
    return objectName();
}

QString CTableHeader::GetHeaderText(int LogicalIdx) const
{
    return model() ? model()->headerData(LogicalIdx, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

int CTableHeader::FindSection(const QString &Text) const
{
    for (int i = 0; i < count(); ++i)
        if (GetHeaderText(i) == Text)
            return i;
    return -1;
}

// The visual position less the hidden sections before it. With columns 0 to 3 in order and column
// 1 hidden, column 3 has visual index 3 and one hidden before it, so the result is 2. A hidden
// column gets the place it would take if shown; an unknown one gives -1.
int CTableHeader::GetVisibleIndex(int LogicalIdx) const
{
    const int visual = visualIndex(LogicalIdx);
    int hidden = 0;
    for (int v = 0; v < visual; ++v)
        if (isSectionHidden(logicalIndex(v)))
            ++hidden;
    return visual - hidden;
}

int CTableHeader::GetLogicalIndex(int VisibleIdx) const
{
    int seen = 0;
    for (int v = 0; v < count(); ++v) {
        const int logical = logicalIndex(v);
        if (isSectionHidden(logical))
            continue;
        // Compares before counting on. With column 1 of four hidden, VisibleIdx 2 passes column 0
        // at 0 and column 2 at 1, and returns column 3 at 2, the reverse of GetVisibleIndex.
        if (seen++ == VisibleIdx)
            return logical;
    }
    return -1;
}

QString CTableHeader::SaveState() const
{
    QStringList names;
    QStringList widths;
    // Looks at the first 16 visual positions and stops after 10 visible columns; what lies beyond
    // is not saved. Names and widths grow in the same pass, so entry k of both lists means the
    // same column.
    for (int v = 0; v < count() && v < 16 && names.size() < kMaxStateColumns; ++v) {
        const int logical = logicalIndex(v);
        if (isSectionHidden(logical))
            continue;
        names.append(Util::QuoteText(GetHeaderText(logical)));
        widths.append(QString::number(sectionSize(logical)));
    }
    const QString sortText = GetHeaderText(sortIndicatorSection());
    // The owner entry has to stay first, because RestoreState rejects a text that begins with
    // another key.
    const QStringList entries = {
        QStringLiteral("TableHeader=") + Util::QuoteText(GetOwnerName()),
        QStringLiteral("SortCol=") + Util::QuoteText(sortText.isEmpty() ? QStringLiteral("None") : sortText),
        QStringLiteral("SortOrder=")
            + Util::QuoteText(sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral("ASCENDING")
                                                                         : QStringLiteral("DESCENDING")),
        QStringLiteral("VisibleCols=[") + names.join(QLatin1Char(';')) + QLatin1Char(']'),
        QStringLiteral("ColWidths=[") + widths.join(QLatin1Char(';')) + QLatin1Char(']'),
    };
    return entries.join(QStringLiteral(", "));
}

bool CTableHeader::RestoreState(QString Text)
{
    // Header lines end a line at "$$" rather than "#": column titles may hold "#".
    int cut = int(Text.indexOf(QLatin1String("//")));
    if (cut < 0)
        cut = int(Text.indexOf(QLatin1String("$$")));
    if (cut >= 0)
        Text.truncate(cut);
    const QStringList parts = Text.split(QLatin1Char(','));
    // The own name is unquoted before hashing just as the value in the text is, so that both
    // hashes are taken from the same form.
    const U32 ownerHash = Util::Hash32(Util::UnquoteText(GetOwnerName()));
    bool first = true;
    for (QString part : parts) {
        part = part.trimmed();
        int key = -1;
        // No key begins with another one, so at most one can match. A part that matches none keeps
        // -1 and falls through to the default case.
        for (const KeyName &k : kKeys)
            if (part.startsWith(QLatin1String(k.text))) {
                key = k.key;
                break;
            }
        const int eq = int(part.indexOf(QLatin1Char('=')));
        const QString value = Util::UnquoteText(eq >= 0 ? part.mid(eq + 1) : part);
        if (first) {
            // The owner entry must come first and name this header's window.
            if (key != STATE_TABLE_HEADER || Util::Hash32(value) != ownerHash)
                return false;
            // The old state is dropped only after the owner matched, so a foreign line leaves it
            // intact.
            m_state = STATE();
            first = false;
        }
        switch (key) {
        case STATE_TABLE_HEADER:
            m_state.OwnerHash = Util::Hash32(value);
            break;
        case STATE_SORT_COL: {
            const int section = FindSection(value);
            // A title no longer found, or the "None" written for no sort column, leaves the
            // default column 0.
            if (section >= 0)
                m_state.SortColumn = section;
            break;
        }
        case STATE_SORT_ORDER:
            // "DESCENDING" does not contain "ASCENDING", as it has an E where the A would be, so
            // the search tells them apart. Any other text counts as descending.
            m_state.SortOrder = value.contains(QLatin1String("ASCENDING"), Qt::CaseInsensitive)
                ? Qt::AscendingOrder
                : Qt::DescendingOrder;
            break;
        case STATE_VISIBLE_COLS: {
            // Starts over, so a repeated entry replaces the earlier one. Titles the model no
            // longer has are left out and do not count.
            m_state.VisibleCount = 0;
            for (const QString &entry : ListEntries(value)) {
                const int section = FindSection(entry);
                if (section >= 0)
                    m_state.VisibleColumns[m_state.VisibleCount++] = section;
            }
            break;
        }
        case STATE_COL_WIDTHS: {
            int n = 0;
            std::fill(std::begin(m_state.ColumnWidths), std::end(m_state.ColumnWidths), 0);
            for (const QString &entry : ListEntries(value)) {
                bool ok = false;
                const int width = entry.toInt(&ok, 10);
                if (ok)
                    m_state.ColumnWidths[n++] = width;
            }
            break;
        }
        default:
            break;
        }
    }
    if (first)
        return false;
    if (IsStateValid())
        return true;
    m_state = STATE();
    return false;
}

bool CTableHeader::IsStateValid() const
{
    if (m_state.VisibleCount <= 0)
        return false;
    for (int k = 0; k < m_state.VisibleCount; ++k)
        if (m_state.VisibleColumns[k] < 0 || m_state.VisibleColumns[k] >= count())
            return false;
    return true;
}

bool CTableHeader::ApplyState()
{
    // Checked again here because count() may have changed since RestoreState, and a stored index
    // could now be out of range.
    if (!IsStateValid())
        return false;
    CModelViewWindow *window = OwnerWindow(this);
    for (int i = 0; i < count(); ++i) {
        // A column the user cannot show again from the menu is never hidden.
        if (window && !window->IsColumnHideable(i))
            continue;
        SetSectionHidden(i, true);
    }
    for (int k = 0; k < m_state.VisibleCount; ++k)
        SetSectionHidden(m_state.VisibleColumns[k], false);
    setSectionsMovable(true);
    for (int k = 0; k < m_state.VisibleCount; ++k)
        resizeSection(m_state.VisibleColumns[k], m_state.ColumnWidths[k]);
    // Fills the positions from the left. Columns 0, 1, 2 with {2, 0} stored: column 2 moves from 2
    // to 0, giving 2, 0, 1; column 0 is then already at 1. A move shifts the others, so
    // visualIndex must be read anew each time. Columns not stored end up behind.
    for (int k = 0; k < m_state.VisibleCount; ++k)
        moveSection(visualIndex(m_state.VisibleColumns[k]), k);
    setSortIndicator(m_state.SortColumn, Qt::SortOrder(m_state.SortOrder));
    return true;
}
