// The reference listing of a fixture: binutils objdump output parsed into instruction lines.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Runs objdump -d on a file and keeps its instruction lines apart from its
// data: the directives (".word" and the like) of data regions in code, and
// the bytes of data objects, which objdump dumps in hex. Test thread only.
class ObjdumpListing {
public:
    struct Line {
        uint64_t addr = 0;
        uint32_t length = 0;       // bytes, from the raw encoding column
        std::string raw;           // that column as objdump writes it ("18001197", "f000 f800")
        std::string mnemonic;
        std::string operands;      // without objdump's trailing comment
        bool hasTarget = false;    // an address objdump resolved to a symbol
        uint64_t target = 0;
    };

    // false with a message when objdump cannot run or lists nothing.
    bool Run(const std::string& objdump, const std::string& elfPath, std::string* pError);

    const std::vector<Line>& Lines() const { return m_lines; }
    // Data directive lines: mnemonic ".word", ".short" or ".byte", length from the raw column.
    const std::vector<Line>& DataLines() const { return m_dataLines; }
    // Hex-dumped bytes of data objects by address (runs of zeros objdump elides are absent).
    const std::map<uint64_t, uint8_t>& DumpedBytes() const { return m_dumped; }

    // Parses one line of objdump output; false when it is no instruction line.
    static bool ParseLine(const std::string& text, Line* pLine);

private:
    bool ParseDump(const std::string& text);

    std::vector<Line> m_lines;
    std::vector<Line> m_dataLines;
    std::map<uint64_t, uint8_t> m_dumped;
};
