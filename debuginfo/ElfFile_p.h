// Internals of the ELF side of the symbol module: file record, module state, layouts.
#pragma once

#include "debuginfo/Elf.h"
#include "debuginfo/SymHandles_p.h"
#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/DwarfNameTable_p.h"
#include "debuginfo/DwarfFrames_p.h"

#include <libdwarf/libdwarf.h>

#include <bitset>
#include <string>
#include <unordered_map>
#include <vector>

// 32-bit ELF layouts, in host byte order once loaded.
constexpr U32 ELF32_HEADER_SIZE = 52;
constexpr U32 ELF32_PHDR_SIZE = 32;
constexpr U32 ELF32_SHDR_SIZE = 40;
constexpr U32 ELF32_SYM_SIZE = 16;

constexpr U32 SHT_SYMTAB_ = 2;
constexpr U32 SHT_RELA_ = 4;
constexpr U32 SHT_NOBITS_ = 8;
constexpr U32 SHT_REL_ = 9;
constexpr U32 SHT_DYNSYM_ = 11;
constexpr U32 SHF_ALLOC_ = 0x2;
constexpr int STT_OBJECT_ = 1;
constexpr int STT_FUNC_ = 2;
constexpr int STT_ARM_TFUNC_ = 13;

struct ELF32_HEADER {
    U8 ident[16];
    U16 type, machine;
    U32 version, entry, phoff, shoff, flags;
    U16 ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};

struct ELF32_SECTION_HEADER {
    U32 name, type, flags, addr, offset, size, link, info, addralign, entsize;
};

struct ELF32_PROGRAM_HEADER {
    U32 type, offset, vaddr, paddr, filesz, memsz, flags, align;
};

struct ELF32_SYM {
    U32 name, value, size;
    U8 info, other;
    U16 shndx;
};

constexpr U32 DW_NAME_NOT_LOOKED_UP = 0xFFFFFFFEu;

// DWARF side of a file record: the libdwarf object (for location lists and
// frames), the entry index and the lists the debug-information parse fills.
// Owned by the file record.
struct ELF_DWARF {
    Dwarf_Debug dbg = nullptr;
    Dwarf_Obj_Access_Interface access {};
    U32 infoSize = 0;       // .debug_info bytes
    U32 typesSize = 0;      // .debug_types bytes
    U32 tableLength = 0;    // infoSize + typesSize: symbol IDs index below it
    DW_INDEX index;
    ELF_ENTRY_TABLE entries;
    U32 dwarfSymCount = 0;  // entries in the index
    int highestVersion = 0;
    // Unit cursors over the index, per section (0 types, 1 info): the current
    // unit's position among that section's units, -1 before the first.
    int cursor[2] = {-1, -1};
    // Filled by the debug-information parse: namespace extensions (symbol IDs)
    // and the definition-name index (name hash -> symbol ID).
    std::vector<U64> namespaceExts;
    ElfNameTable definitionNames;
    // Symbol lists (symbol IDs, section order).
    ELF_ID_LIST compUnits, globalVars, types, namespaces, funcs, inlineFuncs;
    // Per owner entry: local variables, members, base classes (symbol IDs).
    ELF_OWNER_LISTS localVars, members, baseClasses;
    // Declarations and the entries that complete them (DW_AT_specification):
    // entry position -> the offset of the other entry.
    std::unordered_map<U32, U32> declarationOf, definitionOf;
    // Definitions found by name (the name index) per entry position, filled on
    // first use (DW_NAME_NOT_LOOKED_UP until then); emptied when the name index changes.
    std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>> definitionByName;
    // Type texts built so far, by entry position.
    std::unordered_map<U32, std::string> typeTexts;
    U32 typeUnitCount = 0;
    int language = 1;               // 1 C, 2 C++
    U32 entryFunc = 0;              // symbol ID of the entry function, 0 none
    // Source files: distinct names in first-seen order; the name table maps a
    // name hash to 1 + the index into srcFiles.
    struct SRC_FILE { std::string name; std::vector<U32> units; };   // units: unit entry IDs
    std::vector<SRC_FILE> srcFiles;
    ElfNameTable srcFileTable;
    // Call-frame information of .debug_frame, indexed on first use.
    ELF_FRAMES frames;
    int cfaFactor = 1;              // 4 for IAR output (.note.iar)
    U32 cfaCachePc = 0;
    ELF_SYM_LOC cfaCacheLoc {};
    // Sections kept from libdwarf because they would crash it (see DwarfObjectAccess.cpp).
    std::vector<bool> hiddenSections;
    // Location operations without a location that the log has named (once per
    // program): by code as first operation, 256 + code as computing one.
    std::bitset<512> reportedOps;
};

// One open ELF file; created by ELF_Open, released by ELF_Close.
struct ELF_FILE {
    I32 loaded = 0;
    U32 symCount = 0;
    U32 funcCount = 0;
    I32 fileSize = 0;
    std::vector<U8, ELF_NO_INIT_ALLOCATOR<U8>> image;
    bool headerRead = false;
    ELF32_HEADER header {};
    std::vector<ELF32_SECTION_HEADER> sections;
    std::vector<ELF32_PROGRAM_HEADER> segments;
    std::vector<ELF32_SYM> syms;
    std::vector<U32> sortedSyms;   // indices into syms, by value
    std::vector<U32> funcSyms;     // indices into syms, function symbols by value
    I32 strtabIndex = -1;
    ELF_DWARF dwarf;
};

constexpr int ELF_MAX_FILES = 3;

// One entry of the symbol relocation table: link addresses [start, end) move by offset.
struct ELF_SYM_RELOC {
    U32 start = 0;
    U32 end = 0;
    I32 offset = 0;
    char rangeText[65] = {};
};

// Process-wide state of the symbol module. Touched only under the program
// database's mutex (or from tests); the trace fields see every call.
struct ELF_MODULE_STATE {
    ELF_FILE *openFiles[ELF_MAX_FILES] = {nullptr, nullptr, nullptr};
    ELF_FILE *current = nullptr;
    bool loading = false;
    bool closing = false;
    ELF_MSG_CALLBACK callback = LogElfLibMsg;
    bool trace = false;
    const void *lastTraceId = nullptr;
    char msgBuf[512] = {};
    int nearestSym = -1;               // predecessor found by the last address search
    ELF_CORE_PARAMS core {1, 0, 0};
    std::vector<ELF_SEGMENT_RANGE> segmentTable;
    std::vector<ELF_SYM_RELOC> relocs;   // symbol relocation table, until the file closes
    ELF_FILE *stackUsageFile = nullptr;  // file the static call graph was built for; null: none yet
    ELF_LOAD_OBSERVER observer = nullptr;   // progress of the debug-information parse
    void *observerContext = nullptr;
    U32 symSpanLo = 0, symSpanHi = 0, symSpanCount = 0;
};
extern ELF_MODULE_STATE g_elf;

// Message to the module's callback (printf-style, cut to the message buffer).
void _ElfMsg(MSG_INFO_FLAGS flags, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Slot of a file (first that holds it) or -1.
int _GetFileSlot(const ELF_FILE *file);
// The file is in the table and its header was read (what the accessors test).
bool _IsFileInTable(const ELF_FILE *file);

// Loading steps of ELF_Open; each 0 on success, -1 with a message.
int _ReadElfHeader(ELF_FILE *file);
int _ReadSegmentHeaders(ELF_FILE *file);
int _ReadSectionHeaders(ELF_FILE *file);
int _ReadSymbols(ELF_FILE *file);
void _BuildSegmentTable(ELF_FILE *file);

// Value aligned down to the code alignment; 0xFFFFFFFF stays.
U32 _AlignCode(U32 value);
// Link address mapped to the target address through the symbol relocation table (as ELF_RelocateAddr(addr, 1, 0)).
U32 _RelocateLinkAddr(U32 addr);
// Resolves the range texts of the relocation table against a newly opened file.
void _ResolveRelocations(ELF_FILE *file);

// Bytes [offset, offset + size) lie inside the image (64-bit arithmetic).
inline bool _InImage(const ELF_FILE *file, U64 offset, U64 size)
{
    return offset <= file->image.size() && size <= file->image.size() - offset;
}

// Name of an ELF symbol from ".strtab"; null without that table or a bad offset.
const char *_GetElfSymName(ELF_FILE *file, U32 index);
