// A device on the simulated target with the core plugin and a program database, for the stepping tests.
#include "tests/device/SteppingTestUtil.h"

#include "core/PluginCoreAccess.h"
#include "device/DeviceEventQueue.h"
#include "platform/vexlo/VexloRegs.h"

#include <gtest/gtest.h>


// Drives a simulated target for the stepping tests. Start loads the ELF image and its program
// database, starts the core plugin over them, and only then creates the device, so registers and
// line lookups are ready when it connects. The stepping and breakpoint helpers schedule a job and
// block until it ends, which lets a test read the PC right after the call. Teardown runs in
// reverse order: device, queued events, plugin.
CSteppingTarget::~CSteppingTarget()
{
    m_dev.reset();  // the device thread stops before the plugin goes
    DeviceTest::DrainEvents();
    SteppingCore::Stop(m_file);
}

std::string CSteppingTarget::Start(const StepFirmware &fw)
{
    if (m_dev) {   // started before: from the beginning again
        m_dev.reset();
        DeviceTest::DrainEvents();
        SteppingCore::Stop(m_file);
        m_file = nullptr;
    }
    m_fw = fw;
    DeviceTest::DrainEvents();
    const std::string path = std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf";
    if (m_elf.Load(path) != 0)
        return "sample firmware not built: " + path;
    if (m_prog.Load(path, fw.arm) != 0)
        return m_prog.Error().toStdString();
    std::string why;
    m_file = SteppingCore::Start(path, fw.plugin, fw.coreId, m_elf, &why);
    if (!m_file)
        return why;
    m_dev = CDevice::Create();
    // Both the core access and the program database are handed over before the connect. The device
    // gets a pointer to m_prog, which is declared before m_dev and so outlives it.
    m_dev->SetCoreAccess(Core::GetPluginCoreAccess());
    m_dev->SetProgramInfo(&m_prog);
    DeviceTest::ConnectAndLoad(*m_dev, m_rec, m_elf, fw.device);
    return {};
}

U64 CSteppingTarget::Step(int jobType)
{
    // Cleared before the job is scheduled, so the wait below cannot match an OnDeviceStepped left
    // over from an earlier step.
    m_rec.Clear();
    // Stays -1 for a job type the switch does not know, so the check on rc fails the test.
    int rc = -1;
    switch (jobType) {
    case JT_STEP_INST: rc = m_dev->ScheduleStepInst(); break;
    case JT_STEP_INTO: rc = m_dev->ScheduleStepInto(); break;
    case JT_STEP_OVER: rc = m_dev->ScheduleStepOver(); break;
    case JT_STEP_OUT: rc = m_dev->ScheduleStepOut(); break;
    default: break;
    }
    EXPECT_EQ(0, rc);
    EXPECT_GT(m_dev->WaitForJob(jobType, true, 20000), 0);
    EXPECT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceStepped")) << m_rec.lines.join('\n').toStdString();
    return PC();
}

void CSteppingTarget::SetBreakpoint(U32 addr)
{
    EXPECT_EQ(0, m_dev->ScheduleSetBreakpoint(addr, BP_STATE_ON, BP_TYPE_ANY));
    EXPECT_GT(m_dev->WaitForJob(JT_SET_BP, true, 10000), 0);
}

void CSteppingTarget::ClearBreakpoint(U32 addr)
{
    EXPECT_EQ(0, m_dev->ScheduleClearBreakpoint(addr));
    EXPECT_GT(m_dev->WaitForJob(JT_CLEAR_BP, true, 10000), 0);
}

void CSteppingTarget::RunToLine(I64 line)
{
    // FirstAddr gives 0 both for an unknown file and for a line without code.
    const U32 addr = m_prog.FirstAddr("demo.c", line);
    ASSERT_NE(0u, addr) << "no code on line " << line;
    RunTo(addr);
}

void CSteppingTarget::RunTo(U32 addr)
{
    SetBreakpoint(addr);
    // Emptied after the breakpoint job and before the continue, so the halt seen below comes from
    // this run.
    m_rec.Clear();
    ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceHaltDone"));
    ASSERT_EQ(addr, PC());
    ClearBreakpoint(addr);
    m_rec.Clear();
}

std::string CSteppingTarget::Func()
{
    const CTestProgramInfo::Func *f = m_prog.FuncAt(U32(PC()));
    return f ? f->name : std::string();
}

U64 CSteppingTarget::ReadReg(U32 probeIdx)
{
    U64 v = 0;
    EXPECT_EQ(0, VEXLO_PRIV_ReadReg(probeIdx, &v));
    return v;
}

U64 CSteppingTarget::LinkRegister()
{
    // On ARM, bit 0 of the return address marks Thumb state and is not part of the address:
    // 0x080001c5 becomes 0x080001c4.
    return m_fw.arm ? ReadReg(VEXLO_ARM_LR) & ~1ull : ReadReg(1);
}

U64 CSteppingTarget::SP()
{
    return ReadReg(m_fw.arm ? U32(VEXLO_ARM_SP) : 2u);
}
