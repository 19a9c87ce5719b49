// Table window tests' model and window, and the functions of the loaded program as a table.
#include "tests/support/TableTestWindow.h"

#include "debuginfo/ElfApi.h"
#include "ui/framework/TreeView.h"

namespace TestSupport {

// Serves a tree of TestRow objects through Qt's item model interface and shows it in a real
// model-view window. Each index carries the address of its TestRow, so data, flags and parent go
// straight from index to row, while IndexOf goes back by searching the row's siblings. A row is
// owned by its parent's list or by m_rows; SetRows and Clear destroy the old rows inside a model
// reset, after which pointers to them must not be used. CProgramFunctionsWindow fills such a table
// from the program's symbols.
CTestTableModel::CTestTableModel(CModelViewWindow *pWindow, const QStringList &headers)
    : CTableModel(pWindow), m_headers(headers)
{
}

TestRow *CTestTableModel::AddRow(const QStringList &texts, TestRow *parent)
{
    auto row = std::make_unique<TestRow>();
    row->texts = texts;
    row->parent = parent;
    TestRow *raw = row.get();
    auto &list = parent ? parent->children : m_rows;
    const QModelIndex parentIndex = parent ? IndexOf(parent) : QModelIndex();
    // The new row goes at the end, so first and last are both the old size: with three rows
    // present, 3 and 3. The call must come before the list changes.
    beginInsertRows(parentIndex, int(list.size()), int(list.size()));
    list.push_back(std::move(row));
    endInsertRows();
    // Stays valid when the list grows, since a vector that reallocates moves the unique_ptrs and
    // not the rows.
    return raw;
}

// Takes the tree as it was built: each child's parent pointer must already be set, because
// parent() and IndexOf rely on it.
void CTestTableModel::SetRows(std::vector<std::unique_ptr<TestRow>> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CTestTableModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// Null means the top level. An invalid index has a null internal pointer, so rowCount and index
// can pass it on without a case of their own.
const std::vector<std::unique_ptr<TestRow>> &CTestTableModel::Children(const TestRow *parent) const
{
    return parent ? parent->children : m_rows;
}

int CTestTableModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children; without this the same subtree would hang
    // below each cell of the row.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(Children(static_cast<const TestRow *>(parent.internalPointer())).size());
}

int CTestTableModel::columnCount(const QModelIndex &) const { return int(m_headers.size()); }

QModelIndex CTestTableModel::index(int row, int column, const QModelIndex &parent) const
{
    const auto &list = Children(static_cast<const TestRow *>(parent.internalPointer()));
    if (row < 0 || row >= int(list.size()) || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column, list[size_t(row)].get());
}

// Searches the siblings one by one, so the cost grows with their number. A row that is not in its
// parent's list gives an invalid index.
QModelIndex CTestTableModel::IndexOf(const TestRow *row, int col) const
{
    const auto &list = Children(row->parent);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == row)
            return createIndex(int(i), col, const_cast<TestRow *>(row));
    return QModelIndex();
}

QModelIndex CTestTableModel::parent(const QModelIndex &child) const
{
    const auto *row = static_cast<const TestRow *>(child.internalPointer());
    return row && row->parent ? IndexOf(row->parent) : QModelIndex();
}

bool CTestTableModel::hasChildren(const QModelIndex &parent) const { return rowCount(parent) > 0; }

QVariant CTestTableModel::data(const QModelIndex &index, int role) const
{
    const auto *row = static_cast<const TestRow *>(index.internalPointer());
    if (!row)
        return CTableModel::data(index, role);
    switch (role) {
    case Qt::DisplayRole:
        // A row may have fewer texts than the table has columns; the cells left over are empty.
        // The raw lists may be short too, as value() then gives an invalid QVariant.
        return index.column() < row->texts.size() ? row->texts.at(index.column()) : QString();
    case Qt::ToolTipRole:
        return GetItemToolTip(index);
    case Qt::CheckStateRole:
        return index.column() == row->checkColumn ? row->check : QVariant();
    case ROLE_RAW_VALUE:
        return row->raw.value(index.column());
    case ROLE_RAW_VALUE_2:
        return row->raw2.value(index.column());
    case ROLE_GROUP:
        return row->group;
    case ROLE_FIXED_ROW:
        return row->fixed ? QVariant(true) : QVariant();
    case ROLE_TOOLTIP_TITLE_COL:
        return 0;
    default:
        return CTableModel::data(index, role);
    }
}

QVariant CTestTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return CTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags CTestTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = CTableModel::flags(index);
    if (index.isValid())
        f |= Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // The check state as data() answers it, read without a QVariant: the
    // view asks the flags of every row each time it lays them out.
    const auto *row = static_cast<const TestRow *>(index.internalPointer());
    // Only a row with a check value in column 0 can be toggled; a check in another column is shown
    // by data() without this flag.
    if (row && index.column() == 0 && row->checkColumn == 0 && row->check.isValid())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool CTestTableModel::NeverHasChildren(const QModelIndex &) const
{
    // A window that is not flat, or none at all, gives false, so a row without children now may
    // still get some later.
    CModelViewWindow *window = GetWindow();
    return window && window->IsFlat();
}

CTestTableWindow::CTestTableWindow(QWidget *pParent, const QStringList &headers, const QString &modelName,
                                   const QString &name)
    : CModelViewWindow(pParent, name)
{
    m_model = new CTestTableModel(this, headers);
    if (!modelName.isEmpty())
        m_model->setObjectName(modelName);
    SetView(new CTreeView(true), false);
    SetModel(m_model);
}

void CTestTableWindow::OnItemClicked(QModelIndex Index)
{
    clicked.append(Index);
    CModelViewWindow::OnItemClicked(Index);
}

// Only records: the base class handler is not called, so a double click does nothing else here.
void CTestTableWindow::OnItemDoubleClicked(QModelIndex Index) { doubleClicked.append(Index); }

CProgramFunctionsWindow::CProgramFunctionsWindow(QWidget *pParent)
    : CTestTableWindow(pParent, {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Size")},
                       QStringLiteral("FunctionsDataModel"), QStringLiteral("Functions"))
{
    flat = true;
    SetColumnFlags(0, COLUMN_FLAG_TEXT);
    SetColumnFlags(1, COLUMN_FLAG_HEX);
    SetColumnFlags(2, COLUMN_FLAG_DEC);
    SetColumnHideable(0, false);
    SetGridLines(true, true);
    SetColumnSrcLanguage(0, 2);
    SetSyntaxColoring(true);
}

int CProgramFunctionsWindow::Fill()
{
    std::vector<std::unique_ptr<TestRow>> rows;
    for (ELF_SYM_HANDLE func : ElfApi::GetFuncs()) {
        const CAddrRange range = ElfApi::GetSymAddrRange(func);
        const QString name = ElfApi::GetSymName(func);
        // Symbols without a name or with size 0 get no row, so the count returned can be below the
        // number of functions.
        if (name.isEmpty() || range.Size == 0)
            continue;
        auto row = std::make_unique<TestRow>();
        // toUpper covers the digits but not the prefix: 0x800abcd becomes "0x0800ABCD".
        row->texts = {name, QStringLiteral("0x") + QStringLiteral("%1").arg(range.Start, 8, 16, QLatin1Char('0')).toUpper(),
                      QString::number(range.Size)};
        // Address and size are given as numbers beside their texts, because as text 100 would come
        // before 20. The name has no raw value.
        row->raw = {QVariant(), QVariant::fromValue<qint64>(qint64(range.Start)),
                    QVariant::fromValue<qint64>(qint64(range.Size))};
        rows.push_back(std::move(row));
    }
    // Counted before the move, which hands the rows over to the model.
    const int n = int(rows.size());
    Model()->SetRows(std::move(rows));
    Model()->Reset();
    // A flat list: no indentation, and the sort applies to the new rows.
    emit ContentChanged();
    ResizeColumns(true);
    return n;
}

} // namespace TestSupport
