// Memory-map XML files through the rapidxml helper, and the plugin function lookup.
#include "debuginfo/MemMapXml.h"

#include "debuginfo/MemMap_p.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "platform/DynamicLibrary.h"

#include <QFileInfo>

namespace {

void Report(LOG_CALLBACK callback, const QString &text)
{
    // The UTF-8 bytes are a temporary that dies at the end of this statement, so the callback may
    // use the pointer only during the call.
    if (callback)
        (void)callback(text.toUtf8().constData(), MEMMAP_MSG_FLAGS);  // the sink's refusal changes nothing here
}

// 1-based line of a byte offset of the text.
qint64 LineOfOffset(const QByteArray &text, qint64 offset)
{
    const qint64 end = qBound<qint64>(0, offset, text.size());
    return 1 + QByteArrayView(text.constData(), end).count('\n');
}

} // namespace

int XML_Load(const QString &path, CXmlDocument *doc, LOG_CALLBACK callback)
{
    const QString name = Util::QuoteText(path);
    const QFileInfo info(path);
    if (!IsExistingFile(path)) {
        Report(callback, QStringLiteral("Cannot read memory map file %1: no such file").arg(name));
        return XML_LOAD_NO_DATA;
    }
    // Checked before the read, so an oversized file is not pulled into memory; a size of exactly
    // XML_MAX_SIZE still passes.
    if (info.size() > XML_MAX_SIZE) {
        Report(callback, QStringLiteral("Cannot read memory map file %1: the file is too large").arg(name));
        return XML_LOAD_TOO_LARGE;
    }
    const QByteArray bytes = ReadFileBytes(path);
    if (bytes.isEmpty()) {
        Report(callback, QStringLiteral("Cannot read memory map file %1: the file is empty or unreadable").arg(name));
        return XML_LOAD_NO_DATA;
    }
    int rc = doc->LoadData(bytes.constData(), bytes.size());
    QString error = doc->GetErrorText();
    qint64 offset = doc->GetErrorOffset();
    // A parse that succeeds without a root element becomes a parse error here, with the end of the
    // text as its position, so callers that get XML_LOAD_OK can rely on a root.
    if (rc == XML_LOAD_OK && doc->FirstElement().IsNull()) {
        rc = XML_LOAD_PARSE_ERROR;
        error = QStringLiteral("no root element");
        offset = bytes.size();
    }
    if (rc != XML_LOAD_OK)
        Report(callback, QStringLiteral("Error parsing memory map file %1: %2 at line %3, offset %4")
                             .arg(name, error)
                             .arg(LineOfOffset(bytes, offset))
                             .arg(offset));
    return rc;
}

void *UTIL_GetProcAddress(void *library, const char *name)
{
    if (!library || !name)
        return nullptr;
    void *address = Platform::GetProcAddress(library, name);
    // Goes to the loader's log callback, as this function takes none; the null address is still
    // returned.
    if (!address)
        Report(GetLoaderLogCallback(), QStringLiteral("DLL function %1(...) not found !").arg(QString::fromUtf8(name)));
    return address;
}
