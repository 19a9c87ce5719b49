// Reading a source file into the texts the source window shows and searches.
#pragma once

#include "foundation/Types.h"

#include <QByteArray>
#include <QString>

// Encodings a source file is read in and written back in; a document
// remembers its own, so saving never changes what the file holds.
enum SOURCE_ENCODING : int {
    SOURCE_ENCODING_UTF8 = 0,      // valid UTF-8 (ASCII included)
    SOURCE_ENCODING_LATIN1 = 1,    // anything else: every byte is one character, nothing is lost
    SOURCE_ENCODING_UTF16LE = 2,   // only with its byte-order mark
    SOURCE_ENCODING_UTF16BE = 3,
};

// Results of SourceText::ReadFile.
enum SOURCE_TEXT_RESULT : int {
    SOURCE_TEXT_OK = 0,
    SOURCE_TEXT_ERR_MISSING = -1,    // no regular file at the path
    SOURCE_TEXT_ERR_READ = -2,       // it exists but does not read
    SOURCE_TEXT_ERR_TOO_LARGE = -3,  // larger than SourceText::MAX_FILE_BYTES
};

// The texts of one source file as read.
struct SOURCE_TEXT {
    QString PlainText;        // the file text with line feeds only
    QString CommentFreeText;  // PlainText with every comment character blanked (same length and lines)
    int EolFormat = 1;        // EOL_FORMAT of the file's first ten line breaks (foundation/Format.h)
    int Encoding = SOURCE_ENCODING_UTF8;
    bool HasByteOrderMark = false;
    U32 ContentHash = 0;      // of the raw bytes; tells a changed file within a session
};

// The source window's document loader. Pure functions over bytes, so they
// can be tested and fuzzed alone. Thread: any.
namespace SourceText {

// A source file larger than this is not shown: the text and its copies would
// take several times its size, and no one reads such a file in a debugger.
constexpr qint64 MAX_FILE_BYTES = 64 * 1024 * 1024;

// Decodes the bytes: a UTF-8 or UTF-16 byte-order mark decides, else strict
// UTF-8 when the bytes are valid UTF-8, else Latin-1 (lossless, so a file in
// a legacy 8-bit encoding is shown as well as possible and saved unchanged).
// Line endings are detected, then turned into line feeds; the comment-free
// copy is made when withCommentFree is set.
SOURCE_TEXT Decode(const QByteArray &bytes, bool withCommentFree = true);

// The fingerprint of a file's raw bytes (SOURCE_TEXT::ContentHash).
U32 ContentHash(const QByteArray &bytes);

// Reads and decodes the file. SOURCE_TEXT_RESULT; *out is filled only on success.
int ReadFile(const QString &path, SOURCE_TEXT *out);

// The bytes of a text in the encoding (with the byte-order mark when asked):
// what saving writes. Characters a Latin-1 file cannot hold become "?".
QByteArray Encode(const QString &text, int encoding, bool byteOrderMark);

// The user's text of a SOURCE_TEXT_RESULT ("file is too large (70 MB)").
QString ErrorText(int result, qint64 fileBytes = 0);

} // namespace SourceText
