// Internals of the loader's task runner: independent tasks on a few threads, progress on the calling one.
#pragma once

#include "debuginfo/NoInitAllocator_p.h"
#include "foundation/Types.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

// Runs task(i) for every i in [0, count) on up to the configured number of
// threads, the calling thread among them; each task touches only its own
// output. Between its own tasks the calling thread calls poll(done), so that
// progress is reported (and a stop asked for) on the thread that started the
// load; when poll returns false the tasks not yet started are skipped. True
// when every task ran. Thread: the calling thread; tasks on any.
bool _RunParallel(U32 count, const std::function<void(U32)> &task, const std::function<bool(U32 done)> &poll);

// Threads the runner uses: 0 (the default) for one per processor, at most 16;
// 1 runs every task on the calling thread. A seam for tests that compare both.
void _SetParallelThreads(int threads);
int _GetParallelThreads();

// Runs fill(i, out) for every i in [0, count), in chunks of the given size
// on the loader's threads, each chunk appending to a vector of its own; the
// items joined in the order of i (as one loop over i would give them).
template <typename T, typename Fill>
std::vector<T> _ParallelCollect(U32 count, U32 chunk, Fill fill)
{
    const U32 chunks = (count + chunk - 1) / chunk;
    std::vector<std::vector<T>> parts(chunks);
    _RunParallel(chunks, [&](U32 c) {
        const U32 end = std::min(count, (c + 1) * chunk);
        for (U32 i = c * chunk; i < end; ++i)
            fill(i, parts[c]);
    }, nullptr);
    size_t total = 0;
    for (const std::vector<T> &part : parts)
        total += part.size();
    std::vector<T> out;
    out.reserve(total);
    for (std::vector<T> &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
        std::vector<T>().swap(part);
    }
    return out;
}

// Sets every element to the value on the loader's threads, a part each: for
// tables of megabytes whose pages are first touched by the filling.
template <typename V, typename T>
void _ParallelFill(V &v, const T &value)
{
    constexpr size_t kPart = size_t(1) << 18;
    const size_t n = v.size();
    _RunParallel((U32)((n + kPart - 1) / kPart), [&v, &value, n](U32 c) {
        const size_t from = size_t(c) * kPart;
        std::fill(v.begin() + (std::ptrdiff_t)from, v.begin() + (std::ptrdiff_t)std::min(n, from + kPart), value);
    }, nullptr);
}

// Sorts [begin, end) stably through a scratch buffer of the same length:
// runs of a few elements by insertion, then merged pairwise, back and forth
// between the range and the scratch. The result is in the range.
template <typename T, typename Less>
void _MergeSortWithScratch(T *begin, T *end, T *scratch, Less less)
{
    const size_t n = size_t(end - begin);
    constexpr size_t kRun = 32;
    for (size_t r = 0; r < n; r += kRun) {
        T *first = begin + r, *last = begin + std::min(n, r + kRun);
        for (T *i = first + 1; i < last; ++i) {
            const T value = *i;
            T *j = i;
            for (; j != first && less(value, *(j - 1)); --j)
                *j = *(j - 1);
            *j = value;
        }
    }
    T *from = begin, *to = scratch;
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, less);
        }
        std::swap(from, to);
    }
    if (from != begin)
        std::copy(from, from + n, begin);
}

// Sorts the vector stably: parts sorted on the loader's threads, then merged
// pairwise (also in parallel). The same order std::stable_sort gives. Plain
// elements go through one scratch array in huge pages: the standard sort's
// buffers, taken afresh by every part and every merge, were each a page
// fault per small page (a large program's sorts touched tens of megabytes so).
template <typename Vec, typename Less>
void _ParallelStableSort(Vec &v, Less less)
{
    using T = typename Vec::value_type;
    const size_t n = v.size();
    if (std::is_sorted(v.begin(), v.end(), less))
        return;
    const size_t parts = std::min<size_t>((size_t)std::max(1, _GetParallelThreads()), n / 65536 + 1);
    std::vector<size_t> bounds(parts + 1);
    for (size_t i = 0; i <= parts; ++i)
        bounds[i] = n * i / parts;
    // Pairs count as plain: their assignment is user-provided, their copy and destruction trivial.
    constexpr bool kPlain = std::is_trivially_copy_constructible_v<T> && std::is_trivially_destructible_v<T>;
    T *scratch = nullptr;
    if constexpr (kPlain)
        scratch = static_cast<T *>(_AllocateLargeArray(n * sizeof(T)));
    if (!scratch) {
        if (parts <= 1) {
            std::stable_sort(v.begin(), v.end(), less);
            return;
        }
        _RunParallel((U32)parts, [&](U32 i) { std::stable_sort(v.begin() + bounds[i], v.begin() + bounds[i + 1], less); },
                     nullptr);
        for (size_t width = 1; width < parts; width *= 2) {
            std::vector<std::array<size_t, 3>> merges;
            for (size_t i = 0; i + width < parts; i += 2 * width)
                merges.push_back({bounds[i], bounds[i + width], bounds[std::min(i + 2 * width, parts)]});
            _RunParallel((U32)merges.size(), [&](U32 k) {
                const auto &m = merges[k];
                std::inplace_merge(v.begin() + m[0], v.begin() + m[1], v.begin() + m[2], less);
            }, nullptr);
        }
        return;
    }
    if constexpr (kPlain) {
        T *data = v.data();
        _RunParallel((U32)parts, [&](U32 i) {
            _MergeSortWithScratch(data + bounds[i], data + bounds[i + 1], scratch + bounds[i], less);
        }, nullptr);
        // The sorted parts merged pairwise, level by level, back and forth
        // between the vector and the scratch; a part left without a partner
        // at a level is copied across with the others.
        T *from = data, *to = scratch;
        for (size_t width = 1; width < parts; width *= 2) {
            std::vector<std::array<size_t, 3>> merges;
            for (size_t i = 0; i < parts; i += 2 * width)
                merges.push_back({bounds[i], bounds[std::min(i + width, parts)], bounds[std::min(i + 2 * width, parts)]});
            _RunParallel((U32)merges.size(), [&](U32 k) {
                const auto &m = merges[k];
                std::merge(from + m[0], from + m[1], from + m[1], from + m[2], to + m[0], less);
            }, nullptr);
            std::swap(from, to);
        }
        if (from != data)
            std::copy(from, from + n, data);
        _FreeLargeArray(scratch, n * sizeof(T));
    }
}
