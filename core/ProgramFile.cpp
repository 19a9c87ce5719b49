// The program file as the core layer sees it: segments, symbols and the function lookup of the host table.
#include "core/CoreState_p.h"

#include "debuginfo/Elf.h"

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

void TakeSnapshot(ELF_FILE *file)
{
    Layer().program = PROGRAM_FILE {};
    Layer().program.file = file;
    Layer().program.entryPoint = ELF_GetEntryPoint(file);
    Layer().program.segments = ReadLoadSegments();
    for (const ELF_SEGMENT_RANGE &s : Layer().program.segments)
        Layer().program.segmentsEnd = std::max(Layer().program.segmentsEnd, s.end);

    const U32 numFuncs = ELF_GetNumFuncSyms(file);
    for (U32 i = 0; i < numFuncs; ++i) {
        const int idx = ELF_GetFuncSymIdx(file, static_cast<int>(i));
        if (idx >= 0)
            Layer().program.functions.push_back(SymbolOf(file, static_cast<U32>(idx)));
    }
    std::stable_sort(Layer().program.functions.begin(), Layer().program.functions.end(), ByValue);

    // Symbols an exact-address lookup may answer with; mapping symbols ("$t")
    // and section or file symbols name no code.
    const U32 numSyms = ELF_GetNumSyms(file);
    for (U32 i = 1; i < numSyms; ++i) {
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(file, static_cast<int>(i));
        const int type = ELF_GetSymType(h);
        if (type != STT_NOTYPE && type != STT_OBJECT && type != STT_FUNC && type != STT_ARM_TFUNC)
            continue;
        PROGRAM_SYMBOL s = SymbolOf(file, i);
        if (s.name && s.name[0] && s.name[0] != '$')
            Layer().program.named.push_back(s);
    }
    std::stable_sort(Layer().program.named.begin(), Layer().program.named.end(), ByValue);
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
    std::jthread snapshot([file] { TakeSnapshot(file); });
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
