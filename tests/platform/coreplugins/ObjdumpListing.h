// The reference listing of a fixture: binutils objdump output parsed into instruction lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs objdump -d on a file and keeps its instruction lines (data
// directives such as ".word" are dropped). Test thread only.
class ObjdumpListing {
public:
    struct Line {
        uint64_t addr = 0;
        uint32_t length = 0;       // bytes, from the raw encoding column
        std::string mnemonic;
        std::string operands;      // without objdump's trailing comment
        bool hasTarget = false;    // an address objdump resolved to a symbol
        uint64_t target = 0;
    };

    // false with a message when objdump cannot run or lists nothing.
    bool Run(const std::string& objdump, const std::string& elfPath, std::string* pError);

    const std::vector<Line>& Lines() const { return m_lines; }

    // Parses one line of objdump output; false when it is no instruction line.
    static bool ParseLine(const std::string& text, Line* pLine);

private:
    std::vector<Line> m_lines;
};
