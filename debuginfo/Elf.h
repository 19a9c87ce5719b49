// Front door of the ELF/DWARF symbol module: open files, sections, segments, symbol handles.
#pragma once

#include "foundation/Log.h"
#include "foundation/Types.h"

#include <cstddef>
#include <vector>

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

// Progress of the debug-information parse in ELF_Open: units read so far and
// their number, called on the opening thread while other threads read units.
// Returning false stops the open, which then fails with "loading was stopped.".
typedef bool (*ELF_LOAD_OBSERVER)(void *context, int done, int total);
// Sets the observer of the opens that follow (null: none).
void ELF_SetLoadObserver(ELF_LOAD_OBSERVER observer, void *context);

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

// ---------------------------------------------------------------------------
// Data locations, array descriptions and the symbol API over the debug information.

// Kinds of ELF_SYM_LOC.
enum ELF_SYM_LOC_KIND {
    SYM_LOC_NONE = 0,
    SYM_LOC_CONST = 1,              // the constant in value
    SYM_LOC_MEM = 2,                // memory at address
    SYM_LOC_MEM_OFF = 3,            // memory at address + offset
    SYM_LOC_REG = 4,                // in the register
    SYM_LOC_REG_OFF = 5,            // the value register + offset
    SYM_LOC_DEREF_OFF = 6,          // memory at (value of the inner location) + offset
    SYM_LOC_SP_OFF = 7,
    SYM_LOC_BP_OFF = 8,
    SYM_LOC_CFA_OFF = 9,
    SYM_LOC_MEM_SP_OFF = 10,
    SYM_LOC_MEM_BP_OFF = 11,
    SYM_LOC_MEM_CFA_OFF = 12,
    SYM_LOC_PARENT_VALUE_OFF = 13,
    SYM_LOC_PARENT_LOC_OFF = 14,
    SYM_LOC_ENTRY_VALUE = 15,       // the inner location's value on entry to the function
    SYM_LOC_STACK_VALUE = 16,       // the value the inner location denotes
    SYM_LOC_EXPR = 17,              // a location expression of registered number `value`, evaluated in a frame
};

// Pseudo registers of call-frame rules.
constexpr U32 ELF_REG_UNDEFINED = 1034;
constexpr U32 ELF_REG_SAME_VALUE = 1035;

// The inner location of an ELF_SYM_LOC: the same shape without inner location and value.
struct ELF_SYM_LOC_BASE {
    I32 kind;
    U32 address;
    U32 reg;
    I32 offset;
};

// Where a symbol's data is at a program counter; all zero means no location.
// A plain value, copied whole (40 bytes) by the jobs that carry it.
struct ELF_SYM_LOC {
    I32 kind;
    U32 address;
    U32 reg;
    I32 offset;
    ELF_SYM_LOC_BASE inner;
    U64 value;   // kind 1: the integer, or the implicit value's bytes
};
static_assert(sizeof(ELF_SYM_LOC) == 40, "ELF_SYM_LOC is a 40-byte record");
typedef std::vector<ELF_SYM_LOC> ELF_SYM_LOCS;

// Array description of a symbol's type; all zero for a non-array.
constexpr int ELF_MAX_ARRAY_DIMS = 10;
struct ELF_ARRAY_INFO {
    I32 totalSize;
    I32 elemSize;
    I32 elemCount;
    I32 dimCount;
    I32 dims[ELF_MAX_ARRAY_DIMS];   // outermost first
};

// Handle queries over DWARF entries (ELF symbol-table handles where stated);
// neutral results for invalid handles.
const char *ELF_GetSymName(ELF_SYM_HANDLE sym);                 // null invalid
U32 ELF_GetSymSize(ELF_SYM_HANDLE sym);
ELF_SYM_LOC ELF_GetSymLoc(ELF_SYM_HANDLE sym, U32 pc);
int ELF_GetSymSign(ELF_SYM_HANDLE sym);
// 1 when the symbol's type (or the type itself) is a pointer to a function.
int ELF_IsSymFuncPointer(ELF_SYM_HANDLE sym);
int ELF_GetSymAccessibility(ELF_SYM_HANDLE sym);
int ELF_GetSymBitWidth(ELF_SYM_HANDLE sym);
int ELF_GetSymBitOffset(ELF_SYM_HANDLE sym);
const char *ELF_GetSymDataTypeName(ELF_SYM_HANDLE sym);         // null invalid
const char *ELF_GetSymDeclFileName(ELF_SYM_HANDLE sym);         // "" invalid
const char *ELF_GetSymCallFileName(ELF_SYM_HANDLE sym);         // "" invalid
int ELF_GetSymDeclLine(ELF_SYM_HANDLE sym);                     // -1 invalid
// The declaring line (-1 none) and, in *file, the declaring file as the
// unit's line table names it: null when the table names none, where
// ELF_GetSymDeclFileName gives the unit's name. Writes no shared buffer:
// several threads may ask at once.
int ELF_GetSymDeclLineAndFile(ELF_SYM_HANDLE sym, const char **file);
int ELF_GetSymCallLine(ELF_SYM_HANDLE sym);                     // -1 invalid
ELF_SYM_HANDLE ELF_GetSymDataType(ELF_SYM_HANDLE sym, int flag);   // flag: a type stands for itself
int ELF_GetSymMemberCount(ELF_SYM_HANDLE sym);
ELF_SYM_HANDLE ELF_GetSymMember(ELF_SYM_HANDLE sym, int index);
int ELF_GetSymMemberIdx(ELF_SYM_HANDLE sym, const char *name);  // -1 none
int ELF_GetSymMemberOffset(ELF_SYM_HANDLE sym);                 // -1 none
int ELF_GetSymInheritanceCnt(ELF_SYM_HANDLE sym);
ELF_SYM_HANDLE ELF_GetSymInheritance(ELF_SYM_HANDLE sym, int index);
ELF_SYM_HANDLE ELF_GetSymAbstrInstance(ELF_SYM_HANDLE sym);
int ELF_GetSymDebugType(ELF_SYM_HANDLE sym);                    // 1 ELF symbol-table handle, else 0
ELF_ARRAY_INFO ELF_GetSymArrayInfo(ELF_SYM_HANDLE sym);
// Size of the entry's constant value (0 none); *data points at a module buffer valid until the next call.
int ELF_GetSymConstValueData(ELF_SYM_HANDLE sym, const U8 **data);
// Ancestors nearest first, at most 64; the count. Null out asks only for the count.
int ELF_GetSymAncestors(ELF_SYM_HANDLE sym, ELF_SYM_HANDLE *out);
// Display text of a location in a shared 64-byte buffer, valid until the next call.
const char *ELF_GetSymLocText(ELF_SYM_LOC loc);

// What a location expression reads of the halted target, as the frame it is
// evaluated for sees it. Each answer is false when the value is unknown.
class ELF_LOC_TARGET {
public:
    virtual ~ELF_LOC_TARGET() = default;
    virtual bool ReadReg(U32 dwarfReg, U64 *value) = 0;
    virtual bool ReadMem(U64 address, U32 size, U8 *out) = 0;   // size 1 to 8
    virtual bool FrameBase(U64 *value) = 0;
    virtual bool Cfa(U64 *value) = 0;
};
// Evaluates a SYM_LOC_EXPR location: memory (SYM_LOC_MEM), a register
// (SYM_LOC_REG), or the value itself (SYM_LOC_CONST; a composite of pieces is
// read into one value of at most 8 bytes). All zero when the value is
// unavailable: an operation that cannot be evaluated, a stack too short, a
// read that fails, a missing piece, or a value on entry the target does not
// give (only an ELF_ENTRY_VALUE_TARGET, ElfCallSites.h, gives such values).
ELF_SYM_LOC ELF_EvalLocExpr(const ELF_SYM_LOC &loc, ELF_LOC_TARGET &target);
// The same for expression bytes (little-endian, 4-byte addresses; no indexed operations).
ELF_SYM_LOC ELF_EvalLocExprBytes(const U8 *bytes, size_t length, ELF_LOC_TARGET &target);

// Lists of a file built by the debug-information parse: count and handle by index.
int ELF_GetNumCompUnits(ELF_FILE *file);
ELF_SYM_HANDLE ELF_GetCompUnitSym(ELF_FILE *file, int index);
int ELF_GetNumGlobalVars(ELF_FILE *file);
ELF_SYM_HANDLE ELF_GetGlobalVarSym(ELF_FILE *file, int index);
int ELF_GetNumTypes(ELF_FILE *file);
ELF_SYM_HANDLE ELF_GetTypeSym(ELF_FILE *file, int index);
int ELF_GetNumNamespaces(ELF_FILE *file);
ELF_SYM_HANDLE ELF_GetNamespaceSym(ELF_FILE *file, int index);
int ELF_GetNumFuncs(ELF_FILE *file);
ELF_SYM_HANDLE ELF_GetFuncSym(ELF_FILE *file, int index);
int ELF_GetNumInlineFuncs(ELF_FILE *file);
ELF_SYM_HANDLE ELF_GetInlineFuncSym(ELF_FILE *file, int index);
// 1 C, 2 C++ (once any compilation unit is C++); 0 for no file.
int ELF_GetSourceLanguage(ELF_FILE *file);
// Highest DWARF version among the compilation units; 0 for none.
int ELF_GetDwarfVersion(ELF_FILE *file);

// Functions on the program file (the module's current file).
ELF_SYM_HANDLE ELF_GetEntryFuncSym();
int ELF_GetNumSrcFiles();
int ELF_GetNumLineRows();
I64 ELF_GetLineAddr(int row);   // mapped to the target; negative when the row does not exist
U32 ELF_GetFdeStartAddr(int index);
U32 ELF_GetFdeEndAddr(int index);
int ELF_GetNumFdes();
// One location per register column 0..n-1 saying where the caller's value is
// at the code address; n (cut to 512), or 0 when no frame description covers it.
int ELF_GetCallerRegLocs(U32 pc, int n, ELF_SYM_LOC *out);
// Largest CFA offset of the frame description covering the address; -1 when none.
int ELF_GetStackUsage(U32 pc);
// The static call graph names the file its stack-usage queries work on; until then they answer -1.
void ELF_SetStackUsageFile(ELF_FILE *file);

// Symbol relocation table: link addresses mapped to target addresses.
// A range text is "*", two numbers joined by "-" (unsigned 32-bit), a section
// name or a symbol name. Always 0; a text that resolves to nothing is reported.
int ELF_AddRelocation(const char *rangeText, I32 offset);
U32 ELF_RelocateAddr(U32 addr, int lowInclusive, int highInclusive);
U32 ELF_UnrelocateAddr(U32 addr, int lowInclusive, int highInclusive);
I64 ELF_GetEntryPC(ELF_FILE *file);                   // -1 when not ready
ELF_SYM_LOC ELF_GetSymLocAt(ELF_SYM_HANDLE sym, U32 pc);
U32 ELF_GetSymAddr(ELF_SYM_HANDLE sym);
I64 ELF_GetSymEndAddr(ELF_SYM_HANDLE sym, int index);
U32 ELF_GetSectionLoadAddr(ELF_FILE *file, int index);
const U8 *ELF_GetSegmentDataAt(U32 start, U32 end);   // null when no segment covers [start, end)

// One loadable range of the program file: [start, end) and its bytes (null when none).
struct ELF_SEGMENT_RANGE {
    U32 start;
    U32 end;
    const U8 *data;
};
// The program file's loadable ranges and their count (null and 0 when none).
const ELF_SEGMENT_RANGE *ELF_GetSegmentRanges(int *count);

// Names under which the core layer and the call graph know some of the above.
int ELF_FindSymIdxAtAddr(ELF_FILE *file, U32 address, int flag);   // symbol at the address; -1 none
U32 ELF_GetSymValueRelocated(ELF_SYM_HANDLE sym);
int ELF_GetStackUsageAtAddr(U32 pc);
const U8 *ELF_GetDataPtr(U32 start, U32 end);
