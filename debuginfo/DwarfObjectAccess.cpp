// libdwarf object access over the in-memory ELF image: sections without copies, no relocation.
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/ElfFile_p.h"

#include <cstring>

namespace {

constexpr int kErrNoSection = 6;   // libdwarf's code for a section it cannot have

ELF_FILE *FileOf(void *obj) { return static_cast<ELF_FILE *>(obj); }

int GetSectionInfo(void *obj, Dwarf_Half index, Dwarf_Obj_Access_Section *out, int *error)
{
    ELF_FILE *file = FileOf(obj);
    if (index >= file->sections.size()) {
        *error = kErrNoSection;
        return DW_DLV_ERROR;
    }
    const ELF32_SECTION_HEADER &s = file->sections[index];
    // A section libdwarf must not see is given no name: libdwarf then ignores it.
    const bool hidden = index < file->dwarf.hiddenSections.size() && file->dwarf.hiddenSections[index];
    const char *name = hidden ? "" : ELF_GetSectionName(file, index);
    out->addr = _RelocateLinkAddr(s.addr);
    out->type = s.type;
    // A section whose bytes are not in the file is reported empty, so libdwarf
    // never sizes anything by a length the file cannot back.
    out->size = (s.type == SHT_NOBITS_ || ELF_GetSectionData(file, index)) ? s.size : 0;
    out->name = name ? name : "";
    out->link = s.link;
    out->info = s.info;
    out->entrysize = s.entsize;
    return DW_DLV_OK;
}

Dwarf_Endianness GetByteOrder(void *obj)
{
    return ELF_GetByteOrder(FileOf(obj)) == ELF_BIG_ENDIAN ? DW_OBJECT_MSB : DW_OBJECT_LSB;
}

Dwarf_Small GetLengthSize(void *obj) { return ELF_GetFileClass(FileOf(obj)) == 2 ? 8 : 4; }

Dwarf_Unsigned GetSectionCount(void *obj) { return (Dwarf_Unsigned)ELF_GetNumSections(FileOf(obj)); }

int LoadSection(void *obj, Dwarf_Half index, Dwarf_Small **data, int *error)
{
    const U8 *bytes = ELF_GetSectionData(FileOf(obj), index);
    if (!bytes) {
        *error = kErrNoSection;
        return DW_DLV_ERROR;
    }
    // libdwarf reads but never writes section data it did not relocate.
    *data = const_cast<Dwarf_Small *>(bytes);
    return DW_DLV_OK;
}

const Dwarf_Obj_Access_Methods kMethods = {
    GetSectionInfo, GetByteOrder, GetLengthSize, GetLengthSize, GetSectionCount, LoadSection, nullptr,
};

// libdwarf errors only turn into failure results.
void IgnoreDwarfError(Dwarf_Error, Dwarf_Ptr) {}

U32 Read32(const U8 *p, bool big)
{
    return big ? (U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3]
               : (U32)p[3] << 24 | (U32)p[2] << 16 | (U32)p[1] << 8 | p[0];
}

// Unit headers of a DWARF 5 .debug_rnglists or .debug_loclists section, checked
// in full: libdwarf 20210528 frees its list context twice when it meets a bad
// header (a crash on a corrupt file), so such a section is never handed to it.
bool ListSectionIsSound(const U8 *data, U64 size, bool big)
{
    U64 at = 0;
    while (at < size) {
        if (size - at < 12)
            return false;
        const U32 length = Read32(data + at, big);
        if (length >= 0xFFFFFFF0u || length < 8 || length > size - at - 4)
            return false;   // 64-bit DWARF does not occur in 32-bit files
        const U8 *h = data + at + 4;
        const unsigned version = big ? (h[0] << 8 | h[1]) : (h[1] << 8 | h[0]);
        const U8 addressSize = h[2], segmentSize = h[3];
        const U32 offsets = Read32(h + 4, big);
        if (version != 5 || (addressSize != 4 && addressSize != 8) || segmentSize != 0
            || (U64)offsets * 4 > length - 8)
            return false;
        at += 4 + (U64)length;
    }
    return true;
}

void HideUnsoundListSections(ELF_FILE *file)
{
    const bool big = ELF_GetByteOrder(file) == ELF_BIG_ENDIAN;
    file->dwarf.hiddenSections.assign(file->sections.size(), false);
    // Every section of such a name: a file may name two sections alike, and
    // libdwarf reads whichever it takes for the list section.
    for (int index = 0; index < ELF_GetNumSections(file); ++index) {
        const char *name = ELF_GetSectionName(file, index);
        if (!name || (strcmp(name, ".debug_rnglists") != 0 && strcmp(name, ".debug_loclists") != 0))
            continue;
        const U8 *data = ELF_GetSectionData(file, index);
        if (data && !ListSectionIsSound(data, ELF_GetSectionSize(file, index), big)) {
            file->dwarf.hiddenSections[index] = true;
            _ElfMsg(MSG_WARNING, "Section %s is malformed; its lists are not read.", name);
        }
    }
}

} // namespace

int _InitDwarfAccess(ELF_FILE *file)
{
    // libdwarf keeps its record of live allocations (its default): it serves
    // only location lists and frames now, and its location decoder leaves
    // objects behind on some malformed expressions, which that record lets
    // dwarf_object_finish release when the file closes.
    HideUnsoundListSections(file);
    file->dwarf.access.object = file;
    file->dwarf.access.methods = &kMethods;
    Dwarf_Error err = nullptr;
    Dwarf_Debug dbg = nullptr;
    const int rc = dwarf_object_init_b(&file->dwarf.access, IgnoreDwarfError, nullptr, DW_GROUPNUMBER_ANY, &dbg, &err);
    if (rc != DW_DLV_OK) {
        if (rc == DW_DLV_ERROR && err)
            dwarf_dealloc(nullptr, err, DW_DLA_ERROR);
        return -1;
    }
    file->dwarf.dbg = dbg;
    return 0;
}

void _FinishDwarfAccess(ELF_FILE *file)
{
    if (!file->dwarf.dbg)
        return;
    Dwarf_Error err = nullptr;
    (void)dwarf_object_finish(file->dwarf.dbg, &err);   // nothing to recover at close
    file->dwarf.dbg = nullptr;
}
