// CDataGraphSamplesDataModel: the header of the data graph's Samples table (the window draws its rows).
#pragma once

#include "ui/framework/TableModel.h"

class CDataGraphWindow;

// Serves the columns of the Samples table: "Index", "Time" and one per
// expression. The rows are the records of the sample ring, which the
// window paints itself, so the model has none. Thread: GUI. Owner: the data
// graph window (created without parent, its window set afterwards).
class CDataGraphSamplesDataModel : public CTableModel {
    Q_OBJECT
public:
    CDataGraphSamplesDataModel();

    void SetWindow(CDataGraphWindow *pWindow) { m_window = pWindow; }

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex index(int Row, int Column, const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &Child) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;

private:
    CDataGraphWindow *m_window = nullptr;
};
