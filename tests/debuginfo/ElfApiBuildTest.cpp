// Tests of the program database build and teardown on the demo firmware.
#include "DebugInfoTestUtil.h"
#include "ElfApiTestUtil.h"

#include "debuginfo/ElfApi.h"
#include "foundation/GuiThread.h"
#include "debuginfo/IntervalTree_p.h"
#include "debuginfo/NoInitAllocator_p.h"
#include "debuginfo/ElfApi_p.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ResidentMemory.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <chrono>
#include <thread>

namespace {

class ElfApiBuildTest : public ::testing::TestWithParam<std::string> {
protected:
    void TearDown() override { ElfApi::Deinit(); }
    std::string Path() const { return SamplePath(GetParam()); }
};

// Lowest physical address of a LOAD segment with file bytes, from readelf.
I64 ReadelfBaseAddr(const std::string &path)
{
    I64 low = -1;
    std::istringstream in(RunCommand(std::string(TAVIX_READELF) + " -lW " + path));
    std::string line;
    while (std::getline(in, line)) {
        unsigned off, vaddr, paddr, filesz;
        char type[16];
        if (sscanf(line.c_str(), " %15s 0x%x 0x%x 0x%x 0x%x", type, &off, &vaddr, &paddr, &filesz) == 5
            && std::string(type) == "LOAD" && filesz && (low < 0 || paddr < low))
            low = paddr;
    }
    return low;
}

TEST_P(ElfApiBuildTest, LoadsProgramAndAnswersWholeFileQueries)
{
    if (!FileExists(Path()))
        TAVIX_SKIP_MISSING() << "sample not built";
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(Path())), ElfApi::ELF_API_OK);
    EXPECT_TRUE(ElfApi::IsProgramLoaded());
    EXPECT_EQ(ElfApi::GetProgramLanguage(), ElfApi::PROGRAM_LANGUAGE_C);
    EXPECT_EQ(ElfApi::GetProgramFilePath(), QString::fromStdString(Path()));
    EXPECT_EQ(ElfApi::GetByteOrder(), 0);
    EXPECT_EQ(ElfApi::GetBaseAddr(), ReadelfBaseAddr(Path()));
    EXPECT_FALSE(ElfApi::GetDataSegments().isEmpty());

    // Every function of the symbol table with a size is listed once, at its start.
    std::set<U32> starts;
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs()) {
        // A function inlined everywhere is listed under its first expansion; it has no range of its own.
        const CAddrRange r = ElfApi::GetSymAddrRange(f);
        if (r.Size == 0 && !ElfApi::GetInlineExpansions(f).isEmpty())
            continue;
        EXPECT_TRUE(starts.insert(r.Start).second) << "two functions at 0x" << std::hex << r.Start;
        EXPECT_FALSE(ElfApi::GetSymName(f).startsWith('$'));
    }
    for (const ReadelfSymbol &s : ReadelfSymbols(Path())) {
        if (s.type == "FUNC" && s.size && s.value) {
            EXPECT_TRUE(starts.count(s.value & ~1u)) << s.name;
        }
    }

    // main is found by address, and its file is demo.c, which exists.
    ELF_SYM_HANDLE mainFunc = 0;
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs())
        if (ElfApi::GetSymName(f) == "main")
            mainFunc = f;
    ASSERT_NE(mainFunc, 0u);
    const CAddrRange mainRange = ElfApi::GetSymAddrRange(mainFunc);
    EXPECT_EQ(ElfApi::GetFuncAtAddr(mainRange.Start, true), mainFunc);
    const CSrcLoc at = ElfApi::GetSrcLocAtAddr(mainRange.Start);
    EXPECT_TRUE(ElfApi::GetSrcFilePath(at.File).endsWith("demo.c"));
    EXPECT_TRUE(ElfApi::IsExistingSrcFile(at.File));
    EXPECT_TRUE(ElfApi::GetFileFuncs(at.File).contains(mainFunc));
    const CAddrRange fileRange = ElfApi::GetFileAddrRange(at.File);
    EXPECT_LE(fileRange.Start, mainRange.Start);
    EXPECT_GE(fileRange.GetEnd(), mainRange.GetEnd());
}

// The load keeps the hull of every function and inline expansion it placed:
// each answers as the range read afresh from the symbol does.
TEST_P(ElfApiBuildTest, KeptHullsOfFunctionsAndExpansionsAreTheirRanges)
{
    if (!FileExists(Path()))
        TAVIX_SKIP_MISSING() << "sample not built";
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(Path())), ElfApi::ELF_API_OK);
    int expansions = 0;
    ElfApi::RunLocked([&] {
        for (ELF_SYM_HANDLE f : ElfApi::GetFuncs()) {
            EXPECT_EQ(ElfApi::_ComputeSymAddrRange(f), ElfApi::GetSymAddrRange(f)) << ElfApi::GetSymName(f).toStdString();
            for (ELF_SYM_HANDLE e : ElfApi::GetInlineExpansions(f)) {
                EXPECT_EQ(ElfApi::_ComputeSymAddrRange(e), ElfApi::GetSymAddrRange(e)) << std::hex << U32(e);
                ++expansions;
            }
        }
    });
    if (GetParam().find("O2") != std::string::npos) {
        EXPECT_GT(expansions, 0);
    }
}

TEST_P(ElfApiBuildTest, PathsDifferingInCaseAreOneFile)
{
    if (!FileExists(Path()))
        TAVIX_SKIP_MISSING() << "sample not built";
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(Path())), 0);
    const QList<U32> files = ElfApi::GetSrcFileIndices();
    ASSERT_FALSE(files.isEmpty());
    for (U32 index : files) {
        const QString path = ElfApi::GetSrcFilePath(index);
        EXPECT_EQ(ElfApi::GetSrcFileIndex(path), index);
        EXPECT_EQ(ElfApi::GetSrcFileIndex(path.toUpper()), index);
        // The first spelling stays.
        EXPECT_EQ(ElfApi::GetSrcFilePath(ElfApi::GetSrcFileIndex(path.toUpper())), path);
        // A path elsewhere with the same file name finds the file by name.
        EXPECT_EQ(ElfApi::GetSrcFileIndex("/elsewhere/" + QFileInfo(path).fileName()), index);
    }
    EXPECT_EQ(ElfApi::GetSrcFileIndex(QString()), 0xFFFFFFFFu);
    EXPECT_EQ(ElfApi::GetSrcFileIndex("/no/such/file_xyz.c"), 0xFFFFFFFFu);
}

TEST_P(ElfApiBuildTest, ReloadGivesTheSameTables)
{
    if (!FileExists(Path()))
        TAVIX_SKIP_MISSING() << "sample not built";
    auto snapshot = [] {
        std::vector<std::pair<U32, int>> rows;
        QList<ELF_SYM_HANDLE> funcs = ElfApi::GetFuncs();
        std::sort(funcs.begin(), funcs.end());
        const CAddrRange all = ElfApi::GetProgramAddrRange();
        for (I64 a = ElfApi::GetNextLineAddr(all.Start ? all.Start - 1 : 0); a != -1; a = ElfApi::GetNextLineAddr((U32)a))
            rows.emplace_back((U32)a, ElfApi::GetSrcLocAtAddr((U32)a).Line);
        return std::make_pair(funcs, rows);
    };
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(Path())), 0);
    const auto first = snapshot();
    ASSERT_FALSE(first.second.empty());
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(Path())), 0);
    EXPECT_EQ(snapshot(), first);
}

INSTANTIATE_TEST_SUITE_P(Demo, ElfApiBuildTest, ::testing::ValuesIn(DemoSampleNames()),
                         [](const auto &info) { return info.param; });

// Queries with nothing loaded answer neutrally.
void ExpectEmptyDatabase()
{
    EXPECT_FALSE(ElfApi::IsProgramLoaded());
    EXPECT_EQ(ElfApi::GetProgramFile(), nullptr);
    EXPECT_EQ(ElfApi::GetBaseAddr(), -1);
    EXPECT_EQ(ElfApi::GetEntryPointPC(), -1);
    EXPECT_EQ(ElfApi::GetByteOrder(), 2);
    EXPECT_TRUE(ElfApi::GetProgramFilePath().isEmpty());
    EXPECT_TRUE(ElfApi::GetFuncs().isEmpty());
    EXPECT_TRUE(ElfApi::GetSrcFileIndices().isEmpty());
    EXPECT_TRUE(ElfApi::GetSrcLocsAtAddr(0x08000100).isEmpty());
    EXPECT_EQ(ElfApi::GetNextLineAddr(0), -1);
    EXPECT_EQ(ElfApi::GetFuncAtAddr(0x08000100, false), 0u);
    EXPECT_EQ(ElfApi::GetProgramAddrRange(), CAddrRange(0xFFFFFFFF, 0));
    EXPECT_EQ(ElfApi::GetProgramLanguage(), ElfApi::PROGRAM_LANGUAGE_C);
    // No frame description covers any address: the rules stay as they were.
    ELF_SYM_LOC rules[4] = {};
    rules[2].kind = SYM_LOC_REG;
    EXPECT_EQ(ElfApi::GetCallerRegLocs(0x08000100, 4, rules), 0);
    EXPECT_EQ(rules[2].kind, SYM_LOC_REG);
}

TEST(ElfApiTeardown, DeinitEmptiesEverythingAndIsSafeTwice)
{
    const std::string path = SamplePath("demo_cortexm_O0");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "sample not built";
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), 0);
    EXPECT_NE(ElfApi::GetEntryPointPC(), -1);
    ElfApi::Deinit();
    ExpectEmptyDatabase();
    ElfApi::Deinit();
    ExpectEmptyDatabase();
}

TEST(ElfApiTeardown, FailedOpenAndDataFilesLeaveTheDatabaseEmpty)
{
    const std::string elf = SamplePath("demo_cortexm_O0");
    const std::string hex = std::string(TAVIX_CONVERTED_DIR) + "/demo_cortexm_O0.hex";
    if (!FileExists(elf))
        TAVIX_SKIP_MISSING() << "sample not built";
    MessageCapture capture;   // the module's own reasons
    for (const std::string &other : {hex, std::string("/no/such/program.elf")}) {
        ASSERT_EQ(ElfApi::Init(QString::fromStdString(elf)), 0);
        EXPECT_EQ(ElfApi::Init(QString::fromStdString(other)), ElfApi::ELF_API_ERR_OPEN) << other;
        ExpectEmptyDatabase();
    }
}

TEST(ElfApiTeardown, LoadingAnotherProgramReleasesThePrevious)
{
    const std::string arm = SamplePath("demo_cortexm_O0"), rv = SamplePath("demo_rv32_O2");
    if (!FileExists(arm) || !FileExists(rv))
        TAVIX_SKIP_MISSING() << "samples not built";
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(arm)), 0);
    QStringList armFiles;
    for (U32 f : ElfApi::GetSrcFileIndices())
        armFiles << ElfApi::GetSrcFilePath(f);
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(rv)), 0);
    EXPECT_EQ(ElfApi::GetProgramFilePath(), QString::fromStdString(rv));
    for (U32 f : ElfApi::GetSrcFileIndices())
        EXPECT_FALSE(ElfApi::GetSrcFilePath(f).contains("cortexm")) << ElfApi::GetSrcFilePath(f).toStdString();
    EXPECT_TRUE(std::any_of(armFiles.cbegin(), armFiles.cend(), [](const QString &p) { return p.contains("cortexm"); }));
    ElfApi::Deinit();
}

// --- Interval tree ---

std::vector<INTERVAL> BruteForce(const std::vector<INTERVAL> &all, U64 addr)
{
    std::vector<INTERVAL> out;
    for (const INTERVAL &i : all)
        if (i.start <= addr && addr <= i.end)
            out.push_back(i);
    return out;
}

TEST(IntervalTree, PointQueriesFindExactlyTheContainingIntervalsOuterFirst)
{
    // Shuffled: the tree sorts what it is given (a subtree's part comes sorted from its parent).
    struct Case { const char *name; int count; bool shuffled; };
    for (const Case &c : {Case {"leaf", 10, false}, Case {"split", 300, false}, Case {"deep", 5000, false},
                          Case {"leaf, shuffled", 10, true}, Case {"deep, shuffled", 5000, true}}) {
        SCOPED_TRACE(c.name);
        // Nested functions: every 8th interval is an outer range holding the next seven.
        std::vector<INTERVAL> all;
        for (int i = 0; i < c.count; ++i) {
            const U64 base = 0x08000000ull + (U64)(i / 8) * 0x100;
            all.push_back(i % 8 == 0 ? INTERVAL {base, base + 0xFE, (U64)i}
                                     : INTERVAL {base + (U64)(i % 8) * 0x10, base + (U64)(i % 8) * 0x10 + 0xE, (U64)i});
        }
        std::vector<INTERVAL> input = all;
        if (c.shuffled)
            std::shuffle(input.begin(), input.end(), std::mt19937(7));
        CIntervalTree tree;
        tree.Build(input, 16, 64, 512);
        for (U64 addr = 0x07FFFFF0; addr < 0x08000000ull + (U64)(c.count / 8 + 1) * 0x100; addr += 6) {
            std::vector<INTERVAL> found;
            tree.Query(addr, addr, found);
            const std::vector<INTERVAL> expected = BruteForce(all, addr);
            ASSERT_EQ(found.size(), expected.size()) << std::hex << addr;
            for (size_t k = 1; k < found.size(); ++k)   // the container comes before what it contains
                EXPECT_LE(found[k - 1].start, found[k].start);
        }
    }
    CIntervalTree empty;
    std::vector<INTERVAL> none;
    empty.Query(0, ~0ull, none);
    EXPECT_TRUE(none.empty());
}

// --- Large arrays ---

TEST(LargeArrays, KeepTheirElementsAcrossEverySizeAndGiveTheirMemoryBack)
{
    // Grown element by element from the heap's sizes through a mapping of
    // their own (2 MB and up) and back down: every element stays as written.
    using Array = std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>>;
    Array grown;
    for (U32 i = 0; i < (3u << 20); ++i)
        grown.push_back(i * 2654435761u);
    Array copy = grown;
    copy.resize(1000);
    copy.shrink_to_fit();
    copy.resize(5u << 20);
    for (U32 i = 0; i < (3u << 20); i += 4093)
        ASSERT_EQ(grown[i], i * 2654435761u) << i;
    for (U32 i = 0; i < 1000; ++i)
        ASSERT_EQ(copy[i], i * 2654435761u) << i;
    Array().swap(grown);
    Array().swap(copy);

#if TAVIX_OWN_MAPPINGS
    // A filled array's pages go back to the system with it: a load after
    // load must not keep the last one's tables. (Under the address sanitizer
    // the arrays come from its heap, which keeps freed memory a while.)
    const long before = TestSupport::ResidentKb();
    ASSERT_GT(before, 0);
    for (int round = 0; round < 4; ++round) {
        Array table(size_t(64) << 18);   // 64 MB
        std::fill(table.begin(), table.end(), U32(round + 1));
        EXPECT_EQ(table.back(), U32(round + 1));
    }
    EXPECT_LT(TestSupport::ResidentKb() - before, 32L << 10) << "the arrays' memory stayed resident";
#endif
}

} // namespace

namespace {

// The device thread steps through source lines, and asks a source file's
// index, while the GUI thread reloads the program: every query holds the
// database lock, so answers are whole.
TEST(ElfApiConcurrency, QueriesFromAnotherThreadDuringReloads)
{
    const std::string path = SamplePath("demo_cortexm_O2");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "sample not built";
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), 0);
    const I64 first = ElfApi::GetNextLineAddr(0);
    ASSERT_NE(first, -1);
    const U32 demoFile = ElfApi::GetSrcFileIndex(QStringLiteral("demo.c"));
    ASSERT_NE(demoFile, 0xFFFFFFFFu);
    std::atomic<bool> stop {false};
    std::atomic<int> answered {0};
    std::atomic<int> passes {0};
    std::atomic<int> otherFile {0};
    std::thread device([&] {
        while (!stop) {
            U32 next = 0;
            for (U32 a = (U32)first; a < (U32)first + 0x200; a += 2) {
                ElfApi::FindNextSrcLineAddr(a, &next);
                ElfApi::RangeHasLineAddr(CAddrRange(a, 4));
                answered += ElfApi::GetSrcLocAtAddr(a).IsValid();
                // As the source editor asks a document's file: by its name,
                // which reads the file tables a load clears and fills.
                const U32 file = ElfApi::GetSrcFileIndex(QStringLiteral("demo.c"));
                otherFile += file != demoFile && file != 0xFFFFFFFFu;
            }
            ++passes;
        }
    });
    for (int i = 0; i < 5; ++i) {
        ElfApi::Deinit();
        ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), 0);
    }
    // A loaded machine may not have scheduled the query thread during the
    // reloads: wait for one whole pass that began after the last load.
    const int after = passes + 1;
    for (int waited = 0; passes <= after && waited < 20000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    device.join();
    EXPECT_GT(answered, 0);
    EXPECT_EQ(0, otherFile) << "a file index read while a load rebuilt the tables";
    ElfApi::Deinit();
}

// A reader that holds the lock in steps (a window's rows of every function)
// learns that the GUI thread waits for it, and ends its step: the GUI
// thread's query is answered after the step, not after the whole read.
TEST(ElfApiConcurrency, AReaderInStepsLearnsThatTheGuiThreadWaits)
{
    const Qt::HANDLE previous = GuiThreadId;
    SetGuiThreadId(QThread::currentThreadId());
    std::atomic<bool> holding {false};
    std::atomic<bool> sawGuiWait {false};
    std::thread reader([&] {
        ElfApi::RunLocked([&] {
            holding = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!ElfApi::GuiThreadWaitsForLock() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            sawGuiWait = ElfApi::GuiThreadWaitsForLock();
        });
        // Steps aside while the GUI thread's queries go on, and comes back.
        ElfApi::YieldToGuiThread();
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    EXPECT_FALSE(ElfApi::GuiThreadWaitsForLock());
    ElfApi::RunLocked([] {});   // waits for the reader's step
    EXPECT_TRUE(sawGuiWait) << "the reader held its step without learning that the GUI thread waited";
    EXPECT_FALSE(ElfApi::GuiThreadWaitsForLock());
    reader.join();
    SetGuiThreadId(previous);
}

} // namespace
