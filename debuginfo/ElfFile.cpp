// ELF file reader: module state, open and close, header, program and section headers.
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/DwarfParse_p.h"

#include "foundation/ThreadRules.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <thread>
#include <vector>

#include <unistd.h>

// Opens a 32-bit ELF file from disk or memory and keeps its record in one process-wide state that
// the module shares. ELF_Open and ELF_OpenImage both get a record from NewRecord, fill its image
// and hand it to OpenLoaded, which runs the header, symbol and debug-information steps in a fixed
// order because later steps work on what earlier ones stored. ELF_Close takes the record out of
// the shared state again, and OpenLoaded also calls it when a step fails.
ELF_MODULE_STATE g_elf;

// The text sits on the stack and is cut to 511 characters, so a callback that keeps it must make a
// copy.
void _ElfMsg(MSG_INFO_FLAGS flags, const char *format, ...)
{
    if (!g_elf.callback)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_elf.callback(text, flags);
}

void ELF_SetMessageCallback(ELF_MSG_CALLBACK callback) { g_elf.callback = callback; }
void ELF_SetTrace(bool on) { g_elf.trace = on; g_elf.lastTraceId = nullptr; }

void ELF_SetLoadObserver(ELF_LOAD_OBSERVER observer, void *context)
{
    g_elf.observer = observer;
    g_elf.observerContext = context;
}

void ELF_SetCoreParams(const ELF_CORE_PARAMS &params)
{
    g_elf.core = params;
    if (g_elf.core.alignment == 0)   // alignment is a divisor
        g_elf.core.alignment = 1;
}

ELF_CORE_PARAMS ELF_GetCoreParams() { return g_elf.core; }

// Rounds down by remainder, so the alignment need not be a power of two: with alignment 2, 0x1001
// becomes 0x1000. 0xFFFFFFFF passes unchanged because it marks an unknown end, as in
// ELF_GetSymEndAddr.
U32 _AlignCode(U32 value)
{
    if (value == 0xFFFFFFFFu)
        return value;
    return value - value % g_elf.core.alignment;
}

int _GetFileSlot(const ELF_FILE *file)
{
    if (!file)
        return -1;
    for (int i = 0; i < ELF_MAX_FILES; ++i)
        if (g_elf.openFiles[i] == file)
            return i;
    return -1;
}

bool _IsFileInTable(const ELF_FILE *file)
{
    // The slot search compares pointers only, so headerRead is read just for a record found in the
    // table and a closed one is not dereferenced.
    return _GetFileSlot(file) >= 0 && file->headerRead;
}

static U16 Swap16(U16 v) { return (U16)((v >> 8) | (v << 8)); }
static U32 Swap32(U32 v) { return __builtin_bswap32(v); }

int _ReadElfHeader(ELF_FILE *file)
{
    ELF32_HEADER &h = file->header;
    if (file->image.size() < ELF32_HEADER_SIZE) {
        _ElfMsg(MSG_WARNING, "Invalid ELF file. File is shorter than the ELF header.");
        return -1;
    }
    static_assert(sizeof(ELF32_HEADER) == ELF32_HEADER_SIZE, "the header is copied whole");
    memcpy(&h, file->image.data(), ELF32_HEADER_SIZE);
    if (memcmp(h.ident, "\x7F" "ELF", 4) != 0) {
        _ElfMsg(MSG_WARNING, "Not a valid elf object file.");
        return -1;
    }
    // Only the 32-bit layouts are read; a 64-bit file would be misread.
    if (h.ident[4] != 1) {
        _ElfMsg(MSG_WARNING, "Invalid ELF file. Invalid file class");
        return -1;
    }
    if (h.ident[5] != 1 && h.ident[5] != 2) {
        _ElfMsg(MSG_WARNING, "Invalid ELF file. Invalid data encoding");
        return -1;
    }
    if (h.ident[6] != 1) {
        _ElfMsg(MSG_WARNING, "Invalid ELF file. Invalid ELF header version number.");
        return -1;
    }
    if (h.version == 0) {
        _ElfMsg(MSG_WARNING, "Invalid ELF file. Invalid file version number.");
        return -1;
    }
    // Encoding 2 is big-endian. After this the header is in host order, while the image keeps the
    // file's order and ReadWord swaps each word it takes.
    if (h.ident[5] == 2) {
        h.type = Swap16(h.type);
        h.machine = Swap16(h.machine);
        h.version = Swap32(h.version);
        h.entry = Swap32(h.entry);
        h.phoff = Swap32(h.phoff);
        h.shoff = Swap32(h.shoff);
        h.flags = Swap32(h.flags);
        h.ehsize = Swap16(h.ehsize);
        h.phentsize = Swap16(h.phentsize);
        h.phnum = Swap16(h.phnum);
        h.shentsize = Swap16(h.shentsize);
        h.shnum = Swap16(h.shnum);
        h.shstrndx = Swap16(h.shstrndx);
    }
    // Set last, so _IsFileInTable turns the record away until the header is checked and swapped.
    file->headerRead = true;
    return 0;
}

// One 32-bit field of the image in the file's byte order; the caller has
// checked that it lies inside the image.
static U32 ReadWord(const ELF_FILE *file, U64 offset)
{
    U32 v;
    memcpy(&v, file->image.data() + offset, 4);
    return file->header.ident[5] == 2 ? Swap32(v) : v;
}

// Program and section headers are runs of 32-bit fields in this order.
using PH = ELF32_PROGRAM_HEADER;
using SH = ELF32_SECTION_HEADER;
constexpr U32 PH::*kProgramHeaderFields[] = {&PH::type, &PH::offset, &PH::vaddr, &PH::paddr,
                                             &PH::filesz, &PH::memsz, &PH::flags, &PH::align};
constexpr U32 SH::*kSectionHeaderFields[] = {&SH::name, &SH::type, &SH::flags, &SH::addr, &SH::offset,
                                             &SH::size, &SH::link, &SH::info, &SH::addralign, &SH::entsize};
static_assert(std::size(kProgramHeaderFields) * 4 == ELF32_PHDR_SIZE);
static_assert(std::size(kSectionHeaderFields) * 4 == ELF32_SHDR_SIZE);

// Stores the word at 4 * i in field i of the table, so the table's order and not the struct's
// decides the layout. The caller has to check that the whole entry lies in the image.
template <typename Header, size_t N>
static Header ReadHeader(const ELF_FILE *file, U64 at, U32 Header::*const (&fields)[N])
{
    Header h {};
    for (size_t i = 0; i < N; ++i)
        h.*fields[i] = ReadWord(file, at + 4 * i);
    return h;
}

int _ReadSegmentHeaders(ELF_FILE *file)
{
    const ELF32_HEADER &h = file->header;
    if (h.phnum == 0)
        return 0;
    if (h.phentsize < ELF32_PHDR_SIZE) {
        _ElfMsg(MSG_WARNING, "Invalid ELF file. Program header entry size %u is too small.", h.phentsize);
        return -1;
    }
    // The last entry must lie inside the file before anything is allocated.
    if (!_InImage(file, h.phoff + (U64)(h.phnum - 1) * h.phentsize, ELF32_PHDR_SIZE)) {
        _ElfMsg(MSG_WARNING, "Invalid ELF file. Program headers lie outside the file.");
        return -1;
    }
    // The check on the last entry covers the earlier ones, which start lower: with phoff 52 and
    // three entries of 32 bytes, the last starts at 116 and ends at 148.
    file->segments.resize(h.phnum);
    for (U32 i = 0; i < h.phnum; ++i)
        file->segments[i] = ReadHeader(file, h.phoff + (U64)i * h.phentsize, kProgramHeaderFields);
    return 0;
}

int _ReadSectionHeaders(ELF_FILE *file)
{
    ELF32_HEADER &h = file->header;
    if (h.shoff == 0 && h.shnum == 0)
        return 0;
    if (h.shentsize < ELF32_SHDR_SIZE) {
        _ElfMsg(MSG_WARNING, "Invalid ELF file. Section header entry size %u is too small.", h.shentsize);
        return -1;
    }
    if (!_InImage(file, h.shoff, ELF32_SHDR_SIZE)) {
        _ElfMsg(MSG_WARNING, "Invalid ELF file. Section headers lie outside the file.");
        return -1;
    }
    U32 count = h.shnum;
    const ELF32_SECTION_HEADER first = ReadHeader(file, h.shoff, kSectionHeaderFields);
    // Counts that do not fit in 16 bits are stored in section 0 (SHN_UNDEF).
    if (count == 0)
        count = first.size;
    if (h.shstrndx == 0xFFFF)
        h.shstrndx = (U16)(first.link <= 0xFFFF ? first.link : 0);
    if (count == 0)
        return 0;
    // The count may now come from the 32-bit size of section 0, so it is checked against the image
    // before the resize; the 64-bit product cannot wrap.
    if (!_InImage(file, h.shoff + (U64)(count - 1) * h.shentsize, ELF32_SHDR_SIZE)) {
        _ElfMsg(MSG_WARNING, "Invalid ELF file. Section headers lie outside the file.");
        return -1;
    }
    file->sections.resize(count);
    for (U32 i = 0; i < count; ++i) {
        ELF32_SECTION_HEADER &s = file->sections[i];
        s = ReadHeader(file, h.shoff + (U64)i * h.shentsize, kSectionHeaderFields);
        // A NOBITS section takes no space in the file, so its offset and size are not tested. A
        // bad section only brings a message and the load goes on.
        if (s.type != SHT_NOBITS_ && s.size != 0 && !_InImage(file, s.offset, s.size))
            _ElfMsg(MSG_WARNING, "Section %u lies outside the file; its contents are ignored.", i);
    }
    file->strtabIndex = ELF_FindSection(file, ".strtab");
    return 0;
}

// Runs after _ResolveRelocations because the symbol span is in target addresses. The segment
// ranges stay in link addresses and end at filesz, not memsz, so memory without bytes in the file
// is not covered.
void _BuildSegmentTable(ELF_FILE *file)
{
    g_elf.segmentTable.clear();
    for (size_t i = 0; i < file->segments.size(); ++i) {
        const ELF32_PROGRAM_HEADER &p = file->segments[i];
        g_elf.segmentTable.push_back({p.vaddr, p.vaddr + p.filesz, ELF_GetSegmentData(file, (int)i)});
    }
    // The inverted start values let the first symbol set both ends; without symbols the span
    // becomes 0 to 0.
    g_elf.symSpanLo = 0xFFFFFFFFu;
    g_elf.symSpanHi = 0;
    g_elf.symSpanCount = file->symCount;
    for (const ELF32_SYM &s : file->syms) {
        const U32 start = _AlignCode(_RelocateLinkAddr(s.value));
        const U32 end = start + s.size;
        g_elf.symSpanLo = start < g_elf.symSpanLo ? start : g_elf.symSpanLo;
        g_elf.symSpanHi = end > g_elf.symSpanHi ? end : g_elf.symSpanHi;
    }
    if (file->syms.empty())
        g_elf.symSpanLo = 0;
}

// Steps 8 to 14 of the open, on a record that holds the file's bytes.
static ELF_FILE *OpenLoaded(ELF_FILE *file)
{
    if (file->image.size() >= 4 && memcmp(file->image.data(), "\x7F" "ELF", 4) != 0)
        _ElfMsg(MSG_WARNING, "not an elf file.");
    // The record must be in the table before the steps run, because ELF_Close ignores one that is
    // not and would leave it allocated. Each free slot takes it, which is why ELF_Close clears
    // every slot that holds the record.
    for (ELF_FILE *&slot : g_elf.openFiles)
        if (!slot)
            slot = file;
    g_elf.current = file;

    static const struct { int (*step)(ELF_FILE *); const char *failure; } kSteps[] = {
        {_ReadElfHeader, "could not parse file header."},
        {_ReadSegmentHeaders, "could not parse segment headers."},
        {_ReadSectionHeaders, "could not section headers."},
        {_ReadSymbols, "could not parse symbols."},
    };
    for (const auto &s : kSteps) {
        if (s.step(file) != 0) {
            _ElfMsg(MSG_WARNING, "%s", s.failure);
            ELF_Close(file);
            g_elf.loading = false;
            return nullptr;
        }
    }
    // Range texts may name sections or symbols, so both must have been read, and
    // _BuildSegmentTable below needs the result.
    _ResolveRelocations(file);
    const int parsed = _ParseDebugInfo(file);
    // Only -2 gives up the file; another negative result is reported and the file stays open with
    // its sections and symbols.
    if (parsed == -2) {
        _ElfMsg(MSG_WARNING, "loading was stopped.");
        ELF_Close(file);
        g_elf.loading = false;
        return nullptr;
    }
    if (parsed < 0)
        _ElfMsg(MSG_WARNING, "debug info could not be parsed.");
    file->loaded = 1;
    g_elf.loading = false;
    _BuildSegmentTable(file);
    return file;
}

// Steps 1, 2 and 5 of the open: a record for an image of the given size.
static ELF_FILE *NewRecord(I64 size)
{
    g_elf.loading = true;
    if (g_elf.openFiles[2]) {
        _ElfMsg(MSG_WARNING, "maximum number of files already open.");
        g_elf.loading = false;
        return nullptr;
    }
    // The upper bound is what the I32 fileSize can hold. The lower one also catches the -1 that
    // ELF_Open passes when the size could not be found.
    if (size <= 0 || size > 0x7FFFFFFF) {
        _ElfMsg(MSG_WARNING, "invalid file size detected. Could not parse file.");
        g_elf.loading = false;
        return nullptr;
    }
    ELF_FILE *file = new (std::nothrow) ELF_FILE;
    if (!file) {
        _ElfMsg(MSG_WARNING, "could not allocate file structure.");
        g_elf.loading = false;
        return nullptr;
    }
    file->fileSize = (I32)size;
    try {
        file->image.resize((size_t)size);
    } catch (const std::bad_alloc &) {
        _ElfMsg(MSG_WARNING, "could not allocate file data buffer.");
        delete file;
        g_elf.loading = false;
        return nullptr;
    }
    return file;
}

// Reads the file's first size bytes; the count read. A large file is read in
// parts on a few threads: most of the time goes to the kernel first touching
// the pages of the buffer, which several threads do side by side.
static size_t ReadWhole(FILE *f, U8 *buffer, size_t size)
{
    constexpr size_t kPart = size_t(4) << 20;
    const int fd = fileno(f);
    // One part for each 4 MiB begun, four at most: 10 MiB gives three parts, and up to 4 MiB gives
    // one, read without a helper thread.
    const size_t parts = std::min<size_t>(4, (size + kPart - 1) / kPart);
    std::vector<size_t> got(parts, 0);
    const auto readPart = [&](size_t p) {
        const size_t from = size * p / parts, to = size * (p + 1) / parts;
        size_t at = from;
        while (at < to) {
            // pread takes its own offset, so the threads do not disturb each other's position, and
            // it does not matter that ELF_Open left the file at its end.
            const ssize_t n = pread(fd, buffer + at, to - at, (off_t)at);
            if (n <= 0)
                break;
            at += (size_t)n;
        }
        // Each part writes its own element, so no lock is needed; a short part shows up in the
        // total, which ELF_Open compares with the size.
        got[p] = at - from;
    };
    std::vector<std::thread> helpers;
    for (size_t p = 1; p < parts; ++p)
        helpers.emplace_back([&readPart, p] {
            ThreadRules::CHelperThread helper;
            readPart(p);
        });
    if (parts > 0)
        readPart(0);
    // The helpers use got and the lambda by reference, so they must finish before the sum and
    // before these go out of scope.
    for (std::thread &t : helpers)
        t.join();
    size_t total = 0;
    for (size_t n : got)
        total += n;
    return total;
}

ELF_FILE *ELF_Open(const char *path)
{
    g_elf.loading = true;
    if (g_elf.openFiles[2]) {
        _ElfMsg(MSG_WARNING, "maximum number of files already open.");
        g_elf.loading = false;
        return nullptr;
    }
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        _ElfMsg(MSG_WARNING, "failed to open file.");
        g_elf.loading = false;
        return nullptr;
    }
    I64 size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    ELF_FILE *file = NewRecord(size);
    if (!file) {
        fclose(f);
        return nullptr;
    }
    const size_t got = ReadWhole(f, file->image.data(), file->image.size());
    fclose(f);
    if (got != file->image.size()) {
        _ElfMsg(MSG_WARNING, "could not read file data.");
        delete file;
        g_elf.loading = false;
        return nullptr;
    }
    return OpenLoaded(file);
}

ELF_FILE *ELF_OpenImage(const U8 *data, size_t size)
{
    // Null data is turned into size 0, which NewRecord refuses with a message.
    ELF_FILE *file = NewRecord(data ? (I64)size : 0);
    if (!file)
        return nullptr;
    memcpy(file->image.data(), data, size);
    return OpenLoaded(file);
}

void ELF_Close(ELF_FILE *file)
{
    if (_GetFileSlot(file) < 0)
        return;
    g_elf.segmentTable.clear();
    // The relocation table goes with the file, also when an open fails in OpenLoaded, so ranges
    // have to be added again before the next open.
    g_elf.relocs.clear();
    if (g_elf.stackUsageFile == file)
        g_elf.stackUsageFile = nullptr;
    if (g_elf.current == file)
        g_elf.current = nullptr;
    g_elf.closing = true;
    file->loaded = 0;
    for (ELF_FILE *&slot : g_elf.openFiles)
        if (slot == file)
            slot = nullptr;
    file->fileSize = 0;
    g_elf.nearestSym = -1;
    _ReleaseDebugInfo(file);
    delete file;
    g_elf.closing = false;
}
