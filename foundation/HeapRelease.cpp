// Freed heap memory handed back to the system by a short-lived thread, requests coalesced.
#include "foundation/HeapRelease.h"

#include "foundation/Types.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace HeapRelease {

namespace {

// Requests counted and releases ended: a release started after request n covers it.
// One worker serves every request for the process's life: a caller (the GUI
// thread above all) never joins a thread or frees its stack, which unmaps
// memory and flushes every processor's address cache.
// Thread: any, under the mutex; the worker is joined at exit.
struct RELEASER {
    std::mutex mutex;
    std::condition_variable asked;
    std::condition_variable ended;
    U64 requests = 0;
    U64 released = 0;
    bool quit = false;
    std::thread worker;

    ~RELEASER()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        asked.notify_all();
        if (worker.joinable())
            worker.join();
    }
};

RELEASER &Releaser()
{
    static RELEASER releaser;
    return releaser;
}

void ReleaseNow()
{
#ifdef __GLIBC__
    // Every heap in turn, each under its own lock: a thread allocating from
    // the heap being walked waits for that heap alone.
    malloc_trim(0);
#endif
}

void Run()
{
    RELEASER &r = Releaser();
    std::unique_lock<std::mutex> lock(r.mutex);
    for (;;) {
        r.asked.wait(lock, [&r] { return r.quit || r.requests != r.released; });
        if (r.quit)
            return;
        // Requests made while this round runs are served by the next.
        const U64 covered = r.requests;
        lock.unlock();
        ReleaseNow();
        lock.lock();
        r.released = covered;
        r.ended.notify_all();
    }
}

} // namespace

void ReleaseFreePagesLater()
{
    RELEASER &r = Releaser();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        ++r.requests;
        if (!r.worker.joinable())
            r.worker = std::thread(Run);
    }
    r.asked.notify_one();
}

void KeepLargeBlocksMapped()
{
#ifdef __GLIBC__
    constexpr int kLargeBlock = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    mallopt(M_TRIM_THRESHOLD, kLargeBlock);
#endif
}

void WaitForRelease()
{
    RELEASER &r = Releaser();
    std::unique_lock<std::mutex> lock(r.mutex);
    const U64 upTo = r.requests;
    r.ended.wait(lock, [&r, upTo] { return r.released >= upTo; });
}

} // namespace HeapRelease
