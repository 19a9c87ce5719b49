// CBreakpointBook: the GUI's bookkeeping of code breakpoints over the device's list, without widgets.
#pragma once

#include "ui/data/breakpoints/Breakpoint.h"
#include "ui/data/breakpoints/BreakpointItem.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CDevice;

// What the bookkeeping asks of the window that shows its rows and of the
// main window. Every hook has a harmless default, so the bookkeeping runs
// without any window (tests, scripts). Thread: GUI.
class IBreakpointBookHost {
public:
    virtual ~IBreakpointBookHost() = default;
    // Around every replacement of the rows (a model reset).
    virtual void BeginRowsReset() {}
    virtual void EndRowsReset() {}
    // View state of the table under a key (0 around each rebuild, a program path's hash).
    virtual void SaveViewState(int) {}
    virtual void RestoreViewState(int) {}
    // A project-script function called by a breakpoint's extra action; its result.
    virtual int ExecScriptFunction(const QString &) { return -1; }
    // The modal "Breakpoint Triggered" box of an extra action.
    virtual void ShowMessageBox(const QString &, const QString &) {}
};

// The source window's answer whether a file's document has unsaved edits (or
// was saved from the editor since the program was built); empty: none is.
// The source window registers it. Thread: GUI.
using DocModifiedProvider = std::function<bool(U32 fileIndex)>;

// Keeps what the user sees and edits on top of the device's list of 256
// code breakpoints: the table of source lines that carry a breakpoint (one
// line stands for its statement-start addresses, its derived breakpoints),
// the conditions and extra actions per address, the rows of the breakpoint
// table rebuilt from both, the saved rows that bring breakpoints back after
// a reload or a new connection, and the halt-time services (condition
// answer, extra actions). Changes go to the device as jobs; their completion
// comes back as a breakpoint notice, upon which the owner calls SyncItems.
// The break commands, the side bars and the breakpoint window all work
// through this one record. Thread: GUI. Owner: the breakpoint window.
class CBreakpointBook {
public:
    // device null: the device whose events the event queue carries.
    explicit CBreakpointBook(CDevice *device = nullptr);
    ~CBreakpointBook();

    void SetHost(IBreakpointBookHost *host) { m_host = host; }
    CDevice *Device() const;

    static void SetDocModifiedProvider(DocModifiedProvider provider);
    static bool IsDocumentModified(U32 fileIndex);

    // --- Queries ---
    int GetBPState(I64 addr) const;   // BP_STATE_UNKNOWN for a negative address
    int GetBPType(I64 addr) const;
    bool IsBPStateAndType(I64 addr, int state, int type) const;
    // OFF when the line is not recorded; UNKNOWN when its addresses differ;
    // ON for a recorded line without code while its document is modified.
    int GetBPStateOnSrc(const CSrcLoc &loc) const;
    int GetBPTypeOnSrc(const CSrcLoc &loc) const;
    // The location itself (modified document, or a line with code), else the
    // next code line within 1000 lines; the null location when none.
    CSrcLoc FindCodeSrcLoc(const CSrcLoc &loc) const;
    // The stored condition and actions completed with the device entry's
    // address, type, state and hit count.
    CBreakpoint GetBPProperties(U32 addr) const;
    bool HasItemAtSrcLine(const CSrcLoc &loc) const;
    // The statement-start addresses of the line, ascending (for a line moved
    // by an edit: those of the line it had in the loaded program); the entry
    // of a function on one line is taken past its prologue.
    QList<U32> GetBPAddrsAtSrcLoc(const CSrcLoc &loc) const;
    bool IsLineRecorded(const CSrcLoc &loc) const;
    // Whether a source-line row holds a derived row at the address.
    bool IsDerivedBP(I64 addr) const;
    // The row a location text names: an address row (then a derived row) for
    // a hexadecimal number, a source-line row for file:line; null when none.
    const BP_ITEM *FindBP(const QString &text) const;

    // --- Changes (device jobs; 0, or -1 when nothing could be posted) ---
    int SetBPState(I64 addr, int state, int type);
    int SetBPStateOnSrc(const CSrcLoc &loc, int state, int type);
    int ClearBPOnSrc(const CSrcLoc &loc);
    int ClearAllBPs();
    void SetAllBPTypes(int type);
    void SetBPActions(I64 addr, const CBreakpoint &props);
    void SetBPActionsOnSrc(const CSrcLoc &loc, const CBreakpoint &props);
    // Lines were inserted (delta > 0) or removed at edit's line of a document
    // whose program has not changed: the line breakpoints at or after it move
    // in the table only. Their device breakpoints, states, types and
    // properties stay at the addresses they have; lines of a removed block
    // land on the edit line; the next program load re-applies the moved lines.
    void ShiftBPsOnSrc(const CSrcLoc &edit, int delta);
    void SyncItems();
    int ReapplyItems(const QList<BP_ITEM> &items);

    // --- Program and session events ---
    // Copies the rows (and their properties) as the saved rows; then the view state under key.
    void BackupState(int key);
    void OnDataFileOpened(const QString &path);
    void OnDeviceConnectDone(int mode);
    void OnDataFileDownloaded(const QString &path);

    // --- Halt-time services ---
    // Answers the device whether the halt on a conditional breakpoint stands.
    void OnDeviceEvalBPCondition(U32 addr);
    // Script callback, then console text, then message box.
    void ExecuteBPActions(U32 pc);

    // --- Rows (read by the table model) ---
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    BP_ITEM *Row(int index) const;
    QList<BP_ITEM> GetRows() const;
    const QList<BP_ITEM> &SavedItems() const { return m_saved; }
    // The model's row removal: a full range empties rows and properties.
    void RemoveRows(int row, int count);
    void ResetRows();
    void LinkDerivedItems();
    void PruneProperties();

    BP_ITEM MakeAddrItem(I64 addr, int state, int type) const;
    BP_ITEM MakeSrcItem(const CSrcLoc &loc, int state) const;
    // file:line (with " (n)" derived rows when asked) for a source-line row,
    // else the 8-digit address. commandArg: the numeric file:line:column
    // form, which names the file even where two files share a base name.
    static QString GetItemLocationText(const BP_ITEM &item, bool withCount, bool prefix, bool group);
    static QString GetItemCommandText(const BP_ITEM &item);

    // The trimmed text of a source line (the source window's document, else the file).
    static QString GetSrcLineText(const CSrcLoc &loc);

private:
    static QList<U32> SkipPrologues(QList<U32> addrs);
    // A recorded line: where the table shows it, and the line of the loaded
    // program whose addresses carry it (they differ after an edit moved it).
    struct LINE_ENTRY {
        CSrcLoc Loc;
        CSrcLoc ProgramLoc;
    };

    const LINE_ENTRY *FindLine(const CSrcLoc &loc) const;
    LINE_ENTRY *FindLine(const CSrcLoc &loc);
    CSrcLoc ProgramLocOf(const CSrcLoc &loc) const;
    BP GetEntry(U32 addr) const;
    // The field's value common to the line's addresses; differ when they differ.
    int CommonOfLine(const CSrcLoc &loc, I32 BP::*field, int differ) const;
    void WarmDisassembly(U32 addr) const;
    void ReapplySrcItem(const BP_ITEM &item);
    void ApplyConditionalFlags();
    void InstallRows(std::vector<std::unique_ptr<BP_ITEM>> rows);
    void SetStoredProps(U32 addr, const CBreakpoint &props);
    void MarkPending(const QList<U32> &addrs);

    CDevice *m_device = nullptr;
    IBreakpointBookHost *m_host = nullptr;
    IBreakpointBookHost m_noHost;
    QList<LINE_ENTRY> m_lines;                    // in insertion order
    std::vector<std::unique_ptr<BP_ITEM>> m_rows; // top-level rows, stable addresses
    QHash<U32, CBreakpoint> m_props;              // condition and action parts per address
    QList<BP_ITEM> m_saved;                       // rows of the last BackupState
    QHash<U32, CBreakpoint> m_savedProps;         // their properties
    QList<U32> m_pendingAddrs;                    // re-applied address rows not yet in the device list
    QString m_lastPath;
    bool m_reapplyAfterDownload = false;
    bool m_inActions = false;
};
