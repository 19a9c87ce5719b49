// Text console of the process, POSIX implementation.
#include "Console.h"

#include <cstdio>
#include <ios>

namespace Platform {

void AttachConsole()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::ios::sync_with_stdio(true);
}

void ReleaseConsole()
{
}

} // namespace Platform
