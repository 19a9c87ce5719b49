// Reading a source file into the texts the source window shows and searches.
#include "foundation/SourceText.h"

#include "foundation/Format.h"
#include "foundation/Highlight.h"
#include "foundation/Log.h"
#include "foundation/Parse.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

bool StartsWith(const QByteArray &bytes, const char *mark, int n)
{
    return bytes.size() >= n && memcmp(bytes.constData(), mark, size_t(n)) == 0;
}

// The caller has taken the byte-order mark off: a U+FEFF after it is the
// file's own text, which Qt's decoders would drop as a second mark.
constexpr QStringConverter::Flags kDecodeFlags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// Strict UTF-8: any malformed sequence, overlong form or surrogate fails.
bool DecodeUtf8(QByteArrayView bytes, QString *text)
{
    QStringDecoder decoder(QStringConverter::Utf8, kDecodeFlags);
    *text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString DecodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, kDecodeFlags);
    return decoder.decode(bytes);
}

} // namespace

namespace SourceText {

U32 ContentHash(const QByteArray &bytes)
{
    return U32(qHash(bytes, 0));
}

SOURCE_TEXT Decode(const QByteArray &bytes, bool withCommentFree)
{
    SOURCE_TEXT out;
    out.ContentHash = ContentHash(bytes);
    QString text;
    if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) {
        out.HasByteOrderMark = true;
        // Malformed sequences after the mark become U+FFFD; the mark says the file is UTF-8.
        (void)DecodeUtf8(QByteArrayView(bytes).sliced(3), &text);
    } else if (StartsWith(bytes, "\xFF\xFE", 2)) {
        out.HasByteOrderMark = true;
        out.Encoding = SOURCE_ENCODING_UTF16LE;
        text = DecodeWith(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    } else if (StartsWith(bytes, "\xFE\xFF", 2)) {
        out.HasByteOrderMark = true;
        out.Encoding = SOURCE_ENCODING_UTF16BE;
        text = DecodeWith(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    } else if (!DecodeUtf8(bytes, &text)) {
        out.Encoding = SOURCE_ENCODING_LATIN1;
        text = QString::fromLatin1(bytes);
    }
    out.EolFormat = Util::DetectLineEndings(text);
    out.PlainText = Util::ConvertLineEndings(text, EOL_FORMAT_UNIX);
    if (withCommentFree) {
        QElapsedTimer timer;
        timer.start();
        out.CommentFreeText = out.PlainText;
        Highlight::EraseComments(out.CommentFreeText, QLatin1Char(' '));
        LogDebug(QStringLiteral("Erased comments within source file in: %1").arg(timer.elapsed()));
    }
    return out;
}

int ReadFile(const QString &path, SOURCE_TEXT *out)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return SOURCE_TEXT_ERR_MISSING;
    if (info.size() > MAX_FILE_BYTES)
        return SOURCE_TEXT_ERR_TOO_LARGE;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SOURCE_TEXT_ERR_READ;
    // Ask for the known size plus one byte: asking for the limit would
    // allocate 64 MB per file. A file that grew since is read again up to one
    // byte beyond the limit, so that an oversized file is refused, not cut.
    QByteArray bytes = file.read(info.size() + 1);
    if (bytes.size() > info.size() && file.error() == QFileDevice::NoError)
        bytes += file.read(MAX_FILE_BYTES + 1 - bytes.size());
    if (bytes.size() > MAX_FILE_BYTES)
        return SOURCE_TEXT_ERR_TOO_LARGE;
    if (file.error() != QFileDevice::NoError)
        return SOURCE_TEXT_ERR_READ;
    if (out)
        *out = Decode(bytes);
    return SOURCE_TEXT_OK;
}

QByteArray Encode(const QString &text, int encoding, bool byteOrderMark)
{
    switch (encoding) {
    case SOURCE_ENCODING_LATIN1:
        // Characters beyond Latin-1 come out as "?".
        return text.toLatin1();
    case SOURCE_ENCODING_UTF16LE:
    case SOURCE_ENCODING_UTF16BE: {
        const auto kind = encoding == SOURCE_ENCODING_UTF16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        QStringEncoder encoder(kind, byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return encoder.encode(text);
    }
    default: {
        QByteArray bytes = text.toUtf8();
        if (byteOrderMark)
            bytes.prepend("\xEF\xBB\xBF");
        return bytes;
    }
    }
}

QString ErrorText(int result, qint64 fileBytes)
{
    switch (result) {
    case SOURCE_TEXT_OK:
        return QString();
    case SOURCE_TEXT_ERR_MISSING:
        return QStringLiteral("file not found");
    case SOURCE_TEXT_ERR_TOO_LARGE:
        return QStringLiteral("file is too large (%1 MB; at most %2 MB are shown)")
            .arg((fileBytes + (1 << 20) - 1) >> 20)
            .arg(MAX_FILE_BYTES >> 20);
    default:
        return QStringLiteral("file could not be read");
    }
}

} // namespace SourceText
