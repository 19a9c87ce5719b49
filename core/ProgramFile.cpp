// The program file as the core layer sees it: segments, symbols and the function lookup of the host table.
#include "core/CoreState_p.h"

#include "debuginfo/Elf.h"
#include "foundation/ThreadRules.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace Core {

namespace {

bool ByValue(const PROGRAM_SYMBOL &a, const PROGRAM_SYMBOL &b) { return a.value < b.value; }

PROGRAM_SYMBOL SymbolOf(ELF_FILE *file, U32 index)
{
    const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(file, static_cast<int>(index));
    return PROGRAM_SYMBOL {ELF_GetSymValueRelocated(h), ELF_GetSymSize(h), ELF_GetSymName(h)};
}

// The symbols of [from, to) of the file's table an exact-address lookup may
// answer with; mapping symbols ("$t") and section or file symbols name no code.
std::vector<PROGRAM_SYMBOL> NamedSymbols(ELF_FILE *file, U32 from, U32 to)
{
    std::vector<PROGRAM_SYMBOL> out;
    for (U32 i = std::max<U32>(from, 1); i < to; ++i) {
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(file, static_cast<int>(i));
        const int type = ELF_GetSymType(h);
        if (type != STT_NOTYPE && type != STT_OBJECT && type != STT_FUNC && type != STT_ARM_TFUNC)
            continue;
        PROGRAM_SYMBOL s = SymbolOf(file, i);
        if (s.name && s.name[0] && s.name[0] != '$')
            out.push_back(s);
    }
    return out;
}

void TakeSnapshot(ELF_FILE *file)
{
    PROGRAM_FILE &program = Layer().program;
    program = PROGRAM_FILE {};
    program.file = file;
    program.entryPoint = ELF_GetEntryPoint(file);
    program.segments = ReadLoadSegments();
    for (const ELF_SEGMENT_RANGE &s : program.segments)
        program.segmentsEnd = std::max(program.segmentsEnd, s.end);

    // A large table's named symbols are read in parts on a few threads
    // beside the function list (a symbol's fields are plain reads of the
    // file's table), each part in table order, so the sort sees them as one
    // pass over the table gives them.
    const U32 numSyms = ELF_GetNumSyms(file);
    constexpr U32 kParallelFrom = 16384;
    const U32 parts = numSyms >= kParallelFrom ? 4 : 1;
    std::vector<std::vector<PROGRAM_SYMBOL>> named(parts);
    {
        std::vector<std::jthread> helpers;
        for (U32 p = 1; p < parts; ++p)
            helpers.emplace_back([&named, file, numSyms, parts, p] {
                ThreadRules::CHelperThread helper;
                named[p] = NamedSymbols(file, U32(U64(numSyms) * p / parts), U32(U64(numSyms) * (p + 1) / parts));
            });
        const U32 numFuncs = ELF_GetNumFuncSyms(file);
        program.functions.reserve(numFuncs);
        for (U32 i = 0; i < numFuncs; ++i) {
            const int idx = ELF_GetFuncSymIdx(file, static_cast<int>(i));
            if (idx >= 0)
                program.functions.push_back(SymbolOf(file, static_cast<U32>(idx)));
        }
        std::stable_sort(program.functions.begin(), program.functions.end(), ByValue);
        named[0] = NamedSymbols(file, 0, U32(U64(numSyms) / parts));
    }
    size_t total = 0;
    for (const auto &part : named)
        total += part.size();
    program.named.reserve(total);
    for (const auto &part : named)
        program.named.insert(program.named.end(), part.begin(), part.end());
    std::stable_sort(program.named.begin(), program.named.end(), ByValue);
}

// Last function starting at or below the address, both aligned: a Thumb
// function's value carries bit 0. Null when none.
const PROGRAM_SYMBOL *FunctionAtOrBelow(U64 addr)
{
    const auto &f = Layer().program.functions;
    auto it = std::upper_bound(f.begin(), f.end(), AlignInst(addr),
                               [](U64 a, const PROGRAM_SYMBOL &s) { return a < AlignInst(s.value); });
    return it == f.begin() ? nullptr : &*(it - 1);
}
} // namespace

std::vector<ELF_SEGMENT_RANGE> ReadLoadSegments()
{
    int count = 0;
    const ELF_SEGMENT_RANGE *ranges = ELF_GetSegmentRanges(&count);
    std::vector<ELF_SEGMENT_RANGE> out;
    for (int i = 0; ranges && i < count; ++i) {
        if (ranges[i].end > ranges[i].start && ranges[i].data)
            out.push_back(ranges[i]);
    }
    return out;
}

const U8 *GetProgramData(U64 addr, U64 len)
{
    if (len == 0)
        return nullptr;
    for (const ELF_SEGMENT_RANGE &s : Layer().program.segments) {
        if (addr >= s.start && addr + len <= s.end && addr + len > addr)
            return s.data + (addr - s.start);
    }
    return nullptr;
}

int AttachElfFile(ELF_FILE *file)
{
    if (!file)
        return CORE_ERR_FAILED;
    CDeviceLock lock;
    StopDecodingFunctions();   // the helpers read the tables replaced below
    // Both read only the file's symbol table, each into tables of its own:
    // the snapshot is taken on a thread beside the mapping symbols' build.
    // The symbol module's core parameters, which both read, are set first.
    ApplyCoreParamsToElf();
    std::jthread snapshot([file] {
        ThreadRules::CHelperThread helper;
        TakeSnapshot(file);
    });
    return InitMappingSymbols(file);
}

void DetachElfFile()
{
    CDeviceLock lock;
    StopDecodingFunctions();   // the helpers read the tables let go below
    FreeMappingSymbols();
    Layer().program = PROGRAM_FILE {};
}

int GetSymbolAt(U64 addr, const char **name, U64 *start, U64 *end)
{
    if (!name)
        return -1;
    const PROGRAM_SYMBOL *sym = FunctionAtOrBelow(addr);
    U64 from = 0;
    if (sym && AlignInst(sym->value) == AlignInst(addr)) {
        from = addr;
    } else {
        const auto &n = Layer().program.named;
        auto it = std::lower_bound(n.begin(), n.end(), addr, [](const PROGRAM_SYMBOL &s, U64 a) { return s.value < a; });
        if (it != n.end() && it->value == addr) {
            sym = &*it;
            from = addr;
        } else if (sym) {
            from = AlignInst(sym->value);
        } else {
            return 0;
        }
    }
    *name = sym->name;
    if (start)
        *start = from;
    if (end)
        *end = from + sym->size;
    return 1;
}

} // namespace Core
