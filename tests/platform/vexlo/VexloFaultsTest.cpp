// Cortex-M faults reach the firmware's handlers with the chip's status registers, as on QEMU; lockups halt.
#include "QemuReports.h"
#include "SampleTargetTest.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using TestTarget::Pc;
using TestTarget::Reg;
using TestTarget::WaitHalted;

constexpr uint32_t kScsCfsr = 0xE000ED28, kScsHfsr = 0xE000ED2C, kScsVtor = 0xE000ED08;
constexpr uint32_t kFaultRecordWords = 9;   // struct FaultRecord of the sample

std::vector<VEXLO_FAULT_NOTICE> TakeNotices()
{
    std::vector<VEXLO_FAULT_NOTICE> all;
    VEXLO_FAULT_NOTICE n {};
    n.SizeOfStruct = sizeof n;
    while (VEXLO_SIM_GetFaultNotice(&n) == 1)
        all.push_back(n);
    return all;
}

std::string Row(const uint32_t *r)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "exc=%u cfsr=%08x hfsr=%08x mmfar=%08x bfar=%08x shcsr=%08x excret=%08x pc=%08x xpsr=%08x", r[0], r[1],
                  r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
    return text;
}

// The fault program run to its end: its handlers' records, and the notices
// the probe gave of the faults.
class FaultsProgram : public CSampleTargetTest {
protected:
    std::vector<std::string> RunToEnd(const char *device = nullptr)
    {
        if (device) {
            VEXLOARM_Close();
            const std::string why = TestTarget::Start(&m_elf, GetParam().file, device);
            EXPECT_TRUE(why.empty()) << why;
        }
        EXPECT_EQ(0, TestTarget::RunToBreakpoint(CodeSym("Done"), true)) << device;
        uint32_t count = 0;
        EXPECT_EQ(0, VEXLOARM_ReadMem(DataSym("g_faultCount"), 4, &count));
        std::vector<std::string> rows;
        for (uint32_t i = 0; i < count && i < 16; i++) {
            uint32_t r[kFaultRecordWords] = {};
            EXPECT_EQ(0, VEXLOARM_ReadMem(DataSym("g_faults") + 4 * kFaultRecordWords * i, sizeof r, r));
            rows.push_back(Row(r));
            m_stackedPcs.push_back(r[7]);
        }
        return rows;
    }
    std::vector<uint32_t> m_stackedPcs;
};

// Every kind (precise data bus errors, an undefined instruction, a branch
// into ARM state, an unaligned load with UNALIGN_TRP, a division by zero
// with DIV_0_TRP, instruction fetches from no memory and from an
// execute-never region, FP with the FPU off, SVCall, a fault that cannot
// preempt SVCall, a disabled UsageFault, a fault under PRIMASK) reaches the
// handler with CFSR, HFSR, BFAR, SHCSR, EXC_RETURN and the stacked frame as
// the STM32F405 board of QEMU gives them; on every Cortex-M core with the
// same exception model alike.
TEST_P(FaultsProgram, EveryFaultReachesItsHandlerAsOnQemu)
{
    const std::vector<std::string> ours = RunToEnd();
    ASSERT_EQ(12u, ours.size());
    uint32_t svc = 0;
    EXPECT_EQ(0, VEXLOARM_ReadMem(DataSym("g_svcNumber"), 4, &svc));
    EXPECT_EQ(1u, svc) << "the last svc was #1";

    // One notice per fault, at the faulting instruction, naming the exception.
    const std::vector<VEXLO_FAULT_NOTICE> notices = TakeNotices();
    ASSERT_EQ(ours.size(), notices.size());
    static const char *const kNames[] = {"BusFault", "BusFault", "UsageFault", "UsageFault", "UsageFault", "UsageFault",
                                         "BusFault", "MemManage", "UsageFault", "HardFault", "HardFault", "HardFault"};
    for (size_t i = 0; i < notices.size(); i++) {
        SCOPED_TRACE(notices[i].sText);
        EXPECT_EQ(0u, notices[i].Flags & VEXLO_FAULT_LOCKUP);
        EXPECT_EQ(m_stackedPcs[i], notices[i].Pc);
        EXPECT_EQ(0, std::string(notices[i].sText).rfind(std::string("Fault taken: ") + kNames[i], 0));
    }
    EXPECT_TRUE(notices[0].Flags & VEXLO_FAULT_ADDR_VALID);
    EXPECT_EQ(0x30000000u, notices[0].Addr);

    if (!TestTarget::HaveQemu(true))
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    QStringList commands = TestTarget::GdbRunTo(QStringLiteral("Done"));
    for (size_t i = 0; i < ours.size(); i++)
        commands << QStringLiteral("printf \"@@ exc=%u cfsr=%08x hfsr=%08x mmfar=%08x bfar=%08x shcsr=%08x excret=%08x "
                                   "pc=%08x xpsr=%08x\\n\", g_faults[%1].exception, g_faults[%1].cfsr, g_faults[%1].hfsr, "
                                   "g_faults[%1].mmfar, g_faults[%1].bfar, g_faults[%1].shcsr, g_faults[%1].excReturn, "
                                   "g_faults[%1].stackedPc, g_faults[%1].stackedXpsr")
                        .arg(i);
    commands << QStringLiteral("printf \"@@ %u\\n\", g_faultCount");
    QString log;
    const QStringList qemu = TestTarget::QemuReports(GetParam().file, true, commands, &log);
    ASSERT_EQ(int(ours.size()) + 1, qemu.size()) << log.toStdString();
    for (size_t i = 0; i < ours.size(); i++)
        EXPECT_EQ(qemu[int(i)].toStdString(), ours[i]) << "fault " << i;
    EXPECT_EQ(QString::number(ours.size()), qemu.last());

    // The other cores of the ARMv7-M and ARMv8-M exception model.
    for (const char *device : {"SIM-CM3", "SIM-CM7", "SIM-CM33"})
        EXPECT_EQ(ours, RunToEnd(device)) << device;
}

// A step of the faulting store ends at the handler's first instruction;
// the handler runs, and its return resumes behind the store: every step as
// gdb's stepi on QEMU shows it.
TEST_P(FaultsProgram, StepsThroughAFaultAndItsHandlerAsOnQemu)
{
    const uint32_t store = CodeSym("StoreToNoMemory");
    const int n = std::string(GetParam().file).find("_O0") != std::string::npos ? 90 : 60;
    const QStringList ours = TestTarget::ArmSteps(store, n);
    ASSERT_EQ(n, ours.size());
    EXPECT_TRUE(ours.filter(QStringLiteral("fffffff9")).size() > 1) << "the handler ran";
    if (!TestTarget::HaveQemu(true))
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    QString log;
    const QStringList qemu = TestTarget::QemuArmSteps(GetParam().file, store, n, false, &log);
    ASSERT_EQ(n, qemu.size()) << log.toStdString();
    for (int i = 0; i < n; i++)
        EXPECT_EQ(qemu[i].toStdString(), ours[i].toStdString()) << "step " << i;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultsProgram, ::testing::ValuesIn(TestSupport::kFaultsFirmware),
                         [](const ::testing::TestParamInfo<TestSupport::SampleFirmware> &p) {
                             return std::string(p.param.file);
                         });

// Code snippets in RAM with their own vector table: every handler but the
// one a case names is a branch to itself, where a breakpoint halts.
class FaultCases : public ::testing::Test {
protected:
    void TearDown() override { VEXLOARM_Close(); }
};

TEST_F(FaultCases, EscalationStackingErrorsAndLockups)
{
    struct Case {
        const char *name, *device;
        std::vector<uint16_t> code;           // Thumb halfwords at code
        std::vector<uint16_t> hardFault;      // the HardFault handler; empty: the loop
        uint32_t r1, sp;                      // r1 and (when not 0; else RAM + 4K) SP before the code runs
        bool lockup;                          // the target halts by itself
        uint32_t ipsr, cfsr, hfsr;            // at the handler (not for a lockup)
        const char *text;                     // in the notice
    };
    const uint32_t ram = 0x20000000;
    const uint32_t code = ram + 0x200, loop = ram + 0x100, hardFault = ram + 0x180, data = ram + 0x300;
    const Case kCases[] = {
        {"v6-M: an undefined instruction is a HardFault, with no fault status", "SIM-CM0", {0xDE00}, {}, 0, 0, false,
         3, 0, 0, "HardFault (undefined instruction)"},
        {"v6-M: an unaligned load always faults", "SIM-CM0", {0x6808}, {}, data + 1, 0, false, 3, 0, 0,
         "HardFault (unaligned access"},
        {"v7-M: a disabled UsageFault escalates (HFSR.FORCED)", "SIM-CM3", {0xDE00}, {}, 0, 0, false, 3, 0x00010000,
         0x40000000, "HardFault, escalated from UsageFault (undefined instruction)"},
        {"svc under PRIMASK cannot be taken: a HardFault", "SIM-CM4", {0xB672, 0xDF00}, {}, 0, 0, false, 3, 0,
         0x40000000, "HardFault, escalated from SVCall"},
        {"a frame below RAM: a stacking error (STKERR)", "SIM-CM4", {0xDF00}, {}, 0, ram + 0x10, false, 3, 0x00001000,
         0x40000000, "HardFault, escalated from BusFault (stacking error"},
        // The simulator borrows this range while it maps the RAM: no memory after.
        {"a load where no memory is: a BusFault, escalated", "SIM-CM4", {0x6808}, {}, 0x60000000, 0, false, 3,
         0x00008200, 0x40000000, "HardFault, escalated from BusFault (precise data bus error"},
        {"a fault in the HardFault handler locks the core up", "SIM-CM4", {0xDE00}, {0xDE01}, 0, 0, true, 0, 0, 0,
         "Lockup: UsageFault (undefined instruction) at PC 0x20000180 in the HardFault handler"},
        {"a fault under FAULTMASK locks the core up", "SIM-CM3", {0xB671, 0xDE00}, {}, 0, 0, true, 0, 0, 0,
         "Lockup: UsageFault (undefined instruction) at PC 0x20000202 with FAULTMASK set"},
        {"v7-M: an unaligned load completes without UNALIGN_TRP", "SIM-CM3", {0x6808, 0xE7FE}, {}, data + 1, 0, false,
         0, 0, 0, nullptr},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, TestTarget::Connect(c.device));
        uint32_t vectors[16];
        for (uint32_t &v : vectors)
            v = loop | 1;
        vectors[0] = ram + 0x1000;
        if (!c.hardFault.empty())
            vectors[3] = hardFault | 1;
        const uint16_t branchToSelf = 0xE7FE;
        const uint32_t pattern[2] = {0x44332211, 0x88776655};
        ASSERT_EQ(int(sizeof vectors), VEXLOARM_WriteMem(ram, sizeof vectors, vectors));
        ASSERT_EQ(2, VEXLOARM_WriteMem(loop, 2, &branchToSelf));
        ASSERT_EQ(int(2 * c.hardFault.size()), VEXLOARM_WriteMem(hardFault, uint32_t(2 * c.hardFault.size()), c.hardFault.data()));
        ASSERT_EQ(int(2 * c.code.size()), VEXLOARM_WriteMem(code, uint32_t(2 * c.code.size()), c.code.data()));
        ASSERT_EQ(int(sizeof pattern), VEXLOARM_WriteMem(data, sizeof pattern, pattern));
        ASSERT_EQ(0, VEXLOARM_WriteU32(kScsVtor, ram));
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(VEXLO_ARM_PC, code));
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(VEXLO_ARM_R0 + 1, c.r1));
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(VEXLO_ARM_SP, c.sp ? c.sp : ram + 0x1000));
        const uint32_t stop = c.text ? loop : code + 2;
        ASSERT_NE(0, VEXLOARM_SetBPEx(stop, VEXLO_BP_TYPE_ANY));
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
        ASSERT_EQ(1, WaitHalted());
        const std::vector<VEXLO_FAULT_NOTICE> notices = TakeNotices();
        if (!c.text) {
            EXPECT_EQ(stop, Pc(true));
            EXPECT_EQ(0x55443322u, Reg(VEXLO_ARM_R0));
            EXPECT_TRUE(notices.empty());
        } else if (c.lockup) {
            EXPECT_NE(loop, Pc(true)) << "halted by itself";
            ASSERT_FALSE(notices.empty());
            EXPECT_TRUE(notices.back().Flags & VEXLO_FAULT_LOCKUP);
            EXPECT_EQ(0, std::string(notices.back().sText).find(c.text, 0)) << notices.back().sText;
        } else {
            EXPECT_EQ(loop, Pc(true));
            EXPECT_EQ(c.ipsr, Reg(VEXLO_ARM_XPSR) & 0x1FF);
            uint32_t cfsr = 0, hfsr = 0;
            EXPECT_EQ(0, VEXLOARM_ReadMem(kScsCfsr, 4, &cfsr));
            EXPECT_EQ(0, VEXLOARM_ReadMem(kScsHfsr, 4, &hfsr));
            EXPECT_EQ(c.cfsr, cfsr);
            EXPECT_EQ(c.hfsr, hfsr);
            std::string texts;
            for (const VEXLO_FAULT_NOTICE &n : notices)
                texts += std::string(n.sText) + "\n";
            ASSERT_EQ(1u, notices.size()) << texts;
            EXPECT_NE(std::string::npos, std::string(notices[0].sText).find(c.text)) << notices[0].sText;
        }
        VEXLOARM_Close();
    }
}

} // namespace
