// Tests of the program database's address ranges: functions and files at every text address (checked
// against nm and addr2line), code and data parts, line spans and blocks, instruction counts, cache clearing,
// the declarations by line.
#include "DebugInfoTestUtil.h"
#include "ElfApiTestUtil.h"

#include "debuginfo/CoreSeam.h"
#include "debuginfo/ElfApi.h"
#include "debuginfo/ElfApi_p.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/GuiThread.h"
#include "foundation/Log.h"
#include "tests/support/MissingTool.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

struct NmSym {
    U32 start, size;
    std::string name;
};

// Sized function symbols of `nm -S` (bit 0 of a Thumb address cleared); readelf tells functions from
// objects that also live in the text section (a vector table).
std::vector<NmSym> NmTextSyms(const std::string &path)
{
    std::set<std::string> funcs;
    for (const ReadelfSymbol &s : ReadelfSymbols(path))
        if (s.type == "FUNC")
            funcs.insert(s.name);
    const std::string tool = path.find("rv32") != std::string::npos ? "riscv64-unknown-elf-nm" : "arm-none-eabi-nm";
    std::vector<NmSym> out;
    std::istringstream in(RunCommand(tool + " -S --defined-only " + path));
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream line(text);
        std::string addr, size, type, name;
        if (!(line >> addr >> size >> type >> name) || type.size() != 1 || !strchr("TtWw", type[0]))
            continue;
        const U32 a = (U32)strtoul(addr.c_str(), nullptr, 16) & ~1u;
        const U32 s = (U32)strtoul(size.c_str(), nullptr, 16);
        if (s && funcs.count(name))
            out.push_back({a, s, name});
    }
    return out;
}

// Mapping symbols of an ARM file: address -> 1 for $d, 0 for $t/$a.
std::map<U32, int> MappingSyms(const std::string &path)
{
    std::map<U32, int> out;
    for (const ReadelfSymbol &s : ReadelfSymbols(path)) {
        if (s.name.size() >= 2 && s.name[0] == '$' && strchr("dta", s.name[1])
            && (s.name.size() == 2 || s.name[2] == '.'))
            out[s.value & ~1u] = s.name[1] == 'd' ? 1 : 0;
    }
    return out;
}

// A core layer without plugin files: mapping items from the file's mapping
// symbols, and an instruction count that records what it was asked.
struct FakeCore {
    static inline std::map<U32, int> mapping;
    static inline std::atomic<int> countCalls {0};
    static bool Ready() { return true; }
    static int MapItemKind(U64 addr)
    {
        auto it = mapping.upper_bound((U32)addr);
        return it == mapping.begin() ? -1 : std::prev(it)->second;
    }
    static I64 InstCount(U32 start, U32 end)
    {
        ++countCalls;
        return (end - start) / 2;
    }
    static I64 InstCountOfRanges(int count, const CORE_CODE_RANGE *ranges)
    {
        ++countCalls;
        I64 n = 0;
        for (int i = 0; i < count; ++i)
            n += (ranges[i].end - ranges[i].start) / 2;
        return n;
    }
    static int MapItemLabel(U64 addr, U64 *itemAddr, char *text, U32 size)
    {
        auto it = mapping.upper_bound((U32)addr);
        if (it == mapping.begin())
            return -1;
        --it;
        *itemAddr = it->first;
        snprintf(text, size, "%s", it->second == 1 ? "data" : "code");
        return 0;
    }
    static void Install(const std::string &path)
    {
        mapping = MappingSyms(path);
        countCalls = 0;
        CORE_DB_HOOKS hooks;
        hooks.isPluginReady = &Ready;
        hooks.mapItemKind = &MapItemKind;
        hooks.instCount = &InstCount;
        hooks.instCountOfRanges = &InstCountOfRanges;
        hooks.mapItemLabel = &MapItemLabel;
        SetCoreDbHooks(hooks);
    }
    static void Remove()
    {
        SetCoreDbHooks(CORE_DB_HOOKS());
        mapping.clear();
    }
};

class RecordingConsole : public ILogConsole {
public:
    void Print(const QString &text, quint32, int) override { Add(text); }
    void PrintError(const QString &text) override { Add(text); }
    bool Has(const QString &part)
    {
        std::lock_guard<std::mutex> lock(m);
        return std::any_of(lines.cbegin(), lines.cend(), [&part](const QString &l) { return l.contains(part); });
    }

private:
    void Add(const QString &text)
    {
        std::lock_guard<std::mutex> lock(m);
        lines.append(text);
    }
    std::mutex m;
    QStringList lines;
};

class ElfApiRangesTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        path = SamplePath(GetParam());
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "sample not built";
        FakeCore::Install(path);
        ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), 0);
        for (U32 f : ElfApi::GetSrcFileIndices())
            fileNames[f] = QFileInfo(ElfApi::GetSrcFilePath(f)).fileName().toStdString();
        for (const ReadelfSection &s : ReadelfSections(path))
            if (s.name == ".text" || s.name.rfind(".text.", 0) == 0)
                textSections.push_back(s);
    }
    void TearDown() override
    {
        ElfApi::Deinit();
        FakeCore::Remove();
    }
    std::vector<U32> TextAddrs() const
    {
        std::vector<U32> out;
        for (const ReadelfSection &s : textSections)
            for (U32 a = s.addr; a < s.addr + s.size; ++a)
                out.push_back(a);
        return out;
    }

    std::string path;
    std::map<U32, std::string> fileNames;
    std::vector<ReadelfSection> textSections;
};

TEST_P(ElfApiRangesTest, FunctionAtEveryTextAddressAgreesWithNm)
{
    const std::vector<NmSym> syms = NmTextSyms(path);
    ASSERT_FALSE(syms.empty());
    const std::vector<U32> addrs = TextAddrs();
    ASSERT_FALSE(addrs.empty());
    int mismatches = 0;
    for (U32 a : addrs) {
        // Starts of the symbols that hold the address, up to the last byte of each (a call as a
        // function's last instruction returns past it: the caller is found from the byte before).
        std::set<U32> holders;
        for (const NmSym &s : syms)
            if (a >= s.start && (U64)a < (U64)s.start + s.size)
                holders.insert(s.start);
        const ELF_SYM_HANDLE f = ElfApi::GetFuncAtAddr(a, true);
        const CAddrRange r = ElfApi::GetSymAddrRange(f);
        const bool ok = holders.empty() ? f == 0 : (f != 0 && holders.count(r.Start) && r.Start + r.Size > a);
        if (!ok && ++mismatches <= 5)
            ADD_FAILURE() << std::hex << "0x" << a << ": database says 0x" << r.Start << "+0x" << r.Size << " "
                          << ElfApi::GetSymName(f).toStdString() << ", nm holders " << holders.size();
    }
    EXPECT_EQ(mismatches, 0);
}

// An inlined body in several pieces (optimised code) holds only its pieces:
// the caller's own code between them is the caller's, with no inline frame.
TEST_P(ElfApiRangesTest, InlinedBodiesInPiecesLeaveTheGapsToTheirCaller)
{
    int gaps = 0;
    std::lock_guard<ElfApi::CDatabaseMutex> lock(ElfApi::GetMutex());
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs()) {
        for (ELF_SYM_HANDLE x : ElfApi::Db().InlineExpansions.Values(f)) {
            QAddrRanges pieces = ElfApi::_GetSymAddrRanges(x);
            // Code the link dropped keeps its ranges at address 0.
            pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const CAddrRange &p) { return p.Start == 0; }),
                         pieces.end());
            for (const CAddrRange &p : pieces) {
                EXPECT_TRUE(ElfApi::_GetFuncsAtAddr(p.Start).contains(x)) << std::hex << "0x" << p.Start;
                EXPECT_TRUE(ElfApi::_GetFuncsAtAddr(p.GetEnd() - 1).contains(x)) << std::hex << "0x" << p.GetEnd() - 1;
            }
            for (int i = 0; i + 1 < pieces.size(); ++i) {
                const U32 gap = pieces[i].GetEnd();
                if (gap >= pieces[i + 1].Start)
                    continue;
                EXPECT_FALSE(ElfApi::_GetFuncsAtAddr(gap).contains(x))
                    << std::hex << "0x" << gap << " lies between two pieces of " << ElfApi::GetSymName(x).toStdString();
                ++gaps;
            }
        }
    }
    if (GetParam() == "frames_cortexm_O2") {
        EXPECT_GT(gaps, 0) << "the sample's inlined Mix lies in pieces";
    }
}

TEST_P(ElfApiRangesTest, FileAtEveryTextAddressAgreesWithAddr2Line)
{
    const std::vector<U32> addrs = TextAddrs();
    const std::map<U32, Addr2LineAnswer> answers = Addr2Line(path, addrs);
    ASSERT_EQ(answers.size(), addrs.size());
    const std::vector<NmSym> funcs = NmTextSyms(path);
    const auto inFunc = [&](U32 a) {
        return std::any_of(funcs.begin(), funcs.end(),
                           [a](const NmSym &s) { return a >= s.start && a - s.start < s.size; });
    };
    int mismatches = 0, known = 0;
    for (U32 a : addrs) {
        // Start-up code before the lowest function (assembly, no function symbol) included.
        const std::string expected = answers.at(a).file;
        const I64 file = ElfApi::_GetFileAtAddr(a);
        const std::string actual = file == -1 ? "??" : fileNames[(U32)file];
        if (expected != "??")
            ++known;
        // Where addr2line knows the file, so does the database, up to the last byte of the file's range.
        bool ok = actual == expected;
        // Data after the code (strings that the link placed into .text) belongs to
        // no unit: addr2line then names the file symbol of the ELF symbol table
        // before it, without a line.
        if (!ok && file == -1 && answers.at(a).line == 0 && !inFunc(a))
            ok = true;
        // Code without line rows between the units of one file lies inside the file's hull.
        if (!ok && expected == "??" && file != -1) {
            const CAddrRange hull = ElfApi::GetFileAddrRange((U32)file);
            ok = a >= hull.Start && a < hull.GetEnd();
        }
        if (!ok && ++mismatches <= 5)
            ADD_FAILURE() << std::hex << "0x" << a << ": database " << actual << ", addr2line " << expected;
    }
    EXPECT_GT(known, 0);
    EXPECT_EQ(mismatches, 0);
}

TEST_P(ElfApiRangesTest, FileRangesSplitIntoFunctionsAndTheRest)
{
    bool anyFuncs = false;
    for (U32 file : ElfApi::GetSrcFileIndices()) {
        const QAddrRanges funcs = ElfApi::GetFileFuncAddrRanges(file);
        EXPECT_TRUE(std::is_sorted(funcs.cbegin(), funcs.cend()));
        I64 sum = 0;
        for (ELF_SYM_HANDLE f : ElfApi::GetFileFuncs(file)) {
            if (ElfApi::GetSymType(f) == 29)
                continue;
            const CAddrRange r = ElfApi::GetSymAddrRange(f);
            sum += r.Size;
            if (r.Start && r.Size) {
                EXPECT_TRUE(funcs.contains(r));
            }
        }
        anyFuncs = anyFuncs || !funcs.isEmpty();
        EXPECT_EQ(ElfApi::GetFileFuncsSize(file), sum);
        EXPECT_EQ(ElfApi::GetFileCodeSize(file), sum);
        const QAddrRanges rest = ElfApi::GetFileRangesVsFuncs(file);
        EXPECT_EQ(rest, Util::SubtractAddrRanges(ElfApi::GetFileAddrRanges(file), funcs));
        // The second call answers from the table.
        EXPECT_EQ(ElfApi::GetFileRangesVsFuncs(file), rest);
    }
    EXPECT_TRUE(anyFuncs);
    // Functions outside every file: exactly those whose start no file interval holds.
    QSymList expected;
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs())
        if (ElfApi::_GetFileAtAddr(ElfApi::GetSymAddrRange(f).Start) == -1)
            expected.append(f);
    EXPECT_EQ(ElfApi::GetFuncsWithoutSrcFile(), expected);
    EXPECT_EQ(ElfApi::GetFuncsWithoutSrcFile(), expected);
}

TEST_P(ElfApiRangesTest, CodeRangesStopAtLiteralPools)
{
    if (GetParam().find("rv32") != std::string::npos) {
        // RISC-V code carries no literal pools and no mapping symbols.
        EXPECT_TRUE(FakeCore::mapping.empty());
        return;
    }
    ASSERT_FALSE(FakeCore::mapping.empty()) << "a Cortex-M build without mapping symbols";
    int pools = 0;
    for (const NmSym &s : NmTextSyms(path)) {
        const CAddrRange range(s.start, s.size);
        // Expected: runs of addresses whose covering mapping symbol is code.
        QAddrRanges expected;
        for (U32 a = s.start; a < s.start + s.size; ++a) {
            if (FakeCore::MapItemKind(a) == 1)
                continue;
            if (!expected.isEmpty() && expected.last().GetEnd() == a)
                ++expected.last().Size;
            else
                expected.append(CAddrRange(a, 1));
        }
        if (expected.size() != 1 || expected.first() != range)
            ++pools;
        EXPECT_EQ(ElfApi::GetCodeRanges(range), expected) << s.name;
        QAddrRanges data = expected.isEmpty() ? QAddrRanges {range} : QAddrRanges();
        if (!expected.isEmpty())
            data = Util::SubtractAddrRanges({range}, expected);
        data.erase(std::remove_if(data.begin(), data.end(), [](const CAddrRange &r) { return r.Size == 0; }), data.end());
        EXPECT_EQ(ElfApi::GetUnmappedRanges(range), data) << s.name;
    }
    // Clang builds addresses with movw/movt and needs no pool in this program.
    if (GetParam().find("_clang") == std::string::npos) {
        EXPECT_GT(pools, 0) << "no function with a literal pool";
    }
}

TEST_P(ElfApiRangesTest, LineSpansAndBlocksFollowTheLineRows)
{
    const U32 step = GetCoreInstAlignment();
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs()) {
        const CAddrRange range = ElfApi::GetSymAddrRange(f);
        // The line at each step, carried on where no row starts; none in data.
        std::map<int, std::pair<U32, U32>> firstLast;   // line -> first address, end of last step
        std::map<int, QAddrRanges> runs;
        int current = -1;
        for (U32 a = range.Start; a < range.GetEnd(); a += step) {
            int line = current;
            if (FakeCore::MapItemKind(a) == 1)
                line = -1;
            else if (ElfApi::GetExactSrcLocAtAddr(a).IsValid())
                line = ElfApi::GetExactSrcLocAtAddr(a).Line;
            if (line >= 0) {
                auto it = firstLast.find(line);
                if (it == firstLast.end())
                    firstLast[line] = {a, std::min<U32>(a + step, range.GetEnd())};
                else
                    it->second.second = std::min<U32>(a + step, range.GetEnd());
                QAddrRanges &r = runs[line];
                if (line == current && !r.isEmpty())
                    r.last().Size = std::min<U32>(a + step, range.GetEnd()) - r.last().Start;
                else
                    r.append(CAddrRange(a, std::min<U32>(step, range.GetEnd() - a)));
            }
            current = line;
        }
        QAddrRanges expected;
        for (const auto &[line, fl] : firstLast)
            expected.append(CAddrRange(fl.first, fl.second - fl.first));
        std::sort(expected.begin(), expected.end());
        QAddrRanges spans = ElfApi::GetRangeLines(range);
        std::sort(spans.begin(), spans.end());
        EXPECT_EQ(spans, expected) << ElfApi::GetSymName(f).toStdString();
        EXPECT_EQ(ElfApi::GetRangeLineCount(range), (U32)expected.size());
        EXPECT_EQ(ElfApi::GetRangesLines({range}), expected);
        for (const auto &[line, r] : runs)
            EXPECT_EQ(ElfApi::GetLineAddrRanges((U32)line, range), r) << line;
    }
    // A file's line count is that of its ranges together.
    for (U32 file : ElfApi::GetSrcFileIndices())
        EXPECT_EQ(ElfApi::GetFileLineCount(file), ElfApi::GetRangesLineCount(ElfApi::GetFileAddrRanges(file)));
}

TEST_P(ElfApiRangesTest, InstructionCountsOnTheGuiThreadOnly)
{
    const QList<U32> files = ElfApi::GetSrcFileIndices();
    ASSERT_FALSE(files.isEmpty());
    U32 file = files.first();
    for (U32 f : files)
        if (!ElfApi::GetFileAddrRanges(f).isEmpty())
            file = f;
    I64 expected = 0;
    for (const CAddrRange &r : ElfApi::GetFileAddrRanges(file))
        expected += r.Size / 2;
    ASSERT_GT(expected, 0);
    const ELF_SYM_HANDLE func = ElfApi::GetFuncs().first();

    SetGuiThreadId(QThread::currentThreadId());
    I64 fromDevice = -1, funcFromDevice = -1;
    std::thread device([&] {
        fromDevice = ElfApi::GetFileInstCount(file);
        funcFromDevice = ElfApi::GetFuncInstCount(func);
    });
    device.join();
    EXPECT_EQ(fromDevice, 0);
    EXPECT_EQ(funcFromDevice, 0);
    EXPECT_EQ(FakeCore::countCalls, 0);

    EXPECT_EQ(ElfApi::GetFileInstCount(file), expected);
    EXPECT_EQ(ElfApi::GetFileInstCount(file), expected);
    EXPECT_EQ(FakeCore::countCalls, 1);
    EXPECT_EQ(ElfApi::GetFuncInstCount(func), (I64)ElfApi::GetSymAddrRange(func).Size / 2);
    EXPECT_EQ(ElfApi::GetFuncInstCount(0), 0);
    // A cached count is answered in any thread.
    std::thread device2([&] { fromDevice = ElfApi::GetFileInstCount(file); });
    device2.join();
    EXPECT_EQ(fromDevice, expected);

    // Clearing drops the counts, not the function size sums.
    const I64 sizes = ElfApi::GetFileFuncsSize(file);
    FakeCore::countCalls = 0;
    ElfApi::ClearRangeCaches();
    EXPECT_EQ(ElfApi::GetFileInstCount(file), expected);
    EXPECT_EQ(FakeCore::countCalls, 1);
    EXPECT_EQ(ElfApi::GetFileFuncsSize(file), sizes);
    SetGuiThreadId(nullptr);
}

TEST_P(ElfApiRangesTest, ClearingCachesWhileAnotherThreadQueries)
{
    SetGuiThreadId(QThread::currentThreadId());
    const QList<U32> files = ElfApi::GetSrcFileIndices();
    for (U32 f : files)
        ElfApi::GetFileInstCount(f);
    const QSymList funcs = ElfApi::GetFuncs();
    std::atomic<bool> stop {false};
    std::thread device([&] {
        while (!stop) {
            for (U32 f : files) {
                ElfApi::GetFileInstCount(f);
                ElfApi::GetFileLineCount(f);
            }
            for (ELF_SYM_HANDLE f : funcs)
                ElfApi::GetRangeLineCount(ElfApi::GetSymAddrRange(f));
        }
    });
    for (int i = 0; i < 200; ++i) {
        ElfApi::ClearRangeCaches();
        for (U32 f : files)
            ElfApi::GetFileInstCount(f);
    }
    stop = true;
    device.join();
    SetGuiThreadId(nullptr);
    for (U32 f : files)
        EXPECT_EQ(ElfApi::GetFileLineCount(f), ElfApi::GetRangesLineCount(ElfApi::GetFileAddrRanges(f)));
}

// The declarations by file and line as "file:line name", sorted: comparable across two loads.
std::vector<std::string> DeclarationEntries(const ElfApi::DB &db)
{
    std::vector<std::string> out;
    db.NamedSymsByDecl.ForEach([&out](U64 key, ELF_SYM_HANDLE sym) {
        out.push_back(std::to_string(key >> 32) + ":" + std::to_string(U32(key)) + " "
                      + ElfApi::GetSymName(sym).toStdString());
    });
    std::sort(out.begin(), out.end());
    return out;
}

// The first source location a window selects asks for the functions declared
// above a line. The opening prepares that table on the thread that loads,
// beside the analysis, so the GUI thread never builds it: prepared there it
// equals the table a query would build on first use.
TEST_P(ElfApiRangesTest, DeclarationLinesArePreparedOnAnotherThreadAsOnFirstUse)
{
    const ElfApi::DB &db = ElfApi::Db();
    std::vector<std::string> onFirstUse;
    {
        std::lock_guard<ElfApi::CDatabaseMutex> lock(ElfApi::GetMutex());
        ASSERT_FALSE(db.NamedSymsByDeclBuilt) << "nothing asked for it yet";
        (void)ElfApi::_GetNamedSymsByDecl(0, 0);
        onFirstUse = DeclarationEntries(db);
    }
    ASSERT_FALSE(onFirstUse.empty());
    ElfApi::Deinit();
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), 0);
    std::thread loader([] { ElfApi::PrepareLookups(); });
    loader.join();
    std::lock_guard<ElfApi::CDatabaseMutex> lock(ElfApi::GetMutex());
    EXPECT_TRUE(db.NamedSymsByDeclBuilt) << "left to the first query";
    EXPECT_EQ(onFirstUse, DeclarationEntries(db));
}

// The declarations' table in its own order (keys ascending, a key's symbols
// in the order they were added): two builds of one load compare exactly.
std::vector<std::pair<U64, ELF_SYM_HANDLE>> DeclarationTable(const ElfApi::DB &db)
{
    std::vector<std::pair<U64, ELF_SYM_HANDLE>> out;
    db.NamedSymsByDecl.ForEach([&out](U64 key, ELF_SYM_HANDLE sym) { out.emplace_back(key, sym); });
    return out;
}

// The table as if nothing had built it yet in this load.
void ForgetDeclarationTable(ElfApi::DB &db)
{
    db.NamedSymsByDecl.Clear();
    db.NamedSymsByDeclBuilt = false;
    db.NamedSymsByDeclNext = 0;
    db.NamedSymsByDeclHaveLast = false;
    db.NamedSymsByDeclLastFile.clear();
}

// After a command-line opening the table is built in slices while the GUI
// thread is idle, and a query may come between two slices. Slices of a few
// symbols (a run of one file goes on across them) build the table the whole
// build makes, entry for entry, and a query between slices answers as the
// whole table does: a slice that drops or repeats a symbol at its edge, or
// files a symbol under the previous slice's file index, shows.
TEST_P(ElfApiRangesTest, DeclarationLinesBuiltInSlicesEqualTheWholeBuild)
{
    ElfApi::DB &db = ElfApi::Db();
    std::lock_guard<ElfApi::CDatabaseMutex> lock(ElfApi::GetMutex());
    ElfApi::_BuildNamedSymsByDecl();
    const std::vector<std::pair<U64, ELF_SYM_HANDLE>> whole = DeclarationTable(db);
    ASSERT_FALSE(whole.empty());
    ASSERT_GT(db.NamedSyms.size(), 3 * 3) << "the slices below must not cover the list";

    ForgetDeclarationTable(db);
    int slices = 0;
    while (!ElfApi::_BuildNamedSymsByDeclSlice(3))
        ++slices;
    EXPECT_GT(slices, 3);
    EXPECT_TRUE(db.NamedSymsByDeclBuilt);
    EXPECT_EQ(DeclarationTable(db), whole);

    // Three slices built, then the queries: the first builds the rest.
    ForgetDeclarationTable(db);
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(ElfApi::_BuildNamedSymsByDeclSlice(3));
    std::map<U64, QSymList> expected;
    for (const auto &[key, sym] : whole)
        expected[key].prepend(sym);
    for (const auto &[key, syms] : expected)
        EXPECT_EQ(ElfApi::_GetNamedSymsByDecl(U32(key >> 32), int(U32(key))), syms) << (key >> 32) << ":" << U32(key);
    EXPECT_EQ(DeclarationTable(db), whole);
}

// The idle-time slices never wait for the database mutex: while another
// thread holds it (a load, a window builder's step) a slice does nothing and
// says so, and the GUI thread goes on; once the mutex is free, slices finish
// the table. A slice that waited for the lock would hold the GUI thread for
// the whole of the holder's work.
TEST_P(ElfApiRangesTest, DeclarationLinesLaterNeverWaitForTheLock)
{
    ElfApi::DB &db = ElfApi::Db();
    std::promise<void> held, release;
    std::shared_future<void> released = release.get_future().share();
    std::thread holder([&] {
        std::lock_guard<ElfApi::CDatabaseMutex> lock(ElfApi::GetMutex());
        held.set_value();
        // Bounded: a slice that waits for the lock gets it, and the test says so.
        released.wait_for(std::chrono::seconds(2));
    });
    held.get_future().wait();
    EXPECT_FALSE(ElfApi::PrepareLookupsLater(1000)) << "the lock is held elsewhere";
    release.set_value();
    holder.join();
    {
        std::lock_guard<ElfApi::CDatabaseMutex> lock(ElfApi::GetMutex());
        ASSERT_FALSE(db.NamedSymsByDeclBuilt);
        EXPECT_EQ(db.NamedSymsByDeclNext, 0) << "built while another thread held the lock";
    }
    int slices = 0;
    while (!ElfApi::PrepareLookupsLater(10))
        ASSERT_LT(++slices, 10000);
    std::lock_guard<ElfApi::CDatabaseMutex> lock(ElfApi::GetMutex());
    EXPECT_TRUE(db.NamedSymsByDeclBuilt);
}

// What a lookup by name must give, from the named symbols' list itself:
// every symbol whose name is the key, and each compile unit also under its
// path's file name, the later in the list first.
std::map<QString, QSymList> NamedSymsByNameFromList()
{
    std::map<QString, QSymList> out;
    for (ELF_SYM_HANDLE s : ElfApi::Db().NamedSyms) {
        const QString name = s ? ElfApi::GetSymName(s) : QString();
        if (name.isEmpty())
            continue;
        out[name].prepend(s);
        const QString file = ElfApi::GetSymType(s) == 0x11 ? GetFileName(name) : QString();
        if (!file.isEmpty() && file != name)
            out[file].prepend(s);
    }
    return out;
}

// Each name's lookup gives exactly the symbols the list names so, in the
// list's reverse order, whichever way the index read their names (from the
// entry index on the loader's threads, an expansion by its origin's, or
// through the entry records): a name read otherwise than GetSymName reads it
// misses its symbols, and a symbol indexed twice or out of order shows.
TEST_P(ElfApiRangesTest, LookupsByNameGiveTheNamedSymbolsOfTheList)
{
    ElfApi::PrepareLookups();
    std::lock_guard<ElfApi::CDatabaseMutex> lock(ElfApi::GetMutex());
    const std::map<QString, QSymList> expected = NamedSymsByNameFromList();
    ASSERT_FALSE(expected.empty());
    int expansions = 0;
    for (const auto &[name, syms] : expected) {
        EXPECT_EQ(ElfApi::_FindNamedSymsByName(name), syms) << name.toStdString();
        for (ELF_SYM_HANDLE s : syms)
            expansions += ElfApi::GetSymType(s) == 0x1d;   // DW_TAG_inlined_subroutine
    }
    if (GetParam().ends_with("O2")) {
        EXPECT_GT(expansions, 0) << "an optimised program has inline expansions to find";
    }
}

// Callers choose the ranges these tables are keyed by: however many different
// ranges are asked about, the tables stay bounded and the answers stay right.
TEST(ElfApiRangeCaches, StayBoundedWhateverRangesAreAsked)
{
    const std::string path = SamplePath("demo_cortexm_O2");
    if (!FileExists(path))
        GTEST_SKIP() << "sample not built";
    FakeCore::Install(path);
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), 0);
    CAddrRange func;
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs())
        if (ElfApi::GetSymAddrRange(f).Size > func.Size)
            func = ElfApi::GetSymAddrRange(f);
    ASSERT_GT(func.Size, 8u);
    const QAddrRanges spans = ElfApi::GetRangeLines(func);
    const QAddrRanges blocks = ElfApi::GetLineAddrRanges(ElfApi::GetSrcLocAtAddr(func.Start).Line, func);
    ASSERT_FALSE(spans.isEmpty());
    ASSERT_FALSE(blocks.isEmpty());
    const ElfApi::DB &db = ElfApi::Db();
    const int asked = 3 * (int)ElfApi::RANGE_CACHE_LIMIT;
    for (int i = 0; i < asked; ++i) {
        const CAddrRange r(func.Start + (U32)(i % func.Size) / 2 * 2, 2 + (U32)(i / func.Size) * 2);
        ElfApi::GetRangeLines(r);
        ElfApi::GetRangesLines({r, func});
        ElfApi::GetLineAddrRanges((U32)(i % 50), r);
        ASSERT_LE(db.RangeLineSpans.size(), ElfApi::RANGE_CACHE_LIMIT);
        ASSERT_LE(db.RangesLineSpans.size(), ElfApi::RANGE_CACHE_LIMIT);
        ASSERT_LE(db.LineBlocks.size(), ElfApi::RANGE_CACHE_LIMIT);
    }
    EXPECT_EQ(spans, ElfApi::GetRangeLines(func));
    EXPECT_EQ(blocks, ElfApi::GetLineAddrRanges(ElfApi::GetSrcLocAtAddr(func.Start).Line, func));
    ElfApi::Deinit();
    FakeCore::Remove();
}

INSTANTIATE_TEST_SUITE_P(Samples, ElfApiRangesTest,
                         ::testing::Values("demo_cortexm_O0", "demo_cortexm_O2", "demo_rv32_O0", "demo_rv32_O2",
                                           "demo_dwarf4_cortexm_O0", "demo_dwarf4_cortexm_O2", "demo_dwarf4_rv32_O0",
                                           "demo_dwarf4_rv32_O2", "frames_cortexm_O2", "frames_rv32ram_O2"),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Clang, ElfApiRangesTest, ::testing::ValuesIn(ClangDemoSampleNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

// Range edges, on one loaded program with a ready core.
class ElfApiRangeEdgesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = SamplePath("demo_cortexm_O0");
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "sample not built";
        FakeCore::Install(path);
        ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), 0);
        LogSetStdoutForTest(nullptr);
        SetLogConsole(&console);
    }
    void TearDown() override
    {
        SetLogConsole(nullptr);
        ElfApi::Deinit();
        FakeCore::Remove();
    }
    std::string path;
    RecordingConsole console;
};

TEST_F(ElfApiRangeEdgesTest, RangesEndingAtTheTopOfTheAddressSpaceEnd)
{
    // Each of these walks up to an end saturated at 0xFFFFFFFF.
    for (const CAddrRange &r : {CAddrRange(0xFFFFFF00u, 0x100), CAddrRange(0xFFFFFF00u, 0x200),
                                CAddrRange(0xFFFFFFFEu, 0xFFFF), CAddrRange(0xFFFFFFF1u, 0xF)}) {
        EXPECT_TRUE(ElfApi::GetRangeLines(r).isEmpty());
        EXPECT_TRUE(ElfApi::GetLineAddrRanges(1, r).isEmpty());
        EXPECT_EQ(ElfApi::GetCodeRanges(r), QAddrRanges {r});
        EXPECT_TRUE(ElfApi::GetUnmappedRanges(r).isEmpty());
    }
}

TEST_F(ElfApiRangeEdgesTest, SizeLimitsOfTheAnalyses)
{
    const U32 start = 0xFF000000u;
    EXPECT_TRUE(ElfApi::GetRangeLines(CAddrRange(start, 10000000)).isEmpty());
    EXPECT_FALSE(console.Has("exceeds limit"));
    EXPECT_TRUE(ElfApi::GetRangeLines(CAddrRange(start, 10000001)).isEmpty());
    EXPECT_TRUE(console.Has("Size of function @ 0xFF000000 exceeds limit for line count analysis"));
    EXPECT_TRUE(ElfApi::GetLineAddrRanges(3, CAddrRange(start, 10000001)).isEmpty());
    EXPECT_TRUE(console.Has("Size of function @ 0xFF000000 exceeds limit for instruction analysis"));

    // A range over the split limit that covers data counts as all code.
    const std::map<U32, int> &mapping = FakeCore::mapping;
    // A literal pool after code (the vector table at the start follows no code).
    const auto pool = std::find_if(std::next(mapping.cbegin()), mapping.cend(), [](const auto &m) { return m.second == 1; });
    ASSERT_NE(pool, mapping.cend());
    const CAddrRange big(pool->first - 4, 10000001);
    EXPECT_EQ(ElfApi::GetCodeRanges(big), QAddrRanges {big});
    EXPECT_TRUE(console.Has(QStringLiteral("Size of symbol @ ") + Util::FormatHex(big.Start, 0, true)
                            + " exceeds limit for line count analysis"));
    EXPECT_TRUE(ElfApi::GetUnmappedRanges(big).isEmpty());
    const QAddrRanges split = ElfApi::GetCodeRanges(CAddrRange(pool->first - 4, 10000000));
    ASSERT_FALSE(split.isEmpty());
    EXPECT_EQ(split.first(), CAddrRange(pool->first - 4, 4));
}

TEST_F(ElfApiRangeEdgesTest, LookupsByNameAndAddress)
{
    std::lock_guard<ElfApi::CDatabaseMutex> lock(ElfApi::GetMutex());
    EXPECT_EQ(ElfApi::_FindNamedSymsByName("main").size(), 1);
    EXPECT_TRUE(ElfApi::_FindNamedSymsByName("no_such_symbol").isEmpty());
    EXPECT_FALSE(ElfApi::_FindElfSymsByName("main").isEmpty());
    // A compile unit is found by its file name as well.
    const I64 mainFile = ElfApi::_FindSrcFileIndexByName("DEMO.C");
    ASSERT_NE(mainFile, -1);
    EXPECT_EQ(ElfApi::GetSrcFilePath((U32)mainFile).section('/', -1), "demo.c");
    EXPECT_EQ(ElfApi::_FindSrcFileIndexByName("nowhere.c"), -1);

    const QAddrList &addrs = ElfApi::Db().ElfSymAddrs;
    ASSERT_GT(addrs.size(), 2);
    EXPECT_EQ(ElfApi::_FindElfSymAddrIndex(addrs.first() - 1), -1);
    EXPECT_EQ(ElfApi::_FindElfSymAddrIndex(addrs.last() + 1), -1);
    EXPECT_EQ(ElfApi::_FindElfSymAddrIndex(addrs.first()), 0);
    EXPECT_EQ(ElfApi::_FindElfSymAddrIndex(addrs.at(1)), 1);
    if (addrs.at(1) > addrs.at(0) + 1) {
        EXPECT_EQ(ElfApi::_FindElfSymAddrIndex(addrs.at(1) - 1), 0);
    }
    EXPECT_EQ(ElfApi::_FindElfSymAddrIndex(addrs.last()), (int)addrs.size() - 1);

    // Declarations by file and line.
    const QSymList mains = ElfApi::_FindNamedSymsByName("main");
    const int line = ELF_GetSymDeclLine(mains.first());
    ASSERT_GT(line, 0);
    EXPECT_TRUE(ElfApi::_GetNamedSymsByDecl((U32)mainFile, line).contains(mains.first()));

    // Candidate order: inline expansions (last found first), debug symbols, ELF entries.
    QSymList inl;
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs())
        for (ELF_SYM_HANDLE e : ElfApi::GetInlineExpansions(f))
            inl.append(e);
    const ELF_SYM_HANDLE elf = ElfApi::_FindElfSymsByName("main").first();
    QSymList candidates {elf, mains.first()};
    ElfApi::SortSymCandidates(candidates);
    EXPECT_EQ(candidates, (QSymList {mains.first(), elf}));
}

TEST_F(ElfApiRangeEdgesTest, BlockLabels)
{
    const std::map<U32, int> &mapping = FakeCore::mapping;
    const auto pool = std::find_if(std::next(mapping.cbegin()), mapping.cend(), [](const auto &m) { return m.second == 1; });
    ASSERT_NE(pool, mapping.cend());
    // Addresses by value: removing the core below empties the map.
    const U32 poolAddr = pool->first;
    EXPECT_EQ(ElfApi::GetBlockLabel(poolAddr, true), "data");
    EXPECT_EQ(ElfApi::GetBlockLabel(poolAddr + 2, false), "data");
    EXPECT_EQ(ElfApi::GetBlockLabel(poolAddr + 2, true), "");
    EXPECT_EQ(ElfApi::GetBlockLabel(poolAddr - 2, false), "code");
    EXPECT_EQ(ElfApi::GetBlockLabel(mapping.cbegin()->first - 1, false), "");
    FakeCore::Remove();
    EXPECT_EQ(ElfApi::GetBlockLabel(poolAddr, false), "");
}

} // namespace
