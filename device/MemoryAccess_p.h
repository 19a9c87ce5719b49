// Target memory access of the device thread: simple, chunk-wise and item-wise, and downloads.
#pragma once

#include "device/DeviceInternals_p.h"
#include "foundation/Types.h"

#include <atomic>
#include <functional>

class CDevice;

// Reads and writes target memory through the probe library: one call for
// the whole range first, chunks and single items only for what it missed.
// Thread: device (under the device mutex), or a ReadLocDirect caller.
// Owner: CDevice.
class CMemoryAccess {
public:
    explicit CMemoryAccess(CDevice &dev) : m_dev(dev) {}

    // 0 valid, -1 refused (logged with the prefix, "ReadMem" or "WriteMem").
    int ValidateMemoryAccessParams(bool isRead, U32 addr, U32 nBytes, const U8 *data, const U8 *status);
    // Byte counts.
    int ReadMem(U32 addr, U32 nBytes, U32 chunkSize, int aw, U32 flags, U8 *data, U8 *status);
    int ReadMemSimple(U32 addr, U32 nBytes, int aw, U32 flags, U8 *data, U8 *status);
    int ReadMemChunkWise(U32 addr, U32 nBytes, U32 chunkSize, int aw, U32 flags, U8 *data, U8 *status);
    int ReadMemItemWise(U32 addr, U32 nBytes, int aw, U32 flags, U8 *data, U8 *status);
    int WriteMem(U32 addr, U32 nBytes, U32 chunkSize, int aw, U32 flags, const U8 *data);
    int WriteMemSimple(U32 addr, U32 nBytes, int aw, const U8 *data);
    int WriteMemChunkWise(U32 addr, U32 nBytes, U32 chunkSize, int aw, U32 flags, const U8 *data);
    int WriteMemItemWise(U32 addr, U32 nBytes, int aw, const U8 *data);
    int WriteMemMultiple(U32 count, const U32 *ranges, U32 numBytes, const U8 *data, U32 chunkSize, int aw,
                         U32 flags);
    // 0 or -1.
    int BeginDownload();
    // The probe's download code (negative: failure).
    int EndDownload(bool doHalt);
    int ReadByte(U32 addr, U8 *out);
    int ReadHalfWord(U32 addr, U16 *out);
    int ReadWord(U32 addr, U32 *out);

    // Session default access width for jobs given -1 (Target.SetAccessWidth).
    void SetDefaultAccessWidth(int aw) { m_defaultAW = aw; }

private:
    int Width(int aw) const;
    bool HaltForAccess(U32 *flags);
    void ResumeAfterAccess(bool halted);
    int ReadOneItem(U32 addr, U32 n, U8 *data);
    // Runs access(offset, size) for every chunk smaller than the range, with
    // progress notices for large ranges; the sum of what it returned.
    int ForEachChunk(U32 nBytes, U32 chunkSize, const char *progressText,
                     const std::function<int(U32 off, U32 n)> &access);
    struct ItemReadTexts;
    int ReadAlignedItem(U32 addr, U32 size, U32 *value, const ItemReadTexts &texts);

    CDeviceInternals m_dev;
    std::atomic<int> m_defaultAW{0};
};
