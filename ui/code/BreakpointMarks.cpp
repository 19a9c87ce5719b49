// The breakpoint states the code views mark their rows with.
#include "ui/code/BreakpointMarks.h"

#include "ui/code/SourceCodeInfo.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"

namespace {

// The device engine's list: the breakpoints the probe knows of.
class CDeviceBreakpointMarks : public IBreakpointMarks {
public:
    int GetBPState(U32 addr) override
    {
        // A copy of the list entry, taken under the list's lock.
        CDevice *device = DEVEVENT_GetDevice();
        if (!device)
            return BP_STATE_OFF;
        const BP bp = device->GetBPInfo(addr);
        return bp.occupied ? bp.state : BP_STATE_OFF;
    }
    bool IsDerivedBP(U32) override { return false; }
    bool IsSrcBPRecorded(const CSrcLoc &) override { return false; }
    int GetBPStateOnSrc(const CSrcLoc &loc) override
    {
        // A line's breakpoint sits at its first address, others may sit on
        // any instruction of it.
        const SOURCE_CODE_INFO &info = SourceCodeInfo::Get();
        QAddrList addrs = info.InstAddrsAt(loc);
        const I64 first = info.FirstAddrAt(loc);
        if (first >= 0 && !addrs.contains(U32(first)))
            addrs.prepend(U32(first));
        int state = BP_STATE_OFF;
        for (U32 addr : addrs) {
            const int s = GetBPState(addr);
            if (s == BP_STATE_ON)
                return BP_STATE_ON;
            if (s == BP_STATE_DISABLED)
                state = BP_STATE_DISABLED;
        }
        return state;
    }
};

CDeviceBreakpointMarks g_deviceMarks;
IBreakpointMarks *g_marks = nullptr;

} // namespace

IBreakpointMarks &GetBreakpointMarks()
{
    return g_marks ? *g_marks : g_deviceMarks;
}

void SetBreakpointMarks(IBreakpointMarks *marks)
{
    g_marks = marks;
}
