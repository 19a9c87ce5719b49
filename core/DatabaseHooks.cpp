// Hands the core layer's answers to the program database, which sits below it.
#include "core/Core.h"

#include "debuginfo/CoreSeam.h"

namespace {

int MapItemKind(U64 addr)
{
    const int index = Core::GetMapItemIndex(addr);
    const Core::MAP_ITEM *item = index >= 0 ? Core::MapItem(index) : nullptr;
    return item ? item->kind : -1;
}

U32 MaxInstLength()
{
    const U32 n = Core::StaticCoreInfo().MaxInstLen;
    return n ? n : 4;
}

int SetImage(int count, const VFile::SEGMENT_DESC *segments)
{
    return Core::SetImage(count, segments);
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
    hooks.setImage = &SetImage;
    hooks.isPluginReady = &IsPluginReady;
    hooks.isCode = &IsCode;
    hooks.mapItemKind = &MapItemKind;
    hooks.maxInstLength = &MaxInstLength;
    SetCoreDbHooks(hooks);
    SetCoreInstAlignmentHook([]() -> U32 { return Core::InstAlign(); });
}

} // namespace Core
