// The loader's task runner: an atomic task counter shared by short-lived worker threads.
#include "debuginfo/ParallelTasks_p.h"

#include "foundation/ThreadRules.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kMaxThreads = 16;
std::atomic<int> g_threads {0};

} // namespace

void _SetParallelThreads(int threads)
{
    g_threads.store(std::max(threads, 0), std::memory_order_relaxed);
}

int _GetParallelThreads()
{
    const int set = g_threads.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    const unsigned hw = std::thread::hardware_concurrency();
    return (int)std::clamp(hw ? hw : 1u, 1u, kMaxThreads);
}

bool _RunParallel(U32 count, const std::function<void(U32)> &task, const std::function<bool(U32 done)> &poll)
{
    std::atomic<U32> next {0};
    std::atomic<bool> stop {false};
    std::mutex mutex;   // guards done and wakes the calling thread when a task ends
    std::condition_variable finished;
    U32 done = 0;
    auto work = [&] {
        for (;;) {
            if (stop.load(std::memory_order_acquire))
                return;
            const U32 i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count)
                return;
            task(i);
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++done;
            }
            finished.notify_one();
        }
    };
    const U32 helpers = std::min<U32>((U32)_GetParallelThreads(), count) - (count ? 1 : 0);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (U32 t = 0; t < helpers; ++t)
        threads.emplace_back([&work] {
            ThreadRules::CHelperThread helper;
            work();
        });
    // The calling thread takes tasks too, one at a time, and reports every
    // completion (its own and the helpers') on its own thread.
    U32 reported = 0;
    auto report = [&](U32 upTo) {
        if (poll && upTo > reported && !stop.load(std::memory_order_acquire)) {
            reported = upTo;
            if (!poll(upTo))
                stop.store(true, std::memory_order_release);
        }
    };
    for (;;) {
        U32 now = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            now = done;
        }
        report(now);
        if (now == count || stop.load(std::memory_order_acquire))
            break;
        const U32 i = next.fetch_add(1, std::memory_order_relaxed);
        if (i < count) {
            task(i);
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            continue;
        }
        // Nothing left to take: wait for the helpers' tasks to end.
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return done != now; });
    }
    for (std::thread &t : threads)
        t.join();
    return !stop.load(std::memory_order_acquire) && done == count;
}
