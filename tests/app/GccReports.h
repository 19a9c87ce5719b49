// GCC's stack-usage and call-graph reports of a sample build, and the worst case they imply.
#pragma once

#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

// One line per function of its own stack bytes (<elf>-<source>.su), and the
// call graph (<elf>-<source>.ci) with an indirect call as "__indirect_call".
struct GccGraph {
    std::map<std::string, int> own;
    std::map<std::string, std::set<std::string>> calls;
};

// Reads the reports that lie beside the ELF file for the named source (its base name).
GccGraph ReadGccReports(const QString &elfPath, const char *source = "profile");

// Worst case over GCC's graph: own bytes plus the largest callee, never
// following a recursion or an indirect call (both reported, never guessed).
int GccWorstCase(const GccGraph &g, const std::string &f, std::set<std::string> *path, bool *recursion, bool *indirect);

// The functions that no function calls (a call of a function to itself names it as a callee).
std::set<std::string> GccRoots(const GccGraph &g);

// From the function down, at each level the callee with the largest worst case
// that is not on the path yet; the names in order.
std::vector<std::string> GccMaxStackPath(const GccGraph &g, const std::string &f);
