// The data-file worker against objcopy conversions of the sample firmware, binary files and saving.
#include "DataFileTestUtil.h"
#include "DebugInfoTestUtil.h"

#include "debuginfo/DataFile_p.h"
#include "debuginfo/ElfApi.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/BrokenElf.h"
#include "tests/support/MissingTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace VFile;

namespace {

// Checks the data-file worker by reading sample firmware and temporary files through its single
// instance and comparing the blocks, progress calls, console lines and signals with what is
// expected. ELF reads depend on a program file that the worker asks for through an installed
// source function, so those tests keep an OpenProgram alive around the read. Saves are checked by
// reading the file back, and failed ones by finding the old file unchanged.
CFileWorker *Worker() { return CFileWorker::_GetSingleton(); }

ELF_FILE *g_programFile = nullptr;
// The source is installed as a plain function without an argument, which is why the open file is
// held in a global.
ELF_FILE *ProgramFile() { return g_programFile; }

// The program file the program database would hold open, for ReadElfSegments.
class OpenProgram {
public:
    explicit OpenProgram(const std::string &path)
    {
        // May leave the global null when the file does not open; tests that need it check file()
        // first.
        g_programFile = ELF_Open(path.c_str());
        CFileWorker::SetProgramFileSource(ProgramFile);
    }
    ~OpenProgram()
    {
        // The program database's source again, as the engine installed it.
        ElfApi::RegisterServices();
        // Closed only after the source has been switched back, so the worker cannot be handed a
        // closed file.
        if (g_programFile)
            ELF_Close(g_programFile);
        g_programFile = nullptr;
    }
    ELF_FILE *file() const { return g_programFile; }
};

std::string ConvertedSample(const char *ext)
{
    // Joined to a literal, not appended to std::string(literal): GCC 12 warns
    // wrongly of that append (-Warray-bounds), as in DebugInfoTestUtil.cpp.
    return TAVIX_CONVERTED_DIR "/demo_cortexm_O0." + std::string(ext);
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as a failure, because the number of bytes written must equal the size
    // asked for.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as a file of no bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Pattern(qsizetype size)
{
    QByteArray b(size, 0);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = static_cast<char>(i * 7 + (i >> 12));
    return b;
}

// Counts FileSaved signals while alive.
class SavedCounter {
public:
    SavedCounter()
    {
        // The lambda captures this and the connection has no context object, so nothing but the
        // destructor's disconnect ends it. Without that, a later save would write into a dead
        // counter.
        m_connection = QObject::connect(Worker(), &CFileWorker::FileSaved, [this](QString path, U32 bytes) {
            paths << path;
            lengths.push_back(bytes);
        });
    }
    ~SavedCounter() { QObject::disconnect(m_connection); }
    int count() const { return static_cast<int>(paths.size()); }
    QStringList paths;
    std::vector<U32> lengths;

private:
    QMetaObject::Connection m_connection;
};

} // namespace

// The loadable segments (by physical address) must hold the same bytes as
// objcopy's HEX, S-record and binary conversions of the same file.
TEST(DataFileSamples, ConversionsMatchElfSegments)
{
    const std::string elf = SamplePath("demo_cortexm_O0");
    if (!FileExists(elf) || !FileExists(ConvertedSample("bin")))
        TAVIX_SKIP_MISSING() << "sample firmware or its objcopy conversions not built";
    // Must come before ReadFile, which takes the segments from the open program file.
    OpenProgram program(elf);
    ASSERT_NE(nullptr, program.file());
    QMemBlocks segments = Worker()->ReadFile(QString::fromStdString(elf));
    ASSERT_FALSE(segments.isEmpty());
    // The initialised data is stored behind the code but runs in RAM.
    bool hasMovedData = false;
    for (const CMemBlock &s : segments)
        hasMovedData |= s.RunAddr != s.Start;
    EXPECT_TRUE(hasMovedData);
    // The moved data lies directly behind the code by load address, so merging has to leave a
    // single block that can be compared with the converted files.
    Util::MergeDataSegments(segments);
    ASSERT_EQ(1, segments.size());
    const CMemBlock image = segments[0];

    for (const char *ext : {"hex", "srec"}) {
        SCOPED_TRACE(ext);
        // HEX and S-record files carry their own addresses, so no base is given and Start is
        // compared as read.
        const QMemBlocks text = Worker()->ReadDataFile(QString::fromStdString(ConvertedSample(ext)), NO_BASE_ADDR);
        ASSERT_EQ(1, text.size());
        EXPECT_EQ(image.Start, text[0].Start);
        EXPECT_EQ(image.Data, text[0].Data);
    }
    // A raw binary has no addresses, so the image's start is passed in as the base.
    const QMemBlocks bin = Worker()->ReadDataFile(QString::fromStdString(ConvertedSample("bin")), image.Start);
    ASSERT_EQ(1, bin.size());
    EXPECT_EQ(image.Start, bin[0].Start);
    EXPECT_EQ(image.Data, bin[0].Data);
}

TEST(DataFileSamples, ElfSegmentsNeedTheProgramFile)
{
    const std::string elf = SamplePath("demo_rv32_O0");
    if (!FileExists(elf))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    EXPECT_TRUE(Worker()->ReadFile(QString::fromStdString(elf)).isEmpty());  // no database file open
    OpenProgram program(elf);
    // Passes 0 as a real base, unlike NO_BASE_ADDR, to show that the ELF's own addresses win.
    const QMemBlocks segments = Worker()->ReadDataFile(QString::fromStdString(elf), 0);
    ASSERT_FALSE(segments.isEmpty());
    EXPECT_EQ(0x08000000u, segments[0].Start);  // an ELF file is never moved to a base
    for (const CMemBlock &s : segments)
        EXPECT_EQ(s.Size, static_cast<U32>(s.Data.size()));
}

// A load segment whose bytes lie past the end of the file refuses the whole
// program, naming the segment: skipping it would download the rest as if whole.
TEST(DataFileSamples, LoadSegmentOutsideTheFileIsRefused)
{
    const std::string elf = SamplePath("demo_cortexm_O0");
    if (!FileExists(elf))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.elf");
    QByteArray image = ReadBytes(QString::fromStdString(elf));
    // Gives the index of the changed segment, or a negative number if none was changed; the
    // console message below must name the same index.
    const int patched = TestSupport::MoveLoadSegmentPastEnd(image);
    ASSERT_GE(patched, 0);
    ASSERT_TRUE(WriteBytes(broken, image));
    OpenProgram program(broken.toStdString());
    // The damaged file still opens as an ELF, so the refusal has to come from reading its
    // segments.
    ASSERT_NE(nullptr, program.file());
    RecordingConsole console;
    EXPECT_TRUE(Worker()->ReadFile(broken).isEmpty());
    EXPECT_TRUE(console.Has(QStringLiteral("E:Cannot load the program: load segment %1 ").arg(patched)))
        << console.lines.join('\n').toStdString();
}

TEST(DataFileBinary, ChunksBaseAndNames)
{
    QTemporaryDir dir;
    const QByteArray bytes = Pattern(2500000);
    ASSERT_TRUE(WriteBytes(dir.filePath("img.bin"), bytes));
    // Holds the same bytes as img.bin, so its refusal further down can only come from the
    // upper-case extension.
    ASSERT_TRUE(WriteBytes(dir.filePath("img.BIN"), bytes));
    ASSERT_TRUE(WriteBytes(dir.filePath("empty.bin"), {}));
    RecordingProgress progress;
    const QMemBlocks at0 = Worker()->ReadDataFile(dir.filePath("img.bin"), NO_BASE_ADDR);
    ASSERT_EQ(1, at0.size());
    EXPECT_EQ(0u, at0[0].Start);
    EXPECT_EQ(2500000u, at0[0].Size);
    EXPECT_EQ(bytes, at0[0].Data);
    // The 2,500,000 bytes are read in pieces of at most 1,000,000 and reported after each one; the
    // last value appears a second time when the read finishes.
    EXPECT_EQ(QStringList({"message Reading File...", "start 0 2500000", "value 1000000", "value 2000000",
                           "value 2500000", "value 2500000", "end"}),
              progress.calls);

    // Only the load address takes the base.
    const QMemBlocks moved = Worker()->ReadDataFile(dir.filePath("img.bin"), 0x80000000);
    ASSERT_EQ(1, moved.size());
    EXPECT_EQ(0x80000000u, moved[0].Start);
    EXPECT_EQ(0u, moved[0].RunAddr);  // the run address stays

    EXPECT_TRUE(Worker()->ReadDataFile(dir.filePath("img.BIN"), NO_BASE_ADDR).isEmpty());
    EXPECT_TRUE(Worker()->ReadDataFile(dir.filePath("missing.bin"), NO_BASE_ADDR).isEmpty());
    EXPECT_TRUE(Worker()->ReadDataFile(dir.path(), NO_BASE_ADDR).isEmpty());
    // An empty file gives one block of size 0, whereas the failures above give an empty list, so a
    // caller can tell the two apart.
    const QMemBlocks empty = Worker()->ReadDataFile(dir.filePath("empty.bin"), NO_BASE_ADDR);
    ASSERT_EQ(1, empty.size());
    EXPECT_EQ(0u, empty[0].Size);
}

TEST(DataFileSave, RoundTripsThroughEveryReader)
{
    QTemporaryDir dir;
    SavedCounter saved;
    // Covers no data, a single byte, exactly 1,000,000 bytes and a size that needs more than one
    // piece.
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(1000000), qsizetype(2500000)}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = Pattern(size);
        const QString path = dir.filePath(QStringLiteral("out%1.bin").arg(size));
        // For sizes 0 and 1 the old text is longer than the new data, so leftover bytes would show
        // if the save did not replace the whole file.
        ASSERT_TRUE(WriteBytes(path, "old contents that are longer than one byte"));
        EXPECT_EQ(FILE_OK, Worker()->SaveFile(path, reinterpret_cast<const U8 *>(bytes.constData()),
                                              static_cast<U32>(bytes.size())));
        EXPECT_EQ(bytes, ReadBytes(path));
        const QMemBlocks back = Worker()->ReadBinFile(path);
        ASSERT_EQ(1, back.size());
        EXPECT_EQ(bytes, back[0].Data);
    }
    // The save of zero bytes signals too, so four sizes make four signals.
    EXPECT_EQ(4, saved.count());
    EXPECT_EQ(2500000u, saved.lengths.back());
}

TEST(DataFileSave, PiecesAndProgress)
{
    QTemporaryDir dir;
    const QByteArray bytes = Pattern(2500000);
    RecordingProgress progress;
    EXPECT_EQ(FILE_OK, Worker()->WriteFile(dir.filePath("p.bin"), reinterpret_cast<const U8 *>(bytes.constData()),
                                           static_cast<U32>(bytes.size())));
    // Two pieces of 1,000,000 and 1,500,000 bytes, each reported at its start.
    EXPECT_EQ(QStringList({"message Saving File...", "start 0 2500000", "value 0", "value 1000000", "value 2500000",
                           "end"}),
              progress.calls);
}

// The user's file survives every failed save: the target cannot be opened,
// or the disk refuses the data halfway (file size limit).
TEST(DataFileSave, FailedSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QByteArray old = "precious user data\n";
    const QString path = dir.filePath("keep.bin");
    ASSERT_TRUE(WriteBytes(path, old));
    const QByteArray bytes = Pattern(2500000);
    const U8 *data = reinterpret_cast<const U8 *>(bytes.constData());
    SavedCounter saved;
    RecordingConsole console;

    RecordingProgress progress;
    int rc = FILE_OK;
    {
        // The limit lies between 1,000,000 and the full 2,500,000 bytes, so the save fails with
        // part of the data already written. The inner block ends its lifetime before the checks
        // below, and rc is declared outside to survive it.
        TestSupport::FileSizeLimit limit(1500000);
        ASSERT_TRUE(limit.Valid());
        rc = Worker()->SaveFile(path, data, static_cast<U32>(bytes.size()));
    }
    EXPECT_EQ(FILE_ERR_WRITE, rc);
    EXPECT_EQ(old, ReadBytes(path));
    EXPECT_EQ(QStringList({"keep.bin"}), QDir(dir.path()).entryList(QDir::Files));  // no temporary file left
    // Progress is closed after a failure as well, so no dialog would stay open.
    EXPECT_EQ("end", progress.calls.last());

    // A directory in the file's place cannot be opened for writing.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub.bin"));
    EXPECT_EQ(FILE_ERR_WRITE, Worker()->SaveFile(dir.filePath("sub.bin"), data, 10));
    EXPECT_TRUE(QFileInfo(dir.filePath("sub.bin")).isDir());
    // Missing parent directories are not created; the save fails instead.
    EXPECT_EQ(FILE_ERR_WRITE, Worker()->SaveFile(dir.filePath("no/such/dir.bin"), data, 10));
    // FileSaved is emitted for each of the three failed saves too, so a receiver cannot take the
    // signal as proof of success.
    EXPECT_EQ(3, saved.count());
    EXPECT_TRUE(console.Has("E:Cannot save file"));
}

TEST(DataFileSegments, FromDescriptorsShareTheBytes)
{
    static const U8 flash[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    static const U8 ram[4] = {9, 9, 9, 9};
    // Each entry gives load address, run address, size and bytes; the second is stored right
    // behind the first but runs at 0x20000000.
    const SEGMENT_DESC d[] = {{0x08000000, 0x08000000, 8, flash}, {0x08000008, 0x20000000, 4, ram}};
    const QMemBlocks blocks = CFileWorker::SegmentsFromDescriptors(2, d);
    ASSERT_EQ(2, blocks.size());
    EXPECT_EQ(0x08000008u, blocks[1].Start);
    EXPECT_EQ(0x20000000u, blocks[1].RunAddr);
    EXPECT_EQ(4u, blocks[1].Size);
    // Compares the pointers, not the contents: the block refers to the caller's array, which
    // therefore has to outlive it. Here the arrays are static.
    EXPECT_EQ(reinterpret_cast<const char *>(flash), blocks[0].Data.constData());
    // A null descriptor array gives an empty list even with a count of 2.
    EXPECT_TRUE(CFileWorker::SegmentsFromDescriptors(2, nullptr).isEmpty());
}
