// The register description file reader: element lookups, common properties, the device and CPU files, peripherals.
#include "debuginfo/SvdReader_p.h"

#include "foundation/Format.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// --- Element lookups ---------------------------------------------------------------------

namespace SvdXml {

namespace {

// Folds A to Z and leaves other bytes alone, so the result does not depend on the locale and the
// bytes of a multi-byte UTF-8 character stay as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

} // namespace

// The name test shared by Child and Children. A null node, and a node that is no element (a
// comment, a piece of text), fail it, so the callers can walk mixed content without looking at
// node types.
bool NameIs(const Node *node, const char *name, bool exact)
{
    if (!node || node->type() != rapidxml::node_element)
        return false;
    const size_t n = std::strlen(name);
    // Equal lengths are required first, which keeps memcmp and the loop below inside both names:
    // rapidxml gives a name as pointer and size, and it need not end in a zero byte.
    if (node->name_size() != n)
        return false;
    const char *p = node->name();
    if (exact)
        return std::memcmp(p, name, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (Lower(p[i]) != Lower(name[i]))
            return false;
    return true;
}

// A null parent gives null, so lookups can be chained: ReadDevice passes Child(root,
// "peripherals") straight to Children and gets an empty list when that element is absent. Deeper
// levels are not searched.
Node *Child(const Node *parent, const char *name, bool exact)
{
    if (!parent)
        return nullptr;
    for (Node *n = parent->first_node(); n; n = n->next_sibling())
        if (NameIs(n, name, exact))
            return n;
    return nullptr;
}

// The pointers lead into the parsed document and are usable only as long as that document lives.
std::vector<Node *> Children(const Node *parent, const char *name, bool exact)
{
    std::vector<Node *> result;
    if (!parent)
        return result;
    for (Node *n = parent->first_node(); n; n = n->next_sibling())
        if (NameIs(n, name, exact))
            result.push_back(n);
    return result;
}

// For an element rapidxml reports the value of its first text node, so one that holds nothing but
// child elements gives an empty text.
QString Value(const Node *node)
{
    if (!node)
        return QString();
    return QString::fromUtf8(node->value(), qsizetype(node->value_size()));
}

// Attribute names are compared with case, unlike element names by default. The size 0 lets
// rapidxml measure the name itself.
bool HasAttribute(const Node *node, const char *name)
{
    return node && node->first_attribute(name, 0, true) != nullptr;
}

// An absent attribute and an empty one both give an empty text; HasAttribute tells them apart.
QString Attribute(const Node *node, const char *name)
{
    const rapidxml::xml_attribute<char> *a = node ? node->first_attribute(name, 0, true) : nullptr;
    return a ? QString::fromUtf8(a->value(), qsizetype(a->value_size())) : QString();
}

} // namespace SvdXml

using namespace SvdXml;

// --- Properties of every level ------------------------------------------------------------

CSvdReader::CSvdReader(CRegisterTree &tree, const QString &path)
    : m_tree(tree), m_path(path)
{
}

// Called before the counted items are made. The first refusal sets m_overflow and every later call
// fails at once, so the error is logged once per reader and a small request cannot succeed after a
// larger one was refused.
bool CSvdReader::Take(U64 n)
{
    if (m_overflow)
        return false;
    // Comparing n with the room left, instead of adding it to m_items, avoids a sum that wraps.
    // With MaxItems 10 and 8 items taken, n = 2 passes, while n = 3 exceeds 10 - 8 and stops the
    // reader.
    if (m_items > m_tree.MaxItems || n > m_tree.MaxItems - m_items) {
        m_overflow = true;
        LogError(QStringLiteral("Register description %1 describes more than %2 items; the rest is not read")
                     .arg(m_path)
                     .arg(m_tree.MaxItems));
        return false;
    }
    m_items += n;
    return true;
}

QString CSvdReader::ReadText(const Node *element, const char *name, bool *present)
{
    const Node *child = Child(element, name);
    if (present)
        *present = child != nullptr;
    return child ? SvdText::CollapseSpaces(Value(child)) : QString();
}

// Without the child the target keeps its text, which is how a derived peripheral keeps the texts
// of its base. A child that is present but empty clears it.
void CSvdReader::ReadTextInto(const Node *element, const char *name, QString *target)
{
    bool present = false;
    const QString text = ReadText(element, name, &present);
    if (present)
        *target = text;
}

// An absent element leaves *target alone, so callers preset it with a default or inherited value
// and may ignore the result.
bool CSvdReader::ReadNumber(const Node *element, const char *name, U64 *target)
{
    const Node *child = Child(element, name);
    return child && SvdText::ParseNumber(Value(child), target);
}

// Base 0 follows the C prefixes: "010" is 8 here but 10 through ReadNumber, and "#" or a k
// multiplier is not understood. On failure *target stays untouched, where ParseNumber may write 0.
bool CSvdReader::ReadPlainNumber(const Node *element, const char *name, U64 *target)
{
    const Node *child = Child(element, name);
    if (!child)
        return false;
    bool ok = false;
    const U64 value = Value(child).trimmed().toULongLong(&ok, 0);
    if (ok)
        *target = value;
    return ok;
}

void CSvdReader::ReadFlag(const Node *element, const char *name, U8 *flag)
{
    // Only a number other than 0 sets a flag: words such as "true" are no numbers.
    U64 value = 0;
    *flag = ReadPlainNumber(element, name, &value) && value != 0 ? 1 : 0;
}

namespace {

struct Keyword {
    const char *word;
    I32 code;
};

// The code of the element's keyword (without case); false when the text is none of them.
bool FindKeyword(const QString &text, const Keyword *table, size_t count, I32 *code)
{
    for (size_t k = 0; k < count; ++k) {
        if (text.compare(QLatin1String(table[k].word), Qt::CaseInsensitive) == 0) {
            *code = table[k].code;
            return true;
        }
    }
    return false;
}

const Keyword kAccessWords[] = {
    {"read-write", REG_ACCESS_READ_WRITE}, {"rw", REG_ACCESS_READ_WRITE},  {"read-only", REG_ACCESS_READ_ONLY},
    {"ro", REG_ACCESS_READ_ONLY},          {"write-only", REG_ACCESS_WRITE_ONLY}, {"wo", REG_ACCESS_WRITE_ONLY},
};
const Keyword kReadActionWords[] = {
    {"set", READ_ACTION_SET}, {"clear", READ_ACTION_CLEAR}, {"modify", READ_ACTION_MODIFY},
    {"modifyExternal", READ_ACTION_MODIFY_EXTERNAL},
};
// FindKeyword leaves the code alone when nothing matches. The empty word is listed so that an
// element without text sets "modify" instead of keeping the earlier value.
const Keyword kModifiedWriteWords[] = {
    {"", MODIFIED_WRITE_MODIFY},
    {"modify", MODIFIED_WRITE_MODIFY},
    {"oneToClear", MODIFIED_WRITE_ONE_TO_CLEAR},
    {"oneToSet", MODIFIED_WRITE_ONE_TO_SET},
    {"oneToToggle", MODIFIED_WRITE_ONE_TO_TOGGLE},
    {"zeroToClear", MODIFIED_WRITE_ZERO_TO_CLEAR},
    {"zeroToSet", MODIFIED_WRITE_ZERO_TO_SET},
    {"zeroToToggle", MODIFIED_WRITE_ZERO_TO_TOGGLE},
    {"clear", MODIFIED_WRITE_CLEAR},
    {"set", MODIFIED_WRITE_SET},
};

} // namespace

// An unknown access keyword (such as the write-once kinds) leaves the value.
void CSvdReader::ReadAccess(const Node *element, I32 *access)
{
    if (const Node *child = Child(element, "access"))
        (void)FindKeyword(Value(child).trimmed(), kAccessWords, std::size(kAccessWords), access);
}

// Present but unknown (or empty): no read action.
void CSvdReader::ReadReadAction(const Node *element, I32 *readAction)
{
    const Node *child = Child(element, "readAction");
    if (child && !FindKeyword(Value(child).trimmed(), kReadActionWords, std::size(kReadActionWords), readAction))
        *readAction = READ_ACTION_NONE;
}

// An unknown keyword leaves the value.
void CSvdReader::ReadModifiedWrite(const Node *element, I32 *code)
{
    if (const Node *child = Child(element, "modifiedWriteValues"))
        (void)FindKeyword(Value(child).trimmed(), kModifiedWriteWords, std::size(kModifiedWriteWords), code);
}

// The constraint is reset even when the element is absent, so nothing from before the call
// survives. ParseField stores the result to know whether the field has a constraint of its own.
bool CSvdReader::ReadWriteConstraint(const Node *element, SVD_WRITE_CONSTRAINT *constraint)
{
    *constraint = kDefaultWriteConstraint;
    const Node *wc = Child(element, "writeConstraint");
    if (!wc)
        return false;
    ReadFlag(wc, "writeAsRead", &constraint->WriteAsRead);
    ReadFlag(wc, "useEnumeratedValues", &constraint->UseEnumeratedValues);
    if (const Node *range = Child(wc, "range", true)) {
        // The maximum counts only beside a valid minimum.
        if (ReadNumber(range, "minimum", &constraint->Minimum))
            (void)ReadNumber(range, "maximum", &constraint->Maximum);
    }
    return true;
}

// Overwrites just the properties whose elements are present, so it serves new items and copies of
// a base peripheral alike. A type element with an unknown name is an exception to keeping old
// values: it sets the type to 0.
void CSvdReader::ReadCommon(CRegisterItem &item, const Node *element)
{
    ReadTextInto(element, "name", &item.Name);
    ReadTextInto(element, "description", &item.Description);
    ReadAccess(element, &item.Access);
    if (const Node *type = Child(element, "type"))
        item.ValueType = SvdText::ValueTypeOfName(Value(type).trimmed());
    // Inherited descriptions are simplified too.
    item.Description = item.Description.simplified();
}

void CSvdReader::ReadGroupProperties(CRegisterGroup &group, const Node *element)
{
    (void)ReadNumber(element, "size", &group.Size);
    (void)ReadNumber(element, "resetValue", &group.ResetValue);
    // Unlike size and resetValue above, which keep their value when absent, the flag is cleared
    // when the element is missing.
    ReadFlag(element, "cpumodedependent", &group.CpuModeDependent);
}

// --- Device description files ---------------------------------------------------------------

int CSvdReader::ReadDevice(Node *root)
{
    auto *device = new CRegisterGroup(REG_ITEM_DEVICE, QStringLiteral("device"), DefaultSize());
    ReadCommon(*device, root);
    ReadGroupProperties(*device, root);
    // The device item is the template of the peripherals, not a row of the
    // tree; the tree keeps it until it is emptied.
    m_tree.Adopt(device);
    m_tree.ItemsByKind[REG_ITEM_DEVICE].replace(QStringLiteral("device"), device);

    // A second device file joins the root made by the first, so the peripherals stay under one
    // top-level row.
    CRegisterGroup *periphRoot = m_tree.GetPeripheralsRoot();
    if (!periphRoot) {
        periphRoot = new CRegisterGroup(REG_ITEM_PERIPHERALS, QStringLiteral("Peripherals"), DefaultSize());
        periphRoot->Description = QStringLiteral("Memory-mapped registers");
        // Taken before push_back, when the size equals the position the root is about to get: with
        // two top-level items already there, Row is 2.
        periphRoot->Row = I32(m_tree.TopItems.size());
        m_tree.ItemsByKind[REG_ITEM_PERIPHERALS].insert(periphRoot->Name, periphRoot);
        m_tree.TopItems.push_back(periphRoot);
    }

    const std::vector<Node *> elements = Children(Child(root, "peripherals"), "peripheral");
    // First the peripherals of their own, then the derived ones: a derived
    // peripheral may name a base that comes later in the document.
    for (const Node *element : elements) {
        if (Stopped())
            break;
        // Derived elements are sorted out before Take, so they are not counted in this pass; the
        // second one counts them with their whole content.
        if (HasAttribute(element, "derivedFrom") || !Take(1))
            continue;
        auto *periph = new CPeripheral(*device, DefaultSize());
        ParsePeripheral(*periph, element);
        // If the name is already indexed, lookups now find the newer peripheral. An older one of
        // this name stays where it hangs until RegroupPeripherals settles duplicates.
        m_tree.ItemsByKind[REG_ITEM_PERIPHERAL].replace(periph->Name, periph);
        AddPeripheral(periph);
    }
    for (const Node *element : elements) {
        if (Stopped())
            break;
        if (!HasAttribute(element, "derivedFrom"))
            continue;
        // The base may come from the first pass, from an earlier turn of this loop or from a file
        // read before. A chain of derivations therefore resolves when each base stands before the
        // peripherals derived from it.
        const CPeripheral *base = m_tree.FindPeripheral(Attribute(element, "derivedFrom"));
        if (!base || !Take(CountRegisterItems(*base)))
            continue;
        auto *periph = static_cast<CPeripheral *>(CopyRegisterItem(*base, DefaultSize()));
        // Parsing on top of the copy overrides what the element gives and keeps the rest. A
        // registers element replaces the copied registers as a whole, see ParseRegisters.
        ParsePeripheral(*periph, element);
        m_tree.ItemsByKind[REG_ITEM_PERIPHERAL].insert(periph->Name, periph);
        AddPeripheral(periph);
    }
    // Has to wait for both passes: a group with one member may still gain a second from a derived
    // peripheral. LinkChildren comes after it because regrouping changes parents and rows.
    RegroupPeripherals(periphRoot);
    CRegisterTree::LinkChildren(periphRoot);
    m_tree.LoadedFiles.insert(Util::Hash32(m_path.toLower()), SVD_FILE_DEVICE);
    return Stopped() ? SVD_READ_TOO_MANY_ITEMS : SVD_READ_OK;
}

void CSvdReader::ParsePeripheral(CPeripheral &periph, const Node *element)
{
    ReadCommon(periph, element);
    (void)ReadNumber(element, "size", &periph.Size);
    (void)ReadNumber(element, "resetValue", &periph.ResetValue);
    // Never taken over from the device item or the base peripheral.
    ReadFlag(element, "cpumodedependent", &periph.CpuModeDependent);
    // The common properties, size and reset value are read before this, because the new registers
    // are constructed from the peripheral.
    ParseRegisters(periph, element);
    ReadTextInto(element, "groupName", &periph.GroupName);
    (void)ReadNumber(element, "baseAddress", &periph.BaseAddress);
    ParseAddressBlocks(periph, element);
}

void CSvdReader::ParseAddressBlocks(CPeripheral &periph, const Node *element)
{
    const std::vector<Node *> blocks = Children(element, "addressBlock");
    if (blocks.empty())
        return;
    // Own address blocks replace those copied from a base; they are not merged. Without any, the
    // return above keeps the copied ones.
    periph.DestroyAddressBlocks();
    for (const Node *b : blocks) {
        if (!Take(1))
            return;
        auto *block = new CAddressBlock;
        (void)ReadNumber(b, "offset", &block->Offset);
        (void)ReadNumber(b, "size", &block->Size);
        ReadTextInto(b, "usage", &block->Usage);
        periph.AddressBlocks.push_back(block);
    }
}

void CSvdReader::AddPeripheral(CPeripheral *periph)
{
    CRegisterGroup *root = m_tree.GetPeripheralsRoot();
    if (!root) {
        m_tree.Adopt(periph);
        return;
    }
    // Groups are made on demand. Peripherals without a groupName gather in a group with an empty
    // name, which RegroupPeripherals dissolves.
    CRegisterItem *group = m_tree.FindPeripheralGroup(periph->GroupName);
    if (!group) {
        group = new CRegisterGroup(REG_ITEM_PERIPHERAL_GROUP, periph->GroupName, DefaultSize());
        m_tree.ItemsByKind[REG_ITEM_PERIPHERAL_GROUP].insert(group->Name, group);
        root->Children.push_back(group);
    }
    group->Children.push_back(periph);
}

// Rebuilds the root's children as groups sorted by name, followed by single peripherals sorted by
// name. If group "B" holds two peripherals and group "A" holds just "A1", the result is "B", "A1".
// It can run again after another file: peripherals left loose earlier enter through the first
// branch.
void CSvdReader::RegroupPeripherals(CRegisterGroup *root)
{
    std::vector<CRegisterItem *> groups;
    std::vector<CRegisterItem *> loose;
    std::vector<CRegisterItem *> children;
    children.swap(root->Children);
    for (CRegisterItem *child : children) {
        if (child->Kind == REG_ITEM_PERIPHERAL && !child->Name.isEmpty()) {
            loose.push_back(child);
        } else if (child->Kind == REG_ITEM_PERIPHERAL_GROUP
                   && (child->Children.size() == 1 || child->Name.isEmpty())) {
            // A group of one, or of peripherals without a group name, dissolves.
            m_tree.Unindex(child);
            loose.insert(loose.end(), child->Children.begin(), child->Children.end());
            // The members now belong to the loose list, so the group is emptied before it is
            // deleted. It was taken out of the index first, or the index would keep a dangling
            // pointer.
            child->Children.clear();
            delete child;
        } else if (child->Kind == REG_ITEM_PERIPHERAL_GROUP) {
            groups.push_back(child);
        } else {
            m_tree.Adopt(child);
        }
    }
    SortItemsByName(groups);
    SortItemsByName(loose);
    root->Children = std::move(groups);
    root->Children.insert(root->Children.end(), loose.begin(), loose.end());
}

void CSvdReader::SortItemsByName(std::vector<CRegisterItem *> &items)
{
    std::vector<CRegisterItem *> kept;
    for (CRegisterItem *item : items) {
        if (item && !item->Name.isEmpty())
            kept.push_back(item);
        else if (item)
            m_tree.Adopt(item);
    }
    // Stable, so that of equal names the last one stays last.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const CRegisterItem *a, const CRegisterItem *b) { return a->Name < b->Name; });
    // Equal names are neighbours after the sort, so a look at the next entry finds duplicates.
    // From X (first), X (second), Y the list keeps the second X and Y.
    items.clear();
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i + 1 < kept.size() && kept[i + 1]->Name == kept[i]->Name)
            m_tree.Adopt(kept[i]);  // replaced by the later one; still indexed
        else
            items.push_back(kept[i]);
    }
}

// --- CPU register set description files -------------------------------------------------------

int CSvdReader::ReadCpu(Node *root, bool append)
{
    // Groups placed so far, used as the insert position without append. With X already in the
    // tree, groups A and B give A X and then A B X; inserting at the very front would reverse the
    // document order.
    size_t placed = 0;
    for (const Node *element : Children(Child(root, "groups"), "group")) {
        if (Stopped())
            break;
        if (HasAttribute(element, "derivedFrom") || !Take(1))
            continue;
        auto *group = new CRegisterGroup(REG_ITEM_CPU_GROUP, QString(), DefaultSize());
        ReadCommon(*group, element);
        ReadGroupProperties(*group, element);
        ParseRegisters(*group, element);
        m_tree.ItemsByKind[REG_ITEM_CPU_GROUP].insert(group->Name, group);
        if (append)
            m_tree.TopItems.push_back(group);
        else
            m_tree.TopItems.insert(m_tree.TopItems.begin() + qsizetype(placed), group);
        ++placed;
        CRegisterTree::LinkChildren(group);
    }
    m_tree.LoadedFiles.insert(Util::Hash32(m_path.toLower()), SVD_FILE_CPU);
    return Stopped() ? SVD_READ_TOO_MANY_ITEMS : SVD_READ_OK;
}
