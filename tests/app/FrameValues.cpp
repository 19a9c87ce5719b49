// Reading locals and parameters in a frame of the unwound call stack, and checking them against gdb.
#include "tests/app/FrameValues.h"

#include "debuginfo/ElfApi.h"
#include "device/DeviceDataProvider.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace FrameValues {

namespace {

// gdb's value text as a 32-bit number; false for "<optimized out>" and other non-numbers.
bool GdbNumber(const QString &text, U32 *value)
{
    // Anchored at the start, so text after the number is ignored: "65 'A'" gives 65, while
    // "<optimized out>" does not match.
    static const QRegularExpression num(QStringLiteral("^(-?\\d+|0x[0-9a-f]+)\\b"));
    const QRegularExpressionMatch m = num.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    // Decimal is read as signed and hex as unsigned, then both are cut to 32 bits, so "-1" and
    // "0xffffffff" both give 0xFFFFFFFF, the form of a raw target word.
    const QString t = m.captured(1);
    *value = t.startsWith(QLatin1String("0x")) ? U32(t.toULongLong(&ok, 16)) : U32(t.toLongLong(&ok, 10));
    return ok;
}

} // namespace

int ReadVar(const CCallFrame &frame, const QString &name, U32 *value, QString *how)
{
    *value = 0;
    if (!frame.Func)
        return NO_SUCH_VAR;
    // Selects the function whose variables the next call lists, so it has to come first. The scope
    // is not put back on return.
    ElfApi::SetScopeFunc(ElfApi::GetSymAddrRange(frame.Func).Start);
    ELF_SYM_HANDLE sym = 0;
    // The loop does not stop at a match: when several variables share the name, the last one
    // listed is used.
    for (ELF_SYM_HANDLE h : ElfApi::GetLocalVars(true))
        if (ElfApi::GetSymName(h) == name)
            sym = h;
    if (!sym)
        return NO_SUCH_VAR;
    const ELF_SYM_LOC raw = ElfApi::GetSymLoc(sym, I64(frame.SymLookupPC()));
    const ELF_SYM_LOC loc = frame.EvalDataLoc(raw);
    // Filled before the validity check, so a failure message can show the location even when it
    // could not be resolved.
    if (how) {
        *how = QString::fromLatin1(ELF_GetSymLocText(raw));
        *how += QStringLiteral(" -> ") + QString::fromLatin1(ELF_GetSymLocText(loc));
    }
    if (!ElfApi::IsValidSymLoc(loc))
        return UNAVAILABLE;
    // Four bytes are read whatever the variable's declared type, so the result is meant for 32-bit
    // variables.
    U32 bytes = 0;
    if (CDeviceDataProvider::_GetSingleton()->ReadLocSync(loc, 4, reinterpret_cast<U8 *>(&bytes)) != 0)
        return UNAVAILABLE;
    // For these kinds the word read is only a base and the offset is still to be added: 0x20001000
    // with offset 8 gives 0x20001008. The unsigned sum also works for negative offsets.
    const bool withOffset = loc.kind == SYM_LOC_MEM_OFF || loc.kind == SYM_LOC_REG_OFF || loc.kind == SYM_LOC_DEREF_OFF;
    *value = bytes + U32(withOffset ? loc.offset : 0);
    return READ_OK;
}

QString Describe(const CCallStack &stack)
{
    QString text;
    for (int k = 0; k < stack.FrameCount(); ++k) {
        const CCallFrame &f = stack.Frame(k);
        // Each arg call fills the lowest marker left, so the calls must stay in the order %1 to
        // %11. A number in parentheses is the state of the value before it.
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
                    .arg(f.Inline ? QStringLiteral(" inline") : f.TailCall ? QStringLiteral(" tail call") : QString());
    }
    return text;
}

void ExpectGdbValues(const CCallFrame &frame, const QMap<QString, QString> &gdbVars)
{
    for (auto it = gdbVars.cbegin(); it != gdbVars.cend(); ++it) {
        SCOPED_TRACE(testing::Message() << it.key().toStdString() << " = " << it.value().toStdString());
        U32 expected = 0;
        const bool gdbHas = GdbNumber(it.value(), &expected);
        U32 ours = 0;
        QString how;
        const int rc = ReadVar(frame, it.key(), &ours, &how);
        SCOPED_TRACE(how.toStdString());
        // Leaves at the first unknown name, so the variables after it go unchecked.
        ASSERT_NE(NO_SUCH_VAR, rc);
        // Also a value gdb takes from the caller's call site ("x=x@entry=5").
        if (gdbHas) {
            // Must come before the comparison: ReadVar leaves 0 in ours when it fails, which would
            // pass for an expected 0.
            ASSERT_EQ(READ_OK, rc);
            EXPECT_EQ(expected, ours);
        } else {
            EXPECT_EQ(UNAVAILABLE, rc) << "gdb has no value; we read " << ours;
        }
    }
}

} // namespace FrameValues
