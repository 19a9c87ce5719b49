// The data of an RTOS plugin's table windows, without widgets: columns, rows and cells the plugin fills.
#pragma once

#include "core/OSPlugin.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// One plugin window's table: column titles, and rows of cells with a text,
// an icon file name and a colour name, changed by the plugin's commands
// through the host. The window framework's plugin window shows it; the
// headless set below serves the engine until there are windows, and the
// tests. Thread: GUI. Owner: its window set.
class CPluginTable : public IPluginWindow {
public:
    struct CELL {
        QString text;
        QString icon;    // icon file name, empty when unset
        QString color;   // colour name ("#rrggbb" or a Qt name), empty when unset
    };
    // How a column sorts, fixed by the first value written into it.
    enum COLUMN_FLAGS : U32 {
        COLUMN_TEXT = 0x01, COLUMN_HEX = 0x08, COLUMN_DECIMAL = 0x10, COLUMN_FLOAT = 0x40,
    };

    explicit CPluginTable(int index) : m_index(index) {}

    // IPluginWindow.
    int GetPluginWindowIndex() const override { return m_index; }
    // The table's address folded to 32 bits, as the plugin sees the window.
    U32 GetViewKey() const override;
    void PerformCommand(const QString &word, const QVariant &v1, const QVariant &v2, const QVariant &v3) override;
    void Clear() override { m_rows.clear(); }
    QString GetCellText(int row, int column) const override;
    int GetColumnCount() const override { return m_titles.size(); }
    int GetColumnIndex(const QString &title) const override;
    int GetRowCount() const override { return m_rows.size(); }

    // The operations behind the commands: 0, or -1 for a row or column out of
    // range. Virtual: a window's table runs them inside its model's notifications.
    virtual int AddColumn(const QString &title);
    virtual int DeleteColumn(int column);
    virtual int AddRow();
    virtual int DeleteRow(int row);
    virtual int SetValue(int row, int column, const QString &text);
    virtual int SetIcon(int row, int column, const QString &iconFile);
    virtual int SetColor(int row, int column, const QString &color);
    virtual int SetColumnWidth(int column, int width);
    virtual int SetSelectedRow(int row);
    void SetColumnType(int column, const QString &text);

    QString GetTitle(int column) const { return m_titles.value(column); }
    const CELL *Cell(int row, int column) const;
    // 0 while no value was written into the column.
    U32 GetColumnFlags(int column) const { return m_flags.value(column); }
    int GetColumnWidth(int column) const { return m_widths.value(column); }
    int GetSelectedRow() const { return m_selected; }

private:
    bool IsCell(int row, int column) const;

    int m_index;
    QStringList m_titles;
    QList<U32> m_flags;
    QList<int> m_widths;
    QList<QList<CELL>> m_rows;
    int m_selected = -1;
};

// The plugin windows of the loaded plugin, headless: one table per window
// the plugin supports. Thread: GUI. Owner: the engine, or a test.
class CPluginWindowSet : public IPluginWindowSet {
public:
    // One table per window index the loaded plugin supports (a missing entry counts as supported).
    void Rebuild();
    // Every window (before another plugin loads, when the project closes).
    void RemoveAll();
    CPluginTable *Table(int index);

    IPluginWindow *GetWindow(int index) override { return Table(index); }
    IPluginWindow *GetWindowByKey(U32 key) override;
    bool IsClosing() const override { return false; }

private:
    std::unique_ptr<CPluginTable> m_tables[OS_NUM_WINDOWS];
};
