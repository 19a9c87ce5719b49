// Reading locals and parameters in a frame of the unwound call stack.
#include "tests/app/FrameValues.h"

#include "debuginfo/ElfApi.h"
#include "device/DeviceDataProvider.h"

namespace FrameValues {

int ReadVar(const CCallFrame &frame, const QString &name, U32 *value, QString *how)
{
    *value = 0;
    if (!frame.Func)
        return NO_SUCH_VAR;
    ElfApi::SetScopeFunc(ElfApi::GetSymAddrRange(frame.Func).Start);
    ELF_SYM_HANDLE sym = 0;
    for (ELF_SYM_HANDLE h : ElfApi::GetLocalVars(true))
        if (ElfApi::GetSymName(h) == name)
            sym = h;
    if (!sym)
        return NO_SUCH_VAR;
    const ELF_SYM_LOC raw = ElfApi::GetSymLoc(sym, I64(frame.SymLookupPC()));
    const ELF_SYM_LOC loc = frame.EvalDataLoc(raw);
    if (how) {
        *how = QString::fromLatin1(ELF_GetSymLocText(raw));
        *how += QStringLiteral(" -> ") + QString::fromLatin1(ELF_GetSymLocText(loc));
    }
    if (!ElfApi::IsValidSymLoc(loc))
        return UNAVAILABLE;
    U32 bytes = 0;
    if (CDeviceDataProvider::_GetSingleton()->ReadLocSync(loc, 4, reinterpret_cast<U8 *>(&bytes)) != 0)
        return UNAVAILABLE;
    const bool withOffset = loc.kind == SYM_LOC_MEM_OFF || loc.kind == SYM_LOC_REG_OFF || loc.kind == SYM_LOC_DEREF_OFF;
    *value = bytes + U32(withOffset ? loc.offset : 0);
    return READ_OK;
}

QString Describe(const CCallStack &stack)
{
    QString text;
    for (int k = 0; k < stack.FrameCount(); ++k) {
        const CCallFrame &f = stack.Frame(k);
        text += QStringLiteral("#%1 %2 pc=0x%3 line=%4 ra=0x%5(%6) cfa=0x%7(%8) bp=0x%9(%10)%11\n")
                    .arg(k)
                    .arg(f.GetFuncText())
                    .arg(f.PC(), 0, 16)
                    .arg(f.GetSrcLoc(k > 0 ? &stack.Frame(k - 1) : nullptr).Line)
                    .arg(f.RetAddr, 0, 16)
                    .arg(f.RetAddrState)
                    .arg(f.CFA, 0, 16)
                    .arg(f.CFAState)
                    .arg(f.BP, 0, 16)
                    .arg(f.BPState)
                    .arg(f.Inline ? QStringLiteral(" inline") : QString());
    }
    return text;
}

} // namespace FrameValues
