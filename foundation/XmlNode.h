// Handle to one node of an XML document parsed by rapidxml.
#pragma once

#include "foundation/Types.h"

#include <QByteArray>

#include <rapidxml/rapidxml.hpp>

// A copyable node reference, null for none; valid while its document lives
// and has not been loaded again. Thread: that of its document.
class CXmlNode {
public:
    using Node = rapidxml::xml_node<char>;

    CXmlNode(Node *node = nullptr) : m_node(node) {}

    bool IsNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    Node *Get() const { return m_node; }
    Node *operator->() const { return m_node; }

    // Without a name: the first child of any kind. With a name: a direct
    // child of that name first, else the first match of a depth-first walk
    // through each child's subtree in child order. ASCII case is ignored
    // unless `caseSensitive`. Null when nothing matches.
    CXmlNode FindElement(const char *name, bool caseSensitive = true) const;

    // Children of every kind (elements and text); 0 for a null handle.
    int GetChildCount() const;

    // The value text as an unsigned C-notation number (0x hexadecimal,
    // leading 0 octal, else decimal); `def` for a null handle or no number.
    U64 GetValueNumber(U64 def) const;

    // The node and its subtree as XML text, one element per line, indented
    // with tabs; empty for a null handle.
    QByteArray Print() const;

private:
    Node *m_node;
};
