// The data graph's sample series and sample ring: run-length storage, statistics, lookups by time, time unwrapping and record boundaries.
#include "ui/trace/DataGraphHSSBuffer.h"
#include "ui/trace/DataGraphSampleSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

struct Point {
    U64 t;
    double v;
};

// The result of AddSample is dropped on purpose: some cases feed times that the series refuses,
// and what counts is the state left behind.
SAMPLE_SERIES Fill(const std::vector<Point> &points)
{
    SAMPLE_SERIES s;
    for (const Point &p : points)
        (void)s.AddSample(p.t, p.v);
    return s;
}

// Pairs the two parallel lists by index, so it relies on times and values having the same length.
std::vector<Point> Stored(const SAMPLE_SERIES &s)
{
    std::vector<Point> out;
    for (qsizetype i = 0; i < s.times.size(); i++)
        out.push_back({s.times[i], s.values[i]});
    return out;
}

// Compares exactly, with no tolerance for rounding. It stands in the same namespace as Point so
// that the vector comparison inside EXPECT_EQ finds it.
bool operator==(const Point &a, const Point &b) { return a.t == b.t && a.v == b.v; }

} // namespace

// A run of equal values takes two points at most: where it began and a marker that moves along
// with the newest sample. For 5 at times 1, 2 and 3 the marker reaches 3, and the 7 at time 4 then
// takes its place, which leaves (1, 5) and (4, 7). The start of the new value already tells when
// the old one ended.
TEST(DataGraphSeries, RunsKeepTheirFirstPointAndOneEndMarker)
{
    struct Case {
        const char *name;
        std::vector<Point> in;
        std::vector<Point> stored;
        // Steps between accepted samples. In the repeated time case 2 and 3 are refused, so the
        // one step is from 1 to 4.
        U64 changes;
    };
    const Case cases[] = {
        {"a run ended by a change loses its marker", {{1, 5}, {2, 5}, {3, 5}, {4, 7}}, {{1, 5}, {4, 7}}, 1},
        {"a run in progress keeps its marker at the newest time", {{1, 5}, {2, 5}, {3, 5}, {9, 5}}, {{1, 5}, {9, 5}}, 0},
        {"a lone zero is kept when the value changes", {{1, 0}, {2, 3}}, {{1, 0}, {2, 3}}, 1},
        {"values closer than 1e-15 extend the run", {{1, 1.0}, {2, 1.0 + 1e-16}, {3, 1.0}}, {{1, 1.0}, {3, 1.0}}, 0},
        {"every change is stored", {{1, 1}, {2, 2}, {3, 1}, {4, 2}}, {{1, 1}, {2, 2}, {3, 1}, {4, 2}}, 3},
        {"a repeated time is rejected", {{5, 1}, {5, 2}, {4, 3}, {6, 4}}, {{5, 1}, {6, 4}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SAMPLE_SERIES s = Fill(c.in);
        EXPECT_EQ(c.stored, Stored(s));
        EXPECT_EQ(c.changes, s.changeCount);
        EXPECT_EQ(s.times.size(), s.values.size());
    }
}

// A sample must be strictly later than the newest one. The refused values 9 and -9 lie outside the
// range 1 to 3, so they would show in the maximum or minimum if the statistics were updated before
// the time is checked.
TEST(DataGraphSeries, AnOldSampleChangesNothing)
{
    SAMPLE_SERIES s = Fill({{10, 1}, {20, 3}});
    const double average = s.average;
    EXPECT_FALSE(s.AddSample(20, 9));
    EXPECT_FALSE(s.AddSample(15, -9));
    EXPECT_EQ(2, s.times.size());
    EXPECT_EQ(3, s.maxValue);
    EXPECT_EQ(1, s.minValue);
    EXPECT_EQ(average, s.average);
}

TEST(DataGraphSeries, Statistics)
{
    struct Case {
        const char *name;
        std::vector<Point> in;
        // The changes are signed differences between neighbouring points, not magnitudes: -5, -3,
        // -9 gives +2 and -6, so the smallest change is -6 and the largest 2. With one point there
        // is no difference, and both keep their start values, which lie at the opposite ends of
        // the range so that a first real change replaces them.
        double min, max, minChange, maxChange;
    };
    const Case cases[] = {
        {"all negative: the largest is the least negative", {{1, -5}, {2, -3}, {3, -9}}, -9, -3, -6, 2},
        {"all positive: the smallest is not 0", {{1, 5}, {2, 3}, {3, 9}}, 3, 9, -2, 6},
        {"a single point has no change", {{1, 4}}, 4, 4, SAMPLE_SERIES::kFloatMax, -SAMPLE_SERIES::kFloatMax},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SAMPLE_SERIES s = Fill(c.in);
        EXPECT_EQ(c.min, s.minValue);
        EXPECT_EQ(c.max, s.maxValue);
        EXPECT_EQ(c.minChange, s.minChange);
        EXPECT_EQ(c.maxChange, s.maxChange);
    }
    // The mean weighs each value by how long it was held: 0 from 100 to 200,
    // then 10 from 200 to 400 ends near 0 * 1/4 ... as the running formula gives.
    SAMPLE_SERIES s = Fill({{100, 0}, {200, 10}, {400, 10}, {401, 0}});
    // Checks bounds, not an exact mean: with both 0 and 10 held for some time the result must lie
    // strictly between them.
    EXPECT_GT(s.average, 0);
    EXPECT_LT(s.average, 10);
    s.Reset();
    EXPECT_TRUE(s.times.isEmpty());
    EXPECT_EQ(0, s.average);
    EXPECT_EQ(1, s.isValid);
    // The first sample after a reset starts the minimum and maximum afresh.
    (void)s.AddSample(1, 50);
    // The minimum is the telling check: the 0 from before the reset would still be below 50 if it
    // had survived.
    EXPECT_EQ(50, s.minValue);
    EXPECT_EQ(50, s.maxValue);
}

TEST(DataGraphSeries, LookupsByTime)
{
    const SAMPLE_SERIES s = Fill({{10, 1}, {20, 5}, {30, -2}, {40, 3}});
    struct IndexCase {
        double t;
        I64 index;
        double value;
    };
    const IndexCase lookups[] = {
        {5, -1, 1},   // before the first point: no index, the first value
        {10, 0, 1}, {15, 0, 1}, {20, 1, 5}, {39.5, 2, -2}, {40, 3, 3},
        {99, 3, 3},   // after the last: the last index, the value held
    };
    for (const IndexCase &c : lookups) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(c.index, s.GetIndexAt(c.t));
        EXPECT_EQ(c.value, s.GetValueAt(c.t));
    }
    struct RangeCase {
        const char *name;
        double a, b;
        // The peak is the value furthest from 0 with its sign kept. From 10 to 40 the points are
        // 1, 5 and -2, so the peak is 5; from 25 to 35 there is just the -2. The 5 still held at
        // 25 does not count there, because a held value is used when no point lies inside the
        // interval.
        double min, max, peak;
    };
    const RangeCase ranges[] = {
        {"the points with a <= t < b", 10, 40, -2, 5, 5},
        {"b itself is left out", 20, 30, 5, 5, 5},
        {"an empty interval holds the last value before it", 21, 29, 5, 5, 5},
        {"before the first point: the first value", 0, 5, 1, 1, 1},
        {"a negative peak wins by magnitude", 25, 35, -2, -2, -2},
    };
    for (const RangeCase &c : ranges) {
        SCOPED_TRACE(c.name);
        const auto [mn, mx] = s.GetMinMax(c.a, c.b);
        EXPECT_EQ(c.min, mn);
        EXPECT_EQ(c.max, mx);
        EXPECT_EQ(c.peak, s.GetPeakValue(c.a, c.b));
    }
    // Without points the lookups still answer, with 0 for values and -1 for the index.
    const SAMPLE_SERIES empty;
    EXPECT_EQ(std::make_pair(0.0, 0.0), empty.GetMinMax(0, 100));
    EXPECT_EQ(0, empty.GetValueAt(5));
    EXPECT_EQ(-1, empty.GetIndexAt(5));

    SAMPLE_SERIES r = s;
    r.UpdateRangeMinMax(25);
    EXPECT_EQ(-2, r.rangeMin);
    // The 5 was stored at time 20 but is still the value held at 25; the points after 25 reach no
    // more than 3.
    EXPECT_EQ(5, r.rangeMax);
    r.UpdateRangeMinMax(0);
    EXPECT_EQ(-2, r.rangeMin);
    r.ResetAll();
    // After ResetAll the range minimum is back at the largest double, which marks a range not yet
    // taken. An update on a series without points leaves it so.
    EXPECT_EQ(SAMPLE_SERIES::kDoubleMax, r.rangeMin);
    r.UpdateRangeMinMax(5);   // nothing to take it from
    EXPECT_EQ(SAMPLE_SERIES::kDoubleMax, r.rangeMin);
}

// One call drops one block of 10000 points, and does so when there are more than 10000. It does
// not cut down to a limit: 25000 points leave 15000, while 10001 leave a single one.
TEST(DataGraphSeries, TrimDropsTheOldestTenThousand)
{
    const struct {
        int points;
        int kept;
    } cases[] = {{10000, 10000}, {10001, 1}, {25000, 15000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.points);
        SAMPLE_SERIES s;
        // The values alternate between 0 and 1 so that no two neighbours are equal. A constant
        // value would be stored as a run of two points, and there would be nothing to trim.
        for (int i = 0; i < c.points; i++)
            (void)s.AddSample(U64(i + 1), i % 2);
        ASSERT_EQ(c.points, s.times.size());
        // For 10001 points the one that remains holds 0, yet the maximum must stay 1: trimming
        // does not recompute the statistics from what is left.
        const U64 maxBefore = U64(s.maxValue);
        s.Trim();
        EXPECT_EQ(c.kept, s.times.size());
        EXPECT_EQ(U64(c.points), s.times.last());
        EXPECT_EQ(maxBefore, U64(s.maxValue)) << "statistics stay";
    }
}

// --- The sample ring ----------------------------------------------------------

namespace {

// Probe records of one 4-byte range: a 32-bit stamp and the value.
std::vector<U8> ProbeRecords(const std::vector<std::pair<U32, U32>> &records)
{
    std::vector<U8> bytes;
    for (const auto &[stamp, value] : records) {
        // A probe record takes 8 bytes here, but 12 in the ring, where the stamp is widened to a
        // 64-bit time. Sizes passed to Insert count the first kind, the sizes it returns the
        // second.
        U8 b[8];
        memcpy(b, &stamp, 4);
        memcpy(b + 4, &value, 4);
        bytes.insert(bytes.end(), b, b + 8);
    }
    return bytes;
}

std::vector<U64> Times(const CHSSBuffer &ring)
{
    std::vector<U64> t;
    for (U64 i = 0; i < ring.GetCount(); i++)
        t.push_back(ring.GetTime(i));
    return t;
}

// Gives 0 when the ring has no such record, so a test should expect a value other than 0 where it
// must tell the two apart.
U32 ValueOf(const CHSSBuffer &ring, U64 i)
{
    const EXPR_DATA_BLOCK block = ring.GetRecord(i);
    U32 v = 0;
    if (block.Data)
        memcpy(&v, block.Data, 4);
    return v;
}

// Sets up one 4-byte range, which matches the records that ProbeRecords builds. A size given here
// should be a multiple of 12, as the ring rounds its capacity down to whole records.
void Prepare(CHSSBuffer &ring, U64 size = CHSSBuffer::kDefaultSize)
{
    ring.SetSize(size);
    ring.Clear();
    ring.SetLayout({CAddrRange(0x20000000, 4)});
}

} // namespace

// A record is an 8-byte time followed by the bytes of its ranges without padding, so 4 and 2 bytes
// make 14. The capacity is the largest multiple of that within the ring's size: 1333333 records of
// 12 bytes are 15999996.
TEST(DataGraphRing, CapacityHoldsWholeRecords)
{
    const struct {
        const char *name;
        QAddrRanges layout;
        U32 recordSize;
        U64 capacity;
    } cases[] = {
        {"one 4-byte range: 12-byte records", {CAddrRange(0x100, 4)}, 12, 15999996},
        {"one 8-byte range fits exactly", {CAddrRange(0x100, 8)}, 16, 16000000},
        {"ranges follow one another", {CAddrRange(0x100, 4), CAddrRange(0x200, 2)}, 14, 15999998},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CHSSBuffer ring;
        ring.SetSize(CHSSBuffer::kDefaultSize);
        ring.Clear();
        ring.SetLayout(c.layout);
        EXPECT_EQ(c.recordSize, ring.GetLayout().first);
        EXPECT_EQ(c.capacity, ring.GetSize());
        EXPECT_EQ(0u, ring.GetCount());
    }
    CHSSBuffer tiny;   // 8 bytes: a record larger than the ring leaves no room
    tiny.SetLayout({CAddrRange(0x100, 4)});
    EXPECT_EQ(0u, tiny.GetSize());
    const std::vector<U8> one = ProbeRecords({{1, 1}});
    EXPECT_EQ(0u, tiny.Insert(one.data(), one.size()));
    EXPECT_EQ(0u, tiny.GetCount());
}

// Each time is the one before plus the 32-bit distance between the two raw stamps, where a step
// backwards counts as 0. The stamp just seen is the next reference even if it went back: after 150
// and 140 the stamp 160 adds 20, which gives 170. Across the wrap, 0xFFFFFFF0 to 0x10 is a
// distance of 0x20.
TEST(DataGraphRing, StampsBecomeMonotonicTimes)
{
    struct Case {
        const char *name;
        // Each inner list goes to the ring in one Insert call, so the last stamp and time must
        // carry over from call to call.
        std::vector<std::vector<std::pair<U32, U32>>> batches;
        std::vector<U64> times;
    };
    const Case cases[] = {
        {"a repeated or earlier stamp adds nothing", {{{100, 0}, {150, 0}, {150, 0}, {140, 0}, {160, 0}}},
         {100, 150, 150, 150, 170}},
        {"the first record of the next batch advances by what passed", {{{100, 0}, {200, 0}}, {{300, 0}, {400, 0}}},
         {100, 200, 300, 400}},
        {"the probe's counter wraps", {{{0xFFFFFF00u, 0}, {0xFFFFFFF0u, 0}}, {{0x10, 0}, {0x110, 0}}},
         {0xFFFFFF00ull, 0xFFFFFFF0ull, 0x100000010ull, 0x100000110ull}},
        {"a wrap inside one batch", {{{0xFFFFFFFFu, 0}, {0x1, 0}, {0x2, 0}}}, {0xFFFFFFFFull, 0x100000001ull, 0x100000002ull}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CHSSBuffer ring;
        Prepare(ring);
        for (const auto &batch : c.batches) {
            const std::vector<U8> bytes = ProbeRecords(batch);
            EXPECT_EQ(batch.size() * 12, ring.Insert(bytes.data(), bytes.size()));
        }
        EXPECT_EQ(c.times, Times(ring));
    }
    // Long after a wrap every batch keeps its first record: times stay strictly increasing.
    CHSSBuffer ring;
    Prepare(ring);
    // Starts 4096 below the wrap. With steps of 1000 the sixth record of the first batch is
    // already past it, and the other 49 batches follow with small stamps.
    U32 stamp = 0xFFFFF000u;
    for (int batch = 0; batch < 50; batch++) {
        std::vector<std::pair<U32, U32>> records;
        // The stamp advances in the loop header and is not reset per batch, so the distance
        // between two batches is also 1000.
        for (int i = 0; i < 7; i++, stamp += 1000)
            records.push_back({stamp, U32(batch)});
        const std::vector<U8> bytes = ProbeRecords(records);
        (void)ring.Insert(bytes.data(), bytes.size());
    }
    const std::vector<U64> times = Times(ring);
    ASSERT_EQ(350u, times.size());
    for (size_t i = 1; i < times.size(); i++)
        ASSERT_EQ(1000u, times[i] - times[i - 1]) << "at record " << i;
}

TEST(DataGraphRing, ARecordSplitAcrossReadsStaysWhole)
{
    CHSSBuffer ring;
    Prepare(ring);
    const std::vector<U8> bytes = ProbeRecords({{10, 0xAAAA}, {20, 0xBBBB}, {30, 0xCCCC}});
    // 17 bytes: two records and the first byte of the third.
    EXPECT_EQ(24u, ring.Insert(bytes.data(), 17));
    EXPECT_EQ(2u, ring.GetCount());
    // The rest of the third record completes it; nothing after it is shifted.
    EXPECT_EQ(12u, ring.Insert(bytes.data() + 17, bytes.size() - 17));
    ASSERT_EQ(3u, ring.GetCount());
    EXPECT_EQ((std::vector<U64> {10, 20, 30}), Times(ring));
    EXPECT_EQ(0xCCCCu, ValueOf(ring, 2));
    // A clear forgets a partial record along with the data.
    EXPECT_EQ(0u, ring.Insert(bytes.data(), 5));
    ring.Clear();
    // Passes the whole second record and 4 bytes of the third. If the 5 bytes from before the
    // clear were still waiting, the first 3 of these would complete a false record and shift the
    // rest.
    EXPECT_EQ(12u, ring.Insert(bytes.data() + 8, 8 + 4));
    EXPECT_EQ(0xBBBBu, ValueOf(ring, 0));
}

// A byte ring whose array the test can see.
class VisibleRing : public CRingBuffer<U8> {
public:
    // Looks at the whole array, not just the part in use, so bytes left beyond the current
    // contents are found too.
    bool AllZero() const { return std::all_of(data.get(), data.get() + GetSize(), [](U8 b) { return b == 0; }); }
};

// Clear and a new size leave a zero array whatever was written before: a
// partly filled ring, an exactly full one, one that wrapped, one cleared twice.
TEST(DataGraphRing, ClearAndResizeLeaveEveryByteZero)
{
    const struct {
        const char *name;
        U64 capacity;
        std::vector<U64> writes;
    } cases[] = {
        {"part of the ring", 64, {10}},
        {"the whole ring", 64, {64}},
        {"past the end, wrapped", 64, {40, 40}},
        {"more than the ring in one write", 64, {200}},
        {"nothing", 64, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VisibleRing ring;
        ring.SetSize(c.capacity);
        ASSERT_TRUE(ring.AllZero());
        // A value other than 0, so that a byte left behind is seen. The 256 bytes cover the
        // largest write, 200.
        std::vector<U8> bytes(256, 0xA5);
        for (U64 n : c.writes)
            (void)ring.Write(bytes.data(), n);
        ring.Clear();
        EXPECT_TRUE(ring.AllZero());
        (void)ring.Write(bytes.data(), 3);
        ring.Clear();
        EXPECT_TRUE(ring.AllZero()) << "cleared again";
        (void)ring.Write(bytes.data(), 30);
        ring.SetSize(c.capacity + 8);
        EXPECT_TRUE(ring.AllZero()) << "a new size";
    }
}

// Of 27 records the ten slots keep numbers 18 to 27, so index 0 is record 18 with time 180. Index
// 10 is one past the end and gives time 0 and a block without ranges.
TEST(DataGraphRing, WrapKeepsTheNewestRecordsInOrder)
{
    CHSSBuffer ring;
    Prepare(ring, 12 * 10);   // ten slots
    std::vector<std::pair<U32, U32>> records;
    for (U32 i = 1; i <= 27; i++)
        records.push_back({i * 10, i});
    const std::vector<U8> bytes = ProbeRecords(records);
    // Batches of 4 records cut the ring at other places than its end.
    for (size_t at = 0; at < bytes.size(); at += 4 * 8)
        (void)ring.Insert(bytes.data() + at, std::min<size_t>(4 * 8, bytes.size() - at));
    ASSERT_EQ(10u, ring.GetCount());
    for (U64 i = 0; i < 10; i++) {
        EXPECT_EQ((18 + i) * 10, ring.GetTime(i)) << i;
        EXPECT_EQ(18 + i, ValueOf(ring, i)) << i;
    }
    EXPECT_EQ(0u, ring.GetTime(10));
    EXPECT_TRUE(ring.GetRecord(10).Ranges.isEmpty());
    // The unread records were overwritten: reading starts at the oldest one held.
    EXPECT_EQ(0, ring.GetReadIndex());
    ring.MarkRead(3);
    EXPECT_EQ(3, ring.GetReadIndex());
    // Unread data is counted in ring bytes, not in records: 7 of the 10 records are left, 84
    // bytes. Marking more than the ring holds stops at its end.
    EXPECT_EQ(7u * 12, ring.GetUnreadCount());
    ring.MarkRead(100);
    EXPECT_EQ(0u, ring.GetUnreadCount());
    // A batch larger than the ring keeps only what fits, from its start.
    CHSSBuffer small;
    Prepare(small, 12 * 2);
    EXPECT_EQ(24u, small.Insert(bytes.data(), 5 * 8));
    EXPECT_EQ(2u, small.GetCount());
}

// FindIndex takes the time by reference and replaces it with the time of the record found, or with
// 0 when there is none. With times 100, 110 and 120, the key 105 gives index 1 and time 110, and
// 125 gives index 3, the count, and time 0.
TEST(DataGraphRing, FindIndexIsTheFirstRecordAtOrAfterTheTime)
{
    for (U32 n : {1u, 2u, 3u, 5u, 6u, 7u, 8u, 31u, 100u, 1000u}) {
        CHSSBuffer ring;
        Prepare(ring);
        std::vector<std::pair<U32, U32>> records;
        std::vector<U64> times;
        for (U32 i = 0; i < n; i++) {
            records.push_back({100 + i * 10, i});
            times.push_back(100 + i * 10);
        }
        const std::vector<U8> bytes = ProbeRecords(records);
        (void)ring.Insert(bytes.data(), bytes.size());
        // Records are 10 apart and keys 5 apart, so the keys fall before the first record, on
        // records, between them and past the last.
        for (U64 key = 0; key <= 100 + n * 10 + 5; key += 5) {
            // A copy, since the call overwrites its argument and the loop still needs the key.
            U64 t = key;
            const U64 i = ring.FindIndex(t);
            const U64 want = U64(std::lower_bound(times.begin(), times.end(), key) - times.begin());
            // For key 0 just the index is checked, not the time handed back.
            if (key == 0) {
                EXPECT_EQ(0u, i) << "n " << n;
                continue;
            }
            ASSERT_EQ(want, i) << "n " << n << " key " << key;
            EXPECT_EQ(want < n ? times[want] : 0u, t) << "n " << n << " key " << key;
        }
    }
}
