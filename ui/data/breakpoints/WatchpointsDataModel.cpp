// CWatchpointsDataModel: the rows of the data breakpoints window.
#include "WatchpointsDataModel.h"

#include "WatchpointArgs.h"

#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "script/ScriptConst.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/Pixmaps.h"

namespace {

// Serves data breakpoint records to Qt's views as a flat table, one field per column. SetList and
// Clear swap the whole list inside a model reset, and the methods that take an index ask HasRow
// before they touch a record. Display text, check mark, icon and sort value are derived from the
// record on each request. A click on the check box travels the other way: setData passes the row's
// arguments to a script action and leaves the list as it is.
const char *const kHeaders[CWatchpointsDataModel::COL_COUNT] = {
    "Address", "Address Mask", "Symbol", "On", "Access Type", "Access Size", "Match Value", "Value Mask",
};

QString Hex8(U32 value)
{
    return Util::FormatHex(value, 8, false, true);
}

} // namespace

CWatchpointsDataModel::CWatchpointsDataModel(CModelViewWindow *pWindow)
    : CTableModel(pWindow)
{
    setObjectName(QStringLiteral("WatchpointsDataModel"));
}

bool CWatchpointsDataModel::HasRow(const QModelIndex &Index) const
{
    // The row is tested against the present list, so an index kept from a longer list is refused.
    // The column is not tested here: data answers an unknown one through its default branches.
    return Index.isValid() && !Index.parent().isValid() && Index.row() >= 0 && Index.row() < m_rows.size();
}

int CWatchpointsDataModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CWatchpointsDataModel::columnCount(const QModelIndex &) const
{
    return COL_COUNT;
}

QVariant CWatchpointsDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    // kHeaders is matched to the COLUMNS enum by position alone. A new column needs its text at
    // the same place, or the later titles shift and the last entry is null.
    return TitledHeaderData(kHeaders, COL_COUNT, Section, Orientation, Role);
}

QVariant CWatchpointsDataModel::data(const QModelIndex &Index, int Role) const
{
    if (!HasRow(Index))
        return QVariant();
    const WP &wp = m_rows.at(Index.row());
    const int col = Index.column();
    switch (Role) {
    case Qt::DisplayRole:
        // COL_STATE has no case here and gets the empty text, as its cell is shown by the check
        // mark alone.
        switch (col) {
        case COL_ADDRESS: return Hex8(wp.Addr);
        case COL_ADDR_MASK: return Hex8(wp.AddrMask);
        case COL_SYMBOL: return GetWPSymbolName(wp);
        case COL_ACCESS_TYPE:
            return ScriptConst::GetDisplayText(ScriptConst::GetAccessTypeName(wp.AccessType));
        case COL_ACCESS_SIZE:
            return ScriptConst::GetDisplayText(ScriptConst::GetAccessWidthName(wp.AccessSize));
        case COL_MATCH_VALUE: {
            const CModelViewWindow *window = GetWindow();
            const int format = window ? const_cast<CModelViewWindow *>(window)->GetDisplayFormat() : int(DISPLAY_FORMAT_HEX);
            const U32 value = wp.MatchValue;
            // Automatic format is turned into hex here, the same format used when the model has no
            // window.
            return Util::FormatValue(&value, BASE_TYPE_UINT, format == DISPLAY_FORMAT_AUTO ? DISPLAY_FORMAT_HEX : format,
                                     0, true, true);
        }
        case COL_VALUE_MASK: return Hex8(wp.ValueMask);
        default: return QString();
        }
    case Qt::CheckStateRole:
        if (col != COL_STATE)
            break;
        if (wp.State == BP_STATE_ON)
            return int(Qt::Checked);
        // BP_STATE_UNKNOWN gives the half-checked box; any state other than that and BP_STATE_ON,
        // BP_STATE_DISABLED included, reads as unchecked.
        return int(wp.State == BP_STATE_UNKNOWN ? Qt::PartiallyChecked : Qt::Unchecked);
    case Qt::DecorationRole:
        if (col != COL_ADDRESS)
            break;
        if (wp.State == BP_STATE_ON)
            return GetIcon(QStringLiteral("watchpoint-small.png"));
        if (wp.State == BP_STATE_DISABLED)
            return GetIcon(QStringLiteral("watchpoint-small-disabled.png"));
        break;
    case Qt::ToolTipRole:
        return GetItemToolTip(Index);
    case ROLE_TOOLTIP_TITLE_COL:
        return int(COL_ADDRESS);
    case ROLE_RAW_VALUE:
        // The numeric columns sort by their values, not by their grouped texts.
        switch (col) {
        // The signed 64-bit type holds the whole unsigned 32-bit range: 0xF0000000 stays
        // 4026531840 and sorts above 0x20000000 instead of turning negative.
        case COL_ADDRESS: return QVariant::fromValue<qint64>(wp.Addr);
        case COL_ADDR_MASK: return QVariant::fromValue<qint64>(wp.AddrMask);
        case COL_STATE: return QVariant::fromValue<qint64>(wp.State);
        case COL_MATCH_VALUE: return QVariant::fromValue<qint64>(wp.MatchValue);
        case COL_VALUE_MASK: return QVariant::fromValue<qint64>(wp.ValueMask);
        default: break;
        }
        break;
    case ROLE_ITEM_ID:
        // The ID is the position plus one, so row 0 has ID 1. It names a place, not a record:
        // after SetList another breakpoint may carry the same ID.
        return QVariant::fromValue<quint64>(quint64(Index.row()) + 1);
    default:
        break;
    }
    return CTableModel::data(Index, Role);
}

Qt::ItemFlags CWatchpointsDataModel::flags(const QModelIndex &Index) const
{
    Qt::ItemFlags f = CTableModel::flags(Index);
    if (HasRow(Index))
        f |= Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Qt's standard delegate toggles a check box only where this flag is set, so clicks reach
    // setData from the On column alone.
    if (HasRow(Index) && Index.column() == COL_STATE)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool CWatchpointsDataModel::setData(const QModelIndex &Index, const QVariant &Value, int)
{
    if (!HasRow(Index))
        return false;
    if (Index.column() != COL_STATE)
        return true;
    // A check state arrives as an int: Qt::Unchecked (0) is off, anything else on.
    const bool on = Value.typeId() == QMetaType::Bool ? Value.toBool() : Value.toInt() != Qt::Unchecked;
    const int action = on ? ACTION_BREAK_ENABLE_ON_DATA : ACTION_BREAK_DISABLE_ON_DATA;
    // The arguments must be set first, because Trigger receives only the action's number.
    GuiAction::SetArgList(action, FormatWPArgs(m_rows.at(Index.row())));
    (void)GuiAction::Trigger(action);
    return true;
}

bool CWatchpointsDataModel::removeRows(int Row, int Count, const QModelIndex &Parent)
{
    return RemoveListRows(m_rows, Row, Count, Parent);
}

void CWatchpointsDataModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CWatchpointsDataModel::SetList(const QList<WP> &List)
{
    // The list may change only between the two reset calls: views drop their indexes and row
    // counts there, and would otherwise go on using those of the old list.
    beginResetModel();
    m_rows = List;
    endResetModel();
}

WP CWatchpointsDataModel::GetItem(const QModelIndex &Index) const
{
    if (!HasRow(Index))
        return WP();
    return m_rows.at(Index.row());
}
