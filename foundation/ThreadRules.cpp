// Cheap checks of the thread rules: the broken-rule end and the helper-thread mark.
#include "foundation/ThreadRules.h"

#include <cstdio>
#include <cstdlib>

namespace ThreadRules {

namespace {
thread_local int t_helperDepth = 0;
} // namespace

void Broken(const char *text, const char *file, int line)
{
    // Not through the log sink: it may be what the broken rule concerns.
    std::fprintf(stderr, "Thread rule broken: %s (%s:%d)\n", text, file, line);
    std::fflush(stderr);
    std::abort();
}

CHelperThread::CHelperThread()
{
    ++t_helperDepth;
}

CHelperThread::~CHelperThread()
{
    --t_helperDepth;
}

bool IsHelperThread()
{
    return t_helperDepth > 0;
}

} // namespace ThreadRules
