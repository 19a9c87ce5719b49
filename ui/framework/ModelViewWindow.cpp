// CModelViewWindow: construction, the window overrides, the per-item caches and the item colours.
#include "ui/framework/ModelViewWindow.h"

#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowForm.h"

#include "foundation/SysVar.h"
#include "script/GuiAction.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QScrollBar>
#include <QTimer>

namespace {

// Refresh rates an item may have, in Hz; 0 removes the item's own rate.
bool IsValidRefreshRate(int hz)
{
    return hz == 0 || hz == 1 || hz == 2 || hz == 5;
}

} // namespace

CModelViewWindow::CModelViewWindow(QWidget *pParent, const QString &Name, Qt::WindowFlags Flags)
    : CWindow(pParent, Name, Flags)
{
    rowHeight = GetLineHeight(FONT_ITEM_NAME) + 3;
    updateTimer = new QTimer(this);
    deactivateTimer = new QTimer(this);
    watchdogTimer = new QTimer(this);
    SetupModelViewForm();
    // CWindow's constructor connected its own signals; this connects ours.
    ConnectSignals();
    deactivateTimer->stop();
    SetActive(true);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_RESIZE_ON_EXPAND, true);
    SetFlag(WINDOW_FLAG_RESIZE_ON_COLLAPSE, true);
    SetFlag(WINDOW_FLAG_ACCEPT_DROPS, true);
    updateTimer->setInterval(10);
    updateTimer->setSingleShot(true);
    deactivateTimer->setInterval(500);
    deactivateTimer->setSingleShot(true);
    watchdogTimer->setInterval(1000);
    watchdogTimer->setSingleShot(false);
}

CModelViewWindow::~CModelViewWindow()
{
    // The proxy is a child of the model; the view keeps pointers to both
    // until it goes, so it is detached first.
    if (view)
        view->setModel(nullptr);
    delete mvui;
}

void CModelViewWindow::SetupModelViewForm()
{
    mvui = new CModelViewWindowForm;
    mvui->SetupUi(this);
    // Shortcuts and tips of nine of the ten come from the command table.
    GuiAction::Link(this);
    setWindowTitle(objectName());
    setMinimumSize(0, 0);
    setMaximumSize(65535, 65535);
    setContextMenuPolicy(Qt::CustomContextMenu);
    AddStandardActions();
}

void CModelViewWindow::ConnectSignals()
{
    Connect(mvui->actionExpandAll, SIGNAL(triggered()), this, SLOT(OnActionExpandAllTriggered()));
    Connect(mvui->actionCollapseAll, SIGNAL(triggered()), this, SLOT(OnActionCollapseAllTriggered()));
    Connect(mvui->actionToggleFilterBar, SIGNAL(triggered()), this, SLOT(OnActionToggleFilterBarTriggered()));
    for (QAction *action : {mvui->actionDisplayAsHex, mvui->actionDisplayAsDec, mvui->actionDisplayAsBinary,
                            mvui->actionDisplayAsChar})
        Connect(action, SIGNAL(triggered()), this, SLOT(OnItemDisplayFormatActionTriggered()));
    Connect(mvui->actionRefreshItem, SIGNAL(triggered()), this, SLOT(OnActionRefreshItemTriggered()));
    Connect(mvui->actionRefreshAll, SIGNAL(triggered()), this, SLOT(OnActionRefreshAllTriggered()));
    connect(updateTimer, &QTimer::timeout, this, &CModelViewWindow::OnUpdateTimerTimeout);
    connect(deactivateTimer, &QTimer::timeout, this, &CModelViewWindow::OnDeactivateTimerTimeout);
    connect(watchdogTimer, &QTimer::timeout, this, &CModelViewWindow::OnWatchdogTimerTimeout);
    // Right clicks in the view and on the header reach the window.
    connect(this, &QWidget::customContextMenuRequested, this, &CModelViewWindow::ShowContextMenu);
    installEventFilter(this);
}

void CModelViewWindow::AddStandardActions()
{
    addActions({ui->actionWinSetDisplayFormatAuto, ui->actionWinSetDisplayFormatBinary,
                ui->actionWinSetDisplayFormatDec, ui->actionWinSetDisplayFormatHex,
                ui->actionWinSetDisplayFormatChar});
    const struct {
        QAction *action;
        int format;
    } formats[] = {{mvui->actionDisplayAsHex, 16}, {mvui->actionDisplayAsDec, 10},
                   {mvui->actionDisplayAsBinary, 2}, {mvui->actionDisplayAsChar, 8}};
    for (const auto &f : formats) {
        f.action->setData(f.format);
        addAction(f.action);
    }
    addActions({mvui->actionRefreshItem, mvui->actionRefreshAll, mvui->actionExpandAll, mvui->actionCollapseAll,
                mvui->actionToggleFilterBar});
}

bool CModelViewWindow::IsConnected() const
{
    return GetDebugState() != DEBUG_STATE_DISCONNECTED;
}

quint64 CModelViewWindow::GetItemId(const QModelIndex &Index)
{
    return Index.data(ROLE_ITEM_ID).toULongLong();
}

// --- Window overrides ---------------------------------------------------------

bool CModelViewWindow::IsEmpty() { return GetRowCount(true) == 0; }

bool CModelViewWindow::IsVisible()
{
    return CWindow::IsVisible() || itemUpdateMode == WIN_UPDATE_IF_OPEN || itemUpdateMode == WIN_UPDATE_ALWAYS;
}

void CModelViewWindow::SetEnabled(bool Enabled)
{
    if (IsEnabled() == Enabled)
        return;
    Repaint();
    CWindow::SetEnabled(Enabled);
}

void CModelViewWindow::SetActive(bool Active)
{
    if (Active && deactivateTimer)
        deactivateTimer->stop();
    if (IsActive() == Active)
        return;
    Repaint();
    CWindow::SetActive(Active);
}

void CModelViewWindow::Repaint()
{
    if (IsVisible() && model)
        model->NotifyChanged(model->index(0, 0), model->index(GetRowCount(true) - 1, GetColumnCount() - 1));
    update();
}

void CModelViewWindow::Clear()
{
    if (model)
        model->Clear();
    itemStates.clear();
    columnAutoWidths.clear();
    emit ContentChanged();
}

void CModelViewWindow::SetFont(int FontID, QFont &)
{
    if (!view)
        return;
    switch (FontID) {
    case FONT_APP:
    case FONT_TABLE_HEADER:
        // The filter bar takes the table font here once it exists.
        break;
    case FONT_ITEM_NAME:
    case FONT_ITEM_VALUE:
        rowHeight = qMax(GetLineHeight(FONT_ITEM_NAME), GetLineHeight(FONT_ITEM_VALUE)) + 3;
        break;
    default:
        return;
    }
    Repaint();
    ResizeColumns(true);
}

void CModelViewWindow::SetPreference(int VarID, int)
{
    // Setting the flag to itself makes OnFlagChanged weigh the preference again.
    if (VarID == PREF_FILTER_BARS_DISABLED)
        SetFlag(WINDOW_FLAG_FILTER_BAR, TestFlag(WINDOW_FLAG_FILTER_BAR));
}

void CModelViewWindow::ScrollBy(int, int dy)
{
    if (view)
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + dy);
}

// --- Item caches --------------------------------------------------------------

bool CModelViewWindow::IsItemActive(QModelIndex Index)
{
    return (int(Index.flags()) & ITEM_FLAGS_INACTIVE) == 0;
}

bool CModelViewWindow::IsCurrentItemFocused(QModelIndex Index)
{
    return IsFocused() && IsCurrentItem(Index);
}

bool CModelViewWindow::IsFocused() { return forcedFocus || HasFocus(); }
void CModelViewWindow::SetForcedFocus(bool Forced) { forcedFocus = Forced; }
bool CModelViewWindow::IsColumnTrackingChanges(int Col) { return columnTracksChanges.value(Col, false); }
void CModelViewWindow::SetColumnTracksChanges(int Col, bool Track) { columnTracksChanges[Col] = Track; }
void CModelViewWindow::SetItemUpdateMode(WIN_UPDATE_MODES Mode) { itemUpdateMode = Mode; }
WIN_UPDATE_MODES CModelViewWindow::GetItemUpdateMode() { return itemUpdateMode; }

void CModelViewWindow::Invalidate()
{
    itemLastValues.clear();
    itemStates.clear();
    itemChangeLevels.clear();
    Repaint();
}

void CModelViewWindow::InvalidateValues()
{
    itemChangeLevels.clear();
    itemLastValues.clear();
    Repaint();
}

void CModelViewWindow::UpdateViewport()
{
    if (view)
        view->viewport()->update();
}

void CModelViewWindow::ClearItemData(QModelIndex Index, bool Recursive)
{
    if (!Index.isValid())
        return;
    const quint64 id = GetItemId(Index);
    itemStates.remove(id);
    itemChangeLevels.remove(id);
    itemLastValues.remove(id);
    itemRefreshRates.remove(id);
    if (!Recursive || !Index.model())
        return;
    const QAbstractItemModel *m = Index.model();
    const QModelIndex first = Index.siblingAtColumn(0);
    for (int row = 0; row < m->rowCount(first); ++row)
        ClearItemData(m->index(row, Index.column(), first), true);
}

void CModelViewWindow::UpdateVisibleItems()
{
    // The base asks the model for every due visible item and repaints the
    // ones it answered at once; the refresh bookkeeping of the windows that
    // read target values builds on this.
    if (!model)
        return;
    for (const QModelIndex &index : GetItemsToUpdate(0)) {
        if (!IsItemDue(index))
            continue;
        if (model->UpdateItem(index) != 0)
            model->NotifyChanged(index, index);
    }
}

bool CModelViewWindow::HasRefreshRates()
{
    for (int rate : std::as_const(itemRefreshRates))
        if (rate > 0)
            return true;
    return false;
}

bool CModelViewWindow::IsItemDue(QModelIndex Index)
{
    return GetItemState(Index) == 0;
}

QModelIndexList CModelViewWindow::GetItemsToUpdate(int Col)
{
    return GetVisibleItems(Col);
}

void CModelViewWindow::SetItemRefreshRate(QModelIndex Index, int FreqHz)
{
    if (!Index.isValid() || !IsValidRefreshRate(FreqHz))
        return;
    itemRefreshRates[GetItemId(Index)] = FreqHz;
    OnItemRefreshRateChanged(Index, FreqHz);
}

int CModelViewWindow::GetItemRefreshRate(QModelIndex Index)
{
    // An item without a rate of its own refreshes with its nearest ancestor.
    for (QModelIndex i = Index; i.isValid(); i = i.parent()) {
        const auto it = itemRefreshRates.constFind(GetItemId(i));
        if (it != itemRefreshRates.constEnd())
            return *it;
    }
    return -1;
}

void CModelViewWindow::SetItemDisplayFormat(QModelIndex Index, U8 Format, bool Recursive)
{
    if (!Index.isValid())
        return;
    itemDisplayFormats[GetItemId(Index)] = Format;
    if (!Recursive)
        return;
    const QAbstractItemModel *m = Index.model();
    const QModelIndex first = Index.siblingAtColumn(0);
    for (int row = 0; row < m->rowCount(first); ++row)
        SetItemDisplayFormat(m->index(row, Index.column(), first), Format, true);
}

void CModelViewWindow::SetItemState(QModelIndex Index, U8 State, bool Recursive)
{
    if (!Index.isValid())
        return;
    itemStates[GetItemId(Index)] = State;
    if (!Recursive)
        return;
    const QAbstractItemModel *m = Index.model();
    const QModelIndex first = Index.siblingAtColumn(0);
    for (int row = 0; row < m->rowCount(first); ++row)
        SetItemState(m->index(row, Index.column(), first), State, true);
}

U8 CModelViewWindow::GetItemState(QModelIndex Index) { return itemStates.value(GetItemId(Index), 0); }
U8 CModelViewWindow::GetItemChangeLevel(QModelIndex Index) { return itemChangeLevels.value(GetItemId(Index), 0); }

U8 CModelViewWindow::GetItemDisplayFormat(QModelIndex Index)
{
    const auto it = itemDisplayFormats.constFind(GetItemId(Index));
    return it != itemDisplayFormats.constEnd() ? *it : GetDisplayFormat();
}

U8 CModelViewWindow::GetColumnDisplayFormat(int Col)
{
    const U8 flags = GetColumnFlags(Col);
    if (flags & COLUMN_FLAG_HEX)
        return 16;
    if (flags & COLUMN_FLAG_DEC)
        return 10;
    if (flags & COLUMN_FLAG_BIN)
        return 2;
    return GetDisplayFormat();
}

char CModelViewWindow::GetItemIconLetter(QModelIndex) { return 0; }

// --- Item colours ---------------------------------------------------------------

QColor CModelViewWindow::GetItemTextColor(QModelIndex Index)
{
    if (!Index.isValid() || !IsConnected())
        return GetTextColor(true);
    if (!IsItemActive(Index))
        return GetTextColor(false);
    if (IsColumnTrackingChanges(Index.column())) {
        const QColor level = GetChangeLevelColor(GetItemChangeLevel(Index), true);
        if (level.alpha() != 0)
            return level;
    }
    return GetTextColor(true);
}

QColor CModelViewWindow::GetItemBackgroundColor(QModelIndex Index)
{
    const QColor base = GetBaseColor();
    if (!Index.isValid())
        return base;
    if (IsCurrentItemFocused(MapFromSource(Index)))
        return GetColor(COLOR_HIGHLIGHT_LIGHT);
    if (!IsConnected())
        return base;
    if (!IsItemActive(Index))
        return QApplication::palette().color(QPalette::Disabled, QPalette::Base);
    if (IsColumnTrackingChanges(Index.column())) {
        const QColor level = GetChangeLevelColor(GetItemChangeLevel(Index), false);
        if (level.alpha() != 0)
            return level;
    }
    return base;
}

// --- Timers and actions -----------------------------------------------------------

void CModelViewWindow::StartDeactivateTimer(int Ms)
{
    deactivateTimer->setInterval(Ms);
    deactivateTimer->start();
}

void CModelViewWindow::OnUpdateTimerTimeout() { UpdateVisibleItems(); }

void CModelViewWindow::OnWatchdogTimerTimeout()
{
    // Items whose refresh stayed pending become due again.
    for (auto it = itemStates.begin(); it != itemStates.end(); ++it)
        if (*it == 2)
            *it = 0;
}

void CModelViewWindow::OnDeactivateTimerTimeout()
{
    if (GetDebugState() != DEBUG_STATE_HALTED)
        SetActive(false);
}

void CModelViewWindow::OnActionExpandAllTriggered() { ExpandAll(); }
void CModelViewWindow::OnActionCollapseAllTriggered() { CollapseAll(); }
void CModelViewWindow::OnActionRefreshItemTriggered() {}
void CModelViewWindow::OnActionRefreshAllTriggered() {}
void CModelViewWindow::OnItemRefreshRateChanged(QModelIndex, int) {}
void CModelViewWindow::Add(QString) {}
void CModelViewWindow::Remove(QString) {}
void CModelViewWindow::RenameItem(QModelIndex, QString) {}
void CModelViewWindow::Init() {}
void CModelViewWindow::OnItemAboutToExpand(QModelIndex) {}
void CModelViewWindow::OnItemAboutToCollapse(QModelIndex) {}
void CModelViewWindow::OnScrollBarValueChanged() {}
void CModelViewWindow::OnSortIndicatorChanged(int, Qt::SortOrder) {}

void CModelViewWindow::OnItemDisplayFormatActionTriggered()
{
    const auto *action = qobject_cast<QAction *>(sender());
    const QModelIndex current = MapToSource(GetCurrentIndex(-1));
    if (!action || !current.isValid())
        return;
    SetItemDisplayFormat(current, U8(action->data().toInt()), false);
    Repaint();
}

void CModelViewWindow::AddItemDisplayFormatMenu(QPoint, QMenu *pMenu)
{
    if (!pMenu)
        return;
    QMenu *sub = pMenu->addMenu(tr("Displa&y As"));
    const U8 format = GetItemDisplayFormat(MapToSource(GetCurrentIndex(-1)));
    for (QAction *action : {mvui->actionDisplayAsHex, mvui->actionDisplayAsDec, mvui->actionDisplayAsBinary,
                            mvui->actionDisplayAsChar}) {
        action->setChecked(action->data().toInt() == format);
        sub->addAction(action);
    }
}
