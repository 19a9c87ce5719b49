// The execution counts and coverage colours the code side bars show.
#include "ui/code/ExecProfile.h"

namespace {

// No profile engine: nothing was counted.
class CNoExecProfile : public IExecProfile {
public:
    U64 GetTotalCount() override { return 0; }
    U64 GetInstTakenCount(U32) override { return 0; }
    U64 GetExecCount(U32, U32) override { return 0; }
    U64 GetNotTakenCount(U32, U32) override { return 0; }
    U32 GetCoverageColor(U32, U32) override { return EXEC_PROFILE_NO_COLOR; }
};

CNoExecProfile g_noProfile;
IExecProfile *g_profile = nullptr;

} // namespace

IExecProfile &GetExecProfile()
{
    return g_profile ? *g_profile : g_noProfile;
}

void SetExecProfile(IExecProfile *profile)
{
    g_profile = profile;
}
