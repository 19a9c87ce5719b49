// CTableModel: roles answered through the owning window, item flags, change notifications, tooltips and value texts.
#include "ui/framework/TableModel.h"

#include "ui/framework/Fonts.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/ToolTip.h"

#include "foundation/Parse.h"

#include <QRegularExpression>

namespace {

// The digit-group separator of the number formatting (a punctuation space).
constexpr QChar kGroupSeparator(0x2008);

// Two invalid indexes count as the same item. IsCurrentRow needs that, since the parents of
// top-level rows are invalid.
bool SameItem(const QModelIndex &a, const QModelIndex &b)
{
    return a.row() == b.row() && a.column() == b.column() && a.internalId() == b.internalId()
        && a.model() == b.model();
}

} // namespace

CTableModel::CTableModel(CModelViewWindow *pWindow)
    : QAbstractTableModel(pWindow), m_window(pWindow)
{
    if (m_window)
        connect(m_window, &CWindow::VisibilityChanged, this, &CTableModel::OnVisibilityChanged);
}

CModelViewWindow *CTableModel::GetWindow() const { return m_window; }

quint64 CTableModel::GetItemId(const QModelIndex &Index)
{
    return quint64(Index.internalId());
}

// Roles that need no window are answered first, so they work without one. Display text is not
// supplied here: the base answer for it is empty, and a concrete model has to add it.
QVariant CTableModel::data(const QModelIndex &Index, int Role) const
{
    CModelViewWindow *window = GetWindow();
    switch (Role) {
    case Qt::EditRole:
        // Goes through the virtual call, so an editor starts with the text the concrete model
        // displays.
        return data(Index, Qt::DisplayRole);
    case Qt::TextAlignmentRole:
        // Cells take the alignment of their column's header, so that the two line up.
        return headerData(Index.column(), Qt::Horizontal, Qt::TextAlignmentRole);
    case ROLE_ITEM_ID:
        return QVariant::fromValue<qint64>(qint64(GetItemId(Index)));
    default:
        break;
    }
    if (!window)
        return QVariant();
    switch (Role) {
    case Qt::FontRole:
        return window->GetColumnFont(Index.column());
    case Qt::BackgroundRole: {
        const QColor color = window->GetItemBackgroundColor(Index);
        // An invalid color becomes an empty answer, which leaves the choice to the view's palette.
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor color = window->GetItemTextColor(Index);
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::SizeHintRole:
        return window->GetItemSizeHint(Index);
    default:
        return QVariant();
    }
}

QVariant CTableModel::TitledHeaderData(const char *const *Titles, int Count, int Section,
                                       Qt::Orientation Orientation, int Role) const
{
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < Count)
        return QString::fromLatin1(Titles[Section]);
    // The qualified name matters: an override of headerData that calls this helper would otherwise
    // be entered again without end. A section past the titles gets Qt's default, its number plus
    // one, so section 3 with three titles shows 4.
    return CTableModel::headerData(Section, Orientation, Role);
}

QVariant CTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    CModelViewWindow *window = GetWindow();
    if (Role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    if (window) {
        switch (Role) {
        case Qt::SizeHintRole:
            return window->GetColumnSizeHint(Section);
        case Qt::TextAlignmentRole:
            // Columns with this flag are right-aligned; others break out to Qt's default, which
            // gives no alignment.
            if (window->GetColumnFlags(Section) & COLUMN_FLAG_DEC)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            break;
        case ROLE_COLUMN_FLAGS:
            return int(window->GetColumnFlags(Section));
        case ROLE_COLUMN_DISPLAY_FORMAT:
            return int(window->GetColumnDisplayFormat(Section));
        default:
            break;
        }
    }
    return QAbstractTableModel::headerData(Section, Orientation, Role);
}

// An item is live when the window is active, or when it has live update and the item a refresh
// rate above 0. Live items are editable where their column is; the extra row is editable in any
// state. Items that are not live carry the inactive bits as well.
Qt::ItemFlags CTableModel::flags(const QModelIndex &Index) const
{
    if (!Index.isValid())
        return Qt::ItemIsEnabled;
    // The view asks twice per row whenever it lays the rows out: what the
    // answer needs is read in its cheapest order.
    CModelViewWindow *window = m_window;
    // The active test comes first, so the refresh rate is not asked for while the window is
    // active.
    const bool live = window
        && (window->IsActive()
            || (window->TestFlag(WINDOW_FLAG_LIVE_UPDATE) && window->GetItemRefreshRate(Index) > 0));
    const bool editable = (live && window->IsColumnEditable(Index.column())) || (HasExtraRow() && IsExtraRow(Index));
    int result = Qt::ItemIsEnabled;
    if (editable)
        result |= Qt::ItemIsEditable;
    if (!live)
        result |= ITEM_FLAGS_INACTIVE;
    if (NeverHasChildren(Index))
        result |= Qt::ItemNeverHasChildren;
    return Qt::ItemFlags(result);
}

// True for any parent, so a view may call fetchMore at any time; a model that loads nothing on
// demand can keep Qt's fetchMore, which does nothing.
bool CTableModel::canFetchMore(const QModelIndex &) const { return true; }

QModelIndex CTableModel::sibling(int Row, int Column, const QModelIndex &Index) const
{
    // QAbstractTableModel's version looks the cell up at the top level. The one called here keeps
    // the parent, so siblings of a row inside a group stay in that group.
    return QAbstractItemModel::sibling(Row, Column, Index);
}

void CTableModel::Clear()
{
    beginResetModel();
    // What goes away is decided by the concrete model's removeRows; Qt's own removes nothing and
    // returns false.
    removeRows(0, rowCount(QModelIndex()), QModelIndex());
    endResetModel();
}

void CTableModel::Refresh() { Reset(); }

// Views drop their indexes, selection and opened groups on a reset. Unlike OnVisibilityChanged,
// this does not open the groups again.
void CTableModel::Reset()
{
    beginResetModel();
    endResetModel();
    if (CModelViewWindow *window = GetWindow())
        window->SetSortIndicator(-1, -1);
}

void CTableModel::OnVisibilityChanged(bool Visible)
{
    // Each real change resets the model, hiding as well as showing; a repeated notice of the same
    // state must not, as it would cost the selection.
    if (Visible == m_visible)
        return;
    m_visible = Visible;
    // A hidden window's view is rebuilt when it shows again; the groups the
    // user opened stay open (the reset alone would close them all).
    CModelViewWindow *window = GetWindow();
    // Has to be read before the reset, after which the view no longer knows which groups were
    // open.
    const VIEW_STATE expansion = window ? window->GetExpansion() : VIEW_STATE();
    beginResetModel();
    endResetModel();
    if (window) {
        window->SetSortIndicator(-1, -1);
        window->ApplyExpansion(expansion);
    }
}

int CTableModel::UpdateItem(const QModelIndex &) { return 0; }
int CTableModel::InvalidateItem(const QModelIndex &) { return 0; }
// Returns false without writing to the pointer, so a caller may use the address only after a true
// result.
bool CTableModel::GetRelatedStartAddr(const QModelIndex &, U32 *) const { return false; }
// Neither rank is written on false; check the result before reading them.
bool CTableModel::GetSortRank(const QModelIndex &, I64 *, I64 *) const { return false; }
// With false, flags leaves out Qt::ItemNeverHasChildren and a tree view has to ask the model for
// children.
bool CTableModel::NeverHasChildren(const QModelIndex &) const { return false; }

// Sends one notice for each run of neighbours with the same parent. Rows 2, 3, 7 of one group
// followed by rows 0, 1 of another give two notices, 2 to 7 and 0 to 1; rows 4 to 6 are covered
// although not listed. The list must be sorted by parent and ascending by row, or a range would
// start below its end. An empty list sends nothing.
void CTableModel::NotifyRowsChanged(const QModelIndexList &Indexes, int FirstCol, int LastCol)
{
    int start = 0;
    while (start < Indexes.size()) {
        int end = start;
        // Parents are told apart by internal id alone; top-level rows have the invalid parent,
        // whose id is 0.
        const quintptr parent = Indexes.at(start).parent().internalId();
        while (end + 1 < Indexes.size() && Indexes.at(end + 1).parent().internalId() == parent)
            ++end;
        NotifyChanged(Indexes.at(start).siblingAtColumn(FirstCol), Indexes.at(end).siblingAtColumn(LastCol));
        start = end + 1;
    }
}

void CTableModel::NotifyChanged(const QModelIndex &TopLeft, const QModelIndex &BottomRight)
{
    // One valid end is enough to pass the range on as given; only two invalid ones ask for the
    // whole top level. Rows inside groups are not part of that.
    if (TopLeft.isValid() || BottomRight.isValid()) {
        EmitDataChanged(TopLeft, BottomRight);
        return;
    }
    // The whole top level; on an empty model both ends are invalid and the view ignores it.
    EmitDataChanged(index(0, 0), index(rowCount(QModelIndex()) - 1, columnCount(QModelIndex()) - 1));
}

void CTableModel::EmitDataChanged(const QModelIndex &TopLeft, const QModelIndex &BottomRight)
{
    CModelViewWindow *window = GetWindow();
    if (window && SameItem(TopLeft, BottomRight)) {
        // One item: its whole row as the view shows it.
        const QModelIndexList row = window->GetRowIndexes(window->MapFromSource(TopLeft));
        if (!row.isEmpty())
            emit dataChanged(window->MapToSource(row.first()), window->MapToSource(row.last()));
        return;
    }
    emit dataChanged(TopLeft, BottomRight);
}

QString CTableModel::GetPlainValueText(const QString &Text) const
{
    QString text = Text;
    if (text.contains(QLatin1String("('"))) {
        text = Util::RemoveBracketed(text, QStringLiteral("()"));
        text.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        text = text.trimmed();
    }
    // More than one quote is required, so the single quote of a binary number such as b'1010
    // survives. GetValueTextBase needs it to recognize base 2.
    if (text.count(QLatin1Char('\'')) > 1 || text.count(QLatin1Char('"')) > 1) {
        text = Util::RemoveBracketed(text, QStringLiteral("'\""));
        text.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
        text = text.trimmed();
    }
    // The symbol a pointer points into ("0x2000 0008 <g_buf+4>") is no part of the number.
    static const QRegularExpression symbol(QStringLiteral(" <[^<>]*>$"));
    // Matches only at the very end and after a space: "0x20 <g_buf+4>" becomes "0x20".
    text.remove(symbol);
    return text;
}

// Guesses the base from the notation; 0 means undecided, and ParseValueText then takes the
// caller's base.
int CTableModel::GetValueTextBase(const QString &Text)
{
    if (Text.contains(QLatin1String("b'")))
        return 2;
    if (Text.contains(QLatin1String("0x")))
        return 16;
    // Without a prefix, the position of the last group separator decides. Writing it as a space,
    // "1234 5678" has it at 4 and is read as hexadecimal, "123 456" has it at 3 and is read as
    // decimal. Any other position, or none (-1), leaves the base open.
    const int last = int(Text.lastIndexOf(kGroupSeparator));
    if (last == 4)
        return 16;
    if (last == 3)
        return 10;
    return 0;
}

// The notation in the text outranks Base, which serves only when the text gives no hint. "b'1010"
// is read in base 2 and gives 10; "25" with Base 16 gives 37. pValue may be null to test the text
// only, and holds 0 after a failure.
bool CTableModel::ParseValueText(const QString &Text, U64 *pValue, int Base)
{
    if (pValue)
        *pValue = 0;
    QString text = GetPlainValueText(Text);
    int base = GetValueTextBase(text);
    if (base == 0)
        base = Base;
    text.remove(kGroupSeparator).remove(QLatin1String("b'"));
    bool ok = false;
    // Reads 32 bits: a number above 4294967295 fails, as do a negative one and an empty text. The
    // "0x" may stay, as toUInt accepts it in base 16.
    const uint value = text.toUInt(&ok, base);
    if (ok && pValue)
        *pValue = value;
    return ok;
}

ITEM_ICON_INFO CTableModel::GetItemIconInfo(const QModelIndex &)
{
    ITEM_ICON_INFO info;
    info.PixelSize = GetLineHeight(FONT_ITEM_NAME);
    return info;
}

bool CTableModel::HasExtraRow() const
{
    CModelViewWindow *window = GetWindow();
    return window && window->HasExtraRow();
}

// Tests only for the last top-level row, row 4 of 5. Whether that row is an extra one is for
// HasExtraRow to say, so flags asks both.
bool CTableModel::IsExtraRow(const QModelIndex &Index) const
{
    return !Index.parent().isValid() && Index.row() + 1 == rowCount(QModelIndex());
}

// Counts the parents: 0 for a top-level row, 1 for its children.
int CTableModel::GetDepth(const QModelIndex &Index) const
{
    int depth = 0;
    for (QModelIndex p = Index.parent(); p.isValid(); p = p.parent())
        ++depth;
    return depth;
}

QString CTableModel::GetItemToolTip(const QModelIndex &Index) const
{
    const QVariant titleRole = data(Index, ROLE_TOOLTIP_TITLE_COL);
    // Without a title column, -1 matches no column, so the title stays empty and no cell is left
    // out on its account.
    const int titleCol = titleRole.isValid() ? titleRole.toInt() : -1;
    QString title;
    if (titleRole.isValid())
        title = data(index(Index.row(), titleCol, Index.parent()), Qt::DisplayRole).toString();
    QStringList labels;
    QStringList values;
    for (int col = 0; col < columnCount(QModelIndex()); ++col) {
        if (col == titleCol)
            continue;
        const QModelIndex cell = index(Index.row(), col, Index.parent());
        const QVariant skip = data(cell, ROLE_TOOLTIP_SKIP);
        if (skip.isValid() && skip.toInt() > 0)
            continue;
        const QString text = data(cell, Qt::DisplayRole).toString().trimmed();
        if (text.isEmpty())
            continue;
        // Label and value are added together, after every reason to skip the cell, so both lists
        // keep the same length and order.
        labels.append(headerData(col, Qt::Horizontal, Qt::DisplayRole).toString().trimmed());
        values.append(text);
    }
    // The shared tooltip object builds the text. Title and rows are both set on each call, so they
    // replace those of the item before.
    CToolTip *tip = CToolTip::_GetSingleton();
    tip->SetRawText(title);
    tip->SetRows(labels, values);
    return tip->GetText();
}

bool CTableModel::IsCurrentRow(const QModelIndex &Index) const
{
    // The column plays no part: any cell of the current row gives true. Row numbers repeat in each
    // group, so the parents have to match as well.
    const QModelIndex current = GetCurrentSourceIndex(-1);
    if (!current.isValid() || current.row() != Index.row())
        return false;
    const QModelIndex a = current.parent();
    const QModelIndex b = Index.parent();
    return SameItem(a, b);
}

// The window keeps its current index in the view's terms; it is mapped back here to compare with
// this model's own indexes. Invalid without a window or a current item.
QModelIndex CTableModel::GetCurrentSourceIndex(int Col) const
{
    CModelViewWindow *window = GetWindow();
    if (!window)
        return QModelIndex();
    const QModelIndex current = window->GetCurrentIndex(Col);
    return current.isValid() ? window->MapToSource(current) : QModelIndex();
}
