// Internals of the memory map: the module state and the region orders.
#pragma once

#include "debuginfo/MemMap.h"

#include <QByteArray>

#include <vector>

// The module-wide state. Thread: GUI only. Owned by the module.
struct MEMMAP_STATE {
    std::vector<MEM_REGION> lists[3];   // indexed by REGION_TYPES 0..2
    std::vector<QByteArray> segmentNames;
    ELF_FILE *file = nullptr;
    LOG_CALLBACK callback = nullptr;
    int maxLevel[3] = {0, 0, 0};
    MEMMAP_BOUNDS bounds = {0, ~0ULL, 0, 0, 0};
};
extern MEMMAP_STATE g_memmap;

// Flags of the module's messages to the loader log callback.
constexpr MSG_INFO_FLAGS MEMMAP_MSG_FLAGS = MSG_WARNING | MSG_OUT_STDOUT | MSG_OUT_LOGFILE;  // 0x1A

// Sorting modes: 0 by start, 1 by end, 2 by display position.
U64 _MemMapKey(const MEM_REGION &r, int mode);
// Ascending key; with equal keys the larger region first. Regions with equal
// key and size compare equal.
bool _MemMapLess(const MEM_REGION &a, const MEM_REGION &b, int mode);

void _MemMapSortList(std::vector<MEM_REGION> &list, int mode);
void _MemMapMessage(const char *text);

// Plugin function lookup of the memory-map module (MemMapXml.cpp): the
// address of a function exported by a loaded library; null for a null handle
// or name. A missing function is reported to the loader log callback as
// "DLL function <name>(...) not found !" (flags 0x1A) and gives null.
void *UTIL_GetProcAddress(void *library, const char *name);
