// CDataGraphSamplesDataModel: the header of the data graph's Samples table (the window draws its rows).
#include "ui/trace/DataGraphSamplesDataModel.h"

#include "ui/trace/DataGraphSetupDataModel.h"
#include "ui/trace/DataGraphWindow.h"

#include <QSize>

// Supplies header titles and size hints for a table whose cells cannot be addressed through the
// model, since index() yields only invalid indexes. The column count and expression titles are
// read from the window's setup model on each call, with nothing cached here, so expression columns
// appear only after SetWindow.
CDataGraphSamplesDataModel::CDataGraphSamplesDataModel() : CTableModel(nullptr)
{
    setObjectName(QStringLiteral("DataGraphSamplesDataModel"));
}

int CDataGraphSamplesDataModel::rowCount(const QModelIndex &) const { return 0; }

int CDataGraphSamplesDataModel::columnCount(const QModelIndex &) const
{
    const CDataGraphSetupDataModel *setup = m_window ? m_window->GetSetupModel() : nullptr;
    // Three expressions give five columns; without a window or setup model the two fixed ones
    // remain.
    return setup ? setup->GetExpressionCount() + 2 : 2;
}

QModelIndex CDataGraphSamplesDataModel::index(int, int, const QModelIndex &) const { return QModelIndex(); }

QModelIndex CDataGraphSamplesDataModel::parent(const QModelIndex &) const { return QModelIndex(); }

QVariant CDataGraphSamplesDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole) {
        if (Section < 0)
            return QVariant();
        if (Section == 0)
            return QStringLiteral("Index");
        if (Section == 1)
            return QStringLiteral("Time");
        CDataGraphSetupDataModel *setup = m_window ? m_window->GetSetupModel() : nullptr;
        // Section 4 is expression 2; with three expressions, section 5 gives 3 >= 3 and gets no
        // title.
        if (!setup || Section - 2 >= setup->GetExpressionCount())
            return QVariant();
        return QStringLiteral(" ") + setup->GetExpressionTexts().value(Section - 2);
    }
    // Without a window, size hints come from the base class.
    if (Orientation == Qt::Horizontal && Role == Qt::SizeHintRole && m_window) {
        QSize hint = m_window->GetColumnSizeHint(Section);
        if (Section >= 2)
            hint.rwidth() += 8;
        return hint;
    }
    return CTableModel::headerData(Section, Orientation, Role);
}

QVariant CDataGraphSamplesDataModel::data(const QModelIndex &Index, int Role) const
{
    switch (Role) {
    case Qt::DisplayRole:
    // The font role is answered empty here too, so the base class never sees it.
    case Qt::FontRole:
        return QVariant();
    default:
        return CTableModel::data(Index, Role);
    }
}
