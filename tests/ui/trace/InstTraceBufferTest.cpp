// The trace buffer: growth by doubling, the 10,000,000-entry cap, clipped reads and clearing.
#include "ui/trace/InstTraceBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Checks the trace buffer through its return values and its public count, capacity and storage
// pointer. Ramps of consecutive numbers serve as PCs, so a value read back tells which entry it
// came from. The fixture gives the growth, clipping and cap tests an empty buffer each, while the
// singleton test only compares two returned pointers.
std::vector<U32> Sequence(U32 n, U32 first)
{
    std::vector<U32> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

class InstTraceBufferTest : public ::testing::Test {
protected:
    void SetUp() override { m_buf.Clear(); }
    void TearDown() override { m_buf.Clear(); }
    CInstTraceBuffer m_buf;
};

TEST_F(InstTraceBufferTest, GrowsByDoublingAndKeepsTheOrderOfArrival)
{
    const std::vector<U32> four = {0x100, 0x102, 0x104, 0xFFFFFFF0u};
    EXPECT_EQ(4u, m_buf.AddData(4, four.data()));
    EXPECT_EQ(4u, m_buf.NumPCs);
    // One entry gives capacity 4, but four entries need 8 because a full array does not count as
    // enough; nine then move it from 8 to 16.
    EXPECT_EQ(8u, m_buf.MaxNumPCs) << "capacity ends strictly above what is needed";
    const std::vector<U32> more = Sequence(5, 0x200);
    EXPECT_EQ(5u, m_buf.AddData(5, more.data()));
    EXPECT_EQ(16u, m_buf.MaxNumPCs);
    std::vector<U32> all(9);
    ASSERT_EQ(9u, m_buf.Read(0, 9, all.data()));
    EXPECT_EQ((std::vector<U32>{0x100, 0x102, 0x104, 0xFFFFFFF0u, 0x200, 0x201, 0x202, 0x203, 0x204}), all)
        << "markers are stored like addresses";
    // A zero count and a null source both report 0 entries taken and leave the nine stored ones
    // alone.
    EXPECT_EQ(0u, m_buf.AddData(0, more.data()));
    EXPECT_EQ(0u, m_buf.AddData(3, nullptr));
    EXPECT_EQ(9u, m_buf.NumPCs);
}

struct ReadCase {
    const char *name;
    U32 start;
    U32 count;
    // With ten entries stored this is the smaller of count and 10 - start, or 0 once start reaches
    // 10: start 7, count 100 gives 3.
    U32 expected;     // entries copied
    U32 firstValue;   // of the copy, when any
};
const ReadCase kReads[] = {
    {"whole", 0, 10, 10, 1000},
    {"inside", 3, 4, 4, 1003},
    {"runs past the end", 7, 100, 3, 1007},
    {"last entry", 9, 1, 1, 1009},
    {"start at the end", 10, 5, 0, 0},
    {"start beyond the end", 11, 5, 0, 0},
    {"count 0", 0, 0, 0, 0},
    {"a sum that wraps 32 bits", 5, 0xFFFFFFFFu, 5, 1005},
};

TEST_F(InstTraceBufferTest, ReadsClipToTheEntriesThatExist)
{
    const std::vector<U32> pcs = Sequence(10, 1000);
    ASSERT_EQ(10u, m_buf.AddData(10, pcs.data()));
    for (const ReadCase &c : kReads) {
        SCOPED_TRACE(c.name);
        std::vector<U32> out(16, 0xABCDu);
        const U32 n = m_buf.Read(c.start, std::min<U32>(c.count, 16), out.data());
        EXPECT_EQ(c.expected, n);
        // With nothing copied, out[0] still holds the filler, so there is no first value to
        // compare.
        if (n) {
            EXPECT_EQ(c.firstValue, out[0]);
        }
        EXPECT_EQ(0xABCDu, out[n]) << "nothing written past the copied entries";
    }
}

// Filled in chunks of 100,000 as the reads deliver them: the cap takes the
// first 10,000,000, drops the rest whole, and clearing starts over.
TEST_F(InstTraceBufferTest, CapsAtTenMillionAndStartsOverAfterClear)
{
    const std::vector<U32> chunk = Sequence(100000, 0);
    // Stops ten short of the cap, after 99 full chunks and one of 99,990. The assertion inside
    // ends the test if an append takes nothing, which would otherwise loop forever.
    while (m_buf.NumPCs < 9999990)
        ASSERT_GT(m_buf.AddData(U32(std::min<U64>(100000, 9999990 - m_buf.NumPCs)), chunk.data()), 0u);
    EXPECT_EQ(9999990u, m_buf.NumPCs);
    EXPECT_EQ(10u, m_buf.AddData(100000, chunk.data()));
    EXPECT_EQ(CInstTraceBuffer::MAX_PCS, m_buf.NumPCs);
    EXPECT_EQ(CInstTraceBuffer::MAX_PCS, m_buf.MaxNumPCs);
    EXPECT_EQ(0u, m_buf.AddData(100000, chunk.data())) << "a full buffer drops the chunk";
    U32 last[4] = {};
    // The last append began at index 9,999,990, so index 9,999,998 holds chunk value 8, and only
    // two of the four requested entries exist.
    EXPECT_EQ(2u, m_buf.Read(9999998, 4, last));
    EXPECT_EQ(8u, last[0]);
    EXPECT_EQ(9u, last[1]) << "the ten appended last are the chunk's first ten";
    m_buf.Clear();
    EXPECT_EQ(0u, m_buf.NumPCs);
    EXPECT_EQ(0u, m_buf.MaxNumPCs);
    EXPECT_EQ(nullptr, m_buf.paPCs);
    m_buf.Clear();   // harmless twice
    EXPECT_EQ(1u, m_buf.AddData(1, chunk.data()));
    EXPECT_EQ(4u, m_buf.MaxNumPCs);
}

TEST(InstTraceBufferSingleton, IsOneBufferForTheProgram)
{
    EXPECT_EQ(CInstTraceBuffer::_GetSingleton(), CInstTraceBuffer::_GetSingleton());
}

} // namespace
