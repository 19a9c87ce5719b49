// Line-table reader: DWARF 2 to 5 line-program headers, file paths and the state machine that yields the rows.
#include "debuginfo/DwarfLines_p.h"

#include <libdwarf/dwarf.h>

#include <string_view>
#include <unordered_map>

namespace {

// Files and directories a header may list: far more than any compiler writes,
// few enough that a corrupt count cannot make the reader allocate without bound.
constexpr U64 kMaxTableEntries = 1u << 20;

struct Header {
    U16 version = 0;
    U8 offsetSize = 4;
    U8 addrSize = 4;
    U8 minInstLength = 1;
    U8 maxOpsPerInst = 1;
    bool defaultIsStmt = true;
    I8 lineBase = 0;
    U8 lineRange = 1;
    U8 opcodeBase = 1;
    const U8 *stdLengths = nullptr;   // opcodeBase - 1 operand counts
    U64 programStart = 0;
    U64 end = 0;
    std::vector<const char *> dirs;   // as listed (from 1 before DWARF 5)
    struct File { const char *name; U64 dir; };
    std::vector<File> files;
};

std::string Join(const char *compDir, const char *dir, const char *name)
{
    if (_DwIsFullPath(name))
        return name;
    std::string out;
    if (dir && _DwIsFullPath(dir)) {
        out = dir;
    } else {
        if (compDir)
            out = compDir;
        if (dir && *dir) {
            if (!out.empty())
                out += '/';
            out += dir;
        }
    }
    if (!out.empty())
        out += '/';
    out += name;
    return out;
}

// A DWARF 5 directory or file table: its entry format, its count and the
// entries (path and directory index); false when it cannot be read.
bool ReadEntryTable(DW_CURSOR &c, const DW_SECTIONS &s, const DW_UNIT &u, const Header &h,
                    std::vector<Header::File> *out)
{
    std::vector<std::pair<U64, U64>> format;   // content type, form
    const U8 kinds = c.Byte();
    for (U8 i = 0; i < kinds && c.ok; ++i) {
        const U64 type = c.Uleb();
        format.push_back({type, c.Uleb()});
    }
    const U64 count = c.Uleb();
    if (!c.ok || count > kMaxTableEntries)
        return false;
    DW_UNIT lineUnit = u;   // the table's own offset and address sizes decide the form sizes
    lineUnit.offsetSize = h.offsetSize;
    lineUnit.addrSize = h.addrSize;
    for (U64 i = 0; i < count && c.ok; ++i) {
        Header::File entry {nullptr, 0};
        for (const auto &[type, form] : format) {
            DW_VALUE v;
            if (form > 0xFFFF || !_DwReadValue(c, lineUnit, (U16)form, 0, &v))
                return false;
            if (type == DW_LNCT_path)
                entry.name = _DwString(s, u, v);
            else if (type == DW_LNCT_directory_index)
                _DwUData(v, &entry.dir);
        }
        out->push_back(entry);
    }
    return c.ok;
}

bool ReadHeader(const DW_SECTIONS &s, const DW_UNIT &u, Header *h, DW_CURSOR *program)
{
    DW_CURSOR c(s.line, u.stmtList, s.big);
    U64 length = c.Fixed(4);
    if (length == 0xFFFFFFFFu) {
        length = c.Fixed(8);
        h->offsetSize = 8;
    }
    if (!c.ok || length > c.Left())
        return false;
    h->end = c.Offset() + length;
    c.end = c.start + h->end;
    h->version = (U16)c.Fixed(2);
    if (h->version < 2 || h->version > 5)
        return false;
    h->addrSize = u.addrSize;
    if (h->version >= 5) {
        h->addrSize = c.Byte();
        c.Byte();   // segment selector size
    }
    const U64 headerLength = c.Fixed(h->offsetSize);
    if (!c.ok || headerLength > c.Left())
        return false;
    h->programStart = c.Offset() + headerLength;
    h->minInstLength = c.Byte();
    if (h->version >= 4)
        h->maxOpsPerInst = c.Byte();
    h->defaultIsStmt = c.Byte() != 0;
    h->lineBase = (I8)c.Byte();
    h->lineRange = c.Byte();
    h->opcodeBase = c.Byte();
    h->stdLengths = c.p;
    if (!c.ok || h->lineRange == 0 || h->opcodeBase == 0 || !c.Skip(h->opcodeBase - 1u))
        return false;
    if (h->version < 5) {
        for (const char *d = c.CStr(); d && *d; d = c.CStr())
            h->dirs.push_back(d);
        while (c.ok) {
            const char *name = c.CStr();
            if (!name || !*name)
                break;
            const U64 dir = c.Uleb();
            c.Uleb();   // modification time
            c.Uleb();   // length
            h->files.push_back({name, dir});
        }
    } else {
        std::vector<Header::File> dirs;
        if (!ReadEntryTable(c, s, u, *h, &dirs) || !ReadEntryTable(c, s, u, *h, &h->files))
            return false;
        for (const Header::File &d : dirs)
            h->dirs.push_back(d.name);
    }
    if (!c.ok || h->programStart > h->end)
        return false;
    *program = DW_CURSOR(s.line, h->programStart, s.big);
    program->end = program->start + h->end;
    return true;
}

// The state machine's registers. The file register starts at 1, and at 0 in
// tables of version 5, as libdwarf (the module's reader before ours) numbers
// those rows: GCC names the primary file both 0 and 1 there, so the paths agree.
struct Registers {
    U64 addr = 0;
    U64 line = 1;
    U64 column = 0;
    U64 file = 1;
    bool isStmt = true;
    bool prologueEnd = false;
    U64 discriminator = 0;
    Registers(U16 version, bool defaultIsStmt) : file(version >= 5 ? 0 : 1), isStmt(defaultIsStmt) {}
};

// Rows that only repeat the line before them, as gdb leaves them out: once a
// line had a discriminator (a loop's or a condition's blocks on one line),
// its following rows in the same file are one entry with the first, whatever
// their statement flag. Marked DW_ROW_REPEAT, so that a break on the line, a
// step's range and the line of a PC come out as gdb's. Kept per sequence.
class RepeatRows {
public:
    // fileIds: the file number's path id, so that two numbers of one path (GCC's
    // 0 and 1 of DWARF 5) are one file.
    explicit RepeatRows(const std::vector<U32> &fileIds) : m_fileIds(&fileIds) {}
    void AdvanceLine(I64 delta, U64 discriminator)
    {
        if (delta != 0)
            m_hadDiscriminator = discriminator != 0;
    }
    void SetDiscriminator(U64 discriminator) { m_hadDiscriminator = m_hadDiscriminator || discriminator != 0; }
    // Whether the row repeats the line before it.
    bool Repeats(const Registers &r)
    {
        const U64 file = r.file < m_fileIds->size() ? (*m_fileIds)[r.file] : r.file + (1ull << 32);
        const bool fileChanged = !m_haveLast || file != m_lastFile;
        // What gdb passes over without taking it as the line before the next
        // row: a row of line 0, and a row that is no statement where another
        // file's statement stands at the same address.
        const bool passed = r.line == 0
                            || (fileChanged && m_haveAddr && r.addr == m_lastAddr && !r.isStmt && m_stmtAtAddr);
        bool repeat = false;
        if (!passed) {
            repeat = !fileChanged && r.line == m_lastLine && m_hadDiscriminator;
            m_haveLast = true;
            m_lastFile = file;
            m_lastLine = r.line;
        }
        if (!m_haveAddr || r.addr != m_lastAddr)
            m_stmtAtAddr = false;
        m_haveAddr = true;
        m_lastAddr = r.addr;
        m_stmtAtAddr = m_stmtAtAddr || r.isStmt;
        return repeat;
    }
    void EndSequence() { *this = RepeatRows(*m_fileIds); }

private:
    const std::vector<U32> *m_fileIds;
    bool m_hadDiscriminator = false;
    bool m_haveLast = false, m_haveAddr = false, m_stmtAtAddr = false;
    U64 m_lastFile = 0, m_lastLine = 0, m_lastAddr = 0;
};

bool RunProgram(DW_CURSOR &c, const Header &h, const std::vector<U32> &fileIds, std::vector<DW_LINE_ROW> *rows)
{
    Registers r(h.version, h.defaultIsStmt);
    RepeatRows repeats(fileIds);
    const U64 mask = h.addrSize >= 8 ? ~0ULL : (1ULL << (8 * h.addrSize)) - 1;
    auto emitRow = [&](bool endSequence) {
        const bool repeat = !endSequence && repeats.Repeats(r);
        rows->push_back({(U32)(r.addr & mask), (U32)r.line, (U32)r.column,
                         ((U32)r.file & DW_ROW_FILE_MASK) | (endSequence ? DW_ROW_END_SEQUENCE : 0)
                             | (r.isStmt ? 0 : DW_ROW_NOT_STMT) | (r.prologueEnd ? DW_ROW_PROLOGUE_END : 0)
                             | (repeat ? DW_ROW_REPEAT : 0)});
        r.prologueEnd = false;   // the flag and the discriminator belong to one row
        r.discriminator = 0;
    };
    auto advanceLine = [&](I64 delta) {
        r.line += (U64)delta;
        repeats.AdvanceLine(delta, r.discriminator);
    };
    while (c.p < c.end) {
        const U8 op = c.Byte();
        if (op >= h.opcodeBase) {
            const U32 adjusted = op - h.opcodeBase;
            r.addr += (U64)(adjusted / h.lineRange) * h.minInstLength;
            advanceLine(h.lineBase + (int)(adjusted % h.lineRange));
            emitRow(false);
            continue;
        }
        switch (op) {
        case 0: {
            const U64 len = c.Uleb();
            if (!c.ok || len == 0 || len > c.Left())
                return false;
            const U8 *next = c.p + len;
            const U8 sub = c.Byte();
            switch (sub) {
            case DW_LNE_end_sequence:
                emitRow(true);
                r = Registers(h.version, h.defaultIsStmt);
                repeats.EndSequence();
                break;
            case DW_LNE_set_address:
                r.addr = len - 1 <= 8 ? c.Fixed((unsigned)(len - 1)) : 0;
                break;
            case DW_LNE_set_discriminator:
                r.discriminator = c.Uleb();
                repeats.SetDiscriminator(r.discriminator);
                break;
            default:
                break;   // define_file and vendor codes: nothing the rows keep
            }
            if (!c.ok)
                return false;
            c.p = next;
            break;
        }
        case DW_LNS_copy: emitRow(false); break;
        case DW_LNS_advance_pc: r.addr += c.Uleb() * h.minInstLength; break;
        case DW_LNS_advance_line: advanceLine(c.Sleb()); break;
        case DW_LNS_set_file: r.file = c.Uleb(); break;
        case DW_LNS_set_column: r.column = c.Uleb(); break;
        case DW_LNS_negate_stmt: r.isStmt = !r.isStmt; break;
        case DW_LNS_set_prologue_end: r.prologueEnd = true; break;
        case DW_LNS_set_basic_block: case DW_LNS_set_epilogue_begin:
            break;
        case DW_LNS_const_add_pc: r.addr += (U64)((255 - h.opcodeBase) / h.lineRange) * h.minInstLength; break;
        case DW_LNS_fixed_advance_pc: r.addr += c.Fixed(2); break;
        case DW_LNS_set_isa: c.Uleb(); break;
        default:
            // An opcode this version does not define: skip its operands as the header counts them.
            for (U8 i = 0; i < h.stdLengths[op - 1] && c.ok; ++i)
                c.Uleb();
            break;
        }
        if (!c.ok)
            return false;
    }
    return true;
}

} // namespace

bool _DwIsFullPath(const char *path)
{
    if (!path || !*path)
        return false;
    const char c = path[0];
    return c == '/' || c == '\\' || (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && path[1] == ':');
}

void _DwReadLineTable(const DW_SECTIONS &s, const DW_UNIT &u, bool rows, DW_LINE_TABLE *out,
                      const std::shared_ptr<CBlockArena> &arena)
{
    *out = DW_LINE_TABLE {};
    if (!u.hasStmtList)
        return;
    Header h;
    DW_CURSOR program;
    if (!ReadHeader(s, u, &h, &program))
        return;
    out->version = h.version;
    out->read = true;
    out->fileNames.reserve(h.files.size());
    for (const Header::File &f : h.files) {
        const char *dir = nullptr;
        if (h.version >= 5)
            dir = f.dir < h.dirs.size() ? h.dirs[f.dir] : nullptr;
        else if (f.dir > 0)
            dir = f.dir - 1 < h.dirs.size() ? h.dirs[f.dir - 1] : nullptr;
        out->fileNames.push_back(f.name ? Join(u.compDir, dir, f.name) : std::string());
    }
    if (!rows)
        return;
    // Read into a working table, then copied at their count: an array freed in
    // the arena keeps its room until the whole block is free, so growing
    // there would leave each growth's old copy behind. About one row per
    // three bytes of program, as compilers write them.
    std::vector<DW_LINE_ROW> read;
    read.reserve((size_t)((h.end - h.programStart) / 3));
    // One id per path: the first file number that names it.
    const U32 base = h.version >= 5 ? 0 : 1;
    std::vector<U32> fileIds(out->fileNames.size() + base, 0);
    std::unordered_map<std::string_view, U32> firstNo;
    for (size_t i = 0; i < out->fileNames.size(); ++i)
        fileIds[i + base] = firstNo.emplace(out->fileNames[i], (U32)i + base).first->second;
    if (!RunProgram(program, h, fileIds, &read) || read.empty())
        return;
    out->rows = DW_LINE_ROWS(ELF_ARENA_ALLOCATOR<DW_LINE_ROW>(arena));
    out->rows.assign(read.begin(), read.end());
}
