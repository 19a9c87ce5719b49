// Program files opened while the simulated target is connected, the reload after a rebuild, and the Elf.* queries against readelf, nm and gdb.
#include "tests/app/EngineTarget.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/UserInput.h"
#include "tests/support/UserInput.h"
#include "tests/support/WindowTestHost.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "expression/SymbolSeams.h"
#include "foundation/FileHelpers.h"
#include "foundation/SettingsStore.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/StatusBar.h"
#include "ui/mainwindow/ConsoleWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <iterator>

using namespace TestSupport;

namespace {

// Standard output of a reference tool; empty when it does not run.
QString RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// What readelf, nm and gdb say about a program file.
struct Reference {
    qint64 entry = -1;
    int bigEndian = -1;
    qint64 lowestLoad = -1;   // lowest physical address of a PT_LOAD segment with file contents
    qint64 main = -1;         // without the Thumb bit
    QStringList gdbValues;    // "$n = value" of each printed expression, in order
};

Reference ReadReference(const QString &elf, const QStringList &gdbExprs)
{
    Reference r;
    const QString header = RunTool(QStringLiteral("readelf"), {QStringLiteral("-h"), elf});
    const auto entry = QRegularExpression(QStringLiteral("Entry point address:\\s+0x([0-9a-f]+)")).match(header);
    if (entry.hasMatch())
        r.entry = entry.captured(1).toLongLong(nullptr, 16);
    if (header.contains(QLatin1String("little endian")))
        r.bigEndian = 0;
    else if (header.contains(QLatin1String("big endian")))
        r.bigEndian = 1;
    const QString segments = RunTool(QStringLiteral("readelf"), {QStringLiteral("-lW"), elf});
    const QRegularExpression load(QStringLiteral("^\\s*LOAD\\s+0x[0-9a-f]+\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)"),
                                  QRegularExpression::MultilineOption);
    for (auto it = load.globalMatch(segments); it.hasNext();) {
        const auto m = it.next();
        const qint64 phys = m.captured(2).toLongLong(nullptr, 16);
        if (m.captured(3).toLongLong(nullptr, 16) > 0 && (r.lowestLoad < 0 || phys < r.lowestLoad))
            r.lowestLoad = phys;
    }
    const auto main = QRegularExpression(QStringLiteral("^([0-9a-f]+) T main$"), QRegularExpression::MultilineOption)
                          .match(RunTool(QStringLiteral("nm"), {elf}));
    if (main.hasMatch())
        r.main = main.captured(1).toLongLong(nullptr, 16) & ~1LL;
    QStringList args = {QStringLiteral("-batch"), QStringLiteral("-nx")};
    for (const QString &expr : gdbExprs)
        args << QStringLiteral("-ex") << QStringLiteral("print ") + expr;
    args << elf;
    const QString printed = RunTool(QStringLiteral("gdb-multiarch"), args);
    const QRegularExpression value(QStringLiteral("^\\$\\d+ = (.*)$"), QRegularExpression::MultilineOption);
    for (auto it = value.globalMatch(printed); it.hasNext();)
        r.gdbValues << it.next().captured(1).trimmed();
    return r;
}

// The console's text once the posted messages are drained.
QString ConsoleText()
{
    while (CConsoleModel::_GetSingleton()->Drain() > 0) {
    }
    const CConsoleWindow *console = CConsoleWindow::_GetSingleton();
    return console ? console->MessageView()->toPlainText() : QString();
}

// Types a command into the console's command line as a user does and gives
// the console's lines afterwards.
QStringList TypeIntoConsole(const QString &text)
{
    QLineEdit *line = CConsoleWindow::_GetSingleton()->CommandLine();
    line->setFocus();
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    return ConsoleText().split(QChar::ParagraphSeparator).join(QLatin1Char('\n')).split(QLatin1Char('\n'));
}

class ProgramFileTarget : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void StartOn(const SampleFirmware &fw)
    {
        CSettingsStore::Clear();
        ENGINE_START_OR_SKIP(t, fw);
        main = new CMainWindow(t.Engine());
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return main->IsStartedUp(); }, 5000));
        ASSERT_TRUE(dir.isValid());
        // The console's echo shows an answer and forgets it: the answers are read from the actions.
        CConsoleWindow::_GetSingleton()->RemoveCommandListener(main);
    }
    void TearDown() override
    {
        if (main) {
            main->close();
            delete main;
        }
        qInstallMessageHandler(nullptr);
    }
    QString Path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // Waits until a download in the mode has ended (done or failed).
    bool WaitForDownloadEnd(int mode, int before)
    {
        const QString tail = QStringLiteral(" mode=%1").arg(mode);
        return QTest::qWaitFor(
            [&] {
                int n = 0;
                for (const QString &line : t.Rec().Matching(QStringLiteral("OnDeviceEndDownload")))
                    if (line.contains(tail))
                        ++n;
                return n > before;
            },
            20000);
    }
    int Downloads(int mode)
    {
        int n = 0;
        for (const QString &line : t.Rec().Matching(QStringLiteral("OnDeviceEndDownloadDone")))
            if (line.endsWith(QStringLiteral(" mode=%1").arg(mode)))
                ++n;
        return n;
    }

    CEngineTarget t;
    CMainWindow *main = nullptr;
    QTemporaryDir dir;
};

// Entry point, byte order, base address and entry function as readelf and nm
// give them; expression values, sizes and negative values as gdb prints the
// program's initial data, read from the target halted at main.
TEST_P(ProgramFileTarget, ElfQueriesEqualTheReferenceTools)
{
    const SampleFirmware fw = GetParam();
    StartOn(fw);
    if (HasFatalFailure() || IsSkipped())
        return;
    const QStringList exprs = {QStringLiteral("s_seed"), QStringLiteral("sizeof(s_seed)"), QStringLiteral("sizeof(g_sensor)"),
                               QStringLiteral("g_sensor.position.y"), QStringLiteral("g_sensor.flags")};
    const Reference ref = ReadReference(t.ElfPath(), exprs);
    if (ref.entry < 0 || ref.main < 0 || ref.gdbValues.size() != exprs.size())
        TAVIX_SKIP_MISSING() << "readelf, nm or gdb-multiarch is not installed";

    // The program database gives the entry as an instruction address: a
    // Thumb entry without its mode bit.
    EXPECT_EQ(fw.arm ? (ref.entry & ~1LL) : ref.entry, GuiAction::Perform(ACTION_ELF_GET_ENTRY_POINT_PC));
    EXPECT_EQ(ref.bigEndian, GuiAction::Perform(ACTION_ELF_GET_ENDIANESS));
    EXPECT_EQ(ref.lowestLoad, GuiAction::Perform(ACTION_ELF_GET_BASE_ADDR));
    EXPECT_EQ(ref.main, GuiAction::Perform(ACTION_ELF_GET_ENTRY_FUNC_PC));

    t.RunTo(U32(ref.main));
    struct Case {
        const char *expr;
        QString value;      // as gdb printed it
        QString byteSize;   // the report's size line, hexadecimal
    } cases[] = {
        {"s_seed", ref.gdbValues[0], QStringLiteral("byte size: ") + QString::number(ref.gdbValues[1].toInt(), 16)},
        {"g_sensor.position.y", ref.gdbValues[3], QStringLiteral("byte size: 2")},
        {"g_sensor.flags", ref.gdbValues[4].section(QLatin1Char(' '), 0, 0), QStringLiteral("byte size: 1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        const qint64 value = GuiAction::Perform(ACTION_ELF_GET_EXPR_VALUE, QString::fromLatin1(c.expr));
        EXPECT_EQ(c.value.toLongLong(), value) << GuiAction::GetError(ACTION_ELF_GET_EXPR_VALUE).toStdString();
        const QString report = ConsoleText();
        EXPECT_TRUE(report.contains(QStringLiteral("value as dec int: ") + c.value)) << report.right(600).toStdString();
        EXPECT_TRUE(report.contains(c.byteSize));
    }
    // A structure's size as gdb gives it; the report names the expression between its rules.
    ASSERT_EQ(QStringLiteral("16"), ref.gdbValues[2]);
    EXPECT_EQ(16, GuiAction::Perform(ACTION_ELF_GET_EXPR_VALUE, QStringLiteral("sizeof(g_sensor)")));
    // Wider than a number: the result is 0, the report shows all its bytes
    // (the position {3, -4} at offset 4, the flags 0x5A at offset 12) and
    // its size in hexadecimal.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_ELF_GET_EXPR_VALUE, QStringLiteral("g_sensor")));
    EXPECT_TRUE(GuiAction::GetError(ACTION_ELF_GET_EXPR_VALUE).isEmpty());
    const QString report = ConsoleText();
    EXPECT_TRUE(report.contains(QStringLiteral("\ng_sensor\n") + QString(112, QLatin1Char('-')) + QStringLiteral("\nvalue as double: ")));
    EXPECT_TRUE(report.endsWith(QString(112, QLatin1Char('-'))));
    const QString tail = report.mid(report.lastIndexOf(QStringLiteral("\ng_sensor\n")));
    EXPECT_TRUE(tail.contains(QStringLiteral("\nvalue as dec int: 0\n"))) << tail.toStdString();
    EXPECT_TRUE(tail.contains(QStringLiteral("\nbyte size: 10\n"))) << tail.toStdString();
    const qsizetype bytesAt = tail.indexOf(QStringLiteral("value bytes: "));
    ASSERT_GE(bytesAt, 0);
    const QStringList bytes = tail.mid(bytesAt + 13).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(16, bytes.size()) << tail.toStdString();
    EXPECT_EQ(QStringList({QStringLiteral("03"), QStringLiteral("00"), QStringLiteral("FC"), QStringLiteral("FF")}), bytes.mid(4, 4));
    EXPECT_EQ(QStringLiteral("5A"), bytes[12]);

    // A failed evaluation stores a failure, not the last value.
    const int before = ConsoleText().size();
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_ELF_GET_EXPR_VALUE, QStringLiteral("no_such_symbol")));
    EXPECT_FALSE(GuiAction::GetError(ACTION_ELF_GET_EXPR_VALUE).isEmpty());
    Q_UNUSED(before);

    // Without a program: -1, -1 and little-endian.
    EXPECT_EQ(0, main->OpenDataFile(QString()));
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_ELF_GET_ENTRY_POINT_PC));
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_ELF_GET_ENTRY_FUNC_PC));
    EXPECT_EQ(0, GuiAction::Perform(ACTION_ELF_GET_ENDIANESS));
}

// Arithmetic typed into the console has C's types, as gdb's print gives
// them on the same program halted at main: unsigned int and int results are
// 4 bytes and wrap at 32 bits, a 64-bit operand or number makes 8 bytes.
TEST_P(ProgramFileTarget, ArithmeticInTheConsoleHasTheTypesCGivesIt)
{
    StartOn(GetParam());
    if (HasFatalFailure() || IsSkipped())
        return;
    const char *const exprs[] = {
        "g_counter*2",                              // the case: unsigned int, 4 bytes
        "g_counter-1",                              // wraps to 4294967295, not -1
        "s_seed*1103515245+12345",                  // the program's own step, wrapping as the target computes it
        "-s_seed",
        "s_seed/7",
        "g_sensor.position.y*1000000000",           // int overflow wraps
        "g_sensor.flags-100",                       // unsigned char promotes to int: negative
        "g_sensor.position.x*g_sensor.position.y",
        "2147483647+1",
        "4294967295+1",                             // a decimal number past int is long long
        "s_seed+4294967296",
        "g_counter<1",
    };
    QStringList gdbExprs;
    for (const char *x : exprs)
        gdbExprs << QStringLiteral("/d (long long)(%1)").arg(QLatin1String(x)) << QStringLiteral("sizeof(%1)").arg(QLatin1String(x));
    const Reference ref = ReadReference(t.ElfPath(), gdbExprs);
    if (ref.main < 0 || ref.gdbValues.size() != gdbExprs.size())
        TAVIX_SKIP_MISSING() << "nm or gdb-multiarch is not installed";
    t.RunTo(U32(ref.main));
    // The command answers with the value as a signed 64-bit number: an
    // unsigned int with bit 31 set reads negative there, so the values are
    // compared in the result's own width (its signedness is compared with
    // gdb's in the evaluator's tests).
    const QRegularExpression answer(QStringLiteral("^= (-?\\d+)"));
    const auto typed = [&](const QString &expr, bool *ok) {
        const QStringList lines = TypeIntoConsole(QStringLiteral("Elf.GetExprValue(\"%1\")").arg(expr));
        const QRegularExpressionMatch m = answer.match(lines.last());
        *ok = m.hasMatch();
        EXPECT_TRUE(*ok) << qPrintable(expr) << ": " << qPrintable(lines.last());
        return m.captured(1).toLongLong();
    };
    for (qsizetype i = 0; i < qsizetype(std::size(exprs)); ++i) {
        const QString x = QString::fromLatin1(exprs[i]);
        SCOPED_TRACE(exprs[i]);
        bool ok = false;
        const qint64 size = typed(QStringLiteral("sizeof(%1)").arg(x), &ok);
        EXPECT_EQ(ref.gdbValues[2 * i + 1].toLongLong(), size);
        const qint64 value = typed(x, &ok);
        const quint64 mask = size >= 8 ? ~0ull : (1ull << (8 * size)) - 1;
        EXPECT_EQ(quint64(ref.gdbValues[2 * i].toLongLong()) & mask, quint64(value) & mask)
            << "gdb " << qPrintable(ref.gdbValues[2 * i]) << ", ours " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, ProgramFileTarget, ::testing::ValuesIn(kDemoFirmware),
                         [](const auto &info) { return std::string(info.param.file); });

// Names qualified by a file, by a function and by a function nested in
// another, typed into the console as a user types them: each gives the
// static its scopes name, with the value and address gdb's print gives on
// the same program halted at main. gdb cannot name a function nested in
// another (it looks the inner name up outside it), so those rows are checked
// against the source's initial values alone.
class ScopedNames : public ProgramFileTarget {};

TEST_P(ScopedNames, TheScopeOperatorNamesTheStaticOfEachScope)
{
    StartOn(GetParam());
    if (HasFatalFailure() || IsSkipped())
        return;
    struct Case {
        const char *typed;
        const char *gdb;   // the same name as gdb's print writes it; none where gdb cannot name it
        qint64 value;      // as the source initialises it
    };
    const Case cases[] = {
        {"exprscope.c::calls", "'exprscope.c'::calls", 9},       // a file's static beside a function's of that name
        {"exprdata.c::e_shadow", "'exprdata.c'::e_shadow", 111},
        {"exprscope.c::e_shadow", "'exprscope.c'::e_shadow", 222},
        {"scope_nested::calls", "scope_nested::calls", 100},     // a function's static
        {"tick::calls", "tick::calls", 5},                       // two functions named tick: the outermost
        // The nested twice comes first in the debug information, the file's
        // own after it: still the outermost.
        {"twice::doubled", "twice::doubled", 42},
        {"exprdata.c::tick::calls", "'exprdata.c'::tick::calls", 5},
        {"exprscope.c::scope_nested::calls", "'exprscope.c'::scope_nested::calls", 100},
        {"sizeof(scope_nested::calls)", "sizeof(scope_nested::calls)", 4},
        {"&scope_nested::calls", "&scope_nested::calls", -1},    // address: gdb's
        {"&tick::calls", "&tick::calls", -1},
        {"&exprscope.c::calls", "&'exprscope.c'::calls", -1},
        {"scope_nested::tick::calls", nullptr, 7},               // the function nested in scope_nested
        {"exprscope.c::scope_nested::tick::calls", nullptr, 7},
    };
    QStringList gdbExprs;
    for (const Case &c : cases)
        if (c.gdb)
            gdbExprs << QString::fromLatin1(c.gdb);
    const Reference ref = ReadReference(t.ElfPath(), gdbExprs);
    if (ref.main < 0 || ref.gdbValues.size() != gdbExprs.size())
        TAVIX_SKIP_MISSING() << "nm or gdb-multiarch is not installed";
    t.RunTo(U32(ref.main));

    qsizetype g = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        qint64 expected = c.value;
        if (c.gdb) {
            // "4", or "(int32_t *) 0x20000168 <calls.2>" for an address.
            const QString printed = ref.gdbValues[g++];
            const auto hex = QRegularExpression(QStringLiteral("0x([0-9a-f]+)")).match(printed);
            const qint64 gdbValue = hex.hasMatch() ? hex.captured(1).toLongLong(nullptr, 16) : printed.toLongLong();
            if (expected >= 0) {
                EXPECT_EQ(expected, gdbValue) << "the sample changed: " << qPrintable(printed);
            }
            expected = gdbValue;
        }
        const QStringList lines =
            TypeIntoConsole(QStringLiteral("Elf.GetExprValue(\"%1\")").arg(QString::fromLatin1(c.typed)));
        EXPECT_EQ(QStringLiteral("= %1 (0x%2)").arg(expected).arg(QString::number(expected, 16).toUpper()), lines.last())
            << qPrintable(lines.mid(lines.size() - 8).join(QLatin1Char('\n')));
    }
    // A qualified name that matches nothing gives no value.
    const QStringList lines = TypeIntoConsole(QStringLiteral("Elf.GetExprValue(\"scope_nested::no_such_name\")"));
    EXPECT_FALSE(lines.last().startsWith(QLatin1String("= "))) << qPrintable(lines.last());
}

// A plain name means the static C makes visible where the program stands: a
// function's statics only inside that function, elsewhere the file-level
// one, as gdb's print gives it. Checked where the program starts, at main and
// inside each function with a static of that name; the address typed as
// `&calls` must be the one gdb names for the scope.
TEST_P(ScopedNames, APlainNameIsTheStaticVisibleWhereTheProgramStands)
{
    StartOn(GetParam());
    if (HasFatalFailure() || IsSkipped())
        return;
    const QStringList gdbExprs = {
        QStringLiteral("&calls"),                       // no frame: the file-level static
        QStringLiteral("&'exprdata.c'::tick::calls"),
        QStringLiteral("&scope_nested::calls"),
        QStringLiteral("'exprdata.c'::tick"),           // where to stand
        QStringLiteral("scope_nested"),
    };
    const Reference ref = ReadReference(t.ElfPath(), gdbExprs);
    if (ref.main < 0 || ref.gdbValues.size() != gdbExprs.size())
        TAVIX_SKIP_MISSING() << "nm or gdb-multiarch is not installed";
    const auto address = [&](int i) {
        const auto hex = QRegularExpression(QStringLiteral("0x([0-9a-f]+)")).match(ref.gdbValues[i]);
        EXPECT_TRUE(hex.hasMatch()) << qPrintable(ref.gdbValues[i]);
        return hex.captured(1).toLongLong(nullptr, 16);
    };
    const auto typed = [&](const char *expr) {
        const QStringList lines = TypeIntoConsole(QStringLiteral("Elf.GetExprValue(\"%1\")").arg(QLatin1String(expr)));
        return lines.last();
    };
    const auto shown = [](qint64 v) { return QStringLiteral("= %1 (0x%2)").arg(v).arg(QString::number(v, 16).toUpper()); };
    struct Stop {
        const char *where;
        qint64 pc;           // -1: where the program starts
        qint64 calls;        // the address `&calls` must give
        qint64 value;        // as the source initialises it; -1 before the startup code has
    };
    const Stop stops[] = {
        {"start", -1, address(0), -1},
        {"main", ref.main, address(0), 9},
        {"tick", address(3), address(1), 5},
        {"scope_nested", address(4), address(2), 100},
    };
    for (const Stop &stop : stops) {
        SCOPED_TRACE(stop.where);
        if (stop.pc >= 0) {
            t.RunTo(U32(stop.pc));
            // The names are looked up from the selected frame and among the
            // locals of its function, which the windows settle after the halt.
            const ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(U32(stop.pc), false);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return CExprSymbolDb::Get().GetSelectedFramePC() == stop.pc && ElfApi::GetScopeFunc() == func;
            }, 10000));
        }
        EXPECT_EQ(shown(stop.calls), typed("&calls"));
        if (stop.value >= 0) {
            EXPECT_EQ(shown(stop.value), typed("calls"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ExprData, ScopedNames,
                         ::testing::Values(SampleFirmware {"exprdata_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
                                           SampleFirmware {"exprdata_rv32_O0", "SIM-RV32", "CorePluginRISCV", 0x13000001, false}),
                         [](const auto &info) { return std::string(info.param.file); });

using ProgramFileConnected = ProgramFileTarget;

// While connected: File.Load writes at once without a reset; an S-record or
// HEX file opened resets and downloads; an ELF file asks only when the user
// opened it. The target's memory then equals objcopy's bytes.
TEST_F(ProgramFileConnected, OpeningWhileConnectedDownloadsAsTheFileKindAsks)
{
    StartOn(kCortexM_O0);
    if (HasFatalFailure() || IsSkipped())
        return;
    const QString hex = Path(QStringLiteral("fw.hex"));
    const QString srec = Path(QStringLiteral("fw.srec"));
    const QString bin = Path(QStringLiteral("fw.bin"));
    for (const auto &[format, out] : {std::pair{QStringLiteral("ihex"), hex}, std::pair{QStringLiteral("srec"), srec},
                                      std::pair{QStringLiteral("binary"), bin}})
        if ((void)RunTool(QStringLiteral("arm-none-eabi-objcopy"), {QStringLiteral("-O"), format, t.ElfPath(), out}),
            !QFile::exists(out))
            TAVIX_SKIP_MISSING() << "arm-none-eabi-objcopy is not installed";
    const QByteArray flat = ReadFileBytes(bin);
    ASSERT_GE(flat.size(), 64);
    // The flash changed by the test: the download must bring it back.
    const auto expectFlashEqualsFile = [&] {
        for (int offset : {0, 4, 16, int(flat.size() / 2) & ~3, int(flat.size() - 4) & ~3}) {
            U32 word = 0;
            memcpy(&word, flat.constData() + offset, 4);
            EXPECT_EQ(word, t.ReadU32(0x08000000u + U32(offset))) << "offset " << offset;
        }
    };

    // Resets of the target: the same notice after a mere reading of PC and SP
    // (mode 5, as the start-up's follow-up may still deliver) is none.
    const auto countResets = [&] {
        int n = 0;
        for (const QString &line : t.Rec().Matching(QStringLiteral("OnDeviceResetDone")))
            n += line.endsWith(QStringLiteral(" mode=%1").arg(int(RM_EXEC_STATE_SET))) ? 0 : 1;
        return n;
    };
    // What the start-up queued has run and been told.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.Engine().Device().IsJobQueued(JT_ANY); }, 10000));
    QCoreApplication::processEvents();

    // File.Load: mode 1 at once, no reset.
    const int resets = countResets();
    int loads = Downloads(1);
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_LOAD, hex)) << GuiAction::GetError(ACTION_FILE_LOAD).toStdString();
    ASSERT_TRUE(WaitForDownloadEnd(1, loads));
    EXPECT_EQ(loads + 1, Downloads(1));
    EXPECT_EQ(resets, countResets());
    expectFlashEqualsFile();

    // An S-record file opened: the reset before a download, then the download.
    const int sessionDownloads = Downloads(0);
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, srec));
    ASSERT_TRUE(WaitForDownloadEnd(0, sessionDownloads));
    EXPECT_GT(countResets(), resets);
    expectFlashEqualsFile();

    // The ELF file by argument: no question. Opened by the user: the question, answered No.
    {
        ModalWatcher none([](QWidget *w) { ADD_FAILURE() << "unexpected " << w->metaObject()->className(); });
        EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, t.ElfPath()));
    }
    QString seen;
    {
        ModalWatcher no([&](QWidget *w) {
            auto *box = qobject_cast<CMessageBox *>(w);
            ASSERT_NE(nullptr, box);
            seen = box->labelMessage->text();
            box->buttonBox->button(QDialogButtonBox::No)->click();
        });
        main->MarkOpeningUserInitiated();
        EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, t.ElfPath()));
    }
    EXPECT_EQ(QStringLiteral("Program file opened. Download to target?"), seen);
}

// Debug.Download typed into the console while connected: with no program file
// in the project it writes nothing and says so, and the call answers -1 as a
// script sees it; with one it downloads and answers 0 (the console echoes the
// command alone).
TEST_F(ProgramFileConnected, DownloadWithoutAProgramFileFailsAndSaysWhy)
{
    StartOn(kCortexM_O0);
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.Engine().Device().IsJobQueued(JT_ANY); }, 10000));
    ASSERT_TRUE(CProject::GetInstance()->GetDataFilePath().isEmpty()) << "the engine was started without a project program";
    const int before = Downloads(0);
    const QStringList lines = TypeIntoConsole(QStringLiteral("Debug.Download()"));
    const QString tail = lines.mid(lines.size() - 4).join(QLatin1Char('\n'));
    EXPECT_TRUE(tail.contains(QLatin1String("no program file"))) << qPrintable(tail);
    EXPECT_FALSE(lines.last().startsWith(QLatin1String("= 0"))) << qPrintable(tail);
    EXPECT_EQ(-1, GuiAction::GetResult(ACTION_DEBUG_DOWNLOAD));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.Engine().Device().IsJobQueued(JT_ANY); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(before, Downloads(0)) << "nothing was written";

    // With the program file opened the same command downloads it.
    ASSERT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, t.ElfPath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.Engine().Device().IsJobQueued(JT_ANY); }, 10000));
    QCoreApplication::processEvents();
    const int opened = Downloads(0);
    EXPECT_EQ(QStringLiteral("Debug.Download();"), TypeIntoConsole(QStringLiteral("Debug.Download()")).last());
    EXPECT_EQ(0, GuiAction::GetResult(ACTION_DEBUG_DOWNLOAD));
    EXPECT_TRUE(WaitForDownloadEnd(0, opened));
    EXPECT_EQ(opened + 1, Downloads(0));
}

// File > Open of an RV32 program while connected to a Cortex-M4, by menu,
// file dialog and message box as a user goes: the question names both
// cores; No keeps the open program, Yes opens the other one. Either way the
// status bar does not stay at "Opening File..." (also not after No to the
// download question).
TEST_F(ProgramFileConnected, AProgramForAnotherCoreIsOpenedOnlyWhenTheUserSaysSo)
{
    StartOn(kCortexM_O0);
    if (HasFatalFailure() || IsSkipped())
        return;
    const QString rv32 = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_rv32_O0.elf");
    if (!QFile::exists(rv32))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    ASSERT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, t.ElfPath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.Engine().Device().IsJobQueued(JT_ANY); }, 10000));
    const qint64 cortexMain = GuiAction::Perform(ACTION_ELF_GET_ENTRY_FUNC_PC);
    // As the program runs: the console echoes each menu command and forgets its arguments.
    CConsoleWindow::_GetSingleton()->AddCommandListener(main);
    QLabel *status = CStatusBar::_GetSingleton()->ui.labelStatus;

    struct Answer {
        QDialogButtonBox::StandardButton core;   // to the question about the core
        bool opened;
    };
    for (const Answer answer : {Answer{QDialogButtonBox::No, false}, Answer{QDialogButtonBox::Yes, true}}) {
        SCOPED_TRACE(answer.opened ? "Yes" : "No");
        QStringList asked;
        ModalWatcher user([&](QWidget *w) {
            if (auto *files = qobject_cast<QFileDialog *>(w)) {
                TypeIntoFileDialog(files, rv32);
            } else if (auto *box = qobject_cast<CMessageBox *>(w)) {
                asked << box->GetMessage();
                const bool aboutCore = box->GetMessage().contains(QLatin1String("RISC-V"));
                ClickButton(box->buttonBox->button(aboutCore ? answer.core : QDialogButtonBox::No));
            } else {
                ADD_FAILURE() << "unexpected " << w->metaObject()->className();
                w->close();
            }
        });
        const QString menu = ClickMenuPath(main->menuBar(), {QStringLiteral("File"), QStringLiteral("Open...")});
        ASSERT_TRUE(menu.isEmpty()) << qPrintable(menu);
        ASSERT_FALSE(asked.isEmpty()) << "the program was taken without a word";
        EXPECT_TRUE(asked.first().contains(QLatin1String("SIM-CM4")) && asked.first().contains(QLatin1String("ARM")))
            << qPrintable(asked.first());
        EXPECT_EQ(answer.opened ? 2 : 1, asked.size()) << qPrintable(asked.join(QLatin1Char('|')));
        EXPECT_EQ(answer.opened ? rv32 : t.ElfPath(), CProject::GetInstance()->GetDataFilePath());
        if (!answer.opened) {
            EXPECT_EQ(cortexMain, GuiAction::Perform(ACTION_ELF_GET_ENTRY_FUNC_PC)) << "No keeps the open program";
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() != QLatin1String("Opening File..."); }, 3000))
            << qPrintable(status->text());
    }
}

// What a user types into the console's command line comes back with its
// value: the word read, in decimal and hexadecimal, after the echo; a failed
// read shows its error and no value.
TEST_F(ProgramFileConnected, ACommandTypedInTheConsolePrintsItsValue)
{
    StartOn(kCortexM_O0);
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.Engine().Device().IsJobQueued(JT_ANY); }, 10000));
    const U32 word = t.ReadU32(0x08000000u);   // the initial stack pointer of the vector table
    QStringList lines = TypeIntoConsole(QStringLiteral("Target.ReadU32 (0x08000000)"));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(QStringLiteral("Target.ReadU32 (0x08000000);"), lines[lines.size() - 2]);
    EXPECT_EQ(QStringLiteral("= %1 (0x%2)").arg(word).arg(word, 0, 16).toUpper().replace(QLatin1String("0X"), QLatin1String("0x")),
              lines.last());
    lines = TypeIntoConsole(QStringLiteral("Target.ReadU32 (0xFFFFFFF0)"));
    EXPECT_FALSE(lines.last().startsWith(QLatin1String("= "))) << qPrintable(lines.last());
    EXPECT_TRUE(lines.last().contains(QLatin1String("could not read"))) << qPrintable(lines.last());
}

// A rebuilt program is offered for reload once per change; No keeps the old
// program, Yes opens the new one and, connected, downloads it.
TEST_F(ProgramFileConnected, AProgramRebuiltOnDiskIsOfferedForReloadOncePerChange)
{
    StartOn(kCortexM_O0);
    if (HasFatalFailure() || IsSkipped())
        return;
    const QString rebuilt = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O2.elf");
    if (!QFile::exists(rebuilt))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    const QString path = Path(QStringLiteral("demo.elf"));
    ASSERT_TRUE(QFile::copy(t.ElfPath(), path));
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, path));
    const qint64 oldEntry = ElfApi::GetEntryPointPC();
    const qint64 oldMain = GuiAction::Perform(ACTION_ELF_GET_ENTRY_FUNC_PC);
    const auto rebuild = [&](int secondsLater) {
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(rebuilt, path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsLater), QFileDevice::FileModificationTime));
    };
    const auto check = [&](QDialogButtonBox::StandardButton answer, int *boxes) {
        ModalWatcher watcher([&](QWidget *w) {
            auto *box = qobject_cast<CMessageBox *>(w);
            ASSERT_NE(nullptr, box);
            box->buttonBox->button(answer)->click();
        });
        int result = -2;
        EXPECT_TRUE(QMetaObject::invokeMethod(main, "CheckProgramFileChanged", Q_RETURN_ARG(int, result)));
        *boxes = watcher.Seen();
        return result;
    };

    EXPECT_EQ(-1, [&] { int b; return check(QDialogButtonBox::No, &b); }()) << "unchanged: not asked";
    rebuild(10);
    int boxes = 0;
    EXPECT_EQ(0, check(QDialogButtonBox::No, &boxes));
    EXPECT_EQ(1, boxes);
    EXPECT_EQ(oldMain, GuiAction::Perform(ACTION_ELF_GET_ENTRY_FUNC_PC)) << "No keeps the old program";
    EXPECT_EQ(-1, check(QDialogButtonBox::No, &boxes));
    EXPECT_EQ(0, boxes) << "the same change is asked about once";

    rebuild(20);
    const int downloads = Downloads(0);
    EXPECT_EQ(1, check(QDialogButtonBox::Yes, &boxes));
    const Reference ref = ReadReference(rebuilt, {});
    EXPECT_EQ(ref.main, GuiAction::Perform(ACTION_ELF_GET_ENTRY_FUNC_PC));
    EXPECT_EQ(ref.entry & ~1LL, ElfApi::GetEntryPointPC());
    Q_UNUSED(oldEntry);
    EXPECT_TRUE(WaitForDownloadEnd(0, downloads)) << "connected: the reloaded program is downloaded";
}

} // namespace
