// The reference listing of a fixture: binutils objdump output parsed into instruction lines.
#include "ObjdumpListing.h"

#include <cstdio>
#include <regex>

namespace {
// "<addr>:\t<raw>\t<mnemonic>[\t<operands>]"
const std::regex s_lineRe(R"(^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*\t(\S+)(?:\s+(.*))?$)");
// "<addr>:\t<byte> <byte> ...   <characters>", the hex dump of a data object.
const std::regex s_dumpRe(R"(^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s.*$)");
// "<hex> <symbol>" as objdump prints resolved targets.
const std::regex s_targetRe(R"((?:^|[ ,])([0-9a-f]+) <[^>]*>)");
}  // namespace

// Has three outcomes that Run tells apart: true for an instruction, false with a mnemonic filled
// in for a directive such as ".word", and false with the line untouched when the text has another
// form.
bool ObjdumpListing::ParseLine(const std::string& text, Line* pLine)
{
    std::smatch m;
    if (!std::regex_match(text, m, s_lineRe))
        return false;
    std::string raw = m[2];
    uint32_t digits = 0;
    // Counts hex digits without the spaces, so the grouping does not matter: "f000 f800" and
    // "18001197" both have 8 digits and are 4 bytes long.
    for (char c : raw)
        digits += c != ' ';
    pLine->addr = std::stoull(m[1], nullptr, 16);
    pLine->length = digits / 2;
    pLine->raw = raw;
    pLine->mnemonic = m[3];
    std::string ops = m[4];
    // Comments: "@ ..." (ARM) and "# ..." (RISC-V) hold literal addresses, not targets.
    size_t c = ops.find("\t@");
    if (c == std::string::npos)
        c = ops.find(" @ ");
    if (c == std::string::npos)
        c = ops.find(" # ");
    if (c != std::string::npos)
        ops.erase(c);
    while (!ops.empty() && (ops.back() == ' ' || ops.back() == '\t'))
        ops.pop_back();
    pLine->operands = ops;
    std::smatch t;
    pLine->hasTarget = std::regex_search(ops, t, s_targetRe);
    pLine->target = pLine->hasTarget ? std::stoull(t[1], nullptr, 16) : 0;
    return pLine->mnemonic[0] != '.';
}

bool ObjdumpListing::ParseDump(const std::string& text)
{
    std::smatch m;
    if (!std::regex_match(text, m, s_dumpRe))
        return false;
    uint64_t addr = std::stoull(m[1], nullptr, 16);
    const std::string bytes = m[2];
    // Each byte takes three characters, two digits and a space, so "00 0a " stores 0x00 at addr
    // and 0x0a at the address after it.
    for (size_t i = 0; i + 2 < bytes.size() + 1; i += 3)
        m_dumped[addr++] = static_cast<uint8_t>(std::stoul(bytes.substr(i, 2), nullptr, 16));
    return true;
}

// Adds to the lists without clearing them, so an object is meant for one file.
bool ObjdumpListing::Run(const std::string& objdump, const std::string& elfPath, std::string* pError)
{
    std::string cmd = "'" + objdump + "' -d '" + elfPath + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        *pError = "cannot run " + objdump;
        return false;
    }
    char buf[1024];
    while (fgets(buf, sizeof(buf), p) != nullptr) {
        std::string text(buf);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // Fresh for each text, because an empty mnemonic is what sends a line on to ParseDump.
        Line line;
        if (ParseLine(text, &line))
            m_lines.push_back(line);
        else if (!line.mnemonic.empty())
            m_dataLines.push_back(line);
        else
            (void)ParseDump(text);
    }
    int rc = pclose(p);
    // An objdump that succeeds but lists no instruction is a failure too, or the tests would pass
    // over an empty listing.
    if (rc != 0 || m_lines.empty()) {
        *pError = objdump + " failed on " + elfPath;
        return false;
    }
    return true;
}
