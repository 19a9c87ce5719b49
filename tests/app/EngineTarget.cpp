// The whole engine on the simulated target with a sample firmware loaded and halted.
#include "tests/app/EngineTarget.h"

#include "core/CallStackDriver.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "foundation/AppEnvironment.h"
#include "platform/vexlo/Vexlo.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/support/SourceLines.h"

#include <QObject>

#include <gtest/gtest.h>

// Brings up an engine over a simulated target and lets a test drive it step by step. Run control
// schedules a device job, waits for it, then pumps events until the call stack has been unwound.
// Start must succeed first, because Dev dereferences the engine it creates. The handler connected
// there counts completed unwinds and keeps frame 0's PC; later waits compare that count with an
// earlier one to tell a new unwind from an old one. Teardown closes the program database while the
// engine still exists, then destroys the engine and restores Qt's default message handler.
CEngineTarget::~CEngineTarget()
{
    ElfApi::Deinit();
    m_engine.reset();
    qInstallMessageHandler(nullptr);
}

CDevice &CEngineTarget::Dev() { return m_engine->Device(); }

// The ELF is parsed first, so a missing sample ends the call before an engine exists, and Dev must
// not be used then. A later failure leaves the finished stages in place for the destructor to
// undo.
std::string CEngineTarget::Start(const TestSupport::SampleFirmware &fw)
{
    m_path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(fw.file));
    if (m_elf.Load(m_path.toStdString()) != 0)
        return "sample firmware not built: " + m_path.toStdString();
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    m_engine.reset(new CEngine);
    // The call stack outlives this target: the connection ends with the receiver.
    QObject::connect(CCallStack::_GetSingleton(), &CCallStack::UnwindComplete, &m_receiver, [this] {
        ++m_unwinds;
        m_lastUnwoundPC = CCallStack::_GetSingleton()->Frame(0).PC();
    });
    if (CorePlugin::Init(fw.coreId) != 0)
        return std::string("core support plugin did not load for ") + fw.file;
    if (ElfApi::Init(m_path) != ElfApi::ELF_API_OK)
        return "program database did not load " + m_path.toStdString();
    Core::AnalyzeAllFunctions();
    DeviceTest::ConnectAndLoad(Dev(), m_rec, m_elf, fw.device);
    // The loader borrows the read results; the data provider takes them back.
    DEVEVENT_SetReadResultListener(CDeviceDataProvider::_GetSingleton());
    if (!fw.arm) {
        // A RISC-V core starts at its reset address; the session's after-reset script moves it to the entry.
        const U32 pcIdx = U32(Dev().GetPCProbeIndex());
        // A nonzero schedule result skips the wait; a wait result of zero or less also counts as
        // failure.
        if (Dev().ScheduleWriteReg(pcIdx, m_elf.Entry()) != 0 || Dev().WaitForJob(JT_WRITE_REG, true, 10000) <= 0)
            return "could not set the PC to the entry";
        DeviceTest::DrainEvents();
    }
    return {};
}

U32 CEngineTarget::LineAddr(const char *file, int line)
{
    for (const QString &path : ElfApi::GetSrcFilePaths()) {
        // The slash makes the whole file name match: "main.c" fits "/src/main.c" but not
        // "/src/domain.c".
        if (!path.endsWith(QLatin1Char('/') + QLatin1String(file)))
            continue;
        // Kept signed and 64 bits wide so that a negative "no address" stays distinct from
        // addresses at or above 0x80000000. The loop then tries the next path with the same file
        // name.
        const I64 a = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(path), line, 0));
        if (a >= 0)
            return U32(a);
    }
    return 0;
}

int CEngineTarget::MarkedLine(const char *sourceFile, const char *name)
{
    return TestSupport::LineWithText(QString::fromLatin1(sourceFile), QByteArray("stop: ") + name);
}

int CEngineTarget::LineHolding(const char *sourceFile, const char *text)
{
    return TestSupport::LineWithText(QString::fromLatin1(sourceFile), QByteArray(text));
}

// An ASSERT that fails returns from this method only, so callers must check HasFatalFailure before
// they rely on the halt.
void CEngineTarget::RunTo(U32 addr)
{
    // LineAddr gives 0 for a line without code; this stops such a lookup from becoming a
    // breakpoint at address 0.
    ASSERT_NE(0u, addr);
    ASSERT_EQ(0, Dev().ScheduleSetBreakpoint(addr, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_GT(Dev().WaitForJob(JT_SET_BP, true, 10000), 0);
    // Cleared before the target starts, so that a line recorded at an earlier halt cannot satisfy
    // the wait below.
    m_rec.Clear();
    const U64 before = m_unwinds;
    ASSERT_EQ(0, Dev().ScheduleContinue(GO_USER));
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceHaltDone"));
    ASSERT_EQ(addr, Dev().GetPC());
    ASSERT_EQ(0, Dev().ScheduleClearBreakpoint(addr));
    ASSERT_GT(Dev().WaitForJob(JT_CLEAR_BP, true, 10000), 0);
    // An unwind of this halt: earlier ones may still end while the target starts.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_unwinds > before && m_lastUnwoundPC == addr; }))
        << "the unwind did not complete";
}

U32 CEngineTarget::ReadU32(U32 addr)
{
    U32 value = 0;
    EXPECT_EQ(0, VEXLOARM_ReadMem(addr, 4, &value));
    return value;
}

void CEngineTarget::RunUntilCounted(U32 counterAddr, U32 count)
{
    // The goal is relative to the present count: a counter at 250 with count 100 runs until 350.
    // The poll tests for at least that value, as the counter can pass it between two reads.
    const U32 until = ReadU32(counterAddr) + count;
    m_rec.Clear();
    ASSERT_EQ(0, Dev().ScheduleContinue(GO_USER));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return ReadU32(counterAddr) >= until; }, 20000));
    // Sampled just before the halt, so only an unwind that completes later ends the last wait. No
    // PC is compared, since the place where the halt lands is not known beforehand.
    const U64 unwinds = m_unwinds;
    ASSERT_EQ(0, Dev().ScheduleHalt());
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceHaltDone"));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_unwinds > unwinds; }));
}

U64 CEngineTarget::Step(int job)
{
    m_rec.Clear();
    const U64 before = m_unwinds;
    // Any job other than the three named makes an instruction step, but the wait below uses job
    // itself, so the caller must pass the matching type. The checks are EXPECT because ASSERT
    // needs a void function; after a failure the method still runs on and returns a PC.
    EXPECT_EQ(0, job == JT_STEP_OUT    ? Dev().ScheduleStepOut()
                 : job == JT_STEP_OVER ? Dev().ScheduleStepOver()
                 : job == JT_STEP_INTO ? Dev().ScheduleStepInto() : Dev().ScheduleStepInst());
    EXPECT_GT(Dev().WaitForJob(job, true, 20000), 0);
    EXPECT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceStepped"));
    EXPECT_TRUE(DeviceTest::PumpUntil([&] { return m_unwinds > before && m_lastUnwoundPC == Dev().GetPC(); }))
        << "no unwind after the step";
    return Dev().GetPC();
}

bool CEngineTarget::WaitForUnwind(int timeoutMs)
{
    // Counted from entry: an unwind that completed before the call does not end this wait.
    const U64 before = m_unwinds;
    return DeviceTest::PumpUntil([&] { return m_unwinds > before; }, timeoutMs);
}

void CEngineTarget::WriteU32(U32 addr, U32 value)
{
    ASSERT_EQ(0, Dev().ScheduleWriteMem(addr, 4, reinterpret_cast<const U8 *>(&value), 0, AW_DEFAULT, 0));
    ASSERT_GT(Dev().WaitForJob(JT_WRITE_MEM, true, 10000), 0);
    DeviceTest::DrainEvents();
}
