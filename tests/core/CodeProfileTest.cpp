// Code profile counters and their interval tree against brute-force sums over random traces.
#include "CoreTestUtil.h"

#include "core/CodeProfile.h"
#include "core/IntervalTree.h"

#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// Height of a subtree; checks the balance and the largest end on the way.
int CheckNode(const ITREE_NODE *n, I64 *maxEnd)
{
    if (!n)
        return 0;
    I64 l = -0x7FFFFFFFFFFFFFFFll, r = -0x7FFFFFFFFFFFFFFFll;
    const int hl = CheckNode(n->left, &l), hr = CheckNode(n->right, &r);
    EXPECT_EQ(hr - hl, n->balance) << "balance of the node at " << n->own.start;
    EXPECT_LE(std::abs(hr - hl), 1);
    I64 own = n->own.end;
    if (n->list)
        for (const ITREE_ITEM &it : n->list->items) {
            EXPECT_EQ(n->own.start, it.start);
            EXPECT_LE(it.end, n->own.end) << "the own interval has the largest end";
            own = std::max(own, it.end);
        }
    *maxEnd = std::max({l, r, own});
    EXPECT_EQ(*maxEnd, n->maxEnd);
    return 1 + std::max(hl, hr);
}

TEST(IntervalTree, StabbingQueriesMatchBruteForceAndStayBalanced)
{
    std::mt19937 rng(7);
    ITREE tree;
    std::vector<std::pair<I64, I64>> all;
    for (int i = 0; i < 600; ++i) {
        const I64 start = I64(rng() % 400) * 4;   // many equal starts
        const I64 end = start + I64(rng() % 64);
        ASSERT_EQ(0, ITREE_Insert(&tree, start, end));
        all.push_back({start, end});
    }
    EXPECT_EQ(600u, tree.count);
    I64 maxEnd = 0;
    const int height = CheckNode(tree.root, &maxEnd);
    EXPECT_LE(height, 14) << "an AVL tree of 400 distinct starts";
    for (int q = 0; q < 300; ++q) {
        const I64 low = I64(rng() % 1700), high = low + I64(rng() % 3 == 0 ? 0 : rng() % 50);
        ITREE_ITEM_ARRAY found;
        ASSERT_EQ(0, ITREE_Find(tree.root, low, high, &found));
        std::multiset<std::pair<I64, I64>> got, want;
        for (const ITREE_ITEM &it : found.items)
            got.insert({it.start, it.end});
        for (const auto &iv : all)
            if (iv.first <= high && iv.second > low)
                want.insert(iv);
        // Intervals that only touch low with their end may be reported too; the caller filters them.
        for (auto it = got.begin(); it != got.end();)
            it = it->second == low && !want.count(*it) ? got.erase(it) : std::next(it);
        EXPECT_EQ(want, got) << "query [" << low << ", " << high << "]";
        for (size_t i = 1; i < found.items.size(); ++i)
            EXPECT_LE(found.items[i - 1].start, found.items[i].start) << "ascending starts";
    }
    EXPECT_EQ(-1, ITREE_Insert(nullptr, 0, 1));
    EXPECT_EQ(0, ITREE_Free(tree.root));
    EXPECT_EQ(-1, ITREE_Free(nullptr));
}

class CodeProfileFixture : public CoreLayerFixtureBase, public testing::Test {
protected:
    void SetUp() override { CodeProfile::Init(); }
    void TearDown() override
    {
        CodeProfile::Reset();
        ResetLayer();
    }
};

// Counters and cached range sums follow every trace fed, in two pages of
// the address space, with markers among the addresses.
TEST_F(CodeProfileFixture, RangeSumsEqualBruteForceOverRandomTraces)
{
    std::mt19937 rng(11);
    std::map<U32, U64> brute;
    U64 accepted = 0;
    const U32 bases[] = {0x1000, 0x20100000};
    std::vector<std::pair<U32, U32>> ranges;
    for (int i = 0; i < 40; ++i) {
        const U32 base = bases[i % 2];
        const U32 a = base + 2 * (rng() % 256), b = a + 2 * (rng() % 64);
        ranges.push_back({a, b});
    }
    for (int round = 0; round < 12; ++round) {
        std::vector<U32> trace;
        for (int k = 0; k < 4000; ++k) {
            const U32 r = rng() % 100;
            U32 pc = r < 2 ? 0xFFFFFFF0u + (rng() % 16) : bases[r % 2] + 2 * (rng() % 300);
            trace.push_back(pc);
            if (pc < 0xFFFFFFF0u) {
                ++brute[pc];
                ++accepted;
            }
        }
        CodeProfile::AddTracePCs(U32(trace.size()), trace.data());
        EXPECT_EQ(accepted, CodeProfile::TotalInstCount);
        // Each range is asked twice: the second answer comes from the cache.
        for (int twice = 0; twice < 2; ++twice)
            for (const auto &[a, b] : ranges) {
                U64 sum = 0, executed = 0;
                const U32 end = a == b ? a + 1 : b;
                for (U32 x = a; x < end; x += 2) {
                    sum += brute.count(x) ? brute[x] : 0;
                    executed += brute.count(x) ? 1 : 0;
                }
                EXPECT_EQ(sum, CodeProfile::GetExecCount(a, b)) << std::hex << a << "-" << b << " round " << round;
                EXPECT_EQ(b > a ? executed : 0, b > a ? CodeProfile::GetExecutedInstCount({a, b - a}) : 0);
            }
    }
    for (const auto &[pc, n] : brute)
        EXPECT_EQ(n, CodeProfile::GetInstExecCount(pc));
    EXPECT_EQ(0u, CodeProfile::GetInstExecCount(0xFFFFFFF0u));
    EXPECT_EQ(0u, CodeProfile::GetInstExecCount(0xFFFFFFFFu));
}

// Statistics replace counters and the total; the taken count never goes
// below 0; the coverage states follow the two counters.
TEST_F(CodeProfileFixture, StatisticsAndCoverageStates)
{
    const U64 exec[] = {5, 5, 5, 1, 0, 3};
    const U64 notTaken[] = {5, 0, 2, 0, 0, 9};
    ASSERT_EQ(0u, CodeProfile::GetExecCount(0x1000, 0x1010));   // cached as 0
    CodeProfile::SetInstStats(0x1000, 6, 1234, 0, exec, notTaken);
    EXPECT_EQ(1234u, CodeProfile::TotalInstCount);
    EXPECT_EQ(19u, CodeProfile::GetExecCount(0x1000, 0x1010)) << "the cached sum was dropped";
    EXPECT_EQ(16u, CodeProfile::GetNotTakenCount(0x1000, 0x1010));
    EXPECT_EQ(3u, CodeProfile::GetTakenCount(0x1000, 0x1010));
    const struct {
        U32 addr;
        int coverage;
        U64 taken;
    } cases[] = {
        {0x1000, CodeProfile::COVERAGE_NEVER_TAKEN, 0},
        {0x1002, CodeProfile::COVERAGE_ALWAYS_TAKEN, 5},
        {0x1004, CodeProfile::COVERAGE_BOTH, 3},
        {0x1006, CodeProfile::COVERAGE_ALWAYS_TAKEN, 1},
        {0x1008, CodeProfile::COVERAGE_NOT_EXECUTED, 0},
        {0x100A, CodeProfile::COVERAGE_NEVER_TAKEN, 0},   // the probe reported more skips than executions
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.addr);
        EXPECT_EQ(c.coverage, CodeProfile::GetInstCoverage(c.addr));
        EXPECT_EQ(c.taken, CodeProfile::GetInstTakenCount(c.addr));
    }
    // Unconditional (no plugin decodes them): covered when executed and never skipped.
    EXPECT_TRUE(CodeProfile::IsInstCovered(0x1002));
    EXPECT_FALSE(CodeProfile::IsInstCovered(0x1000));
    EXPECT_EQ(CodeProfile::COLOR_NONE, CodeProfile::GetInstCoverageColor(0x1008));
    CodeProfile::SetCoverageColors(0xFF00FF00u, 0xFFFF0000u);
    EXPECT_EQ(0xFF00FF00u, CodeProfile::GetInstCoverageColor(0x1006));
    EXPECT_EQ(0u, CodeProfile::GetRangeCoverage(0, 0x10)) << "a range at address 0";
}

// Limits: a list over 10,000,000 addresses changes nothing; a range over
// the limit answers 0; Reset frees every counter.
TEST_F(CodeProfileFixture, LimitsAndReset)
{
    const U32 one = 0x2000;
    CodeProfile::AddTracePCs(1, &one);
    std::vector<U32> huge(CodeProfile::MAX_COUNT + 1, 0x2000);
    CodeProfile::AddTracePCs(U32(huge.size()), huge.data());
    EXPECT_EQ(1u, CodeProfile::GetInstExecCount(0x2000));
    EXPECT_EQ(1u, CodeProfile::TotalInstCount);
    EXPECT_EQ(0u, CodeProfile::GetExecCount(0x1000, 0x1000 + CodeProfile::MAX_COUNT + 2));
    EXPECT_EQ(1u, CodeProfile::GetExecCount(0x2000, 0x2000)) << "an empty range is the instruction there";
    EXPECT_EQ(0u, CodeProfile::GetExecCount(0x2002, 0x2000));
    CodeProfile::Reset();
    EXPECT_EQ(0u, CodeProfile::GetInstExecCount(0x2000));
    EXPECT_EQ(0u, CodeProfile::TotalInstCount);
}

} // namespace
