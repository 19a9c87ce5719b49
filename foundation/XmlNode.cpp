// Handle to one node of an XML document parsed by rapidxml.
#include "XmlNode.h"

#include <rapidxml/rapidxml_print.hpp>

#include <iterator>
#include <string>

namespace {

// The depth is bounded by the document loader, so recursion is safe here.
CXmlNode::Node *FindIn(CXmlNode::Node *node, const char *name, bool caseSensitive)
{
    // Direct children are tried before any subtree, so a shallow match wins over a deeper one that
    // comes earlier in the text: when r holds a, a holds x, and a second x follows a, the search
    // from r gives that second x. The 0 makes rapidxml measure the name itself.
    if (CXmlNode::Node *direct = node->first_node(name, 0, caseSensitive))
        return direct;
    for (CXmlNode::Node *child = node->first_node(); child; child = child->next_sibling())
        if (CXmlNode::Node *hit = FindIn(child, name, caseSensitive))
            return hit;
    return nullptr;
}

} // namespace

CXmlNode CXmlNode::FindElement(const char *name, bool caseSensitive) const
{
    if (!m_node)
        return CXmlNode();
    if (!name)
        return CXmlNode(m_node->first_node());
    return CXmlNode(FindIn(m_node, name, caseSensitive));
}

int CXmlNode::GetChildCount() const
{
    int count = 0;
    if (m_node)
        for (Node *child = m_node->first_node(); child; child = child->next_sibling())
            ++count;
    return count;
}

U64 CXmlNode::GetValueNumber(U64 def) const
{
    if (!m_node)
        return def;
    // Taken by its stored length, so the conversion does not rely on a terminating zero in the
    // parse buffer.
    const QByteArray text(m_node->value(), static_cast<qsizetype>(m_node->value_size()));
    bool ok = false;
    // Base 0 lets the prefix choose: "0x1F" gives 31, "010" gives 8. Empty or overflowing text
    // clears ok, so def is returned.
    const U64 value = text.toULongLong(&ok, 0);
    return ok ? value : def;
}

QByteArray CXmlNode::Print() const
{
    if (!m_node)
        return QByteArray();
    std::string text;
    rapidxml::print(std::back_inserter(text), *m_node, 0);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
