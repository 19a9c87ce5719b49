// Rows of the source editor, its text selection and the edit notice it sends.
#pragma once

#include "foundation/Types.h"

#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QRgb>

// A run of characters of one row painted in one colour; a row's list covers
// its text from column 0 without gaps once it is computed.
struct COLOR_RANGE {
    int Start = 0;    // character index in the row's text
    int Length = 0;   // characters
    QRgb Color = 0;
};

// One row of the source editor: a line of the document (a source row) or one
// machine instruction shown below an expanded line (an instruction row).
// Per-row caches hold -1 until they are first asked. A plain value kept by
// the document model, which owns every record. Thread: GUI.
struct CSourceLine {
    bool IsSource = false;
    bool Expanded = false;         // its instruction rows are shown
    int HasOwnCode = -1;           // IsLineCodeSeparate: -1 not asked, 0 or 1; instruction rows 0
    int HighlighterState = 0;      // tokenizer state at the end of the row
    int Start = -1;                // offset of the first character in the document text; -1 for no row
    int Length = 0;                // characters, line feed excluded (a carriage return counts)
    int Indent = -1;               // columns before an instruction row's text; -1 not computed
    int TabCount = -1;             // tab characters of the row; -1 not counted
    int OwnerDistance = 0;         // rows from its source row (1 for the first instruction row)
    int InstRows = 0;              // instruction rows below a source row
    int Line = 0;                  // 1-based line number (of the source row, for instruction rows)
    int AddrGroup = 0;             // instruction rows: counts the gaps between instructions above
    I64 Address = -1;              // source rows: first code address, -1 until asked or without code
    I64 LastAddress = -1;          // source rows: last code address, -1 until asked
    QList<U32> ExpansionAddrs;     // instruction addresses of its instruction rows, in row order
    QList<COLOR_RANGE> ColorRanges;
};

// Stream or block selection of the editor. Start is the anchor and may lie
// after the end. All four coordinates -1: no selection. Thread: GUI.
struct CTextSelection {
    bool Block = false;
    QPoint Start{-1, -1};  // (display column, row)
    QPoint End{-1, -1};

    // Empty when a coordinate is negative or both ends are equal.
    bool IsEmpty() const
    {
        return Start.x() < 0 || Start.y() < 0 || End.x() < 0 || End.y() < 0 || Start == End;
    }
    void Clear()
    {
        Start = QPoint(-1, -1);
        End = QPoint(-1, -1);
    }
    // Ordered ends. Stream mode: an end with a negative coordinate counts as
    // (0, 0); ordered by row, then column. Block mode: (smaller column,
    // smaller row) to (larger column, larger row + 1): both ranges exclude
    // their end.
    void GetNormalized(QPoint *first, QPoint *end) const;
};

// Edit notice of the editor. The numbers are shared with the breakpoint
// bookkeeping that moves source breakpoints: never renumber.
enum EDIT_TYPE : I32 {
    EDIT_TYPE_NONE = 0,            // the line count did not change
    EDIT_TYPE_LINES_INSERTED = 1,
    EDIT_TYPE_LINES_REMOVED = 2,
};

// What an edit did to the line count; a default-constructed one is all zero.
struct EDIT_EVENT {
    I32 Type = EDIT_TYPE_NONE;
    I32 Row = 0;    // row where the line count changed; 0 for EDIT_TYPE_NONE
    I32 Count = 0;  // lines after the edit minus lines before
};
Q_DECLARE_METATYPE(EDIT_EVENT)
