// The memory map: memory-map XML files, nesting levels, collapsed gaps, lookups and the program's regions.
#include "DataFileTestUtil.h"
#include "DebugInfoTestUtil.h"

#include "debuginfo/MemMap.h"
#include "debuginfo/MemMapXml.h"
#include "debuginfo/MemMap_p.h"
#include "platform/DynamicLibrary.h"
#include "tests/support/MissingTool.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Fixture over the one memory map that the MEMMAP_ functions share. Each test begins with an
// initialised map whose messages land in CallbackMessages, and ends with the map cleared. Loads
// and added regions accumulate in between, so a test that needs an empty map halfway calls
// MEMMAP_Clear and MEMMAP_Init again.
class MemMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The collected texts are shared by all tests; a message left from an earlier one could
        // satisfy a later Has().
        CallbackMessages::Texts().clear();
        ASSERT_EQ(MEMMAP_OK, MEMMAP_Init(CallbackMessages::Collect));
    }
    void TearDown() override { MEMMAP_Clear(); }

    // Each call writes a new file, map0.xml, map1.xml and so on. The QFile closes on return, so
    // the text is flushed before the caller loads the path.
    QString WriteMap(const QByteArray &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("map%1.xml").arg(m_count++));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // Start and size are passed as text so that a test can choose hex or decimal. Nothing is
    // escaped: the values must be valid inside a quoted attribute.
    static QByteArray Segment(const char *start, const char *size, const char *name, const char *access = "ReadOnly")
    {
        return QByteArray("  <MemorySegment start=\"") + start + "\" size=\"" + size + "\" access=\"" + access
               + "\" name=\"" + name + "\"/>\n";
    }
    static MEM_REGION Region(int type, int index)
    {
        // Zeroed first, so a failed lookup does not hand indeterminate fields to the caller. The
        // check is an EXPECT because a fatal assertion cannot be used in a function that returns a
        // value.
        MEM_REGION r = MEM_REGION();
        EXPECT_EQ(MEMMAP_OK, MEMMAP_GetRegion(type, index, &r));
        return r;
    }
    // A failed lookup gives a visible placeholder, so the comparison in the test fails with
    // readable text.
    static QString Name(const MEM_REGION &r)
    {
        const char *name = nullptr;
        return MEMMAP_GetRegionName(&r, &name) == MEMMAP_OK ? QString::fromUtf8(name) : QStringLiteral("<none>");
    }
    // Type and access stay zero, and the tests read such regions back as REGION_SEGMENT. Add them
    // by rising start, the outer one first where starts are equal, then call Refresh for the
    // derived fields.
    static void AddSegment(U64 start, U64 size, const char *name)
    {
        MEM_REGION r = MEM_REGION();
        r.start = start;
        r.size = size;
        ASSERT_EQ(MEMMAP_OK, MEMMAP_AddRegion(&r, name));
    }
    // Bounds come last because the highest display end depends on the display positions, which
    // collapsing the gaps changes.
    static void Refresh()
    {
        MEMMAP_ComputeLevels();
        MEMMAP_CollapseGaps();
        MEMMAP_NumberRegions();
        MEMMAP_UpdateBounds();
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

} // namespace

TEST_F(MemMap, FilesWithAndWithoutDeclaration)
{
    // The sizes mix hex and decimal (65536 is 0x10000), and the last start has bit 31 set, which a
    // signed 32-bit parse would turn negative.
    const QByteArray body = "<Device>\n" + Segment("0x08000000", "0x10000", "FLASH")
                            + Segment("0x20000000", "65536", "RAM", "read/write")
                            + Segment("0x80000000", "0x4000", "RV_RAM", "WriteOnly") + "</Device>\n";
    // The same three segments under a bare root, after a declaration, comment and doctype, and
    // under a root with a dot, an underscore and a namespace attribute, followed by an unrelated
    // element.
    const QByteArray variants[] = {
        body,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- target -->\n<!DOCTYPE memmap>\n" + body,
        "<?xml version=\"1.0\"?>\n<memory_map.v2 xmlns:x=\"urn:x\">\n" + Segment("0x08000000", "0x10000", "FLASH")
            + Segment("0x20000000", "65536", "RAM", "read/write")
            + Segment("0x80000000", "0x4000", "RV_RAM", "WriteOnly") + "<other-element/></memory_map.v2>",
    };
    for (const QByteArray &text : variants) {
        SCOPED_TRACE(text.left(40).toStdString());
        // Without a fresh map the count would stay at 3 from the variant before, even if this file
        // yielded nothing.
        MEMMAP_Clear();
        ASSERT_EQ(MEMMAP_OK, MEMMAP_Init(CallbackMessages::Collect));
        ASSERT_EQ(MEMMAP_OK, MEMMAP_LoadFile(WriteMap(text)));
        ASSERT_EQ(3, MEMMAP_GetRegionCount(REGION_SEGMENT));
        const MEM_REGION rv = Region(REGION_SEGMENT, 2);
        EXPECT_EQ(0x80000000u, rv.start);
        EXPECT_EQ(0x4000u, rv.size);
        EXPECT_EQ(MEMMAP_ACCESS_WRITE_ONLY, rv.access);
        EXPECT_EQ("RV_RAM", Name(rv));
        EXPECT_EQ(MEMMAP_ACCESS_READ_WRITE, Region(REGION_SEGMENT, 1).access);
        // The end is exclusive: 0x80000000 + 0x4000.
        EXPECT_EQ(0x80004000u, MEMMAP_GetBounds().highestEnd);
    }
}

TEST_F(MemMap, UnusableFilesAreErrorsWithAMessage)
{
    struct Case { const char *name; QByteArray text; int rc; const char *message; };
    const Case cases[] = {
        {"unclosed element", "<Device>\n  <MemorySegment start=\"0\" size=\"4\"\n", MEMMAP_ERR_PARSE, "expected > at line 3, offset 45"},
        {"text before the root", "junk <Device/>", MEMMAP_ERR_PARSE, "at line 1, offset 0"},
        {"declaration only", "<?xml version=\"1.0\"?>\n", MEMMAP_ERR_PARSE, "no root element"},
        {"empty file", "", MEMMAP_ERR_NO_FILE, "empty or unreadable"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CallbackMessages::Texts().clear();
        EXPECT_EQ(c.rc, MEMMAP_LoadFile(WriteMap(c.text)));
        EXPECT_TRUE(CallbackMessages::Has(c.message)) << CallbackMessages::Texts().front().toStdString();
        EXPECT_TRUE(CallbackMessages::Has("[0x1a]"));
        // Holds for the first case too, where a segment element had already begun.
        EXPECT_EQ(0, MEMMAP_GetRegionCount(REGION_ALL));
    }
    // A path that names no file and a null path have different codes.
    EXPECT_EQ(MEMMAP_ERR_NO_FILE, MEMMAP_LoadFile(m_dir.filePath("missing.xml")));
    EXPECT_EQ(MEMMAP_ERR_FAILED, MEMMAP_LoadFile(QString()));
}

TEST_F(MemMap, SegmentElementsAndAttributes)
{
    // Five elements, two regions. An element name that merely begins with MemorySegment counts,
    // but its case matters; attribute names and the readonly value match in any case. An element
    // without a size is reported and skipped, and one of size 0 gives no region.
    const QByteArray text = "<Map>\n"
                            "<MemorySegmentFlash START=\"0x100\" Size=\"0x100\" access=\"readonly\" name=\"A\"/>\n"
                            "<memorysegment start=\"0x300\" size=\"1\" access=\"ReadOnly\" name=\"lower\"/>\n"
                            "<MemorySegment start=\"0x400\" size=\"0x10\" access=\"RW\" name=\"B\"></MemorySegment>\n"
                            "<MemorySegment start=\"0x500\" access=\"ReadOnly\" name=\"nosize\"/>\n"
                            "<MemorySegment start=\"0x600\" size=\"0\" access=\"ReadOnly\" name=\"zero\"/>\n"
                            "</Map>";
    ASSERT_EQ(MEMMAP_OK, MEMMAP_LoadFile(WriteMap(text)));
    ASSERT_EQ(2, MEMMAP_GetRegionCount(REGION_SEGMENT));
    EXPECT_EQ("A", Name(Region(REGION_SEGMENT, 0)));
    EXPECT_EQ(MEMMAP_ACCESS_READ_ONLY, Region(REGION_SEGMENT, 0).access);
    EXPECT_EQ("B", Name(Region(REGION_SEGMENT, 1)));
    // An access word that is not known does not cost the region, only its access.
    EXPECT_EQ(MEMMAP_ACCESS_NONE, Region(REGION_SEGMENT, 1).access);
    EXPECT_TRUE(CallbackMessages::Has("Cannot parse segment description. 'size' attribute expected but missing."));

    // Long values are cut to 127 characters; regions of no known type are refused.
    const QByteArray longName(200, 'n');
    // Loaded on top of the two regions above, so the new one, with the highest start, has index 2.
    ASSERT_EQ(MEMMAP_OK, MEMMAP_LoadFile(WriteMap("<Map>" + Segment("0x900", "4", longName.constData()) + "</Map>")));
    EXPECT_EQ(QString(127, QLatin1Char('n')), Name(Region(REGION_SEGMENT, 2)));
    MEM_REGION bad = MEM_REGION();
    // A size other than zero leaves the type as the reason for the refusal.
    bad.size = 4;
    bad.type = 3;
    EXPECT_EQ(MEMMAP_ERR_FAILED, MEMMAP_AddRegion(&bad, "X"));
    EXPECT_TRUE(CallbackMessages::Has("cannot add region X to the memory map: unknown region type [0x1a]"));
}

TEST_F(MemMap, LevelsGapsAndAliases)
{
    AddSegment(0x100, 0x100, "A");
    AddSegment(0x400, 0x100, "B");
    AddSegment(0x400, 0x80, "B-inner");
    AddSegment(0x500, 0x10, "touching");
    Refresh();
    struct Row { const char *name; U64 pos; int level, depth, gap; };
    // A loses the 0x100 below it and is drawn at 0. B also loses the 0x200 between A's end at
    // 0x200 and its own start: 0x400 - 0x300 = 0x100. The last region starts where B ends, so it
    // has no gap and lands at 0x500 - 0x300 = 0x200. B has depth 1 for the one level nested in it.
    const Row rows[] = {
        {"A", 0, 0, 0, 0},           // the gap from address 0 is removed but not flagged
        {"B", 0x100, 0, 1, 1},
        {"B-inner", 0x100, 1, 0, 0},
        {"touching", 0x200, 0, 0, 0},
    };
    for (int i = 0; i < 4; ++i) {
        const MEM_REGION r = Region(REGION_SEGMENT, i);
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.name, Name(r));
        EXPECT_EQ(row.pos, r.displayPos);
        EXPECT_EQ(row.level, r.level);
        EXPECT_EQ(row.depth, r.nestedDepth);
        EXPECT_EQ(row.gap, r.gapBefore);
    }
    // The deepest level number, not the number of levels.
    EXPECT_EQ(1, MEMMAP_GetMaxLevel(REGION_SEGMENT));

    // Identical regions: the first (source index 0) becomes the alias; a third is reported.
    MEMMAP_Clear();
    ASSERT_EQ(MEMMAP_OK, MEMMAP_Init(CallbackMessages::Collect));
    const QByteArray same = Segment("0x100", "0x10", "one");
    ASSERT_EQ(MEMMAP_OK, MEMMAP_LoadFile(WriteMap("<M>" + same + same + "</M>")));
    ASSERT_EQ(1, MEMMAP_GetRegionCount(REGION_SEGMENT));
    EXPECT_EQ(1, Region(REGION_SEGMENT, 0).hasAlias);
    EXPECT_EQ(0, Region(REGION_SEGMENT, 0).aliasIndex);
    EXPECT_FALSE(CallbackMessages::Has("discarding further region aliases"));
    // The third copy comes from a second file loaded into the same map. The region already has its
    // alias, so this copy is dropped and the count stays at 1.
    ASSERT_EQ(MEMMAP_OK, MEMMAP_LoadFile(WriteMap("<M>" + same + "</M>")));
    EXPECT_EQ(1, MEMMAP_GetRegionCount(REGION_SEGMENT));
    EXPECT_TRUE(CallbackMessages::Has("discarding further region aliases"));
}

TEST_F(MemMap, FindAndRegionsAtLevel)
{
    // Indices follow the order of adding, 0 to 5. The three "in" regions without a suffix are at
    // level 1 inside outer, in2-deep is at level 2, and after stands alone at level 0.
    AddSegment(0x1000, 0x1000, "outer");
    AddSegment(0x1000, 0x100, "in1");
    AddSegment(0x1200, 0x100, "in2");
    AddSegment(0x1280, 0x10, "in2-deep");
    AddSegment(0x1400, 0x100, "in3");
    AddSegment(0x3000, 0x100, "after");
    Refresh();  // added in start order, so no sort is needed
    MEM_REGION key = MEM_REGION();
    key.start = 0x2500;
    // The search goes by start and not by cover: in3 ends at 0x1500 and does not contain 0x2500.
    EXPECT_EQ(4, MEMMAP_FindRegion(REGION_SEGMENT, 0, &key));  // between in3 and after: the lower one
    key.start = 0x3000;
    key.size = 0x100;
    EXPECT_EQ(5, MEMMAP_FindRegion(REGION_SEGMENT, 0, &key));
    key.start = 0;
    // A key below every region gives the first one, not -1; -1 is for a list with no regions, as
    // in the section lookup below.
    EXPECT_EQ(0, MEMMAP_FindRegion(REGION_SEGMENT, 0, &key));
    EXPECT_EQ(-1, MEMMAP_FindRegion(REGION_SECTION, 0, &key));

    int out[8] = {};
    // From outer, the regions one level down: in2-deep at index 3 is passed over as too deep.
    EXPECT_EQ(3, MEMMAP_GetRegionsAtLevel(REGION_SEGMENT, 0, 1, 8, out));
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(2, out[1]);
    EXPECT_EQ(4, out[2]);
    EXPECT_EQ(1, MEMMAP_GetRegionsAtLevel(REGION_SEGMENT, 5, 0, 8, out));
    EXPECT_EQ(5, out[0]);
    // From in2-deep the enclosing level 0 region is outer, and after is not added to it.
    EXPECT_EQ(1, MEMMAP_GetRegionsAtLevel(REGION_SEGMENT, 3, 0, 8, out));  // shallower: looks back
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0, MEMMAP_GetRegionsAtLevel(REGION_SEGMENT, 99, 0, 8, out));
}

TEST_F(MemMap, ProgramSectionsAndSymbols)
{
    const std::string path = SamplePath("demo_cortexm_O0");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    ELF_FILE *file = ELF_Open(path.c_str());
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(MEMMAP_OK, MEMMAP_LoadProgram(file));
    int allocated = 0;
    // In ELF section flags, 2 is SHF_ALLOC and 4 is SHF_EXECINSTR; either one counts. A section of
    // size 0 covers no addresses and gets no region.
    for (const ReadelfSection &s : ReadelfSections(path))
        allocated += (ELF_GetSectionFlags(file, s.index) & 6) && s.size ? 1 : 0;
    EXPECT_EQ(allocated, MEMMAP_GetRegionCount(REGION_SECTION));
    // The expected values come from readelf, independently of the loader under test.
    U32 mainValue = 0, mainSize = 0;
    for (const ReadelfSymbol &sym : ReadelfSymbols(path))
        if (sym.name == "main") {
            mainValue = sym.value;
            mainSize = sym.size;
        }
    // Guards the loop: if no region were named main, its checks would be skipped without a
    // failure.
    bool sawMain = false;
    for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SYMBOL); ++i) {
        const MEM_REGION r = Region(REGION_SYMBOL, i);
        if (Name(r) != "main")
            continue;
        sawMain = true;
        EXPECT_EQ(mainValue & ~1u, r.start);  // the Thumb bit is cleared by the alignment of 2
        EXPECT_EQ(mainSize, r.size);
        EXPECT_EQ(0u, r.level);  // levels count within the symbol list
    }
    EXPECT_TRUE(sawMain);
    EXPECT_EQ(QString::fromUtf8(".text"), Name(Region(REGION_SECTION, 0)));
    MEMMAP_Clear();
    // The file is still open here, so it is the clear that takes the names away.
    EXPECT_EQ(nullptr, MEMMAP_GetSectionName(1));
    ELF_Close(file);
}

TEST_F(MemMap, ClearProgramKeepsSegments)
{
    const std::string path = SamplePath("demo_cortexm_O0");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    AddSegment(0x08000000, 0x100000, "FLASH");
    Refresh();
    ELF_FILE *file = ELF_Open(path.c_str());
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(MEMMAP_OK, MEMMAP_LoadProgram(file));
    ASSERT_GT(MEMMAP_GetRegionCount(REGION_SYMBOL), 0);
    // No Refresh after the load: MEMMAP_LoadProgram must bring the bounds up to date itself.
    EXPECT_EQ(MEMMAP_GetRegionCount(REGION_ALL), MEMMAP_GetBounds().count);
    // The display end is the highest display position plus size, below the address end once gaps collapse.
    U64 displayEnd = 0;
    for (int i = 0; i < MEMMAP_GetRegionCount(REGION_ALL); ++i) {
        const MEM_REGION r = Region(REGION_ALL, i);
        displayEnd = std::max(displayEnd, r.displayPos + r.size);
    }
    EXPECT_EQ(displayEnd, MEMMAP_GetBounds().highestDisplayEnd);
    EXPECT_LT(MEMMAP_GetBounds().highestDisplayEnd, MEMMAP_GetBounds().highestEnd);

    ASSERT_EQ(MEMMAP_OK, MEMMAP_ClearProgram());
    EXPECT_EQ(0, MEMMAP_GetRegionCount(REGION_SECTION));
    EXPECT_EQ(0, MEMMAP_GetRegionCount(REGION_SYMBOL));
    ASSERT_EQ(1, MEMMAP_GetRegionCount(REGION_SEGMENT));
    EXPECT_EQ(QString::fromUtf8("FLASH"), Name(Region(REGION_SEGMENT, 0)));
    EXPECT_EQ(1, MEMMAP_GetBounds().count) << "bounds follow at once";
    // FLASH alone is drawn from 0 once the gap below 0x08000000 is gone, so its display end equals
    // its size.
    EXPECT_EQ(0x100000u, MEMMAP_GetBounds().highestDisplayEnd);
    EXPECT_EQ(nullptr, MEMMAP_GetSectionName(1)) << "the program's names are gone with it";
    ELF_Close(file);
}

// Needs no map, so it uses no fixture and sets up the message callback itself.
TEST(MemMapXml, MissingPluginFunctionIsReported)
{
    CallbackMessages::Texts().clear();
    SetLoaderLogCallback(CallbackMessages::Collect);
    // The maths library stands in for a plugin: it loads on its own, exports cos and has no
    // GetAPI.
    Platform::LIB_HANDLE lib = Platform::LoadLibrary("libm.so.6");
    ASSERT_NE(nullptr, lib);
    EXPECT_NE(nullptr, UTIL_GetProcAddress(lib, "cos"));
    EXPECT_EQ(nullptr, UTIL_GetProcAddress(lib, "GetAPI"));
    EXPECT_TRUE(CallbackMessages::Has("DLL function GetAPI(...) not found ! [0x1a]"));
    EXPECT_EQ(nullptr, UTIL_GetProcAddress(nullptr, "cos"));
    // The callback is global and would otherwise still be set for the tests that follow.
    SetLoaderLogCallback(nullptr);
    (void)Platform::FreeLibrary(lib);
}
