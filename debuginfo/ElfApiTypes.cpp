// Program database: type details of symbols and call-frame rules, read from the symbol module under the lock.
#include "debuginfo/ElfApi_p.h"

#include "debuginfo/Elf.h"

namespace ElfApi {

// Uncached on purpose: the expression evaluator also asks them about a file
// the database has not loaded, whose handles a cache would confuse with the
// loaded program's.

bool IsSymSigned(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return false;
    DbLock lock(GetMutex());
    return ELF_GetSymSign(sym) != 0;
}

bool IsSymFuncPointer(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return false;
    DbLock lock(GetMutex());
    return ELF_IsSymFuncPointer(sym) != 0;
}

int GetSymBitOffset(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return -1;
    DbLock lock(GetMutex());
    return ELF_GetSymBitOffset(sym);
}

int GetSymBitWidth(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return -1;
    DbLock lock(GetMutex());
    return ELF_GetSymBitWidth(sym);
}

int GetSymMemberCount(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return 0;
    DbLock lock(GetMutex());
    return ELF_GetSymMemberCount(sym);
}

ELF_SYM_HANDLE GetSymMember(ELF_SYM_HANDLE sym, int index)
{
    if (!sym)
        return 0;
    DbLock lock(GetMutex());
    return ELF_GetSymMember(sym, index);
}

int GetSymInheritanceCount(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return 0;
    DbLock lock(GetMutex());
    return ELF_GetSymInheritanceCnt(sym);
}

ELF_SYM_HANDLE GetSymInheritance(ELF_SYM_HANDLE sym, int index)
{
    if (!sym)
        return 0;
    DbLock lock(GetMutex());
    return ELF_GetSymInheritance(sym, index);
}

QByteArray GetSymConstValue(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return QByteArray();
    DbLock lock(GetMutex());
    // The module's buffer is reused by its next call: copy it while the lock is held.
    const U8 *data = nullptr;
    const int size = ELF_GetSymConstValueData(sym, &data);
    if (!data || size <= 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(data), size);
}

QString GetSymDeclFileName(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return QString();
    DbLock lock(GetMutex());
    const char *name = ELF_GetSymDeclFileName(sym);
    return name ? QString::fromUtf8(name) : QString();
}

int GetCallerRegLocs(U32 pc, int numRegs, ELF_SYM_LOC *rules)
{
    if (!rules || numRegs <= 0)
        return 0;
    DbLock lock(GetMutex());
    if (ELF_GetNumFdes() <= 0)
        return 0;
    return ELF_GetCallerRegLocs(pc, numRegs, rules);
}

} // namespace ElfApi
