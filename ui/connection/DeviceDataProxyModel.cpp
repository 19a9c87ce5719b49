// CDeviceDataProxyModel: wildcard filters per column and a sort that keeps the filter row first.
#include "ui/connection/DeviceDataProxyModel.h"

#include "ui/connection/DeviceDataModel.h"

// Hides rows by the filter texts kept in the source model and orders the rest. An edit in the
// filter row runs from setData to SetFilter, which stores the text in the source model;
// invalidateFilter then makes filterAcceptsRow read it back. This method returns null for any
// other kind of source, and its callers then leave the rows unfiltered.
CDeviceDataModel *CDeviceDataProxyModel::DeviceModel() const
{
    return qobject_cast<CDeviceDataModel *>(sourceModel());
}

void CDeviceDataProxyModel::SetFilter(int column, const QString &text)
{
    CDeviceDataModel *model = DeviceModel();
    if (!model)
        return;
    const QString old = model->GetFilterText(column);
    model->StoreFilterText(column, text);
    // GetFilterText turns an empty text into "*", so going from "*" to an empty text counts as no
    // change.
    if (old != model->GetFilterText(column))
        invalidateFilter();
}

void CDeviceDataProxyModel::sort(int column, Qt::SortOrder order)
{
    // Stored before the base sort, which calls lessThan, and lessThan needs the direction.
    m_order = order;
    QSortFilterProxyModel::sort(column, order);
}

bool CDeviceDataProxyModel::setData(const QModelIndex &index, const QVariant &value, int)
{
    const QModelIndex source = mapToSource(index);
    if (!source.isValid() || source.row() != 0)
        return false;
    SetFilter(source.column(), value.toString());
    return true;
}

bool CDeviceDataProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const CDeviceDataModel *model = DeviceModel();
    if (!model || sourceRow == 0)
        return true;
    const QModelIndex first = model->index(sourceRow, 0, sourceParent);
    if (!first.isValid())
        return false;
    const int device = int(first.internalId());
    for (int column = 0; column < CDeviceDataModel::COLUMN_COUNT; ++column) {
        const QString filter = model->GetFilterText(column);
        if (filter.isEmpty() || filter == QLatin1String("*"))
            continue;
        if (!CDeviceDataModel::MatchWildcard(model->GetCellText(device, column), filter))
            return false;
    }
    return true;
}

bool CDeviceDataProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // The filter row stays first whichever way the view sorts.
    if (left.row() == 0)
        return m_order == Qt::AscendingOrder && right.row() != 0;
    // For a descending sort Qt calls lessThan with the two sides swapped, so true here means the
    // filter row comes first.
    if (right.row() == 0)
        return m_order == Qt::DescendingOrder;
    return QSortFilterProxyModel::lessThan(left, right);
}
