// The source document loader: encodings, line endings, the comment-free copy and its refusals.
#include "foundation/SourceText.h"

#include "foundation/Format.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Feeds hand-made bytes through SourceText and compares every part of the result. Decode turns raw
// bytes into a SOURCE_TEXT: text with plain line feeds, a copy without comments, the detected line
// ending and encoding, and a hash. Encode goes back from text, encoding and mark flag to bytes,
// and ReadFile puts a status code in front of the same result for a path. The tests share no
// state; each one builds its own input or temporary folder.
QByteArray Bytes(const char *text)
{
    // The length is taken up to the first NUL, so rows with embedded zero bytes must use the
    // QByteArray constructor that takes a size.
    return QByteArray(text);
}

// Each row: a file's bytes and what the reader must make of them.
struct ReadCase {
    const char *name;
    QByteArray bytes;
    // Null stands for the one row whose text contains a NUL, which a C string cannot carry; the
    // loop then compares with a text built by hand.
    const char *plain;   // UTF-8 of the expected text
    int eol;
    int encoding;
};

} // namespace

TEST(SourceText, LineEndingsAndEncodingsOfTypicalFiles)
{
    // Hex escapes swallow every hex digit that follows, which is why "\xDF" and "e" are separate
    // literals. In the broken sequence, 0xC3 announces a second byte but '(' is no continuation
    // byte, so the whole file falls back to Latin-1. Sizes given by hand count the mark: the
    // little endian row has 2 bytes of mark and four characters of 2 bytes, 10 in all.
    const ReadCase cases[] = {
        {"unix lines", Bytes("a\nb\nc\n"), "a\nb\nc\n", EOL_FORMAT_UNIX, SOURCE_ENCODING_UTF8},
        {"windows lines become line feeds", Bytes("a\r\nb\r\n"), "a\nb\n", EOL_FORMAT_WIN, SOURCE_ENCODING_UTF8},
        {"old mac lines become line feeds", Bytes("a\rb\rc"), "a\nb\nc", EOL_FORMAT_MAC, SOURCE_ENCODING_UTF8},
        {"mixed lines are reported mixed", Bytes("a\r\nb\nc\r\n"), "a\nb\nc\n", EOL_FORMAT_NONE,
         SOURCE_ENCODING_UTF8},
        {"no line break at all counts as mac", Bytes("abc"), "abc", EOL_FORMAT_MAC, SOURCE_ENCODING_UTF8},
        {"empty file", QByteArray(), "", EOL_FORMAT_MAC, SOURCE_ENCODING_UTF8},
        {"utf-8 text stays as written", Bytes("// gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC\n"), "// grüße €\n",
         EOL_FORMAT_UNIX, SOURCE_ENCODING_UTF8},
        {"latin-1 bytes are not replaced by U+FFFD", Bytes("// gr\xFC\xDF" "e\n"), "// grüße\n", EOL_FORMAT_UNIX,
         SOURCE_ENCODING_LATIN1},
        {"a broken utf-8 sequence reads as latin-1", Bytes("x\xC3(\n"), "xÃ(\n", EOL_FORMAT_UNIX,
         SOURCE_ENCODING_LATIN1},
        {"utf-8 byte-order mark is dropped", Bytes("\xEF\xBB\xBFint a;\n"), "int a;\n", EOL_FORMAT_UNIX,
         SOURCE_ENCODING_UTF8},
        {"utf-16 little endian with its mark", QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10), "a\nb", EOL_FORMAT_WIN,
         SOURCE_ENCODING_UTF16LE},
        {"utf-16 big endian with its mark", QByteArray("\xFE\xFF\0a\0\n", 6), "a\n", EOL_FORMAT_UNIX,
         SOURCE_ENCODING_UTF16BE},
        {"nul bytes stay characters", QByteArray("a\0b\n", 4), nullptr, EOL_FORMAT_UNIX, SOURCE_ENCODING_UTF8},
        // Only the first mark says how the file is encoded; a second one is text.
        {"utf-8 text starting with U+FEFF keeps it", Bytes("\xEF\xBB\xBF\xEF\xBB\xBFx\n"), "\xEF\xBB\xBFx\n",
         EOL_FORMAT_UNIX, SOURCE_ENCODING_UTF8},
        {"utf-16 text starting with U+FEFF keeps it", QByteArray("\xFE\xFF\xFE\xFF\0x", 6), "\xEF\xBB\xBFx",
         EOL_FORMAT_MAC, SOURCE_ENCODING_UTF16BE},
    };
    for (const ReadCase &c : cases) {
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.name);
        const SOURCE_TEXT text = SourceText::Decode(c.bytes);
        // Read without dropping a leading U+FEFF, as QString::fromUtf8 would.
        if (c.plain)
            EXPECT_EQ(QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom).decode(QByteArray(c.plain)),
                      text.PlainText);
        else
            EXPECT_EQ(QString(QChar(u'a')) + QChar(0) + QStringLiteral("b\n"), text.PlainText);
        EXPECT_EQ(c.eol, text.EolFormat);
        EXPECT_EQ(c.encoding, text.Encoding);
        // This must hold for each line ending format, the mixed one included.
        EXPECT_FALSE(text.PlainText.contains(QLatin1Char('\r')));
        // Equal lengths mean that an offset found in one copy can be used in the other.
        EXPECT_EQ(text.PlainText.size(), text.CommentFreeText.size());
    }
}

TEST(SourceText, SavingWritesTheBytesThatWereRead)
{
    // A legacy 8-bit file must come back byte for byte: nothing of it is
    // turned into replacement characters on the way.
    QByteArray all;
    // Carriage returns are left out because Decode turns them into line feeds and Encode is given
    // no line ending to restore them from. That leaves 254 different bytes.
    for (int b = 1; b < 256; ++b)
        if (b != '\r')
            all.append(char(b));
    const SOURCE_TEXT text = SourceText::Decode(all);
    // 0x80 follows 0x7F here, a continuation byte without a lead byte, so the data is not valid
    // UTF-8. The comparison below would prove nothing about 8-bit files if another encoding had
    // been chosen.
    ASSERT_EQ(SOURCE_ENCODING_LATIN1, text.Encoding);
    EXPECT_EQ(all, SourceText::Encode(text.PlainText, text.Encoding, text.HasByteOrderMark));

    // The first three bytes are the mark, the next three the euro sign.
    const QByteArray utf8("\xEF\xBB\xBF\xE2\x82\xAC x\n");
    const SOURCE_TEXT withMark = SourceText::Decode(utf8);
    // PlainText no longer holds the mark; without the flag the result would come back three bytes
    // short.
    EXPECT_EQ(utf8, SourceText::Encode(withMark.PlainText, withMark.Encoding, withMark.HasByteOrderMark));
    const QByteArray utf16("\xFF\xFE" "a\0\n\0", 6);
    const SOURCE_TEXT wide = SourceText::Decode(utf16);
    EXPECT_EQ(utf16, SourceText::Encode(wide.PlainText, wide.Encoding, wide.HasByteOrderMark));
}

TEST(SourceText, CommentFreeTextKeepsLinesAndColumns)
{
    const QByteArray bytes("int a; /* one\r\n two */ int b; // three\r\nchar *s = \"/* no */\";\r\n");
    const SOURCE_TEXT text = SourceText::Decode(bytes);
    EXPECT_EQ(QStringLiteral("int a; /* one\n two */ int b; // three\nchar *s = \"/* no */\";\n"), text.PlainText);
    EXPECT_EQ(QStringLiteral("int a;       \n        int b;         \nchar *s = \"/* no */\";\n"),
              text.CommentFreeText);
    EXPECT_EQ(text.PlainText.count(QLatin1Char('\n')), text.CommentFreeText.count(QLatin1Char('\n')));
}

TEST(SourceText, ContentHashTellsChangedBytes)
{
    EXPECT_EQ(SourceText::Decode("int a;\n").ContentHash, SourceText::Decode("int a;\n").ContentHash);
    // Both inputs decode to the same PlainText, so the hash has to depend on the bytes as read and
    // not on the normalized text.
    EXPECT_NE(SourceText::Decode("int a;\n").ContentHash, SourceText::Decode("int a;\r\n").ContentHash);
}

TEST(SourceText, FilesThatCannotBeShownAreRefusedWithAReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SOURCE_TEXT text;
    // A marker value: the same struct goes through the failing calls below, and any write to its
    // text would show.
    text.PlainText = QStringLiteral("untouched");
    EXPECT_EQ(SOURCE_TEXT_ERR_MISSING, SourceText::ReadFile(dir.filePath(QStringLiteral("none.c")), &text));
    EXPECT_EQ(SOURCE_TEXT_ERR_MISSING, SourceText::ReadFile(dir.path(), &text)) << "a folder is no file";
    EXPECT_EQ(SOURCE_TEXT_ERR_MISSING, SourceText::ReadFile(QString(), &text));
    EXPECT_EQ(QStringLiteral("untouched"), text.PlainText) << "nothing is filled on failure";

    // A sparse file beyond the limit: refused before anything is read.
    const QString big = dir.filePath(QStringLiteral("big.c"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit, and resize writes no data for it.
    ASSERT_TRUE(file.resize(SourceText::MAX_FILE_BYTES + 1));
    file.close();
    EXPECT_EQ(SOURCE_TEXT_ERR_TOO_LARGE, SourceText::ReadFile(big, &text));
    // The size is rounded up: 64 MB and one byte reads as 65 MB, so the message never claims that
    // a refused file has exactly the permitted size.
    EXPECT_EQ(QStringLiteral("file is too large (65 MB; at most 64 MB are shown)"),
              SourceText::ErrorText(SOURCE_TEXT_ERR_TOO_LARGE, SourceText::MAX_FILE_BYTES + 1));

    // A regular file whose read fails: the kernel refuses reading the
    // process's own memory file from offset 0.
    EXPECT_EQ(SOURCE_TEXT_ERR_READ, SourceText::ReadFile(QStringLiteral("/proc/self/mem"), &text));
}

TEST(SourceText, ReadsAFileFromDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.c"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("int main(void)\r\n{\r\n}\r\n");
    // QFile buffers its writes; closing flushes them before ReadFile opens the same path.
    file.close();
    SOURCE_TEXT text;
    ASSERT_EQ(SOURCE_TEXT_OK, SourceText::ReadFile(path, &text));
    EXPECT_EQ(QStringLiteral("int main(void)\n{\n}\n"), text.PlainText);
    EXPECT_EQ(EOL_FORMAT_WIN, text.EolFormat);
}
