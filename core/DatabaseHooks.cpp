// Hands the core layer's answers to the program database, which sits below it.
#include "core/Core.h"
#include "core/CoreDevice.h"

#include "debuginfo/CoreSeam.h"

#include <vector>

namespace {

// Connects the database layer to the core through a table of function pointers, which
// InstallDatabaseHooks fills and registers in one go. The adapters before it reduce core lookups
// to plain integers and buffers, answering -1 where no mapping item covers the address. Queries
// therefore run from the database up into the core without the database naming its types.
int MapItemKind(U64 addr)
{
    const int index = Core::GetMapItemIndex(addr);
    const Core::MAP_ITEM *item = index >= 0 ? Core::MapItem(index) : nullptr;
    return item ? item->kind : -1;
}

U32 MaxInstLength()
{
    const U32 n = Core::StaticCoreInfo().MaxInstLen;
    // A reported maximum of 0 becomes 4, so callers always get a nonzero length.
    return n ? n : 4;
}

I64 InstCountOfRanges(int count, const CORE_CODE_RANGE *ranges)
{
    // Count must not be negative: the cast would turn -1 into a huge size.
    std::vector<CodeAnalysis::RANGE> converted((size_t)count);
    for (int i = 0; i < count; ++i)
        converted[(size_t)i] = CodeAnalysis::RANGE {ranges[i].start, ranges[i].end};
    return CodeAnalysis::GetInstCountOfRanges(count, converted.data());
}

// On -1, for a missing or unnamed item, the outputs stay untouched.
int MapItemLabel(U64 addr, U64 *itemAddr, char *text, U32 size)
{
    const int index = Core::GetMapItemIndex(addr);
    const Core::MAP_ITEM *item = index >= 0 ? Core::MapItem(index) : nullptr;
    if (!item || !item->name || !*item->name)
        return -1;
    *itemAddr = item->addr;
    U8 kind = 0;
    CorePlugin::DescribeMapSymbol(item->name, &kind, text, size);   // leaves the text empty without a plugin label
    return 0;
}

} // namespace

namespace Core {

void InstallDatabaseHooks()
{
    CORE_DB_HOOKS hooks;
    hooks.isInitialized = &IsInitialized;
    hooks.attachElfFile = &AttachElfFile;
    hooks.detachElfFile = &DetachElfFile;
    hooks.freeImage = &FreeImage;
    hooks.setImage = &Core::SetImage;
    hooks.isPluginReady = &IsPluginReady;
    hooks.isCode = &IsCode;
    hooks.mapItemKind = &MapItemKind;
    hooks.maxInstLength = &MaxInstLength;
    hooks.instCount = &CodeAnalysis::GetInstCount;
    hooks.instCountOfRanges = &InstCountOfRanges;
    hooks.mapItemLabel = &MapItemLabel;
    // The device is looked up at each call, not when the hooks are installed.
    hooks.lockDevice = [] { Core::Device()->Lock(); };
    hooks.unlockDevice = [] { Core::Device()->Unlock(); };
    SetCoreDbHooks(hooks);
    SetCoreInstAlignmentHook([]() -> U32 { return Core::InstAlign(); });
}

} // namespace Core
