// Path helpers, file kinds, and reading and writing whole files.
#include "foundation/FileHelpers.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes through QFile directly, so that the reading helpers are tested on bytes that did not pass
// through the program's own writer. The file is closed, and its bytes flushed, when f goes out of
// scope at the return.
QString WriteBytes(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    QFile f(dir.filePath(QString::fromUtf8(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// An empty ext or drive means that the path has none.
struct PathCase { const char *name; const char *path; const char *fileName; const char *ext; const char *drive; };
// The file name starts after the last separator of either kind. The extension is what follows the
// last dot of the whole path, so "/x.d/file" gives "d/file"; callers must expect a separator in
// it. A drive needs a letter before the colon, which neither ":file" nor "1:abc" has.
const PathCase kPathCases[] = {
    {"both separators, slash later", "C:\\dir\\sub/file.c", "file.c", "c", "C"},
    {"both separators, backslash later", "a/b\\c.h", "c.h", "h", ""},
    {"no separator", "main.cpp", "main.cpp", "cpp", ""},
    {"two dots", "archive.tar.gz", "archive.tar.gz", "gz", ""},
    {"no dot", "/usr/bin/make", "make", "", ""},
    {"dot only in directory", "/x.d/file", "file", "d/file", ""},
    {"colon first", ":file", ":file", "", ""},
    {"digit before colon", "1:abc", "1:abc", "", ""},
    {"empty", "", "", "", ""},
};

TEST(FileHelpers, PathParts)
{
    for (const PathCase &c : kPathCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QString::fromUtf8(c.fileName), GetFileName(QString::fromUtf8(c.path)));
        EXPECT_EQ(QString::fromUtf8(c.ext), GetFileExtension(QString::fromUtf8(c.path)));
        EXPECT_EQ(QString::fromUtf8(c.drive), GetDriveLetter(QString::fromUtf8(c.path)));
    }
}

TEST(FileHelpers, SlashAndNormalizedPaths)
{
    // The literal holds three backslashes in a row, and the run becomes a single slash.
    EXPECT_EQ(QStringLiteral("a/b"), ToSlashPath(QStringLiteral("a\\\\\\b")));
    // The slashes are unified first, giving "/a/b/../c/d/"; then "b/.." cancels out and the slash
    // at the end is dropped, leaving "/a/c/d".
    EXPECT_EQ(QStringLiteral("/a/c/d"), NormalizePath(QStringLiteral("\\a\\\\b/../c//d/")));
    EXPECT_FALSE(IsRelativePath(QStringLiteral("C:sub/file.c"))) << "a drive letter is never relative";
    EXPECT_TRUE(IsRelativePath(QStringLiteral("sub/file.c")));
    EXPECT_FALSE(IsRelativePath(QStringLiteral("/abs/file.c")));
}

// Holding the function in the row lets one table cover all the kind tests, with refusals beside
// matches.
struct KindCase { const char *path; bool (*test)(const QString &); bool expected; };
// "main.asm" is no source file here, although GetSourceLanguage knows the extension "asm"; the two
// lists are separate and a change to one does not change the other.
const KindCase kKindCases[] = {
    {"prog.ELF", IsDataFile, true},   {"prog.Srec", IsHexFile, true},  {"main.CPP", IsSourceFile, true},
    {"main.asm", IsSourceFile, false}, {"work.vdebug", IsProjectFile, true}, {"part.svd", IsSvdFile, true},
    {"notes.html", IsDocFile, true},  {"plugin.so", IsLibraryFile, true}, {"image.BIN", IsBinFile, true},
    {"image.bin", IsElfFile, false},  {"prog.axf", IsElfFile, true},   {"", IsElfFile, false},
};

TEST(FileHelpers, KindsByExtension)
{
    for (const KindCase &c : kKindCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, c.test(QString::fromUtf8(c.path)));
    }
}

TEST(FileHelpers, ElfByContentOnlyWithoutExtension)
{
    QTemporaryDir dir;
    const auto write = [&dir](const char *name, const QByteArray &bytes) { return WriteBytes(dir, name, bytes); };
    // The literal is split after \x7F because the E would otherwise be read as another hex digit.
    // The length is given since the bytes contain zeros, at which a plain C string would end.
    const QByteArray elf32le("\x7F" "ELF\x01\x01\x01\0\0\0\0\0\x02\0", 14);
    QByteArray elf64 = elf32le, elfBe = elf32le;
    // In the ELF header byte 4 is the class, where 2 means 64-bit, and byte 5 is the byte order,
    // where 2 means big-endian. Each copy differs from the accepted header in one byte only, so
    // that byte must cause the refusal.
    elf64[4] = 2;
    elfBe[5] = 2;
    EXPECT_TRUE(IsElfFile(write("plain", elf32le)));
    EXPECT_FALSE(IsElfFile(write("wide", elf64)));
    EXPECT_FALSE(IsElfFile(write("bigendian", elfBe)));
    // Eleven bytes still hold the magic, the class and the byte order, so the magic alone is not
    // enough.
    EXPECT_FALSE(IsElfFile(write("short", elf32le.left(11))));
    EXPECT_FALSE(IsElfFile(write("image.bin", elf32le))) << "another extension wins over the contents";
    EXPECT_FALSE(IsElfFile(dir.filePath(QStringLiteral("missing"))));
}

TEST(FileHelpers, ReadFileBytes)
{
    QTemporaryDir dir;
    const QString path = WriteBytes(dir, "data", "0123456789");
    // The second argument is an upper limit, not an exact size: 4 cuts the ten bytes short, while
    // 100 returns all ten without an error.
    EXPECT_EQ(QByteArray("0123"), ReadFileBytes(path, 4));
    EXPECT_EQ(QByteArray("0123456789"), ReadFileBytes(path, 100));
    EXPECT_EQ(QByteArray("0123456789"), Util::ReadFileBytes(path));
    EXPECT_TRUE(ReadFileBytes(dir.path()).isEmpty()) << "a directory is no file";
    EXPECT_TRUE(ReadFileBytes(dir.filePath(QStringLiteral("none"))).isEmpty());
    EXPECT_TRUE(GetFileLastModified(path).isValid());
    // A folder does have a modification time on disk, but the helper answers for files only.
    EXPECT_FALSE(GetFileLastModified(dir.path()).isValid());
}

TEST(FileHelpers, TextFilesRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script.txt"));
    // Mixes all three line endings and adds a character that takes two bytes in UTF-8.
    const QString text = QStringLiteral("one\r\ntwo\nthree\rfour \u00e9");
    // With conversion on, the lone \n and the lone \r each become \r\n, while the existing \r\n is
    // not doubled. Reading turns each of them into \n, so the text comes back with uniform line
    // ends rather than as it was passed in.
    ASSERT_TRUE(WriteTextFile(path, text, true));
    EXPECT_EQ(QByteArray("one\r\ntwo\r\nthree\r\nfour \xc3\xa9"), ReadFileBytes(path));
    EXPECT_EQ(QStringLiteral("one\ntwo\nthree\nfour \u00e9"), ReadTextFile(path));
    ASSERT_TRUE(WriteTextFile(path, QStringLiteral("a\r\nb"), false));
    EXPECT_EQ(QByteArray("a\r\nb"), ReadFileBytes(path)) << "unconverted text is written as it is";
    EXPECT_TRUE(ReadTextFile(dir.filePath(QStringLiteral("none"))).isEmpty());
}

// Byte-order marks choose the decoding and are not part of the text; without
// one the bytes are UTF-8 (invalid bytes become replacement characters).
TEST(FileHelpers, TextFileEncodings)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString text;
    };
    // The UTF-16 rows give their length, 2 bytes of mark and 3 characters of 2 bytes, because they
    // contain zeros. Line ends are unified after decoding: the big-endian row holds a lone \r and
    // still reads as \n.
    const Case kCases[] = {
        {"UTF-8 without mark", QByteArray("a\n\xc3\xa9\n"), QStringLiteral("a\n\u00e9\n")},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF" "a\r\nb"), QStringLiteral("a\nb")},
        {"UTF-16 little-endian with mark", QByteArray("\xFF\xFE" "a\0\n\0b\0", 8), QStringLiteral("a\nb")},
        {"UTF-16 big-endian with mark", QByteArray("\xFE\xFF\0a\0\r\0b", 8), QStringLiteral("a\nb")},
        {"invalid UTF-8", QByteArray("x\xff"), QStringLiteral("x\ufffd")},
        {"empty file", QByteArray(), QString()},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.c"));
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The same path is used for each row, so each write also replaces the contents of the row
        // before.
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        EXPECT_EQ(c.text, ReadTextFile(path));
    }
}

TEST(FileHelpers, FailedWriteIsReportedAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    // Missing parent folders are not created; the write fails instead.
    EXPECT_FALSE(WriteTextFile(dir.filePath(QStringLiteral("no/such/dir/file.txt")), QStringLiteral("x"), false));
    EXPECT_FALSE(WriteTextFile(QString(), QStringLiteral("x"), false));
    // A directory in place of the file cannot be replaced; it stays.
    const QString target = dir.filePath(QStringLiteral("busy"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("busy")));
    EXPECT_FALSE(WriteTextFile(target, QStringLiteral("x"), false));
    EXPECT_TRUE(QFileInfo(target).isDir());

    // The disk refuses the last bytes (file size limit, as a full disk
    // would): the write fails and the old contents stay, also when the
    // failure shows only when the write buffer is flushed.
    const QString kept = dir.filePath(QStringLiteral("kept.txt"));
    ASSERT_TRUE(WriteFileBytes(kept, "old\n"));
    // The flags start as true, so a write that wrongly succeeds cannot hide behind the initial
    // value. They and the error texts are declared outside the block because they are checked
    // after the limit object is gone.
    bool text = true;
    bool bytes = true;
    bool streamed = true;
    QString why;
    QString streamWhy;
    {
        TestSupport::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.Valid());
        // 4000 bytes against a limit of 1024.
        text = WriteTextFile(kept, QString(4000, QLatin1Char('x')), true);
        bytes = WriteFileBytes(kept, QByteArray(4000, 'y'), &why);
        // Small pieces stay in the write buffer: only the final flush fails.
        CFileWriter writer(kept);
        streamed = writer.Open();
        // Ten pieces of 200 bytes make 2000, again over the limit. The call stands before "&&
        // streamed", here and at the commit, so that it still runs after an earlier failure.
        for (int i = 0; i < 10; ++i)
            streamed = writer.Write(QByteArray(200, 'z')) && streamed;
        streamed = writer.Commit() && streamed;
        // The text is copied out here because the writer ends with the block.
        streamWhy = writer.ErrorText();
    }
    EXPECT_FALSE(text);
    EXPECT_FALSE(bytes);
    EXPECT_FALSE(streamed);
    EXPECT_EQ(QByteArray("old\n"), ReadFileBytes(kept));
    // The reason is the system's, not Qt's "Writing canceled by application".
    EXPECT_EQ(QStringLiteral("File too large"), why);
    EXPECT_EQ(QStringLiteral("File too large"), streamWhy);
}

TEST(FileHelpers, WriterNotCommittedKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.txt"));
    ASSERT_TRUE(WriteFileBytes(kept, "old\n"));
    {
        // This writer goes out of scope without Commit, and that alone discards what was written.
        CFileWriter writer(kept);
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write("new\n"));
    }
    EXPECT_EQ(QByteArray("old\n"), ReadFileBytes(kept));
    CFileWriter writer(kept);
    ASSERT_TRUE(writer.Open());
    // Successive writes are appended, and the target gets them together at the commit.
    ASSERT_TRUE(writer.Write("new"));
    ASSERT_TRUE(writer.Write("\n"));
    ASSERT_TRUE(writer.Commit()) << writer.ErrorText().toStdString();
    EXPECT_EQ(QByteArray("new\n"), ReadFileBytes(kept));
}

TEST(FileHelpers, IsFileWritable)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("new.txt"));
    // For a file that does not exist the answer comes from creating it as a probe, so the folder
    // must exist too, as the next failing case shows.
    EXPECT_TRUE(IsFileWritable(missing));
    EXPECT_FALSE(QFile::exists(missing)) << "the probe file is removed again";
    EXPECT_FALSE(IsFileWritable(dir.filePath(QStringLiteral("no/dir/new.txt"))));
    EXPECT_FALSE(IsFileWritable(QString()));
    ASSERT_TRUE(WriteTextFile(missing, QStringLiteral("keep"), false));
    EXPECT_TRUE(IsFileWritable(missing));
    EXPECT_EQ(QByteArray("keep"), ReadFileBytes(missing)) << "testing an existing file leaves it alone";
    // Its permission bits allow root to write it, the kernel does not: only
    // an open tells.
    EXPECT_FALSE(IsFileWritable(QStringLiteral("/proc/version")));
    EXPECT_FALSE(IsFileWritable(dir.path())) << "a folder is no file";
}

TEST(FileHelpers, NamesLanguagesAndFilters)
{
    // Extensions are passed without a dot and matched without case; one that is not known gives an
    // empty name.
    EXPECT_EQ(QStringLiteral("Executable and Linkable Format File"), GetFileTypeName(QStringLiteral("AXF")));
    EXPECT_EQ(QStringLiteral("Binary Data FIle"), GetFileTypeText(QStringLiteral("bin")));
    EXPECT_EQ(QStringLiteral("Vexlo Script file"), GetFileTypeName(QStringLiteral("vexlo")));
    EXPECT_TRUE(GetFileTypeName(QStringLiteral("exe")).isEmpty());
    EXPECT_EQ(SRC_LANGUAGE_CPP, GetSourceLanguage(QStringLiteral("HPP")));
    // A plain "h" counts as C, while "hpp" counts as C++.
    EXPECT_EQ(SRC_LANGUAGE_C, GetSourceLanguage(QStringLiteral("h")));
    // "S" and "asm" give two different assembler values, so code that tests for assembler has to
    // consider both.
    EXPECT_EQ(SRC_LANGUAGE_ASM_S, GetSourceLanguage(QStringLiteral("S")));
    EXPECT_EQ(SRC_LANGUAGE_ASM, GetSourceLanguage(QStringLiteral("asm")));
    EXPECT_EQ(SRC_LANGUAGE_UNKNOWN, GetSourceLanguage(QStringLiteral("py")));
    EXPECT_EQ(QStringLiteral("so"), GetLibraryExtension());
    // Each entry of the open filter, the last one included, ends with ";;", the separator that Qt
    // file dialogs use between filters.
    EXPECT_EQ(QStringLiteral("All Files (*);;Source Files (*.h *.c *.hpp *.cpp *.s);;"
                             "Data Files (*.bin *.mot *.srec *.hex *.elf *.out *.axf);;Project Files (*.vdebug);;"),
              GetOpenFileFilter());
    // The load filter leaves out *.bin, which the data files of the open filter include.
    EXPECT_EQ(QStringLiteral("Data Files (*.mot *.srec *.hex *.elf *.out *.axf)"), GetLoadFileFilter());
    EXPECT_EQ(QStringLiteral("Project Files (*.vdebug)"), GetProjectFileFilter());
}

} // namespace
