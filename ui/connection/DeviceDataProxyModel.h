// CDeviceDataProxyModel: wildcard filters per column and a sort that keeps the filter row first.
#pragma once

#include <QSortFilterProxyModel>

class CDeviceDataModel;

// Filters device rows by the filter texts the source model keeps, and sorts
// the filter row to the top in both directions. Only the filter row can be
// edited through it: its text becomes the column's filter. Thread: GUI.
// Owner: the device selection dialog.
class CDeviceDataProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CDeviceDataProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

    // Stores the text; re-filters only when it differs from the old one.
    void SetFilter(int column, const QString &text);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    CDeviceDataModel *DeviceModel() const;

    Qt::SortOrder m_order = Qt::AscendingOrder;
};
