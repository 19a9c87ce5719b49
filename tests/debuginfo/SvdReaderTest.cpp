// The register description file reader: number texts, the tree of device and CPU files, arrays, broken files.
#include "debuginfo/RegisterTree.h"
#include "foundation/Format.h"

#include "SvdReference.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads an inline document into a fresh tree with 32-bit registers.
struct Tree {
    // Each test makes its own Tree, so groups, indexes and loaded-file records from one test
    // cannot reach another.
    CRegisterTree tree {32};
    // No file is opened here: path is just the name the text is read under. The reader records it
    // by its hash in LoadedFiles, so a test that reads two documents into one tree gives the
    // second a name of its own.
    int Read(const char *xml, bool append = true, const char *path = "test.svd")
    {
        return tree.ReadData(QByteArray(xml), QString::fromLatin1(path), append);
    }
    // An unknown name is expected to give null, which is how the tests check that LOST was
    // dropped.
    CPeripheral *Periph(const char *name) const { return tree.FindPeripheral(QString::fromLatin1(name)); }
    // The register of that name below the item (sub-groups included).
    static CRegister *Reg(CRegisterItem *item, const char *name)
    {
        // A name that is not found comes back as null; the check on CAPITAL0 relies on this.
        return AsRegister(CRegisterTree::FindChild(item, REG_ITEM_REGISTER, QString::fromLatin1(name)));
    }
    static CRegisterField *Field(CRegister *reg, const char *name)
    {
        // A null register gives a null field, so Field(Reg(...), ...) can be chained and a missing
        // register shows up in the caller's check on the result.
        return reg ? AsField(CRegisterTree::FindChild(reg, REG_ITEM_FIELD, QString::fromLatin1(name))) : nullptr;
    }
    // The names of the item's children, in order.
    static QStringList Names(const CRegisterItem *item)
    {
        QStringList names;
        for (const CRegisterItem *c : item->Children)
            names << c->Name;
        return names;
    }
};

// Comparing one joined text checks names, order and count at once, and a failure prints both lists
// in full. An empty list gives "", which the ParseDimIndex cases use for a refused text.
std::string Str(const QStringList &list) { return list.join(QLatin1Char(',')).toStdString(); }

} // namespace

// --- Number texts ------------------------------------------------------------------------

TEST(SvdText, NumberForms)
{
    // The multiplier letters are decimal, so 4K is 4 * 1000 = 4000 and not 4096. A leading zero
    // does not mean octal: "010" is 10. The refused texts carry 0, because a non-empty text that
    // fails still writes 0 to the target.
    struct Case {
        const char *name;
        const char *text;
        bool valid;
        U64 value;
    } const cases[] = {
        {"hexadecimal", "0x1000", true, 4096},
        {"upper-case prefix and digits", "0X1F", true, 31},
        {"binary", "#1010", true, 10},
        {"plus signs removed", "+12", true, 12},
        {"kilo is a thousand", "4K", true, 4000},
        {"mega", "2M", true, 2000000},
        {"lower-case giga", "3g", true, 3000000000ull},
        {"blanks around", " 0x10 \n", true, 16},
        {"leading zero is still decimal", "010", true, 10},
        {"all 64 bits", "0xFFFFFFFFFFFFFFFF", true, ~0ull},
        {"don't-care digits are no number", "#1x0", false, 0},
        {"a word", "abc", false, 0},
        {"a negative number", "-5", false, 0},
        {"an overflowing decimal", "99999999999999999999", false, 0},
        {"an overflowing multiplier", "0xFFFFFFFFFFFFFFFFk", false, 0},
        {"a blank inside", "1 2", false, 0},
        {"a prefix alone", "0x", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The start value 77 appears in none of the rows, so a parser that left the target alone
        // would fail the rows that expect 0.
        U64 value = 77;
        EXPECT_EQ(c.valid, SvdText::ParseNumber(QString::fromLatin1(c.text), &value));
        EXPECT_EQ(c.value, value);
    }
    // The empty text is the exception to the rows above: it is refused too, but the 77 must
    // survive. A caller can therefore preset a default and parse an element that may be absent.
    U64 untouched = 77;
    EXPECT_FALSE(SvdText::ParseNumber(QString(), &untouched));
    EXPECT_EQ(77u, untouched) << "an empty text leaves the target as it is";
}

TEST(SvdText, DontCareValuesAndDimIndexes)
{
    // The values come in ascending order, with the x digits counted through: #1x0 stands for
    // binary 100 and 110, so 4 and 6. Both x and X are accepted.
    EXPECT_EQ((QList<U64> {4, 6}), SvdText::ExpandDontCare(QStringLiteral("#1x0")));
    EXPECT_EQ((QList<U64> {0, 1, 2, 3}), SvdText::ExpandDontCare(QStringLiteral("#XX")));
    // An empty list means "not a usable pattern", whatever the reason: no x digit at all, a digit
    // that is not binary, or too many x digits. Nine of them would already stand for 512 values.
    EXPECT_TRUE(SvdText::ExpandDontCare(QStringLiteral("#1010")).isEmpty()) << "a plain number";
    EXPECT_TRUE(SvdText::ExpandDontCare(QStringLiteral("#1x2")).isEmpty());
    EXPECT_TRUE(SvdText::ExpandDontCare(QStringLiteral("#xxxxxxxxx")).isEmpty()) << "nine don't-care digits";

    // A range counts upwards through numbers or single letters and includes both ends. A reversed
    // range or one between words gives an empty list, while an empty entry in a comma list is
    // kept, so that the entries behind it still belong to the right array elements.
    struct Case {
        const char *name;
        const char *text;
        const char *list;
    } const cases[] = {
        {"range", "0-3", "0,1,2,3"},
        {"range from one", "1-4", "1,2,3,4"},
        {"range with blanks", " 2 - 3", "2,3"},
        {"letters", "A-D", "A,B,C,D"},
        {"list", "A,B", "A,B"},
        {"list with blanks", "A, B", "A,B"},
        {"empty entries stay", "A,,C", "A,,C"},
        {"reversed range", "3-1", ""},
        {"range of words", "x1-y2", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.list), Str(SvdText::ParseDimIndex(QString::fromLatin1(c.text))));
    }
    // The text asks for 100000001 entries. The list is cut to 1024 instead of being refused, so a
    // short text cannot take up memory without bound.
    EXPECT_EQ(1024, SvdText::ParseDimIndex(QStringLiteral("0-100000000")).size()) << "no unbounded list";
    // Type names are matched as words; one that is not known, such as "unsigned", gives
    // BASE_TYPE_NONE.
    EXPECT_EQ(int(BASE_TYPE_FLOAT), SvdText::ValueTypeOfName(QStringLiteral("float")));
    EXPECT_EQ(int(BASE_TYPE_UINT), SvdText::ValueTypeOfName(QStringLiteral("uint")));
    EXPECT_EQ(int(BASE_TYPE_NONE), SvdText::ValueTypeOfName(QStringLiteral("unsigned")));
}

// --- Device description files -------------------------------------------------------------

namespace {

// Several tests below share this document and depend on its order, counts and even child
// positions, so a register added here changes their expected values. Element names such as Device,
// Register and REGISTER are accepted in any of these spellings, but Dim is not taken for dim. X%s
// has three elements and two index entries, so the third falls back to its number: XA, XB, X2.
const char kDevice[] = R"(<?xml version="1.0"?>
<Device>
  <name>TESTDEV</name>
  <description>  The   test
     device </description>
  <size>0x20</size>
  <access>read-write</access>
  <resetValue>0</resetValue>
  <peripherals>
    <peripheral>
      <name>TIMER0</name>
      <groupName>TIM</groupName>
      <baseAddress>0x40000000</baseAddress>
      <size>16</size>
      <addressBlock><offset>0</offset><size>0x400</size><usage>registers</usage></addressBlock>
      <registers>
        <Register>
          <name>CTRL</name>
          <displayName>CONTROL</displayName>
          <description>Control</description>
          <addressOffset>0x00</addressOffset>
          <size>32</size>
          <access>RW</access>
          <writeConstraint><range><minimum>0</minimum><maximum>7</maximum></range></writeConstraint>
          <fields>
            <field><name>EN</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth>
              <enumeratedValues>
                <enumeratedValue><name>OFF</name><value>0</value></enumeratedValue>
                <enumeratedValue><name>ON</name><value>1</value></enumeratedValue>
                <enumeratedValue><name>ANY</name><value>#x</value></enumeratedValue>
              </enumeratedValues></field>
            <field><name>MODE</name><bitRange>[7:4]</bitRange><access>read-only</access>
              <enumeratedValues>
                <enumeratedValue><name>SLOW</name><description>Slow   mode</description><value>#01xx</value></enumeratedValue>
                <enumeratedValue><name>FAST</name><value>5</value></enumeratedValue>
                <enumeratedValue><name>BROKEN</name><value>abc</value></enumeratedValue>
              </enumeratedValues></field>
            <field><name>IRQ</name><lsb>12</lsb><msb>12</msb>
              <modifiedWriteValues>oneToClear</modifiedWriteValues><readAction>clear</readAction></field>
            <field><name>BAD</name><bitRange>[3:9]</bitRange></field>
            <field><name>NONE</name></field>
          </fields>
        </Register>
        <REGISTER><name>CNT</name><addressOffset>4</addressOffset><access>writeOnce</access></REGISTER>
        <register><name>DATA%s</name><addressOffset>0x10</addressOffset>
          <dim>4</dim><dimIncrement>4</dimIncrement><dimIndex>0-3</dimIndex></register>
        <register><name>X%s</name><addressOffset>0x40</addressOffset>
          <dim>3</dim><dimIncrement>1</dimIncrement><dimIndex>A,B</dimIndex></register>
        <register><name>NOARRAY%s</name><addressOffset>0x50</addressOffset>
          <dim>4</dim><dimIncrement>0</dimIncrement></register>
        <register><name>CAPITAL%s</name><addressOffset>0x54</addressOffset>
          <Dim>4</Dim><dimIncrement>4</dimIncrement></register>
        <register><name>FLAGS</name><addressOffset>0x60</addressOffset>
          <cpumodedependent>true</cpumodedependent>
          <fields>
            <field><name>F%s</name><bitOffset>1</bitOffset><bitWidth>1</bitWidth>
              <dim>8</dim><dimIncrement>2</dimIncrement></field>
            <field><name>W%s</name><bitOffset>20</bitOffset><bitWidth>2</bitWidth>
              <dim>8</dim><dimIncrement>4</dimIncrement></field>
          </fields></register>
        <cluster><name>CL</name><addressOffset>0x100</addressOffset>
          <register><name>IN_CLUSTER</name><addressOffset>0x8</addressOffset></register>
          <cluster><name>INNER</name><addressOffset>0x20</addressOffset>
            <register><name>DEEP</name><addressOffset>0x4</addressOffset></register>
          </cluster>
        </cluster>
        <register><name>AFTER_CLUSTER</name><addressOffset>0x200</addressOffset></register>
        <register><name>GROUPED</name><groupName>Status</groupName><addressOffset>0x300</addressOffset></register>
        <register><addressOffset>0x304</addressOffset></register>
      </registers>
    </peripheral>
    <peripheral derivedFrom="TIMER0">
      <name>TIMER1</name>
      <baseAddress>0x40001000</baseAddress>
    </peripheral>
    <peripheral derivedFrom="TIMER1">
      <name>TIMER2</name>
      <baseAddress>0x40002000</baseAddress>
      <registers><register><name>ONLY</name><addressOffset>8</addressOffset></register></registers>
    </peripheral>
    <peripheral derivedFrom="NOWHERE"><name>LOST</name></peripheral>
    <peripheral><name>UART</name><groupName>SERIAL</groupName><baseAddress>0x50000000</baseAddress>
      <cpumodedependent>1</cpumodedependent></peripheral>
    <peripheral><name>ADC</name><baseAddress>0x60000000</baseAddress></peripheral>
    <peripheral><name>BIG</name><baseAddress>0x70000000</baseAddress>
      <registers><register><name>R%s</name><addressOffset>0</addressOffset>
        <dim>200</dim><dimIncrement>4</dimIncrement></register></registers></peripheral>
  </peripherals>
</Device>
)";

} // namespace

// Checks the shape of the tree after one device file: groups, order, names, parents and offsets.
// Properties of registers and fields are left to the next test.
TEST(SvdReader, DeviceFileMakesTheTree)
{
    Tree t;
    ASSERT_EQ(SVD_READ_OK, t.Read(kDevice));
    ASSERT_EQ(1u, t.tree.TopItems.size());
    CRegisterGroup *root = t.tree.GetPeripheralsRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(QStringLiteral("Memory-mapped registers"), root->Description);
    // The group of three timers stays; the group of one (SERIAL) dissolves;
    // loose peripherals follow the groups, sorted by name.
    EXPECT_EQ("TIM,ADC,BIG,UART", Str(Tree::Names(root)));
    EXPECT_EQ("TIMER0,TIMER1,TIMER2", Str(Tree::Names(root->Children[0])));
    EXPECT_EQ(nullptr, t.Periph("LOST")) << "a base that does not exist";
    EXPECT_EQ(nullptr, t.tree.FindPeripheralGroup(QStringLiteral("SERIAL")));
    // The stored value is the append flag of the read: 1 here, and 0 for the CPU file read with
    // append false further down. The default of -1 tells a file that was not recorded from either.
    EXPECT_EQ(1, t.tree.LoadedFiles.value(Util::Hash32(QStringLiteral("test.svd")), -1));

    // Parents and rows of the linking pass.
    for (const CRegisterItem *group : root->Children)
        EXPECT_EQ(root, group->Parent);
    // Row is the item's position in its parent's Children, here BIG at index 2. It has to match
    // the order after sorting, not the order of the file.
    EXPECT_EQ(2, root->Children[2]->Row);

    CPeripheral *timer0 = t.Periph("TIMER0");
    ASSERT_TRUE(timer0);
    EXPECT_EQ(QStringLiteral("The test device"), timer0->Description) << "inherited and simplified";
    // The peripheral's own 16 replaces the device's 0x20.
    EXPECT_EQ(16u, timer0->Size);
    ASSERT_EQ(1u, timer0->AddressBlocks.size());
    // The address block has a size element as well. Its 0x400 must stay in the block and not
    // overwrite the peripheral's register size of 16.
    EXPECT_EQ(0x400u, timer0->AddressBlocks[0]->Size);
    EXPECT_EQ(QStringLiteral("registers"), timer0->AddressBlocks[0]->Usage);
    // Registers in document order, a register's own before its clusters', a
    // sub-group in the place of its first member.
    EXPECT_EQ("CTRL,CNT,DATA0,DATA1,DATA2,DATA3,XA,XB,X2,NOARRAY%s,CAPITAL%s,FLAGS,AFTER_CLUSTER,Status,TIMER0,"
              "IN_CLUSTER,DEEP",
              Str(Tree::Names(timer0)));
    // Array elements lie at offset + number * dimIncrement: DATA2 at 0x10 + 2 * 4 = 0x18, X2 at
    // 0x40 + 2 * 1 = 0x42. Cluster offsets add up on the way down, so DEEP lies at 0x100 + 0x20 +
    // 0x4 = 0x124. AddressOffset thus counts from the peripheral's base, not from the cluster.
    struct Offset {
        const char *reg;
        U64 offset;
    } const offsets[] = {{"DATA2", 0x18}, {"X2", 0x42}, {"IN_CLUSTER", 0x108}, {"DEEP", 0x124}, {"AFTER_CLUSTER", 0x200}};
    for (const Offset &o : offsets) {
        SCOPED_TRACE(o.reg);
        // The ASSERT ends the whole test at the first missing register, before the next line would
        // use a null pointer.
        ASSERT_TRUE(Tree::Reg(timer0, o.reg));
        EXPECT_EQ(o.offset, Tree::Reg(timer0, o.reg)->AddressOffset);
    }
    EXPECT_EQ(100, t.Periph("BIG")->Children.size()) << "at most 100 copies of a register";
    // Position 14 is the entry named TIMER0 in the list above: six entries up to DATA3, then three
    // X, NOARRAY%s, CAPITAL%s, FLAGS, AFTER_CLUSTER and Status make 14 before it.
    CRegister *unnamed = AsRegister(timer0->Children[14]);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(0x304u, unnamed->AddressOffset) << "a register without a name takes its container's";
    // Reg() finds GROUPED although it is one level deeper, but its Parent must be the sub-group
    // made from groupName and not the peripheral.
    EXPECT_EQ(CRegisterTree::FindChild(timer0, REG_ITEM_REG_GROUP, QStringLiteral("Status")), Tree::Reg(timer0, "GROUPED")->Parent);
}

// Checks how a value is settled when an element gives its own, gives none, or gives one the reader
// does not know, and how fields turn bit positions into masks.
TEST(SvdReader, RegistersAndFieldsTakeTheirProperties)
{
    Tree t;
    ASSERT_EQ(SVD_READ_OK, t.Read(kDevice));
    CPeripheral *timer0 = t.Periph("TIMER0");
    CRegister *ctrl = Tree::Reg(timer0, "CTRL");
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(QStringLiteral("CONTROL"), ctrl->DisplayName);
    // CTRL states 32 itself, which wins over the 16 of its peripheral; CNT below states nothing
    // and gets the 16.
    EXPECT_EQ(32u, ctrl->Size);
    EXPECT_EQ(7u, ctrl->WriteConstraint.Maximum);
    EXPECT_EQ(16u, Tree::Reg(timer0, "CNT")->Size) << "the peripheral's size";
    // The unknown word does not clear the access: the read-write given at the device still
    // applies.
    EXPECT_EQ(int(REG_ACCESS_READ_WRITE), Tree::Reg(timer0, "CNT")->Access) << "writeOnce is not recognised";
    EXPECT_EQ(0, Tree::Reg(timer0, "FLAGS")->CpuModeDependent) << "the word true is no number";
    EXPECT_EQ(1, t.Periph("UART")->CpuModeDependent);

    // A mask is the width's ones shifted to lsb: [7:4] gives width 7 - 4 + 1 = 4 and mask 0xF << 4
    // = 0xF0. A field whose range is reversed or missing stays in the register with width 0 and
    // mask 0, so code that walks the fields must cope with an empty one.
    struct FieldCase {
        const char *name;
        U8 lsb, width;
        U64 mask;
        I32 access;
    } const fields[] = {
        {"EN", 0, 1, 0x1, REG_ACCESS_READ_WRITE},
        {"MODE", 4, 4, 0xF0, REG_ACCESS_READ_ONLY},
        {"IRQ", 12, 1, 0x1000, REG_ACCESS_READ_WRITE},
        {"BAD", 0, 0, 0, REG_ACCESS_READ_WRITE},   // lsb above msb
        {"NONE", 0, 0, 0, REG_ACCESS_READ_WRITE},  // no bit range
    };
    for (const FieldCase &f : fields) {
        SCOPED_TRACE(f.name);
        const CRegisterField *field = Tree::Field(ctrl, f.name);
        ASSERT_TRUE(field);
        EXPECT_EQ(f.lsb, field->Lsb);
        EXPECT_EQ(f.width, field->Width);
        EXPECT_EQ(f.mask, field->Mask);
        EXPECT_EQ(f.access, field->Access);
    }
    // Fields at bits 0 to 12 make the register's used span.
    EXPECT_EQ(0u, ctrl->UsedLsb);
    // The span runs from the lowest to the highest bit of the fields, gaps included: bits 1 to 3
    // and 8 to 11 belong to no field here, yet the mask is (1 << 13) - 1 = 0x1FFF.
    EXPECT_EQ(13u, ctrl->UsedWidth);
    EXPECT_EQ(0x1FFFu, ctrl->UsedMask);
    const CRegisterField *irq = Tree::Field(ctrl, "IRQ");
    EXPECT_EQ(int(MODIFIED_WRITE_ONE_TO_CLEAR), irq->ModifiedWriteValues);
    EXPECT_EQ(int(READ_ACTION_CLEAR), irq->ReadAction);
    // CTRL has a write constraint, but the field does not count it as its own.
    EXPECT_FALSE(Tree::Field(ctrl, "EN")->HasOwnWriteConstraint);

    // Enumerated values: a don't-care pattern names the values nobody else names.
    const CRegisterField *en = Tree::Field(ctrl, "EN");
    // ANY has the pattern #x, which stands for 0 and 1. Both are named by OFF and ON already, so
    // it adds no entry.
    ASSERT_EQ(2u, en->EnumValues.size());
    EXPECT_EQ(QStringLiteral("OFF"), en->EnumValues.at(0).Name);
    EXPECT_EQ(QStringLiteral("ON"), en->EnumValues.at(1).Name);
    const CRegisterField *mode = Tree::Field(ctrl, "MODE");
    // #01xx stands for 4 to 7. FAST names 5, so SLOW is left with 4, 6 and 7, each with its
    // description.
    EXPECT_EQ(QStringLiteral("SLOW"), mode->EnumValues.at(4).Name);
    EXPECT_EQ(QStringLiteral("Slow mode"), mode->EnumValues.at(7).Description);
    // In MODE the pattern stands before the plain number and in EN behind it; the plain number
    // wins in both orders.
    EXPECT_EQ(QStringLiteral("FAST"), mode->EnumValues.at(5).Name) << "a plain number wins over the pattern";
    // ParseNumber writes 0 for "abc", so a reader that ignored its result would give the name
    // BROKEN to the value 0.
    EXPECT_EQ(0u, mode->EnumValues.count(0)) << "a value that is no number names nothing";

    // Field arrays keep the element's width; dimIncrement is the distance.
    CRegister *flags = Tree::Reg(timer0, "FLAGS");
    // Two arrays of eight elements each make sixteen separate fields.
    ASSERT_EQ(16u, flags->Children.size());
    EXPECT_EQ(0x2u, Tree::Field(flags, "F0")->Mask);
    // F7 starts at bit 1 + 7 * 2 = 15. The bits between the elements belong to none of them, as
    // the width stays 1 and does not grow to the distance of 2.
    EXPECT_EQ(0x8000u, Tree::Field(flags, "F7")->Mask);
    EXPECT_EQ(1u, Tree::Field(flags, "F7")->Width);
    // W7 starts at bit 20 + 7 * 4 = 48, so masks have to be computed in 64 bits. The ull suffix is
    // needed here for the same reason: a shift by 48 is undefined for a 32-bit int.
    EXPECT_EQ(0x3ull << 48, Tree::Field(flags, "W7")->Mask);

    // Register arrays: unexpanded ones keep their %s.
    EXPECT_EQ(nullptr, Tree::Reg(timer0, "CAPITAL0")) << "Dim is not dim";
    EXPECT_TRUE(Tree::Reg(timer0, "NOARRAY%s"));
}

// TIMER1 gives no registers and takes those of TIMER0, while TIMER2 derives from TIMER1 and brings
// its own. The test covers what is copied, what is replaced and what stays out of the name index.
TEST(SvdReader, DerivedPeripheralsCopyTheirBase)
{
    Tree t;
    ASSERT_EQ(SVD_READ_OK, t.Read(kDevice));
    CPeripheral *timer0 = t.Periph("TIMER0");
    CPeripheral *timer1 = t.Periph("TIMER1");
    CPeripheral *timer2 = t.Periph("TIMER2");
    ASSERT_TRUE(timer1 && timer2);
    EXPECT_EQ(0x40001000u, timer1->BaseAddress);
    EXPECT_EQ(Tree::Names(timer0), Tree::Names(timer1));
    EXPECT_EQ(QStringLiteral("TIM"), timer1->GroupName);
    // The address block is stated in TIMER0 alone, so finding one here shows that it was copied
    // too.
    ASSERT_EQ(1u, timer1->AddressBlocks.size());
    // A copy, not a share: its fields are its own.
    CRegisterField *copied = Tree::Field(Tree::Reg(timer1, "CTRL"), "MODE");
    ASSERT_TRUE(copied);
    // The pointers must differ: with shared fields, a change in one timer would show up in the
    // other.
    EXPECT_NE(Tree::Field(Tree::Reg(timer0, "CTRL"), "MODE"), copied);
    EXPECT_EQ(QStringLiteral("SLOW"), copied->EnumValues.at(4).Name);
    EXPECT_EQ(Tree::Reg(timer1, "CTRL"), copied->Parent);
    // A derived peripheral with registers of its own has only those.
    EXPECT_EQ("ONLY", Str(Tree::Names(timer2)));
    // Registers taken over are not indexed: CTRL is entered once, by TIMER0.
    EXPECT_EQ(1, t.tree.ItemsByKind[REG_ITEM_REGISTER].count(QStringLiteral("CTRL")));
}

// A further device file does not get a root of its own. Its peripherals go into the groups already
// there, and the loose ones are sorted again together with the old ones.
TEST(SvdReader, ASecondDeviceFileJoinsTheSameRoot)
{
    Tree t;
    ASSERT_EQ(SVD_READ_OK, t.Read(kDevice));
    // DMA1 is the sole member of TIM in this file. It still does not become a loose peripheral,
    // because the tree already has a group of that name. ADC repeats a name from the first file
    // with another address.
    const char second[] = R"(<device><name>MORE</name><peripherals>
        <peripheral><name>ADC</name><baseAddress>0x61000000</baseAddress></peripheral>
        <peripheral><name>AAA</name><baseAddress>0x62000000</baseAddress></peripheral>
        <peripheral><name>DMA1</name><groupName>TIM</groupName><baseAddress>0x63000000</baseAddress></peripheral>
      </peripherals></device>)";
    ASSERT_EQ(SVD_READ_OK, t.Read(second, true, "second.svd"));
    ASSERT_EQ(1u, t.tree.TopItems.size());
    CRegisterGroup *root = t.tree.GetPeripheralsRoot();
    EXPECT_EQ("TIM,AAA,ADC,BIG,UART", Str(Tree::Names(root)));
    // Members of a group keep the order in which they were read: DMA1 comes last although it would
    // sort before TIMER0.
    EXPECT_EQ("TIMER0,TIMER1,TIMER2,DMA1", Str(Tree::Names(root->Children[0])));
    // The later ADC takes the place of the earlier one.
    EXPECT_EQ(0x61000000u, AsPeripheral(root->Children[2])->BaseAddress);
    // The lookup by name must agree with the tree, so the replaced ADC may not be left behind in
    // the index.
    EXPECT_EQ(0x61000000u, t.Periph("ADC")->BaseAddress);
}

// --- CPU register set description files ----------------------------------------------------

namespace {

// CTRL has an id in place of an index, D0 goes into a sub-group through its groupName, and the
// index of TOO_BIG is 2 to the power of 32, one more than 32 bits can hold. The derived group Copy
// makes no top item: the test below counts just Core, Extra and the peripherals.
const char kCpu[] = R"(<CPU><name>core</name><groups>
  <group><name>Core</name><cpumodedependent>1</cpumodedependent><registers>
    <register><name>R0</name><index>0</index></register>
    <register><name>R13</name><aliasName>SP</aliasName><index>0xD</index></register>
    <register><name>XPSR</name><index>16</index><fields>
      <field><name>N</name><bitOffset>31</bitOffset><bitWidth>1</bitWidth></field></fields></register>
    <register><name>CTRL</name><id>CONTROL</id></register>
    <register><name>D0</name><groupName>FPU</groupName><index>40</index><type>double</type><size>64</size></register>
  </registers></group>
  <group derivedFrom="Core"><name>Copy</name></group>
  <group><name>Extra</name><registers><register><name>TOO_BIG</name><index>0x100000000</index></register></registers></group>
</groups></CPU>)";

} // namespace

// The append flag decides where the groups of a CPU file go relative to what the tree already
// holds: false puts them in front, true behind. Both ways keep the file's own order.
TEST(SvdReader, CpuFilePutsItsGroupsInFrontOrBehind)
{
    Tree t;
    ASSERT_EQ(SVD_READ_OK, t.Read(kDevice));
    ASSERT_EQ(SVD_READ_OK, t.Read(kCpu, false, "core.xml"));
    ASSERT_EQ(3u, t.tree.TopItems.size());
    EXPECT_EQ(QStringLiteral("Core"), t.tree.TopItems[0]->Name) << "in front, in file order";
    EXPECT_EQ(QStringLiteral("Extra"), t.tree.TopItems[1]->Name);
    EXPECT_EQ(QStringLiteral("Peripherals"), t.tree.TopItems[2]->Name);
    EXPECT_EQ(0, t.tree.LoadedFiles.value(Util::Hash32(QStringLiteral("core.xml")), -1));

    // A second tree is needed because the first one already holds the CPU groups. Here the order
    // is Peripherals, Core, Extra, so index 2 is the last group of the file.
    Tree appended;
    ASSERT_EQ(SVD_READ_OK, appended.Read(kDevice));
    ASSERT_EQ(SVD_READ_OK, appended.Read(kCpu, true, "core.xml"));
    EXPECT_EQ(QStringLiteral("Extra"), appended.tree.TopItems[2]->Name) << "behind, in file order";

    CRegisterItem *core = t.tree.TopItems[0];
    EXPECT_EQ(REG_ITEM_CPU_GROUP, core->Kind);
    EXPECT_EQ(1, AsGroup(core)->CpuModeDependent);
    EXPECT_EQ(13u, Tree::Reg(core, "R13")->Index) << "plain numbers are C numbers";
    // A number that does not fit leaves the index at 0.
    EXPECT_EQ(0u, Tree::Reg(t.tree.TopItems[1], "TOO_BIG")->Index);
    EXPECT_EQ(int(BASE_TYPE_DOUBLE), Tree::Reg(core, "D0")->ValueType);
    // Core registers by index, sub-groups included, coprocessor registers not.
    EXPECT_EQ(QList<CRegister *> {Tree::Reg(core, "R13")}, t.tree.GetRegsByIndex(13));
    // D0 sits in the FPU sub-group and is still found by its index, so the search does not stop at
    // the group's direct children.
    EXPECT_EQ(QList<CRegister *> {Tree::Reg(core, "D0")}, t.tree.GetRegsByIndex(40));
    // CTRL states no index, so a plain default of 0 would make it look like R0. Entering it by
    // index would let a read of register 0 reach the wrong register.
    for (CRegister *reg : t.tree.GetRegsByIndex(0))
        EXPECT_NE(QStringLiteral("CTRL"), reg->Name) << "a register with an Id has no index";
    // The device file's root was not touched by the CPU file.
    EXPECT_EQ(t.tree.GetPeripheralsRoot(), t.tree.TopItems[2]);
}

// --- Broken files ---------------------------------------------------------------------------------

TEST(SvdReader, BrokenFilesChangeNothing)
{
    // The results tell two failures apart: SVD_READ_NO_DOCUMENT when no well-formed document can
    // be read, and SVD_READ_OTHER_KIND when the XML is fine but its root is neither a device nor a
    // CPU.
    struct Case {
        const char *name;
        const char *xml;
        int result;
    } const cases[] = {
        {"not well-formed", "<device><peripherals><peripheral></device>", SVD_READ_NO_DOCUMENT},
        {"empty", "", SVD_READ_NO_DOCUMENT},
        {"another root", "<memory><peripherals/></memory>", SVD_READ_OTHER_KIND},
        {"text only", "just text", SVD_READ_NO_DOCUMENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        EXPECT_EQ(c.result, t.Read(c.xml));
        EXPECT_TRUE(t.tree.TopItems.empty());
        // A file that failed must not be recorded as loaded, and no empty root may be left behind
        // in the tree.
        EXPECT_TRUE(t.tree.LoadedFiles.isEmpty());
    }
    Tree missing;
    // A file that cannot be opened gives the same result as one that cannot be parsed.
    EXPECT_EQ(SVD_READ_NO_DOCUMENT, missing.tree.ReadFile(QStringLiteral("/nonexistent/x.svd"), true));
}

TEST(SvdReader, MultiplyingArraysStopAtTheItemLimit)
{
    // Each derived peripheral copies 100 registers of 32 fields: a file of a
    // few kilobytes that would otherwise make millions of items.
    QByteArray xml = "<device><peripherals><peripheral><name>P0</name><registers>"
                     "<register><name>R%s</name><dim>100</dim><dimIncrement>4</dimIncrement><fields>"
                     "<field><name>F%s</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth>"
                     "<dim>32</dim><dimIncrement>1</dimIncrement></field></fields></register>"
                     "</registers></peripheral>";
    // P1 derives from P0, P2 from P1 and so on up to P399. With 100 registers and 3200 fields, a
    // peripheral comes to 3301 items, so the 400 of them would make about 1.3 million.
    for (int i = 1; i < 400; ++i)
        xml += QStringLiteral("<peripheral derivedFrom=\"P%1\"><name>P%2</name></peripheral>").arg(i - 1).arg(i).toLatin1();
    xml += "</peripherals></device>";
    CRegisterTree tree(32);
    // The limit has to be set before the read, as it is checked while items are being made. 50000
    // / 3301 leaves room for about 15 complete peripherals.
    tree.MaxItems = 50000;
    EXPECT_EQ(SVD_READ_TOO_MANY_ITEMS, tree.ReadData(xml, QStringLiteral("big.svd"), true));
    // Unlike a broken file, a read stopped by the limit reports its result and still leaves a
    // usable root.
    ASSERT_TRUE(tree.GetPeripheralsRoot());
    U64 items = 0;
    for (const CRegisterItem *top : tree.TopItems)
        items += CountRegisterItems(*top);
    EXPECT_LE(items, 50000u + 10);
    // The peripherals have no groupName, so they hang directly below the root and its child count
    // is the number of peripherals read.
    EXPECT_GE(tree.GetPeripheralsRoot()->Children.size(), 10u) << "what was read before the limit stays";
}

// --- Real files against an independent reading ---------------------------------------------------

TEST(SvdReader, VendorFileAgreesWithAnIndependentReading)
{
    // The directory is a string literal defined by the build, joined with the file name at compile
    // time.
    const QString path = QStringLiteral(TAVIX_SVD_DIR "/STM32F405.svd");
    CRegisterTree tree(32);
    ASSERT_EQ(SVD_READ_OK, tree.ReadFile(path, true));
    QString error;
    // Both readings are brought into the same form, a map from "PERIPHERAL.REGISTER" to address
    // and fields, so that they can be compared entry by entry. The reference parses the XML with
    // code of its own, so a mistake in the reader is not simply repeated on the other side.
    const QMap<QString, SvdReference::Register> reference = SvdReference::ReadFile(path, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QMap<QString, SvdReference::Register> ours = SvdReference::FromTree(tree);
    ASSERT_GT(reference.size(), 1000) << "derived peripherals included";
    // The loop below walks the reference's keys, so a register that exists just in our tree would
    // go unnoticed without this comparison of sizes.
    EXPECT_EQ(reference.size(), ours.size());
    int differ = 0;
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        // value() gives a default Register for a missing key, so a register our reader lost
        // normally counts as a difference as well.
        if (ours.value(it.key()) == it.value())
            continue;
        // Details are printed for the first nine differences; the counter runs on, so the check
        // behind the loop reports the full number.
        if (++differ < 10)
            ADD_FAILURE() << it.key().toStdString() << ": address 0x" << std::hex << ours.value(it.key()).address
                          << " against 0x" << it.value().address;
    }
    EXPECT_EQ(0, differ);
    // Spot checks with the reference manual's addresses.
    EXPECT_EQ(0x40020014u, ours.value(QStringLiteral("GPIOA.ODR")).address);
    // The register offset 0x14 is the same as in GPIOA.ODR, below a base address that is 0x400
    // higher.
    EXPECT_EQ(0x40020414u, ours.value(QStringLiteral("GPIOB.ODR")).address) << "a derived peripheral";
    // The flat map has no groups, so this one is looked up in the tree itself.
    EXPECT_TRUE(tree.FindPeripheralGroup(QStringLiteral("GPIO")));
}

TEST(SvdReader, OwnDescriptionFilesAgreeWithAnIndependentReading)
{
    // These files are compared as whole maps in one step, without a report per register.
    for (const char *file : {"SimCortexM.svd", "SimRV32.svd"}) {
        SCOPED_TRACE(file);
        const QString path = QStringLiteral(TAVIX_REGISTERS_DIR "/") + QLatin1String(file);
        CRegisterTree tree(32);
        ASSERT_EQ(SVD_READ_OK, tree.ReadFile(path, true));
        QString error;
        const auto reference = SvdReference::ReadFile(path, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // Two empty maps would be equal, so the comparison means something just when the reference
        // found registers.
        ASSERT_FALSE(reference.isEmpty());
        EXPECT_EQ(reference, SvdReference::FromTree(tree));
    }
    // The trees of the loop are gone by now, so the file is read once more for the spot checks.
    CRegisterTree tree(32);
    ASSERT_EQ(SVD_READ_OK, tree.ReadFile(QStringLiteral(TAVIX_REGISTERS_DIR "/SimCortexM.svd"), true));
    const auto ours = SvdReference::FromTree(tree);
    // PORT31 is element 31 of an array with a distance of 4 bytes: 31 * 4 = 0x7C.
    EXPECT_EQ(0xE000007Cu, ours.value(QStringLiteral("ITM.PORT31")).address);
    EXPECT_EQ(0xE0001048u, ours.value(QStringLiteral("DWT.FUNCTION2")).address) << "in a cluster";
    // With names counted from 1, SHPR2 is the second element and lies one increment above the
    // first, not two. The index gives the name, and the position in the array gives the address.
    EXPECT_EQ(0xE000ED1Cu, ours.value(QStringLiteral("SCB.SHPR2")).address) << "dimIndex from 1";
    // The reference reads peripherals alone, so for the CPU files the test checks that they load
    // and that their first group is a CPU group that depends on the CPU mode.
    for (const char *file : {"CortexM.xml", "RV32.xml"}) {
        SCOPED_TRACE(file);
        CRegisterTree cpu(32);
        ASSERT_EQ(SVD_READ_OK, cpu.ReadFile(QStringLiteral(TAVIX_REGISTERS_DIR "/") + QLatin1String(file), true));
        ASSERT_FALSE(cpu.TopItems.empty());
        EXPECT_EQ(REG_ITEM_CPU_GROUP, cpu.TopItems[0]->Kind);
        EXPECT_EQ(1, AsGroup(cpu.TopItems[0])->CpuModeDependent);
    }
}
