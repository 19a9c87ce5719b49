// Reading program and data files into memory segments, and writing bytes back to files.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/MemBlock.h"
#include "foundation/Types.h"

#include <QObject>
#include <QString>

namespace VFile {

// Results of the save operations.
enum FILE_WORKER_RESULT : int {
    FILE_OK = 0,
    FILE_ERR_WRITE = -1,   // not opened, not written completely, or not committed
};

// Files are read and written in pieces of this size, so that progress can be shown.
constexpr qint64 FILE_CHUNK_SIZE = 1000000;

// ReadDataFile's base address for "leave the segments where the file puts them".
constexpr U64 NO_BASE_ADDR = ~0ULL;

// The target's memory as a data file is checked against it before it is read:
// a file whose data cannot fit is refused before any large allocation.
struct TARGET_MEMORY {
    U64 bytes = 0;   // mapped bytes in all; 0: not known (only the address space limits)
    QString text;    // the map as a refusal names it, e.g. "flash 0x08000000 (512 KB), RAM 0x20000000 (128 KB)"
};

// Segment descriptor of the program image (the form the core layer keeps).
struct SEGMENT_DESC {
    U64 loadAddr;     // where the bytes are stored (an ELF segment's physical address)
    U64 runAddr;      // where they run (its virtual address)
    U64 size;         // bytes at data
    const U8 *data;
    // When set, the array that holds the bytes at data: the core's image then
    // shares it (QByteArray's implicit sharing) instead of copying the bytes.
    QByteArray owner = {};
};

// One text record after parsing: its block (address, run address, data), its
// record type and whether it was valid. An invalid record has an empty block of type 0.
struct DATA_RECORD {
    CMemBlock block;
    int type = 0;
    bool ok = false;
};

// Reads binary, S-record, Intel HEX and ELF program files into segment lists
// and writes byte buffers to files, reporting progress to the progress sink.
// Thread: GUI (every operation runs synchronously in the caller). One
// instance, created on first use and kept until the process ends.
class CFileWorker : public QObject {
    Q_OBJECT
public:
    static CFileWorker *_GetSingleton();

    // The file's segments; with a base other than NO_BASE_ADDR, the segments of
    // a non-ELF file move so that the lowest lies at the base. Empty when the
    // path is not an existing regular file or the file cannot be read.
    // A file whose data would not fit the target's memory is refused before
    // it is read; *error (when given) then names its size and the map.
    QMemBlocks ReadDataFile(const QString &path, U64 base, const TARGET_MEMORY &memory = {},
                            QString *error = nullptr);

    // The segments by file kind; empty for an unaccepted name (the extension
    // is compared case-sensitively) or a rejected file.
    QMemBlocks ReadFile(const QString &path, const TARGET_MEMORY &memory = {}, QString *error = nullptr);

    // One segment at address 0 holding the whole file; empty when it is
    // missing, unreadable or larger than the 32-bit address space.
    QMemBlocks ReadBinFile(const QString &path, const TARGET_MEMORY &memory = {}, QString *error = nullptr);

    // The merged data of an S-record (".mot", ".srec") or Intel HEX (".hex")
    // file. *line: the 1-based line of the first invalid record, or -1.
    // Reading stops at the first invalid record.
    QMemBlocks ReadRecordFile(const QString &path, int *line, const TARGET_MEMORY &memory = {},
                              QString *error = nullptr);

    // Loadable segments of the program file the program database holds open.
    QMemBlocks ReadElfSegments(const TARGET_MEMORY &memory = {}, QString *error = nullptr);
    // The same for a given open file; empty for null or a file not ready.
    static QMemBlocks ReadElfSegments(ELF_FILE *file, const TARGET_MEMORY &memory = {}, QString *error = nullptr);

    // Logs the corrupt-record error when line is not -1, and then returns true.
    bool ReportCorruptRecord(const QString &path, int line);

    // One record of `length` characters (no line end). HEX data records add
    // *extAddr, which extended address records update.
    static DATA_RECORD ParseSRecord(const char *text, int length);
    static DATA_RECORD ParseHexRecord(const char *text, int length, U32 *extAddr);
    static bool IsValidSRecord(const char *text, int length);
    static bool IsValidHexRecord(const char *text, int length);

    // WriteFile, then FileSaved(path, length) whatever the outcome.
    int SaveFile(const QString &path, const U8 *data, U32 length);
    // Writes the bytes in pieces through a temporary file that replaces the
    // target only when complete: a failure leaves an existing file as it was.
    // A length of 0 makes an empty file. FILE_OK or FILE_ERR_WRITE.
    int WriteFile(const QString &path, const U8 *data, U32 length);

    // One segment per descriptor; the data refer to the descriptors' bytes
    // without copying, so those must outlive the segments.
    static QMemBlocks SegmentsFromDescriptors(int count, const SEGMENT_DESC *descriptors);

    // The program database registers how ReadElfSegments finds its open file;
    // null (the default) means no file is open.
    typedef ELF_FILE *(*PROGRAM_FILE_SOURCE)();
    static void SetProgramFileSource(PROGRAM_FILE_SOURCE source);

signals:
    void FileSaved(QString FilePath, U32 nBytes);

private:
    CFileWorker() = default;
};

} // namespace VFile
