// Symbol relocation table: range texts, link-to-target address mapping and the relocation-aware queries.
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/SymRanges_p.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Maps link addresses, as the file has them, to target addresses and back through the shared list
// of relocation ranges. Ranges are added as texts: numbers resolve at once, while names need a
// file and are tried again when one is opened. Queries by target address map it back before they
// look in the file. Starts are mapped with the low end of a range included and ends with the high
// end, so an object that reaches the end of a range keeps its size.
bool IsFuncType(int type) { return type == STT_FUNC_ || type == STT_ARM_TFUNC_; }

// A C integer literal (decimal, 0x hexadecimal, leading-zero octal) that fits
// in 32 bits unsigned, with blanks around it.
bool ParseU32(const char *begin, const char *end, U32 *value)
{
    while (begin < end && isspace((unsigned char)*begin))
        ++begin;
    while (end > begin && isspace((unsigned char)end[-1]))
        --end;
    // strtoull would take a sign and wrap a negative number, so the first character must be a
    // digit.
    if (begin == end || !isdigit((unsigned char)*begin))
        return false;
    char text[64];
    const size_t len = (size_t)(end - begin);
    if (len >= sizeof text)
        return false;
    memcpy(text, begin, len);
    text[len] = 0;
    errno = 0;
    char *stop = nullptr;
    const unsigned long long v = strtoull(text, &stop, 0);
    if (errno != 0 || *stop != 0 || v > 0xFFFFFFFFull)
        return false;
    *value = (U32)v;
    return true;
}

// Resolves a range text against a file (may be null: numbers only). True when resolved.
bool ResolveRange(ELF_FILE *file, const char *text, U32 *start, U32 *end)
{
    if (strcmp(text, "*") == 0) {
        *start = 0;
        *end = 0xFFFFFFFEu;   // 0xFFFFFFFF is never mapped
        return true;
    }
    // A dash makes the text a pair of numbers, and it is then not tried as a name. "0x8000-0x9000"
    // gives start 0x8000 and end 0x9000.
    if (const char *dash = strchr(text, '-')) {
        // Both numbers are full 32-bit addresses: RAM at 0x80000000 and above is common.
        U32 a = 0, b = 0;
        if (!ParseU32(text, dash, &a) || !ParseU32(dash + 1, text + strlen(text), &b) || (a == 0 && b == 0))
            return false;
        *start = a;
        *end = b;
        return true;
    }
    if (!file)
        return false;
    // Sections are searched first, so a section wins over a symbol of the same name.
    for (size_t i = 0; i < file->sections.size(); ++i) {
        const char *name = ELF_GetSectionName(file, (int)i);
        if (name && strcmp(name, text) == 0) {
            *start = file->sections[i].addr;
            *end = file->sections[i].addr + file->sections[i].size;
            return true;
        }
    }
    for (U32 i = 0; i < file->syms.size(); ++i) {
        const char *name = _GetElfSymName(file, i);
        if (!name || strcmp(name, text) != 0)
            continue;
        const ELF32_SYM &s = file->syms[i];
        *start = s.value;
        *end = s.value + s.size;
        // A function's value may be odd although its code starts at an even address. With
        // alignment 2, value 0x1001 and size 0x20 give 0x1000 to 0x1020.
        if (IsFuncType(s.info & 0xF)) {
            *start = _AlignCode(*start);
            *end = _AlignCode(*end);
        }
        return true;
    }
    return false;
}

bool InRange(const ELF_SYM_RELOC &r, U32 a, int lo, int hi)
{
    // For a range of 0x100 to 0x200, (1, 0) takes 0x100 to 0x1FF and (0, 1) takes 0x101 to 0x200.
    // The 64-bit sums keep 0xFFFFFFFF + 1 from wrapping. An unresolved range is 0 to 0 and takes
    // nothing in either mode.
    return (U64)r.start < (U64)a + (lo ? 1 : 0) && (U64)a < (U64)r.end + (hi ? 1 : 0);
}

// Memory addresses of a location mapped forward (the other kinds carry no address).
ELF_SYM_LOC RelocateLoc(ELF_SYM_LOC loc)
{
    if (loc.kind == SYM_LOC_MEM || loc.kind == SYM_LOC_MEM_OFF)
        loc.address = ELF_RelocateAddr(loc.address, 1, 0);
    if (loc.inner.kind == SYM_LOC_MEM || loc.inner.kind == SYM_LOC_MEM_OFF)
        loc.inner.address = ELF_RelocateAddr(loc.inner.address, 1, 0);
    return loc;
}

} // namespace

int ELF_AddRelocation(const char *rangeText, I32 offset)
{
    ELF_SYM_RELOC r;
    r.offset = offset;
    if (rangeText) {
        strncpy(r.rangeText, rangeText, sizeof r.rangeText - 1);
        r.rangeText[sizeof r.rangeText - 1] = 0;
    }
    ELF_FILE *file = _IsFileReady(g_elf.current) ? g_elf.current : nullptr;
    if (r.rangeText[0] && !ResolveRange(file, r.rangeText, &r.start, &r.end)) {
        // Names may still resolve when the program is opened; bad numbers never will.
        if (file || strchr(r.rangeText, '-'))
            _ElfMsg(MSG_WARNING, "Relocation range \"%s\" does not resolve; it maps nothing.", r.rangeText);
    }
    if (g_elf.relocs.capacity() == 0)
        g_elf.relocs.reserve(4);
    // Unresolved entries are kept for _ResolveRelocations to try again. Order matters, as the
    // lookups take the first entry that fits.
    g_elf.relocs.push_back(r);
    return 0;
}

void _ResolveRelocations(ELF_FILE *file)
{
    for (ELF_SYM_RELOC &r : g_elf.relocs)
        if (r.rangeText[0] && !ResolveRange(file, r.rangeText, &r.start, &r.end))
            _ElfMsg(MSG_WARNING, "Relocation range \"%s\" does not resolve; it maps nothing.", r.rangeText);
}

// The first entry that holds the address and keeps the result within 32 bits decides, and the
// result is not mapped again. With 0x1000 to 0x2000 moved by 0x20000000, 0x1800 becomes
// 0x20001800. Other addresses come back unchanged.
U32 ELF_RelocateAddr(U32 addr, int lowInclusive, int highInclusive)
{
    for (const ELF_SYM_RELOC &r : g_elf.relocs) {
        if (!InRange(r, addr, lowInclusive, highInclusive))
            continue;
        const I64 target = (I64)addr + r.offset;
        if (target >= 0 && target <= 0xFFFFFFFFll)
            return (U32)target;
    }
    return addr;
}

// Ranges are in link addresses, so an entry's offset is taken off before its range is tested:
// 0x20001800 less 0x20000000 is 0x1800, inside 0x1000 to 0x2000.
U32 ELF_UnrelocateAddr(U32 addr, int lowInclusive, int highInclusive)
{
    for (const ELF_SYM_RELOC &r : g_elf.relocs) {
        const I64 link = (I64)addr - r.offset;
        if (link >= 0 && link <= 0xFFFFFFFFll && InRange(r, (U32)link, lowInclusive, highInclusive))
            return (U32)link;
    }
    return addr;
}

U32 _RelocateLinkAddr(U32 addr) { return ELF_RelocateAddr(addr, 1, 0); }

I64 ELF_GetEntryPC(ELF_FILE *file)
{
    return _IsFileReady(file) ? (I64)ELF_RelocateAddr(ELF_GetEntryPoint(file), 1, 0) : -1;
}

ELF_SYM_LOC ELF_GetSymLocAt(ELF_SYM_HANDLE sym, U32 pc)
{
    if (g_elf.relocs.empty())
        return ELF_GetSymLoc(sym, pc);
    return RelocateLoc(ELF_GetSymLoc(sym, ELF_UnrelocateAddr(pc, 1, 0)));
}

U32 ELF_GetSymAddr(ELF_SYM_HANDLE sym) { return ELF_RelocateAddr(ELF_GetSymValue(sym), 1, 0); }
U32 ELF_GetSymValueRelocated(ELF_SYM_HANDLE sym) { return ELF_GetSymAddr(sym); }

I64 ELF_GetSymEndAddr(ELF_SYM_HANDLE sym, int index)
{
    U32 hi = ELF_GetSymAddrRangeHi(sym, index);
    if (g_elf.relocs.empty() || hi == 0xFFFFFFFFu)   // unknown ends pass through
        return hi;
    // An odd end such as 0x2001 would miss a range that ends at 0x2000; rounded down with
    // alignment 2 it still moves with the function.
    if (_IsElfSymbolHandle(sym) && IsFuncType(ELF_GetSymType(sym)))
        hi = _AlignCode(hi);
    return ELF_RelocateAddr(hi, 0, 1);
}

U32 ELF_GetSectionLoadAddr(ELF_FILE *file, int index)
{
    return ELF_RelocateAddr(ELF_GetSectionAddr(file, index), 1, 0);
}

const U8 *ELF_GetSegmentDataAt(U32 start, U32 end)
{
    start = ELF_UnrelocateAddr(start, 1, 0);
    end = ELF_UnrelocateAddr(end, 0, 1);
    if (start >= end)
        return nullptr;
    // One segment must hold the whole span; a span across two adjoining segments gives null.
    for (const ELF_SEGMENT_RANGE &s : g_elf.segmentTable)
        if (s.start <= start && end <= s.end)
            return s.data ? s.data + (start - s.start) : nullptr;
    return nullptr;
}

const U8 *ELF_GetDataPtr(U32 start, U32 end) { return ELF_GetSegmentDataAt(start, end); }

// The pointer leads into the shared table and lasts only until an open or close rebuilds or clears
// it.
const ELF_SEGMENT_RANGE *ELF_GetSegmentRanges(int *count)
{
    if (count)
        *count = (int)g_elf.segmentTable.size();
    return g_elf.segmentTable.empty() ? nullptr : g_elf.segmentTable.data();
}
