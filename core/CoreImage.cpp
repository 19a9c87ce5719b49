// The core layer's private copy of the program image, by segment.
#include "core/CoreState_p.h"

#include "debuginfo/DataFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace Core {

// Keeps the layer's own set of program image segments and answers address lookups from it. Both
// SetImage forms end in StoreImage, which drops the old image, copies or shares each segment's
// bytes and publishes the count last. Lookups go by secondAddr. Pointers handed out stay valid
// only until the next SetImage or FreeImage.
int FreeImage()
{
    Layer().image.count.store(0, std::memory_order_release);
    Layer().image.segments.clear();
    Layer().image.bounds = IMAGE_BOUNDS {};
    return CORE_OK;
}

namespace {
// Stores the segments; owners (null, or one per segment) may hold a
// segment's bytes, which are then shared rather than copied.
int StoreImage(int count, const IMAGE_SEGMENT *segments, const QByteArray *owners)
{
    FreeImage();
    // The old image is already gone here, so a refused call leaves the layer without one.
    if (count <= 0 || !segments)
        return CORE_ERR_FAILED;
    // The bounds start inverted so that the first segment replaces all four: 0x100 bytes at 0x8000
    // give low 0x8000 and end 0x8100.
    Layer().image.bounds = IMAGE_BOUNDS {~0ull, 0, ~0ull, 0};
    Layer().image.segments.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const IMAGE_SEGMENT &in = segments[i];
        if (in.size == 0)
            continue;
        STORED_SEGMENT s {in, nullptr, {}};
        const QByteArray *owner = owners ? &owners[i] : nullptr;
        // Sharing needs the segment to start at the owner's first byte and fit inside it; one that
        // starts further in is copied.
        if (in.data && owner && reinterpret_cast<const U8 *>(owner->constData()) == in.data
            && U64(owner->size()) >= in.size) {
            s.shared = *owner;
            s.seg.data = reinterpret_cast<const U8 *>(std::as_const(s.shared).constData());
        } else {
            if (in.data) {
                s.bytes.reset(new U8[in.size]);
                std::memcpy(s.bytes.get(), in.data, in.size);
            }
            s.seg.data = s.bytes.get();   // a segment without data is kept empty and ignored by lookups
        }
        Layer().image.bounds.lowAddr = std::min(Layer().image.bounds.lowAddr, in.addr);
        Layer().image.bounds.endAddr = std::max(Layer().image.bounds.endAddr, in.addr + in.size);
        Layer().image.bounds.lowSecondAddr = std::min(Layer().image.bounds.lowSecondAddr, in.secondAddr);
        Layer().image.bounds.endSecondAddr = std::max(Layer().image.bounds.endSecondAddr, in.secondAddr + in.size);
        // Moving keeps seg.data valid, because the heap block it points to changes owner but not
        // address.
        Layer().image.segments.push_back(std::move(s));
    }
    // When every segment had size 0, the inverted start values must not remain as bounds.
    if (Layer().image.segments.empty())
        Layer().image.bounds = IMAGE_BOUNDS {};
    Layer().image.count.store(static_cast<int>(Layer().image.segments.size()), std::memory_order_release);
    return CORE_OK;
}
} // namespace

int SetImage(int count, const IMAGE_SEGMENT *segments) { return StoreImage(count, segments, nullptr); }

int SetImage(int count, const VFile::SEGMENT_DESC *segments)
{
    if (count <= 0 || !segments) {
        FreeImage();
        return CORE_ERR_FAILED;
    }
    std::vector<IMAGE_SEGMENT> in(static_cast<size_t>(count));
    std::vector<QByteArray> owners(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        owners[size_t(i)] = segments[i].owner;
        // Checked before the cast to U32, where 0x100000000 would become 0 and the segment would
        // be skipped as empty.
        if (segments[i].size > 0xFFFFFFFFull) {
            FreeImage();
            return CORE_ERR_FAILED;
        }
        in[i] = IMAGE_SEGMENT {segments[i].loadAddr, segments[i].runAddr, static_cast<U32>(segments[i].size), 0,
                               segments[i].data};
    }
    return StoreImage(count, in.data(), owners.data());
}

int GetImageSegmentCount() { return Layer().image.count.load(std::memory_order_acquire); }

const IMAGE_SEGMENT *GetImageSegment(int index)
{
    return index >= 0 && index < GetImageSegmentCount() ? &Layer().image.segments[static_cast<size_t>(index)].seg : nullptr;
}

IMAGE_BOUNDS GetImageBounds() { return Layer().image.bounds; }

// The range must lie within one segment, so a read across two adjacent ones gives null; the first
// match in stored order wins.
const U8 *GetImagePtr(U64 addr, U32 len)
{
    if (len == 0)
        return nullptr;
    for (const STORED_SEGMENT &s : Layer().image.segments) {
        const IMAGE_SEGMENT &g = s.seg;
        // The last test refuses a range that wraps: 0xFFFFFFFFFFFFFFFF plus 2 is 1.
        if (g.data && g.secondAddr <= addr && addr + len <= g.secondAddr + g.size && addr + len > addr)
            return g.data + (addr - g.secondAddr);
    }
    return nullptr;
}

// Copies all of the range or nothing; length 0 answers 0 even with a null buffer.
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
