// Exported calls of the probe library: memory, download, breakpoints, data events.
#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloSession_p.h"

#include <cstring>

using Vexlo::S;
using Vexlo::Session;

namespace {


// Item reads: items read from the start of the range; status 0 for each
// item read, 1 for each item not read.
template <typename T>
int ReadItems(uint32_t addr, uint32_t n, T *data, uint8_t *status)
{
    if (!data)
        return -1;
    // Held over the whole loop, so no other locked call can come between two items.
    Session::Lock lk(S());
    int good = 0;
    // The loop goes on after a failed item so that each status entry gets a value.
    for (uint32_t i = 0; i < n; i++) {
        // Reading into a local first means a failed or partial read leaves data[i] as it was.
        T v = 0;
        // The sums are done in 64 bits so that a range running past the top of the address space
        // is noticed. For 32-bit items from 0xFFFFFFFC, item 0 ends at 0x100000000 and passes,
        // while item 1 ends at 0x100000004 and fails.
        bool ok = S().ReadBytes(uint32_t(addr + uint64_t(i) * sizeof(T)), sizeof(T), &v) == int(sizeof(T))
                  && uint64_t(addr) + (uint64_t(i) + 1) * sizeof(T) <= 0x100000000ull;
        // Equal only while every earlier item succeeded. With three items and the second failing,
        // good stays 1, the third is dropped even if readable, status is 0, 1, 1 and the result is
        // 1.
        if (ok && good == int(i)) {
            data[i] = v;
            good++;
        }
        if (status)
            status[i] = good == int(i) + 1 ? 0 : 1;
    }
    return good;
}

template <typename T>
int WriteItem(uint32_t addr, T value)
{
    // A write counts as done only if all bytes of the item were written; the byte count is reduced
    // to 0 or -1.
    Session::Lock lk(S());
    return S().WriteBytes(addr, sizeof(T), &value) == int(sizeof(T)) ? 0 : -1;
}

bool ValidWidth(uint32_t width)
{
    // Zero is accepted besides the real access widths of 1 to 8 bytes.
    return width == 0 || width == 1 || width == 2 || width == 4 || width == 8;
}

} // namespace

extern "C" {

int VEXLOARM_ReadMemU8(uint32_t addr, uint32_t n, uint8_t *data, uint8_t *status)
{
    return ReadItems(addr, n, data, status);
}

int VEXLOARM_ReadMemU16(uint32_t addr, uint32_t n, uint16_t *data, uint8_t *status)
{
    return ReadItems(addr, n, data, status);
}

int VEXLOARM_ReadMemU32(uint32_t addr, uint32_t n, uint32_t *data, uint8_t *status)
{
    return ReadItems(addr, n, data, status);
}

int VEXLOARM_ReadMemU64(uint32_t addr, uint32_t n, uint64_t *data, uint8_t *status)
{
    return ReadItems(addr, n, data, status);
}

int VEXLOARM_ReadMem(uint32_t addr, uint32_t n, void *data)
{
    Session::Lock lk(S());
    int got = S().ReadBytes(addr, n, data);
    // The sign is tested first because -1 converted to unsigned is 0xFFFFFFFF and would match a
    // request of that length.
    return got >= 0 && uint32_t(got) == n ? 0 : -1;
}

int VEXLOARM_ReadMemEx(uint32_t addr, uint32_t n, void *data, uint32_t width)
{
    // The result is a byte count in an int, so longer requests are refused. The width is only
    // checked and does not reach ReadBytes.
    if (!ValidWidth(width) || n > 0x7FFFFFFFu)
        return -1;
    Session::Lock lk(S());
    return S().ReadBytes(addr, n, data);
}

int VEXLOARM_ReadMemHW(uint32_t addr, uint32_t n, void *data)
{
    return VEXLOARM_ReadMem(addr, n, data);
}

int VEXLOARM_WriteU8(uint32_t addr, uint8_t value)
{
    return WriteItem(addr, value);
}

int VEXLOARM_WriteU16(uint32_t addr, uint16_t value)
{
    return WriteItem(addr, value);
}

int VEXLOARM_WriteU32(uint32_t addr, uint32_t value)
{
    return WriteItem(addr, value);
}

int VEXLOARM_WriteU64(uint32_t addr, uint64_t value)
{
    return WriteItem(addr, value);
}

int VEXLOARM_WriteMem(uint32_t addr, uint32_t n, const void *data)
{
    Session::Lock lk(S());
    // Passes on the result of WriteBytes as it is, unlike VEXLOARM_ReadMem, which reduces its
    // count to 0 or -1.
    return S().WriteBytes(addr, n, data);
}

int VEXLOARM_WriteMemEx(uint32_t addr, uint32_t n, const void *data, uint32_t width)
{
    if (!ValidWidth(width))
        return -1;
    Session::Lock lk(S());
    return S().WriteBytes(addr, n, data);
}

int VEXLOARM_BeginDownload(uint32_t flags)
{
    (void)flags;
    Session::Lock lk(S());
    return S().BeginDownload();
}

int VEXLOARM_EndDownload(void)
{
    Session::Lock lk(S());
    return S().EndDownload();
}

void VEXLOARM_EnableSoftBPs(int enable)
{
    Session::Lock lk(S());
    S().BPs().EnableSoft(enable != 0);
}

int VEXLOARM_SetBPEx(uint32_t addr, uint32_t typeWord)
{
    Session::Lock lk(S());
    // Handle 0 means that no breakpoint was set, here as well as when SetBP finds no room.
    if (!S().IsConnected())
        return 0;
    int handle = S().BPs().SetBP(addr, typeWord, S().KindAt(addr));
    if (handle == 0)
        S().Log(2, "No breakpoint resource left for 0x%08X", addr);
    S().SyncBreakpoints();
    return handle;
}

int VEXLOARM_ClrBPEx(int handle)
{
    Session::Lock lk(S());
    // The result is kept across the sync, so the caller learns whether the handle was cleared.
    int rc = S().BPs().ClearBP(handle);
    S().SyncBreakpoints();
    return rc;
}

int VEXLOARM_FindBP(uint32_t addr)
{
    Session::Lock lk(S());
    return S().BPs().FindBP(addr);
}

int VEXLOARM_GetBPInfoEx(int index, VEXLOARM_BP_INFO *info)
{
    Session::Lock lk(S());
    return S().BPs().GetBPInfo(index, info);
}

int VEXLOARM_SetDataEvent(const VEXLOARM_DATA_EVENT *event, uint32_t *handle)
{
    // Must come before SetEvent, which is given the dereferenced event.
    if (!event)
        return VEXLO_EVENT_ERR_UNKNOWN;
    Session::Lock lk(S());
    if (!S().IsConnected())
        return VEXLO_EVENT_ERR_UNKNOWN;
    int rc = S().BPs().SetEvent(*event, handle);
    // Runs whether or not SetEvent succeeded; the caller still gets the code from SetEvent.
    S().SyncWatches();
    return rc;
}

int VEXLOARM_ClrDataEvent(uint32_t handle)
{
    Session::Lock lk(S());
    int rc = S().BPs().ClearEvent(handle);
    S().SyncWatches();
    return rc;
}

int VEXLOARM_GetWPInfoEx(int index, VEXLOARM_WP_INFO *info)
{
    Session::Lock lk(S());
    return S().BPs().GetEventInfo(index, info);
}

} // extern "C"
