// CModelViewWindow: construction, the form's actions and the window overrides.
#include "ui/framework/ModelViewWindow.h"

#include "ui/framework/Colors.h"
#include "ui/framework/FilterHeaderView.h"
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

// The order matters: the timers and the form must exist before ConnectSignals, which connects to
// both. View and model are still null here, so the methods called from this constructor have to
// cope without them.
CModelViewWindow::CModelViewWindow(QWidget *pParent, const QString &Name, Qt::WindowFlags Flags)
    : CWindow(pParent, Name, Flags)
{
    rowHeight = GetLineHeight(FONT_ITEM_NAME) + 3;
    // All three timers are children of the window, so Qt deletes them with it and the destructor
    // leaves them alone.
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
    // Single shot with 10 ms: starting it again while it runs restarts the wait, so a burst of
    // requests ends in one timeout.
    updateTimer->setInterval(10);
    updateTimer->setSingleShot(true);
    deactivateTimer->setInterval(500);
    deactivateTimer->setSingleShot(true);
    // Unlike the other two this one repeats, once a second until stopped. The constructor only
    // configures the timers and starts none.
    watchdogTimer->setInterval(1000);
    watchdogTimer->setSingleShot(false);
}

CModelViewWindow::~CModelViewWindow()
{
    // The proxy is a child of the model; the view keeps pointers to both
    // until it goes, so it is detached first.
    if (view)
        view->setModel(nullptr);
    // The form is not handed to a parent, so the window deletes it itself.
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
    // With this policy Qt emits customContextMenuRequested on a right click, the signal
    // ConnectSignals ties to ShowContextMenu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Called during construction, this runs the version of this class even when a derived window
    // overrides it. It needs the actions that SetupUi made.
    AddStandardActions();
}

void CModelViewWindow::ConnectSignals()
{
    // Each constructor level of a window calls this, and so does every
    // derived ConnectSignals: connected twice, one right click showed two
    // menus and each action ran twice.
    if (m_modelViewSignalsConnected)
        return;
    m_modelViewSignalsConnected = true;
    ConnectAction(mvui->actionExpandAll, this, &CModelViewWindow::OnActionExpandAllTriggered);
    ConnectAction(mvui->actionCollapseAll, this, &CModelViewWindow::OnActionCollapseAllTriggered);
    ConnectAction(mvui->actionToggleFilterBar, this, &CModelViewWindow::OnActionToggleFilterBarTriggered);
    // The four formats share one slot. What sets the actions apart is the number
    // AddStandardActions stores in each one's data.
    for (QAction *action : {mvui->actionDisplayAsHex, mvui->actionDisplayAsDec, mvui->actionDisplayAsBinary,
                            mvui->actionDisplayAsChar})
        ConnectAction(action, this, &CModelViewWindow::OnItemDisplayFormatActionTriggered);
    ConnectAction(mvui->actionRefreshItem, this, &CModelViewWindow::OnActionRefreshItemTriggered);
    ConnectAction(mvui->actionRefreshAll, this, &CModelViewWindow::OnActionRefreshAllTriggered);
    connect(updateTimer, &QTimer::timeout, this, &CModelViewWindow::OnUpdateTimerTimeout);
    connect(deactivateTimer, &QTimer::timeout, this, &CModelViewWindow::OnDeactivateTimerTimeout);
    connect(watchdogTimer, &QTimer::timeout, this, &CModelViewWindow::OnWatchdogTimerTimeout);
    // Right clicks in the view and on the header reach the window.
    connect(this, &QWidget::customContextMenuRequested, this, &CModelViewWindow::ShowContextMenu);
    // The window filters its own events, so eventFilter sees them before the window's normal event
    // handling does.
    installEventFilter(this);
}

void CModelViewWindow::AddStandardActions()
{
    // Adding the actions to the window lets their shortcuts work while it has the focus, without a
    // menu being open.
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
    // An invalid index has no data and yields 0, so 0 cannot be told apart from a missing id.
    return Index.data(ROLE_ITEM_ID).toULongLong();
}

// --- Window overrides ---------------------------------------------------------

bool CModelViewWindow::IsEmpty() { return GetRowCount(true) == 0; }

bool CModelViewWindow::IsVisible()
{
    // A hidden window still counts as visible in these two update modes, so Repaint keeps
    // notifying its model.
    return CWindow::IsVisible() || itemUpdateMode == WIN_UPDATE_IF_OPEN || itemUpdateMode == WIN_UPDATE_ALWAYS;
}

void CModelViewWindow::SetEnabled(bool Enabled)
{
    if (IsEnabled() == Enabled)
        return;
    // Repaint comes before the change, yet its update() only schedules painting, so the paint
    // event already finds the new state.
    Repaint();
    CWindow::SetEnabled(Enabled);
}

void CModelViewWindow::SetActive(bool Active)
{
    // Stopped before the early return, so that activating an already active window also cancels a
    // pending deactivation.
    if (Active && deactivateTimer)
        deactivateTimer->stop();
    if (IsActive() == Active)
        return;
    Repaint();
    CWindow::SetActive(Active);
}

void CModelViewWindow::Repaint()
{
    // Reports the whole top level as changed, extra row included: with 20 rows and 3 columns, from
    // cell (0, 0) to cell (19, 2).
    if (IsVisible() && model)
        model->NotifyChanged(model->index(0, 0), model->index(GetRowCount(true) - 1, GetColumnCount() - 1));
    update();
}

void CModelViewWindow::Clear()
{
    if (model)
        model->Clear();
    // Only item states and automatic widths are dropped here. Display formats, refresh rates and
    // saved view states are not touched by this method.
    itemStates.clear();
    columnAutoWidths.clear();
    emit ContentChanged();
}

// The font argument is not used: FontID only tells which measures are stale, and the heights are
// read again through GetLineHeight. Without a view nothing is recorded.
void CModelViewWindow::SetFont(int FontID, QFont &)
{
    if (!view)
        return;
    switch (FontID) {
    case FONT_APP:
    case FONT_TABLE_HEADER:
        m_headerFontDue = true;
        break;
    case FONT_ITEM_NAME:
    case FONT_ITEM_VALUE:
        // The taller of the two item fonts decides, plus 3 pixels: line heights of 15 and 17 give
        // rows of 20.
        rowHeight = qMax(GetLineHeight(FONT_ITEM_NAME), GetLineHeight(FONT_ITEM_VALUE)) + 3;
        break;
    default:
        return;
    }
    // Reached for header fonts too, since they can change the column widths. Other font kinds have
    // returned above.
    m_fontRefreshDue = true;
    // Handed out with the other kinds, the fonts take effect once, after the last.
    if (!IsApplyingSettings())
        RefreshForFonts();
}

void CModelViewWindow::OnSettingsApplied()
{
    CWindow::OnSettingsApplied();
    // Does nothing when the batch held no font this window uses, because SetFont then left both
    // flags false.
    RefreshForFonts();
}

void CModelViewWindow::RefreshForFonts()
{
    if (m_headerFontDue && filterHeaderView)
        filterHeaderView->ApplyFont();
    // The flag is copied and both are cleared before the work starts, so a call arriving during
    // Repaint or ResizeColumns does not repeat it.
    const bool due = m_fontRefreshDue;
    m_headerFontDue = false;
    m_fontRefreshDue = false;
    if (!due)
        return;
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
    // The horizontal distance is ignored. dy counts in scroll bar units, and the bar limits the
    // result to its own range.
    if (view)
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + dy);
}

// --- Actions and hooks -------------------------------------------------------------

void CModelViewWindow::OnActionExpandAllTriggered() { ExpandAll(); }
void CModelViewWindow::OnActionCollapseAllTriggered() { CollapseAll(); }
// Both refresh actions are connected and added to the window, but have no effect until a derived
// window overrides these slots. The connection reaches the override because the slots are virtual.
void CModelViewWindow::OnActionRefreshItemTriggered() {}
void CModelViewWindow::OnActionRefreshAllTriggered() {}
void CModelViewWindow::OnItemRefreshRateChanged(QModelIndex, int) {}
void CModelViewWindow::Add(QString) {}
void CModelViewWindow::Remove(QString) {}
void CModelViewWindow::RenameItem(QModelIndex, QString) {}
void CModelViewWindow::Init() {}
// The base supplies no letter and returns the null character, not the digit 0.
char CModelViewWindow::GetItemIconLetter(QModelIndex) { return 0; }
void CModelViewWindow::OnItemAboutToExpand(QModelIndex) {}
void CModelViewWindow::OnItemAboutToCollapse(QModelIndex) {}
void CModelViewWindow::OnScrollBarValueChanged() {}
void CModelViewWindow::OnSortIndicatorChanged(int, Qt::SortOrder) {}

