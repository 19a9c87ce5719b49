// ELF symbol tables: loading, address order, size repair and the function list.
#include "debuginfo/ElfFile_p.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Upper limit for a repaired size; a larger gap leaves the size at 0.
constexpr U32 kMaxRepairedSize = 10000000;

// The low four bits of info are the type and the upper four the binding: 0x12 is a global
// function.
int SymType(const ELF32_SYM &s) { return s.info & 0xF; }
bool IsFuncType(int type) { return type == STT_FUNC_ || type == STT_ARM_TFUNC_; }

// End of the section a symbol lies in; false for special or unknown section indices.
bool SectionEnd(const ELF_FILE *file, const ELF32_SYM &s, U32 *end)
{
    // Index 0 means undefined. Reserved indices such as 0xFFF1 for absolute symbols normally lie
    // far beyond the section count and fail the second test.
    if (s.shndx == 0 || s.shndx >= file->sections.size())
        return false;
    const ELF32_SECTION_HEADER &sec = file->sections[s.shndx];
    *end = sec.addr + sec.size;
    return true;
}

// A zero-sized data object gets the distance to the next higher symbol among the next 9.
void RepairObjectSizes(ELF_FILE *file)
{
    const std::vector<U32> &order = file->sortedSyms;
    for (size_t i = 0; i < order.size(); ++i) {
        ELF32_SYM &s = file->syms[order[i]];
        if (s.size != 0 || SymType(s) != STT_OBJECT_)
            continue;
        for (size_t j = i + 1; j < order.size() && j <= i + 9; ++j) {
            const U32 next = file->syms[order[j]].value;
            // Symbols at the same address give no distance and are passed over, but they still use
            // up one of the 9 tries.
            if (next <= s.value)
                continue;
            U32 secEnd = 0;
            // An object at 0x100 with the next symbol at 0x108, inside the same section, gets size
            // 8. When a test fails the size stays 0, because the search stops at the first higher
            // symbol either way.
            if (SectionEnd(file, s, &secEnd) && next <= secEnd && next - s.value <= kMaxRepairedSize)
                s.size = next - s.value;
            break;
        }
    }
}

// A zero-sized function reaches up to the next function symbol or its section's end.
// Walks backwards so that the next higher function value is known in O(1).
void RepairFunctionSizes(ELF_FILE *file)
{
    const std::vector<U32> &order = file->sortedSyms;
    bool haveNext = false;
    U32 nextValue = 0;
    size_t i = order.size();
    while (i > 0) {
        size_t first = i - 1;
        const U32 value = file->syms[order[first]].value;
        // Symbols with one value are handled as a group, so that two names for one function do not
        // end each other at size 0.
        while (first > 0 && file->syms[order[first - 1]].value == value)
            --first;
        bool groupHasFunc = false;
        for (size_t k = first; k < i; ++k) {
            ELF32_SYM &s = file->syms[order[k]];
            if (!IsFuncType(SymType(s)))
                continue;
            // Set before the size test: a function that has a size already still limits the
            // zero-sized ones below it.
            groupHasFunc = true;
            U32 secEnd = 0;
            if (s.size != 0 || !SectionEnd(file, s, &secEnd))
                continue;
            const U32 start = _AlignCode(s.value);
            U32 end = _AlignCode(secEnd);
            if (start >= end)
                continue;
            // With functions at 0x8000 and 0x8010 and a section end of 0x8100, the lower gets 0x10
            // and the upper, having no next function, runs to the section end with 0xF0. The
            // minimum keeps a next function in a later section from stretching the size past this
            // one.
            if (haveNext)
                end = _AlignCode(std::min(nextValue, secEnd));
            const U32 size = end > start ? end - start : 0;
            s.size = size <= kMaxRepairedSize ? size : 0;
        }
        // Updated only after the whole group is done, since its members must still see the next
        // higher address. Data symbols never become a limit.
        if (groupHasFunc) {
            haveNext = true;
            nextValue = value;
        }
        i = first;
    }
}

void BuildFunctionList(ELF_FILE *file)
{
    file->funcSyms.clear();
    U32 last = 0;   // the null symbol
    for (U32 idx : file->sortedSyms) {
        const ELF32_SYM &s = file->syms[idx];
        // Leaves out functions at address 0, also when the Thumb bit makes the value 1.
        if (!IsFuncType(SymType(s)) || s.value <= 1)
            continue;
        const char *name = _GetElfSymName(file, idx);
        // Names that start with '$' include the ARM mapping symbols such as $a, $t and $d, which
        // mark code and data ranges and are not functions.
        if (!name || !name[0] || name[0] == '?' || name[0] == '$')
            continue;
        const ELF32_SYM &prev = file->syms[last];
        // The sorted order puts equal addresses next to each other, so comparing with the last
        // kept symbol is enough. If index 7 has size 0x20 and index 9 has 0x10 at the same
        // address, 7 stays.
        if (file->funcSyms.empty() || s.value != prev.value) {
            file->funcSyms.push_back(idx);
        } else if (s.size > prev.size || idx < last) {
            file->funcSyms.back() = idx;   // same address: the larger, else the earlier entry
        } else {
            continue;
        }
        last = idx;
    }
    file->funcCount = (U32)file->funcSyms.size();
}

} // namespace

const char *_GetElfSymName(ELF_FILE *file, U32 index)
{
    // A negative strtabIndex means that there is no string table to read names from.
    if (!file || index >= file->syms.size() || file->strtabIndex < 0)
        return nullptr;
    return ELF_GetSectionString(file, file->strtabIndex, file->syms[index].name);
}

int _ReadSymbols(ELF_FILE *file)
{
    U64 count = 0;
    // The first pass checks and counts, the second copies without checks. Both must skip the same
    // sections, or the second would write past the arrays sized from the first.
    for (const ELF32_SECTION_HEADER &sec : file->sections) {
        if ((sec.type != SHT_SYMTAB_ && sec.type != SHT_DYNSYM_) || sec.entsize == 0)
            continue;
        if (sec.entsize != ELF32_SYM_SIZE) {
            _ElfMsg(MSG_WARNING, "Invalid ELF file. Symbol entry size %u is not 16.", sec.entsize);
            return -1;
        }
        if (sec.type == SHT_NOBITS_ || !_InImage(file, sec.offset, sec.size)) {
            _ElfMsg(MSG_WARNING, "Invalid ELF file. Symbol table lies outside the file.");
            return -1;
        }
        count += sec.size / ELF32_SYM_SIZE;
    }
    try {
        file->syms.resize(count);
        file->sortedSyms.resize(count);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    const bool swap = file->header.ident[5] == 2;
    U64 n = 0;
    for (const ELF32_SECTION_HEADER &sec : file->sections) {
        if ((sec.type != SHT_SYMTAB_ && sec.type != SHT_DYNSYM_) || sec.entsize == 0)
            continue;
        const U8 *p = file->image.data() + sec.offset;
        for (U32 i = 0; i < sec.size / ELF32_SYM_SIZE; ++i, ++n, p += ELF32_SYM_SIZE) {
            ELF32_SYM &s = file->syms[n];
            memcpy(&s, p, ELF32_SYM_SIZE);
            // Only the words wider than a byte need swapping; info is a single byte.
            if (swap) {
                s.name = __builtin_bswap32(s.name);
                s.value = __builtin_bswap32(s.value);
                s.size = __builtin_bswap32(s.size);
                s.shndx = __builtin_bswap16(s.shndx);
            }
        }
    }
    file->symCount = (U32)count;
    for (U32 i = 0; i < count; ++i)
        file->sortedSyms[i] = i;
    // Stable: symbols with equal values keep their table order.
    std::stable_sort(file->sortedSyms.begin(), file->sortedSyms.end(),
                     [file](U32 a, U32 b) { return file->syms[a].value < file->syms[b].value; });
    // The repairs need the address order, and the function list compares sizes, so it has to come
    // after them.
    RepairObjectSizes(file);
    RepairFunctionSizes(file);
    BuildFunctionList(file);
    return 0;
}
