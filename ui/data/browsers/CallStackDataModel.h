// CCallStackDataModel: the frames of the displayed call stack as a flat table.
#pragma once

#include "debuginfo/Elf.h"
#include "ui/framework/TableModel.h"

class CCallFrame;

// Row n is frame n of the program's displayed call stack (CCallStack), read
// afresh for every cell: the model keeps no frame data, only the shape of
// the stack at the last refresh (frame count and top function), which
// decides between repainting and resetting. Thread: GUI. Owner: the call
// stack window.
class CCallStackDataModel : public CTableModel {
    Q_OBJECT
public:
    enum COLUMNS : int {
        COL_FUNCTION = 0,
        COL_STACK_INFO,
        COL_SOURCE,
        COL_PC,
        COL_RET_ADDR,
        COL_RET_ADDR_LOC,
        COL_COUNT
    };

    explicit CCallStackDataModel(CModelViewWindow *pWindow);

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    // A flat table: no row ever has rows under it.
    bool NeverHasChildren(const QModelIndex &) const override { return true; }
    // Empties the displayed stack too: every window then sees no frames.
    void Clear() override;

    // The frame of a row; the empty frame outside the stack.
    static const CCallFrame &Frame(int Row);
    // "N/A", or the frame size right-aligned to the widest size's digits, " @ " and the SP.
    static QString GetStackInfoText(int Row);
    // The frame's line (for a caller the line of its call); empty without one.
    static QString GetSourceText(int Row);
    static QString GetCellText(int Row, int Col);
    // The PC column: frame 0's PC, a caller's resume address (its callee's
    // return address); false when that is not known.
    static bool GetShownPC(int Row, U64 *pPC);

    // Remembers the stack's shape; the result says what changed.
    enum SHAPE_CHANGE : int { SHAPE_SAME = 0, SHAPE_TOP_FUNC = 1, SHAPE_COUNT = 2 };
    int TakeShape();
    void ReloadIcons();

private:
    ELF_SYM_HANDLE m_lastTopFunc = 0;
    int m_lastFrameCount = 0;
    QIcon m_pcArrow;
    QIcon m_callerArrow;
};
