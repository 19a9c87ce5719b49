// CMemoryWindow: reading the view, the periodic refresh and the device events.
#include "ui/data/memory/MemoryWindow.h"

#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Parse.h"

#include <QComboBox>
#include <QScrollBar>
#include <QTimer>

namespace {

// The scroll bar's value is the view start minus this (its range is signed).
constexpr I64 kDeviceScrollBarBias = 0x7FFFFFFF;
// The interface speed at or below which a resize reads nothing until a go-to.
constexpr U64 kSlowInterfaceHz = 1000000;

} // namespace

// --- Reading the view -------------------------------------------------------------------

void CMemoryWindow::RequestView(U32 Addr, U32 Size)
{
    if (!IsConnected() || Size == 0 || m_scrollDelayTimer->isActive()) {
        // A skipped read ends the scroll that waited for it.
        AbandonPendingRead();
        return;
    }
    m_readPending = true;
    m_readWatchdog->start();
    const int rc = CDeviceDataProvider::_GetSingleton()->RequestMem(this, Addr, Size, m_content.Layout.BytesPerLine,
                                                                    int(m_accessWidth), MEM_FLAG_ITEM_RETRY);
    // Refused (a range past the end of memory): no answer will come.
    if (rc == CDeviceDataProvider::DP_NOT_AVAILABLE || rc < 0)
        AbandonPendingRead();
}

void CMemoryWindow::RequestWholeView()
{
    if (m_content.HasView())
        RequestView(m_content.View.Addr, m_content.View.Length);
}

void CMemoryWindow::AbandonPendingRead()
{
    m_readPending = false;
    m_readWatchdog->stop();
    if (m_content.PendingScroll != 0) {
        m_content.PendingScroll = 0;
        m_address = m_content.View.Addr;
        UpdateTitle();
    }
}

void CMemoryWindow::OnReadWatchdogTimeout()
{
    // The data provider drops requests when the target state changes; the
    // window must not wait for them for good (keys are held while a scroll waits).
    if (m_readPending || m_content.PendingScroll != 0)
        AbandonPendingRead();
}

void CMemoryWindow::GoToAddress(U32 Addr, bool Explicit)
{
    m_addressChosen = true;
    if (!IsEnabled()) {
        m_address = Addr;
        return;
    }
    UpdateGeometry();
    const U32 size = m_content.ViewSize();
    if (size == 0) {
        m_address = Addr;
        return;
    }
    m_content.PendingScroll = 0;
    CloseOverlay();
    const U32 requested = Addr;
    Addr = std::min<U32>(Addr, 0xFFFFFFFFu - size);
    if (m_alignViewStart && m_content.Layout.ItemSize > 1)
        Addr -= Addr % m_content.Layout.ItemSize;
    m_address = Addr;
    const bool resized = m_content.MoveView(Addr, size);
    if (Explicit) {
        // On the item at the requested address, even where the view could not start there.
        const U32 item = m_content.Layout.AlignToItem(requested);
        m_content.Cursor = item + U32(m_content.Layout.ByteDigitPair(item));
        m_content.CursorDigit = 0;
        m_content.CursorInText = false;
    }
    Repaint();
    const CDevice *device = DEVEVENT_GetDevice();
    const U64 speed = device ? device->GetTIFSpeedHz() : 0;
    const bool slow = speed != 65535 && speed <= kSlowInterfaceHz;
    if (!(resized && !Explicit && slow))
        RequestWholeView();
    if (m_form.scrollBar->value() != int(I64(m_content.View.Addr) - kDeviceScrollBarBias))
        m_form.scrollBar->setValue(int(I64(m_content.View.Addr) - kDeviceScrollBarBias));
    UpdateTitle();
}

void CMemoryWindow::ShowRange(U32 Addr, U32 Size)
{
    GoToAddress(Addr, true);
    if (Size > 0)
        m_content.SelectRange(Addr, Size);
    Repaint();
}

void CMemoryWindow::Update(U32)
{
    const CDevice *device = DEVEVENT_GetDevice();
    if (!IsVisible() || !device || !device->IsConnected() || !device->AreHaltEventsEnabled())
        return;
    if (!IsEnabled()) {
        Repaint();
        return;
    }
    UpdateGeometry();
    if (m_content.HasView() && m_content.View.Length == m_content.ViewSize())
        RequestWholeView();
    else
        GoToAddress(m_content.HasView() ? m_content.View.Addr : m_address, !m_content.HasView());
}

void CMemoryWindow::OnDeviceReadMemDone(U32 Addr, U32 Size, const U8 *pData, const U8 *pStatus)
{
    if (!IsEnabled() || !IsConnected())
        return;
    if (m_saveFlag && Addr == m_saveAddr && Size == m_saveSize)
        FinishSave(pData, pStatus);
    m_readPending = false;
    if (!IsVisible())
        return;
    const bool wholeView = Addr == m_content.View.Addr && Size == m_content.ViewSize();
    const int place = m_content.ApplyRead(Addr, Size, pData, pStatus, m_autoUpdateTimer->isActive(),
                                          m_suppressChangeMarking);
    if (wholeView)
        m_suppressChangeMarking = false;
    FlushRepaint();
    const int value = int(I64(m_content.View.Addr) - kDeviceScrollBarBias);
    if (m_form.scrollBar->value() != value && !m_form.scrollBar->isSliderDown())
        m_form.scrollBar->setValue(value);
    if (place != CMemoryContent::READ_IN_VIEW) {
        m_address = m_content.View.Addr;
        UpdateTitle();
    }
    // Another read may come first: the watchdog keeps watching an outstanding scroll.
    if (m_content.PendingScroll == 0)
        m_readWatchdog->stop();
}

void CMemoryWindow::OnDeviceReadMemFailed(U32 Addr, U32 Size)
{
    if (m_saveFlag && Addr == m_saveAddr && Size == m_saveSize)
        FailSave(tr("the target memory could not be read"));
    AbandonPendingRead();
}

// --- Change levels and periodic refresh -------------------------------------------------

void CMemoryWindow::ClearChangeLevels()
{
    // Only the lines that show a level change.
    for (auto it = m_content.Levels.cbegin(); it != m_content.Levels.cend(); ++it)
        m_content.AddRepaintLine(m_content.Layout.LineOf(it.key()));
    m_content.Levels.clear();
    FlushRepaint();
}

void CMemoryWindow::StopAutoUpdate()
{
    m_autoUpdateTimer->stop();
}

int CMemoryWindow::GetRefreshInterval() const
{
    return int(Util::ParseTime(m_form.refreshBox->currentText()) / 1000);
}

bool CMemoryWindow::IsRefreshRunning() const
{
    return m_autoUpdateTimer->isActive();
}

void CMemoryWindow::OnAutoUpdateTimerTimeout()
{
    if (!IsVisible() || !m_running)
        return;
    m_content.AgeChangeLevels();
    FlushRepaint();
    RequestWholeView();
}

// --- Device events ----------------------------------------------------------------------

void CMemoryWindow::OnDeviceConnectDone(int Mode)
{
    m_running = false;
    StopAutoUpdate();
    Clear();
    // Address 0 is unmapped on most devices: a first view of nothing but
    // unreadable bytes tells the user nothing.
    if (CDevice *device = m_addressChosen ? nullptr : DEVEVENT_GetDevice()) {
        const I64 first = device->GetFirstMappedAddr();
        if (first >= 0)
            m_address = U32(first);
    }
    UpdateTitle();
    Update(m_address);
    CWindow::OnDeviceConnectDone(Mode);
    emit ContentChanged();
}

void CMemoryWindow::OnDeviceDisconnectDone()
{
    m_running = false;
    StopAutoUpdate();
    AbandonPendingRead();
    if (m_saveFlag)
        FailSave(tr("the target was disconnected"));
    Clear();
    CWindow::OnDeviceDisconnectDone();
    emit ContentChanged();
}

void CMemoryWindow::OnDeviceResumeDone(int Mode)
{
    m_running = true;
    if (IsVisible() && !IsEmpty()) {
        if (GetRefreshInterval() > 0) {
            m_autoUpdateTimer->setInterval(GetRefreshInterval());
            m_autoUpdateTimer->start();
        }
        m_content.Snapshot = m_content.View;
        if (Mode == 0)
            ClearChangeLevels();
    }
    UpdateTitle();
    CWindow::OnDeviceResumeDone(Mode);
}

void CMemoryWindow::OnDeviceHaltDone(U32 NewPC, int HaltReason)
{
    m_running = false;
    StopAutoUpdate();
    UpdateTitle();
    // The data provider dropped every pending request at the halt.
    AbandonPendingRead();
    RequestSave();
    ReevaluateAddressBox();
    // A halt leaves the window filled (it is empty only while not
    // connected): nothing of the frame changes, and announcing a content
    // change would repaint the whole window, toolbar and scroll bar included.
    CWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CMemoryWindow::OnDeviceResetDone(U32 NewPC, int)
{
    m_running = false;
    StopAutoUpdate();
    UpdateTitle();
    AbandonPendingRead();
    RequestSave();
    if (IsVisible() && !IsEmpty()) {
        m_content.FreeViews();
        m_content.Levels.clear();
    }
    emit ContentChanged();
    // The base's halt handling, not this window's: a reset re-evaluates nothing.
    CWindow::OnDeviceHaltDone(NewPC, HALT_REASON_NONE);
}

void CMemoryWindow::OnDeviceRunToSymbolDone(U32)
{
    m_suppressChangeMarking = true;
}

void CMemoryWindow::OnDeviceStepped(U32 NewPC)
{
    RequestSave();
    if (!IsVisible())
        return;
    m_running = false;
    StopAutoUpdate();
    AbandonPendingRead();
    if (!IsEmpty()) {
        m_content.Snapshot.Free();
        m_content.AgeChangeLevels();
        FlushRepaint();
    }
    ReevaluateAddressBox();
    CWindow::OnDeviceStepped(NewPC);
}

void CMemoryWindow::OnDeviceWriteMemDone(U32 Addr, U32 Size, const U8 *)
{
    m_writePending = false;
    m_content.MarkWrittenOutsideView(Addr, Size);
}

void CMemoryWindow::OnDeviceWriteMemFailed(U32 Addr, U32 Size, const U8 *)
{
    m_writePending = false;
    LogError(tr("Writing %1 bytes of target memory at %2 failed").arg(Size).arg(Util::FormatHex(Addr, 8, true)));
}

void CMemoryWindow::OnDeviceWriteMemMultipleDone(U32 Count, const U32 *pRanges, const U8 *)
{
    for (U32 i = 0; pRanges && i < Count; ++i)
        OnDeviceWriteMemDone(pRanges[2 * i], pRanges[2 * i + 1] - pRanges[2 * i], nullptr);
}

void CMemoryWindow::OnDeviceWriteMemMultipleFailed(U32 Count, const U32 *pRanges, const U8 *)
{
    m_writePending = false;
    if (pRanges && Count > 0)
        LogError(tr("Writing target memory at %1 failed").arg(Util::FormatHex(pRanges[0], 8, true)));
}

void CMemoryWindow::OnDeviceWriteLocDone(const ELF_SYM_LOC &Loc, U32 Size, const U8 *)
{
    if (!IsVisible() || !IsEnabled() || IsEmpty())
        return;
    if ((Size == 1 || Size == 2 || Size == 4 || Size == 8) && (Loc.kind == SYM_LOC_MEM || Loc.kind == SYM_LOC_MEM_OFF))
        OnDeviceWriteMemDone(Loc.address, Size, nullptr);
}

void CMemoryWindow::OnDeviceConfigParamChanged(int Param, int Value)
{
    if (Param != DEV_CONFIG_ENDIAN)
        return;
    m_content.Layout.BigEndian = Value != 0;
    Repaint();
}

void CMemoryWindow::OnDeviceWriteAccess()
{
    // The write dropped the data provider's pending requests.
    RequestSave();
    if (!IsOpen())
        return;
    AbandonPendingRead();
    RequestWholeView();
}

void CMemoryWindow::ReevaluateAddressBox()
{
    const QString text = m_form.addressBox->currentText().trimmed();
    if (text.isEmpty() || Util::IsNumber(text))
        return;
    U32 addr = 0, size = 0;
    if (!ParseLocation(text, &addr, &size) || addr == m_address)
        return;
    ShowRange(addr, size);
}
