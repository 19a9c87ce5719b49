// XML documents over the rapidxml parser.
#include "XmlDocument.h"

#include "foundation/FileHelpers.h"
#include "foundation/Log.h"

#include <QFileInfo>

#include <cstring>
#include <exception>

namespace {

// Skips from `p` past the terminator `end`; returns the end of the text when
// it is missing (the parser then reports the cut-off document itself).
const char *SkipPast(const char *p, const char *stop, const char *end)
{
    const size_t n = std::strlen(end);
    for (; p + n <= stop; ++p)
        if (std::memcmp(p, end, n) == 0)
            return p + n;
    return stop;
}

// Deepest element nesting of the text, found without recursion. Comments,
// CDATA, processing instructions and declarations are skipped so that a "<"
// inside them does not count.
int MaxNestingDepth(const char *p, const char *stop)
{
    int depth = 0, deepest = 0;
    while (p < stop) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (stop - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            p = SkipPast(p + 4, stop, "-->");
        } else if (stop - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
            p = SkipPast(p + 9, stop, "]]>");
        } else if (stop - p >= 2 && (p[1] == '?' || p[1] == '!')) {
            p = SkipPast(p + 2, stop, ">");
        } else if (stop - p >= 2 && p[1] == '/') {
            --depth;
            p = SkipPast(p + 2, stop, ">");
        } else {
            // Attribute values may hold ">" only inside quotes.
            const char *q = p + 1;
            char quote = 0;
            for (; q < stop && (quote || *q != '>'); ++q)
                if (quote ? *q == quote : (*q == '"' || *q == '\''))
                    quote = quote ? 0 : *q;
            const bool selfClosing = q < stop && q[-1] == '/';
            if (!selfClosing && ++depth > deepest)
                deepest = depth;
            p = q < stop ? q + 1 : stop;
        }
    }
    return deepest;
}

} // namespace

void CXmlDocument::Reset()
{
    m_doc.clear();
    m_buffer.clear();
}

int CXmlDocument::Parse(QByteArray bytes)
{
    Reset();
    m_error.clear();
    m_errorOffset = 0;
    if (bytes.size() > XML_MAX_SIZE) {
        m_error = QStringLiteral("document too large");
        return XML_LOAD_TOO_LARGE;
    }
    if (MaxNestingDepth(bytes.constData(), bytes.constData() + bytes.size()) > XML_MAX_DEPTH) {
        m_error = QStringLiteral("elements nested too deeply");
        return XML_LOAD_PARSE_ERROR;
    }
    // rapidxml needs a terminating NUL and writes into the text; QByteArray
    // keeps one after its data, and detach() makes the buffer our own.
    if (bytes.isEmpty())
        return XML_LOAD_OK;  // an empty document
    m_buffer = std::move(bytes);
    m_buffer.detach();
    try {
        m_doc.parse<rapidxml::parse_default>(m_buffer.data());
        return XML_LOAD_OK;
    } catch (const rapidxml::parse_error &e) {
        m_error = QString::fromUtf8(e.what());
        const char *where = e.where<char>();
        const char *begin = m_buffer.constData();
        if (where >= begin && where <= begin + m_buffer.size())
            m_errorOffset = where - begin;
    } catch (const std::exception &) {
        // Out of memory in the node pool: reported like a parse error
        // without a message.
    }
    Reset();
    return XML_LOAD_PARSE_ERROR;
}

int CXmlDocument::LoadFile(const QString &path)
{
    if (QFileInfo(path).size() > XML_MAX_SIZE) {
        Reset();
        LogError(QStringLiteral("Error parsing xml document %1: document too large at position 0").arg(path));
        return XML_LOAD_TOO_LARGE;
    }
    QByteArray bytes = ReadFileBytes(path);
    if (bytes.isEmpty() && !IsExistingFile(path)) {
        (void)Parse(QByteArray());  // an empty document, as for an empty file
        return XML_LOAD_NO_DATA;
    }
    const int rc = Parse(std::move(bytes));
    if (rc != XML_LOAD_OK)
        LogError(QStringLiteral("Error parsing xml document %1: %2 at position %3")
                     .arg(path, m_error)
                     .arg(m_errorOffset));
    return rc;
}

int CXmlDocument::LoadData(const char *data, qint64 length)
{
    if (!data || length < 0 || length > XML_MAX_SIZE) {
        Reset();
        return data && length > 0 ? XML_LOAD_TOO_LARGE : XML_LOAD_NO_DATA;
    }
    return Parse(QByteArray(data, static_cast<qsizetype>(length)));
}

CXmlNode CXmlDocument::FirstElement()
{
    for (CXmlNode::Node *n = m_doc.first_node(); n; n = n->next_sibling())
        if (n->type() == rapidxml::node_element)
            return CXmlNode(n);
    return CXmlNode();
}

CXmlNode CXmlDocument::CreateElement(const char *name, const char *value)
{
    if (!name)
        return CXmlNode();
    char *n = m_doc.allocate_string(name);
    char *v = value ? m_doc.allocate_string(value) : nullptr;
    return CXmlNode(m_doc.allocate_node(rapidxml::node_element, n, v));
}
