// Front door of the ELF/DWARF symbol module: open files, sections, segments, symbol handles.
#pragma once

#include "foundation/Log.h"
#include "foundation/Types.h"

#include <cstddef>

// The symbol module holds its open files in module globals and has no lock of
// its own: the program database serialises every call under its mutex.

// A symbol of the debug information or of the ELF symbol table; 0 is none.
// Layout: marker 0xE0FE0F (bits 63-40), file slot (37-35), kind (34-32),
// symbol ID (31-0). Handles are plain values and are never freed.
typedef U64 ELF_SYM_HANDLE;

// One open program file. Opaque outside the module.
struct ELF_FILE;

// Results of the module's int functions.
enum ELF_RESULT {
    ELF_OK = 0,
    ELF_ERR_FAILED = -1,   // bad index, no data, unknown file
};

// Byte orders returned by ELF_GetByteOrder.
enum ELF_BYTE_ORDER { ELF_LITTLE_ENDIAN = 0, ELF_BIG_ENDIAN = 1, ELF_UNKNOWN_ENDIAN = 2 };

// One relocation entry of an SHT_REL (9) or SHT_RELA (4) section, in host byte order.
struct ELF_RELOC_ENTRY {
    U32 type;      // r_info & 0xFF
    U32 offset;    // r_offset
    U32 symIdx;    // r_info >> 8
    I32 addend;    // SHT_RELA only, else 0
};

// What the core layer tells the module about the target core. The core layer
// sets them when a program file is attached; until then alignment 1 and
// registers 0 apply.
struct ELF_CORE_PARAMS {
    U32 alignment;   // smallest instruction size: aligns function addresses
    U32 raRegister;  // return-address register number
    U32 spRegister;  // stack-pointer register, the column whose caller value is the CFA
};
void ELF_SetCoreParams(const ELF_CORE_PARAMS &params);
ELF_CORE_PARAMS ELF_GetCoreParams();

// The module's message sink (text, flags). Defaults to LogElfLibMsg.
typedef void (*ELF_MSG_CALLBACK)(const char *text, MSG_INFO_FLAGS flags);
void ELF_SetMessageCallback(ELF_MSG_CALLBACK callback);
// Trace lines of handle-taking functions: on exactly when a log file is set.
void ELF_SetTrace(bool on);

// Opens a program file (32-bit ELF, either byte order). Null on failure; the
// reason goes to the message callback. Only one file can be open at a time.
ELF_FILE *ELF_Open(const char *path);
// Opens an image already in memory (the bytes are copied), as ELF_Open does after reading.
ELF_FILE *ELF_OpenImage(const U8 *data, size_t size);
void ELF_Close(ELF_FILE *file);

// File accessors: 0 (or null) for a file in no slot, a header not read or an
// index out of range.
int ELF_GetByteOrder(ELF_FILE *file);          // ELF_BYTE_ORDER
int ELF_GetFileClass(ELF_FILE *file);          // 1 32-bit; 3 unknown file
U32 ELF_GetEntryPoint(ELF_FILE *file);

int ELF_GetNumSegments(ELF_FILE *file);
U32 ELF_GetSegmentType(ELF_FILE *file, int index);
U32 ELF_GetSegmentVAddr(ELF_FILE *file, int index);
U32 ELF_GetSegmentPAddr(ELF_FILE *file, int index);
U32 ELF_GetSegmentFileSize(ELF_FILE *file, int index);
const U8 *ELF_GetSegmentData(ELF_FILE *file, int index);
U32 ELF_GetSegmentSectionOffset(ELF_FILE *file, int index);

int ELF_GetNumSections(ELF_FILE *file);
U32 ELF_GetSectionAddr(ELF_FILE *file, int index);
U32 ELF_GetSectionSize(ELF_FILE *file, int index);
U32 ELF_GetSectionOffset(ELF_FILE *file, int index);
U32 ELF_GetSectionFlags(ELF_FILE *file, int index);   // 0 also while the file is not ready
U32 ELF_GetSectionType(ELF_FILE *file, int index);
U32 ELF_GetSectionEntSize(ELF_FILE *file, int index);
// Pointer to the section's bytes; null when the section has no bytes in the file.
const U8 *ELF_GetSectionData(ELF_FILE *file, int index);
// Text at an offset of a section; null unless it is NUL-terminated inside the section.
const char *ELF_GetSectionString(ELF_FILE *file, int index, U32 offset);
const char *ELF_GetSectionName(ELF_FILE *file, int index);
int ELF_FindSection(ELF_FILE *file, const char *name);   // -1 when none
// Entries of a section of the current file; 0 when its entry size is 0.
U32 ELF_GetSectionEntryCount(int index);
// 0 and the entry, or ELF_ERR_FAILED.
int ELF_GetRelocEntry(ELF_FILE *file, int section, U32 entry, ELF_RELOC_ENTRY *out);

// Symbol-table functions (0 / -1 while the file is not ready).
U32 ELF_GetNumSyms(ELF_FILE *file);
U32 ELF_GetNumFuncSyms(ELF_FILE *file);
int ELF_GetFuncSymIdx(ELF_FILE *file, int position);                 // -1 when out of range
int ELF_FindFuncSymIdx(ELF_FILE *file, U32 address, bool exact);     // -1 when none
ELF_SYM_HANDLE ELF_GetSymHandleByIdx(ELF_FILE *file, int index);     // 0 when out of range

// Handle queries; neutral results for invalid handles.
int ELF_GetSymType(ELF_SYM_HANDLE sym);         // DWARF tag or ELF type; 0xFFFF invalid
int ELF_GetSymBinding(ELF_SYM_HANDLE sym);      // ELF binding; 16 for anything else
U32 ELF_GetSymValue(ELF_SYM_HANDLE sym);        // ELF value; 0 for anything else
int ELF_GetSymSectionIdx(ELF_SYM_HANDLE sym);   // -1 invalid
int ELF_GetSymAddrRangeCnt(ELF_SYM_HANDLE sym);
U32 ELF_GetSymAddrRangeLo(ELF_SYM_HANDLE sym, int index);
U32 ELF_GetSymAddrRangeHi(ELF_SYM_HANDLE sym, int index);
