// Call-frame information: CFA and caller registers against objdump, stack usage against GCC's .su reports.
#include "DebugInfoTestUtil.h"
#include "DwarfDumpUtil.h"

#include "debuginfo/DwarfFrames_p.h"
#include "debuginfo/ElfFile_p.h"
#include "tests/support/MissingTool.h"

#include <libdwarf/dwarf.h>
#include <libdwarf/libdwarf.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstring>

namespace {

// Checks the library's reading of .debug_frame against independent references: libdwarf, objdump
// and GCC's stack reports. The tests on real programs set the core parameters, open a file, ask
// for the CFA, the caller's registers or the stack usage at chosen addresses, and compare. The
// remaining tests feed hand-made bytes or rules straight to the decoder, the rule conversion and
// the row builder. The core parameters and the file used for stack usage are global state, so they
// have to be set before the queries that depend on them, and the fixture resets the core
// parameters after each test.
struct Sample {
    const char *name;
    bool riscv;
};
// The flag picks both the core parameters and the register names expected from objdump, so it has
// to agree with the program's architecture.
const Sample kSamples[] = {
    {"demo_cortexm_O0", false},        {"demo_cortexm_O2", false},        {"demo_rv32_O0", true},
    {"demo_rv32_O2", true},            {"demo_dwarf4_cortexm_O2", false}, {"demo_dwarf4_rv32_O0", true},
    {"demo_dwarf2_cortexm_O0", false}, {"demo_dwarf2_rv32_O2", true},
    {"demo_clang_cortexm_O0", false},  {"demo_clang_cortexm_O2", false},  {"demo_clang_rv32_O0", true},
    {"demo_clang_rv32_O2", true},      {"demo_clang_dwarf4_cortexm_O2", false}, {"demo_clang_dwarf4_rv32_O0", true},
};

// Core parameters of the target: Cortex-M SP 13, LR 14; RV32 SP 2, RA 1.
void SetCore(bool riscv)
{
    // The parameters are global and not part of a file. The stack pointer number decides which
    // column is answered with the CFA, so a wrong value here makes correct tables look wrong.
    ELF_SetCoreParams({2, riscv ? 1u : 14u, riscv ? 2u : 13u});
}

class DwarfFrames : public ::testing::Test {
protected:
    // A failed ASSERT leaves the test body before its ELF_Close, and AddressOutsideEveryFde has no
    // close of its own, so files that are still open are closed here.
    void TearDown() override
    {
        for (ELF_FILE *f : g_elf.openFiles)
            ELF_Close(f);
        // Puts neutral parameters back, so that a test which sets none does not inherit those of
        // the one before.
        ELF_SetCoreParams({1, 0, 0});
    }
};

// The caller's value of a register as objdump states it ("c-8", "u", "r7", ...).
void ExpectRule(const std::string &rule, U32 column, const ELF_SYM_LOC &l)
{
    SCOPED_TRACE(rule);
    if (rule == "u") {
        // objdump shows columns without a rule yet as "u"; our table starts them as "same value".
        EXPECT_EQ(SYM_LOC_REG, l.kind);
        // Two answers are accepted because objdump's "u" does not tell a column without a rule
        // from one that is explicitly undefined: the column itself stands for the first,
        // ELF_REG_UNDEFINED for the second.
        EXPECT_TRUE(l.reg == column || l.reg == ELF_REG_UNDEFINED) << l.reg;
    } else if (rule.rfind("c", 0) == 0) {
        EXPECT_EQ(SYM_LOC_MEM_CFA_OFF, l.kind);
        // The text after the "c" is the signed distance from the CFA: "c-8" gives -8, a register
        // saved in memory 8 bytes below the CFA.
        EXPECT_EQ(std::stoi(rule.substr(1)), l.offset);
    } else if (rule == "s") {
        EXPECT_EQ(SYM_LOC_REG, l.kind);
        // "Same value" means the caller's value is still in the register, so the location names
        // the column itself.
        EXPECT_EQ(column, l.reg);
    }
}

// The CFA as objdump states it. A CFA set by register alone (the RISC-V CIE's
// def_cfa_register) comes back as that register's value.
void ExpectCfa(const FrameRow &row, const ELF_SYM_LOC &l)
{
    // Objdump prints such a CFA with offset 0, like one with a real zero offset. The kind of the
    // location tells them apart: only a plain register takes this branch, a register with offset 0
    // goes through the full comparison below.
    if (row.cfaOffset == 0 && l.kind == SYM_LOC_REG) {
        EXPECT_EQ(row.cfaReg, l.reg);
        return;
    }
    EXPECT_EQ(SYM_LOC_REG_OFF, l.kind);
    EXPECT_EQ(row.cfaReg, l.reg);
    EXPECT_EQ(row.cfaOffset, l.offset);
}

// libdwarf's reading of a file's .debug_frame (how frames were read before
// the file had an index of its own): its FDE list, the rules of the row at an
// address as locations, the CFA, and the stack usage of an FDE.
class LibdwarfFrames {
public:
    explicit LibdwarfFrames(Dwarf_Debug dbg) : m_dbg(dbg)
    {
        // These settings belong to the debug handle and shape the tables libdwarf fills later, so
        // they come before any row is read. The table size has to match the arrays of
        // ELF_FRAME_COLUMNS rules passed in CallerRegs.
        dwarf_set_frame_rule_table_size(dbg, ELF_FRAME_COLUMNS);
        // Columns that no instruction mentions start as "same value", the state the library's own
        // table is expected to start with.
        dwarf_set_frame_rule_initial_value(dbg, DW_FRAME_SAME_VAL);
        dwarf_set_frame_cfa_value(dbg, DW_FRAME_CFA_COL3);
        dwarf_set_frame_same_value(dbg, DW_FRAME_SAME_VAL);
        dwarf_set_frame_undefined_value(dbg, DW_FRAME_UNDEFINED_VAL);
        // Any result other than OK, including a file without frame data, counts as an empty list,
        // so loops up to Count() do nothing.
        if (dwarf_get_fde_list(dbg, &m_cies, &m_cieCount, &m_fdes, &m_fdeCount, nullptr) != DW_DLV_OK)
            m_fdeCount = 0;
    }
    ~LibdwarfFrames()
    {
        // The lists are released through the debug handle, so this object has to be destroyed
        // while the ELF file that owns the handle is still open.
        if (m_fdes)
            dwarf_fde_cie_list_dealloc(m_dbg, m_cies, m_cieCount, m_fdes, m_fdeCount);
    }
    int Count() const { return (int)m_fdeCount; }
    // The index is not checked; callers keep it between 0 and Count() - 1.
    Dwarf_Fde At(int i) const { return m_fdes[i]; }
    static void Range(Dwarf_Fde fde, U64 *low, U64 *end)
    {
        Dwarf_Addr lo = 0;
        Dwarf_Unsigned len = 0, bytesLen = 0;
        Dwarf_Ptr bytes = nullptr;
        Dwarf_Off cieOff = 0, fdeOff = 0;
        Dwarf_Signed cieIndex = 0;
        // ASSERT_EQ can only be used in a function that returns void, hence the output pointers.
        // On failure it leaves this function alone and the caller goes on with the values it had
        // put into low and end. The end is exclusive: start 0x100 with length 0x20 gives 0x120.
        ASSERT_EQ(DW_DLV_OK, dwarf_get_fde_range(fde, &lo, &len, &bytes, &bytesLen, &cieOff, &cieIndex, &fdeOff, nullptr));
        *low = lo;
        *end = lo + len;
    }
    // The FDE libdwarf finds for the address; null when none.
    Dwarf_Fde Find(U32 pc) const
    {
        Dwarf_Fde fde = nullptr;
        Dwarf_Addr lo = 0, hi = 0;
        // A miss and an error both come back as null; the bounds libdwarf reports are not used.
        return dwarf_get_fde_at_pc(m_fdes, pc, &fde, &lo, &hi, nullptr) == DW_DLV_OK ? fde : nullptr;
    }
    // The caller's registers as locations; false when libdwarf has no row.
    static bool CallerRegs(Dwarf_Fde fde, U32 pc, int cfaFactor, ELF_SYM_LOC *out)
    {
        std::vector<Dwarf_Regtable_Entry3> rules(ELF_FRAME_COLUMNS);
        Dwarf_Regtable3 table {};
        // The caller provides the storage for the rules: libdwarf writes one per column into the
        // vector and puts the CFA's rule into a separate field of the table.
        table.rt3_reg_table_size = ELF_FRAME_COLUMNS;
        table.rt3_rules = rules.data();
        Dwarf_Addr row = 0;
        if (dwarf_get_fde_info_for_all_regs3(fde, pc, &table, &row, nullptr) != DW_DLV_OK)
            return false;
        const U32 sp = g_elf.core.spRegister;
        for (U32 j = 0; j < ELF_FRAME_COLUMNS; ++j) {
            // The CFA is by definition the stack pointer's value in the caller, so that column
            // takes the CFA rule in place of its own.
            const Dwarf_Regtable_Entry3 &r = j == sp ? table.rt3_cfa_rule : rules[j];
            // Only the stack pointer's offset is scaled by the file's factor: with a factor of 4,
            // an offset of 8 becomes 32, while a register saved at CFA - 8 stays at -8.
            const I64 offset = (I64)r.dw_offset_or_block_len * (j == sp ? cfaFactor : 1);
            out[j] = _RuleToLoc(r.dw_value_type, r.dw_offset_relevant, j, sp, r.dw_regnum, offset);
        }
        return true;
    }
    static ELF_SYM_LOC Cfa(Dwarf_Fde fde, U32 pc)
    {
        Dwarf_Small valueType = 0;
        Dwarf_Signed relevant = 0, reg = 0, offset = 0;
        Dwarf_Ptr block = nullptr;
        Dwarf_Addr row = 0;
        if (dwarf_get_fde_info_for_cfa_reg3(fde, pc, &valueType, &relevant, &reg, &offset, &block, &row, nullptr)
            != DW_DLV_OK)
            return ELF_SYM_LOC {};
        const U32 sp = g_elf.core.spRegister;
        // Passing the stack pointer as the column makes the conversion yield register + offset;
        // another column would be read as a place in memory relative to the CFA. No factor is
        // applied here, unlike in CallerRegs.
        return _RuleToLoc(valueType, (int)relevant, sp, sp, (U32)reg, offset);
    }
    static int StackUsage(Dwarf_Debug dbg, Dwarf_Fde fde)
    {
        Dwarf_Ptr instrs = nullptr;
        Dwarf_Unsigned len = 0;
        Dwarf_Cie cie = nullptr;
        Dwarf_Unsigned bytes = 0, codeAlign = 0, initLen = 0;
        Dwarf_Small version = 0;
        char *augmenter = nullptr;
        Dwarf_Signed dataAlign = 1;
        Dwarf_Half raRule = 0, offsetSize = 0;
        Dwarf_Ptr init = nullptr;
        // Two things are needed: the instruction bytes of the FDE and, from its CIE, the data
        // alignment that scales factored offsets. If one of the calls fails the answer is -1,
        // which differs from a real usage of 0.
        if (dwarf_get_fde_instr_bytes(fde, &instrs, &len, nullptr) != DW_DLV_OK
            || dwarf_get_cie_of_fde(fde, &cie, nullptr) != DW_DLV_OK
            || dwarf_get_cie_info_b(cie, &bytes, &version, &augmenter, &codeAlign, &dataAlign, &raRule, &init,
                                    &initLen, &offsetSize, nullptr)
                   != DW_DLV_OK)
            return -1;
        (void)dbg;
        // Only the FDE's own instructions are decoded, not the initial ones of the CIE.
        return _DecodeStackUsage((const U8 *)instrs, len, dataAlign);
    }

private:
    // Borrowed from the open ELF file and never closed here; the CIE and FDE lists below are owned
    // by this object.
    Dwarf_Debug m_dbg;
    Dwarf_Cie *m_cies = nullptr;
    Dwarf_Signed m_cieCount = 0;
    Dwarf_Fde *m_fdes = nullptr;
    Dwarf_Signed m_fdeCount = 0;
};

} // namespace

// The file's own index of .debug_frame gives what libdwarf's whole FDE list
// gave: the same list, and at every instruction address of every function
// of every sample program and test fixture the same CFA, caller registers
// (all 512 columns) and stack usage.
TEST_F(DwarfFrames, EveryAddressOfEverySampleReadsAsLibdwarfReadIt)
{
    QStringList programs;
    for (const QString &dir : {QStringLiteral(TAVIX_SAMPLES_DIR), QStringLiteral(TAVIX_FIXTURES_DIR)})
        for (const QString &name : QDir(dir).entryList({QStringLiteral("*.elf")}, QDir::Files))
            programs.append(dir + QLatin1Char('/') + name);
    if (programs.isEmpty())
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    // Both counts are checked against a minimum at the end, so that the test cannot pass by
    // comparing next to nothing.
    int files = 0, addresses = 0;
    std::vector<ELF_SYM_LOC> ours(ELF_FRAME_COLUMNS), theirs(ELF_FRAME_COLUMNS);
    for (const QString &program : programs) {
        SCOPED_TRACE(program.toStdString());
        const std::string path = program.toStdString();
        // The architecture is known from the file name alone, so a new RISC-V program needs "rv32"
        // or "_rv" in its path to get the right stack pointer column.
        SetCore(program.contains(QLatin1String("rv32")) || program.contains(QLatin1String("_rv")));
        ELF_FILE *f = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, f);
        ASSERT_NE(nullptr, f->dwarf.dbg);
        // Stack usage is answered for the file named here; without this call the query gives -1.
        ELF_SetStackUsageFile(f);
        {   // libdwarf's lists go before the file closes
            const LibdwarfFrames old(f->dwarf.dbg);
            // Equal counts allow one index i to be used for both lists below, which also requires
            // them to be in the same order.
            ASSERT_EQ(old.Count(), ELF_GetNumFdes());
            if (old.Count() > 0)
                ++files;
            for (int i = 0; i < old.Count(); ++i) {
                U64 low = 0, end = 0;
                LibdwarfFrames::Range(old.At(i), &low, &end);
                ASSERT_EQ((U32)low, ELF_GetFdeStartAddr(i)) << i;
                ASSERT_EQ((U32)end, ELF_GetFdeEndAddr(i)) << i;
                if (low == 0)
                    continue;   // functions the linker dropped all start at 0
                SCOPED_TRACE(low);
                // Looking up the start address has to lead back to the same FDE. Otherwise another
                // entry would cover this address, and the comparison by index and the library's
                // lookup by address could mean different functions.
                ASSERT_EQ(old.At(i), old.Find((U32)low));
                EXPECT_EQ(LibdwarfFrames::StackUsage(f->dwarf.dbg, old.At(i)), ELF_GetStackUsage((U32)low));
                // Thumb and compressed RISC-V instructions start on 2-byte boundaries, so this
                // step reaches each possible instruction address. A function at [0x100, 0x110)
                // gives 8 addresses.
                for (U64 pc = low; pc < end; pc += 2) {
                    // The file's factor is passed in because the library applies it to the
                    // caller's stack pointer as well.
                    ASSERT_TRUE(LibdwarfFrames::CallerRegs(old.At(i), (U32)pc, f->dwarf.cfaFactor, theirs.data()));
                    ASSERT_EQ(ELF_FRAME_COLUMNS, ELF_GetCallerRegLocs((U32)pc, ELF_FRAME_COLUMNS, ours.data()));
                    // The CFA is compared separately since it is unscaled, while the stack pointer
                    // column above carries the factor.
                    const ELF_SYM_LOC cfa = LibdwarfFrames::Cfa(old.At(i), (U32)pc);
                    const ELF_SYM_LOC ourCfa = _GetCfaLoc(f, (U32)pc);
                    // Comparing the bytes of the whole structure means that fields which do not
                    // matter for this kind of location must agree too.
                    ASSERT_EQ(0, std::memcmp(&cfa, &ourCfa, sizeof cfa)) << "CFA at " << pc;
                    for (int j = 0; j < ELF_FRAME_COLUMNS; ++j)
                        ASSERT_EQ(0, std::memcmp(&theirs[j], &ours[j], sizeof ours[j])) << "column " << j << " at " << pc;
                    ++addresses;
                }
            }
        }
        // The block above has ended, so the destructor has already released libdwarf's lists
        // through the handle that closing the file takes away.
        ELF_Close(f);
    }
    EXPECT_GT(files, 40);
    EXPECT_GT(addresses, 10000);
}

TEST_F(DwarfFrames, CfaAndCallerRegistersMatchObjdump)
{
    int rows = 0;
    for (const Sample &s : kSamples) {
        SCOPED_TRACE(s.name);
        const std::string path = SamplePath(s.name);
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "sample firmware not built";
        SetCore(s.riscv);
        ELF_FILE *f = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, f);
        // Must be the same number SetCore passes as the stack pointer, because that column is
        // checked against the CFA and not against objdump's rule.
        const U32 sp = s.riscv ? 2 : 13;
        for (const FrameFde &fde : ObjdumpFrames(path, s.riscv)) {
            if (fde.low == 0)
                continue;   // functions the linker dropped
            for (size_t i = 0; i < fde.rows.size(); ++i) {
                const FrameRow &row = fde.rows[i];
                // A row holds until the next one starts, or to the end of the FDE for the last
                // row. With rows at 0x100 and 0x108, the first is checked at 0x100 and at 0x106,
                // its last possible instruction address.
                const U32 last = i + 1 < fde.rows.size() ? fde.rows[i + 1].loc - 2 : fde.high - 2;
                for (U32 pc : {row.loc, last}) {
                    // When the row covers no bytes, for instance because the next one has the same
                    // address, the computed last address lies before its start and is not part of
                    // it.
                    if (pc < row.loc)
                        continue;
                    SCOPED_TRACE(pc);
                    ExpectCfa(row, _GetCfaLoc(f, pc));
                    ELF_SYM_LOC regs[32];
                    ASSERT_EQ(32, ELF_GetCallerRegLocs(pc, 32, regs));
                    ExpectCfa(row, regs[sp]);   // the caller's SP is the CFA
                    // The range check drops register names that RegNumber did not know, which
                    // carry a number far above 31, and keeps the index inside regs. The stack
                    // pointer was already checked as the CFA.
                    for (const auto &[column, rule] : row.regs)
                        if (column < 32 && column != sp)
                            ExpectRule(rule, column, regs[column]);
                    // Counts checked addresses, so one row of objdump can add two.
                    ++rows;
                }
            }
        }
        ELF_Close(f);
    }
    // Fails when objdump is missing or its output no longer parses, since ObjdumpFrames then
    // returns no rows and the loops compare nothing.
    EXPECT_GT(rows, 40);
}

TEST_F(DwarfFrames, AddressOutsideEveryFde)
{
    const std::string path = SamplePath("demo_cortexm_O0");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    SetCore(false);
    ELF_FILE *f = ELF_Open(path.c_str());
    ASSERT_NE(nullptr, f);
    ELF_SetStackUsageFile(f);
    ELF_SYM_LOC regs[16];
    // An address without an FDE has three different answers: 0 registers, a stack usage of -1, and
    // a CFA location of kind SYM_LOC_NONE.
    EXPECT_EQ(0, ELF_GetCallerRegLocs(0x30000000, 16, regs));
    EXPECT_EQ(-1, ELF_GetStackUsage(0x30000000));
    EXPECT_EQ(SYM_LOC_NONE, _GetCfaLoc(f, 0x30000000).kind);
    // Count limits: nothing for 0 or no array; more than the table's columns is cut.
    const U32 main = ELF_GetFdeStartAddr(ELF_GetNumFdes() - 1);
    // The address is the start of the last FDE and has a readable row, as the request for 600
    // registers below shows. The zeros here therefore come from the count and the null array.
    EXPECT_EQ(0, ELF_GetCallerRegLocs(main, 0, regs));
    EXPECT_EQ(0, ELF_GetCallerRegLocs(main, 16, nullptr));
    std::vector<ELF_SYM_LOC> many(600);
    // The count returned is the number of entries filled in, so a caller must not rely on the 88
    // entries beyond it.
    EXPECT_EQ(512, ELF_GetCallerRegLocs(main, 600, many.data()));
    // An index just past the end and a negative one both give 0. That is also the start of
    // functions the linker dropped, so 0 alone does not prove a bad index.
    EXPECT_EQ(0, ELF_GetFdeStartAddr(ELF_GetNumFdes()));
    EXPECT_EQ(0, ELF_GetFdeStartAddr(-1));
}

TEST_F(DwarfFrames, StackUsageMatchesGccReports)
{
    int compared = 0;
    for (const Sample &s : {Sample {"demo_su_cortexm_O0", false}, Sample {"demo_su_cortexm_O2", false},
                            Sample {"demo_su_rv32_O0", true}, Sample {"demo_su_rv32_O2", true}}) {
        SCOPED_TRACE(s.name);
        const std::string path = SamplePath(s.name);
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "sample firmware not built";
        const std::map<std::string, int> reports = StackUsageReports(path);
        // An empty map would let each symbol be skipped below, so missing reports are treated as a
        // failure here.
        ASSERT_FALSE(reports.empty());
        SetCore(s.riscv);
        ELF_FILE *f = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(-1, ELF_GetStackUsage(0x08000100));   // before the call graph names its file
        ELF_SetStackUsageFile(f);
        for (const ReadelfSymbol &sym : ReadelfSymbols(path)) {
            // Symbols and reports are joined by name alone; functions without a report, such as
            // library code, are not compared.
            auto it = reports.find(sym.name);
            // Besides other symbol types, this drops addresses 0 and 1, which are a zero address
            // without and with the Thumb bit.
            if (sym.type != "FUNC" || it == reports.end() || sym.value < 2)
                continue;
            SCOPED_TRACE(sym.name);
            // Bit 0 of an ARM function symbol marks Thumb code and is not part of the address:
            // 0x08000101 becomes 0x08000100.
            const U32 start = sym.value & ~1u;
            EXPECT_EQ(it->second, ELF_GetStackUsage(start));
            // An address inside the function must give the same answer as its start. The middle is
            // rounded down to an even address: start 0x100 and size 0x16 give 0x10B, then 0x10A.
            EXPECT_EQ(it->second, ELF_GetStackUsageAtAddr((start + sym.size / 2) & ~1u));
            ++compared;
        }
        ELF_Close(f);
    }
    EXPECT_GT(compared, 20);
}

TEST(DwarfStackUsageDecoder, InstructionTable)
{
    struct Case {
        const char *what;
        std::vector<U8> bytes;
        int usage;
    };
    // The expected number is the largest CFA offset reached, not the last one: 8, 24 and back to 8
    // gives 24. Several cases place bytes that look like another instruction inside operands or
    // blocks, so a wrong operand length shows up as a wrong maximum. Where an operand or block
    // runs past the end, decoding stops and the maximum found so far, 20, is kept.
    const Case cases[] = {
        {"8, 24, back to 8", {0x0E, 8, 0x41, 0x0E, 24, 0x42, 0x0E, 8}, 24},
        {"def_cfa r13 16", {0x0C, 13, 16}, 16},
        {"offset rules skip operands", {0x8E, 0x01, 0x05, 7, 2, 0x0E, 4}, 4},
        {"advance_loc1/2/4 and set_loc", {0x02, 0x0E, 0x03, 0x0E, 0, 0x04, 0, 0, 0, 0, 0x01, 0x0E, 0, 0, 0, 0x0E, 12}, 12},
        {"GNU args_size has an operand", {0x2E, 0x0E, 0x0E, 8}, 8},
        {"GNU negative offset extended has two", {0x2F, 0x0E, 0x0E, 0x0E, 6}, 6},
        {"GNU window save has none", {0x2D, 0x0E, 10}, 10},
        {"def_cfa_sf by the data alignment", {0x12, 13, 0x7C}, 16},
        {"def_cfa_offset_sf", {0x13, 0x7E}, 8},
        {"expression blocks skipped", {0x10, 3, 2, 0x0E, 40, 0x0F, 1, 0x0E, 0x0E, 2}, 2},
        {"multi-byte LEB", {0x0E, 0x80, 0x02}, 256},
        {"overlong LEB is read to its end", {0x0E, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x0E, 4}, 4},
        {"operand cut by the end", {0x0E, 20, 0x0E, 0x80}, 20},
        {"block longer than the rest", {0x0E, 20, 0x0F, 0x7F, 0x0E}, 20},
        {"empty", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The data alignment of -4 affects only the signed factored forms: a stored -2 becomes an
        // offset of 8. The other forms hold plain byte counts.
        EXPECT_EQ(c.usage, _DecodeStackUsage(c.bytes.data(), c.bytes.size(), -4));
    }
}

TEST(DwarfFrameRules, RuleToLocation)
{
    // The column is the register whose caller value is wanted, while reg is the register its rule
    // refers to. A null warning means that no message at all may appear.
    struct Case {
        const char *what;
        int type, relevant;
        U32 column, reg;
        I64 offset;
        int kind;
        U32 wantReg;
        I32 wantOffset;
        const char *warning;
    };
    // The same offset rule has two meanings: for the stack pointer's column it is a computed
    // value, register 7 + 16, while for other columns it is a memory slot relative to the CFA.
    // Without a relevant offset the rule names a register, and the "same value" marker is replaced
    // by the column's own number. Expressions and unknown types give no location, only a warning.
    const Case cases[] = {
        {"saved at CFA - 8", DW_EXPR_OFFSET, 1, 7, DW_FRAME_CFA_COL3, -8, SYM_LOC_MEM_CFA_OFF, 0, -8, nullptr},
        {"column 0 like the others", DW_EXPR_OFFSET, 1, 0, DW_FRAME_CFA_COL3, -4, SYM_LOC_MEM_CFA_OFF, 0, -4, nullptr},
        {"stack pointer is register + offset", DW_EXPR_OFFSET, 1, 13, 7, 16, SYM_LOC_REG_OFF, 7, 16, nullptr},
        {"same value names itself", DW_EXPR_OFFSET, 0, 5, ELF_REG_SAME_VALUE, 0, SYM_LOC_REG, 5, 0, nullptr},
        {"undefined stays 1034", DW_EXPR_OFFSET, 0, 5, ELF_REG_UNDEFINED, 0, SYM_LOC_REG, ELF_REG_UNDEFINED, 0, nullptr},
        {"in another register", DW_EXPR_OFFSET, 0, 5, 9, 0, SYM_LOC_REG, 9, 0, nullptr},
        {"value offset", DW_EXPR_VAL_OFFSET, 1, 5, DW_FRAME_CFA_COL3, 12, SYM_LOC_CFA_OFF, 0, 12, nullptr},
        {"expression", DW_EXPR_EXPRESSION, 0, 5, 0, 0, SYM_LOC_NONE, 0, 0,
         "LibDwarf: evaluation of 'DW_EXPR_EXPRESSION' not yet implemented"},
        {"value expression", DW_EXPR_VAL_EXPRESSION, 0, 5, 0, 0, SYM_LOC_NONE, 0, 0,
         "LibDwarf: evaluation of 'DW_EXPR_VAL_EXPRESSION' not yet implemented"},
        {"unknown", 7, 0, 5, 0, 0, SYM_LOC_NONE, 0, 0, "LibDwarf: unknown cfi register table value type"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so that a message from one case cannot satisfy or spoil the
        // next.
        MessageCapture cap;
        // 13 is passed as the stack pointer, so only the case with column 13 takes the register +
        // offset form.
        const ELF_SYM_LOC l = _RuleToLoc(c.type, c.relevant, c.column, 13, c.reg, c.offset);
        EXPECT_EQ(c.kind, l.kind);
        EXPECT_EQ(c.wantReg, l.reg);
        EXPECT_EQ(c.wantOffset, l.offset);
        if (c.warning)
            EXPECT_TRUE(cap.Has(c.warning));
        else
            EXPECT_TRUE(cap.texts.empty());
    }
}

TEST_F(DwarfFrames, IarFilesScaleTheCallerStackPointerOnly)
{
    const std::string path = SamplePath("demo_cortexm_O0");
    if (!FileExists(path) || RunCommand("which arm-none-eabi-objcopy").empty())
        TAVIX_SKIP_MISSING() << "sample firmware or objcopy missing";
    QTemporaryDir dir;
    const std::string iar = dir.filePath("iar.elf").toStdString();
    // The copy differs from the original only by an added section without content, so a difference
    // between the two passes comes from the presence of that section.
    RunCommand("arm-none-eabi-objcopy --add-section .note.iar=/dev/null '" + path + "' '" + iar + "'");
    ASSERT_TRUE(FileExists(iar));
    SetCore(false);
    // A body address of main, where the CFA has an offset.
    U32 pc = 0;
    // Takes the first row with a positive CFA offset in a function that was kept. At offset 0 a
    // scaled and an unscaled value would be equal and the test would show nothing.
    for (const FrameFde &fde : ObjdumpFrames(path, false))
        for (const FrameRow &row : fde.rows)
            if (fde.low != 0 && row.cfaOffset > 0 && !pc)
                pc = row.loc;
    ASSERT_NE(0u, pc);
    // Index 0 holds the values of the unchanged program, index 1 those of the copy with the added
    // section.
    int plain[2] = {0, 0}, usage[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        ELF_FILE *f = ELF_Open(pass ? iar.c_str() : path.c_str());
        ASSERT_NE(nullptr, f);
        ELF_SetStackUsageFile(f);
        ELF_SYM_LOC regs[16];
        ASSERT_EQ(16, ELF_GetCallerRegLocs(pc, 16, regs));
        plain[pass] = regs[13].offset;
        // Both passes compare with the first pass's value: the CFA itself stays unscaled in the
        // marked copy, although the caller's stack pointer read from it is scaled.
        EXPECT_EQ(plain[0], _GetCfaLoc(f, pc).offset);
        usage[pass] = ELF_GetStackUsage(pc);
        ELF_Close(f);
    }
    // An offset of 8 in the plain file has to come back as 32 in the marked one, while the stack
    // usage stays the same in both.
    EXPECT_EQ(plain[0] * 4, plain[1]);
    EXPECT_EQ(usage[0], usage[1]);
    EXPECT_GT(usage[0], 0);
}

// The rows the frame instructions build, on hand-made CIE and FDE instruction
// bytes: where the rules stand at an address, and which rows cannot be read.
TEST(DwarfFrameRows, InstructionsBuildTheRowOfAnAddress)
{
    // Stands in a rule's register field for "relative to the CFA" and is not a register of the
    // target.
    constexpr U32 kCfa = DW_FRAME_CFA_COL3;
    // The rule of a register no instruction has touched; many cases expect it, to show that an
    // instruction further on had no effect yet.
    const ELF_FRAME_RULE sameValue {DW_EXPR_OFFSET, 0, ELF_REG_SAME_VALUE, 0};
    // Describes a register stored in memory at the CFA plus this offset. The offset is already
    // multiplied by the data alignment: a factored 1 is expected as -4, a factored 2 as -8.
    const auto savedAt = [&](I64 offset) { return ELF_FRAME_RULE {DW_EXPR_OFFSET, 1, kCfa, offset}; };
    const auto cfaAt = [](U32 reg, I64 offset) { return ELF_FRAME_RULE {DW_EXPR_OFFSET, 1, reg, offset}; };
    const std::vector<U8> cieSpDefined = {0x0C, 13, 0};   // def_cfa r13 + 0
    // The two programs lie on either side of the limit for remembered rows: 64 are accepted, and
    // one more makes the row unreadable.
    std::vector<U8> deep, tooDeep;
    for (int i = 0; i < 64; ++i)
        deep.push_back(0x0A);   // remember_state
    tooDeep = deep;
    tooDeep.push_back(0x0A);
    struct Case {
        const char *what;
        std::vector<U8> cie, fde;
        U64 pc;   // the FDE covers [0x100, 0x200); code alignment 2, data alignment -4
        bool readable;
        ELF_FRAME_RULE cfa;
        U32 reg;               // a register to look at
        ELF_FRAME_RULE rule;   // its rule
        // Last and with a default, so that only the cases about byte order need to name it.
        bool bigEndian = false;
    };
    // Advances count in units of the code alignment 2, so one unit from 0x100 makes the following
    // rules valid from 0x102, and eight units from 0x110. Neighbouring cases read the same bytes
    // just before and at such a point, such as 0x13E and 0x140, to pin down where a rule begins.
    // The three cases around "undefined" share their bytes too and look at registers 4, 5 and 6.
    // Unreadable cases leave the expected rules empty because they are not compared.
    const Case cases[] = {
        {"the entry: the CIE's rules", cieSpDefined, {0x41, 0x0E, 8, 0x8E, 1}, 0x100, true, cfaAt(13, 0), 14, sameValue},
        {"an advance applies what follows it", cieSpDefined, {0x41, 0x0E, 8, 0x8E, 1}, 0x102, true, cfaAt(13, 8), 14,
         savedAt(-4)},
        {"an advance past the address stops", cieSpDefined, {0x41, 0x0E, 8, 0x42, 0x0E, 16}, 0x105, true, cfaAt(13, 8),
         14, sameValue},
        {"restore_state brings back the CFA and the registers", cieSpDefined,
         {0x0E, 8, 0x84, 2, 0x0A, 0x41, 0x0E, 0, 0xC4, 0x41, 0x0B}, 0x104, true, cfaAt(13, 8), 4, savedAt(-8)},
        {"restore gives the CIE's rule back", {0x0C, 13, 0, 0x8E, 1}, {0x08, 14, 0x41, 0xCE}, 0x102, true, cfaAt(13, 0),
         14, savedAt(-4)},
        {"restore before that keeps the FDE's rule", {0x0C, 13, 0, 0x8E, 1}, {0x08, 14, 0x41, 0xCE}, 0x100, true,
         cfaAt(13, 0), 14, sameValue},
        {"a CFA by register alone has no offset", {0x0D, 2}, {}, 0x100, true, ELF_FRAME_RULE {DW_EXPR_OFFSET, 0, 2, 0},
         1, sameValue},
        {"def_cfa_register keeps the offset", cieSpDefined, {0x0E, 16, 0x0D, 7}, 0x100, true, cfaAt(7, 16), 7, sameValue},
        {"sf forms scale by the data alignment", cieSpDefined, {0x13, 0x7E, 0x11, 5, 0x7F}, 0x100, true, cfaAt(13, 8), 5,
         savedAt(4)},
        {"register, undefined, value offset", cieSpDefined, {0x09, 4, 9, 0x07, 5, 0x14, 6, 2}, 0x100, true, cfaAt(13, 0),
         4, ELF_FRAME_RULE {DW_EXPR_OFFSET, 0, 9, 0}},
        {"undefined", cieSpDefined, {0x09, 4, 9, 0x07, 5, 0x14, 6, 2}, 0x100, true, cfaAt(13, 0), 5,
         ELF_FRAME_RULE {DW_EXPR_OFFSET, 0, ELF_REG_UNDEFINED, 0}},
        {"value offset", cieSpDefined, {0x09, 4, 9, 0x07, 5, 0x14, 6, 2}, 0x100, true, cfaAt(13, 0), 6,
         ELF_FRAME_RULE {DW_EXPR_VAL_OFFSET, 1, kCfa, -8}},
        {"an expression keeps its length", cieSpDefined, {0x10, 4, 2, 0x70, 0}, 0x100, true, cfaAt(13, 0), 4,
         ELF_FRAME_RULE {DW_EXPR_EXPRESSION, 0, 0, 2}},
        {"set_loc moves to an address", cieSpDefined, {0x01, 0x40, 0x01, 0, 0, 0x0E, 24}, 0x140, true, cfaAt(13, 24), 0,
         sameValue},
        {"set_loc past the address stops", cieSpDefined, {0x01, 0x40, 0x01, 0, 0, 0x0E, 24}, 0x13E, true, cfaAt(13, 0), 0,
         sameValue},
        {"advance_loc2 in the file's byte order", cieSpDefined, {0x03, 0x00, 0x08, 0x0E, 12}, 0x110, true, cfaAt(13, 12),
         0, sameValue, true},
        {"advance_loc2 not yet reached", cieSpDefined, {0x03, 0x00, 0x08, 0x0E, 12}, 0x10E, true, cfaAt(13, 0), 0,
         sameValue, true},
        {"64 remembered rows", cieSpDefined, deep, 0x100, true, cfaAt(13, 0), 0, sameValue},
        {"65 remembered rows: a corrupt file", cieSpDefined, tooDeep, 0x100, false, {}, 0, {}},
        {"restore_state with nothing remembered", cieSpDefined, {0x0B}, 0x100, false, {}, 0, {}},
        {"an unknown instruction", cieSpDefined, {0x20, 0x0E, 8}, 0x100, false, {}, 0, {}},
        {"a register beyond the table", cieSpDefined, {0x05, 0xD8, 0x04, 1}, 0x100, false, {}, 0, {}},
        {"an operand cut by the end", cieSpDefined, {0x0E}, 0x100, false, {}, 0, {}},
        {"an address outside the FDE", cieSpDefined, {}, 0x200, false, {}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both instruction sequences share one buffer, because CIE and FDE refer to their
        // instructions by offsets into the same data.
        std::vector<U8> bytes = c.cie;
        bytes.insert(bytes.end(), c.fde.begin(), c.fde.end());
        ELF_FRAMES frames;
        frames.read = true;
        // Points into the vector without copying, so bytes must neither change nor go out of scope
        // while frames is in use.
        frames.data = bytes.data();
        frames.size = bytes.size();
        frames.bigEndian = c.bigEndian;
        ELF_FRAME_CIE cie;
        cie.instrBegin = 0;
        // The end is exclusive and is also where the FDE's instructions begin: a CIE of 3 bytes
        // uses offsets 0 to 2, and the FDE starts at 3.
        cie.instrEnd = (U32)c.cie.size();
        cie.codeAlign = 2;
        cie.dataAlign = -4;
        frames.cies.push_back(cie);
        ELF_FRAME_FDE fde;
        fde.low = 0x100;
        // With a single FDE in the list, the largest end is its own. The end is exclusive, which
        // is why 0x200 is expected to have no row.
        fde.end = fde.maxEnd = 0x200;
        fde.instrBegin = (U32)c.cie.size();
        fde.instrEnd = (U32)bytes.size();
        frames.fdes.push_back(fde);
        // Each case runs twice, since a null register array asks for the CFA alone. Both ways have
        // to agree on the CFA and on whether the row can be read, even when the fault lies in a
        // register rule.
        for (const bool allRegs : {false, true}) {
            SCOPED_TRACE(allRegs ? "every register" : "the CFA alone");
            // A fresh array for each run, so that no rule from an earlier one can be mistaken for
            // a result.
            std::vector<ELF_FRAME_RULE> regs(ELF_FRAME_COLUMNS);
            ELF_FRAME_RULE cfa;
            const bool read = _GetFrameRow(frames, 0, c.pc, &cfa, allRegs ? regs.data() : nullptr);
            ASSERT_EQ(c.readable, read);
            // A row that cannot be read has no defined content, so the comparison ends with the
            // return value.
            if (!c.readable)
                continue;
            EXPECT_EQ(c.cfa.valueType, cfa.valueType);
            EXPECT_EQ(c.cfa.offsetRelevant, cfa.offsetRelevant);
            EXPECT_EQ(c.cfa.reg, cfa.reg);
            EXPECT_EQ(c.cfa.offset, cfa.offset);
            if (!allRegs)
                continue;
            // Only the one register named by the case is checked; other columns may hold rules as
            // well.
            const ELF_FRAME_RULE &r = regs[c.reg];
            EXPECT_EQ(c.rule.valueType, r.valueType);
            EXPECT_EQ(c.rule.offsetRelevant, r.offsetRelevant);
            EXPECT_EQ(c.rule.reg, r.reg);
            EXPECT_EQ(c.rule.offset, r.offset);
        }
    }
}

