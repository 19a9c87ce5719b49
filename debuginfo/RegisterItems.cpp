// Register description records: construction, deep copies, the used bit span and small texts.
#include "debuginfo/RegisterItems.h"

#include <algorithm>

// Builds, deep-copies, counts and casts the items of the register description tree. An item owns
// its Children as plain pointers, so deletion runs down the tree, and CopyRegisterItem rebuilds a
// subtree item by item. Both the copy and the As... casts pick the class from Kind, so Kind must
// match the class an item was allocated as. Values flow downwards at construction: a peripheral
// starts from the device item, a register from its container, a field from its register.
// ComputeUsedSpan reads the fields from Children, so it has to run after they are added.
U64 RegBitMask(U32 width, U32 lsb)
{
    // Width 8 at lsb 4 shifts right by 56, which leaves 0xFF, then left to 0xFF0. The two
    // remainders keep the shift counts below 64, as shifting a 64-bit value by 64 is undefined in
    // C++.
    return (~0ull >> ((64 - width) % 64)) << (lsb % 64);
}

QString GetReadActionText(I32 readAction)
{
    switch (readAction) {
    case READ_ACTION_SET:
        return QStringLiteral("set");
    case READ_ACTION_CLEAR:
        return QStringLiteral("clear");
    case READ_ACTION_MODIFY:
        return QStringLiteral("modify");
    case READ_ACTION_MODIFY_EXTERNAL:
        return QStringLiteral("modifyExternal");
    default:
        return QStringLiteral("None");
    }
}

// --- CRegisterItem -------------------------------------------------------------------

CRegisterItem::~CRegisterItem()
{
    // The members of derived classes are already gone here, which is why CPeripheral frees its
    // address blocks in its own destructor.
    DestroyChildren();
}

void CRegisterItem::DestroyChildren()
{
    // Taken out first, so that a child's destructor never sees a half-empty list.
    std::vector<CRegisterItem *> children;
    children.swap(Children);
    for (CRegisterItem *child : children)
        delete child;
}

// Peripherals and registers derive from CRegisterGroup too but give false here; AsGroup tests for
// them separately.
bool CRegisterItem::IsGroupKind() const
{
    switch (Kind) {
    case REG_ITEM_PERIPHERALS:
    case REG_ITEM_CPU_GROUP:
    case REG_ITEM_REG_GROUP:
    case REG_ITEM_PERIPHERAL_GROUP:
    case REG_ITEM_DEVICE:
        return true;
    default:
        return false;
    }
}

// Kind is left out because the constructor of the target has set it to fit its class.
void CRegisterItem::CopyBaseFields(const CRegisterItem &from)
{
    Name = from.Name;
    Description = from.Description;
    ValueType = from.ValueType;
    Access = from.Access;
    Row = from.Row;
}

// --- Groups, peripherals, registers, fields ----------------------------------------------

CRegisterGroup::CRegisterGroup(I32 kind, const QString &name, U64 defaultSize)
    : CRegisterItem(kind)
{
    Name = name;
    Size = defaultSize;
}

void CRegisterGroup::CopyGroupFields(const CRegisterGroup &from, U64 defaultSize)
{
    ResetValue = from.ResetValue;
    ResetMask = from.ResetMask;
    // A Size of 0 counts as not given: with defaultSize 64 it becomes 64, while a Size of 16 stays
    // 16.
    Size = from.Size ? from.Size : defaultSize;
    CpuModeDependent = from.CpuModeDependent;
}

CPeripheral::CPeripheral(const CRegisterGroup &device, U64 defaultSize)
    : CRegisterGroup(REG_ITEM_PERIPHERAL)
{
    CopyBaseFields(device);
    CopyGroupFields(device, defaultSize);
    Children.reserve(device.Children.size());
    // The copies have no Parent yet; CRegisterTree::LinkChildren sets it.
    for (const CRegisterItem *child : device.Children)
        Children.push_back(CopyRegisterItem(*child, defaultSize));
}

CPeripheral::~CPeripheral()
{
    // The blocks are not in Children, so the base destructor, which runs next, would not free
    // them.
    DestroyAddressBlocks();
}

void CPeripheral::DestroyAddressBlocks()
{
    std::vector<CAddressBlock *> blocks;
    // AddressBlocks is empty before the first delete, so calling this on a living peripheral and
    // again from its destructor frees nothing twice.
    blocks.swap(AddressBlocks);
    for (CAddressBlock *block : blocks)
        delete block;
}

CRegister::CRegister(const CRegisterGroup &container, U64 defaultSize)
    : CRegisterGroup(REG_ITEM_REGISTER)
{
    // Assigned one by one instead of through CopyBaseFields and CopyGroupFields, so Row and
    // CpuModeDependent keep their defaults.
    Name = container.Name;
    Description = container.Description;
    ValueType = container.ValueType;
    Access = container.Access;
    ResetValue = container.ResetValue;
    ResetMask = container.ResetMask;
    Size = container.Size ? container.Size : defaultSize;
}

// Finds the one span that covers all fields, gaps included: fields at bits 0 to 3 and 8 to 11 give
// UsedLsb 0, UsedWidth 12 and UsedMask 0xFFF.
void CRegister::ComputeUsedSpan()
{
    int lowest = 31;
    int highest = 0;
    bool any = false;
    for (const CRegisterItem *child : Children) {
        const CRegisterField *field = AsField(child);
        if (!field)
            continue;
        any = true;
        lowest = std::min<int>(lowest, field->Lsb);
        // The last bit of the field, inclusive: Lsb 8 and Width 4 give 11. The sum is an int, so
        // Lsb 0 with Width 0 gives -1, which the maximum drops.
        highest = std::max<int>(highest, int(field->Lsb) + field->Width - 1);
    }
    // The start at 31 (not 63) means that fields all above bit 31 give a
    // span that begins at bit 31.
    if (!any || highest < lowest) {
        // Also reached when the only field is empty: Lsb 5 with Width 0 gives lowest 5 and highest
        // 4.
        UsedLsb = 0;
        UsedWidth = U8(Size);
    } else {
        UsedLsb = U8(lowest);
        UsedWidth = U8(highest - lowest + 1);
    }
    UsedMask = RegBitMask(UsedWidth, UsedLsb);
}

CRegisterField::CRegisterField(const CRegister &reg)
    : CRegisterItem(REG_ITEM_FIELD)
{
    // Fixed to unsigned, whatever the ValueType of the register. The values below are taken once;
    // later changes to the register do not reach the field.
    ValueType = BASE_TYPE_UINT;
    Access = reg.Access;
    WriteConstraint = reg.WriteConstraint;
    ModifiedWriteValues = reg.ModifiedWriteValues;
    ReadAction = reg.ReadAction;
}

// --- Copies and casts ----------------------------------------------------------------------

CRegisterItem *CopyRegisterItem(const CRegisterItem &item, U64 defaultSize)
{
    // The switch allocates the class for Kind and copies what that class adds; the code after it
    // copies the base fields and children for all kinds. A member added to a derived class needs a
    // line in its case here, or copies lose it without notice.
    CRegisterItem *copy = nullptr;
    switch (item.Kind) {
    case REG_ITEM_FIELD: {
        const auto &from = static_cast<const CRegisterField &>(item);
        auto *field = new CRegisterField;
        field->Mask = from.Mask;
        field->Width = from.Width;
        field->Lsb = from.Lsb;
        field->EnumValues = from.EnumValues;
        field->WriteConstraint = from.WriteConstraint;
        field->HasOwnWriteConstraint = from.HasOwnWriteConstraint;
        field->ModifiedWriteValues = from.ModifiedWriteValues;
        field->ReadAction = from.ReadAction;
        copy = field;
        break;
    }
    case REG_ITEM_REGISTER: {
        const auto &from = static_cast<const CRegister &>(item);
        auto *reg = new CRegister;
        reg->CopyGroupFields(from, defaultSize);
        reg->DisplayName = from.DisplayName;
        reg->GroupName = from.GroupName;
        reg->AliasName = from.AliasName;
        reg->Id = from.Id;
        reg->AddressOffset = from.AddressOffset;
        reg->Index = from.Index;
        // The span is copied, not computed, because the fields are attached only at the end of
        // this function.
        reg->UsedMask = from.UsedMask;
        reg->UsedWidth = from.UsedWidth;
        reg->UsedLsb = from.UsedLsb;
        reg->WriteConstraint = from.WriteConstraint;
        reg->ModifiedWriteValues = from.ModifiedWriteValues;
        reg->ReadAction = from.ReadAction;
        copy = reg;
        break;
    }
    case REG_ITEM_PERIPHERAL: {
        const auto &from = static_cast<const CPeripheral &>(item);
        auto *periph = new CPeripheral;
        periph->CopyGroupFields(from, defaultSize);
        periph->GroupName = from.GroupName;
        periph->BaseAddress = from.BaseAddress;
        // Address blocks are outside Children, so the shared code at the end does not reach them.
        periph->AddressBlocks.reserve(from.AddressBlocks.size());
        for (const CAddressBlock *block : from.AddressBlocks)
            periph->AddressBlocks.push_back(static_cast<CAddressBlock *>(CopyRegisterItem(*block, defaultSize)));
        copy = periph;
        break;
    }
    case REG_ITEM_ADDRESS_BLOCK: {
        const auto &from = static_cast<const CAddressBlock &>(item);
        auto *block = new CAddressBlock;
        block->Usage = from.Usage;
        block->Offset = from.Offset;
        // Copied as it is, even when 0: defaultSize is for register sizes only.
        block->Size = from.Size;
        copy = block;
        break;
    }
    case REG_ITEM_PERIPHERALS:
    case REG_ITEM_CPU_GROUP:
    case REG_ITEM_REG_GROUP:
    case REG_ITEM_PERIPHERAL_GROUP:
    case REG_ITEM_DEVICE: {
        const auto &from = static_cast<const CRegisterGroup &>(item);
        auto *group = new CRegisterGroup(from.Kind, from.Name, defaultSize);
        // Written out because CopyGroupFields is protected and this function is no friend of
        // CRegisterGroup.
        group->ResetValue = from.ResetValue;
        group->ResetMask = from.ResetMask;
        group->Size = from.Size ? from.Size : defaultSize;
        group->CpuModeDependent = from.CpuModeDependent;
        copy = group;
        break;
    }
    default:
        copy = new CRegisterItem;
        break;
    }
    // Needed for the default case, whose plain item starts as REG_ITEM_NONE; the other cases
    // already have this Kind.
    copy->Kind = item.Kind;
    copy->CopyBaseFields(item);
    if (copy->Kind == REG_ITEM_REGISTER)
        copy->Row = 0;
    // The same defaultSize goes down with the recursion, so a Size of 0 is replaced at every
    // depth.
    copy->Children.reserve(item.Children.size());
    for (const CRegisterItem *child : item.Children)
        copy->Children.push_back(CopyRegisterItem(*child, defaultSize));
    return copy;
}

U64 CountRegisterItems(const CRegisterItem &item)
{
    // A register with two fields, one of which has three enumerated values, counts 1 + 1 + (1 + 3)
    // = 6.
    U64 n = 1;
    if (const CRegisterField *field = AsField(&item))
        n += field->EnumValues.size();
    if (const CPeripheral *periph = AsPeripheral(&item))
        n += periph->AddressBlocks.size();
    for (const CRegisterItem *child : item.Children)
        n += CountRegisterItems(*child);
    return n;
}

CRegisterGroup *AsGroup(CRegisterItem *item)
{
    return item && (item->IsGroupKind() || item->Kind == REG_ITEM_PERIPHERAL || item->Kind == REG_ITEM_REGISTER)
               ? static_cast<CRegisterGroup *>(item)
               : nullptr;
}

CPeripheral *AsPeripheral(CRegisterItem *item)
{
    return item && item->Kind == REG_ITEM_PERIPHERAL ? static_cast<CPeripheral *>(item) : nullptr;
}

CRegister *AsRegister(CRegisterItem *item)
{
    return item && item->Kind == REG_ITEM_REGISTER ? static_cast<CRegister *>(item) : nullptr;
}

CRegisterField *AsField(CRegisterItem *item)
{
    return item && item->Kind == REG_ITEM_FIELD ? static_cast<CRegisterField *>(item) : nullptr;
}

// The const versions share the Kind test of the others; the cast is sound since those only read
// the item, and the result is const again.
const CRegisterGroup *AsGroup(const CRegisterItem *item) { return AsGroup(const_cast<CRegisterItem *>(item)); }
const CPeripheral *AsPeripheral(const CRegisterItem *item) { return AsPeripheral(const_cast<CRegisterItem *>(item)); }
const CRegister *AsRegister(const CRegisterItem *item) { return AsRegister(const_cast<CRegisterItem *>(item)); }
const CRegisterField *AsField(const CRegisterItem *item) { return AsField(const_cast<CRegisterItem *>(item)); }
