// The host table as the plugin sees it: copied once at load, read from any thread.
#pragma once

#include "platform/coreplugins/CorePluginApi.h"

#include <cstdint>

namespace CoreSupport {

// Copies the host table; 0 ok, -1 for a null table or a size other than 56.
// Runs while the host loads the plugin, before any other entry is called.
int SetHostApi(const CORE_HOST_API* pApi, uint32_t size);

// Forgets the host table (tests unload and reload the same plugin).
void ClearHostApi();

// Host slot 2: 0 when all bytes were read, -1 otherwise (also without a host).
int ReadMem(uint64_t addr, uint32_t numBytes, void* pData);

// Reads numBytes one byte at a time, in memory order. The host byte-swaps
// aligned 2/4/8-byte reads of a big-endian target as values; code bytes and
// data units are taken apart by the plugin, so it asks for plain bytes.
int ReadBytes(uint64_t addr, uint32_t numBytes, uint8_t* pData);

// Reads the 16-bit instruction parcel at addr (little-endian); 0 ok, -1 failed.
int ReadParcel(uint64_t addr, uint16_t* pValue);

// Host slot 0: name and range of the mapping symbol covering addr; 0 found.
int GetMapSymAt(uint64_t addr, const char** ppName, uint64_t* pStart, uint64_t* pEnd);

// Host slot 1: function symbol at or below addr; 1 found, 0 none, -1 failed.
int GetSymbolAt(uint64_t addr, const char** ppName, uint64_t* pStart, uint64_t* pEnd);

// Host slot 4: the lowest address of the program image; 0 found, -1 without a program.
int GetImageBase(uint64_t* pAddr);

// Host slot 6; silently dropped without a host.
void Log(const char* sText, int level);

}  // namespace CoreSupport
