// Reference readings of DWARF for the tests: parsers of llvm-dwarfdump, objdump and .su output.
#include "DwarfDumpUtil.h"
#include "DebugInfoTestUtil.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <regex>
#include <sstream>

// Runs external tools on an ELF file and turns their text output into plain records that tests can
// compare with the library's own reading. Each parser reads the output line by line and keeps a
// little state between lines: the open location list for llvm-dwarfdump, the current FDE and its
// column numbers for objdump. Lines that fit no pattern are passed over, so a tool that prints
// nothing gives an empty result. Addresses and register numbers are stored as numbers, rules and
// expressions as text.
std::string DumpEntry::Name() const
{
    auto it = attrs.find("DW_AT_name");
    if (it == attrs.end())
        return "";
    std::string n = it->second;
    if (n.size() >= 2 && n.front() == '"' && n.back() == '"')
        n = n.substr(1, n.size() - 2);
    return n;
}

std::vector<DumpEntry> DwarfDumpEntries(const std::string &elfPath)
{
    std::vector<DumpEntry> out;
    const std::string text = RunCommand("llvm-dwarfdump --debug-info '" + elfPath + "' 2>/dev/null");
    // The run of spaces is captured because the nesting depth is computed from its length.
    static const std::regex kDie(R"(^0x([0-9a-f]+):( +)(DW_TAG_\w+|NULL))");
    static const std::regex kAttr(R"(^\s+(DW_AT_\w+)\t\((.*)$)");
    static const std::regex kListHead(R"(^0x[0-9a-f]+: ?\)?$)");
    static const std::regex kListEntry(R"(^\s+\[0x([0-9a-f]+), 0x([0-9a-f]+)\): (.*)$)");
    std::istringstream in(text);
    std::string line;
    std::vector<DumpLocEntry> *list = nullptr;
    std::smatch m;
    while (std::getline(in, line)) {
        if (list && std::regex_match(line, m, kListEntry)) {
            list->push_back({(U32)std::stoul(m[1], nullptr, 16), (U32)std::stoul(m[2], nullptr, 16), m[3]});
            continue;
        }
        // A list closes on the line of its last entry, so the parenthesis can be removed only once
        // a line that is no entry shows which one was last.
        if (list && !list->empty() && !list->back().expr.empty() && list->back().expr.back() == ')')
            list->back().expr.pop_back();   // the list's closing parenthesis
        // The pointer aims into out.back(), which a later push_back may move, so it is dropped
        // before a new entry can be added.
        list = nullptr;
        if (std::regex_search(line, m, kDie)) {
            if (m[3] == "NULL")
                continue;
            DumpEntry e;
            e.offset = (U32)std::stoul(m[1], nullptr, 16);
            // One space separates offset and tag at the top level and each level adds two: 1 space
            // gives depth 0, 5 spaces give depth 2.
            e.depth = ((int)m[2].length() - 1) / 2;
            e.tag = m[3];
            out.push_back(e);
        } else if (!out.empty() && std::regex_match(line, m, kAttr)) {
            std::string value = m[2];
            const std::string name = m[1];
            // A bare offset as the value means that the entries follow on lines of their own; an
            // expression stays on this line and is stored as text below.
            if ((name == "DW_AT_location" || name == "DW_AT_frame_base") && std::regex_match(value, kListHead)) {
                const bool loc = name == "DW_AT_location";
                (loc ? out.back().hasLocList : out.back().hasFrameBaseList) = true;
                list = loc ? &out.back().locList : &out.back().frameBaseList;
                out.back().attrs[name] = "list";
                continue;
            }
            if (!value.empty() && value.back() == ')')
                value.pop_back();
            out.back().attrs[name] = value;
        }
    }
    return out;
}

namespace {

U32 RegNumber(const std::string &name, bool riscv)
{
    // The position in the table is the DWARF register number: s0 is 8, a0 is 10, t6 is 31.
    static const char *const kRiscv[] = {"zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0",
                                         "a1",   "a2", "a3", "a4", "a5", "a6", "a7", "s2", "s3", "s4", "s5",
                                         "s6",   "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};
    if (name.size() > 1 && name[0] == 'r' && isdigit((unsigned char)name[1]))
        return (U32)std::stoul(name.substr(1));
    if (riscv) {
        // fp is a second name of s0.
        if (name == "fp")
            return 8;
        for (U32 i = 0; i < 32; ++i)
            if (name == kRiscv[i])
                return i;
    } else {
        if (name == "sp")
            return 13;
        if (name == "ra" || name == "lr")
            return 14;
    }
    // Unknown names get a number that is no real column, so callers can filter them by range.
    return 0xFFFFFFFFu;
}

} // namespace

std::vector<FrameFde> ObjdumpFrames(const std::string &elfPath, bool riscv)
{
    std::vector<FrameFde> out;
    const std::string text = RunCommand("objdump --dwarf=frames-interp '" + elfPath + "' 2>/dev/null");
    static const std::regex kFde(R"(FDE cie=[0-9a-f]+ pc=([0-9a-f]+)\.\.([0-9a-f]+))");
    static const std::regex kCfa(R"(^([a-z0-9]+)\+(-?\d+)$)");
    std::istringstream in(text);
    std::string line;
    std::vector<U32> columns;
    std::smatch m;
    bool inFde = false;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, kFde)) {
            out.push_back({(U32)std::stoul(m[1], nullptr, 16), (U32)std::stoul(m[2], nullptr, 16), {}});
            inFde = true;
            columns.clear();
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        // A blank line or a CIE header ends the current FDE, which keeps the CIE's own rows out of
        // the result.
        if (w.empty() || std::find(w.begin(), w.end(), "CIE") != w.end()) {
            inFde = false;
            continue;
        }
        if (!inFde)
            continue;
        if (w[0] == "LOC") {
            // Words 0 and 1 are the LOC and CFA headings; registers start at word 2, so column i -
            // 2 belongs to word i in the rows too.
            for (size_t i = 2; i < w.size(); ++i)
                columns.push_back(RegNumber(w[i], riscv));
            continue;
        }
        std::smatch c;
        // Rows whose CFA is not register+offset, such as an expression, are left out.
        if (w.size() < 2 || !std::regex_match(w[1], c, kCfa))
            continue;
        FrameRow row {(U32)std::stoul(w[0], nullptr, 16), RegNumber(c[1], riscv), (I32)std::stol(c[2]), {}};
        for (size_t i = 2; i < w.size() && i - 2 < columns.size(); ++i)
            row.regs[columns[i - 2]] = w[i];
        out.back().rows.push_back(row);
    }
    return out;
}

std::map<std::string, int> StackUsageReports(const std::string &elfPath)
{
    std::map<std::string, int> out;
    const QFileInfo elf(QString::fromStdString(elfPath));
    // Reports are found by name beside the ELF file: demo.elf matches demo.elf-main.su.
    const QStringList reports = elf.dir().entryList({elf.fileName() + "-*.su"}, QDir::Files);
    for (const QString &r : reports) {
        const std::string text = RunCommand("cat '" + elf.dir().filePath(r).toStdString() + "'");
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // file:line:column:name <tab> bytes <tab> qualifiers
            const size_t tab = line.find('\t');
            const size_t colon = line.rfind(':', tab);
            if (tab == std::string::npos || colon == std::string::npos)
                continue;
            // "main.c:12:5:main", a tab and "24" store 24 under main. When a name occurs again,
            // the later line replaces the earlier one.
            out[line.substr(colon + 1, tab - colon - 1)] = std::stoi(line.substr(tab + 1));
        }
    }
    return out;
}
