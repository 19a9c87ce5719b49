// Tests of the line tables: addresses to lines and back, checked against readelf and addr2line.
#include "DebugInfoTestUtil.h"
#include "ElfApiTestUtil.h"

#include "debuginfo/CoreSeam.h"
#include "debuginfo/ElfApi.h"
#include "debuginfo/ElfApiFrame.h"
#include "tests/support/MissingTool.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <libdwarf/dwarf.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace {

// gdb's line-table entries of a program, (line, address) by file name part;
// one gdb run per program.
const std::map<std::string, std::set<std::pair<int, U32>>> &GdbLineEntries(const std::string &path)
{
    static std::map<std::string, std::map<std::string, std::set<std::pair<int, U32>>>> cache;
    const auto known = cache.find(path);
    if (known != cache.end())
        return known->second;
    std::map<std::string, std::set<std::pair<int, U32>>> &out = cache[path];
    const QString text = QString::fromStdString(RunCommand(std::string(TAVIX_GDB) + " -batch -nx " + path
                                                           + " -ex 'maint expand-symtabs' -ex 'maint info line-table' 2>&1"));
    static const QRegularExpression symtab(QStringLiteral("^symtab: (\\S+) "));
    static const QRegularExpression entry(QStringLiteral("^\\d+\\s+(\\d+)\\s+0x([0-9a-f]+)"));
    std::string file;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = symtab.match(line); m.hasMatch())
            file = QFileInfo(m.captured(1)).fileName().toStdString();
        else if (const QRegularExpressionMatch e = entry.match(line); e.hasMatch() && !file.empty())
            out[file].emplace(e.captured(1).toInt(), U32(e.captured(2).toULongLong(nullptr, 16)));
    }
    return out;
}

class ElfApiLinesTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        path = SamplePath(GetParam());
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "sample not built";
        if (!QFileInfo(QStringLiteral(TAVIX_GDB)).isExecutable())
            TAVIX_SKIP_MISSING() << "gdb-multiarch is not installed";
        ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), 0);
        for (U32 f : ElfApi::GetSrcFileIndices())
            fileNames[f] = QFileInfo(ElfApi::GetSrcFilePath(f)).fileName().toStdString();
        std::vector<ReadelfSection> code;
        for (const ReadelfSection &s : ReadelfSections(path))
            if ((s.name == ".text" || s.name.rfind(".text.", 0) == 0) && s.addr != 0)
                code.push_back(s);
        const auto inCode = [&](U32 a) {
            return std::any_of(code.begin(), code.end(), [a](const ReadelfSection &s) { return a >= s.addr && a - s.addr < s.size; });
        };
        // The rows the database keeps: in the image's code (start-up code
        // without a function symbol included; code the link dropped stays at
        // address 0), not ending a sequence; a row of line 0 takes the line of
        // the row before it in the same file. A row of the line of the row
        // before it (rows of line 0 passed over) that gdb's table leaves out
        // only repeats that line: the line had a discriminator. (gdb also
        // leaves out the rows where a sequence ends; the database keeps them.)
        const auto &gdb = GdbLineEntries(path);
        ASSERT_FALSE(gdb.empty()) << "gdb lists no line table";
        const std::vector<ReadelfLineRow> table = ReadelfLineRows(path);
        for (const ReadelfLineRow &r : table)
            if (r.line < 0)
                sequenceEnds.insert(r.addr);
        ReadelfLineRow prev {"", 0, 0, true};
        ReadelfLineRow lastOfLine {"", -1, 0, true};
        for (const ReadelfLineRow &r : table) {
            if (r.line != 0) {
                const bool sameLine = r.line > 0 && lastOfLine.file == r.file && lastOfLine.line == r.line
                                      && !sequenceEnds.count(r.addr);
                lastOfLine = r;
                const auto entries = gdb.find(r.file);
                if (sameLine && entries != gdb.end() && !entries->second.count({r.line, r.addr})) {
                    repeatRows.emplace(r.file, r.line, r.addr);
                    continue;
                }
            }
            if (!inCode(r.addr) || r.line < 0)
                continue;
            ReadelfLineRow kept = r;
            if (r.line == 0) {
                lineZeroAddrs.insert(r.addr);
                if (!rows.empty() && prev.file == r.file)
                    kept.line = prev.line;
            }
            rows.push_back(kept);
            prev = kept;
        }
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const ReadelfLineRow &r) { return r.line == 0; }),
                   rows.end());
    }
    void TearDown() override { ElfApi::Deinit(); }

    // Row addresses of the database, ascending.
    std::vector<U32> DbRowAddrs() const
    {
        std::vector<U32> out;
        for (I64 a = ElfApi::GetNextLineAddr(0); a != -1; a = ElfApi::GetNextLineAddr((U32)a))
            out.push_back((U32)a);
        return out;
    }
    CSrcLoc LocOf(const ReadelfLineRow &r) const
    {
        for (const auto &[index, name] : fileNames)
            if (name == r.file)
                return CSrcLoc(index, r.line, 0);
        return CSrcLoc();
    }

    std::string path;
    std::map<U32, std::string> fileNames;
    std::vector<ReadelfLineRow> rows;
    std::set<U32> lineZeroAddrs;   // addresses of rows of line 0
    std::set<U32> sequenceEnds;    // where a sequence ends: a row there holds no byte
    std::set<std::tuple<std::string, int, U32>> repeatRows;   // rows that only repeat the line before them
};

TEST_P(ElfApiLinesTest, RowsMatchTheDecodedLineTable)
{
    ASSERT_FALSE(rows.empty());
    std::set<std::tuple<std::string, int, U32>> expected, actual;
    for (const ReadelfLineRow &r : rows)
        expected.emplace(r.file, r.line, r.addr);
    for (U32 a : DbRowAddrs())
        for (const CSrcLoc &l : ElfApi::GetSrcLocsAtAddr(a))
            actual.emplace(fileNames[l.File], l.Line, a);
    // The differences, not the whole sets, say what went wrong.
    for (const auto &[file, line, addr] : expected)
        if (!actual.count({file, line, addr}))
            ADD_FAILURE() << "missing " << file << ":" << line << " at 0x" << std::hex << addr;
    for (const auto &[file, line, addr] : actual)
        if (!expected.count({file, line, addr}))
            ADD_FAILURE() << "extra " << file << ":" << line << " at 0x" << std::hex << addr;
}

TEST_P(ElfApiLinesTest, AddressesAgreeWithAddr2Line)
{
    // Every row address, and the halfword after it when no row starts there.
    const std::vector<U32> rowAddrs = DbRowAddrs();
    ASSERT_FALSE(rowAddrs.empty());
    std::vector<U32> probes = rowAddrs;
    for (size_t i = 0; i + 1 < rowAddrs.size(); ++i)
        if (rowAddrs[i] + 2 < rowAddrs[i + 1])
            probes.push_back(rowAddrs[i] + 2);
    const auto answers = Addr2Line(path, probes);
    int inside = 0;
    for (U32 a : probes) {
        const Addr2LineAnswer &want = answers.at(a);
        const QList<CSrcLoc> locs = ElfApi::GetSrcLocsAtAddr(a);
        const bool isRow = std::binary_search(rowAddrs.begin(), rowAddrs.end(), a);
        if (want.line == 0) {
            // addr2line knows no line: an end-of-sequence gap, or a row of line 0,
            // which the database gives the line before it.
            EXPECT_TRUE(!isRow || lineZeroAddrs.count(a) || sequenceEnds.count(a)) << std::hex << a;
            continue;
        }
        if (!isRow && ElfApi::GetFuncAtAddr(a, false) == 0)
            continue;   // covering lines need a function around the address
        inside += !isRow;
        const bool found = std::any_of(locs.cbegin(), locs.cend(), [&](const CSrcLoc &l) {
            return l.Line == want.line && fileNames[l.File] == want.file;
        });
        EXPECT_TRUE(found) << std::hex << "0x" << a << ": addr2line " << want.file << ":" << std::dec << want.line;
    }
    EXPECT_GT(inside, 0);
}

TEST_P(ElfApiLinesTest, LinesGiveTheirAddresses)
{
    for (const ReadelfLineRow &r : rows) {
        const CSrcLoc loc = LocOf(r);
        const QAddrList addrs = ElfApi::GetAddrsAtSrcLoc(loc);
        EXPECT_TRUE(addrs.contains(r.addr)) << r.file << ":" << r.line;
        EXPECT_TRUE(std::is_sorted(addrs.cbegin(), addrs.cend()));
        EXPECT_TRUE(ElfApi::HasAddrAtSrcLoc(loc));
        EXPECT_EQ(ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(loc.File, loc.Line, 7)), (I64)addrs.first());
        // The next code line is the nearest greater line that has a row.
        int next = 0;
        for (const ReadelfLineRow &o : rows)
            if (o.file == r.file && o.line > r.line && (next == 0 || o.line < next))
                next = o.line;
        const CSrcLoc got = ElfApi::GetNextCodeLine(loc);
        EXPECT_EQ(got.Line, next - r.line <= 1000 ? next : 0) << r.file << ":" << r.line;
    }
    EXPECT_FALSE(ElfApi::HasAddrAtSrcLoc(CSrcLoc(0x12345, 10, 0)));
    EXPECT_EQ(ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(0x12345, 10, 0)), -1);
}

TEST_P(ElfApiLinesTest, LineAddressSteps)
{
    const std::vector<U32> a = DbRowAddrs();
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(ElfApi::GetPrevLineAddr(a.front()), -1);
    EXPECT_EQ(ElfApi::GetNextLineAddr(a.back()), -1);
    EXPECT_EQ(ElfApi::GetNextLineAddr(a[0]), a[1]);
    EXPECT_EQ(ElfApi::GetPrevLineAddr(a[2]), a[1]);
    if (a[1] + 1 < a[2]) {
        EXPECT_EQ(ElfApi::GetNextLineAddr(a[1] + 1), a[2]);
        EXPECT_EQ(ElfApi::GetPrevLineAddr(a[1] + 1), a[1]);
    }
    EXPECT_TRUE(ElfApi::RangeHasLineAddr(CAddrRange(a[1] - 1, 2)));
    EXPECT_TRUE(ElfApi::RangeHasLineAddr(CAddrRange(a.back(), 0xFFFFFFFF)));   // end saturates
    EXPECT_TRUE(ElfApi::GetSrcLocsAtAddr(0).isEmpty());
    EXPECT_TRUE(ElfApi::GetSrcLocsAtAddr(0xFFFFFFFF).isEmpty());
    EXPECT_EQ(ElfApi::GetExactSrcLocAtAddr(a[0] + 1), CSrcLoc());
}

TEST_P(ElfApiLinesTest, NextSourceLineForSteppingLeavesTheLine)
{
    const std::vector<U32> a = DbRowAddrs();
    for (U32 addr : a) {
        const CSrcLoc from = ElfApi::GetSrcLocAtAddr(addr);
        U32 next = 0;
        const int rc = ElfApi::FindNextSrcLineAddr(addr, &next);
        // Expected: the first row address from here whose latest row is another line, within 1000 bytes.
        I64 want = -1;
        for (U32 e : a) {
            if (e < addr || e >= addr + 1000u)
                continue;
            const CSrcLoc at = ElfApi::GetExactSrcLocAtAddr(e);
            if (at.File != from.File || at.Line != from.Line) {
                want = e;
                break;
            }
        }
        if (want < 0) {
            EXPECT_EQ(rc, -1) << std::hex << addr;
        } else {
            ASSERT_EQ(rc, 0) << std::hex << addr;
            EXPECT_EQ(next, (U32)want) << std::hex << addr;
            EXPECT_GE(next, addr);
        }
    }
}

// A source step stops only where the line table marks a statement (is_stmt),
// as gdb's do: an address whose rows are all no statements is none, and
// neither is any address up to the next row.
TEST_P(ElfApiLinesTest, StatementsAreWhereTheLineTableMarksThem)
{
    std::map<U32, bool> stmtAt;   // per row address: any of its rows a statement
    for (const ReadelfLineRow &r : ReadelfLineRows(path))
        if (r.line >= 0 && !repeatRows.count({r.file, r.line, r.addr}))
            stmtAt[r.addr] = stmtAt[r.addr] || r.stmt;
    const std::vector<U32> a = DbRowAddrs();
    int notStmt = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto it = stmtAt.find(a[i]);
        if (it == stmtAt.end())
            continue;
        EXPECT_EQ(it->second, ElfApi::IsStmtAtAddr(a[i])) << std::hex << "0x" << a[i];
        if (i + 1 < a.size() && a[i] + 2 < a[i + 1]) {
            EXPECT_EQ(it->second, ElfApi::IsStmtAtAddr(a[i] + 2)) << std::hex << "0x" << a[i] + 2;
        }
        notStmt += !it->second;
    }
    // Per line of an address (where a breakpoint on a line is set): a
    // statement when any of that line's rows there is one.
    std::map<std::tuple<U32, std::string, int>, bool> stmtOfLine;
    for (const ReadelfLineRow &r : ReadelfLineRows(path))
        if (r.line > 0 && !repeatRows.count({r.file, r.line, r.addr}))
            stmtOfLine[{r.addr, r.file, r.line}] = stmtOfLine[{r.addr, r.file, r.line}] || r.stmt;
    int notStmtLines = 0;
    for (const auto &[key, stmt] : stmtOfLine) {
        const auto &[addr, file, line] = key;
        const CSrcLoc loc = LocOf({file, line, addr});
        if (!loc.IsValid() || !std::binary_search(a.begin(), a.end(), addr))
            continue;
        EXPECT_EQ(stmt, ElfApi::IsStmtOfLineAt(addr, loc)) << std::hex << "0x" << addr << " " << file << ":" << line;
        notStmtLines += !stmt;
    }
    // GCC marks the rows of scheduled code in its optimised builds.
    if (GetParam().find("clang") == std::string::npos && GetParam().find("_O2") != std::string::npos
        && GetParam().find("dwarf") == std::string::npos) {
        EXPECT_GT(notStmt, 0);
        EXPECT_GT(notStmtLines, 0);
    }
}

// A step into a function and a breakpoint on its first line stop where gdb
// breaks on the function: after the prologue, where the compiler's mark or
// the function's second line row says, or at the entry when two rows start
// there (no prologue).
TEST_P(ElfApiLinesTest, PrologueEndsWhereGdbBreaksOnTheFunction)
{
    if (!QFileInfo(QStringLiteral(TAVIX_GDB)).isExecutable())
        TAVIX_SKIP_MISSING() << "gdb-multiarch is not installed";
    // GCC's optimised units (-Og, -O2) describe every value by location
    // lists: gdb then trusts them at the entry and breaks there, and skips
    // the prologue only on a step into, which the frames test compares.
    if (GetParam().find("clang") == std::string::npos
        && (GetParam().find("_O2") != std::string::npos || GetParam().find("_Og") != std::string::npos))
        return;
    // Functions with a line row at their entry, by name; a name twice is left out.
    std::map<std::string, U32> entries;
    std::set<std::string> twice;
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs()) {
        if (ElfApi::GetSymType(f) != DW_TAG_subprogram)
            continue;
        const CAddrRange r = ElfApi::GetSymAddrRange(f);
        const std::string name = ElfApi::GetSymName(f).toStdString();
        if (!r.Size || name.empty() || !ElfApi::GetExactSrcLocAtAddr(r.Start).IsValid())
            continue;
        if (!entries.emplace(name, r.Start).second)
            twice.insert(name);
    }
    for (const std::string &name : twice)
        entries.erase(name);
    ASSERT_FALSE(entries.empty());
    std::string cmd = std::string(TAVIX_GDB) + " -batch -nx " + path;
    for (const auto &[name, start] : entries)
        cmd += " -ex 'break " + name + "'";
    const QString out = QString::fromStdString(RunCommand(cmd + " 2>&1"));
    static const QRegularExpression bp(QStringLiteral("^Breakpoint (\\d+) at 0x([0-9a-f]+)"),
                                       QRegularExpression::MultilineOption);
    std::map<int, U32> gdbAt;
    for (auto it = bp.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        gdbAt[m.captured(1).toInt()] = U32(m.captured(2).toULongLong(nullptr, 16));
    }
    ASSERT_EQ(entries.size(), gdbAt.size()) << out.toStdString();
    int n = 1, skipped = 0;
    for (const auto &[name, start] : entries) {
        const U32 ours = ElfApi::SkipPrologue(start);
        EXPECT_EQ(gdbAt[n], ours) << name << " @ 0x" << std::hex << start;
        skipped += ours != start;
        ++n;
    }
    if (GetParam().find("_O0") != std::string::npos) {
        EXPECT_GT(skipped, 0);
    }
}

// The line every window shows for a PC, and a call stack for a caller at its
// return address - 1, is the one gdb's "info line *addr" gives: of the rows
// at the last row address at or below the address, the last statement row,
// else the last row. The row a source step goes on in starts where gdb's
// line starts: rows of one line that follow each other once the line had a
// discriminator are one, as gdb takes them. Checked at every halfword of every function, where
// optimised code gives one address rows of several lines.
TEST_P(ElfApiLinesTest, PcLinesAndTheirStartsAreGdbs)
{
    if (!QFileInfo(QStringLiteral(TAVIX_GDB)).isExecutable())
        TAVIX_SKIP_MISSING() << "gdb-multiarch is not installed";
    std::vector<U32> addrs;
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs()) {
        if (ElfApi::GetSymType(f) != DW_TAG_subprogram)
            continue;
        for (const CAddrRange &r : ElfApi::GetSymAddrRanges(f))
            for (U64 a = r.Start & ~1u; a < U64(r.Start) + r.Size; a += 2)
                addrs.push_back(U32(a));
    }
    std::sort(addrs.begin(), addrs.end());
    addrs.erase(std::unique(addrs.begin(), addrs.end()), addrs.end());
    ASSERT_FALSE(addrs.empty());
    const QString script = QString::fromStdString(path) + QStringLiteral(".pclines.gdb");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (U32 a : addrs)
            f.write(QStringLiteral("echo @@%1\\n\ninfo line *0x%1\n").arg(a, 0, 16).toLatin1());
    }
    const QString out = QString::fromStdString(
        RunCommand(std::string(TAVIX_GDB) + " -batch -nx " + path + " -x " + script.toStdString() + " 2>&1"));
    QFile::remove(script);
    static const QRegularExpression mark(QStringLiteral("^@@([0-9a-f]+)$"));
    static const QRegularExpression line(QStringLiteral("^Line (\\d+) of \"([^\"]+)\"(?: starts at address 0x([0-9a-f]+))?"));
    struct GdbLine {
        int line;
        std::string file;
        I64 start;   // -1 when gdb names none
    };
    std::map<U32, GdbLine> gdbLine;
    U32 at = 0;
    for (const QString &text : out.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = mark.match(text); m.hasMatch())
            at = U32(m.captured(1).toULongLong(nullptr, 16));
        else if (const QRegularExpressionMatch l = line.match(text); l.hasMatch())
            gdbLine[at] = {l.captured(1).toInt(), QFileInfo(l.captured(2)).fileName().toStdString(),
                           l.captured(3).isEmpty() ? -1 : I64(l.captured(3).toULongLong(nullptr, 16))};
    }
    ASSERT_FALSE(gdbLine.empty()) << out.toStdString();
    int compared = 0, differ = 0, starts = 0, startsDiffer = 0;
    std::string first;
    for (const auto &[addr, want] : gdbLine) {
        const CSrcLoc ours = ElfApi::GetPcSrcLoc(addr);
        // Where a step in the line goes on: the row at the address, else the one before it.
        const I64 start = ElfApi::GetExactSrcLocAtAddr(addr).IsValid() ? I64(addr) : ElfApi::GetPrevLineAddr(addr);
        ++compared;
        const bool lineSame = ours.Line == want.line && fileNames[ours.File] == want.file;
        starts += want.start >= 0;
        // Kept: a row of line 0 (code of no line, as Clang writes it) is a
        // row here with the line before it; gdb passes over it, so its line
        // starts at the row before. The line is the same, and so are the steps.
        const bool lineZero = start > want.start && lineZeroAddrs.count(U32(start));
        const bool startSame = want.start < 0 || start == want.start || lineZero;
        startsDiffer += !startSame;
        if (lineSame && startSame)
            continue;
        if (++differ <= 10)
            first += QStringLiteral("0x%1: gdb %2:%3 from 0x%4, ours %5:%6 from 0x%7\n")
                         .arg(addr, 0, 16)
                         .arg(QString::fromStdString(want.file))
                         .arg(want.line)
                         .arg(want.start, 0, 16)
                         .arg(QString::fromStdString(fileNames[ours.File]))
                         .arg(ours.Line)
                         .arg(start, 0, 16)
                         .toStdString();
    }
    EXPECT_GT(starts, 0) << out.toStdString();
    EXPECT_EQ(0, differ) << differ << " of " << compared << " addresses differ (" << startsDiffer
                         << " by where the line starts):\n" << first;
}

INSTANTIATE_TEST_SUITE_P(Demo, ElfApiLinesTest, ::testing::ValuesIn(DemoSampleNames()),
                         [](const auto &info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Frames, ElfApiLinesTest,
                         ::testing::Values("frames_cortexm_O0", "frames_cortexm_O2", "frames_rv32ram_O0",
                                           "frames_rv32ram_O2", "frames_clang_cortexm_O0", "frames_clang_cortexm_O2",
                                           "frames_clang_rv32ram_O0", "frames_clang_rv32ram_O2"),
                         [](const auto &info) { return info.param; });
// Rows of two or more lines at one address, and a loop whose rows differ by
// discriminator only (GCC at every level; Clang writes no discriminators).
INSTANTIATE_TEST_SUITE_P(Rows, ElfApiLinesTest,
                         ::testing::Values("rows_cortexm_O0", "rows_cortexm_Og", "rows_cortexm_O2", "rows_rv32ram_O0",
                                           "rows_rv32ram_Og", "rows_rv32ram_O2", "rows_clang_cortexm_O2",
                                           "rows_clang_rv32ram_O2"),
                         [](const auto &info) { return info.param; });
// Inlined functions, a tail call and loops of the step comparisons with gdb.
INSTANTIATE_TEST_SUITE_P(Lines, ElfApiLinesTest,
                         ::testing::Values("lines_cortexm_O0", "lines_cortexm_Og", "lines_cortexm_O2",
                                           "lines_clang_cortexm_O0", "lines_clang_cortexm_O2"),
                         [](const auto &info) { return info.param; });

// DWARF 5 counts line-program files from 0, DWARF 4 and 2 from 1: the same
// program must give the same answers in every version.
TEST(ElfApiLines, DwarfVersionsGiveTheSameAnswers)
{
    for (const char *arch : {"cortexm", "rv32"}) {
        std::vector<std::tuple<U32, std::string, int>> reference;
        for (const char *dw : {"demo", "demo_dwarf4", "demo_dwarf2"}) {
            const std::string path = SamplePath(std::string(dw) + "_" + arch + "_O0");
            if (!FileExists(path))
                TAVIX_SKIP_MISSING() << "samples not built";
            ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), 0);
            std::vector<std::tuple<U32, std::string, int>> answers;
            for (I64 a = ElfApi::GetNextLineAddr(0); a != -1; a = ElfApi::GetNextLineAddr((U32)a)) {
                const CSrcLoc l = ElfApi::GetLastSrcLocAtAddr((U32)a);
                answers.emplace_back((U32)a, QFileInfo(ElfApi::GetSrcFilePath(l.File)).fileName().toStdString(), l.Line);
            }
            ElfApi::Deinit();
            if (reference.empty())
                reference = answers;
            else
                EXPECT_EQ(answers, reference) << dw << " " << arch;
        }
    }
}

} // namespace

namespace {

// A fixture whose line 9 holds over 1000 bytes of code (fixtures/lines.c).
class ElfApiLongLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = FixturePath("lines.elf");
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "fixture not built";
        ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), 0);
        for (U32 f : ElfApi::GetSrcFileIndices())
            file = f;
        ASSERT_EQ(ElfApi::GetSrcFileIndices().size(), 1);
        bigLine = (U32)ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(file, 9, 0));
        nextLine = (U32)ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(file, 10, 0));
        ASSERT_GT(nextLine, bigLine + 1000);
    }
    void TearDown() override { ElfApi::Deinit(); }
    U32 file = 0;
    U32 bigLine = 0, nextLine = 0;
};

TEST_F(ElfApiLongLineTest, CoveringLineReachesAtMost256Bytes)
{
    EXPECT_EQ(ElfApi::GetSrcLocAtAddr(bigLine + 2).Line, 9);
    EXPECT_EQ(ElfApi::GetSrcLocAtAddr(bigLine + 256).Line, 9);
    EXPECT_TRUE(ElfApi::GetSrcLocsAtAddr(bigLine + 258).isEmpty());
    EXPECT_TRUE(ElfApi::HasSrcLocAtAddr(bigLine + 256));
    EXPECT_FALSE(ElfApi::HasSrcLocAtAddr(bigLine + 258));
    EXPECT_EQ(ElfApi::GetExactSrcLocAtAddr(bigLine + 2), CSrcLoc());
    // Outside every function nothing covers.
    EXPECT_TRUE(ElfApi::GetSrcLocsAtAddr(0x07FFFFFE).isEmpty());
}

TEST_F(ElfApiLongLineTest, NextSourceLineIsSearchedWithin1000Bytes)
{
    U32 next = 0;
    EXPECT_EQ(ElfApi::FindNextSrcLineAddr(bigLine, &next), -1);
    EXPECT_EQ(ElfApi::FindNextSrcLineAddr(nextLine - 998, &next), 0);
    EXPECT_EQ(next, nextLine);
    const I64 line8 = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(file, 8, 0));
    ASSERT_NE(line8, -1);
    EXPECT_EQ(ElfApi::FindNextSrcLineAddr((U32)line8, &next), 0);
    EXPECT_EQ(next, bigLine);
    EXPECT_EQ(ElfApi::GetNextCodeLine(CSrcLoc(file, 9, 0)), CSrcLoc(file, 10, 0));
}

TEST_F(ElfApiLongLineTest, StatementStartsAndSeparateLines)
{
    // Line 16 (Reset_Handler) has several rows: only the first starts its statement.
    const QAddrList rows16 = ElfApi::GetAddrsAtSrcLoc(CSrcLoc(file, 16, 0));
    ASSERT_GE(rows16.size(), 2);
    EXPECT_TRUE(ElfApi::IsStmtStartAddr(rows16[0]));
    EXPECT_FALSE(ElfApi::IsStmtStartAddr(rows16[1]));
    EXPECT_TRUE(ElfApi::IsStmtStartAddr(bigLine));
    EXPECT_FALSE(ElfApi::IsStmtStartAddr(bigLine + 2));
    EXPECT_TRUE(ElfApi::IsLineCodeSeparate(CSrcLoc(file, 9, 0)));
    EXPECT_TRUE(ElfApi::IsLineCodeSeparate(CSrcLoc(file, 16, 0)));   // the last code line
    EXPECT_FALSE(ElfApi::IsLineCodeSeparate(CSrcLoc(file, 1, 0)));   // no code
    EXPECT_FALSE(ElfApi::IsLineCodeSeparate(CSrcLoc(0xFFFFFFFF, 9, 0)));
}

TEST_F(ElfApiLongLineTest, InstructionBlocksNeedTheCoreLayer)
{
    // Without a core support plugin no instruction is known as analysed code.
    EXPECT_TRUE(ElfApi::GetLineInstAddrs(CSrcLoc(file, 9, 0)).isEmpty());
    EXPECT_TRUE(ElfApi::GetFirstRunInstAddrs(CSrcLoc(file, 9, 0)).isEmpty());

    // A core whose every halfword of the program is code.
    CORE_DB_HOOKS hooks;
    hooks.isPluginReady = [] { return true; };
    hooks.isCode = [](U64 a) { return a >= 0x08000000 && a < 0x08001000 && a % 2 == 0; };
    SetCoreDbHooks(hooks);
    const QAddrList first = ElfApi::GetFirstLineInstAddrs(CSrcLoc(file, 9, 0));
    ASSERT_EQ(first.size(), 128);   // the block stops after 256 bytes
    EXPECT_EQ(first.front(), bigLine);
    EXPECT_EQ(first.back(), bigLine + 254);
    // Line 16's rows lie in one block that ends where the function ends.
    const QAddrList rows16 = ElfApi::GetAddrsAtSrcLoc(CSrcLoc(file, 16, 0));
    const CAddrRange handler = ElfApi::GetSymAddrRange(ElfApi::GetFuncAtAddr(rows16.front(), true));
    ASSERT_GT(handler.Size, 2u);
    QAddrList expected;
    for (U32 a = rows16.front(); a < handler.GetEnd(); a += 2)
        expected.append(a);
    EXPECT_EQ(ElfApi::GetInstAddrsAtSrcLoc(CSrcLoc(file, 16, 0)), expected);
    SetCoreDbHooks(CORE_DB_HOOKS());
}

} // namespace
