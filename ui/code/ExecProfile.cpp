// The execution counts and coverage colours the code side bars show.
#include "ui/code/ExecProfile.h"

#include "core/CodeProfile.h"
#include "ui/framework/Colors.h"

namespace {

// The code profile's counters, as the side bars ask for them.
class CCodeProfileAnswers : public IExecProfile {
public:
    U64 GetTotalCount() override { return CodeProfile::TotalInstCount; }
    U64 GetInstTakenCount(U32 addr) override { return CodeProfile::GetInstTakenCount(addr); }
    U64 GetExecCount(U32 start, U32 end) override { return CodeProfile::GetExecCount(start, end); }
    U64 GetNotTakenCount(U32 start, U32 end) override { return CodeProfile::GetNotTakenCount(start, end); }
    U32 GetCoverageColor(U32 start, U32 end) override
    {
        // The colour table's current entries, which Edit.Color and the
        // preferences change, stored values (palette stand-ins) as they are.
        CodeProfile::SetCoverageColors(GetColorValue(COLOR_EXEC_PROFILE_GOOD_INSTR, COLOR_TABLE_CURRENT),
                                       GetColorValue(COLOR_EXEC_PROFILE_BAD_INSTR, COLOR_TABLE_CURRENT));
        return CodeProfile::GetRangeCoverageColor(start, end);
    }
};

CCodeProfileAnswers g_codeProfile;
IExecProfile *g_profile = nullptr;
ExecProfileRangesHook g_rangesHook;

} // namespace

static_assert(EXEC_PROFILE_NO_COLOR == CodeProfile::COLOR_NONE, "one value means no colour");

IExecProfile &GetExecProfile()
{
    return g_profile ? *g_profile : g_codeProfile;
}

void SetExecProfile(IExecProfile *profile)
{
    g_profile = profile;
}

void SetExecProfileRangesHook(ExecProfileRangesHook hook)
{
    g_rangesHook = std::move(hook);
}

void RegisterExecProfileRanges(const void *viewer, const QAddrRanges &ranges)
{
    if (g_rangesHook)
        g_rangesHook(viewer, ranges);
}
