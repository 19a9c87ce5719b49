#include "FontConfig.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace Platform {

namespace {
// Joined by WaitForFontConfigLoad, or at exit by its destructor when the
// program ended before its first font.
std::jthread g_fontConfigLoader;
} // namespace

void StartFontConfigLoad()
{
    if (!g_fontConfigLoader.joinable())
        g_fontConfigLoader = std::jthread([] { (void)FcInit(); });
}

void WaitForFontConfigLoad()
{
    if (g_fontConfigLoader.joinable())
        g_fontConfigLoader.join();
}

} // namespace Platform
