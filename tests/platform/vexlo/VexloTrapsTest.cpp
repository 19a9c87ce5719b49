// RV32 traps as the privileged architecture defines them, and as QEMU's virt machine takes them.
#include "QemuReports.h"
#include "SampleTargetTest.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TestTarget::Pc;

struct Trap {
    uint32_t mcause, mepc, mtval, mstatus;
};

std::string Text(const Trap &t)
{
    char text[96];
    std::snprintf(text, sizeof text, "mcause=%08x mepc=%08x mtval=%08x mstatus=%08x", t.mcause, t.mepc, t.mtval,
                  t.mstatus);
    return text;
}

// The trap program, from reset (its entry: a RAM build starts there).
class TrapsProgram : public ::testing::Test {
protected:
    void Start(const TestSupport::SampleFirmware &fw)
    {
        if (!TestTarget::HaveSample(fw.file))
            TAVIX_SKIP_MISSING() << fw.file << " was not built (no cross compiler)";
        const std::string why = TestTarget::Start(&m_elf, fw.file, fw.device);
        ASSERT_TRUE(why.empty()) << why;
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(VEXLO_RV_PC, m_elf.Entry()));
    }
    void TearDown() override { VEXLOARM_Close(); }
    uint32_t Sym(const char *name)
    {
        bool found = false;
        const uint32_t v = m_elf.Symbol(name, &found);
        EXPECT_TRUE(found) << name;
        return v;
    }
    std::vector<Trap> Traps()
    {
        uint32_t count = 0;
        EXPECT_EQ(0, VEXLOARM_ReadMem(Sym("g_trapCount"), 4, &count));
        std::vector<Trap> traps(std::min<uint32_t>(count, 16));
        if (!traps.empty()) {
            EXPECT_EQ(0, VEXLOARM_ReadMem(Sym("g_traps"), uint32_t(traps.size() * sizeof(Trap)), traps.data()));
        }
        return traps;
    }
    // Loads and stores, the compressed ones among them (c.lw, c.lwsp; c.sw, c.swsp).
    static bool IsLoad(uint32_t insn)
    {
        return (insn & 3) == 3 ? (insn & 0x7F) == 0x03 : ((insn & 3) != 1 && ((insn >> 13) & 7) == 2);
    }
    static bool IsStore(uint32_t insn)
    {
        return (insn & 3) == 3 ? (insn & 0x7F) == 0x23 : ((insn & 3) != 1 && ((insn >> 13) & 7) == 6);
    }
    uint32_t Insn(uint32_t addr)
    {
        uint32_t insn = 0;
        EXPECT_EQ(0, VEXLOARM_ReadMem(addr, 4, &insn));
        return (insn & 3) == 3 ? insn : insn & 0xFFFF;
    }
    TestElf m_elf;
};

// ecall, ebreak and c.ebreak outside semihosting, illegal instructions of
// both lengths, a load and a store that find no memory, a fetch from no
// memory and a misaligned atomic: each traps to mtvec with mcause, mepc,
// mtval and mstatus (MPP machine, MPIE the old MIE, MIE clear) as QEMU's
// virt machine sets them. The misaligned AMO is a store/AMO address
// misaligned exception (cause 6), as the privileged architecture says;
// QEMU 7.2 reports it as a load (cause 4).
TEST_F(TrapsProgram, EveryTrapIsTakenAsOnQemuVirt)
{
    ASSERT_NO_FATAL_FAILURE(Start(TestSupport::kTrapsRv32Ram));
    if (IsSkipped())
        return;
    ASSERT_EQ(0, TestTarget::RunToBreakpoint(Sym("Done"), false));
    const std::vector<Trap> ours = Traps();
    ASSERT_EQ(9u, ours.size());
    static const uint32_t kCauses[] = {11, 3, 3, 2, 2, 5, 7, 1, 6};
    static const uint32_t kInsns[] = {0x00000073, 0x00100073, 0x9002, 0xC0001073, 0x0000};
    for (size_t i = 0; i < ours.size(); i++) {
        SCOPED_TRACE(Text(ours[i]));
        EXPECT_EQ(kCauses[i], ours[i].mcause);
        EXPECT_EQ(0x1800u, ours[i].mstatus) << "MPP machine; MIE was clear";
        if (i < std::size(kInsns)) {
            EXPECT_EQ(kInsns[i], Insn(ours[i].mepc)) << "mepc is the trapping instruction";
        }
    }
    EXPECT_EQ(0u, ours[0].mtval) << "ecall";
    EXPECT_EQ(0xC0001073u, ours[3].mtval) << "an illegal instruction's bits";
    EXPECT_EQ(0x05000000u, ours[7].mepc) << "a fetch fault's mepc is the address fetched";
    EXPECT_EQ(ours[7].mepc, ours[7].mtval);

    // A notice for each trap but ecall.
    std::vector<std::string> notices;
    VEXLO_FAULT_NOTICE n {};
    n.SizeOfStruct = sizeof n;
    while (VEXLO_SIM_GetFaultNotice(&n) == 1)
        notices.push_back(n.sText);
    ASSERT_EQ(8u, notices.size());
    EXPECT_EQ("Trap taken: load access fault at 0x05000000, PC 0x" + [&] {
        char pc[16];
        std::snprintf(pc, sizeof pc, "%08X", ours[5].mepc);
        return std::string(pc);
    }() + " (mcause 5)", notices[4]);

    if (!TestTarget::HaveQemu(false))
        TAVIX_SKIP_MISSING() << "qemu-system-riscv32 or gdb-multiarch is not installed";
    QStringList commands = TestTarget::GdbRunTo(QStringLiteral("Done"));
    for (size_t i = 0; i < ours.size(); i++)
        commands << QStringLiteral("printf \"@@ mcause=%08x mepc=%08x mtval=%08x mstatus=%08x\\n\", g_traps[%1].mcause, "
                                   "g_traps[%1].mepc, g_traps[%1].mtval, g_traps[%1].mstatus")
                        .arg(i);
    QString log;
    const QStringList qemu = TestTarget::QemuReports(TestSupport::kTrapsRv32Ram.file, false, commands, &log);
    ASSERT_EQ(int(ours.size()), qemu.size()) << log.toStdString();
    for (size_t i = 0; i + 1 < ours.size(); i++)
        EXPECT_EQ(qemu[int(i)].toStdString(), Text(ours[i])) << "trap " << i;
    Trap amo = ours.back();
    amo.mcause = 4;
    EXPECT_EQ(qemu.last().toStdString(), Text(amo));
}

// On a core that traps misaligned loads and stores (LUM-RV32-E310) they
// trap with mtval the address; on one that completes them (SIM-RV32, as
// QEMU's virt machine) they do not. The machine timer interrupt, with mtvec
// in vectored mode, goes to its own vector (base + 4 * 7) with mcause's
// interrupt bit and MPIE the MIE it cleared.
TEST_F(TrapsProgram, MisalignedAccessesAndTheVectoredTimerInterrupt)
{
    for (const char *device : {"LUM-RV32-E310", "SIM-RV32"}) {
        SCOPED_TRACE(device);
        TestSupport::SampleFirmware fw = TestSupport::kTrapsRv32;
        fw.device = device;
        ASSERT_NO_FATAL_FAILURE(Start(fw));
        if (IsSkipped())
            return;
        const int h = VEXLOARM_SetBPEx(Sym("Done"), VEXLO_BP_TYPE_ANY);
        for (int hit = 0; hit < 2; hit++) {
            VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
            ASSERT_EQ(1, TestTarget::WaitHalted());
            ASSERT_EQ(Sym("Done"), Pc(false));
        }
        ASSERT_EQ(0, VEXLOARM_ClrBPEx(h));
        const std::vector<Trap> traps = Traps();
        const bool misalignedTraps = std::string(device) == "LUM-RV32-E310";
        ASSERT_EQ(misalignedTraps ? 12u : 10u, traps.size());
        const uint32_t word = Sym("g_word");
        if (misalignedTraps) {
            EXPECT_EQ(4u, traps[9].mcause);
            EXPECT_EQ(word + 1, traps[9].mtval);
            EXPECT_TRUE(IsLoad(Insn(traps[9].mepc))) << std::hex << Insn(traps[9].mepc);
            EXPECT_EQ(6u, traps[10].mcause);
            EXPECT_EQ(word + 3, traps[10].mtval);
            EXPECT_TRUE(IsStore(Insn(traps[10].mepc))) << std::hex << Insn(traps[10].mepc);
        }
        const Trap &timer = traps.back();
        EXPECT_EQ(0x80000007u, timer.mcause);
        EXPECT_EQ(0u, timer.mtval);
        EXPECT_EQ(0x1880u, timer.mstatus) << "MPP machine, MPIE set (MIE was set)";
        uint32_t start = 0, size = 0;
        ASSERT_TRUE(m_elf.Enclosing(timer.mepc, &start, &size));
        EXPECT_EQ(Sym("TimerInterrupt"), start) << "interrupted in its wait";
        VEXLOARM_Close();
    }
}

} // namespace
