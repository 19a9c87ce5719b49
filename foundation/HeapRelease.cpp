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
// Thread: any, under the mutex; the worker is joined at exit.
struct RELEASER {
    std::mutex mutex;
    std::condition_variable ended;
    U64 asked = 0;
    U64 released = 0;
    bool running = false;
    std::thread worker;

    ~RELEASER()
    {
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
    for (;;) {
        U64 covered = 0;
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            covered = r.asked;
        }
        ReleaseNow();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.released = covered;
        if (r.asked == covered) {
            r.running = false;
            r.ended.notify_all();
            return;
        }
    }
}

} // namespace

void ReleaseFreePagesLater()
{
    RELEASER &r = Releaser();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.asked;
    if (r.running)
        return;   // the running release takes this request on its next round
    // The previous worker has left its last round: the join does not wait on this lock.
    if (r.worker.joinable())
        r.worker.join();
    r.running = true;
    r.worker = std::thread(Run);
}

void WaitForRelease()
{
    RELEASER &r = Releaser();
    std::unique_lock<std::mutex> lock(r.mutex);
    const U64 upTo = r.asked;
    r.ended.wait(lock, [&r, upTo] { return r.released >= upTo; });
}

} // namespace HeapRelease
