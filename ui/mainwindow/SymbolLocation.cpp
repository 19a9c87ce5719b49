// The symbol location parser: a typed or dropped text to a data location and a byte size.
#include "ui/mainwindow/SymbolLocation.h"

#include "core/CallFrame.h"
#include "core/CallStack.h"
#include "expression/Expression.h"
#include "expression/Symbol.h"
#include "foundation/Parse.h"

namespace {

// Kinds whose location holds the pointer itself, so that what it points to
// is one dereference away.
bool IsDereferenceable(int kind)
{
    switch (kind) {
    case SYM_LOC_MEM: case SYM_LOC_MEM_OFF: case SYM_LOC_REG: case SYM_LOC_REG_OFF: case SYM_LOC_DEREF_OFF:
    case SYM_LOC_MEM_SP_OFF: case SYM_LOC_MEM_BP_OFF: case SYM_LOC_MEM_CFA_OFF:
        return true;
    default:
        return false;
    }
}

ELF_SYM_LOC MemoryAt(U64 address)
{
    ELF_SYM_LOC loc {};
    loc.kind = SYM_LOC_MEM;
    loc.address = U32(address);
    return loc;
}

} // namespace

namespace SymLoc {

bool Parse(const QString &Text, const RegisterLookup &Registers, const FrameResolver &Resolve,
           ELF_SYM_LOC *Location, U32 *Size)
{
    ELF_SYM_LOC loc {};
    U32 size = 0;
    bool isNumber = false;
    if (!Text.isEmpty()) {
        // Separators as the hexadecimal formatting inserts them are dropped by the reader.
        const U64 value = U64(Util::ParseInt(Text, 16, &isNumber));
        if (isNumber)
            loc = MemoryAt(value);
    }
    U64 start = 0, end = 0;
    if (!Text.isEmpty() && Util::ParseAddrRange(Text, &start, &end)) {
        loc = MemoryAt(start);
        size = U32(end - start);
    } else if (!isNumber && !Text.isEmpty()) {
        const CSymbol result = CExpression::EvaluateText(Text, CSrcLoc());
        loc = result.GetLocation();
        if (loc.kind != SYM_LOC_NONE) {
            size = result.GetSize();
            if (IsDereferenceable(loc.kind) && (result.IsPointer() || result.IsReference())) {
                // The memory the pointer points to; the size stays the pointer's.
                ELF_SYM_LOC deref {};
                deref.kind = SYM_LOC_DEREF_OFF;
                deref.inner = {loc.kind, loc.address, loc.reg, loc.offset};
                loc = deref;
            }
        }
        if (loc.kind == SYM_LOC_NONE && Registers) {
            const int reg = Registers(Text);
            if (reg >= 0) {
                loc = ELF_SYM_LOC {};
                loc.kind = SYM_LOC_REG;
                loc.reg = U32(reg);
                size = 4;
            }
        }
    }
    if (loc.kind != SYM_LOC_NONE && Resolve)
        loc = Resolve(loc);
    *Location = loc.kind != SYM_LOC_NONE ? loc : ELF_SYM_LOC {};
    *Size = size;
    return loc.kind != SYM_LOC_NONE;
}

ELF_SYM_LOC ResolveInCurrentFrame(const ELF_SYM_LOC &Location)
{
    return CCallStack::GetFrame(0, 0).EvalDataLoc(Location);
}

} // namespace SymLoc
