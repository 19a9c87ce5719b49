// CRingBuffer: a byte ring of fixed capacity that keeps the newest bytes written and counts what was read.
#pragma once

#include "foundation/Types.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

// A ring of T of fixed capacity. Writing past the capacity overwrites the
// oldest elements; unread elements that are overwritten are lost (the read
// position jumps to the write position). A failed allocation leaves no array:
// writes then store nothing. Thread: the owner's (not guarded).
// Owner: the derived buffer's owner.
template <typename T>
class CRingBuffer {
public:
    CRingBuffer() { Allocate(8); }
    virtual ~CRingBuffer() = default;
    CRingBuffer(const CRingBuffer &) = delete;
    CRingBuffer &operator=(const CRingBuffer &) = delete;

    virtual U64 GetSize() const { return capacity; }

    // A new zero-filled array of n elements; nothing when n is the capacity.
    void SetSize(U64 n)
    {
        if (n == capacity)
            return;
        Allocate(n);
    }

    void Clear()
    {
        if (data)
            std::fill_n(data.get(), capacity, T());
        totalWritten = unreadCount = readPos = writePos = 0;
    }

    // The elements taken: n, or the capacity when n is larger (the first
    // capacity elements of the source).
    U64 Write(const T *source, U64 n)
    {
        const U64 size = GetSize();
        if (!data || !source || size == 0)
            return 0;
        n = std::min(n, size);
        const U64 first = std::min(n, size - writePos);
        std::copy_n(source, first, data.get() + writePos);
        std::copy_n(source + first, n - first, data.get());
        writePos = (writePos + n) % size;
        unreadCount += n;
        if (unreadCount > size) {
            readPos = writePos;
            unreadCount = size;
        }
        totalWritten += n;
        return n;
    }

    U64 GetTotalWritten() const { return totalWritten; }
    U64 GetUnreadCount() const { return unreadCount; }
    U64 GetReadPos() const { return readPos; }
    U64 GetWritePos() const { return writePos; }

protected:
    // Frees the array and allocates n zero-filled elements (none on failure:
    // the capacity is then 0); the counters restart.
    void Allocate(U64 n)
    {
        data.reset();
        capacity = 0;
        if (n > 0) {
            data.reset(new (std::nothrow) T[n]());
            if (data)
                capacity = n;
        }
        totalWritten = unreadCount = readPos = writePos = 0;
    }

    U64 totalWritten = 0;
    U64 unreadCount = 0;
    U64 capacity = 0;
    U64 readPos = 0;
    U64 writePos = 0;
    std::unique_ptr<T[]> data;
};
