// The global, local and watched data windows in the main window on the simulated targets, against gdb.
#include "tests/app/EngineTarget.h"
#include "tests/app/GdbBacktrace.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/support/MissingTool.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/data/symbols/GlobalsWindow.h"
#include "ui/data/symbols/LocalsWindow.h"
#include "ui/data/symbols/SymbolWrite.h"
#include "ui/data/symbols/WatchListText.h"
#include "ui/data/symbols/WatchWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/MainWindow.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using TestSupport::SampleFirmware;

// Tests the global, local and watched data windows inside the whole main window, on simulated
// Cortex-M and RV32 targets. Globals are compared with what gdb prints from the program file,
// locals with a gdb backtrace stopped at the same address. SymbolTarget loads the program and runs
// to main for the global, watch and live tests; the locals tests have a fixture that leaves the
// run to the test. Cells fill only after their rows are read, so tests go through ValueOf or pump
// events before they compare.
const SampleFirmware kExprCortexM {"exprdata_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true};
const SampleFirmware kExprRv32 {"exprdata_rv32_O0", "SIM-RV32", "CorePluginRISCV", 0x13000001, false};
// A narrow blank found between the digits of numbers in the windows; it is removed before a number
// is compared with gdb's.
const QChar kSeparator(0x2008);

QString SymbolsElfPath(const SampleFirmware &fw)
{
    return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
}

// gdb's answers to "print" and "whatis" of the names, offline on the program file (which holds .data).
QMap<QString, QString> GdbPrint(const QString &elf, const QStringList &exprs, const QString &command)
{
    // With -nx gdb ignores start files, so personal settings cannot change how values are printed;
    // -batch makes it exit after the last command.
    QStringList args {QStringLiteral("-batch"), QStringLiteral("-nx")};
    for (const QString &e : exprs)
        args << QStringLiteral("-ex") << command + QLatin1Char(' ') + e;
    args << elf;
    QProcess p;
    p.start(QStringLiteral(GDB_MULTIARCH), args);
    // A timeout is recorded as a failure and gives an empty map, so the caller's comparisons run
    // against empty texts.
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "gdb did not finish";
        return {};
    }
    const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QMap<QString, QString> out;
    // Takes the part after the prefix: "$1 = 77" gives "77" and "type = int" gives "int". Other
    // output, such as notices, does not match.
    static const QRegularExpression answer(QStringLiteral("^(?:\\$\\d+ = |type = )(.*)$"));
    int i = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = answer.match(line);
        // The answers do not repeat the expression, so the first match goes to the first
        // expression and so on. This holds only if each expression is answered; comparing the size
        // of the map with the list shows a lost answer.
        if (m.hasMatch() && i < exprs.size())
            out.insert(exprs.at(i++), m.captured(1).trimmed());
    }
    return out;
}

// The number a value cell or a gdb answer starts with ("-56 '\310'" gives -56).
QString LeadingNumber(QString text)
{
    // Separators go first, or the match would end at the first group: "1 234" would give 1.
    text.remove(kSeparator);
    static const QRegularExpression number(QStringLiteral("^-?[0-9.e+]+"));
    // Empty when the text does not begin with a number, as for a structure in braces or
    // "<optimized out>".
    return number.match(text).captured(0);
}

// Value cell of a row once read (the row is read when it is painted or updated).
QString ValueOf(CSymbolsWindow *w, const QModelIndex &index)
{
    const QModelIndex value = index.siblingAtColumn(CSymbolsDataModel::COL_VALUE);
    // Only rows in view are read: the answer for a row out of view is not taken.
    w->GetView()->scrollTo(w->MapFromSource(index));
    QString text;
    DeviceTest::PumpUntil([&] {
        // The update is asked for in each round because the answer comes later through events.
        // When the limit runs out the text is still empty, and the caller's comparison fails with
        // it.
        w->GetSymbolsModel()->UpdateItem(index);
        text = value.data().toString();
        return !text.isEmpty();
    }, 3000);
    return text;
}

// A main window over the engine with a program loaded and the target run to main.
class SymbolTarget : public testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        // Cleared before the main window is built, so stored settings of an earlier test do not
        // shape this one.
        CSettingsStore::Clear();
        ENGINE_START_OR_SKIP(m_t, GetParam());
        m_main = new CMainWindow(m_t.Engine());
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        // The tool windows are asked for below, so the main window has to finish starting up
        // first.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 5000));
        for (int id : {TOOL_WINDOW_GLOBAL_DATA, TOOL_WINDOW_LOCAL_DATA, TOOL_WINDOW_WATCHED_DATA})
            Show(id);
        // The program is loaded before the target runs, so the windows have their symbols when it
        // halts at main.
        ASSERT_EQ(0, m_main->OpenDataFile(SymbolsElfPath(GetParam())));
        bool found = false;
        const U32 main = m_t.Elf().Symbol("main", &found);
        ASSERT_TRUE(found);
        // Bit 0 only marks Thumb code on the Arm and is cleared to get the address of the
        // instruction.
        m_t.RunTo(main & ~1u);
        ASSERT_FALSE(HasFatalFailure());
    }
    void TearDown() override
    {
        // The main window works on the engine inside m_t, so it has to go before that member is
        // destroyed. Deleting null is harmless when SetUp ended early.
        delete m_main;
        // Puts back Qt's default message handler, so messages after the test do not go to one
        // installed during it.
        qInstallMessageHandler(nullptr);
    }
    CWindow *Show(int id)
    {
        CWindow *w = m_main->GetToolWindow(id);
        EXPECT_TRUE(w);
        // A missing window has been reported by the check above; the test goes on and the caller
        // gets null.
        if (CDockWindow *dock = w ? w->GetDock() : nullptr) {
            dock->show();
            // Docks may share one place as tabs. Raising this one brings its rows into view, and
            // only rows in view are read.
            dock->raise();
        }
        QTest::qWait(20);
        return w;
    }
    CGlobalsWindow *Globals() { return qobject_cast<CGlobalsWindow *>(m_main->GetToolWindow(TOOL_WINDOW_GLOBAL_DATA)); }
    CWatchWindow *Watch() { return qobject_cast<CWatchWindow *>(m_main->GetToolWindow(TOOL_WINDOW_WATCHED_DATA)); }
    CLocalsWindow *Locals() { return qobject_cast<CLocalsWindow *>(m_main->GetToolWindow(TOOL_WINDOW_LOCAL_DATA)); }
    // The row of a top-level name.
    static QModelIndex Row(CSymbolsWindow *w, const QString &name)
    {
        // C names differ by case, so the lookup must not match e_Int for e_int.
        return w->GetIndexOf(name, Qt::CaseSensitive);
    }

    CEngineTarget m_t;
    CMainWindow *m_main = nullptr;
};

// --- Global data ----------------------------------------------------------------------

class GlobalsWindowTarget : public SymbolTarget {};

// Takes the expected values and sizes from gdb and the addresses from the ELF symbol table, so no
// figure for the scalars is written into the test.
TEST_P(GlobalsWindowTarget, RowsTypesSizesAndValuesEqualGdbs)
{
    if (!QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
        TAVIX_SKIP_MISSING() << "gdb-multiarch is not installed";
    CGlobalsWindow *w = Globals();
    ASSERT_TRUE(w);
    CSymbolsDataModel *model = w->GetSymbolsModel();
    ASSERT_GT(model->GetRowCount(), 30);
    EXPECT_EQ(QStringLiteral("No global data"), w->GetEmptyWindowText(DEBUG_STATE_HALTED));
    // One row per name, but for statics that share a name at different addresses, each listed: the two
    // file-local e_shadow, and the four calls (of a file, of two functions and of a function nested in one).
    QStringList names = w->GetSymbolNames();
    EXPECT_EQ(2, names.count(QStringLiteral("e_shadow")));
    EXPECT_EQ(4, names.count(QStringLiteral("calls")));
    names.removeAll(QStringLiteral("e_shadow"));
    names.removeAll(QStringLiteral("calls"));
    // A set drops duplicates, so equal sizes mean that no other name is listed twice.
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size());

    const QStringList scalars {"e_int", "e_uint", "e_schar", "e_uchar", "e_short", "e_ushort", "e_llong",
                               "e_ullong", "e_float", "e_double", "e_mask64", "e_neg64"};
    const QString elf = SymbolsElfPath(GetParam());
    // gdb reads the initial values from the program file. The target has just reached main, so its
    // memory still holds the same values.
    const QMap<QString, QString> values = GdbPrint(elf, scalars, QStringLiteral("print"));
    QStringList sizeExprs;
    for (const QString &n : scalars + QStringList {"e_array", "e_flags", "e_points"})
        sizeExprs << QStringLiteral("sizeof(%1)").arg(n);
    const QMap<QString, QString> sizes = GdbPrint(elf, sizeExprs, QStringLiteral("print"));
    // Fewer answers than names would mean that values were paired with the wrong names, so the
    // test stops before comparing them.
    ASSERT_EQ(scalars.size(), values.size());
    for (const QString &name : scalars) {
        SCOPED_TRACE(name.toStdString());
        const QModelIndex row = Row(w, name);
        ASSERT_TRUE(row.isValid());
        // Compared as numbers and not as text, because the window and gdb may write the same
        // floating-point value differently.
        EXPECT_EQ(LeadingNumber(values.value(name)).toDouble(), LeadingNumber(ValueOf(w, row)).toDouble());
        EXPECT_EQ(sizes.value(QStringLiteral("sizeof(%1)").arg(name)),
                  row.siblingAtColumn(CSymbolsDataModel::COL_SIZE).data().toString().remove(kSeparator));
        // The Location column is the 8-digit address of the program's symbol table.
        bool found = false;
        EXPECT_EQ(Util::FormatHex(m_t.Elf().Symbol(name.toStdString(), &found), 8, false, true),
                  row.siblingAtColumn(CSymbolsDataModel::COL_LOCATION).data().toString());
    }
    for (const QString &name : {QStringLiteral("e_array"), QStringLiteral("e_flags"), QStringLiteral("e_points")})
        EXPECT_EQ(sizes.value(QStringLiteral("sizeof(%1)").arg(name)),
                  Row(w, name).siblingAtColumn(CSymbolsDataModel::COL_SIZE).data().toString().remove(kSeparator))
            << name.toStdString();

    // Structures, arrays and pointers expand on demand; members show their own values.
    CTreeView *view = w->GetView();
    const QModelIndex head = Row(w, QStringLiteral("e_head"));
    view->expand(w->MapFromSource(head));
    // Row 0 below a pointer is the object it points to, and row 0 below that is the object's first
    // member. Both levels have to be expanded before the member's row can be shown and read.
    const QModelIndex target = model->index(0, 0, head);
    ASSERT_TRUE(target.isValid());
    view->expand(w->MapFromSource(target));
    const QModelIndex value = model->index(0, 0, target);
    ASSERT_TRUE(value.isValid());
    EXPECT_EQ(QStringLiteral("value"), value.data().toString());
    EXPECT_EQ(QStringLiteral("7"), ValueOf(w, value));
    const QModelIndex flags = Row(w, QStringLiteral("e_flags"));
    view->expand(w->MapFromSource(flags));
    const QModelIndex high = model->index(2, 0, flags);
    EXPECT_EQ(QStringLiteral("high"), high.data().toString());
    EXPECT_EQ(QStringLiteral("8"), high.siblingAtColumn(CSymbolsDataModel::COL_SIZE).data().toString())
        << "a bit field's size is its width in bits";
    // 195 is 0xC3 and has the top bit of its 8 bits set, so a field read as signed would show a
    // negative number.
    EXPECT_EQ(QStringLiteral("195"), LeadingNumber(ValueOf(w, high)));
    // The filter bar narrows 30-odd rows to the ones named.
    EXPECT_TRUE(w->GetSymbol(QStringLiteral("e_points[2].y")));
    // The path leads to the last member, whose own name is y and not the whole path.
    EXPECT_EQ(QStringLiteral("y"), w->GetSymbol(QStringLiteral("e_points[2].y"))->GetName());
    // A path has to match in full: a missing bracket, a blank before the index and a longer name
    // that begins with e_int all find nothing.
    EXPECT_FALSE(w->GetSymbol(QStringLiteral("e_points[2")));
    EXPECT_FALSE(w->GetSymbol(QStringLiteral("e_points [2]")));
    EXPECT_FALSE(w->GetSymbol(QStringLiteral("e_intx")));
}

// Follows accepted edits to the target's memory and back into the cell, and checks for refused
// ones that a reason is given. The text rules are checked on SymbolWrite::Plan alone, which
// returns the write it would make, so nothing is sent.
TEST_P(GlobalsWindowTarget, EditsAreWrittenAndReadBackAndUnsoundOnesRefused)
{
    CGlobalsWindow *w = Globals();
    ASSERT_TRUE(w);
    CSymbolsDataModel *model = w->GetSymbolsModel();
    const auto edit = [&](const QModelIndex &row, const QString &text) {
        // The same call a cell editor makes. False means that nothing was written, because the
        // text was refused or is the value already shown.
        return model->setData(row.siblingAtColumn(CSymbolsDataModel::COL_VALUE), text, Qt::EditRole);
    };
    bool found = false;
    // A plain integer, in hexadecimal, written through the device and read back.
    const QModelIndex eint = Row(w, QStringLiteral("e_int"));
    // The row is read here, so the edit starts from a known value.
    ASSERT_EQ(QStringLiteral("-1234"), LeadingNumber(ValueOf(w, eint)));
    ASSERT_TRUE(edit(eint, QStringLiteral("0x4D")));
    const U32 intAddr = m_t.Elf().Symbol("e_int", &found);
    // Two waits, since two things happen: first the write reaches the memory, then the row is read
    // again and shows 0x4D as 77.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_t.ReadU32(intAddr) == 0x4D; }));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return LeadingNumber(ValueOf(w, eint)) == QStringLiteral("77"); }))
        << ValueOf(w, eint).toStdString();
    EXPECT_FALSE(edit(eint, QStringLiteral("77"))) << "the value it has: nothing is written";
    // 0x100000000 needs 33 bits, the smallest number too wide for the variable.
    EXPECT_FALSE(edit(eint, QStringLiteral("0x100000000"))) << "does not fit 32 bits";
    EXPECT_TRUE(model->GetLastWriteError().contains(QStringLiteral("e_int"))) << model->GetLastWriteError().toStdString();

    // A float takes its IEEE bytes.
    const QModelIndex efloat = Row(w, QStringLiteral("e_float"));
    // The result is not needed: the call brings the row into view and has it read before the edit.
    ValueOf(w, efloat);
    ASSERT_TRUE(edit(efloat, QStringLiteral("2.75")));
    const U32 floatAddr = m_t.Elf().Symbol("e_float", &found);
    // 2.75 is 1.375 times 2: the exponent is stored as 128, giving 0x40000000, and the fraction
    // 0.375 adds 0x300000.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_t.ReadU32(floatAddr) == 0x40300000u; }));

    // A bit field changes only its own bits; a value wider than the field is refused.
    CTreeView *view = w->GetView();
    const QModelIndex flags = Row(w, QStringLiteral("e_flags"));
    view->expand(w->MapFromSource(flags));
    const QModelIndex mid = model->index(1, 0, flags);
    ASSERT_EQ(QStringLiteral("mid"), mid.data().toString());
    ASSERT_EQ(QStringLiteral("5"), LeadingNumber(ValueOf(w, mid)));
    const U32 flagsAddr = m_t.Elf().Symbol("e_flags", &found);
    const U32 before = m_t.ReadU32(flagsAddr);
    ASSERT_TRUE(edit(mid, QStringLiteral("9")));
    // mid covers bits 7:4. Those bits become 9, which is 0x90 in place, and the rest of the word
    // has to equal what was read before the edit.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_t.ReadU32(flagsAddr) == ((before & ~0xF0u) | 0x90u); }))
        << std::hex << m_t.ReadU32(flagsAddr);
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return LeadingNumber(ValueOf(w, mid)) == QStringLiteral("9"); }));
    // 16 needs five bits; 15 is the largest value the field holds.
    EXPECT_FALSE(edit(mid, QStringLiteral("16")));
    EXPECT_TRUE(model->GetLastWriteError().contains(QStringLiteral("4-bit field"))) << model->GetLastWriteError().toStdString();
    // Gives a write sent by mistake time to arrive, or the check below could pass too early.
    QTest::qWait(50);
    EXPECT_EQ((before & ~0xF0u) | 0x90u, m_t.ReadU32(flagsAddr)) << "the refused value left the target as it was";

    // Writes that could not land in the symbol's own storage are refused, with the reason.
    struct Refusal {
        const char *path;
        const char *text;
        const char *reason;
    };
    *SysVars[PREF_SHOW_CHAR_PTR_TEXT].Value = 1;
    // The pointer's own value is read: its text goes where it points.
    ValueOf(w, Row(w, QStringLiteral("e_str")));
    const Refusal refusals[] = {
        {"e_text", "hello world", "needs 12 bytes"},          // past the 6-byte array
        {"e_flags", "3", "not a value"},                      // a structure takes no number
        {"e_array", "3", "not a value"},                      // nor does an array of numbers
    };
    for (const Refusal &r : refusals) {
        CSymbol *symbol = w->GetSymbol(QLatin1String(r.path));
        ASSERT_TRUE(symbol) << r.path;
        const SYMBOL_WRITE plan = SymbolWrite::Plan(*symbol, QLatin1String(r.text), CSymbolsWindow::GetKnownTextLength(*symbol));
        // A refusal is a plan of kind NONE with its reason in Error; nothing is thrown and nothing
        // is sent.
        EXPECT_EQ(SYMBOL_WRITE::NONE, plan.Kind) << r.path;
        EXPECT_TRUE(plan.Error.contains(QLatin1String(r.reason))) << r.path << ": " << plan.Error.toStdString();
    }
    // Within the storage: the array's text with its terminator inside, a pointer's within the string read.
    const SYMBOL_WRITE inside = SymbolWrite::Plan(*w->GetSymbol(QStringLiteral("e_text")), QStringLiteral("hey"));
    EXPECT_EQ(SYMBOL_WRITE::MEMORY, inside.Kind);
    // The length 4 takes in the terminator behind the three letters, so the stored text ends where
    // the new one does.
    EXPECT_EQ(QByteArray("hey", 4), inside.Data);
    EXPECT_EQ(I64(m_t.Elf().Symbol("e_text", &found)), inside.Address);
    CSymbol *str = w->GetSymbol(QStringLiteral("e_str"));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return CSymbolsWindow::GetKnownTextLength(*str) == 5; }))
        << "the string \"hello\" behind the pointer was read";
    // A known length of 5 means 6 bytes of storage with the terminator. "hi" needs 3 and fits,
    // while "longer" needs 7 and does not.
    EXPECT_EQ(SYMBOL_WRITE::MEMORY, SymbolWrite::Plan(*str, QStringLiteral("hi"), 5).Kind);
    EXPECT_TRUE(SymbolWrite::Plan(*str, QStringLiteral("longer"), 5).Error.contains(QStringLiteral("needs 7 bytes")));
    EXPECT_TRUE(SymbolWrite::Plan(*str, QStringLiteral("hi"), -1).Error.contains(QStringLiteral("not known")))
        << "a string never read bounds nothing";
    *SysVars[PREF_SHOW_CHAR_PTR_TEXT].Value = 0;
}

INSTANTIATE_TEST_SUITE_P(Expr, GlobalsWindowTarget, testing::Values(kExprCortexM, kExprRv32));

// --- Watched data -----------------------------------------------------------------------

class WatchWindowTarget : public SymbolTarget {};

// Adds expressions by command, by call and by typing, then renames, removes, stores and restores
// them. The list of texts is compared after the steps, since its order decides which row holds
// which expression.
TEST_P(WatchWindowTarget, ExpressionsAddedRenamedRemovedAndKeptPerProject)
{
    CWatchWindow *w = Watch();
    ASSERT_TRUE(w);
    EXPECT_EQ(QStringLiteral("No variables watched"), w->GetEmptyWindowText(DEBUG_STATE_HALTED));
    // The command leads to the same list as AddSymbol; a result of 0 means it was carried out.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WATCH_ADD, QStringLiteral("e_array[2] + 1")));
    EXPECT_TRUE(w->AddSymbol(QStringLiteral("e_points[1]")));
    EXPECT_FALSE(w->AddSymbol(QStringLiteral("e_points[1]"))) << "the same text once";
    EXPECT_TRUE(w->AddSymbol(QStringLiteral(" e_points[1]"))) << "a leading blank makes another expression";
    EXPECT_TRUE(w->AddSymbol(QStringLiteral("e_nowhere")));
    EXPECT_TRUE(w->AddSymbol(QStringLiteral("sizeof(e_rows)\n+ 0"))) << "lines are joined";
    EXPECT_EQ((QStringList {"e_array[2] + 1", "e_points[1]", " e_points[1]", "e_nowhere", "sizeof(e_rows) + 0"}),
              w->GetExpressionTexts());
    CSymbolsDataModel *model = w->GetSymbolsModel();
    // e_array[2] holds 30, so the sum shows that the whole expression is evaluated and not just
    // the element.
    EXPECT_EQ(QStringLiteral("31"), ValueOf(w, model->IndexOfRow(0)));
    EXPECT_EQ(QStringLiteral("112"), LeadingNumber(ValueOf(w, model->IndexOfRow(4))));
    EXPECT_TRUE(model->IndexOfRow(3).siblingAtColumn(CSymbolsDataModel::COL_VALUE).data().toString().isEmpty())
        << "an expression that does not evaluate shows no value";
    // Typing into the extra row adds through Window.Add.
    const QModelIndex extra = model->index(model->GetRowCount(), 0);
    // The model has one row more than GetRowCount tells: the row for typing a new expression. The
    // last expression is therefore at GetRowCount() - 1.
    ASSERT_TRUE(extra.isValid());
    model->setData(extra, QStringLiteral("e_uchar"), Qt::EditRole);
    EXPECT_EQ(QStringLiteral("e_uchar"), w->GetExpressionTexts().last());
    // Renaming the first moves it to the end.
    w->RenameItem(model->IndexOfRow(0), QStringLiteral("e_array[3]"));
    // Moving to the end shifts the other rows up by one, so row indexes taken before a rename no
    // longer fit.
    EXPECT_EQ(QStringLiteral("e_array[3]"), w->GetExpressionTexts().last());
    EXPECT_EQ(QStringLiteral("40"), ValueOf(w, model->IndexOfRow(model->GetRowCount() - 1)));
    // Window.Remove by name.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_REMOVE, QStringLiteral("Watched Data"), QStringLiteral("e_nowhere")));
    EXPECT_FALSE(w->GetExpressionTexts().contains(QStringLiteral("e_nowhere")));
    // An unknown window name makes the command fail with -1 and does not fall back to another
    // window.
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_WINDOW_ADD, QStringLiteral("No Such Window"), QStringLiteral("x")));

    // The user file line reads back the same list, quotes and backslashes included.
    w->AddSymbol(QStringLiteral("\"a\\\\b\""));
    const QString line = w->GetUserConfigStr();
    // Parsed with the reader for that line, so writing and reading have to agree on quotes and
    // backslashes.
    EXPECT_EQ(w->GetExpressionTexts(), WatchListText::Parse(line));
    // Another program's backup and back: the first list reappears.
    const QStringList first = w->GetExpressionTexts();
    // The number is the key the list is kept under. Nothing was stored under 2, so restoring it
    // gives an empty list; the list saved under 1 comes back at the end although another was in
    // use in between.
    w->BackupState(1);
    w->RestoreState(2);
    EXPECT_TRUE(w->GetExpressionTexts().isEmpty());
    w->AddSymbol(QStringLiteral("e_int"));
    w->BackupState(2);
    w->RestoreState(1);
    EXPECT_EQ(first, w->GetExpressionTexts());
}

INSTANTIATE_TEST_SUITE_P(Expr, WatchWindowTarget, testing::Values(kExprCortexM, kExprRv32));

// A class of its own so that these tests run on the demo firmware, which keeps raising a counter
// while it runs.
class WatchLiveTarget : public SymbolTarget {};

// Sets the refresh rate by command, first through a table of texts and then for real: the last
// case leaves g_counter at 5 Hz, and the part with the running target relies on it.
TEST_P(WatchLiveTarget, RefreshRatesAreQuantisedAndLiveValuesFollowTheRunningTarget)
{
    CWatchWindow *w = Watch();
    ASSERT_TRUE(w);
    w->AddSymbol(QStringLiteral("g_counter"));
    w->AddSymbol(QStringLiteral("g_sensor"));
    ASSERT_TRUE(m_t.Dev().IsBgMemAccessSupported()) << "the simulated probe reads while the target runs";
    // The window takes the flag up through events, so it is waited for and not read once.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return w->TestFlag(WINDOW_FLAG_LIVE_UPDATE); }));
    struct RateCase {
        const char *text;
        int stored;  // -1: refused, the rate turns Off
    };
    // Rates go down to the next one on offer: 3 becomes 2 and 10 becomes 5. OFF is accepted and
    // stored as -1. The -2 is a mark of this table for text refused with an error, after which the
    // stored rate is -1 as well.
    const RateCase cases[] = {{"3", 2}, {"10 Hz", 5}, {"1", 1}, {"OFF", -1}, {"fast", -2}, {"5", 5}};
    const QModelIndex sink = w->GetSymbolsModel()->IndexOfRow(0);
    for (const RateCase &c : cases) {
        GuiAction::SetArgs(ACTION_EDIT_REFRESH_RATE, QStringLiteral("g_counter"), QLatin1String(c.text));
        GuiAction::Trigger(ACTION_EDIT_REFRESH_RATE);
        // Read before Reset, which prepares the command for the next case.
        const QString error = GuiAction::GetError(ACTION_EDIT_REFRESH_RATE);
        GuiAction::Reset(ACTION_EDIT_REFRESH_RATE);
        EXPECT_EQ(c.stored == -2, error.startsWith(QStringLiteral("invalid parameter"))) << c.text << error.toStdString();
        EXPECT_EQ(c.stored < 0 ? -1 : c.stored, w->GetItemRefreshRate(sink)) << c.text;
    }
    GuiAction::SetArgs(ACTION_EDIT_REFRESH_RATE, QStringLiteral("e_nothing"), QStringLiteral("1"));
    GuiAction::Trigger(ACTION_EDIT_REFRESH_RATE);
    EXPECT_TRUE(GuiAction::GetError(ACTION_EDIT_REFRESH_RATE).contains(QStringLiteral("e_nothing")));
    GuiAction::Reset(ACTION_EDIT_REFRESH_RATE);

    // 5 Hz while the firmware runs: the counter the firmware keeps raising changes under our eyes.
    QCursor::setPos(m_main->mapToGlobal(QPoint(-50, -50)));
    ASSERT_EQ(0, m_t.Dev().ScheduleContinue(0));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_t.Dev().IsRunning(); }));
    // Running alone is not enough: the values below change only once the window has begun its live
    // reads.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return w->IsLiveUpdating(); }, 3000));
    QStringList seen;
    DeviceTest::PumpUntil([&] {
        // Taken from the model without asking for an update, so a change can only come from the
        // window's own live reads.
        const QString v = sink.siblingAtColumn(CSymbolsDataModel::COL_VALUE).data().toString();
        if (!v.isEmpty() && !seen.contains(v))
            seen << v;
        // The first value may be left over from the halt and a second could come from a single
        // read; three different ones show repeated reading.
        return seen.size() >= 3;
    }, 5000);
    EXPECT_GE(seen.size(), 3) << "values read live: " << seen.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(50, w->GetLiveTimerInterval());
    ASSERT_EQ(0, m_t.Dev().ScheduleHalt());
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_t.Dev().IsHalted(); }));
    // The timer has to stop with the target, or the window would keep reading values that no
    // longer change.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return !w->IsLiveTimerActive(); }, 3000)) << "halted: no live reads";
}

INSTANTIATE_TEST_SUITE_P(Demo, WatchLiveTarget, testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0));

// --- Local data ---------------------------------------------------------------------------

class LocalsWindowGdb : public testing::TestWithParam<SampleFirmware> {
protected:
    // Stops after loading the program and does not run to main as SymbolTarget does; the test runs
    // to the address gdb reports. The call stack window is shown as well, because the test moves
    // between frames.
    void SetUp() override
    {
        CSettingsStore::Clear();
        ENGINE_START_OR_SKIP(m_t, GetParam());
        m_main = new CMainWindow(m_t.Engine());
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 5000));
        for (int id : {TOOL_WINDOW_LOCAL_DATA, TOOL_WINDOW_CALL_STACK}) {
            CWindow *w = m_main->GetToolWindow(id);
            w->GetDock()->show();
            w->GetDock()->raise();
        }
        ASSERT_EQ(0, m_main->OpenDataFile(SymbolsElfPath(GetParam())));
    }
    void TearDown() override
    {
        delete m_main;
        qInstallMessageHandler(nullptr);
    }
    CEngineTarget m_t;
    CMainWindow *m_main = nullptr;
};

// gdb runs the same program under QEMU up to the marked line and lists the variables of each
// frame. The target is then run to gdb's breakpoint address, and the window is compared frame by
// frame.
TEST_P(LocalsWindowGdb, LocalsOfTheSelectedFramesEqualGdbs)
{
    const SampleFirmware fw = GetParam();
    if (!QFileInfo(GdbBacktrace::QemuOf(fw)).isExecutable() || !QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
        TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
    auto *w = qobject_cast<CLocalsWindow *>(m_main->GetToolWindow(TOOL_WINDOW_LOCAL_DATA));
    ASSERT_TRUE(w);
    const int line = CEngineTarget::MarkedLine(TAVIX_SOURCE_DIR "/samples/callstack/callstack.c", "leaf");
    QString log;
    const std::vector<GdbBacktrace::GdbFrame> ref = GdbBacktrace::Run(fw, m_t.ElfPath(), line, &log);
    // Frames up to number 3 are used below, so at least four are needed.
    ASSERT_GE(ref.size(), 4u) << log.toStdString();
    static const QRegularExpression bp(QStringLiteral("Breakpoint 1 at 0x([0-9a-f]+)"));
    const QRegularExpressionMatch at = bp.match(log);
    ASSERT_TRUE(at.hasMatch());
    // Using the address from gdb's log, and not one worked out here from the line, makes both
    // debuggers stop at the same instruction.
    m_t.RunTo(U32(at.captured(1).toULongLong(nullptr, 16)));
    ASSERT_FALSE(HasFatalFailure());
    const CCallStack *stack = CCallStack::_GetSingleton();
    int compared = 0;
    // Frame 0 (Leaf) and two frames of Recurse further up.
    for (int k : {0, 2, 3}) {
        const GdbBacktrace::GdbFrame &g = ref[size_t(k)];
        // A frame is compared only where both sides name the same function; the minimum number of
        // comparisons at the end keeps the test from passing with too many frames skipped.
        if (!stack->Frame(k).Func || g.func != ElfApi::GetSymName(stack->Frame(k).Func))
            continue;
        SCOPED_TRACE(testing::Message() << "frame " << k << " (" << g.func.toStdString() << ")");
        // Frame 0 is the selected one after a halt, so only the others have to be chosen.
        if (k > 0)
            m_main->OnCallSiteSelected(k);
        // Index and function are both checked: frames 2 and 3 may both be Recurse, and the
        // function alone would accept the rows of the wrong one.
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return w->GetFrameIndex() == k && w->GetFrameFunc() == stack->Frame(k).Func; }));
        EXPECT_EQ(QStringLiteral("Local Data @ ") + g.func, w->windowTitle());
        for (auto it = g.vars.constBegin(); it != g.vars.constEnd(); ++it) {
            const QModelIndex row = w->GetIndexOf(it.key(), Qt::CaseSensitive);
            const QString gdbValue = LeadingNumber(it.value());
            // Variables without a leading number, such as structures, and those gdb calls
            // optimised out have nothing to compare.
            if (it.value().contains(QLatin1String("<optimized out>")) || gdbValue.isEmpty())
                continue;
            ASSERT_TRUE(row.isValid()) << it.key().toStdString() << " among " << w->GetSymbolNames().join(QLatin1Char(',')).toStdString();
            EXPECT_EQ(gdbValue, LeadingNumber(ValueOf(w, row))) << it.key().toStdString();
            ++compared;
        }
    }
    // Ensures that values were really compared and the skips above did not leave the loops empty.
    EXPECT_GE(compared, 3);
    EXPECT_EQ(QStringLiteral("No local data"), w->GetEmptyWindowText(DEBUG_STATE_HALTED));

    // Auto mode adds the globals the frame's function names in its own file:
    // Leaf writes g_sink; g_depth is named only by main.
    m_main->OnCallSiteSelected(0);
    // Frame 3 may still be shown; auto mode goes by the function of the shown frame, so Leaf has
    // to be back first.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return w->GetFrameIndex() == 0 && w->GetFrameFunc() == stack->Frame(0).Func; }));
    w->actionSymAutoMode->setChecked(true);
    // setChecked does not emit triggered, so the signal is sent by hand, as a click would do.
    w->actionSymAutoMode->triggered(true);
    EXPECT_TRUE(w->IsAutoMode());
    EXPECT_TRUE(w->GetSymbolNames().contains(QStringLiteral("g_sink"))) << w->GetSymbolNames().join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(w->GetSymbolNames().contains(QStringLiteral("g_depth")));
    EXPECT_GT(w->GetSymbolNames().indexOf(QStringLiteral("g_sink")), w->GetSymbolNames().indexOf(QStringLiteral("y")))
        << "the locals come first";
    w->actionSymAutoMode->setChecked(false);
    w->actionSymAutoMode->triggered(false);
    // Leaving auto mode takes the added globals out again, without a new halt or another frame
    // selection.
    EXPECT_FALSE(w->GetSymbolNames().contains(QStringLiteral("g_sink")));
}

// These programs hold the marked line and the recursive calls the test needs, once for each core.
INSTANTIATE_TEST_SUITE_P(CallStack, LocalsWindowGdb,
                         testing::Values(TestSupport::kCallStackCortexM_O0, TestSupport::kCallStackRv32_O0));

} // namespace
