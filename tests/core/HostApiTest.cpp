// The host table: memory reads from program image and target, image information, log levels, register sets.
#include "CoreTestUtil.h"

#include "debuginfo/DataFile.h"
#include "foundation/GuiThread.h"

#include <thread>

namespace {

class HostApi : public CoreLayerFixtureBase, public testing::Test {
protected:
    void SetUp() override
    {
        SetGuiThreadId(QThread::currentThreadId());
        Core::SetDevice(&device);
        static const U8 flash[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
        static const U8 ram[] = {0xA0, 0xA1, 0xA2, 0xA3};
        const Core::IMAGE_SEGMENT segs[] = {
            {0x08000000, 0x08000000, sizeof flash, 0, flash},
            {0x08000100, 0x20000000, 0, 0, ram},   // empty: skipped
            {0x08000200, 0x20000000, sizeof ram, 0, ram},
        };
        ASSERT_EQ(Core::SetImage(3, segs), 0);
    }
    void TearDown() override { ResetLayer(); }

    // Reads on a thread that is not the GUI thread.
    int ReadOffGui(U64 addr, U32 len, U8 *buf)
    {
        int r = 0;
        std::thread t([&] { r = CorePlugin::HostReadMem(addr, len, buf); });
        t.join();
        return r;
    }

    LogRecorder log;
    ScriptedDevice device;
};

TEST_F(HostApi, LogLevelsMapToFlags)
{
    const struct {
        int level;
        int result;
        int flags;
    } cases[] = {{0, 0, 0x1044}, {1, 0, 0x1012}, {2, 0, 0x1041}, {3, -1, 0}, {-1, -1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        LogRecorder::Lines().clear();
        EXPECT_EQ(CorePlugin::HostApi().pfLog("plugin says", c.level), c.result);
        if (c.result == 0) {
            ASSERT_EQ(LogRecorder::Lines().size(), 1u);
            EXPECT_EQ(LogRecorder::Lines()[0].flags, c.flags);
        } else {
            EXPECT_TRUE(LogRecorder::Lines().empty());
        }
    }
}

TEST_F(HostApi, ImageServesReadsWithoutTheTarget)
{
    device.memory[0x08000002] = 0xEE;   // must not be seen
    U8 buf[4] = {};
    EXPECT_EQ(CorePlugin::HostReadMem(0x08000002, 4, buf), 0);
    EXPECT_EQ(buf[0], 0x12);
    EXPECT_EQ(buf[3], 0x15);
    // Lookups match the second address.
    EXPECT_EQ(CorePlugin::HostReadMem(0x20000001, 2, buf), 0);
    EXPECT_EQ(buf[0], 0xA1);
    EXPECT_EQ(device.directReads, 0);

    EXPECT_EQ(Core::ReadImage(0x08000006, 2, buf), 2);
    EXPECT_EQ(Core::ReadImage(0x08000006, 3, buf), -1);   // runs past the segment
    EXPECT_EQ(Core::ReadImage(0x08000006, 0, buf), 0);
    EXPECT_EQ(Core::GetImageSegmentCount(), 2);

    U64 info[3] = {};
    ASSERT_EQ(CorePlugin::HostGetImageInfo(info), 0);
    EXPECT_EQ(info[0], 0x08000000u);
    EXPECT_EQ(info[1], 0x08000000u);
    EXPECT_EQ(info[2], ~0ull);   // no program file
    EXPECT_EQ(CorePlugin::HostGetImageInfo(nullptr), -1);
}

TEST_F(HostApi, ZeroLengthReadIsRefusedWithItsMessage)
{
    U8 buf[1];
    EXPECT_EQ(CorePlugin::HostReadMem(0x08000000, 0, buf), -1);
    EXPECT_TRUE(LogRecorder::Has("invalid target memory read request of size 0", 0x1044));
}

TEST_F(HostApi, SetImageRefusesNothingToStore)
{
    EXPECT_EQ(Core::SetImage(0, static_cast<const Core::IMAGE_SEGMENT *>(nullptr)), -1);
    EXPECT_EQ(Core::GetImageSegmentCount(), 0);
    EXPECT_EQ(Core::GetImageBounds().endAddr, 0u);
    EXPECT_EQ(Core::GetImagePtr(0x08000000, 1), nullptr);
}

// The program database hands its segments with the arrays that hold them:
// the image shares an array rather than copying it, and keeps its bytes
// when the database changes or drops its own.
TEST_F(HostApi, ImageSharesTheDatabasesSegmentArrays)
{
    QByteArray flash("\x30\x31\x32\x33", 4);
    QByteArray ram("\x40\x41", 2);
    const QByteArray other("\x50\x51", 2);
    const VFile::SEGMENT_DESC descs[] = {
        {0x08000000, 0x08000000, 4, reinterpret_cast<const U8 *>(std::as_const(flash).constData()), flash},
        // An owner that does not hold the bytes is not trusted: they are copied.
        {0x08000010, 0x20000000, 2, reinterpret_cast<const U8 *>(std::as_const(ram).constData()), other},
    };
    ASSERT_EQ(Core::SetImage(2, descs), 0);
    ASSERT_EQ(Core::GetImageSegmentCount(), 2);
    EXPECT_EQ(Core::GetImageSegment(0)->data, reinterpret_cast<const U8 *>(std::as_const(flash).constData()));
    EXPECT_NE(Core::GetImageSegment(1)->data, reinterpret_cast<const U8 *>(std::as_const(ram).constData()));

    flash[0] = '\x7F';   // the database's array detaches; the image keeps what it was given
    ram[0] = '\x7F';
    flash = QByteArray();
    ram = QByteArray();
    U8 buf[4] = {};
    ASSERT_EQ(ReadOffGui(0x08000000, 4, buf), 0);
    EXPECT_EQ(std::vector<U8>(buf, buf + 4), (std::vector<U8> {0x30, 0x31, 0x32, 0x33}));
    ASSERT_EQ(ReadOffGui(0x20000000, 2, buf), 0);
    EXPECT_EQ(std::vector<U8>(buf, buf + 2), (std::vector<U8> {0x40, 0x41}));
}

TEST_F(HostApi, TargetReadsSwapValuesOfBigEndianTargets)
{
    for (U64 a = 0x30000000; a < 0x30000010; ++a)
        device.memory[a] = static_cast<U8>(a & 0xFF);
    device.bigEndian = true;
    U8 buf[4] = {};
    ASSERT_EQ(CorePlugin::HostReadMem(0x30000004, 4, buf), 0);
    EXPECT_EQ(buf[0], 0x07);   // aligned word: a value
    EXPECT_EQ(buf[3], 0x04);
    ASSERT_EQ(CorePlugin::HostReadMem(0x30000005, 4, buf), 0);
    EXPECT_EQ(buf[0], 0x05);   // unaligned: plain bytes
    EXPECT_EQ(CorePlugin::HostReadMem(0x3000000E, 4, buf), -1);   // short read
    device.readable = false;
    EXPECT_EQ(CorePlugin::HostReadMem(0x30000004, 4, buf), -1);
}

TEST_F(HostApi, OffGuiReadsUseAndFillTheMemoryCacheInTargetOrder)
{
    for (U64 a = 0x2000FFFC; a < 0x20010004; ++a)
        device.memory[a] = static_cast<U8>(a & 0xFF);
    U8 buf[8] = {};
    ASSERT_EQ(ReadOffGui(0x2000FFFC, 8, buf), 0);
    // Written page by page: the range crosses a 64 KB page.
    ASSERT_EQ(device.cacheWrites.size(), 2u);
    EXPECT_EQ(device.cacheWrites[0], std::make_pair(U64(0x2000FFFC), U32(4)));
    EXPECT_EQ(device.cacheWrites[1], std::make_pair(U64(0x20010000), U32(4)));

    // A complete cache hit needs no target access; big-endian values are
    // swapped after the cache too, so both paths agree.
    device.bigEndian = true;
    device.readable = false;
    const int reads = device.directReads;
    ASSERT_EQ(ReadOffGui(0x20010000, 4, buf), 0);
    EXPECT_EQ(device.directReads, reads);
    EXPECT_EQ(buf[0], 0x03);
    EXPECT_EQ(device.cache[0x20010000], 0x00);   // the cache keeps target order

    // The GUI thread does not touch the cache.
    device.readable = true;
    device.cacheWrites.clear();
    ASSERT_EQ(CorePlugin::HostReadMem(0x2000FFFC, 4, buf), 0);
    EXPECT_TRUE(device.cacheWrites.empty());
}

TEST_F(HostApi, RegisterSetsAppearAfterInit)
{
    void *row = nullptr;
    EXPECT_EQ(CorePlugin::HostGetRegSets(&row), -1);
    FakePlugin fake;
    const CORE_PLUGIN_CONFIG config = MakeConfig(fake.Path());
    ASSERT_EQ(Core::Init(&config), 0);
    ASSERT_EQ(CorePlugin::HostGetRegSets(&row), 0);
    CORE_REGSET *set = static_cast<CORE_REGSET *>(row);
    EXPECT_EQ(set, Core::RegSets().rows[0]);
    EXPECT_EQ(set->NumRegs, 0u);   // arrays come on first use
    ASSERT_EQ(Core::AllocRegSet(set + 3), 0);
    EXPECT_EQ(set[3].NumRegs, 16u);
    EXPECT_EQ(set[3].pStatus[15], CORE_REG_FAILED);
    EXPECT_EQ(Core::AllocRegSet(set + 3), -1);
    CORE_REGSET foreign {};
    EXPECT_EQ(Core::AllocRegSet(&foreign), -1);
}

} // namespace
