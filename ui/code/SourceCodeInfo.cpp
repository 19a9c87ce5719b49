// What the source views ask of the program database and the core layer about lines, addresses and instructions.
#include "ui/code/SourceCodeInfo.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"

#include <algorithm>

namespace {

QString CoreText(U32 addr, int (*disassemble)(U64, char *))
{
    if (!Core::IsPluginReady())
        return QString();
    char text[Core::DISASM_TEXT_SIZE] = {};
    if (disassemble(addr, text) < 1)
        return QString();
    text[sizeof text - 1] = 0;
    return QString::fromLatin1(text);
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
    d.LastSrcLocAt = [](U32 addr) { return ElfApi::GetLastSrcLocAtAddr(addr); };
    d.FirstSrcLocAt = [](U32 addr) { return ElfApi::GetSrcLocAtAddr(addr); };
    d.IsStmtStart = [](U32 addr) { return ElfApi::IsStmtStartAddr(addr); };
    d.InstText = [](U32 addr) { return CoreText(addr, &Core::DisassembleForAnalysis); };
    d.EncodingText = [](U32 addr) { return CoreText(addr, &Core::Disassemble); };
    d.MaxInstLen = [] { return std::max<U32>(1, Core::StaticCoreInfo().MaxInstLen); };
    return d;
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
}

} // namespace SourceCodeInfo
