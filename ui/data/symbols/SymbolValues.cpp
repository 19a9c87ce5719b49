// CSymbolsDataModel: which rows are read and how, pointer targets after their pointer, and edits written to the target.
#include "ui/data/symbols/SymbolsDataModel.h"

#include "ui/data/symbols/SymbolWrite.h"
#include "ui/data/symbols/SymbolsWindow.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Log.h"
#include "script/ConsoleModel.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/TreeView.h"

namespace {

// Upper bound on the bytes one array row asks for to show its text: an array of 50 two-byte
// elements requests 32 bytes, not 100.
constexpr U32 kMaxTextBytes = 32;

// A halted target can be read for each window, a running one only for a window with live update
// on. Without a connected device nothing is read.
bool CanRead(CModelViewWindow *window)
{
    const CDevice *dev = DEVEVENT_GetDevice();
    return dev && dev->IsConnected() && (window->TestFlag(WINDOW_FLAG_LIVE_UPDATE) || dev->IsHalted());
}

} // namespace

QModelIndexList CSymbolsDataModel::GetPointerAncestors(const QModelIndex &Index) const
{
    QModelIndexList list;
    // The walk starts at the parent, so the item itself is never listed and the nearest pointer
    // comes first. UpdateItem relies on that order.
    for (QModelIndex i = Index.parent(); i.isValid(); i = i.parent()) {
        const CSymbol *symbol = GetSymbol(i);
        if (symbol && (symbol->IsPointer() || symbol->IsReference()))
            list << i.siblingAtColumn(0);
    }
    return list;
}

// Returns 1 when the row's content was settled within this call, so that the caller has to repaint
// it. 0 means nothing was read, the answer is still to come, or the row has no value of its own to
// read.
int CSymbolsDataModel::UpdateItem(const QModelIndex &Index)
{
    CSymbol *symbol = GetSymbol(Index);
    if (!symbol || !m_window || !CanRead(m_window))
        return 0;
    const QModelIndex item = Index.siblingAtColumn(0);
    // A value below a pointer lies where the pointer's value says: that comes first.
    const QModelIndexList ancestors = GetPointerAncestors(item);
    // While a pointer above is still being read, the address of this item is not settled. The
    // item's state stays as it is, so a later call can try again.
    for (const QModelIndex &a : ancestors)
        if (m_window->GetItemState(a) == STATE_REQUESTED)
            return 0;
    // Each call reads at most one pointer, the outermost due one. With a due pointer p holding a
    // due pointer q, updating an item below q calls UpdateItem for q, which calls it for p. Only p
    // is read, and both outer calls return 0.
    for (const QModelIndex &a : ancestors)
        if (m_window->GetItemState(a) == STATE_DUE) {
            if (UpdateItem(a) != 0)
                NotifyChanged(a, a);
            return 0;
        }
    const ELF_SYM_LOC loc = symbol->GetLocation();
    // Without a location, bytes from an earlier read would be stale, so they are dropped. The 1
    // makes the caller repaint the emptied cell.
    if (loc.kind == SYM_LOC_NONE) {
        symbol->SetValueData(QByteArray());
        symbol->SetTextData(QByteArray());
        m_window->SetItemState(item, STATE_UPDATED, false);
        return 1;
    }
    // A struct or union is marked as updated without a read, since its members are rows that are
    // read on their own.
    if (symbol->Kind == SYM_KIND_STRUCT || symbol->Kind == SYM_KIND_UNION) {
        m_window->SetItemState(item, STATE_UPDATED, false);
        return 0;
    }
    CDeviceDataProvider *provider = CDeviceDataProvider::_GetSingleton();
    if (!symbol->IsArray()) {
        const U32 size = symbol->GetSize();
        if (size > 8 || size == 0 || (symbol->Handle && ElfApi::IsFuncSym(symbol->Handle))) {
            m_window->SetItemState(item, STATE_UPDATED, false);
            return 0;
        }
        // The state is set before the request because the answer can arrive inside the call and
        // move the row on. Set afterwards, it would overwrite that newer state.
        m_window->SetItemState(item, STATE_REQUESTED, false);
        if (provider->RequestLoc(m_window, loc, size) == CDeviceDataProvider::DP_ANSWERED) {
            // The answer may have sent a pointer's text to be read: the row is read when that comes.
            if (m_window->GetItemState(item) != STATE_TEXT_REQUESTED)
                m_window->SetItemState(item, STATE_UPDATED, false);
            return 1;
        }
        return 0;
    }
    if (!symbol->IsTextValueShown()) {
        m_window->SetItemState(item, STATE_UPDATED, false);
        return 0;
    }
    const I64 address = symbol->GetAddress();
    // Negative sizes and counts become 0, which the next check turns into no read. 12 elements of
    // 1 byte give 12, and 20 elements of 4 bytes give 80, cut to 32.
    const U32 count = qMin<U32>(U32(qMax(0, symbol->ArrayInfo.elemSize))
                                    * U32(qMax(0, symbol->ChildCount + symbol->BaseClassCount)),
                                kMaxTextBytes);
    if (address < 0 || count == 0) {
        m_window->SetItemState(item, STATE_UPDATED, false);
        return 0;
    }
    m_window->SetItemState(item, STATE_REQUESTED, false);
    const int aw = SysVars[VAR_ACCESS_WIDTH].Value ? *SysVars[VAR_ACCESS_WIDTH].Value : 0;
    if (provider->RequestMem(m_window, U32(address), count, 0, aw, 0) == CDeviceDataProvider::DP_ANSWERED) {
        m_window->SetItemState(item, STATE_UPDATED, false);
        return 1;
    }
    return 0;
}

void CSymbolsDataModel::UpdateChildren(const QModelIndex &Index)
{
    if (!m_window || !m_window->IsItemExpanded(m_window->MapFromSource(Index)))
        return;
    // Pointers above the topmost visible row may be scrolled out of view, yet the visible rows
    // below them depend on their values. They are therefore updated even when not due.
    const QModelIndex top = m_window->MapToSource(m_window->GetTopItem(0));
    const QModelIndexList topAncestors = GetPointerAncestors(top);
    for (int row = 0; row < rowCount(Index); ++row) {
        const QModelIndex child = index(row, 0, Index);
        if (!GetSymbol(child))
            continue;
        if ((m_window->IsItemDue(child) || topAncestors.contains(child)) && UpdateItem(child) != 0)
            NotifyChanged(child, child);
    }
}

// True only when a write to the target was queued. Adding a row or renaming one returns false, as
// no value changed here.
bool CSymbolsDataModel::setData(const QModelIndex &Index, const QVariant &Value, int Role)
{
    if (!Index.isValid() || !m_window)
        return false;
    const QString text = Value.toString();
    if (!text.isEmpty() && HasExtraRow() && IsExtraRow(Index)) {
        GuiAction::SetArgs(ACTION_WINDOW_ADD, m_window->GetName(), text);
        GuiAction::Trigger(ACTION_WINDOW_ADD);
    }
    if (Role != Qt::EditRole)
        return false;
    if (Index.column() == COL_NAME) {
        m_window->RenameItem(Index, text);
        return false;
    }
    if (Index.column() != COL_VALUE || !GetSymbol(Index))
        return false;
    return WriteValue(Index, text);
}

bool CSymbolsDataModel::WriteValue(const QModelIndex &Index, const QString &Text)
{
    CSymbol *symbol = GetSymbol(Index);
    CDevice *dev = DEVEVENT_GetDevice();
    m_lastWriteError.clear();
    // Planning comes before the connection check, so an unsuitable text is refused for its own
    // reason even when no device is connected.
    const SYMBOL_WRITE plan = SymbolWrite::Plan(*symbol, Text, CSymbolsWindow::GetKnownTextLength(*symbol));
    // NONE with an empty Error means the value is unchanged: no message, and m_lastWriteError
    // stays empty.
    if (plan.Kind == SYMBOL_WRITE::NONE) {
        if (!plan.Error.isEmpty()) {
            // A refused edit leaves the target as it was; the user is told why.
            m_lastWriteError = QStringLiteral("Cannot write \"%1\": %2").arg(symbol->GetExpression(), plan.Error);
            CConsoleModel::PrintError(m_lastWriteError);
        }
        return false;
    }
    if (!dev || !dev->IsConnected()) {
        m_lastWriteError = QStringLiteral("Cannot write \"%1\": not connected").arg(symbol->GetExpression());
        CConsoleModel::PrintError(m_lastWriteError);
        return false;
    }
    int result = -1;
    if (plan.Kind == SYMBOL_WRITE::MEMORY)
        result = dev->ScheduleWriteMem(U32(plan.Address), U32(plan.Data.size()),
                                       reinterpret_cast<const U8 *>(plan.Data.constData()), 0, 0, 32);
    else
        result = dev->ScheduleWriteLoc(plan.Location, U32(plan.Data.size()),
                                       reinterpret_cast<const U8 *>(plan.Data.constData()));
    // A negative result means the device did not take the write, so neither m_lastWritten nor
    // m_writeCount changes.
    if (result < 0) {
        m_lastWriteError = QStringLiteral("Cannot write \"%1\": the write was not queued").arg(symbol->GetExpression());
        CConsoleModel::PrintError(m_lastWriteError);
        return false;
    }
    // The device's read-back of this location is taken even while updates
    // are otherwise refused.
    m_lastWritten = plan.Kind == SYMBOL_WRITE::LOCATION ? plan.Location : symbol->GetLocation();
    ++m_writeCount;
    return true;
}
