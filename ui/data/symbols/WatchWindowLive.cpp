// CWatchWindow: live reading while the target runs, refresh rates, Edit.RefreshRate and the context menu.
#include "ui/data/symbols/WatchWindow.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Frequency.h"
#include "script/GuiAction.h"
#include "script/GuiActionTable.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QActionGroup>
#include <QDateTime>
#include <QHash>
#include <QMenu>
#include <QTimer>

namespace {

// One timer drives the live reading, and its interval doubles as its state: at kArmMs it waits to
// decide, at kLiveTickMs it reads. Device events and rate changes arm the timer; the next timeout
// that gets past the tick's guards stops it, and UpdateLiveState starts the live tick if the
// window allows it, HasRefreshRates holds and the target runs. A live tick picks the items whose
// period has passed, evaluates the expressions once for all of them and then checks whether to go
// on. A rate chosen in the context menu goes through the Edit.RefreshRate action's own handler.
constexpr int kArmMs = 100;
// Items are looked at once per tick, so a rate is met only to within this step.
constexpr int kLiveTickMs = 50;
constexpr int kLiveRates[] = {0, 1, 2, 5};

// When each item was last read live, by item id; process-wide and GUI-only.
QHash<quint64, qint64> &LastLiveRefresh()
{
    // An entry stays when the rate changes, so an item switched off and on again is still measured
    // from its last read.
    static QHash<quint64, qint64> times;
    return times;
}

// A null device counts as not running, so callers can pass what DEVEVENT_GetDevice returns without
// a check.
bool TargetRuns(const CDevice *dev)
{
    return dev && dev->IsConnected() && !dev->IsHalted();
}

} // namespace

// --- Availability and state -------------------------------------------------------------------

void CWatchWindow::SetLiveUpdateAvailable(bool Available)
{
    SetFlag(WINDOW_FLAG_LIVE_UPDATE, Available);
    SetColumnHideable(CSymbolsDataModel::COL_REFRESH, Available);
    SetColumnVisible(CSymbolsDataModel::COL_REFRESH, Available);
    ArmLiveTimer();
}

// Starting a running timer restarts its wait, so a burst of events leads to one decision, 100 ms
// after the last of them. While live, arming also pauses the reads until that decision.
void CWatchWindow::ArmLiveTimer()
{
    m_liveTimer->setInterval(kArmMs);
    m_liveTimer->start();
}

// Also true during the arming wait, so it does not show that items are being read.
bool CWatchWindow::IsLiveTimerActive() const
{
    return m_liveTimer->isActive();
}

int CWatchWindow::GetLiveTimerInterval() const
{
    return m_liveTimer->interval();
}

// Acts on a change only: when timer and conditions already agree, neither branch runs and the
// model is not notified.
void CWatchWindow::UpdateLiveState()
{
    const CDevice *dev = DEVEVENT_GetDevice();
    const bool applies = TestFlag(WINDOW_FLAG_LIVE_UPDATE) && HasRefreshRates() && TargetRuns(dev);
    // The interval is compared too, since a timer active at 100 ms is armed and not yet live.
    if (applies && (!m_liveTimer->isActive() || m_liveTimer->interval() != kLiveTickMs)) {
        m_live = true;
        m_liveTimer->setInterval(kLiveTickMs);
        m_liveTimer->start();
        m_model->NotifyChanged(QModelIndex(), QModelIndex());
    } else if (!applies && m_liveTimer->isActive()) {
        m_live = false;
        m_liveTimer->setInterval(kLiveTickMs);
        m_liveTimer->stop();
        m_model->NotifyChanged(QModelIndex(), QModelIndex());
    }
}

// The device is asked again because m_live is brought up to date by the timer and can lag behind a
// halt.
bool CWatchWindow::IsLiveUpdating()
{
    const CDevice *dev = DEVEVENT_GetDevice();
    return m_live && TargetRuns(dev);
}

void CWatchWindow::OnItemRefreshRateChanged(QModelIndex Index, int FreqHz)
{
    CSymbolsWindow::OnItemRefreshRateChanged(Index, FreqHz);
    // The first rate given while the target runs has no tick to notice it; arming gets the reading
    // started.
    ArmLiveTimer();
}

void CWatchWindow::OnDeviceResumeDone(int ResumeMode)
{
    ArmLiveTimer();
    CSymbolsWindow::OnDeviceResumeDone(ResumeMode);
}

void CWatchWindow::OnDeviceConnectDone(int ConnectMode)
{
    CSymbolsWindow::OnDeviceConnectDone(ConnectMode);
    CDevice *dev = DEVEVENT_GetDevice();
    SetLiveUpdateAvailable(dev && dev->IsBgMemAccessSupported());
    Repaint();
    UpdateActions();
}

void CWatchWindow::OnDeviceConfigParamChanged(int Param, int)
{
    if (Param != 0)
        return;
    CDevice *dev = DEVEVENT_GetDevice();
    SetLiveUpdateAvailable(dev && dev->IsBgMemAccessSupported());
}

// --- The live tick ------------------------------------------------------------------------------

void CWatchWindow::OnLiveUpdateTimerTimeout()
{
    // These returns neither stop nor switch the timer, so arming that meets a hidden window is not
    // used up.
    if (!model || m_watchList.isEmpty() || !IsVisible() || !TestFlag(WINDOW_FLAG_LIVE_UPDATE) || !HasRefreshRates())
        return;
    // Reading while the user hovers would disturb tooltips and editing.
    if (view && view->underMouse() && GetItemAt(view->viewport()->mapFromGlobal(QCursor::pos())).isValid())
        return;
    // An arming timeout reads nothing. The timer is stopped first so that UpdateLiveState finds it
    // inactive and starts it at the live interval.
    if (m_liveTimer->interval() == kArmMs) {
        m_liveTimer->stop();
        UpdateLiveState();
        return;
    }
    bool due = false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QModelIndex &index : GetItemsToUpdate(0)) {
        const int rate = GetItemRefreshRate(index);
        if (rate <= 0)
            continue;
        // In whole milliseconds: 5 Hz gives 200. The test below is strict, so with ticks exactly
        // 50 ms apart a 5 Hz item is read every 250 ms.
        const qint64 period = 1000 / rate;
        const quint64 id = GetItemId(index);
        // An item never read has the stamp 0 and is due at once.
        if (now - LastLiveRefresh().value(id, 0) > period) {
            LastLiveRefresh().insert(id, now);
            SetItemState(index, CSymbolsDataModel::STATE_DUE, true);
            // A level of 0 stays 0, and stopping at 255 keeps the byte from wrapping round to 0.
            U8 &level = itemChangeLevels[GetItemId(index)];
            if (level > 0 && level < 255)
                ++level;
            due = true;
        }
    }
    if (due) {
        const QSymbolList list = EvaluateExpressions();
        KeepingCurrentItem([&] {
            if (SetSymbols(list)) {
                itemStates.clear();
                m_model->Reset();
            }
            UpdateVisibleItems();
        }, false);
    }
    // Ends the ticking once the target has halted.
    UpdateLiveState();
}

// --- Refresh rates ------------------------------------------------------------------------------

QModelIndex CWatchWindow::FindItemByExpression(const QString &Text)
{
    if (!model || Text.isEmpty())
        return QModelIndex();
    // The comparison is exact and case-sensitive; the first match in the order of GetAllItems
    // wins.
    for (const QModelIndex &index : GetAllItems(0, true)) {
        const CSymbol *symbol = m_model->GetSymbol(index);
        if (symbol && symbol->GetExpression() == Text)
            return index;
    }
    return QModelIndex();
}

void CWatchWindow::OnActionSetItemRefreshRateTriggered()
{
    const int id = ACTION_EDIT_REFRESH_RATE;
    if (!GuiAction::CheckParamCount(id, 2))
        return;
    const QStringList args = GuiAction::GetArgs(id);
    const QModelIndex item = FindItemByExpression(args.value(0));
    if (!item.isValid()) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), QStringLiteral(": ") + args.value(0));
        return;
    }
    QString text = args.value(1);
    if (text.isEmpty()) {
        CInputDialog dialog(this);
        dialog.SetTitle(tr("Re&fresh Rate"));
        dialog.labelText->setText(tr("Refresh Rate"));
        dialog.setWindowIcon(GetIcon(QStringLiteral("eye--plus.png")));
        text = dialog.GetText();
        // Cancel and Escape answer nothing: the rate stays as it was.
        if (text.isEmpty()) {
            GuiAction::ClearArgs(id);
            return;
        }
    }
    int rate = text.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0 ? 0 : ParseFrequencyText(text);
    // A text that gives no rate sets the action's error and then counts as 0, so the item is
    // switched off and does not keep its old rate.
    if (rate < 0) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), QStringLiteral(": ") + text);
        rate = 0;
    }
    SetItemRefreshRate(item, rate);
}

QMenu *CWatchWindow::AddRefreshRateMenu(QMenu *pMenu)
{
    const QModelIndex current = GetCurrentIndex(0);
    if (!current.isValid())
        return nullptr;
    QMenu *menu = pMenu->addMenu(tr("Re&fresh Rate"));
    auto *group = new QActionGroup(menu);
    // A negative rate shows as Off; a rate outside the list, such as 10, leaves no entry checked.
    const int rate = qMax(0, GetItemRefreshRate(current));
    for (int hz : kLiveRates) {
        // "Off" is not translated because the trigger handler recognises it by its text. The other
        // labels go back through ParseFrequencyText, which must be able to read them.
        QAction *a = menu->addAction(hz == 0 ? QStringLiteral("Off") : QString::fromLatin1(GetFrequencyText(hz, true)));
        a->setCheckable(true);
        a->setChecked(hz == rate);
        group->addAction(a);
    }
    connect(menu, &QMenu::triggered, this, &CWatchWindow::OnRefreshRateMenuActionTriggered);
    return menu;
}

void CWatchWindow::OnRefreshRateMenuActionTriggered(QAction *pAction)
{
    const CSymbol *symbol = GetCurrentSymbol();
    if (!pAction || !symbol)
        return;
    const QModelIndex current = MapToSource(GetCurrentIndex(0));
    QString text = pAction->text();
    if (text == QLatin1String("Off"))
        text = QStringLiteral("0");
    // The action's handler reads these arguments, so they are set before Trigger. An empty rate
    // would make it open the input dialog.
    GuiAction::SetArgs(ACTION_EDIT_REFRESH_RATE, symbol->GetExpression(), text);
    GuiAction::Trigger(ACTION_EDIT_REFRESH_RATE);
    m_model->NotifyChanged(current, current);
}

// --- Context menu -------------------------------------------------------------------------------

void CWatchWindow::OnContextMenuRequested(QPoint Pos)
{
    CPopupMenu *menu = new CPopupMenu(QCursor::pos());
    const QModelIndex current = GetCurrentIndex(0);
    if (current.isValid() && !current.parent().isValid() && GetCurrentSymbol())
        menu->addAction(actionSymRemove);
    AddSymbolMenuEntries(menu, Pos, false, {});
    if (TestFlag(WINDOW_FLAG_LIVE_UPDATE)) {
        AddMenuSeparator(menu);
        AddRefreshRateMenu(menu);
    }
    AddMenuSeparator(menu);
    AddExpandCollapseActions(menu);
    AddMenuSeparator(menu);
    if (QAction *add = GetStandardAction(334))
        menu->addAction(add);
    if (QAction *clear = GetStandardAction(335); clear && !IsEmpty())
        menu->addAction(clear);
    AddFilterBarToggle(menu);
    RunMenu(menu);
    // The rate submenu and its action group go with the menu; actions added by pointer stay with
    // their owners.
    delete menu;
}
