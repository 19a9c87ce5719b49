// Tests of the program database's symbol queries, source files and lookups on the demo firmware.
#include "DebugInfoTestUtil.h"
#include "ElfApiTestUtil.h"

#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SymLoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <thread>

namespace {

// One object symbol of `nm -S`.
struct NmSym {
    std::string name;
    U32 addr;
    U32 size;
};

std::vector<NmSym> NmObjects(const std::string &path)
{
    const std::string tool = path.find("rv32") != std::string::npos ? "riscv64-unknown-elf-nm" : "arm-none-eabi-nm";
    std::istringstream in(RunCommand(tool + " -S " + path));
    std::vector<NmSym> out;
    std::string line;
    while (std::getline(in, line)) {
        unsigned addr, size;
        char type;
        char name[256];
        if (sscanf(line.c_str(), "%x %x %c %255s", &addr, &size, &type, name) == 4 && strchr("DdBbRr", type) && size)
            out.push_back({name, addr, size});
    }
    return out;
}

// The named debug symbol that is not an inline expansion (those come first).
ELF_SYM_HANDLE FindDebugSym(const QString &name)
{
    for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName(name, true, false, false, false, true)) {
        if (ElfApi::GetSymType(h) != 29)
            return h;
    }
    return 0;
}

class ElfApiSymsTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (!FileExists(Path()))
            TAVIX_SKIP_MISSING() << "sample not built";
        ASSERT_EQ(ElfApi::Init(QString::fromStdString(Path())), ElfApi::ELF_API_OK);
    }
    void TearDown() override { ElfApi::Deinit(); }
    std::string Path() const { return SamplePath(GetParam()); }
    U32 DemoFile() const { return ElfApi::GetSrcFileIndex(QStringLiteral("demo.c")); }
};

TEST_P(ElfApiSymsTest, GlobalsByNameAndAddressMatchNm)
{
    const std::vector<NmSym> objects = NmObjects(Path());
    ASSERT_FALSE(objects.empty());
    for (const NmSym &o : objects) {
        const QString name = QString::fromStdString(o.name);
        const ELF_SYM_HANDLE h = FindDebugSym(name);
        if (!h)
            continue;   // library objects without debug information
        SCOPED_TRACE(o.name);
        EXPECT_EQ(ElfApi::GetSymType(h), 52);
        EXPECT_EQ(ElfApi::GetSymAddr(h), (I64)o.addr);
        EXPECT_EQ(ElfApi::GetSymSize(h), o.size);
        EXPECT_FALSE(ElfApi::IsLocalSym(h));
        EXPECT_EQ(ElfApi::GetSymName(h, ElfApi::SYM_NAME_SCOPED_AMBIGUOUS), name);   // one symbol of that name
        const QSymList at = ElfApi::GetSymsAtAddr(o.addr, true, false, false);
        EXPECT_TRUE(at.contains(h));
        int kind = 0;
        const CAddrRange r = ElfApi::GetAddrFromText(name, &kind);
        EXPECT_EQ(kind, ElfApi::ADDR_TEXT_SYMBOL);
        EXPECT_EQ(r.Start, o.addr);
        EXPECT_EQ(r.Size, o.size);
    }
    // The loaded bytes of an initialised variable are its initial value (12345, little-endian).
    const ELF_SYM_HANDLE seed = FindDebugSym(QStringLiteral("s_seed"));
    ASSERT_NE(seed, 0u);
    const U32 seedAddr = (U32)ElfApi::GetSymAddr(seed);
    const U8 *bytes = ElfApi::GetProgramData(CAddrRange(seedAddr, 4));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, 12345);
    EXPECT_EQ(ElfApi::GetProgramData(CAddrRange(0xFFFFFFF0u, 0x20)), nullptr);
    EXPECT_EQ(ElfApi::GetProgramData(CAddrRange(seedAddr, 0)), nullptr);
}

TEST_P(ElfApiSymsTest, FunctionsDeclarationsAndSourceRanges)
{
    const ELF_SYM_HANDLE square = FindDebugSym(QStringLiteral("Square"));
    ASSERT_NE(square, 0u);
    EXPECT_TRUE(ElfApi::IsFuncSym(square));
    EXPECT_EQ(ElfApi::GetSymDeclSrcLoc(square), CSrcLoc(DemoFile(), 31, 0));
    EXPECT_EQ(ElfApi::GetSymSrcLoc(square), CSrcLoc(DemoFile(), 31, 0));
    EXPECT_EQ(ElfApi::GetSymScopeName(square), QStringLiteral("demo.c"));
    EXPECT_EQ(ElfApi::GetSymName(square, ElfApi::SYM_NAME_SCOPED), QStringLiteral("demo.c::Square"));

    const CAddrRange r = ElfApi::GetSymAddrRange(square);
    if (r.Start && r.Size) {   // at O2 only the inline expansions have code
        EXPECT_EQ(ElfApi::GetSymAddr(square), (I64)r.Start);
        const ElfApi::FUNC_SRC_RANGE range = ElfApi::GetFuncSrcRange(square);
        EXPECT_EQ(range.startFile, DemoFile());
        EXPECT_EQ(range.endFile, DemoFile());
        EXPECT_EQ(range.startLine, 31u);
        EXPECT_GE(range.endLine, 33u);
        EXPECT_LE(range.endLine, 34u);
        int kind = 0;
        const CAddrRange t = ElfApi::GetAddrFromText(QStringLiteral("Square"), &kind);
        EXPECT_EQ(kind, ElfApi::ADDR_TEXT_SYMBOL);
        EXPECT_EQ(t.Start, r.Start);
        EXPECT_EQ(ElfApi::GetFuncAtAddr(r.Start, true), square);
    }
    // Declaration lines point back at the function; parameters and locals belong to their function.
    const ELF_SYM_HANDLE average = FindDebugSym(QStringLiteral("Average"));
    ASSERT_NE(average, 0u);
    ElfApi::SetScopeFunc((U32)ElfApi::GetSymAddrRange(average).Start);
    const QSymList locals = ElfApi::FindSymsByName(QStringLiteral("sum"), false, true, false, false, true);
    if (GetParam().find("_O0") != std::string::npos) {
        ASSERT_EQ(locals.size(), 1);
        EXPECT_TRUE(ElfApi::IsLocalSym(locals.first()));
        EXPECT_EQ(ElfApi::GetEnclosingFunc(locals.first()), average);
        EXPECT_EQ(ElfApi::GetSymDeclSrcLoc(locals.first()), CSrcLoc(DemoFile(), 43, 0));
        EXPECT_EQ(ElfApi::GetSymName(locals.first(), ElfApi::SYM_NAME_SCOPED_AMBIGUOUS), QStringLiteral("sum"));
    }
    EXPECT_TRUE(ElfApi::GetSymScopes(square).size() >= 1);
    const int funcTags[] = {46, 29};
    const QSymList one = {square};
    EXPECT_EQ(ElfApi::FilterSymsByType(one, 0, funcTags), one);
    EXPECT_TRUE(ElfApi::FilterSymsByType(one, -1, funcTags).isEmpty());
    const QSymList elfSquare = ElfApi::FindSymsByName(QStringLiteral("Square"), false, false, false, true, false);
    if (!elfSquare.isEmpty()) {
        EXPECT_EQ(ElfApi::FilterSymsByType({elfSquare.first()}, 2, funcTags).size(), 2);
    }
}

// Location texts: numbers, file:line with and without code, unknown names.
TEST_P(ElfApiSymsTest, LocationTextsResolveToAddresses)
{
    struct Case {
        QString text;
        int kind;
        U32 start;
    };
    const U32 file = DemoFile();
    ASSERT_NE(file, 0xFFFFFFFFu);
    const I64 line27 = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(file, 27, 0));
    const Case cases[] = {
        {"0x08000100", ElfApi::ADDR_TEXT_NUMBER, 0x08000100},
        {"8000100", ElfApi::ADDR_TEXT_NUMBER, 0x08000100},
        {"demo.c:1", ElfApi::ADDR_TEXT_NONE, 0},
        {"no_such_symbol", ElfApi::ADDR_TEXT_NONE, 0},
        {"", ElfApi::ADDR_TEXT_NONE, 0},
    };
    for (const Case &c : cases) {
        int kind = 99;
        const CAddrRange r = ElfApi::GetAddrFromText(c.text, &kind);
        EXPECT_EQ(kind, c.kind) << c.text.toStdString();
        EXPECT_EQ(r.Start, c.start) << c.text.toStdString();
        EXPECT_EQ(r.Size, 0u);
    }
    if (line27 >= 0) {
        int kind = 0;
        EXPECT_EQ(ElfApi::GetAddrFromText(QStringLiteral("demo.c:27"), &kind).Start, (U32)line27);
        EXPECT_EQ(kind, ElfApi::ADDR_TEXT_SRC_LOC);
    }
}

// A global's location does not depend on the PC and is not lost by asking at a PC outside its unit.
TEST_P(ElfApiSymsTest, GlobalLocationsAndCachesOnReload)
{
    const ELF_SYM_HANDLE counter = FindDebugSym(QStringLiteral("g_counter"));
    ASSERT_NE(counter, 0u);
    const ELF_SYM_LOC outside = ElfApi::GetSymLoc(counter, 0x10);
    (void)outside;
    const U32 mainPc = ElfApi::GetSymAddrRange(FindDebugSym(QStringLiteral("main"))).Start;
    const ELF_SYM_LOC inside = ElfApi::GetSymLoc(counter, mainPc);
    EXPECT_EQ(inside.kind, SYM_LOC_MEM);
    EXPECT_TRUE(ElfApi::IsValidSymLoc(inside));
    EXPECT_EQ((I64)inside.address, ElfApi::GetSymAddr(counter));
    const ELF_SYM_LOC again = ElfApi::GetSymLoc(counter, 0x10);
    EXPECT_FALSE(again != inside);

    ElfApi::Deinit();
    EXPECT_TRUE(ElfApi::GetSymName(counter).isEmpty());
    EXPECT_EQ(ElfApi::GetSymLoc(counter, mainPc).kind, SYM_LOC_NONE);
    EXPECT_EQ(ElfApi::GetSymAddr(counter), -1);
    EXPECT_TRUE(ElfApi::FindSymsByName(QStringLiteral("g_counter"), true, true, true, true, true).isEmpty());
}

TEST_P(ElfApiSymsTest, SourceFilesByIndexPathAndResolvedPath)
{
    const QList<U32> files = ElfApi::GetSrcFileIndices();
    ASSERT_FALSE(files.isEmpty());
    EXPECT_EQ(ElfApi::GetSrcFilePaths().size(), files.size());
    const U32 demo = DemoFile();
    const QString demoPath = ElfApi::GetSrcFilePath(demo);
    EXPECT_EQ(ElfApi::GetSrcFileIndex(demoPath), demo);
    EXPECT_EQ(ElfApi::GetSrcFileIndex(demoPath.toUpper()), demo);
    EXPECT_EQ(ElfApi::GetSrcFileIndex(QString()), 0xFFFFFFFFu);
    EXPECT_TRUE(ElfApi::IsExistingSrcFile(demo));

    // An existing file is not redirected.
    ElfApi::SetSrcFileResolvedPath(demoPath, QStringLiteral("/elsewhere/demo.c"));
    EXPECT_EQ(ElfApi::GetSrcFilePath(demo), demoPath);

}

// A file missing at its original path, once resolved elsewhere, is known under both paths and listed once.
TEST(ElfApiSrcFileTest, ResolvedPathOfMissingFile)
{
    const std::string path = FixturePath("moved.elf");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "fixture not built";
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), ElfApi::ELF_API_OK);
    const QList<U32> files = ElfApi::GetSrcFileIndices();
    const U32 missing = ElfApi::GetSrcFileIndex(QStringLiteral("moved.c"));
    ASSERT_NE(missing, 0xFFFFFFFFu);
    EXPECT_FALSE(ElfApi::IsExistingSrcFile(missing));
    const QString orig = ElfApi::GetSrcFilePath(missing);
    const QString resolved = QStringLiteral("/resolved/here/moved.c");

    ElfApi::SetSrcFileResolvedPath(orig, orig);   // the same path: nothing to redirect
    ElfApi::SetSrcFileResolvedPath(QString(), resolved);
    EXPECT_EQ(ElfApi::GetSrcFileIndices(), files);

    ElfApi::SetSrcFileResolvedPath(orig, resolved);
    EXPECT_EQ(ElfApi::GetSrcFileIndex(resolved), missing);
    EXPECT_EQ(ElfApi::GetSrcFileIndex(orig), missing);
    EXPECT_EQ(ElfApi::GetSrcFilePath(missing), resolved);
    EXPECT_TRUE(ElfApi::IsExistingSrcFile(missing));
    EXPECT_EQ(ElfApi::GetSrcFileIndices(), files);
    EXPECT_TRUE(ElfApi::GetSrcFilePaths().contains(resolved));
    EXPECT_FALSE(ElfApi::GetSrcFilePaths().contains(orig));
    // Line lookups keep the index the debug information uses.
    int kind = 0;
    const CAddrRange r = ElfApi::GetAddrFromText(QStringLiteral("moved.c:5"), &kind);
    EXPECT_EQ(kind, ElfApi::ADDR_TEXT_SRC_LOC);
    EXPECT_EQ((I64)r.Start, ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(missing, 5, 0)));
    ElfApi::Deinit();
}

// A name finds every symbol of that name and nothing else, prepared at the
// opening or built on first use: each function, global and ELF symbol by its
// own name, each inline expansion by the name its abstract function gives it,
// each compile unit also by its file name, and names that differ by a letter,
// a case or a suffix find only symbols of exactly that name.
TEST_P(ElfApiSymsTest, NamesFindExactlyTheSymbolsOfThatName)
{
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "lookups prepared" : "tables built on first use");
        ElfApi::Deinit();
        ASSERT_EQ(ElfApi::Init(QString::fromStdString(Path())), ElfApi::ELF_API_OK);
        if (prepared)
            ElfApi::PrepareLookups();
        QSymList named = ElfApi::GetFuncs();
        for (ELF_SYM_HANDLE f : ElfApi::GetFuncs())
            named << ElfApi::GetInlineExpansions(f);
        named << ElfApi::GetGlobalVars() << ElfApi::GetElfSyms();
        int compileUnits = 0;
        for (ELF_SYM_HANDLE h : named) {
            const QString name = ElfApi::GetSymName(h);
            if (name.isEmpty())
                continue;
            SCOPED_TRACE(name.toStdString());
            const QSymList found = ElfApi::FindSymsByName(name, true, false, false, true, false);
            EXPECT_TRUE(found.contains(h));
            for (ELF_SYM_HANDLE f : found)
                EXPECT_EQ(name, ElfApi::GetSymName(f));
            for (const QString &other : {name + QLatin1Char('_'), QLatin1Char('x') + name, name.toUpper(), name.chopped(1)}) {
                for (ELF_SYM_HANDLE f : ElfApi::FindSymsByName(other, true, false, false, true, false))
                    EXPECT_EQ(other, ElfApi::GetSymName(f));
            }
        }
        // The source files of the line table name compile units: found by their file names.
        for (U32 index : ElfApi::GetSrcFileIndices()) {
            const QString path = ElfApi::GetSrcFilePath(index);
            if (!path.endsWith(QLatin1String(".c")))
                continue;
            const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
            for (ELF_SYM_HANDLE f : ElfApi::FindSymsByName(file, true, false, false, false, false)) {
                if (ElfApi::GetSymType(f) != 0x11)   // DW_TAG_compile_unit
                    continue;
                ++compileUnits;
                EXPECT_TRUE(ElfApi::GetSymName(f).endsWith(file)) << file.toStdString();
            }
        }
        EXPECT_GT(compileUnits, 0);
        EXPECT_TRUE(ElfApi::FindSymsByName(QStringLiteral("no_such_symbol_anywhere"), true, true, true, true, true).isEmpty());
    }
}

// Queries from a second thread while the first asks too give the single-thread answers.
TEST_P(ElfApiSymsTest, ConcurrentQueriesAgree)
{
    const QSymList globals = ElfApi::GetGlobalVars();
    std::vector<I64> expected;
    for (ELF_SYM_HANDLE h : globals)
        expected.push_back(ElfApi::GetSymAddr(h));
    ElfApi::Deinit();
    ASSERT_EQ(ElfApi::Init(QString::fromStdString(Path())), ElfApi::ELF_API_OK);
    const QSymList fresh = ElfApi::GetGlobalVars();
    bool mismatch = false;
    auto worker = [&] {
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < fresh.size(); ++i) {
                if (ElfApi::GetSymAddr(fresh[i]) != expected[i])
                    mismatch = true;
                ElfApi::FindSymsByName(ElfApi::GetSymName(fresh[i]), true, true, true, true, true);
                ElfApi::GetSymDeclSrcLoc(fresh[i]);
            }
        }
    };
    std::thread other(worker);
    worker();
    other.join();
    EXPECT_FALSE(mismatch);
}

INSTANTIATE_TEST_SUITE_P(Demo, ElfApiSymsTest, ::testing::ValuesIn(DemoSampleNames()),
                         [](const auto &info) { return info.param; });

// Validity and comparison of data locations.
TEST(ElfApiSymLocTest, ValidityAndComparison)
{
    const auto loc = [](I32 kind, U32 addr, U32 reg, I32 off) { return TestSupport::Loc(kind, addr, reg, off); };
    struct ValidCase {
        ELF_SYM_LOC l;
        bool valid;
    };
    const ValidCase valid[] = {
        {loc(SYM_LOC_CONST, 0, 0, 0), true},      {loc(SYM_LOC_MEM, 0, 0, 0), false},
        {loc(SYM_LOC_MEM, 0x100, 0, 0), true},    {loc(SYM_LOC_REG, 0, 1035, 0), false},
        {loc(SYM_LOC_REG, 0, 1034, 0), false},    {loc(SYM_LOC_REG_OFF, 0, 3, 4), true},
        {loc(SYM_LOC_SP_OFF, 0, 0, 8), false},    {loc(SYM_LOC_NONE, 0, 0, 0), false},
    };
    for (const ValidCase &c : valid)
        EXPECT_EQ(ElfApi::IsValidSymLoc(c.l), c.valid) << c.l.kind << " " << c.l.reg;

    struct CmpCase {
        ELF_SYM_LOC a, b;
        bool differ;
    };
    ELF_SYM_LOC derefA = loc(SYM_LOC_DEREF_OFF, 0, 0, 4), derefB = derefA;
    derefA.inner = {SYM_LOC_REG, 0, 7, 0};
    derefB.inner = {SYM_LOC_REG, 0, 8, 0};
    ELF_SYM_LOC c1 = loc(SYM_LOC_CONST, 0, 0, 0), c2 = c1;
    c2.value = 5;
    const CmpCase cmp[] = {
        {loc(SYM_LOC_MEM, 0x100, 1, 2), loc(SYM_LOC_MEM, 0x100, 3, 4), false},
        {loc(SYM_LOC_MEM, 0x100, 0, 0), loc(SYM_LOC_MEM, 0x104, 0, 0), true},
        {loc(SYM_LOC_MEM, 0x100, 0, 0), loc(SYM_LOC_REG, 0x100, 0, 0), true},   // kinds differ
        {loc(SYM_LOC_REG_OFF, 0, 3, 4), loc(SYM_LOC_REG_OFF, 0, 3, 8), true},
        {loc(SYM_LOC_SP_OFF, 9, 9, 8), loc(SYM_LOC_SP_OFF, 1, 1, 8), false},
        {c1, c2, true},
        {derefA, derefA, false},
        {derefA, derefB, true},   // same offset, another base register
        {loc(SYM_LOC_NONE, 0, 0, 0), loc(SYM_LOC_NONE, 0, 0, 0), true},
    };
    for (const CmpCase &c : cmp)
        EXPECT_EQ(c.a != c.b, c.differ) << c.a.kind;
    EXPECT_EQ(ElfApi::GetAccessText(2), QStringLiteral("protected"));
    EXPECT_TRUE(ElfApi::GetAccessText(7).isEmpty());
}

// Exact-name lookups of the debug and the ELF symbols, as the terminal asks
// for the mailbox's control block, give nm's addresses, with the name tables
// built at the load or at the first lookup; each load replaces the tables of
// the program before it, with no close between.
TEST(ElfApiNameLookup, ExactNamesGiveNmsAddressesOfTheProgramLoaded)
{
    struct Load {
        const char *program;
        bool prepared;   // the tables built before the first lookup
    };
    const Load loads[] = {
        {"terminal_cortexm_O0", true}, {"terminal_rv32_O0", true}, {"demo_cortexm_O2", true},
        {"terminal_cortexm_O0", false}, {"demo_rv32_O2", false},
    };
    for (const Load &load : loads) {
        const char *program = load.program;
        SCOPED_TRACE(program);
        const std::string path = SamplePath(program);
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "sample not built";
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(QString::fromStdString(path)));
        if (load.prepared)
            ElfApi::PrepareLookups();
        const std::vector<NmSym> objects = NmObjects(path);
        ASSERT_FALSE(objects.empty());
        const bool hasMailbox = std::any_of(objects.cbegin(), objects.cend(), [](const NmSym &o) { return o.name == "_Korvel_MBX"; });
        EXPECT_EQ(std::string(program).find("terminal") == 0, hasMailbox);
        for (const NmSym &o : objects) {
            SCOPED_TRACE(o.name);
            // Debug symbols, and the ELF symbols of objects without debug information.
            const QSymList syms = ElfApi::FindSymsByName(QString::fromStdString(o.name), true, false, false, true, false);
            EXPECT_TRUE(std::any_of(syms.cbegin(), syms.cend(), [&](ELF_SYM_HANDLE h) { return ElfApi::GetSymAddr(h) == I64(o.addr); }))
                << syms.size() << " symbols";
        }
        // A name of the program before is no longer found.
        if (!hasMailbox) {
            EXPECT_TRUE(ElfApi::FindSymsByName(QStringLiteral("_Korvel_MBX"), true, false, false, true, false).isEmpty());
        }
    }
    ElfApi::Deinit();
}

// Without a program every query answers neutrally.
TEST(ElfApiSymLocTest, NullHandleAndNoProgram)
{
    ElfApi::Deinit();
    EXPECT_EQ(ElfApi::GetSymType(0), 0xFFFF);
    EXPECT_EQ(ElfApi::GetSymSize(0), 0u);
    EXPECT_EQ(ElfApi::GetSymAddr(0), -1);
    EXPECT_EQ(ElfApi::GetSymMemberIdx(0, QStringLiteral("x")), -1);
    EXPECT_EQ(ElfApi::FindMemberInBases(0, QStringLiteral("x")), qMakePair(-1, -1));
    EXPECT_EQ(ElfApi::GetSymLoc(0, 0).kind, SYM_LOC_NONE);
    EXPECT_FALSE(ElfApi::GetSymSrcLoc(0).IsValid());
    EXPECT_EQ(ElfApi::GetFuncSrcRange(0).startLine, 0u);
    EXPECT_TRUE(ElfApi::GetSymsAtAddr(0x08000000, true, true, true).isEmpty());
    EXPECT_TRUE(ElfApi::GetInlineExpansions(0).isEmpty());
    EXPECT_EQ(GetSelectedFramePC(), ~0ULL);
    int kind = 0;
    EXPECT_EQ(ElfApi::GetAddrFromText(QStringLiteral("main"), &kind).Start, 0u);
    EXPECT_EQ(kind, ElfApi::ADDR_TEXT_NONE);
}

// A name two sibling blocks declare finds the local of the block that holds
// the scope's address (the selected frame's PC), as C and gdb see it there.
TEST(ElfApiScopedLocals, ANameFindsTheLocalOfTheBlockThatHoldsThePc)
{
    for (const char *build : {"shapes_cortexm_O0", "shapes_rv32_O0"}) {
        SCOPED_TRACE(build);
        const std::string path = SamplePath(build);
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "sample not built";
        ASSERT_EQ(ElfApi::Init(QString::fromStdString(path)), 0);
        I64 file = -1;
        for (U32 f : ElfApi::GetSrcFileIndices())
            if (ElfApi::GetSrcFilePath(f).endsWith(QLatin1String("/shapes.c")))
                file = f;
        ASSERT_GE(file, 0);
        // Each block's use of its p, and the line that declares that p.
        const int blocks[][2] = {{79, 77}, {84, 82}};
        for (const auto &b : blocks) {
            const I64 addr = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(U32(file), b[0], 0));
            ASSERT_GT(addr, 0) << "line " << b[0];
            ElfApi::SetScopeFunc(U32(addr));
            const QSymList found = ElfApi::FindSymsByName(QStringLiteral("p"), false, true, false, false, true);
            ASSERT_EQ(2, found.size()) << "line " << b[0];
            EXPECT_EQ(b[1], ElfApi::GetSymDeclSrcLoc(found.first()).Line) << "at line " << b[0];
        }
    }
    // The file goes with the tables: the tests after this one open files of their own.
    ElfApi::Deinit();
}

} // namespace
