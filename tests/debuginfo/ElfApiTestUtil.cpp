// Test helpers for the program database.
#include "ElfApiTestUtil.h"

#include "DebugInfoTestUtil.h"
#include "tests/support/DatabaseServices.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

// Turns the text that readelf and addr2line print into rows and maps that tests can compare
// against, and builds the lists of demo sample names. Both parsers run their tool through
// RunCommand, read its output line by line and cut paths to the last component with BaseName, so
// directory prefixes do not affect a comparison. The Clang list is filtered from the full one, so
// the sample names are spelled out once.
std::string BaseName(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<ReadelfLineRow> ReadelfLineRows(const std::string &path)
{
    std::vector<ReadelfLineRow> rows;
    std::istringstream in(RunCommand(std::string(TAVIX_READELF) + " -W --debug-dump=decodedline " + path));
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream line(text);
        std::string file, lineNo, addr;
        if (!(line >> file >> lineNo >> addr) || file == "File" || addr.empty())
            continue;
        char *end = nullptr;
        const unsigned long a = strtoul(addr.c_str(), &end, 16);
        // Headings and prose drop out here: the third word must be hexadecimal to its last
        // character.
        if (*end || (!isdigit((unsigned char)lineNo[0]) && lineNo != "-"))
            continue;
        // The Stmt column ("x") ends the line; a view number may stand before it.
        const bool stmt = text.find_last_not_of(" \t") != std::string::npos && text[text.find_last_not_of(" \t")] == 'x';
        rows.push_back({BaseName(file), lineNo == "-" ? -1 : atoi(lineNo.c_str()), (U32)a, stmt});
    }
    return rows;
}

std::map<U32, Addr2LineAnswer> Addr2Line(const std::string &path, const std::vector<U32> &addrs)
{
    std::map<U32, Addr2LineAnswer> out;
    const std::string tool = path.find("rv32") != std::string::npos ? "riscv64-unknown-elf-addr2line"
                                                                     : "arm-none-eabi-addr2line";
    // Splitting keeps each command line short: 1200 addresses take three runs, of 500, 500 and
    // 200.
    const size_t batch = 500;
    for (size_t i = 0; i < addrs.size(); i += batch) {
        std::string cmd = tool + " -e " + path;
        const size_t n = std::min(batch, addrs.size() - i);
        char buf[16];
        for (size_t k = 0; k < n; ++k) {
            snprintf(buf, sizeof buf, " 0x%x", addrs[i + k]);
            cmd += buf;
        }
        std::istringstream in(RunCommand(cmd));
        std::string text;
        // addr2line answers in the order asked, so line k belongs to address i + k; addresses left
        // without a line get no entry.
        for (size_t k = 0; k < n && std::getline(in, text); ++k) {
            // The last colon is the separator, as the path may hold others; atoi turns "?" into 0.
            const size_t colon = text.rfind(':');
            Addr2LineAnswer a {"??", 0};
            if (colon != std::string::npos) {
                a.file = BaseName(text.substr(0, colon));
                a.line = atoi(text.c_str() + colon + 1);
            }
            out[addrs[i + k]] = a;
        }
    }
    return out;
}

std::vector<std::string> DemoSampleNames()
{
    std::vector<std::string> names;
    for (const char *dw : {"demo", "demo_dwarf4", "demo_dwarf2", "demo_clang", "demo_clang_dwarf4"})
        for (const char *arch : {"cortexm", "rv32"})
            for (const char *opt : {"O0", "O2"})
                names.push_back(std::string(dw) + "_" + arch + "_" + opt);
    return names;
}

std::vector<std::string> ClangDemoSampleNames()
{
    std::vector<std::string> names = DemoSampleNames();
    // Keeps 8 of the 20 names, since "_clang" also matches the demo_clang_dwarf4 ones.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string &n) { return n.find("_clang") == std::string::npos; }),
                names.end());
    return names;
}
