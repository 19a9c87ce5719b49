// The instruction cache and mapping symbols over the demo firmware, checked against binutils objdump.
#include "CoreTestUtil.h"

#include "debuginfo/Elf.h"
#include "foundation/AppEnvironment.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/MissingTool.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <cstring>
#include <map>
#include <set>

namespace {

using Firmware = TestSupport::SampleFirmware;
using TestSupport::kCortexM_O2;
using TestSupport::kDemoFirmware;

// The reference disassembler of the firmware's family.
const char *ObjdumpOf(const Firmware &f) { return f.arm ? ARM_OBJDUMP : RISCV_OBJDUMP; }

// Addresses objdump lists as instructions (data directives such as ".word" excluded).
std::set<U64> ObjdumpInstructions(const char *objdump, const std::string &path)
{
    QProcess p;
    p.start(QString::fromLocal8Bit(objdump), {QStringLiteral("-d"), QString::fromStdString(path)});
    std::set<U64> out;
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return out;
    static const QRegularExpression line(QStringLiteral("^\\s*([0-9a-f]+):\\t[0-9a-f ]+\\t(\\S+)"));
    for (const QString &text : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch() && !m.captured(2).startsWith('.'))
            out.insert(m.captured(1).toULongLong(nullptr, 16));
    }
    return out;
}

// Function symbols of the file: aligned start -> end.
std::map<U64, U64> Functions(ELF_FILE *file)
{
    std::map<U64, U64> out;
    for (U32 i = 0; i < ELF_GetNumFuncSyms(file); ++i) {
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(file, ELF_GetFuncSymIdx(file, static_cast<int>(i)));
        const U32 lo = ELF_GetSymAddrRangeLo(h, 0), hi = ELF_GetSymAddrRangeHi(h, 0);
        if (hi > lo)
            out[Core::AlignInst(lo)] = Core::AlignInst(lo) + (hi - lo);
    }
    return out;
}

class FirmwareCache : public CoreLayerFixtureBase, public testing::TestWithParam<Firmware> {
protected:
    void SetUp() override
    {
        path = std::string(TAVIX_SAMPLES_DIR) + "/" + GetParam().file + ".elf";
        file = ELF_Open(path.c_str());
        if (!file)
            TAVIX_SKIP_MISSING() << "sample firmware not built: " << path;
    }
    void TearDown() override
    {
        ResetLayer();
        if (file)
            ELF_Close(file);
    }
    void LoadAndAnalyze()
    {
        const CORE_PLUGIN_CONFIG config = MakeConfig(RealPluginPath(GetParam().plugin), GetParam().coreId);
        ASSERT_EQ(Core::Init(&config), 0) << LogRecorder::Dump();
        ASSERT_EQ(Core::AttachElfFile(file), 0);
        SetImageFromFile(file);
        ASSERT_GT(Core::AnalyzeAllFunctions(), 0);
    }

    LogRecorder log;
    std::string path;
    ELF_FILE *file = nullptr;
};

TEST_P(FirmwareCache, InstructionCountsMatchObjdump)
{
    LoadAndAnalyze();
    const std::set<U64> reference = ObjdumpInstructions(ObjdumpOf(GetParam()), path);
    ASSERT_FALSE(reference.empty()) << "objdump listed nothing";
    I64 total = 0;
    for (const auto &[start, end] : Functions(file)) {
        const I64 expected = static_cast<I64>(std::distance(reference.lower_bound(start), reference.lower_bound(end)));
        EXPECT_EQ(CodeAnalysis::GetInstCount(static_cast<U32>(start), static_cast<U32>(end)), expected)
            << "function at 0x" << std::hex << start;
        total += expected;
    }
    EXPECT_GT(total, 20);   // real functions were compared, not empty ranges
    // Over the whole code, literal pools and gaps between functions
    // included, the count is that of the addresses Core::IsCode reports.
    U64 low = ~U64(0), high = 0;
    for (const auto &[start, end] : Functions(file)) {
        low = std::min<U64>(low, start);
        high = std::max<U64>(high, end);
    }
    I64 isCode = 0;
    for (U64 a = low; a < high + 0x40; a += Core::InstAlign())
        isCode += Core::IsCode(a) ? 1 : 0;
    EXPECT_EQ(CodeAnalysis::GetInstCount(U32(low), U32(high + 0x40)), isCode);
}

// Disassembling a function walks exactly the instruction starts objdump
// lists and caches a text for each; ranges whose keys a simple hash of start
// and end would mix up keep their own counts.
TEST_P(FirmwareCache, DisassemblyWalksInstructionStartsAndCountsStayPerRange)
{
    LoadAndAnalyze();
    const std::set<U64> reference = ObjdumpInstructions(ObjdumpOf(GetParam()), path);
    ASSERT_FALSE(reference.empty()) << "objdump listed nothing";
    int compared = 0;
    for (const auto &[start, end] : Functions(file)) {
        std::vector<U32> addrs(end - start + 1);
        ASSERT_EQ(0, CodeAnalysis::DisassembleRange(U32(start), U32(end), U32(addrs.size()), addrs.data()));
        const std::vector<U64> expected(reference.lower_bound(start), reference.lower_bound(end));
        std::vector<U64> walked;
        for (U32 a : addrs) {
            if (a < start || a >= end || (!walked.empty() && a <= walked.back()))
                break;
            walked.push_back(a);
        }
        // Literal pools are walked as data units; the instructions among them match.
        std::vector<U64> known;
        for (U64 a : walked)
            if (CodeAnalysis::IsKnownInst(U32(a)) && Core::IsCode(a))
                known.push_back(a);
        EXPECT_EQ(expected, known) << "function at 0x" << std::hex << start;
        for (U64 a : expected)
            EXPECT_FALSE(CodeAnalysis::GetInstText(I64(a)).isEmpty()) << std::hex << a;
        // [s, e) and [s + 2, e - 62) share the key s * 31 + e of a plain hash.
        if (end - start > 70) {
            const U32 s2 = U32(start) + 2, e2 = U32(end) - 62;
            const I64 n2 = I64(std::distance(reference.lower_bound(s2), reference.lower_bound(e2)));
            EXPECT_EQ(I64(expected.size()), CodeAnalysis::GetInstCount(U32(start), U32(end)));
            EXPECT_EQ(n2, CodeAnalysis::GetInstCount(s2, e2));
            ++compared;
        }
    }
    EXPECT_GT(compared, 0) << "no function was long enough for the key check";
    EXPECT_TRUE(CodeAnalysis::GetInstText(-1).isEmpty());
    CodeAnalysis::Reset();
    EXPECT_FALSE(CodeAnalysis::IsKnownInst(U32(*reference.begin())));
}

// The first TAB pads the mnemonic to the plugin's mnemonic column, the
// second becomes one blank, later ones stay.
TEST_P(FirmwareCache, ExpandTabsPadsToTheMnemonicColumn)
{
    LoadAndAnalyze();
    const int width = int(Core::StaticCoreInfo().MaxMnemonicLen);
    ASSERT_GT(width, 4);
    const struct {
        const char *name;
        QString text;
        QString expected;
    } cases[] = {
        {"three-letter mnemonic", "mov\tr0, r1", "mov" + QString(width - 2, ' ') + "r0, r1"},
        {"second tab one blank, third kept", "ldr\tr0,\t[r1]\tx", "ldr" + QString(width - 2, ' ') + "r0, [r1]\tx"},
        {"mnemonic longer than the column", QString(width + 3, 'a') + "\tx", QString(width + 3, 'a') + "x"},
        {"no tab", "nop", "nop"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, CodeAnalysis::ExpandTabs(c.text));
    }
}

TEST_P(FirmwareCache, MappingSymbolsMarkDataInsideCode)
{
    LoadAndAnalyze();
    const int n = Core::GetMapItemCount();
    const bool arm = GetParam().arm;
    if (arm) {
        ASSERT_GT(n, 0);
    }
    for (int i = 0; i < n; ++i) {
        const Core::MAP_ITEM *item = Core::MapItem(i);
        ASSERT_NE(item->name, nullptr);
        EXPECT_EQ(item->name[0], '$');
        EXPECT_EQ(item->kind == CORE_MAP_KIND_DATA, std::strncmp(item->name, "$d", 2) == 0) << item->name;
        EXPECT_EQ(Core::GetMapItemOfSym(item->symIdx), i);
        if (i > 0) {
            EXPECT_LE(Core::MapItem(i - 1)->addr, item->addr);
        }
        const char *name = nullptr;
        U64 start = 0, end = 0;
        if (Core::GetMapItemIndex(item->addr) == i) {
            ASSERT_EQ(CorePlugin::HostGetMapSymAt(item->addr, &name, &start, &end), 0);
            EXPECT_EQ(start, item->addr);
            EXPECT_GE(end, start);
        }
        if (item->kind == CORE_MAP_KIND_DATA) {
            EXPECT_FALSE(Core::IsCode(item->addr));
            const U32 unit = Core::GetDataUnitSize(item->addr);
            EXPECT_LE(unit, Core::StaticCoreInfo().DataWordSize);
            // An instruction-sized unit just before the data is clipped at it.
            if (Core::IsCode(item->addr - 2) && Core::GetInstrSize(item->addr - 2) == 2) {
                EXPECT_EQ(Core::ClipUnitLength(item->addr - 2, 4), 2u);
            }
        }
    }
}

// The item covering an address is the last one at or below it (aligned to
// the instruction alignment), at every byte of the loadable segments and
// none outside them, as a plain search of the sorted items finds it.
TEST_P(FirmwareCache, EveryAddressFindsTheLastMappingItemAtOrBelowIt)
{
    LoadAndAnalyze();
    const int n = Core::GetMapItemCount();
    int count = 0;
    const ELF_SEGMENT_RANGE *ranges = ELF_GetSegmentRanges(&count);
    ASSERT_GT(count, 0);
    for (int r = 0; r < count; ++r) {
        if (ranges[r].end <= ranges[r].start || !ranges[r].data)
            continue;
        int expected = -1;
        for (U64 a = ranges[r].start >= 8 ? ranges[r].start - 8 : 0; a < U64(ranges[r].end) + 8; ++a) {
            while (expected + 1 < n && Core::MapItem(expected + 1)->addr <= Core::AlignInst(a))
                ++expected;
            const bool inside = a >= ranges[r].start && a < ranges[r].end;
            int inOther = -2;   // an address just outside may lie in a neighbouring segment
            for (int o = 0; o < count && !inside; ++o)
                if (o != r && a >= ranges[o].start && a < ranges[o].end)
                    inOther = o;
            if (inOther != -2)
                continue;
            ASSERT_EQ(Core::GetMapItemIndex(a), inside ? expected : -1) << std::hex << "0x" << a;
        }
    }
}

TEST_P(FirmwareCache, MainDisassemblesAndIsFoundBySymbol)
{
    LoadAndAnalyze();
    U64 mainStart = 0;
    for (const auto &[start, end] : Functions(file)) {
        const char *name = nullptr;
        U64 s = 0, e = 0;
        if (Core::GetSymbolAt(start, &name, &s, &e) == 1 && name && std::strcmp(name, "main") == 0) {
            mainStart = start;
            EXPECT_EQ(s, start);
            EXPECT_EQ(e, end);
        }
    }
    ASSERT_NE(mainStart, 0u);
    char text[Core::DISASM_TEXT_SIZE];
    const int len = Core::Disassemble(mainStart, text);
    EXPECT_EQ(len, static_cast<int>(Core::GetInstrSize(mainStart)));
    EXPECT_NE(std::strchr(text, '\t'), nullptr) << text;
    EXPECT_EQ(Core::DisassembleForAnalysis(mainStart, text), len);
    // The first instruction alone never branches.
    EXPECT_TRUE(Core::HasNoBranchInRange(mainStart, mainStart + static_cast<U32>(len)));
    const char *name = nullptr;
    EXPECT_EQ(Core::GetSymbolAt(mainStart + 2, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(Core::GetSymbolAt(mainStart + 2, &name, nullptr, nullptr), 1);
}

TEST_P(FirmwareCache, ReconfigureEmptiesTheCacheAndUnloadForgetsAll)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    ASSERT_EQ(Core::AttachElfFile(file), 0);
    SetImageFromFile(file);
    ASSERT_EQ(CorePlugin::Init(GetParam().coreId), 0) << LogRecorder::Dump();
    const int items = Core::GetMapItemCount();
    ASSERT_GT(Core::AnalyzeAllFunctions(), 0);
    const U64 first = Functions(file).begin()->first;
    ASSERT_TRUE(Core::IsCode(first));

    EXPECT_EQ(CorePlugin::Init(GetParam().coreId), CorePlugin::INIT_RECONFIGURED);
    EXPECT_FALSE(Core::IsCode(first));
    EXPECT_EQ(Core::GetMapItemCount(), items);   // not rebuilt by a reconfiguration
    ASSERT_GT(Core::AnalyzeAllFunctions(), 0);

    EXPECT_EQ(CorePlugin::Deinit(), 0);
    EXPECT_FALSE(Core::IsInitialized());
    EXPECT_FALSE(Core::IsCode(first));
    EXPECT_EQ(Core::GetMapItemCount(), 0);
    EXPECT_EQ(Core::AnalyzeAllFunctions(), 0);
}

// A program of the shape real firmware has (300 units x 20 functions, the
// benchmarks' smaller one): its functions are decoded on several threads.
// Every cached record equals the one the plain one-range analysis gives, and
// the instruction starts are objdump's.
class GeneratedFirmwareCache : public CoreLayerFixtureBase, public testing::Test {
protected:
    void SetUp() override
    {
        file = ELF_Open(TAVIX_FIRMWARE_SHAPED);
        if (!file)
            TAVIX_SKIP_MISSING() << "generated firmware not built: " << TAVIX_FIRMWARE_SHAPED;
    }
    void TearDown() override
    {
        ResetLayer();
        if (file)
            ELF_Close(file);
    }
    // Every record the cache holds inside the functions, by address.
    std::map<U64, CORE_INST_INFO> Records(const std::map<U64, U64> &functions)
    {
        std::map<U64, CORE_INST_INFO> out;
        for (const auto &[start, end] : functions)
            for (U64 a = start; a < end; a += 2) {
                CORE_INST_INFO info {};
                if (Core::GetCachedInstr(&info, a) == 0)
                    out[a] = info;
            }
        return out;
    }

    static void ExpectSameRecords(const std::map<U64, CORE_INST_INFO> &got, const std::map<U64, CORE_INST_INFO> &expected)
    {
        ASSERT_EQ(got.size(), expected.size());
        for (const auto &[addr, info] : expected) {
            const auto it = got.find(addr);
            ASSERT_NE(it, got.end()) << std::hex << addr;
            EXPECT_EQ(std::memcmp(&it->second, &info, sizeof info), 0) << std::hex << addr;
        }
    }
    // The core with the Cortex-M plugin, the program attached and its image set.
    void AttachWithPlugin()
    {
        const CORE_PLUGIN_CONFIG config = MakeConfig(RealPluginPath(kCortexM_O2.plugin), kCortexM_O2.coreId);
        ASSERT_EQ(Core::Init(&config), 0) << LogRecorder::Dump();
        ASSERT_EQ(Core::AttachElfFile(file), 0);
        SetImageFromFile(file);
    }

    LogRecorder log;
    ELF_FILE *file = nullptr;
};

TEST_F(GeneratedFirmwareCache, FunctionsDecodedOnThreadsGiveTheRecordsOfOneRangeAtATime)
{
    ASSERT_NO_FATAL_FAILURE(AttachWithPlugin());
    const std::map<U64, U64> functions = Functions(file);
    ASSERT_GT(functions.size(), 6000u);   // enough for the threads to share
    ASSERT_GT(Core::AnalyzeAllFunctions(), 0);
    const std::map<U64, CORE_INST_INFO> threaded = Records(functions);

    Core::FreeInstCache();
    for (const auto &[start, end] : functions)
        (void)Core::AnalyzeAdd(start, end, ELF_GetDataPtr(U32(start), U32(end)));
    const std::map<U64, CORE_INST_INFO> single = Records(functions);
    ExpectSameRecords(threaded, single);

    const std::set<U64> reference = ObjdumpInstructions(ARM_OBJDUMP, TAVIX_FIRMWARE_SHAPED);
    ASSERT_FALSE(reference.empty()) << "objdump listed nothing";
    for (const auto &[start, end] : functions)
        for (auto it = reference.lower_bound(start); it != reference.end() && *it < end; ++it)
            EXPECT_TRUE(threaded.count(*it)) << "objdump's instruction at 0x" << std::hex << *it;
}

// A large symbol table's mapping symbols are read on several threads: the
// items are the file's executable mapping symbols, in address order (symbol
// order at one address), and each address of the code finds the last item at
// or below it.
TEST_F(GeneratedFirmwareCache, MappingItemsAreTheFilesMappingSymbolsInAddressOrder)
{
    ASSERT_NO_FATAL_FAILURE(AttachWithPlugin());
    std::vector<std::pair<U64, U32>> expected;   // (aligned address, symbol index)
    for (U32 i = 0; i < ELF_GetNumSyms(file); ++i) {
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(file, int(i));
        const char *name = ELF_GetSymName(h);
        const int section = ELF_GetSymSectionIdx(h);
        if (ELF_GetSymType(h) == 0 && ELF_GetSymBinding(h) == 0 && name && name[0] == '$'
            && std::strchr("tda", name[1]) && (name[2] == 0 || name[2] == '.') && section > 0
            && (ELF_GetSectionFlags(file, section) & 4 /* SHF_EXECINSTR */))
            expected.push_back({Core::AlignInst(ELF_GetSymValueRelocated(h)), i});
    }
    std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    ASSERT_GT(ELF_GetNumSyms(file), 16384u);   // enough symbols for the threads to share
    ASSERT_EQ(Core::GetMapItemCount(), int(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(Core::MapItem(int(k))->addr, expected[k].first) << k;
        ASSERT_EQ(Core::MapItem(int(k))->symIdx, expected[k].second) << k;
    }
    for (const auto &[start, end] : Functions(file))
        for (U64 a = start; a < end; a += 2) {
            const auto above = std::upper_bound(expected.begin(), expected.end(), a,
                                                [](U64 v, const auto &item) { return v < item.first; });
            ASSERT_EQ(Core::GetMapItemIndex(a), int(above - expected.begin()) - 1) << std::hex << a;
        }
}

// The decoding may start while the program database is still being built
// and be finished by the analysis: the cache then holds the same records as
// an analysis started afterwards. A decoding stopped by a freed cache or a
// detach stores nothing after it.
TEST_F(GeneratedFirmwareCache, DecodingStartedEarlyEndsWithTheRecordsOfOneAnalysisAndStopsWithTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(AttachWithPlugin());
    const std::map<U64, U64> functions = Functions(file);
    const I64 analysed = Core::AnalyzeAllFunctions();
    ASSERT_GT(analysed, 0);
    const std::map<U64, CORE_INST_INFO> reference = Records(functions);

    Core::FreeInstCache();
    Core::BeginDecodingFunctions();
    EXPECT_EQ(Core::AnalyzeAllFunctions(), analysed);
    const std::map<U64, CORE_INST_INFO> early = Records(functions);
    ExpectSameRecords(early, reference);

    // Waiting for any helper still at work afterwards shows what it stored.
    Core::FreeInstCache();
    Core::BeginDecodingFunctions();
    Core::FreeInstCache();
    Core::StopDecodingFunctions();
    EXPECT_TRUE(Records(functions).empty());
    // Attached again, nothing of the stopped decoding is left to finish: the
    // analysis decodes every function itself.
    ASSERT_EQ(Core::AttachElfFile(file), 0);
    SetImageFromFile(file);
    EXPECT_EQ(Core::AnalyzeAllFunctions(), analysed);
    EXPECT_EQ(Records(functions).size(), reference.size());
}

INSTANTIATE_TEST_SUITE_P(Demo, FirmwareCache, testing::ValuesIn(kDemoFirmware),
                         [](const testing::TestParamInfo<Firmware> &info) {
                             return std::string(info.param.file);
                         });

} // namespace
