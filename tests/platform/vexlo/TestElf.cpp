// A tiny reader of 32-bit little-endian ELF files for the probe tests.
#include "TestElf.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Turns the bytes of an ELF file into a list of segments to download and a flat list of symbols.
// Load reads the whole file, Parse checks the header and copies the segments, and ReadSymbols
// finishes the work; the lookups then search the lists. U32At and U16At check nothing, so a range
// has to pass InRange before it is read. InRange compares len with what is left after off instead
// of adding the two, so no sum can overflow.
bool InRange(const std::vector<uint8_t> &f, uint64_t off, uint64_t len)
{
    return off <= f.size() && len <= f.size() - off;
}

// Copies because the offset may be unaligned. The bytes keep their order, so the host has to be
// little-endian like the file.
uint32_t U32At(const std::vector<uint8_t> &f, uint64_t off)
{
    uint32_t v;
    memcpy(&v, &f[off], 4);
    return v;
}

uint16_t U16At(const std::vector<uint8_t> &f, uint64_t off)
{
    uint16_t v;
    memcpy(&v, &f[off], 2);
    return v;
}

} // namespace

// Returns -1 so that a caller can fail in one statement. A later success does not clear the text,
// so Error() has meaning only after a -1.
int TestElf::Fail(const char *why)
{
    m_error = why;
    return -1;
}

int TestElf::Load(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail("cannot open the file");
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(file);
}

int TestElf::Parse(const std::vector<uint8_t> &f)
{
    // Emptied first so that a second Parse does not add to the first. After a failure the lists
    // may hold what was read up to that point.
    m_segments.clear();
    m_symbols.clear();
    // 52 bytes is the whole ELF32 header, which covers the fixed offsets read below. The literal
    // is split because the E of "ELF" would otherwise count as a further hex digit of \x7f.
    if (!InRange(f, 0, 52) || memcmp(f.data(), "\x7f" "ELF", 4) != 0)
        return Fail("not an ELF file");
    if (f[4] != 1 || f[5] != 1)
        return Fail("not a 32-bit little-endian ELF file");
    m_machine = U16At(f, 18);
    m_entry = U32At(f, 24);
    const uint32_t phoff = U32At(f, 28), shoff = U32At(f, 32);
    const uint16_t phentsize = U16At(f, 42), phnum = U16At(f, 44);
    const uint16_t shentsize = U16At(f, 46), shnum = U16At(f, 48);
    if (phentsize < 32 || !InRange(f, phoff, uint64_t(phnum) * phentsize))
        return Fail("program headers outside the file");
    for (uint16_t i = 0; i < phnum; i++) {
        const uint64_t ph = phoff + uint64_t(i) * phentsize;
        const uint32_t type = U32At(f, ph), off = U32At(f, ph + 4), paddr = U32At(f, ph + 12);
        const uint32_t filesz = U32At(f, ph + 16);
        const uint32_t kLoad = 1;
        // A segment without file bytes, such as one holding only zeroed data, has nothing to
        // download.
        if (type != kLoad || filesz == 0)
            continue;
        if (!InRange(f, off, filesz))
            return Fail("segment outside the file");
        m_segments.push_back({paddr, std::vector<uint8_t>(f.begin() + off, f.begin() + off + filesz)});
    }
    return ReadSymbols(f, shoff, shnum, shentsize);
}

int TestElf::ReadSymbols(const std::vector<uint8_t> &f, uint32_t shoff, uint16_t shnum,
                         uint16_t shentsize)
{
    if (shnum == 0)
        return 0;
    if (shentsize < 40 || !InRange(f, shoff, uint64_t(shnum) * shentsize))
        return Fail("section headers outside the file");
    for (uint16_t i = 0; i < shnum; i++) {
        const uint64_t sh = shoff + uint64_t(i) * shentsize;
        const uint32_t kSymtab = 2;
        if (U32At(f, sh + 4) != kSymtab)
            continue;
        const uint32_t off = U32At(f, sh + 16), size = U32At(f, sh + 20), link = U32At(f, sh + 24);
        // The link is the section index of the string table and is checked before that header is
        // read.
        if (link >= shnum || !InRange(f, off, size))
            return Fail("symbol table outside the file");
        const uint64_t strSh = shoff + uint64_t(link) * shentsize;
        const uint32_t strOff = U32At(f, strSh + 16), strSize = U32At(f, strSh + 20);
        if (!InRange(f, strOff, strSize))
            return Fail("string table outside the file");
        // Walks entries of 16 bytes and ignores an incomplete last one: a size of 40 gives entries
        // at 0 and 16.
        for (uint32_t s = 0; s + 16 <= size; s += 16) {
            const uint32_t name = U32At(f, off + s);
            if (name >= strSize)
                continue;
            const char *begin = reinterpret_cast<const char *>(&f[strOff + name]);
            m_symbols.push_back({std::string(begin, strnlen(begin, strSize - name)), U32At(f, off + s + 4),
                                 U32At(f, off + s + 8)});
        }
    }
    return 0;
}

uint32_t TestElf::Symbol(const std::string &name, bool *found, uint32_t *size) const
{
    // With duplicate names the first in the file wins. The value keeps its Thumb bit.
    for (const Sym &s : m_symbols) {
        if (s.name == name) {
            if (found)
                *found = true;
            if (size)
                *size = s.size;
            return s.value;
        }
    }
    if (found)
        *found = false;
    return 0;
}

bool TestElf::Enclosing(uint32_t addr, uint32_t *start, uint32_t *size) const
{
    for (const Sym &s : m_symbols) {
        const uint32_t begin = s.value & ~1u;
        // One unsigned compare tests both ends: for begin 0x100 and size 0x20, address 0x11F gives
        // 0x1F and is inside, while 0xFF wraps to 0xFFFFFFFF and is outside.
        if (s.size > 0 && addr - begin < s.size) {
            *start = begin;
            *size = s.size;
            return true;
        }
    }
    return false;
}

// Appends to both vectors without clearing them. The end address is exclusive: 0x100 bytes at
// 0x08000000 give the pair 0x08000000, 0x08000100.
void TestElf::DownloadImage(std::vector<uint32_t> *ranges, std::vector<uint8_t> *bytes) const
{
    for (const Segment &s : m_segments) {
        ranges->push_back(s.loadAddr);
        ranges->push_back(s.loadAddr + uint32_t(s.bytes.size()));
        bytes->insert(bytes->end(), s.bytes.begin(), s.bytes.end());
    }
}
