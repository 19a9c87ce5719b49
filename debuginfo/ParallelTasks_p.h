// Internals of the loader's task runner: independent tasks on a few threads, progress on the calling one.
#pragma once

#include "foundation/Types.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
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

// Sorts the vector stably: parts sorted on the loader's threads, then merged
// pairwise (also in parallel). The same order std::stable_sort gives.
template <typename Vec, typename Less>
void _ParallelStableSort(Vec &v, Less less)
{
    const size_t n = v.size();
    if (std::is_sorted(v.begin(), v.end(), less))
        return;
    const size_t parts = std::min<size_t>((size_t)_GetParallelThreads(), n / 65536 + 1);
    if (parts <= 1) {
        std::stable_sort(v.begin(), v.end(), less);
        return;
    }
    std::vector<size_t> bounds(parts + 1);
    for (size_t i = 0; i <= parts; ++i)
        bounds[i] = n * i / parts;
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
}
