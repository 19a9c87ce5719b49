// The instruction cache: one decoded-instruction record per halfword of the 32-bit address space.
#include "core/CoreState_p.h"

#include "debuginfo/Elf.h"
#include "foundation/ThreadRules.h"

#include <elf.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Core {

namespace {
constexpr U32 kEntriesPerPage = INST_CACHE_ENTRIES_PER_PAGE;
using PAGE = INST_CACHE_PAGE;

bool InRange(U64 addr) { return addr <= 0xFFFFFFFFull; }
U32 PageOf(U64 addr) { return static_cast<U32>(addr >> 16); }
U32 EntryOf(U64 addr) { return static_cast<U32>(addr >> 1) & (kEntriesPerPage - 1); }
} // namespace

namespace {
// The record packed into an entry; false when it does not fit one.
bool Pack(U64 addr, const CORE_INST_INFO &info, INST_CACHE_ENTRY *entry)
{
    if (info.Length <= 0 || info.Length > 15 || info.Private > 2 || info.Flags >= (1ull << INST_CACHE_FLAG_BITS))
        return false;
    I64 distance = INST_CACHE_NO_TARGET;
    if (info.Target != 0) {
        if (info.Target > 0xFFFFFFFFull)
            return false;
        const I64 bytes = I64(info.Target) - I64(addr);
        if ((bytes & 1) != 0 || bytes / 2 <= INST_CACHE_NO_TARGET || bytes / 2 > 0x7FFF)
            return false;
        distance = bytes / 2;
    }
    *entry = U32(info.Flags) | U32(info.Length) << INST_CACHE_LENGTH_SHIFT
             | U32(info.Private) << INST_CACHE_PRIVATE_SHIFT | U32(U16(I16(distance))) << INST_CACHE_TARGET_SHIFT;
    return true;
}

// Enters the record; the caller holds the cache's lock for writing.
void StoreLocked(U64 addr, const CORE_INST_INFO &info)
{
    if (!InRange(addr))
        return;
    PAGE *&page = Layer().cache.pages[PageOf(addr)];
    if (!page) {
        if (info.Length <= 0)
            return;   // nothing to forget
        page = new (std::nothrow) PAGE {};
        if (!page)
            return;   // nothing known there, as for an absent page
    }
    INST_CACHE_ENTRY &entry = page->entries[EntryOf(addr)];
    if (entry == INST_CACHE_SPILLED)
        Layer().cache.spilled.erase(U32(addr));
    if (info.Length <= 0) {
        entry = 0;   // an invalid record reads as none
        return;
    }
    if (Pack(addr, info, &entry))
        return;
    try {
        Layer().cache.spilled[U32(addr)] = info;
        entry = INST_CACHE_SPILLED;
    } catch (const std::bad_alloc &) {
        entry = 0;   // nothing known there, as for an absent page
    }
}

// The record of an entry; the caller holds the cache's lock.
CORE_INST_INFO Unpack(U64 addr, INST_CACHE_ENTRY entry)
{
    if (entry == INST_CACHE_SPILLED)
        return Layer().cache.spilled.at(U32(addr));
    CORE_INST_INFO info {};
    info.Flags = entry & ((1u << INST_CACHE_FLAG_BITS) - 1);
    info.Length = I32(entry >> INST_CACHE_LENGTH_SHIFT & 0xF);
    info.Private = entry >> INST_CACHE_PRIVATE_SHIFT & 0x3;
    const I32 distance = I16(U16(entry >> INST_CACHE_TARGET_SHIFT));
    info.Target = distance == INST_CACHE_NO_TARGET ? 0 : U64(I64(addr) + 2 * I64(distance));
    return info;
}
} // namespace

void StoreInstr(U64 addr, const CORE_INST_INFO &info)
{
    std::unique_lock lock(Layer().cache.lock);
    StoreLocked(addr, info);
}

int GetCachedInstr(CORE_INST_INFO *info, U64 addr)
{
    if (!info || !InRange(addr))
        return -1;
    std::shared_lock lock(Layer().cache.lock);
    const PAGE *page = Layer().cache.pages[PageOf(addr)];
    if (!page || page->entries[EntryOf(addr)] == 0)
        return -1;
    *info = Unpack(addr, page->entries[EntryOf(addr)]);
    return 0;
}

void FreeInstCache()
{
    StopDecodingFunctions();   // no helper may store into the emptied cache
    {
        std::unique_lock lock(Layer().cache.lock);
        PAGE **pages = Layer().cache.pages.get();
        for (U32 i = 0; i < INST_CACHE_PAGES; ++i) {
            delete pages[i];
            pages[i] = nullptr;
        }
        Layer().cache.spilled.clear();
    }
    CodeAnalysis::Reset();
}

U8 GetInstLen(U64 addr)
{
    CORE_INST_INFO info {};
    if (GetCachedInstr(&info, addr) == 0 || AnalyzeInst(addr, &info) >= 0)
        return static_cast<U8>(std::clamp<I32>(info.Length, 0, 255));
    return 0;
}

namespace {
using DECODED = std::vector<std::pair<U64, CORE_INST_INFO>>;

// Decodes [start, end) through the plugin into records, storing none; the
// sum of the instruction lengths. The plugin decodes from the bytes alone,
// so the records do not depend on what the cache holds.
I64 DecodeRange(U64 start, U64 end, DECODED &out)
{
    const U32 align = InstAlign();
    I64 sum = 0;
    for (U64 a = AlignInst(start); a < end;) {
        CORE_INST_INFO info {};
        const int r = AnalyzeInst(a, &info);
        U64 step = align;
        if (r == 0) {
            out.emplace_back(a, info);
            step = std::max<U64>(align, info.Length > 0 ? U64(info.Length) : 0);
        }
        if (r >= 0 && info.Length > 0)
            sum += info.Length;
        a += step;
    }
    return sum;
}

// Stores decoded records under one hold of the cache's lock.
void StoreDecoded(const DECODED &records)
{
    if (records.empty())
        return;
    std::unique_lock lock(Layer().cache.lock);
    for (const auto &[addr, info] : records)
        StoreLocked(addr, info);
}
} // namespace

I64 AnalyzeAdd(U64 start, U64 end, const void *data)
{
    if (!IsInitialized()) {
        LogAt(CORE_LOG_WARNING, "Failed to analyze instruction byte stream: module not initialized");
        return 0;
    }
    if (start >= end) {
        LogAt(CORE_LOG_WARNING, "Invalid address range input to function Core::AnalyzeAdd");
        return 0;
    }
    if (!data)
        return 0;
    if (start >= 0xFFFFFFFFull || end >= 0xFFFFFFFFull) {
        LogAt(CORE_LOG_WARNING, "Cannot add to instruction cache outside 32-bit address range");
        return 0;
    }
    DECODED records;
    const I64 sum = DecodeRange(start, end, records);
    StoreDecoded(records);
    return sum;
}

namespace {
// Analyses the program's bytes of a range; 0 when the file holds none there.
I64 AnalyzeProgramRange(U64 start, U64 end)
{
    if (start >= end || end > 0xFFFFFFFFull)
        return 0;
    // Values are relocated; the ELF module maps the range back to the file's bytes.
    const U8 *data = ELF_GetDataPtr(static_cast<U32>(start), static_cast<U32>(end));
    if (!data)
        return 0;
    const I64 r = AnalyzeAdd(start, end, data);
    return r > 0 ? r : 0;
}

// Code that no function symbol covers, as objdump -d lists it: start-up
// assembly whose labels carry no type (an RV32 _start), veneers, code
// between functions. Without it such code would be taken for unknown bytes
// and shown in halfwords without mnemonics. Data regions of the mapping
// symbols stay data: the plugin refuses to decode there.
I64 AnalyzeCodeOutsideFunctions()
{
    ELF_FILE *file = Layer().program.file;
    if (!file)
        return 0;
    const auto &functions = Layer().program.functions;   // by value
    I64 sum = 0;
    const int numSections = ELF_GetNumSections(file);
    for (int i = 1; i < numSections; ++i) {
        const U32 flags = ELF_GetSectionFlags(file, i);
        if (!(flags & SHF_ALLOC) || !(flags & SHF_EXECINSTR) || ELF_GetSectionType(file, i) != SHT_PROGBITS)
            continue;
        const U64 start = ELF_GetSectionAddr(file, i);
        const U64 end = start + ELF_GetSectionSize(file, i);
        U64 cursor = start;
        for (const PROGRAM_SYMBOL &f : functions) {
            const U64 fStart = AlignInst(f.value);
            const U64 fEnd = fStart + f.size;
            if (fEnd <= cursor || f.size == 0)
                continue;
            if (fStart >= end)
                break;
            if (fStart > cursor)
                sum += AnalyzeProgramRange(cursor, fStart);
            cursor = std::max(cursor, fEnd);
        }
        if (cursor < end)
            sum += AnalyzeProgramRange(cursor, end);
    }
    return sum;
}
} // namespace

namespace {
// How far the decoders read around an instruction: the Thumb decoder looks
// back over an IT block and the run of halfwords before it, the RISC-V one
// at the neighbouring words; 32-bit instructions read past their start.
constexpr U64 kDecodeLookBehind = 80;
constexpr U64 kDecodeLookAhead = 8;

// True when decoding the function reads only the program file's bytes: no
// read can then reach the target, which only the device mutex's holder may do.
bool DecodesFromFileAlone(const PROGRAM_SYMBOL &f)
{
    const U64 start = AlignInst(f.value);
    if (f.size == 0 || start < kDecodeLookBehind)
        return false;
    const U64 from = start - kDecodeLookBehind;
    return GetProgramData(from, f.size + kDecodeLookBehind + kDecodeLookAhead) != nullptr;
}

// The functions whose decoding reads nothing but the file's bytes, decoded
// on a few helper threads in chunks, each chunk stored under one hold of the
// cache's lock. The plugin's decoders keep no state and read the program
// file's bytes through the host, whose file and mapping-symbol tables are
// fixed while the program stays attached: the helpers need neither the device
// mutex nor the database, and may run while the database is still being built.
struct FUNCTION_DECODING {
    std::vector<U32> indices;   // into the program's functions, ascending
    // Where each chunk starts in indices, and its end: chunks of about equal
    // bytes, since a program of few large functions (static ones inlined into
    // them) would otherwise leave most helpers idle.
    std::vector<size_t> chunks;
    std::atomic<size_t> next {0};
    std::atomic<I64> total {0};
    std::atomic<bool> stop {false};
    std::vector<std::thread> helpers;
};

// Decoding in progress: started and ended by the device mutex's holder; the
// mutex guards only the pointer, so that ending it never waits under it.
std::mutex g_decodingLock;
std::unique_ptr<FUNCTION_DECODING> g_decoding;

// Takes chunks until none is left (or a stop is asked for).
void DecodeShare(FUNCTION_DECODING &d)
{
    const auto &functions = Layer().program.functions;
    DECODED records;
    I64 sum = 0;
    for (size_t c = d.next.fetch_add(1); c + 1 < d.chunks.size() && !d.stop.load(std::memory_order_relaxed);
         c = d.next.fetch_add(1)) {
        records.clear();
        for (size_t i = d.chunks[c]; i < d.chunks[c + 1]; ++i) {
            const PROGRAM_SYMBOL &f = functions[d.indices[i]];
            const U64 start = AlignInst(f.value);
            if (start + f.size < 0xFFFFFFFFull && ELF_GetDataPtr(U32(start), U32(start + f.size)))
                sum += DecodeRange(start, start + f.size, records);
        }
        StoreDecoded(records);
    }
    d.total += sum;
}

// Waits for the decoding's helpers, having done a share of its work unless
// asked to stop; null when none was started.
std::unique_ptr<FUNCTION_DECODING> EndDecoding(bool stop)
{
    std::unique_ptr<FUNCTION_DECODING> d;
    {
        std::lock_guard lock(g_decodingLock);
        d = std::move(g_decoding);
    }
    if (!d)
        return d;
    if (stop)
        d->stop = true;
    else
        DecodeShare(*d);
    for (std::thread &t : d->helpers)
        t.join();
    return d;
}

// Starts decoding a large program's functions on helper threads; false for a
// small program (decoded by the caller alone) or without a plugin.
bool StartDecoding(unsigned helpers)
{
    (void)EndDecoding(true);
    const auto &functions = Layer().program.functions;
    // Worth threads by the bytes to decode, not the number of functions.
    constexpr U64 kParallelFromBytes = 128 * 1024;
    constexpr U64 kChunkBytes = 16 * 1024;
    constexpr size_t kChunkFunctions = 256;
    if (!IsInitialized() || helpers == 0)
        return false;
    auto d = std::make_unique<FUNCTION_DECODING>();
    d->indices.reserve(functions.size());
    d->chunks.push_back(0);
    U64 bytes = 0;
    U64 chunkBytes = 0;
    for (size_t i = 0; i < functions.size(); ++i) {
        if (!DecodesFromFileAlone(functions[i]))
            continue;
        d->indices.push_back(U32(i));
        bytes += functions[i].size;
        chunkBytes += functions[i].size;
        if (chunkBytes >= kChunkBytes || d->indices.size() - d->chunks.back() >= kChunkFunctions) {
            d->chunks.push_back(d->indices.size());
            chunkBytes = 0;
        }
    }
    if (d->chunks.back() != d->indices.size())
        d->chunks.push_back(d->indices.size());
    if (bytes < kParallelFromBytes)
        return false;
    for (unsigned t = 0; t < helpers; ++t)
        d->helpers.emplace_back([&share = *d] {
            ThreadRules::CHelperThread helper;
            DecodeShare(share);
        });
    std::lock_guard lock(g_decodingLock);
    g_decoding = std::move(d);
    return true;
}

unsigned DecodingThreads()
{
    return std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
}
} // namespace

void BeginDecodingFunctions()
{
    // Every helper decodes: the caller has work of its own meanwhile.
    (void)StartDecoding(DecodingThreads());
}

void StopDecodingFunctions()
{
    (void)EndDecoding(true);
}

I64 AnalyzeAllFunctions()
{
    const auto &functions = Layer().program.functions;
    // A large program's functions are decoded on helper threads (the result
    // is the same in any order: each record depends on its address's bytes
    // alone), possibly started during the load; a function whose decoding may
    // read beyond the file's bytes is decoded here, by the thread that holds
    // the device mutex.
    bool started = false;
    {
        std::lock_guard lock(g_decodingLock);
        started = g_decoding != nullptr;
    }
    if (!started)
        (void)StartDecoding(DecodingThreads() - 1);
    const std::unique_ptr<FUNCTION_DECODING> decoded = EndDecoding(false);
    static const std::vector<U32> kNone;
    const std::vector<U32> &parallel = decoded ? decoded->indices : kNone;
    I64 sum = decoded ? decoded->total.load() : 0;
    size_t p = 0;
    for (size_t i = 0; i < functions.size(); ++i) {
        if (p < parallel.size() && parallel[p] == i) {
            ++p;
            continue;
        }
        const PROGRAM_SYMBOL &f = functions[i];
        const U64 start = AlignInst(f.value);
        sum += AnalyzeProgramRange(start, start + f.size);
    }
    return sum + AnalyzeCodeOutsideFunctions();
}

namespace {
// A valid cached record outside the data regions of the mapping symbols.
bool IsCachedStartOutsideData(U64 addr)
{
    const MAP_ITEM *item = MapItem(GetMapItemIndex(addr));
    if (item && item->kind == CORE_MAP_KIND_DATA)
        return false;
    CORE_INST_INFO info {};
    return GetCachedInstr(&info, addr) == 0;
}
} // namespace

bool IsCode(U64 addr) { return IsInitialized() && IsCachedStartOutsideData(addr); }

I64 CountCode(U64 from, U64 end)
{
    if (!IsInitialized())
        return 0;
    // As IsCode at each address, with the mapping symbols' item looked up
    // once per stretch it covers and the cache read under one lock, rather
    // than both at every halfword.
    const U32 align = InstAlign();
    I64 count = 0;
    U64 itemUntil = 0;
    bool data = false;
    std::shared_lock lock(Layer().cache.lock);
    for (U64 a = AlignInst(from); a < end && InRange(a); a += align) {
        if (a >= itemUntil) {
            const MAP_ITEM *item = MapItem(GetMapItemIndexSpan(a, &itemUntil));
            data = item && item->kind == CORE_MAP_KIND_DATA;
        }
        const PAGE *page = data ? nullptr : Layer().cache.pages[PageOf(a)];
        count += page && page->entries[EntryOf(a)] != 0;
    }
    return count;
}

int FindPrevInstStart(U64 addr, U64 *out)
{
    if (!out || !IsInitialized())
        return -1;
    const U64 a = AlignInst(addr);
    const U32 align = InstAlign();
    const U32 maxLen = StaticCoreInfo().MaxInstLen;
    for (U64 c = a - align; c < a && a - c <= maxLen; c -= align) {
        if (IsCachedStartOutsideData(c)) {
            *out = c;
            return 0;
        }
    }
    return -1;
}

int FindNextInstStart(U64 addr, U64 *out)
{
    if (!out || !IsInitialized())
        return -1;
    const U32 align = InstAlign();
    const U32 maxLen = StaticCoreInfo().MaxInstLen;
    for (U64 c = AlignInst(addr) + align; c > addr && c - addr <= maxLen; c += align) {
        if (IsCachedStartOutsideData(c)) {
            *out = c;
            return 0;
        }
    }
    return -1;
}

U32 GetInstrSize(U64 addr)
{
    CORE_INST_INFO info {};
    if (IsCode(addr)) {
        if (GetCachedInstr(&info, addr) == 0 || AnalyzeInst(addr, &info) >= 0)
            return info.Length > 0 ? static_cast<U32>(info.Length) : 0;
        return 0;
    }
    U64 next = 0;
    if (FindNextInstStart(addr, &next) == 0 && next > addr) {
        const U8 distance = static_cast<U8>(next - addr);
        if (distance <= StaticCoreInfo().MaxInstLen)
            return distance;
    }
    return StaticCoreInfo().MinInstLen;
}

bool HasNoBranchInRange(U64 start, U64 end)
{
    const U32 align = InstAlign();
    for (U64 a = AlignInst(start); a < end; a += align) {
        if (IsCode(a)) {
            CORE_INST_INFO info {};
            if (GetCachedInstr(&info, a) == 0 || AnalyzeInst(a, &info) == 0) {
                if (info.Flags & CORE_INST_ENDS_RANGE)
                    return false;
                if ((info.Flags & CORE_INST_BRANCH) && !(info.Flags & CORE_INST_CALL))
                    return false;
            }
        }
        if (a + align < a)
            break;
    }
    return true;
}

void SetDisasmAnchorAddr(U64 addr) { Layer().cache.anchor.store(addr, std::memory_order_relaxed); }
U64 GetDisasmAnchorAddr() { return Layer().cache.anchor.load(std::memory_order_relaxed); }

} // namespace Core
