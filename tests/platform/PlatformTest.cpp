// Tests of the OS layer: wake-up event semantics and dynamic loading.
#include "platform/DynamicLibrary.h"
#include "platform/WakeEvent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using Platform::WakeEvent;

// Checks the auto-reset event and the run-time loading of shared libraries. A signal stays pending
// until one successful wait takes it, and a timeout of 0 reads that state without blocking.
// Library tests load, look up and free in that order, and read the error text right after a failed
// load.
TEST(WakeEvent, SetWithoutWaiterIsKeptForNextWait)
{
    WakeEvent ev;
    ev.Set();
    EXPECT_TRUE(ev.Wait(0));
    // Auto-reset: the successful wait consumed it.
    EXPECT_FALSE(ev.Wait(0));
}

TEST(WakeEvent, SeveralSetsWakeOnce)
{
    WakeEvent ev;
    ev.Set();
    ev.Set();
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(10));
}

// Works whichever thread gets there first, since a signal set early is kept. The reply wait is
// bounded so that a lost signal fails the test.
TEST(WakeEvent, WakesWaiterInOtherThread)
{
    WakeEvent request, reply;
    std::thread worker([&] {
        ASSERT_TRUE(request.Wait(-1));
        reply.Set();
    });
    request.Set();
    EXPECT_TRUE(reply.Wait(10000));
    worker.join();
}

TEST(DynamicLibrary, MissingLibraryReportsWhy)
{
    EXPECT_EQ(nullptr, Platform::LoadLibrary("/nonexistent/CorePluginNone.so"));
    EXPECT_NE(std::string::npos, Platform::LastLibraryError().find("CorePluginNone.so"));
    EXPECT_EQ(nullptr, Platform::LoadLibrary(""));
    EXPECT_EQ(-1, Platform::FreeLibrary(nullptr));
}

TEST(DynamicLibrary, LoadsSystemLibraryAndFindsExport)
{
    Platform::LIB_HANDLE lib = Platform::LoadLibrary("libm.so.6");
    ASSERT_NE(nullptr, lib);
    void *cosine = Platform::GetProcAddress(lib, "cos");
    ASSERT_NE(nullptr, cosine);
    EXPECT_EQ(nullptr, Platform::GetProcAddress(lib, "no_such_export_here"));
    EXPECT_NE(std::string::npos, Platform::GetModulePathOf(cosine).find("libm"));
    EXPECT_EQ(0, Platform::FreeLibrary(lib));
    EXPECT_STREQ("so", Platform::GetLibraryExtension());
}
