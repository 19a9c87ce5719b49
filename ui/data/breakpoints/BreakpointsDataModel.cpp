// CBreakpointsDataModel: the two-level table model behind the breakpoint window.
#include "BreakpointsDataModel.h"

#include "BreakpointBook.h"

#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "ui/framework/Colors.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/Pixmaps.h"

#include <utility>

namespace {

// Indexed by COLUMNS, so the order has to follow the enum: entry 6, "Skip #", heads COL_SKIP. A
// missing entry would still compile and leave a null pointer at the end.
const char *const kHeaders[CBreakpointsDataModel::COL_COUNT] = {
    "State", "Location", "Permitted Impl.", "Actual Impl.", "Context", "Task Filter", "Skip #", "Condition",
    "Script Callback",
};

// How much lighter or darker the secondary texts are drawn.
constexpr int kShade = 115;

} // namespace

CBreakpointsDataModel::CBreakpointsDataModel(CModelViewWindow *pWindow, CBreakpointBook &book)
    : CTableModel(pWindow)
    , m_book(book)
{
    setObjectName(QStringLiteral("BreakpointsDataModel"));
}

// index(), parent() and IndexOf() store the BP_ITEM itself in the index, and this reads it back.
// The cast is unchecked, so an index of another model, such as a proxy, must be mapped to this one
// first.
const BP_ITEM *CBreakpointsDataModel::GetItem(const QModelIndex &Index)
{
    return Index.isValid() ? static_cast<const BP_ITEM *>(Index.internalPointer()) : nullptr;
}

QModelIndex CBreakpointsDataModel::index(int Row, int Column, const QModelIndex &Parent) const
{
    if (Column < 0 || Column >= COL_COUNT || Row < 0)
        return QModelIndex();
    // An invalid parent stands for the top level, whose rows come straight from the bookkeeping. A
    // null row gives an invalid index.
    if (!Parent.isValid()) {
        BP_ITEM *item = m_book.Row(Row);
        return item ? createIndex(Row, Column, item) : QModelIndex();
    }
    const BP_ITEM *parentItem = GetItem(Parent);
    // An item that has a Parent is already on the second level and gets no children, which keeps
    // the tree at two levels.
    if (!parentItem || parentItem->Parent || Row >= parentItem->Derived.size())
        return QModelIndex();
    // Read access only: the list is never detached, so the pointer stays valid until the next reset.
    const BP_ITEM *child = &std::as_const(parentItem->Derived)[Row];
    return createIndex(Row, Column, const_cast<BP_ITEM *>(child));
}

// Takes the position from the item's own Row, without a search. Row must therefore match the
// item's place in its list, or the index will differ from the one index() makes for the same item.
QModelIndex CBreakpointsDataModel::IndexOf(const BP_ITEM *pItem, int Column) const
{
    if (!pItem)
        return QModelIndex();
    return createIndex(pItem->Row, Column, const_cast<BP_ITEM *>(pItem));
}

// Parents are given with column 0, since only that column has children in rowCount(). Top-level
// items have no Parent and so return an invalid index.
QModelIndex CBreakpointsDataModel::parent(const QModelIndex &Index) const
{
    const BP_ITEM *item = GetItem(Index);
    if (!item || !item->Parent)
        return QModelIndex();
    return createIndex(item->Parent->Row, 0, item->Parent);
}

int CBreakpointsDataModel::rowCount(const QModelIndex &Parent) const
{
    if (!Parent.isValid())
        return m_book.RowCount();
    // By Qt convention the children hang below column 0 only; the other cells of a source line
    // report none.
    if (Parent.column() != 0)
        return 0;
    const BP_ITEM *item = GetItem(Parent);
    return item && !item->Parent ? static_cast<int>(item->Derived.size()) : 0;
}

int CBreakpointsDataModel::columnCount(const QModelIndex &) const
{
    return COL_COUNT;
}

// The root answers true even while the table is empty. For items the answer agrees with
// rowCount(): a top-level item with at least one derived address.
bool CBreakpointsDataModel::hasChildren(const QModelIndex &Parent) const
{
    if (!Parent.isValid())
        return true;
    const BP_ITEM *item = GetItem(Parent);
    return item && !item->Parent && !item->Derived.isEmpty();
}

Qt::ItemFlags CBreakpointsDataModel::flags(const QModelIndex &Index) const
{
    Qt::ItemFlags f = CTableModel::flags(Index);
    if (Index.isValid())
        f |= Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Makes the state cell clickable; the click arrives in setData() as a check state.
    if (Index.isValid() && Index.column() == COL_STATE)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant CBreakpointsDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    return TitledHeaderData(kHeaders, COL_COUNT, Section, Orientation, Role);
}

QVariant CBreakpointsDataModel::data(const QModelIndex &Index, int Role) const
{
    const BP_ITEM *item = GetItem(Index);
    // An index without an item shows an empty text; other roles are left to the base class.
    if (!item)
        return Role == Qt::DisplayRole ? QVariant(QString()) : CTableModel::data(Index, Role);
    const int col = Index.column();
    switch (Role) {
    case Qt::DisplayRole:
        switch (col) {
        case COL_LOCATION: return CBreakpointBook::GetItemLocationText(*item, true, false, true);
        case COL_TYPE: return item->TypeText;
        case COL_IMPL: return item->ImplText;
        case COL_CONTEXT: return item->ContextText;
        case COL_TASK: return item->TaskText;
        // A skip count of -1 marks differing counts and is shown as a fixed text instead of a
        // number.
        case COL_SKIP: return item->SkipCount == -1 ? BreakpointText::kMultiple : Util::FormatDec(item->SkipCount, true);
        case COL_CONDITION: return item->ConditionText;
        case COL_CALLBACK: return item->ScriptCallback;
        default: return QString();
        }
    case Qt::CheckStateRole:
        if (col != COL_STATE)
            break;
        // BP_STATE_UNKNOWN gives the half-checked box, and a state that is neither on nor unknown
        // gives the empty one.
        if (item->State == BP_STATE_ON)
            return int(Qt::Checked);
        return int(item->State == BP_STATE_UNKNOWN ? Qt::PartiallyChecked : Qt::Unchecked);
    case Qt::DecorationRole:
        if (col == COL_TYPE)
            return GetIcon(QStringLiteral("menu-indicator-small.png"));
        break;
    case Qt::ForegroundRole:
        // Derived locations and the actual implementation are secondary texts and get the shaded
        // colour; a top-level location gets the unshaded one.
        if ((col == COL_LOCATION && item->Parent) || col == COL_IMPL)
            return ShadeColor(GetTextColor(true), kShade);
        if (col == COL_LOCATION)
            return GetTextColor(true);
        break;
    case Qt::SizeHintRole:
        if (col == COL_STATE)
            return QSize(4, 0);
        break;
    case Qt::ToolTipRole:
        return GetItemToolTip(Index);
    case ROLE_TOOLTIP_TITLE_COL:
        return int(COL_LOCATION);
    case ROLE_TOOLTIP_SKIP:
        return 0;
    case ROLE_RAW_VALUE:
        if (col == COL_STATE)
            return QVariant::fromValue<qint64>(item->RowId);
        break;
    default:
        break;
    }
    // Roles and columns that broke out of the switch end here, so the base class supplies their
    // defaults.
    return CTableModel::data(Index, Role);
}

// Sends a command and leaves the item untouched, so no dataChanged is emitted here. Edits in other
// columns are accepted without effect.
bool CBreakpointsDataModel::setData(const QModelIndex &Index, const QVariant &Value, int)
{
    if (Index.column() != COL_STATE)
        return true;
    const BP_ITEM *item = GetItem(Index);
    if (!item)
        return false;
    // The value may be a check state or a plain bool. The bool needs its own test: true converts
    // to 1, which is Qt::PartiallyChecked, while Qt::Checked is 2. A half-checked value counts as
    // disable.
    const bool enable = Value.toInt() == Qt::Checked || (Value.typeId() == QMetaType::Bool && Value.toBool());
    if (item->IsSrcItem) {
        // The numeric file index names the file even where two files share a name.
        GuiAction::Perform(enable ? ACTION_BREAK_ENABLE_ON_SRC : ACTION_BREAK_DISABLE_ON_SRC, item->SrcLoc.ToCommandString());
    } else {
        GuiAction::Perform(enable ? ACTION_BREAK_ENABLE : ACTION_BREAK_DISABLE,
                           Util::FormatHex(U64(item->Addr), 8, false, false));
    }
    return true;
}

// Removes top-level rows only; derived addresses belong to their source line and cannot be removed
// singly. A negative row or a count below 1 is refused.
bool CBreakpointsDataModel::removeRows(int Row, int Count, const QModelIndex &Parent)
{
    if (Row < 0 || Count <= 0 || Parent.isValid())
        return false;
    // Removing all rows takes the same path as Clear(). With 5 rows, (0, 5) resets and (0, 4)
    // removes singly.
    if (Row == 0 && Count == m_book.RowCount()) {
        m_book.ResetRows();
        return true;
    }
    m_book.RemoveRows(Row, Count);
    return true;
}

void CBreakpointsDataModel::Clear()
{
    m_book.ResetRows();
}

// Makes Qt's protected reset call available to the bookkeeping. Each call needs a matching
// EndRowsReset(), and item pointers or indexes taken before it must not be used afterwards.
void CBreakpointsDataModel::BeginRowsReset()
{
    beginResetModel();
}

void CBreakpointsDataModel::EndRowsReset()
{
    endResetModel();
}

bool CBreakpointsDataModel::IsDerivedBP(I64 Addr) const
{
    return m_book.IsDerivedBP(Addr);
}

const BP_ITEM *CBreakpointsDataModel::FindBP(const QString &Text) const
{
    return m_book.FindBP(Text);
}

CBreakpoint CBreakpointsDataModel::GetBP(U32 Addr) const
{
    return m_book.GetBPProperties(Addr);
}
