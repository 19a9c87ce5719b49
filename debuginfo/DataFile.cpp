// The data-file worker: file kinds, binary and ELF segments, saving, and progress.
#include "debuginfo/DataFile_p.h"
#include "debuginfo/NoInitAllocator_p.h"

#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstring>

namespace VFile {

namespace {

CFileWorker::PROGRAM_FILE_SOURCE g_programFileSource = nullptr;

// The extensions accepted as written (case matters), as "*.ext" words.
bool IsAcceptedName(const QString &path)
{
    const QString ext = GetFileExtension(path);
    if (ext.isEmpty())
        return true;
    const QStringList accepted = QString::fromLatin1(FILE_PATTERNS_DATA).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return accepted.contains(QStringLiteral("*.") + ext);
}

} // namespace

CProgressScale::CProgressScale(const QString &message, qint64 total)
    : m_sink(GetProgressSink()), m_total(total)
{
    while ((m_total >> m_shift) > INT_MAX)
        ++m_shift;
    m_sink->SetProgressMessage(message);
    m_sink->StartProgress(0, static_cast<int>(m_total >> m_shift));
}

void CProgressScale::SetValue(qint64 offset)
{
    m_sink->SetProgressValue(static_cast<int>(qBound<qint64>(0, offset, m_total) >> m_shift));
}

void CProgressScale::End()
{
    SetValue(m_total);
    m_sink->EndProgress();
}

CFileWorker *CFileWorker::_GetSingleton()
{
    static CFileWorker *worker = new CFileWorker();
    return worker;
}

void CFileWorker::SetProgramFileSource(PROGRAM_FILE_SOURCE source)
{
    g_programFileSource = source;
}

namespace {

// Logs the refusal and hands it to the caller.
void Refuse(const QString &text, QString *error)
{
    LogError(text);
    if (error)
        *error = text;
}

// The refusal of data (subject: file "x.bin") whose bytes (a number, or
// "more than N") do not fit the target's memory.
QString TooLargeText(const QString &subject, const QString &bytes, const TARGET_MEMORY &memory)
{
    return QStringLiteral("Cannot read %1: %2 bytes of data do not fit the target's memory map (%3; %4 bytes in all)")
        .arg(subject, bytes, memory.text)
        .arg(memory.bytes);
}

QString FileSubject(const QString &path) { return QStringLiteral("file ") + Util::QuoteText(GetFileName(path)); }

bool Fits(U64 bytes, const TARGET_MEMORY &memory) { return memory.bytes == 0 || bytes <= memory.bytes; }

} // namespace

QMemBlocks CFileWorker::ReadDataFile(const QString &path, U64 base, const TARGET_MEMORY &memory, QString *error)
{
    if (!IsExistingFile(path))
        return QMemBlocks();
    QMemBlocks segments = ReadFile(path, memory, error);
    if (base == NO_BASE_ADDR || segments.isEmpty() || IsElfFile(path))
        return segments;
    U32 lowest = segments.first().Start;
    for (const CMemBlock &s : segments)
        lowest = qMin(lowest, s.Start);
    const U32 delta = static_cast<U32>(base) - lowest;  // 32-bit address arithmetic
    if (delta != 0)
        for (CMemBlock &s : segments)
            s.Start += delta;
    return segments;
}

QMemBlocks CFileWorker::ReadFile(const QString &path, const TARGET_MEMORY &memory, QString *error)
{
    if (!IsAcceptedName(path))
        return QMemBlocks();
    if (IsBinFile(path))
        return ReadBinFile(path, memory, error);
    if (IsElfFile(path))
        return ReadElfSegments(memory, error);
    if (IsHexFile(path)) {
        int line = -1;
        QMemBlocks segments = ReadRecordFile(path, &line, memory, error);
        if (ReportCorruptRecord(path, line))
            return QMemBlocks();
        return segments;
    }
    return QMemBlocks();
}

QMemBlocks CFileWorker::ReadBinFile(const QString &path, const TARGET_MEMORY &memory, QString *error)
{
    QFile file(path);
    if (!IsExistingFile(path) || !file.open(QIODevice::ReadOnly))
        return QMemBlocks();
    const qint64 size = file.size();
    // Every byte of a binary is data: checked before a byte is read, so a
    // file far larger than the target costs no memory.
    if (!Fits(U64(size), memory)) {
        Refuse(TooLargeText(FileSubject(path), QString::number(size), memory), error);
        return QMemBlocks();
    }
    // A block holds at most the 32-bit address space.
    if (size > static_cast<qint64>(0xFFFFFFFFu)) {
        Refuse(QStringLiteral("Cannot read file %1: %2 bytes do not fit the 32-bit address space")
                   .arg(Util::QuoteText(GetFileName(path)))
                   .arg(size),
               error);
        return QMemBlocks();
    }
    CProgressScale progress(QStringLiteral("Reading File..."), size);
    QByteArray data;
    data.reserve(static_cast<qsizetype>(size));
    while (data.size() < size) {
        const QByteArray chunk = file.read(qMin(FILE_CHUNK_SIZE, size - data.size()));
        if (chunk.isEmpty())
            break;  // the file shrank or a read failed: keep what was read
        data.append(chunk);
        progress.SetValue(data.size());
    }
    progress.End();
    CMemBlock block(0, static_cast<U32>(data.size()), data);
    return QMemBlocks{block};
}

QMemBlocks CFileWorker::ReadRecordFile(const QString &path, int *line, const TARGET_MEMORY &memory, QString *error)
{
    int dummy = -1;
    int *out = line ? line : &dummy;
    *out = -1;
    QFile file(path);
    if (!IsExistingFile(path) || !file.open(QIODevice::ReadOnly))
        return QMemBlocks();
    const QString ext = GetFileExtension(path);
    const RECORD_SYNTAX syntax = ext == QLatin1String("hex") ? RECORD_HEX : RECORD_SREC;
    // A record's overhead is not known before it is read, so its data are
    // counted as they come and reading stops once they pass the map.
    CProgressScale progress(QStringLiteral("Reading File..."), file.size());
    bool tooLarge = false;
    QMemBlocks segments = _ReadRecords(file, file.size(), syntax, FILE_CHUNK_SIZE, out, &progress,
                                       memory.bytes ? memory.bytes : ~0ULL, &tooLarge);
    progress.End();
    if (tooLarge)
        Refuse(TooLargeText(FileSubject(path), QStringLiteral("more than %1").arg(memory.bytes), memory), error);
    return segments;
}

bool CFileWorker::ReportCorruptRecord(const QString &path, int line)
{
    if (line == -1)
        return false;
    const QString text = QStringLiteral("could not open file %1: file contains corrupt data record at line %2.")
                             .arg(Util::QuoteText(GetFileName(path)))
                             .arg(line);
    (void)LogMsg(text.toUtf8().constData(), MSG_ERROR | MSG_OUT_ALL);  // nothing more to do when no output is set
    return true;
}

QMemBlocks CFileWorker::ReadElfSegments(const TARGET_MEMORY &memory, QString *error)
{
    return ReadElfSegments(g_programFileSource ? g_programFileSource() : nullptr, memory, error);
}

QMemBlocks CFileWorker::ReadElfSegments(ELF_FILE *file, const TARGET_MEMORY &memory, QString *error)
{
    QMemBlocks segments;
    const int count = file ? ELF_GetNumSegments(file) : 0;
    // The load segments' bytes are checked before any is copied.
    U64 total = 0;
    for (int i = 0; i < count; ++i)
        if (ELF_GetSegmentType(file, i) == 1)
            total += ELF_GetSegmentFileSize(file, i);
    if (!Fits(total, memory)) {
        Refuse(TooLargeText(QStringLiteral("the program's load segments"), QString::number(total), memory), error);
        return QMemBlocks();
    }
    for (int i = 0; i < count; ++i) {
        if (ELF_GetSegmentType(file, i) != 1 || ELF_GetSegmentFileSize(file, i) == 0)
            continue;
        const U8 *bytes = ELF_GetSegmentData(file, i);
        if (!bytes) {
            // Skipping it would download the program without that part and
            // report success: the whole program is refused instead.
            Refuse(QStringLiteral("Cannot load the program: load segment %1 (%2 bytes for address 0x%3) lies "
                                  "outside the file")
                       .arg(i)
                       .arg(ELF_GetSegmentFileSize(file, i))
                       .arg(ELF_GetSegmentPAddr(file, i), 8, 16, QLatin1Char('0')),
                   error);
            return QMemBlocks();
        }
        U32 physical = ELF_GetSegmentPAddr(file, i), virt = ELF_GetSegmentVAddr(file, i);
        U32 size = ELF_GetSegmentFileSize(file, i);
        const U32 skip = ELF_GetSegmentSectionOffset(file, i);
        if (physical != virt)
            LogDebug(QStringLiteral("Virtual segment address differs from physical address by %1 bytes")
                         .arg(QString::number(virt - physical, 16).toUpper()));
        // Bytes before the first section (ELF headers mapped into the
        // first loadable segment) are not program data.
        if (size >= skip) {
            size -= skip;
            physical += skip;
            virt += skip;
            bytes += skip;
        }
        if (size == 0)
            continue;
        // A large program's code is megabytes: copied into huge pages where the system gives them.
        QByteArray data(static_cast<qsizetype>(size), Qt::Uninitialized);
        _AdviseHugePages(data.constData(), size);
        std::memcpy(data.data(), bytes, size);
        CMemBlock block(physical, size, data);
        block.RunAddr = virt;
        segments.append(block);
    }
    return segments;
}

int CFileWorker::SaveFile(const QString &path, const U8 *data, U32 length)
{
    const int rc = WriteFile(path, data, length);
    emit FileSaved(path, length);
    return rc;
}

int _WritePieces(CFileWriter &device, const U8 *data, U32 length, qint64 chunkSize, CProgressScale *progress)
{
    if (length == 0)
        return FILE_OK;
    if (!data)
        return FILE_ERR_WRITE;
    const qint64 chunk = qMin<qint64>(length, chunkSize);
    const qint64 count = length / chunk;
    qint64 offset = 0;
    for (qint64 piece = 1; piece <= count; ++piece) {
        const qint64 n = piece < count ? chunk : length - offset;
        if (!device.Write(QByteArray::fromRawData(reinterpret_cast<const char *>(data) + offset, n)))
            return FILE_ERR_WRITE;
        if (progress)
            progress->SetValue(offset);
        offset += n;
    }
    return FILE_OK;
}

int CFileWorker::WriteFile(const QString &path, const U8 *data, U32 length)
{
    // The bytes go to a temporary file that replaces the target only after a
    // complete write, so a failure never truncates or removes the user's file.
    CFileWriter file(path);
    if (!file.Open()) {
        LogError(QStringLiteral("Cannot save file %1: %2").arg(Util::QuoteText(path), file.ErrorText()));
        return FILE_ERR_WRITE;
    }
    CProgressScale progress(QStringLiteral("Saving File..."), length);
    int rc = _WritePieces(file, data, length, FILE_CHUNK_SIZE, &progress);
    if (rc == FILE_OK && !file.Commit())
        rc = FILE_ERR_WRITE;
    if (rc != FILE_OK) {
        LogError(QStringLiteral("Cannot save file %1: %2").arg(Util::QuoteText(path), file.ErrorText()));
        file.Cancel();
    }
    progress.End();
    return rc;
}

QMemBlocks CFileWorker::SegmentsFromDescriptors(int count, const SEGMENT_DESC *descriptors)
{
    QMemBlocks segments;
    for (int i = 0; descriptors && i < count; ++i) {
        const SEGMENT_DESC &d = descriptors[i];
        const qsizetype size = static_cast<qsizetype>(qMin<U64>(d.size, 0xFFFFFFFFu));
        CMemBlock block(static_cast<U32>(d.loadAddr), static_cast<U32>(size),
                        QByteArray::fromRawData(reinterpret_cast<const char *>(d.data), d.data ? size : 0));
        block.RunAddr = static_cast<U32>(d.runAddr);
        segments.append(block);
    }
    return segments;
}

} // namespace VFile
