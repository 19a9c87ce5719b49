// The data provider and its caches on the simulated target: answers, shared reads, failures, invalidation.
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "core/Core.h"
#include "foundation/CommandLine.h"
#include "foundation/Log.h"
#include "tests/device/SteppingTestUtil.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <array>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr U32 kFlash = 0x08000000;
constexpr U32 kUnmapped = 0x60000000;   // no memory of the simulated device

ELF_SYM_LOC RegLoc(U32 reg)
{
    ELF_SYM_LOC loc {};
    loc.kind = SYM_LOC_REG;
    loc.reg = reg;
    return loc;
}

// The demo firmware on the simulated Cortex-M, halted at its entry, with the
// read results going to the data provider. Thread: the test's (GUI).
class DataProvider : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = m_target.Start(TestSupport::kCortexM_O0);
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        ASSERT_FALSE(HasFatalFailure());
        m_provider = CDeviceDataProvider::_GetSingleton();
        DEVEVENT_SetReadResultListener(m_provider);
        ASSERT_EQ(0, REGCACHE_Init(Core::StaticCoreInfo().NumDeviceRegs));
        m_provider->OnDeviceHaltDone(0, HALT_REASON_NONE);   // a clean slate: caches unknown, no requests
    }
    void TearDown() override { REGCACHE_Free(); }

    CDevice &Dev() { return m_target.Dev(); }
    // The firmware's bytes at a flash address.
    std::vector<U8> FlashBytes(U32 addr, U32 n)
    {
        const auto &seg = m_target.Elf().Segments().front();
        EXPECT_LE(addr + n - seg.loadAddr, seg.bytes.size()) << "inside the firmware image";
        if (addr + n - seg.loadAddr > seg.bytes.size())
            return {};
        return std::vector<U8>(seg.bytes.begin() + (addr - seg.loadAddr), seg.bytes.begin() + (addr - seg.loadAddr + n));
    }
    // Delivers events until the listener has a line with the prefix.
    bool WaitFor(CRecordingListener &l, const char *prefix) { return DeviceTest::WaitForLine(l, QString::fromLatin1(prefix), 5000); }

    CSteppingTarget m_target;
    CDeviceDataProvider *m_provider = nullptr;
};

TEST_F(DataProvider, OverlappingRequestsAreReadOnceAndAnsweredToEveryRequester)
{
    CRecordingListener a, b;
    const U64 jobsBefore = Dev().JobsExecuted();
    EXPECT_EQ(CDeviceDataProvider::DP_PENDING, m_provider->RequestMem(&a, kFlash + 0x40, 16, 0, AW_DEFAULT, 0));
    // The overlap is already requested: only the new 8 bytes are read.
    EXPECT_EQ(CDeviceDataProvider::DP_PENDING, m_provider->RequestMem(&b, kFlash + 0x48, 16, 0, AW_DEFAULT, 0));
    EXPECT_EQ(CACHE_REQUESTED, MEMCACHE_Read(kFlash + 0x40, 24, nullptr, nullptr));
    ASSERT_TRUE(WaitFor(a, "OnDeviceReadMemDone"));
    ASSERT_TRUE(WaitFor(b, "OnDeviceReadMemDone"));
    EXPECT_EQ(FlashBytes(kFlash + 0x40, 16), a.lastReadData);
    EXPECT_EQ(FlashBytes(kFlash + 0x48, 16), b.lastReadData);
    EXPECT_EQ(std::vector<U8>(16, 0), b.lastReadStatus);
    EXPECT_EQ(2u, Dev().JobsExecuted() - jobsBefore) << "one read for each unknown run";
    EXPECT_EQ(0, m_provider->PendingRequestCount());

    // Cached now: answered at once, without a job, also as a 4-byte item.
    CRecordingListener c;
    const U64 jobsCached = Dev().JobsExecuted();
    EXPECT_EQ(CDeviceDataProvider::DP_ANSWERED, m_provider->RequestMem(&c, kFlash + 0x44, 4, 0, AW_DEFAULT, 0));
    ASSERT_EQ(1, c.Matching("OnDeviceReadMemDone").size());
    EXPECT_EQ(FlashBytes(kFlash + 0x44, 4), c.lastReadData);
    EXPECT_EQ(jobsCached, Dev().JobsExecuted());
    // A request the listener already has pending is recorded once.
    CRecordingListener d;
    m_provider->RequestMem(&d, kFlash + 0x60, 8, 0, AW_DEFAULT, 0);
    m_provider->RequestMem(&d, kFlash + 0x60, 8, 0, AW_DEFAULT, 0);
    EXPECT_EQ(1, m_provider->PendingRequestCount());
    ASSERT_TRUE(WaitFor(d, "OnDeviceReadMemDone"));
    DeviceTest::DrainEvents();
    EXPECT_EQ(1, d.Matching("OnDeviceReadMemDone").size());
}

TEST_F(DataProvider, AValueSizedRunIsReadFromItsAlignedStart)
{
    CRecordingListener a;
    // 4 unknown bytes at 4k + 2 are read as 6 bytes from 4k.
    m_provider->RequestMem(&a, kFlash + 0x82, 4, 0, AW_DEFAULT, 0);
    U8 status[8];
    MEMCACHE_Read(kFlash + 0x80, 8, nullptr, status);
    EXPECT_EQ((std::vector<U8> {2, 2, 2, 2, 2, 2, 3, 3}), std::vector<U8>(status, status + 8));
    ASSERT_TRUE(WaitFor(a, "OnDeviceReadMemDone"));
    EXPECT_EQ(FlashBytes(kFlash + 0x82, 4), a.lastReadData);
}

// A read that fails is answered as failed and stays failed in the cache;
// the 2-, 4- and 8-byte reads too, which a value path could store as a valid zero.
TEST_F(DataProvider, AFailedReadIsNeverCachedOrShownAsValid)
{
    for (U32 n : {1u, 2u, 4u, 8u, 12u}) {
        SCOPED_TRACE(testing::Message() << n << " bytes");
        CRecordingListener a;
        m_provider->RequestMem(&a, kUnmapped, n, 0, AW_DEFAULT, 0);
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return !a.lines.isEmpty(); }, 5000));
        ASSERT_EQ(std::vector<U8>(n, CACHE_FAILED), a.lastReadStatus) << a.lines.join('\n').toStdString();
        EXPECT_EQ(CACHE_FAILED, MEMCACHE_Read(kUnmapped, n, nullptr, nullptr));
        U8 value[8];
        EXPECT_NE(CACHE_VALID, MEMCACHE_ReadItem(kUnmapped, n <= 8 ? n : 8, value));
        m_provider->OnDeviceHaltDone(0, HALT_REASON_NONE);
    }
    // A location in unreadable memory reaches its listener as failed, never as a value.
    CRecordingListener l;
    ELF_SYM_LOC loc {};
    loc.kind = SYM_LOC_MEM;
    loc.address = kUnmapped;
    m_provider->RequestLoc(&l, loc, 4);
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return !l.lines.isEmpty(); }, 5000));
    EXPECT_TRUE(l.lines.first().startsWith(QLatin1String("OnDeviceReadLocFailed"))) << l.lines.join('\n').toStdString();
    U8 out[4];
    EXPECT_EQ(CDeviceDataProvider::DP_NOT_AVAILABLE, m_provider->ReadLocSync(loc, 4, out));
}

// Which notices drop the pending requests and which keep them; all of them
// make the caches unknown.
TEST_F(DataProvider, InvalidationPerSlot)
{
    struct Case {
        const char *slot;
        std::function<void(CDeviceDataProvider *)> fire;
        bool dropsRequests;
    };
    const Case cases[] = {
        {"connect", [](CDeviceDataProvider *p) { p->OnDeviceConnectDone(0); }, true},
        {"disconnect", [](CDeviceDataProvider *p) { p->OnDeviceDisconnectDone(); }, true},
        {"halt", [](CDeviceDataProvider *p) { p->OnDeviceHaltDone(0, HALT_REASON_NONE); }, true},
        {"reset", [](CDeviceDataProvider *p) { p->OnDeviceResetDone(0, 0); }, true},
        {"step", [](CDeviceDataProvider *p) { p->OnDeviceStepped(0); }, true},
        {"breakpoint condition", [](CDeviceDataProvider *p) { p->OnDeviceEvalBPCondition(0); }, true},
        {"endianness", [](CDeviceDataProvider *p) { p->OnDeviceEndianessChanged(0, 0); }, true},
        {"write access", [](CDeviceDataProvider *p) { p->OnDeviceWriteAccess(); }, true},
        {"exec state reset", [](CDeviceDataProvider *p) { p->OnDeviceResetTargetExecStateDone(); }, true},
        {"resume", [](CDeviceDataProvider *p) { p->OnDeviceResumeDone(0); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        CRecordingListener warm, waiting;
        m_provider->RequestMem(&warm, kFlash + 0x90, 4, 0, AW_DEFAULT, 0);
        ASSERT_TRUE(WaitFor(warm, "OnDeviceReadMemDone"));
        ASSERT_EQ(CACHE_VALID, MEMCACHE_Read(kFlash + 0x90, 4, nullptr, nullptr));
        m_provider->RequestMem(&waiting, kFlash + 0xA0, 4, 0, AW_DEFAULT, 0);
        ASSERT_EQ(1, m_provider->PendingRequestCount());
        c.fire(m_provider);
        EXPECT_EQ(CACHE_UNKNOWN, MEMCACHE_Read(kFlash + 0x90, 4, nullptr, nullptr));
        EXPECT_EQ(c.dropsRequests ? 0 : 1, m_provider->PendingRequestCount());
        // Whatever the old read brings afterwards belongs to a state that is gone.
        DeviceTest::PumpUntil([] { return false; }, 50);
        EXPECT_TRUE(waiting.lines.isEmpty()) << waiting.lines.join('\n').toStdString();
        EXPECT_EQ(CACHE_UNKNOWN, MEMCACHE_Read(kFlash + 0xA0, 4, nullptr, nullptr));
        m_provider->OnDeviceHaltDone(0, HALT_REASON_NONE);
    }
}

TEST_F(DataProvider, RegistersFromTheCacheAndTheSynchronousRead)
{
    const U32 pcIdx = U32(Dev().GetPCProbeIndex());
    U64 pc = 0;
    ASSERT_EQ(CDeviceDataProvider::DP_ANSWERED, m_provider->ReadRegSync(nullptr, pcIdx, &pc));
    EXPECT_EQ(Dev().GetPC(), pc);
    CRecordingListener a;
    EXPECT_EQ(CDeviceDataProvider::DP_ANSWERED, m_provider->RequestRegs(&a, 1, &pcIdx)) << "cached by the read";
    EXPECT_EQ(QStringLiteral("OnDeviceReadRegDone idx=%1 value=0x%2").arg(pcIdx).arg(pc, 8, 16, QLatin1Char('0')),
              a.lines.value(0));
    // An index beyond the registers is answered as failed with the others.
    CRecordingListener b;
    const U32 list[] = {pcIdx, 5000};
    EXPECT_EQ(CDeviceDataProvider::DP_ANSWERED, m_provider->RequestRegs(&b, 2, list));
    EXPECT_EQ((std::vector<U64> {pc, 0}), b.lastRegValues);
    // A register location through the cache, and the pseudo registers never.
    U8 out[8] = {};
    EXPECT_EQ(CDeviceDataProvider::DP_ANSWERED, m_provider->ReadLocSync(RegLoc(Core::StaticCoreInfo().PCIndex), 4, out));
    U32 pc32 = 0;
    std::memcpy(&pc32, out, 4);
    EXPECT_EQ(U32(pc), pc32);
    EXPECT_EQ(CDeviceDataProvider::DP_NOT_AVAILABLE, m_provider->ReadLocSync(RegLoc(ELF_REG_SAME_VALUE), 4, out));
    EXPECT_EQ(CDeviceDataProvider::DP_BAD_SIZE, m_provider->ReadLocSync(RegLoc(0), 9, out));
}

TEST_F(DataProvider, ASynchronousRegisterReadGivesUpWithTheTimeoutText)
{
    // Warnings reach standard output in debug mode; it goes to a file here.
    const CMDLINE_OPTIONS saved = CmdLineOptions;
    CmdLineOptions.Debug = true;
    FILE *out = std::tmpfile();
    ASSERT_NE(nullptr, out);
    LogSetStdoutForTest(out);
    // The result goes elsewhere: the provider never sees its register arrive.
    CRecordingListener thief;
    DEVEVENT_SetReadResultListener(&thief);
    U64 value = 0;
    EXPECT_EQ(CDeviceDataProvider::DP_NOT_AVAILABLE, m_provider->ReadRegSync(nullptr, 3, &value));
    DEVEVENT_SetReadResultListener(m_provider);
    LogSetStdoutForTest(nullptr);
    CmdLineOptions = saved;
    std::fflush(out);
    std::rewind(out);
    QByteArray text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;)
        text.append(buf, qsizetype(n));
    std::fclose(out);
    EXPECT_TRUE(text.contains("Timeout while waiting for register data arrival. VexloRegIdx = 3")) << text.toStdString();
}

// A running target has no registers to read: the request is refused at once
// rather than reported as answered with no answer ever coming.
TEST_F(DataProvider, ARegisterLocationOfARunningTargetIsRefused)
{
    CRecordingListener a;
    ASSERT_EQ(0, Dev().ScheduleContinue(GO_USER));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return Dev().IsRunning(); }));
    EXPECT_EQ(CDeviceDataProvider::DP_NOT_AVAILABLE, m_provider->RequestLoc(&a, RegLoc(0), 4));
    EXPECT_EQ(CDeviceDataProvider::DP_NOT_AVAILABLE, m_provider->RequestRegs(&a, 1, std::array<U32, 1> {0}.data()));
    EXPECT_TRUE(a.Matching(QStringLiteral("OnDeviceRead")).isEmpty()) << a.lines.join('\n').toStdString();
    ASSERT_EQ(0, Dev().ScheduleHalt());
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return Dev().IsHalted(); }));
}

TEST(MemCache, RangesPagesAndByteOrder)
{
    MEMCACHE_Invalidate();
    const U8 data[4] = {1, 2, 3, 4};
    // A range across a page boundary is written page by page.
    EXPECT_EQ(4, MEMCACHE_Write(0x2000FFFE, 4, data, nullptr));
    U8 back[4] = {};
    EXPECT_EQ(CACHE_VALID, MEMCACHE_Read(0x2000FFFE, 4, back, nullptr));
    EXPECT_EQ(0, std::memcmp(data, back, 4));
    // Ranges that wrap past 4 GiB are refused, not wrapped to address 0.
    EXPECT_EQ(-1, MEMCACHE_Write(0xFFFFFFFE, 4, data, nullptr));
    EXPECT_EQ(CACHE_FAILED, MEMCACHE_Read(0xFFFFFFFE, 4, back, nullptr));
    EXPECT_EQ(-1, MEMCACHE_FindStatus(0xFFFFFFFE, 4, CACHE_VALID));
    // A page never touched is reported missing by the search.
    EXPECT_EQ(-2, MEMCACHE_FindStatus(0x70000000, 4, CACHE_UNKNOWN));
    // Items keep target byte order in the cache.
    MEMCACHE_SetBigEndian(true);
    const U8 value[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(0, MEMCACHE_WriteItem(0x20000100, 4, value));
    MEMCACHE_Read(0x20000100, 4, back, nullptr);
    EXPECT_EQ((std::vector<U8> {0x12, 0x34, 0x56, 0x78}), std::vector<U8>(back, back + 4));
    U8 item[4] = {};
    EXPECT_EQ(CACHE_VALID, MEMCACHE_ReadItem(0x20000100, 4, item));
    EXPECT_EQ(0, std::memcmp(value, item, 4));
    MEMCACHE_SetBigEndian(false);
    EXPECT_EQ(CACHE_FAILED, MEMCACHE_ReadItem(0x20000100, 9, item));
    MEMCACHE_Invalidate();
    EXPECT_EQ(CACHE_UNKNOWN, MEMCACHE_Read(0x20000100, 4, nullptr, nullptr));
    // Every page made so far is cleared, the first and the last one alike.
    EXPECT_EQ(-1, MEMCACHE_FindStatus(0x2000FFFE, 4, CACHE_VALID));
}

TEST(RegCache, CoprocessorRingKeepsTheLast100Names)
{
    ASSERT_EQ(0, REGCACHE_Init(4));
    EXPECT_EQ(CACHE_UNKNOWN, REGCACHE_GetCPReg("BASEPRI", nullptr));
    for (int i = 0; i < 101; ++i)
        ASSERT_EQ(0, REGCACHE_SetCPReg(QStringLiteral("R%1").arg(i).toLatin1().constData(), U64(i)));
    U64 v = 0;
    EXPECT_EQ(CACHE_UNKNOWN, REGCACHE_GetCPReg("R0", &v)) << "overwritten by the 101st";
    EXPECT_EQ(CACHE_VALID, REGCACHE_GetCPReg("R100", &v));
    EXPECT_EQ(100u, v);
    EXPECT_EQ(I32(5381 * 33 + 'A'), REGCACHE_HashName("A"));
    // Index beyond the count, and everything once freed, read as failed.
    EXPECT_EQ(CACHE_FAILED, REGCACHE_GetReg(4, &v));
    REGCACHE_Free();
    EXPECT_EQ(CACHE_FAILED, REGCACHE_GetReg(0, &v));
    EXPECT_EQ(-1, REGCACHE_SetCPReg("X", 1));
}

} // namespace
