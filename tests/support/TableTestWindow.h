// Table window tests' model and window: rows of texts and roles in a tree, shown by a real model-view window.
#pragma once

#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TableModel.h"

#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace TestSupport {

// One row with its cell texts, the roles the proxy and the window read, and
// its children; the row's address is its indexes' internal pointer.
struct TestRow {
    QStringList texts;
    QVariantList raw;   // ROLE_RAW_VALUE per column
    QVariantList raw2;  // ROLE_RAW_VALUE_2 per column
    bool group = false;
    bool fixed = false;
    QVariant check;  // Qt::CheckStateRole of the cell in checkColumn (user-checkable in column 0)
    int checkColumn = 0;
    TestRow *parent = nullptr;
    std::vector<std::unique_ptr<TestRow>> children;
};

// A tree of TestRows; cells answer Qt::ToolTipRole with the item tooltip.
// Thread: GUI. Owner: its window.
class CTestTableModel : public CTableModel {
    Q_OBJECT
public:
    CTestTableModel(CModelViewWindow *pWindow, const QStringList &headers);

    // Appends a row under parent (null: the top level); the row stays valid.
    TestRow *AddRow(const QStringList &texts, TestRow *parent = nullptr);
    // Replaces every row in one reset.
    void SetRows(std::vector<std::unique_ptr<TestRow>> rows);
    TestRow *Row(int row) const { return m_rows.at(size_t(row)).get(); }
    void Clear() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Rows may be added under any row, unless the window says it is flat.
    bool NeverHasChildren(const QModelIndex &index) const override;

    // The index of a row (column col).
    QModelIndex IndexOf(const TestRow *row, int col = 0) const;

private:
    const std::vector<std::unique_ptr<TestRow>> &Children(const TestRow *parent) const;

    QStringList m_headers;
    std::vector<std::unique_ptr<TestRow>> m_rows;
};

// A model-view window with a sorting CTreeView over a CTestTableModel. It
// records the items that reached the click hooks. Thread: GUI.
class CTestTableWindow : public CModelViewWindow {
    Q_OBJECT
public:
    CTestTableWindow(QWidget *pParent, const QStringList &headers, const QString &modelName = QString(),
                     const QString &name = QStringLiteral("Test Table"));

    CTestTableModel *Model() const { return m_model; }
    QList<QModelIndex> clicked;
    QList<QModelIndex> doubleClicked;
    // Set: a table without rows under rows (no indentation, and the rows'
    // flags say they never have any).
    bool flat = false;

    bool IsFlat() override { return flat; }

protected slots:
    void OnItemClicked(QModelIndex Index) override;
    void OnItemDoubleClicked(QModelIndex Index) override;

private:
    CTestTableModel *m_model = nullptr;
};

// The functions of the loaded program with their start addresses and sizes
// (the program database's answers), as the functions window lists them.
// Columns: 0 name (text), 1 address (hexadecimal), 2 size (decimal).
class CProgramFunctionsWindow : public CTestTableWindow {
    Q_OBJECT
public:
    explicit CProgramFunctionsWindow(QWidget *pParent);
    // Reads the functions again; the number of rows.
    int Fill();
};

} // namespace TestSupport
