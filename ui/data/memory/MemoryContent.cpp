// CMemoryContent: the view buffer, read merging, change levels, cursor, selection and the clipboard texts.
#include "ui/data/memory/MemoryContent.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Merges memory reads into the view buffer and works out which lines to redraw, which bytes
// changed and what the clipboard gets. MoveView and ResizeView set the buffer up, ApplyRead fills
// it, and the edit path stores through WriteView. Changes live in Levels, keyed by address, so
// they survive a scroll: ApplyRead enters them at 1, AgeChangeLevels raises them and DropOldLevels
// removes them after the paint. The selection is kept as two inclusive ends, and the clipboard
// texts are cut from lines that Layout formats out of the same view.
const char kHexDigits[] = "0123456789ABCDEF";

// Overlap of [a, a + n) with [b, b + m) in 64-bit arithmetic; false when empty.
bool Overlap(U32 a, U32 n, U32 b, U32 m, U64 *lo, U64 *hi)
{
    *lo = std::max<U64>(a, b);
    *hi = std::min<U64>(U64(a) + n, U64(b) + m);
    // The range is half-open: [0x1000, +0x10) and [0x1008, +0x20) give lo 0x1008 and hi 0x1010. A
    // zero length on either side leaves hi at or below lo, so it counts as empty.
    return *lo < *hi;
}

} // namespace

bool CMemoryContent::MoveView(U32 addr, U32 size)
{
    // Set even for size 0, because ResizeView and ApplyRead start a freed view again from this
    // address.
    Layout.ViewStart = addr;
    if (View.Length == size && size > 0) {
        View.Addr = addr;
        // Unknown status keeps the old bytes from being shown or compared at the new address; the
        // snapshot stays as it is on this path.
        std::memset(View.Status.get(), MEM_BYTE_UNKNOWN, size);
        std::memset(View.Data.get(), 0, size);
        return false;
    }
    View.Resize(size);
    View.Addr = addr;
    if (size == 0) {
        View.Free();
        Snapshot.Free();
    } else if (Snapshot.Length > 0) {
        // Only an existing snapshot is resized, so that Length 0 keeps meaning "no snapshot" in
        // ApplyRead.
        Snapshot.Resize(size);
    }
    return true;
}

bool CMemoryContent::ResizeView()
{
    const U32 size = ViewSize();
    // Compared before Resize, which overwrites View.Length.
    const bool grew = size > View.Length;
    // A view freed while the window was hidden starts again where the
    // window shows, not at the freed buffer's address 0.
    const U32 addr = View.Length > 0 ? View.Addr : Layout.ViewStart;
    View.Resize(size);
    View.Addr = size ? addr : 0;
    if (size == 0)
        Snapshot.Free();
    else if (Snapshot.Length > 0)
        Snapshot.Resize(size);
    return grew;
}

void CMemoryContent::FreeViews()
{
    // Layout.ViewStart is left alone, so the view can come back at the same place.
    View.Free();
    Snapshot.Free();
}

// The order matters: shift or resize the view first, then compare the new bytes with the old ones
// for repainting and marking, and copy them in last. Copying earlier would make every comparison
// with the view come out equal.
int CMemoryContent::ApplyRead(U32 addr, U32 size, const U8 *data, const U8 *status, bool refreshRunning,
                              bool suppressMarking)
{
    // An empty result changes nothing: the snapshot and an outstanding scroll both stay.
    if (!data || !status || size == 0)
        return READ_IN_VIEW;
    const U32 b = Layout.BytesPerLine;
    const U64 scrollBytes = U64(b) * U64(std::abs(PendingScroll));
    // A scroll's read is recognised by its place and exact size. With 16 bytes per line,
    // PendingScroll -2 and a view of 0x1000 to 0x10FF, 32 bytes at 0x1100 are the lines below.
    const bool below = PendingScroll != 0 && addr == View.GetEnd() && size == scrollBytes;
    const bool above = PendingScroll != 0 && U64(addr) + size == View.Addr && size == scrollBytes;
    const U32 viewSize = ViewSize();
    if (viewSize == 0) {
        FreeViews();
        Levels.clear();
        return READ_IN_VIEW;
    }
    if (View.Length == viewSize) {
        if (below || above) {
            // The sign flips because PendingScroll is positive towards lower addresses: -2 lines
            // of 16 bytes give a delta of +32.
            const I64 delta = -I64(b) * PendingScroll;
            View.Shift(I32(delta));
            Layout.ViewStart = View.Addr;
            // The cursor stays on its screen line.
            Cursor = U32(std::clamp<I64>(I64(Cursor) + delta, 0, 0xFFFFFFFFll));
        }
    } else {
        // Read before Resize, while View.Length still tells whether the view had an address of its
        // own.
        const U32 start = View.Length ? View.Addr : Layout.ViewStart;
        View.Resize(viewSize);
        View.Addr = start;
        if (Snapshot.Length > 0)
            Snapshot.Resize(viewSize);
    }

    // Single items arrive in host order; on a big-endian target the bytes of
    // memory are their reverse.
    std::vector<U8> swapped;
    if (Layout.BigEndian && (size == 2 || size == 4 || size == 8)) {
        // The first half takes the reversed bytes, the second half their statuses, reversed alike
        // so that each status stays with its byte. The vector sits at function scope because data
        // and status point into it until the final copy.
        swapped.resize(2 * size_t(size));
        for (U32 i = 0; i < size; ++i) {
            swapped[i] = data[size - 1 - i];
            swapped[size + i] = status[size - 1 - i];
        }
        data = swapped.data();
        status = swapped.data() + size;
    }

    U64 lo = 0, hi = 0;
    // Computed after the shift, so the lines uncovered by a scroll now count as part of the view.
    const bool overlaps = Overlap(addr, size, View.Addr, View.Length, &lo, &hi);
    if (below || above) {
        // After a shift the rows show other addresses, so comparing single bytes would not find
        // all the lines to redraw.
        InvalidateAllLines();
    } else if (overlaps) {
        // Only lines where something new arrives are drawn again.
        for (U64 a = lo; a < hi; ++a) {
            const U32 i = U32(a - View.Addr), k = U32(a - addr);
            if (View.Status[i] == MEM_BYTE_UNKNOWN || View.Status[i] == MEM_BYTE_FAILED
                || View.Status[i] != status[k] || View.Data[i] != data[k])
                AddRepaintLine(Layout.LineOf(U32(a)));
        }
    }

    // Changes are marked against the view while the periodic refresh runs,
    // else against the snapshot of the last resume when there is one.
    const CMemBuffer &ref = (refreshRunning || Snapshot.Length == 0) ? View : Snapshot;
    U64 rlo = 0, rhi = 0;
    if (!suppressMarking && Overlap(addr, size, ref.Addr, ref.Length, &rlo, &rhi)) {
        for (U64 a = rlo; a < rhi; ++a) {
            const U32 r = U32(a - ref.Addr), k = U32(a - addr);
            // Both sides must be valid: a byte read for the first time, or again after a failure,
            // is not a change.
            if (status[k] == MEM_BYTE_VALID && ref.Status[r] == MEM_BYTE_VALID && ref.Data[r] != data[k]) {
                auto level = Levels.find(U32(a));
                // A byte already at level 1 needs no second entry or repaint; an older level goes
                // back to 1.
                if (level == Levels.end() || level.value() != 1) {
                    Levels.insert(U32(a), 1);
                    AddRepaintLine(Layout.LineOf(U32(a)));
                }
            }
        }
    }

    // Freed only after the marking loop, since ref may refer to it. One read uses up the snapshot,
    // and later reads compare with the view.
    Snapshot.Free();
    if (overlaps) {
        const U32 i = U32(lo - View.Addr), k = U32(lo - addr), n = U32(hi - lo);
        std::memcpy(View.Data.get() + i, data + k, n);
        std::memcpy(View.Status.get() + i, status + k, n);
    }
    // Other reads that arrive in between leave the scroll outstanding.
    if (below || above)
        PendingScroll = 0;
    return below ? READ_BELOW : above ? READ_ABOVE : READ_IN_VIEW;
}

void CMemoryContent::AgeChangeLevels()
{
    for (auto it = Levels.begin(); it != Levels.end(); ++it) {
        // Levels stop at 5. The step from 3 to 4 also repaints the line, which draws it without
        // the mark, as FormatLine records runs for levels 1 to 3 only.
        if (it.value() <= 4) {
            it.value() = U8(it.value() + 1);
            const int line = Layout.LineOf(it.key());
            if (line >= 0 && line < VisibleLines)
                AddRepaintLine(line);
        }
    }
}

void CMemoryContent::DropOldLevels()
{
    for (auto it = Levels.begin(); it != Levels.end();) {
        // Erasing hands back the next entry, so the iterator advances only in the other branch.
        if (it.value() > 3)
            it = Levels.erase(it);
        else
            ++it;
    }
}

void CMemoryContent::MarkWrittenOutsideView(U32 addr, U32 count)
{
    if (count == 0 || count > 33)
        return;
    for (U32 i = 0; i < count; ++i) {
        const U32 a = addr + i;
        const bool inView = a >= View.Addr && U64(a) < U64(View.Addr) + View.Length;
        // Bytes inside the view are skipped, as ApplyRead marks those when a read brings a
        // different value.
        if (!inView)
            Levels.insert(a, 1);
    }
}

void CMemoryContent::AddRepaintLine(int line)
{
    if (line < 0 || line >= std::max(VisibleLines, 1))
        return;
    RepaintLines.insert(line);
}

void CMemoryContent::AddRepaintRange(U32 addr, U32 size)
{
    if (size == 0 || Layout.BytesPerLine == 0)
        return;
    const U64 end = U64(addr) + size - 1;
    // A range that begins before the view is cut to its first line. If it also ends before the
    // view, last becomes -1 and the loop does not run.
    const int first = Layout.LineOf(std::max<U32>(addr, Layout.ViewStart));
    const int last = end > 0xFFFFFFFFull ? VisibleLines - 1 : Layout.LineOf(U32(end));
    for (int l = std::max(first, 0); l <= std::min(last, VisibleLines - 1); ++l)
        AddRepaintLine(l);
}

bool CMemoryContent::SetCursor(U32 addr, int digit)
{
    if (addr == Cursor && digit == CursorDigit)
        return false;
    // The old line must be marked before Cursor is overwritten.
    AddRepaintLine(Layout.LineOf(Cursor));
    Cursor = addr;
    CursorDigit = digit ? 1 : 0;
    AddRepaintLine(Layout.LineOf(Cursor));
    return true;
}

void CMemoryContent::SetSelectionEnds(const U32 *anchor, const U32 *end)
{
    if (anchor)
        SelAnchor = *anchor;
    if (end)
        SelEnd = *end;
    const U64 lo = std::min(SelAnchor, SelEnd), hi = std::max(SelAnchor, SelEnd);
    // Both ends are included: anchor 0x1007 and end 0x1004 give length 4. The result is at least
    // 1, so only ClearSelection yields an empty selection, and the full address range saturates
    // instead of wrapping to 0.
    SelLength = U32(std::min<U64>(hi - lo + 1, 0xFFFFFFFFull));
}

// Keeps the direction of the selection. With 4-byte items and lines starting at 0x1000, anchor
// 0x1006 and end 0x1001 become 0x1007 and 0x1000, length 8. Call it only with a selection, since
// the last step recomputes a length of at least 1.
void CMemoryContent::NormalizeSelection()
{
    const U32 n = Layout.ItemSize ? Layout.ItemSize : 1;
    const auto lastOfItem = [&](U32 a) { return U32(std::min<U64>(U64(Layout.AlignToItem(a)) + n - 1, 0xFFFFFFFFull)); };
    if (SelEnd < SelAnchor) {
        SelAnchor = lastOfItem(SelAnchor);
        SelEnd = Layout.AlignToItem(SelEnd);
    } else {
        SelEnd = lastOfItem(SelEnd);
        SelAnchor = Layout.AlignToItem(SelAnchor);
    }
    SetSelectionEnds(nullptr, nullptr);
}

void CMemoryContent::SelectRange(U32 addr, U32 size)
{
    // An empty range leaves the present selection in place.
    if (size == 0)
        return;
    const U32 end = U32(std::min<U64>(U64(addr) + size - 1, 0xFFFFFFFFull));
    SetSelectionEnds(&addr, &end);
}

void CMemoryContent::ClearSelection()
{
    SelAnchor = SelEnd = 0;
    SelLength = 0;
}

bool CMemoryContent::GetSelectionInView(U32 *lo, U32 *hi) const
{
    if (SelLength == 0 || Layout.BytesPerLine == 0 || VisibleLines <= 0)
        return false;
    const U64 viewLo = Layout.ViewStart;
    // Inclusive, and capped at the top of the address space: a view of four 16-byte lines from
    // 0xFFFFFFF0 ends at 0xFFFFFFFF.
    const U64 viewHi = std::min<U64>(viewLo + U64(Layout.BytesPerLine) * U64(VisibleLines), 0x100000000ull) - 1;
    const U64 l = std::max<U64>(std::min(SelAnchor, SelEnd), viewLo);
    const U64 h = std::min<U64>(std::max(SelAnchor, SelEnd), viewHi);
    if (l > h)
        return false;
    *lo = U32(l);
    *hi = U32(h);
    return true;
}

void CMemoryContent::ForEachSelectedLine(const std::function<void(const SELECTED_LINE &)> &fn) const
{
    U32 lo = 0, hi = 0;
    if (!GetSelectionInView(&lo, &hi))
        return;
    // One buffer serves all lines and is overwritten for each, so a callback must copy what it
    // wants to keep.
    char text[CMemoryLayout::LINE_BUFFER_SIZE];
    SELECTED_LINE line {text, 0, 0, 0, 0, 0};
    for (int l = Layout.LineOf(lo); l >= 0 && l <= Layout.LineOf(hi) && l < VisibleLines; ++l) {
        if (!Layout.SelectedColumns(l, lo, hi, &line.HexFirst, &line.HexLast, &line.TextFirst, &line.TextLast))
            continue;
        line.Length = Layout.FormatLine(text, int(sizeof text), l, View);
        fn(line);
    }
}

QString CMemoryContent::GetSelectedHexText() const
{
    QString text;
    ForEachSelectedLine([&](const SELECTED_LINE &line) {
        // Up to the blank after the last selected digit.
        const int end = std::min(line.HexLast + 1, line.Length - 1);
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromLatin1(line.Text + line.HexFirst, end - line.HexFirst + 1);
    });
    // Each line was copied with one character past its last selected digit; for the last line that
    // extra one is removed: "41 42 " becomes "41 42".
    if (!text.isEmpty())
        text.chop(1);
    return text;
}

QString CMemoryContent::GetSelectedText() const
{
    QString text;
    ForEachSelectedLine([&](const SELECTED_LINE &line) {
        // Lines are joined without a separator, so the text runs on as it does in memory.
        if (line.TextLast < line.Length)
            text += QString::fromLatin1(line.Text + line.TextFirst, line.TextLast - line.TextFirst + 1);
    });
    return text;
}

QByteArray CMemoryContent::GetSelectedBytes(bool *allValid) const
{
    // Set first, so it stays true when nothing is selected in the view and the result is empty.
    if (allValid)
        *allValid = true;
    U32 lo = 0, hi = 0;
    if (!GetSelectionInView(&lo, &hi))
        return QByteArray();
    U64 a = 0, b = 0;
    if (!Overlap(lo, hi - lo + 1, View.Addr, View.Length, &a, &b))
        return QByteArray();
    const U32 offset = U32(a - View.Addr), n = U32(b - a);
    if (allValid) {
        // Bytes that were not read are still returned, with whatever the buffer holds; the flag is
        // the caller's only sign of them.
        for (U32 i = 0; i < n; ++i)
            if (View.Status[offset + i] != MEM_BYTE_VALID)
                *allValid = false;
    }
    // QByteArray makes its own copy, so the result outlives later changes to the view.
    return QByteArray(reinterpret_cast<const char *>(View.Data.get() + offset), qsizetype(n));
}

QString CMemoryContent::FormatCInitializer(const QByteArray &bytes, U32 n)
{
    if (n < 1 || n > 8)
        return QString();
    const qsizetype items = bytes.size() / qsizetype(n);
    QByteArray out;
    // Each item takes 2n digits, two characters for "0x" and two for the separator.
    out.reserve(items * (2 * qsizetype(n) + 4));
    for (qsizetype i = 0; i < items; ++i) {
        if (i)
            out += ", ";
        out += "0x";
        // Little-endian: the item's last byte is the most significant.
        for (int k = int(n) - 1; k >= 0; --k) {
            // The cast matters where char is signed: a byte from 0x80 up would otherwise give a
            // negative index into the digit table.
            const U8 byte = U8(bytes[i * qsizetype(n) + k]);
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        }
    }
    return QString::fromLatin1(out);
}

bool CMemoryContent::ReadView(U32 addr, U32 n, U8 *out) const
{
    if (n == 0 || addr < View.Addr || U64(addr) + n > U64(View.Addr) + View.Length)
        return false;
    const U32 i = addr - View.Addr;
    for (U32 k = 0; k < n; ++k) {
        // Bytes before the invalid one are already in out by now, so its contents count only when
        // the result is true.
        if (View.Status[i + k] != MEM_BYTE_VALID)
            return false;
        out[k] = View.Data[i + k];
    }
    return true;
}

void CMemoryContent::WriteView(U32 addr, const U8 *data, U32 n)
{
    U64 lo = 0, hi = 0;
    if (!data || !Overlap(addr, n, View.Addr, View.Length, &lo, &hi))
        return;
    for (U64 a = lo; a < hi; ++a) {
        View.Data[U32(a - View.Addr)] = data[U32(a - addr)];
        // Marked valid without touching Levels, so a later read that returns the same byte marks
        // no change against the view.
        View.Status[U32(a - View.Addr)] = MEM_BYTE_VALID;
    }
    AddRepaintRange(U32(lo), U32(hi - lo));
}
