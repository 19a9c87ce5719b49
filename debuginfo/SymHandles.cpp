// Symbol handles: validity, context resolution, construction, the entry table and trace lines.
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/DwarfEntries_p.h"

#include <cstdio>
#include <cstdlib>
#include <new>

void _TraceSym(const char *func, U64 handle)
{
    if (!g_elf.trace || !g_elf.callback || g_elf.lastTraceId == func)
        return;
    g_elf.lastTraceId = func;
    snprintf(g_elf.msgBuf, sizeof g_elf.msgBuf, "%s, hSym: 0x%X", func, (unsigned)(handle & 0xFFFFFFFFu));
    g_elf.callback(g_elf.msgBuf, MSG_INFO | MSG_OUT_LOGFILE);
}

void _TraceDie(const char *func, const ELF_DIE *die)
{
    if (!g_elf.trace || !g_elf.callback || g_elf.lastTraceId == func)
        return;
    g_elf.lastTraceId = func;
    snprintf(g_elf.msgBuf, sizeof g_elf.msgBuf, "%s, die_off: 0x%X", func, die ? (unsigned)die->offset : 0u);
    g_elf.callback(g_elf.msgBuf, MSG_INFO | MSG_OUT_LOGFILE);
}

int _IsValidSymbolHandle(ELF_SYM_HANDLE h)
{
    return (h >> 40) == ELF_HANDLE_MARKER ? 1 : 0;
}

int _GetSymbolHandleType(ELF_SYM_HANDLE h)
{
    return _IsValidSymbolHandle(h) ? (int)((h >> 32) & 7) : 0;
}

int _GetFile(ELF_SYM_HANDLE h, ELF_FILE **file)
{
    if (!file)
        return 0;
    *file = nullptr;
    if (!_IsValidSymbolHandle(h))
        return 0;
    const int slot = (int)((h >> 35) & 7);
    if (slot >= ELF_MAX_FILES || !g_elf.openFiles[slot])
        return 0;
    *file = g_elf.openFiles[slot];
    return 1;
}

int _GetSymID(ELF_SYM_HANDLE h, U32 *id)
{
    if (!id || !_IsValidSymbolHandle(h))
        return 0;
    *id = (U32)h;
    return 1;
}

int _IsElfSymbolHandle(ELF_SYM_HANDLE h)
{
    return _GetSymbolHandleType(h) == ELF_SYM_KIND_ELF;
}

int _IsDwarfSymbolHandle(ELF_SYM_HANDLE h)
{
    return _GetSymbolHandleType(h) == ELF_SYM_KIND_DWARF;
}

int _IsFileReady(const ELF_FILE *file)
{
    if (!file || _GetFileSlot(file) < 0 || g_elf.loading || g_elf.closing)
        return 0;
    return file->loaded;
}

U64 _GetDieIndex(const ELF_FILE *file, U32 id)
{
    U64 index = id & 0x7FFFFFFFu;
    if (id & ELF_SYM_ID_TYPE_UNIT)
        index += file->dwarf.infoSize;
    return index;
}

int _IsValidDieIndex(const ELF_FILE *file, U64 index)
{
    return file && _GetFileSlot(file) >= 0 && index < file->dwarf.tableLength;
}

static ELF_ENTRY_SLOT *_GetSlot(ELF_FILE *file, U32 id, bool create)
{
    if (!file || _GetFileSlot(file) < 0)
        return nullptr;
    const U64 index = _GetDieIndex(file, id);
    ELF_ENTRY_TABLE &t = file->dwarf.entries;
    if (index >= t.slotOfIndex.size())
        return nullptr;
    U32 &slot = t.slotOfIndex[index];
    if (slot == 0) {
        if (!create)
            return nullptr;
        t.records.emplace_back();
        slot = (U32)t.records.size();
    }
    return &t.records[slot - 1];
}

ELF_DIE *_GetDieByIdx(ELF_FILE *file, U32 id)
{
    ELF_ENTRY_SLOT *s = _GetSlot(file, id, false);
    return s ? s->die : nullptr;
}

int _GetDwarfSymContext(ELF_SYM_HANDLE h, ELF_FILE **file, ELF_DIE **die)
{
    ELF_FILE *f = nullptr;
    U32 id = 0;
    if (file)
        *file = nullptr;
    if (die)
        *die = nullptr;
    if (!_IsDwarfSymbolHandle(h) || !_GetFile(h, &f) || !_GetSymID(h, &id) || !_IsFileReady(f))
        return 0;
    ELF_DIE *d = _GetDieByIdx(f, id);
    if (!d)
        return 0;
    if (file)
        *file = f;
    if (die)
        *die = d;
    return 1;
}

int _GetElfSymContext(ELF_SYM_HANDLE h, ELF_FILE **file, U32 *index)
{
    ELF_FILE *f = nullptr;
    U32 id = 0;
    if (!_IsElfSymbolHandle(h) || !_GetFile(h, &f) || !_GetSymID(h, &id) || !_IsFileReady(f))
        return 0;
    if (id >= f->symCount)
        return 0;
    if (file)
        *file = f;
    if (index)
        *index = id;
    return 1;
}

ELF_DIE *_GetDie(ELF_SYM_HANDLE h)
{
    ELF_DIE *die = nullptr;
    return _GetDwarfSymContext(h, nullptr, &die) ? die : nullptr;
}

U32 _GetDieSymID(const ELF_DIE *die)
{
    return die ? _MakeSymID(die->offset, die->isInfo) : 0;
}

ELF_SYM_HANDLE _GetDwarfSymHandle(ELF_FILE *file, const ELF_DIE *die)
{
    const int slot = _GetFileSlot(file);
    if (!die || slot < 0)
        return 0;
    return (ELF_HANDLE_MARKER << 40) | ((U64)slot << 35) | ((U64)ELF_SYM_KIND_DWARF << 32) | _GetDieSymID(die);
}

ELF_SYM_HANDLE _GetElfSymHandle(ELF_FILE *file, U32 index)
{
    const int slot = _GetFileSlot(file);
    if (slot < 0)
        return 0;
    return (ELF_HANDLE_MARKER << 40) | ((U64)slot << 35) | ((U64)ELF_SYM_KIND_ELF << 32) | index;
}

ELF_SYM_HANDLE _GetRelatedSymHandle(ELF_DIE_NAV nav, ELF_SYM_HANDLE h, int index)
{
    ELF_TRACE_SYM(h);
    ELF_FILE *file = nullptr;
    ELF_DIE *die = nullptr;
    if (!nav || !_GetDwarfSymContext(h, &file, &die))
        return 0;
    return _GetDwarfSymHandle(file, nav(die, index));
}

DIE_INFO *_GetDieInfo(ELF_FILE *file, U32 id)
{
    ELF_ENTRY_SLOT *s = _GetSlot(file, id, true);
    if (!s)
        return nullptr;
    s->hasInfo = true;
    return &s->info;
}

static int _AppendID(ELF_FILE *file, U32 owner, U64 id, ELF_ID_LIST DIE_INFO::*list)
{
    DIE_INFO *info = _GetDieInfo(file, owner);
    if (!info)
        return -1;
    ELF_ID_LIST &l = info->*list;
    if (l.capacity() == 0)
        l.reserve(4);
    l.push_back(id);
    return 0;
}

int _AddLocalVarID(ELF_FILE *file, U32 owner, U64 id) { return _AppendID(file, owner, id, &DIE_INFO::localVars); }
int _AddMemberID(ELF_FILE *file, U32 owner, U64 id) { return _AppendID(file, owner, id, &DIE_INFO::members); }
int _AddInheritanceID(ELF_FILE *file, U32 owner, U64 id) { return _AppendID(file, owner, id, &DIE_INFO::baseClasses); }

int _HasChildren(const ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    return die ? die->hasChildren : 0;
}

int _GetDieFile(const ELF_DIE *die, ELF_FILE **file)
{
    if (file)
        *file = die ? die->file : nullptr;
    return die && die->file ? 1 : 0;
}

int _CreateEntryTable(ELF_FILE *file)
{
    ELF_ENTRY_TABLE &t = file->dwarf.entries;
    try {
        t.slotOfIndex.assign(file->dwarf.tableLength, 0u);
    } catch (const std::bad_alloc &) {
        t.slotOfIndex.clear();
        file->dwarf.tableLength = 0;
        return -1;
    }
    return 0;
}

int _StoreDie(ELF_FILE *file, ELF_DIE *die)
{
    if (!file || !die)
        return 0;
    ELF_ENTRY_SLOT *s = _GetSlot(file, _GetDieSymID(die), true);
    if (!s || s->die)
        return 0;
    s->die = die;
    return 1;
}

void _FreeEntryTable(ELF_FILE *file)
{
    ELF_ENTRY_TABLE &t = file->dwarf.entries;
    for (ELF_ENTRY_SLOT &s : t.records) {
        _DeallocDie(s.die);
        free(s.info.typeText);
    }
    t.records.clear();
    t.slotOfIndex.clear();
    t.slotOfIndex.shrink_to_fit();
}
