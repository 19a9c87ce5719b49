// The register description file reader: element lookups and the reading of one document into a CRegisterTree.
#pragma once

#include "debuginfo/RegisterTree.h"

#include <rapidxml/rapidxml.hpp>

#include <QString>

#include <vector>

namespace SvdXml {

using Node = rapidxml::xml_node<char>;

// Whether the element is named `name`: ASCII case ignored unless exact.
bool NameIs(const Node *node, const char *name, bool exact = false);
// The first direct child element of that name; null when none.
Node *Child(const Node *parent, const char *name, bool exact = false);
// The direct child elements of that name, in document order.
std::vector<Node *> Children(const Node *parent, const char *name, bool exact = false);
// The element's text as rapidxml decoded it; empty for null.
QString Value(const Node *node);
bool HasAttribute(const Node *node, const char *name);
QString Attribute(const Node *node, const char *name);

} // namespace SvdXml

// Reads one parsed document into a tree, as the register window's reader
// does: a device description file (root "device") or a CPU register set
// description file (root "cpu"). Every item it makes counts against
// kSvdMaxItems; past it the reader stops and what it placed so far stays.
// Thread: that of the tree. Owner: the caller, for one document.
class CSvdReader {
public:
    CSvdReader(CRegisterTree &tree, const QString &path);

    int ReadDevice(SvdXml::Node *root);
    int ReadCpu(SvdXml::Node *root, bool append);

private:
    using Node = SvdXml::Node;

    // Counts n new items; false (and the reader stops) past the limit.
    bool Take(U64 n);
    bool Stopped() const { return m_overflow; }
    U64 DefaultSize() const { return m_tree.DefaultRegBits; }

    // Common properties: name, description, access, type (Description simplified).
    void ReadCommon(CRegisterItem &item, const Node *element);
    // size, resetValue and the cpumodedependent flag.
    void ReadGroupProperties(CRegisterGroup &group, const Node *element);
    // A number element: true when present and valid; *target as ParseNumber leaves it.
    bool ReadNumber(const Node *element, const char *name, U64 *target);
    // A plain C number element (index, flags); false when absent or no number.
    bool ReadPlainNumber(const Node *element, const char *name, U64 *target);
    void ReadFlag(const Node *element, const char *name, U8 *flag);
    QString ReadText(const Node *element, const char *name, bool *present = nullptr);
    // The text of a child element into *target when the element has that child.
    void ReadTextInto(const Node *element, const char *name, QString *target);
    void ReadAccess(const Node *element, I32 *access);
    void ReadReadAction(const Node *element, I32 *readAction);
    void ReadModifiedWrite(const Node *element, I32 *code);
    // True when the element had a writeConstraint.
    bool ReadWriteConstraint(const Node *element, SVD_WRITE_CONSTRAINT *constraint);

    // Peripherals.
    void ParsePeripheral(CPeripheral &periph, const Node *element);
    void ParseAddressBlocks(CPeripheral &periph, const Node *element);
    void AddPeripheral(CPeripheral *periph);
    void RegroupPeripherals(CRegisterGroup *root);
    // Orders by Name; drops null and unnamed entries and all but the last of one name (adopted by the tree).
    void SortItemsByName(std::vector<CRegisterItem *> &items);

    // Registers and fields.
    void ParseRegisters(CRegisterGroup &container, const Node *element);
    void ParseRegisterList(CRegisterGroup &container, const Node *parent, U32 offset);
    void ParseRegister(CRegister &reg, const Node *element);
    void AddRegister(CRegister *reg, CRegisterGroup &container);
    void ParseFields(CRegister &reg, const Node *element);
    void ParseField(CRegisterField &field, const Node *element);
    void ParseBitRange(CRegisterField &field, const Node *element);
    void ParseEnumValues(CRegisterField &field, const Node *element);
    // The copies of a dim array (the template stays the caller's); empty
    // with *expanded false when the element is no array.
    std::vector<CRegisterItem *> ExpandDim(const CRegisterItem &item, const Node *element, bool *expanded);

    CRegisterTree &m_tree;
    QString m_path;
    U64 m_items = 0;
    bool m_overflow = false;
};
