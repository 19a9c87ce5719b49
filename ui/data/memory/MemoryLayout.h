// CMemoryLayout: how the memory window lays a line out in character cells, and the arithmetic between cells and addresses.
#pragma once

#include "foundation/MemBuffer.h"
#include "foundation/Types.h"

#include <QHash>

// Status bytes of the view buffer, as the target memory cache keeps them.
enum MEM_BYTE_STATUS : U8 {
    MEM_BYTE_VALID = 0,
    MEM_BYTE_FAILED = 1,     // shown "--"
    MEM_BYTE_REQUESTED = 2,
    MEM_BYTE_UNKNOWN = 3,    // shown ".."
};

// Change levels per address: 1 changed in the last read, aged by one per
// refresh tick or step; 1 to 3 are drawn.
typedef QHash<U32, U8> QChangeLevels;

// A highlighted stretch of one formatted line: its first column, its width in
// characters and its change level (1 to 3).
struct MEMORY_RUN {
    int Column;
    int Length;
    int Level;
};

// One memory line is "AAAAAAAA  " (address and two blanks), then the items of
// the line as hexadecimal digits, each followed by a blank and every group by
// one more, a blank, and one text character per byte. All positions are
// character cells of the monospace font. The layout knows the item size,
// group size, byte order, bytes per line and the first address of the view;
// it formats lines into a caller's buffer without allocating, and maps
// columns to addresses for the mouse, the cursor, copies and edits.
// A value type. Thread: any (the window uses it in the GUI thread).
class CMemoryLayout {
public:
    static constexpr int ADDR_COLUMNS = 10;          // 8 digits and 2 blanks
    static constexpr int LINE_BUFFER_SIZE = 2000;    // characters of one formatted line at most
    static constexpr int MAX_RUNS = 256;             // highlight runs of one line at most
    static constexpr int MIN_COLUMNS = 25;           // narrower editors show nothing

    U32 ItemSize = 1;       // n: 1, 2 or 4 bytes
    U32 GroupSize = 8;      // g: bytes per group; 0 no groups
    bool BigEndian = false;
    U32 BytesPerLine = 0;   // b: a power of two, a multiple of n; 0 shows nothing
    U32 ViewStart = 0;      // S: address of line 0

    // Bytes per line for an editor `columns` characters wide: the largest
    // power of two that leaves room for address, items, separators, group
    // blanks and text; 0 below MIN_COLUMNS or for item size 0.
    static U32 ComputeBytesPerLine(int columns, U32 itemSize);

    // W: columns of the hexadecimal part, from the first digit of the first
    // item to the last digit of the last; 0 without items.
    int HexWidth() const;
    // Column of the first text character (W + 12).
    int TextColumn() const { return HexWidth() + ADDR_COLUMNS + 2; }
    // Columns of a whole line.
    int LineWidth() const { return TextColumn() + int(BytesPerLine); }

    // Line of an address relative to the view start: (a - S) div b, -1 below
    // S; large distances saturate.
    int LineOf(U32 addr) const;
    U32 LineStart(int line) const;
    // Position of the byte's digit pair inside its item's digits (0 the
    // leftmost): in little-endian display the item's first byte is its last pair.
    int ByteDigitPair(U32 addr) const;
    // Column of the byte's first (digit 0) or second (digit 1) hexadecimal digit.
    int ColumnOfAddr(U32 addr, int digit) const;
    // Column of the byte's text character.
    int TextColumnOfAddr(U32 addr) const;
    // The byte a column of a line shows: a digit, an item's blank (its last
    // displayed byte) or a text character; columns left of the items count
    // as the first item, columns right of the text as its last character.
    U32 AddrOfColumn(int line, int column) const;
    // Whether a column counts as a second digit: the address part, blanks
    // after items and the text part do.
    bool IsSecondDigit(int column) const;
    bool IsTextColumn(int column) const { return column >= TextColumn(); }
    U32 AlignToItem(U32 addr) const;
    U32 AlignToLine(U32 addr) const;
    // The value of one item's n bytes in the display byte order.
    U32 ItemValue(const U8 *bytes) const;

    // Formats line `line` of the view into buf (room for `size` characters,
    // at most LINE_BUFFER_SIZE are written); the number of characters. Bytes
    // of the line outside the view buffer show as unknown. With levels and
    // runs, the changed items and characters are listed in runs (at most
    // MAX_RUNS; *runCount receives their number).
    int FormatLine(char *buf, int size, int line, const CMemBuffer &view, const QChangeLevels *levels = nullptr,
                   MEMORY_RUN *runs = nullptr, int *runCount = nullptr) const;

    // Columns of the selected bytes [lo, hi] on a line: the first and last
    // hexadecimal column that shows a selected digit, and the first and last
    // text column; false when none of the line's bytes is selected.
    bool SelectedColumns(int line, U32 lo, U32 hi, int *hexFirst, int *hexLast, int *textFirst,
                         int *textLast) const;

private:
    // Items between two group blanks; 0 without groups.
    U32 ItemsPerGroup() const;
    // Column of an item's first digit, counted from ADDR_COLUMNS.
    int ItemOffset(U32 item) const;
};
