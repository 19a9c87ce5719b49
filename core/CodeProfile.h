// Code profile: execution and not-taken counters per instruction, range sums, coverage, and their caches.
#pragma once

#include "foundation/AddrRange.h"
#include "foundation/Types.h"

// One process-wide set of counters, fed from traced addresses (one execution
// each) or from the probe's per-instruction statistics, and asked for counts
// and coverage of an instruction, a range, a list of ranges or the source
// lines of a range. Range answers longer than 4 bytes are cached until a
// counter inside the range changes. Thread: GUI only (device results arrive
// through the event worker).
namespace CodeProfile {

// Coverage state of one instruction.
enum INST_COVERAGE : int {
    COVERAGE_NOT_EXECUTED = 0,
    COVERAGE_NEVER_TAKEN = 1,    // executed, the condition never passed
    COVERAGE_ALWAYS_TAKEN = 2,   // executed, never skipped
    COVERAGE_BOTH = 3,           // both outcomes seen
};
// Coverage of a range.
enum RANGE_COVERAGE : int { RANGE_NOT_EXECUTED = 0, RANGE_FULLY_COVERED = 1, RANGE_PARTLY_COVERED = 2 };

// Counts, trace lists and range sizes above this are refused with an error message.
constexpr U32 MAX_COUNT = 10000000;
// Addresses from here up are markers of the trace stream (lost data and the like), never instructions.
constexpr U32 TRACE_MARKER_FIRST = 0xFFFFFFF0u;
// Colour answers: no colour, and the two stored values standing for palette colours.
constexpr U32 COLOR_NONE = 0xFF000000u;
constexpr U32 COLOR_PALETTE_BASE = 0xFF000001u;
constexpr U32 COLOR_PALETTE_WINDOW = 0xFF000002u;

// All instructions fed so far (traces add to it, statistics replace it).
extern U64 TotalInstCount;

void Init();    // once, at start-up; ends with Reset
void Reset();   // frees every counter page and empties the caches

// Each address below TRACE_MARKER_FIRST counts one execution.
void AddTracePCs(U32 count, const U32 *pcs);
// Counter i belongs to start + i * instruction alignment; the total replaces TotalInstCount.
void SetInstStats(U32 start, U32 count, U64 total, U64 second, const U64 *exec, const U64 *notTaken);

U64 GetInstExecCount(U32 addr);
U64 GetInstTakenCount(U32 addr);   // executions minus not-taken, at least 0
int GetInstCoverage(U32 addr);     // INST_COVERAGE
bool IsConditional(U32 addr);
bool IsInstCovered(U32 addr);

// Ranges [start, end); an empty range stands for the instruction at start.
U64 GetExecCount(U32 start, U32 end);
U64 GetNotTakenCount(U32 start, U32 end);
U64 GetTakenCount(U32 start, U32 end);
U64 GetExecCountOfRanges(const QAddrRanges &ranges);
U64 GetCoveredInstCount(U32 start, U32 end);
// Source lines, told apart by file and line, whose code instructions are all fully covered.
U64 GetCoveredLineCount(U32 start, U32 end);
int GetRangeCoverage(U32 start, U32 end);   // RANGE_COVERAGE; INST_COVERAGE for an empty range
U64 GetExecutedInstCount(const CAddrRange &range);
U64 GetExecutedInstCountOfRanges(const QAddrRanges &ranges);
// Distinct source lines (file and line) with an executed instruction.
U64 GetExecutedLineCountOfRanges(const QAddrRanges &ranges);

// ARGB colours of coverage; COLOR_NONE when there is none.
U32 GetInstCoverageColor(U32 addr);
U32 GetRangeCoverageColor(U32 start, U32 end);
// The two coverage colours (the appearance settings own them); defaults until set.
void SetCoverageColors(U32 good, U32 bad);

// Cache registration and invalidation (used by the range questions and the feeders).
void AddCachedRange(U32 start, U32 end);
void InvalidateAt(U32 addr);

} // namespace CodeProfile
