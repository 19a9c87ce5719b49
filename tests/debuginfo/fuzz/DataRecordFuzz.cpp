// libFuzzer target for the S-record and Intel HEX readers: any input must end, without a crash.
#include "debuginfo/DataFile_p.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

// First byte: bit 0 selects the syntax, the rest a small chunk size, so that
// records cut by chunk ends are exercised as well as whole files in one chunk.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const VFile::RECORD_SYNTAX syntax = (data[0] & 1) ? VFile::RECORD_HEX : VFile::RECORD_SREC;
    const qint64 smallChunk = 16 + (data[0] >> 1);
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    for (qint64 chunk : {smallChunk, VFile::FILE_CHUNK_SIZE}) {
        int line = 0;
        const QMemBlocks blocks = VFile::_ReadRecords(buffer, buffer.size(), syntax, chunk, &line, nullptr);
        if (line != -1 && !blocks.isEmpty())
            __builtin_trap();  // a rejected file yields no data
    }
    return 0;
}
