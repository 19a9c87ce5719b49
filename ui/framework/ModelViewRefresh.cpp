// CModelViewWindow: the item refresh cycle, change levels, refresh rates, item colours and the device reactions.
#include "ui/framework/ModelViewWindow.h"

#include "ui/framework/Colors.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>

namespace {

// Refresh states of an item (itemStates).
enum ITEM_STATE : U8 {
    ITEM_STATE_DUE = 0,
    ITEM_STATE_ANSWERED = 1,
    ITEM_STATE_PENDING = 2,
};

// The level a value gets when it was seen without a change: uncoloured.
constexpr U8 kUnchangedLevel = 4;
constexpr U8 kMaxLevel = 255;
// A plain resume ages the levels as three steps would.
constexpr int kResumeAgeing = 3;
constexpr int kDeactivateDelayMs = 500;
constexpr int kUpdateDelayMs = 10;

// The row's raw value: the first valid one from its column to LastCol.
QVariant RawValue(const QModelIndex &source, int lastCol)
{
    for (int col = source.column(); col <= qMax(lastCol, source.column()); ++col) {
        const QVariant v = source.siblingAtColumn(col).data(ROLE_RAW_VALUE);
        if (v.isValid())
            return v;
    }
    return QVariant();
}

// Whether Row lies in the rows TopLeft..BottomRight of one parent, or below
// one of them.
bool InChangedRows(QModelIndex row, const QModelIndex &bottomRight)
{
    const QModelIndex parent = bottomRight.parent();
    while (row.isValid() && row.parent() != parent)
        row = row.parent();
    return row.isValid() && row.row() <= bottomRight.row();
}

} // namespace

// --- Item caches ----------------------------------------------------------------------

void CModelViewWindow::ForExpanded(const QModelIndex &Index, bool Recursive,
                                   const std::function<void(const QModelIndex &)> &Apply)
{
    if (!Index.isValid() || !view || !model)
        return;
    Apply(Index);
    if (!Recursive || !IsItemExpanded(MapFromSource(Index)))
        return;
    const QModelIndex first = Index.siblingAtColumn(0);
    for (int row = 0; row < model->rowCount(first); ++row)
        ForExpanded(model->index(row, Index.column(), first), true, Apply);
}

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
    ForExpanded(Index, Recursive, [this](const QModelIndex &i) {
        const quint64 id = GetItemId(i);
        itemStates.remove(id);
        itemChangeLevels.remove(id);
        itemLastValues.remove(id);
        itemRefreshRates.remove(id);
    });
}

void CModelViewWindow::SetItemState(QModelIndex Index, U8 State, bool Recursive)
{
    ForExpanded(Index, Recursive, [this, State](const QModelIndex &i) { itemStates[GetItemId(i)] = State; });
    // A read that is never answered makes its item due again at a watchdog
    // tick. A window may tell reads on their way apart by states above PENDING.
    if (State >= ITEM_STATE_PENDING && Index.isValid() && view && model && !watchdogTimer->isActive())
        watchdogTimer->start();
}

U8 CModelViewWindow::GetItemState(QModelIndex Index) { return itemStates.value(GetItemId(Index), 0); }
U8 CModelViewWindow::GetItemChangeLevel(QModelIndex Index) { return itemChangeLevels.value(GetItemId(Index), 0); }

void CModelViewWindow::AgeChangeLevels(int Steps)
{
    for (U8 &level : itemChangeLevels)
        level = U8(qMin(int(kMaxLevel), level + Steps));
}

void CModelViewWindow::RepaintAgedLevelsSoon()
{
    // A run to a breakpoint often halts before the event loop would paint
    // the resume: painting the whole window for the resume and again for
    // the halt cost more than the run itself.
    if (agedRepaintDue)
        return;
    agedRepaintDue = true;
    QTimer::singleShot(kUpdateDelayMs, this, [this] { RepaintAgedLevels(true); });
}

void CModelViewWindow::RepaintAgedLevels(bool mayWaitForRefresh)
{
    if (!agedRepaintDue)
        return;
    // A halt's refresh pass is due: it paints the levels. Once only: a
    // window whose own pass replaces the base one, or restarts it, leaves
    // the flag and is painted right after.
    if (mayWaitForRefresh && updateTimer->isActive()) {
        QTimer::singleShot(updateTimer->remainingTime() + 1, this, [this] { RepaintAgedLevels(false); });
        return;
    }
    agedRepaintDue = false;
    Repaint();
}

// --- The refresh pass -------------------------------------------------------------------

void CModelViewWindow::Update(U32)
{
    updateTimer->stop();
    updateTimer->setInterval(kUpdateDelayMs);
    updateTimer->start();
}

void CModelViewWindow::OnUpdateTimerTimeout()
{
    // The refresh pass after a halt paints the resume's ageing with the new values.
    if (agedRepaintDue) {
        agedRepaintDue = false;
        Repaint();
    }
    UpdateVisibleItems();
}

void CModelViewWindow::UpdateVisibleItems()
{
    if (!model || !IsOpen())
        return;
    // The pass after the step's completion does the work: values read now
    // would be gone before anyone saw them. So also while the step runs and
    // while its completion is on its way here: the caches still hold the
    // previous stop's values, and the window has not yet aged its change
    // levels for the new one, so a value read then would be compared with
    // the wrong stop.
    if (CDevice *device = DEVEVENT_GetDevice();
        device && (device->IsJobPending(JT_ANY_STEP) || DEVEVENT_IsStepPending()))
        return;
    for (const QModelIndex &index : GetItemsToUpdate(0)) {
        if (IsItemDue(index) && model->UpdateItem(index) != 0)
            model->NotifyChanged(index, index);
    }
}

QModelIndexList CModelViewWindow::GetItemsToUpdate(int Col)
{
    switch (itemUpdateMode) {
    case WIN_UPDATE_IF_VISIBLE:
        return GetVisibleItems(Col);
    case WIN_UPDATE_IF_OPEN:
    case WIN_UPDATE_ALWAYS:
        return GetAllItems(Col, true);
    }
    return QModelIndexList();
}

bool CModelViewWindow::IsItemDue(QModelIndex Index)
{
    if (!Index.isValid())
        return false;
    switch (itemUpdateMode) {
    case WIN_UPDATE_IF_VISIBLE:
        return GetItemState(Index) == ITEM_STATE_DUE && IsItemVisible(MapFromSource(Index));
    case WIN_UPDATE_IF_OPEN:
        return GetItemState(Index) == ITEM_STATE_DUE;
    case WIN_UPDATE_ALWAYS:
        return true;
    }
    return false;
}

void CModelViewWindow::OnWatchdogTimerTimeout()
{
    // Items whose read stayed pending become due again.
    bool freed = false;
    for (auto it = itemStates.begin(); it != itemStates.end();) {
        if (*it >= ITEM_STATE_PENDING) {
            it = itemStates.erase(it);
            freed = true;
        } else {
            ++it;
        }
    }
    // Nothing is pending now: the next pending read starts the watchdog again.
    watchdogTimer->stop();
    // Read again by a refresh pass of their own: otherwise a lost answer left
    // its row without a value until the next stop or scroll. A running
    // target's values are read only by a window that follows it live.
    const CDevice *device = DEVEVENT_GetDevice();
    if (freed && device && (device->IsHalted() || TestFlag(WINDOW_FLAG_LIVE_UPDATE)) && !updateTimer->isActive())
        updateTimer->start();
}

// --- Change tracking --------------------------------------------------------------------

void CModelViewWindow::OnDataChanged(QModelIndex TopLeft, QModelIndex BottomRight)
{
    if (!view || !TopLeft.isValid() || !BottomRight.isValid())
        return;
    // Rows in view order from TopLeft: the changed rows and the expanded
    // items below them, which a row's notification covers.
    for (QModelIndex row = TopLeft; row.isValid(); row = GetItemBelow(row)) {
        if (row != TopLeft && !InChangedRows(row, BottomRight))
            break;
        TrackChange(MapToSource(row), BottomRight.column());
    }
}

void CModelViewWindow::TrackChange(const QModelIndex &Source, int LastCol)
{
    if (!Source.isValid() || GetItemState(Source) != ITEM_STATE_ANSWERED)
        return;
    // Absent or negative: the item has no value to compare.
    const QVariant raw = RawValue(Source, LastCol);
    if (!raw.isValid() || raw.toLongLong() < 0)
        return;
    const quint64 id = GetItemId(Source);
    const U32 low = U32(raw.toLongLong());
    const auto last = itemLastValues.constFind(id);
    const U8 level = itemChangeLevels.value(id, 0);
    if (last == itemLastValues.constEnd()) {
        // The first value seen. A level restored from a saved state stays
        // until ageing removes it.
        itemLastValues.insert(id, low);
        if (level == 0)
            itemChangeLevels.insert(id, kUnchangedLevel);
    } else if (level == 0) {
        // The levels were dropped while the value was not looked at (a step
        // of a hidden window): this value is the base of the next comparison,
        // or an unchanged value would be marked as changed at the next stop.
        itemChangeLevels.insert(id, kUnchangedLevel);
        itemLastValues.insert(id, low);
    } else if (*last != low) {
        itemChangeLevels.insert(id, 1);
        itemLastValues.insert(id, low);
    }
}

// --- Refresh rates --------------------------------------------------------------------

void CModelViewWindow::SetItemRefreshRate(QModelIndex Index, int FreqHz)
{
    if (!Index.isValid())
        return;
    const int rate = FreqHz <= 0 ? 0 : FreqHz == 1 ? 1 : FreqHz < 5 ? 2 : 5;
    if (rate > 0)
        itemRefreshRates.insert(GetItemId(Index), rate);
    else
        itemRefreshRates.remove(GetItemId(Index));
    if (model && Index.model() == model)
        model->NotifyChanged(Index, Index);
    OnItemRefreshRateChanged(Index, rate);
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

bool CModelViewWindow::HasRefreshRates()
{
    for (int rate : std::as_const(itemRefreshRates))
        if (rate > 0)
            return true;
    return false;
}

// --- Item colours -------------------------------------------------------------------------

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

// --- Activity while the target runs -----------------------------------------------------------

void CModelViewWindow::StartDeactivateTimer(int Ms)
{
    deactivateTimer->setInterval(Ms);
    deactivateTimer->start();
}

void CModelViewWindow::OnDeactivateTimerTimeout()
{
    if (GetDebugState() != DEBUG_STATE_HALTED)
        SetActive(false);
}

// --- Device events ----------------------------------------------------------------------

void CModelViewWindow::OnDeviceResumeDone(int ResumeMode)
{
    if (ResumeMode == 0) {
        AgeChangeLevels(kResumeAgeing);
        RepaintAgedLevelsSoon();
    }
    if (TestFlag(WINDOW_FLAG_DEACTIVATE_ON_RESUME))
        StartDeactivateTimer(kDeactivateDelayMs);
    if (IsEmpty())
        update();
    UpdateActions();
}

void CModelViewWindow::OnDeviceHaltDone(U32 NewPC, int HaltReason)
{
    SetActive(true);
    itemStates.clear();
    CWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CModelViewWindow::OnDeviceResetDone(U32 NewPC, int ResetMode)
{
    SetActive(true);
    Invalidate();
    CWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CModelViewWindow::OnDeviceStepped(U32 NewPC)
{
    if (!IsActive())
        SetActive(true);
    // Hidden or shown, the levels age alike and the last values seen stay:
    // a window shown again marks what changed since the user last saw it.
    AgeChangeLevels(1);
    itemStates.clear();
    CWindow::OnDeviceStepped(NewPC);
}

void CModelViewWindow::OnDeviceDisconnectDone()
{
    Invalidate();
    CWindow::OnDeviceDisconnectDone();
}

void CModelViewWindow::OnDeviceWriteAccess()
{
    if (!IsEnabled())
        return;
    itemStates.clear();
    const CDevice *device = DEVEVENT_GetDevice();
    Update(device ? U32(device->GetPC()) : 0xFFFFFFFF);
}
