// Default answers of the core layer for the debug-information subsystem.
#include "debuginfo/CoreSeam.h"

#include <utility>

namespace {
// Forwards questions from the debug-information code to function pointers installed by the core
// layer, and answers with a fixed default where a pointer is null. The pointers sit in two
// file-wide variables that are read without a lock, so both setters must run before other threads
// start calling.
CORE_INST_ALIGNMENT_HOOK g_alignmentHook = nullptr;
constexpr U32 DEFAULT_INST_ALIGNMENT = 2;  // Thumb and compressed RISC-V instructions
} // namespace

void SetCoreInstAlignmentHook(CORE_INST_ALIGNMENT_HOOK hook)
{
    g_alignmentHook = hook;
}

U32 GetCoreInstAlignment()
{
    if (!g_alignmentHook)
        return DEFAULT_INST_ALIGNMENT;
    const U32 a = g_alignmentHook();
    return a ? a : 1;
}

namespace {
CORE_DB_HOOKS g_dbHooks;
constexpr U32 DEFAULT_MAX_INST_LENGTH = 4;
} // namespace

void SetCoreDbHooks(const CORE_DB_HOOKS &hooks)
{
    // Replaces the whole table: an entry left null in the new one falls back to its default, even
    // if it was set before.
    g_dbHooks = hooks;
}

// The unlock pointer doubles as the "held" flag. With either hook missing it is null and the mutex
// is not taken, so a lock that could not be released is never acquired.
CCoreDeviceLock::CCoreDeviceLock() : m_unlock(g_dbHooks.lockDevice ? g_dbHooks.unlockDevice : nullptr)
{
    if (m_unlock)
        g_dbHooks.lockDevice();
}

CCoreDeviceLock::~CCoreDeviceLock()
{
    Unlock();
}

void CCoreDeviceLock::Unlock()
{
    // Cleared before the call, so the destructor does nothing after an early Unlock.
    if (m_unlock)
        std::exchange(m_unlock, nullptr)();
}

bool CoreIsInitialized()
{
    return g_dbHooks.isInitialized && g_dbHooks.isInitialized();
}

int CoreAttachElfFile(ELF_FILE *file)
{
    return file && g_dbHooks.attachElfFile ? g_dbHooks.attachElfFile(file) : -1;
}

void CoreDetachElfFile()
{
    if (g_dbHooks.detachElfFile)
        g_dbHooks.detachElfFile();
}

void CoreFreeImage()
{
    if (g_dbHooks.freeImage)
        g_dbHooks.freeImage();
}

int CoreSetImage(int count, const VFile::SEGMENT_DESC *segments)
{
    return g_dbHooks.setImage ? g_dbHooks.setImage(count, segments) : -1;
}

bool CoreIsPluginReady()
{
    return g_dbHooks.isPluginReady && g_dbHooks.isPluginReady();
}

bool CoreIsCode(U64 addr)
{
    return g_dbHooks.isCode && g_dbHooks.isCode(addr);
}

int CoreGetMapItemKind(U64 addr)
{
    return g_dbHooks.mapItemKind ? g_dbHooks.mapItemKind(addr) : -1;
}

U32 CoreGetMaxInstLength()
{
    const U32 n = g_dbHooks.maxInstLength ? g_dbHooks.maxInstLength() : 0;
    // A missing hook and an answer of 0 both give 4.
    return n ? n : DEFAULT_MAX_INST_LENGTH;
}

I64 CoreGetInstCount(U32 start, U32 end)
{
    return g_dbHooks.instCount ? g_dbHooks.instCount(start, end) : 0;
}

I64 CoreGetInstCountOfRanges(int count, const CORE_CODE_RANGE *ranges)
{
    return g_dbHooks.instCountOfRanges && count > 0 ? g_dbHooks.instCountOfRanges(count, ranges) : 0;
}

int CoreGetMapItemLabel(U64 addr, U64 *itemAddr, char *text, U32 size)
{
    // Emptied first, so the caller has a terminated string even when -1 comes back without a hook;
    // itemAddr is then left unwritten.
    if (text && size)
        text[0] = 0;
    return g_dbHooks.mapItemLabel ? g_dbHooks.mapItemLabel(addr, itemAddr, text, size) : -1;
}
