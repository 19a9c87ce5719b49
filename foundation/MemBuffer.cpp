// The memory window's view buffer.
#include "MemBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// A null source or a zero length gives null, so copying an empty buffer yields two null arrays and
// keeps the rule that the arrays are null when Length is 0.
std::unique_ptr<U8[]> CopyArray(const std::unique_ptr<U8[]> &source, U32 length)
{
    if (!source || length == 0)
        return nullptr;
    std::unique_ptr<U8[]> copy(new U8[length]);
    std::memcpy(copy.get(), source.get(), length);
    return copy;
}

} // namespace

// Length is still 0 from its member initialiser when Resize runs, so nothing is kept and the whole
// buffer starts as data 0, status 3.
CMemBuffer::CMemBuffer(U32 addr, U32 length) : Addr(addr)
{
    Resize(length);
}

CMemBuffer::CMemBuffer(const CMemBuffer &other)
    : Addr(other.Addr), Length(other.Length), Data(CopyArray(other.Data, other.Length)),
      Status(CopyArray(other.Status, other.Length))
{
}

CMemBuffer &CMemBuffer::operator=(const CMemBuffer &other)
{
    if (this != &other) {
        Data = CopyArray(other.Data, other.Length);
        Status = CopyArray(other.Status, other.Length);
        Addr = other.Addr;
        Length = other.Length;
    }
    return *this;
}

// Moving empties the other's two pointers but not its numbers; these are zeroed by hand so that
// its Length never describes arrays it has lost.
CMemBuffer::CMemBuffer(CMemBuffer &&other) noexcept
    : Addr(other.Addr), Length(other.Length), Data(std::move(other.Data)), Status(std::move(other.Status))
{
    other.Addr = 0;
    other.Length = 0;
}

CMemBuffer &CMemBuffer::operator=(CMemBuffer &&other) noexcept
{
    if (this != &other) {
        Addr = other.Addr;
        Length = other.Length;
        Data = std::move(other.Data);
        Status = std::move(other.Status);
        other.Addr = 0;
        other.Length = 0;
    }
    return *this;
}

void CMemBuffer::Free()
{
    Data.reset();
    Status.reset();
    Addr = 0;
    Length = 0;
}

// Both new arrays are allocated before a member changes, so a failed allocation leaves the buffer
// as it was. Growing from 16 to 24 bytes copies 16 and sets the last 8 to data 0, status 3.
void CMemBuffer::Resize(U32 n)
{
    std::unique_ptr<U8[]> data(n ? new U8[n] : nullptr);
    std::unique_ptr<U8[]> status(n ? new U8[n] : nullptr);
    const U32 keep = std::min(n, Length);
    if (keep) {
        std::memcpy(data.get(), Data.get(), keep);
        std::memcpy(status.get(), Status.get(), keep);
    }
    if (n > keep) {
        std::memset(data.get() + keep, 0, n - keep);
        std::memset(status.get() + keep, STATUS_UNKNOWN, n - keep);
    }
    Data = std::move(data);
    Status = std::move(status);
    Length = n;
}

U32 CMemBuffer::GetEnd() const
{
    const U64 end = static_cast<U64>(Addr) + Length;
    return end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<U32>(end);
}

void CMemBuffer::Shift(I32 delta)
{
    // 64-bit so that the magnitude of INT32_MIN is representable.
    I64 d = delta;
    // The limits apply in turn: with Addr 0x10, Length 0x100 and delta -0x40, the length limit
    // leaves -0x40 and the address limit cuts it to -0x10.
    d = std::clamp<I64>(d, -static_cast<I64>(Length), static_cast<I64>(Length));
    if (d > 0)
        d = std::min<I64>(d, 0xFFFFFFFFll - GetEnd());
    else if (d < 0)
        d = std::max<I64>(d, -static_cast<I64>(Addr));
    // An empty buffer ends here, because its length limits the move to 0; its null arrays never
    // reach the calls below.
    if (d == 0)
        return;
    // The kept bytes overlap their new place when the move is short, hence memmove. A move by the
    // full length keeps none and marks the whole window unknown.
    if (d > 0) {
        const U32 n = static_cast<U32>(d);
        Addr += n;
        std::memmove(Data.get(), Data.get() + n, Length - n);
        std::memmove(Status.get(), Status.get() + n, Length - n);
        std::memset(Data.get() + Length - n, 0, n);
        std::memset(Status.get() + Length - n, STATUS_UNKNOWN, n);
    } else {
        const U32 n = static_cast<U32>(-d);
        Addr -= n;
        std::memmove(Data.get() + n, Data.get(), Length - n);
        std::memmove(Status.get() + n, Status.get(), Length - n);
        std::memset(Data.get(), 0, n);
        std::memset(Status.get(), STATUS_UNKNOWN, n);
    }
}
