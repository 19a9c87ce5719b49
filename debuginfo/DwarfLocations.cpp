// DWARF data locations: location expressions and lists (DWARF 2 to 5) to ELF_SYM_LOC, constants, texts.
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfFrames_p.h"
#include "debuginfo/DwarfTypes_p.h"
#include "debuginfo/ElfFile_p.h"

#include <libdwarf/dwarf.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

U8 g_constBuf[256];    // constant-value buffer: valid until the next constant request
char g_regName[16];    // register-name buffer
char g_locText[64];    // location-text buffer

ELF_FILE *FileOfDbg(Dwarf_Debug dbg)
{
    for (ELF_FILE *f : g_elf.openFiles)
        if (f && dbg && f->dwarf.dbg == dbg)
            return f;
    return nullptr;
}

// Forms that carry a location expression or refer to a location list. A
// constant of data_member_location is an offset, not a list (handled by the caller).
bool IsLocationForm(int form, int attrCode, int version)
{
    switch (form) {
    case DW_FORM_exprloc:
    case DW_FORM_block:
    case DW_FORM_block1:
    case DW_FORM_block2:
    case DW_FORM_block4:
        return true;
    case DW_FORM_sec_offset:
    case DW_FORM_loclistx:
        return attrCode != DW_AT_data_member_location;
    case DW_FORM_data4:
    case DW_FORM_data8:   // list offsets before DWARF 4
        return attrCode != DW_AT_data_member_location && version < 4;
    default:
        return false;
    }
}

// Whether a list entry for [low, high) holds at the PC: low <= PC < high; at
// PC 0 and all ones every entry holds. An empty entry holds only at the
// entry of the function the described entry lies in, as gdb reads it (GCC
// writes them for location views; at the entry one describes an argument
// before the prologue moves it); elsewhere the entry after it at the same
// address describes the value.
bool AppliesAt(U64 lo, U64 hi, U32 pc, bool functionEntry)
{
    if (pc == 0 || pc == 0xFFFFFFFFu)
        return true;
    const U32 low = (U32)lo;
    const U32 high = hi > 0xFFFFFFFFull ? 0xFFFFFFFFu : (U32)hi;
    return low != high ? low <= pc && pc < high : functionEntry && pc == low;
}

// Whether the PC is the first address of the function (not an inlined body)
// that the entry lies in.
bool AtFunctionEntry(ELF_DIE *die, U32 pc)
{
    ELF_DIE *d = die ? _GetParentDie(die) : nullptr;
    for (int depth = 0; d && depth < 64; ++depth, d = _GetParentDie(d)) {
        const int tag = _GetDieTag(d);
        if (tag == DW_TAG_subprogram) {
            int found = 0;
            const U64 low = _GetAttributeAsU64(d, DW_AT_low_pc, &found);
            return found && U32(low) == pc;
        }
        if (tag == DW_TAG_compile_unit || tag == DW_TAG_partial_unit || tag == 0)
            return false;
    }
    return false;
}

// Copies a location's first four fields into a reduced location.
ELF_SYM_LOC_BASE BaseOf(const ELF_SYM_LOC &loc)
{
    return {loc.kind, loc.address, loc.reg, loc.offset};
}

// libdwarf's decoding of a description; false when an operation cannot be read.
bool OpsOfDesc(Dwarf_Debug dbg, Dwarf_Locdesc_c desc, U64 count, std::vector<LOC_OP> *out)
{
    ElfDwarfError e(dbg);
    for (U64 i = 0; i < count; ++i) {
        Dwarf_Small atom = 0;
        Dwarf_Unsigned op1 = 0, op2 = 0, op3 = 0, branch = 0;
        if (dwarf_get_location_op_value_c(desc, i, &atom, &op1, &op2, &op3, &branch, &e) != DW_DLV_OK)
            return false;
        out->push_back({atom, op1, op2, branch});
    }
    return !out->empty();
}

// Our own decoding of expression bytes, for entries libdwarf misreads: the
// operands the evaluator reads, the others stepped over. False when the
// expression is empty, cut, or holds an operation this reader does not know.
bool OpsOfBytes(const U8 *data, U64 length, const DW_UNIT &u, bool big, std::vector<LOC_OP> *out)
{
    const DW_SECTION sec {data, length};
    DW_CURSOR c(sec, 0, big);
    while (c.ok && c.p < c.end) {
        const U64 off = (U64)(c.p - data);
        LOC_OP op {c.Byte(), 0, 0, off};
        switch (op.atom) {
        case DW_OP_addr: op.op1 = c.Fixed(u.addrSize); break;
        case DW_OP_const1u: op.op1 = c.Fixed(1); break;
        case DW_OP_const1s: op.op1 = (U64)(I64)(I8)c.Fixed(1); break;
        case DW_OP_const2u: op.op1 = c.Fixed(2); break;
        case DW_OP_const2s: op.op1 = (U64)(I64)(I16)c.Fixed(2); break;
        case DW_OP_const4u: op.op1 = c.Fixed(4); break;
        case DW_OP_const4s: op.op1 = (U64)(I64)(I32)c.Fixed(4); break;
        case DW_OP_const8u: case DW_OP_const8s: op.op1 = c.Fixed(8); break;
        case DW_OP_constu: case DW_OP_plus_uconst: case DW_OP_regx: case DW_OP_piece: case DW_OP_addrx:
        case DW_OP_constx: case DW_OP_GNU_addr_index: case DW_OP_GNU_const_index:
            op.op1 = c.Uleb();
            break;
        case DW_OP_consts: case DW_OP_fbreg: op.op1 = (U64)c.Sleb(); break;
        case DW_OP_bregx: op.op1 = c.Uleb(); op.op2 = (U64)c.Sleb(); break;
        case DW_OP_bit_piece: op.op1 = c.Uleb(); op.op2 = c.Uleb(); break;
        case DW_OP_regval_type: case DW_OP_GNU_regval_type: op.op1 = c.Uleb(); op.op2 = c.Uleb(); break;
        case DW_OP_deref_size: case DW_OP_xderef_size: case DW_OP_pick: op.op1 = c.Fixed(1); break;
        case DW_OP_skip: case DW_OP_bra: op.op1 = (U64)(I64)(I16)c.Fixed(2); break;
        case DW_OP_implicit_value: case DW_OP_entry_value: case DW_OP_GNU_entry_value:
            op.op1 = c.Uleb();
            op.op2 = (U64)(uintptr_t)c.p;
            c.Skip(op.op1);
            break;
        default:
            if (op.atom >= DW_OP_breg0 && op.atom <= DW_OP_breg31)
                op.op1 = (U64)c.Sleb();
            else if (!_DwSkipLocOp(c, u, op.atom))
                return false;
            break;
        }
        if (!c.ok)
            return false;
        out->push_back(op);
    }
    return !out->empty();
}

int EvalOps(const DW_LOC_CONTEXT &ctx, const std::vector<LOC_OP> &ops, ELF_SYM_LOC *out);

// DW_OP_entry_value: the operand block decoded and evaluated at the same PC.
ELF_SYM_LOC EntryValue(const DW_LOC_CONTEXT &ctx, U64 length, U64 block, int version)
{
    ELF_SYM_LOC loc {};
    if (length == 0 || block == 0)
        return loc;   // an empty block is a library error: nothing to evaluate
    ELF_SYM_LOC inner {};
    int rc = -1;
    if (ctx.ownDecoder) {
        std::vector<LOC_OP> ops;
        ELF_FILE *f = FileOfDbg(ctx.dbg);
        const U8 *bytes = (const U8 *)(uintptr_t)block;
        if (!ctx.unit || !f || !OpsOfBytes(bytes, length, *ctx.unit, f->dwarf.index.sections.big, &ops))
            return loc;
        rc = EvalOps(ctx, ops, &inner);
    } else {
        ElfDwarfError e(ctx.dbg);
        Dwarf_Loc_Head_c head = nullptr;
        Dwarf_Unsigned count = 0;
        if (dwarf_loclist_from_expr_c(ctx.dbg, (Dwarf_Ptr)(uintptr_t)block, length, 4, 4, (Dwarf_Small)version,
                                      &head, &count, &e)
            != DW_DLV_OK)
            return loc;
        rc = _SelectLocDesc(ctx, head, count, &inner);
        dwarf_loc_head_c_dealloc(head);
    }
    if (rc != 0 || inner.kind == SYM_LOC_NONE) {
        _ElfMsg(MSG_WARNING, "'DW_OP_entry_value' operation encountered that does not specify an entry location.");
        return loc;
    }
    loc = inner;
    loc.kind = SYM_LOC_ENTRY_VALUE;
    loc.inner = BaseOf(inner);
    loc.value = 0;
    // The frame looks a register's entry value up at the caller's call site
    // by loc.reg, which a closing DW_OP_stack_value keeps (it drops the inner
    // location): any other inner location must not pass for register 0.
    if (inner.kind != SYM_LOC_REG)
        loc.reg = ELF_REG_UNDEFINED;
    return loc;
}

// The operation's name for a message, or its code when libdwarf knows no name.
const char *OpName(Dwarf_Small atom, char (&buf)[24])
{
    const char *name = nullptr;
    if (dwarf_get_OP_name(atom, &name) == DW_DLV_OK && name)
        return name;
    snprintf(buf, sizeof buf, "0x%02X", atom);
    return buf;
}

// An operation the evaluator has no location for is named in the log once per
// program, so that a variable without a value can be told from one that has
// no location in the program. `computing`: the operation follows the first
// one and computes with its result.
void ReportUnknownOp(Dwarf_Debug dbg, Dwarf_Small atom, bool computing)
{
    ELF_FILE *f = FileOfDbg(dbg);
    const size_t key = atom + (computing ? 256u : 0u);
    if (!f || f->dwarf.reportedOps.test(key))
        return;
    f->dwarf.reportedOps.set(key);
    char buf[24];
    if (computing)
        _ElfMsg(MSG_WARNING, "Location expressions that compute with %s are not supported; such locations are unknown.",
                OpName(atom, buf));
    else
        _ElfMsg(MSG_WARNING, "Location operation %s is not supported; locations that begin with it are unknown.",
                OpName(atom, buf));
}

bool IsConstantPush(Dwarf_Small atom)
{
    return (atom >= DW_OP_lit0 && atom <= DW_OP_lit31) || atom == DW_OP_constu || atom == DW_OP_consts;
}

// Entry `index` of the unit's .debug_addr contribution; reported and false when there is none.
bool IndexedAddress(const DW_LOC_CONTEXT &ctx, Dwarf_Small atom, U64 index, U64 *out)
{
    ELF_FILE *f = FileOfDbg(ctx.dbg);
    if (f && ctx.unit && _DwReadAddrIndex(f->dwarf.index.sections, *ctx.unit, index, out))
        return true;
    char buf[24];
    _ElfMsg(MSG_WARNING, "%s names entry %llu of .debug_addr, which the unit does not have.", OpName(atom, buf),
            (unsigned long long)index);
    return false;
}

// Location of the first operation alone. In a value expression (one that ends
// with DW_OP_stack_value) the small constant pushes are constants like DW_OP_const1u.
ELF_SYM_LOC FirstOpLocation(const DW_LOC_CONTEXT &ctx, Dwarf_Small atom, U64 op1, U64 op2, int version,
                            bool valueExpr)
{
    ELF_SYM_LOC loc {};
    const bool frameBase = ctx.attrCode == DW_AT_frame_base;
    U64 indexed = 0;
    if (atom == DW_OP_addr) {
        loc.kind = SYM_LOC_MEM;
        loc.address = (U32)op1;
    } else if (atom == DW_OP_addrx || atom == DW_OP_GNU_addr_index) {
        // The address form of DWARF 5: libdwarf leaves the operand as the index.
        if (IndexedAddress(ctx, atom, op1, &indexed)) {
            loc.kind = SYM_LOC_MEM;
            loc.address = (U32)indexed;
        }
    } else if (atom == DW_OP_constx || atom == DW_OP_GNU_const_index) {
        if (IndexedAddress(ctx, atom, op1, &indexed)) {
            loc.kind = SYM_LOC_CONST;
            loc.value = indexed;
        }
    } else if (atom >= DW_OP_const1u && atom <= DW_OP_const8s) {
        loc.kind = SYM_LOC_CONST;
        loc.value = op1;
    } else if (valueExpr && IsConstantPush(atom)) {
        loc.kind = SYM_LOC_CONST;
        loc.value = atom == DW_OP_constu || atom == DW_OP_consts ? op1 : (U64)(atom - DW_OP_lit0);
    } else if (atom >= DW_OP_reg0 && atom <= DW_OP_reg31) {
        loc.kind = SYM_LOC_REG;
        loc.reg = atom - DW_OP_reg0;
    } else if (atom == DW_OP_regval_type || atom == DW_OP_GNU_regval_type) {
        // A register's contents taken as a base type: GCC writes it for a
        // 64-bit argument's value on entry. Read as the register.
        loc.kind = SYM_LOC_REG;
        loc.reg = (U32)op1;
    } else if ((atom >= DW_OP_breg0 && atom <= DW_OP_breg31) || atom == DW_OP_bregx) {
        const bool x = atom == DW_OP_bregx;
        const ELF_SYM_LOC_BASE regOff {SYM_LOC_REG_OFF, 0, x ? (U32)op1 : (U32)(atom - DW_OP_breg0),
                                       (I32)(x ? op2 : op1)};
        if (frameBase) {
            loc.kind = regOff.kind;
            loc.reg = regOff.reg;
            loc.offset = regOff.offset;
        } else {
            loc.kind = SYM_LOC_DEREF_OFF;
            loc.inner = regOff;
        }
    } else if (atom == DW_OP_fbreg) {
        loc.kind = SYM_LOC_MEM_BP_OFF;
        loc.offset = (I32)op1;
    } else if (atom == DW_OP_plus_uconst) {
        loc.kind = SYM_LOC_PARENT_LOC_OFF;
        loc.offset = (I32)op1;
    } else if (atom == DW_OP_call_frame_cfa) {
        loc = _GetCfaLoc(FileOfDbg(ctx.dbg), ctx.pc);
    } else if (atom == DW_OP_implicit_value) {
        loc.kind = SYM_LOC_CONST;
        U64 n = op1;
        if (n > 8) {
            _ElfMsg(MSG_WARNING, "DW_OP_implicit_value with data size greater than 8 bytes is not supported");
            n = 8;
        }
        if (op2)
            memcpy(&loc.value, (const void *)(uintptr_t)op2, (size_t)n);
    } else if (atom == DW_OP_entry_value || atom == DW_OP_GNU_entry_value) {
        loc = EntryValue(ctx, op1, op2, version);
    } else {
        ReportUnknownOp(ctx.dbg, atom, false);
    }
    return loc;
}

int VersionOfDbg(Dwarf_Debug dbg)
{
    ELF_FILE *f = FileOfDbg(dbg);
    return f && f->dwarf.highestVersion ? f->dwarf.highestVersion : 4;
}

} // namespace

namespace {

// An expression that computes, kept whole for evaluation in a frame; the
// indexed operations are resolved here, where the unit is known.
int ComputedLocation(const DW_LOC_CONTEXT &ctx, std::vector<LOC_OP> ops, ELF_SYM_LOC *out)
{
    for (LOC_OP &op : ops) {
        const bool address = op.atom == DW_OP_addrx || op.atom == DW_OP_GNU_addr_index;
        if (!address && op.atom != DW_OP_constx && op.atom != DW_OP_GNU_const_index)
            continue;
        U64 value = 0;
        if (!IndexedAddress(ctx, op.atom, op.op1, &value))
            return 0;
        op.atom = address ? DW_OP_addr : DW_OP_constu;
        op.op1 = value;
    }
    Dwarf_Small bad = 0;
    *out = _RegisterLocExpr(ops, &bad);
    if (out->kind == SYM_LOC_NONE)
        ReportUnknownOp(ctx.dbg, bad, true);
    return 0;
}

} // namespace

ELF_SYM_LOC _RegisterValueExpr(ELF_FILE *file, const DW_UNIT &unit, const U8 *bytes, U64 length)
{
    ELF_SYM_LOC out {};
    std::vector<LOC_OP> ops;
    if (!file || !bytes || !OpsOfBytes(bytes, length, unit, file->dwarf.index.sections.big, &ops))
        return out;
    // The value is what the expression leaves on its stack, as a location
    // expression's DW_OP_stack_value says.
    if (ops.back().atom != DW_OP_stack_value)
        ops.push_back({DW_OP_stack_value, 0, 0, length});
    const DW_LOC_CONTEXT ctx {file->dwarf.dbg, 0, DW_AT_call_value, &unit, true};
    (void)ComputedLocation(ctx, ops, &out);
    return out;
}

namespace {

int EvalOps(const DW_LOC_CONTEXT &ctx, const std::vector<LOC_OP> &ops, ELF_SYM_LOC *out)
{
    // The first operation alone describes the location when the ones after it
    // leave its result alone: a closing DW_OP_stack_value, or a single piece.
    // Anything that computes with the result, and a composite of several
    // pieces that fits one value, is evaluated whole in the frame.
    bool stackValue = false, computes = false;
    U64 pieces = 0, pieceBytes = 0;
    for (const LOC_OP &op : ops) {
        if (op.atom == DW_OP_piece || op.atom == DW_OP_bit_piece) {
            ++pieces;
            pieceBytes += op.atom == DW_OP_piece ? op.op1 : (op.op1 + 7) / 8;
        }
    }
    for (size_t i = 1; i < ops.size(); ++i) {
        const Dwarf_Small next = ops[i].atom;
        if (next == DW_OP_piece || next == DW_OP_bit_piece)
            break;
        if (next == DW_OP_stack_value && i == ops.size() - 1) {
            stackValue = true;
            break;
        }
        computes = true;
        break;
    }
    // A member's location starts from its parent's address, which the frame
    // does not know: only the offset forms are read for members.
    const bool member = ctx.attrCode == DW_AT_data_member_location;
    if (!member && (computes || (pieces > 1 && pieceBytes <= 8)))
        return ComputedLocation(ctx, ops, out);
    if (computes) {
        ReportUnknownOp(ctx.dbg, ops[1].atom, true);
        return 0;
    }
    const int version = ctx.unit ? ctx.unit->version : VersionOfDbg(ctx.dbg);
    ELF_SYM_LOC loc = FirstOpLocation(ctx, ops[0].atom, ops[0].op1, ops[0].op2, version, stackValue);
    if (stackValue) {
        if (loc.kind == SYM_LOC_CONST) {
            // A constant's value is the constant: nothing to wrap.
        } else if (loc.kind == SYM_LOC_DEREF_OFF && loc.inner.kind == SYM_LOC_REG_OFF) {
            // DW_OP_bregN n, DW_OP_stack_value: the value register + n itself, which
            // the wrapped form would lose (a reduced location has no inner one).
            const ELF_SYM_LOC_BASE regOff = loc.inner;
            loc = ELF_SYM_LOC {};
            loc.kind = SYM_LOC_REG_OFF;
            loc.reg = regOff.reg;
            loc.offset = regOff.offset;
        } else {
            loc.inner = BaseOf(loc);
            loc.kind = SYM_LOC_STACK_VALUE;
        }
    }
    *out = loc;
    return 0;
}

} // namespace

int _EvalLocExpr(const DW_LOC_CONTEXT &ctx, Dwarf_Locdesc_c desc, U64 opCount, ELF_SYM_LOC *out)
{
    if (out)
        *out = ELF_SYM_LOC {};
    if (!ctx.dbg || !desc || !out || opCount == 0)
        return -1;
    std::vector<LOC_OP> ops;
    if (!OpsOfDesc(ctx.dbg, desc, opCount, &ops))
        return -1;
    return EvalOps(ctx, ops, out);
}

int _EvalLocBytes(const DW_LOC_CONTEXT &ctx, const U8 *bytes, U64 length, ELF_SYM_LOC *out)
{
    if (out)
        *out = ELF_SYM_LOC {};
    ELF_FILE *f = FileOfDbg(ctx.dbg);
    std::vector<LOC_OP> ops;
    if (!out || !f || !ctx.unit || !OpsOfBytes(bytes, length, *ctx.unit, f->dwarf.index.sections.big, &ops))
        return -1;
    return EvalOps(ctx, ops, out);
}

ELF_SYM_LOC ELF_EvalLocExprBytes(const U8 *bytes, size_t length, ELF_LOC_TARGET &target)
{
    DW_UNIT unit;
    unit.version = 5;
    std::vector<LOC_OP> ops;
    if (!bytes || !OpsOfBytes(bytes, length, unit, false, &ops))
        return ELF_SYM_LOC {};
    return _EvalLocOps(ops, target);
}

int _SelectLocDesc(const DW_LOC_CONTEXT &ctx, Dwarf_Loc_Head_c head, U64 count, ELF_SYM_LOC *out)
{
    if (out)
        *out = ELF_SYM_LOC {};
    if (!ctx.dbg || !head || !out)
        return -1;
    const U32 pc = ctx.pc;
    for (U64 i = 0; i < count; ++i) {
        ElfDwarfError e(ctx.dbg);
        Dwarf_Small lle = 0, source = 0;
        Dwarf_Unsigned rawLo = 0, rawHi = 0, ops = 0, exprOff = 0, descOff = 0;
        Dwarf_Bool unavailable = 0;
        Dwarf_Addr lo = 0, hi = 0;
        Dwarf_Locdesc_c desc = nullptr;
        if (dwarf_get_locdesc_entry_d(head, i, &lle, &rawLo, &rawHi, &unavailable, &lo, &hi, &ops, &desc, &source,
                                      &exprOff, &descOff, &e)
            != DW_DLV_OK)
            return -1;
        if (ops == 0 || unavailable)
            continue;
        // A single expression (source 0) holds at every PC; list entries hold in
        // their range, which libdwarf has already moved by the unit's base address.
        if (source != 0 && !AppliesAt(lo, hi, pc, ctx.functionEntry))
            continue;
        return _EvalLocExpr(ctx, desc, ops, out) == 0 ? 0 : -1;
    }
    return -1;
}

namespace {

// libdwarf 20210528 takes DW_FORM_strx3 and DW_FORM_addrx3 for four bytes and so
// misreads every attribute after one in an entry, and the bases of a unit whose
// entry has one. Clang uses them in units of more than 65,536 strings or
// addresses. Such entries are read and their expressions decoded by our own
// reader (a list section that libdwarf has not loaded is unknown to its
// expression decoder, and loading it by hand leaks its tables).
bool LibdwarfMisreads(ELF_FILE *file, U32 entry)
{
    const DW_INDEX &ix = file->dwarf.index;
    const DW_UNIT *u = _DwUnitOfEntry(ix, entry);
    const auto misread = [&](U32 e) {
        return _DwEntryUsesForm(ix, e, DW_FORM_strx3) || _DwEntryUsesForm(ix, e, DW_FORM_addrx3);
    };
    return u && (misread(entry) || misread(u->firstEntry));
}

// One location attribute read and decoded by our own reader: 0 when a
// description applied, -1 otherwise; *found: the entry has the attribute (with
// inheritance).
int OwnLocation(ELF_DIE *die, U32 pc, int attrCode, ELF_SYM_LOC *out, int *found)
{
    *out = ELF_SYM_LOC {};
    DW_VALUE v;
    const DW_UNIT *u = nullptr;
    *found = _ReadDieAttr(die, attrCode, true, &v, &u) ? 1 : 0;
    if (!*found || !IsLocationForm(v.form, attrCode, u->version))
        return -1;
    ELF_FILE *file = die->file;
    const DW_LOC_CONTEXT ctx {file->dwarf.dbg, pc, attrCode, u, true, AtFunctionEntry(die, pc)};
    if (_DwIsBlockForm(v.form))
        return _EvalLocBytes(ctx, v.data, v.u, out);
    std::vector<DW_LOC_ENTRY> list;
    if (!_DwReadLocList(file->dwarf.index.sections, *u, v, (U16)attrCode, &list))
        return -1;
    const DW_LOC_ENTRY *chosen = nullptr, *fallback = nullptr;
    for (const DW_LOC_ENTRY &entry : list) {
        if (entry.length == 0)
            continue;
        if (entry.isDefault) {
            fallback = fallback ? fallback : &entry;
        } else if (AppliesAt(entry.low, entry.high, pc, ctx.functionEntry)) {
            chosen = &entry;
            break;
        }
    }
    chosen = chosen ? chosen : fallback;
    return chosen ? _EvalLocBytes(ctx, chosen->expr, chosen->length, out) : -1;
}

} // namespace

ELF_SYM_LOC _GetDieLocation(ELF_DIE *die, U32 pc, int attrCode)
{
    ELF_TRACE_DIE(die);
    ELF_SYM_LOC loc {};
    if (!die || !die->file || !die->file->dwarf.dbg)
        return loc;
    Dwarf_Debug dbg = die->file->dwarf.dbg;
    int found = 0, form = 0;
    bool applied = false;
    const U32 owner = _GetAttrOwnerEntry(die->file, die->entry, attrCode, 0);
    if (owner != DW_NO_ENTRY && LibdwarfMisreads(die->file, owner)) {
        applied = OwnLocation(die, pc, attrCode, &loc, &found) == 0;
    } else {
        Dwarf_Attribute attr = _CreateDieAttrEx(die, attrCode, &found, 0);
        if (attr && _GetAttrForm(attr, &form) == 0 && IsLocationForm(form, attrCode, die->version)
            && _IsLocationReadable(die, attrCode)) {
            ElfDwarfError e(dbg);
            Dwarf_Loc_Head_c head = nullptr;
            Dwarf_Unsigned count = 0;
            if (dwarf_get_loclist_c(attr, &head, &count, &e) == DW_DLV_OK) {
                const DW_LOC_CONTEXT ctx {dbg, pc, attrCode, _DwUnitOfEntry(die->file->dwarf.index, owner), false,
                                          AtFunctionEntry(die, pc)};
                applied = _SelectLocDesc(ctx, head, count, &loc) == 0;
                dwarf_loc_head_c_dealloc(head);
            }
        }
        _FreeDieAttr(attr);
    }
    if (attrCode != DW_AT_data_member_location || applied)
        return loc;
    // DWARF 5 bit fields carry only DW_AT_data_bit_offset, counted from the
    // start of the parent: they lie in the storage unit that holds that bit.
    U32 unitOffset = 0;
    int bitInUnit = 0;
    if (found) {
        int has = 0;
        const U64 offset = _GetAttributeAsU64(die, DW_AT_data_member_location, &has);
        if (has || _GetDieDataBitPlace(die, &unitOffset, &bitInUnit)) {
            loc = ELF_SYM_LOC {};
            loc.kind = SYM_LOC_PARENT_LOC_OFF;
            loc.offset = has ? (I32)offset : (I32)unitOffset;
        }
    } else if (_GetDieDataBitPlace(die, &unitOffset, &bitInUnit)
               || _GetCachedDieTag(die->file, _GetParentDieId(die->file, die->offset, die->isInfo), die->isInfo)
                      == DW_TAG_union_type) {
        loc = ELF_SYM_LOC {};
        loc.kind = SYM_LOC_PARENT_LOC_OFF;
        loc.offset = (I32)unitOffset;
    }
    return loc;
}

ELF_SYM_LOC _GetDieDataLoc(ELF_DIE *die, U32 pc)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return ELF_SYM_LOC {};
    switch (_GetDieTag(die)) {
    case DW_TAG_member: {
        ELF_SYM_LOC loc = _GetDieLocation(die, pc, DW_AT_data_member_location);
        return loc.kind != SYM_LOC_NONE ? loc : _GetDieLocation(die, pc, DW_AT_location);
    }
    case DW_TAG_inheritance:
        return _GetDieLocation(die, pc, DW_AT_data_member_location);
    case DW_TAG_inlined_subroutine:
    case DW_TAG_subprogram:
        return _GetDieLocation(die, pc, DW_AT_frame_base);
    default:
        return _GetDieLocation(die, pc, DW_AT_location);
    }
}

ELF_SYM_LOC _GetSymDataLoc(ELF_SYM_HANDLE h, U32 pc)
{
    ELF_TRACE_SYM(h);
    if (ELF_DIE *die = _GetDie(h))
        return _GetDieDataLoc(die, pc);
    ELF_FILE *file = nullptr;
    U32 index = 0;
    ELF_SYM_LOC loc {};
    if (_GetElfSymContext(h, &file, &index)) {
        const ELF32_SYM &s = file->syms[index];
        const int type = s.info & 0xF;
        if (type != STT_FUNC_ && type != STT_ARM_TFUNC_) {
            loc.kind = SYM_LOC_MEM;
            loc.address = s.value;
        }
    }
    return loc;
}

int _GetDieConstValueData(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return 0;
    int found = 0;
    U64 value = _GetAttributeAsU64(die, DW_AT_const_value, &found);
    if (!found && _HasAttribute(die, DW_AT_const_value))
        value = (U64)_GetAttrValSigned(die, DW_AT_const_value, &found);
    if (found) {
        const U32 low = (U32)value;
        memcpy(g_constBuf, &low, 4);
        return 4;
    }
    const int size = _GetAttributeData(die);
    if (size > 0)
        memcpy(g_constBuf, _GetAttributeDataBuffer(), (size_t)size);
    return size;
}

const U8 *_GetConstValueBuffer() { return g_constBuf; }

int _HasConstMemLoc(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    // Memory at (a register + n), kind 6, moves with the register: a local that
    // Clang places at SP + n is no static.
    const int kind = _GetDieLocation(die, 0, DW_AT_location).kind;
    return kind == SYM_LOC_MEM || kind == SYM_LOC_MEM_OFF ? 1 : 0;
}

const char *_GetRegName(U32 reg)
{
    if (reg == ELF_REG_UNDEFINED)
        return "unspecified";
    if (reg == ELF_REG_SAME_VALUE)
        return "same as caller";
    snprintf(g_regName, sizeof g_regName, "R%u", reg);
    return g_regName;
}

const char *ELF_GetSymLocText(ELF_SYM_LOC loc)
{
    const char *sign = loc.offset > 0 ? "+" : "-";
    const long long n = loc.offset < 0 ? -(long long)loc.offset : loc.offset;
    const bool off = loc.offset != 0;
    char *t = g_locText;
    const size_t cap = sizeof g_locText;
    static const char *const kRel[] = {"SP", "BP", "CFA"};
    switch (loc.kind) {
    case SYM_LOC_CONST: snprintf(t, cap, "const"); break;
    case SYM_LOC_MEM: snprintf(t, cap, "[%X]", loc.address); break;
    case SYM_LOC_MEM_OFF:
        off ? snprintf(t, cap, "[%X] %s %lld", loc.address, sign, n) : snprintf(t, cap, "[%X]", loc.address);
        break;
    case SYM_LOC_REG: snprintf(t, cap, "%s", _GetRegName(loc.reg)); break;
    case SYM_LOC_REG_OFF:
        off ? snprintf(t, cap, "%s %s %lld", _GetRegName(loc.reg), sign, n) : snprintf(t, cap, "%s", _GetRegName(loc.reg));
        break;
    case SYM_LOC_DEREF_OFF:
        // The evaluator keeps the register in the inner location.
        off ? snprintf(t, cap, "[R%u] %s %lld", loc.inner.reg, sign, n) : snprintf(t, cap, "[%s]", _GetRegName(loc.inner.reg));
        break;
    case SYM_LOC_SP_OFF:
    case SYM_LOC_BP_OFF:
    case SYM_LOC_CFA_OFF: {
        const char *r = kRel[loc.kind - SYM_LOC_SP_OFF];
        off ? snprintf(t, cap, "%s %s %lld", r, sign, n) : snprintf(t, cap, "%s", r);
        break;
    }
    case SYM_LOC_MEM_SP_OFF:
    case SYM_LOC_MEM_BP_OFF:
    case SYM_LOC_MEM_CFA_OFF: {
        const char *r = kRel[loc.kind - SYM_LOC_MEM_SP_OFF];
        off ? snprintf(t, cap, "[%s %s %lld]", r, sign, n) : snprintf(t, cap, "[%s]", r);
        break;
    }
    case SYM_LOC_PARENT_VALUE_OFF:
        off ? snprintf(t, cap, "Parent value %s %lld", sign, n) : snprintf(t, cap, "Parent value");
        break;
    case SYM_LOC_PARENT_LOC_OFF:
        off ? snprintf(t, cap, "Parent loc %s %lld", sign, n) : snprintf(t, cap, "Parent loc");
        break;
    case SYM_LOC_ENTRY_VALUE: snprintf(t, cap, "%s (on entry)", "?"); break;
    case SYM_LOC_EXPR: snprintf(t, cap, "expression"); break;
    default: snprintf(t, cap, "N/A"); break;
    }
    return g_locText;
}
