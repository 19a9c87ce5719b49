// The register table model without a target: cell texts, names and indexes, loading, and the checks and merges of edits.
#include "RegisterTestUtil.h"

#include "app/Engine.h"
#include "foundation/Format.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/ToolTip.h"

#include <QSignalSpy>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace RegisterTest;

namespace {

// Drives the register table model through a real window with no target attached: two register
// descriptions are written to disk and loaded, values are injected as if they had been read, and
// texts, tool tips, indexes and menus are compared with literals. Edits enter through the model's
// edit role or its write call, and a command recorder shows which target command, if any, came
// out. Refused writes are checked through the result code and captured console messages. The bus
// value arithmetic of modified-write rules is also checked directly, against a small bit-by-bit
// simulation of the hardware. The fixture builds everything anew for each test, so values and
// formats last only within one test.
const char kCpuFile[] = R"(<cpu><groups>
 <group><name>Core</name><registers>
  <register><name>R0</name><index>0</index></register>
  <register><name>SP</name><aliasName>R13</aliasName><index>13</index></register>
  <register><name>CTRL</name><displayName>CONTROL</displayName><index>5</index>
   <writeConstraint><range><minimum>0</minimum><maximum>7</maximum></range></writeConstraint></register>
  <register><name>PSR</name><index>16</index><fields>
   <field><name>N</name><bitOffset>31</bitOffset><bitWidth>1</bitWidth></field>
   <field><name>Z</name><bitOffset>30</bitOffset><bitWidth>1</bitWidth></field>
   <field><name>C</name><bitOffset>29</bitOffset><bitWidth>1</bitWidth></field>
   <field><name>V</name><bitOffset>28</bitOffset><bitWidth>1</bitWidth></field>
   <field><name>GE</name><bitOffset>16</bitOffset><bitWidth>4</bitWidth></field></fields></register>
  <register><name>MANY</name><index>17</index><fields>
   <field><name>A%s</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth><dim>11</dim><dimIncrement>1</dimIncrement></field>
  </fields></register>
  <register><name>FIELDS</name><index>18</index><fields>
   <field><name>W12</name><bitRange>[11:0]</bitRange></field>
   <field><name>W5</name><bitRange>[16:12]</bitRange></field>
   <field><name>E</name><bitRange>[21:20]</bitRange><enumeratedValues>
    <enumeratedValue><name>ENABLED</name><description>Turned on</description><value>2</value></enumeratedValue>
   </enumeratedValues></field>
   <field><name>B</name><bitRange>[23:22]</bitRange></field></fields></register>
  <register><name>S0</name><index>24</index><type>float</type></register>
  <register><name>LOCKED</name><index>19</index><writeConstraint><writeAsRead>1</writeAsRead></writeConstraint></register>
  <register><name>RO</name><index>20</index><access>read-only</access></register>
  <register><name>PICK</name><index>21</index><fields>
   <field><name>SEL</name><bitRange>[1:0]</bitRange>
    <writeConstraint><useEnumeratedValues>1</useEnumeratedValues></writeConstraint>
    <enumeratedValues><enumeratedValue><name>A</name><value>0</value></enumeratedValue>
     <enumeratedValue><name>B</name><value>2</value></enumeratedValue></enumeratedValues></field></fields></register>
  <register><name>PRIMASK</name><id>PRIMASK</id></register>
 </registers></group>
 <group><name>Big</name><registers>
  <register><name>B%s</name><index>30</index><dim>17</dim><dimIncrement>1</dimIncrement></register>
 </registers></group>
</groups></cpu>)";

// Memory-mapped registers: an address is the base plus the offset, so HALF is at 0x20010000 + 0x14
// = 0x20010014. The sizes 64, 24 and 16 exist to pick different write commands, and MIXED puts
// fields with different write rules side by side.
const char kDeviceFile[] = R"(<device><name>T</name><peripherals><peripheral><name>PER</name>
 <baseAddress>0x20010000</baseAddress><registers>
  <register><name>STATUS</name><addressOffset>0</addressOffset><modifiedWriteValues>oneToClear</modifiedWriteValues>
   <fields><field><name>FLAGS</name><bitRange>[3:2]</bitRange></field></fields></register>
  <register><name>MIXED</name><addressOffset>4</addressOffset><fields>
   <field><name>MODE</name><bitRange>[7:4]</bitRange></field>
   <field><name>DONE</name><bitRange>[0:0]</bitRange><modifiedWriteValues>oneToClear</modifiedWriteValues></field>
   <field><name>ERR</name><bitRange>[1:1]</bitRange><modifiedWriteValues>zeroToClear</modifiedWriteValues></field>
  </fields></register>
  <register><name>WIDE</name><addressOffset>8</addressOffset><size>64</size></register>
  <register><name>ODD</name><addressOffset>0x10</addressOffset><size>24</size></register>
  <register><name>HALF</name><addressOffset>0x14</addressOffset><size>16</size></register>
 </registers></peripheral></peripherals></device>)";

// Tests address top items by position, relying on the order of the loaded file: Core is item 0 and
// Big is item 1. Changing the groups above means checking those positions too.
class RegisterModel : public ::testing::Test {
protected:
    // The order matters: the files must exist before the load, and the recorder needs the window.
    // A failed assertion here skips the test body but not TearDown, which copes because both
    // pointers are still null then.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_cpu = WriteFile(m_dir, QStringLiteral("core.xml"), kCpuFile);
        m_device = WriteFile(m_dir, QStringLiteral("test.svd"), kDeviceFile);
        m_window = new CRegisterWindow(nullptr);
        m_model = m_window->GetRegModel();
        m_model->Load({m_cpu, m_device});
        m_commands = std::make_unique<CWriteCommands>(nullptr, m_window);
    }
    // The recorder was given the window's pointer, so it goes first. The window has no parent to
    // delete it and is deleted by hand.
    void TearDown() override
    {
        m_commands.reset();
        delete m_window;
    }
    // Looks a register up by its name, peripheral registers included; a display name does not
    // match. The result is null when the name is not in the loaded files.
    CRegister *Reg(const char *name) { return m_model->GetCPReg(QString::fromLatin1(name)); }
    CRegisterField *Field(const char *reg, const char *name)
    {
        // The search is limited to items of the field kind directly below the register.
        return AsField(CRegisterTree::FindChild(Reg(reg), REG_ITEM_FIELD, QString::fromLatin1(name)));
    }
    // Column 1 is the value column, the one that is edited and formatted; column 0 holds the name.
    QModelIndex Index(const CRegisterItem *item, int col = 1) { return m_model->IndexOf(item, col); }
    // Poses as an answer for a single register. A null status array means that no read failed.
    void SetValue(U32 index, U64 value) { m_model->SetRegValues(1, &index, &value, nullptr, false); }
    QString Text(const CRegisterItem *item) { return m_model->data(Index(item)).toString(); }
    // The tool tip's rows as "label=value".
    QStringList TipRows(const CRegisterItem *item)
    {
        QString text;
        QStringList labels, values, rows;
        // Keeps two cases apart: "none" is an item without a tool tip, an empty list is a tool tip
        // without rows.
        if (!m_model->GetToolTipContent(Index(item), &text, &labels, &values))
            return {QStringLiteral("none")};
        // A label without a matching value gives "label=" rather than an index out of range.
        for (qsizetype i = 0; i < labels.size(); ++i)
            rows << labels[i] + QLatin1Char('=') + values.value(i);
        return rows;
    }
    // Takes the way of an editor's text, through the edit role. Older commands are dropped first,
    // so after a call the recorded lines belong to this edit alone, and an empty list means that
    // nothing was sent.
    int Write(CRegisterItem *item, const QString &text)
    {
        m_commands->lines.clear();
        return m_model->setData(Index(item), text, Qt::EditRole) ? 1 : 0;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    CEngine m_engine;
    // Removes the directory and the written files when the fixture is destroyed.
    QTemporaryDir m_dir;
    QString m_cpu, m_device;
    CRegisterWindow *m_window = nullptr;
    CRegistersDataModel *m_model = nullptr;
    // A pointer rather than a plain member, so that a test can take the command handler away
    // halfway.
    std::unique_ptr<CWriteCommands> m_commands;
};

const QChar kSep = Util::DIGIT_SEPARATOR;

} // namespace

// The steps build on each other: a format stays in force until the next one is set, and a stored
// value until it is replaced.
TEST_F(RegisterModel, ValueTextsFollowTheFormats)
{
    EXPECT_EQ(QString(), Text(Reg("R0"))) << "no value and no target: nothing";
    SetValue(0, 0x12);
    EXPECT_EQ(Util::FormatHex(0x12, 8, true, true), Text(Reg("R0"))) << "a 32-bit register in eight digits";
    m_window->SetDisplayFormat(DISPLAY_FORMAT_DEC);
    EXPECT_EQ(QStringLiteral("18"), Text(Reg("R0")));
    m_window->SetDisplayFormat(DISPLAY_FORMAT_BINARY);
    // 0x12 is 10010, five digits, so 27 zeros fill it up to 32.
    EXPECT_EQ(QStringLiteral("b'") + QString(27, QLatin1Char('0')) + QStringLiteral("10010"), Text(Reg("R0")))
        << "registers are not grouped";
    m_window->SetDisplayFormat(DISPLAY_FORMAT_AUTO);

    // Flag letters of the one-bit fields, upper case when set; none beyond ten.
    SetValue(16, 0x60000000);
    // 0x60000000 has bits 30 and 29 set, hence upper case Z and C, while N (31) and V (28) stay
    // lower case. GE is four bits wide and gives no letter.
    EXPECT_TRUE(Text(Reg("PSR")).endsWith(QStringLiteral(" (nZCv)"))) << Text(Reg("PSR")).toStdString();
    // With false the text is the bare number, without the flag letters.
    EXPECT_EQ(Util::FormatHex(0x60000000, 8, true, true), m_model->GetValueText(Index(Reg("PSR")), false));
    SetValue(17, 0x7FF);
    EXPECT_FALSE(Text(Reg("MANY")).contains(QLatin1Char('('))) << "eleven one-bit fields";

    // Fields: binary grouped by four from the right, the prefix kept whole.
    const U64 fields = 0xABC | (0x15ull << 12) | (2ull << 20) | (1ull << 22);
    // Makes 0x615ABC: W12 is 0xABC, W5 is 0x15, E is 2 and B is 1.
    SetValue(18, fields);
    // Twelve digits split evenly into three groups, so a separator also stands between the prefix
    // and the first group.
    EXPECT_EQ(QStringLiteral("b'") + kSep + QStringLiteral("1010") + kSep + QStringLiteral("1011") + kSep
                  + QStringLiteral("1100"),
              Text(Field("FIELDS", "W12")));
    // 0x15 is 10101: counted from the right, 0101 is one group and the remaining 1 follows the
    // prefix directly.
    EXPECT_EQ(QStringLiteral("b'1") + kSep + QStringLiteral("0101"), Text(Field("FIELDS", "W5")));
    EXPECT_EQ(QStringLiteral("ENABLED"), Text(Field("FIELDS", "E"))) << "the name of the value";
    m_model->FieldDisplayFormat = DISPLAY_FORMAT_HEX;
    EXPECT_EQ(QStringLiteral("0xABC"), Text(Field("FIELDS", "W12"))) << "three digits of 12 bits";
    // The IEEE 754 single precision pattern of 1.5: exponent field 127, so a scale of 1, and a
    // fraction of one half.
    SetValue(24, 0x3FC00000);
    EXPECT_EQ(QStringLiteral("1.5"), Text(Reg("S0")));

    // The display name.
    EXPECT_EQ(QStringLiteral("CONTROL"), m_model->data(Index(Reg("CTRL"), 0)).toString());
    // The display name is for showing only; a lookup needs the register's own name, CTRL.
    EXPECT_EQ(nullptr, m_model->GetCPReg(QStringLiteral("CONTROL")));
}

// Which rows appear depends on the kind of item, its width and whether a value is known.
TEST_F(RegisterModel, ToolTipsDescribeTheValue)
{
    EXPECT_EQ(QStringList {QStringLiteral("none")}, TipRows(m_model->GetTree().TopItems[0])) << "groups have none";
    EXPECT_TRUE(TipRows(Reg("R0")).isEmpty()) << "no value, no address";
    // Makes 0x201041: W12 is 0x41 (65, the letter A), W5 is 1, E is 2 and B is 0.
    const U64 fields = 0x41 | (1ull << 12) | (2ull << 20) | (0ull << 22);
    SetValue(18, fields);
    const U64 reg = fields;
    // The 12-bit field lists its value in several notations, the narrower ones in a single row. E
    // adds the description of its enumerated value 2; B has no named values and shows the number
    // alone.
    struct Case {
        const char *field;
        QStringList rows;
    } const cases[] = {
        {"W12", {"hex=0x041", "dec=65", QStringLiteral("bin=0000 0100 0001"), "ascii=A"}},
        {"W5", {"value=1"}},
        {"E", {"value=2 (Turned on)"}},
        {"B", {"value=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.rows, TipRows(Field("FIELDS", c.field)));
    }
    // Unlike the wide field, the whole register has neither a binary nor an ASCII row.
    EXPECT_EQ((QStringList {QStringLiteral("hex=") + Util::FormatHex(reg, 8, true, true),
                            QStringLiteral("dec=") + Util::FormatDec(reg, true)}),
              TipRows(Reg("FIELDS")));
    SetValue(24, 0x3FC00000);
    EXPECT_EQ(QStringList {QStringLiteral("value=1.5")}, TipRows(Reg("S0")));
    // A peripheral shows its address, a memory-mapped register its address too.
    const CRegisterItem *periph = m_model->GetTree().FindPeripheral(QStringLiteral("PER"));
    EXPECT_EQ(QStringList {QStringLiteral("Address=") + Util::FormatHex(0x20010000, 8, true, true)}, TipRows(periph));
    // No value was stored for MIXED, so the address is its only row.
    EXPECT_EQ(QStringList {QStringLiteral("Address=") + Util::FormatHex(0x20010004, 8, true, true)}, TipRows(Reg("MIXED")));
    // The tool tip itself gets the display name and the description.
    EXPECT_TRUE(m_model->GetToolTipText(Index(Reg("CTRL"))).startsWith(QStringLiteral("CONTROL")));
}

// Covers the lookups from name to index and back, including the answers for names and indexes that
// the files do not define.
TEST_F(RegisterModel, NamesAndIndexes)
{
    EXPECT_EQ(13, m_model->GetVexloRegIdx(QStringLiteral("sp")));
    EXPECT_EQ(13, m_model->GetVexloRegIdx(QStringLiteral("r13"))) << "an alias, without case";
    EXPECT_EQ(-1, m_model->GetVexloRegIdx(QString()));
    EXPECT_EQ(-1, m_model->GetVexloRegIdx(QStringLiteral("PRIMASK"))) << "read by name, not by index";
    EXPECT_EQ(QStringList {QStringLiteral("MANY")}, m_model->GetRegNames(17, true));
    // An index that no register claims still gets a name, made from R and the number.
    EXPECT_EQ(QStringList {QStringLiteral("R99")}, m_model->GetRegNames(99, true));
    EXPECT_TRUE(m_model->GetRegNames(13, false).isEmpty()) << "no core support plugin maps logical indexes";
    EXPECT_EQ(QStringLiteral("R13"), m_model->GetRegNameAlias(QStringLiteral("SP")));
    EXPECT_TRUE(m_model->HasCpuSvdFile(m_cpu.toUpper())) << "paths compare without case";
    EXPECT_FALSE(m_model->HasPeripheralSvdFile(m_cpu));
    // An empty path asks whether any peripheral file is loaded at all.
    EXPECT_TRUE(m_model->HasPeripheralSvdFile(QString()));
}

// The new list decides: if it still holds each loaded file, only the additional ones are read; if
// one is missing, the tree is built again from the list.
TEST_F(RegisterModel, LoadsAddToOrRebuildTheTree)
{
    const QString extra = WriteFile(m_dir, QStringLiteral("extra.xml"),
                                    "<cpu><groups><group><name>Extra</name></group></groups></cpu>");
    m_model->Load({m_cpu, m_device, extra});
    const auto &top = m_model->GetTree().TopItems;
    ASSERT_EQ(4u, top.size());
    EXPECT_EQ(QStringLiteral("Extra"), top[0]->Name) << "an added file's groups come first";
    EXPECT_EQ(0, top[0]->Row);
    // The older items moved down by one, and their stored rows must follow, since the last of
    // three was at row 2 before.
    EXPECT_EQ(3, top[3]->Row);
    // Neither of the first two files is in this list, so their groups and the peripheral
    // disappear. Items are looked up afresh afterwards.
    m_model->Load({extra});
    ASSERT_EQ(1u, m_model->GetTree().TopItems.size()) << "a list without a loaded file rebuilds";
    EXPECT_EQ(nullptr, Reg("R0"));
    EXPECT_FALSE(m_model->HasPeripheralSvdFile(QString()));
}

// An answer carries only register indexes, so the group it belongs to is recognized by its
// covering the whole group.
TEST_F(RegisterModel, AGroupIsRefreshedByAnAnswerForAllItsRegisters)
{
    CRegisterItem *big = m_model->GetTree().TopItems[1];
    ASSERT_EQ(QStringLiteral("Big"), big->Name);
    std::vector<U32> indexes;
    std::vector<U64> values;
    // Big holds 17 registers, B0 to B16, with the indexes 30 to 46; they get the values 100 to
    // 116.
    for (U32 i = 0; i < 17; ++i) {
        indexes.push_back(30 + i);
        values.push_back(100 + i);
    }
    const QModelIndex group = m_model->IndexOf(big);
    // One register short of the group: the values are stored, but the group's state stays 0.
    m_model->SetRegValues(16, indexes.data(), values.data(), nullptr, true);
    EXPECT_EQ(0, m_window->GetItemState(group)) << "16 values are another group's answer";
    bool valid = false;
    EXPECT_EQ(100u, m_model->GetRegValue(30, &valid));
    EXPECT_TRUE(valid) << "stored all the same";
    m_model->SetRegValues(17, indexes.data(), values.data(), nullptr, true);
    EXPECT_EQ(1, m_window->GetItemState(group));
    std::vector<U8> status(17, 0);
    // A status other than 0 marks a failed read, here for the fourth register, index 33.
    status[3] = 1;
    m_model->SetRegValues(17, indexes.data(), values.data(), status.data(), true);
    // The comma runs the read first, so that valid is up to date when it is tested; the extra
    // parentheses keep the macro from seeing two arguments.
    EXPECT_FALSE((m_model->GetRegValue(33, &valid), valid)) << "a failed read removes the value";
}

// The bus value of a write, checked against what the hardware does with it
// under each modified-write-values rule: every achievable field value is
// reached and no other bit changes.
TEST(RegisterWrites, BusValuesLeaveTheOtherBitsAlone)
{
    // Plays the peripheral: applies one bus write to the current content bit by bit under the
    // given rule and returns what the register holds afterwards. Bits outside the mask ignore the
    // write.
    const auto hardware = [](I32 code, U64 current, U64 bus, U64 mask) {
        U64 result = current;
        for (int bit = 0; bit < 32; ++bit) {
            const U64 b = 1ull << bit;
            if (!(mask & b))
                continue;
            const bool one = bus & b;
            switch (code) {
            case MODIFIED_WRITE_ONE_TO_CLEAR: if (one) result &= ~b; break;
            case MODIFIED_WRITE_ONE_TO_SET: if (one) result |= b; break;
            case MODIFIED_WRITE_ONE_TO_TOGGLE: if (one) result ^= b; break;
            case MODIFIED_WRITE_ZERO_TO_CLEAR: if (!one) result &= ~b; break;
            case MODIFIED_WRITE_ZERO_TO_SET: if (!one) result |= b; break;
            case MODIFIED_WRITE_ZERO_TO_TOGGLE: if (!one) result ^= b; break;
            // The plain rule: the written bit replaces the stored one.
            default: result = (result & ~b) | (bus & b); break;
            }
        }
        return result;
    };
    CRegisterGroup container(REG_ITEM_PERIPHERAL, QStringLiteral("P"), 32);
    // Relies on the rule codes being consecutive, from plain modify to zero-to-toggle.
    for (I32 code = MODIFIED_WRITE_MODIFY; code <= MODIFIED_WRITE_ZERO_TO_TOGGLE; ++code) {
        SCOPED_TRACE(code);
        // One register, the 2-bit field at bit 2 and the bits around it under one rule.
        CRegister reg(container, 32);
        // Set before the field is created. The example further down reuses one field for several
        // rules and therefore assigns both.
        reg.ModifiedWriteValues = code;
        auto *field = new CRegisterField(reg);
        field->Lsb = 2;
        field->Width = 2;
        field->Mask = 0xC;
        reg.Children.push_back(field);
        // All 16 contents of the low four bits with all 4 field values, which covers the field at
        // bits 2 and 3 and its neighbours at bits 0 and 1.
        for (U64 current = 0; current < 16; ++current) {
            for (U64 value = 0; value < 4; ++value) {
                bool needs = false;
                // Mask and value are in register position, not field position: field value 1 is
                // passed as 0x4.
                const U64 bus = CRegistersDataModel::ComposeWriteValue(reg, 0xC, value << 2, current, &needs);
                const U64 after = hardware(code, current, bus, 0xFFFFFFFF);
                EXPECT_EQ(current & ~0xCull, after & ~0xCull) << current << " " << value;
                // Clearing cannot set a bit, setting cannot clear one.
                const U64 reachable = code == MODIFIED_WRITE_ONE_TO_CLEAR || code == MODIFIED_WRITE_ZERO_TO_CLEAR
                                          ? (value << 2) & current
                                      : code == MODIFIED_WRITE_ONE_TO_SET || code == MODIFIED_WRITE_ZERO_TO_SET
                                          ? (value << 2) | (current & 0xC)
                                          : value << 2;
                // With a clearing rule, current 0x4 and field value 3, bit 3 cannot be raised, so
                // 0xC & 0x4 = 0x4 is expected. A toggle rule reaches every value, because the bus
                // value can be chosen from the difference to the current one.
                EXPECT_EQ(reachable, after & 0xC) << current << " " << value;
            }
        }
    }
    // The example of the register holding 0x0F and the value 1 written to the field.
    CRegister reg(container, 32);
    auto *field = new CRegisterField(reg);
    field->Lsb = 2;
    field->Width = 2;
    field->Mask = 0xC;
    reg.Children.push_back(field);
    // The field goes from 3 to 1, so bit 3 must fall. Modify writes 0x0F without bit 3, 0x07;
    // one-to-clear writes just that bit, 0x08; zero-to-clear writes ones everywhere else,
    // 0xFFFFFFF7. One-to-set writes 0x04 whatever the register holds, so it alone needs no current
    // value.
    struct Case {
        I32 code;
        U64 bus;
        bool needsCurrent;
    } const cases[] = {
        {MODIFIED_WRITE_MODIFY, 0x07, true},
        {MODIFIED_WRITE_ONE_TO_CLEAR, 0x08, true},
        {MODIFIED_WRITE_ONE_TO_SET, 0x04, false},
        {MODIFIED_WRITE_ZERO_TO_CLEAR, 0xFFFFFFF7, true},
    };
    for (const Case &c : cases) {
        reg.ModifiedWriteValues = field->ModifiedWriteValues = c.code;
        bool needs = false;
        EXPECT_EQ(c.bus, CRegistersDataModel::ComposeWriteValue(reg, 0xC, 0x4, 0x0F, &needs)) << c.code;
        EXPECT_EQ(c.needsCurrent, needs) << c.code;
    }
}

TEST_F(RegisterModel, SiblingFieldsKeepTheirOwnRules)
{
    // MODE written; DONE (write 1 to clear) and ERR (write 0 to clear) set and left alone.
    bool needs = false;
    // MODE gives 0x50. The neutral bit for DONE is 0 and for ERR is 1, so 0x02 is added. Writing
    // back the current 0x03 unchanged would give 0x53 and clear DONE by accident.
    const U64 bus = CRegistersDataModel::ComposeWriteValue(*Reg("MIXED"), 0xF0, 0x50, 0x03, &needs);
    EXPECT_EQ(0x52u, bus) << "DONE written 0, ERR written 1";
    EXPECT_TRUE(needs) << "the plain bits keep their current value";
}

TEST_F(RegisterModel, EditsWriteTheEditedItem)
{
    // The view's current item moves before an editor hands its text over.
    m_window->SetCurrentItem(m_window->MapFromSource(Index(Reg("R0"), 0)));
    // R0 is current while SP is edited: the command must name the item of the index, not the
    // current one. The blank between the digit groups is dropped.
    Write(Reg("SP"), QStringLiteral("0x2000 1000"));
    EXPECT_EQ(QStringList {QStringLiteral("Target.SetReg SP 0x20001000")}, m_commands->lines);
    Write(Reg("PRIMASK"), QStringLiteral("1"));
    EXPECT_EQ(QStringList {QStringLiteral("Target.SetReg PRIMASK 0x1")}, m_commands->lines) << "by its Id";
    Write(Reg("R0"), QStringLiteral("zz"));
    EXPECT_TRUE(m_commands->lines.isEmpty()) << "no number";
    EXPECT_FALSE(m_model->flags(Index(Reg("RO"))) & Qt::ItemIsEditable);
    EXPECT_TRUE(m_model->flags(Index(Reg("R0"))) & Qt::ItemIsEditable);
    // The name column is not editable even where the register is.
    EXPECT_FALSE(m_model->flags(Index(Reg("R0"), 0)) & Qt::ItemIsEditable);
    // The write call bypasses the item flags, so it has to refuse a read-only register by itself.
    EXPECT_EQ(int(REG_WRITE_NOT_WRITABLE), m_model->WriteItemValue(Reg("RO"), 1));
}

TEST_F(RegisterModel, WriteConstraintsRefuseWithAMessage)
{
    // Must exist before the first write to catch its message. Take hands over the messages and
    // empties the list, so each check sees only those since the last one.
    CConsoleErrors console;
    Write(Reg("CTRL"), QStringLiteral("8"));
    EXPECT_TRUE(m_commands->lines.isEmpty());
    EXPECT_EQ(QStringList {QStringLiteral("Cannot write register \"CTRL\": value 0x8 does not fulfill write constraint.")},
              console.Take());
    // The maximum of the range is itself allowed. No current value is needed, because the whole
    // register is written.
    Write(Reg("CTRL"), QStringLiteral("7"));
    EXPECT_EQ(QStringList {QStringLiteral("Target.SetReg CTRL 0x7")}, m_commands->lines);

    // Write-as-read allows only the value the register already holds, so one must be stored first.
    SetValue(19, 5);
    Write(Reg("LOCKED"), QStringLiteral("6"));
    EXPECT_TRUE(m_commands->lines.isEmpty()) << "write as read";
    Write(Reg("LOCKED"), QStringLiteral("5"));
    EXPECT_TRUE(m_commands->lines.isEmpty()) << "the same value: nothing to write";
    // One message for two edits: writing 6 was refused, while writing the unchanged 5 is skipped
    // silently.
    EXPECT_EQ(1, console.Take().size());

    // A field write is merged into the register's value, which must therefore be known.
    SetValue(21, 0);
    Write(Field("PICK", "SEL"), QStringLiteral("1"));
    EXPECT_TRUE(m_commands->lines.isEmpty()) << "1 is not one of the field's values";
    Write(Field("PICK", "SEL"), QStringLiteral("B"));
    EXPECT_EQ(QStringList {QStringLiteral("Target.SetReg PICK 0x2")}, m_commands->lines) << "by the value's name";
    Write(Reg("R0"), QStringLiteral("0x100000000"));
    EXPECT_TRUE(m_commands->lines.isEmpty());
    // Only the last message is examined, since the refused field edit above came after the
    // previous Take.
    EXPECT_TRUE(console.Take().last().contains(QStringLiteral("does not fit into 32 bits")));
}

// A field cannot be written alone: the register's other bits come from the stored value, and
// without one the write is refused rather than filled with guesses.
TEST_F(RegisterModel, FieldWritesMergeWithAKnownValueOnly)
{
    CConsoleErrors console;
    EXPECT_EQ(int(REG_WRITE_VALUE_UNKNOWN), m_model->WriteItemValue(Field("FIELDS", "W5"), 3));
    EXPECT_TRUE(m_commands->lines.isEmpty());
    EXPECT_EQ(QStringList {QStringLiteral("Cannot write register \"FIELDS\": its current value is not known; read it first.")},
              console.Take());
    SetValue(18, 0xABC);
    // The edits below are typed in decimal, the format in which the fields are now shown.
    m_model->FieldDisplayFormat = DISPLAY_FORMAT_DEC;
    // 3 shifted to bit 12 is 0x3000, and with the stored 0xABC it makes 0x3ABC.
    Write(Field("FIELDS", "W5"), QStringLiteral("3"));
    EXPECT_EQ(QStringList {QStringLiteral("Target.SetReg FIELDS 0x3ABC")}, m_commands->lines);
    // 2748 is 0xABC in decimal, so the edit changes nothing and no command is sent.
    Write(Field("FIELDS", "W12"), QStringLiteral("2748"));
    EXPECT_TRUE(m_commands->lines.isEmpty()) << "the field holds 0xABC already";
    EXPECT_EQ(int(REG_WRITE_SENT), m_model->WriteItemValue(Reg("R0"), 0)) << "a whole register needs no merge";
}

// The same text can mean different numbers: "10" is ten in a decimal field and sixteen in a
// hexadecimal register, unless a prefix says otherwise.
TEST_F(RegisterModel, EditsAreReadInTheFormatTheCellShows)
{
    // No field is current here, so this sets the registers' format; the fields' format is set on
    // the model.
    m_window->SetDisplayFormat(DISPLAY_FORMAT_HEX);
    m_model->FieldDisplayFormat = DISPLAY_FORMAT_DEC;
    struct Case {
        const char *name;
        bool field;
        const char *text;
        bool ok;
        U64 value;
    } const cases[] = {
        {"field shown in decimal", true, "10", true, 10},
        {"register shown in hexadecimal", false, "10", true, 16},
        {"a prefix wins", true, "0x10", true, 16},
        {"binary prefix", true, "b'101", true, 5},
        {"grouped digits", false, "1234\u20085678", true, 0x12345678},
        {"the name of a value", true, "ENABLED", true, 2},
        {"a sign", false, "-1", false, 0},
        {"letters", false, "xyz", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cast gives both branches a common type, as a field pointer and a register pointer
        // have none of their own.
        const CRegisterItem *item = c.field ? static_cast<CRegisterItem *>(Field("FIELDS", "E")) : Reg("R0");
        // A start value that no case expects, so a parse that reports success without storing a
        // number is noticed.
        U64 value = 99;
        EXPECT_EQ(c.ok, m_model->ParseValue(Index(item), QString::fromUtf8(c.text), &value));
        if (c.ok) {
            EXPECT_EQ(c.value, value);
        }
    }
    U64 bits = 0;
    ASSERT_TRUE(m_model->ParseValue(Index(Reg("S0")), QStringLiteral("1.5"), &bits));
    EXPECT_EQ(0x3FC00000u, bits) << "a float register takes the number's bits";
}

// The width of the register selects the command, and widths without a matching command are refused
// before anything is sent.
TEST_F(RegisterModel, MemoryMappedWritesUseTheRegistersWidth)
{
    CConsoleErrors console;
    // Needs more than 32 bits, so a value cut to 32 bits on the way would show in the command.
    Write(Reg("WIDE"), QStringLiteral("0x123456789"));
    EXPECT_EQ(QStringList {QStringLiteral("Target.WriteU64 0x20010008 0x123456789")}, m_commands->lines);
    Write(Reg("HALF"), QStringLiteral("0x1234"));
    EXPECT_EQ(QStringList {QStringLiteral("Target.WriteU16 0x20010014 0x1234")}, m_commands->lines);
    EXPECT_EQ(int(REG_WRITE_BAD_SIZE), m_model->WriteItemValue(Reg("ODD"), 1));
    EXPECT_EQ(QStringList {QStringLiteral("Cannot write register \"ODD\": registers of 24 bits cannot be written.")},
              console.Take());
    // From here on the recorder rejects commands with this text, which must reappear in the
    // console message.
    m_commands->failWith = QStringLiteral("not connected");
    EXPECT_EQ(int(REG_WRITE_COMMAND_FAILED), m_model->WriteItemValue(Reg("HALF"), 2));
    EXPECT_EQ(QStringList {QStringLiteral("Cannot write register \"HALF\": not connected")}, console.Take())
        << "a write that did not happen is reported";
    // Destroys the handler before the window is gone; the reset in TearDown then finds an empty
    // pointer and does nothing.
    m_commands.reset();
    EXPECT_EQ(int(REG_WRITE_COMMAND_FAILED), m_model->WriteItemValue(Reg("HALF"), 3)) << "no command handler";
}

// One call, SetDisplayFormat, serves both formats; the kind of the current item decides which of
// them it changes.
TEST_F(RegisterModel, DisplayFormatsOfFieldsAndRegistersAreSeparate)
{
    CRegister *fields = Reg("FIELDS");
    // Opened from the outside in, group before register, so that the field has a visible row to
    // become current.
    m_window->ExpandItem(m_window->MapFromSource(Index(m_model->GetTree().TopItems[0], 0)));
    m_window->ExpandItem(m_window->MapFromSource(Index(fields, 0)));
    // With a field current, a format is the fields' format.
    m_window->SetCurrentItem(m_window->MapFromSource(Index(Field("FIELDS", "W12"), 0)));
    m_window->SetDisplayFormat(DISPLAY_FORMAT_HEX);
    EXPECT_EQ(DISPLAY_FORMAT_HEX, m_model->FieldDisplayFormat);
    EXPECT_EQ(DISPLAY_FORMAT_AUTO, m_window->GetDisplayFormat()) << "registers keep theirs";
    // With a register current, the window's.
    m_window->SetCurrentItem(m_window->MapFromSource(Index(Reg("R0"), 0)));
    m_window->SetDisplayFormat(DISPLAY_FORMAT_DEC);
    EXPECT_EQ(DISPLAY_FORMAT_DEC, m_window->GetDisplayFormat());
    EXPECT_EQ(DISPLAY_FORMAT_HEX, m_model->FieldDisplayFormat);
}

TEST_F(RegisterModel, ContextMenuFollowsTheCurrentItem)
{
    // Turns a menu into comparable texts: separators are left out, the mnemonic mark & is removed
    // and disabled entries get " (off)" appended.
    const auto texts = [](const QMenu &menu) {
        QStringList list;
        for (const QAction *a : menu.actions())
            if (!a->isSeparator())
                list << QString(a->text()).remove(QLatin1Char('&')) + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return list;
    };
    CPopupMenu none(QPoint(0, 0));
    m_window->ClearCurrentItem();
    m_window->FillContextMenu(&none);
    EXPECT_EQ(QStringLiteral("Display All As"), texts(none).value(0));
    EXPECT_FALSE(texts(none).contains(QStringLiteral("Display As")));

    m_window->ExpandItem(m_window->MapFromSource(Index(m_model->GetTree().TopItems[0], 0)));
    m_window->ExpandItem(m_window->MapFromSource(Index(Reg("FIELDS"), 0)));
    m_window->SetCurrentItem(m_window->MapFromSource(Index(Field("FIELDS", "W5"), 0)));
    // A second, empty menu, so that the entries of the first filling do not mix with these.
    CPopupMenu field(QPoint(0, 0));
    m_window->FillContextMenu(&field);
    const QStringList entries = texts(field);
    EXPECT_TRUE(entries.contains(QStringLiteral("Refresh W5"))) << entries.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("Display As (off)"))) << "the fields' format is the window's";
    EXPECT_TRUE(entries.contains(QStringLiteral("Display All As")));
}

TEST_F(RegisterModel, ClicksSelectValuesAndAddressesAndRowsAreFoundByAlias)
{
    // Records each emission of the signal with its arguments, so that silent clicks show up as a
    // missing entry.
    QSignalSpy selected(m_window, &CWindow::InstrSelected);
    SetValue(13, 0x20001000);
    m_window->ClickItemForTest(Index(Reg("SP"), 0));
    m_window->ClickItemForTest(Index(m_model->GetTree().FindPeripheral(QStringLiteral("PER")), 0));
    m_window->ClickItemForTest(Index(Reg("MIXED"), 0));
    m_window->ClickItemForTest(Index(m_model->GetTree().TopItems[0], 0));
    // Four clicks but two signals; a fatal check, because the lines below index into the recorded
    // list.
    ASSERT_EQ(2, selected.size()) << "a group selects nothing, a peripheral nothing";
    EXPECT_EQ(0x20001000, selected[0][0].toLongLong()) << "a core register: its value";
    EXPECT_EQ(0x20010004, selected[1][0].toLongLong()) << "a memory-mapped register: its address";

    // Rows are found through expanded items only.
    EXPECT_FALSE(m_window->GetModelIndex(QStringLiteral("r13"), Qt::CaseInsensitive).isValid());
    // With Core open, the same search that failed above now finds SP by its alias R13.
    m_window->ExpandItem(m_window->MapFromSource(Index(m_model->GetTree().TopItems[0], 0)));
    EXPECT_EQ(Index(Reg("SP"), 0), m_window->GetModelIndex(QStringLiteral("r13"), Qt::CaseInsensitive));
    EXPECT_FALSE(m_window->GetModelIndex(QStringLiteral("r13")).isValid()) << "case counts by default";
    EXPECT_EQ(Index(Reg("CTRL"), 0), m_window->GetModelIndex(QStringLiteral("CONTROL"))) << "the name shown";

    EXPECT_FALSE(m_window->ShowRegisterTooltip(QStringLiteral("nothing"), 0));
    EXPECT_TRUE(m_window->ShowRegisterTooltip(QStringLiteral("SP"), 0));
    // Without a task selection set, the window counts both the current frame and the current task
    // as selected.
    EXPECT_TRUE(m_window->IsCurrentFrameSelected());
    EXPECT_TRUE(m_window->IsCurrentTaskSelected());
    // Selects a particular task. The frame check turns false along with the task check, although
    // no frame was chosen.
    m_window->SetTaskSelection([] { return I64(7); });
    EXPECT_FALSE(m_window->IsCurrentTaskSelected());
    EXPECT_FALSE(m_window->IsCurrentFrameSelected()) << "a task's registers come from its frames";
}
