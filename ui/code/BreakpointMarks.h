// The breakpoint states the code views mark their rows with.
#pragma once

#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

// What the side-bar markers ask about breakpoints: the state at an address
// and on a source line (BP_STATES of device/DeviceTypes.h). The breakpoint
// window's bookkeeping implements it once it exists; until then the default
// answers from the device engine's breakpoint list, where a line's state is
// that of its addresses (on when any is on, else disabled when any is
// disabled) and no breakpoint counts as derived or recorded without a
// device entry. Thread: GUI.
class IBreakpointMarks {
public:
    virtual ~IBreakpointMarks() = default;
    virtual int GetBPState(U32 addr) = 0;
    // A breakpoint on an address that a source-line breakpoint derived.
    virtual bool IsDerivedBP(U32 addr) = 0;
    // The bookkeeping holds a source-line breakpoint for the line.
    virtual bool IsSrcBPRecorded(const CSrcLoc &loc) = 0;
    virtual int GetBPStateOnSrc(const CSrcLoc &loc) = 0;
};

// The registered bookkeeping, or the device list's answers. Not owned.
IBreakpointMarks &GetBreakpointMarks();
void SetBreakpointMarks(IBreakpointMarks *marks);
