// Timeline builder: a stream of executed addresses, newest first, becomes call frames laid out by call depth.
#pragma once

#include "foundation/Types.h"

struct ELF_FILE;

// Positions are feed indices: the number of addresses fed before one since
// the last clear. A frame's open index is where the builder entered it (its
// later end in time), its close index where it left it (its earlier end).
// Rows 0..254 hold frames of their depth, ordered by open index; row 255
// holds segments (parts of the stream between trace markers or task
// switches). The stream starts at depth 127. Thread: GUI only.

// A frame as the window sees it: depth relative to the first used row,
// positions forward in time (newest count minus the feed index).
struct TL_FRAME_INFO {
    I32 depth;
    I32 func;   // index into the function table
    U64 start;
    U64 end;
};
// A frame of a row or of the open-frame stack, as the queries hand it out.
struct TL_FRAME {
    U32 depth;   // absolute row
    I32 func;    // -1 for no function
    U64 close;
    U64 open;
};
struct TL_SEGMENT {
    U8 minDepth;
    U8 maxDepth;
    U64 end;       // feed index where it ends
    U64 start;     // feed index where it starts
    U64 context;   // low 32 bits: function-table index where it starts, -1 none
};
struct TL_FUNC {
    U8 flag;       // entered at its first instruction without a call (an exception entry)
    U32 symIdx;
    U32 start;     // relocated, aligned
    U32 end;
};

constexpr U32 TL_ROWS = 256;
constexpr U32 TL_EXTRA_ROW = 255;
constexpr U32 TL_MAX_HOOKS = 16;

// The RTOS plugin's timeline entry: fills the addresses of functions at which
// the running task changes, given the chunk. Null while no plugin offers it.
typedef int (*TL_HOOK_PROVIDER)(I32 *count, U32 *addrs, const U32 *chunk, U32 n);
void TL_SetHookProvider(TL_HOOK_PROVIDER provider);

// What the window does for a loaded program, in one call: reset, take the
// file's symbols, build the function table, prepare the entry-PC set. 0, -1 for null.
int TL_Init(ELF_FILE *file);
int TL_InitFuncTable();
// -1 for count 0, and for a chunk that would take the feed index past 2^48
// (the rows keep 48-bit indices; no trace comes near it).
int TL_AddData(U32 count, const U32 *addrs);
int TL_GetFrame(U32 relRow, U32 index, TL_FRAME_INFO *out);
int TL_FindFrameIdx(U32 row, U64 feedIndex);
int TL_GetFramesInRange(U32 row, U64 upper, U64 lower, I32 *first, I32 *last);
int TL_GetFramesAt(U64 feedIndex, TL_FRAME *frames);   // frames: 255 records
int TL_FindEntryIdx(U64 feedIndex);
int TL_GetChildStats(const TL_FRAME_INFO *frame, U64 *count, U64 *sum);
U64 TL_GetLastIdx();
int TL_Clear();
int TL_Reset();

// What the window reads.
U32 TL_GetFirstRow();
U32 TL_GetLastRow();
U64 TL_GetNewestCount();
U64 TL_GetFrameTotal();
bool TL_HasContext();
U32 TL_GetRowCount(U32 row);            // frames of a row (segments of row 255)
int TL_GetRowFrame(U32 row, U32 index, TL_FRAME *out);   // -1 out of range or null
const TL_SEGMENT *TL_GetSegment(U32 index);
U32 TL_GetNumFuncs();
const TL_FUNC *TL_GetFunc(I32 index);   // null out of range
U32 TL_GetNumEntryPCs();
