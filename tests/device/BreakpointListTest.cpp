// Tests of the device's code breakpoint list on an unconnected device (the list alone).
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "tests/device/DeviceTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

class DeviceBreakpointList : public CDeviceFixture {
protected:
    void Run()
    {
        ASSERT_GT(m_dev->WaitForJob(JT_ANY, true, -1), 1);
    }
    std::vector<U32> Listed()
    {
        std::vector<U32> out;
        for (U32 a = 0x100; a < 0x100 + 4 * 300; a += 4)
            if (m_dev->GetBPInfo(a).occupied)
                out.push_back(a);
        return out;
    }
};

TEST_F(DeviceBreakpointList, RemovalKeepsTheOthersInOrder)
{
    const U32 addrs[5] = {0x100, 0x104, 0x108, 0x10C, 0x110};
    ASSERT_EQ(0, m_dev->ScheduleSetBreakpoints(5, addrs, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, m_dev->ScheduleClearBreakpoint(0x108));
    Run();
    EXPECT_EQ((std::vector<U32>{0x100, 0x104, 0x10C, 0x110}), Listed());
    EXPECT_EQ(4, m_dev->GetBPCount());
    EXPECT_EQ((QStringList{"OnDeviceSetBPsDone count=5", "OnDeviceBPStateChanged", "OnDeviceClearBPDone addr=0x00000108",
                           "OnDeviceBPStateChanged"}),
              m_rec.lines);
}

TEST_F(DeviceBreakpointList, FullListRefusesNewAddressesButUpdatesListedOnes)
{
    std::vector<U32> addrs;
    for (U32 i = 0; i < DEVICE_NUM_BPS; i++)
        addrs.push_back(0x100 + 4 * i);
    ASSERT_EQ(0, m_dev->ScheduleSetBreakpoints(U32(addrs.size()), addrs.data(), BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(0x100 + 4 * DEVICE_NUM_BPS, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(0x100, BP_STATE_DISABLED, BP_TYPE_HARD));
    Run();
    EXPECT_EQ(DEVICE_NUM_BPS, m_dev->GetBPCount());
    EXPECT_TRUE(m_rec.lines.contains(QString("OnDeviceSetBPFailed addr=0x%1").arg(0x100 + 4 * DEVICE_NUM_BPS, 8, 16, QChar('0'))));
    const BP first = m_dev->GetBPInfo(0x100);
    EXPECT_EQ(BP_STATE_DISABLED, first.state);
    EXPECT_EQ(BP_TYPE_HARD, first.type);
}

TEST_F(DeviceBreakpointList, ResetZeroesHitCountsAndClearAllEmptiesTheList)
{
    const U32 addrs[2] = {0x200, 0x204};
    ASSERT_EQ(0, m_dev->ScheduleSetBreakpoints(2, addrs, BP_STATE_ON, BP_TYPE_SOFT));
    Run();
    m_dev->SetBPConditional(0x204, true);
    ASSERT_EQ(0, m_dev->ScheduleResetBreakpoints());
    Run();
    EXPECT_EQ(1, m_dev->GetBPInfo(0x204).conditional);
    EXPECT_EQ(0u, m_dev->GetBPInfo(0x200).hitCount);
    ASSERT_EQ(0, m_dev->ScheduleClearAllBreakpoints());
    Run();
    EXPECT_EQ(0, m_dev->GetBPCount());
    EXPECT_EQ(BP_STATE_OFF, m_dev->GetBPInfo(0x200).state);
}

// A conditional mark given while set jobs are queued: the entry a job makes
// carries it, also when a queued clear removes the entry the mark found (a
// script's Break.ClearAll, Break.SetOnSrc and Break.Edit at once); a mark
// taken back, or one for another address, leaves the entry plain.
TEST_F(DeviceBreakpointList, ConditionalMarkGivenBeforeTheSetReachesTheEntryItMakes)
{
    struct Case {
        const char *name;
        bool listedBefore;  // an entry exists, removed by a queued clear before the set
        std::vector<std::pair<U32, bool>> marks;  // given while the jobs are queued
        U8 expected;
    };
    const Case cases[] = {
        {"marked", false, {{0x300, true}}, 1},
        {"marked twice", false, {{0x300, true}, {0x300, true}}, 1},
        {"taken back", false, {{0x300, true}, {0x300, false}}, 0},
        {"another address", false, {{0x304, true}}, 0},
        {"none", false, {}, 0},
        {"marked on the entry a queued clear removes", true, {{0x300, true}}, 1},
        {"taken back on the entry a queued clear removes", true, {{0x300, true}, {0x300, false}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.listedBefore) {
            ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(0x300, BP_STATE_ON, BP_TYPE_ANY));
            Run();
        }
        {
            // The device thread waits until the marks are in.
            const std::lock_guard<std::recursive_mutex> hold(m_dev->Mutex());
            if (c.listedBefore) {
                ASSERT_EQ(0, m_dev->ScheduleClearAllBreakpoints());
            }
            ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(0x300, BP_STATE_ON, BP_TYPE_ANY));
            for (const auto &[addr, conditional] : c.marks)
                m_dev->SetBPConditional(addr, conditional);
        }
        Run();
        EXPECT_EQ(c.expected, m_dev->GetBPInfo(0x300).conditional);
        // The mark stays with the address until it is taken back.
        ASSERT_EQ(0, m_dev->ScheduleClearBreakpoint(0x300));
        ASSERT_EQ(0, m_dev->ScheduleSetBreakpoint(0x300, BP_STATE_ON, BP_TYPE_ANY));
        Run();
        EXPECT_EQ(c.expected, m_dev->GetBPInfo(0x300).conditional);
        m_dev->SetBPConditional(0x300, false);
        m_dev->SetBPConditional(0x304, false);
        EXPECT_EQ(0, m_dev->GetBPInfo(0x300).conditional);
        ASSERT_EQ(0, m_dev->ScheduleClearAllBreakpoints());
        Run();
    }
}

} // namespace
