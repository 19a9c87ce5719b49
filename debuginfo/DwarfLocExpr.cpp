// DWARF location expressions evaluated in a frame: the stack machine of the
// expression language, with composites of pieces read into one value.
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/ElfCallSites.h"

#include <libdwarf/dwarf.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The expressions kept for evaluation: an expression's number is its place
// plus one. The same bytes get the same number, so a location asked for at
// every halt adds nothing; a program has few distinct ones.
struct LOC_EXPR {
    std::vector<LOC_OP> ops;
    std::vector<U8> data;   // the operations' blocks: op2 is the place here
};
std::mutex g_exprLock;
std::deque<LOC_EXPR> g_exprs;
std::map<std::string, U32> g_exprIds;

constexpr U64 kAddrMask = 0xFFFFFFFFull;   // the generic type: 4-byte addresses
constexpr U32 kAddrSize = 4;
constexpr size_t kMaxStack = 1024;
constexpr int kMaxSteps = 10000;           // branches may loop

I64 Signed(U64 v) { return (I64)(I32)(U32)v; }

// Operations whose operands are a block: its length (op1) and where it lies (op2).
bool HasBlock(Dwarf_Small atom)
{
    return atom == DW_OP_implicit_value || atom == DW_OP_entry_value || atom == DW_OP_GNU_entry_value;
}

void AppendKey(std::string *key, U64 v) { key->append(reinterpret_cast<const char *>(&v), sizeof v); }

// The machine: a stack of address-sized values, and what the current piece
// (or the whole expression) has been found to be.
class Machine {
public:
    Machine(const std::vector<LOC_OP> &ops, ELF_LOC_TARGET &target) : m_ops(ops), m_target(target) {}
    ELF_SYM_LOC Run();

private:
    enum Kind { K_NONE, K_REG, K_VALUE, K_IMPLICIT };
    bool Step(size_t *i);
    bool Push(U64 v);
    bool Pop(U64 *v);
    bool Need(size_t n) const { return m_stack.size() >= n; }
    bool Binary(Dwarf_Small atom);
    bool Jump(size_t i, I64 delta, size_t *next) const;
    bool Piece(U64 size);
    bool ReadPart(U64 size, U8 *out);

    const std::vector<LOC_OP> &m_ops;
    ELF_LOC_TARGET &m_target;
    std::vector<U64> m_stack;
    Kind m_kind = K_NONE;
    U64 m_reg = 0, m_value = 0;
    const U8 *m_implicit = nullptr;
    U64 m_implicitSize = 0;
    bool m_composite = false;
    U8 m_bytes[8] = {};
    U64 m_filled = 0;
};

bool Machine::Push(U64 v)
{
    if (m_stack.size() >= kMaxStack)
        return false;
    m_stack.push_back(v & kAddrMask);
    return true;
}

bool Machine::Pop(U64 *v)
{
    if (m_stack.empty())
        return false;
    *v = m_stack.back();
    m_stack.pop_back();
    return true;
}

bool Machine::Binary(Dwarf_Small atom)
{
    U64 b = 0, a = 0;
    if (!Pop(&b) || !Pop(&a))
        return false;
    U64 r = 0;
    switch (atom) {
    case DW_OP_and: r = a & b; break;
    case DW_OP_or: r = a | b; break;
    case DW_OP_xor: r = a ^ b; break;
    case DW_OP_plus: r = a + b; break;
    case DW_OP_minus: r = a - b; break;
    case DW_OP_mul: r = a * b; break;
    case DW_OP_div:
        if (b == 0 || (Signed(a) == INT32_MIN && Signed(b) == -1))
            return false;
        r = (U64)(Signed(a) / Signed(b));
        break;
    case DW_OP_mod:
        if (b == 0)
            return false;
        r = a % b;
        break;
    case DW_OP_shl: r = b >= 64 ? 0 : a << b; break;
    case DW_OP_shr: r = b >= 64 ? 0 : a >> b; break;
    case DW_OP_shra: r = (U64)(Signed(a) >> (b >= 31 ? 31 : b)); break;
    case DW_OP_eq: r = Signed(a) == Signed(b); break;
    case DW_OP_ne: r = Signed(a) != Signed(b); break;
    case DW_OP_lt: r = Signed(a) < Signed(b); break;
    case DW_OP_le: r = Signed(a) <= Signed(b); break;
    case DW_OP_gt: r = Signed(a) > Signed(b); break;
    case DW_OP_ge: r = Signed(a) >= Signed(b); break;
    default: return false;
    }
    return Push(r);
}

// The operation at offset (after the 3-byte branch at i) + delta; the end when it lies past the last one.
bool Machine::Jump(size_t i, I64 delta, size_t *next) const
{
    const I64 target = (I64)m_ops[i].off + 3 + delta;
    for (size_t j = 0; j < m_ops.size(); ++j)
        if ((I64)m_ops[j].off == target) {
            *next = j;
            return true;
        }
    if (target > (I64)m_ops.back().off) {
        *next = m_ops.size();
        return true;
    }
    return false;
}

// The bytes of the location found so far (memory at the top of the stack when nothing else).
bool Machine::ReadPart(U64 size, U8 *out)
{
    U64 v = 0;
    switch (m_kind) {
    case K_REG:
        if (size > 8 || !m_target.ReadReg((U32)m_reg, &v))
            return false;
        memcpy(out, &v, (size_t)size);
        return true;
    case K_VALUE:
        memcpy(out, &m_value, (size_t)(size > 8 ? 8 : size));
        return size <= 8;
    case K_IMPLICIT:
        if (size > m_implicitSize)
            return false;
        memcpy(out, m_implicit, (size_t)size);
        return true;
    case K_NONE:
        // A piece with no location of its own is not available.
        return Pop(&v) && size <= 8 && m_target.ReadMem(v, (U32)size, out);
    }
    return false;
}

bool Machine::Piece(U64 size)
{
    m_composite = true;
    if (size == 0 || m_filled + size > sizeof m_bytes || !ReadPart(size, m_bytes + m_filled))
        return false;
    m_filled += size;
    m_kind = K_NONE;
    m_stack.clear();
    return true;
}

bool Machine::Step(size_t *i)
{
    const LOC_OP &op = m_ops[*i];
    const Dwarf_Small a = op.atom;
    size_t next = *i + 1;
    U64 v = 0, w = 0;
    // A register, a value or implicit bytes end the expression or a piece.
    if (m_kind != K_NONE && a != DW_OP_piece)
        return false;
    bool ok = true;
    if (a >= DW_OP_lit0 && a <= DW_OP_lit31) {
        ok = Push(a - DW_OP_lit0);
    } else if (a >= DW_OP_reg0 && a <= DW_OP_reg31) {
        m_kind = K_REG;
        m_reg = a - DW_OP_reg0;
    } else if (a >= DW_OP_breg0 && a <= DW_OP_breg31) {
        ok = m_target.ReadReg(a - DW_OP_breg0, &v) && Push(v + op.op1);
    } else {
        switch (a) {
        case DW_OP_addr:
        case DW_OP_const1u: case DW_OP_const1s: case DW_OP_const2u: case DW_OP_const2s:
        case DW_OP_const4u: case DW_OP_const4s: case DW_OP_const8u: case DW_OP_const8s:
        case DW_OP_constu: case DW_OP_consts:
            ok = Push(op.op1);
            break;
        case DW_OP_regx: m_kind = K_REG; m_reg = op.op1; break;
        case DW_OP_bregx: ok = m_target.ReadReg((U32)op.op1, &v) && Push(v + op.op2); break;
        case DW_OP_fbreg: ok = m_target.FrameBase(&v) && Push(v + op.op1); break;
        case DW_OP_call_frame_cfa: ok = m_target.Cfa(&v) && Push(v); break;
        case DW_OP_dup: ok = Need(1) && Push(m_stack.back()); break;
        case DW_OP_drop: ok = Pop(&v); break;
        case DW_OP_over: ok = Need(2) && Push(m_stack[m_stack.size() - 2]); break;
        case DW_OP_pick: ok = op.op1 < m_stack.size() && Push(m_stack[m_stack.size() - 1 - op.op1]); break;
        case DW_OP_swap:
            ok = Need(2);
            if (ok)
                std::swap(m_stack[m_stack.size() - 1], m_stack[m_stack.size() - 2]);
            break;
        case DW_OP_rot:
            // The top moves to third place, the second and third move up.
            ok = Need(3);
            if (ok) {
                const size_t n = m_stack.size();
                const U64 top = m_stack[n - 1];
                m_stack[n - 1] = m_stack[n - 2];
                m_stack[n - 2] = m_stack[n - 3];
                m_stack[n - 3] = top;
            }
            break;
        case DW_OP_deref:
        case DW_OP_deref_size: {
            const U64 size = a == DW_OP_deref ? kAddrSize : op.op1;
            U8 bytes[8] = {};
            ok = size >= 1 && size <= kAddrSize && Pop(&v) && m_target.ReadMem(v, (U32)size, bytes);
            if (ok) {
                memcpy(&w, bytes, (size_t)size);
                ok = Push(w);
            }
            break;
        }
        case DW_OP_abs: ok = Pop(&v) && Push(Signed(v) < 0 ? (U64)-Signed(v) : v); break;
        case DW_OP_neg: ok = Pop(&v) && Push((U64)-Signed(v)); break;
        case DW_OP_not: ok = Pop(&v) && Push(~v); break;
        case DW_OP_plus_uconst: ok = Pop(&v) && Push(v + op.op1); break;
        case DW_OP_and: case DW_OP_or: case DW_OP_xor: case DW_OP_plus: case DW_OP_minus: case DW_OP_mul:
        case DW_OP_div: case DW_OP_mod: case DW_OP_shl: case DW_OP_shr: case DW_OP_shra:
        case DW_OP_eq: case DW_OP_ne: case DW_OP_lt: case DW_OP_le: case DW_OP_gt: case DW_OP_ge:
            ok = Binary(a);
            break;
        case DW_OP_skip: ok = Jump(*i, (I16)op.op1, &next); break;
        case DW_OP_bra:
            ok = Pop(&v);
            if (ok && v != 0)
                ok = Jump(*i, (I16)op.op1, &next);
            break;
        case DW_OP_nop: break;
        case DW_OP_stack_value:
            ok = Pop(&m_value);
            m_kind = K_VALUE;
            break;
        case DW_OP_implicit_value:
            m_kind = K_IMPLICIT;
            m_implicit = reinterpret_cast<const U8 *>(static_cast<uintptr_t>(op.op2));
            m_implicitSize = op.op1;
            ok = m_implicit != nullptr;
            break;
        case DW_OP_piece: ok = Piece(op.op1); break;
        case DW_OP_entry_value:
        case DW_OP_GNU_entry_value: {
            // Only a register's value on entry is known (the caller's call
            // site gives it): the frame is asked for it.
            U32 reg = 0;
            const U8 *block = reinterpret_cast<const U8 *>(static_cast<uintptr_t>(op.op2));
            auto *entry = dynamic_cast<ELF_ENTRY_VALUE_TARGET *>(&m_target);
            ok = entry && block && _EntryValueRegister(block, op.op1, &reg) && entry->EntryValue(reg, &v) && Push(v);
            break;
        }
        default:
            ok = false;
            break;
        }
    }
    *i = next;
    return ok;
}

ELF_SYM_LOC Machine::Run()
{
    ELF_SYM_LOC loc {};
    if (m_ops.empty())
        return loc;
    int steps = 0;
    for (size_t i = 0; i < m_ops.size();) {
        if (++steps > kMaxSteps || !Step(&i))
            return loc;
    }
    if (m_composite) {
        // Whatever follows the last piece belongs to no piece.
        if (m_kind != K_NONE || !m_stack.empty())
            return loc;
        loc.kind = SYM_LOC_CONST;
        memcpy(&loc.value, m_bytes, sizeof m_bytes);
        return loc;
    }
    switch (m_kind) {
    case K_REG:
        loc.kind = SYM_LOC_REG;
        loc.reg = (U32)m_reg;
        break;
    case K_VALUE:
        loc.kind = SYM_LOC_CONST;
        loc.value = m_value;
        break;
    case K_IMPLICIT:
        if (m_implicitSize <= 8) {
            loc.kind = SYM_LOC_CONST;
            memcpy(&loc.value, m_implicit, (size_t)m_implicitSize);
        }
        break;
    case K_NONE:
        if (!m_stack.empty()) {
            loc.kind = SYM_LOC_MEM;
            loc.address = (U32)m_stack.back();
        }
        break;
    }
    return loc;
}

} // namespace

bool _EntryValueRegister(const U8 *block, U64 length, U32 *reg)
{
    if (length == 1 && block[0] >= DW_OP_reg0 && block[0] <= DW_OP_reg31) {
        *reg = block[0] - DW_OP_reg0;
        return true;
    }
    // DW_OP_regx reg, or DW_OP_regval_type reg type (the register taken as a
    // base type, which GCC writes for a 64-bit argument): the register alone.
    const bool typed = length >= 3 && (block[0] == DW_OP_regval_type || block[0] == DW_OP_GNU_regval_type);
    if (length < 2 || length > 12 || (block[0] != DW_OP_regx && !typed))
        return false;
    U64 v = 0;
    U64 i = 1;
    bool ended = false;
    for (U64 shift = 0; i < length && shift < 35 && !ended; ++i, shift += 7) {
        v |= (U64)(block[i] & 0x7F) << shift;
        ended = !(block[i] & 0x80);
    }
    if (!ended || v > 0xFFFFFFFFull)
        return false;
    if (typed) {
        // The type's offset: one ULEB128 that must end the block.
        while (i < length && (block[i] & 0x80))
            ++i;
        ++i;
    }
    if (i != length)
        return false;
    *reg = (U32)v;
    return true;
}

bool _IsEvaluableLocOp(Dwarf_Small a)
{
    if ((a >= DW_OP_lit0 && a <= DW_OP_lit31) || (a >= DW_OP_reg0 && a <= DW_OP_reg31)
        || (a >= DW_OP_breg0 && a <= DW_OP_breg31))
        return true;
    switch (a) {
    case DW_OP_addr: case DW_OP_const1u: case DW_OP_const1s: case DW_OP_const2u: case DW_OP_const2s:
    case DW_OP_const4u: case DW_OP_const4s: case DW_OP_const8u: case DW_OP_const8s: case DW_OP_constu:
    case DW_OP_consts: case DW_OP_regx: case DW_OP_bregx: case DW_OP_fbreg: case DW_OP_call_frame_cfa:
    case DW_OP_dup: case DW_OP_drop: case DW_OP_over: case DW_OP_pick: case DW_OP_swap: case DW_OP_rot:
    case DW_OP_deref: case DW_OP_deref_size: case DW_OP_abs: case DW_OP_neg: case DW_OP_not:
    case DW_OP_plus_uconst: case DW_OP_and: case DW_OP_or: case DW_OP_xor: case DW_OP_plus: case DW_OP_minus:
    case DW_OP_mul: case DW_OP_div: case DW_OP_mod: case DW_OP_shl: case DW_OP_shr: case DW_OP_shra:
    case DW_OP_eq: case DW_OP_ne: case DW_OP_lt: case DW_OP_le: case DW_OP_gt: case DW_OP_ge: case DW_OP_skip:
    case DW_OP_bra: case DW_OP_nop: case DW_OP_stack_value: case DW_OP_implicit_value: case DW_OP_piece:
    // Known even when its block names no register: such a value shows as unavailable, not as unsupported.
    case DW_OP_entry_value: case DW_OP_GNU_entry_value:
        return true;
    default:
        return false;
    }
}

ELF_SYM_LOC _EvalLocOps(const std::vector<LOC_OP> &ops, ELF_LOC_TARGET &target)
{
    return Machine(ops, target).Run();
}

ELF_SYM_LOC _RegisterLocExpr(const std::vector<LOC_OP> &ops, Dwarf_Small *bad)
{
    ELF_SYM_LOC loc {};
    LOC_EXPR expr;
    std::string key;
    for (const LOC_OP &op : ops) {
        if (!_IsEvaluableLocOp(op.atom)) {
            if (bad)
                *bad = op.atom;
            return loc;
        }
        LOC_OP kept = op;
        if (HasBlock(op.atom)) {
            // The block lives in the file's sections: the kept expression carries its own copy.
            const U8 *block = reinterpret_cast<const U8 *>(static_cast<uintptr_t>(op.op2));
            kept.op2 = expr.data.size();
            if (block)
                expr.data.insert(expr.data.end(), block, block + op.op1);
            else
                kept.op1 = 0;
        }
        expr.ops.push_back(kept);
        AppendKey(&key, kept.atom);
        AppendKey(&key, kept.op1);
        AppendKey(&key, kept.op2);
        AppendKey(&key, kept.off);
    }
    key.append(expr.data.begin(), expr.data.end());
    std::lock_guard<std::mutex> lock(g_exprLock);
    auto it = g_exprIds.find(key);
    if (it == g_exprIds.end()) {
        g_exprs.push_back(std::move(expr));
        it = g_exprIds.emplace(key, (U32)g_exprs.size()).first;
    }
    loc.kind = SYM_LOC_EXPR;
    loc.value = it->second;
    return loc;
}

ELF_SYM_LOC ELF_EvalLocExpr(const ELF_SYM_LOC &loc, ELF_LOC_TARGET &target)
{
    if (loc.kind != SYM_LOC_EXPR)
        return ELF_SYM_LOC {};
    std::vector<LOC_OP> ops;
    {
        std::lock_guard<std::mutex> lock(g_exprLock);
        if (loc.value == 0 || loc.value > g_exprs.size())
            return ELF_SYM_LOC {};
        const LOC_EXPR &e = g_exprs[(size_t)loc.value - 1];
        ops = e.ops;
        // Point the blocks at the kept copy (the deque never moves its elements).
        for (LOC_OP &op : ops)
            if (HasBlock(op.atom))
                op.op2 = op.op1 ? (U64)(uintptr_t)(e.data.data() + op.op2) : 0;
    }
    return _EvalLocOps(ops, target);
}
