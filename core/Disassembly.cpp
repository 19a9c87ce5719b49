// Units of the disassembly: data units in data regions, clipping at boundaries, and their text.
#include "core/CoreState_p.h"

#include <algorithm>

namespace Core {

namespace {
// Turns an address into the text and byte length of one unit, using the plugin's data formatter
// inside data items and its instruction decoder elsewhere. The length the plugin returns then
// passes through ClipUnitLength, and a shortened unit is formatted again as data. The view and
// analysis entry points share this path and differ only in the plugin functions they hand in.
typedef int (*TEXT_ENTRY)(CP_U64, CP_U32, char *, CP_U32);

int CallText(TEXT_ENTRY entry, U64 addr, U32 len, char *text)
{
    if (!entry)
        return -1;
    // Clearing first leaves an empty string if the entry writes nothing; the buffer must hold
    // DISASM_TEXT_SIZE bytes.
    text[0] = 0;
    const int r = entry(addr, len, text, DISASM_TEXT_SIZE);
    text[DISASM_TEXT_SIZE - 1] = 0;
    return r;
}

bool IsDataItem(int index)
{
    const MAP_ITEM *item = MapItem(index);
    return item && item->kind == CORE_MAP_KIND_DATA;
}

int DisassembleWith(U64 addr, char *text, TEXT_ENTRY inst, TEXT_ENTRY data)
{
    if (!text)
        return -1;
    int r;
    if (IsDataItem(GetMapItemIndex(addr)))
        r = CallText(data, addr, GetDataUnitSize(addr), text);
    else
        r = CallText(inst, addr, GetInstLen(addr), text);
    if (r < 1)
        return r;
    const U32 clipped = ClipUnitLength(addr, static_cast<U32>(r));
    // A 4-byte instruction at 0x100 with a mapping item starting at 0x102 is shown as 2 bytes of
    // data.
    if (clipped != static_cast<U32>(r)) {
        (void)CallText(data, addr, clipped, text);   // the clipped length is the answer either way
        return static_cast<int>(clipped);
    }
    return r;
}
} // namespace

U32 GetDataUnitSize(U64 addr)
{
    const int index = GetMapItemIndex(addr);
    if (!IsDataItem(index))
        return 0;
    const U64 next = MapItemEnd(index);
    if (next <= addr)
        return 0;
    // With a word size of 4 and an item ending at 0x106, address 0x104 yields 2.
    return static_cast<U32>(std::min<U64>(next - addr, StaticCoreInfo().DataWordSize));
}

U32 ClipUnitLength(U64 addr, U32 len)
{
    if (len == 0)
        return 0;
    const int index = GetMapItemIndex(addr);
    if (index >= 0) {
        const U64 next = MapItemEnd(index);
        if (next > addr && next - addr < len)
            len = static_cast<U32>(next - addr);
    }
    for (const ELF_SEGMENT_RANGE &s : Layer().program.segments) {
        if (s.start > addr && s.start < addr + len) {
            len = static_cast<U32>(s.start - addr);
            break;
        }
    }
    // An anchor strictly inside the unit cuts it, so the next unit starts exactly there; an anchor
    // at addr changes nothing.
    const U64 anchor = GetDisasmAnchorAddr();
    if (anchor > addr && anchor < addr + len)
        len = static_cast<U32>(anchor - addr);
    return len;
}

int Disassemble(U64 addr, char *text)
{
    return DisassembleWith(addr, text, PluginApi().pfDisasmInstView, PluginApi().pfFormatDataView);
}

int DisassembleForAnalysis(U64 addr, char *text)
{
    return DisassembleWith(addr, text, PluginApi().pfDisasmInstAnalysis, PluginApi().pfFormatDataAnalysis);
}

} // namespace Core
