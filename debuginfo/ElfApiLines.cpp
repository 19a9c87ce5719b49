// Line tables of the program database: building them and the address <-> source line lookups.
#include "debuginfo/ElfApi_p.h"
#include "debuginfo/ElfApiFrame.h"

#include "debuginfo/CoreSeam.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApiModule_p.h"
#include "debuginfo/ParallelTasks_p.h"
#include "foundation/HeapRelease.h"

#include <libdwarf/dwarf.h>

#include <elf.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>

namespace ElfApi {

namespace {

constexpr U32 COVERING_LIMIT = 256;      // bytes a covering line reaches past its row
constexpr U32 NEXT_LINE_WINDOW = 1000;   // bytes searched for the next source line
constexpr int CODE_LINE_WINDOW = 1000;   // lines searched for the next code line
constexpr U32 INST_BLOCK_LIMIT = 256;    // bytes of one instruction block of a line
constexpr int ADDR_KIND_DATA = 1;

CSrcLoc ToSrcLoc(const LINE_ENTRY &l)
{
    return CSrcLoc(l.file, l.line, (I32)l.column);
}

bool IsValidLoc(const LINE_ENTRY &l)
{
    return ToSrcLoc(l).IsValid();
}

// Rows of an address, the most recent first.
QList<CSrcLoc> RowsAt(U32 addr)
{
    const auto [begin, end] = _GetRowsAt(addr);
    QList<CSrcLoc> out;
    out.reserve(end - begin);
    for (const LINE_ENTRY *p = end; p != begin;)
        out.append(ToSrcLoc(*--p));
    return out;
}

void SortLocs(QList<CSrcLoc> &locs)
{
    std::stable_sort(locs.begin(), locs.end(), [](const CSrcLoc &a, const CSrcLoc &b) {
        if (a.Line != b.Line)
            return a.Line < b.Line;
        if (a.Column != b.Column)
            return a.Column < b.Column;
        return a.File < b.File;
    });
}

bool LocsHaveLine(const QList<CSrcLoc> &locs, const CSrcLoc &loc)
{
    return std::any_of(locs.cbegin(), locs.cend(),
                       [&loc](const CSrcLoc &l) { return l.File == loc.File && l.Line == loc.Line; });
}

// Order of LineOrder: file, line, address.
struct LineKeyLess {
    const LINE_TABLE &rows;
    static bool Less(const LINE_ENTRY &a, U32 file, I32 line) { return a.file != file ? a.file < file : a.line < line; }
    bool operator()(U32 pos, const std::pair<U32, I32> &key) const { return Less(rows[pos], key.first, key.second); }
    bool operator()(const std::pair<U32, I32> &key, U32 pos) const
    {
        const LINE_ENTRY &a = rows[pos];
        return key.first != a.file ? key.first < a.file : key.second < a.line;
    }
};

// Positions in LineOrder of the rows of one source line.
std::pair<LINE_ORDER::const_iterator, LINE_ORDER::const_iterator> KeyRange(const DB &db, U32 file, I32 line)
{
    return std::equal_range(db.LineOrder.cbegin(), db.LineOrder.cend(), std::make_pair(file, line),
                            LineKeyLess {db.AddrLines});
}

bool HasLineKey(const DB &db, U32 file, I32 line)
{
    const auto [begin, end] = KeyRange(db, file, line);
    return begin != end;
}

// First row at or above the address, and first row above it.
size_t RowLowerBound(const DB &db, U32 addr)
{
    const LINE_TABLE &rows = db.AddrLines;
    if (rows.empty() || addr <= rows.front().addr)
        return 0;
    const U64 page = ((U64)addr - db.RowPageBase) >> db.RowPageShift;
    if (page + 1 >= db.RowPages.size())
        return rows.size();
    const auto begin = rows.begin() + db.RowPages[page], end = rows.begin() + db.RowPages[page + 1];
    return (size_t)(std::lower_bound(begin, end, addr, [](const LINE_ENTRY &r, U32 a) { return r.addr < a; })
                    - rows.begin());
}

size_t RowUpperBound(const DB &db, U32 addr)
{
    const LINE_TABLE &rows = db.AddrLines;
    size_t i = RowLowerBound(db, addr);
    while (i < rows.size() && rows[i].addr == addr)
        ++i;
    return i;
}

// The page index and the line order, after the rows changed.
void IndexRows(DB &db)
{
    const LINE_TABLE &rows = db.AddrLines;
    db.RowPages.clear();
    db.RowPageBase = rows.empty() ? 0 : rows.front().addr;
    db.RowPageShift = 4;
    if (!rows.empty()) {
        // Pages of at least 16 bytes, about one row per page.
        const U64 span = (U64)rows.back().addr - db.RowPageBase + 1;
        while ((span >> db.RowPageShift) > rows.size() && db.RowPageShift < 31)
            ++db.RowPageShift;
        const U64 pages = (span >> db.RowPageShift) + 1;
        db.RowPages.resize((size_t)pages + 1);
        size_t r = 0;
        for (U64 p = 0; p <= pages; ++p) {
            const U64 pageStart = db.RowPageBase + (p << db.RowPageShift);
            while (r < rows.size() && rows[r].addr < pageStart)
                ++r;
            db.RowPages[(size_t)p] = (U32)r;
        }
    }
    // Line order: positions grouped by file (a counting sort keeps address
    // order within a file), each file's positions then sorted by line.
    // Rows come in runs of one file: a row's group is looked up once per run,
    // in both passes, rather than kept per row.
    std::unordered_map<U32, U32> groupOf;
    std::vector<U32> groupFiles, counts;
    U32 lastFile = NO_FILE, lastGroup = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 0 || rows[i].file != lastFile) {
            lastFile = rows[i].file;
            const auto [it, added] = groupOf.emplace(lastFile, (U32)groupFiles.size());
            if (added) {
                groupFiles.push_back(lastFile);
                counts.push_back(0);
            }
            lastGroup = it->second;
        }
        ++counts[lastGroup];
    }
    std::vector<U32> byFile(groupFiles.size());
    for (U32 g = 0; g < byFile.size(); ++g)
        byFile[g] = g;
    std::sort(byFile.begin(), byFile.end(), [&](U32 a, U32 b) { return groupFiles[a] < groupFiles[b]; });
    std::vector<U32> start(groupFiles.size() + 1, 0);
    std::vector<U32> next(groupFiles.size());
    U32 at = 0;
    for (U32 g : byFile) {
        start[g] = next[g] = at;
        at += counts[g];
    }
    db.LineOrder.resize(rows.size());
    for (U32 i = 0; i < rows.size(); ++i) {
        if (i == 0 || rows[i].file != lastFile) {
            lastFile = rows[i].file;
            lastGroup = groupOf.find(lastFile)->second;
        }
        db.LineOrder[next[lastGroup]++] = i;
    }
    _RunParallel((U32)groupFiles.size(), [&](U32 g) {
        auto begin = db.LineOrder.begin() + start[g], end = begin + counts[g];
        std::stable_sort(begin, end, [&rows](U32 a, U32 b) { return rows[a].line < rows[b].line; });
    }, nullptr);
}

// Lowest and highest row address of each file, gathered over runs of one file.
struct FileSpan {
    DB &db;
    U32 file = NO_FILE;
    U32 low = 0, high = 0;
    bool open = false;
    void Add(U32 f, U32 addr)
    {
        if (open && f == file) {
            low = std::min(low, addr);
            high = std::max(high, addr);
            return;
        }
        Flush();
        file = f;
        low = high = addr;
        open = true;
    }
    void Flush()
    {
        if (!open)
            return;
        auto first = db.FileFirstLineAddr.find(file);
        if (first == db.FileFirstLineAddr.end()) {
            db.FileFirstLineAddr.insert(file, low);
            db.FileLastLineAddr.insert(file, high);
        } else {
            first.value() = std::min(first.value(), low);
            U32 &last = db.FileLastLineAddr[file];
            last = std::max(last, high);
        }
        open = false;
    }
};

// A row of the line tables as the database keeps it, with its statement and
// prologue flags (DW_ROW_NOT_STMT, DW_ROW_PROLOGUE_END).
struct BUILD_ROW {
    LINE_ENTRY row;
    U32 flags;
};

// The rows that stay, unit by unit in the line programs' order, with their
// file indices and carried lines; it notes each file's span and the
// program's address range as it goes. An end-of-sequence row only marks
// where the code stops (the next function may start there, so it must not
// give that address a line), and rows outside the image are code the link
// dropped.
class RowReader {
public:
    explicit RowReader(DB &db) : m_db(db), m_span {db}
    {
        m_lowest = _GetLowestElfFuncAddr();
        m_relocated = ElfApiModule::HasRelocation();
        // Rows of code the link dropped stay at address 0 and are below the
        // lowest function; start-up code written in assembly before that function
        // has no function symbol but lies in the image's code: its rows stay.
        if (!m_relocated) {
            const int sections = ELF_GetNumSections(db.ElfFile);
            for (int i = 0; i < sections; ++i) {
                const U32 flags = ELF_GetSectionFlags(db.ElfFile, i);
                const U32 start = ELF_GetSectionAddr(db.ElfFile, i);
                const U32 size = ELF_GetSectionSize(db.ElfFile, i);
                if ((flags & SHF_ALLOC) && (flags & SHF_EXECINSTR) && start != 0 && size != 0)
                    m_code.push_back({start, (U32)std::min<U64>((U64)start + size, 0xFFFFFFFFu)});
            }
        }
    }
    // The address of a row and whether it stays: a row that only repeats the
    // line before it is none of its own, as gdb takes it.
    bool Keeps(const DW_LINE_ROW &r, U32 *addr) const
    {
        *addr = m_relocated ? ELF_RelocateAddr(r.addr, 1, 0) : r.addr;
        return !(r.file & (DW_ROW_END_SEQUENCE | DW_ROW_REPEAT)) && InImage(*addr);
    }
    // Calls take(const BUILD_ROW &) for each row of the unit that stays.
    template <typename TAKE>
    void ReadUnit(int u, TAKE &&take)
    {
        U32 count = 0;
        const DW_LINE_ROW *unitRows = ElfApiModule::GetLineUnitRows(u, &count);
        // File indices of the unit's file numbers: each path hashed once.
        std::vector<U32> fileOfNo;
        std::vector<bool> known;
        for (U32 i = 0; i < count; ++i) {
            const DW_LINE_ROW &r = unitRows[i];
            U32 addr = 0;
            if (!Keeps(r, &addr))
                continue;
            const U32 no = r.file & DW_ROW_FILE_MASK;
            if (no >= fileOfNo.size() && no < 0x10000) {
                fileOfNo.resize(no + 1, NO_FILE);
                known.resize(no + 1, false);
            }
            U32 file = NO_FILE;
            if (no < fileOfNo.size() && known[no]) {
                file = fileOfNo[no];
            } else {
                const char *path = ElfApiModule::GetLineUnitFileName(u, no);
                file = path && *path ? CSrcLoc::FileIndexOfPath(QString::fromUtf8(path)) : NO_FILE;
                if (no < fileOfNo.size()) {
                    fileOfNo[no] = file;
                    known[no] = true;
                }
            }
            I32 line = (I32)r.line;
            const I32 column = std::max((I32)r.column, 0);
            if (line == 0 && m_havePrev && file == m_prevFile)
                line = m_prevLine;   // the line carries forward within a file
            m_prevFile = file;
            m_prevLine = line;
            m_havePrev = true;
            m_span.Add(file, addr);
            m_db.ProgramAddrLow = std::min(m_db.ProgramAddrLow, addr);
            m_db.ProgramAddrEnd = std::max(m_db.ProgramAddrEnd, addr);
            take(BUILD_ROW {{addr, file, line, (U32)column, 0}, r.file & (DW_ROW_NOT_STMT | DW_ROW_PROLOGUE_END)});
        }
    }
    void Finish() { m_span.Flush(); }

private:
    bool InImage(U32 addr) const
    {
        return addr >= m_lowest
               || std::any_of(m_code.begin(), m_code.end(), [addr](const auto &c) { return addr >= c.first && addr < c.second; });
    }

    DB &m_db;
    FileSpan m_span;
    U32 m_lowest = 0;
    bool m_relocated = false;
    std::vector<std::pair<U32, U32>> m_code;   // [start, end) of the executable sections
    U32 m_prevFile = 0;
    I32 m_prevLine = 0;
    bool m_havePrev = false;
};

// Takes the rows in address order (equal addresses in the order they came)
// into the database's tables. Per address: whether any row is a statement, no
// statement or a prologue end, how many rows it has, and one row per file and
// line (the first that came).
class RowGroups {
public:
    RowGroups(DB &db, LINE_TABLE &table) : m_db(db), m_table(table)
    {
        db.NonStmtAddrs.clear();
        db.PrologueEndAddrs.clear();
        db.MultiRowAddrs.clear();
        db.NonStmtLineRows.clear();
        db.PcLineRows.clear();
    }
    void Add(const BUILD_ROW &r)
    {
        if (m_rows == 0 || r.row.addr != m_addr) {
            Flush();
            m_addr = r.row.addr;
        }
        ++m_rows;
        const bool isStmt = !(r.flags & DW_ROW_NOT_STMT);
        (isStmt ? m_stmt : m_nonStmt) = true;
        m_prologueEnd = m_prologueEnd || (r.flags & DW_ROW_PROLOGUE_END);
        if (isStmt || !m_lastStmt)
            m_pcLine = {r.row.file, r.row.line};
        m_lastStmt = m_lastStmt || isStmt;
        auto seen = std::find_if(m_lines.begin(), m_lines.end(), [&r](const LINE &l) {
            return l.file == r.row.file && l.line == r.row.line;
        });
        if (seen == m_lines.end()) {
            m_lines.push_back({r.row.file, r.row.line, m_table.size(), isStmt, !isStmt});
            m_table.push_back(r.row);
        } else {
            (isStmt ? seen->stmt : seen->nonStmt) = true;
        }
    }
    void Flush()
    {
        if (m_rows == 0)
            return;
        if (m_rows > 1)
            m_db.MultiRowAddrs.push_back(m_addr);
        if (m_nonStmt && !m_stmt)
            m_db.NonStmtAddrs.push_back(m_addr);
        if (m_prologueEnd)
            m_db.PrologueEndAddrs.push_back(m_addr);
        for (const LINE &l : m_lines)
            m_table[l.row].noStmt = l.nonStmt && !l.stmt;
        const auto kept = std::find_if(m_lines.rbegin(), m_lines.rend(), [](const LINE &l) { return l.stmt; });
        const LINE &last = kept != m_lines.rend() ? *kept : m_lines.back();
        if (last.file != m_pcLine.first || last.line != m_pcLine.second)
            m_db.PcLineRows.emplace_back(m_addr, m_pcLine.first, m_pcLine.second);
        m_rows = 0;
        m_stmt = m_nonStmt = m_prologueEnd = m_lastStmt = false;
        m_lines.clear();
    }

private:
    struct LINE {
        U32 file;
        I32 line;
        size_t row;           // its row in the table
        bool stmt, nonStmt;   // statement, no-statement rows seen
    };
    DB &m_db;
    LINE_TABLE &m_table;
    U32 m_addr = 0;
    size_t m_rows = 0;
    bool m_stmt = false, m_nonStmt = false, m_prologueEnd = false;
    std::vector<LINE> m_lines;
    // The PC line of the address so far: its last statement row, else its last row.
    std::pair<U32, I32> m_pcLine {NO_FILE, 0};
    bool m_lastStmt = false;
};

} // namespace

U32 _GetLowestElfFuncAddr()
{
    const DB &db = Db();
    U32 lowest = NO_ADDR;
    const U32 n = ELF_GetNumSyms(db.ElfFile);
    for (U32 i = 0; i < n; ++i) {
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(db.ElfFile, (int)i);
        const int type = h ? ELF_GetSymType(h) : -1;
        if (type != 2 && type != 13)
            continue;
        const U32 addr = ElfSymAddr(h);
        if (addr != 0 && addr < lowest)
            lowest = addr;
    }
    return lowest;
}

std::pair<const LINE_ENTRY *, const LINE_ENTRY *> _GetRowsAt(U32 addr)
{
    const DB &db = Db();
    const LINE_TABLE &rows = db.AddrLines;
    size_t end = RowLowerBound(db, addr);
    const size_t begin = end;
    while (end < rows.size() && rows[end].addr == addr)
        ++end;
    return {rows.data() + begin, rows.data() + end};
}

const LINE_ENTRY *_GetLastRowAt(U32 addr)
{
    const auto [begin, end] = _GetRowsAt(addr);
    return begin != end ? end - 1 : nullptr;
}

void _BuildLineTables()
{
    DB &db = Db();
    RowReader reader(db);
    const int units = ElfApiModule::GetLineUnitCount();
    // Counted first, so that the tables take no more than they hold; when
    // the rows already come in address order (a linked program's usually
    // do), they go straight from the line programs into the tables, with no
    // working copy of them all beside the module's.
    size_t kept = 0;
    bool ordered = true;
    U32 last = 0;
    for (int u = 0; u < units; ++u) {
        U32 count = 0;
        const DW_LINE_ROW *unitRows = ElfApiModule::GetLineUnitRows(u, &count);
        for (U32 i = 0; i < count; ++i) {
            U32 addr = 0;
            if (!reader.Keeps(unitRows[i], &addr))
                continue;
            ordered = ordered && (kept == 0 || addr >= last);
            last = addr;
            ++kept;
        }
    }
    // The parse's working tables were freed on the heaps of the threads that
    // filled them, where the tables made here cannot reuse them: their pages
    // go back (on the release's own thread) before these take theirs. The
    // units' rows, in blocks of their own, go back a block at a time as they
    // are released below.
    HeapRelease::ReleaseFreePagesLater();
    LINE_TABLE table;
    table.reserve(kept);
    RowGroups groups(db, table);
    const auto released = [](int u) { ElfApiModule::ReleaseLineRows(u); };
    if (ordered) {
        for (int u = 0; u < units; ++u) {
            reader.ReadUnit(u, [&groups](const BUILD_ROW &r) { groups.Add(r); });
            released(u);
        }
    } else {
        std::vector<BUILD_ROW> rows;
        rows.reserve(kept);
        for (int u = 0; u < units; ++u) {
            reader.ReadUnit(u, [&rows](const BUILD_ROW &r) { rows.push_back(r); });
            // The unit's rows are in the working table: the module's copy goes now.
            released(u);
        }
        _ParallelStableSort(rows, [](const BUILD_ROW &a, const BUILD_ROW &b) { return a.row.addr < b.row.addr; });
        for (const BUILD_ROW &r : rows)
            groups.Add(r);
    }
    groups.Flush();
    reader.Finish();
    db.AddrLines.swap(table);
    db.NonStmtAddrs.shrink_to_fit();
    db.PrologueEndAddrs.shrink_to_fit();
    db.MultiRowAddrs.shrink_to_fit();
    db.PcLineRows.shrink_to_fit();
    // The line order follows in _CleanUpLineTables, once rows outside their files are gone.
}

void _CleanUpLineTables()
{
    DB &db = Db();
    // A row outside its file's code belongs to another file's range: it goes.
    LINE_TABLE &rows = db.AddrLines;
    U32 cachedFile = NO_FILE;
    CAddrRange range;
    bool haveRange = false;
    size_t kept = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const LINE_ENTRY &r = rows[i];
        if (!haveRange || r.file != cachedFile) {
            cachedFile = r.file;
            range = GetFileAddrRange(r.file);
            haveRange = true;
        }
        if (range.Start && range.Size && (r.addr < range.Start || (U64)r.addr >= (U64)range.Start + range.Size)) {
            if (r.noStmt)
                db.NonStmtLineRows.emplace_back(r.addr, r.file, r.line);
            continue;
        }
        rows[kept++] = r;
    }
    std::sort(db.NonStmtLineRows.begin(), db.NonStmtLineRows.end());
    db.NonStmtLineRows.shrink_to_fit();
    // No shrink to fit: the build reserved a slot per row read and the table
    // holds one per address and line, so the slots past the end were never
    // written and hold no memory; a shrink would copy the whole table beside
    // itself (the few rows dropped here leave their slots behind).
    rows.resize(kept);   // also what the build reserved for rows that went
    IndexRows(db);
}

QList<CSrcLoc> _GetCoveringSrcLocs(U32 addr)
{
    const I64 prev = GetPrevLineAddr(addr);
    // The row before covers the address within one function; inlined bodies
    // inside it may lie in pieces, so the function is the outermost one.
    const ELF_SYM_HANDLE func = GetFuncAtAddr(addr, true);
    if (!func || prev < 0 || addr - (U32)prev > COVERING_LIMIT)
        return {};
    if (!_GetFuncsAtAddr((U32)prev).contains(func))
        return {};
    return RowsAt((U32)prev);
}

QList<CSrcLoc> GetSrcLocsAtAddr(U32 addr)
{
    DbLock lock(GetMutex());
    if (Db().AddrLines.empty() || addr == 0 || addr == NO_ADDR)
        return {};
    QList<CSrcLoc> locs = RowsAt(addr);
    if (locs.isEmpty())
        locs = _GetCoveringSrcLocs(addr);
    if (locs.size() > 1)
        SortLocs(locs);
    return locs;
}

CSrcLoc GetSrcLocAtAddr(U32 addr)
{
    const QList<CSrcLoc> locs = GetSrcLocsAtAddr(addr);
    return locs.isEmpty() ? CSrcLoc() : locs.first();
}

CSrcLoc GetLastSrcLocAtAddr(U32 addr)
{
    const QList<CSrcLoc> locs = GetSrcLocsAtAddr(addr);
    return locs.isEmpty() ? CSrcLoc() : locs.last();
}

namespace {

// Whether the address lies in a range of the compilation unit whose code
// holds the row at rowAddr, outside every function of the debug information.
bool InUnitCodeOfRow(U32 rowAddr, U32 addr)
{
    const LINE_ENTRY *row = _GetLastRowAt(rowAddr);
    if (!row || GetFuncAtAddr(rowAddr, true))
        return false;
    for (const CAddrRange &r : GetFileAddrRanges(row->file))
        if (rowAddr >= r.Start && addr < r.GetEnd())
            return true;
    return false;
}

} // namespace

CSrcLoc GetPcSrcLoc(U32 addr)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    if (db.AddrLines.empty() || addr == 0 || addr == NO_ADDR)
        return CSrcLoc();
    U32 at = addr;
    if (!_GetLastRowAt(addr)) {
        // The row before covers the address as far as it stays in the same
        // function; in code without one (start-up code in assembly), as far
        // as it stays in the code of the row's compilation unit, as the line
        // table's sequence reaches for gdb.
        const I64 prev = GetPrevLineAddr(addr);
        if (prev < 0 || addr - (U32)prev > COVERING_LIMIT)
            return CSrcLoc();
        const ELF_SYM_HANDLE func = GetFuncAtAddr(addr, true);
        if (func ? !_GetFuncsAtAddr((U32)prev).contains(func) : !InUnitCodeOfRow((U32)prev, addr))
            return CSrcLoc();
        at = (U32)prev;
    }
    const auto [begin, end] = _GetRowsAt(at);
    if (begin == end)
        return CSrcLoc();
    const auto other = std::lower_bound(db.PcLineRows.begin(), db.PcLineRows.end(), std::make_tuple(at, 0u, std::numeric_limits<I32>::min()));
    if (other != db.PcLineRows.end() && std::get<0>(*other) == at) {
        for (const LINE_ENTRY *r = begin; r != end; ++r)
            if (r->file == std::get<1>(*other) && r->line == std::get<2>(*other))
                return ToSrcLoc(*r);
    }
    for (const LINE_ENTRY *r = end; r != begin;) {
        if (!(--r)->noStmt)
            return ToSrcLoc(*r);
    }
    return ToSrcLoc(*(end - 1));
}

CSrcLoc GetExactSrcLocAtAddr(U32 addr)
{
    DbLock lock(GetMutex());
    const LINE_ENTRY *row = _GetLastRowAt(addr);
    return row ? ToSrcLoc(*row) : CSrcLoc();
}

bool HasSrcLocAtAddr(U32 addr)
{
    DbLock lock(GetMutex());
    return _GetLastRowAt(addr) || !GetSrcLocsAtAddr(addr).isEmpty();
}

bool HasKnownSrcFileAtAddr(U32 addr)
{
    DbLock lock(GetMutex());
    return HasSrcLocAtAddr(addr) && IsExistingSrcFile(GetSrcLocAtAddr(addr).File);
}

bool IsStmtStartAddr(U32 addr)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    const LINE_ENTRY *row = _GetLastRowAt(addr);
    if (!row)
        return false;
    const U32 file = row->file;
    const I32 line = row->line;
    const auto [begin, end] = KeyRange(db, file, line);
    if (end - begin == 1)
        return true;
    const I64 prev = GetPrevLineAddr(addr);
    if (prev < 0)
        return true;
    const auto [pb, pe] = _GetRowsAt((U32)prev);
    for (const LINE_ENTRY *p = pb; p != pe; ++p) {
        if (p->file == file && p->line == line)
            return false;
    }
    return true;
}

int FindNextSrcLineAddr(U32 addr, U32 *next)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    const CSrcLoc from = GetSrcLocAtAddr(addr);
    const U32 step = std::max<U32>(GetCoreInstAlignment(), 1);
    // 64-bit walk: the window may reach past the top of the address space.
    const U64 limit = std::min<U64>((U64)addr + NEXT_LINE_WINDOW, db.ProgramAddrEnd);
    const U32 start = AlignToInst(addr);
    // The row addresses at or above the start that the instruction steps meet, in order.
    const LINE_TABLE &rows = db.AddrLines;
    auto it = rows.begin() + RowLowerBound(db, start);
    while (it != rows.end() && it->addr < limit) {
        const U32 a = it->addr;
        while (it != rows.end() && it->addr == a)
            ++it;
        if ((a - start) % step != 0)
            continue;
        const LINE_ENTRY &row = *(it - 1);   // the address's own row
        if (!IsValidLoc(row))
            continue;
        if (row.file != from.File || row.line != from.Line) {
            if (next)
                *next = a;
            return 0;
        }
    }
    return -1;
}

QAddrList GetAddrsAtSrcLoc(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    QAddrList out;
    const auto [begin, end] = KeyRange(db, loc.File, loc.Line);
    out.reserve(end - begin);
    for (auto it = begin; it != end; ++it)
        out.append(db.AddrLines[*it].addr);
    std::sort(out.begin(), out.end());
    return out;
}

bool HasAddrAtSrcLoc(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    return HasLineKey(Db(), loc.File, loc.Line);
}

I64 GetFirstAddrAtSrcLoc(const CSrcLoc &loc)
{
    const QAddrList addrs = GetAddrsAtSrcLoc(loc);
    return addrs.isEmpty() ? -1 : (I64)addrs.first();
}

CSrcLoc GetNextCodeLine(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    // The first line of the file after this one that has code, within the window.
    const auto it = std::upper_bound(db.LineOrder.cbegin(), db.LineOrder.cend(), std::make_pair(loc.File, loc.Line),
                                     LineKeyLess {db.AddrLines});
    if (it == db.LineOrder.cend())
        return CSrcLoc();
    const LINE_ENTRY &row = db.AddrLines[*it];
    if (row.file != loc.File || (I64)row.line > (I64)loc.Line + CODE_LINE_WINDOW)
        return CSrcLoc();
    return CSrcLoc(loc.File, row.line, 0);
}

CSrcLoc _GetPrevCodeLine(const CSrcLoc &loc)
{
    const DB &db = Db();
    // The last line of the file before this one that has code, line 0 the lowest.
    const auto it = std::lower_bound(db.LineOrder.cbegin(), db.LineOrder.cend(), std::make_pair(loc.File, loc.Line),
                                     LineKeyLess {db.AddrLines});
    if (it == db.LineOrder.cbegin())
        return CSrcLoc();
    const LINE_ENTRY &row = db.AddrLines[*(it - 1)];
    if (row.file != loc.File || row.line < 0)
        return CSrcLoc();
    return CSrcLoc(loc.File, row.line, 0);
}

bool IsLineCodeSeparate(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    if (!loc.IsValid() || loc.File == NO_FILE)
        return false;
    const QAddrList own = GetAddrsAtSrcLoc(loc);
    if (own.isEmpty())
        return false;
    const CSrcLoc next = GetNextCodeLine(loc);
    if (next == CSrcLoc() || next.File == NO_FILE)
        return true;
    const QAddrList other = GetAddrsAtSrcLoc(next);
    return !std::any_of(own.cbegin(), own.cend(), [&other](U32 a) { return other.contains(a); });
}

QAddrList _GetLineInstAddrsFrom(const CSrcLoc &loc, I64 addr)
{
    QAddrList out;
    if (addr < 0 || !CoreIsPluginReady())
        return out;
    const U32 step = std::max<U32>(GetCoreInstAlignment(), 1);
    const U64 end = (U64)addr + INST_BLOCK_LIMIT;
    for (U64 a = AlignToInst((U32)addr); a < end && a <= NO_ADDR; a += step) {
        if (!CoreIsCode(a))
            continue;
        if (!LocsHaveLine(GetSrcLocsAtAddr((U32)a), loc))
            break;
        out.append((U32)a);
    }
    return out;
}

QAddrList GetFirstLineInstAddrs(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    return _GetLineInstAddrsFrom(loc, GetFirstAddrAtSrcLoc(loc));
}

QAddrList GetLineInstAddrs(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    QAddrList out;
    QAddrList block;
    const U32 maxLen = CoreGetMaxInstLength();
    I64 prev = -1;
    for (U32 addr : GetAddrsAtSrcLoc(loc)) {
        const bool nearPrev = prev >= 0 && (U64)addr < (U64)prev + maxLen;
        prev = addr;
        if (nearPrev || block.contains(addr))
            continue;
        block = _GetLineInstAddrsFrom(loc, addr);
        if (block.size() > 1 && _GetAddrKind(block.last()) == ADDR_KIND_DATA)
            block.removeLast();
        out.append(block);
    }
    return out;
}

int _GetAddrKind(U32 addr)
{
    if (CoreGetMapItemKind(addr) == ADDR_KIND_DATA)
        return ADDR_KIND_DATA;
    const ELF_SYM_HANDLE sym = GetElfSymAtAddr(addr);
    if (sym && ELF_GetSymType(sym) == 1)
        return ADDR_KIND_DATA;
    const CSrcLoc exact = GetExactSrcLocAtAddr(addr);
    if (exact.IsValid() && GetFirstAddrAtSrcLoc(exact) == (I64)addr)
        return 0;
    return -1;
}

I64 GetPrevLineAddr(U32 addr)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    const size_t i = RowLowerBound(db, addr);
    return i == 0 ? -1 : (I64)db.AddrLines[i - 1].addr;
}

I64 GetNextLineAddr(U32 addr)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    const size_t i = RowUpperBound(db, addr);
    return i == db.AddrLines.size() ? -1 : (I64)db.AddrLines[i].addr;
}

bool IsStmtAtAddr(U32 addr)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    if (db.NonStmtAddrs.empty())
        return true;
    // The row in effect: the one at the address, else the last below it.
    const size_t i = RowUpperBound(db, addr);
    if (i == 0)
        return true;
    return !std::binary_search(db.NonStmtAddrs.begin(), db.NonStmtAddrs.end(), db.AddrLines[i - 1].addr);
}

bool IsStmtOfLineAt(U32 addr, const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    const auto [begin, end] = _GetRowsAt(addr);
    for (const LINE_ENTRY *r = begin; r != end; ++r)
        if (r->file == loc.File && r->line == I32(loc.Line))
            return !r->noStmt;
    return !std::binary_search(db.NonStmtLineRows.begin(), db.NonStmtLineRows.end(),
                               std::make_tuple(addr, loc.File, I32(loc.Line)));
}

U32 SkipPrologue(U32 addr)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    const ELF_SYM_HANDLE f = GetFuncAtAddr(addr, true);
    if (!f || GetSymType(f) != DW_TAG_subprogram)
        return addr;
    const CAddrRange r = GetSymAddrRange(f);
    const LINE_ENTRY *first = _GetLastRowAt(addr);
    if (r.Start != addr || r.Size == 0 || !first)
        return addr;
    const U64 end = U64(r.Start) + r.Size;
    // The compiler's own mark, where it sets one (DWARF 5).
    const auto mark = std::lower_bound(db.PrologueEndAddrs.begin(), db.PrologueEndAddrs.end(), addr);
    if (mark != db.PrologueEndAddrs.end() && *mark < end)
        return *mark;
    // Two rows at the entry: the body starts there, there is no prologue.
    if (std::binary_search(db.MultiRowAddrs.begin(), db.MultiRowAddrs.end(), addr))
        return addr;
    // Else the second row: the first line's rows that are no statements
    // belong to it. A function of one row has no prologue we can tell.
    const I32 firstLine = first->line;
    I64 next = GetNextLineAddr(addr);
    while (next >= 0 && U64(next) < end
           && std::binary_search(db.NonStmtAddrs.begin(), db.NonStmtAddrs.end(), U32(next))
           && _GetLastRowAt(U32(next))->line == firstLine)
        next = GetNextLineAddr(U32(next));
    return next >= 0 && U64(next) < end ? U32(next) : addr;
}

bool RangeHasLineAddr(const CAddrRange &range)
{
    DbLock lock(GetMutex());
    if (HasSrcLocAtAddr(range.Start))
        return true;
    const I64 next = GetNextLineAddr(range.Start);
    return next != -1 && (U32)next < range.GetEnd();
}

} // namespace ElfApi
