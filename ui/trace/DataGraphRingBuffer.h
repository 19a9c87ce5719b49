// CRingBuffer: a byte ring of fixed capacity that keeps the newest bytes written and counts what was read.
#pragma once

#include "foundation/Types.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

// A ring of T of fixed capacity. Writing past the capacity overwrites the
// oldest elements; unread elements that are overwritten are lost (the read
// position jumps to the write position). A failed allocation leaves no array:
// writes then store nothing. Thread: the owner's (not guarded).
// Owner: the derived buffer's owner.
template <typename T>
class CRingBuffer {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>,
                  "elements are calloc'ed and copied as bytes");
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
        // Writes start at element 0 after every reset, so only the first
        // totalWritten elements (all once the ring wrapped) can be non-zero:
        // clearing an unused ring of megabytes then costs nothing.
        if (data)
            std::fill_n(data.get(), std::min(totalWritten, capacity), T());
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
    // the capacity is then 0); the counters restart. calloc hands out fresh
    // pages already zero, so a large ring costs nothing until it is written:
    // a layout changed at each added expression used to clear megabytes each time.
    void Allocate(U64 n)
    {
        data.reset();
        capacity = 0;
        if (n > 0 && n <= SIZE_MAX / sizeof(T)) {
            data.reset(static_cast<T *>(std::calloc(size_t(n), sizeof(T))));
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
    struct FreeArray {
        void operator()(T *p) const { std::free(p); }
    };
    std::unique_ptr<T, FreeArray> data;
};
