// CFilterHeaderView: the column filter bar of a table window, one filter cell per visible column.
#pragma once

#include "ui/framework/ItemDelegate.h"
#include "ui/framework/SortFilter.h"

#include <QWidget>

class CSortFilter;
class QFrame;
class QKeyEvent;
class QLineEdit;
class QScrollArea;
class QTableWidget;
class QTimer;
class QTreeView;
class QVBoxLayout;

// The delegate of the bar's one row: darker grid lines, an editor as wide
// as its cell, and no menu of its own (the bar shows one for its editors).
// Thread: GUI. Owner: the bar.
class CFilterHeaderItemDelegate : public CItemDelegate {
    Q_OBJECT
public:
    explicit CFilterHeaderItemDelegate(QAbstractItemView *pView);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

protected:
    void ShowEditorContextMenu(QLineEdit *pEditor, const QPoint &Pos) override;
};

// Wraps a model window's tree view and adds a one-row bar between the column
// header and the rows, where the user types a filter per column: a wildcard
// pattern on text columns, a value, a range or a comparison on numeric ones.
// Filters apply with every keystroke and live in the view's sort/filter
// proxy; the bar only shows them ("<=" and ">=" as "≤" and "≥"). It keeps
// its cells as wide as the columns above, scrolls with the rows, hands the
// focus to and from the rows with Up and Down, and offers "Clear All
// Filters" and "Set Filter..." in its context menu. Bursts of header and
// scroll signals are folded into a few ticks of one 10 ms timer.
// Thread: GUI. Owner: the window (its central widget).
class CFilterHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit CFilterHeaderView(QWidget *pParent);

    void SetView(QTreeView *pView);
    QTreeView *GetView() const { return m_view; }
    // Where SetView puts the view: a view made with it as parent stays where
    // it was made (moved into the styled window later, it and all its parts
    // would be styled again).
    QWidget *GetViewFrame() const;
    // The bar's cells, made now if they were not yet.
    QTableWidget *GetBar();
    QFrame *GetBarFrame() const { return frameFilterBar; }
    // The window's filter bar flag, forced off by the preference; the bar
    // shows while it is set and the data model has rows.
    void SetEnabled(bool Enabled) { m_enabled = Enabled; }
    bool IsEnabled() const { return m_enabled; }
    bool IsBarShown() const;
    void ApplyFont();

    // Bar columns are the header's visible columns in visual order.
    int GetLogicalColumn(int BarCol) const;
    int GetBarColumn(int LogicalCol) const;
    // The proxy's filter text of the column ("*" without one).
    QString GetColumnFilterText(int BarCol) const;
    // The bar's text of a column ("≤" and "≥" allowed) to the proxy.
    void SetColumnFilterText(int BarCol, QString Text);
    FILTER_RULE GetColumnFilterRule(int BarCol) const;
    void SetColumnFilterRule(int BarCol, const FILTER_RULE &Rule);
    void UpdateFilterTexts();
    // Opens the "Set Filter" dialog for a bar column at the next tick, as
    // the context menu's "Set Filter..." does for the column under it.
    void RequestSetFilter(int BarCol);
    // The window's data model was attached: its row changes decide whether
    // the bar shows.
    void OnModelAttached();

    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

public slots:
    void OnSectionLayoutChanged();
    void OnSectionCountChanged();
    void OnSectionVisibilityChanged(int Col, bool Visible);
    void OnHScrollBarValueChanged(int Value);
    void OnVScrollBarValueChanged(int Value);
    void OnHScrollBarRangeChanged();
    void OnVScrollBarRangeChanged();
    void OnFilterBarClicked(QPoint Pos, int Button);
    void OnFilterBarClicked(QModelIndex Index, int Button);
    void OnFilterCellEditComplete(int Row, int Col);
    void OnFilterBarContextMenuRequested(QPoint Pos);
    void OnFilterBarEditorContextMenuRequested(QLineEdit *pEditor, QPoint Pos);
    bool OnFilterBarFocusChanged();
    bool OnTreeViewKeyPressed(QKeyEvent *pEvent);
    bool OnFilterBarKeyPressed(QKeyEvent *pEvent);
    void OnFilterBarTextChanged(QString Text);
    void OnDataModelReset();
    void OnTimerTimeout();
    void OnActionClearAllFiltersTriggered();
    void OnActionSetFilterTriggered();

protected:
    void resizeEvent(QResizeEvent *pEvent) override;
    // Runs the "Set Filter" dialog for the menu column; true when it was
    // accepted with *pRule.
    virtual bool RunSetFilterDialog(const FILTER_RULE &Current, FILTER_RULE *pRule);

private:
    void SetupUi();
    void BuildBar();
    void ApplyBarFont();
    CSortFilter *Proxy() const;
    QAbstractItemModel *DataModel() const;
    void StartTimer();
    void CopyColumnLayout();
    void AdjustScrollBarFrame();
    void OpenCellEditor(int BarCol);
    void ShowMenu(const QPoint &GlobalPos, QLineEdit *pEditor);
    int VisibleColumnCount() const;

    // The form "FilterHeaderView".
    QVBoxLayout *gridLayout = nullptr;
    QFrame *frameTableView = nullptr;
    QFrame *frameFilterBar = nullptr;
    QScrollArea *scrollAreaFilterBar = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QTableWidget *filterBarWidget = nullptr;

    QTimer *m_timer = nullptr;
    CFilterHeaderItemDelegate *m_delegate = nullptr;
    QTreeView *m_view = nullptr;
    qint64 m_lastMenuTime = 0;
    int m_menuColumn = -1;
    bool m_enabled = false;
    bool m_updatingTexts = false;
    bool m_dialogPending = false;
    int m_layoutCountdown = 0;
    int m_scrollCountdown = 0;
};
