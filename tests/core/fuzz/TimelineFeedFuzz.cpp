// libFuzzer target for the timeline builder: any traced address stream, in any chunking, builds frames within bounds.
#include "core/Core.h"
#include "core/Timeline.h"
#include "debuginfo/Elf.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The profile firmware decoded by the real Cortex-M plugin: calls, a
// recursion, a handler and the fall-throughs between functions.
struct TARGET {
    Core::CCoreLayer layer;
    ELF_FILE *file = nullptr;
    std::vector<U32> funcStarts;
    U32 codeLo = 0, codeHi = 0;
};

TARGET *Target()
{
    static TARGET *target = [] {
        auto *t = new TARGET;
        const std::string path = std::string(TAVIX_SAMPLES_DIR) + "/profile_cortexm_O0.elf";
        t->file = ELF_Open(path.c_str());
        CORE_PLUGIN_CONFIG config {};
        config.CoreId = 0x03000001;
        std::snprintf(config.PluginPath, sizeof config.PluginPath, "%s/CorePluginARM.so", TAVIX_PLUGIN_DIR);
        if (!t->file || Core::Init(&config) != 0 || Core::AttachElfFile(t->file) != 0) {
            std::fprintf(stderr, "firmware %s or the core plugin did not load\n", path.c_str());
            std::abort();
        }
        std::vector<Core::IMAGE_SEGMENT> segs;
        for (int i = 0; i < ELF_GetNumSegments(t->file); ++i)
            if (ELF_GetSegmentType(t->file, i) == 1 && ELF_GetSegmentFileSize(t->file, i) > 0)
                segs.push_back({ELF_GetSegmentPAddr(t->file, i), ELF_GetSegmentVAddr(t->file, i),
                                ELF_GetSegmentFileSize(t->file, i), 0, ELF_GetSegmentData(t->file, i)});
        (void)Core::SetImage(int(segs.size()), segs.data());
        if (TL_Init(t->file) != 0 || TL_GetNumFuncs() == 0)
            std::abort();
        t->codeLo = 0xFFFFFFFFu;
        for (U32 i = 0; i < TL_GetNumFuncs(); ++i) {
            const TL_FUNC *f = TL_GetFunc(I32(i));
            t->funcStarts.push_back(f->start);
            t->codeLo = std::min(t->codeLo, f->start);
            t->codeHi = std::max(t->codeHi, f->end);
        }
        return t;
    }();
    return target;
}

// Hooks handed to the builder as the RTOS plugin would: the starts of two
// functions the input picks.
U32 g_hooks[2];

int Hooks(I32 *count, U32 *addrs, const U32 *, U32)
{
    addrs[0] = g_hooks[0];
    addrs[1] = g_hooks[1];
    *count = 2;
    return 0;
}

// Each 16-bit word of the input is one address: mostly an instruction
// start inside the program's code, sometimes a marker or an address outside
// every function.
U32 Address(const TARGET &t, U16 w)
{
    if (w >= 0xFFF0)
        return 0xFFFFF000u | w;   // markers from 0xFFFFFFF0 up
    if (w >= 0xFF00)
        return 0x20000000u + (w & 0xFFu) * 2;
    const U32 span = (t.codeHi - t.codeLo) / 2;
    return t.codeLo + (w % span) * 2;
}

// Names the broken rule before stopping, so that a crash input explains itself.
[[noreturn]] void Fail(const char *rule, U64 a = 0, U64 b = 0)
{
    std::fprintf(stderr, "timeline rule broken: %s (%llu, %llu)\n", rule, static_cast<unsigned long long>(a),
                 static_cast<unsigned long long>(b));
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    TARGET &t = *Target();
    // First byte: chunk size (0 for one chunk) and whether hooks are used;
    // second byte picks the hooked functions.
    const size_t chunkBits = data[0] & 0x7F;
    const bool hooks = data[0] & 0x80;
    g_hooks[0] = t.funcStarts[data[1] % t.funcStarts.size()];
    g_hooks[1] = t.funcStarts[(data[1] >> 4) % t.funcStarts.size()];
    TL_SetHookProvider(hooks ? Hooks : nullptr);
    (void)TL_Init(t.file);
    std::vector<U32> stream;
    for (size_t i = 2; i + 1 < size; i += 2)
        stream.push_back(Address(t, U16(data[i] | data[i + 1] << 8)));
    if (stream.empty())
        return 0;
    const size_t chunk = chunkBits ? chunkBits : stream.size();
    for (size_t i = 0; i < stream.size(); i += chunk)
        if (TL_AddData(U32(std::min(chunk, stream.size() - i)), stream.data() + i) != 0)
            Fail("a chunk is taken", i);
    const U64 fed = TL_GetNewestCount();
    if (fed != stream.size())
        Fail("every address counts", fed, stream.size());

    // Every stored frame has a length within the stream, sits in its own row
    // and begins where the previous one of its row ended or later (so the rows
    // are ordered by open index for the binary searches).
    for (U32 row = 0; row < TL_EXTRA_ROW; ++row) {
        U64 lastClose = 0;
        for (U32 i = 0; i < TL_GetRowCount(row); ++i) {
            TL_FRAME f {};
            if (TL_GetRowFrame(row, i, &f) != 0 || f.depth != row)
                Fail("a frame sits in its row", row, i);
            if (f.open >= f.close || f.close > fed)
                Fail("a frame has a length within the stream", f.open, f.close);
            if (i && f.open < lastClose)
                Fail("the frames of a row follow one another", lastClose, f.open);
            if (row < TL_GetFirstRow() || row > TL_GetLastRow())
                Fail("used rows hold every frame", row, TL_GetFirstRow());
            lastClose = f.close;
            TL_FRAME_INFO info {};
            if (TL_GetFrame(row - TL_GetFirstRow(), i, &info) != 0)
                Fail("the window reads every frame", row, i);
            U64 count = 0, sum = 0;
            (void)TL_GetChildStats(&info, &count, &sum);
        }
    }
    for (U32 i = 0; i < TL_GetRowCount(TL_EXTRA_ROW); ++i) {
        const TL_SEGMENT *s = TL_GetSegment(i);
        if (!s || s->start > s->end || s->end > fed)
            Fail("a segment lies within the stream", i);
    }
    TL_FRAME at[255] {};
    for (U64 k : {U64(0), fed / 2, fed - 1, fed}) {
        if (TL_GetFramesAt(k, at) > 254)
            Fail("frames at a position fit the rows", k);
        (void)TL_FindEntryIdx(k);
        I32 first = 0, last = 0;
        (void)TL_GetFramesInRange(TL_GetFirstRow(), k, k / 2, &first, &last);
    }
    return 0;
}
