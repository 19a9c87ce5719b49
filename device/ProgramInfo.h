// What the device engine asks of the program database: line and function at an address.
#pragma once

#include "foundation/Types.h"

// The 40-byte data location record of the debug information, copied whole by
// the location jobs. Layout shared with the debug-information reader.
struct ELF_SYM_LOC_PART {
    I32 kind;
    U32 address;
    U32 reg;
    I32 offset;
};
struct ELF_SYM_LOC {
    I32 kind;     // 1 constant, 2 memory, 3 memory + offset, 4 register, 5 register + offset, ...
    U32 address;
    U32 reg;      // register number (a core register index)
    I32 offset;
    ELF_SYM_LOC_PART inner;
    U64 constant;
};
static_assert(sizeof(ELF_SYM_LOC) == 40, "location record size");

enum SYM_LOC_KINDS {
    SYM_LOC_CONSTANT = 1,
    SYM_LOC_MEMORY = 2,
    SYM_LOC_MEMORY_OFFSET = 3,
    SYM_LOC_REGISTER = 4,
    SYM_LOC_REGISTER_OFFSET = 5,
};

// The queries of the halt handling. The program database implements them
// (each takes the database mutex itself; the device mutex is taken first).
// Thread: the device thread.
class IProgramInfo {
public:
    virtual ~IProgramInfo() = default;
    // Last source location (file index, line) at the address; false when none.
    virtual bool GetSrcLocAtAddr(U32 addr, I64 *fileIdx, I64 *line) = 0;
    // Innermost function at the address: handle (0 none), start and size.
    virtual U64 GetFuncAtAddr(U32 addr, U32 *start, U32 *size) = 0;
};

// The answers while no program database is attached: nothing is known.
class CNullProgramInfo : public IProgramInfo {
public:
    bool GetSrcLocAtAddr(U32, I64 *, I64 *) override { return false; }
    U64 GetFuncAtAddr(U32, U32 *, U32 *) override { return 0; }
};
