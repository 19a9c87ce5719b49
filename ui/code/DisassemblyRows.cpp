// CDisassemblyWindow: building, joining and growing the arrangement of rows, and the row queries.
#include "ui/code/DisassemblyWindow.h"

#include "ui/code/SideBar.h"

#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/FileHelpers.h"
#include "foundation/SysVar.h"
#include "ui/framework/Colors.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace {

// The item start addresses of the last arrangement; shared by every call
// and valid only until the next one.
std::vector<U32> &ItemAddrBuffer()
{
    // The fill value 0xFFFFFFFF doubles as the end mark: no range can contain it, so BuildRows
    // stops at the first slot left unwritten.
    static std::vector<U32> buffer(CDisassemblyWindow::MAX_ITEMS, 0xFFFFFFFFu);
    return buffer;
}

// Bytes to reserve for each wanted row when a range is sized. The fallback of 4 keeps RangeAbove
// and RangeBelow from asking for an empty range when the core gives no maximum.
U32 MaxInstLenOrWord()
{
    const U32 len = Core::StaticCoreInfo().MaxInstLen;
    return len ? len : 4;
}

// An address in a map item of kind 1 is measured as data; one in another kind, or in no map item,
// as an instruction, of whose size value only the low byte counts.
U32 ItemSize(U32 addr)
{
    const int map = Core::GetMapItemIndex(addr);
    const Core::MAP_ITEM *item = map >= 0 ? Core::MapItem(map) : nullptr;
    U32 size = item && item->kind == 1 ? Core::GetDataUnitSize(addr) : (Core::GetInstrSize(addr) & 0xFF);
    return std::max(size, U32(Core::StaticCoreInfo().MinInstLen));
}

} // namespace

// --- Building ------------------------------------------------------------------------

void CDisassemblyWindow::Arrange(U32 StartAddr, U32 EndAddr)
{
    // Both handlers read m_arrangeMode to place the result and then reset it to 0, so a caller
    // that wants to extend the rows must set it before each call.
    if (DisassembleItems(StartAddr, EndAddr))
        OnDisassArangeDone(StartAddr, EndAddr);
    else
        OnDisassArangeFailed(StartAddr, EndAddr);
}

bool CDisassemblyWindow::DisassembleItems(U32 StartAddr, U32 EndAddr)
{
    std::vector<U32> &buffer = ItemAddrBuffer();
    // Without the refill, a short result would be followed by addresses of a longer earlier one,
    // and BuildRows would take those inside its range for further items.
    std::fill(buffer.begin(), buffer.end(), 0xFFFFFFFFu);
    return CodeAnalysis::DisassembleRange(StartAddr, EndAddr, MAX_ITEMS, buffer.data()) >= 0;
}

// Reads the shared address buffer, so it must follow a successful DisassembleItems for the same
// range, with no other arrangement in between.
DISASM_ARRANGEMENT CDisassemblyWindow::BuildRows(U32 StartAddr, U32 EndAddr)
{
    DISASM_ARRANGEMENT result;
    if (StartAddr >= EndAddr)
        return result;
    const std::vector<U32> &buffer = ItemAddrBuffer();
    for (int i = 0; i < MAX_ITEMS; ++i) {
        const U32 a = buffer[size_t(i)];
        if (a < StartAddr || a >= EndAddr)
            break;
        std::vector<DISASM_ROW> rows = BuildItemRows(a);
        result.Rows.insert(result.Rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    if (result.Rows.empty())
        return result;
    result.StartAddr = result.Rows.front().Addr;
    const U32 last = result.Rows.back().Addr;
    // Summed in 64 bits because the last item may touch the top of the address space: 0xFFFFFFFE
    // plus 4 gives 0x100000002, where 32 bits would wrap to 2 and the size would become 0.
    const U64 end = U64(last) + ItemSize(last);
    result.Size = end > result.StartAddr ? U32(std::min<U64>(end - result.StartAddr, 0xFFFFFFFFu)) : 0;
    return result;
}

// Annotations come first and the item's own row last, all with the same Addr. The row queries rely
// on this order: they tell the kinds apart by position, not by a flag.
std::vector<DISASM_ROW> CDisassemblyWindow::BuildItemRows(U32 Addr)
{
    std::vector<DISASM_ROW> rows;
    if (AnnotationsShown())
        rows = BuildAnnotationRows(Addr);
    DISASM_ROW item;
    item.TextColor = 0xFF000000u;
    item.Addr = Addr;
    rows.push_back(item);
    return rows;
}

std::vector<DISASM_ROW> CDisassemblyWindow::BuildAnnotationRows(U32 Addr)
{
    std::vector<DISASM_ROW> rows;
    // AnnotationsShown is true when either kind is switched on, so each kind still checks its own
    // preference here.
    if (*SysVars[PREF_SHOW_ASM_LABELS].Value) {
        const U32 labelText = ShadeColor(GetColor(COLOR_ASM_LABEL_BACKG), 200).rgba();
        QStringList names;
        ElfApi::RunLocked([&] {
            for (ELF_SYM_HANDLE sym : ElfApi::GetSymsAtAddr(Addr, false, false, true)) {
                // A local symbol without a type (a compiler's local label)
                // is shown as the analysed block that starts there.
                const bool plain = ElfApi::GetSymType(sym) != 0 || ELF_GetSymBinding(sym) != 0;
                names << (plain ? ElfApi::GetSymName(sym) : ElfApi::GetBlockLabel(Addr, true));
            }
        });
        QSet<QString> added;
        for (const QString &name : std::as_const(names)) {
            // Keeps the first of several equal names, in the order the symbols came; names with a
            // leading dot get no row.
            if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || added.contains(name))
                continue;
            added.insert(name);
            rows.push_back(DISASM_ROW{name, labelText, U32(COLOR_ASM_LABEL_BACKG), Addr});
        }
    }
    // Source lines appear only where a statement starts, so the later instructions of the same
    // statement don't repeat them.
    if (*SysVars[PREF_SHOW_ASM_SOURCE].Value && ElfApi::IsStmtStartAddr(Addr)) {
        const QList<CSrcLoc> locs = ElfApi::GetSrcLocsAtAddr(Addr);
        if (!locs.isEmpty() && locs.first().IsValid() && locs.first().GetFileText(false).isEmpty())
            (void)locs.first().GetFileText(true);   // opens the file in the background
        const U32 textColor = ShadeColor(GetTextColor(true), 100).rgba();
        const U32 backColor = ShadeColor(GetBaseColor(), 15).rgba();
        for (const CSrcLoc &loc : locs) {
            if (loc.Line == 0)
                continue;
            QString text = loc.GetLineText().trimmed();
            if (text.isEmpty())
                text = GetSrcLocLineText(loc);
            if (!text.isEmpty())
                rows.push_back(DISASM_ROW{text, textColor, backColor, Addr});
        }
    }
    return rows;
}

QString CDisassemblyWindow::GetSrcLocLineText(const CSrcLoc &Loc)
{
    return GetFileName(Loc.GetFilePath()) + QStringLiteral(" , ") + QStringLiteral("Line ") + QString::number(Loc.Line);
}

// Upper holds the lower addresses, and both parts must be in ascending order. They are taken by
// value so that callers can move them in; if one is empty, the other comes back unchanged.
DISASM_ARRANGEMENT CDisassemblyWindow::JoinArrangements(DISASM_ARRANGEMENT Upper, DISASM_ARRANGEMENT Lower)
{
    if (Upper.Rows.empty())
        return Lower;
    if (Lower.Rows.empty())
        return Upper;
    // Taken before the moves below, which leave one of the parts without its rows.
    const U32 end = U32(std::min<U64>(U64(Lower.StartAddr) + Lower.Size, 0xFFFFFFFFu));
    const U32 start = Upper.StartAddr;
    // The lower part's copy of an overlapping item wins.
    const U32 lowerFirst = Lower.Rows.front().Addr;
    // Cuts whole groups, since an item's annotations share its address. With Upper ending in
    // 0x104, 0x108 and Lower starting at 0x108, all of Upper's rows for 0x108 go and none is shown
    // twice.
    size_t keep = Upper.Rows.size();
    while (keep > 0 && Upper.Rows[keep - 1].Addr >= lowerFirst)
        --keep;
    Upper.Rows.resize(keep);
    // Moved into the larger part, so that growing by a page costs a page,
    // not the whole arrangement (appending while scrolling down).
    DISASM_ARRANGEMENT result;
    if (Upper.Rows.size() >= Lower.Rows.size()) {
        result = std::move(Upper);
        result.Rows.insert(result.Rows.end(), std::make_move_iterator(Lower.Rows.begin()),
                           std::make_move_iterator(Lower.Rows.end()));
    } else {
        result = std::move(Lower);
        result.Rows.insert(result.Rows.begin(), std::make_move_iterator(Upper.Rows.begin()),
                           std::make_move_iterator(Upper.Rows.end()));
    }
    // The result still carries the bounds of whichever part was larger. Upper from 0x100 and Lower
    // from 0x108 with size 0x20 end at 0x128, giving size 0x28.
    result.StartAddr = start;
    result.Size = end > start ? end - start : 0;
    return result;
}

// --- Taking results ----------------------------------------------------------------------

void CDisassemblyWindow::OnDisassArangeDone(U32 StartAddr, U32 EndAddr)
{
    // A hidden central widget counts as empty, so ContentChanged is emitted below if there is
    // content to show in it.
    const bool wasEmpty = IsEmpty() || !centralWidget()->isVisible();
    DISASM_ARRANGEMENT rows = BuildRows(StartAddr, EndAddr);
    const int visible = GetVisibleRowCount();
    // Mode 0 replaces the arrangement, a negative mode puts the new rows above it and a positive
    // one below it.
    if (m_arrangeMode == 0) {
        m_arrangement = std::move(rows);
        m_topRow = 0;
        ArmWarmUp();   // a new place: its neighbouring pages are not arranged yet
        // The top row may turn negative on purpose: 10 rows on a page of 30 give -20, which
        // RowsMissing reports and ArrangeMissingRows turns into a request for 20 rows above.
        if (visible + m_topRow >= GetRowCount())
            m_topRow = GetRowCount() - visible;
        if (m_selectedRow >= GetRowCount())
            m_selectedRow = GetRowCount() - 1;
        // Left by Rearrange as an address, since row numbers don't survive a rebuild. It is used
        // once, then set back to -1.
        if (PendingSelection >= 0) {
            U32 addr = U32(PendingSelection);
            if (addr != 0xFFFFFFFFu)
                addr = U32(Core::AlignInst(addr));
            m_selectedRow = FindRowOfAddr(addr);
            PendingSelection = -1;
        }
    } else if (m_arrangeMode < 0) {
        const int added = int(rows.Rows.size());
        // Shifting by the number of new rows keeps the same address at the top: from -20, 25 new
        // rows give 5. The count is exact because RangeAbove ends at the first row's address, so
        // the join drops none.
        m_topRow += added;
        if (m_selectedRow != NO_SELECTION)
            m_selectedRow += added;
        m_arrangement = JoinArrangements(std::move(rows), std::move(m_arrangement));
        emit InstrSelected(GetRowAddr(m_selectedRow));
    } else {
        m_arrangement = JoinArrangements(std::move(m_arrangement), std::move(rows));
        if (visible + m_topRow >= GetRowCount())
            m_topRow = GetRowCount() - visible;
        emit InstrSelected(GetRowAddr(m_selectedRow));
    }
    m_arrangeMode = 0;
    if (IsEmpty() != wasEmpty)
        emit ContentChanged();
    UpdateVertScrollBar();
    UpdateHorizScrollBar();
    UpdateSidebar();
    Repaint();
}

void CDisassemblyWindow::OnDisassArangeFailed(U32 StartAddr, U32 EndAddr)
{
    const int visible = GetVisibleRowCount();
    const int count = GetRowCount();
    // A range of exactly four bytes per visible row, 120 for 30 rows, puts the view at the first
    // row. Other ranges are sorted by whether they start after the first row.
    if (U64(EndAddr) - StartAddr == U64(4) * U64(std::max(visible, 0))) {
        m_topRow = 0;
    } else {
        const I64 first = GetFirstRowAddr();
        // The rows below could not be had, so the view is pulled back to end at the last row;
        // otherwise RowsMissing would keep reporting the gap.
        if (I64(StartAddr) > first) {
            if (visible + m_topRow >= count)
                m_topRow = count - visible;
            if (m_selectedRow > count - 2)
                m_selectedRow = count - 2;
        } else {
            m_topRow = 0;
            if (m_selectedRow < 0)
                m_selectedRow = 0;
        }
    }
    m_arrangeMode = 0;
    // The bar's value is the top row: 100 rows with 30 visible scroll from 0 to 70. The maximum is
    // held at 1 or more, even when all rows fit.
    int maximum = count - visible;
    if (maximum <= 1 || count == visible)
        maximum = 1;
    m_vBar->setRange(0, maximum);
    // One row less than a page, so that a page step keeps one row in view.
    m_vBar->setPageStep(std::max(1, visible - 1));
    m_vBar->setSingleStep(1);
    m_vBar->setValue(m_topRow);
    UpdateHorizScrollBar();
    UpdateSidebar();
    Repaint();
}

void CDisassemblyWindow::OnUpdateTimerTimeout()
{
    ArrangeMissingRows();
    // Ticking on with every row in place woke the program a hundred times a
    // second for as long as a program was loaded; a page painted without
    // its rows starts the timer again.
    if (IsEmpty() || !IsVisible() || m_arrangement.Rows.empty() || !RowsMissing())
        m_updateTimer->stop();
}

// True when the page reaches past either end of the arrangement; a negative top row stands for
// rows above the first that are still to be built.
bool CDisassemblyWindow::RowsMissing() const
{
    return m_topRow < 0 || GetVisibleRowCount() + m_topRow > GetRowCount();
}

void CDisassemblyWindow::ArrangeMissingRows()
{
    if (IsEmpty() || !IsVisible() || m_arrangement.Rows.empty())
        return;
    U32 start = 0, end = 0;
    if (m_topRow < 0 && RangeAbove(-m_topRow, &start, &end)) {
        // Set before Arrange, which resets it; OnDisassArangeDone looks only at its sign.
        m_arrangeMode = m_topRow;
        Arrange(start, end);
    }
    // Worked out after the rows above are in, because they change both the top row and the row
    // count.
    const int missing = GetVisibleRowCount() + m_topRow - GetRowCount();
    if (missing > 0 && RangeBelow(missing, &start, &end)) {
        m_arrangeMode = missing;
        Arrange(start, end);
    }
}

bool CDisassemblyWindow::RangeAbove(int Missing, U32 *StartAddr, U32 *EndAddr) const
{
    const I64 first = GetFirstRowAddr();
    if (first < 0)
        return false;
    const U32 f = U32(first);
    // Assumes the longest instruction for every missing row, but never goes below address 0: 20
    // rows of 4 bytes above 0x10 go back 0x10, not 80. The result may fall inside an instruction,
    // hence FindDisasmStart.
    const U32 back = U32(std::min<U64>(U64(MaxInstLenOrWord()) * U32(Missing), f));
    *StartAddr = CodeAnalysis::FindDisasmStart(f - back, nullptr);
    *EndAddr = f;
    return true;
}

bool CDisassemblyWindow::RangeBelow(int Missing, U32 *StartAddr, U32 *EndAddr) const
{
    const I64 last = GetLastRowAddr();
    if (last < 0)
        return false;
    // The last row starts an item, so the walk goes on from there; from the
    // start of its function, each page down would walk and rebuild every row
    // above it again.
    *StartAddr = U32(last);
    *EndAddr = U32(last) + U32(Missing + 1) * MaxInstLenOrWord();
    return true;
}

// --- Row queries --------------------------------------------------------------------------

int CDisassemblyWindow::FindRowOfAddr(U32 Addr) const
{
    const auto &rows = m_arrangement.Rows;
    // Needs rows in ascending address order. It finds the first row of the group, which may be an
    // annotation, so the result is moved on to the group's last row. An address inside an item
    // gives -1.
    const auto it = std::lower_bound(rows.begin(), rows.end(), Addr,
                                     [](const DISASM_ROW &r, U32 a) { return r.Addr < a; });
    if (it == rows.end() || it->Addr != Addr)
        return -1;
    return GetGroupLastRow(int(it - rows.begin()));
}

// The 64-bit result leaves -1 free to mean "no such row", distinct from every 32-bit address.
I64 CDisassemblyWindow::GetRowAddr(int Row) const
{
    return Row >= 0 && Row < GetRowCount() ? I64(m_arrangement.Rows[size_t(Row)].Addr) : -1;
}

I64 CDisassemblyWindow::GetFirstRowAddr() const
{
    return GetRowAddr(0);
}

I64 CDisassemblyWindow::GetLastRowAddr() const
{
    return GetRowAddr(GetRowCount() - 1);
}

// A row is an annotation if the next one has the same address; the very last row therefore counts
// as an item.
bool CDisassemblyWindow::IsAnnotationRow(int Row) const
{
    return Row >= 0 && Row + 1 < GetRowCount() && m_arrangement.Rows[size_t(Row)].Addr == m_arrangement.Rows[size_t(Row + 1)].Addr;
}

int CDisassemblyWindow::FindAnnotationRowAbove(int Row) const
{
    if (!AnnotationsShown())
        return -1;
    // Row itself is tested too, and the search ends a page up: with 30 rows visible, at most 29
    // rows above.
    const int page = std::max(1, GetVisibleRowCount() - 1);
    for (int r = Row; r >= 0 && Row - r <= page; --r)
        if (IsAnnotationRow(r))
            return r;
    return -1;
}

int CDisassemblyWindow::GetGroupFirstRow(int Row) const
{
    if (Row < 0 || Row >= GetRowCount())
        return Row;
    const U32 addr = m_arrangement.Rows[size_t(Row)].Addr;
    const int page = std::max(1, GetVisibleRowCount() - 1);
    int r = Row;
    while (r > 0 && m_arrangement.Rows[size_t(r - 1)].Addr == addr) {
        // Going further would put the group's start and Row on different pages, so Row itself is
        // returned.
        if (Row - (r - 1) > page)
            return Row;   // a run longer than a page
        --r;
    }
    return r;
}

// Normally leads to the item's own row, the last of its group. If that lies more than a page down,
// Row comes back unchanged, and FindRowOfAddr then yields the group's first row.
int CDisassemblyWindow::GetGroupLastRow(int Row) const
{
    if (Row < 0 || Row >= GetRowCount())
        return Row;
    const U32 addr = m_arrangement.Rows[size_t(Row)].Addr;
    const int page = std::max(1, GetVisibleRowCount() - 1);
    const int count = GetRowCount();
    int r = Row;
    while (r + 1 < count && m_arrangement.Rows[size_t(r + 1)].Addr == addr) {
        if (r + 1 - Row > page)
            return Row;
        ++r;
    }
    return r;
}

int CDisassemblyWindow::GetVisibleRowCount() const
{
    if (m_lineHeight <= 0)
        return 0;
    int usable = height() - 2;
    if (m_hBarFrame && m_hBarFrame->isVisible())
        usable -= m_hBarFrame->height();
    // The added row stands for one cut off at the bottom: a height of 402 leaves 400, and lines of
    // 16 give 25 + 1 = 26.
    return std::max(0, usable) / m_lineHeight + 1;
}

// --- Clearing and re-arranging ------------------------------------------------------------

void CDisassemblyWindow::Clear()
{
    // Stopped first, so that no warm-up step is left to run for rows that are about to go.
    StopWarmUp();
    m_selectedRow = NO_SELECTION;
    m_pcAddr = -1;
    m_arrangement = DISASM_ARRANGEMENT();
    m_topRow = 0;
    m_widestText = 0;
    if (m_sideBar)
        m_sideBar->Clear();
    if (m_textEdit)
        m_textEdit->clear();
    m_repaintSet.clear();
    emit ContentChanged();
}

void CDisassemblyWindow::Rearrange()
{
    const I64 selected = GetRowAddr(m_selectedRow);
    // Stored before ScrollToAddr, so that it is in place when the new rows arrive; -1 means that
    // no row was selected.
    PendingSelection = selected;
    if (m_topRow >= 0 && m_topRow < GetRowCount())
        ScrollToAddr(GetRowAddr(m_topRow));
    else
        ScrollToAddr(-1);
}

// A missing action counts as unchecked.
bool CDisassemblyWindow::AnnotationsShown() const
{
    const QAction *source = Action("actionAsmShowSource");
    const QAction *labels = Action("actionAsmShowLabels");
    return (source && source->isChecked()) || (labels && labels->isChecked());
}
