// CMemoryContent: what a memory window shows, without widgets: the view buffer, changes, cursor and selection.
#pragma once

#include "ui/data/memory/MemoryLayout.h"

#include "foundation/MemBuffer.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>

// The memory window's data side: the bytes of the view and their status,
// the snapshot taken when the target resumes, the change level of every
// changed byte, the cursor, the selection, the scroll whose read is still
// outstanding and the lines the next paint must draw. It merges read results
// into the view (shifting it after a scroll), marks changes against the right
// reference, ages them, and builds the clipboard texts of the selection. It
// knows no widgets and no device: the window feeds it. Thread: GUI.
// Owner: its memory window.
class CMemoryContent {
public:
    // Where a merged read landed.
    enum READ_PLACE : int {
        READ_IN_VIEW = 0,    // inside (or overlapping) the view
        READ_BELOW = 1,      // the lines a downward scroll uncovered
        READ_ABOVE = 2,      // the lines an upward scroll uncovered
    };

    CMemoryLayout Layout;
    CMemBuffer View;
    CMemBuffer Snapshot;
    QChangeLevels Levels;
    // Lines the next paint draws, or all of them.
    QSet<int> RepaintLines;
    bool RepaintAll = true;

    // The cursor: an address and its digit (0 first, 1 second), and whether
    // it is in the text column.
    U32 Cursor = 0;
    int CursorDigit = 0;
    bool CursorInText = false;

    // The selection: anchor and end (either may be the lower); Length 0 is none.
    U32 SelAnchor = 0;
    U32 SelEnd = 0;
    U32 SelLength = 0;

    // Lines of a scroll whose read is outstanding, positive towards lower
    // addresses; 0 when none.
    int PendingScroll = 0;

    // Visible lines of the editor (the last one may be cut); set by the window.
    int VisibleLines = 0;

    // b * visible lines.
    U32 ViewSize() const { return Layout.BytesPerLine * U32(std::max(VisibleLines, 0)); }
    // The view's exclusive end, saturated at 0xFFFFFFFF.
    U32 ViewEnd() const { return View.GetEnd(); }
    bool HasView() const { return View.Length > 0; }

    // Moves the view to addr with `size` bytes: all unknown when the length
    // stays, else resized (the snapshot with it). True when it was resized.
    bool MoveView(U32 addr, U32 size);
    // Resizes view and snapshot to the view size; true when the view grew.
    bool ResizeView();
    void FreeViews();

    // Merges a read into the view: shifts the view when the read is the
    // outstanding scroll's (and ends the scroll), marks changed bytes with
    // level 1 against the snapshot or, while the periodic refresh runs or
    // without snapshot, the view itself (unless suppressed), frees the
    // snapshot and copies the overlap. bigEndian reverses 2, 4 and 8-byte
    // results first (the engine keeps single items in host order).
    // Returns where the data landed.
    int ApplyRead(U32 addr, U32 size, const U8 *data, const U8 *status, bool refreshRunning, bool suppressMarking);

    // Raises every level up to 4 by one and marks the visible lines that hold
    // levels 1 to 4 for repainting.
    void AgeChangeLevels();
    // Removes levels above 3 (after a paint).
    void DropOldLevels();
    // Level 1 for each byte of a write outside the view (1 to 33 bytes).
    void MarkWrittenOutsideView(U32 addr, U32 count);

    // Marks every visible line for the next paint.
    void InvalidateAllLines() { RepaintAll = true; }
    void ClearRepaint() { RepaintAll = false; RepaintLines.clear(); }
    void AddRepaintLine(int line);
    // Lines touched by [addr, addr + size).
    void AddRepaintRange(U32 addr, U32 size);

    // --- Cursor and selection ---
    // Moves the cursor; the old and the new line are to be repainted. False
    // when nothing changed.
    bool SetCursor(U32 addr, int digit);
    // Anchor and/or end to an address; the length follows.
    void SetSelectionEnds(const U32 *anchor, const U32 *end);
    // Widens the selection to whole items at both ends.
    void NormalizeSelection();
    void SelectRange(U32 addr, U32 size);
    void ClearSelection();
    bool HasSelection() const { return SelLength > 0; }
    // The selection clipped to the view: false when nothing of it is in view.
    bool GetSelectionInView(U32 *lo, U32 *hi) const;

    // --- Clipboard texts (selection clipped to the visible lines) ---
    // The hexadecimal part of the selected lines as shown, item blanks and
    // group blanks included, lines joined by line feeds.
    QString GetSelectedHexText() const;
    // The text column's characters of the selected bytes.
    QString GetSelectedText() const;
    // The selected bytes; *allValid false when any of them was not read.
    QByteArray GetSelectedBytes(bool *allValid = nullptr) const;
    // "0x0201, 0x0403": the bytes cut into items of n bytes read as
    // little-endian values; a partial last item is dropped. Empty for n
    // outside 1 to 8.
    static QString FormatCInitializer(const QByteArray &bytes, U32 n);

    // The bytes of [addr, addr + n) when all are in the view and valid.
    bool ReadView(U32 addr, U32 n, U8 *out) const;
    // Stores bytes into the view as valid (an edit shown before it is written).
    void WriteView(U32 addr, const U8 *data, U32 n);

private:
    // One visible line with selected bytes: its formatted text and the
    // columns of its first and last selected digit and text character.
    struct SELECTED_LINE {
        const char *Text;
        int Length;
        int HexFirst, HexLast, TextFirst, TextLast;
    };
    void ForEachSelectedLine(const std::function<void(const SELECTED_LINE &)> &fn) const;
};
