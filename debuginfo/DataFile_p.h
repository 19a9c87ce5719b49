// Internals of the data-file worker: the chunked record reader and writer, and progress scaling.
#pragma once

#include "debuginfo/DataFile.h"
#include "foundation/ProgressSink.h"

class CFileWriter;
class QIODevice;

namespace VFile {

// Text-record syntax, chosen from the file extension.
enum RECORD_SYNTAX { RECORD_SREC, RECORD_HEX };

// Reports byte offsets of a job of `total` bytes to the progress sink,
// scaled down so that files beyond 2 GB still fit the sink's int range.
// Thread: that of the job. Owned by the reading or writing function.
class CProgressScale {
public:
    CProgressScale(const QString &message, qint64 total);
    void SetValue(qint64 offset);
    void End();  // sets the value to the total and ends the progress

private:
    IProgressSink *m_sink;
    qint64 m_total;
    int m_shift = 0;
};

// Reads the records of `size` bytes of the device in chunks of `chunkSize`
// bytes (the worker uses FILE_CHUNK_SIZE; tests use small chunks). Returns the
// merged segments; *line receives the 1-based line of the first invalid record
// (then the result is empty) or -1. A record with no line end that fills a
// whole chunk is invalid, so the reader always moves forward. Reading stops
// with an empty result and *tooLarge set once the data pass maxBytes.
QMemBlocks _ReadRecords(QIODevice &device, qint64 size, RECORD_SYNTAX syntax, qint64 chunkSize, int *line,
                        CProgressScale *progress, U64 maxBytes = ~0ULL, bool *tooLarge = nullptr);

// Writes the bytes in pieces: min(length, chunkSize) each, the last piece
// taking the rest. FILE_OK, or FILE_ERR_WRITE at the first short write.
int _WritePieces(CFileWriter &device, const U8 *data, U32 length, qint64 chunkSize, CProgressScale *progress);

} // namespace VFile
