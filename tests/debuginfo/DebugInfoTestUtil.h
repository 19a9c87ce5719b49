// Test helpers for the symbol module: fixture paths, readelf output, message capture, DWARF tree walk.
#pragma once

#include "debuginfo/Elf.h"
#include "debuginfo/SymHandles_p.h"

#include <string>
#include <vector>

std::string SamplePath(const std::string &name);    // <samples>/<name>.elf
std::string FixturePath(const std::string &name);   // built tiny fixtures
bool FileExists(const std::string &path);

// Output of a shell command; empty when it failed.
std::string RunCommand(const std::string &command);

struct ReadelfSection { int index; std::string name; U32 addr, offset, size; };
struct ReadelfSymbol { int index; U32 value, size; std::string type, bind, ndx, name; };
struct ReadelfReloc { U32 offset, info; };
std::vector<ReadelfSection> ReadelfSections(const std::string &path);
std::vector<ReadelfSymbol> ReadelfSymbols(const std::string &path);
// Relocation entries of one section, e.g. ".rel.text".
std::vector<ReadelfReloc> ReadelfRelocs(const std::string &path, const std::string &section);

// Collects the module's messages while alive.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    std::vector<std::string> texts;
    std::vector<int> flags;
    bool Has(const std::string &text) const;
};

// Every entry of every compilation unit, kept (pre-order, so a unit's entries follow it).
std::vector<ELF_DIE *> WalkAllEntries(ELF_FILE *file, size_t limit = 200000);
// First kept entry with the tag and own name (tag < 0: any tag); null when none.
ELF_DIE *FindEntry(const std::vector<ELF_DIE *> &entries, int tag, const char *name);

// Reads everything a session may read of an open file (segments, sections,
// symbols, line rows and their paths, source files, functions, and entries
// with names, types, ranges, ancestors, members and file names), for the
// damaged-file tests and the fuzz target: it must neither crash nor read outside the file.
void ReadEverything(ELF_FILE *file);
