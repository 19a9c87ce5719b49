// Test helpers for the program database: sample list, readelf line rows, addr2line answers.
#pragma once

#include "foundation/Types.h"

#include <map>
#include <string>
#include <vector>

// One row of `readelf --debug-dump=decodedline`: file name part, line (-1 for "-", the end of a
// sequence; 0 for a row of code that belongs to no line, as Clang emits), address.
struct ReadelfLineRow {
    std::string file;
    int line;
    U32 addr;
    bool stmt = true;   // readelf's Stmt column
};
std::vector<ReadelfLineRow> ReadelfLineRows(const std::string &path);

// file name part and line per address, from the target's addr2line (one call for all).
struct Addr2LineAnswer {
    std::string file;   // "??" when unknown
    int line;           // 0 when unknown
};
std::map<U32, Addr2LineAnswer> Addr2Line(const std::string &path, const std::vector<U32> &addrs);

// Sample names (without .elf) of the demo firmware in every DWARF version, architecture and
// optimisation, built by GCC and by Clang.
std::vector<std::string> DemoSampleNames();
// The Clang builds among them.
std::vector<std::string> ClangDemoSampleNames();

std::string BaseName(const std::string &path);
