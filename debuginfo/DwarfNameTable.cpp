// Name table of the debug-information parse: double-hashed buckets with growth over a ladder of primes.
#include "debuginfo/DwarfNameTable_p.h"

#include <cstddef>

namespace {

// Below three buckets the second hash (key mod (count - 2)) divides by zero or
// by a wrapped count; tiny programs would crash. The first rung of the growth
// ladder is the smallest table.
constexpr U32 kMinBuckets = 97;

} // namespace

ElfNameTable::ElfNameTable(U32 bucketCount, U32 bucketCapacity)
{
    Reset(bucketCount, bucketCapacity);
}

U32 ElfNameTable::SizeFor(U32 bucketCount)
{
    if (bucketCount == 0)
        return 1021;
    return bucketCount < kMinBuckets ? kMinBuckets : bucketCount;
}

void ElfNameTable::Reset(U32 bucketCount, U32 bucketCapacity)
{
    m_capacity = bucketCapacity ? bucketCapacity : 10;
    m_count = 0;
    m_buckets.clear();
    m_buckets.resize(SizeFor(bucketCount));
}

bool ElfNameTable::TryInsert(U32 key, U64 value)
{
    const U32 n = (U32)m_buckets.size();
    const U32 step = key % (n - 2) + 1;
    U32 at = key % n;
    Bucket *room = nullptr;
    for (U32 probe = 0; probe < n; ++probe, at = (U32)(((U64)at + step) % n)) {
        Bucket &b = m_buckets[at];
        for (size_t i = 0; i < b.keys.size(); ++i) {
            if (b.keys[i] == key) {
                b.values[i] = value;
                return true;
            }
        }
        if (!room && b.keys.size() < m_capacity)
            room = &b;
        if (b.keys.empty())   // keys are never removed: none lies further on
            break;
    }
    if (!room)
        return false;
    room->keys.push_back(key);
    room->values.push_back(value);
    ++m_count;
    return true;
}

void ElfNameTable::Insert(U32 key, U64 value)
{
    if ((U64)m_count >= (U64)m_capacity * m_buckets.size())
        Grow();
    while (!TryInsert(key, value))
        Grow();
}

U64 ElfNameTable::Lookup(U32 key) const
{
    const U32 n = (U32)m_buckets.size();
    const U32 step = key % (n - 2) + 1;
    U32 at = key % n;
    for (U32 probe = 0; probe < n; ++probe, at = (U32)(((U64)at + step) % n)) {
        const Bucket &b = m_buckets[at];
        if (b.keys.empty())
            return 0;
        for (size_t i = 0; i < b.keys.size(); ++i)
            if (b.keys[i] == key)
                return b.values[i];
    }
    return 0;
}

void ElfNameTable::Grow()
{
    const U64 m = 2ULL * m_buckets.size();
    U64 next = m <= 98 ? 97 : m <= 998 ? 997 : m <= 9998 ? 9967 : m <= 99998 ? 99991 : m <= 999998 ? 999983
                                                                                                     : (U64)(m * 1.33333);
    std::vector<Bucket> old;
    old.swap(m_buckets);
    // Every key moves, whatever its value: no key value is reserved. A probe
    // sequence over a size that is no prime may miss every free bucket; then
    // the rebuild starts over one bucket larger.
    for (bool done = false; !done; ++next) {
        m_buckets.assign((size_t)next, Bucket());
        m_count = 0;
        done = true;
        for (const Bucket &b : old)
            for (size_t i = 0; done && i < b.keys.size(); ++i)
                done = TryInsert(b.keys[i], b.values[i]);
    }
}
