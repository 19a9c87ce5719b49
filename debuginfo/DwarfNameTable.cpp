// Name table of the debug-information parse: double-hashed buckets with growth over a ladder of primes.
#include "debuginfo/DwarfNameTable_p.h"

#include <algorithm>
#include <cstddef>

namespace {

// Below three buckets the second hash (key mod (count - 2)) divides by zero or
// by a wrapped count; tiny programs would crash. The first rung of the growth
// ladder is the smallest table.
constexpr U32 kMinBuckets = 97;

bool IsPrime(U32 n)
{
    if (n % 2 == 0)
        return n == 2;
    for (U32 d = 3; (U64)d * d <= n; d += 2)
        if (n % d == 0)
            return false;
    return true;
}

} // namespace

ElfNameTable::ElfNameTable(U32 bucketCount, U32 bucketCapacity)
{
    Reset(bucketCount, bucketCapacity);
}

// A prime count: over any other, a key's probe steps may cycle through a few
// full buckets and make a table sized for its keys grow (to twice the
// memory, every key moved) long before it is full.
U32 ElfNameTable::SizeFor(U32 bucketCount)
{
    if (bucketCount == 0)
        return 1021;
    U32 n = bucketCount < kMinBuckets ? kMinBuckets : bucketCount;
    while (!IsPrime(n) && n < 0xFFFFFFFBu)
        ++n;
    return n;
}

U32 ElfNameTable::BucketsFor(U32 keys)
{
    return SizeFor((U32)std::min<U64>(0xFFFFFFFBu, (U64)keys + keys / 4 + 1));
}

void ElfNameTable::Allocate(U64 buckets)
{
    m_fill.assign((size_t)buckets, 0);
    // Slots are read only below their bucket's fill: not written until used.
    m_keys.clear();
    m_keys.resize((size_t)(buckets * m_capacity));
    m_values.clear();
    m_values.resize((size_t)(buckets * m_capacity));
    m_count = 0;
}

void ElfNameTable::Reset(U32 bucketCount, U32 bucketCapacity)
{
    m_capacity = bucketCapacity ? bucketCapacity : 10;
    Allocate(SizeFor(bucketCount));
}

bool ElfNameTable::TryInsert(U32 key, U64 value)
{
    const U32 n = (U32)m_fill.size();
    const U32 step = key % (n - 2) + 1;
    U32 at = key % n;
    U32 room = n;
    for (U32 probe = 0; probe < n; ++probe, at = (U32)(((U64)at + step) % n)) {
        const size_t base = (size_t)at * m_capacity;
        const U32 fill = m_fill[at];
        for (U32 i = 0; i < fill; ++i) {
            if (m_keys[base + i] == key) {
                m_values[base + i] = value;
                return true;
            }
        }
        if (room == n && fill < m_capacity)
            room = at;
        if (fill == 0)   // keys are never removed: none lies further on
            break;
    }
    if (room == n)
        return false;
    const size_t slot = (size_t)room * m_capacity + m_fill[room]++;
    m_keys[slot] = key;
    m_values[slot] = value;
    ++m_count;
    return true;
}

void ElfNameTable::Insert(U32 key, U64 value)
{
    if ((U64)m_count >= (U64)m_capacity * m_fill.size())
        Grow();
    while (!TryInsert(key, value))
        Grow();
}

U64 ElfNameTable::Lookup(U32 key) const
{
    const U32 n = (U32)m_fill.size();
    const U32 step = key % (n - 2) + 1;
    U32 at = key % n;
    for (U32 probe = 0; probe < n; ++probe, at = (U32)(((U64)at + step) % n)) {
        const U32 fill = m_fill[at];
        if (fill == 0)
            return 0;
        const size_t base = (size_t)at * m_capacity;
        for (U32 i = 0; i < fill; ++i)
            if (m_keys[base + i] == key)
                return m_values[base + i];
    }
    return 0;
}

void ElfNameTable::Grow()
{
    const U64 m = 2ULL * m_fill.size();
    U64 next = m <= 98 ? 97 : m <= 998 ? 997 : m <= 9998 ? 9967 : m <= 99998 ? 99991 : m <= 999998 ? 999983
                                                                                                     : (U64)(m * 1.33333);
    decltype(m_keys) oldKeys;
    decltype(m_fill) oldFill;
    decltype(m_values) oldValues;
    oldKeys.swap(m_keys);
    oldValues.swap(m_values);
    oldFill.swap(m_fill);
    const U32 capacity = m_capacity;
    // Every key moves, whatever its value: no key value is reserved. A probe
    // sequence over a size that is no prime may miss every free bucket; then
    // the rebuild starts over one bucket larger.
    for (bool done = false; !done; ++next) {
        Allocate(next);
        done = true;
        for (size_t b = 0; done && b < oldFill.size(); ++b)
            for (U32 i = 0; done && i < oldFill[b]; ++i)
                done = TryInsert(oldKeys[b * capacity + i], oldValues[b * capacity + i]);
    }
}
