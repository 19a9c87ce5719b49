// DWARF data locations: expression table, location texts, and the sample firmware against llvm-dwarfdump.
#include "DebugInfoTestUtil.h"
#include "DwarfDumpUtil.h"
#include "ElfApiTestUtil.h"

#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/ElfCallSites.h"
#include "debuginfo/ElfFile_p.h"

#include "tests/support/SymLoc.h"
#include "tests/support/MissingTool.h"

#include <libdwarf/dwarf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <sstream>

namespace {

// Every build of the demo: GCC's DWARF 5, 4 and 2 and Clang's DWARF 5 and 4.
const std::vector<std::string> kDemos = DemoSampleNames();

using TestSupport::Loc;

// Tests on real ELF files share this fixture because an ASSERT or a skip returns from the test at
// once. Files still listed in g_elf at that point are closed in TearDown, so a test needs its own
// ELF_Close only when it opens several files in turn or wants the close to happen early.
class DwarfLocations : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (ELF_FILE *f : g_elf.openFiles)
            ELF_Close(f);
    }
    // Gives null when the file is absent, and callers turn null into a skip instead of a failure.
    // The path is built from the sample's bare name, so the same name can be passed to SamplePath
    // again when a tool's dump of the same file is needed.
    ELF_FILE *OpenSample(const std::string &name)
    {
        const std::string path = SamplePath(name);
        return FileExists(path) ? ELF_Open(path.c_str()) : nullptr;
    }
    // Evaluates raw expression bytes as a single-expression location. libdwarf
    // decodes only expressions that lie inside a section it loaded, so the bytes
    // are written over the tail of .debug_info in the image (only this test's
    // evaluations read the file afterwards), after libdwarf was made to load that
    // section by asking it for the first unit's entry.
    static ELF_SYM_LOC Eval(ELF_FILE *f, const std::vector<U8> &bytes, int attr, U32 pc = 0x08000100)
    {
        // The lookup is made for its side effect on libdwarf as much as for its result. With no
        // units, or no entry for the first one, there is no section to borrow and an empty
        // location is returned, which a row expecting a real kind then reports.
        if (f->dwarf.index.units.empty() || !_DwarfDieOf(_FindDie(f, f->dwarf.index.units[0].dieOffset, 1)))
            return ELF_SYM_LOC {};
        Dwarf_Error err = nullptr;
        Dwarf_Loc_Head_c head = nullptr;
        Dwarf_Unsigned count = 0;
        ELF_SYM_LOC out {};
        const int info = ELF_FindSection(f, ".debug_info");
        // The section must be at least one byte longer than the expression, so the borrowed tail
        // starts after the section's first byte. A larger expression gives the empty location
        // instead of writing in front of the section.
        if (info < 0 || ELF_GetSectionSize(f, info) < bytes.size() + 1)
            return out;
        // The expression ends exactly where the section ends, so an operand or block length that
        // reaches past the expression also reaches past the section. Each call overwrites the tail
        // the last one used, and the change stays in the image until the file is closed.
        U8 *copy = const_cast<U8 *>(ELF_GetSectionData(f, info)) + ELF_GetSectionSize(f, info) - bytes.size();
        memcpy(copy, bytes.data(), bytes.size());
        // The three numbers are the address size, the offset size and the DWARF version. They set
        // operand widths: with 4-byte offsets an implicit pointer is read as four bytes of entry
        // offset followed by its LEB128 byte offset.
        if (dwarf_loclist_from_expr_c(f->dwarf.dbg, copy, bytes.size(), 4, 4, 5, &head, &count, &err)
            != DW_DLV_OK) {
            // libdwarf fills in the error only for DW_DLV_ERROR. For DW_DLV_NO_ENTRY it stays
            // null, and there is nothing to free.
            if (err)
                dwarf_dealloc(f->dwarf.dbg, err, DW_DLA_ERROR);
            return out;
        }
        // The attribute takes part in the result: the same breg bytes are a memory location for
        // DW_AT_location and a plain register plus offset for DW_AT_frame_base. The unit matters
        // to indexed operations, which read that unit's part of .debug_addr.
        const DW_LOC_CONTEXT ctx {f->dwarf.dbg, pc, attr, &f->dwarf.index.units[0]};
        _SelectLocDesc(ctx, head, count, &out);
        // The head owns the decoded operations, so it may be freed only after _SelectLocDesc has
        // filled the result from them.
        dwarf_loc_head_c_dealloc(head);
        return out;
    }
};

// A halted target for the expression evaluator: registers r0 to r15, 32
// bytes of memory at 0x20000000, a frame base, a CFA and r2's value on entry.
class FakeLocTarget final : public ELF_ENTRY_VALUE_TARGET {
public:
    // The expression tables spell this address out in little-endian bytes, such as 03 08 00 00 20
    // for kMem + 8. Moving the memory means changing those rows too.
    static constexpr U64 kMem = 0x20000000;
    FakeLocTarget()
    {
        // The first eight bytes are a pattern that shows which bytes were read and in what order.
        // The last four are the word 0x20000004, a pointer at kMem + 8 back to kMem + 4, so "fbreg
        // -8, deref" yields kMem + 4. The remaining 20 bytes stay zero.
        const U8 init[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x04, 0x00, 0x00, 0x20};
        memcpy(mem, init, sizeof init);
        regs[0] = 5;
        regs[1] = kMem;
        // The value is kept zero-extended in 64 bits. Treated as a 64-bit number it would be a
        // large positive one, so the abs row gives 2 and the "lt 0" row gives 1 only when the
        // evaluator takes it as a signed 32-bit value.
        regs[3] = 0xFFFFFFFE;   // -2
        // Used for the sum of a register and a static: 0x20000008 plus the word 0x44332211 at kMem
        // is 0x64332219.
        regs[7] = kMem + 8;
        regs[13] = kMem + 0x100;
    }
    bool ReadReg(U32 reg, U64 *value) override
    {
        // Register 40 appears in the tables as the one that cannot be read. The refusal has to
        // make the whole expression unavailable, also when the register is only one piece of a
        // composite.
        if (reg >= 16)
            return false;
        *value = regs[reg];
        return true;
    }
    // Addresses outside the 32 bytes fail. The row that dereferences lit16 asks for address 16,
    // far below kMem, and so must come out as unavailable.
    bool ReadMem(U64 address, U32 size, U8 *out) override
    {
        if (address < kMem || address + size > kMem + sizeof mem)
            return false;
        memcpy(out, mem + (address - kMem), size);
        return true;
    }
    // Sixteen bytes into the memory, so that fbreg -8 lands on the pointer stored at kMem + 8.
    bool FrameBase(U64 *value) override
    {
        *value = kMem + 0x10;
        return true;
    }
    // Lies beyond the readable bytes, which is enough for the row that uses it: CFA minus 8 is
    // expected as the address kMem + 0xF8 and is not read.
    bool Cfa(U64 *value) override
    {
        *value = kMem + 0x100;
        return true;
    }
    // Of the registers' values on entry only r2's is known (a caller's call site gave it).
    bool EntryValue(U32 reg, U64 *value) override
    {
        *value = reg == 2 ? 40 : 0;
        return reg == 2;
    }
    U64 regs[16] = {};
    U8 mem[32] = {};
};

} // namespace

// Fixes the exact wording for each kind. A zero offset is left out, a negative one is written as a
// minus sign and its magnitude, and a kind with nothing to show falls back to "N/A".
TEST(DwarfLocationText, KindsAndOffsets)
{
    struct Case { ELF_SYM_LOC loc; const char *text; };
    ELF_SYM_LOC deref = Loc(SYM_LOC_DEREF_OFF, 0, 0, 0);
    // The members are kind, address, register and offset. The inner offset of 8 does not reach the
    // text: it reads "[R13]", and only an offset on the outer location adds a " + 4".
    deref.inner = {SYM_LOC_REG_OFF, 0, 13, 8};
    ELF_SYM_LOC derefOff = deref;
    derefOff.offset = 4;
    // The rows include limits as well as ordinary values. An offset of 0x80000000 has no positive
    // counterpart in 32 bits, yet must print as 2147483648, and 99 stands for a kind the formatter
    // does not know. The two special register numbers print as words instead of an R number.
    const Case cases[] = {
        {Loc(SYM_LOC_NONE, 0, 0, 0), "N/A"},
        {Loc(SYM_LOC_CONST, 0, 0, 3), "const"},
        {Loc(SYM_LOC_MEM, 0x2000ABC0, 0, 0), "[2000ABC0]"},
        {Loc(SYM_LOC_MEM_OFF, 0x80000000, 0, -8), "[80000000] - 8"},
        {Loc(SYM_LOC_REG, 0, 14, 0), "R14"},
        {Loc(SYM_LOC_REG, 0, ELF_REG_UNDEFINED, 0), "unspecified"},
        {Loc(SYM_LOC_REG, 0, ELF_REG_SAME_VALUE, 0), "same as caller"},
        {Loc(SYM_LOC_REG_OFF, 0, 13, 8), "R13 + 8"},
        {deref, "[R13]"},
        {derefOff, "[R13] + 4"},
        {Loc(SYM_LOC_SP_OFF, 0, 0, -4), "SP - 4"},
        {Loc(SYM_LOC_SP_OFF, 0, 0, 0), "SP"},
        {Loc(SYM_LOC_BP_OFF, 0, 0, 16), "BP + 16"},
        {Loc(SYM_LOC_CFA_OFF, 0, 0, 0), "CFA"},
        {Loc(SYM_LOC_MEM_BP_OFF, 0, 0, -20), "[BP - 20]"},
        {Loc(SYM_LOC_MEM_CFA_OFF, 0, 0, 0), "[CFA]"},
        {Loc(SYM_LOC_MEM_SP_OFF, 0, 0, (I32)0x80000000), "[SP - 2147483648]"},
        {Loc(SYM_LOC_PARENT_VALUE_OFF, 0, 0, 0), "Parent value"},
        {Loc(SYM_LOC_PARENT_LOC_OFF, 0, 0, 12), "Parent loc + 12"},
        {Loc(SYM_LOC_ENTRY_VALUE, 0, 1, 0), "? (on entry)"},
        {Loc(SYM_LOC_STACK_VALUE, 0, 0, 0), "N/A"},
        {Loc(99, 0, 0, 0), "N/A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(c.text, ELF_GetSymLocText(c.loc));
    }
}

// Each row is decoded twice, through libdwarf by Eval and by the project's own decoder, and both
// must match the row. Rows whose kind is SYM_LOC_EXPR are compared by evaluating them, since such
// a location holds only a number for the kept expression.
TEST_F(DwarfLocations, ExpressionsByFirstAndLastOperation)
{
    ELF_FILE *f = OpenSample("demo_cortexm_O0");
    if (!f)
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    // One expression and the location expected from it. Members that do not apply to a kind are
    // expected to be zero, so a decoder that leaves stray data in an unused member fails the row.
    struct Case {
        const char *what;
        std::vector<U8> bytes;
        int attr;
        int kind;
        U32 address, reg;
        I32 offset;
        // Describes the location wrapped inside the outer one, as for a dereferenced register or a
        // value computed from a frame offset. It is 0 where nothing is wrapped.
        int innerKind;
        U32 innerReg;
        I32 innerOffset;
        // Holds the constant for SYM_LOC_CONST rows. For SYM_LOC_EXPR rows it stays 0 and is not
        // compared, because the decoded value there is the expression's number.
        U64 value;
    };
    // Operands are LEB128 bytes: 0x6C is 108 - 128 = -20, and AC 02 is 44 + 2 * 128 = 300. Branch
    // operands are signed 16-bit distances from the end of the branch. In the countdown the bra
    // ends at byte 7 and FA FF is -6, so it returns to byte 1, and the stack top goes 6, 4, 2, 0
    // before the loop ends.
    const Case cases[] = {
        {"fbreg -20", {0x91, 0x6C}, DW_AT_location, SYM_LOC_MEM_BP_OFF, 0, 0, -20, 0, 0, 0, 0},
        {"addr", {0x03, 0x00, 0x00, 0x00, 0x80}, DW_AT_location, SYM_LOC_MEM, 0x80000000, 0, 0, 0, 0, 0, 0},
        {"breg13 8 of a variable", {0x7D, 0x08}, DW_AT_location, SYM_LOC_DEREF_OFF, 0, 0, 0, SYM_LOC_REG_OFF, 13, 8, 0},
        {"breg13 8 as frame base", {0x7D, 0x08}, DW_AT_frame_base, SYM_LOC_REG_OFF, 0, 13, 8, 0, 0, 0, 0},
        {"bregx 40 -4", {0x92, 40, 0x7C}, DW_AT_location, SYM_LOC_DEREF_OFF, 0, 0, 0, SYM_LOC_REG_OFF, 40, -4, 0},
        {"reg7", {0x57}, DW_AT_location, SYM_LOC_REG, 0, 7, 0, 0, 0, 0, 0},
        // A composite of several pieces is read whole; its value is below.
        {"reg0 piece reg1 piece", {0x50, 0x93, 4, 0x51, 0x93, 4}, DW_AT_location, SYM_LOC_EXPR, 0, 0, 0, 0, 0, 0, 0},
        {"const1u 42", {0x08, 42}, DW_AT_location, SYM_LOC_CONST, 0, 0, 0, 0, 0, 0, 42},
        {"plus_uconst 12", {0x23, 12}, DW_AT_data_member_location, SYM_LOC_PARENT_LOC_OFF, 0, 0, 12, 0, 0, 0, 0},
        {"implicit value", {0x9E, 4, 1, 2, 3, 4}, DW_AT_location, SYM_LOC_CONST, 0, 0, 0, 0, 0, 0, 0x04030201},
        // A register + n as a value is kind 5 itself: wrapped, the register would be lost.
        {"breg0 0, stack value", {0x70, 0x00, 0x9F}, DW_AT_location, SYM_LOC_REG_OFF, 0, 0, 0, 0, 0, 0, 0},
        {"breg12 -1, stack value", {0x7C, 0x7F, 0x9F}, DW_AT_location, SYM_LOC_REG_OFF, 0, 12, -1, 0, 0, 0, 0},
        {"fbreg -8, stack value", {0x91, 0x78, 0x9F}, DW_AT_location, SYM_LOC_STACK_VALUE, 0, 0, -8,
         SYM_LOC_MEM_BP_OFF, 0, -8, 0},
        // Constants as values are the constants.
        {"lit7, stack value", {0x37, 0x9F}, DW_AT_location, SYM_LOC_CONST, 0, 0, 0, 0, 0, 0, 7},
        {"consts -3, stack value", {0x11, 0x7D, 0x9F}, DW_AT_location, SYM_LOC_CONST, 0, 0, 0, 0, 0, 0, (U64)-3},
        {"constu 300, stack value", {0x10, 0xAC, 0x02, 0x9F}, DW_AT_location, SYM_LOC_CONST, 0, 0, 0, 0, 0, 0, 300},
        {"const1u 42, stack value", {0x08, 42, 0x9F}, DW_AT_location, SYM_LOC_CONST, 0, 0, 0, 0, 0, 0, 42},
        // An expression that computes with the first result is evaluated in the frame.
        {"breg3 0, breg0 0, plus, stack value", {0x73, 0, 0x70, 0, 0x22, 0x9F}, DW_AT_location, SYM_LOC_EXPR, 0, 0,
         0, 0, 0, 0, 0},
        {"fbreg -8, deref", {0x91, 0x78, 0x06}, DW_AT_location, SYM_LOC_EXPR, 0, 0, 0, 0, 0, 0, 0},
        // Branch targets are offsets: both decodings keep each operation's.
        {"lit1, skip over lit2, stack value", {0x31, 0x2F, 1, 0, 0x32, 0x9F}, DW_AT_location, SYM_LOC_EXPR, 0, 0, 0,
         0, 0, 0, 0},
        {"count down from 6 with bra", {0x36, 0x32, 0x1C, 0x12, 0x28, 0xFA, 0xFF, 0x9F}, DW_AT_location, SYM_LOC_EXPR,
         0, 0, 0, 0, 0, 0, 0},
        {"consts -2, lit1, shra, stack value", {0x11, 0x7E, 0x31, 0x26, 0x9F}, DW_AT_location, SYM_LOC_EXPR, 0, 0, 0,
         0, 0, 0, 0},
        {"reg5 piece 4, lit0 stack value piece 4", {0x55, 0x93, 4, 0x30, 0x9F, 0x93, 4}, DW_AT_location,
         SYM_LOC_EXPR, 0, 0, 0, 0, 0, 0, 0},
        // A member's location starts from its parent's address: only offsets are read.
        {"member: lit4, plus", {0x34, 0x22}, DW_AT_data_member_location, SYM_LOC_NONE, 0, 0, 0, 0, 0, 0, 0},
        {"entry value of r1", {0xA3, 1, 0x51}, DW_AT_location, SYM_LOC_ENTRY_VALUE, 0, 1, 0, SYM_LOC_REG, 1, 0, 0},
        {"GNU entry value of r1", {0xF3, 1, 0x51}, DW_AT_location, SYM_LOC_ENTRY_VALUE, 0, 1, 0, SYM_LOC_REG, 1, 0, 0},
        {"entry value, stack value", {0xA3, 1, 0x51, 0x9F}, DW_AT_location, SYM_LOC_STACK_VALUE, 0, 1, 0, SYM_LOC_ENTRY_VALUE, 1, 0, 0},
        // GCC's form for a 64-bit argument: the register taken as a base type.
        {"entry value of regval_type r3, stack value", {0xA3, 3, 0xA5, 3, 0x10, 0x9F}, DW_AT_location,
         SYM_LOC_STACK_VALUE, 0, 3, 0, SYM_LOC_ENTRY_VALUE, 3, 0, 0},
        {"GNU entry value of GNU regval_type r3", {0xF3, 3, 0xF5, 3, 0x10, 0x9F}, DW_AT_location,
         SYM_LOC_STACK_VALUE, 0, 3, 0, SYM_LOC_ENTRY_VALUE, 3, 0, 0},
        // An entry value of anything but a register names no register, also once wrapped.
        {"entry value of breg1 0, stack value", {0xA3, 2, 0x71, 0, 0x9F}, DW_AT_location, SYM_LOC_STACK_VALUE, 0,
         ELF_REG_UNDEFINED, 0, SYM_LOC_ENTRY_VALUE, ELF_REG_UNDEFINED, 0, 0},
        {"entry value of r2, plus_uconst 4, stack value", {0xA3, 1, 0x52, 0x23, 4, 0x9F}, DW_AT_location, SYM_LOC_EXPR,
         0, 0, 0, 0, 0, 0, 0},
        {"implicit pointer", {0xA0, 0x10, 0, 0, 0, 0}, DW_AT_location, SYM_LOC_NONE, 0, 0, 0, 0, 0, 0, 0},
        {"lit5", {0x35}, DW_AT_location, SYM_LOC_NONE, 0, 0, 0, 0, 0, 0, 0},
        {"regx 5", {0x90, 5}, DW_AT_location, SYM_LOC_NONE, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // libdwarf's decoding and our own (for entries libdwarf misreads) agree.
        const DW_LOC_CONTEXT own {f->dwarf.dbg, 0x08000100, c.attr, &f->dwarf.index.units[0], true};
        // The context for this decoding differs from the one Eval builds only in its last member,
        // which is set here. Unit, PC and attribute are the same, so a difference in the results
        // comes from the decoding itself.
        ELF_SYM_LOC byOwn {};
        // Success means that the bytes could be read, not that they name a location. Rows such as
        // a lone lit5 or an implicit pointer also return 0 and then give SYM_LOC_NONE; -1 is for
        // bytes that cannot be decoded.
        ASSERT_EQ(0, _EvalLocBytes(own, c.bytes.data(), c.bytes.size(), &byOwn));
        if (c.kind == SYM_LOC_EXPR) {
            // Both decodings name an expression that evaluates to what the bytes do.
            FakeLocTarget target;
            // Evaluating the raw bytes directly gives the reference, so the table needs no result
            // column for these rows.
            const ELF_SYM_LOC direct = ELF_EvalLocExprBytes(c.bytes.data(), c.bytes.size(), target);
            // Without this check a row whose bytes cannot be evaluated would pass, because all
            // three results would agree on being unavailable.
            EXPECT_NE(SYM_LOC_NONE, direct.kind);
            for (const ELF_SYM_LOC &l : {Eval(f, c.bytes, c.attr), byOwn}) {
                // This must stop the test on failure: ELF_EvalLocExpr looks an expression up by
                // the number in value, which means something else in any other kind.
                ASSERT_EQ(SYM_LOC_EXPR, l.kind);
                const ELF_SYM_LOC got = ELF_EvalLocExpr(l, target);
                EXPECT_EQ(direct.kind, got.kind);
                EXPECT_EQ(direct.address, got.address);
                EXPECT_EQ(direct.reg, got.reg);
                EXPECT_EQ(direct.value, got.value);
            }
            continue;
        }
        // All members are compared for both decodings, including those that the kind does not use.
        for (const ELF_SYM_LOC &l : {Eval(f, c.bytes, c.attr), byOwn}) {
            EXPECT_EQ(c.kind, l.kind);
            EXPECT_EQ(c.address, l.address);
            EXPECT_EQ(c.reg, l.reg);
            EXPECT_EQ(c.offset, l.offset);
            EXPECT_EQ(c.innerKind, l.inner.kind);
            EXPECT_EQ(c.innerReg, l.inner.reg);
            EXPECT_EQ(c.innerOffset, l.inner.offset);
            EXPECT_EQ(c.value, l.value);
        }
    }
    // What our decoder cannot read is no location.
    const DW_LOC_CONTEXT own {f->dwarf.dbg, 0x08000100, DW_AT_location, &f->dwarf.index.units[0], true};
    ELF_SYM_LOC l {};
    // In order: no bytes at all, an address with one of its four bytes, an entry value whose block
    // claims nine bytes and has one, and an opcode that is not known. Each must fail with -1 and
    // leave no location behind.
    for (const std::vector<U8> &bad : {std::vector<U8> {}, std::vector<U8> {0x03, 0x00}, std::vector<U8> {0xA3, 9, 0x51},
                                       std::vector<U8> {0xE5}}) {
        EXPECT_EQ(-1, _EvalLocBytes(own, bad.data(), bad.size(), &l));
        EXPECT_EQ(SYM_LOC_NONE, l.kind);
    }
}

// The expression machine over hand-built expressions: every kind of result,
// and malformed or short expressions, which are unavailable and never crash.
TEST(DwarfLocExpr, EvaluatesHandBuiltExpressions)
{
    // One result column serves all kinds, because an evaluated location is an address, a register
    // number or a value. Unavailable rows give 0.
    struct Case {
        const char *what;
        std::vector<U8> bytes;
        int kind;      // SYM_LOC_NONE: unavailable
        U64 result;    // the address, the register or the value
    };
    const U64 m = FakeLocTarget::kMem;
    // A closing 0x9F makes the result a value; without it the same stack top is a memory address.
    // Arithmetic is done in the target's 32 bits and results are zero-extended: -7 / 2 is -3,
    // expected as 0xFFFFFFFD, and -8 shifted right logically by one is 0x7FFFFFFC. In the
    // eight-byte composite r0 gives the low half, 5, and the bytes 55 66 77 88 at kMem + 4 give
    // the high half, so the value is 0x8877665500000005.
    const Case cases[] = {
        // A register plus a static's value, as GCC describes a sum kept in no register.
        {"breg7 0, addr, deref, plus, stack value", {0x77, 0, 0x03, 0, 0, 0, 0x20, 0x06, 0x22, 0x9F}, SYM_LOC_CONST,
         0x64332219},
        {"lit6 lit4 minus", {0x36, 0x34, 0x1C, 0x9F}, SYM_LOC_CONST, 2},
        {"consts -7 lit2 div (signed, toward zero)", {0x11, 0x79, 0x32, 0x1B, 0x9F}, SYM_LOC_CONST, 0xFFFFFFFD},
        {"lit7 lit3 mod", {0x37, 0x33, 0x1D, 0x9F}, SYM_LOC_CONST, 1},
        {"lit6 lit7 mul", {0x36, 0x37, 0x1E, 0x9F}, SYM_LOC_CONST, 42},
        {"lit12 lit10 and", {0x3C, 0x3A, 0x1A, 0x9F}, SYM_LOC_CONST, 8},
        {"lit12 lit10 or", {0x3C, 0x3A, 0x21, 0x9F}, SYM_LOC_CONST, 14},
        {"lit12 lit10 xor", {0x3C, 0x3A, 0x27, 0x9F}, SYM_LOC_CONST, 6},
        {"lit3 lit4 shl", {0x33, 0x34, 0x24, 0x9F}, SYM_LOC_CONST, 48},
        {"consts -8 lit1 shr (address-sized)", {0x11, 0x78, 0x31, 0x25, 0x9F}, SYM_LOC_CONST, 0x7FFFFFFC},
        {"consts -8 lit1 shra", {0x11, 0x78, 0x31, 0x26, 0x9F}, SYM_LOC_CONST, 0xFFFFFFFC},
        {"lit5 neg", {0x35, 0x1F, 0x9F}, SYM_LOC_CONST, 0xFFFFFFFB},
        {"breg3 0 abs", {0x73, 0, 0x19, 0x9F}, SYM_LOC_CONST, 2},
        {"lit0 not", {0x30, 0x20, 0x9F}, SYM_LOC_CONST, 0xFFFFFFFF},
        {"breg3 0 lit0 lt (signed)", {0x73, 0, 0x30, 0x2D, 0x9F}, SYM_LOC_CONST, 1},
        {"breg3 0 lit0 gt", {0x73, 0, 0x30, 0x2B, 0x9F}, SYM_LOC_CONST, 0},
        {"lit2 lit2 eq", {0x32, 0x32, 0x29, 0x9F}, SYM_LOC_CONST, 1},
        {"lit2 lit3 ne", {0x32, 0x33, 0x2E, 0x9F}, SYM_LOC_CONST, 1},
        {"lit2 lit3 le", {0x32, 0x33, 0x2C, 0x9F}, SYM_LOC_CONST, 1},
        {"lit2 lit3 ge", {0x32, 0x33, 0x2A, 0x9F}, SYM_LOC_CONST, 0},
        {"lit5 dup plus", {0x35, 0x12, 0x22, 0x9F}, SYM_LOC_CONST, 10},
        {"lit1 lit2 drop", {0x31, 0x32, 0x13, 0x9F}, SYM_LOC_CONST, 1},
        {"lit1 lit2 over", {0x31, 0x32, 0x14, 0x9F}, SYM_LOC_CONST, 1},
        {"lit1 lit2 lit3 pick 2", {0x31, 0x32, 0x33, 0x15, 2, 0x9F}, SYM_LOC_CONST, 1},
        {"lit1 lit2 swap", {0x31, 0x32, 0x16, 0x9F}, SYM_LOC_CONST, 1},
        {"lit1 lit2 lit3 rot", {0x31, 0x32, 0x33, 0x17, 0x9F}, SYM_LOC_CONST, 2},
        {"lit1 lit2 lit3 rot drop drop", {0x31, 0x32, 0x33, 0x17, 0x13, 0x13, 0x9F}, SYM_LOC_CONST, 3},
        {"const1s -1 (address-sized)", {0x09, 0xFF, 0x9F}, SYM_LOC_CONST, 0xFFFFFFFF},
        {"const2u", {0x0A, 0x34, 0x12, 0x9F}, SYM_LOC_CONST, 0x1234},
        {"const4u", {0x0C, 0x78, 0x56, 0x34, 0x12, 0x9F}, SYM_LOC_CONST, 0x12345678},
        {"constu 300", {0x10, 0xAC, 0x02, 0x9F}, SYM_LOC_CONST, 300},
        {"breg1 0 deref_size 2", {0x71, 0, 0x94, 2, 0x9F}, SYM_LOC_CONST, 0x2211},
        {"breg1 0 deref_size 1", {0x71, 0, 0x94, 1, 0x9F}, SYM_LOC_CONST, 0x11},
        {"bregx 1 2 deref_size 2", {0x92, 1, 2, 0x94, 2, 0x9F}, SYM_LOC_CONST, 0x4433},
        {"implicit value", {0x9E, 4, 1, 2, 3, 4}, SYM_LOC_CONST, 0x04030201},
        // Values on entry, as the frame knows them.
        {"entry value of r2", {0xA3, 1, 0x52, 0x9F}, SYM_LOC_CONST, 40},
        {"entry value of regval_type r2", {0xA3, 3, 0xA5, 2, 0x10, 0x9F}, SYM_LOC_CONST, 40},
        {"entry value of regval_type r2 with a long type offset", {0xA3, 4, 0xA5, 2, 0x90, 0x01, 0x9F}, SYM_LOC_CONST,
         40},
        {"entry value of regx 2, plus_uconst 4", {0xA3, 2, 0x90, 2, 0x23, 4, 0x9F}, SYM_LOC_CONST, 44},
        {"const1u 50, entry value of r2, minus", {0x08, 50, 0xA3, 1, 0x52, 0x1C, 0x9F}, SYM_LOC_CONST, 10},
        {"entry value of r2 as an address", {0xA3, 1, 0x52}, SYM_LOC_MEM, 40},
        // Memory locations.
        {"breg1 0 plus_uconst 4", {0x71, 0, 0x23, 4}, SYM_LOC_MEM, m + 4},
        {"fbreg -8 deref", {0x91, 0x78, 0x06}, SYM_LOC_MEM, m + 4},
        {"call_frame_cfa lit8 minus", {0x9C, 0x38, 0x1C}, SYM_LOC_MEM, m + 0xF8},
        {"addr", {0x03, 0x08, 0, 0, 0x20}, SYM_LOC_MEM, m + 8},
        // Registers.
        {"reg0", {0x50}, SYM_LOC_REG, 0},
        {"regx 5", {0x90, 5}, SYM_LOC_REG, 5},
        // Composites: the pieces in order from the lowest byte.
        {"reg0 piece 4, addr piece 4", {0x50, 0x93, 4, 0x03, 0x04, 0, 0, 0x20, 0x93, 4}, SYM_LOC_CONST,
         0x8877665500000005ull},
        {"lit7 stack value piece 2, reg0 piece 2", {0x37, 0x9F, 0x93, 2, 0x50, 0x93, 2}, SYM_LOC_CONST, 0x00050007},
        {"implicit value piece 1, reg0 piece 1", {0x9E, 1, 0xAB, 0x93, 1, 0x50, 0x93, 1}, SYM_LOC_CONST, 0x05AB},
        // Branches: offsets count from the operation after the branch.
        {"lit1 skip over lit2", {0x31, 0x2F, 1, 0, 0x32, 0x9F}, SYM_LOC_CONST, 1},
        {"count down from 3 with bra", {0x33, 0x31, 0x1C, 0x12, 0x28, 0xFA, 0xFF, 0x9F}, SYM_LOC_CONST, 0},
        {"nop", {0x96, 0x35, 0x9F}, SYM_LOC_CONST, 5},
        // Unavailable.
        {"empty", {}, SYM_LOC_NONE, 0},
        {"plus on an empty stack", {0x22}, SYM_LOC_NONE, 0},
        {"plus with one value", {0x31, 0x22, 0x9F}, SYM_LOC_NONE, 0},
        {"deref on an empty stack", {0x06}, SYM_LOC_NONE, 0},
        {"stack value on an empty stack", {0x9F}, SYM_LOC_NONE, 0},
        {"addr cut short", {0x03, 0x00}, SYM_LOC_NONE, 0},
        {"uleb cut short", {0x10, 0x80}, SYM_LOC_NONE, 0},
        {"division by zero", {0x31, 0x30, 0x1B, 0x9F}, SYM_LOC_NONE, 0},
        {"mod by zero", {0x31, 0x30, 0x1D, 0x9F}, SYM_LOC_NONE, 0},
        {"operation after a register", {0x50, 0x31, 0x22}, SYM_LOC_NONE, 0},
        {"operation after a value", {0x31, 0x9F, 0x31}, SYM_LOC_NONE, 0},
        {"piece with no location", {0x93, 4}, SYM_LOC_NONE, 0},
        {"reg0 piece 4, missing piece 4", {0x50, 0x93, 4, 0x93, 4}, SYM_LOC_NONE, 0},
        {"composite of more than 8 bytes", {0x50, 0x93, 4, 0x51, 0x93, 4, 0x52, 0x93, 4}, SYM_LOC_NONE, 0},
        {"location after the last piece", {0x50, 0x93, 4, 0x51}, SYM_LOC_NONE, 0},
        {"zero-sized piece", {0x50, 0x93, 0}, SYM_LOC_NONE, 0},
        {"entry value the target does not know", {0xA3, 1, 0x51, 0x9F}, SYM_LOC_NONE, 0},
        {"entry value of a block that names no register", {0xA3, 2, 0x72, 0, 0x9F}, SYM_LOC_NONE, 0},
        {"entry value of regx with a uleb that does not end", {0xA3, 2, 0x90, 0x82, 0x9F}, SYM_LOC_NONE, 0},
        {"entry value cut short", {0xA3, 3, 0x52}, SYM_LOC_NONE, 0},
        {"memory the target cannot read", {0x40, 0x06, 0x9F}, SYM_LOC_NONE, 0},
        {"register the target cannot read", {0x92, 40, 0, 0x9F}, SYM_LOC_NONE, 0},
        {"piece of a register the target cannot read", {0x90, 40, 0x93, 4, 0x50, 0x93, 4}, SYM_LOC_NONE, 0},
        {"pick past the stack", {0x31, 0x15, 3, 0x9F}, SYM_LOC_NONE, 0},
        {"rot with two values", {0x31, 0x32, 0x17, 0x9F}, SYM_LOC_NONE, 0},
        {"deref_size 0", {0x71, 0, 0x94, 0, 0x9F}, SYM_LOC_NONE, 0},
        {"deref_size 9", {0x71, 0, 0x94, 9, 0x9F}, SYM_LOC_NONE, 0},
        {"skip into an operand", {0x2F, 1, 0, 0x03, 0, 0, 0, 0x20, 0x9F}, SYM_LOC_NONE, 0},
        {"skip before the start", {0x2F, 0xF0, 0xFF}, SYM_LOC_NONE, 0},
        {"skip to itself forever", {0x2F, 0xFD, 0xFF}, SYM_LOC_NONE, 0},
        {"bra on an empty stack", {0x28, 0, 0}, SYM_LOC_NONE, 0},
        {"unknown operation", {0xE5}, SYM_LOC_NONE, 0},
        {"implicit value cut short", {0x9E, 8, 1, 2}, SYM_LOC_NONE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a new target, so no row can depend on registers or memory as an earlier
        // one left them.
        FakeLocTarget target;
        const ELF_SYM_LOC l = ELF_EvalLocExprBytes(c.bytes.data(), c.bytes.size(), target);
        EXPECT_EQ(c.kind, l.kind);
        // The member checked follows from the expected kind. Unavailable rows take the last
        // branch, so they also require that value was left at 0 and no partial result leaks out.
        if (c.kind == SYM_LOC_MEM)
            EXPECT_EQ(c.result, l.address);
        else if (c.kind == SYM_LOC_REG)
            EXPECT_EQ(c.result, l.reg);
        else
            EXPECT_EQ(c.result, l.value);
    }
    // A stack that grows without end is cut off, not followed.
    std::vector<U8> growing = {0x31, 0x12, 0x2F, 0xFC, 0xFF};   // lit1; again: dup; skip again
    FakeLocTarget target;
    // The skip ends at byte 5 and its distance is -4, so it returns to the dup at byte 1 and every
    // round pushes one more value. The row that skips to itself never touches the stack, so the
    // two together need a limit that holds whether or not the stack grows.
    EXPECT_EQ(SYM_LOC_NONE, ELF_EvalLocExprBytes(growing.data(), growing.size(), target).kind);
    // An expression number that names none is unavailable.
    ELF_SYM_LOC unknown {};
    unknown.kind = SYM_LOC_EXPR;
    // The number is looked up among the kept expressions, so it has to be one that no kept
    // expression uses.
    unknown.value = 0xFFFFFF;
    EXPECT_EQ(SYM_LOC_NONE, ELF_EvalLocExpr(unknown, target).kind);
}

// Bytes that are legal to meet but cannot be fully represented must lead to a partial or empty
// location, with a message where one is expected, and not to a read outside the expression.
TEST_F(DwarfLocations, UnsupportedFormsWarnAndDoNotCrash)
{
    ELF_FILE *f = OpenSample("demo_cortexm_O0");
    if (!f)
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    MessageCapture cap;
    // An implicit value of twelve bytes, 1 to 12, which is more than the 64-bit value member can
    // hold.
    std::vector<U8> big = {0x9E, 12};
    for (U8 i = 1; i <= 12; ++i)
        big.push_back(i);
    const ELF_SYM_LOC l = Eval(f, big, DW_AT_location);
    EXPECT_EQ(SYM_LOC_CONST, l.kind);
    // The first eight bytes are kept and read as little-endian, so 01 is the lowest byte and 08
    // the highest. Bytes 9 to 12 are dropped, which is what the warning reports.
    EXPECT_EQ(0x0807060504030201ull, l.value);
    EXPECT_TRUE(cap.Has("DW_OP_implicit_value with data size greater than 8 bytes is not supported"));
    // An entry value whose block names no location.
    EXPECT_EQ(SYM_LOC_NONE, Eval(f, {0xA3, 1, 0x35}, DW_AT_location).kind);
    EXPECT_TRUE(cap.Has("'DW_OP_entry_value' operation encountered that does not specify an entry location."));
    // A block length past the end of the expression.
    EXPECT_EQ(SYM_LOC_NONE, Eval(f, {0xA3, 40, 0x51}, DW_AT_location).kind);
    // An empty block names no register either, and the decoder must not take a byte from after the
    // block in its place.
    EXPECT_EQ(SYM_LOC_NONE, Eval(f, {0xA3, 0}, DW_AT_location).kind);
}

// The hand-written fixture: names, code ranges and locations through every
// indexed form, as its source lays them out (readelf decodes the same).
TEST_F(DwarfLocations, HandWrittenIndexedFormsAndLists)
{
    const std::string path = FixturePath("indexed.elf");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "fixture not built";
    ELF_FILE *f = ELF_Open(path.c_str());
    ASSERT_NE(nullptr, f);
    // Handles are collected by name so that the checks do not depend on the order in which symbols
    // are listed. Symbols without a name are passed over, since a null name cannot be a map key.
    std::map<std::string, ELF_SYM_HANDLE> funcs, globals;
    for (int i = 0; i < ELF_GetNumFuncs(f); ++i)
        if (const char *n = ELF_GetSymName(ELF_GetFuncSym(f, i)))
            funcs[n] = ELF_GetFuncSym(f, i);
    for (int i = 0; i < ELF_GetNumGlobalVars(f); ++i)
        if (const char *n = ELF_GetSymName(ELF_GetGlobalVarSym(f, i)))
            globals[n] = ELF_GetGlobalVarSym(f, i);

    // Names by strx1..4 and strx, entry addresses by addrx1..4, fB's pieces
    // by base_addressx + offset_pair, startx_endx and startx_length.
    using Ranges = std::vector<std::pair<U32, U32>>;
    // Each pair is the first address and the address after the last one, so fA ends where fB
    // begins. fB has gaps at 0x08000018 and 0x08000030; its three pieces must stay separate and in
    // this order, not be merged into one span.
    const std::map<std::string, Ranges> wantRanges = {
        {"fA", {{0x08000000, 0x08000010}}},
        {"fB", {{0x08000010, 0x08000018}, {0x08000020, 0x08000030}, {0x08000040, 0x08000050}}},
        {"fC", {{0x08000050, 0x08000060}}},
        {"fD", {{0x08000060, 0x08000070}}},
        {"fE", {{0x08000070, 0x08000080}}},
    };
    for (const auto &[name, want] : wantRanges) {
        SCOPED_TRACE(name);
        // Checked first because operator[] on a missing name would insert an empty handle, and the
        // range calls below would then run on it.
        ASSERT_TRUE(funcs.count(name));
        const ELF_SYM_HANDLE h = funcs[name];
        Ranges got;
        for (int i = 0; i < ELF_GetSymAddrRangeCnt(h); ++i)
            got.push_back({ELF_GetSymAddrRangeLo(h, i), ELF_GetSymAddrRangeHi(h, i)});
        EXPECT_EQ(want, got);
    }

    // Globals by DW_OP_addrx, DW_OP_GNU_addr_index and DW_OP_constx.
    ASSERT_TRUE(globals.count("g_x") && globals.count("g_y") && globals.count("g_c"));
    EXPECT_EQ(SYM_LOC_MEM, ELF_GetSymLoc(globals["g_x"], 0x08000000).kind);
    EXPECT_EQ(0x20000000u, ELF_GetSymLoc(globals["g_x"], 0x08000000).address);
    EXPECT_EQ(0x20000004u, ELF_GetSymLoc(globals["g_y"], 0x08000000).address);
    EXPECT_EQ(SYM_LOC_CONST, ELF_GetSymLoc(globals["g_c"], 0x08000000).kind);
    // The entry is itself the constant here, not the address of one, which is why the result is
    // 0x20000004 as a value while g_y has the same number as its address.
    EXPECT_EQ(0x20000004u, ELF_GetSymLoc(globals["g_c"], 0x08000000).value);

    // fB's locals: one list by index, one by offset, of the same entry kinds.
    ELF_DIE *fb = _GetDie(funcs["fB"]);
    // Locals are reached through the function's entry, not through its symbol handle. Each one is
    // then turned into a handle, so that the location is asked for through the same call as for
    // globals.
    ASSERT_NE(nullptr, fb);
    std::map<std::string, ELF_SYM_HANDLE> locals;
    for (int i = 0; i < _GetLocalVarCount(fb); ++i) {
        const ELF_SYM_HANDLE h = _GetDwarfSymHandle(f, _GetLocalVar(fb, i));
        if (const char *n = ELF_GetSymName(h))
            locals[n] = h;
    }
    ASSERT_TRUE(locals.count("l_idx") && locals.count("l_off"));
    struct Case { const char *var; U32 pc; int kind; U32 reg; U64 value; };
    // The probes sit on the edges of the ranges. For l_idx, 0x08000010 and 0x08000013 are the
    // first and last addresses in R0 and 0x08000014 is the first one without a location. That
    // address is still inside fB, so a result there would mean that the function's range was used
    // instead of the list's.
    const Case cases[] = {
        {"l_idx", 0x08000010, SYM_LOC_REG, 0, 0}, {"l_idx", 0x08000013, SYM_LOC_REG, 0, 0},
        {"l_idx", 0x08000014, SYM_LOC_NONE, 0, 0}, {"l_idx", 0x08000020, SYM_LOC_REG, 1, 0},
        {"l_idx", 0x0800002F, SYM_LOC_REG, 1, 0}, {"l_idx", 0x08000030, SYM_LOC_NONE, 0, 0},
        {"l_idx", 0x08000040, SYM_LOC_REG, 2, 0}, {"l_idx", 0x0800004F, SYM_LOC_REG, 2, 0},
        {"l_idx", 0x08000050, SYM_LOC_NONE, 0, 0}, {"l_off", 0x08000020, SYM_LOC_CONST, 0, 7},
        {"l_off", 0x08000028, SYM_LOC_NONE, 0, 0}, {"l_off", 0x08000044, SYM_LOC_REG, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.var << " at 0x" << std::hex << c.pc);
        const ELF_SYM_LOC l = ELF_GetSymLoc(locals[c.var], c.pc);
        EXPECT_EQ(c.kind, l.kind);
        EXPECT_EQ(c.reg, l.reg);
        EXPECT_EQ(c.value, l.value);
    }
    ELF_Close(f);
}

// The message list is compared whole, so this checks three things at once: the wording, that
// repeats are suppressed, and that the suppression ends with the program.
TEST_F(DwarfLocations, OperationsWithoutALocationAreNamedOncePerProgram)
{
    // The second round opens the same firmware again. If the record of what was already reported
    // outlived the file, this round would capture nothing.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ELF_FILE *f = OpenSample("demo_cortexm_O0");
        if (!f)
            TAVIX_SKIP_MISSING() << "sample firmware not built";
        // Created after the file is opened, since all captured texts are compared and a message
        // from opening would become part of the list.
        MessageCapture cap;
        // The three passes produce nine evaluations without a location, but only three messages
        // may come of them.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(SYM_LOC_NONE, Eval(f, {0x35}, DW_AT_location).kind);                    // lit5 alone
            EXPECT_EQ(SYM_LOC_NONE, Eval(f, {0x90, 5}, DW_AT_location).kind);                 // regx 5
            // breg3 0, xderef, stack value
            EXPECT_EQ(SYM_LOC_NONE, Eval(f, {0x73, 0, 0x18, 0x9F}, DW_AT_location).kind);
        }
        // The order is that of the first pass. The third expression begins with breg3, which is
        // supported, so its message names the operation in the middle and is worded differently
        // from the two that blame the first operation.
        const std::vector<std::string> want = {
            "Location operation DW_OP_lit5 is not supported; locations that begin with it are unknown.",
            "Location operation DW_OP_regx is not supported; locations that begin with it are unknown.",
            "Location expressions that compute with DW_OP_xderef are not supported; such locations are unknown.",
        };
        // Each once, and again for the next program.
        EXPECT_EQ(want, cap.texts);
        // Closing here, and not in TearDown, ends this program before the next round starts.
        ELF_Close(f);
    }
}

// DW_OP_addrx and DW_OP_constx (and their GNU forms) name entries of the
// unit's part of .debug_addr, which llvm-dwarfdump lists.
TEST_F(DwarfLocations, IndexedOperationsReadTheUnitsAddressTable)
{
    const std::string path = SamplePath("demo_clang_cortexm_O0");
    ELF_FILE *f = OpenSample("demo_clang_cortexm_O0");
    if (!f)
        TAVIX_SKIP_MISSING() << "Clang sample firmware not built";
    // The first unit's table: the first "Addrs: [ ... ]" block.
    std::vector<U32> table;
    {
        // The tool's table is the independent reference. Only lines between the first "Addrs: ["
        // and its closing "]" are taken, because later blocks belong to other units while Eval
        // uses the first unit's context.
        std::istringstream in(RunCommand("llvm-dwarfdump --debug-addr " + path));
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            if (line.rfind("Addrs: [", 0) == 0)
                inside = true;
            else if (inside && line == "]")
                break;
            else if (inside)
                table.push_back((U32)std::stoul(line, nullptr, 16));
        }
    }
    // At least two entries are needed to show that the operand selects the entry; with one, a
    // decoder that ignored the index would pass.
    ASSERT_GE(table.size(), 2u) << "llvm-dwarfdump listed no address table";
    // The index is placed in the expression as a single byte, which is a complete LEB128 number
    // only up to 127. The check after the loop also relies on 127 lying past the end of this
    // table.
    for (U8 i = 0; i < table.size(); ++i) {
        SCOPED_TRACE((int)i);
        for (U8 op : {U8(DW_OP_addrx), U8(DW_OP_GNU_addr_index)}) {
            const ELF_SYM_LOC l = Eval(f, {op, i}, DW_AT_location);
            EXPECT_EQ(SYM_LOC_MEM, l.kind);
            EXPECT_EQ(table[i], l.address);
        }
        // The same table entry as for the address operations, but expected in value and not in
        // address: a constant is not a place in memory.
        for (U8 op : {U8(DW_OP_constx), U8(DW_OP_GNU_const_index)}) {
            const ELF_SYM_LOC l = Eval(f, {op, i}, DW_AT_location);
            EXPECT_EQ(SYM_LOC_CONST, l.kind);
            EXPECT_EQ(table[i], l.value);
        }
        // As a value, the indexed address is wrapped like DW_OP_addr.
        const ELF_SYM_LOC v = Eval(f, {U8(DW_OP_addrx), i, 0x9F}, DW_AT_location);
        // Unlike a literal or const operation, which becomes a plain constant under
        // DW_OP_stack_value, an indexed address keeps its memory location as the inner one.
        EXPECT_EQ(SYM_LOC_STACK_VALUE, v.kind);
        EXPECT_EQ(SYM_LOC_MEM, v.inner.kind);
        EXPECT_EQ(table[i], v.inner.address);
    }
    // An index past the table, and one far past the section, name no address.
    MessageCapture cap;
    EXPECT_EQ(SYM_LOC_NONE, Eval(f, {U8(DW_OP_addrx), 0x7F}, DW_AT_location).kind);
    // The five operand bytes encode 0xFFFFFFFF. Times the four-byte entry size this no longer fits
    // 32 bits, so an offset computed in 32 bits would wrap round and could fall inside the section
    // again.
    EXPECT_EQ(SYM_LOC_NONE, Eval(f, {U8(DW_OP_constx), 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, DW_AT_location).kind);
    EXPECT_TRUE(cap.Has("DW_OP_addrx names entry 127 of .debug_addr, which the unit does not have."));
}

namespace {

// The operations of an llvm-dwarfdump expression text ("DW_OP_x a, DW_OP_y"),
// split at the commas outside parentheses.
std::vector<std::string> SplitOps(const std::string &expr)
{
    // Starts with one empty operation, so the result is never empty and ExpectedFromText can use
    // ops[0] without a check, even for an empty text.
    std::vector<std::string> ops(1);
    int depth = 0;
    for (size_t i = 0; i < expr.size(); ++i) {
        const char c = expr[i];
        // Keeps nested expressions whole: "DW_OP_entry_value(DW_OP_reg1 R1), DW_OP_stack_value"
        // gives two operations, and a comma inside the parentheses would not split the first.
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        // The separator is a comma and a space. The extra step over the space keeps it out of the
        // next operation, which is matched from its first character.
        if (c == ',' && depth == 0 && i + 1 < expr.size() && expr[i + 1] == ' ') {
            ops.emplace_back();
            ++i;
        } else {
            ops.back() += c;
        }
    }
    return ops;
}

// With a start position of 0, rfind can match only at the beginning, so this tests the prefix
// without searching the rest of the string.
bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// What an llvm-dwarfdump expression text gives: its first operation decides,
// when the operations after it are no more than a closing DW_OP_stack_value or
// a single piece; anything else computes, as does a composite of pieces that
// fits one value: such expressions are kept for evaluation in a frame. False
// when the test has no expectation for the first operation.
bool ExpectedFromText(const std::string &expr, ELF_SYM_LOC *out)
{
    *out = ELF_SYM_LOC {};
    // The pieces are counted before anything else, because they decide whether the first operation
    // has a say at all.
    const std::vector<std::string> ops = SplitOps(expr);
    bool stackValue = false;
    U64 pieces = 0, pieceBytes = 0;
    for (const std::string &op : ops)
        if (StartsWith(op, "DW_OP_piece ")) {
            ++pieces;
            // Twelve is the length of "DW_OP_piece " with its space. Base 0 accepts the size in
            // hexadecimal with 0x as well as in decimal.
            pieceBytes += std::stoull(op.substr(12), nullptr, 0);
        } else if (StartsWith(op, "DW_OP_bit_piece")) {
            // Bit pieces have no expectation here, so the caller leaves the whole expression out.
            return false;
        }
    // Two pieces of 4 bytes make 8 and are kept for evaluation. Three of them make 12, which fits
    // no single value; then the scan below stops at the first piece and the first operation alone
    // gives the expected location.
    if (pieces > 1 && pieceBytes <= 8) {
        out->kind = SYM_LOC_EXPR;
        return true;
    }
    for (size_t i = 1; i < ops.size(); ++i) {
        if (StartsWith(ops[i], "DW_OP_piece"))
            break;
        // DW_OP_stack_value counts as a closing operation only in last place. With a single piece
        // after it, the expression is expected to be kept for evaluation like any other that
        // computes.
        if (ops[i] == "DW_OP_stack_value" && i + 1 == ops.size()) {
            stackValue = true;
            break;
        }
        out->kind = SYM_LOC_EXPR;   // computes
        return true;
    }
    // Only the kind is set. The number itself is not taken from the text, and ExpectSameLoc does
    // not compare value; the hand-made tables check the constants.
    if (stackValue && (std::regex_search(ops[0], std::regex(R"(^DW_OP_(lit\d+|const\d[us]|constu|consts)\b)")))) {
        out->kind = SYM_LOC_CONST;
        return true;
    }
    std::smatch m;
    // The space after the name keeps DW_OP_addrx out, whose operand is an index and not an
    // address.
    static const std::regex kAddr(R"(^DW_OP_addr 0x([0-9a-f]+))");
    // A digit must follow "reg" directly, so DW_OP_regx and DW_OP_regval_type do not match.
    static const std::regex kReg(R"(^DW_OP_reg(\d+)\b)");
    // The dump writes the register's name before the offset, as in "DW_OP_breg13 R13+8". The name
    // is skipped, and the number 13 and the signed offset +8 are captured.
    static const std::regex kBreg(R"(^DW_OP_breg(\d+) \w+([+-]\d+))");
    static const std::regex kFbreg(R"(^DW_OP_fbreg ([+-]?\d+))");
    static const std::regex kConst(R"(^DW_OP_const\d[us] (0x[0-9a-f]+|-?\d+))");
    if (std::regex_search(expr, m, kAddr)) {
        *out = Loc(SYM_LOC_MEM, (U32)std::stoul(m[1], nullptr, 16), 0, 0);
    } else if (std::regex_search(expr, m, kReg)) {
        *out = Loc(SYM_LOC_REG, 0, (U32)std::stoul(m[1]), 0);
    } else if (std::regex_search(expr, m, kBreg)) {
        *out = Loc(SYM_LOC_DEREF_OFF, 0, 0, 0);
        // A variable described by a breg operation lives in memory at register plus offset, so the
        // register part goes inside a dereference. If the expression ends in DW_OP_stack_value,
        // the block below takes it out again.
        out->inner = {SYM_LOC_REG_OFF, 0, (U32)std::stoul(m[1]), (I32)std::stol(m[2])};
    } else if (std::regex_search(expr, m, kFbreg)) {
        *out = Loc(SYM_LOC_MEM_BP_OFF, 0, 0, (I32)std::stol(m[1]));
    } else if (std::regex_search(expr, m, kConst)) {
        *out = Loc(SYM_LOC_CONST, 0, 0, 0);
    } else if (expr.rfind("DW_OP_entry_value(", 0) == 0 || expr.rfind("DW_OP_GNU_entry_value(", 0) == 0) {
        // The register is not read from the text, and ExpectSameLoc stops at the kind for entry
        // values.
        out->kind = SYM_LOC_ENTRY_VALUE;
    } else if (expr.rfind("DW_OP_lit", 0) == 0 || expr.rfind("DW_OP_implicit_pointer", 0) == 0
               || expr.rfind("DW_OP_GNU_implicit_pointer", 0) == 0) {
        // A literal reaches this branch only without a closing DW_OP_stack_value, as that case has
        // already returned a constant. Alone it names no location.
        out->kind = SYM_LOC_NONE;
    } else {
        return false;   // DW_OP_addrx among them: its address is checked against the symbol table
    }
    // Register plus offset as a value has a kind of its own. Wrapping it in SYM_LOC_STACK_VALUE
    // would bury the register one level deeper than the decoders put it, so this case must be
    // taken before the general one.
    if (stackValue && out->kind == SYM_LOC_DEREF_OFF) {
        *out = Loc(SYM_LOC_REG_OFF, 0, out->inner.reg, out->inner.offset);
    } else if (stackValue) {
        // The copy has to come before the kind is replaced, or the inner location would be marked
        // as a stack value too. Address, register and offset also stay on the outer location, so
        // "fbreg -8, stack value" carries -8 in both.
        out->inner = {out->kind, out->address, out->reg, out->offset};
        out->kind = SYM_LOC_STACK_VALUE;
    }
    return true;
}

// Compares what a dump text can tell. The value member is left out, since ExpectedFromText does
// not fill it for constants.
void ExpectSameLoc(const ELF_SYM_LOC &want, const ELF_SYM_LOC &got)
{
    EXPECT_EQ(want.kind, got.kind);
    if (want.kind == SYM_LOC_EXPR) {
        // A kept expression is expected to have a number other than 0, so a decoder that set the
        // kind but kept no expression fails here.
        EXPECT_NE(0u, got.value);   // the expression's number; its evaluation is checked by the tables
        return;
    }
    // Covers an entry value that stands alone and one wrapped as a stack value. ExpectedFromText
    // leaves the register at 0 for both, so comparing members would fail for every register but
    // R0.
    if (want.kind == SYM_LOC_ENTRY_VALUE || want.inner.kind == SYM_LOC_ENTRY_VALUE)
        return;   // the inner location is checked by the expression table
    EXPECT_EQ(want.address, got.address);
    EXPECT_EQ(want.reg, got.reg);
    EXPECT_EQ(want.offset, got.offset);
    EXPECT_EQ(want.inner.kind, got.inner.kind);
    EXPECT_EQ(want.inner.reg, got.inner.reg);
    EXPECT_EQ(want.inner.offset, got.inner.offset);
}

// The first entry of a list that holds at the PC: [low, high), or an empty
// one at the PC when the PC is a function's entry (where gdb reads those).
const DumpLocEntry *Applying(const std::vector<DumpLocEntry> &list, U32 pc, const std::set<U32> &entries)
{
    // List order decides when entries overlap, as the first match is returned. An entry whose end
    // lies below its start can match no PC. The pointer leads into the caller's list and is valid
    // only as long as that list is.
    for (const DumpLocEntry &e : list)
        if (e.low != e.high ? e.low <= pc && pc < e.high : pc == e.low && entries.count(pc) != 0)
            return &e;
    return nullptr;
}

} // namespace

// Uses llvm-dwarfdump's reading of each build as the reference for the locations found through
// symbol handles. Entries are paired by their offset in .debug_info, so equal names in different
// scopes do not get mixed up.
TEST_F(DwarfLocations, VariablesAndParametersMatchDwarfDump)
{
    // Counts the comparisons made over all builds. Expressions without an expectation are passed
    // over silently, and the final limit catches the case where nearly everything was.
    int checked = 0;
    for (const std::string &name : kDemos) {
        SCOPED_TRACE(name);
        ELF_FILE *f = OpenSample(name);
        if (!f)
            TAVIX_SKIP_MISSING() << "sample firmware not built";
        const std::vector<DumpEntry> dump = DwarfDumpEntries(SamplePath(name));
        if (dump.empty())
            TAVIX_SKIP_MISSING() << "llvm-dwarfdump missing";
        // Needed by Applying, which lets an empty list entry hold only where a function starts.
        std::set<U32> entries;   // functions' first addresses
        for (const DumpEntry &e : dump)
            if (e.tag == "DW_TAG_subprogram" && e.Has("DW_AT_low_pc"))
                entries.insert(U32(std::stoull(e.attrs.at("DW_AT_low_pc"), nullptr, 16)));
        for (const DumpEntry &e : dump) {
            if ((e.tag != "DW_TAG_variable" && e.tag != "DW_TAG_formal_parameter") || !e.Has("DW_AT_location"))
                continue;
            SCOPED_TRACE(e.Name());
            ELF_DIE *die = _FindDie(f, e.offset, 1);
            ASSERT_NE(nullptr, die);
            const ELF_SYM_HANDLE h = _GetDwarfSymHandle(f, die);
            ELF_SYM_LOC want {};
            if (!e.hasLocList) {
                if (!ExpectedFromText(e.attrs.at("DW_AT_location"), &want))
                    continue;
                // A single expression holds at every PC, also below its unit's code.
                for (U32 pc : {0u, 0x100u, 0x08000100u, 0xFFFFFFFFu}) {
                    SCOPED_TRACE(pc);
                    ExpectSameLoc(want, ELF_GetSymLoc(h, pc));
                }
                ++checked;
                continue;
            }
            for (const DumpLocEntry &entry : e.locList) {
                // An entry whose end is not above its start has no last address to probe: high - 1
                // would lie before low. Entries that start at 0 are passed over as well.
                if (entry.low == 0 || entry.low >= entry.high)
                    continue;
                // The range's first and last address, since its end is exclusive.
                for (U32 pc : {entry.low, entry.high - 1}) {
                    SCOPED_TRACE(pc);
                    // The entry in force at this PC need not be the one the loop is at, because an
                    // earlier entry can cover the same address. The expectation is therefore taken
                    // from the lookup and not from entry.
                    const DumpLocEntry *a = Applying(e.locList, pc, entries);
                    if (!a || !ExpectedFromText(a->expr, &want))
                        continue;
                    ExpectSameLoc(want, ELF_GetSymLoc(h, pc));
                    ++checked;
                }
            }
            // Past every range nothing applies.
            U32 end = 0;
            // Finds the highest end of all ranges, which need not belong to the last entry.
            for (const DumpLocEntry &entry : e.locList)
                end = entry.high > end ? entry.high : end;
            // Even the highest end may have a location, if an empty entry sits there and a
            // function begins at that address. Only when the lookup finds nothing is no location
            // expected.
            if (end && !Applying(e.locList, end, entries)) {
                EXPECT_EQ(SYM_LOC_NONE, ELF_GetSymLoc(h, end).kind);
            }
        }
        ELF_Close(f);
    }
    // Fails the test if a change in the tool's output format makes most texts unrecognised, which
    // would otherwise look like success.
    EXPECT_GT(checked, 100);
}

TEST_F(DwarfLocations, GlobalsAreAtTheirSymbolAddress)
{
    for (const std::string &name : kDemos) {
        SCOPED_TRACE(name);
        ELF_FILE *f = OpenSample(name);
        if (!f)
            TAVIX_SKIP_MISSING() << "sample firmware not built";
        // The addresses come from the ELF symbol table as readelf prints it, a source that does
        // not depend on the DWARF expressions under test.
        std::map<std::string, U32> symbols;
        for (const ReadelfSymbol &s : ReadelfSymbols(SamplePath(name)))
            if (s.type == "OBJECT")
                symbols[s.name] = s.value;
        const int n = ELF_GetNumGlobalVars(f);
        ASSERT_GT(n, 0);
        for (const char *var : {"g_counter", "g_samples", "g_sensor", "s_seed"}) {
            SCOPED_TRACE(var);
            ELF_SYM_HANDLE h = 0;
            // The loop ends at the first match, as a handle of 0 means that nothing was found yet.
            // The null check comes before the string is built, because a symbol may have no name.
            for (int i = 0; i < n && !h; ++i)
                if (const char *nm = ELF_GetSymName(ELF_GetGlobalVarSym(f, i)); nm && std::string(nm) == var)
                    h = ELF_GetGlobalVarSym(f, i);
            ASSERT_NE(0u, h);
            // These variables are described by one expression for the whole program, so the PC has
            // no influence and can lie outside the code.
            const ELF_SYM_LOC l = ELF_GetSymLoc(h, 0x100);
            EXPECT_EQ(SYM_LOC_MEM, l.kind);
            EXPECT_EQ(symbols[var], l.address);
        }
        ELF_Close(f);
    }
}

TEST_F(DwarfLocations, MembersAreAtTheirOffsets)
{
    for (const std::string &name : kDemos) {
        SCOPED_TRACE(name);
        ELF_FILE *f = OpenSample(name);
        if (!f)
            TAVIX_SKIP_MISSING() << "sample firmware not built";
        int members = 0;
        for (const DumpEntry &e : DwarfDumpEntries(SamplePath(name))) {
            // Members without this attribute have no offset to compare and are passed over.
            if (e.tag != "DW_TAG_member" || !e.Has("DW_AT_data_member_location"))
                continue;
            SCOPED_TRACE(e.Name());
            const std::string v = e.attrs.at("DW_AT_data_member_location");
            ELF_DIE *die = _FindDie(f, e.offset, 1);
            ASSERT_NE(nullptr, die);
            const ELF_SYM_HANDLE h = _GetDwarfSymHandle(f, die);
            // The dump shows either a plain number or, in older DWARF, an expression such as
            // "DW_OP_plus_uconst 0x4". Eighteen is the length of that prefix with its space. Both
            // forms must give the same kind of location.
            const I32 offset = v.rfind("DW_OP_plus_uconst ", 0) == 0 ? (I32)std::stoul(v.substr(18), nullptr, 0)
                                                                     : (I32)std::stoul(v, nullptr, 0);
            EXPECT_EQ(offset, ELF_GetSymMemberOffset(h));
            // The offset is relative to the enclosing object, so the PC plays no part, and the
            // kind says that the parent's location has to be added by the caller.
            const ELF_SYM_LOC l = ELF_GetSymLoc(h, 0);
            EXPECT_EQ(SYM_LOC_PARENT_LOC_OFF, l.kind);
            EXPECT_EQ(offset, l.offset);
            ++members;
        }
        // A dump that is empty or cannot be parsed would leave the loop without a single check, so
        // a minimum is demanded for each build.
        EXPECT_GE(members, 6);
        ELF_Close(f);
    }
}

// Without DWARF, only the ELF symbol table can give a location. Data objects are then in memory at
// their symbol value, and functions have no data location. The file is left for TearDown to close.
TEST_F(DwarfLocations, ElfSymbolsWithoutDebugInformation)
{
    const std::string path = FixturePath("tiny_little.elf");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "fixture not built";
    ELF_FILE *f = ELF_Open(path.c_str());
    ASSERT_NE(nullptr, f);
    int data = 0, funcs = 0;
    for (const ReadelfSymbol &s : ReadelfSymbols(path)) {
        // Both sides number the symbols by their place in the symbol table, so readelf's index can
        // be used directly and names need not be unique.
        const ELF_SYM_LOC l = ELF_GetSymLoc(ELF_GetSymHandleByIdx(f, s.index), 0);
        if (s.type == "OBJECT") {
            EXPECT_EQ(SYM_LOC_MEM, l.kind);
            EXPECT_EQ(s.value, l.address);
            ++data;
        } else if (s.type == "FUNC") {
            EXPECT_EQ(SYM_LOC_NONE, l.kind);
            ++funcs;
        }
    }
    // Both counts must be above zero, or the loop might have passed without meeting one of the two
    // kinds.
    EXPECT_GT(data, 0);
    EXPECT_GT(funcs, 0);
}

TEST_F(DwarfLocations, MalformedLocationListsReadAsNone)
{
    // A bad .debug_loclists header is kept from libdwarf (which would free its
    // context twice); list locations then read as none, expressions still work.
    const std::string path = SamplePath("demo_cortexm_O2");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    ELF_FILE *f = ELF_Open(path.c_str());
    ASSERT_NE(nullptr, f);
    const int idx = ELF_FindSection(f, ".debug_loclists");
    ASSERT_GE(idx, 0);
    const U32 at = ELF_GetSectionOffset(f, idx);
    // The bytes are copied while the file is open, because the image belongs to it and is not to
    // be used after ELF_Close.
    std::vector<U8> bad(f->image.begin(), f->image.end());
    ELF_Close(f);
    // The section starts with a four-byte length, followed by the two-byte version. Offset 4 is
    // therefore the version's low byte in this little-endian file, and one changed byte is enough.
    bad[at + 4] = 4;   // version 4 in a DWARF 5 list section
    // Installed before the image is opened, since the header is checked and reported during
    // opening.
    MessageCapture cap;
    f = ELF_OpenImage(bad.data(), bad.size());
    ASSERT_NE(nullptr, f);
    EXPECT_TRUE(cap.Has("Section .debug_loclists is malformed; its lists are not read."));
    int lists = 0;
    // The dump is taken from the intact file on disk. Only a byte in .debug_loclists was changed,
    // so the entry offsets in .debug_info still match the altered image.
    for (const DumpEntry &e : DwarfDumpEntries(path)) {
        if (e.tag != "DW_TAG_variable" && e.tag != "DW_TAG_formal_parameter")
            continue;
        const ELF_SYM_HANDLE h = _GetDwarfSymHandle(f, _FindDie(f, e.offset, 1));
        for (const DumpLocEntry &entry : e.locList) {
            // Each entry's start address would have a location or at least a candidate in the
            // intact file; with the section refused, every lookup must end without one.
            EXPECT_EQ(SYM_LOC_NONE, ELF_GetSymLoc(h, entry.low).kind);
            ++lists;
        }
    }
    // Shows that the firmware has location lists at all, without which the loop would prove
    // nothing.
    EXPECT_GT(lists, 0);
    // A global's address is an expression stored with its entry and needs no list, so it must
    // survive the loss of the list section.
    EXPECT_EQ(SYM_LOC_MEM, ELF_GetSymLoc(ELF_GetGlobalVarSym(f, 0), 0x08000100).kind);
}
