// Symbol handles: validity, context resolution, construction, the entry table and trace lines.
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/ParallelTasks_p.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

namespace {
// Trace lines share one buffer and the last caller's name: the loader's
// threads read symbols side by side.
std::mutex g_traceLock;
} // namespace

// Calls that keep coming from one function yield a single line, because a name equal to the last
// one is dropped, whatever the handle. The name is shared with _TraceDie, so a function that
// traces both a handle and an entry in a row prints only the first.
void _TraceSym(const char *func, U64 handle)
{
    if (!g_elf.trace || !g_elf.callback)
        return;
    std::lock_guard<std::mutex> lock(g_traceLock);
    if (g_elf.lastTraceId == func)
        return;
    g_elf.lastTraceId = func;
    snprintf(g_elf.msgBuf, sizeof g_elf.msgBuf, "%s, hSym: 0x%X", func, (unsigned)(handle & 0xFFFFFFFFu));
    // The callback runs with g_traceLock held, since the text it reads lies in the shared buffer.
    // It must therefore not enter a function that traces.
    g_elf.callback(g_elf.msgBuf, MSG_INFO | MSG_OUT_LOGFILE);
}

void _TraceDie(const char *func, const ELF_DIE *die)
{
    if (!g_elf.trace || !g_elf.callback)
        return;
    std::lock_guard<std::mutex> lock(g_traceLock);
    if (g_elf.lastTraceId == func)
        return;
    g_elf.lastTraceId = func;
    snprintf(g_elf.msgBuf, sizeof g_elf.msgBuf, "%s, die_off: 0x%X", func, die ? (unsigned)die->offset : 0u);
    g_elf.callback(g_elf.msgBuf, MSG_INFO | MSG_OUT_LOGFILE);
}

// The marker fills bits 40 to 63. A match says nothing about the file being open or the symbol
// existing; the context functions below check that.
int _IsValidSymbolHandle(ELF_SYM_HANDLE h)
{
    return (h >> 40) == ELF_HANDLE_MARKER ? 1 : 0;
}

// Bits 32 to 34 hold the kind. The kinds in use are 1 and 2, so 0 can stand for an invalid handle.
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
    // Three bits can name slots 0 to 7, so the number is checked against ELF_MAX_FILES before it
    // indexes openFiles.
    const int slot = (int)((h >> 35) & 7);
    if (slot >= ELF_MAX_FILES || !g_elf.openFiles[slot])
        return 0;
    *file = g_elf.openFiles[slot];
    return 1;
}

// Unlike _GetFile, this leaves the output untouched on failure.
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

// The slot lookup comes before the read of file->loaded, so a pointer that has no slot is not
// dereferenced here.
int _IsFileReady(const ELF_FILE *file)
{
    if (!file || _GetFileSlot(file) < 0 || g_elf.loading || g_elf.closing)
        return 0;
    return file->loaded;
}

// With infoSize 0x5000, ID 0x80000010 gives 0x10 + 0x5000 = 0x5010, while ID 0x10 gives 0x10. The
// sum is 64 bits wide so that it cannot wrap.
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

U32 _GetEntryOfId(const ELF_FILE *file, U32 id)
{
    // The null test must stay first, because _GetDieIndex reads the file. Passing the range check
    // is not enough: the index lookup still decides whether an entry starts at that offset.
    if (!file || !_IsValidDieIndex(file, _GetDieIndex(file, id)))
        return DW_NO_ENTRY;
    return _DwEntryAt(file->dwarf.index, id & 0x7FFFFFFFu, (id & ELF_SYM_ID_TYPE_UNIT) ? 0 : 1);
}

ELF_DIE *_GetDieOfEntry(ELF_FILE *file, U32 entry)
{
    ELF_ENTRY_TABLE &t = file->dwarf.entries;
    if (entry >= t.recordOf.size())
        return nullptr;
    const std::atomic_ref<U32> slot(t.recordOf[entry]);
    // An entry's record is made by whichever thread claims its slot first
    // (kMaking until the record is complete); the others wait for that one
    // record only, so the loader's threads make records side by side.
    constexpr U32 kMaking = 0xFFFFFFFFu;
    U32 number = slot.load(std::memory_order_acquire);
    for (;;) {
        // The acquire loads pair with the release store at the end, so a thread that sees a record
        // number also sees the record's fields filled in.
        if (number && number != kMaking)
            return &t.Record(number);
        // A failed exchange reloads number, possibly with a finished record's number, and the loop
        // judges it afresh.
        if (number == 0 && slot.compare_exchange_weak(number, kMaking, std::memory_order_acquire))
            break;
        if (number == kMaking) {
            std::this_thread::yield();
            number = slot.load(std::memory_order_acquire);
        }
    }
    const DW_INDEX &ix = file->dwarf.index;
    const DW_UNIT *u = _DwUnitOfEntry(ix, entry);
    // Each entry claims one record at most: the room reserved for every entry never runs out.
    const U32 made = u && t.records ? std::atomic_ref<U32>(t.count).fetch_add(1, std::memory_order_relaxed) : t.capacity;
    if (made >= t.capacity) {
        // No unit, or no room was reserved (out of memory at the parse): no record, as the next asker finds.
        slot.store(0, std::memory_order_release);
        return nullptr;
    }
    ELF_DIE &d = *::new (static_cast<void *>(t.records + made)) ELF_DIE;
    d.file = file;
    d.offset = ix.offsets[entry];
    d.unitOffset = u->offset;
    d.unitDieOffset = u->dieOffset;
    d.unitEnd = u->end;
    d.entry = entry;
    d.tag = ix.tags[entry];
    d.version = u->version;
    d.isInfo = u->isInfo;
    d.hasChildren = (ix.flags[entry] & DWE_CHILDREN) ? 1 : 0;
    // The number is 1-based: the first record sits at records[0] and is stored as 1, which keeps 0
    // free for "none yet".
    slot.store(made + 1, std::memory_order_release);   // the record is complete: others may find it
    return &d;
}

ELF_DIE *_GetDieByIdx(ELF_FILE *file, U32 id)
{
    if (!file || _GetFileSlot(file) < 0)
        return nullptr;
    const U32 entry = _GetEntryOfId(file, id);
    return entry == DW_NO_ENTRY ? nullptr : _GetDieOfEntry(file, entry);
}

Dwarf_Die _DwarfDieOf(ELF_DIE *die)
{
    if (!die || !die->file || !die->file->dwarf.dbg)
        return nullptr;
    // A failed lookup leaves the field null, so the next call asks libdwarf again.
    if (!die->die) {
        ElfDwarfError e(die->file->dwarf.dbg);
        Dwarf_Die raw = nullptr;
        if (dwarf_offdie_b(die->file->dwarf.dbg, die->offset, die->isInfo, &raw, &e) == DW_DLV_OK)
            die->die = raw;
    }
    return die->die;
}

int _GetDwarfSymContext(ELF_SYM_HANDLE h, ELF_FILE **file, ELF_DIE **die)
{
    ELF_FILE *f = nullptr;
    U32 id = 0;
    if (file)
        *file = nullptr;
    if (die)
        *die = nullptr;
    // _IsFileReady refuses while a load or close is running, so handles do not resolve then.
    // _GetDieByIdx and _GetDieOfEntry make no such check and still work during a load.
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
    // For this kind the ID is a plain position in the symbol table.
    if (id >= f->symCount)
        return 0;
    if (file)
        *file = f;
    if (index)
        *index = id;
    return 1;
}

// Both outputs are required here, and they are written only on success.
int _GetDwarfSymEntry(ELF_SYM_HANDLE h, ELF_FILE **file, U32 *entry)
{
    ELF_FILE *f = nullptr;
    U32 id = 0;
    if (!_IsDwarfSymbolHandle(h) || !_GetFile(h, &f) || !_GetSymID(h, &id) || !_IsFileReady(f))
        return 0;
    const U32 e = _GetEntryOfId(f, id);
    if (e == DW_NO_ENTRY || e >= f->dwarf.index.EntryCount())
        return 0;
    *file = f;
    *entry = e;
    return 1;
}

ELF_DIE *_GetDie(ELF_SYM_HANDLE h)
{
    ELF_DIE *die = nullptr;
    return _GetDwarfSymContext(h, nullptr, &die) ? die : nullptr;
}

// 0 cannot be mistaken for a real entry, since a unit header occupies offset 0 of .debug_info.
U32 _GetDieSymID(const ELF_DIE *die)
{
    return die ? _MakeSymID(die->offset, die->isInfo) : 0;
}

ELF_SYM_HANDLE _GetDwarfSymHandle(ELF_FILE *file, const ELF_DIE *die)
{
    const int slot = _GetFileSlot(file);
    if (!die || slot < 0)
        return 0;
    // Slot 2 with offset 0x1234 in .debug_info gives 0xE0FE0F1100001234: the marker, then 0x11 for
    // slot 2 and kind 1, then the ID.
    return (ELF_HANDLE_MARKER << 40) | ((U64)slot << 35) | ((U64)ELF_SYM_KIND_DWARF << 32) | _GetDieSymID(die);
}

ELF_SYM_HANDLE _GetDwarfSymHandleOfId(ELF_FILE *file, U32 id)
{
    const int slot = _GetFileSlot(file);
    if (slot < 0 || _GetEntryOfId(file, id) == DW_NO_ENTRY)
        return 0;
    return (ELF_HANDLE_MARKER << 40) | ((U64)slot << 35) | ((U64)ELF_SYM_KIND_DWARF << 32) | id;
}

// The index is not compared with symCount here; _GetElfSymContext does so when the handle is used.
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
    // A null result from nav becomes handle 0.
    return _GetDwarfSymHandle(file, nav(die, index));
}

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

bool ELF_ENTRY_TABLE::Reserve(U32 entries)
{
    // Releasing first means a failed allocation leaves an empty table, in which _GetDieOfEntry
    // finds no position.
    Release();
    records = static_cast<ELF_DIE *>(_AllocateLargeArray(size_t(entries) * sizeof(ELF_DIE)));
    if (!records)
        return false;
    capacity = entries;
    // Zeroed on the loader's threads: a slot per entry is megabytes, first touched here.
    recordOf.resize(entries);
    // This must finish before any lookup, because a slot with another value would be taken for a
    // record number or a claim.
    _ParallelFill(recordOf, 0u);
    return true;
}

void ELF_ENTRY_TABLE::Release()
{
    static_assert(std::is_trivially_destructible_v<ELF_DIE>, "records are dropped with their room");
    // The size is computed from capacity, so the room is freed before capacity is reset.
    if (records)
        _FreeLargeArray(records, size_t(capacity) * sizeof(ELF_DIE));
    records = nullptr;
    capacity = 0;
    count = 0;
    recordOf.clear();
    recordOf.shrink_to_fit();
}

// The index must be complete by now, as its entry count sizes the table. The result can be
// dropped: after a failure, lookups return null.
void _CreateEntryTable(ELF_FILE *file)
{
    (void)file->dwarf.entries.Reserve(file->dwarf.index.EntryCount());
}

// The libdwarf entries go first, since the only pointers to them lie in the records. No thread may
// still be making records, as a claimed one may be incomplete.
void _FreeEntryTable(ELF_FILE *file)
{
    ELF_ENTRY_TABLE &t = file->dwarf.entries;
    for (U32 n = 1; n <= std::min(t.count, t.capacity); ++n)
        if (Dwarf_Die die = t.Record(n).die)
            dwarf_dealloc_die(die);
    t.Release();
}

// Pairs (7,30), (3,10), (7,40) become owners {3,7}, starts {0,1,3} and ids {10,30,40}.
void ELF_OWNER_LISTS::Build(PAIRS &pairs)
{
    Clear();
    const auto byOwner = [](const auto &a, const auto &b) { return a.first < b.first; };
    // The sort compares owners only and must be stable: that keeps each owner's IDs in walk order.
    _ParallelStableSort(pairs, byOwner);
    size_t ownerCount = 0;
    for (size_t i = 0; i < pairs.size(); ++i)
        ownerCount += i == 0 || pairs[i].first != pairs[i - 1].first;
    owners.reserve(ownerCount);
    starts.reserve(ownerCount + 1);
    ids.reserve(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i == 0 || pairs[i].first != pairs[i - 1].first) {
            owners.push_back(pairs[i].first);
            starts.push_back((U32)ids.size());
        }
        ids.push_back(pairs[i].second);
    }
    // The closing start gives the last owner an end, which Find reads as starts[i + 1].
    starts.push_back((U32)ids.size());
    pairs.clear();
    pairs.shrink_to_fit();
}

const U32 *ELF_OWNER_LISTS::Find(U32 owner, U32 *count) const
{
    *count = 0;
    // In the example above, owner 7 is found at i = 1, giving 3 - 1 = 2 IDs from ids[1]. Owner 5
    // lands on 7, does not match and yields null. The pointer returned holds until the next Build
    // or Clear.
    const auto it = std::lower_bound(owners.begin(), owners.end(), owner);
    if (it == owners.end() || *it != owner)
        return nullptr;
    const size_t i = (size_t)(it - owners.begin());
    *count = starts[i + 1] - starts[i];
    return ids.data() + starts[i];
}
