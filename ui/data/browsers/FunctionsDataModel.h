// CFunctionsDataModel: the program's functions with their inline expansions, sizes, instruction counts and breakpoint marks.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"
#include "ui/framework/TableModel.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// One function, or one place where an inline function was expanded (a
// child row of the inline function's row).
struct FUNC_ITEM {
    QString Name;         // for an expansion row: the function the code was inlined into
    QString Class;        // first enclosing structure, class, enumeration or union
    QString SrcFileName;  // file name of SrcLoc without directories
    U32 Addr = 0;
    U32 Size = 0;
    CSrcLoc SrcLoc;
    ELF_SYM_HANDLE Symbol = 0;
    std::vector<std::unique_ptr<FUNC_ITEM>> Expansions;
    FUNC_ITEM *Parent = nullptr;
    I32 InstCount = 0;
    I32 Row = 0;          // position in the parent's list
    U8 HasBP = 0;         // an enabled breakpoint lies in it
    U8 IsInlined = 0;     // an inlined-subroutine instance
};

// The rows of the functions window, built from the program database in one
// pass per program; breakpoint marks follow the device's breakpoint list.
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
    void Clear() override;

    // Builds the rows from the program database.
    void Build();
    // Marks the rows holding an enabled breakpoint of the device's list.
    void UpdateBreakpointMarks();
    // The row of one function or expansion symbol (an empty row for an expansion without code).
    static std::unique_ptr<FUNC_ITEM> MakeItem(ELF_SYM_HANDLE sym);
    // "inlined in:  " before the name of an expansion row; the class prefix when asked.
    QString GetNameText(const FUNC_ITEM &item) const;

    static FUNC_ITEM *GetItem(const QModelIndex &Index);
    int TopLevelCount() const { return int(m_items.size()); }
    const FUNC_ITEM *TopLevelItem(int Row) const;
    bool HasExpansions() const;
    void SetPrependClassNames(bool On) { m_prependClassNames = On; }

private:
    QPixmap LetterIcon() const;

    std::vector<std::unique_ptr<FUNC_ITEM>> m_items;
    bool m_prependClassNames = false;
};
