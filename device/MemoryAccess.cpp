// Target memory access of the device thread: simple, chunk-wise and item-wise, and downloads.
#include "device/MemoryAccess_p.h"

#include "device/BreakpointList_p.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceState_p.h"
#include "device/HaltHandler_p.h"
#include "platform/vexlo/Vexlo.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {
// The comparison is strict: a pass over 4000 bytes stays silent and one over 4001 reports
// progress.
constexpr U32 kProgressThreshold = 4000;
// Ranges must end below this address (exclusive, computed in 64 bits).
// One past the last address: a range may end at the top of the 4 GiB space.
constexpr U64 kAddrLimit = 0x100000000ull;
}

// Only a negative width selects the session default. 0 is passed on as it is, so callers that step
// by the width must raise it to at least 1 themselves.
int CMemoryAccess::Width(int aw) const
{
    return aw < 0 ? m_defaultAW.load() : aw;
}

// The first failing check decides the logged reason, and the connection is tested before the
// arguments. ReadMemSimple and WriteMemSimple rely on the refusal of a zero count, because they
// divide by nBytes right afterwards.
int CMemoryAccess::ValidateMemoryAccessParams(bool isRead, U32 addr, U32 nBytes, const U8 *data, const U8 *status)
{
    const char *op = isRead ? "ReadMem: " : "WriteMem: ";
    QString why;
    if (!m_dev.State().Connected())
        why = QStringLiteral("not connected to target");
    else if (!data)
        why = QStringLiteral("invalid data buffer");
    else if (isRead && !status)
        why = QStringLiteral("invalid status buffer");
    else if (nBytes == 0)
        why = QStringLiteral("byte count is 0");
    else if (U64(addr) + nBytes > kAddrLimit)  // 64-bit: a range may not wrap past 4 GiB
        why = QStringLiteral("outside address range");
    // An empty reason means valid. The end is exclusive: 0xFFFFFFF0 with 16 bytes ends exactly at
    // the limit and passes, while 17 bytes are refused.
    if (why.isEmpty())
        return 0;
    CDeviceInternals::LogWarnMsg(op + why);
    return -1;
}

// Reads one item with an access of its own size. n must be 1, 2, 4 or 8, since any other value
// lands in the default branch, which copies 8 bytes into data. The result is all or nothing: n or
// 0.
int CMemoryAccess::ReadOneItem(U32 addr, U32 n, U8 *data)
{
    U8 st = 1;
    int items = 0;
    switch (n) {
    case 1: items = VEXLOARM_ReadMemU8(addr, 1, data, &st); break;
    // The value goes through a typed local and memcpy because data may point at any offset of the
    // caller's buffer and need not be aligned for the wider type.
    case 2: { U16 v = 0; items = VEXLOARM_ReadMemU16(addr, 1, &v, &st); memcpy(data, &v, 2); break; }
    case 4: { U32 v = 0; items = VEXLOARM_ReadMemU32(addr, 1, &v, &st); memcpy(data, &v, 4); break; }
    default: { U64 v = 0; items = VEXLOARM_ReadMemU64(addr, 1, &v, &st); memcpy(data, &v, 8); break; }
    }
    // The library counts items here, not bytes, so 1 is the full result. The status starts at 1,
    // so a call that leaves it untouched counts as a failure.
    if (items == 1 && st == 0)
        return int(n);
    memset(data, 0, n);
    return 0;
}

// Makes one attempt at the range and reports what arrived as a prefix. A refused call returns
// before data and status are touched, so their old contents remain.
int CMemoryAccess::ReadMemSimple(U32 addr, U32 nBytes, int aw, U32 flags, U8 *data, U8 *status)
{
    if (ValidateMemoryAccessParams(true, addr, nBytes, data, status) != 0)
        return 0;
    memset(data, 0, nBytes);
    const bool aligned = addr % nBytes == 0;
    int got;
    // Naturally aligned sizes become a single access, and the access width and MEM_FLAG_HW_READ
    // play no part. Four bytes at 0x20000004 are one U32 read; at 0x20000002 they take one of the
    // block reads below.
    if (nBytes == 1 || (aligned && (nBytes == 2 || nBytes == 4 || nBytes == 8))) {
        got = ReadOneItem(addr, nBytes, data);
    } else if (flags & MEM_FLAG_HW_READ) {
        // This route reports no partial count: the call yields either all bytes or none.
        got = VEXLOARM_ReadMemHW(addr, nBytes, data) == 0 ? int(nBytes) : 0;
    } else {
        // A negative return is an error code and counts as 0 bytes. The upper clamp keeps the two
        // memset calls below inside the status buffer.
        got = std::max(0, VEXLOARM_ReadMemEx(addr, nBytes, data, U32(std::max(0, Width(aw)))));
        got = std::min(got, int(nBytes));
    }
    // The first got bytes are marked valid and the rest failed. With 16 bytes asked and 10 read,
    // status 0 to 9 becomes 0 and 10 to 15 becomes 1.
    memset(status, 0, size_t(got));
    memset(status + got, 1, nBytes - U32(got));
    return got;
}

int CMemoryAccess::ReadMemItemWise(U32 addr, U32 nBytes, int aw, U32 flags, U8 *data, U8 *status)
{
    // At least 1, because a width of 0 would never advance the loop.
    const U32 item = U32(std::max(1, Width(aw)));
    int total = 0;
    // Ten bytes at width 4 are read as 4, 4 and 2. A failing item does not end the loop, so the
    // sum may count bytes that lie behind a gap; the status bytes tell which ones are valid.
    for (U32 off = 0; off < nBytes; off += item) {
        // The last item is cut to the range; nothing past it is read.
        const U32 n = std::min(item, nBytes - off);
        if (ValidateMemoryAccessParams(true, addr + off, n, data + off, status + off) != 0)
            continue;
        total += ReadMemSimple(addr + off, n, aw, flags, data + off, status + off);
    }
    return total;
}

// Shared loop of the chunk-wise reads and writes. nBytes must not be 0, since the chunk size would
// then be 0 and is used as a divisor. A chunk size of 0 or above the range means one chunk.
int CMemoryAccess::ForEachChunk(U32 nBytes, U32 chunkSize, const char *progressText,
                               const std::function<int(U32 off, U32 n)> &access)
{
    const U32 chunk = chunkSize == 0 || chunkSize > nBytes ? nBytes : chunkSize;
    // Rounded up so that a remainder gets its own chunk: 10 bytes in chunks of 4 give 3 chunks of
    // 4, 4 and 2 bytes.
    const U32 chunks = (nBytes + chunk - 1) / chunk;
    const bool progress = nBytes > kProgressThreshold;
    if (progress) {
        DeviceCallbacks::ProgressMessage(progressText);
        // The last index is the maximum, because the loop reports i from 0 to chunks - 1. A single
        // chunk shows the text without a range.
        if (chunks > 1)
            DeviceCallbacks::StartProgress(0, int(chunks - 1));
    }
    int total = 0;
    // Every chunk is tried even after one has failed, so one unreadable spot does not hide the
    // memory behind it.
    for (U32 i = 0; i < chunks; i++) {
        const U32 off = i * chunk;
        const U32 n = std::min(chunk, nBytes - off);
        if (n < nBytes)  // one chunk covering the range was just tried by the caller
            total += access(off, n);
        if (progress && chunks > 1)
            DeviceCallbacks::ProgressValue(int(i));
    }
    return total;
}

int CMemoryAccess::ReadMemChunkWise(U32 addr, U32 nBytes, U32 chunkSize, int aw, U32 flags, U8 *data, U8 *status)
{
    const int total = ForEachChunk(nBytes, chunkSize, "Reading Memory...", [&](U32 off, U32 n) {
        int got = ReadMemSimple(addr + off, n, aw, flags, data + off, status + off);
        // Only the part behind the bytes already read is repeated. If a chunk of 256 bytes stopped
        // after 100, the items start at offset 100 and cover the remaining 156.
        if ((flags & MEM_FLAG_ITEM_RETRY) && U32(got) < n)
            got += ReadMemItemWise(addr + off + U32(got), n - U32(got), aw, flags, data + off + got, status + off + got);
        return got;
    });
    if (m_dev.State().HaltedSettled())
        DeviceCallbacks::EndProgress();
    return total;
}

// Returns true when the caller has to pass the result to ResumeAfterAccess, and false when no halt
// was asked for or the target was already halted. A target that was halted before the access
// therefore stays halted.
bool CMemoryAccess::HaltForAccess(U32 *flags)
{
    // The flag is cleared in the caller's copy, so nested calls that get the same flags do not
    // halt and resume again.
    if (!(*flags & MEM_FLAG_HALT))
        return false;
    *flags &= ~MEM_FLAG_HALT;
    if (m_dev.Halt().IsTargetHalted())
        return false;
    if (m_dev.State().Connected())
        (void)VEXLOARM_Halt();  // a failed halt makes the access itself fail
    return true;
}

void CMemoryAccess::ResumeAfterAccess(bool halted)
{
    // The connection is tested again because it may have been lost during the access.
    if (halted && m_dev.State().Connected())
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
}

// The fast path is one call for the whole range. With 1000 bytes asked and 300 read, the chunk
// pass gets the 700 bytes from addr + 300. A chunkSize of 0 turns this second pass off, and the
// short count is returned.
int CMemoryAccess::ReadMem(U32 addr, U32 nBytes, U32 chunkSize, int aw, U32 flags, U8 *data, U8 *status)
{
    if (ValidateMemoryAccessParams(true, addr, nBytes, data, status) != 0)
        return 0;
    const bool halted = HaltForAccess(&flags);
    int got = ReadMemSimple(addr, nBytes, aw, flags, data, status);
    if (U32(got) < nBytes && chunkSize != 0)
        got += ReadMemChunkWise(addr + U32(got), nBytes - U32(got), chunkSize, aw, flags, data + got, status + got);
    ResumeAfterAccess(halted);
    return got;
}

int CMemoryAccess::WriteMemSimple(U32 addr, U32 nBytes, int aw, const U8 *data)
{
    if (!data)
        return 0;
    U8 dummy = 0;
    if (ValidateMemoryAccessParams(false, addr, nBytes, data, &dummy) != 0)
        return 0;
    // As with reads, an aligned item of 2, 4 or 8 bytes is written in a single access, which
    // matters for registers that do not accept split writes. The library's return code then stands
    // for the whole item.
    const bool aligned = addr % nBytes == 0;
    int rc;
    if (nBytes == 1) {
        rc = VEXLOARM_WriteU8(addr, data[0]);
    } else if (aligned && nBytes == 2) {
        U16 v; memcpy(&v, data, 2); rc = VEXLOARM_WriteU16(addr, v);
    } else if (aligned && nBytes == 4) {
        U32 v; memcpy(&v, data, 4); rc = VEXLOARM_WriteU32(addr, v);
    } else if (aligned && nBytes == 8) {
        U64 v; memcpy(&v, data, 8); rc = VEXLOARM_WriteU64(addr, v);
    } else {
        // The block write returns a byte count, not a return code, hence the separate return.
        // Errors become 0 and the count is capped at the request.
        const int n = VEXLOARM_WriteMemEx(addr, nBytes, data, U32(std::max(0, Width(aw))));
        return n < 0 ? 0 : std::min(n, int(nBytes));
    }
    return rc == 0 ? int(nBytes) : 0;
}

// The last item is shortened to the end of the range. Items that fail add nothing to the sum, and
// the ones after them are still written.
int CMemoryAccess::WriteMemItemWise(U32 addr, U32 nBytes, int aw, const U8 *data)
{
    const U32 item = U32(std::max(1, Width(aw)));
    int total = 0;
    for (U32 off = 0; off < nBytes; off += item)
        total += WriteMemSimple(addr + off, std::min(item, nBytes - off), aw, data + off);
    return total;
}

int CMemoryAccess::WriteMemChunkWise(U32 addr, U32 nBytes, U32 chunkSize, int aw, U32 flags, const U8 *data)
{
    const int total = ForEachChunk(nBytes, chunkSize, "Writing Memory...", [&](U32 off, U32 n) {
        int put = WriteMemSimple(addr + off, n, aw, data + off);
        if ((flags & MEM_FLAG_ITEM_RETRY) && U32(put) < n)
            put += WriteMemItemWise(addr + off + U32(put), n - U32(put), aw, data + off + put);
        return put;
    });
    DeviceCallbacks::EndProgress();
    return total;
}

// The halt encloses the download bracket, and the bracket encloses both write passes, so the chunk
// retries belong to the same download as the first attempt.
int CMemoryAccess::WriteMem(U32 addr, U32 nBytes, U32 chunkSize, int aw, U32 flags, const U8 *data)
{
    U8 dummy = 0;
    if (!data || ValidateMemoryAccessParams(false, addr, nBytes, data, &dummy) != 0)
        return 0;
    const bool halted = HaltForAccess(&flags);
    if (flags & MEM_FLAG_DOWNLOAD)
        (void)BeginDownload();  // not connected: logged; the writes then fail
    int put = WriteMemSimple(addr, nBytes, aw, data);
    if (U32(put) < nBytes && chunkSize != 0)
        put += WriteMemChunkWise(addr + U32(put), nBytes - U32(put), chunkSize, aw, flags, data + put);
    if (flags & MEM_FLAG_DOWNLOAD)
        (void)EndDownload(false);  // the code is kept as the last download result
    ResumeAfterAccess(halted);
    return put;
}

// Writes several {start, end} ranges from one packed buffer, inside one halt and one download
// bracket. The pairs {0x1000, 0x1010} and {0x2000, 0x2008} take 16 bytes at data offset 0 and 8
// bytes at offset 16.
int CMemoryAccess::WriteMemMultiple(U32 count, const U32 *ranges, U32 numBytes, const U8 *data, U32 chunkSize,
                                    int aw, U32 flags)
{
    if (!ranges || !data || count == 0)
        return 0;
    const bool halted = HaltForAccess(&flags);
    const bool download = flags & MEM_FLAG_DOWNLOAD;
    if (download)
        (void)BeginDownload();
    // With the download bit removed, WriteMem does not open a bracket of its own for each range.
    // The halt bit is already gone, cleared by HaltForAccess.
    const U32 inner = flags & ~MEM_FLAG_DOWNLOAD;
    U64 offset = 0;
    int total = 0;
    for (U32 i = 0; i < count; i++) {
        const U32 start = ranges[2 * i], end = ranges[2 * i + 1];
        if (end < start)
            break;  // a reversed range is malformed input
        const U32 size = end - start;
        // A range that the buffer cannot fill completely ends the loop; ranges written before it
        // stay written and counted.
        if (offset + size > numBytes)
            break;
        total += WriteMem(start, size, chunkSize, aw, inner, data + offset);
        // Advances by the full size even after a short write, so that the following ranges still
        // get their own data.
        offset += size;
    }
    if (download)
        (void)EndDownload(false);
    ResumeAfterAccess(halted);
    return total;
}

int CMemoryAccess::BeginDownload()
{
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("BeginDL: not connected"));
        return -1;
    }
    // Breakpoints are taken out before the bracket opens; EndDownload puts them back after it has
    // closed.
    m_dev.Bps().ClearBreakpointsBeforeFlashDL();
    (void)VEXLOARM_BeginDownload(0);
    // A new bracket starts with a clean result.
    m_dev.State().lastDownloadResult = 0;
    return 0;
}

int CMemoryAccess::EndDownload(bool doHalt)
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("EndDL: not connected"));
        return -1;
    }
    if (doHalt) {
        // Dropping doHalt for a target that is already halted keeps the code further down from
        // starting it.
        if (m_dev.Halt().IsTargetHalted())
            doHalt = false;
        else
            (void)VEXLOARM_Halt();
    }
    DeviceCallbacks::ProgressMessage("Writing Memory...");
    DeviceCallbacks::StartProgress(0, 0);
    const int code = VEXLOARM_EndDownload();
    DeviceCallbacks::EndProgress();
    m_dev.Bps().RestoreBreakpointsAfterFlashDL();
    if (doHalt && s.Running())
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    // The cast makes a result byte of 0xFF negative even where plain char is unsigned; otherwise
    // it would be taken for halted.
    const int h = static_cast<signed char>(VEXLOARM_IsHalted());
    // The device state is brought in line with the probe here: a target that runs while the state
    // says neither running nor halting is noted as running.
    if (h < 0)
        m_dev.Halt().OnInvalidHaltStatus();
    else if (h == 0 && !s.Running() && !s.InHaltSequence())
        m_dev.Halt().NoteTargetRunning();
    if (code < 0) {
        s.lastDownloadResult = code;
        CDeviceInternals::LogWarnMsg(QStringLiteral("VEXLOARM_EndDownload: Vexlo API call returned error code %1").arg(code));
    }
    // A success never clears an error of the same bracket: the bracket-less
    // end that follows a download would otherwise hide its failure.
    return code;
}

int CMemoryAccess::ReadByte(U32 addr, U8 *out)
{
    if (!out)
        return -1;
    *out = 0xEE;
    if (!m_dev.State().Connected() || addr == 0xFFFFFFFEu) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadByte: refused at %1").arg(addr, 0, 16));
        return -1;
    }
    if (addr == 0xFFFFFFFFu) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("Attempting to read byte at invalid address %1").arg(addr, 0, 16));
        return -1;
    }
    U8 v = 0, st = 1;
    // st starts at 1, so the byte is accepted only when the library has set its status to 0. On
    // failure *out keeps the 0xEE filler.
    if (VEXLOARM_ReadMemU8(addr, 1, &v, &st) < 0 || st != 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadByte: Vexlo API call failed"));
        return -1;
    }
    *out = v;
    return 0;
}

// The refusals and texts of the half-word and word reads; the value is
// stored only when the probe read it.
struct CMemoryAccess::ItemReadTexts {
    // Only the unaligned text has a placeholder, %1, which receives the address in hexadecimal.
    const char *notConnected, *outside, *unaligned, *failed;
};

// Size must be 2 or 4: everything except 2 is read as a 32-bit word.
int CMemoryAccess::ReadAlignedItem(U32 addr, U32 size, U32 *value, const ItemReadTexts &t)
{
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QString::fromLatin1(t.notConnected));
        return -1;
    }
    if (addr == 0xFFFFFFFFu - size) {
        CDeviceInternals::LogWarnMsg(QString::fromLatin1(t.outside));
        return -1;
    }
    if (addr % size) {
        CDeviceInternals::LogWarnMsg(QString::fromLatin1(t.unaligned).arg(addr, 0, 16));
        return -1;
    }
    U8 st = 1;
    int n;
    if (size == 2) {
        U16 v = 0;
        n = VEXLOARM_ReadMemU16(addr, 1, &v, &st);
        *value = v;
    } else {
        n = VEXLOARM_ReadMemU32(addr, 1, value, &st);
    }
    if (n < 0 || st != 0) {
        CDeviceInternals::LogWarnMsg(QString::fromLatin1(t.failed));
        return -1;
    }
    return 0;
}

int CMemoryAccess::ReadHalfWord(U32 addr, U16 *out)
{
    if (!out)
        return -1;
    *out = 0xEEEE;
    static const ItemReadTexts texts = {"ReadHalfWord: not connected", "ReadHalfWord: Outside address range",
                                        "Attempting to read half word unaligned at %1",
                                        "ReadHalfWord: Vexlo API call failed"};
    // A local takes the value so that *out keeps its 0xEEEE filler when the read is refused or
    // fails.
    U32 v = 0;
    if (ReadAlignedItem(addr, 2, &v, texts) != 0)
        return -1;
    *out = U16(v);
    return 0;
}

int CMemoryAccess::ReadWord(U32 addr, U32 *out)
{
    if (!out)
        return -1;
    *out = 0xEEEEEEEEu;
    static const ItemReadTexts texts = {"ReadWord: Not connected", "ReadWord: Outside address range",
                                        "Attempting to read word unaligned at %1", "ReadWord: Vexlo API call failed"};
    U32 v = 0;
    if (ReadAlignedItem(addr, 4, &v, texts) != 0)
        return -1;
    *out = v;
    return 0;
}
