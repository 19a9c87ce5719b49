// Register description records: groups, peripherals, registers, bit fields and address blocks as one tree.
#pragma once

#include "foundation/BaseTypes.h"
#include "foundation/Types.h"

#include <QString>

#include <map>
#include <vector>

// Kind of a tree item. The values are fixed (1 and 6 are unused): the
// register window's tests and saved expansion states name items by them.
enum REG_ITEM_KIND : I32 {
    REG_ITEM_NONE = 0,
    REG_ITEM_PERIPHERALS = 2,       // the one root "Peripherals" above all peripherals
    REG_ITEM_CPU_GROUP = 3,         // a group of a CPU register set description file
    REG_ITEM_REG_GROUP = 4,         // registers gathered by their groupName
    REG_ITEM_PERIPHERAL_GROUP = 5,  // peripherals gathered by their groupName
    REG_ITEM_PERIPHERAL = 7,
    REG_ITEM_REGISTER = 8,
    REG_ITEM_FIELD = 9,
    REG_ITEM_ADDRESS_BLOCK = 10,
    REG_ITEM_DEVICE = 11,           // the device element: template of the peripherals, not in the tree
};

enum REG_ACCESS : I32 {
    REG_ACCESS_READ_ONLY = 0,
    REG_ACCESS_WRITE_ONLY = 1,
    REG_ACCESS_READ_WRITE = 2,
};

// What reading a register does to it.
enum READ_ACTION : I32 {
    READ_ACTION_NONE = 0,
    READ_ACTION_SET = 1,
    READ_ACTION_CLEAR = 2,
    READ_ACTION_MODIFY = 3,
    READ_ACTION_MODIFY_EXTERNAL = 4,
};

// What a written bit does in hardware (the CMSIS-SVD modifiedWriteValues).
enum MODIFIED_WRITE : I32 {
    MODIFIED_WRITE_MODIFY = 0,
    MODIFIED_WRITE_ONE_TO_CLEAR = 1,
    MODIFIED_WRITE_ONE_TO_SET = 2,
    MODIFIED_WRITE_ONE_TO_TOGGLE = 3,
    MODIFIED_WRITE_ZERO_TO_CLEAR = 4,
    MODIFIED_WRITE_ZERO_TO_SET = 5,
    MODIFIED_WRITE_ZERO_TO_TOGGLE = 6,
    MODIFIED_WRITE_CLEAR = 7,
    MODIFIED_WRITE_SET = 8,
};

struct SVD_ENUM_VALUE {
    U64 Value = 0;
    QString Name;
    QString Description;
};

struct SVD_WRITE_CONSTRAINT {
    U8 WriteAsRead = 0;
    U8 UseEnumeratedValues = 0;
    U64 Minimum = 0;
    U64 Maximum = 0xFFFFFFFF;
    bool operator==(const SVD_WRITE_CONSTRAINT &) const = default;
};

// The constraint every new register starts with: any value up to 32 bits.
inline constexpr SVD_WRITE_CONSTRAINT kDefaultWriteConstraint {};

// The mask of `width` bits at `lsb`: all ones shifted right by (64 - width)
// mod 64, then left by lsb mod 64. Width 0 and 64 both give all 64 bits.
U64 RegBitMask(U32 width, U32 lsb);

// "set", "clear", "modify", "modifyExternal"; "None" for any other code.
QString GetReadActionText(I32 readAction);

// The base of every tree item. Items are told apart by Kind; code holding a
// CRegisterItem casts it to the class of that kind (the As... helpers).
// Each item owns its Children; Parent and Row are set by the reader's
// linking pass. Deleting an item deletes its subtree. Copies are made by
// CopyRegisterItem, never by the C++ copy constructor.
// Thread: GUI (the register window) or the thread that reads a file; no locks.
// Owner: its parent's Children, a peripheral's AddressBlocks, or the tree's
// top-level list.
class CRegisterItem {
public:
    CRegisterItem() = default;
    virtual ~CRegisterItem();
    CRegisterItem(const CRegisterItem &) = delete;
    CRegisterItem &operator=(const CRegisterItem &) = delete;

    I32 Kind = REG_ITEM_NONE;
    QString Name;
    QString Description;
    I32 ValueType = BASE_TYPE_UINT;
    I32 Access = REG_ACCESS_READ_WRITE;
    // Position among the parent's children (32 bits: a peripheral may have more than 32,767).
    I32 Row = 0;
    CRegisterItem *Parent = nullptr;
    std::vector<CRegisterItem *> Children;

    // Deletes every child (depth first) and empties the list.
    void DestroyChildren();
    // One of the four group kinds or the device item (a CRegisterGroup).
    bool IsGroupKind() const;
    // Base fields only (not Kind, Parent or Children).
    void CopyBaseFields(const CRegisterItem &from);

protected:
    explicit CRegisterItem(I32 kind) : Kind(kind) {}
};

// A group, the device item, the root of the peripherals, and the base of
// peripherals and registers: the properties registers take over from what contains them.
class CRegisterGroup : public CRegisterItem {
public:
    // defaultSize: the core's register size in bits.
    CRegisterGroup(I32 kind, const QString &name, U64 defaultSize);
    U64 ResetValue = 0;
    U64 ResetMask = 0xFFFFFFFF;
    U64 Size = 32;
    U8 CpuModeDependent = 0;

protected:
    explicit CRegisterGroup(I32 kind) : CRegisterItem(kind) {}
    void CopyGroupFields(const CRegisterGroup &from, U64 defaultSize);
};

class CAddressBlock : public CRegisterItem {
public:
    CAddressBlock() : CRegisterItem(REG_ITEM_ADDRESS_BLOCK) {}
    QString Usage;
    U64 Offset = 0;
    U64 Size = 0;
};

class CPeripheral : public CRegisterGroup {
public:
    // A peripheral that starts as the device item: its base fields,
    // register properties and a deep copy of its children.
    CPeripheral(const CRegisterGroup &device, U64 defaultSize);
    ~CPeripheral() override;
    QString GroupName;
    U64 BaseAddress = 0;
    std::vector<CAddressBlock *> AddressBlocks;

    void DestroyAddressBlocks();

private:
    CPeripheral() : CRegisterGroup(REG_ITEM_PERIPHERAL) {}
    friend CRegisterItem *CopyRegisterItem(const CRegisterItem &item, U64 defaultSize);
};

class CRegister : public CRegisterGroup {
public:
    // A register that takes over Name, Description, ValueType, Access,
    // ResetValue, ResetMask and Size from its container.
    CRegister(const CRegisterGroup &container, U64 defaultSize);
    QString DisplayName;
    QString GroupName;
    QString AliasName;
    QString Id;
    U64 AddressOffset = 0;
    U32 Index = 0;
    U64 UsedMask = 0;
    U8 UsedWidth = 0;
    U8 UsedLsb = 0;
    SVD_WRITE_CONSTRAINT WriteConstraint = kDefaultWriteConstraint;
    I32 ModifiedWriteValues = MODIFIED_WRITE_MODIFY;
    I32 ReadAction = READ_ACTION_NONE;

    // UsedLsb, UsedWidth and UsedMask from the fields (all bits of Size without fields).
    void ComputeUsedSpan();

private:
    CRegister() : CRegisterGroup(REG_ITEM_REGISTER) {}
    friend CRegisterItem *CopyRegisterItem(const CRegisterItem &item, U64 defaultSize);
};

class CRegisterField : public CRegisterItem {
public:
    // Takes Access, WriteConstraint, ModifiedWriteValues and ReadAction from its register.
    explicit CRegisterField(const CRegister &reg);
    U64 Mask = 0;
    U8 Width = 0;
    U8 Lsb = 0;
    std::map<U64, SVD_ENUM_VALUE> EnumValues;
    SVD_WRITE_CONSTRAINT WriteConstraint = kDefaultWriteConstraint;
    // Whether the field's element had a writeConstraint of its own.
    bool HasOwnWriteConstraint = false;
    I32 ModifiedWriteValues = MODIFIED_WRITE_MODIFY;
    I32 ReadAction = READ_ACTION_NONE;

private:
    CRegisterField() : CRegisterItem(REG_ITEM_FIELD) {}
    friend CRegisterItem *CopyRegisterItem(const CRegisterItem &item, U64 defaultSize);
};

// A deep copy of an item by its kind (fields, registers, peripherals with
// their address blocks, groups, plain items), without parent and with Row 0
// for a register; a Size of 0 becomes defaultSize. The caller owns it.
CRegisterItem *CopyRegisterItem(const CRegisterItem &item, U64 defaultSize);

// The number of items of the subtree, the item itself, its address blocks
// and enumerated values included: what a copy of it costs.
U64 CountRegisterItems(const CRegisterItem &item);

// Checked casts by Kind; null for another kind or a null item.
CRegisterGroup *AsGroup(CRegisterItem *item);
CPeripheral *AsPeripheral(CRegisterItem *item);
CRegister *AsRegister(CRegisterItem *item);
CRegisterField *AsField(CRegisterItem *item);
const CRegisterGroup *AsGroup(const CRegisterItem *item);
const CPeripheral *AsPeripheral(const CRegisterItem *item);
const CRegister *AsRegister(const CRegisterItem *item);
const CRegisterField *AsField(const CRegisterItem *item);
