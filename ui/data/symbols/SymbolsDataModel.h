// CSymbolsDataModel: the tree of symbol values behind the local, global and watched data windows.
#pragma once

#include "debuginfo/Elf.h"
#include "expression/Symbol.h"
#include "ui/framework/TableModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CSymbolsWindow;
typedef QList<CSymbol> QSymbolList;

// The top-level rows are copies of CSymbol values that the model owns; the
// rows below them (members, elements, pointer targets, base classes) are the
// children each CSymbol makes on demand and owns. Every index carries the
// CSymbol it shows, except the extra input row. Values are not read here:
// UpdateItem asks the data provider for the due rows and the window hands the
// answers back (SymbolsWindow). Thread: GUI. Owner: its symbols window.
class CSymbolsDataModel : public CTableModel {
    Q_OBJECT
public:
    enum COLUMNS : int {
        COL_NAME = 0, COL_VALUE, COL_LOCATION, COL_SIZE, COL_REFRESH, COL_TYPE, COL_ACCESS, COL_SCOPE, COL_COUNT
    };
    // Update states the window keeps per item. STATE_TEXT_REQUESTED: a
    // pointer's value is in and the text behind it is on its way; until it
    // comes the row still shows the text of the stop before, so it is not
    // read yet, though the rows below it may be read from the value.
    enum ITEM_UPDATE_STATE : U8 { STATE_DUE = 0, STATE_UPDATED = 1, STATE_REQUESTED = 2, STATE_TEXT_REQUESTED = 3 };

    explicit CSymbolsDataModel(CSymbolsWindow *pWindow);
    ~CSymbolsDataModel() override;

    // --- Qt model ---
    QModelIndex index(int Row, int Column, const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &Child) const override;
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    // True when a write was queued (or a text was handed to Window.Add).
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;

    // --- CTableModel ---
    void Clear() override;
    int UpdateItem(const QModelIndex &Index) override;
    ITEM_ICON_INFO GetItemIconInfo(const QModelIndex &Index) override;

    // --- Rows ---
    CSymbol *GetSymbol(const QModelIndex &Index) const;
    // The row with the id, else the first created descendant of a row with it; null when none.
    CSymbol *GetSymbolById(U64 ID) const;
    // A name or member path (s.m[2], s->m) below the first row it starts with; null when none.
    CSymbol *GetSymbolByPath(const QString &Name);
    int GetRowCount() const { return int(m_rows.size()); }
    const CSymbol &GetRow(int Row) const { return *m_rows[size_t(Row)]; }
    QSymbolList GetSymbols() const;
    QStringList GetSymbolNames() const;
    // A row of the same symbol (id, address and expression) exists.
    bool HasRow(const CSymbol &Symbol) const;
    // The key of the window's per-item state for a symbol's row.
    static quint64 GetItemKey(const CSymbol &Symbol);
    // Appends the symbol (not empty, no row with its id yet) in one row
    // insertion; false when it was skipped.
    bool AddSymbol(const CSymbol &Symbol);
    // Appends every new symbol and resets the model once.
    void AddSymbols(const QSymbolList &Symbols);
    // Replaces rows in place; true when a row was replaced.
    bool SetSymbols(const QSymbolList &Symbols);
    // True when SetSymbols would replace a row: another local at its
    // position, or the same one at another place.
    bool RowsDiffer(const QSymbolList &Symbols) const;
    // Removes one top-level row inside a model reset; false for any other index.
    bool RemoveRow(int Row);
    QModelIndex IndexOfRow(int Row, int Column = 0) const;
    QModelIndex IndexOfSymbol(const CSymbol *Symbol, int Column = 0) const;
    // Clears the values of every row and of its created children.
    void ClearValues();

    // --- Reading and writing ---
    // Pointer and reference ancestors of the item, nearest first (data-model indexes).
    QModelIndexList GetPointerAncestors(const QModelIndex &Index) const;
    // Reads the due children of an expanded pointer (and the pointer ancestors of the top item).
    void UpdateChildren(const QModelIndex &Index);
    const ELF_SYM_LOC &GetLastWrittenLoc() const { return m_lastWritten; }
    // How many edits were written to the target so far.
    U32 GetWriteCount() const { return m_writeCount; }
    // The message of the last refused edit; empty when the last edit was queued.
    QString GetLastWriteError() const { return m_lastWriteError; }

private:
    CSymbolsWindow *Window() const { return m_window; }
    bool IsTopLevel(const CSymbol *Symbol) const;
    bool IsExpandedInView(const QModelIndex &Index) const;
    QString DisplayText(const QModelIndex &Index, const CSymbol &Symbol) const;
    QVariant SortKey(const QModelIndex &Index, const CSymbol &Symbol) const;
    bool WriteValue(const QModelIndex &Index, const QString &Text);
    void ResetCaches();

    bool RowDiffers(int Row, const CSymbol &Next) const;

    CSymbolsWindow *m_window = nullptr;
    std::vector<std::unique_ptr<CSymbol>> m_rows;
    // Each row's location when it was made, beside m_rows: two locals of
    // one name (in two blocks of a function) are two rows with two places.
    std::vector<ELF_SYM_LOC> m_locations;
    QHash<U32, CSymbol *> m_nameCache;     // by Util::Hash32 of the looked-up text
    QMultiHash<I32, CSymbol *> m_rowsById; // the rows by their symbol id
    ELF_SYM_LOC m_lastWritten {};
    U32 m_writeCount = 0;
    QString m_lastWriteError;
};
