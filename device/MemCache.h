// The memory cache of target data, shared by the data provider and its readers.
#pragma once

#include "foundation/Types.h"

// Status of a cached byte, register or frame value.
enum CACHE_STATUS : U8 {
    CACHE_VALID = 0,
    CACHE_FAILED = 1,      // the read failed
    CACHE_REQUESTED = 2,   // a read job is pending
    CACHE_UNKNOWN = 3,
};

// Memory cache: 65,536 pages of 64 KB, each with one status byte per data
// byte, allocated on first use and never freed. Ranges are U32 address plus
// count; a range that wraps past 2^32 is refused. A page range is visited
// from the page of the first address to the page of first address + count
// inclusive. Thread: any; one mutex guards the pages, because the core
// plugin's host read and the synchronous reads run outside the GUI thread.
constexpr U32 MEMCACHE_PAGE_SIZE = 0x10000;
constexpr U32 MEMCACHE_NUM_PAGES = 0x10000;

// Allocates and initialises the page (data 0, status 3) when it is empty.
void MEMCACHE_AllocPage(U32 page);
// First address of the range whose status is the value; -1 none or a wrapping range; -2 a visited page is missing.
I64 MEMCACHE_FindStatus(U32 addr, U32 count, U8 status);
// Sets the status on existing pages up to the first missing one; the bytes covered.
U32 MEMCACHE_SetStatus(U32 addr, U32 count, U8 status);
// Copies data and status (null: valid) into one page, allocating it; 0, -1 for null data or a range leaving the page.
int MEMCACHE_WritePage(U32 page, U32 offset, U32 count, const U8 *data, const U8 *status);
// The bytes written; -1 for null data, count 0 or a wrapping range.
I64 MEMCACHE_Write(U32 addr, U32 count, const U8 *data, const U8 *status);
// The range's highest status (3 above 2 above 1 above 0); -1 when the range leaves the page or count is 0.
int MEMCACHE_ReadPage(U32 page, U32 offset, U32 count, U8 *data, U8 *status);
// The combined status; 1 for count 0 or a wrapping range.
int MEMCACHE_Read(U32 addr, U32 count, U8 *data, U8 *status);
// Stores a 1..8-byte value as valid (byte order reversed for 2, 4, 8 on a big-endian target); 0 / -1.
int MEMCACHE_WriteItem(U32 addr, U32 count, const U8 *value);
// 0 with the value; the range's non-zero status with nothing copied; 1 for a count outside 1..8.
int MEMCACHE_ReadItem(U32 addr, U32 count, U8 *value);
// Every existing page: data 0, status 3.
void MEMCACHE_Invalidate();
// 1 when the target's data is big-endian.
void MEMCACHE_SetBigEndian(bool big);
bool MEMCACHE_IsBigEndian();
