// A tiny reader of 32-bit little-endian ELF files for the probe tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The loadable segments and the symbols of one firmware file. Bounds-checked:
// a broken file gives an error text. Thread: the test's.
class TestElf {
public:
    struct Segment {
        uint32_t loadAddr;          // physical (load) address
        std::vector<uint8_t> bytes;
    };

    // 0 ok; -1 with Error() set.
    int Load(const std::string &path);
    int Parse(const std::vector<uint8_t> &file);
    const std::string &Error() const { return m_error; }
    const std::vector<Segment> &Segments() const { return m_segments; }
    uint16_t Machine() const { return m_machine; }
    uint32_t Entry() const { return m_entry; }
    // The segments as one multiple-range write: a begin and an end address
    // per segment, and all their bytes in that order.
    void DownloadImage(std::vector<uint32_t> *ranges, std::vector<uint8_t> *bytes) const;
    // Value of the symbol, or 0 with *found false.
    uint32_t Symbol(const std::string &name, bool *found = nullptr, uint32_t *size = nullptr) const;
    // The sized symbol (a function, Thumb bit cleared) that holds addr: false when none.
    bool Enclosing(uint32_t addr, uint32_t *start, uint32_t *size) const;

private:
    int Fail(const char *why);
    int ReadSymbols(const std::vector<uint8_t> &f, uint32_t shoff, uint16_t shnum, uint16_t shentsize);

    struct Sym {
        std::string name;
        uint32_t value, size;
    };
    std::string m_error;
    std::vector<Segment> m_segments;
    std::vector<Sym> m_symbols;
    uint16_t m_machine = 0;
    uint32_t m_entry = 0;
};
