// The core layer's private copy of the program image, by segment.
#include "core/CoreState_p.h"

#include "debuginfo/DataFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Core {

namespace {
// One stored segment; the record's data pointer points into `bytes`.
struct STORED_SEGMENT {
    IMAGE_SEGMENT seg;
    std::unique_ptr<U8[]> bytes;
};

// Replaced only by SetImage and FreeImage (GUI thread, with the program
// loaded or closed); host reads from the device thread only look it up.
std::vector<STORED_SEGMENT> g_image;
IMAGE_BOUNDS g_bounds {};
} // namespace

int FreeImage()
{
    g_image.clear();
    g_bounds = IMAGE_BOUNDS {};
    return CORE_OK;
}

int SetImage(int count, const IMAGE_SEGMENT *segments)
{
    FreeImage();
    if (count <= 0 || !segments)
        return CORE_ERR_FAILED;
    g_bounds = IMAGE_BOUNDS {~0ull, 0, ~0ull, 0};
    g_image.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const IMAGE_SEGMENT &in = segments[i];
        if (in.size == 0)
            continue;
        STORED_SEGMENT s {in, nullptr};
        if (in.data) {
            s.bytes.reset(new U8[in.size]);
            std::memcpy(s.bytes.get(), in.data, in.size);
        }
        s.seg.data = s.bytes.get();   // a segment without data is kept empty and ignored by lookups
        g_bounds.lowAddr = std::min(g_bounds.lowAddr, in.addr);
        g_bounds.endAddr = std::max(g_bounds.endAddr, in.addr + in.size);
        g_bounds.lowSecondAddr = std::min(g_bounds.lowSecondAddr, in.secondAddr);
        g_bounds.endSecondAddr = std::max(g_bounds.endSecondAddr, in.secondAddr + in.size);
        g_image.push_back(std::move(s));
    }
    if (g_image.empty())
        g_bounds = IMAGE_BOUNDS {};
    return CORE_OK;
}

int SetImage(int count, const VFile::SEGMENT_DESC *segments)
{
    if (count <= 0 || !segments) {
        FreeImage();
        return CORE_ERR_FAILED;
    }
    std::vector<IMAGE_SEGMENT> in(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (segments[i].size > 0xFFFFFFFFull) {
            FreeImage();
            return CORE_ERR_FAILED;
        }
        in[i] = IMAGE_SEGMENT {segments[i].loadAddr, segments[i].runAddr, static_cast<U32>(segments[i].size), 0,
                               segments[i].data};
    }
    return SetImage(count, in.data());
}

int GetImageSegmentCount() { return static_cast<int>(g_image.size()); }

const IMAGE_SEGMENT *GetImageSegment(int index)
{
    return index >= 0 && index < GetImageSegmentCount() ? &g_image[static_cast<size_t>(index)].seg : nullptr;
}

IMAGE_BOUNDS GetImageBounds() { return g_bounds; }

const U8 *GetImagePtr(U64 addr, U32 len)
{
    if (len == 0)
        return nullptr;
    for (const STORED_SEGMENT &s : g_image) {
        const IMAGE_SEGMENT &g = s.seg;
        if (g.data && g.secondAddr <= addr && addr + len <= g.secondAddr + g.size && addr + len > addr)
            return g.data + (addr - g.secondAddr);
    }
    return nullptr;
}

int ReadImage(U64 addr, U32 len, void *buffer)
{
    if (len == 0)
        return 0;
    if (len > 0x7FFFFFFFu)   // the length is the int result
        return -1;
    const U8 *p = GetImagePtr(addr, len);
    if (!p || !buffer)
        return -1;
    std::memcpy(buffer, p, len);
    return static_cast<int>(len);
}

} // namespace Core
