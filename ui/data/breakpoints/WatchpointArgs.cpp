// The argument grammar of the data breakpoint commands: texts to a WP record and back.
#include "WatchpointArgs.h"

#include "debuginfo/ElfApi.h"
#include "expression/Expression.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SrcLoc.h"
#include "script/ScriptConst.h"

namespace {

// An unsigned 32-bit hexadecimal number ("0x" allowed); false otherwise.
bool ReadHex32(const QString &text, U32 *value)
{
    // The cast to unsigned turns a negative number into a huge one, so the single upper bound
    // rejects both: -1 becomes 0xFFFFFFFFFFFFFFFF. On failure the target keeps its value.
    bool ok = false;
    const U64 v = static_cast<U64>(Util::ParseInt(text, 16, &ok));
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    *value = static_cast<U32>(v);
    return true;
}

// A hexadecimal number of any width, kept as its low 32 bits.
bool ReadHexLow32(const QString &text, U32 *value)
{
    // Higher bits are dropped instead of refused: 1FFFFFFFF is kept as FFFFFFFF. Masks and match
    // values are read this way, the address is not.
    bool ok = false;
    const U64 v = static_cast<U64>(Util::ParseInt(text, 16, &ok));
    if (!ok)
        return false;
    *value = static_cast<U32>(v);
    return true;
}

bool HasHexPrefix(const QString &text)
{
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
}

// Whether the text is the name of a symbol the program database knows.
bool NamesSymbol(const QString &text)
{
    const QString t = text.trimmed();
    // The spelling test comes first, so a text that cannot be an identifier costs no symbol
    // lookup.
    if (!Util::IsIdentifierText(t))
        return false;
    return !ElfApi::FindSymsByName(t, true, true, false, true, false).isEmpty();
}

} // namespace

// Tries the text as a symbol or expression first and as a source location only when that gives no
// usable address. On failure addr is left unwritten.
int ResolveWPLocation(const QString &text, U32 *addr, bool *ok)
{
    *ok = false;
    const CSymbol sym = CExpression::EvaluateText(text, CSrcLoc());
    I64 address = -1;
    // A function is taken by the start of its address range, not by the address of its evaluated
    // value.
    if (sym.Handle && ElfApi::IsFuncSym(sym.Handle)) {
        address = ElfApi::GetSymAddrRange(sym.Handle).Start;
    } else {
        bool inMemory = false;
        const I64 a = sym.GetAddress(&inMemory);
        if (inMemory)
            address = a;
    }
    // Zero is not accepted as a location, so a symbol at address 0 goes on to the source location
    // attempt.
    if (address > 0 && address <= 0xFFFFFFFFll) {
        *addr = static_cast<U32>(address);
        *ok = true;
        return WP_ARGS_SYMBOL_ADDR;
    }
    const CSrcLoc loc = CSrcLoc::FromString(text, true);
    const I64 first = loc.IsValid() ? ElfApi::GetFirstAddrAtSrcLoc(loc) : -1;
    if (first > 0) {
        *addr = static_cast<U32>(first);
        *ok = true;
        return WP_ARGS_SRC_LOC;
    }
    return -1;
}

// Reads the first argument, then the rest at positions relative to k, because the address form has
// one argument more, the address mask. Both forms share the code from the access type on.
int ParseWPArgs(WP &wp, const QStringList &args, int form)
{
    if (args.isEmpty())
        return -1;
    U32 addr = 0;
    int result = WP_ARGS_ADDRESS;
    const QString &first = args.at(0);
    // With WP_ARGS_SYMBOL even a number skips this step and goes to ResolveWPLocation(). The
    // symbol lookup below runs only for texts that read as hexadecimal without a prefix.
    bool isAddress = form != WP_ARGS_SYMBOL && ReadHex32(first, &addr);
    if (isAddress && !HasHexPrefix(first) && NamesSymbol(first))
        isAddress = false;
    if (!isAddress) {
        bool ok = false;
        result = ResolveWPLocation(first, &addr, &ok);
        if (result < 0 || !ok)
            return -1;
    }
    // The record is built in a local and copied to wp at the very end, so each early return leaves
    // the caller's record alone.
    WP out;
    out.Addr = addr;
    out.AddrMask = 0;
    out.AccessType = AT_WRITE_ONLY;
    out.AccessSize = AW_AUTO;
    out.MatchValue = 0;
    out.ValueMask = 0xFFFFFFFF;
    const int n = static_cast<int>(args.size());
    int k = 1;   // index of the access type argument
    if (result == WP_ARGS_ADDRESS) {
        if (n > 1 && !ReadHexLow32(args.at(1), &out.AddrMask))
            return -2;
        // The mask took index 1, so the access type moves to index 2.
        k = 2;
    }
    if (n > k) {
        const int v = ScriptConst::ToValue(args.at(k));
        // k counts from 0 but results count from 1. An unknown access type is thus -3 in the
        // address form (k = 2) and -2 in the symbol form (k = 1).
        if (v < 0)
            return -(k + 1);
        out.AccessType = v;
    }
    if (n > k + 1) {
        const int v = ScriptConst::ToValue(args.at(k + 1));
        if (v < 0)
            return -(k + 2);
        out.AccessSize = v;
    }
    if (n > k + 2 && !ReadHexLow32(args.at(k + 2), &out.MatchValue))
        return -(k + 3);
    // The last argument allowed: index 5 in the address form, 4 in the symbol form.
    if (n > k + 3 && !ReadHexLow32(args.at(k + 3), &out.ValueMask))
        return -(k + 4);
    // Arguments past the value mask are no part of the grammar.
    if (n > k + 4)
        return -(k + 5);
    out.ErrorCode = 0;
    out.IsValid = 1;
    out.State = BP_STATE_UNKNOWN;
    wp = out;
    return result;
}

// The order of the six texts is the argument order of the address form and must change together
// with ParseWPArgs().
QStringList FormatWPArgs(const WP &wp)
{
    const auto hex = [](U32 v) { return Util::FormatHex(v, 0, true, false); };
    return {hex(wp.Addr),
            hex(wp.AddrMask),
            QString::fromLatin1(ScriptConst::GetAccessTypeName(wp.AccessType)),
            QString::fromLatin1(ScriptConst::GetAccessWidthName(wp.AccessSize)),
            hex(wp.MatchValue),
            hex(wp.ValueMask)};
}

QString GetWPSymbolName(const WP &wp)
{
    QSymList syms = ElfApi::GetSymsAtAddr(wp.Addr, true, true, true);
    if (syms.isEmpty())
        return QString();
    return ElfApi::GetSymName(syms.first(), ElfApi::SYM_NAME_SCOPED_AMBIGUOUS);
}

void RegisterWatchpointMetaTypes()
{
    // Reference forms normalise to these names in queued connections.
    qRegisterMetaType<WP>("CWatchpoint");
    qRegisterMetaType<QWatchpoints>("QWatchpoints");
}
