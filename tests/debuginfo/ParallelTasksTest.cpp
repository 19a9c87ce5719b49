// The loader's task runner: every task once, progress and stops on the calling thread, threads kept
// between steps, steps run at once and inside each other.
#include "debuginfo/ParallelTasks_p.h"
#include "foundation/ThreadRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Sets the runner's thread count for one test, back to the default after it.
struct ParallelThreads {
    explicit ParallelThreads(int n) { _SetParallelThreads(n); }
    ~ParallelThreads() { _SetParallelThreads(0); }
};

// Blocks each caller until n callers are in (or a generous limit passed: a
// runner that never gives n threads fails the check after it, not hangs).
class Gate {
public:
    explicit Gate(U32 n) : m_n(n) {}
    bool Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_in;
        m_cv.notify_all();
        return m_cv.wait_for(lock, std::chrono::seconds(30), [this] { return m_in >= m_n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    U32 m_n;
    U32 m_in = 0;
};

} // namespace

// Every task runs once, whatever the thread count; the progress is told on
// the calling thread only, rising to the count; tasks off the calling thread
// run on threads marked as helpers.
TEST(ParallelTasksConcurrency, EveryTaskRunsOnceWithProgressOnTheCallingThread)
{
    struct Case {
        int threads;
        U32 count;
    };
    for (const Case &c : {Case {1, 50}, Case {2, 1}, Case {4, 0}, Case {4, 3}, Case {8, 1000}, Case {16, 5000}}) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.count) + " tasks");
        ParallelThreads threads(c.threads);
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<std::atomic<int>> runs(c.count);
        std::atomic<bool> unmarkedHelper {false};
        std::vector<U32> told;
        bool pollOffCaller = false;
        const bool all = _RunParallel(c.count, [&](U32 i) {
            runs[i].fetch_add(1, std::memory_order_relaxed);
            if (std::this_thread::get_id() != caller && !ThreadRules::IsHelperThread())
                unmarkedHelper = true;
        }, [&](U32 done) {
            pollOffCaller = pollOffCaller || std::this_thread::get_id() != caller;
            told.push_back(done);
            return true;
        });
        EXPECT_TRUE(all);
        for (U32 i = 0; i < c.count; ++i)
            ASSERT_EQ(1, runs[i].load()) << "task " << i;
        EXPECT_FALSE(pollOffCaller);
        EXPECT_FALSE(unmarkedHelper);
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_EQ(std::adjacent_find(told.begin(), told.end()), told.end()) << "a count told twice";
        if (c.count > 0) {
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(c.count, told.back());
        }
    }
}

// A stop asked for by the progress skips the tasks not yet started, and the
// call returns only once every started task has ended (their outputs are the
// caller's to free).
TEST(ParallelTasksConcurrency, StopSkipsTasksNotStartedAndWaitsForThoseRunning)
{
    for (int threads : {1, 4, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ParallelThreads set(threads);
        constexpr U32 kCount = 2000;
        std::atomic<U32> started {0}, ended {0};
        const bool all = _RunParallel(kCount, [&](U32) {
            started.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ended.fetch_add(1);
        }, [](U32 done) { return done < 5; });
        EXPECT_FALSE(all);
        EXPECT_EQ(started.load(), ended.load());
        EXPECT_LT(started.load(), kCount);
        EXPECT_GE(started.load(), 5u);
    }
}

// Steps run at once from several threads, and from inside another step's
// tasks, all complete with every task run once; the threads are shared.
TEST(ParallelTasksConcurrency, ConcurrentAndNestedStepsComplete)
{
    ParallelThreads set(4);
    constexpr U32 kOuter = 40, kInner = 50;
    std::vector<std::thread> callers;
    std::atomic<U32> failed {0};
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            std::vector<std::atomic<U32>> sums(kOuter);
            const bool all = _RunParallel(kOuter, [&](U32 o) {
                _RunParallel(kInner, [&](U32 i) { sums[o].fetch_add(i + 1); }, nullptr);
            }, nullptr);
            for (U32 o = 0; o < kOuter; ++o)
                failed += sums[o].load() != kInner * (kInner + 1) / 2;
            failed += !all;
        });
    for (std::thread &t : callers)
        t.join();
    EXPECT_EQ(0u, failed.load());
}

// The helpers of a step are threads kept from the steps before: a large
// program has dozens of steps, and threads started for each cost more than
// many of the steps. Told by the system's thread ids, which are not reused
// soon (a library's thread handles are).
TEST(ParallelTasksConcurrency, HelperThreadsAreKeptBetweenSteps)
{
    constexpr int kThreads = 4, kSteps = 20;
    ParallelThreads set(kThreads);
    const pid_t caller = gettid();
    std::set<pid_t> helpers;
    for (int step = 0; step < kSteps; ++step) {
        Gate gate(kThreads);   // each task waits for the others: every helper takes one
        std::mutex mutex;
        bool passed = true;
        std::set<pid_t> ids;
        _RunParallel(kThreads, [&](U32) {
            const bool in = gate.Pass();
            std::lock_guard<std::mutex> lock(mutex);
            passed = passed && in;
            ids.insert(gettid());
        }, nullptr);
        ASSERT_TRUE(passed) << "fewer threads than asked for";
        ids.erase(caller);
        ASSERT_EQ((size_t)kThreads - 1, ids.size());
        helpers.insert(ids.begin(), ids.end());
    }
    // No more than the widest step of this program asked for (at most 16 threads).
    EXPECT_LE(helpers.size(), 15u);
}

// The parallel stable sort gives what std::stable_sort gives, equal keys in
// their order, on every shape: sizes around its run length and its part
// size, part counts odd and even (a part without a partner at a merge
// level), few keys or one, and for elements it moves through its scratch
// array (pairs of numbers) as well as others (a string in the pair).
TEST(ParallelTasks, StableSortMatchesTheStandardOne)
{
    struct Shape {
        const char *name;
        U32 (*key)(U32 i, U32 n);
    };
    const Shape shapes[] = {
        {"random", [](U32 i, U32) { return (i * 2654435761u) >> 7; }},
        {"few keys", [](U32 i, U32) { return (i * 2654435761u) % 5; }},
        {"one key", [](U32, U32) { return 7u; }},
        {"ascending", [](U32 i, U32) { return i / 3; }},
        {"descending", [](U32 i, U32 n) { return (n - i) / 3; }},
    };
    const auto byKey = [](const auto &a, const auto &b) { return a.first < b.first; };
    for (const int threads : {1, 3, 8}) {
        ParallelThreads set(threads);
        for (const U32 n : {0u, 1u, 2u, 31u, 32u, 33u, 1000u, 65536u * 3 + 5, 65536u * 7 + 1}) {
            for (const Shape &shape : shapes) {
                SCOPED_TRACE(testing::Message() << threads << " threads, " << n << " elements, " << shape.name);
                // The second member tells the original order apart.
                std::vector<std::pair<U32, U32>> plain(n), expected;
                for (U32 i = 0; i < n; ++i)
                    plain[i] = {shape.key(i, n), i};
                expected = plain;
                std::stable_sort(expected.begin(), expected.end(), byKey);
                _ParallelStableSort(plain, byKey);
                ASSERT_EQ(expected, plain);
                if (n > 65536u * 3 + 5)
                    continue;   // the other path once per size is enough
                std::vector<std::pair<U32, std::string>> named(n), namedExpected;
                for (U32 i = 0; i < n; ++i)
                    named[i] = {shape.key(i, n), std::to_string(i)};
                namedExpected = named;
                std::stable_sort(namedExpected.begin(), namedExpected.end(), byKey);
                _ParallelStableSort(named, byKey);
                ASSERT_EQ(namedExpected, named);
            }
        }
    }
}
