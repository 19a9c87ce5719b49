// Damages an ELF image in memory the way a truncated or hand-edited file is damaged.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace TestSupport {

// Moves the file offset of the first loadable segment that has bytes in the
// file (a 32-bit little-endian ELF) to 4 KB past the file's end, so that its
// bytes lie outside the file. The segment's index; -1 when the image has no
// such segment or is too short for its headers.
inline int MoveLoadSegmentPastEnd(QByteArray &image)
{
    const auto u32 = [&image](qsizetype at) {
        uint32_t v = 0;
        std::memcpy(&v, image.constData() + at, 4);
        return v;
    };
    const auto u16 = [&image](qsizetype at) {
        uint16_t v = 0;
        std::memcpy(&v, image.constData() + at, 2);
        return v;
    };
    if (image.size() < 52)
        return -1;
    const uint32_t phoff = u32(28);
    const int phentsize = u16(42), phnum = u16(44);
    for (int i = 0; i < phnum; ++i) {
        const qsizetype at = qsizetype(phoff) + qsizetype(i) * phentsize;
        if (at + 20 > image.size())
            return -1;
        if (u32(at) == 1 && u32(at + 16) > 0) {   // PT_LOAD with bytes in the file
            const uint32_t past = uint32_t(image.size()) + 0x1000;
            std::memcpy(image.data() + at + 4, &past, 4);
            return i;
        }
    }
    return -1;
}

} // namespace TestSupport
