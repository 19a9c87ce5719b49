// XML documents over the rapidxml parser: load from a file or from memory,
// find elements, create new ones.
#pragma once

#include "foundation/XmlNode.h"

#include <QByteArray>
#include <QString>

#include <rapidxml/rapidxml.hpp>

// Results of loading a document.
enum XML_LOAD_RESULT : int {
    XML_LOAD_OK = 0,
    XML_LOAD_NO_DATA = -1,      // the file is missing or does not open, or no data was given
    XML_LOAD_PARSE_ERROR = -2,  // the text is no well-formed XML (or is nested too deeply)
    XML_LOAD_TOO_LARGE = -3,    // the text is larger than XML_MAX_SIZE
};

// Largest XML text the loader accepts: register descriptions of big parts
// stay well below it, and a wrong file does not exhaust memory.
constexpr qint64 XML_MAX_SIZE = 256 * 1024 * 1024;

// Deepest element nesting the loader accepts: rapidxml parses recursively,
// so a hostile file could otherwise overflow the stack.
constexpr int XML_MAX_DEPTH = 1000;

// The parsed document and the buffer that rapidxml parses in place (its
// nodes point into it). After a failed load the document has no nodes.
// Thread: any, one thread per document. Owned by the reader that uses it.
class CXmlDocument {
public:
    CXmlDocument() = default;
    CXmlDocument(const CXmlDocument &) = delete;
    CXmlDocument &operator=(const CXmlDocument &) = delete;

    // Reads and parses the whole file. A parse error is logged as
    // "Error parsing xml document <path>: <message> at position <offset>".
    // A missing file leaves an empty document without a message.
    int LoadFile(const QString &path);

    // Copies `length` bytes and parses them; failures leave an empty document
    // without a message.
    int LoadData(const char *data, qint64 length);

    // The document node: its children are the top-level nodes.
    CXmlNode Root() { return CXmlNode(&m_doc); }
    // The first top-level element; null when there is none.
    CXmlNode FirstElement();

    // An element whose name and value are copied into the document's memory
    // pool, not yet attached to a parent; null for a null name.
    CXmlNode CreateElement(const char *name, const char *value = nullptr);

    // The last parser message and byte offset (empty and 0 after success).
    QString GetErrorText() const { return m_error; }
    qint64 GetErrorOffset() const { return m_errorOffset; }

private:
    int Parse(QByteArray bytes);
    void Reset();

    rapidxml::xml_document<char> m_doc;
    QByteArray m_buffer;
    QString m_error;
    qint64 m_errorOffset = 0;
};
