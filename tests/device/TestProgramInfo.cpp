// A program database for the stepping tests, read from binutils' view of a firmware file.
#include "tests/device/TestProgramInfo.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// Output of a tool, empty on failure.
QString Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot be started also makes waitForFinished return false, so a missing tool
    // ends here like a timeout, a crash or a nonzero exit code.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace

// The thumb flag affects only the function symbols; line table addresses are taken as printed.
int CTestProgramInfo::Load(const std::string &path, bool thumb)
{
    // Loaded again for another program: nothing of the last one stays.
    m_error.clear();
    m_rows.clear();
    m_sequences.clear();
    m_files.clear();
    m_funcs.clear();
    const QString file = QString::fromStdString(path);
    const QString lines = Run(QStringLiteral("readelf"), {QStringLiteral("--debug-dump=decodedline"), file});
    const QString syms = Run(QStringLiteral("readelf"), {QStringLiteral("-sW"), file});
    if (lines.isEmpty() || syms.isEmpty()) {
        m_error = QStringLiteral("readelf gave nothing for ") + file;
        return -1;
    }
    if (ReadLines(lines) != 0 || ReadFunctions(syms, thumb) != 0)
        return -1;
    return 0;
}

// Rows gather in seq and reach m_rows only when the "-" row closes their sequence, because its
// address is the sequence end. Rows at 0x8000200 and 0x800020a closed at 0x8000210 give two rows
// and the range 0x8000200 to 0x8000210.
int CTestProgramInfo::ReadLines(const QString &text)
{
    // "demo.c   62   0x800020a   [view]   [x]"; a "-" line ends a sequence.
    static const QRegularExpression row(
        QStringLiteral("^(\\S+)\\s+(\\d+|-)\\s+(0x[0-9a-fA-F]+|0)(\\s+\\d+)?(\\s+x)?\\s*$"));
    bool seqOpen = false;
    U32 seqStart = 0;
    std::vector<Row> seq;
    for (const QString &l : text.split('\n')) {
        const QRegularExpressionMatch m = row.match(l);
        // Headings, blank lines and other text without a row's shape are passed over.
        if (!m.hasMatch())
            continue;
        const U32 addr = U32(m.captured(3).toULongLong(nullptr, 16));
        if (m.captured(2) == QLatin1String("-")) {
            // Sequences at address 0 belong to functions the linker dropped.
            if (seqOpen && seqStart != 0) {
                m_sequences[seqStart] = addr;
                m_rows.insert(m_rows.end(), seq.begin(), seq.end());
            }
            seq.clear();
            seqOpen = false;
            continue;
        }
        const std::string name = m.captured(1).toStdString();
        I64 idx = FileIndex(name);
        if (idx == 0) {
            m_files.push_back(name);
            idx = I64(m_files.size());
        }
        // Only the first row of a sequence sets its start, which becomes the key in m_sequences.
        if (!seqOpen)
            seqStart = addr;
        seqOpen = true;
        seq.push_back({addr, idx, m.captured(2).toLongLong()});
    }
    // CoveringRow needs address order for its binary search. Stability keeps readelf's order among
    // rows at one address, and that order decides which of them counts as the last.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row &a, const Row &b) { return a.addr < b.addr; });
    if (m_rows.empty()) {
        m_error = QStringLiteral("no line table");
        return -1;
    }
    return 0;
}

int CTestProgramInfo::ReadFunctions(const QString &text, bool thumb)
{
    //    "53: 080001c5   172 FUNC    GLOBAL DEFAULT    1 main"
    static const QRegularExpression sym(
        QStringLiteral("^\\s*\\d+:\\s+([0-9a-fA-F]+)\\s+(\\d+)\\s+FUNC\\s+\\S+\\s+\\S+\\s+\\S+\\s+(\\S+)"));
    for (const QString &l : text.split('\n')) {
        const QRegularExpressionMatch m = sym.match(l);
        if (!m.hasMatch())
            continue;
        // Thumb function symbols carry bit 0 set, so 080001c5 is stored as 0x080001c4 to match PC
        // values; without thumb the mask keeps all bits.
        const U32 start = U32(m.captured(1).toULongLong(nullptr, 16)) & (thumb ? ~1u : ~0u);
        const U32 size = m.captured(2).toUInt();
        // An empty range covers no address.
        if (size == 0)
            continue;
        // Aliases share one range and so one handle.
        const bool known = std::any_of(m_funcs.begin(), m_funcs.end(),
                                       [&](const Func &f) { return f.start == start && f.size == size; });
        // The first alias listed gives the range its name; FuncNamed does not find the later ones.
        if (!known)
            m_funcs.push_back({start, size, m.captured(3).toStdString()});
    }
    return 0;
}

I64 CTestProgramInfo::FileIndex(const std::string &name) const
{
    const auto it = std::find(m_files.begin(), m_files.end(), name);
    return it == m_files.end() ? 0 : I64(it - m_files.begin()) + 1;
}

// The sequence is checked first, since the nearest lower row alone would also claim the gaps
// between sequences. With sequences 0x100 to 0x120 and 0x200 to 0x240, address 0x130 steps back to
// the first one, lies past its end and gives -1. The end address itself is outside too.
int CTestProgramInfo::CoveringRow(U32 addr) const
{
    auto seq = m_sequences.upper_bound(addr);
    if (seq == m_sequences.begin())
        return -1;
    --seq;
    if (addr >= seq->second)
        return -1;
    // The last row at or below the address.
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), addr,
                                     [](U32 a, const Row &r) { return a < r.addr; });
    // upper_bound stops after all rows at an equal address, so the last of them is chosen.
    return it == m_rows.begin() ? -1 : int(it - m_rows.begin()) - 1;
}

bool CTestProgramInfo::GetSrcLocAtAddr(U32 addr, I64 *fileIdx, I64 *line)
{
    const int i = CoveringRow(addr);
    if (i < 0)
        return false;
    *fileIdx = m_rows[i].file;
    *line = m_rows[i].line;
    return true;
}

I64 CTestProgramInfo::GetLineRowStart(U32 addr)
{
    const int i = CoveringRow(addr);
    return i < 0 ? -1 : I64(m_rows[i].addr);
}

// Walks back from the covering row to the first row with the same address, then writes the
// locations in table order. When maxLocs is smaller than the group, the later rows are left out:
// three rows with room for two give the first two.
int CTestProgramInfo::GetSrcLocsAtAddr(U32 addr, I64 *fileIdx, I64 *line, int maxLocs)
{
    const int last = CoveringRow(addr);
    if (last < 0)
        return 0;
    int first = last;
    while (first > 0 && m_rows[first - 1].addr == m_rows[last].addr)
        first--;
    int n = 0;
    for (int i = first; i <= last && n < maxLocs; i++, n++) {
        fileIdx[n] = m_rows[i].file;
        line[n] = m_rows[i].line;
    }
    return n;
}

const CTestProgramInfo::Func *CTestProgramInfo::FuncAt(U32 addr) const
{
    const Func *best = nullptr;
    for (const Func &f : m_funcs) {
        // The subtraction avoids overflow in start + size near the top of the address space. Where
        // ranges overlap, the smallest wins: for 0x124, a 0x10 byte function at 0x120 beats a 0x80
        // byte one at 0x100.
        if (addr >= f.start && addr - f.start < f.size && (!best || f.size < best->size))
            best = &f;
    }
    return best;
}

U64 CTestProgramInfo::GetFuncAtAddr(U32 addr, U32 *start, U32 *size)
{
    const Func *f = FuncAt(addr);
    if (!f)
        return 0;
    *start = f->start;
    *size = f->size;
    // The handle is the position in m_funcs plus one, which leaves 0 free to mean no function.
    return U64(f - m_funcs.data()) + 1;
}

bool CTestProgramInfo::HasLineInfoInRange(U32 start, U32 end)
{
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), start,
                                     [](const Row &r, U32 a) { return r.addr < a; });
    // The second test catches a range that lies inside one row. With rows at 0x100 and 0x10a of
    // one sequence, 0x104 to 0x108 contains no row start, yet 0x104 is covered.
    return (it != m_rows.end() && it->addr < end) || CoveringRow(start) >= 0;
}

int CTestProgramInfo::GetNextCodeLine(I64 fileIdx, I64 line, int maxLines, I64 *next)
{
    I64 best = 0;
    for (const Row &r : m_rows) {
        if (r.file == fileIdx && r.line > line && r.line <= line + maxLines && (best == 0 || r.line < best))
            best = r.line;
    }
    if (best == 0)
        return -1;
    *next = best;
    return 0;
}

int CTestProgramInfo::GetFirstAddrAtSrcLoc(I64 fileIdx, I64 line, U32 *addr)
{
    for (const Row &r : m_rows) {  // sorted: the first match is the lowest address
        if (r.file == fileIdx && r.line == line) {
            *addr = r.addr;
            return 0;
        }
    }
    return -1;
}

bool CTestProgramInfo::GetProgramAddrRange(U32 *start, U32 *size)
{
    if (m_sequences.empty())
        return false;
    U32 end = 0;
    // The map is ordered by start, so the highest end has to be searched for. Sequences 0x100 to
    // 0x120 and 0x200 to 0x240 give start 0x100 and size 0x140, gap included.
    for (const auto &[s, e] : m_sequences)
        end = std::max(end, e);
    *start = m_sequences.begin()->first;
    *size = end - *start;
    return true;
}

int CTestProgramInfo::FindNextSrcLineAddr(U32 addr, U32 maxBytes, U32 *next)
{
    I64 file = 0, line = 0;
    if (!GetSrcLocAtAddr(addr, &file, &line))
        return -1;
    for (const Row &r : m_rows) {
        // The distance limit is inclusive: a row exactly maxBytes ahead still counts.
        if (r.addr <= addr || r.addr - addr > maxBytes)
            continue;
        I64 f = 0, l = 0;
        // The location is looked up again instead of taken from r, because several rows can share
        // an address and the lookup reports the last. Rows that repeat the starting file and line
        // are passed over.
        if (GetSrcLocAtAddr(r.addr, &f, &l) && (f != file || l != line)) {
            *next = r.addr;
            return 0;
        }
    }
    return -1;
}

U32 CTestProgramInfo::FirstAddr(const std::string &file, I64 line)
{
    U32 addr = 0;
    // An unknown file has index 0, which no row carries, so the search fails and the result is 0.
    return GetFirstAddrAtSrcLoc(FileIndex(file), line, &addr) == 0 ? addr : 0;
}

I64 CTestProgramInfo::LineAt(U32 addr, const std::string &file)
{
    I64 f = 0, l = 0;
    return GetSrcLocAtAddr(addr, &f, &l) && f == FileIndex(file) ? l : 0;
}

// The pointer refers into m_funcs, so the next Load invalidates it.
const CTestProgramInfo::Func *CTestProgramInfo::FuncNamed(const std::string &name) const
{
    for (const Func &f : m_funcs) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}
