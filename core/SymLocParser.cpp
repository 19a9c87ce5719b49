// The symbol location parser: addresses, ranges, expressions and register names as data locations.
#include "core/SymLocParser.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "expression/Expression.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"

#include <QRegularExpression>

namespace SymLoc {

namespace {

REGISTER_LOOKUP &Lookup()
{
    // Built on first use, so a lookup can be installed at any time. While it is empty,
    // LookupRegister uses the default.
    static REGISTER_LOOKUP lookup;
    return lookup;
}

// The kinds that Parse may wrap as the inner location of a dereference; a pointer with a location
// of another kind is left as it is.
bool IsMemoryOrRegisterKind(int kind)
{
    switch (kind) {
    case SYM_LOC_MEM: case SYM_LOC_MEM_OFF: case SYM_LOC_REG: case SYM_LOC_REG_OFF: case SYM_LOC_DEREF_OFF:
    case SYM_LOC_MEM_SP_OFF: case SYM_LOC_MEM_BP_OFF: case SYM_LOC_MEM_CFA_OFF:
        return true;
    default:
        return false;
    }
}

ELF_SYM_LOC MemoryAt(U32 addr)
{
    ELF_SYM_LOC loc {};
    loc.kind = SYM_LOC_MEM;
    loc.address = addr;
    return loc;
}

// The first frame of the call stack resolves frame-relative kinds; without
// frames the location stays as it is.
ELF_SYM_LOC ResolveInFrame(const ELF_SYM_LOC &loc)
{
    CCallStack *stack = CCallStack::_GetSingleton();
    if (!stack || stack->FrameCount() == 0)
        return loc;
    return stack->Frame(0).EvalDataLoc(loc);
}

} // namespace

bool Parse(const QString &text, ELF_SYM_LOC *loc, U32 *size)
{
    ELF_SYM_LOC result {};
    U32 bytes = 0;
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        bool isNumber = false;
        // Base 16 is tried before symbols, so "10" means 0x10 and a variable named "add" is taken
        // as address 0xADD.
        const U64 value = U64(Util::ParseInt(trimmed, 16, &isNumber));
        U64 start = 0, end = 0;
        // A range wins over a plain number. With start 0x20000000 and end 0x20000010 the size is
        // 16 bytes; a plain address leaves it 0.
        if (Util::ParseAddrRange(trimmed, &start, &end)) {
            result = MemoryAt(U32(start));
            bytes = U32(end - start);
        } else if (isNumber) {
            result = MemoryAt(U32(value));
        } else {
            const CSymbol sym = CExpression::EvaluateText(trimmed, CSrcLoc());
            result = sym.GetLocation();
            if (result.kind != SYM_LOC_NONE) {
                bytes = sym.GetSize();
                // A pointer or reference shows what it points to; the size
                // stays the pointer's own.
                if (IsMemoryOrRegisterKind(result.kind) && (sym.IsPointer() || sym.IsReference())) {
                    // The pointer's own place becomes the inner location: a pointer held in
                    // register 3 turns into a dereference of register 3 with offset 0.
                    ELF_SYM_LOC target {};
                    target.kind = SYM_LOC_DEREF_OFF;
                    target.inner = ELF_SYM_LOC_BASE {result.kind, result.address, result.reg, result.offset};
                    result = target;
                }
            }
            // Registers come last, so a program variable named "sp" hides the stack pointer.
            if (result.kind == SYM_LOC_NONE) {
                const int reg = LookupRegister(trimmed);
                // Register 0 is valid; only negative numbers mean no match.
                if (reg >= 0) {
                    result.kind = SYM_LOC_REG;
                    result.reg = U32(reg);
                    bytes = 4;
                }
            }
        }
    }
    if (result.kind != SYM_LOC_NONE)
        result = ResolveInFrame(result);
    if (loc)
        *loc = result;
    if (size)
        *size = bytes;
    return result.kind != SYM_LOC_NONE;
}

void SetRegisterLookup(REGISTER_LOOKUP lookup)
{
    Lookup() = std::move(lookup);
}

int LookupRegister(const QString &name)
{
    // An installed lookup replaces the default entirely: its -1 is final and the default names are
    // not tried.
    if (Lookup())
        return Lookup()(name);
    return DefaultRegisterLookup(name);
}

int DefaultRegisterLookup(const QString &name)
{
    const CORE_STATIC_INFO &info = Core::StaticCoreInfo();
    // Without registers even the PC, SP and LR indices must not be handed out.
    if (info.NumRegs == 0)
        return -1;
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("PC"))
        return int(info.PCIndex);
    if (n == QLatin1String("SP"))
        return int(info.SPIndex);
    if (n == QLatin1String("LR") || n == QLatin1String("RA"))
        return int(info.LRIndex);
    // The anchors reject texts such as "R1+4", and three digits at most keep the conversion from
    // overflowing.
    static const QRegularExpression numbered(QStringLiteral("^[RX]([0-9]{1,3})$"));
    const QRegularExpressionMatch m = numbered.match(n);
    if (m.hasMatch()) {
        const U32 index = m.captured(1).toUInt();
        // With 17 registers "r16" gives 16, while "r17" falls through to -1.
        if (index < info.NumRegs)
            return int(index);
    }
    return -1;
}

} // namespace SymLoc
