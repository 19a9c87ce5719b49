// CSymbolsWindow: the common base of the local, global and watched data windows: symbol rows, values, edits and data breakpoints.
#pragma once

#include "ui/data/symbols/SymbolsDataModel.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/WindowRoles.h"

#include <QHash>

class CPopupMenu;
class QAction;

// A tree of program symbols (CSymbol rows) that expand into members,
// elements, pointer targets and base classes. It reads the values of the
// rows that are due through the data provider, takes the answers back,
// writes edited values as device jobs, sets and clears data breakpoints on a
// symbol's address and drags a symbol out as its expression. Derived windows
// decide which symbols are rows and build the context menus.
// Thread: GUI. Owner: its dock frame.
class CSymbolsWindow : public CModelViewWindow, public ISymbolsWindow {
    Q_OBJECT
public:
    CSymbolsWindow(QWidget *pParent, const QString &Name = QStringLiteral("SymbolsWindow"),
                   Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CSymbolsWindow() override;

    CSymbolsDataModel *GetSymbolsModel() const { return m_model; }

    QAction *actionSymRemove = nullptr;
    QAction *actionSymAutoMode = nullptr;
    QAction *actionSymSetWatchpoint = nullptr;
    QAction *actionSymEditWatchpoint = nullptr;
    QAction *actionSymClearWatchpoint = nullptr;

    // ISymbolsWindow: the row with the id, else the first created
    // descendant of a row with it.
    CSymbol *GetSymbol(U64 ID) override;

    // Device events: the value answers and the data breakpoint list.
    void OnDeviceReadLocDone(const ELF_SYM_LOC &Loc, U32 nBytes, const U8 *paData) override;
    void OnDeviceReadMemDone(U32 Addr, U32 nBytes, const U8 *paData, const U8 *paStatus) override;
    void OnDeviceSetWPsDone(U32 Cnt, const WP *paWatchpoints) override;
    void OnDeviceClearWPsDone(U32 Cnt, const WP *paWatchpoints) override;
    void OnDeviceClearAllWPsDone() override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceStepped(U32 NewPC) override;

    // The address a data breakpoint on the symbol uses; -1 when it has none.
    static I64 GetWatchpointAddr(const CSymbol &Symbol);
    // The first record of the device's list at the address; false when none.
    static bool FindWatchpoint(I64 Addr, WP *pRecord);
    // The number of characters the string behind a pointer row held when it
    // was last read; -1 when not known.
    static int GetKnownTextLength(const CSymbol &Symbol);

signals:
    void Watch(CSymbol Symbol);

public slots:
    virtual bool SetSymbols(QSymbolList Symbols);
    virtual void AddSymbol(CSymbol Symbol);
    virtual bool AddSymbol(QString Name);
    virtual void AddSymbols(QSymbolList Symbols);
    virtual void AddSymbols(QStringList Names);
    virtual void RemoveSymbol(QModelIndex Index, bool KeepSymbolAttribs = false);
    virtual void RemoveSymbol(QString Name, bool KeepSymbolAttribs = false);
    virtual bool IsAcceptingUpdates(ELF_SYM_LOC Loc = ELF_SYM_LOC());
    void Add(QString Name) override;
    void Remove(QString Name) override;
    void Invalidate() override;
    void SetFont(int FontID, QFont &Font) override;
    void SetPreference(int PrefID, int Value) override;
    void SetSrcLanguage(int Language) override;
    CSymbol *GetSymbol(QModelIndex Index);
    CSymbol *GetSymbol(QString Name);
    bool IsWatchpointSet(const CSymbol &Symbol);
    QModelIndex GetIndexOf(QString SymbolName, Qt::CaseSensitivity Case);
    QSymbolList GetSymbols();
    QStringList GetSymbolNames();
    bool HasLocalSymbols() const { return m_hasLocalSymbols; }
    bool IsEmpty() override;
    bool IsFlat() override;
    char GetItemIconLetter(QModelIndex Index) override;
    U8 GetItemDisplayFormat(QModelIndex Index) override;

protected slots:
    void OnActionRemoveTriggered();
    void OnActionSetWatchpointTriggered();
    void OnActionEditWatchpointTriggered();
    void OnActionClearWatchpointTriggered();
    void OnUpdateTimerTimeout() override;
    void OnDisplayFormatChanged(int Base) override;
    void OnDragEnter(QDragEnterEvent *pEvent) override;
    void OnDragDrop(QDropEvent *pEvent) override;
    void OnItemClicked(QModelIndex Index) override;
    void OnItemDoubleClicked(QModelIndex Index) override;
    void OnItemExpanded(QModelIndex Index) override;
    void OnItemCollapsed(QModelIndex Index) override;

protected:
    void ConnectSignals() override;
    void UpdateActions() override;
    QDrag *StartDrag(QModelIndex Index) override;
    // The entries every symbols window's context menu starts with: the data
    // breakpoint actions, Watch.Add (when WithWatch), View.Source, View.Data
    // and the extra commands; then the display format menus.
    void AddSymbolMenuEntries(CPopupMenu *pMenu, QPoint Pos, bool WithWatch, const QList<int> &ExtraCommands);
    // Runs a finished context menu at the cursor and deletes it.
    void RunMenu(CPopupMenu *pMenu);
    // The symbol of the view's current item; null without one.
    CSymbol *GetCurrentSymbol();
    // The text of a symbol that other commands receive (Watch.Add, Trace.Add).
    static QString GetCommandText(const CSymbol &Symbol);
    // A symbol for a text typed or dropped: the evaluated expression, or an
    // out-of-scope placeholder named by it.
    CSymbol MakeSymbol(const QString &Text, int Row);

    CSymbolsDataModel *m_model = nullptr;
    bool m_hasLocalSymbols = false;

private:
    bool m_valueWidthDue = false;
    // The model's count of edits at the last stop: the values are sized
    // after a stop's reads, not after the read-backs of the user's edits,
    // which come while the next edit may be open.
    U32 m_writesAtStop = 0;

    void InitSymbolsWindow();
    // The value column grows to the values read (never shrinks): they come
    // after the rows, whose empty values sized it. Once per burst of answers.
    void GrowValueColumnSoon();
    // Candidates for a read answer: the items due for update and the pointer
    // ancestors of the first of them.
    QModelIndexList GetAnswerCandidates();
    // Gives text read at Addr to those of the rows that show text from there; whether one did.
    // Bytes: the readable prefix of the Size bytes read.
    bool TakeText(const QModelIndexList &Candidates, U32 Addr, U32 Size, const QByteArray &Bytes);
};
