// What the source views ask of the program database and the core layer about lines, addresses and instructions.
#include "ui/code/SourceCodeInfo.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "debuginfo/ElfApiFrame.h"

#include <algorithm>

namespace {

// The analysis cache's text, disassembled into the cache on first use.
QString InstText(U32 addr)
{
    if (!Core::IsPluginReady())
        return QString();
    if (!CodeAnalysis::IsKnownInst(addr) && addr != 0xFFFFFFFFu)
        (void)CodeAnalysis::DisassembleRange(addr, addr + 1, 0, nullptr);
    return CodeAnalysis::GetInstText(addr);
}

// The core id family (the id's top byte) of RISC-V, whose instructions are
// written as one number; the other families' (Thumb) as 16-bit parcels.
constexpr U32 kRiscVFamily = 19;

QString ImageEncodingText(U32 addr)
{
    if (!Core::IsPluginReady())
        return QString();
    U8 bytes[8];
    const U32 len = std::min<U32>(Core::GetInstLen(addr), sizeof bytes);
    if (len == 0 || Core::ReadImage(addr, len, bytes) != int(len))
        return QString();
    return SourceCodeInfo::FormatEncoding(bytes, len, SourceCodeInfo::CoreWritesParcels());
}

SOURCE_CODE_INFO &Current()
{
    static SOURCE_CODE_INFO info = SourceCodeInfo::Defaults();
    return info;
}

template <typename F> void Keep(F &target, const F &given, const F &fallback)
{
    target = given ? given : fallback;
}

} // namespace

namespace SourceCodeInfo {

SOURCE_CODE_INFO Defaults()
{
    SOURCE_CODE_INFO d;
    d.FileIndexOf = [](const QString &path) { return ElfApi::GetSrcFileIndex(path); };
    d.FilePathOf = [](U32 file) { return ElfApi::GetSrcFilePath(file); };
    d.IsLineCodeSeparate = [](const CSrcLoc &loc) { return ElfApi::IsLineCodeSeparate(loc); };
    d.FirstAddrAt = [](const CSrcLoc &loc) { return ElfApi::GetFirstAddrAtSrcLoc(loc); };
    d.InstAddrsAt = [](const CSrcLoc &loc) { return ElfApi::GetInstAddrsAtSrcLoc(loc); };
    d.FirstRunInstAddrs = [](const CSrcLoc &loc) { return ElfApi::GetFirstRunInstAddrs(loc); };
    d.HasSrcLocAt = [](U32 addr) { return ElfApi::HasSrcLocAtAddr(addr); };
    d.LastSrcLocAt = [](U32 addr) { return ElfApi::GetPcSrcLoc(addr); };
    d.FirstSrcLocAt = [](U32 addr) { return ElfApi::GetSrcLocAtAddr(addr); };
    d.IsStmtStart = [](U32 addr) { return ElfApi::IsStmtStartAddr(addr); };
    d.InstText = &InstText;
    d.EncodingText = &ImageEncodingText;
    d.MaxInstLen = [] { return std::max<U32>(1, Core::StaticCoreInfo().MaxInstLen); };
    d.RunBatch = [](const std::function<void()> &fn) {
        // No program, or one loading (which holds the lock until its tables
        // are built): the questions are asked one by one, so that a burst
        // whose answers are all kept by the editor waits for no load.
        if (ElfApi::IsProgramLoaded())
            ElfApi::RunLocked(fn);
        else
            fn();
    };
    return d;
}

bool CoreWritesParcels()
{
    return (CorePlugin::GetCurrentCoreId() >> 24) != kRiscVFamily;
}

QString FormatEncoding(const U8 *bytes, U32 len, bool parcels)
{
    QString text;
    if (parcels && len >= 2 && len % 2 == 0) {
        for (U32 i = 0; i < len; i += 2) {
            if (i)
                text += QLatin1Char(' ');
            text += QStringLiteral("%1").arg(bytes[i] | bytes[i + 1] << 8, 4, 16, QLatin1Char('0'));
        }
        return text;
    }
    for (U32 i = len; i-- > 0;)
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
    return text;
}

const SOURCE_CODE_INFO &Get()
{
    return Current();
}

void Set(const SOURCE_CODE_INFO &info)
{
    const SOURCE_CODE_INFO d = Defaults();
    SOURCE_CODE_INFO &c = Current();
    Keep(c.FileIndexOf, info.FileIndexOf, d.FileIndexOf);
    Keep(c.FilePathOf, info.FilePathOf, d.FilePathOf);
    Keep(c.IsLineCodeSeparate, info.IsLineCodeSeparate, d.IsLineCodeSeparate);
    Keep(c.FirstAddrAt, info.FirstAddrAt, d.FirstAddrAt);
    Keep(c.InstAddrsAt, info.InstAddrsAt, d.InstAddrsAt);
    Keep(c.FirstRunInstAddrs, info.FirstRunInstAddrs, d.FirstRunInstAddrs);
    Keep(c.HasSrcLocAt, info.HasSrcLocAt, d.HasSrcLocAt);
    Keep(c.LastSrcLocAt, info.LastSrcLocAt, d.LastSrcLocAt);
    Keep(c.FirstSrcLocAt, info.FirstSrcLocAt, d.FirstSrcLocAt);
    Keep(c.IsStmtStart, info.IsStmtStart, d.IsStmtStart);
    Keep(c.InstText, info.InstText, d.InstText);
    Keep(c.EncodingText, info.EncodingText, d.EncodingText);
    Keep(c.MaxInstLen, info.MaxInstLen, d.MaxInstLen);
    Keep(c.RunBatch, info.RunBatch, d.RunBatch);
}

} // namespace SourceCodeInfo
