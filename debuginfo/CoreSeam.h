// What the debug-information subsystem asks of the core layer, with defaults until a core plugin answers.
#pragma once

#include "foundation/Types.h"

// The core layer installs its answers once, when the engine is built; null
// hooks (the default) give the answers of a core without plugin. Thread: set
// on the GUI thread before any other thread runs, called from any thread
// (docs/threads.md).
typedef U32 (*CORE_INST_ALIGNMENT_HOOK)();

void SetCoreInstAlignmentHook(CORE_INST_ALIGNMENT_HOOK hook);

// The smallest instruction size in bytes: 2 until a plugin says otherwise;
// a hook answering 0 counts as 1.
U32 GetCoreInstAlignment();

// ---------------------------------------------------------------------------
// What the program database asks of the core layer while it builds and answers.

struct ELF_FILE;
namespace VFile {
struct SEGMENT_DESC;
}

// The core layer's answers, installed together once it exists (Core::IsInitialized,
// Core::AttachElfFile, ...). A null entry gives the answer of a core without
// plugin: not initialised, nothing attached, no image kept, no analysed code,
// no mapping symbols. Thread: installed on the GUI thread when the engine is
// built, before any other thread runs; the entries marked "any" are called
// from every thread, the others from the GUI thread and a program's loader.
// A range of code for instruction counting: start and exclusive end.
struct CORE_CODE_RANGE {
    U32 start;
    U32 end;
};

struct CORE_DB_HOOKS {
    bool (*isInitialized)() = nullptr;
    int (*attachElfFile)(ELF_FILE *file) = nullptr;
    void (*detachElfFile)() = nullptr;
    int (*freeImage)() = nullptr;
    int (*setImage)(int count, const VFile::SEGMENT_DESC *segments) = nullptr;
    bool (*isPluginReady)() = nullptr;   // any
    bool (*isCode)(U64 addr) = nullptr;  // any
    // Kind of the mapping-symbol item covering the address (1 data); -1 none. Any thread.
    int (*mapItemKind)(U64 addr) = nullptr;
    U32 (*maxInstLength)() = nullptr;    // any
    // Instructions decoded in [start, end) and in a set of such ranges. Any thread.
    I64 (*instCount)(U32 start, U32 end) = nullptr;
    I64 (*instCountOfRanges)(int count, const CORE_CODE_RANGE *ranges) = nullptr;
    // Label of the named mapping-symbol item covering the address, written into text
    // (empty when the plugin has no labels), and the item's address: 0; -1 when no such item.
    int (*mapItemLabel)(U64 addr, U64 *itemAddr, char *text, U32 size) = nullptr;
    // The device object's mutex, which attaching and detaching the program
    // file takes. The device thread takes it before the database's mutex, so
    // a load or release of the program takes it first too. The loading thread.
    void (*lockDevice)() = nullptr;
    void (*unlockDevice)() = nullptr;
};

void SetCoreDbHooks(const CORE_DB_HOOKS &hooks);

// Holds the device mutex for a scope (nothing without the hooks); taken
// before the database's mutex where the core layer will be called under it.
class CCoreDeviceLock {
public:
    CCoreDeviceLock();
    ~CCoreDeviceLock();
    CCoreDeviceLock(const CCoreDeviceLock &) = delete;
    CCoreDeviceLock &operator=(const CCoreDeviceLock &) = delete;
    // Lets go before the end of the scope (once).
    void Unlock();

private:
    void (*m_unlock)();
};

bool CoreIsInitialized();
int CoreAttachElfFile(ELF_FILE *file);   // -1 for null or without core, else the core's answer
void CoreDetachElfFile();
void CoreFreeImage();
int CoreSetImage(int count, const VFile::SEGMENT_DESC *segments);   // -1 without core
bool CoreIsPluginReady();
bool CoreIsCode(U64 addr);
int CoreGetMapItemKind(U64 addr);
// Longest instruction in bytes: 4 until a plugin says otherwise.
U32 CoreGetMaxInstLength();
// Instruction counts of the core's code analysis: 0 without core.
I64 CoreGetInstCount(U32 start, U32 end);
I64 CoreGetInstCountOfRanges(int count, const CORE_CODE_RANGE *ranges);
// -1 without core.
int CoreGetMapItemLabel(U64 addr, U64 *itemAddr, char *text, U32 size);
