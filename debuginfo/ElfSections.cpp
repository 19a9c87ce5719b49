// ELF accessors: byte order, entry point, segments, sections, strings and relocation entries.
#include "debuginfo/ElfFile_p.h"

#include <cstring>

namespace {

const ELF32_SECTION_HEADER *Section(ELF_FILE *file, int index)
{
    // The one range check behind the section accessors. A file that is not in the table, a
    // negative index or one past the end gives null, which Field turns into 0. The pointer aims
    // into file->sections, so it holds only while that vector is left unchanged.
    if (!_IsFileInTable(file) || index < 0 || (size_t)index >= file->sections.size())
        return nullptr;
    return &file->sections[index];
}

const ELF32_PROGRAM_HEADER *Segment(ELF_FILE *file, int index)
{
    if (!_IsFileInTable(file) || index < 0 || (size_t)index >= file->segments.size())
        return nullptr;
    return &file->segments[index];
}

// One word of a header record; 0 for a record that is not there.
template <typename Record>
U32 Field(const Record *rec, U32 Record::*field)
{
    return rec ? rec->*field : 0;
}

U32 Swap32If(const ELF_FILE *file, U32 v)
{
    // Byte 5 of the ELF identification is the data encoding, and 2 means big-endian. Only words
    // copied raw from the image, such as relocation entries, need this.
    return file->header.ident[5] == 2 ? __builtin_bswap32(v) : v;
}

} // namespace

int ELF_GetByteOrder(ELF_FILE *file)
{
    if (!_IsFileInTable(file))
        return ELF_UNKNOWN_ENDIAN;
    switch (file->header.ident[5]) {
    case 1: return ELF_LITTLE_ENDIAN;
    case 2: return ELF_BIG_ENDIAN;
    default: return ELF_UNKNOWN_ENDIAN;
    }
}

int ELF_GetFileClass(ELF_FILE *file)
{
    // Byte 4 is the class: 1 for 32-bit, 2 for 64-bit. The 3 is neither, so it can stand for a
    // file that is not in the table.
    return _IsFileInTable(file) ? file->header.ident[4] : 3;
}

U32 ELF_GetEntryPoint(ELF_FILE *file)
{
    return _IsFileInTable(file) ? _AlignCode(file->header.entry) : 0;
}

int ELF_GetNumSegments(ELF_FILE *file) { return _IsFileInTable(file) ? (int)file->segments.size() : 0; }

// The member pointer selects the word, so Segment alone checks the index. A bad index reads as 0,
// the same as a stored 0.
U32 ELF_GetSegmentType(ELF_FILE *file, int index) { return Field(Segment(file, index), &ELF32_PROGRAM_HEADER::type); }
U32 ELF_GetSegmentVAddr(ELF_FILE *file, int index) { return Field(Segment(file, index), &ELF32_PROGRAM_HEADER::vaddr); }
U32 ELF_GetSegmentPAddr(ELF_FILE *file, int index) { return Field(Segment(file, index), &ELF32_PROGRAM_HEADER::paddr); }
U32 ELF_GetSegmentFileSize(ELF_FILE *file, int index) { return Field(Segment(file, index), &ELF32_PROGRAM_HEADER::filesz); }

const U8 *ELF_GetSegmentData(ELF_FILE *file, int index)
{
    const ELF32_PROGRAM_HEADER *p = Segment(file, index);
    // Offsets from 0x80000000 up are refused before the range check. A segment without file bytes
    // has no data, whatever its size in memory.
    if (!p || p->filesz == 0 || (I32)p->offset < 0 || !_InImage(file, p->offset, p->filesz))
        return nullptr;
    return file->image.data() + p->offset;
}

// Distance from the segment's address to the lowest allocated, non-empty section that lies wholly
// in its file-backed range. With vaddr 0x8000, filesz 0x200 and sections of 0x40 bytes at 0x8040
// and 0x8100, the result is 0x40. A result of 0 can also mean that no section qualified.
U32 ELF_GetSegmentSectionOffset(ELF_FILE *file, int index)
{
    const ELF32_PROGRAM_HEADER *p = Segment(file, index);
    if (!p || p->filesz == 0)
        return 0;
    // The sums are 64 bits wide so that a range ending at the top of the address space does not
    // wrap: 0xFFFFF000 + 0x1000 gives 0x100000000, not 0.
    const U64 lo = p->vaddr, hi = (U64)p->vaddr + p->filesz;
    U64 lowest = ~0ULL;
    for (const ELF32_SECTION_HEADER &s : file->sections) {
        // Sections that take no memory often have address 0 and would otherwise match a segment
        // that starts there.
        if (!(s.flags & SHF_ALLOC_) || s.size == 0)
            continue;
        if (s.addr >= lo && (U64)s.addr + s.size <= hi && s.addr < lowest)
            lowest = s.addr;
    }
    return lowest == ~0ULL ? 0 : (U32)(lowest - lo);
}

int ELF_GetNumSections(ELF_FILE *file) { return _IsFileInTable(file) ? (int)file->sections.size() : 0; }

U32 ELF_GetSectionAddr(ELF_FILE *file, int index) { return Field(Section(file, index), &ELF32_SECTION_HEADER::addr); }
U32 ELF_GetSectionSize(ELF_FILE *file, int index) { return Field(Section(file, index), &ELF32_SECTION_HEADER::size); }
U32 ELF_GetSectionOffset(ELF_FILE *file, int index) { return Field(Section(file, index), &ELF32_SECTION_HEADER::offset); }

U32 ELF_GetSectionFlags(ELF_FILE *file, int index)
{
    const ELF32_SECTION_HEADER *s = Section(file, index);
    // Flags also need the file to be ready, unlike the other header words; until then they read as
    // 0.
    return s && _IsFileReady(file) ? s->flags : 0;
}

U32 ELF_GetSectionType(ELF_FILE *file, int index) { return Field(Section(file, index), &ELF32_SECTION_HEADER::type); }
U32 ELF_GetSectionEntSize(ELF_FILE *file, int index) { return Field(Section(file, index), &ELF32_SECTION_HEADER::entsize); }

const U8 *ELF_GetSectionData(ELF_FILE *file, int index)
{
    const ELF32_SECTION_HEADER *s = Section(file, index);
    // Sections without bytes in the file (.bss) or pointing outside it have no data.
    if (!s || s->type == SHT_NOBITS_ || s->size == 0 || !_InImage(file, s->offset, s->size))
        return nullptr;
    return file->image.data() + s->offset;
}

const char *ELF_GetSectionString(ELF_FILE *file, int index, U32 offset)
{
    const U8 *data = ELF_GetSectionData(file, index);
    // Non-null data proves that the index is in range, so file->sections can be indexed directly
    // from here on.
    if (!data || offset >= file->sections[index].size)
        return nullptr;
    const char *text = (const char *)data + offset;
    if (!memchr(text, 0, file->sections[index].size - offset))
        return nullptr;   // not terminated inside its section
    return text;
}

const char *ELF_GetSectionName(ELF_FILE *file, int index)
{
    const ELF32_SECTION_HEADER *s = Section(file, index);
    // The name is an offset into the section that shstrndx selects. A bad shstrndx ends as null
    // through the same index check.
    return s ? ELF_GetSectionString(file, file->header.shstrndx, s->name) : nullptr;
}

int ELF_FindSection(ELF_FILE *file, const char *name)
{
    if (!name)
        return -1;
    // Where several sections share a name, the lowest index wins. A file that is not in the table
    // has 0 sections and so gives -1.
    for (int i = 0; i < ELF_GetNumSections(file); ++i) {
        const char *n = ELF_GetSectionName(file, i);
        if (n && strcmp(n, name) == 0)
            return i;
    }
    return -1;
}

U32 ELF_GetSectionEntryCount(int index)
{
    const ELF32_SECTION_HEADER *s = Section(g_elf.current, index);
    // Reads g_elf.current, not a file argument. The division rounds down, so 50 bytes with entry
    // size 16 make 3 entries; an entry size of 0 gives 0.
    return s && s->entsize ? s->size / s->entsize : 0;
}

int ELF_GetRelocEntry(ELF_FILE *file, int section, U32 entry, ELF_RELOC_ENTRY *out)
{
    const ELF32_SECTION_HEADER *s = Section(file, section);
    const U8 *data = ELF_GetSectionData(file, section);
    if (!s || !out || s->entsize == 0 || s->size == 0 || entry >= s->size / s->entsize || !data)
        return ELF_ERR_FAILED;
    // Cleared before the type test, so a section that is neither REL nor RELA returns ELF_OK with
    // an entry of zeros.
    memset(out, 0, sizeof *out);
    const bool rela = s->type == SHT_RELA_;
    if (!rela && s->type != SHT_REL_)
        return ELF_OK;
    // An entry must hold its words even when the entry size says less.
    const U32 words = rela ? 3 : 2;
    const U64 at = (U64)entry * s->entsize;
    // With a REL section of 20 bytes and entry size 4, entry 4 passes the count test but starts at
    // 16 and needs 8 bytes; 24 is more than 20, so it fails here.
    if (at + words * 4 > s->size)
        return ELF_ERR_FAILED;
    U32 w[3] = {0, 0, 0};
    memcpy(w, data + at, words * 4);
    const U32 info = Swap32If(file, w[1]);
    out->offset = Swap32If(file, w[0]);
    // The low byte of the info word is the type and the upper 24 bits are the symbol index:
    // 0x00000502 is type 2, symbol 5.
    out->type = info & 0xFF;
    out->symIdx = info >> 8;
    out->addend = rela ? (I32)Swap32If(file, w[2]) : 0;
    return ELF_OK;
}
