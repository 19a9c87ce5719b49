// The loader's task runner: an atomic task counter shared by pooled threads and the calling thread.
#include "debuginfo/ParallelTasks_p.h"

#include "foundation/ThreadRules.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kMaxThreads = 16;
// Helpers the pool keeps at most: what a test may ask with _SetParallelThreads, bounded.
constexpr U32 kMaxHelpers = 63;
std::atomic<int> g_threads {0};

// One call's tasks, on the calling thread's stack. Thread: next and stop any;
// done and active under the mutex; the helpers still wanted under the pool's mutex.
struct JOB {
    U32 count = 0;
    const std::function<void(U32)> *task = nullptr;
    std::atomic<U32> next {0};
    std::atomic<bool> stop {false};
    std::mutex mutex;   // guards done and active; wakes the calling thread when a task ends or a helper leaves
    std::condition_variable changed;
    U32 done = 0;
    U32 active = 0;     // pool threads in the job: the job outlives them
    U32 wanted = 0;     // pool threads that may still join

    // Takes tasks until none is left or a stop was asked for.
    void Work()
    {
        for (;;) {
            if (stop.load(std::memory_order_acquire))
                return;
            const U32 i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count)
                return;
            (*task)(i);
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            changed.notify_all();
        }
    }
};

// Threads started on first use and parked between the load's parallel
// steps: a large program has dozens of them, and a thread (with its stack)
// made and freed for each step cost more than many of the steps themselves.
// A thread idle for a while ends, so that its stack's pages go back once the
// load is over. Several callers may run steps at once (the load's own threads
// do); they share the threads, each calling thread working on its own step
// whatever it gets.
class POOL {
public:
    ~POOL()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_quit = true;
        m_wake.notify_all();
        m_ended.wait(lock, [this] { return m_threads == 0; });
    }

    // Offers the job to up to helpers threads, starting those missing.
    void Offer(JOB &job, U32 helpers)
    {
        if (helpers == 0)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const U32 want = std::min(helpers, kMaxHelpers);
            for (; m_threads < want; ++m_threads)
                std::thread([this] { Loop(); }).detach();
            job.wanted = want;
            m_open.push_back(&job);
        }
        m_wake.notify_all();
    }

    // Closes the job to threads not yet in it.
    void Withdraw(JOB &job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::find(m_open.begin(), m_open.end(), &job);
        if (it != m_open.end())
            m_open.erase(it);
    }

private:
    static constexpr std::chrono::seconds kIdleEnd {2};

    void Loop()
    {
        ThreadRules::CHelperThread helper;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (!m_wake.wait_for(lock, kIdleEnd, [this] { return m_quit || !m_open.empty(); }) || m_quit) {
                --m_threads;
                m_ended.notify_all();
                return;
            }
            JOB &job = *m_open.front();
            if (--job.wanted == 0)
                m_open.pop_front();
            {
                // Counted while the job is still offered: its caller waits for this thread to leave it.
                std::lock_guard<std::mutex> jobLock(job.mutex);
                ++job.active;
            }
            lock.unlock();
            job.Work();
            {
                std::lock_guard<std::mutex> jobLock(job.mutex);
                --job.active;
                job.changed.notify_all();   // under the lock: the job may end as soon as it is released
            }
            lock.lock();
        }
    }

    std::mutex m_mutex;   // guards everything below
    std::condition_variable m_wake;
    std::condition_variable m_ended;
    std::deque<JOB *> m_open;   // jobs still taking threads, the oldest first
    U32 m_threads = 0;          // started and not yet ended
    bool m_quit = false;
};

POOL &Pool()
{
    static POOL pool;
    return pool;
}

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
    JOB job;
    job.count = count;
    job.task = &task;
    const U32 helpers = std::min<U32>((U32)_GetParallelThreads(), count) - (count ? 1 : 0);
    Pool().Offer(job, helpers);
    // The calling thread takes tasks too, one at a time, and reports every
    // completion (its own and the helpers') on its own thread.
    U32 reported = 0;
    auto report = [&](U32 upTo) {
        if (poll && upTo > reported && !job.stop.load(std::memory_order_acquire)) {
            reported = upTo;
            if (!poll(upTo))
                job.stop.store(true, std::memory_order_release);
        }
    };
    for (;;) {
        U32 now = 0;
        {
            std::lock_guard<std::mutex> lock(job.mutex);
            now = job.done;
        }
        report(now);
        if (now == count || job.stop.load(std::memory_order_acquire))
            break;
        const U32 i = job.next.fetch_add(1, std::memory_order_relaxed);
        if (i < count) {
            task(i);
            std::lock_guard<std::mutex> lock(job.mutex);
            ++job.done;
            continue;
        }
        // Nothing left to take: wait for the helpers' tasks to end.
        std::unique_lock<std::mutex> lock(job.mutex);
        job.changed.wait(lock, [&] { return job.done != now; });
    }
    // No thread joins any more; those in the job leave it before it ends.
    Pool().Withdraw(job);
    std::unique_lock<std::mutex> lock(job.mutex);
    job.changed.wait(lock, [&] { return job.active == 0; });
    return !job.stop.load(std::memory_order_acquire) && job.done == count;
}
