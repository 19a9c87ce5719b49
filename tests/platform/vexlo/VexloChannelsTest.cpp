// Tests of the simulated probe's SWO capture, mailbox terminal and high-speed sampling on the io firmware.
#include "SampleTargetTest.h"

#include "platform/vexlo/VexloMailbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestTarget::Pc;
using TestTarget::WaitHalted;

// Checks the ways data leaves and enters the io firmware while it runs: SWO output, the mailbox
// and periodic memory samples. The VexloChannels tests start from a freshly reset firmware and
// take its pass counter as their clock, so they wait for progress of the target and not for a
// fixed host time. Until limits each such wait, and Stimulus and MbxRead turn reads into strings
// to compare. The tests halt the target where data must stay still. VexloChannelCalls covers
// argument checks and needs no firmware.
const char kBanner[] = "Tavix io ready -42 42 0xbeef !%\n";

// Polls until the predicate holds while the target runs; false on time-out.
template <typename Pred> bool Until(Pred done, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The predicate is asked before the clock, so a condition that already holds passes whatever
    // the timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Reads port 0. An error and an empty buffer both give an empty string, so tests that expect an
// error call the probe function directly.
std::string Stimulus(uint32_t max = 4000)
{
    std::vector<uint8_t> buf(max);
    const int n = VEXLOARM_SWO_ReadStimulus(0, buf.data(), max);
    return n > 0 ? std::string(buf.begin(), buf.begin() + n) : std::string();
}

std::string MbxRead(int channel = 0)
{
    char buf[4000];
    const int n = VEXLO_MBXERMINAL_Read(channel, buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

class VexloChannels : public CSampleTargetTest {
protected:
    void SetUp() override
    {
        CSampleTargetTest::SetUp();
        // A skip or a failed ASSERT in the base SetUp returns only from that function, so it has
        // to be asked about here before the device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The caller fills in the size of the structure before the call.
        m_info.SizeOfStruct = sizeof m_info;
        ASSERT_EQ(0, VEXLOARM_DEVICE_GetInfo(VEXLOARM_DEVICE_GetIndex(GetParam().device), &m_info));
    }

    uint32_t Word(uint32_t addr)
    {
        // Stays 0 when the read fails; the EXPECT then marks the test as failed but lets it go on.
        uint32_t v = 0;
        EXPECT_EQ(0, VEXLOARM_ReadMem(addr, 4, &v));
        return v;
    }
    // Runs until the firmware has passed its main loop n more times.
    bool RunPasses(uint32_t n)
    {
        // The start value is read before the target is resumed. The unsigned difference holds
        // across a wrap: from 0xFFFFFFF0 to 0x10 is 0x20 passes. The target is still running on
        // return, so a test that needs it still calls Halt.
        const uint32_t passes = DataSym("g_passes"), start = Word(passes);
        if (VEXLOARM_IsHalted() == 1)
            VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
        return Until([&] { return Word(passes) - start >= n; });
    }

    VEXLOARM_DEVICE_INFO m_info;
};

// The ITM printf reaches the host through SWO port 0 only while SWO is on;
// reading does not remove, flushing does, and a halted target loses
// nothing.
TEST_P(VexloChannels, ItmPrintfArrivesAsSwo)
{
    // The RISC-V firmware has no ITM, so there the test ends once the missing capability and the
    // refused enable are confirmed.
    if (!GetParam().arm) {
        EXPECT_EQ(0, VEXLOARM_EMU_HasCapEx(VEXLO_CAP_SWO)) << "no ITM on RISC-V";
        EXPECT_EQ(-1, VEXLOARM_SWO_EnableTarget(m_info.CoreClockHz, 1000000, 0, 1));
        return;
    }
    EXPECT_NE(0, VEXLOARM_EMU_HasCapEx(VEXLO_CAP_SWO));
    uint32_t speeds[10] = {};
    ASSERT_EQ(10, VEXLOARM_SWO_GetCompatibleSpeeds(m_info.CoreClockHz, 0, speeds, 10));
    for (uint32_t s : speeds) {
        EXPECT_LE(s, VEXLO_SWO_MAX_HZ);
        // Each speed offered has to divide the core clock without a remainder.
        EXPECT_EQ(0u, m_info.CoreClockHz % s) << s;
    }
    EXPECT_GT(speeds[0], speeds[9]) << "fastest first";
    ASSERT_EQ(0, VEXLOARM_SWO_DisableTarget(0xFFFFFFFF));
    // The last argument is a port mask: 1 is bit 0, which enables port 0 alone.
    ASSERT_EQ(0, VEXLOARM_SWO_EnableTarget(m_info.CoreClockHz, speeds[0], 0, 1));
    ASSERT_TRUE(RunPasses(1000));
    ASSERT_EQ(0, VEXLOARM_Halt());
    EXPECT_EQ(kBanner, Stimulus());
    EXPECT_EQ("Tavix", Stimulus(5)) << "a read removes nothing";
    // Six bytes are "Tavix" and the space after it, so what remains starts at kBanner + 6. Without
    // a count, the flush further down empties the buffer.
    uint32_t n = 6;
    ASSERT_EQ(0, VEXLOARM_SWO_Control(VEXLO_SWO_CMD_FLUSH, &n));
    EXPECT_EQ(std::string(kBanner + 6), Stimulus());
    ASSERT_EQ(0, VEXLOARM_SWO_Control(VEXLO_SWO_CMD_FLUSH, nullptr));
    EXPECT_EQ("", Stimulus());

    // Each echo of the mailbox prints a line; with SWO off nothing comes,
    // and the firmware does not wait for a port that nobody enabled.
    ASSERT_EQ(0, VEXLO_MBXERMINAL_Control(VEXLO_MBX_CMD_START, nullptr));
    ASSERT_EQ(3, VEXLO_MBXERMINAL_Write(0, "abc", 3));
    ASSERT_TRUE(RunPasses(1000));
    EXPECT_EQ("echo 3\n", Stimulus());
    ASSERT_EQ(0, VEXLOARM_SWO_Control(VEXLO_SWO_CMD_FLUSH, nullptr));
    ASSERT_EQ(0, VEXLOARM_SWO_DisableTarget(1));
    // The firmware still echoes with SWO off; only its printed line is lost. The first echo was
    // never read, so the mailbox read below returns both, "abcde".
    ASSERT_EQ(2, VEXLO_MBXERMINAL_Write(0, "de", 2));
    ASSERT_TRUE(RunPasses(1000));
    EXPECT_EQ("", Stimulus());
    EXPECT_EQ("abcde", MbxRead());
    EXPECT_EQ(0, VEXLOARM_Halt());
}

// Bytes written to the mailbox come back through it; the block is found by
// searching RAM, at the symbol's address or in the search ranges.
TEST_P(VexloChannels, MailboxEchoes)
{
    const uint32_t cb = DataSym("_Korvel_MBX");
    char buf[8];
    EXPECT_EQ(-1, VEXLO_MBXERMINAL_Read(0, buf, sizeof buf)) << "not started";
    ASSERT_EQ(0, VEXLO_MBXERMINAL_Control(VEXLO_MBX_CMD_START, nullptr));
    // The answer is 0 and not -1: the terminal is started, but no block has been found.
    EXPECT_EQ(0, VEXLO_MBXERMINAL_Write(0, "x", 1)) << "the firmware has not filled the block yet";
    ASSERT_TRUE(RunPasses(100));
    const std::string hello = "hello, mailbox";
    EXPECT_EQ(int(hello.size()), VEXLO_MBXERMINAL_Write(0, hello.data(), uint32_t(hello.size())));
    // Arrival in the ring is not enough; the firmware must have sent back all 14 bytes before the
    // read can expect the whole text.
    ASSERT_TRUE(Until([&] { return Word(DataSym("g_echoed")) >= hello.size(); }));
    EXPECT_EQ(hello, MbxRead());
    EXPECT_EQ("", MbxRead()) << "drained";

    struct Case {
        const char *name;
        std::string command;
        bool found;
    };
    char where[64];
    // In each comma expression snprintf fills the buffer and the std::string then copies it. List
    // initialisers run in order, so one buffer serves all the cases.
    const Case kCases[] = {
        {"the symbol's address", (snprintf(where, sizeof where, "SetMBXAddr 0x%x", cb), where), true},
        {"a wrong address", "SetMBXAddr 0x4", false},
        {"ranges around the block",
         (snprintf(where, sizeof where, "SetMBXSearchRanges 0x%X 0x100, 0x%X 0x40", m_info.RAMAddr + 0x10000, cb),
          where), true},
        {"ranges without the block",
         (snprintf(where, sizeof where, "SetMBXSearchRanges 0x%X 0x1000", m_info.RAMAddr + 0x10000), where), false},
    };
    // The firmware must not run here: it would echo each z, while the cases expect empty reads and
    // the ring check at the end counts on the z bytes still lying there.
    ASSERT_EQ(0, VEXLOARM_Halt());
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        char answer[128] = "";
        ASSERT_EQ(0, VEXLOARM_ExecCommand(c.command.c_str(), answer, sizeof answer)) << answer;
        EXPECT_EQ(c.found ? 1 : 0, VEXLO_MBXERMINAL_Write(0, "z", 1));
        EXPECT_EQ("", MbxRead());
        // Withdraws the address that the case set, so that the cases after it depend on their
        // search ranges.
        if (c.command.rfind("SetMBXAddr", 0) == 0) {
            char reset[] = "SetMBXAddr 0xFFFFFFFF";
            ASSERT_EQ(0, VEXLOARM_ExecCommand(reset, answer, sizeof answer));
        }
    }

    // A full ring takes what fits (one byte stays free); the z of the two
    // cases that found the block are still unread.
    char range[64];
    // The last case left ranges without the block, so the search is pointed at the start of RAM,
    // where the block can be found again.
    snprintf(range, sizeof range, "SetMBXSearchRanges 0x%X 0x1000", m_info.RAMAddr);
    ASSERT_EQ(0, VEXLOARM_ExecCommand(range, buf, sizeof buf));
    std::string big(100, 'q');
    // Of 64 bytes one stays free and two hold a z, so 61 of the 100 are taken. The next write
    // finds no room and gives 0, not an error.
    EXPECT_EQ(64 - 1 - 2, VEXLO_MBXERMINAL_Write(0, big.data(), uint32_t(big.size())));
    EXPECT_EQ(0, VEXLO_MBXERMINAL_Write(0, "q", 1));
}

// A block whose fields were damaged (by the firmware or a stray write) is
// refused instead of being followed.
TEST_P(VexloChannels, DamagedBlockIsRefused)
{
    const uint32_t cb = DataSym("_Korvel_MBX");
    ASSERT_EQ(0, VEXLO_MBXERMINAL_Control(VEXLO_MBX_CMD_START, nullptr));
    ASSERT_TRUE(RunPasses(100));
    ASSERT_EQ(0, VEXLOARM_Halt());
    char buf[8];
    EXPECT_EQ(-1, VEXLO_MBXERMINAL_Read(1, buf, sizeof buf)) << "one channel only";
    // The target addresses come from the host's own structures, so these must have the layout the
    // firmware uses.
    const uint32_t up = cb + offsetof(VEXLO_MBX_CB, aChannel) + offsetof(VEXLO_MBX_CHANNEL, Up);
    const uint32_t down = cb + offsetof(VEXLO_MBX_CB, aChannel) + offsetof(VEXLO_MBX_CHANNEL, Down);
    struct Case {
        const char *name;
        uint32_t addr, value;
        // Chooses the call that has to notice the damage: a read follows the Up ring, a write the
        // Down ring.
        bool read;
    };
    // Each case spoils one field. The ring past RAM starts 8 bytes before its end, so its first
    // bytes are valid and only its length carries it over.
    const Case kCases[] = {
        {"no channels", cb + uint32_t(offsetof(VEXLO_MBX_CB, NumChannels)), 0, true},
        {"too many channels", cb + uint32_t(offsetof(VEXLO_MBX_CB, NumChannels)), 1000, true},
        {"ring in flash", up + uint32_t(offsetof(VEXLO_MBX_RING, Buf)), 0x08000000, true},
        {"ring past RAM", down + uint32_t(offsetof(VEXLO_MBX_RING, Buf)), m_info.RAMAddr + m_info.RAMSize - 8, false},
        {"offset outside the ring", up + uint32_t(offsetof(VEXLO_MBX_RING, WrOff)), 5000, true},
        {"huge ring", down + uint32_t(offsetof(VEXLO_MBX_RING, Size)), 0x7FFFFFFF, false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The old value goes back after each case, so the next one meets a single damaged field.
        // The target is halted, so the firmware neither runs on the bad values nor overwrites
        // them.
        const uint32_t saved = Word(c.addr);
        ASSERT_EQ(0, VEXLOARM_WriteU32(c.addr, c.value));
        EXPECT_EQ(-1, c.read ? VEXLO_MBXERMINAL_Read(0, buf, sizeof buf) : VEXLO_MBXERMINAL_Write(0, "a", 1));
        ASSERT_EQ(0, VEXLOARM_WriteU32(c.addr, saved));
    }
    // The restored block works again without a new start command.
    EXPECT_EQ(1, VEXLO_MBXERMINAL_Write(0, "a", 1)) << "repaired";
    ASSERT_EQ(0, VEXLO_MBXERMINAL_Control(VEXLO_MBX_CMD_STOP, nullptr));
    EXPECT_EQ(-1, VEXLO_MBXERMINAL_Write(0, "a", 1)) << "stopped";
}

// Samples come at the interval of the core's time, with the values the
// firmware had then, and only while the target runs.
TEST_P(VexloChannels, SamplingRecordsAtTheInterval)
{
    const uint32_t passes = DataSym("g_passes"), wave = DataSym("g_wave");
    // Two blocks of four bytes and a four-byte stamp make a record of 12 bytes, the unit of the
    // arithmetic below.
    const VEXLO_HSS_MEM_BLOCK_DESC blocks[] = {{passes, 4, {0, 0}}, {wave, 4, {0, 0}}};
    const int kIntervalUs = 100;
    ASSERT_EQ(0, VEXLO_HSS_Start(blocks, 2, kIntervalUs, 0));
    ASSERT_TRUE(RunPasses(100000));
    ASSERT_EQ(0, VEXLOARM_Halt());
    // Has to hold all samples of the run, or the later check for an empty buffer would find the
    // rest.
    std::vector<uint8_t> data(250000);
    const int n = VEXLO_HSS_Read(data.data(), uint32_t(data.size()));
    ASSERT_GT(n, 12 * 10);
    ASSERT_EQ(0, n % 12) << "whole records of a stamp and two words";
    uint32_t firstStamp = 0, lastStamp = 0, lastPasses = 0;
    for (int off = 0; off < n; off += 12) {
        uint32_t rec[3];
        memcpy(rec, &data[size_t(off)], sizeof rec);
        SCOPED_TRACE(off / 12);
        // The first record has no predecessor to compare with. For the others the tolerance is 100
        // / 20 + 1 = 6 microseconds around the expected stamp.
        if (off) {
            // A run stops on the instruction that passes the sample's time
            // (failing IT instructions run on), so a sample may come a
            // little late; the next is due on the interval's grid.
            EXPECT_NEAR(double(lastStamp + kIntervalUs), double(rec[0]), kIntervalUs / 20 + 1)
                << "one interval of the core's clock";
            // The counter has to grow from sample to sample, which shows that each record holds
            // fresh memory and not a repeated copy.
            EXPECT_GT(rec[1], lastPasses);
        } else {
            firstStamp = rec[0];
        }
        EXPECT_LE(rec[2], 100u);
        lastStamp = rec[0];
        lastPasses = rec[1];
    }
    // Small delays must not add up: 50 records have to end within 6 microseconds of the first
    // stamp plus 4900.
    EXPECT_NEAR(double(firstStamp + uint32_t(n / 12 - 1) * kIntervalUs), double(lastStamp), kIntervalUs / 20 + 1)
        << "no drift";
    EXPECT_EQ(0, VEXLO_HSS_Read(data.data(), uint32_t(data.size()))) << "drained";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0, VEXLO_HSS_Read(data.data(), uint32_t(data.size()))) << "nothing while halted";
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    // Eleven bytes cannot hold a record, so that read has to give 0 even while samples wait; 24
    // bytes take exactly two.
    ASSERT_TRUE(Until([&] { return VEXLO_HSS_Read(data.data(), 11) == 0 && VEXLO_HSS_Read(data.data(), 24) == 24; }));
    ASSERT_EQ(0, VEXLO_HSS_Stop());
    EXPECT_EQ(0, VEXLOARM_Halt());
}

// The file name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Io, VexloChannels, ::testing::ValuesIn(TestSupport::kIoFirmware),
                         [](const auto &info) { return std::string(info.param.file); });

// Closes the probe after the test even when a failed ASSERT leaves the body early.
class VexloChannelCalls : public ::testing::Test {
protected:
    void TearDown() override { VEXLOARM_Close(); }
};

TEST_F(VexloChannelCalls, SamplingRequestsChecked)
{
    const VEXLO_HSS_MEM_BLOCK_DESC word = {0x20000000, 4, {0, 0}};
    EXPECT_EQ(VEXLO_HSS_ERR_UNSPECIFIED, VEXLO_HSS_Start(&word, 1, 1000, 0)) << "not connected";
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM4"));
    // One array serves both sides of the limit: its first 511 entries are accepted, all 512 are
    // refused.
    std::vector<VEXLO_HSS_MEM_BLOCK_DESC> many(512, word);
    struct Case {
        const char *name;
        const VEXLO_HSS_MEM_BLOCK_DESC *blocks;
        int count, interval, rc;
    };
    const VEXLO_HSS_MEM_BLOCK_DESC unmapped = {0x60000000, 4, {0, 0}};
    const VEXLO_HSS_MEM_BLOCK_DESC empty = {0x20000000, 0, {0, 0}};
    const VEXLO_HSS_MEM_BLOCK_DESC tooBig = {0x20000000, 70000, {0, 0}};
    // The range starts inside RAM, but 0x2001FFFC + 8 is 0x20020004, past the end. A check of the
    // start address alone would let it through.
    const VEXLO_HSS_MEM_BLOCK_DESC pastRam = {0x2001FFFC, 8, {0, 0}};
    const Case kCases[] = {
        {"511 ranges", many.data(), 511, 1000, 0},
        {"512 ranges", many.data(), 512, 1000, VEXLO_HSS_ERR_TOO_MANY_BLOCKS},
        {"no ranges", many.data(), 0, 1000, VEXLO_HSS_ERR_UNSPECIFIED},
        {"null", nullptr, 1, 1000, VEXLO_HSS_ERR_UNSPECIFIED},
        {"negative interval", &word, 1, -1, VEXLO_HSS_ERR_UNSPECIFIED},
        {"fastest", &word, 1, 0, 0},
        {"unmapped", &unmapped, 1, 1000, VEXLO_HSS_ERR_UNSPECIFIED},
        {"empty range", &empty, 1, 1000, VEXLO_HSS_ERR_UNSPECIFIED},
        {"past the end of RAM", &pastRam, 1, 1000, VEXLO_HSS_ERR_UNSPECIFIED},
        {"record too large", &tooBig, 1, 1000, VEXLO_HSS_ERR_NO_MEMORY},
    };
    // Accepted cases are not stopped in between, so later requests are made with sampling already
    // started; the Stop below ends it.
    for (const Case &c : kCases)
        EXPECT_EQ(c.rc, VEXLO_HSS_Start(c.blocks, c.count, c.interval, 0)) << c.name;
    EXPECT_EQ(-1, VEXLO_HSS_Read(nullptr, 16));
    EXPECT_EQ(0, VEXLO_HSS_Stop());
    uint8_t b;
    EXPECT_EQ(-1, VEXLO_MBXERMINAL_Control(7, nullptr));
    EXPECT_EQ(-1, VEXLOARM_SWO_ReadStimulus(-1, &b, 1));
    EXPECT_EQ(-1, VEXLOARM_SWO_Control(1, nullptr));
    EXPECT_EQ(-1, VEXLOARM_SWO_EnableTarget(120000000, 0, 0, 1)) << "no speed";
    EXPECT_EQ(-1, VEXLOARM_SWO_EnableTarget(120000000, 1000000, 0, 0)) << "no port";
    EXPECT_EQ(-1, VEXLOARM_SWO_EnableTarget(120000000, 1000000, 3, 1)) << "unknown mode";
    // With the probe closed, calls that need a connection have to fail again and not act on the
    // earlier one.
    VEXLOARM_Close();
    EXPECT_EQ(-1, VEXLO_MBXERMINAL_Control(VEXLO_MBX_CMD_START, nullptr)) << "not connected";
    EXPECT_EQ(-1, VEXLOARM_SWO_DisableTarget(1));
}

} // namespace
