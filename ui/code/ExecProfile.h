// The execution counts and coverage colours the code side bars show.
#pragma once

#include "foundation/AddrRange.h"
#include "foundation/Types.h"

#include <functional>

// The code profile as the side bars read it: counts per instruction and per
// range, coverage colours and the total. By default the answers are the code
// profile's (core/CodeProfile.h); a test registers made-up counts. Ranges are
// [start, end); an empty range stands for the one instruction at start.
// Thread: GUI.
class IExecProfile {
public:
    virtual ~IExecProfile() = default;
    // Every instruction execution counted so far.
    virtual U64 GetTotalCount() = 0;
    // Executions minus not-taken executions of the instruction at addr.
    virtual U64 GetInstTakenCount(U32 addr) = 0;
    virtual U64 GetExecCount(U32 start, U32 end) = 0;
    virtual U64 GetNotTakenCount(U32 start, U32 end) = 0;
    // ARGB colour of the range's coverage, possibly a stored value standing
    // for a palette colour (ResolveColorValue); EXEC_PROFILE_NO_COLOR when none.
    virtual U32 GetCoverageColor(U32 start, U32 end) = 0;
};

constexpr U32 EXEC_PROFILE_NO_COLOR = 0xFF000000u;

// The registered profile, or the code profile's answers. Not owned: the
// registrant keeps it alive until it registers null.
IExecProfile &GetExecProfile();
void SetExecProfile(IExecProfile *profile);

// A code view tells the code profile which address ranges it shows, so that
// their counts are read; each viewer's ranges replace its previous ones. The
// main window binds the code profile window; unbound, nothing is read.
using ExecProfileRangesHook = std::function<void(const void *viewer, const QAddrRanges &ranges)>;
void SetExecProfileRangesHook(ExecProfileRangesHook hook);
void RegisterExecProfileRanges(const void *viewer, const QAddrRanges &ranges);
