// Name table of the debug-information parse: 32-bit name hashes to 64-bit values.
#pragma once

#include "debuginfo/NoInitAllocator_p.h"
#include "foundation/Types.h"

#include <cstddef>
#include <vector>

// Open hash table over buckets of a few keys each, probed by double hashing.
// Two names with one hash count as one name. Keys are never removed.
// Thread: whatever thread owns the file record (under the database lock);
// Lookup may also run on the loader's threads while nothing inserts.
class ElfNameTable {
public:
    // bucketCount 0 gives 1,021; bucketCapacity 0 gives 10.
    explicit ElfNameTable(U32 bucketCount = 0, U32 bucketCapacity = 0);

    // Enters or replaces the key's value.
    void Insert(U32 key, U64 value);
    // The key's value; 0 when absent.
    U64 Lookup(U32 key) const;
    U32 Count() const { return m_count; }
    // Asks the processor for the key's first bucket ahead of its Insert or
    // Lookup: a loop over many keys waits for memory once per key otherwise.
    void Prefetch(U32 key) const
    {
        const size_t at = key % m_fill.size();
        __builtin_prefetch(&m_fill[at]);
        __builtin_prefetch(&m_keys[at * m_capacity]);
        __builtin_prefetch(&m_values[at * m_capacity]);
    }
    U32 BucketCount() const { return (U32)m_fill.size(); }
    // Empties the table and sizes it anew.
    void Reset(U32 bucketCount, U32 bucketCapacity);
    // Buckets of one key each for up to `keys` keys, at most four fifths of
    // them used: a prime, so that a probe reaches every bucket and the table
    // never grows while those keys go in.
    static U32 BucketsFor(U32 keys);

private:
    static U32 SizeFor(U32 bucketCount);
    bool TryInsert(U32 key, U64 value);
    void Grow();
    void Allocate(U64 buckets);

    // Buckets side by side in flat arrays: bucket b owns the slots
    // [b * m_capacity, (b + 1) * m_capacity), of which m_fill[b] are used.
    // Slots past a bucket's fill are never read: left unset until used.
    std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>> m_keys;
    std::vector<U64, ELF_NO_INIT_ALLOCATOR<U64>> m_values;
    std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>> m_fill;
    U32 m_capacity = 10;
    U32 m_count = 0;
};
