// CDisassemblyWindow: showing addresses and the PC, selecting rows, keys, scroll bars, wheel and presses.
#include "ui/code/DisassemblyWindow.h"

#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The fallback of 4 keeps the address range built in ScrollToAddr from being empty when the core
// reports no instruction length.
U32 LongestInstLen()
{
    const U32 len = Core::StaticCoreInfo().MaxInstLen;
    return len ? len : 4;
}

} // namespace

// --- Blocks and the page ----------------------------------------------------------------

int CDisassemblyWindow::BlockStart(int Row) const
{
    // An annotation row found above counts as part of the block, so scrolling to an instruction
    // also brings in its annotation. Without one, the block starts at the first row of the row's
    // own group.
    const int above = FindAnnotationRowAbove(Row);
    return GetGroupFirstRow(above >= 0 ? above : Row);
}

// The last counted row is left out. With 20 visible rows and m_topRow 100, rows 100 to 118 are in
// the page and row 119 is not.
bool CDisassemblyWindow::IsInPage(int Row) const
{
    const int d = Row - m_topRow;
    return d >= 0 && d < GetVisibleRowCount() - 1;
}

bool CDisassemblyWindow::IsRowBlockVisible(int Row) const
{
    return IsInPage(BlockStart(Row)) && IsInPage(Row);
}

// Callers set m_topRow first. The rows are arranged before the rest because the side bar is left
// as it was while the page lacks rows, and the scroll range is derived from the row count.
void CDisassemblyWindow::AfterTopRowChange()
{
    ArrangeMissingRows();
    UpdateSidebar();
    UpdateVertScrollBar();
    Repaint();
}

// --- Positioning ----------------------------------------------------------------------------

void CDisassemblyWindow::ScrollToAddr(I64 Addr)
{
    // Listeners get the address as it was passed, before alignment. A negative address is reported
    // too, but moves nothing.
    emit InstrSelected(Addr);
    if (Addr < 0)
        return;
    U32 addr = U32(Addr);
    // All ones is kept as it is, since aligning would turn it into a different address.
    if (addr != 0xFFFFFFFFu)
        addr = U32(Core::AlignInst(addr));
    Core::SetDisasmAnchorAddr(addr);
    // The estimate takes the longest instruction for each visible row: 40 rows of 4 bytes give 160
    // bytes. Shorter instructions only yield more rows than the page needs. At least one row is
    // assumed, so a window without height still gets a range.
    const U32 end = addr + U32(std::max(GetVisibleRowCount(), 1)) * LongestInstLen();
    Arrange(CodeAnalysis::FindDisasmStart(addr, nullptr), end);
    // The old width belongs to rows that are gone; painting only raises this value, so it has to
    // restart at 0 here.
    m_widestText = 0;
    // Disassembly may start before the address, so its row is looked up instead of being taken as
    // row 0.
    m_topRow = BlockStart(FindRowOfAddr(addr));
    AfterTopRowChange();
}

// The new PC is stored and the selection dropped even while the window is hidden or disabled; only
// the scrolling and repainting are skipped then.
void CDisassemblyWindow::ShowPC(U32 PC)
{
    if (PC != 0xFFFFFFFFu)
        PC = U32(Core::AlignInst(PC));
    const int oldSelected = m_selectedRow;
    const I64 oldPC = m_pcAddr;
    m_pcAddr = PC;
    m_selectedRow = NO_SELECTION;
    if (!IsEnabled() || !IsVisible())
        return;
    // A PC inside the range that starts no item (the rows were read from
    // another start) is arranged anew, so that it gets its own row.
    const int row = FindRowOfAddr(PC);
    // The end is added in 64 bits: a range of 0x100 bytes at 0xFFFFFF00 ends at 0x100000000, which
    // would be 0 in 32 bits.
    if (row >= 0 && PC >= m_arrangement.StartAddr && U64(PC) < U64(m_arrangement.StartAddr) + m_arrangement.Size) {
        EnsureRowVisible(row);
        // The repaint set holds rows relative to m_topRow, which EnsureRowVisible may just have
        // changed, so the old and new rows are converted only now. Those outside the page are
        // dropped by ScheduleRepaintRow.
        ScheduleRepaintRow(oldSelected - m_topRow);
        if (oldPC >= 0)
            ScheduleRepaintRow(FindRowOfAddr(U32(oldPC)) - m_topRow);
        ScheduleRepaintRow(row - m_topRow);
        m_textEdit->viewport()->update();
        // Call site highlights can move along with the PC, and the rows scheduled above do not
        // cover them.
        RepaintChangedFills();
        UpdateSidebar();
    } else {
        ScrollToAddr(PC);
    }
}

void CDisassemblyWindow::ShowAddr(U64 Addr, bool EmitSelection, bool Rearrange, bool AlignAddr)
{
    if (IsEmpty())
        return;
    U32 addr = U32(Addr);
    if (AlignAddr && addr != 0xFFFFFFFFu) {
        const U32 aligned = U32(Core::AlignInst(addr));
        if (aligned != addr)
            LogError(QStringLiteral("Disassembly: input address ") + Util::FormatHex(addr, 0, true)
                     + QStringLiteral(" does not point to start of an instruction or data item. Readjusted to ")
                     + Util::FormatHex(aligned, 0, true) + QStringLiteral("."));
        addr = aligned;
    }
    Core::SetDisasmAnchorAddr(addr);
    const int row = FindRowOfAddr(addr);
    if (row >= 0 && !Rearrange) {
        EnsureRowVisible(row);
        SelectRow(row, EmitSelection, false);
    } else {
        // Row numbers change when the rows are arranged anew, so the selection is handed over as
        // an address, before the arranging starts.
        PendingSelection = addr;
        ScrollToAddr(addr);
    }
    if (HasFocus()) {
        m_textEdit->setFocus();
        Repaint();
    }
    emit InstrSelected(addr);
}

// Nothing moves while both the block start and the row are in the page, so stepping within a page
// does not make it jump.
void CDisassemblyWindow::EnsureRowVisible(int Row)
{
    const int block = BlockStart(Row);
    if (IsInPage(block)) {
        if (IsInPage(Row))
            return;
        // With 20 visible rows, a row 3 below its block start puts the block on top and still
        // fits. From a distance of 18 on it would not, and the row itself goes on top.
        m_topRow = Row - block < GetVisibleRowCount() - 2 ? block : Row;
    } else {
        m_topRow = block;
    }
    AfterTopRowChange();
}

void CDisassemblyWindow::SelectRow(int Row, bool EmitSelection, bool EnsureVisible)
{
    // NO_SELECTION asks for the row of the PC; without a known PC the result is -1, which is
    // stored and repaints the page without scrolling.
    if (Row == NO_SELECTION)
        Row = m_pcAddr >= 0 ? FindRowOfAddr(U32(m_pcAddr)) : -1;
    ScheduleRepaintRow(m_selectedRow - m_topRow);
    m_selectedRow = Row;
    if (Row < 0 || Row >= GetRowCount()) {
        Repaint();
    } else if (EnsureVisible && !IsRowBlockVisible(Row)) {
        EnsureRowVisible(Row);
    } else {
        ScheduleRepaintRow(Row - m_topRow);
        m_textEdit->viewport()->update();
    }
    if (HasFocus()) {
        m_textEdit->setFocus();
        Repaint();
    }
    if (EmitSelection)
        emit InstrSelected(GetRowAddr(Row));
}

// Tries the entry function's symbol, then the entry point PC, then the base address, and leaves
// the view alone when none gives an address.
void CDisassemblyWindow::ShowProgramEntryPoint()
{
    ELF_SYM_HANDLE entry = 0;
    ElfApi::RunLocked([&entry] {
        if (ElfApi::IsProgramLoaded())
            entry = ELF_GetEntryFuncSym();
    });
    if (entry) {
        const I64 addr = ElfApi::GetSymAddr(entry);
        if (addr >= 0) {
            ScrollToAddr(addr);
            return;
        }
    }
    I64 addr = ElfApi::GetEntryPointPC();
    if (addr < 0)
        addr = ElfApi::GetBaseAddr();
    if (addr >= 0)
        ScrollToAddr(addr);
}

// --- Keys -------------------------------------------------------------------------------------

int CDisassemblyWindow::SelectionOrPCRow()
{
    if (m_selectedRow != NO_SELECTION)
        return m_selectedRow;
    // The PC is read from the device here, not from m_pcAddr. The result is -1 without a device or
    // when no row holds the PC.
    const CDevice *dev = DEVEVENT_GetDevice();
    return dev ? FindRowOfAddr(U32(dev->GetPC())) : -1;
}

void CDisassemblyWindow::OnKeyPressed(QKeyEvent *pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnEnterKeyPressed(pEvent);
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        OnHomeEndKeyPressed(pEvent);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        OnArrowKeyPressed(pEvent);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        OnPageKeyPressed(pEvent);
        break;
    default:
        break;
    }
}

void CDisassemblyWindow::OnEnterKeyPressed(QKeyEvent *pEvent)
{
    pEvent->accept();
}

void CDisassemblyWindow::OnHomeEndKeyPressed(QKeyEvent *pEvent)
{
    if (pEvent->key() == Qt::Key_Home) {
        m_topRow = 0;
        AfterTopRowChange();
        SelectRow(0, true, true);
    } else {
        m_topRow = GetRowCount() - GetVisibleRowCount();
        AfterTopRowChange();
        // With 100 rows and 20 visible the top row is 80, and row 98 is the last one IsInPage
        // accepts.
        SelectRow(GetRowCount() - 2, true, true);
    }
}

void CDisassemblyWindow::OnArrowKeyPressed(QKeyEvent *pEvent)
{
    const int key = pEvent->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    // Taken before SelectRow overwrites m_selectedRow; the decisions below depend on where the old
    // selection stood.
    const int d = m_selectedRow - m_topRow;
    const int selected = SelectionOrPCRow();
    const int visible = GetVisibleRowCount();
    const bool inPage = d >= 0 && d < visible - 1;
    if (key == Qt::Key_Up) {
        SelectRow(selected - 1, true, false);
        if (!inPage) {
            EnsureRowVisible(m_selectedRow);
        } else if (d == 0) {
            // The old selection was the top row, so the new one lies just above the page, and
            // moving by one row shows it.
            --m_topRow;
            AfterTopRowChange();
        }
    } else {
        SelectRow(selected + 1, true, false);
        if (!inPage) {
            EnsureRowVisible(m_selectedRow);
        } else if (d >= visible - 3) {
            // With 20 visible rows, scrolling starts when the old selection is at view row 17. The
            // new one would be at 18, the last in the page, and stays at 17.
            ++m_topRow;
            AfterTopRowChange();
        }
    }
}

void CDisassemblyWindow::OnPageKeyPressed(QKeyEvent *pEvent)
{
    const int d = m_selectedRow - m_topRow;
    const int selected = SelectionOrPCRow();
    const int page = m_vBar->pageStep();
    const bool inPage = d >= 0 && d < GetVisibleRowCount() - 1;
    const int step = pEvent->key() == Qt::Key_PageDown ? page : -page;
    if (selected < 0) {
        // Nothing selected and no PC row to stand in: the page moves alone,
        // as by the scroll bar (a row taken from -1 sent it to the first rows).
        m_topRow += step;
        AfterTopRowChange();
        return;
    }
    SelectRow(selected + step, true, false);
    if (inPage) {
        // Selection and top row move by the same step, so the selection keeps its place on the
        // page.
        m_topRow += step;
        AfterTopRowChange();
    } else {
        EnsureRowVisible(m_selectedRow);
    }
    Repaint();
}

// --- Scroll bars, wheel and presses -----------------------------------------------------------

void CDisassemblyWindow::OnVertScrollbarActionTriggered(int Action)
{
    switch (Action) {
    // Steps count from m_topRow, not from the slider position, which Qt has already limited to the
    // bar's range.
    case QAbstractSlider::SliderSingleStepAdd:
        ++m_topRow;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        --m_topRow;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        m_topRow += m_vBar->pageStep();
        break;
    case QAbstractSlider::SliderPageStepSub:
        m_topRow -= m_vBar->pageStep();
        break;
    case QAbstractSlider::SliderMove:
        // While the action is being signalled, sliderPosition() is already new but value() is
        // still the old one.
        m_topRow = m_vBar->sliderPosition();
        break;
    default:
        return;
    }
    AfterTopRowChange();
}

void CDisassemblyWindow::OnHorizScrollbarActionTriggered(int)
{
    // No row is scheduled here; OnPaint takes an empty repaint set as the whole page and reads the
    // new offset from the bar.
    m_textEdit->viewport()->update();
}

void CDisassemblyWindow::OnMouseWheelScrolled(QWheelEvent *pEvent)
{
    const bool horizontal = pEvent->angleDelta().x() != 0 && pEvent->angleDelta().y() == 0;
    QScrollBar *bar = horizontal ? m_hBar : m_vBar;
    // The filter sees the viewport's wheel events only, never the bar's own.
    QWheelEvent copy(pEvent->position(), pEvent->globalPosition(), pEvent->pixelDelta(), pEvent->angleDelta(),
                     pEvent->buttons(), pEvent->modifiers(), pEvent->phase(), pEvent->inverted());
    QApplication::sendEvent(bar, &copy);
    if (horizontal)
        Repaint();
    else
        UpdateVertScrollBar();
}

int CDisassemblyWindow::RowAtY(int y) const
{
    // With a line height of 16, y 40 is view row 2. Before the line height is known, the result is
    // the row above the page.
    return (m_lineHeight > 0 ? y / m_lineHeight : -1) + m_topRow;
}

void CDisassemblyWindow::OnEditorClicked(QPoint Pos, int)
{
    // The clicked row is already on screen, so the page is not moved to bring in its block start.
    SelectRow(RowAtY(Pos.y()), true, false);
}
