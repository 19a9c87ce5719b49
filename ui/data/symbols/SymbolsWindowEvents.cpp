// CSymbolsWindow: read answers, when they are taken, data breakpoints on symbols, actions, drag and drop, clicks and settings.
#include "ui/data/symbols/SymbolsWindow.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "device/MemCache.h"
#include "foundation/BaseTypes.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/data/breakpoints/WatchpointWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <cstring>

namespace {

bool IsTextPref(int id)
{
    return id == PREF_SHOW_CHAR_TEXT || id == PREF_SHOW_SHORT_TEXT || id == PREF_SHOW_INT_TEXT
        || id == PREF_SHOW_CHAR_PTR_TEXT || id == PREF_SHOW_SHORT_PTR_TEXT || id == PREF_SHOW_INT_PTR_TEXT;
}

} // namespace

// --- When answers are taken -----------------------------------------------------------------

bool CSymbolsWindow::IsAcceptingUpdates(ELF_SYM_LOC Loc)
{
    // The read-back of this window's own edit is always taken.
    if (Loc.kind != SYM_LOC_NONE && !(Loc != m_model->GetLastWrittenLoc()))
        return true;
    const bool live = TestFlag(WINDOW_FLAG_LIVE_UPDATE);
    if (!IsActive() && !live)
        return false;
    const CDevice *dev = DEVEVENT_GetDevice();
    if (!dev || !dev->AreHaltEventsEnabled())
        return false;
    return live || dev->IsHalted();
}

void CSymbolsWindow::OnUpdateTimerTimeout()
{
    if (IsAcceptingUpdates()) {
        UpdateVisibleItems();
        if (m_hasLocalSymbols)
            ResizeColumn(CSymbolsDataModel::COL_LOCATION, false);
        return;
    }
    const CDevice *dev = DEVEVENT_GetDevice();
    if (dev && dev->IsHalted())
        updateTimer->start();
}

QModelIndexList CSymbolsWindow::GetAnswerCandidates()
{
    QModelIndexList candidates = GetItemsToUpdate(0);
    if (!candidates.isEmpty())
        candidates += m_model->GetPointerAncestors(candidates.first());
    return candidates;
}

// --- Read answers -----------------------------------------------------------------------------

void CSymbolsWindow::OnDeviceReadLocDone(const ELF_SYM_LOC &Loc, U32 nBytes, const U8 *paData)
{
    if (nBytes == 0 || nBytes > 8 || !paData || !IsAcceptingUpdates(Loc))
        return;
    for (const QModelIndex &index : GetAnswerCandidates()) {
        CSymbol *symbol = m_model->GetSymbol(index);
        if (!symbol || symbol->GetSize() != nBytes)
            continue;
        const ELF_SYM_LOC loc = symbol->GetLocation();
        if (loc.kind != Loc.kind || loc != Loc)
            continue;
        QByteArray data(reinterpret_cast<const char *>(paData), int(nBytes));
        // A register-plus-offset location holds the register's value plus the offset.
        if (loc.kind == SYM_LOC_REG_OFF && loc.offset != 0) {
            U64 v = 0;
            std::memcpy(&v, data.constData(), nBytes);
            v += U64(I64(loc.offset));
            data = QByteArray(reinterpret_cast<const char *>(&v), int(nBytes));
        }
        // A computed value of a floating type already holds the IEEE bytes
        // (an implicit value, or the bit pattern as a constant): taken as they
        // are, never converted from an integer.
        const bool changed = symbol->SetValueData(data);
        SetItemState(index, CSymbolsDataModel::STATE_UPDATED, false);
        m_model->NotifyChanged(index, index);
        if (!symbol->IsPointer())
            continue;
        bool ok = false;
        const U64 target = symbol->GetValueU64(&ok, true);
        // The text is read again with every read of the pointer: it may have
        // changed while the pointer stayed (a buffer filled in place).
        if (symbol->IsTextValueShown() && !symbol->FuncPointer && ok && target != 0
            && CDeviceDataProvider::_GetSingleton()->RequestMem(this, U32(target), 32, 0, 0, 0)
                   == CDeviceDataProvider::DP_PENDING)
            SetItemState(index, CSymbolsDataModel::STATE_TEXT_REQUESTED, false);
        const QModelIndex child = m_model->index(0, 0, index.siblingAtColumn(0));
        if (child.isValid()) {
            if (changed)
                ClearItemData(child, true);
            else
                SetItemState(child, CSymbolsDataModel::STATE_DUE, true);
        }
        m_model->UpdateChildren(index.siblingAtColumn(0));
    }
    GrowValueColumnSoon();
}

void CSymbolsWindow::OnDeviceHaltDone(U32 NewPC, int HaltReason)
{
    m_writesAtStop = m_model->GetWriteCount();
    CModelViewWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CSymbolsWindow::OnDeviceStepped(U32 NewPC)
{
    m_writesAtStop = m_model->GetWriteCount();
    CModelViewWindow::OnDeviceStepped(NewPC);
}

void CSymbolsWindow::GrowValueColumnSoon()
{
    if (m_valueWidthDue || m_model->GetWriteCount() != m_writesAtStop)
        return;
    m_valueWidthDue = true;
    // Posted: the answers of one update come in a burst; sized after the last.
    QTimer::singleShot(0, this, [this] {
        m_valueWidthDue = false;
        // A resize under an open editor moves it, and can end the edit.
        if (!IsVisible() || IsItemBeingEdited(QModelIndex()))
            return;
        // Fitted to every value measured: the widths' usual rule leaves the
        // longest tenth cut, here the values a user reads (a pointer with the
        // object it points into, a 64-bit number).
        SetColumnFitToContents(CSymbolsDataModel::COL_VALUE, true);
        ResizeColumn(CSymbolsDataModel::COL_VALUE, false);
        SetColumnFitToContents(CSymbolsDataModel::COL_VALUE, false);
    });
}

void CSymbolsWindow::OnDeviceReadMemDone(U32 Addr, U32 nBytes, const U8 *paData, const U8 *paStatus)
{
    if (!paData || nBytes > 32 || !IsAcceptingUpdates())
        return;
    QByteArray bytes(reinterpret_cast<const char *>(paData), int(nBytes));
    // Bytes whose read failed hold no text: a pointer into no memory (an
    // uninitialised one, say) has none, not an empty one ("" would say it
    // points at a terminator).
    U32 readable = 0;
    while (readable < nBytes && (!paStatus || paStatus[readable] == CACHE_VALID))
        ++readable;
    const U32 size = nBytes;
    bytes.truncate(int(readable));
    // A pointer's row whose value was read has no read pending of its own:
    // when the user scrolled it out of view before its text came, the text
    // still goes to it, or the row would show none until the next halt.
    if (!TakeText(GetAnswerCandidates(), Addr, size, bytes))
        (void)TakeText(GetAllItems(0, true), Addr, size, bytes);
    GrowValueColumnSoon();
}

bool CSymbolsWindow::TakeText(const QModelIndexList &Candidates, U32 Addr, U32 Size, const QByteArray &Bytes)
{
    bool taken = false;
    for (const QModelIndex &index : Candidates) {
        CSymbol *symbol = m_model->GetSymbol(index);
        if (!symbol || !symbol->IsTextValueShown() || symbol->GetTextDataAddress() != I64(Addr))
            continue;
        if (!symbol->IsPointer() && qMin<U32>(symbol->GetSize(), 32) != Size)
            continue;
        symbol->SetTextData(Bytes);
        // How long the string is: a text edit through a pointer may not run past it.
        const qsizetype end = Bytes.indexOf('\0');
        symbol->SetUserData(QVariant::fromValue<int>(end < 0 ? -1 : int(end)));
        SetItemState(index, CSymbolsDataModel::STATE_UPDATED, false);
        m_model->NotifyChanged(index, index);
        taken = true;
    }
    return taken;
}

int CSymbolsWindow::GetKnownTextLength(const CSymbol &Symbol)
{
    const QVariant v = Symbol.GetUserData();
    return v.isValid() ? v.toInt() : -1;
}

// --- Data breakpoints on symbols ----------------------------------------------------------------

I64 CSymbolsWindow::GetWatchpointAddr(const CSymbol &Symbol)
{
    if (!Symbol.IsNamed())
        return -1;
    if (Symbol.Handle && ElfApi::IsFuncSym(Symbol.Handle))
        return ElfApi::GetSymAddr(Symbol.Handle);
    const ELF_SYM_LOC loc = Symbol.GetLocation();
    switch (loc.kind) {
    case SYM_LOC_MEM: case SYM_LOC_MEM_OFF: case SYM_LOC_DEREF_OFF:
    case SYM_LOC_MEM_SP_OFF: case SYM_LOC_MEM_BP_OFF: case SYM_LOC_MEM_CFA_OFF:
        return I64(loc.address);
    default:
        return -1;
    }
}

bool CSymbolsWindow::FindWatchpoint(I64 Addr, WP *pRecord)
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (!dev || Addr < 0)
        return false;
    std::vector<WP> list(DEVICE_NUM_WPS);
    const int count = dev->GetWatchpoints(list.data());
    for (int i = 0; i < count; ++i) {
        if (list[size_t(i)].Addr == U32(Addr)) {
            if (pRecord)
                *pRecord = list[size_t(i)];
            return true;
        }
    }
    return false;
}

bool CSymbolsWindow::IsWatchpointSet(const CSymbol &Symbol)
{
    WP record;
    return FindWatchpoint(GetWatchpointAddr(Symbol), &record) && record.State == BP_STATE_ON;
}

void CSymbolsWindow::OnDeviceSetWPsDone(U32, const WP *) { Repaint(); }
void CSymbolsWindow::OnDeviceClearWPsDone(U32, const WP *) { Repaint(); }
void CSymbolsWindow::OnDeviceClearAllWPsDone() { Repaint(); }

void CSymbolsWindow::OnActionSetWatchpointTriggered()
{
    if (const CSymbol *symbol = GetCurrentSymbol())
        CWatchpointWindow::OpenWatchpointDialog(QApplication::activeWindow(), symbol->GetExpression(),
                                                symbol->GetAddress(), false);
    UpdateActions();
}

void CSymbolsWindow::OnActionEditWatchpointTriggered()
{
    if (const CSymbol *symbol = GetCurrentSymbol())
        CWatchpointWindow::OpenWatchpointDialog(QApplication::activeWindow(), symbol->GetExpression(),
                                                symbol->GetAddress(), true);
    UpdateActions();
}

void CSymbolsWindow::OnActionClearWatchpointTriggered()
{
    WP record;
    if (const CSymbol *symbol = GetCurrentSymbol(); symbol && FindWatchpoint(GetWatchpointAddr(*symbol), &record))
        (void)CWatchpointWindow::ClearWatchpointsAsync({record});
    UpdateActions();
}

void CSymbolsWindow::OnActionRemoveTriggered()
{
    const CSymbol *symbol = GetCurrentSymbol();
    if (!symbol || symbol->GetName().isEmpty())
        return;
    (void)GuiAction::Perform(ACTION_WINDOW_REMOVE, GetName(), symbol->GetName());
}

void CSymbolsWindow::UpdateActions()
{
    if (actionSymRemove) {
        const bool any = !IsEmpty() && m_model->GetRowCount() > 0;
        actionSymRemove->setVisible(any);
        actionSymRemove->setEnabled(any);
        const CSymbol *symbol = GetCurrentSymbol();
        const bool addressed = symbol && symbol->GetAddress() >= 1;
        const bool set = addressed && IsWatchpointSet(*symbol);
        for (auto [action, on] : {std::pair<QAction *, bool>{actionSymSetWatchpoint, addressed && !set},
                                  {actionSymClearWatchpoint, set}, {actionSymEditWatchpoint, set}}) {
            action->setVisible(on);
            action->setEnabled(on);
        }
        // F9 toggles the symbol's data breakpoint here, not a source breakpoint.
        for (int id : {ACTION_BP_SET, ACTION_BP_CLEAR})
            if (QAction *a = GuiAction::GetAction(id))
                a->setVisible(!HasFocus());
    }
    CModelViewWindow::UpdateActions();
}

// --- Drag and drop --------------------------------------------------------------------------

QDrag *CSymbolsWindow::StartDrag(QModelIndex Index)
{
    QDrag *drag = CModelViewWindow::StartDrag(Index);
    if (!drag)
        return nullptr;
    const QModelIndex source = MapToSource(Index);
    const CSymbol *symbol = m_model->GetSymbol(source);
    QString text = symbol && source.column() == 0 ? symbol->GetExpression() : QString();
    if (text.isEmpty())
        text = source.data(Qt::DisplayRole).toString();
    auto *mime = new QMimeData;
    mime->setText(text);
    drag->setMimeData(mime);
    return drag;
}

void CSymbolsWindow::OnDragEnter(QDragEnterEvent *pEvent)
{
    if (!pEvent || !view || !pEvent->mimeData() || view->dragDropMode() == QAbstractItemView::NoDragDrop)
        return;
    if (pEvent->mimeData()->hasFormat(QStringLiteral("text/plain")) || pEvent->mimeData()->hasFormat(QStringLiteral(".symbol")))
        pEvent->acceptProposedAction();
}

void CSymbolsWindow::OnDragDrop(QDropEvent *pEvent)
{
    if (!pEvent || !view || !pEvent->mimeData() || !pEvent->mimeData()->hasText())
        return;
    const QAbstractItemView::DragDropMode mode = view->dragDropMode();
    if (mode != QAbstractItemView::DropOnly && mode != QAbstractItemView::DragDrop)
        return;
    // Several dragged lines are one expression.
    QString text = pEvent->mimeData()->text();
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    GuiAction::SetArgs(ACTION_WINDOW_ADD, GetName(), text.trimmed());
    GuiAction::Trigger(ACTION_WINDOW_ADD);
    pEvent->acceptProposedAction();
}

// --- Clicks and expansion -----------------------------------------------------------------

void CSymbolsWindow::OnItemClicked(QModelIndex Index)
{
    UpdateActions();
    GuiAction::Reset(ACTION_WATCH_ADD);
    if (!Index.isValid())
        return;
    const CSymbol *symbol = GetSymbol(Index);
    if (!symbol) {
        emit SymbolSelected(0);
        return;
    }
    if (QApplication::mouseButtons() & Qt::RightButton) {
        GuiAction::SetArgs(ACTION_WATCH_ADD, GetCommandText(*symbol));
        GuiAction::SetArgs(ACTION_TRACE_ADD, GetCommandText(*symbol));
    }
    emit InstrSelected(-1);
    emit SymbolSelected(U64(U32(symbol->GetID())));
}

void CSymbolsWindow::OnItemDoubleClicked(QModelIndex Index)
{
    if (!Index.isValid() || Index.column() == CSymbolsDataModel::COL_VALUE)
        return;
    if (Index.flags() & Qt::ItemIsEditable)
        return;
    GuiAction::Trigger(ACTION_VIEW_SOURCE);
}

void CSymbolsWindow::OnItemExpanded(QModelIndex Index)
{
    SetColumnFitToContents(CSymbolsDataModel::COL_NAME, true);
    CModelViewWindow::OnItemExpanded(Index);
    // The rows that appeared read their values; the rows themselves stay as
    // they are. The view expands inside its own key and mouse handling and
    // goes on with the indexes it holds: a rebuild of the rows here (a
    // window's own UpdateVisibleItems may make its rows again) would free them.
    CModelViewWindow::UpdateVisibleItems();
}

void CSymbolsWindow::OnItemCollapsed(QModelIndex Index)
{
    SetColumnFitToContents(CSymbolsDataModel::COL_NAME, !IsAllCollapsed());
    CModelViewWindow::OnItemCollapsed(Index);
}

// --- Settings -----------------------------------------------------------------------------

void CSymbolsWindow::SetFont(int FontID, QFont &Font)
{
    if (FontID == FONT_ITEM_VALUE) {
        const int width = QFontMetrics(Font).horizontalAdvance(QStringLiteral("0000000000")) + 14;
        SetColumnMinWidth(CSymbolsDataModel::COL_VALUE, width);
        SetColumnMinWidth(CSymbolsDataModel::COL_LOCATION, width);
    }
    CModelViewWindow::SetFont(FontID, Font);
}

void CSymbolsWindow::SetPreference(int PrefID, int Value)
{
    CModelViewWindow::SetPreference(PrefID, Value);
    if (IsTextPref(PrefID))
        OnUpdateTimerTimeout();
}

void CSymbolsWindow::SetSrcLanguage(int Language)
{
    CModelViewWindow::SetSrcLanguage(Language);
    const bool cpp = Language == 2;
    SetColumnHideable(CSymbolsDataModel::COL_ACCESS, cpp);
    SetColumnVisible(CSymbolsDataModel::COL_ACCESS, cpp);
    ClearCurrentItem();
    SetSortIndicator(-1, -1);
    ResizeColumns(true);
}

void CSymbolsWindow::OnDisplayFormatChanged(int Base)
{
    CModelViewWindow::OnDisplayFormatChanged(Base);
    UpdateActions();
    UpdateViewport();
}

// --- Context menu parts -------------------------------------------------------------------

void CSymbolsWindow::AddSymbolMenuEntries(CPopupMenu *pMenu, QPoint Pos, bool WithWatch, const QList<int> &ExtraCommands)
{
    if (GetCurrentIndex(0).isValid()) {
        UpdateActions();
        for (QAction *a : {actionSymSetWatchpoint, actionSymClearWatchpoint, actionSymEditWatchpoint})
            if (a->isVisible())
                pMenu->addAction(a);
        if (WithWatch)
            if (QAction *a = GuiAction::GetAction(ACTION_WATCH_ADD))
                pMenu->addAction(a);
        AddMenuSeparator(pMenu);
        for (int id : QList<int>{ACTION_VIEW_SOURCE, ACTION_VIEW_DATA} + ExtraCommands)
            if (QAction *a = GuiAction::GetAction(id))
                pMenu->addAction(a);
    }
    AddMenuSeparator(pMenu);
    if (GetCurrentIndex(0).isValid())
        AddDisplayFormatMenu(Pos, pMenu);
    else
        CWindow::AddDisplayFormatMenu(Pos, pMenu);
}

void CSymbolsWindow::RunMenu(CPopupMenu *pMenu)
{
    if (!pMenu->actions().isEmpty())
        (void)CPopupMenu::Exec(pMenu, QCursor::pos());
}
