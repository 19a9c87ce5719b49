// The reference of the table benchmarks: Qt's sort and filter proxy as it comes.
#pragma once

#include <QSortFilterProxyModel>

// Qt's proxy as it comes, but for the header height: the data model gives
// its window's column sizes, whose height only that window's header fills
// in (a plain header takes it for a height of nothing). Thread: GUI.
class CPlainProxy : public QSortFilterProxyModel {
public:
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        return role == Qt::SizeHintRole ? QVariant() : QSortFilterProxyModel::headerData(section, orientation, role);
    }
};
