// Address ranges, memory blocks and the memory view buffer.
#include "foundation/AddrRange.h"
#include "foundation/MemBlock.h"
#include "foundation/MemBuffer.h"

#include <QSet>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// Pins down the arithmetic of 32-bit address ranges, the joining of data blocks and the moving
// window of a view buffer, with much of the weight on sums that would pass 2^32. A range's end is
// exclusive and saturates at 0xFFFFFFFF, and the expected results of the list functions follow
// from that. Merging ranges or blocks works in place, while subtracting and intersecting return
// new lists. The buffer tests start from bytes numbered from 1 with status 0, so bytes that came
// in during a resize or shift stand out by value 0 and status 3.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    // Values come in as int and are cast one by one, so 0xAA can stand in a braced list without a
    // narrowing error where char is signed.
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

} // namespace

TEST(AddrRange, EndSaturates)
{
    // 0xFFFFFF00 + 0x100 is exactly 2^32 and would wrap to 0, putting the end below the start.
    EXPECT_EQ(0xFFFFFFFFu, CAddrRange(0xFFFFFF00u, 0x100).GetEnd());  // one byte short of 2^32
    EXPECT_EQ(0xFFFFFFFFu, CAddrRange(0xFFFFFF01u, 0x100).GetEnd());
    // A range of size 0 ends where it starts.
    EXPECT_EQ(0x1000u, CAddrRange(0x1000, 0).GetEnd());
    EXPECT_EQ(0x1010u, CAddrRange(0x1000, 0x10).GetEnd());
}

// Equality compares start and size, the order only the start. Two ranges can therefore differ
// while neither is less than the other, so sorting alone does not settle the sequence of ranges
// with equal starts.
TEST(AddrRange, EqualityAndOrder)
{
    EXPECT_EQ(CAddrRange(1, 2), CAddrRange(1, 2));
    EXPECT_NE(CAddrRange(1, 2), CAddrRange(1, 3));
    EXPECT_TRUE(CAddrRange(1, 9) < CAddrRange(2, 1));
    EXPECT_FALSE(CAddrRange(2, 1) < CAddrRange(2, 9));  // start alone orders
    EXPECT_EQ((QAddrRanges{{1, 2}}), (QAddrRanges{{1, 2}}));
    EXPECT_NE((QAddrRanges{{1, 2}}), (QAddrRanges{{1, 2}, {3, 4}}));
}

TEST(AddrRange, Hash)
{
    // An empty list hashes to the initial value, 23.
    EXPECT_EQ(23u, qHash(QAddrRanges()));
    // Each range adds its start and 1426, multiplies by 31 and adds its end: (23 + 0 + 1426) * 31
    // + 0 = 44919.
    EXPECT_EQ(44919u, qHash(QAddrRanges{CAddrRange(0, 0)}));
    // Wrap-around in 32 bits, the saturated end, and list order all count.
    const U32 h1 = (23u + 0xFFFFFF00u + 1426u) * 31u + 0xFFFFFFFFu;
    // The first sum wraps to 1193, times 31 is 36983, and adding the end 0xFFFFFFFF wraps once
    // more to 36982. The end goes in, not the size 0x200.
    EXPECT_EQ(h1, Util::HashAddrRanges(QAddrRanges{CAddrRange(0xFFFFFF00u, 0x200)}));
    const QAddrRanges ab{{0x100, 0x10}, {0x200, 0x10}};
    const QAddrRanges ba{{0x200, 0x10}, {0x100, 0x10}};
    EXPECT_NE(qHash(ab), qHash(ba));
    // Range lists and ranges still work as keys of Qt's own (seeded) containers.
    QSet<QAddrRanges> lists{ab, ab, ba};
    // The repeated list collapses, while the same ranges in another order make a second key.
    EXPECT_EQ(2, lists.size());
    QSet<CAddrRange> singles{{1, 2}, {1, 2}, {1, 3}};
    EXPECT_EQ(2, singles.size());
}

struct MergeCase {
    const char *name;
    QAddrRanges input;
    // Largest hole, in bytes, that is still bridged. From 0x110 to 0x300 there are 0x1F0 = 496
    // bytes, so 512 joins the two ranges into 0x100 to 0x310.
    U32 gap;
    QAddrRanges expected;
};

// Ranges are sorted by start, then joined when the next one begins no further than the gap behind
// the current end. Near the top that sum must not wrap: 0xFFFFFF00 + 512 would become 0x100 in 32
// bits and the join in the last row would be missed.
TEST(AddrRange, Merge)
{
    const MergeCase cases[] = {
        {"touching ranges merge with gap 0", {{0x100, 0x10}, {0x110, 0x10}}, 0, {{0x100, 0x20}}},
        {"a one-byte hole stays with gap 0", {{0x100, 0x10}, {0x111, 0x10}}, 0, {{0x100, 0x10}, {0x111, 0x10}}},
        {"gap 512 bridges the hole", {{0x100, 0x10}, {0x300, 0x10}}, 512, {{0x100, 0x210}}},
        {"unsorted input", {{0x300, 0x10}, {0x100, 0x10}, {0x110, 0x10}}, 0, {{0x100, 0x20}, {0x300, 0x10}}},
        {"a range inside another disappears", {{0x100, 0x100}, {0x120, 0x10}}, 0, {{0x100, 0x100}}},
        {"overlap keeps the larger end", {{0x100, 0x20}, {0x110, 0x40}}, 0, {{0x100, 0x50}}},
        {"empty list", {}, 0, {}},
        {"saturated end with a gap does not wrap", {{0, 0xFFFFFFFFu}, {0x1000, 0x10}}, 512, {{0, 0xFFFFFFFFu}}},
        {"gap near the top of the address space", {{0xFFFFFE00u, 0x100}, {0xFFFFFF80u, 0x10}}, 512,
         {{0xFFFFFE00u, 0x190}}},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Merging rewrites its argument, so it works on a copy of the const row.
        QAddrRanges ranges = c.input;
        Util::MergeAddrRanges(ranges, c.gap);
        EXPECT_EQ(c.expected, ranges);
    }
}

struct SubtractCase {
    const char *name;
    QAddrRanges a;
    QAddrRanges b;
    QAddrRanges expected;
};

// The first list is merged even when nothing is subtracted: 0x100 to 0x110, 0x110 to 0x120 and
// 0x118 to 0x128 come back as one range of 0x28 bytes. A range removed completely stays as an
// entry of size 0, so a result that is not an empty list can still cover no bytes.
TEST(AddrRange, Subtract)
{
    const SubtractCase cases[] = {
        {"hole in the middle", {{0x100, 0x100}}, {{0x140, 0x20}}, {{0x100, 0x40}, {0x160, 0xA0}}},
        {"equal ranges leave size 0 at the start", {{0x100, 0x100}}, {{0x100, 0x100}}, {{0x100, 0}}},
        {"empty a", {}, {{0x100, 0x10}}, {}},
        {"empty b joins overlapping and touching ranges",
         {{0x100, 0x10}, {0x110, 0x10}, {0x118, 0x10}},
         {},
         {{0x100, 0x28}}},
        {"saturated end kept", {{0xFFFFFF00u, 0x200}}, {}, {{0xFFFFFF00u, 0xFF}}},
        {"b ends where a starts", {{0x100, 0x10}}, {{0xF0, 0x10}}, {{0x100, 0x10}}},
        {"a ends where b starts", {{0x100, 0x10}}, {{0x110, 0x10}}, {{0x100, 0x10}}},
        {"b covers a's tail", {{0x100, 0x20}}, {{0x110, 0x100}}, {{0x100, 0x10}}},
    };
    for (const SubtractCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QAddrRanges a = c.a;
        const QAddrRanges b = c.b;
        // Compared before the inputs are checked against the table's own copies, which would
        // reveal a sort or merge done in place.
        EXPECT_EQ(c.expected, Util::SubtractAddrRanges(a, b));
        EXPECT_EQ(c.a, a);  // inputs unchanged
        EXPECT_EQ(c.b, b);
    }
}

// Bytes common to both lists. Touching ranges share none and give an empty list, not an entry of
// size 0 as subtraction can. In the last case the first list merges to 0x100 to 0x140, and cutting
// it at 0x130 leaves 0x30 bytes.
TEST(AddrRange, Intersect)
{
    EXPECT_EQ((QAddrRanges{{0x140, 0x20}}),
              Util::IntersectAddrRanges({{0x100, 0x100}}, {{0x140, 0x20}}));
    // One range may cut several: 0x110 to 0x208 takes the upper half of the first and the whole of
    // the second.
    EXPECT_EQ((QAddrRanges{{0x110, 0x10}, {0x1F8, 0x10}}),
              Util::IntersectAddrRanges({{0x100, 0x20}, {0x1F8, 0x10}}, {{0x110, 0xF8}}));
    EXPECT_EQ(QAddrRanges(), Util::IntersectAddrRanges({{0x100, 0x10}}, {{0x110, 0x10}}));  // touching only
    EXPECT_EQ(QAddrRanges(), Util::IntersectAddrRanges({}, {{0x110, 0x10}}));
    // Unsorted and overlapping inputs are merged first.
    EXPECT_EQ((QAddrRanges{{0x100, 0x30}}),
              Util::IntersectAddrRanges({{0x120, 0x20}, {0x100, 0x28}}, {{0x0, 0x130}}));
}

TEST(AddrRange, MetaTypesTravelInVariants)
{
    // Qt finds a custom type by name only after it was registered, so this call has to come before
    // the lookups. Alias and full template name are looked up separately.
    RegisterAddrRangeMetaTypes();
    EXPECT_TRUE(QMetaType::fromName("CAddrRange").isValid());
    EXPECT_TRUE(QMetaType::fromName("QAddrRanges").isValid());
    EXPECT_TRUE(QMetaType::fromName("QList<CAddrRange>").isValid());
    EXPECT_TRUE(QMetaType::fromName("QMemBlocks").isValid());
    EXPECT_TRUE(QMetaType::fromName("QAddrList").isValid());
    const QVariant v = QVariant::fromValue(QAddrRanges{{1, 2}});
    EXPECT_EQ((QAddrRanges{{1, 2}}), v.value<QAddrRanges>());
}

// --- Memory blocks --------------------------------------------------------------

TEST(MemBlock, ConstructorSetsRunAddress)
{
    // Without a separate run address, a block runs where it is loaded: RunAddr starts as a copy of
    // Start. Status stays empty when it is not passed.
    const CMemBlock b(0x100, 2, Bytes({1, 2}));
    EXPECT_EQ(0x100u, b.Start);
    EXPECT_EQ(0x100u, b.RunAddr);
    EXPECT_EQ(2u, b.Size);
    EXPECT_TRUE(b.Status.isEmpty());
    const CMemBlock empty;
    EXPECT_EQ(0u, empty.Start);
    EXPECT_EQ(0u, empty.Size);
    EXPECT_TRUE(empty.Data.isEmpty());
}

// The second block replaces the bytes from 0x102 on, so 0x33 and 0x44 are lost. The union reaches
// from 0x100 to 0x105, hence size 5.
TEST(MemBlock, MergeOverlapping)
{
    QMemBlocks blocks{CMemBlock(0x100, 4, Bytes({0x11, 0x22, 0x33, 0x44})),
                      CMemBlock(0x102, 3, Bytes({0xAA, 0xBB, 0xCC}))};
    Util::MergeDataSegments(blocks);
    ASSERT_EQ(1, blocks.size());
    EXPECT_EQ(0x100u, blocks[0].Start);
    EXPECT_EQ(5u, blocks[0].Size);
    EXPECT_EQ(Bytes({0x11, 0x22, 0xAA, 0xBB, 0xCC}), blocks[0].Data);
}

TEST(MemBlock, MergeAdjacentAndApart)
{
    // Given out of address order on purpose: the result is sorted, 0x100 to 0x104 joins the block
    // that begins at 0x104, and the one at 0x200 stays apart.
    QMemBlocks blocks{CMemBlock(0x104, 2, Bytes({5, 6})), CMemBlock(0x100, 4, Bytes({1, 2, 3, 4})),
                      CMemBlock(0x200, 1, Bytes({9}))};
    Util::MergeDataSegments(blocks);
    ASSERT_EQ(2, blocks.size());
    EXPECT_EQ(CMemBlock(0x100, 6, Bytes({1, 2, 3, 4, 5, 6})), blocks[0]);
    EXPECT_EQ(CMemBlock(0x200, 1, Bytes({9})), blocks[1]);
}

// Reading note C6: the later record wins, also when it starts lower.
TEST(MemBlock, LaterDataWinsWhateverTheAddress)
{
    // The second block covers 0xFE to 0x102 and overwrites the first two bytes at 0x100. Merging
    // purely in address order would let the older 1s win there.
    QMemBlocks blocks{CMemBlock(0x100, 4, Bytes({1, 1, 1, 1})), CMemBlock(0xFE, 4, Bytes({2, 2, 2, 2}))};
    Util::MergeDataSegments(blocks);
    ASSERT_EQ(1, blocks.size());
    EXPECT_EQ(0xFEu, blocks[0].Start);
    EXPECT_EQ(Bytes({2, 2, 2, 2, 1, 1}), blocks[0].Data);

    // With equal starts only the list position tells which data is newer. The last record is one
    // byte long, so it replaces the first byte and leaves the 2 behind it.
    QMemBlocks same{CMemBlock(0x10, 2, Bytes({1, 1})), CMemBlock(0x10, 2, Bytes({2, 2})),
                    CMemBlock(0x10, 1, Bytes({3}))};
    Util::MergeDataSegments(same);
    ASSERT_EQ(1, same.size());
    EXPECT_EQ(Bytes({3, 2}), same[0].Data);
}

TEST(MemBlock, MergeKeepsRunOffsetAndDropsStatus)
{
    CMemBlock first(0x08000000, 2, Bytes({1, 2}), Bytes({0, 0}));
    // Set after construction, since the constructor made it equal to Start. The merged block keeps
    // this value from its first part, although the second part's own run address is still
    // 0x08000002.
    first.RunAddr = 0x20000000;
    CMemBlock second(0x08000002, 2, Bytes({3, 4}), Bytes({0, 0}));
    QMemBlocks blocks{first, second};
    Util::MergeDataSegments(blocks);
    ASSERT_EQ(1, blocks.size());
    EXPECT_EQ(0x20000000u, blocks[0].RunAddr);
    EXPECT_TRUE(blocks[0].Status.isEmpty());

    QMemBlocks none;
    Util::MergeDataSegments(none);
    EXPECT_TRUE(none.isEmpty());
}

// --- View buffer -------------------------------------------------------------------

namespace {

// Fills the buffer with 1, 2, 3 and so on, so a byte's value tells the index it came from and 0
// never occurs for the short lengths used here.
CMemBuffer Numbered(U32 addr, U32 length)
{
    CMemBuffer buffer(addr, length);
    for (U32 i = 0; i < length; ++i) {
        buffer.Data[i] = static_cast<U8>(i + 1);
        buffer.Status[i] = 0;
    }
    return buffer;
}

} // namespace

TEST(MemBuffer, ResizeKeepsTheCommonPart)
{
    CMemBuffer b = Numbered(0x1000, 16);
    b.Resize(8);
    EXPECT_EQ(8u, b.Length);
    EXPECT_EQ(0x1000u, b.Addr);
    for (U32 i = 0; i < 8; ++i)
        EXPECT_EQ(i + 1, b.Data[i]);
    // Starts from a new buffer, because the shrunk one has lost its upper eight bytes.
    b = Numbered(0x1000, 16);
    b.Resize(32);
    EXPECT_EQ(16, b.Data[15]);
    EXPECT_EQ(0, b.Status[15]);
    for (U32 i = 16; i < 32; ++i) {
        EXPECT_EQ(0, b.Data[i]);
        EXPECT_EQ(3, b.Status[i]);
    }
}

// Copy construction and assignment must each give the copy its own data and status arrays. One
// array is tried through each path, and the source is checked after the write.
TEST(MemBuffer, CopyIsDeep)
{
    CMemBuffer a = Numbered(0x10, 4);
    CMemBuffer b(a);
    b.Data[0] = 99;
    EXPECT_EQ(1, a.Data[0]);
    CMemBuffer c;
    c = a;
    c.Status[1] = 7;
    EXPECT_EQ(0, a.Status[1]);
    EXPECT_EQ(0x10u, c.Addr);
    EXPECT_EQ(4u, c.Length);
}

// Address and length are reset together with the arrays, so the length does not go on describing
// storage that is gone.
TEST(MemBuffer, Free)
{
    CMemBuffer b = Numbered(0x10, 4);
    b.Free();
    EXPECT_EQ(0u, b.Addr);
    EXPECT_EQ(0u, b.Length);
    EXPECT_EQ(nullptr, b.Data.get());
    EXPECT_EQ(nullptr, b.Status.get());
}

TEST(MemBuffer, ShiftUpAndDown)
{
    CMemBuffer b = Numbered(0x100, 8);
    // The window moves up by 3 and the contents move down: old bytes 3 to 7, with values 4 to 8,
    // land at index 0 to 4. The last three places are new, with value 0 and status 3.
    b.Shift(3);
    EXPECT_EQ(0x103u, b.Addr);
    EXPECT_EQ(4, b.Data[0]);
    EXPECT_EQ(8, b.Data[4]);
    EXPECT_EQ(0, b.Data[5]);
    EXPECT_EQ(3, b.Status[7]);
    EXPECT_EQ(0, b.Status[4]);

    b = Numbered(0x100, 8);
    // Moving down opens two new places at the front. The old bytes follow from index 2, and the
    // values 7 and 8 fall off the end.
    b.Shift(-2);
    EXPECT_EQ(0xFEu, b.Addr);
    EXPECT_EQ(0, b.Data[0]);
    EXPECT_EQ(3, b.Status[1]);
    EXPECT_EQ(1, b.Data[2]);
    EXPECT_EQ(6, b.Data[7]);

    b = Numbered(0x100, 8);
    b.Shift(0);
    EXPECT_EQ(0x100u, b.Addr);
    EXPECT_EQ(1, b.Data[0]);
}

TEST(MemBuffer, ShiftIsLimited)
{
    // Magnitude first limited to the length (16), then to the address (0x10).
    CMemBuffer low = Numbered(0x10, 16);
    // A move by the full length keeps no old byte, so the whole status array reads 3.
    low.Shift(-0x100);
    EXPECT_EQ(0u, low.Addr);
    for (U32 i = 0; i < 16; ++i)
        EXPECT_EQ(3, low.Status[i]);

    // Ends 16 bytes below 2^32, saturated end 0xFFFFFFF0: moves by 15.
    CMemBuffer high = Numbered(0xFFFFFFE0u, 16);
    high.Shift(0x20);
    EXPECT_EQ(0xFFFFFFEFu, high.Addr);
    EXPECT_EQ(0xFFFFFFFFu, high.GetEnd());
    // After a move by 15 of 16 bytes just the last old byte, value 16, is left, now at the front.
    EXPECT_EQ(16, high.Data[0]);

    CMemBuffer top = Numbered(0xFFFFFFF0u, 16);  // already ends at 0xFFFFFFFF
    top.Shift(1);
    EXPECT_EQ(0xFFFFFFF0u, top.Addr);

    CMemBuffer most = Numbered(0x80000000u, 4);
    // Its magnitude 2^31 does not fit in a signed 32-bit value, so a plain negation would
    // overflow. Limited to the length, the move is 4 bytes.
    most.Shift(INT32_MIN);  // magnitude of the smallest I32 handled
    EXPECT_EQ(0x7FFFFFFCu, most.Addr);
}
