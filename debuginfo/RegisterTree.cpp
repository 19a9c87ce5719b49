// The register description tree: ownership, indexes, lookups and the entry points of the file reader.
#include "debuginfo/RegisterTree.h"

#include "debuginfo/SvdReader_p.h"

#include "foundation/Format.h"
#include "foundation/XmlDocument.h"

#include <algorithm>

// Holds the register description tree, fills it from a file or a text and answers lookups by kind,
// name and register index. The reading methods load an XML document, and ReadDocument passes its
// root element to the fitting method of CSvdReader, which gets the tree to work on. TopItems and
// m_adopted own items, while ItemsByKind and CoreRegsByIndex only point to them, so an item must
// leave the indexes before it is deleted. LinkChildren and RenumberTopItems set Parent and Row
// from the list positions and have to run again when those change.
CRegisterTree::CRegisterTree(U64 defaultRegBits)
    : DefaultRegBits(defaultRegBits ? defaultRegBits : 32)
{
}

CRegisterTree::~CRegisterTree()
{
    RemoveAll();
}

void CRegisterTree::RemoveAll()
{
    // The indexes go first, so that they never hold pointers to deleted items. DefaultRegBits and
    // MaxItems keep their values.
    ItemsByKind.clear();
    CoreRegsByIndex.clear();
    LoadedFiles.clear();
    std::vector<CRegisterItem *> items;
    items.swap(TopItems);
    for (CRegisterItem *item : items)
        delete item;
    // The list still holds the deleted pointers. Without this the swap would put them into
    // m_adopted, and the next RemoveAll would delete them again.
    items.clear();
    items.swap(m_adopted);
    for (CRegisterItem *item : items)
        delete item;
}

// No item is copied or moved in memory, so pointers to items stay valid. Owning lists and indexes
// must change over together, or an index would point into the other tree.
void CRegisterTree::Swap(CRegisterTree &other)
{
    std::swap(DefaultRegBits, other.DefaultRegBits);
    std::swap(MaxItems, other.MaxItems);
    TopItems.swap(other.TopItems);
    ItemsByKind.swap(other.ItemsByKind);
    CoreRegsByIndex.swap(other.CoreRegsByIndex);
    LoadedFiles.swap(other.LoadedFiles);
    m_adopted.swap(other.m_adopted);
}

// The tree deletes the item in RemoveAll, so it must not be adopted twice or also hang below
// TopItems.
void CRegisterTree::Adopt(CRegisterItem *item)
{
    if (item)
        m_adopted.push_back(item);
}

void CRegisterTree::Unindex(CRegisterItem *item)
{
    if (!item)
        return;
    const auto it = ItemsByKind.find(item->Kind);
    // Removes just this pair of name and item; others of the same name stay. The entry is found by
    // the current Kind and Name, so call this before changing either. Children and CoreRegsByIndex
    // are not touched.
    if (it != ItemsByKind.end())
        it->second.remove(item->Name, item);
}

// --- Reading -----------------------------------------------------------------------------

namespace {

enum ROOT_WANTED { ROOT_ANY, ROOT_DEVICE, ROOT_CPU };

int ReadDocument(CRegisterTree &tree, CXmlDocument &doc, const QString &path, ROOT_WANTED wanted, bool append)
{
    CXmlNode root = doc.FirstElement();
    if (root.IsNull())
        return SVD_READ_NO_DOCUMENT;
    CSvdReader reader(tree, path);
    // Each test rules out only the opposite wish, so ROOT_ANY passes both. A device root takes no
    // append flag.
    if (wanted != ROOT_CPU && SvdXml::NameIs(root.Get(), "device"))
        return reader.ReadDevice(root.Get());
    if (wanted != ROOT_DEVICE && SvdXml::NameIs(root.Get(), "cpu"))
        return reader.ReadCpu(root.Get(), append);
    return SVD_READ_OTHER_KIND;
}

int ReadPath(CRegisterTree &tree, const QString &path, ROOT_WANTED wanted, bool append)
{
    CXmlDocument doc;
    // A parse error is logged by the document, with the path and the offset.
    if (doc.LoadFile(path) != XML_LOAD_OK)
        return SVD_READ_NO_DOCUMENT;
    return ReadDocument(tree, doc, path, wanted, append);
}

} // namespace

int CRegisterTree::ReadFile(const QString &path, bool append) { return ReadPath(*this, path, ROOT_ANY, append); }
int CRegisterTree::ReadDeviceFile(const QString &path) { return ReadPath(*this, path, ROOT_DEVICE, false); }
int CRegisterTree::ReadCpuRegFile(const QString &path, bool append) { return ReadPath(*this, path, ROOT_CPU, append); }

// Parses the whole document but judges only the name of its root element; the tree stays as it is.
int CRegisterTree::CheckFile(const QString &path)
{
    CXmlDocument doc;
    if (doc.LoadFile(path) != XML_LOAD_OK)
        return SVD_READ_NO_DOCUMENT;
    const CXmlNode root = doc.FirstElement();
    if (root.IsNull())
        return SVD_READ_NO_DOCUMENT;
    return SvdXml::NameIs(root.Get(), "device") || SvdXml::NameIs(root.Get(), "cpu") ? SVD_READ_OK
                                                                                        : SVD_READ_OTHER_KIND;
}

int CRegisterTree::ReadData(const QByteArray &text, const QString &path, bool append)
{
    CXmlDocument doc;
    if (doc.LoadData(text.constData(), text.size()) != XML_LOAD_OK)
        return SVD_READ_NO_DOCUMENT;
    // The path is not opened here, only handed to the reader.
    return ReadDocument(*this, doc, path, ROOT_ANY, append);
}

// --- Lookups -----------------------------------------------------------------------------

QList<CRegisterItem *> CRegisterTree::GetItemsOfKind(I32 kind) const
{
    const auto it = ItemsByKind.find(kind);
    return it == ItemsByKind.end() ? QList<CRegisterItem *>() : it->second.values();
}

CRegisterItem *CRegisterTree::FindItem(I32 kind, const QString &name) const
{
    const auto it = ItemsByKind.find(kind);
    return it == ItemsByKind.end() ? nullptr : it->second.value(name, nullptr);
}

CPeripheral *CRegisterTree::FindPeripheral(const QString &name) const
{
    return AsPeripheral(FindItem(REG_ITEM_PERIPHERAL, name));
}

CRegisterItem *CRegisterTree::FindPeripheralGroup(const QString &name) const
{
    return FindItem(REG_ITEM_PERIPHERAL_GROUP, name);
}

CRegisterItem *CRegisterTree::FindChild(CRegisterItem *item, I32 kind, const QString &name)
{
    if (!item)
        return nullptr;
    // All direct children are compared before any subtree, so a direct match wins over a deeper
    // one under an earlier sibling. The item itself is not compared.
    for (CRegisterItem *child : item->Children)
        if (child->Kind == kind && child->Name == name)
            return child;
    for (CRegisterItem *child : item->Children)
        if (CRegisterItem *found = FindChild(child, kind, name))
            return found;
    return nullptr;
}

QList<CRegister *> CRegisterTree::GetRegsByIndex(U32 index) const
{
    // values() lists the latest entry first; callers want the order of entry.
    QList<CRegister *> regs = CoreRegsByIndex.values(index);
    std::reverse(regs.begin(), regs.end());
    return regs;
}

QList<CRegister *> CRegisterTree::GetRegsByIndex(const QList<U32> &indexes) const
{
    QList<CRegister *> regs;
    // Follows the order of the given indexes; an index given twice lists its registers twice.
    for (U32 index : indexes)
        regs += GetRegsByIndex(index);
    return regs;
}

CRegisterGroup *CRegisterTree::GetPeripheralsRoot() const
{
    // Needs both the kind and this exact name, so a renamed root would not be found.
    return AsGroup(FindItem(REG_ITEM_PERIPHERALS, QStringLiteral("Peripherals")));
}

// --- Structure -----------------------------------------------------------------------------

void CRegisterTree::LinkChildren(CRegisterItem *item)
{
    if (!item)
        return;
    // Sets the whole subtree but not the item's own Parent and Row. Address blocks are not in
    // Children and are not linked.
    for (size_t row = 0; row < item->Children.size(); ++row) {
        CRegisterItem *child = item->Children[row];
        child->Parent = item;
        child->Row = I32(row);
        LinkChildren(child);
    }
}

void CRegisterTree::RenumberTopItems()
{
    for (size_t row = 0; row < TopItems.size(); ++row) {
        TopItems[row]->Row = I32(row);
        TopItems[row]->Parent = nullptr;
    }
}

namespace {

// Registers of a CPU group and of its register sub-groups that are read by index.
void CollectCoreRegs(CRegisterItem *item, QMultiMap<U32, CRegister *> &out)
{
    for (CRegisterItem *child : item->Children) {
        if (CRegister *reg = AsRegister(child)) {
            // The pair is tested, not the index alone: different registers may share an Index, but
            // the same one is entered once.
            if (reg->Id.isEmpty() && !out.contains(reg->Index, reg))
                out.insert(reg->Index, reg);
        } else if (child->Kind == REG_ITEM_REG_GROUP) {
            // Other kinds of children are not searched.
            CollectCoreRegs(child, out);
        }
    }
}

} // namespace

void CRegisterTree::RebuildCoreRegsByIndex()
{
    // The same registers the reader enters: coprocessor registers (with an
    // Id) are reached by name and never by their Index, which is 0.
    CoreRegsByIndex.clear();
    // Entered in tree order, which is the order GetRegsByIndex gives back for registers with the
    // same Index.
    for (CRegisterItem *top : TopItems)
        if (top->Kind == REG_ITEM_CPU_GROUP)
            CollectCoreRegs(top, CoreRegsByIndex);
}
