// CRegistersDataModel: the register window's tree of CPU and peripheral registers, their values, cells and edits.
#pragma once

#include "debuginfo/RegisterTree.h"
#include "foundation/Format.h"
#include "ui/framework/TableModel.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <functional>

class CModelViewWindow;
class CDeviceEventListener;

// Results of writing an edited value (WriteItemValue).
enum REG_WRITE_RESULT : int {
    REG_WRITE_SENT = 0,               // the write command ran
    REG_WRITE_UNCHANGED = 1,          // the item holds the value already: nothing sent
    REG_WRITE_NOT_WRITABLE = -1,      // not a register or field, or read-only
    REG_WRITE_CONSTRAINT = -2,        // refused by the write constraint (console message)
    REG_WRITE_VALUE_UNKNOWN = -3,     // the register's value is needed and not known (console message)
    REG_WRITE_TOO_WIDE = -4,          // the value does not fit the item (console message)
    REG_WRITE_BAD_SIZE = -5,          // a memory-mapped register of 3, 5, 6 or 7 bytes (console message)
    REG_WRITE_COMMAND_FAILED = -6,    // the write command did not run or failed (console message)
};

// The model of the register window (CRegisterWindow): the tree of register
// descriptions (CPU groups first, then the root of the peripherals) as a
// tree table with the columns Name, Value, Address and Description. Core
// registers are read by probe register index, a CPU group at a time;
// coprocessor registers by their Id; memory-mapped registers as target
// memory. Values arrive through the window's device event slots and are
// kept here until the window invalidates them. Edits are checked against
// the write constraint, merged with the register's current value as its
// modified-write-values rules require, and sent as commands of the command
// table (Target.SetReg, Target.WriteU8 to Target.WriteU64).
// Thread: GUI. Owner: the register window (also its QObject parent).
class CRegistersDataModel : public CTableModel {
    Q_OBJECT
public:
    enum COLUMNS { COL_NAME = 0, COL_VALUE = 1, COL_ADDRESS = 2, COL_DESCRIPTION = 3, COLUMN_COUNT = 4 };

    explicit CRegistersDataModel(CModelViewWindow *pWindow);
    ~CRegistersDataModel() override;

    // --- Qt model ---
    QModelIndex index(int Row, int Column, const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &Child) const override;
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    // Writes the edited value of the item at Index (the edited cell, not the
    // view's current item); always false: the row shows the target's value
    // once it has been read again.
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;

    // --- CTableModel ---
    // The tree is destroyed inside a model reset.
    void Clear() override;
    // Reads the item (ReadItem); 0: the answer notifies by itself.
    int UpdateItem(const QModelIndex &Index) override;
    int InvalidateItem(const QModelIndex &Index) override;

    // --- Loading ---
    // (Re)builds the tree from description files: a list that keeps every
    // file of the last one only adds the new files (their CPU groups in
    // front); any other list rebuilds the tree in the list's order. Files
    // of kBackgroundReadBytes or more are read on a worker thread into a
    // tree of their own, with progress in the status bar, while the GUI
    // goes on (without user input); the new tree then replaces the shown one.
    void Load(const QStringList &Files);
    static constexpr qint64 kBackgroundReadBytes = qint64(4) << 20;
    void RemoveAll();
    // Forgets every value (registers, coprocessor registers, memory).
    void ClearValues();
    const CRegisterTree &GetTree() const { return m_tree; }
    QStringList GetSvdFiles() const { return m_svdFiles; }

    // --- Questions of other parts ---
    // The probe index of the core register with that name or alias (no case); -1 when none.
    int GetVexloRegIdx(const QString &Name) const;
    // Names of the core register with the index (a logical one is mapped by
    // the core support plugin first); "R<n>" when no register has it.
    QStringList GetRegNames(int RegIdx, bool IsVexloRegIdx) const;
    QString GetRegNameAlias(const QString &Name) const;
    // A register of any family by its exact Name; null when none.
    CRegister *GetCPReg(const QString &Name) const;
    bool HasCpuSvdFile(const QString &FileName) const;
    bool HasPeripheralSvdFile(const QString &FileName) const;
    U64 GetRegValue(U32 VexloRegIdx, bool *pIsValid) const;
    U64 GetValue(const QModelIndex &Index, bool *pIsValid) const;
    U64 GetItemValue(const CRegisterItem *pItem, bool *pIsValid) const;
    U64 GetItemAddress(const CRegisterItem *pItem, bool *pIsValid) const;
    CRegisterItem *GetItem(const QModelIndex &Index) const;
    QModelIndex IndexOf(const CRegisterItem *pItem, int Column = 0) const;

    // --- Reading ---
    // -1 while not connected or for an item that is no register, else 0.
    int ReadItem(const QModelIndex &Index);
    void ReadGroup(CRegisterItem *pGroup);
    void ReadRegister(const CRegister *pReg);
    void SetFrameRegValues(int FrameIndex);

    // --- Values arriving ---
    void SetRegValues(U32 Cnt, const U32 *paVexloRegIdxs, const U64 *paRegVals, const U8 *paStatus, bool CurrRegs);
    void SetRegValue(U32 VexloRegIdx, U64 Value, bool Failed);
    void SetCPRegValue(const QString &Id, U64 Value, bool Failed);
    void SetMemValues(U64 Address, U32 Length, const U8 *paData, const U8 *paStatus);
    // The probe indexes of the CPU-mode-dependent groups follow the new mode.
    void OnCpuModeChanged();
    // The CPU mode the mode-dependent groups name; -1 unknown.
    void SetCpuMode(I64 Mode);

    // --- Cells ---
    QString GetDisplayName(const CRegisterItem *pItem) const;
    QString GetValueText(const QModelIndex &Index, bool WithFlags) const;
    QString GetFlagLetters(const CRegister *pReg) const;
    // Fills the program's tool tip with the item's title, description and
    // rows; its text, empty for items without a tool tip.
    QString GetToolTipText(const QModelIndex &Index) const;
    // What GetToolTipText shows: false for items without a tool tip.
    bool GetToolTipContent(const QModelIndex &Index, QString *pText, QStringList *pLabels, QStringList *pValues) const;
    // The display format the item's value is shown (and an edit read) in.
    U8 GetDisplayFormatOf(const QModelIndex &Index) const;
    U8 FieldDisplayFormat = DISPLAY_FORMAT_BINARY;

    // --- Editing ---
    bool ParseValue(const QModelIndex &Index, const QString &Text, U64 *pValue) const;
    // Writes NewValue to the register or field: constraint, merge with the
    // current value, command. A REG_WRITE_RESULT.
    int WriteItemValue(CRegisterItem *pItem, U64 NewValue);
    // Whether the register's constraint lets NewValue (of the register or of
    // the field) replace OldValue; prints the refusal.
    bool CheckWriteConstraint(const CRegister &Reg, const CRegisterField *pField, U64 NewValue, U64 OldValue) const;
    // The value to put on the bus so that the edited bits become Desired and
    // the other bits stay as they are, under the modified-write-values rule of
    // each field (and of the register for the bits outside its fields).
    // EditMask: the bits edited (a field's Mask, or all bits of the register).
    // *pNeedsCurrent tells whether Current had to be known.
    static U64 ComposeWriteValue(const CRegister &Reg, U64 EditMask, U64 Desired, U64 Current, bool *pNeedsCurrent);

    // The RTOS task selected in the task window; -1 (the default) for the current CPU context.
    void SetTaskSelection(const std::function<I64()> &Selection);
    bool HasTaskSelection() const { return bool(m_taskSelection); }
    I64 GetSelectedTaskId() const;
    bool IsCurrentContext() const;

private:
    CDeviceEventListener *Listener() const;
    bool IsConnected() const;
    bool IsHalted() const;
    U64 GetRegisterValue(const CRegister *pReg, bool *pIsValid) const;
    // The row updated (with its expanded descendants) and repainted.
    void NotifyItemAndChildren(const QModelIndex &Index);
    // NotifyItemAndChildren for each visible register row that Matches.
    void NotifyVisibleRegisters(const std::function<bool(const CRegister *)> &Matches);
    QString FormatItemValue(const CRegisterItem *pItem, U64 Value, U8 Format) const;
    QString CpuModeText() const;
    int SendWrite(const CRegister &Reg, U64 BusValue);
    // One file read into the tree: the file and whether its CPU groups go after the others.
    struct READ_STEP {
        QString file;
        bool append;
    };
    // The steps read on a worker thread into a new tree that then replaces m_tree.
    void ReadInBackground(const QList<READ_STEP> &steps, const QStringList &Files);

    CRegisterTree m_tree;
    QHash<U64, QByteArray> m_memData;
    QHash<U64, QByteArray> m_memStatus;
    QHash<U32, U64> m_regValues;
    QHash<U32, U64> m_cpRegValues;  // by Util::Hash32 of the Id
    QStringList m_svdFiles;
    // The reads that built m_tree, in order: a background read repeats them
    // into its own tree, which comes out as an incremental read would.
    QList<READ_STEP> m_readSteps;
    bool m_reading = false;            // a background read runs
    QStringList m_filesAfterReading;   // asked for while it ran
    bool m_loadAfterReading = false;
    bool m_dropRead = false;           // cleared while it ran: its tree is not shown
    // The CPU mode; -1 unknown (asked of the device when it is shown).
    mutable I64 m_cpuMode = -1;
    std::function<I64()> m_taskSelection;
};
