// Reading execution data for the code profile on the simulated targets: statistics while running and when halted,
// the idle-tick stop, the run time and the status line.
#include "TraceTargetUtil.h"

#include "core/CodeProfile.h"
#include "device/Device.h"
#include "platform/vexlo/Vexlo.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "ui/trace/CodeProfileReader.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using TestSupport::SampleFirmware;

namespace {

class CodeProfileReaderTarget : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const std::string why = m_t.Start(GetParam());
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        CCodeProfileReader::HOOKS hooks;
        hooks.IsActive = [] { return true; };
        hooks.IsShown = [] { return true; };
        hooks.CodeRanges = [this] {
            QAddrRanges ranges;
            // The functions of the loop, as the profile model lists code ranges.
            ElfApi::RunLocked([&] {
                for (const char *name : {"main", "Step", "Mix"})
                    for (ELF_SYM_HANDLE f : ElfApi::FindSymsByName(QLatin1String(name), true, true, false, false, false))
                        if (ElfApi::IsFuncSym(f))
                            ranges << ElfApi::GetSymAddrRange(f);
            });
            return ranges;
        };
        hooks.UpdateCounts = [this] { ++m_updates; };
        hooks.Resort = [this] { ++m_resorts; };
        m_reader = std::make_unique<CCodeProfileReader>(hooks);
    }
    void TearDown() override
    {
        m_reader.reset();
        CodeProfile::Reset();
    }
    CTraceTarget m_t;
    std::unique_ptr<CCodeProfileReader> m_reader;
    int m_updates = 0;
    int m_resorts = 0;
};

// Counts arrive while the target runs and keep growing; after the halt the
// total equals the instructions the core executed since the clear, the
// polling stops by itself and the status line shows the count and a rate.
TEST_P(CodeProfileReaderTarget, StatisticsWhileRunningAndWhenHalted)
{
    CDevice &dev = m_t.Dev();
    ASSERT_TRUE(dev.GetHWCapabilityFlag(2)) << "the simulated probe streams statistics";
    m_reader->ClearData();
    ASSERT_TRUE(TestSupport::PumpUntil([&] { return !dev.IsJobQueued(JT_FLUSH_STRACE_BUFFER); }));
    QCoreApplication::processEvents();
    const U64 cycles = VEXLO_SIM_GetCycleCount();
    EXPECT_EQ(QStringLiteral("Code Profile Instruction Count: 0 in 0s (0/s)"), m_reader->GetStatusText());

    m_reader->OnDeviceAboutToResume();
    ASSERT_EQ(0, dev.ScheduleContinue(GO_USER));
    ASSERT_TRUE(TestSupport::PumpUntil([&] { return CodeProfile::TotalInstCount > 0 && m_updates > 1; }, 20000))
        << "statistics read while running";
    const U64 whileRunning = CodeProfile::TotalInstCount;
    EXPECT_TRUE(dev.IsRunning());
    ASSERT_TRUE(TestSupport::PumpUntil([&] { return CodeProfile::TotalInstCount > whileRunning; }, 20000));

    m_t.Engine().Rec().Clear();
    ASSERT_EQ(0, dev.ScheduleHalt());
    ASSERT_TRUE(WaitForRecorded(m_t.Engine().Rec(), QStringLiteral("OnDeviceHaltDone")));
    const U64 executed = VEXLO_SIM_GetCycleCount() - cycles;
    ASSERT_TRUE(TestSupport::PumpUntil([&] { return CodeProfile::TotalInstCount == executed; }, 20000))
        << CodeProfile::TotalInstCount << " of " << executed;
    ASSERT_TRUE(TestSupport::PumpUntil([&] { return !m_reader->IsReadTimerActive(); }, 20000))
        << "idle ticks while halted stop the polling";
    EXPECT_GE(m_resorts, 1);
    EXPECT_GT(m_reader->GetRunTimeMs(), 0u);
    const QString status = m_reader->GetStatusText();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Code Profile Instruction Count: ") + Util::FormatDec(executed, true)))
        << status.toStdString();
    EXPECT_FALSE(status.contains(QLatin1Char(','))) << "grouped with U+2008, not commas";
}

// A failed statistics read clears the pending data; a result whose entries
// fall short of its ranges stores the ranges before and skips the rest.
TEST_P(CodeProfileReaderTarget, ShortOrFailedResultsStoreOnlyWhatArrived)
{
    m_reader->StartReadTimer();
    EXPECT_EQ(1, m_reader->GetDataPending());
    m_reader->OnDeviceReadInstStatsFailed(0, nullptr);
    EXPECT_EQ(0, m_reader->GetDataPending());
    CodeProfile::Reset();
    const U32 ranges[4] = {0x1000, 0x1008, 0x2000, 0x2010};
    const U64 exec[12] = {5, 0, 1, 0, 9, 9, 9, 9, 9, 9, 9, 9};
    const U64 notTaken[12] = {};
    m_reader->OnDeviceReadInstStatsDone(2, ranges, 6, 123, 0, exec, notTaken);
    EXPECT_EQ(1, m_reader->GetDataPending());
    EXPECT_EQ(5u, CodeProfile::GetInstExecCount(0x1000));
    EXPECT_EQ(0u, CodeProfile::GetInstExecCount(0x2000)) << "the second range needed 8 entries, 6 came";
    m_reader->OnDeviceReadInstStatsDone(2, ranges, 12, 123, 0, exec, notTaken);
    EXPECT_EQ(0, m_reader->GetDataPending()) << "an unchanged total is no new data";
    EXPECT_EQ(0u, CodeProfile::GetInstExecCount(0x2000));
}

INSTANTIATE_TEST_SUITE_P(Cores, CodeProfileReaderTarget, ::testing::ValuesIn(TestSupport::kTraceFirmware));

} // namespace
