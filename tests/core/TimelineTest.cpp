// Timeline builder on short address streams through the instruction-set firmware, decoded by the real ARM plugin.
#include "CoreTestUtil.h"

#include "core/Timeline.h"
#include "debuginfo/Elf.h"
#include "tests/support/MissingTool.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Steps inside one function: only a call taken into it and the return of
// such a call change the depth; a conditional return that is not taken and
// a branch back to the start do not. The streams are what the target runs
// through the firmware's main, which holds each kind of instruction; a halt
// in code without a symbol opens no frame of some other function.
class TimelineSteps : public CoreLayerFixtureBase, public testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = QStringLiteral(TAVIX_SAMPLES_DIR "/isa_cortexm_O0.elf").toStdString();
        file = ELF_Open(path.c_str());
        if (!file)
            TAVIX_SKIP_MISSING() << "sample firmware not built: " << path;
        const CORE_PLUGIN_CONFIG config = MakeConfig(RealPluginPath("CorePluginARM"));
        ASSERT_EQ(0, Core::Init(&config)) << LogRecorder::Dump();
        ASSERT_EQ(0, Core::AttachElfFile(file));
        SetImageFromFile(file);
        ASSERT_EQ(0, TL_Init(file));
        mainStart = Address("main", &mainEnd);
    }
    void TearDown() override
    {
        TL_Reset();
        Core::DetachElfFile();
        ResetLayer();
        if (file)
            ELF_Close(file);
    }
    const char *Name(I32 func)
    {
        const TL_FUNC *f = TL_GetFunc(func);
        const char *name = f ? ELF_GetSymName(ELF_GetSymHandleByIdx(file, int(f->symIdx))) : nullptr;
        return name ? name : "?";
    }
    // Start (and end) of a function of the timeline's function table.
    U32 Address(const char *func, U32 *end = nullptr)
    {
        for (I32 i = 0; i < I32(TL_GetNumFuncs()); ++i)
            if (std::strcmp(Name(i), func) == 0) {
                if (end)
                    *end = TL_GetFunc(i)->end;
                return TL_GetFunc(i)->start;
            }
        ADD_FAILURE() << "no function " << func;
        return 0;
    }
    // The first instruction of main whose disassembly starts with the text.
    U32 Find(const char *text)
    {
        char buf[Core::DISASM_TEXT_SIZE] = {};
        for (U32 a = mainStart; a < mainEnd; a += Core::InstAlign())
            if (Core::Disassemble(a, buf) > 0 && std::strncmp(buf, text, std::strlen(text)) == 0)
                return a;
        ADD_FAILURE() << "no \"" << text << "\" in main";
        return 0;
    }
    // Feeds the stream (oldest first) newest first; frames per relative row and function.
    std::map<int, std::map<std::string, int>> Feed(const std::vector<U32> &oldestFirst)
    {
        EXPECT_EQ(0, TL_Clear());
        const std::vector<U32> pcs(oldestFirst.rbegin(), oldestFirst.rend());
        EXPECT_EQ(0, TL_AddData(U32(pcs.size()), pcs.data()));
        std::map<int, std::map<std::string, int>> rows;
        for (U32 row = TL_GetFirstRow(); row <= TL_GetLastRow(); ++row)
            for (U32 i = 0; i < TL_GetRowCount(row); ++i) {
                TL_FRAME_INFO info {};
                EXPECT_EQ(0, TL_GetFrame(row - TL_GetFirstRow(), i, &info));
                ++rows[info.depth][Name(info.func)];
            }
        return rows;
    }

    LogRecorder log;
    ELF_FILE *file = nullptr;
    U32 mainStart = 0, mainEnd = 0;
};

TEST_F(TimelineSteps, OnlyCallsAndReturnsWithinAFunctionChangeTheDepth)
{
    const U32 blxR3 = Find("blx"), bxR3 = Find("bx\tr3"), bxgt = Find("bxgt"), movgt = Find("movgt");
    const U32 poplt = Find("poplt"), movge = Find("movge"), blLeaf = Find("bl\t"), leaf = Address("Leaf");
    ASSERT_FALSE(HasFailure());
    using Rows = std::map<int, std::map<std::string, int>>;
    const Rows one {{0, {{"main", 1}}}};
    const Rows nested {{0, {{"main", 1}}}, {1, {{"main", 1}}}};
    const struct {
        const char *what;
        std::vector<U32> oldestFirst;
        Rows expected;
    } cases[] = {
        {"a conditional return not taken falls through", {movgt, bxgt, bxgt + 2}, one},
        {"a branch back to the function's start is no call", {bxR3, mainStart, mainStart + 2}, one},
        {"a call through a register to the function's own start", {blxR3, mainStart, mainStart + 2}, nested},
        {"a call through a register into the middle of the function", {blxR3, mainStart + 2}, one},
        {"a return that lands inside the function", {movge, poplt, blxR3 + 2}, nested},
        {"a two-byte return that lands four bytes on is no fall-through", {movge, poplt, poplt + 4}, nested},
        {"a call into the function and its return", {blxR3, mainStart, mainStart + 2, movge, poplt, blxR3 + 2}, nested},
        {"a halt outside every function adds no frame of its own", {movgt, 0x20000100u}, one},
        {"a call of another function and its return", {blLeaf, leaf, leaf + 2, blLeaf + 4}, {{0, {{"main", 1}}}, {1, {{"Leaf", 1}}}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, Feed(c.oldestFirst)) << c.what;

    // The inner frame of the self-call spans exactly the four addresses it ran.
    (void)Feed({blxR3, mainStart, mainStart + 2, movge, poplt, blxR3 + 2});
    TL_FRAME_INFO outer {}, inner {};
    ASSERT_EQ(0, TL_GetFrame(0, 0, &outer));
    ASSERT_EQ(0, TL_GetFrame(1, 0, &inner));
    EXPECT_EQ(0u, outer.start);
    EXPECT_EQ(6u, outer.end);
    EXPECT_EQ(1u, inner.start);
    EXPECT_EQ(5u, inner.end);
}

// Streams no program runs (a broken trace, or addresses read from the wrong
// place) still give rows the queries can search: in each row every frame
// begins where the one before ended or later, within the stream. Random
// steps between functions mostly count as calls, so these streams climb past
// the first row, and markers split them into segments whose rows move to a
// shared depth between chunks.
TEST_F(TimelineSteps, AnyStreamInAnyChunkingKeepsTheRowsInOrder)
{
    std::vector<U32> code;
    for (U32 i = 0; i < TL_GetNumFuncs(); ++i)
        for (U32 a = TL_GetFunc(I32(i))->start, len = 0; a < TL_GetFunc(I32(i))->end; a += std::max(len, Core::InstAlign())) {
            len = Core::GetInstLen(a);
            code.push_back(a);
        }
    ASSERT_GT(code.size(), 50u);
    U32 seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    // Short segments, and long ones that climb past the first row.
    for (U32 markersPerMille : {20u, 2u}) {
        std::vector<U32> stream(3000);
        for (U32 &a : stream) {
            const U32 r = next() % 1000;
            a = r < markersPerMille        ? 0xFFFFFFF0u + next() % 16
                : r < markersPerMille + 50 ? 0x20000000u + (next() % 64) * 2
                                           : code[next() % code.size()];
        }
        for (size_t chunk : {stream.size(), size_t(997), size_t(60), size_t(5), size_t(1)}) {
            SCOPED_TRACE(testing::Message() << markersPerMille << " markers per 1000, chunks of " << chunk);
            ASSERT_EQ(0, TL_Clear());
            for (size_t i = 0; i < stream.size(); i += chunk)
                ASSERT_EQ(0, TL_AddData(U32(std::min(chunk, stream.size() - i)), stream.data() + i));
            ASSERT_EQ(stream.size(), TL_GetNewestCount());
            int broken = 0;
            for (U32 row = 0; row < TL_EXTRA_ROW; ++row) {
                U64 lastClose = 0;
                for (U32 i = 0; i < TL_GetRowCount(row); ++i) {
                    TL_FRAME f {};
                    ASSERT_EQ(0, TL_GetRowFrame(row, i, &f));
                    if ((i && f.open < lastClose) || f.open >= f.close || f.close > stream.size())
                        ++broken;
                    lastClose = f.close;
                }
            }
            EXPECT_EQ(0, broken) << "frames overlapping, out of order or outside the stream";
            EXPECT_GT(TL_GetRowCount(TL_EXTRA_ROW), 1u) << "the markers started segments";
        }
    }
}

} // namespace
