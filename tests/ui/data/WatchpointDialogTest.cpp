// The data breakpoint dialog over the demo program: presets, input checks, the access size from sizeof, kept input; the window's error lines and matching.
#include "tests/support/SampleFirmware.h"

#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "ui/data/breakpoints/WatchpointArgs.h"
#include "ui/data/breakpoints/WatchpointDialog.h"
#include "ui/data/breakpoints/WatchpointWindow.h"
#include "ui/data/breakpoints/WatchpointsDataModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// The demo program's database, without a target: the dialog reads only symbols.
class WatchpointDialogTest : public ::testing::Test {
protected:
    // The program is loaded once for the whole suite, as ElfApi is used through static calls and
    // the tests only read from it. The file check comes first so that a missing sample gives its
    // own message instead of a bare Init code.
    static void SetUpTestSuite()
    {
        const QString path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(TestSupport::kCortexM_O0.file));
        ASSERT_TRUE(QFileInfo::exists(path)) << "the sample firmware is built with the tests";
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(path));
    }
    static void TearDownTestSuite() { ElfApi::Deinit(); }
    // The dialog restores its last input from the settings store, so the store is emptied before
    // each test. Without this the defaults checked below would depend on which test ran earlier.
    void SetUp() override { CSettingsStore::Clear(); }

    static bool OkEnabled(const CWatchpointDialog &d) { return d.buttonBox->button(QDialogButtonBox::Ok)->isEnabled(); }
    // Looks up a symbol through the resolver of the command arguments, so a test need not know
    // where the linker put it. The check is on the returned form; a failed lookup is reported but
    // does not stop the test, and the address stays 0 unless the resolver wrote one.
    static U32 Global(const char *name)
    {
        U32 addr = 0;
        bool ok = false;
        EXPECT_EQ(WP_ARGS_SYMBOL_ADDR, ResolveWPLocation(QLatin1String(name), &addr, &ok)) << name;
        return addr;
    }
};

TEST_F(WatchpointDialogTest, FreshDialogShowsTheDefaultsAndTheProgramsVariables)
{
    CWatchpointDialog d;
    EXPECT_EQ(QStringLiteral("Set Data Beakpoint"), d.windowTitle());
    EXPECT_TRUE(d.radioButtonExpression->isChecked());
    EXPECT_TRUE(d.checkBoxIgnoreValue->isChecked());
    // isHidden() is used because this dialog is never shown: isVisible() would be false for any
    // child here, while isHidden() is true only for one hidden on purpose.
    EXPECT_TRUE(d.frameValue->isHidden());
    EXPECT_TRUE(d.frameAddress->isHidden());
    EXPECT_EQ(QStringLiteral("0"), d.editBoxAddress->text());
    EXPECT_EQ(QStringLiteral("0"), d.comboBoxAddrMask->currentText());
    EXPECT_EQ(QStringLiteral("0"), d.editBoxValue->text());
    EXPECT_EQ(QStringLiteral("FFFFFFFF"), d.comboBoxValueMask->currentText());
    EXPECT_EQ(QStringLiteral("Read Only"), d.comboBoxAccessType->currentText());
    EXPECT_EQ(QStringLiteral("Auto Access"), d.comboBoxAccessSize->currentText());
    // The order matters as well as the texts, since other tests pick the access type by index.
    EXPECT_EQ(QStringList({"Read Only", "Write Only", "Read/Write"}),
              QStringList({d.comboBoxAccessType->itemText(0), d.comboBoxAccessType->itemText(1), d.comboBoxAccessType->itemText(2)}));
    // On an empty list itemText(0) and currentText() would both be empty and compare equal, so the
    // list has to hold something first.
    ASSERT_GT(d.comboBoxExpression->count(), 0);
    EXPECT_EQ(d.comboBoxExpression->itemText(0), d.comboBoxExpression->currentText()) << "the first name of the list";
    EXPECT_GE(d.comboBoxExpression->findText(QStringLiteral("g_counter")), 0);
    EXPECT_GE(d.comboBoxExpression->findText(QStringLiteral("g_sensor")), 0);
}

TEST_F(WatchpointDialogTest, AnExpressionsSizeChoosesTheAccessSizeAndItsAddressTheRecord)
{
    // Sizes of 1, 2 and 4 bytes have an access size of their own. A structure or an array falls
    // back to "Auto Access", and a member is sized by its own type, not by the structure around
    // it.
    const struct {
        const char *expr;
        const char *size;
    } cases[] = {
        {"g_sensor.flags", "Byte"},          // uint8_t
        {"g_sensor.position.x", "HalfWord"}, // int16_t
        {"g_counter", "Word"},               // uint32_t
        {"g_sensor", "Auto Access"},         // a structure
        {"g_samples", "Auto Access"},        // an array
    };
    for (const auto &c : cases) {
        CWatchpointDialog d;
        d.SetExpression(QLatin1String(c.expr));
        EXPECT_EQ(QLatin1String(c.size), d.comboBoxAccessSize->currentText()) << c.expr;
        // Input that is not accepted yields a blank record, so the checks on the record mean
        // something only once OK is enabled.
        ASSERT_TRUE(OkEnabled(d)) << c.expr;
        const WP wp = d.GetWatchpoint();
        EXPECT_EQ(BP_STATE_ON, wp.State);
        EXPECT_EQ(1, wp.IsValid);
        EXPECT_EQ(0u, wp.AddrMask);
        // Value 0 with a mask of all ones is how a record says that the value is ignored.
        EXPECT_EQ(0u, wp.MatchValue);
        EXPECT_EQ(0xFFFFFFFFu, wp.ValueMask);
        int size = 0;
        U32 addr = 0;
        // ResolveExpression returns 0 on success and fills both arguments. The record has to carry
        // the same address that the dialog resolved.
        ASSERT_EQ(0, d.ResolveExpression(size, addr));
        EXPECT_EQ(addr, wp.Addr) << c.expr;
    }
    CWatchpointDialog d;
    d.SetExpression(QStringLiteral("g_counter"));
    // The dialog and the command arguments have to agree on where a symbol lies.
    EXPECT_EQ(Global("g_counter"), d.GetWatchpoint().Addr);
}

TEST_F(WatchpointDialogTest, InputThatDescribesNoDataBreakpointKeepsOkDisabled)
{
    const struct {
        const char *what;
        bool manual;
        const char *expr, *address, *mask;
        bool ignoreValue;
        const char *value, *valueMask;
        bool ok;
        U32 addr;
    } cases[] = {
        {"a variable", false, "g_counter", "", "0", true, "0", "0", true, 0},
        {"a constant has no address", false, "3 + 4", "", "0", true, "0", "0", false, 0},
        {"a function is no data", false, "Square(2)", "", "0", true, "0", "0", false, 0},
        {"an unknown name", false, "no_such_variable", "", "0", true, "0", "0", false, 0},
        {"an empty expression", false, "", "", "0", true, "0", "0", false, 0},
        {"digit groups", true, "", "2000\u20080000", "0", true, "0", "0", true, 0x20000000},
        {"a plain address", true, "", "20000010", "000000FF", true, "0", "0", true, 0x20000010},
        {"an empty address", true, "", "", "0", true, "0", "0", false, 0},
        {"an address that is no number", true, "", "xyz", "0", true, "0", "0", false, 0},
        {"a mask that is no number", true, "", "20000000", "FFFFFFFG", true, "0", "0", false, 0},
        {"a value mask that is no number", true, "", "20000000", "0", false, "12", "zz", false, 0},
        {"the same, ignored", true, "", "20000000", "0", true, "12", "zz", true, 0x20000000},
        {"a value and its mask", true, "", "20000000", "0", false, "12", "FFFFFF00", true, 0x20000000},
    };
    for (const auto &c : cases) {
        CWatchpointDialog d;
        // A new dialog may start from kept input, so each case sets the mode and every field that
        // the table names instead of relying on defaults.
        d.SetExpressionMode(!c.manual);
        d.SetExpression(QLatin1String(c.expr));
        // The address is decoded as UTF-8 because the digit group separator lies outside Latin-1;
        // the other columns are plain ASCII.
        d.editBoxAddress->setText(QString::fromUtf8(c.address));
        // setEditText() puts free text into the edit field, so a mask that is not in the list,
        // even a malformed one, can be entered as a user would type it.
        d.comboBoxAddrMask->setEditText(QLatin1String(c.mask));
        // This box decides whether the value and its mask are checked at all: "12" with mask "zz"
        // is refused when it is clear and accepted when it is set.
        d.checkBoxIgnoreValue->setChecked(c.ignoreValue);
        d.editBoxValue->setText(QLatin1String(c.value));
        d.comboBoxValueMask->setEditText(QLatin1String(c.valueMask));
        EXPECT_EQ(c.ok, OkEnabled(d)) << c.what;
        const WP wp = d.GetWatchpoint();
        EXPECT_EQ(c.ok ? BP_STATE_ON : BP_STATE_UNKNOWN, wp.State) << c.what;
        // The address of a variable depends on how the sample was linked, so only typed addresses
        // are compared with the table.
        if (c.ok && c.manual) {
            EXPECT_EQ(c.addr, wp.Addr) << c.what;
        }
        // A refused input gives nothing of itself away: with address 20000000 and mask FFFFFFFG
        // the address alone is fine, yet the record still has address 0 and is not valid.
        if (!c.ok) {
            EXPECT_EQ(0u, wp.Addr);
            EXPECT_EQ(0xFFFFFFFFu, wp.ValueMask);
            EXPECT_EQ(0, wp.IsValid);
        }
    }
}

TEST_F(WatchpointDialogTest, HidingTheValueRowShrinksTheDialog)
{
    CWatchpointDialog d;
    // The dialog has to be shown, so that its height follows the layout. The store is empty here,
    // so the box starts checked; each click() toggles it, and the second one returns to the
    // starting state.
    d.show();
    d.checkBoxIgnoreValue->click();   // shows the value row
    EXPECT_FALSE(d.frameValue->isHidden());
    const int tall = d.height();
    d.checkBoxIgnoreValue->click();
    EXPECT_TRUE(d.frameValue->isHidden());
    // Only the order of the two heights is compared, as the exact numbers depend on style and
    // font.
    EXPECT_LT(d.height(), tall);
}

TEST_F(WatchpointDialogTest, TheInputIsKeptEvenWhenCancelledAndComesBack)
{
    {
        // The inner scope destroys this dialog before the next one is built, so the input can come
        // back only through the settings store. Each value set here differs from the default that
        // a fresh dialog shows, so a field that was not restored would be noticed.
        CWatchpointDialog d;
        d.SetExpressionMode(false);
        d.editBoxAddress->setText(QStringLiteral("20000040"));
        d.comboBoxAddrMask->setEditText(QStringLiteral("0000000F"));
        // Index 2 is "Read/Write" here and "HalfWord" in the size list below; the restored texts
        // are checked against these.
        d.comboBoxAccessType->setCurrentIndex(2);
        d.comboBoxAccessSize->setCurrentIndex(2);
        d.checkBoxIgnoreValue->setChecked(false);
        d.editBoxValue->setText(QStringLiteral("AB"));
        d.comboBoxValueMask->setEditText(QStringLiteral("000000FF"));
        d.reject();
    }
    CWatchpointDialog again;
    EXPECT_TRUE(again.radioButtonManual->isChecked());
    EXPECT_EQ(QStringLiteral("20000040"), again.editBoxAddress->text());
    EXPECT_EQ(QStringLiteral("0000000F"), again.comboBoxAddrMask->currentText());
    EXPECT_EQ(QStringLiteral("Read/Write"), again.comboBoxAccessType->currentText());
    EXPECT_EQ(QStringLiteral("HalfWord"), again.comboBoxAccessSize->currentText());
    EXPECT_FALSE(again.checkBoxIgnoreValue->isChecked());
    EXPECT_EQ(QStringLiteral("AB"), again.editBoxValue->text());
    EXPECT_EQ(QStringLiteral("000000FF"), again.comboBoxValueMask->currentText());
    // A symbol that the program no longer has gives the first name of the list.
    CSettingsStore::SetValue({QStringLiteral("AppData"), QStringLiteral("DataBreakpointDialog")},
                             QStringLiteral("Symbol Name"), QStringLiteral("gone_away"));
    // The stored name is looked up while the dialog is being built, so the write to the store has
    // to come first.
    CWatchpointDialog third;
    EXPECT_EQ(third.comboBoxExpression->itemText(0), third.comboBoxExpression->currentText());
}

TEST_F(WatchpointDialogTest, AnEditStartsFromTheRecordsOwnConditions)
{
    // Stored input that differs from the record in every field.
    {
        CWatchpointDialog d;
        d.comboBoxAddrMask->setEditText(QStringLiteral("000000FF"));
        d.comboBoxAccessType->setCurrentIndex(0);
        d.comboBoxAccessSize->setCurrentIndex(1);
    }
    WP row;
    row.Addr = 0x20000100;
    row.AddrMask = 0x3;
    row.AccessType = AT_READ_WRITE;
    row.AccessSize = AW_WORD;
    row.MatchValue = 0x1234;
    row.ValueMask = 0xFFFF0000;
    row.State = BP_STATE_ON;
    row.IsValid = 1;
    CWatchpointDialog d;
    // Manual mode makes the record take its address from the address field. The address and the
    // conditions are set by separate calls, and both are needed for a full copy of the row.
    d.SetExpressionMode(false);
    d.SetAddress(row.Addr);
    d.SetConditions(row);
    const WP back = d.GetWatchpoint();
    // Comparing the record read back shows that no condition was lost or left over from the stored
    // input; on failure the arguments of the record are printed.
    EXPECT_TRUE(back.SameBreakpoint(row)) << FormatWPArgs(back).join(' ').toStdString();
    EXPECT_FALSE(d.checkBoxIgnoreValue->isChecked());

    // A record without a value condition shows "Ignored".
    WP plain = row;
    plain.MatchValue = 0;
    plain.ValueMask = 0xFFFFFFFF;
    // The same dialog is used again on purpose: the value 0x1234 and its mask from the first
    // record must be replaced, and the box must become checked again.
    d.SetConditions(plain);
    EXPECT_TRUE(d.checkBoxIgnoreValue->isChecked());
    EXPECT_TRUE(d.GetWatchpoint().SameBreakpoint(plain));
}

TEST(WatchpointErrors, RefusedRecordsGiveTheProbesTextAndOthersNoLine)
{
    // The top bit marks a refusal and the low bits choose the text. The top bit alone gives
    // "unknown error", while 0x80000008 gives no line. The last case works out to 0x7FFFFFFF:
    // every low bit is set, but without the top bit there is no line either.
    const struct {
        U32 code;
        const char *line;
    } cases[] = {
        {0x80000000, "Error setting data breakpoint @ 0x20000000: unknown error"},
        {0x80000001, "Error setting data breakpoint @ 0x20000000: no more events"},
        {0x80000002, "Error setting data breakpoint @ 0x20000000: no more address comparision units"},
        {0x80000004, "Error setting data breakpoint @ 0x20000000: no more data comparision units"},
        {0x80000020, "Error setting data breakpoint @ 0x20000000: address mask invalid or not supported by target device"},
        {0x80000080, "Error setting data breakpoint @ 0x20000000: access mask invalid or not supported by target device"},
        {0x80000040, "Error setting data breakpoint @ 0x20000000: value mask invalid or not supported by target device"},
        {0x80000008, ""},
        {0, ""},
        {0xFFFFFFFF & ~0x80000000u, ""},
    };
    for (const auto &c : cases) {
        WP wp;
        wp.Addr = 0x20000000;
        // ErrorCode is signed, so codes with the top bit set are stored as negative numbers:
        // 0x80000001 becomes -2147483647.
        wp.ErrorCode = static_cast<I32>(c.code);
        EXPECT_EQ(QString::fromLatin1(c.line), CWatchpointWindow::GetErrorLine(wp)) << std::hex << c.code;
    }
}

TEST_F(WatchpointDialogTest, CommandArgumentsFindTheRowsTheyName)
{
    // FindWatchpoints is called below without a window object but finds the rows set in this
    // window's model, so the window has to live until the last search.
    CWatchpointWindow window(nullptr);
    const U32 counter = Global("g_counter");
    const auto make = [](U32 addr, U32 mask, int access, int size, U32 value, U32 valueMask) {
        WP wp;
        wp.Addr = addr;
        wp.AddrMask = mask;
        wp.AccessType = access;
        wp.AccessSize = size;
        wp.MatchValue = value;
        wp.ValueMask = valueMask;
        wp.State = BP_STATE_ON;
        wp.IsValid = 1;
        return wp;
    };
    // The cases below name these rows by index, so a new row belongs at the end. Rows 0 to 2 share
    // one address and rows 3 to 5 share that of g_counter, so the other fields have to tell them
    // apart.
    const QList<WP> rows = {
        make(0x20000000, 0, AT_READ_WRITE, AW_AUTO, 0, 0xFFFFFFFF),
        make(0x20000000, 0xFF, AT_WRITE_ONLY, AW_WORD, 0, 0xFFFFFFFF),
        make(0x20000000, 0xFF, AT_READ_ONLY, AW_BYTE, 5, 0xFFFFFF00),
        make(counter, 0, AT_READ_WRITE, AW_AUTO, 0, 0xFFFFFFFF),
        make(counter, 0, AT_WRITE_ONLY, AW_AUTO, 0, 0xFFFFFFFF),
        make(counter, 3, AT_READ_WRITE, AW_AUTO, 0, 0xFFFFFFFF),
    };
    window.GetWatchpointsModel()->SetList(rows);
    // Each further argument narrows the match, and one left out matches anything. "20000000" finds
    // rows 0, 1 and 2; "FF" drops row 0, whose mask is 0; AT_READ_ONLY leaves row 2; AW_WORD then
    // finds nothing, as row 2 has AW_BYTE. An empty argument list finds no row rather than all of
    // them. Row 5 has mask 3, so the symbol alone misses it, but its own formatted arguments find
    // it.
    const struct {
        QStringList args;
        int form;
        QList<int> rows;
    } cases[] = {
        {{"20000000"}, WP_ARGS_ANY, {0, 1, 2}},
        {{"20000000", "FF"}, WP_ARGS_ANY, {1, 2}},
        {{"20000000", "FF", "AT_READ_ONLY"}, WP_ARGS_ANY, {2}},
        {{"20000000", "FF", "AT_READ_ONLY", "AW_WORD"}, WP_ARGS_ANY, {}},
        {{"20000000", "FF", "AT_READ_ONLY", "AW_BYTE", "5", "FFFFFF00"}, WP_ARGS_ANY, {2}},
        {{"20000000", "FF", "AT_READ_ONLY", "AW_BYTE", "5", "FFFFFFFF"}, WP_ARGS_ANY, {}},
        // The symbol form has no mask argument: only the rows without a mask match.
        {{"g_counter"}, WP_ARGS_ANY, {3, 4}},
        {{"g_counter", "AT_READ_WRITE"}, WP_ARGS_ANY, {3}},
        {{"g_counter", "AT_READ_WRITE"}, WP_ARGS_SYMBOL, {3}},
        {FormatWPArgs(rows[5]), WP_ARGS_ANY, {5}},
        {{"not a symbol"}, WP_ARGS_ANY, {}},
        {{}, WP_ARGS_ANY, {}},
    };
    for (const auto &c : cases) {
        const QList<WP> found = CWatchpointWindow::FindWatchpoints(c.args, c.form);
        // The sizes must agree before the loop indexes into the found list. The loop compares by
        // position, so the matches are also expected in the order of the rows.
        ASSERT_EQ(c.rows.size(), found.size()) << c.args.join(',').toStdString();
        for (int i = 0; i < c.rows.size(); ++i)
            EXPECT_TRUE(found[i].SameBreakpoint(rows[c.rows[i]])) << c.args.join(',').toStdString() << " #" << i;
    }
}

} // namespace

// Row removal of the data breakpoint rows (the rule every flat list model
// shares): bad ranges refuse, a range past the end is cut at the end, and
// every row from the first clears the model with one reset.
TEST(WatchpointRows, RemovalKeepsTheOtherRowsInTheirOrder)
{
    // The model holds four rows, so row 4 is the first one refused. A cut range still counts as
    // removed: row 3 with count 5 takes away only row 3 and returns true.
    struct Case {
        const char *name;
        int row, count;
        bool removed;
        QList<U32> left;   // the addresses of the rows that stay
    };
    const Case cases[] = {
        {"negative row", -1, 1, false, {0x10, 0x20, 0x30, 0x40}},
        {"no rows", 1, 0, false, {0x10, 0x20, 0x30, 0x40}},
        {"row after the last", 4, 1, false, {0x10, 0x20, 0x30, 0x40}},
        {"two in the middle", 1, 2, true, {0x10, 0x40}},
        {"past the end is cut", 3, 5, true, {0x10, 0x20, 0x30}},
        {"all from the first", 0, 4, true, {}},
        {"more than all from the first", 0, 9, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CWatchpointsDataModel model(nullptr);
        QList<WP> list;
        for (U32 addr : {0x10u, 0x20u, 0x30u, 0x40u}) {
            WP wp;
            wp.Addr = addr;
            list.append(wp);
        }
        // The list is set before the counter is connected, so a reset made by filling the model
        // would not be counted.
        model.SetList(list);
        int resets = 0;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        EXPECT_EQ(c.removed, model.removeRows(c.row, c.count));
        QList<U32> left;
        for (const WP &wp : model.GetList())
            left.append(wp.Addr);
        // The addresses differ from row to row, so comparing them shows both which rows stayed and
        // that their order did not change.
        EXPECT_EQ(c.left, left);
        EXPECT_EQ(c.left.size(), model.rowCount());
        // The condition reads as (removed and nothing left) ? 1 : 0. A refused call or a partial
        // removal must not reset the model, and clearing it must do so exactly once.
        EXPECT_EQ(c.removed && c.left.isEmpty() ? 1 : 0, resets);
    }
}
