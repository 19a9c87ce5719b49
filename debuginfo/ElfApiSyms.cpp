// Program database symbol queries the build and the line lookups rely on: names, kinds, files, functions at addresses.
#include "debuginfo/ElfApi_p.h"

#include "debuginfo/Elf.h"
#include "foundation/FileHelpers.h"

namespace ElfApi {

namespace {
constexpr int SYM_KIND_NONE = 0xFFFF;
constexpr int DW_TAG_INLINED_SUBROUTINE = 29;
constexpr int DW_TAG_SUBPROGRAM = 46;

// The value cached for the symbol, computed and stored on first use.
template <typename T, typename Compute>
T Cached(QHash<ELF_SYM_HANDLE, T> &table, ELF_SYM_HANDLE sym, Compute compute)
{
    const auto it = table.constFind(sym);
    if (it != table.cend())
        return it.value();
    return *table.insert(sym, compute());
}

} // namespace

QString GetSymName(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return QString();
    DbLock lock(GetMutex());
    return Cached(Db().SymNames, sym, [sym] {
        const char *name = ELF_GetSymName(sym);
        return name ? QString::fromUtf8(name) : QString();
    });
}

int GetSymType(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return SYM_KIND_NONE;
    DbLock lock(GetMutex());
    return Cached(Db().SymTypes, sym, [sym] { return ELF_GetSymType(sym); });
}

bool IsFuncSym(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return false;
    DbLock lock(GetMutex());
    const int type = GetSymType(sym);
    if (ELF_GetSymDebugType(sym) == 1)
        return type == 2 || type == 13;
    return type == 21 || type == DW_TAG_INLINED_SUBROUTINE || type == DW_TAG_SUBPROGRAM;
}

CAddrRange GetSymAddrRange(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return CAddrRange();
    DbLock lock(GetMutex());
    return Cached(Db().SymAddrHulls, sym, [sym] { return _ComputeSymAddrRange(sym); });
}

QSymList GetFuncs()
{
    DbLock lock(GetMutex());
    return Db().Funcs;
}

QSymList GetGlobalVars()
{
    DbLock lock(GetMutex());
    return Db().GlobalVars;
}

QSymList GetElfSyms()
{
    DbLock lock(GetMutex());
    return Db().ElfSyms;
}

QSymList GetInlineExpansions(ELF_SYM_HANDLE abstractFunc)
{
    DbLock lock(GetMutex());
    return Db().InlineExpansions.values(abstractFunc);
}

QSymList _GetFuncsAtAddr(U32 addr)
{
    DB &db = Db();
    if (!db.FuncsAtAddr.contains(addr)) {
        std::vector<INTERVAL> found;
        db.FuncIntervalTree.Query(addr, addr, found);
        for (auto it = found.crbegin(); it != found.crend(); ++it) {
            if (IsFuncSym(it->value))
                db.FuncsAtAddr.insert(addr, it->value);
        }
        if (!db.FuncsAtAddr.contains(addr))
            db.FuncsAtAddr.insert(addr, 0);   // remember the miss
    }
    return db.FuncsAtAddr.values(addr);
}

ELF_SYM_HANDLE GetFuncAtAddr(U32 addr, bool outer)
{
    DbLock lock(GetMutex());
    const QSymList funcs = _GetFuncsAtAddr(addr);
    if (!outer) {
        for (auto it = funcs.crbegin(); it != funcs.crend(); ++it) {
            if (*it && GetSymType(*it) == DW_TAG_INLINED_SUBROUTINE)
                return *it;
        }
    }
    for (ELF_SYM_HANDLE h : funcs) {
        if (h && GetSymType(h) == DW_TAG_SUBPROGRAM)
            return h;
    }
    return funcs.isEmpty() ? 0 : funcs.first();
}

ELF_SYM_HANDLE GetElfSymAtAddr(U32 addr)
{
    DbLock lock(GetMutex());
    DB &db = Db();
    if (db.ElfSymsAtAddr.isEmpty()) {
        for (ELF_SYM_HANDLE h : std::as_const(db.ElfSyms))
            db.ElfSymsAtAddr.insert(ElfSymAddr(h), h);
    }
    return db.ElfSymsAtAddr.value(addr, 0);
}

U32 GetSrcFileIndex(const QString &path)
{
    if (path.isEmpty())
        return NO_FILE;
    const DB &db = Db();
    const U32 k = CSrcLoc::FileIndexOfPath(path);
    const auto alias = db.SrcFileAliasesRev.constFind(k);
    if (alias != db.SrcFileAliasesRev.cend())
        return alias.value();
    if (db.SrcFilePaths.contains(k))
        return k;
    // Else the first file of the program with the same file name, letter case ignored.
    const QString name = GetFileName(path);
    for (U32 index : db.SrcFileOrder) {
        if (!db.SrcFileAliasesRev.contains(index)
            && db.SrcFileNames.value(index).compare(name, Qt::CaseInsensitive) == 0)
            return index;
    }
    return NO_FILE;
}

QString GetSrcFilePath(U32 fileIndex)
{
    DbLock lock(GetMutex());
    return Db().SrcFilePaths.value(fileIndex);
}

QList<U32> GetSrcFileIndices()
{
    DbLock lock(GetMutex());
    return Db().SrcFileOrder;
}

bool IsExistingSrcFile(U32 fileIndex)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    return db.SrcFileExists.value(db.SrcFileAliases.value(fileIndex, fileIndex), false);
}

QSymList GetFileFuncs(U32 fileIndex)
{
    DbLock lock(GetMutex());
    return Db().FileFuncs.values(fileIndex);
}

} // namespace ElfApi
