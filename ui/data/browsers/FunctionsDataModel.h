// CFunctionsDataModel: the program's functions with their inline expansions, sizes, instruction counts and breakpoint marks.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"
#include "ui/framework/TableModel.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// One function, or one place where an inline function was expanded (a
// child row of the inline function's row).
struct FUNC_ITEM {
    QString Name;         // for an expansion row: the function the code was inlined into
    QString Class;        // first enclosing structure, class, enumeration or union
    QString SrcFileName;  // file name of SrcLoc without directories
    QString SrcText;      // the Source column: file name and line, empty without a location
    U32 Addr = 0;
    U32 Size = 0;
    CSrcLoc SrcLoc;
    ELF_SYM_HANDLE Symbol = 0;
    std::vector<std::unique_ptr<FUNC_ITEM>> Expansions;
    FUNC_ITEM *Parent = nullptr;
    // -1 until the GUI thread counts it, on the first read (CFunctionsDataModel::InstCount).
    mutable I32 InstCount = -1;
    I32 Row = 0;          // position in the parent's list
    U8 HasBP = 0;         // an enabled breakpoint lies in it
    U8 IsInlined = 0;     // an inlined-subroutine instance
    U8 CountsFirstExpansion = 0;   // an inline function's row: its count is its first expansion's
    // Top-level rows: places in the case-insensitive order of the name (plain
    // and with the class prefix), class and source texts; equal texts share one.
    U32 NameRank = 0;
    U32 ScopedNameRank = 0;
    U32 ClassRank = 0;
    U32 SrcRank = 0;
};

// What a sort compares of a top-level row, kept apart from the rows
// themselves: a sort reads two rows per comparison about a million times for
// a large program, and scattered records would miss the cache.
struct FUNC_SORT_ROW {
    U32 NameRank, ScopedNameRank, ClassRank, SrcRank, Addr, Size;
    bool HasExpansions;
};

// The rows of one program as read from the program database, ranked for
// sorting; the instruction counts are left to the GUI thread.
struct FUNC_ROWS {
    std::vector<std::unique_ptr<FUNC_ITEM>> Items;
    std::vector<FUNC_SORT_ROW> SortRows;   // by item; made by SetRows when missing
    bool Complete = false;   // false: given up because the program changed meanwhile
};

// The rows of the functions window, read from the program database in one
// pass per program (on any thread, see ReadRows) and taken in by the GUI
// thread in one reset; breakpoint marks follow the device's breakpoint list.
// Thread: GUI. Owner: the functions window.
class CFunctionsDataModel : public CTableModel {
    Q_OBJECT
public:
    enum COLUMNS : int { COL_NAME = 0, COL_ADDRESS, COL_SIZE, COL_INSTS, COL_CLASS, COL_SOURCE, COL_COUNT };
    // DWARF tags the model looks for.
    enum : int { TAG_CLASS = 2, TAG_ENUM = 4, TAG_STRUCT = 19, TAG_UNION = 23, TAG_INLINED = 29 };

    explicit CFunctionsDataModel(CModelViewWindow *pWindow);
    ~CFunctionsDataModel() override;

    QModelIndex index(int Row, int Column, const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &Index) const override;
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    bool GetRelatedStartAddr(const QModelIndex &Index, U32 *pAddr) const override;
    bool GetSortRank(const QModelIndex &Index, I64 *pKey, I64 *pTie) const override;
    // The rows change only by a reset: a function without expansions, and an
    // expansion, never get rows under them.
    bool NeverHasChildren(const QModelIndex &Index) const override;
    void Clear() override;

    // Builds the rows from the program database now, on the GUI thread, every instruction count included.
    void Build();
    // The rows of the loaded program with their sort ranks. Any thread: it
    // reads the database in short locked steps and asks Stale before each
    // (with the lock held, so a true answer means nothing stale was read); a
    // true answer gives up and returns rows that are not Complete.
    static FUNC_ROWS ReadRows(const std::function<bool()> &Stale);
    // The sort ranks of the top-level rows (ReadRows does it). Any thread.
    static void RankRows(const std::vector<std::unique_ptr<FUNC_ITEM>> &Items);
    // Rows no longer wanted: a large program's are freed on a pool thread,
    // which spares the GUI thread milliseconds (the pool is waited for when
    // the application ends). Any thread.
    static void FreeRows(std::vector<std::unique_ptr<FUNC_ITEM>> Items);
    // GUI thread: the breakpoint marks of the rows, then one reset to them.
    // Their instruction counts are read as they are first asked for.
    void SetRows(FUNC_ROWS Rows);
    // GUI thread: the row's instruction count, counted on the first call:
    // the core's code analysis answers on the GUI thread only, and counting
    // every function of a large program at its opening would stall the
    // window. 0 for rows of a program no longer loaded.
    I32 InstCount(const FUNC_ITEM &Item) const;
    // Marks the rows holding an enabled breakpoint of the device's list.
    void UpdateBreakpointMarks();
    // The row of one function or expansion symbol (an empty row for an
    // expansion without code); instruction counts are not read. Any thread.
    static std::unique_ptr<FUNC_ITEM> MakeItem(ELF_SYM_HANDLE sym);
    // "inlined in:  " before the name of an expansion row; the class prefix when asked.
    QString GetNameText(const FUNC_ITEM &item) const;
    static QString NameText(const FUNC_ITEM &item, bool PrependClassName);

    static FUNC_ITEM *GetItem(const QModelIndex &Index);
    int TopLevelCount() const { return int(m_items.size()); }
    // Counts the times the rows were replaced (SetRows) or cleared; a reset
    // that keeps the rows (the view rebuilt at a showing) does not count.
    U64 GetRowsGeneration() const { return m_rowsGeneration; }
    const FUNC_ITEM *TopLevelItem(int Row) const;
    bool HasExpansions() const;
    void SetPrependClassNames(bool On) { m_prependClassNames = On; }

private:
    QPixmap LetterIcon() const;
    // Whether an enabled breakpoint of the device's list lies in each row.
    // Fresh rows carry no marks yet, so only the breakpoints' rows are visited.
    static void MarkBreakpoints(const std::vector<std::unique_ptr<FUNC_ITEM>> &items, bool Fresh);
    static std::vector<FUNC_SORT_ROW> MakeSortRows(const std::vector<std::unique_ptr<FUNC_ITEM>> &Items);

    // The top-level row's sort record; null for an index of an expansion row.
    const FUNC_SORT_ROW *SortRow(const QModelIndex &Index) const;

    std::vector<std::unique_ptr<FUNC_ITEM>> m_items;
    std::vector<FUNC_SORT_ROW> m_sortRows;   // by top-level row
    U64 m_loadRequests = 0;   // the program database's load count the rows were read at
    U64 m_rowsGeneration = 0;
    bool m_prependClassNames = false;
};
