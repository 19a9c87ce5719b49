// CPluginWindow and CPluginDataModel: a table window that an RTOS plugin fills cell by cell.
#include "ui/mainwindow/PluginWindow.h"

#include "ui/framework/Colors.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"

#include "script/GuiAction.h"

#include <QAction>
#include <QColor>
#include <QMenu>

#include <cstdint>

// --- The table behind the model: each change inside the model's notifications ---------------

class CPluginDataModel::CNotifyingTable : public CPluginTable {
public:
    // Keeps a reference to the model that owns this table, so the reference stays good for the
    // table's whole life.
    CNotifyingTable(CPluginDataModel &model, int index) : CPluginTable(index), m_model(model) {}

    // Qt wants the begin call before the data changes and the end call after it. The new column
    // goes behind the last: with three columns, position 3 is announced.
    int AddColumn(const QString &title) override
    {
        const int at = GetColumnCount();
        m_model.beginInsertColumns(QModelIndex(), at, at);
        const int rc = CPluginTable::AddColumn(title);
        m_model.endInsertColumns();
        return rc;
    }
    int DeleteColumn(int column) override
    {
        // Refused before anything is announced: Qt accepts only existing positions in
        // beginRemoveColumns, and a removal once begun cannot be called off.
        if (column < 0 || column >= GetColumnCount())
            return -1;
        m_model.beginRemoveColumns(QModelIndex(), column, column);
        const int rc = CPluginTable::DeleteColumn(column);
        m_model.endRemoveColumns();
        return rc;
    }
    int AddRow() override
    {
        const int at = GetRowCount();
        m_model.beginInsertRows(QModelIndex(), at, at);
        const int rc = CPluginTable::AddRow();
        m_model.endInsertRows();
        return rc;
    }
    int DeleteRow(int row) override
    {
        // The same rule as for columns: the row must exist before its removal is announced.
        if (row < 0 || row >= GetRowCount())
            return -1;
        m_model.beginRemoveRows(QModelIndex(), row, row);
        const int rc = CPluginTable::DeleteRow(row);
        m_model.endRemoveRows();
        return rc;
    }
    void Clear() override
    {
        // Announced as a reset instead of a removal of rows, so views drop every index they hold,
        // including the current one.
        m_model.beginResetModel();
        CPluginTable::Clear();
        m_model.endResetModel();
    }
    int SetValue(int row, int column, const QString &text) override
    {
        // The first value written may fix the column's type inside the base call. Comparing the
        // flags before and after finds that moment, and the window is told only then.
        const U32 before = GetColumnFlags(column);
        const int rc = CPluginTable::SetValue(row, column, text);
        // The window hears of the new flags before the cell is announced as changed, because
        // data() asks the window for them when it picks the background.
        if (GetColumnFlags(column) != before)
            m_model.m_window->OnColumnTypeFixed(column, GetColumnFlags(column));
        return Changed(rc, row, column);
    }
    int SetIcon(int row, int column, const QString &iconFile) override
    {
        return Changed(CPluginTable::SetIcon(row, column, iconFile), row, column);
    }
    int SetColor(int row, int column, const QString &color) override
    {
        return Changed(CPluginTable::SetColor(row, column, color), row, column);
    }
    // A width is no cell data, so no cell is announced; the window applies it directly, and only
    // if the table accepted it.
    int SetColumnWidth(int column, int width) override
    {
        const int rc = CPluginTable::SetColumnWidth(column, width);
        if (rc == 0)
            m_model.m_window->OnColumnWidthSet(column, width);
        return rc;
    }
    int SetSelectedRow(int row) override
    {
        const int rc = CPluginTable::SetSelectedRow(row);
        if (rc == 0)
            m_model.m_window->OnSelectedRowSet(row);
        return rc;
    }

private:
    // Announces a single cell after a successful change and passes the table's result through. A
    // failed change announces nothing, as its row or column may not exist.
    int Changed(int rc, int row, int column)
    {
        if (rc == 0) {
            const QModelIndex cell = m_model.index(row, column);
            m_model.NotifyChanged(cell, cell);
        }
        return rc;
    }

    CPluginDataModel &m_model;
};

// The table receives the model while that is still being constructed, which works because its
// constructor only stores the reference.
CPluginDataModel::CPluginDataModel(CPluginWindow *pWindow)
    : CTableModel(pWindow)
    , m_window(pWindow)
    , m_table(new CNotifyingTable(*this, 0))
{
    setObjectName(QStringLiteral("PLUGIN_DATA_MODEL"));
}

// Defined here and not in the header, because the unique_ptr needs the complete CNotifyingTable to
// delete it.
CPluginDataModel::~CPluginDataModel() = default;

// Callers see the base type, yet the virtual calls still reach CNotifyingTable, so changes made
// through this reference are announced as well.
CPluginTable &CPluginDataModel::Table()
{
    return *m_table;
}

const CPluginTable &CPluginDataModel::Table() const
{
    return *m_table;
}

int CPluginDataModel::rowCount(const QModelIndex &Parent) const
{
    // Qt asks for the children of cells too; a flat table answers 0 for them, else a view could
    // take it for a tree.
    return Parent.isValid() ? 0 : m_table->GetRowCount();
}

int CPluginDataModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : m_table->GetColumnCount();
}

QModelIndex CPluginDataModel::index(int Row, int Column, const QModelIndex &Parent) const
{
    // A position outside the table gives an invalid index, which the callers may pass on without a
    // check of their own.
    if (Parent.isValid() || Row < 0 || Row >= rowCount() || Column < 0 || Column >= columnCount())
        return QModelIndex();
    // The id keys the window's caches: one per cell position.
    return createIndex(Row, Column, quintptr(Row) * 64 + quintptr(Column) + 1);
}

QModelIndex CPluginDataModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

// Answers from the table's cell, which may be null; text then reads as empty and the icon as
// absent. Edit and tooltip text are the displayed text.
QVariant CPluginDataModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid())
        return QVariant();
    const CPluginTable::CELL *cell = m_table->Cell(Index.row(), Index.column());
    switch (Role) {
    case Qt::DisplayRole:
        return cell ? cell->text : QString();
    case Qt::DecorationRole:
        return cell && !cell->icon.isEmpty() ? QVariant(GetIcon(cell->icon)) : QVariant();
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return data(Index, Qt::DisplayRole);
    case Qt::BackgroundRole:
        // The plugin's own colour comes first, but only if Qt knows its name. Next, a text column
        // shows how recently the cell changed, unless the cell has the focus. Everything else is
        // left to the base model.
        if (cell && !cell->color.isEmpty() && QColor::isValidColorName(cell->color))
            return QColor::fromString(cell->color);
        if ((m_window->GetColumnFlags(Index.column()) & COLUMN_FLAG_TEXT) && !m_window->IsCurrentItemFocused(Index))
            return GetChangeLevelColor(m_window->GetItemChangeLevel(Index), false);
        return CTableModel::data(Index, Role);
    // Answered with nothing here, so these two roles never reach the base model.
    case Qt::UserRole:
    case Qt::UserRole + 1:
        return QVariant();
    default:
        return CTableModel::data(Index, Role);
    }
}

QVariant CPluginDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole)
        return m_table->GetTitle(Section);
    return CTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags CPluginDataModel::flags(const QModelIndex &Index) const
{
    return Index.isValid() ? CTableModel::flags(Index) : Qt::NoItemFlags;
}

void CPluginDataModel::Clear()
{
    m_table->Clear();
}

// --- The window ----------------------------------------------------------------------------

CPluginWindow::CPluginWindow(QWidget *pParent, const QString &Name, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, Name, Flags)
{
    // The plugin refills the window at every halt: it keeps its rows while
    // hidden, clears them when the connection ends and greys them while running.
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, true);
    SetFlag(WINDOW_FLAG_DEACTIVATE_ON_RESUME, true);
    m_model = new CPluginDataModel(this);
    SetView(CreateView(true, true), true);
    SetModel(m_model);
}

CPluginWindow::~CPluginWindow()
{
    GuiAction::Unlink(this);
}

// Folds the upper address bits into the lower 32 by XOR. For 0x7F1234567890 the shift gives
// 0xFE24, and the key is 0x34567890 ^ 0xFE24 = 0x345686B4. The key belongs to the view object, so
// it holds only as long as that view does.
U32 CPluginWindow::GetViewKey() const
{
    const quint64 address = quint64(reinterpret_cast<uintptr_t>(GetView()));
    return U32((address >> 31) ^ address);
}

void CPluginWindow::PerformCommand(const QString &Word, const QVariant &v1, const QVariant &v2, const QVariant &v3)
{
    m_model->Table().PerformCommand(Word, v1, v2, v3);
}

void CPluginWindow::Clear()
{
    m_model->Clear();
}

QString CPluginWindow::GetCellText(int Row, int Column) const
{
    return m_model->Table().GetCellText(Row, Column);
}

int CPluginWindow::GetColumnCount() const
{
    return m_model->Table().GetColumnCount();
}

int CPluginWindow::GetColumnIndex(const QString &Title) const
{
    return m_model->Table().GetColumnIndex(Title);
}

int CPluginWindow::GetRowCount() const
{
    return m_model->Table().GetRowCount();
}

QIcon CPluginWindow::GetCellIcon(int Row, int Column) const
{
    const CPluginTable::CELL *cell = m_model->Table().Cell(Row, Column);
    return cell && !cell->icon.isEmpty() ? GetIcon(cell->icon) : QIcon();
}

void CPluginWindow::SetPluginWindowIndex(int Index)
{
    // The index must be stored first, since GetName looks the title up by it.
    m_index = Index;
    SetWindowTitle(GetName());
}

QString CPluginWindow::GetName()
{
    // The plugin table has no titles of its own: a window without one is
    // named by its index, so that its dock, its menu entry and the saved
    // list of open windows have a name to go by.
    const QString title = OSPlugin::GetWindowTitle(m_index);
    return title.isEmpty() ? QStringLiteral("RTOS Window %1").arg(m_index) : title;
}

bool CPluginWindow::IsVisible()
{
    return CWindow::IsVisible();
}

int CPluginWindow::SetColor(int Row, int Column, const QString &Color)
{
    return m_model->Table().SetColor(Row, Column, Color);
}

// Like the other cell operations, this goes through the notifying table and not straight to the
// view. The table may call back into OnColumnTypeFixed before this returns.
int CPluginWindow::SetValue(int Row, int Column, const QString &Text)
{
    return m_model->Table().SetValue(Row, Column, Text);
}

int CPluginWindow::SetIcon(int Row, int Column, const QString &IconFile)
{
    return m_model->Table().SetIcon(Row, Column, IconFile);
}

int CPluginWindow::SetSelectedRow(int Row)
{
    return m_model->Table().SetSelectedRow(Row);
}

int CPluginWindow::SetColumnWidth(int Column, int Width)
{
    return m_model->Table().SetColumnWidth(Column, Width);
}

// CNotifyingTable does not override SetColumnType, so the window passes the new flags on itself.
void CPluginWindow::SetColumnType(int Column, const QString &Text)
{
    m_model->Table().SetColumnType(Column, Text);
    OnColumnTypeFixed(Column, m_model->Table().GetColumnFlags(Column));
}

int CPluginWindow::AddColumn(const QString &Title)
{
    return m_model->Table().AddColumn(Title);
}

int CPluginWindow::DeleteColumn(int Column)
{
    return m_model->Table().DeleteColumn(Column);
}

int CPluginWindow::AddRow()
{
    return m_model->Table().AddRow();
}

int CPluginWindow::DeleteRow(int Row)
{
    return m_model->Table().DeleteRow(Row);
}

void CPluginWindow::OnColumnTypeFixed(int Column, U32 Flags)
{
    // Only the low eight bits of the table's flags are kept by the window.
    SetColumnFlags(Column, U8(Flags));
}

// The plugin's width is set as the column's minimum first, so that the resize after it already
// takes that minimum into account.
void CPluginWindow::OnColumnWidthSet(int Column, int Width)
{
    SetColumnMinWidth(Column, Width);
    ResizeColumn(Column, true);
}

void CPluginWindow::OnSelectedRowSet(int Row)
{
    // The plugin counts rows in the table's order, while the view may show them sorted; the model
    // index is therefore mapped to the view's before it becomes current.
    SetCurrentItem(MapFromSource(m_model->index(Row, 0)));
}

// On showing, the plugin is asked for fresh content before the columns are resized, so that they
// are measured against the new cells. The width check and the base handler run on hiding as well.
void CPluginWindow::OnVisibilityChanged(bool Visible)
{
    if (Visible) {
        (void)OSPlugin::OnUpdate(U32(m_index));
        ResizeColumns(true);
    }
    CheckColumnWidths();
    CWindow::OnVisibilityChanged(Visible);
}

void CPluginWindow::OnContextMenuRequested(QPoint Pos)
{
    // No menu for an empty or hidden window.
    if (IsEmpty() || !IsVisible())
        return;
    // The one action: ask the plugin to fill the window again.
    CPopupMenu menu(mapToGlobal(Pos));
    QAction *refresh = menu.addAction(tr("&Refresh"));
    // The index is read when the action fires, not when the menu is built. With the window as
    // context object, Qt drops the connection if the window goes first.
    connect(refresh, &QAction::triggered, this, [this] { (void)OSPlugin::OnUpdate(U32(m_index)); });
    if (!menu.isEmpty())
        (void)CPopupMenu::Exec(&menu, mapToGlobal(Pos));
}

// Scrolls to the new current item; where the selection was before plays no part.
void CPluginWindow::OnSelectionChanged(QModelIndex Current, QModelIndex)
{
    ScrollToItem(Current, 0);
}
