// Mapping symbols: where code of a kind or data begins inside the program's code sections.
#include "core/CoreState_p.h"

#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "foundation/ThreadRules.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace Core {

namespace {

auto &Map() { return Layer().map; }

bool SectionAccepts(ELF_FILE *file, ELF_SYM_HANDLE h)
{
    const int shndx = ELF_GetSymSectionIdx(h);
    if (shndx <= 0 || shndx >= SHN_LORESERVE)
        return true;   // no section index
    return (ELF_GetSectionFlags(file, shndx) & SHF_EXECINSTR) != 0;
}

void CollectItems(ELF_FILE *file, const char *prefix)
{
    const auto parse = PluginApi().pfParseMapSym;
    const size_t prefixLen = std::strlen(prefix);
    const U32 count = static_cast<U32>(Map().symToItem.size());
    // A large table is read in parts on a few threads, each part's items
    // kept in symbol order: a symbol's fields are plain reads of the file's
    // table, and the plugin's parser keeps no state.
    constexpr U32 kParallelFrom = 16384;
    const unsigned parts = count >= kParallelFrom ? std::clamp(std::thread::hardware_concurrency(), 1u, 4u) : 1u;
    std::vector<std::vector<MAP_ITEM>> found(parts);
    const auto collect = [&](unsigned part) {
        for (U32 i = U32(U64(count) * part / parts); i < U32(U64(count) * (part + 1) / parts); ++i) {
            const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(file, static_cast<int>(i));
            if (!h || ELF_GetSymType(h) != 0 || ELF_GetSymBinding(h) != 0 || !SectionAccepts(file, h))
                continue;
            const char *name = ELF_GetSymName(h);
            if (!name || std::strncmp(name, prefix, prefixLen) != 0)
                continue;
            U8 kind = 0;
            if (parse && parse(name, &kind, nullptr, 0) != 0)
                continue;
            const U32 value = ELF_GetSymValueRelocated(h);
            const U64 addr = value == 0xFFFFFFFFu ? value : AlignInst(value);
            found[part].push_back(MAP_ITEM {addr, i, kind, name});
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (unsigned part = 1; part < parts; ++part)
            helpers.emplace_back([&collect, part] {
                ThreadRules::CHelperThread helper;
                collect(part);
            });
        collect(0);
    }
    for (const std::vector<MAP_ITEM> &items : found)
        Map().items.insert(Map().items.end(), items.begin(), items.end());
}

// Greatest item at or below the aligned address; -1 when none.
int SearchItem(U64 addr)
{
    const U64 key = AlignInst(addr);
    auto it = std::upper_bound(Map().items.begin(), Map().items.end(), key,
                               [](U64 k, const MAP_ITEM &item) { return k < item.addr; });
    return it == Map().items.begin() ? -1 : static_cast<int>(it - Map().items.begin()) - 1;
}
} // namespace

void FreeMappingSymbols()
{
    Map().items.clear();
    Map().items.shrink_to_fit();
    Map().symToItem.clear();
    Map().blocks.clear();
    Map().segmentsEnd = 0;
    Map().built = false;
}

void ApplyCoreParamsToElf()
{
    const CORE_STATIC_INFO &info = StaticCoreInfo();
    const ELF_CORE_PARAMS want {InstAlign(), info.RAIndex, info.SPIndex};
    // The symbol module is guarded by the database mutex (taken after the
    // device mutex, which the caller holds): no query on another thread
    // reads the parameters half-written, and a load's helper threads, which
    // read them, run only while their loader holds that mutex.
    ElfApi::RunLocked([&want] { ELF_SetCoreParams(want); });
}

int InitMappingSymbols(ELF_FILE *file)
{
    if (Map().built)
        FreeMappingSymbols();
    if (!file)
        return CORE_ERR_FAILED;

    const U32 numSyms = ELF_GetNumSyms(file);
    Map().items.reserve(numSyms);
    Map().symToItem.assign(numSyms, 0);
    const std::vector<ELF_SEGMENT_RANGE> segments = ReadLoadSegments();
    for (const ELF_SEGMENT_RANGE &s : segments)
        Map().segmentsEnd = std::max(Map().segmentsEnd, s.end);

    char prefix[CORE_MAP_SYM_PREFIX_SIZE] = {};
    const auto getPrefix = PluginApi().pfGetMapSymPrefix;
    if (getPrefix && getPrefix(prefix, sizeof prefix) != 0) {
        prefix[sizeof prefix - 1] = 0;
        CollectItems(file, prefix);
    }
    std::stable_sort(Map().items.begin(), Map().items.end(), [](const MAP_ITEM &a, const MAP_ITEM &b) { return a.addr < b.addr; });
    Map().items.shrink_to_fit();
    for (size_t i = 0; i < Map().items.size(); ++i)
        Map().symToItem[Map().items[i].symIdx] = static_cast<U32>(i);
    const auto &items = Map().items;
    for (const ELF_SEGMENT_RANGE &s : segments) {
        SEGMENT_BLOCKS b {s.start, s.end, {}};
        b.firstItem.resize((U64(s.end) - s.start + MAP_BLOCK_SIZE - 1) / MAP_BLOCK_SIZE);
        // The blocks' starts ascend: the item at or below each is found by
        // walking on from the previous block's (as SearchItem finds it).
        size_t above = 0;   // first item above the block's start
        for (size_t i = 0; i < b.firstItem.size(); ++i) {
            const U64 key = AlignInst(s.start + U64(i) * MAP_BLOCK_SIZE);
            while (above < items.size() && items[above].addr <= key)
                ++above;
            b.firstItem[i] = above == 0 ? -1 : int(above - 1);
        }
        Map().blocks.push_back(std::move(b));
    }
    Map().built = true;
    return CORE_OK;
}

int GetMapItemIndexSpan(U64 addr, U64 *until)
{
    const int index = GetMapItemIndex(addr);
    // The item holds until the next item's address, where it is looked up
    // within a block, and no further than a block's start or end: outside
    // the blocks there is none, and blocks of overlapping segments are taken
    // in their order.
    const auto &items = Map().items;
    U64 end = index + 1 < int(items.size()) ? items[size_t(index + 1)].addr : ~U64(0);
    for (const SEGMENT_BLOCKS &b : Map().blocks) {
        if (b.start > addr)
            end = std::min<U64>(end, b.start);
        else if (addr < b.end)
            end = std::min<U64>(end, b.end);
    }
    *until = std::max(end, addr + 1);
    return index;
}

int GetMapItemIndex(U64 addr)
{
    for (const SEGMENT_BLOCKS &b : Map().blocks) {
        if (addr < b.start || addr >= b.end)
            continue;
        // The item sought lies between the items covering this block's first
        // byte and the next block's; outside those (an address aligned down
        // below its block's start) the whole list is searched.
        const size_t block = (addr - b.start) / MAP_BLOCK_SIZE;
        const auto &items = Map().items;
        const size_t from = size_t(std::max(b.firstItem[block], 0));
        const size_t to = block + 1 < b.firstItem.size() ? size_t(b.firstItem[block + 1] + 1) : items.size();
        const U64 key = AlignInst(addr);
        const auto first = items.begin() + I64(from);
        const auto it = std::upper_bound(first, items.begin() + I64(std::max(from, to)), key,
                                         [](U64 k, const MAP_ITEM &item) { return k < item.addr; });
        return it == first ? (items.empty() ? -1 : SearchItem(addr)) : int(it - items.begin()) - 1;
    }
    return -1;
}

int GetMapItemCount() { return static_cast<int>(Map().items.size()); }

const MAP_ITEM *MapItem(int index)
{
    return index >= 0 && index < GetMapItemCount() ? &Map().items[static_cast<size_t>(index)] : nullptr;
}

int GetMapItemOfSym(U32 symIdx)
{
    if (symIdx >= Map().symToItem.size())
        return -1;
    const U32 i = Map().symToItem[symIdx];
    return i < Map().items.size() && Map().items[i].symIdx == symIdx ? static_cast<int>(i) : -1;
}

U64 MapItemEnd(int index)
{
    const MAP_ITEM *next = MapItem(index + 1);
    return next ? next->addr : Map().segmentsEnd;
}

} // namespace Core
