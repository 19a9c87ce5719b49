// The instruction cache and the queries on it, over a scripted image with the fake plugin.
#include "CoreTestUtil.h"

#include <thread>

namespace {

// Fake instructions: byte 0 length (0 undecodable), byte 1 flags.
const U8 kCode[] = {
    2, 0x00,               // 0x1000 plain
    4, 0x00, 0xAA, 0xBB,   // 0x1002 four bytes
    2, 0x05,               // 0x1006 call
    2, 0x01,               // 0x1008 branch
    2, 0x80,               // 0x100A ends a branch-free range
    0, 0x00,               // 0x100C not decodable
    2, 0x00,               // 0x100E plain
};

// Fixture for the cache tests. SetUp installs the image but leaves the plugin unloaded; each test
// calls Load itself, so that one can first query an uninitialised core and another can change the
// fake's static information before Init.
class InstCache : public CoreLayerFixtureBase, public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(fake.Control(), nullptr);
        const Core::IMAGE_SEGMENT seg {0x1000, 0x1000, sizeof kCode, 0, kCode};
        ASSERT_EQ(Core::SetImage(1, &seg), 0);
    }
    void TearDown() override { ResetLayer(); }
    void Load()
    {
        const CORE_PLUGIN_CONFIG config = MakeConfig(fake.Path());
        ASSERT_EQ(Core::Init(&config), 0) << LogRecorder::Dump();
    }

    LogRecorder log;
    FakePlugin fake;
};

TEST_F(InstCache, AnalyzeAddRefusesBadInput)
{
    // Before Load the core has no plugin: the call answers 0, the number of bytes decoded, and
    // logs why.
    EXPECT_EQ(Core::AnalyzeAdd(0x1000, 0x1010, kCode), 0);
    EXPECT_TRUE(LogRecorder::Has("Failed to analyze instruction byte stream: module not initialized", 0x1012));
    Load();
    // The result is 0 in every row, so the message has to tell them apart. An end of 0xFFFFFFFF is
    // refused although it fits in 32 bits, and missing data stays silent.
    const struct {
        const char *name;
        U64 start, end;
        const void *data;
        const char *message;   // null: no message
    } cases[] = {
        {"empty range", 0x1000, 0x1000, kCode, "Invalid address range input to function Core::AnalyzeAdd"},
        {"reversed range", 0x1004, 0x1000, kCode, "Invalid address range input to function Core::AnalyzeAdd"},
        {"no data", 0x1000, 0x1010, nullptr, nullptr},
        {"end at 4 GiB - 1", 0xFFFFFF00, 0xFFFFFFFF, kCode, "Cannot add to instruction cache outside 32-bit address range"},
        {"start above 32 bits", 0x100000000, 0x100000010, kCode, "Cannot add to instruction cache outside 32-bit address range"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the messages of the two range cases would still be there when the null data
        // case checks for an empty log.
        LogRecorder::Lines().clear();
        EXPECT_EQ(Core::AnalyzeAdd(c.start, c.end, c.data), 0);
        if (c.message) {
            EXPECT_TRUE(LogRecorder::Has(c.message, 0x1012)) << LogRecorder::Dump();
        } else {
            EXPECT_TRUE(LogRecorder::Lines().empty());
        }
    }
}

TEST_F(InstCache, QueriesFollowTheDecodedInstructions)
{
    Load();
    // Of the 16 bytes, 2 + 4 + 2 + 2 + 2 + 0 + 2 = 14 are counted: the undecodable entry at 0x100C
    // adds nothing and the walk goes on behind it.
    EXPECT_EQ(Core::AnalyzeAdd(0x1000, 0x1010, kCode), 14);
    const struct {
        U64 addr;
        bool code;
        U32 size;
    } units[] = {
        {0x1000, true, 2}, {0x1002, true, 4}, {0x1004, false, 2},   // inside the 4-byte one: up to the next start
        {0x1006, true, 2}, {0x100C, false, 2},                      // not decodable: min length
    };
    for (const auto &u : units) {
        SCOPED_TRACE(u.addr);
        EXPECT_EQ(Core::IsCode(u.addr), u.code);
        EXPECT_EQ(Core::GetInstrSize(u.addr), u.size);
    }
    U64 out = 0;
    // Both searches leave out the address they start from. Back from 0x1006 lies 0x1002, not the
    // middle of the four-byte instruction; before 0x1000 there is nothing, hence the -1.
    ASSERT_EQ(Core::FindPrevInstStart(0x1006, &out), 0);
    EXPECT_EQ(out, 0x1002u);
    ASSERT_EQ(Core::FindNextInstStart(0x1002, &out), 0);
    EXPECT_EQ(out, 0x1006u);
    EXPECT_EQ(Core::FindPrevInstStart(0x1000, &out), -1);

    // The end is exclusive: 0x1008 stops just short of the branch there, 0x100A takes it in.
    EXPECT_TRUE(Core::HasNoBranchInRange(0x1000, 0x1008));    // a call does not count
    EXPECT_FALSE(Core::HasNoBranchInRange(0x1000, 0x100A));   // branch
    EXPECT_FALSE(Core::HasNoBranchInRange(0x100A, 0x100C));   // ends the range
    EXPECT_TRUE(Core::HasNoBranchInRange(0x100C, 0x1010));

    // Seven entries less the undecodable one. With the bounds reversed the count is 0, not
    // negative.
    EXPECT_EQ(CodeAnalysis::GetInstCount(0x1000, 0x1010), 6);
    EXPECT_EQ(CodeAnalysis::GetInstCount(0x1010, 0x1000), 0);
    // Two starts in each range, 0x1000 and 0x1002, then 0x1008 and 0x100A; the call at 0x1006
    // falls in the gap.
    const CodeAnalysis::RANGE ranges[] = {{0x1000, 0x1006}, {0x1008, 0x100C}};
    EXPECT_EQ(CodeAnalysis::GetInstCountOfRanges(2, ranges), 4);

    // A reset forgets the code and the counts.
    Core::ResetCaches();
    EXPECT_FALSE(Core::IsCode(0x1000));
    EXPECT_EQ(CodeAnalysis::GetInstCount(0x1000, 0x1010), 0);
}

TEST_F(InstCache, UnitsAreClippedAtTheDisassemblyAnchor)
{
    Load();
    Core::AnalyzeAdd(0x1000, 0x1010, kCode);
    char text[Core::DISASM_TEXT_SIZE];
    EXPECT_EQ(Core::Disassemble(0x1002, text), 4);
    EXPECT_STREQ(text, "op\t4");
    // The anchor falls inside the instruction at 0x1002. Its unit is cut to 0x1004 - 0x1002 = 2
    // bytes, which is no longer a whole instruction, so Disassemble shows it as data.
    Core::SetDisasmAnchorAddr(0x1004);
    EXPECT_EQ(Core::ClipUnitLength(0x1002, 4), 2u);
    EXPECT_EQ(Core::ClipUnitLength(0x1004, 4), 4u);   // the anchor may start a unit
    EXPECT_EQ(Core::Disassemble(0x1002, text), 2);
    EXPECT_STREQ(text, "dat\t2");
    EXPECT_EQ(Core::ClipUnitLength(0x1002, 0), 0u);
}

TEST_F(InstCache, AlignmentFourUsesEverySecondEntry)
{
    // Set before Load, because Init takes over the static information.
    fake.Control()->info.InstAlign = 4;
    Load();
    static const U8 words[] = {2, 0, 0, 0, 4, 0, 0, 0};
    const Core::IMAGE_SEGMENT seg {0x2000, 0x2000, sizeof words, 0, words};
    ASSERT_EQ(Core::SetImage(1, &seg), 0);
    // The sum is 2 for the entry at 0x2000 and 4 for the one at 0x2004. Although the first ends at
    // 0x2002, no instruction starts there: starts lie on multiples of the alignment.
    EXPECT_EQ(Core::AnalyzeAdd(0x2002, 0x2008, words), 6);   // start aligned down to 0x2000
    EXPECT_TRUE(Core::IsCode(0x2000));
    EXPECT_FALSE(Core::IsCode(0x2002));
    EXPECT_TRUE(Core::IsCode(0x2004));
    EXPECT_EQ(CodeAnalysis::GetInstCount(0x2000, 0x2008), 2);
}

// The cache packs the common record small; every record a plugin gives,
// however wide its fields, must read back as given, and a record stored
// over another must leave nothing of the old one.
TEST_F(InstCache, RecordsReadBackAsThePluginGaveThem)
{
    Load();
    const struct {
        // The rows share one address and run in order, so each record overwrites the one before
        // and leftovers would show. The reach is counted in halfwords: 0xFFFE bytes are 0x7FFF of
        // them, 0x10000 bytes are 0x8000. The odd target is 0x235 bytes away, no whole number of
        // halfwords. 0x3FF sets flag bits 0 to 9.
        const char *name;
        CORE_INST_INFO record;
    } cases[] = {
        {"plain", {0, 2, 0, 0}},
        {"branch with target", {0x25, 4, 0x08001234, CORE_INST_BRANCH | CORE_INST_TARGET_KNOWN}},
        {"widest packed fields", {0xFE, 255, 0xFFFFFFFF, 0xFFFF}},
        {"private word 0xFF", {0xFF, 2, 0, 0}},
        {"private word over a byte", {0x12345678, 2, 0, 0}},
        {"plugin's flag bit 16", {0, 2, 0, 1ull << 16}},
        {"plugin's flag bit 63", {7, 4, 0x2000, (1ull << 63) | CORE_INST_CALL}},
        {"target above 32 bits", {0, 4, 0x100000000ull, CORE_INST_BRANCH | CORE_INST_TARGET_KNOWN}},
        {"length over a byte", {1, 256, 0, 0}},
        {"plain again", {0, 2, 0, CORE_INST_CONDITIONAL}},
        // Packed records hold the target as a halfword distance from their own address.
        {"target at the farthest reach ahead", {0, 4, 0x1000 + 0xFFFE, CORE_INST_BRANCH | CORE_INST_TARGET_KNOWN}},
        {"target a halfword past that reach", {0, 4, 0x1000 + 0x10000, CORE_INST_BRANCH | CORE_INST_TARGET_KNOWN}},
        {"target behind", {0, 4, 0x0002, CORE_INST_BRANCH | CORE_INST_CALL | CORE_INST_TARGET_KNOWN}},
        {"target at the record itself", {0, 2, 0x1000, CORE_INST_BRANCH | CORE_INST_TARGET_KNOWN}},
        {"target at an odd distance", {0, 4, 0x1235, CORE_INST_BRANCH | CORE_INST_TARGET_KNOWN}},
        {"target without a branch", {0, 2, 0x1010, 0}},
        {"private word 2", {2, 2, 0x1010, CORE_INST_BRANCH}},
        {"private word 3", {3, 2, 0x1010, CORE_INST_BRANCH}},
        {"length 15", {0, 15, 0, 0}},
        {"length 16", {0, 16, 0, 0}},
        {"flag bit 9", {0, 2, 0, 1ull << 9}},
        {"flag bit 10", {0, 2, 0, 1ull << 10}},
        {"all ten packed flag bits", {1, 4, 0x0F00, 0x3FF}},
    };
    // At this address the fake hands out wideRecord instead of decoding the bytes.
    fake.Control()->wideAddr = 0x1000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.Control()->wideRecord = c.record;
        Core::AnalyzeAdd(0x1000, 0x1002, kCode);
        // Filled with values that no row uses, so that a field GetCachedInstr leaves unwritten
        // fails its comparison.
        CORE_INST_INFO info {0xDEAD, -5, 0xDEAD, 0xDEAD};
        ASSERT_EQ(Core::GetCachedInstr(&info, 0x1000), 0);
        EXPECT_EQ(info.Private, c.record.Private);
        EXPECT_EQ(info.Length, c.record.Length);
        EXPECT_EQ(info.Target, c.record.Target);
        EXPECT_EQ(info.Flags, c.record.Flags);
    }
    // An undecodable record over a wide one leaves none; so does a reset.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "undecodable record");
        fake.Control()->wideRecord = {0x12345678, 2, 0x100000000ull, 1ull << 40};
        Core::AnalyzeAdd(0x1000, 0x1002, kCode);
        CORE_INST_INFO info {};
        // The wide record must be there first, or the -1 below would prove nothing.
        ASSERT_EQ(Core::GetCachedInstr(&info, 0x1000), 0);
        if (reset) {
            Core::FreeInstCache();
        } else {
            fake.Control()->wideRecord = {0, 0, 0, 0};
            Core::AnalyzeAdd(0x1000, 0x1002, kCode);
        }
        EXPECT_EQ(Core::GetCachedInstr(&info, 0x1000), -1);
        EXPECT_FALSE(Core::IsCode(0x1000));
    }
}

TEST_F(InstCache, DeviceThreadReadsWhileTheGuiRefills)
{
    Load();
    std::atomic<bool> stop {false};
    std::atomic<long> seen {0};
    // The reader may find the entry or miss it, since the cache is emptied again and again, but a
    // hit must be a whole record: length 4 at 0x1002.
    std::thread reader([&] {
        CORE_INST_INFO info {};
        while (!stop.load()) {
            if (Core::GetCachedInstr(&info, 0x1002) == 0) {
                EXPECT_EQ(info.Length, 4);
                ++seen;
            }
            (void)Core::IsCode(0x1006);
        }
    });
    for (int i = 0; i < 200; ++i) {
        Core::FreeInstCache();
        Core::AnalyzeAdd(0x1000, 0x1010, kCode);
    }
    // The reader leaves its loop only on this flag, so it has to be set before join.
    stop = true;
    reader.join();
    EXPECT_TRUE(Core::IsCode(0x1002));
}

} // namespace
