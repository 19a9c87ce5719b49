// Blocks of target memory with their bytes, and their merge.
#pragma once

#include "AddrRange.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>

// A block of target memory: its first two fields are an address range (Start is
// where the bytes are stored, for a program segment its physical address; Size
// is the number of data bytes), then the run address (a program segment's
// virtual address, else equal to Start), the bytes in target order and
// optionally one status byte per data byte (target memory cache codes, 3 =
// unknown). A value; the byte arrays are shared until written. Thread: any.
// The segments of program and data files (DATA_SEGMENT), the program image and
// the memory window's pending writes are all lists of these.
struct CMemBlock : CAddrRange {
    U32 RunAddr = 0;
    QByteArray Data;
    QByteArray Status;

    CMemBlock() = default;
    CMemBlock(U32 addr, U32 size, const QByteArray &data, const QByteArray &status = QByteArray())
        : CAddrRange(addr, size), RunAddr(addr), Data(data), Status(status)
    {
    }

    bool operator==(const CMemBlock &o) const
    {
        return Start == o.Start && Size == o.Size && RunAddr == o.RunAddr && Data == o.Data && Status == o.Status;
    }
    bool operator!=(const CMemBlock &o) const { return !(*this == o); }
};

typedef QList<CMemBlock> QMemBlocks;
typedef CMemBlock DATA_SEGMENT;

Q_DECLARE_METATYPE(CMemBlock)

namespace Util {

// Replaces the list by contiguous merged blocks: blocks that overlap or touch
// (by address and number of data bytes) become one block whose run address
// keeps the first block's offset; per-byte status is dropped. Where blocks
// overlap, the block that comes later in the input wins, whatever their
// addresses.
void MergeDataSegments(QMemBlocks &blocks);

} // namespace Util
