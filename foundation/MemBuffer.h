// The memory window's view buffer: a window of target bytes with one status
// byte per data byte that can be resized and moved.
#pragma once

#include "Types.h"

#include <memory>

// Owns its two arrays; copying duplicates them. Status codes are those of the
// target memory cache (3 = unknown); bytes that come into view get data 0 and
// status 3. Thread: the owning window's (GUI).
class CMemBuffer {
public:
    static constexpr U8 STATUS_UNKNOWN = 3;

    CMemBuffer() = default;
    // A buffer of `length` unknown bytes at `addr`.
    CMemBuffer(U32 addr, U32 length);
    CMemBuffer(const CMemBuffer &other);
    CMemBuffer &operator=(const CMemBuffer &other);
    CMemBuffer(CMemBuffer &&other) noexcept;
    CMemBuffer &operator=(CMemBuffer &&other) noexcept;
    ~CMemBuffer() = default;

    // Releases both arrays; address and length become 0.
    void Free();
    // New length n; the first min(n, old length) bytes are kept. The address
    // stays.
    void Resize(U32 n);
    // Moves the window by delta bytes (positive: towards higher addresses),
    // limited to the length and so that it stays inside 0..0xFFFFFFFF; the bytes
    // that stay in view keep data and status.
    void Shift(I32 delta);

    // The saturated exclusive end of the buffer.
    U32 GetEnd() const;

    U32 Addr = 0;
    U32 Length = 0;
    std::unique_ptr<U8[]> Data;    // Length bytes, or null when Length is 0
    std::unique_ptr<U8[]> Status;  // Length bytes, or null when Length is 0
};
