// Memory and symbols that the fake plugin host serves: loaded ELF sections or hand-placed bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Test-only model of a program: byte ranges by address plus the symbols of
// the ELF symbol table. Owned by a test; the fake host reads it from the
// test's thread and from threads the test starts (read-only then).
class TestMemory {
public:
    struct Symbol {
        std::string name;
        uint64_t value = 0;
        uint64_t size = 0;
        uint8_t type = 0;     // STT_*
        uint8_t bind = 0;     // STB_*
    };

    // Loads the SHF_ALLOC PROGBITS sections and the symbols of an ELF32
    // little-endian file. false with a message for any malformed input.
    bool LoadElf(const std::string& path, std::string* pError);

    // Places bytes at addr (tests of hand-encoded instructions).
    void AddBytes(uint64_t addr, const std::vector<uint8_t>& bytes);

    // 0 when the whole range lies inside one block, else -1.
    int Read(uint64_t addr, uint32_t numBytes, void* pData) const;

    const Symbol* FindSymbol(const std::string& name) const;
    const std::vector<Symbol>& Symbols() const { return m_symbols; }

    // Mapping symbol ("$" + letter...) covering addr: name, start, next start; 0 found.
    int MapSymAt(uint64_t addr, const char** ppName, uint64_t* pStart, uint64_t* pEnd) const;
    // Function symbol containing addr: 1 found, 0 none.
    int FunctionAt(uint64_t addr, const char** ppName, uint64_t* pStart, uint64_t* pEnd) const;

    // Start and end of the text section (the first executable block).
    uint64_t TextStart() const { return m_textStart; }
    uint64_t TextEnd() const { return m_textEnd; }

private:
    bool LoadSections(const std::vector<uint8_t>& file, std::string* pError);
    bool LoadSymbols(const std::vector<uint8_t>& file, std::string* pError);

    struct Block {
        uint64_t addr;
        std::vector<uint8_t> bytes;
    };
    std::vector<Block> m_blocks;
    std::vector<Symbol> m_symbols;
    std::vector<const Symbol*> m_mapSyms;   // sorted by address
    uint64_t m_textStart = 0;
    uint64_t m_textEnd = 0;
};
