// CPluginWindow and CPluginDataModel: a table window that an RTOS plugin fills cell by cell.
#pragma once

#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TableModel.h"

#include "core/OSPlugin.h"
#include "core/PluginTable.h"

#include <memory>

class CPluginWindow;

// The plugin's table (columns, rows, cells with text, icon and colour) as a
// flat Qt model: every change the plugin makes through the host runs inside
// the model's notifications, so the view follows at once. The table keeps
// the data; the model is its face. Thread: GUI. Owner: its window.
class CPluginDataModel : public CTableModel {
    Q_OBJECT
public:
    explicit CPluginDataModel(CPluginWindow *pWindow);
    ~CPluginDataModel() override;

    CPluginTable &Table();
    const CPluginTable &Table() const;

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex index(int Row, int Column, const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &Child) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    // A flat table: no row ever has rows under it.
    bool NeverHasChildren(const QModelIndex &) const override { return true; }
    // The flat table's root takes no flags.
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    // Every row goes; the columns stay.
    void Clear() override;

private:
    class CNotifyingTable;
    CPluginWindow *m_window;
    std::unique_ptr<CNotifyingTable> m_table;
};

// Plugin window 1 to 3 of an RTOS plugin, and the base of the task window
// (index 0). The plugin reaches it through the host (IPluginWindow): it adds
// columns and rows and sets texts, icons, colours, widths and the selected
// row; the first value written into a column fixes how the column sorts.
// Thread: GUI. Owner: its dock, which the main window creates and deletes.
class CPluginWindow : public CModelViewWindow, public IPluginWindow {
    Q_OBJECT
public:
    CPluginWindow(QWidget *pParent, const QString &Name, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CPluginWindow() override;

    // IPluginWindow.
    int GetPluginWindowIndex() const override { return m_index; }
    // The view's address folded to 32 bits: the key the plugin names the window by.
    U32 GetViewKey() const override;
    void PerformCommand(const QString &Word, const QVariant &v1, const QVariant &v2, const QVariant &v3) override;
    void Clear() override;
    QString GetCellText(int Row, int Column) const override;
    int GetColumnCount() const override;
    int GetColumnIndex(const QString &Title) const override;
    int GetRowCount() const override;
    // The table window's own counts and the window's colour setting stay
    // callable beside the plugin's forms.
    using CModelViewWindow::GetColumnCount;
    using CModelViewWindow::GetRowCount;
    using CWindow::SetColor;

    // Stores the index and titles the window by its name.
    virtual void SetPluginWindowIndex(int Index);
    // "Tasks" for the task window; "RTOS Window 1" to "3" for the others.
    QString GetName() override;
    bool IsVisible() override;
    QIcon GetCellIcon(int Row, int Column) const;

    // The cell operations: 0, or -1 for a row or column out of range.
    int SetColor(int Row, int Column, const QString &Color);
    int SetValue(int Row, int Column, const QString &Text);
    int SetIcon(int Row, int Column, const QString &IconFile);
    int SetSelectedRow(int Row);
    int SetColumnWidth(int Column, int Width);
    void SetColumnType(int Column, const QString &Text);
    int AddColumn(const QString &Title);
    int DeleteColumn(int Column);
    int AddRow();
    int DeleteRow(int Row);

    // What the table's changes ask of the window (the data model calls them).
    void OnColumnTypeFixed(int Column, U32 Flags);
    void OnColumnWidthSet(int Column, int Width);
    void OnSelectedRowSet(int Row);

protected slots:
    void OnVisibilityChanged(bool Visible) override;
    void OnContextMenuRequested(QPoint Pos) override;
    void OnSelectionChanged(QModelIndex Current, QModelIndex Previous) override;

protected:
    CPluginDataModel *m_model = nullptr;
    int m_index = 0;
};
