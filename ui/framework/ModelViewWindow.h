// CModelViewWindow: the base of every table and tree window, one tree view over one model through a sort proxy.
#pragma once

#include "ui/framework/Window.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QModelIndexList>

#include <functional>

class CFilterHeaderView;
class CModelViewWindowForm;
class CSortFilter;
class CTableModel;
class CTreeView;
class QDrag;
class QHeaderView;
class QKeyEvent;
class QMouseEvent;
class QTimer;

// Column flags: what a column holds, which decides its font, sorting,
// filtering and number format. Saved nowhere, but windows of other folders
// name them: never renumber.
enum COLUMN_FLAGS : U8 {
    COLUMN_FLAG_TEXT = 0x01,
    COLUMN_FLAG_VALUE_FONT = 0x02,  // text in the item-value font; implies TEXT
    COLUMN_FLAG_NUMBER = 0x04,
    COLUMN_FLAG_HEX = 0x08,         // each of HEX, DEC, BIN, FLOAT implies NUMBER
    COLUMN_FLAG_DEC = 0x10,         // also right-aligns the header text
    COLUMN_FLAG_BIN = 0x20,
    COLUMN_FLAG_FLOAT = 0x40,
};

// A window's view state kept under an id (expansion, change levels, scroll
// positions, column widths and sort), keyed by item ids so that it survives
// a model reset that keeps them.
struct VIEW_STATE {
    QHash<quint64, bool> ExpandedItems;
    QHash<quint64, U8> ChangeLevels;
    int ScrollX = -1;  // -1: not saved
    int ScrollY = -1;
    QList<int> ColumnWidths;
    int SortColumn = 0;
    bool SortAscending = true;
};

// The common base of the table and tree windows: one CTreeView over one
// CTableModel seen through a CSortFilter, with per-item caches keyed by the
// item id (ROLE_ITEM_ID), three refresh timers, column declarations with
// automatic widths, navigation, find and drag. A derived window attaches
// view and model (SetView, then SetModel), declares its columns and
// overrides the few hooks specific to it. Item ids are 64-bit: two live
// items never share cached state on a 64-bit host.
// Thread: GUI. Owner: its dock frame, like every CWindow.
class CModelViewWindow : public CWindow {
    Q_OBJECT
public:
    CModelViewWindow(QWidget *pParent, const QString &Name, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CModelViewWindow() override;

    CTreeView *GetView() const { return view; }
    CTableModel *GetModel() const { return model; }
    CSortFilter *GetSortFilter() const { return sortFilter; }
    QHeaderView *GetHeader() const { return header; }
    CFilterHeaderView *GetFilterHeaderView() const { return filterHeaderView; }
    CModelViewWindowForm *GetForm() const { return mvui; }
    int GetRowHeight() const { return rowHeight; }

    static quint64 GetItemId(const QModelIndex &Index);

    // --- The virtual interface (the Parts' order) ---
    virtual bool IsFlat();
    virtual bool IsAllExpanded();
    virtual bool IsAllCollapsed();
    virtual bool IsCurrentItem(QModelIndex Index);
    virtual bool IsItemBeingEdited(QModelIndex Index);
    virtual bool IsItemExpanded(QModelIndex Index);
    virtual bool IsItemActive(QModelIndex Index);
    virtual bool IsItemVisible(QModelIndex Index, QModelIndex Last = QModelIndex());
    virtual bool IsCurrentItemFocused(QModelIndex Index);
    virtual bool IsSortingEnabled();
    virtual bool HasExtraRow();
    virtual bool IsFilterBarEnabled();
    virtual bool IsColumnHideable(int Col);
    virtual bool IsColumnEditable(int Col);
    virtual void Init();
    virtual bool IsFocused();
    virtual bool IsColumnTrackingChanges(int Col);
    virtual void AddStandardActions();
    virtual void Add(QString Name);
    virtual void Invalidate();
    virtual void InvalidateValues();
    virtual void UpdateViewport();
    virtual void ClearItemData(QModelIndex Index, bool Recursive);
    virtual void ResizeColumns(bool Force);
    virtual void ResizeColumn(int Col, bool Force);
    virtual void Remove(QString Name);
    virtual void RenameItem(QModelIndex Index, QString Name);
    virtual void UpdateVisibleItems();
    virtual QByteArray SaveHeaderState();
    virtual bool RestoreHeaderState(QByteArray State);
    virtual void SetFilterBarEnabled(bool Enabled);
    virtual void StartDeactivateTimer(int Ms);
    // Ascending: -1 keeps the current order, 0 descending, else ascending;
    // a Col outside the columns keeps the current sort column.
    virtual void SetSortIndicator(int Col, int Ascending);
    virtual void SetItemUpdateMode(WIN_UPDATE_MODES Mode);
    virtual WIN_UPDATE_MODES GetItemUpdateMode();
    virtual bool HasRefreshRates();
    virtual bool IsItemDue(QModelIndex Index);
    virtual void SetColumnTracksChanges(int Col, bool Track);
    // Attaches the view; WithFilterBar wraps it in a column filter bar, which
    // shows while WINDOW_FLAG_FILTER_BAR is set and the model has rows. The
    // view or the bar becomes the central widget.
    virtual void SetView(CTreeView *pView, bool WithFilterBar);
    // Attaches an existing filter bar and its view.
    virtual void SetView(CFilterHeaderView *pFilterView);
    virtual void SetModel(CTableModel *pModel);
    virtual void SetSortingEnabled(bool Enabled);
    virtual void SetHasExtraRow(bool HasExtraRow);
    virtual void SetSyntaxColoring(bool Enabled);
    // Never hides the last visible column.
    virtual void SetColumnVisible(int Col, bool Visible);
    virtual void SetColumnHideable(int Col, bool Hideable);
    virtual void SetColumnEditable(int Col, bool Editable);
    // Completed (VALUE_FONT adds TEXT; HEX, DEC, BIN, FLOAT add NUMBER) and stored.
    virtual void SetColumnFlags(int Col, U8 Flags);
    virtual void SetColumnName(int Col, QString Name);
    virtual void SetForcedFocus(bool Forced);
    virtual void SetIndentation(int Pixels);
    virtual void SetGridLines(bool Horizontal, bool Vertical);
    // FreqHz: 0, 1, 2 or 5; other values are ignored.
    virtual void SetItemRefreshRate(QModelIndex Index, int FreqHz);
    virtual void SetItemDisplayFormat(QModelIndex Index, U8 Format, bool Recursive);
    virtual void SetItemState(QModelIndex Index, U8 State, bool Recursive);
    virtual int GetItemRefreshRate(QModelIndex Index);
    virtual char GetItemIconLetter(QModelIndex Index);
    virtual bool ResizesOnExpand(QModelIndex Index);
    virtual bool ResizesOnCollapse(QModelIndex Index);
    virtual U8 GetItemState(QModelIndex Index);
    virtual U8 GetItemChangeLevel(QModelIndex Index);
    virtual U8 GetItemDisplayFormat(QModelIndex Index);
    virtual U8 GetColumnDisplayFormat(int Col);
    virtual int GetItemDepth(QModelIndex Index);
    virtual QColor GetItemTextColor(QModelIndex Index);
    virtual QColor GetItemBackgroundColor(QModelIndex Index);
    virtual QSize GetColumnSizeHint(int Col);
    virtual QSize GetItemSizeHint(QModelIndex Index);
    virtual QFont GetColumnFont(int Col);
    virtual U8 GetColumnFlags(int Col);
    virtual int GetLastVisibleColumn();
    virtual int GetSortColumn();
    virtual Qt::SortOrder GetSortOrder();
    virtual QString GetColumnName(int Col);
    virtual QString GetColumnTitle(int Col);
    virtual int GetColumnWidth(int Col);
    virtual void SetColumnSrcLanguage(int Col, int Lang);
    virtual void SetColumnMinWidth(int Col, int Width);
    virtual void SetColumnFitToContents(int Col, bool Fit);
    virtual int GetIndentation();
    virtual int GetRowCount(bool WithExtraRow);
    virtual int GetColumnCount();
    virtual int GetVisibleRowCount();
    virtual int GetVisibleColumnCount();
    virtual void SetCurrentRow(int Row);
    virtual void SetCurrentItem(QModelIndex Index);
    virtual void ExpandItem(QModelIndex Index);
    virtual void ExpandTopLevelItems();
    virtual void ResetCurrentItem();
    virtual void ClearCurrentItem();
    virtual void ScrollToItem(QModelIndex Index, int Hint);
    virtual QRect GetContentRect();
    virtual QRect GetHeaderRect();
    virtual QModelIndex MapToSource(QModelIndex Index);
    virtual QModelIndex MapFromSource(QModelIndex Index);
    virtual QModelIndex GetNextSibling(QModelIndex Index);
    virtual QModelIndex GetTopItem(int Row);
    virtual QModelIndex GetTopLevelParent(QModelIndex Index);
    virtual QModelIndex GetItemAbove(QModelIndex Index);
    virtual QModelIndex GetItemBelow(QModelIndex Index);
    virtual QModelIndex GetItemAtOffset(QModelIndex Index, int Rows);
    virtual QModelIndex GetItemAtTopEdge(QModelIndex Index);
    virtual QModelIndex GetItemAtBottomEdge(QModelIndex Index);
    virtual QModelIndexList GetRowIndexes(QModelIndex Index);
    virtual QModelIndex GetItemAt(QPoint Pos);
    virtual QModelIndex GetModelIndex(QString Name, Qt::CaseSensitivity Case);
    virtual QModelIndex GetModelIndexByPointer(const void *pData);
    // Items whose name (text before "(", trimmed) contains Text without case;
    // an exact match is preferred, then one equal without case.
    virtual QModelIndex FindItem(int Col, QString Text);
    virtual QModelIndex FindItemByName(int Col, QString Name);
    virtual QModelIndex GetCurrentIndex(int Col = -1);
    virtual QModelIndex GetItemByRowPath(int Col, QList<int> Rows);
    virtual QModelIndexList GetAllItems(int Col, bool MapToSource);
    virtual QModelIndexList GetVisibleItems(int Col);
    virtual QModelIndexList GetItemsToUpdate(int Col);
    virtual QModelIndexList GetChildItems(QModelIndex Index, bool Expanded, bool All);

    // Overrides of CWindow.
    bool IsEmpty() override;
    bool IsVisible() override;
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

    // Device events: the refresh bookkeeping and change levels, then the
    // CWindow handling (which schedules the refresh pass through Update).
    void OnDeviceResumeDone(int ResumeMode) override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceDisconnectDone() override;
    void OnDeviceWriteAccess() override;

    // DoNotRestoreFlags of RestoreState: what a restore leaves as it is.
    enum RESTORE_FLAGS : U32 {
        RESTORE_SKIP_WIDTHS = 0x1,
        RESTORE_SKIP_EXPANSION = 0x2,
        RESTORE_SKIP_SCROLL = 0x4,
        RESTORE_SKIP_SORT = 0x8,
    };
    // At most this many children of an expanded item are restored.
    static constexpr int kRestoreMaxChildren = 100;
    // A saved state, for the tests and the project user file; null when none.
    const VIEW_STATE *GetSavedState(int StateID) const;

    // Adds Expand All and Collapse All to a context menu where they apply.
    void AddExpandCollapseActions(QWidget *pMenu);
    // Ends a context menu with the filter-bar toggle (after a separator when
    // the menu has entries), unless filter bars are disabled.
    void AddFilterBarToggle(QWidget *pMenu);
    // Recomputes the widths when a column is narrower than 27 pixels.
    void CheckColumnWidths();
    // The header text width with the sort indicator's room and the minimum width.
    int GetHeaderTextWidth(int Col);

public slots:
    void Clear() override;
    void Repaint() override;
    // Starts the 10 ms refresh timer; a burst of requests makes one pass.
    void Update(U32 NewPC) override;
    void ClearStateBackup() override;
    void BackupState(int StateID) override;
    void RestoreState(int StateID, U32 DoNotRestoreFlags = 0) override;
    // The expanded items of the view by item id, and expanding them again:
    // a model reset (the model's at every hide and show) forgets them.
    VIEW_STATE GetExpansion();
    void ApplyExpansion(const VIEW_STATE &State);
    // A new window format overrides every item's own.
    void SetDisplayFormat(int DisplayFormat) override;
    void SetFont(int FontID, QFont &Font) override;
    void SetPreference(int VarID, int Value) override;
    void SetSrcLanguage(int Lang) override;
    void SetEnabled(bool Enabled) override;
    void SetActive(bool Active) override;
    void ScrollBy(int dx, int dy) override;
    void ExpandAll() override;
    void CollapseAll() override;
    // Nothing while a cell editor is open; the column menu on the header.
    void ShowContextMenu(QPoint Pos) override;

protected slots:
    virtual void OnActionExpandAllTriggered();
    virtual void OnActionCollapseAllTriggered();
    virtual void OnActionRefreshItemTriggered();
    virtual void OnActionRefreshAllTriggered();
    virtual void OnActionToggleFilterBarTriggered();
    virtual void OnKeyPressed(QKeyEvent *pEvent);
    virtual void OnKeyPlusPressed();
    virtual void OnKeyMinusPressed();
    virtual void OnUpdateTimerTimeout();
    virtual void OnWatchdogTimerTimeout();
    virtual void OnDeactivateTimerTimeout();
    virtual void OnMouseMoved(QMouseEvent *pEvent);
    virtual void OnContentAreaClicked(QMouseEvent *pEvent);
    virtual void OnContentAreaDoubleClicked(QMouseEvent *pEvent);
    virtual void OnItemRefreshRateChanged(QModelIndex Index, int FreqHz);
    virtual void OnItemClicked(QModelIndex Index);
    virtual void OnItemDoubleClicked(QModelIndex Index);
    virtual void OnItemDisplayFormatActionTriggered();
    virtual void OnItemAboutToExpand(QModelIndex Index);
    virtual void OnItemAboutToCollapse(QModelIndex Index);
    virtual void OnItemExpanded(QModelIndex Index);
    virtual void OnItemCollapsed(QModelIndex Index);
    virtual void OnSelectionChanged(QModelIndex Current, QModelIndex Previous);
    virtual void OnDataChanged(QModelIndex TopLeft, QModelIndex BottomRight);
    virtual void OnScrollBarValueChanged();
    virtual void OnHeaderContextMenuRequested(QPoint Pos);
    virtual void OnColumnResized(int Col);
    virtual void OnSortIndicatorChanged(int Col, Qt::SortOrder SortOrder);
    virtual void OnHeaderContextMenuActionTriggered();
    void OnDragEnter(QDragEnterEvent *pEvent) override;
    void OnFlagChanged(WINDOW_FLAGS Flag, bool Value) override;
    void OnVisibilityChanged(bool Visible) override;
    void OnContentChanged() override;

protected:
    void ConnectSignals() override;
    // A view for SetView, made where SetView puts it: in the filter bar
    // (made now when WithFilterBar asks for one), else in the window. A view
    // made without parent is styled again with all its parts when SetView
    // moves it into the styled window.
    CTreeView *CreateView(bool SortingEnabled, bool WithFilterBar);
    // What SetView does but the placing: the links of the view and of the
    // current filter bar (filterHeaderView, null for none) to the window,
    // for a window that lays its views out itself.
    void AttachView(CTreeView *pView);
    // The drag of an item's text with a small picture of the item; null
    // without view or model. The caller runs it.
    virtual QDrag *StartDrag(QModelIndex Index);
    // Adds the "Displa&y As" submenu with the four item formats.
    virtual void AddItemDisplayFormatMenu(QPoint Pos, QMenu *pMenu);
    // The item submenu, then the window's "Display &All As".
    void AddDisplayFormatMenu(QPoint Pos, CPopupMenu *pMenu) override;
    // Checks the item format of the current item and the filter bar switch.
    void UpdateActions() override;
    // The font refresh that SetFont put off in a batch of settings.
    void OnSettingsApplied() override;

    CModelViewWindowForm *mvui = nullptr;
    CFilterHeaderView *filterHeaderView = nullptr;
    QHeaderView *header = nullptr;
    CTreeView *view = nullptr;
    bool m_modelViewSignalsConnected = false;   // ConnectSignals ran for this window
    CTableModel *model = nullptr;
    CSortFilter *sortFilter = nullptr;
    QTimer *updateTimer = nullptr;
    QTimer *deactivateTimer = nullptr;
    QTimer *watchdogTimer = nullptr;
    QMap<int, bool> columnTracksChanges;
    QMap<int, int> columnMinWidths;
    QMap<int, int> columnAutoWidths;
    QMap<int, U8> columnFlags;
    QMap<int, U8> columnFitAll;
    QMap<int, QString> columnNames;
    QMap<int, bool> columnNotHideable;
    QMap<int, bool> columnEditable;
    QHash<quint64, int> itemRefreshRates;
    QHash<quint64, U8> itemChangeLevels;
    QHash<quint64, U32> itemLastValues;
    QHash<quint64, U8> itemStates;
    QHash<quint64, U8> itemDisplayFormats;
    QMap<int, VIEW_STATE> savedStates;
    int scrollHint = -1;
    WIN_UPDATE_MODES itemUpdateMode = WIN_UPDATE_IF_VISIBLE;
    QPoint lastPressPos;
    int rowHeight = 0;
    int indentation = 14;
    bool forcedFocus = false;

private:
    bool agedRepaintDue = false;
    // What SetFont asked for and has not done yet: the filter bar's font, and
    // a repaint with the columns sized anew.
    bool m_headerFontDue = false;
    bool m_fontRefreshDue = false;
    void SetupModelViewForm();
    void RefreshForFonts();
    bool IsConnected() const;
    // One step adds 1 to every level, except that 255 stays 255.
    void AgeChangeLevels(int Steps);
    // The aged levels of a resume are painted a moment later, or by the
    // refresh pass of a halt that comes first, in the same paint.
    void RepaintAgedLevelsSoon();
    void RepaintAgedLevels(bool mayWaitForRefresh);
    // The change tracking of one row (a data-model index): compares its raw
    // value with the one of the previous refresh.
    void TrackChange(const QModelIndex &Source, int LastCol);
    void BackupExpansion(const QModelIndex &Parent, VIEW_STATE &State);
    void BackupChangeLevels(const QModelIndex &Parent, VIEW_STATE &State);
    void RestoreExpansion(const QModelIndex &Parent, const VIEW_STATE &State, int MaxRows);
    void RestoreChangeLevels(const QModelIndex &Parent, const VIEW_STATE &State, int MaxRows);
    // Applies Apply to the item and, when Recursive, to the children of the
    // expanded items below it (Index: a data-model index).
    void ForExpanded(const QModelIndex &Index, bool Recursive, const std::function<void(const QModelIndex &)> &Apply);
};
