// Reference readings of DWARF for the tests: llvm-dwarfdump entries, objdump frame tables, GCC .su files.
#pragma once

#include "foundation/Types.h"

#include <map>
#include <string>
#include <vector>

// One location-list entry as llvm-dwarfdump resolves it: [low, high) and the expression text.
struct DumpLocEntry {
    U32 low, high;
    std::string expr;
};

// One entry of llvm-dwarfdump --debug-info: offset, tag, depth and attribute texts.
struct DumpEntry {
    U32 offset = 0;
    std::string tag;
    int depth = 0;
    std::map<std::string, std::string> attrs;   // value text without the outer parentheses
    bool hasLocList = false;                    // DW_AT_location is a list (else an expression or absent)
    std::vector<DumpLocEntry> locList;
    bool hasFrameBaseList = false;
    std::vector<DumpLocEntry> frameBaseList;
    std::string Name() const;                   // DW_AT_name without quotes
    bool Has(const std::string &attr) const { return attrs.count(attr) != 0; }
};
// Empty when llvm-dwarfdump is missing.
std::vector<DumpEntry> DwarfDumpEntries(const std::string &elfPath);

// One row of objdump --dwarf=frames-interp: the address, the CFA register and
// offset, and per register column its rule text ("c-8", "u", ...).
struct FrameRow {
    U32 loc;
    U32 cfaReg;
    I32 cfaOffset;
    std::map<U32, std::string> regs;
};
struct FrameFde {
    U32 low, high;
    std::vector<FrameRow> rows;
};
// riscv: the file uses RISC-V register names.
std::vector<FrameFde> ObjdumpFrames(const std::string &elfPath, bool riscv);

// Function name -> static stack bytes from GCC's .su files of a firmware.
std::map<std::string, int> StackUsageReports(const std::string &elfPath);
