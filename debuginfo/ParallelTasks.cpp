// The loader's task runner: an atomic task counter shared by short-lived worker threads.
#include "debuginfo/ParallelTasks_p.h"

#include <algorithm>
#include <atomic>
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
    std::atomic<U32> done {0};
    std::atomic<bool> stop {false};
    auto work = [&](bool caller) {
        for (;;) {
            if (stop.load(std::memory_order_acquire))
                return;
            const U32 i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count)
                return;
            task(i);
            const U32 finished = done.fetch_add(1, std::memory_order_acq_rel) + 1;
            if (caller && poll && !poll(finished))
                stop.store(true, std::memory_order_release);
        }
    };
    const U32 helpers = std::min<U32>((U32)_GetParallelThreads(), count) - (count ? 1 : 0);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (U32 t = 0; t < helpers; ++t)
        threads.emplace_back(work, false);
    work(true);
    for (std::thread &t : threads)
        t.join();
    return !stop.load(std::memory_order_acquire) && done.load(std::memory_order_acquire) == count;
}
