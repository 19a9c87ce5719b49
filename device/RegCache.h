// The register cache of the device registers and the ring of coprocessor registers read.
#pragma once

#include "device/MemCache.h"

// Register cache of the device (probe) registers, and a ring of the last 100
// coprocessor registers read. An index at or above the count, or any index
// while the cache is not initialised, reads as status 1. Thread: any (one mutex).
constexpr int REGCACHE_CP_RING_SIZE = 100;

// Allocates the arrays for n registers and invalidates them; 0.
int REGCACHE_Init(U32 numRegs);
void REGCACHE_Free();
bool REGCACHE_IsInitialized();
U32 REGCACHE_GetNumRegs();   // 0 while not initialised
void REGCACHE_Invalidate();
// Value and status of one register; false (nothing stored) for a bad index.
bool REGCACHE_SetReg(U32 index, U64 value, U8 status);
// Status only (value kept); false for a bad index.
bool REGCACHE_SetStatus(U32 index, U8 status);
// Status of one register (1 for a bad index) and its value when the pointer is given.
U8 REGCACHE_GetReg(U32 index, U64 *value);
// Copies the values and status bytes of the listed registers; the highest
// status; 1 when not initialised, count 0 or null arrays.
int REGCACHE_GetRegs(U32 count, const U32 *indices, U64 *values, U8 *status);
// Stores a coprocessor register's value as valid; 0, -1 when not initialised.
int REGCACHE_SetCPReg(const char *name, U64 value);
// Status of the coprocessor register: 1 not initialised, 3 not in the ring, else the entry's status.
int REGCACHE_GetCPReg(const char *name, U64 *value);
// The name hash of the ring: 5381, then hash * 33 + character (signed characters, wrapping).
I32 REGCACHE_HashName(const char *name);
