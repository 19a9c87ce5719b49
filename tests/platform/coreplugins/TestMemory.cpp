// Memory and symbols that the fake plugin host serves: loaded ELF sections or hand-placed bytes.
#include "TestMemory.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
// Parses an ELF32 image into address-tagged byte blocks and a symbol list, then answers lookups by
// linear search. LoadElf checks the header, loads sections before symbols, and last picks out the
// mapping symbols, which need both the text range and the finished symbol list. File offsets and
// sizes are range-checked before the bytes behind them are read. Lookups return name pointers into
// m_symbols, so they stay valid only while that list is unchanged.
constexpr uint32_t SHT_PROGBITS = 1;
constexpr uint32_t SHT_SYMTAB = 2;
constexpr uint32_t SHF_ALLOC = 0x2;
constexpr uint32_t SHF_EXECINSTR = 0x4;
constexpr uint8_t STT_FUNC = 2;
constexpr size_t kMaxFileSize = 64u << 20;

uint32_t Get32(const std::vector<uint8_t>& f, size_t off)
{
    // Does no bounds check; callers must have checked the offset. The top byte is cast first
    // because shifting it as an int could reach the sign bit.
    return f[off] | f[off + 1] << 8 | f[off + 2] << 16 | static_cast<uint32_t>(f[off + 3]) << 24;
}

uint16_t Get16(const std::vector<uint8_t>& f, size_t off)
{
    return static_cast<uint16_t>(f[off] | f[off + 1] << 8);
}

bool InFile(const std::vector<uint8_t>& f, uint64_t off, uint64_t size)
{
    // Subtracting instead of adding off and size avoids wraparound. In a 100-byte file, off 90
    // with size 20 fails because 20 > 100 - 90.
    return off <= f.size() && size <= f.size() - off;
}

struct Section {
    uint32_t name, type, flags, addr, offset, size, link, entsize;
};

// Section headers of the file, or an empty list when the table lies outside it.
std::vector<Section> ReadSections(const std::vector<uint8_t>& f)
{
    // These fixed header offsets rely on LoadElf having refused files shorter than the 52-byte
    // header.
    uint32_t shoff = Get32(f, 32);
    uint16_t shentsize = Get16(f, 46);
    uint16_t shnum = Get16(f, 48);
    std::vector<Section> secs;
    // The fields read below end at byte 40 of an entry. Larger entries are accepted, as the loop
    // steps by shentsize.
    if (shentsize < 40 || !InFile(f, shoff, static_cast<uint64_t>(shnum) * shentsize))
        return secs;
    for (uint16_t i = 0; i < shnum; i++) {
        size_t o = shoff + static_cast<size_t>(i) * shentsize;
        secs.push_back({Get32(f, o), Get32(f, o + 4), Get32(f, o + 8), Get32(f, o + 12),
                        Get32(f, o + 16), Get32(f, o + 20), Get32(f, o + 24), Get32(f, o + 36)});
    }
    return secs;
}
}  // namespace

bool TestMemory::LoadElf(const std::string& path, std::string* pError)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *pError = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Bytes 4 and 5 of the ELF identification select 32-bit class and little-endian data, the only
    // layout the readers here decode.
    if (f.size() < 52 || f.size() > kMaxFileSize || std::memcmp(f.data(), "\x7f" "ELF", 4) != 0
        || f[4] != 1 || f[5] != 1) {
        *pError = path + ": not an ELF32 little-endian file";
        return false;
    }
    if (!LoadSections(f, pError) || !LoadSymbols(f, pError)) {
        *pError = path + ": " + *pError;
        return false;
    }
    // m_mapSyms holds pointers into m_symbols, so it is filled only after the last push_back
    // there; growing the vector later would leave them dangling.
    for (const Symbol& s : m_symbols) {
        if (s.name.size() >= 2 && s.name[0] == '$' && s.value >= m_textStart && s.value < m_textEnd)
            m_mapSyms.push_back(&s);
    }
    // A stable sort keeps symbols with equal addresses in table order, which MapSymAt's backward
    // scan turns into "the last one wins".
    std::stable_sort(m_mapSyms.begin(), m_mapSyms.end(),
                     [](const Symbol* a, const Symbol* b) { return a->value < b->value; });
    return true;
}

bool TestMemory::LoadSections(const std::vector<uint8_t>& f, std::string* pError)
{
    std::vector<Section> secs = ReadSections(f);
    if (secs.empty()) {
        *pError = "no section table inside the file";
        return false;
    }
    for (const Section& s : secs) {
        // Sections without file bytes, such as .bss, are not PROGBITS, so reads from their
        // addresses fail unless another block covers them.
        if (s.type != SHT_PROGBITS || !(s.flags & SHF_ALLOC) || s.size == 0)
            continue;
        if (!InFile(f, s.offset, s.size)) {
            *pError = "section data outside the file";
            return false;
        }
        AddBytes(s.addr, std::vector<uint8_t>(f.begin() + s.offset, f.begin() + s.offset + s.size));
        // m_textEnd == 0 means no text section has been taken yet, so later executable sections
        // add bytes but do not move the range.
        if ((s.flags & SHF_EXECINSTR) && m_textEnd == 0) {
            m_textStart = s.addr;
            m_textEnd = static_cast<uint64_t>(s.addr) + s.size;
        }
    }
    return true;
}

bool TestMemory::LoadSymbols(const std::vector<uint8_t>& f, std::string* pError)
{
    std::vector<Section> secs = ReadSections(f);
    for (const Section& s : secs) {
        // The link field is the index of the string table that holds the names, so it must be a
        // valid section index.
        if (s.type != SHT_SYMTAB || s.entsize < 16 || s.link >= secs.size())
            continue;
        const Section& str = secs[s.link];
        if (!InFile(f, s.offset, s.size) || !InFile(f, str.offset, str.size)) {
            *pError = "symbol table outside the file";
            return false;
        }
        // The bound demands a whole 16-byte entry, so a partial one at the end is ignored. The sum
        // is 64-bit and cannot wrap.
        for (uint64_t o = s.offset; o + 16 <= static_cast<uint64_t>(s.offset) + s.size; o += s.entsize) {
            uint32_t nameOff = Get32(f, o);
            if (nameOff >= str.size)
                continue;
            const char* p = reinterpret_cast<const char*>(&f[str.offset + nameOff]);
            Symbol sym;
            // strnlen stops at the end of the string table, so a name without a terminator cannot
            // run past it.
            sym.name.assign(p, strnlen(p, str.size - nameOff));
            sym.value = Get32(f, o + 4);
            sym.size = Get32(f, o + 8);
            // One byte packs both values: 0x12 gives type 2 (STT_FUNC) and bind 1.
            sym.type = f[o + 12] & 0xF;
            sym.bind = f[o + 12] >> 4;
            m_symbols.push_back(sym);
        }
    }
    return true;
}

void TestMemory::AddBytes(uint64_t addr, const std::vector<uint8_t>& bytes)
{
    m_blocks.push_back({addr, bytes});
}

int TestMemory::Read(uint64_t addr, uint32_t numBytes, void* pData) const
{
    for (const Block& b : m_blocks) {
        // Checked in this order, no subtraction can wrap. For 4 bytes at 0x1000, reading 2 at
        // 0x1002 fits, but 2 at 0x1003 fails because only 1 remains. A range spanning two adjacent
        // blocks fails too; where blocks overlap, the one added first answers.
        if (addr >= b.addr && addr - b.addr <= b.bytes.size() && numBytes <= b.bytes.size() - (addr - b.addr)) {
            std::memcpy(pData, b.bytes.data() + (addr - b.addr), numBytes);
            return 0;
        }
    }
    return -1;
}

const TestMemory::Symbol* TestMemory::FindSymbol(const std::string& name) const
{
    for (const Symbol& s : m_symbols) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

int TestMemory::MapSymAt(uint64_t addr, const char** ppName, uint64_t* pStart, uint64_t* pEnd) const
{
    // Scans from the highest address down, so the first start at or below addr is the nearest.
    // With starts 0x100 and 0x120, address 0x110 yields 0x100 to 0x120; the last symbol's range
    // ends at m_textEnd.
    for (size_t i = m_mapSyms.size(); i-- > 0;) {
        if (m_mapSyms[i]->value <= addr) {
            *ppName = m_mapSyms[i]->name.c_str();
            *pStart = m_mapSyms[i]->value;
            *pEnd = i + 1 < m_mapSyms.size() ? m_mapSyms[i + 1]->value : m_textEnd;
            return 0;
        }
    }
    return -1;
}

int TestMemory::FunctionAt(uint64_t addr, const char** ppName, uint64_t* pStart, uint64_t* pEnd) const
{
    for (const Symbol& s : m_symbols) {
        // Bit 0 of an ARM function symbol marks Thumb code and is not part of the address: value
        // 0x8001 with size 4 covers 0x8000 to 0x8003. A symbol of size 0 matches no address.
        uint64_t start = s.value & ~1ull;
        if (s.type == STT_FUNC && addr >= start && addr < start + s.size) {
            *ppName = s.name.c_str();
            *pStart = start;
            *pEnd = start + s.size;
            return 1;
        }
    }
    return 0;
}
