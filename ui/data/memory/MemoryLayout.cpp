// CMemoryLayout: line layout, formatting and the arithmetic between character cells and addresses.
#include "ui/data/memory/MemoryLayout.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

namespace {

// Maps between addresses and the character cells of a memory line, and writes that line as text. A
// line is an address, the items in hexadecimal with a blank after each and an extra one between
// groups, then one character per byte. ItemsPerGroup sets the group spacing for everything else,
// so ItemOffset, HexWidth, AddrOfColumn, IsSecondDigit and FormatLine must change together. Items
// and lines are counted from ViewStart, and methods that divide by a size first handle a size of
// 0.
const char kLayoutHexDigits[] = "0123456789ABCDEF";

// The text column shows printable ASCII and the printable upper half of
// Latin-1; the soft hyphen (0xAD) draws nothing in most fonts.
bool IsShownAsItself(U8 byte)
{
    // The blank (0x20) and the no-break blank (0xA0) fall outside both ranges, so they appear as
    // dots.
    return (byte >= 0x21 && byte <= 0x7E) || (byte >= 0xA1 && byte != 0xAD);
}

} // namespace

// Solves the width of a line for its byte count, then rounds down to a power of two. For 80
// columns and 1-byte items, (320 - 44) / 16.5 is 16.7, cut to 16; 2-byte items give 19, which also
// ends at 16.
U32 CMemoryLayout::ComputeBytesPerLine(int columns, U32 itemSize)
{
    if (columns < MIN_COLUMNS || itemSize == 0)
        return 0;
    // Each byte needs two digits, 1/n of an item blank, one text character and
    // 1/8 of a group blank; 11 characters go to the address and the gaps.
    const double r = (4.0 * columns - 44.0) / (double(4 / itemSize) + 12.5);
    // Despite its name this counts bytes in a line. A width too small for the fixed columns gives
    // 0 rather than a negative number cast to unsigned.
    const U64 rows = r < 0 ? 0 : U64(r);
    if (rows >= 65536)
        return U32(rows);
    // Stays 1 when not even two bytes fit.
    U32 best = 1;
    for (U32 k = 1; k <= 16; ++k) {
        const U64 p = U64(1) << k;
        if (p > rows)
            break;
        best = U32(p);
    }
    // Never fewer bytes than one item.
    return std::max(best, itemSize);
}

// Returns 0 when there are no group blanks, which callers test before dividing by it. Groups of 8
// with 4-byte items give 2; groups of 6 with 4-byte items give 3, a blank every 12 bytes.
U32 CMemoryLayout::ItemsPerGroup() const
{
    if (GroupSize == 0 || ItemSize == 0)
        return 0;
    // The blank follows item i when (i + 1) * n is a multiple of g: every
    // g / gcd(n, g) items, whatever the two sizes are.
    return GroupSize / std::gcd(GroupSize, ItemSize);
}

int CMemoryLayout::ItemOffset(U32 item) const
{
    const U32 p = ItemsPerGroup();
    // Counts the blanks of the groups already completed: with 1-byte items and 8 per group, item 9
    // starts at 9 * 3 + 1 = 28.
    return int(item * (2 * ItemSize + 1) + (p ? item / p : 0));
}

int CMemoryLayout::HexWidth() const
{
    if (ItemSize == 0 || BytesPerLine == 0)
        return 0;
    const U32 items = BytesPerLine / ItemSize;
    const U32 p = ItemsPerGroup();
    // No group blank follows the last item, hence items - 1. Sixteen 1-byte items in groups of 8
    // take 16 * 3 - 1 + 1 = 48 columns.
    const U32 groupBlanks = p && items > 0 ? (items - 1) / p : 0;
    return int(items * (2 * ItemSize + 1) - 1 + groupBlanks);
}

// Gives -1 before the view but has no limit at its lower end, so callers compare the result with
// the visible lines themselves.
int CMemoryLayout::LineOf(U32 addr) const
{
    if (BytesPerLine == 0)
        return -1;
    if (addr < ViewStart)
        return -1;
    const U64 line = U64(addr - ViewStart) / BytesPerLine;
    // With one byte per line the distance can exceed an int, so it saturates instead of turning
    // negative.
    return line > U64(INT_MAX) ? INT_MAX : int(line);
}

U32 CMemoryLayout::LineStart(int line) const
{
    // Wraps past 0xFFFFFFFF; FormatLine and SelectedColumns repeat the sum in 64 bits to notice
    // that.
    return ViewStart + U32(line) * BytesPerLine;
}

int CMemoryLayout::ByteDigitPair(U32 addr) const
{
    if (ItemSize == 0)
        return 0;
    const U32 o = (addr - ViewStart) % ItemSize;
    // Pair 0 is the leftmost. In a 4-byte item the byte at offset 1 is pair 1 on a big-endian
    // target and pair 2 on a little-endian one.
    return int(BigEndian ? o : ItemSize - 1 - o);
}

int CMemoryLayout::ColumnOfAddr(U32 addr, int digit) const
{
    if (ItemSize == 0 || BytesPerLine == 0)
        return ADDR_COLUMNS;
    const U32 o = (addr - ViewStart) % BytesPerLine;
    // With ungrouped 2-byte little-endian items, the byte at ViewStart + 3 is in item 1, which
    // starts at 5, and has pair 0, so its first digit is at ADDR_COLUMNS + 5.
    return ADDR_COLUMNS + ItemOffset(o / ItemSize) + 2 * ByteDigitPair(addr) + digit;
}

int CMemoryLayout::TextColumnOfAddr(U32 addr) const
{
    if (BytesPerLine == 0)
        return TextColumn();
    // The text column follows address order whatever the byte order of the items.
    return TextColumn() + int((addr - ViewStart) % BytesPerLine);
}

// The inverse of ColumnOfAddr and TextColumnOfAddr that also accepts cells holding no digit, so
// each column of a line yields an address.
U32 CMemoryLayout::AddrOfColumn(int line, int column) const
{
    const U32 start = LineStart(line);
    if (ItemSize == 0 || BytesPerLine == 0)
        return start;
    // Columns in the address part count as the first hexadecimal column.
    const int q = std::max(column, ADDR_COLUMNS) - ADDR_COLUMNS;
    const U32 cell = 2 * ItemSize + 1;   // digits and the blank after them
    const U32 items = BytesPerLine / ItemSize;
    const U32 p = ItemsPerGroup();
    U32 item, digit;
    if (p) {
        const U32 span = p * cell + 1;   // a group with its extra blank
        // With 1-byte items in groups of 8 a span is 25 columns: column 28 is group 1, rest 3, so
        // item 9. Column 24 is the group blank and goes to item 7.
        const U32 group = U32(q) / span, rest = U32(q) % span;
        if (rest >= p * cell) {          // the group blank: the group's last item
            item = group * p + p - 1;
            digit = cell - 1;
        } else {
            item = group * p + rest / cell;
            digit = rest % cell;
        }
    } else {
        item = U32(q) / cell;
        digit = U32(q) % cell;
    }
    if (item < items) {
        // The blank after an item stands for its last displayed digit.
        digit = std::min(digit, 2 * ItemSize - 1);
        const U32 pair = digit / 2;
        const U32 byte = BigEndian ? pair : ItemSize - 1 - pair;
        return start + item * ItemSize + byte;
    }
    // Beyond the items the column counts as text, held within the bytes of the line.
    const int text = std::clamp(column - TextColumn(), 0, int(BytesPerLine) - 1);
    return start + U32(text);
}

bool CMemoryLayout::IsSecondDigit(int column) const
{
    // Outside the hexadecimal part there is no digit to tell apart, and the answer is true.
    if (column < ADDR_COLUMNS || column >= TextColumn() || ItemSize == 0)
        return true;
    const U32 q = U32(column - ADDR_COLUMNS);
    const U32 cell = 2 * ItemSize + 1;
    const U32 p = ItemsPerGroup();
    U32 rest = q;
    if (p) {
        const U32 span = p * cell + 1;
        rest = q % span;
        if (rest >= p * cell)
            return true;   // group blank
    }
    const U32 digit = rest % cell;
    // Blanks count as the second digit, in step with AddrOfColumn, which gives a blank to the last
    // digit before it.
    return digit == cell - 1 || (digit % 2) == 1;
}

U32 CMemoryLayout::AlignToItem(U32 addr) const
{
    if (ItemSize == 0 || BytesPerLine == 0)
        return addr;
    const U32 lineStart = AlignToLine(addr);
    // Aligned to the start of the line, not to a multiple of the item size: with ViewStart 0x1001
    // and 4-byte items, 0x1006 becomes 0x1005.
    return addr - ((addr - lineStart) % ItemSize);
}

U32 CMemoryLayout::AlignToLine(U32 addr) const
{
    if (BytesPerLine == 0)
        return addr;
    return addr - ((addr - ViewStart) % BytesPerLine);
}

// Reads ItemSize bytes, most significant first: 78 56 34 12 gives 0x12345678 when little-endian.
// The result has room for 4 bytes.
U32 CMemoryLayout::ItemValue(const U8 *bytes) const
{
    U32 value = 0;
    for (U32 i = 0; i < ItemSize; ++i) {
        const U8 b = BigEndian ? bytes[i] : bytes[ItemSize - 1 - i];
        value = (value << 8) | b;
    }
    return value;
}

// Writes no terminating zero; the text ends at the returned length. A caller passing runs must
// provide room for MAX_RUNS entries.
int CMemoryLayout::FormatLine(char *buf, int size, int line, const CMemBuffer &view, const QChangeLevels *levels,
                              MEMORY_RUN *runs, int *runCount) const
{
    int nRuns = 0;
    if (runCount)
        *runCount = 0;
    const int cap = std::min(size, LINE_BUFFER_SIZE);
    if (!buf || cap <= 0)
        return 0;
    int pos = 0;
    auto put = [&](char c) {
        // Characters beyond the capacity are dropped, so pos is always the count really written.
        if (pos < cap)
            buf[pos++] = c;
    };
    auto addRun = [&](int column, int length, int level) {
        // Level 0 means unchanged and levels above 3 have faded; neither gets a run.
        if (runs && level >= 1 && level <= 3 && nRuns < MAX_RUNS)
            runs[nRuns++] = MEMORY_RUN{column, length, level};
    };
    const U32 lineAddr = LineStart(line);
    for (int shift = 28; shift >= 0; shift -= 4)
        put(kLayoutHexDigits[(lineAddr >> shift) & 0xF]);
    put(' ');
    put(' ');
    if (ItemSize == 0 || BytesPerLine == 0)
        return pos;

    // The line is shown only when all of it lies in the buffer.
    const U64 lineStart64 = U64(view.Addr) + U64(U32(line)) * BytesPerLine;
    // The last test ties the buffer to the layout: if view.Addr and ViewStart differ, or the line
    // wrapped, the bytes belong to another address and the line is drawn as unknown.
    const bool inside = line >= 0 && view.Length > 0 && lineStart64 + BytesPerLine <= U64(view.Addr) + view.Length
                        && lineStart64 <= 0xFFFFFFFFull && U32(lineStart64) == lineAddr;
    const U32 offset = inside ? U32(lineStart64 - view.Addr) : 0;
    const U8 *data = inside ? view.Data.get() + offset : nullptr;
    const U8 *status = inside ? view.Status.get() + offset : nullptr;
    const bool haveLevels = levels && !levels->isEmpty();

    const U32 items = BytesPerLine / ItemSize;
    const U32 p = ItemsPerGroup();
    for (U32 i = 0; i < items; ++i) {
        const int column = pos;
        // An item shows digits only when none of its bytes failed or is unknown.
        U8 st = MEM_BYTE_UNKNOWN;
        // Failed outranks unknown, and both outrank valid: one unknown byte turns a whole item
        // into dots, one failed byte into dashes.
        if (inside) {
            st = MEM_BYTE_VALID;
            for (U32 k = 0; k < ItemSize; ++k) {
                const U8 s = status[i * ItemSize + k];
                if (s == MEM_BYTE_FAILED)
                    st = MEM_BYTE_FAILED;
                else if (s == MEM_BYTE_UNKNOWN && st != MEM_BYTE_FAILED)
                    st = MEM_BYTE_UNKNOWN;
            }
        }
        if (st == MEM_BYTE_UNKNOWN || st == MEM_BYTE_FAILED) {
            const char c = st == MEM_BYTE_UNKNOWN ? '.' : '-';
            for (U32 k = 0; k < 2 * ItemSize; ++k)
                put(c);
        } else {
            const U32 value = ItemValue(data + i * ItemSize);
            for (int k = int(2 * ItemSize) - 1; k >= 0; --k)
                put(kLayoutHexDigits[(value >> (4 * k)) & 0xF]);
            if (haveLevels) {
                // An item has one run for all its digits, so its most recent change, the lowest
                // level above 0, decides.
                int lowest = 0;
                for (U32 k = 0; k < ItemSize; ++k) {
                    const int level = levels->value(lineAddr + i * ItemSize + k, 0);
                    if (level > 0 && (lowest == 0 || level < lowest))
                        lowest = level;
                }
                addRun(column, int(2 * ItemSize), lowest);
            }
        }
        put(' ');
        if (p && i + 1 < items && (i + 1) % p == 0)
            put(' ');
    }
    put(' ');
    for (U32 k = 0; k < BytesPerLine; ++k) {
        const int column = pos;
        // Judged byte by byte, so a valid byte still shows its character when its item is drawn as
        // dots or dashes.
        const bool shown = inside && status[k] == MEM_BYTE_VALID && IsShownAsItself(data[k]);
        put(shown ? char(data[k]) : '.');
        if (haveLevels)
            addRun(column, 1, levels->value(lineAddr + k, 0));
    }
    if (runCount)
        *runCount = nRuns;
    return pos;
}

bool CMemoryLayout::SelectedColumns(int line, U32 lo, U32 hi, int *hexFirst, int *hexLast, int *textFirst,
                                    int *textLast) const
{
    if (BytesPerLine == 0 || ItemSize == 0 || lo > hi)
        return false;
    const U64 start = U64(ViewStart) + U64(U32(line)) * BytesPerLine;
    const U64 end = start + BytesPerLine - 1;
    if (line < 0 || end < lo || start > hi)
        return false;
    const U32 first = U32(std::max<U64>(start, lo)), last = U32(std::min<U64>(end, hi));
    *textFirst = TextColumn() + int(first - U32(start));
    *textLast = TextColumn() + int(last - U32(start));
    const int left = ADDR_COLUMNS, right = ADDR_COLUMNS + HexWidth() - 1;
    // A whole line takes the full width, blanks between items included, and needs no search.
    if (first == U32(start) && last == U32(end)) {
        *hexFirst = left;
        *hexLast = right;
        return true;
    }
    // A partly selected line: the first and last columns that show a digit
    // of a selected byte (little-endian items show their bytes reversed).
    *hexFirst = right + 1;
    *hexLast = left - 1;
    char text[LINE_BUFFER_SIZE];
    const CMemBuffer none;
    // Formatting against an empty buffer yields only the pattern of the line: dots where digits go
    // and blanks elsewhere.
    const int n = FormatLine(text, LINE_BUFFER_SIZE, line, none);
    for (int c = left; c <= right && c < n; ++c) {
        if (text[c] == ' ')
            continue;
        // With 2-byte little-endian items and only the first byte of the line selected, columns
        // left + 2 and left + 3 match, as the low byte is shown second.
        const U32 a = AddrOfColumn(line, c);
        if (a < first || a > last)
            continue;
        *hexFirst = std::min(*hexFirst, c);
        *hexLast = std::max(*hexLast, c);
    }
    return *hexFirst <= *hexLast;
}
