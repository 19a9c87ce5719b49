// Pointers in the Global Data window of the assembled program on the values sample, as a user
// reaches them (project opened, F5, Reset & Break At Symbol, a click and Right on a row):
// function pointers by name and not expanded, pointers into objects, an empty string.
#include "ShippedProject.h"

#include "tests/device/GdbOnQemu.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/GdbValueText.h"
#include "tests/support/QtPrinters.h"

#include "platform/vexlo/Vexlo.h"
#include "ui/data/symbols/SymbolsDataModel.h"
#include "ui/mainwindow/ToolWindows.h"

#include <QFileDialog>
#include <QProcess>
#include <QWheelEvent>

namespace {

using namespace TestSupport;

class ValueTexts : public ShippedProject, public testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        m_elf = SamplePath(QLatin1String(GetParam()) + QStringLiteral(".elf"));
        if (!QFileInfo::exists(m_elf) || !QFileInfo::exists(SamplePath(QStringLiteral("values.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("values.vdebug"));
        ASSERT_FALSE(HasFatalFailure());
        if (!m_elf.endsWith(QLatin1String("_O0.elf"))) {
            // The user opens the other build in place of the project's (Ctrl+O).
            ModalWatcher files([&](QWidget *w) {
                if (auto *dialog = qobject_cast<QFileDialog *>(w))
                    TypeIntoFileDialog(dialog, m_elf);
            });
            Press(Qt::Key_O, Qt::ControlModifier);
            ASSERT_TRUE(PumpUntil([&] { return ElfApi::GetProgramFilePath() == m_elf; }, kSessionWaitMs))
                << "the program did not open";
            Reactivate();
        }
    }
    // Global Data opened from the View menu, then the program halted in main.
    void OpenGlobalsThenHaltInMain(CModelViewWindow **globals)
    {
        ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Global Data")}));
        *globals = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_GLOBAL_DATA));
        ASSERT_NE(nullptr, *globals);
        StartAtMain();
    }
    // The row's value once the window has settled on one the predicate takes.
    QString Value(CWindow *window, const char *name, const std::function<bool(const QString &)> &ready)
    {
        const QRegularExpression row(QStringLiteral("^%1$").arg(QLatin1String(name)));
        QString text;
        (void)PumpUntil([&] {
            text = CellText(window, row, QStringLiteral("Value"));
            return ready(text);
        }, kSessionWaitMs);
        return text;
    }
    // The window's top-level row of that name; invalid when there is none.
    static QModelIndex RowOf(CTreeView *view, const QString &name)
    {
        for (int r = 0; r < view->model()->rowCount(); ++r)
            if (view->model()->index(r, 0).data().toString() == name)
                return view->model()->index(r, 0);
        return QModelIndex();
    }
    static bool InView(CTreeView *view, const QModelIndex &row)
    {
        return view->viewport()->rect().contains(view->visualRect(row));
    }
    // A click on the current row, Home, then Down from the first row to the
    // named one, the view scrolling along; outOfView: the row must not be
    // in view from the top.
    void WalkTo(CTreeView *view, const QString &name, bool outOfView)
    {
        const QModelIndex target = RowOf(view, name);
        ASSERT_TRUE(target.isValid()) << name.toStdString();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->currentIndex()).center());
        QTest::keyClick(view, Qt::Key_Home);
        if (outOfView) {
            ASSERT_FALSE(InView(view, target)) << name.toStdString() << " is in view from the top: nothing to scroll";
        }
        for (int n = 0; n < view->model()->rowCount() && view->currentIndex().row() != target.row(); ++n)
            QTest::keyClick(view, Qt::Key_Down);
        ASSERT_EQ(target.row(), view->currentIndex().row());
    }
    QString m_elf;
};

} // namespace

// Halted in main: a function pointer shows its function's name and has no
// row below it; a pointer into an array names the element's object and
// offset; a pointer to an empty string shows "" (not its own low byte as a
// character).
TEST_P(ValueTexts, PointersShowWhatTheyPointAt)
{
    CModelViewWindow *globals = nullptr;
    OpenGlobalsThenHaltInMain(&globals);
    ASSERT_FALSE(HasFatalFailure());
    const auto ends = [](const char *tail) { return [tail](const QString &t) { return t.endsWith(QLatin1String(tail)); }; };
    EXPECT_TRUE(ends(" <cmd_status>")(Value(globals, "g_handler", ends(" <cmd_status>"))));
    EXPECT_TRUE(ends(" <g_buf+4>")(Value(globals, "g_cursor", ends(" <g_buf+4>"))));
    const QString empty = Value(globals, "g_empty", ends(" \"\""));
    EXPECT_TRUE(empty.endsWith(QLatin1String(" \"\""))) << empty.toStdString();
    EXPECT_FALSE(empty.contains(QLatin1Char('\''))) << empty.toStdString();
    // Right on the function pointer's row opens nothing: it has none below it.
    CTreeView *view = globals->GetView();
    QModelIndex handler;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == QLatin1String("g_handler"))
            handler = view->model()->index(r, 0);
    ASSERT_TRUE(handler.isValid());
    view->scrollTo(handler);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(handler).center());
    QTest::keyClick(view, Qt::Key_Right);
    (void)PumpUntilQuiet(20, 2000);
    EXPECT_FALSE(view->model()->hasChildren(handler));
    EXPECT_EQ(0, view->model()->rowCount(handler));

}

// Halted in main with Global Data open since before the halt: the values
// read then (a pointer with the object it points into, a 64-bit number, a
// double's digits) show whole; the rows came empty of values and sized the
// column to that.
TEST_P(ValueTexts, ValuesReadAfterTheRowsCameShowWhole)
{
    CModelViewWindow *globals = nullptr;
    OpenGlobalsThenHaltInMain(&globals);
    ASSERT_FALSE(HasFatalFailure());
    (void)Value(globals, "g_handler", [](const QString &t) { return t.endsWith(QLatin1String(" <cmd_status>")); });
    (void)Value(globals, "g_drift", [](const QString &t) { return !t.isEmpty(); });
    ASSERT_TRUE(PumpUntilQuiet(300));
    CTreeView *view = globals->GetView();
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    QStringList cut;
    for (QModelIndex row = view->indexAt(QPoint(1, 1)).siblingAtColumn(0);
         row.isValid() && view->visualRect(row).top() < view->viewport()->height(); row = view->indexBelow(row)) {
        const QModelIndex cell = row.siblingAtColumn(CSymbolsDataModel::COL_VALUE);
        const QString text = cell.data().toString();
        const QVariant font = cell.data(Qt::FontRole);
        const int need = QFontMetrics(font.isValid() ? font.value<QFont>() : view->font()).horizontalAdvance(text) + margins;
        if (need > view->visualRect(cell).width())
            cut << row.data().toString() + QStringLiteral(": ") + text + QStringLiteral(" needs %1 px, has %2").arg(need).arg(view->visualRect(cell).width());
    }
    EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join(QLatin1Char('\n')));
}

namespace {

// A pointer's value text as gdb writes it: the window's two groups of four
// hexadecimal digits as one number with "0x"; what follows it (the symbol
// pointed into, the text behind it) as it is.
QString AsGdbWritesIt(const QString &ours)
{
    static const QRegularExpression grouped(QStringLiteral("^([0-9A-Fa-f]{4})\\W([0-9A-Fa-f]{4})(.*)$"));
    const QRegularExpressionMatch m = grouped.match(ours);
    if (!m.hasMatch())
        return ours;
    return QStringLiteral("0x") + QString::number((m.captured(1) + m.captured(2)).toUInt(nullptr, 16), 16) + m.captured(3);
}

// gdb's print of each expression on QEMU at each stop that the commands of
// a stop lead to, in order; one list of texts per stop.
QList<QStringList> GdbPrintsAtStops(const QString &elf, const QList<QStringList> &stops, const QStringList &exprs,
                                    QString *log)
{
    int port = FreeLoopbackPort();
    CQemuGdbServer qemu;
    if (port <= 0 || !qemu.StartSampleBoard(QStringLiteral(QEMU_SYSTEM_ARM), true, elf, port))
        return {};
    QStringList commands;
    for (const QStringList &stop : stops) {
        commands << stop << QStringLiteral("echo @@STOP\\n");
        for (const QString &x : exprs)
            commands << QStringLiteral("print %1").arg(x);
    }
    *log = RunGdbBatch(QStringLiteral(GDB_MULTIARCH), elf, port, commands);
    QList<QStringList> prints;
    static const QRegularExpression value(QStringLiteral("^\\$\\d+ = (.*)$"));
    for (const QString &line : log->split(QLatin1Char('\n'))) {
        if (line == QLatin1String("@@STOP"))
            prints.append(QStringList());
        else if (const QRegularExpressionMatch m = value.match(line); m.hasMatch() && !prints.isEmpty())
            prints.last() << m.captured(1);
    }
    return prints;
}

// gdb's print of each expression on QEMU, halted at main and then at each
// location, in order; one list of texts per stop.
QList<QStringList> GdbPrintsAt(const QString &elf, const QStringList &locations, const QStringList &exprs, QString *log)
{
    QList<QStringList> stops;
    for (const QString &at : QStringList{QStringLiteral("main")} + locations)
        stops << QStringList{QStringLiteral("break %1").arg(at), QStringLiteral("continue")};
    return GdbPrintsAtStops(elf, stops, exprs, log);
}

} // namespace

// The text behind char pointers in the Global Data window, each row out of
// view at first and reached as a user scrolls down to it (the mouse wheel at
// main; the arrow keys at a breakpoint, set by a margin click and run to by
// F5, after the program wrote other text behind the same pointers), as gdb
// prints it on QEMU at the same stops.
TEST_P(ValueTexts, TextBehindCharPointersAsGdbPrintsIt)
{
    if (!HaveGdbOnQemu())
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    const QStringList exprs = {QStringLiteral("g_word"), QStringLiteral("g_tag"), QStringLiteral("g_empty")};
    const QString source = QStringLiteral(TAVIX_SOURCE_DIR "/samples/values/values.c");
    const int renamed = LineWithText(source, "stop: renamed");
    ASSERT_GT(renamed, 0);
    QString log;
    const QList<QStringList> gdb = GdbPrintsAt(m_elf, {QStringLiteral("values.c:%1").arg(renamed)}, exprs, &log);
    ASSERT_EQ(2, gdb.size()) << log.toStdString();
    for (const QStringList &stop : gdb)
        ASSERT_EQ(exprs.size(), stop.size()) << log.toStdString();

    CModelViewWindow *globals = nullptr;
    OpenGlobalsThenHaltInMain(&globals);
    ASSERT_FALSE(HasFatalFailure());
    CTreeView *view = globals->GetView();
    const auto rowOf = [&](const QString &name) { return RowOf(view, name); };
    const auto inView = [&](const QModelIndex &row) { return InView(view, row); };
    // The wheel turned towards the named row, a notch at a time, until it is in view.
    const auto wheelTo = [&](const QString &name) {
        const QModelIndex target = rowOf(name);
        ASSERT_TRUE(target.isValid()) << name.toStdString();
        for (int n = 0; n < view->model()->rowCount() && !inView(target); ++n) {
            const QPointF at = view->viewport()->rect().center();
            const int towards = view->visualRect(target).top() < 0 ? 120 : -120;
            QWheelEvent notch(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, towards), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &notch);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(inView(target)) << name.toStdString();
    };
    for (qsizetype stop = 0; stop < gdb.size(); ++stop) {
        SCOPED_TRACE(stop == 0 ? "at main" : "at the renamed line");
        if (stop == 1) {
            ClickMargin(renamed);
            Press(Qt::Key_F5);
            ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return ElfApi::GetSrcLocAtAddr(pc).Line == renamed; }));
        }
        for (qsizetype i = 0; i < exprs.size(); ++i) {
            if (stop == 0 && i == 0) {
                ASSERT_FALSE(inView(rowOf(exprs[i]))) << exprs[i].toStdString() << " is in view from the top: nothing to scroll";
            }
            if (stop == 0)
                wheelTo(exprs[i]);
            else
                WalkTo(view, exprs[i], i == 0);
            ASSERT_FALSE(HasFatalFailure());
            const QString want = GdbComparable(gdb[stop][i]);
            const QString text = Value(globals, qPrintable(exprs[i]),
                                       [&](const QString &t) { return AsGdbWritesIt(t) == want; });
            EXPECT_EQ(want, AsGdbWritesIt(text)) << exprs[i].toStdString() << ": the window shows \"" << text.toStdString() << "\"";
        }
    }
}

// F10 from the line whose store begins a new text behind g_word (a
// breakpoint by a margin click, F5 to it, the row walked to with the arrow
// keys), each step one more store: once the Global Data window has read the
// row at a stop, it shows the text gdb prints after the same nexts on QEMU.
// The pointer stays, so the text is read again at every stop, and until it
// comes the row still holds the text of the stop before: a row taken as
// read before its text comes shows that.
TEST_P(ValueTexts, TextBehindACharPointerFollowsEachStepThatWritesIt)
{
    if (!HaveGdbOnQemu())
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    const QString source = QStringLiteral(TAVIX_SOURCE_DIR "/samples/values/values.c");
    const int from = LineWithText(source, "g_line[0] = 'r';");
    ASSERT_GT(from, 0);
    constexpr int kNexts = 4;
    QList<QStringList> stops = {{QStringLiteral("break values.c:%1").arg(from), QStringLiteral("continue")}};
    for (int i = 0; i < kNexts; ++i)
        stops << QStringList{QStringLiteral("next")};
    QString log;
    const QList<QStringList> gdb = GdbPrintsAtStops(m_elf, stops, {QStringLiteral("/x $pc"), QStringLiteral("g_word")}, &log);
    ASSERT_EQ(stops.size(), gdb.size()) << log.toStdString();
    for (const QStringList &stop : gdb)
        ASSERT_EQ(2, stop.size()) << log.toStdString();

    CModelViewWindow *globals = nullptr;
    OpenGlobalsThenHaltInMain(&globals);
    ASSERT_FALSE(HasFatalFailure());
    ClickMargin(from);
    Press(Qt::Key_F5);
    CTreeView *view = globals->GetView();
    const QRegularExpression name(QStringLiteral("^g_word$"));
    for (qsizetype stop = 0; stop < gdb.size(); ++stop) {
        SCOPED_TRACE(stop == 0 ? std::string("at the breakpoint") : "after F10 number " + std::to_string(stop));
        const U32 pc = gdb[stop][0].toUInt(nullptr, 16);
        ASSERT_TRUE(HaltedWithSource([&](U32 at) { return at == pc; })) << "gdb stopped at 0x" << std::hex << pc;
        if (stop == 0)
            WalkTo(view, QStringLiteral("g_word"), true);
        ASSERT_FALSE(HasFatalFailure());
        const QModelIndex row = RowOf(view, QStringLiteral("g_word"));
        QString text;
        ASSERT_TRUE(PumpUntil([&] {
            text = CellText(globals, name, QStringLiteral("Value"));
            return globals->GetItemState(row) == CSymbolsDataModel::STATE_UPDATED;
        }, kSessionWaitMs)) << "the row was not read";
        EXPECT_EQ(GdbComparable(gdb[stop][1]), AsGdbWritesIt(text));
        if (stop + 1 < gdb.size())
            Press(Qt::Key_F10);
    }
}

namespace {

// What gdb makes of each text as the characters of a C string: its bytes
// (the terminating zero included) from "print/x", and its own text of them
// from "print". Empty lists for a text gdb did not print.
struct GdbString {
    QByteArray bytes;
    QString text;
};
QList<GdbString> GdbStrings(const QStringList &texts, QString *log)
{
    QStringList args = {QStringLiteral("-batch"), QStringLiteral("-nx")};
    for (const QString &t : texts)
        args << QStringLiteral("-ex") << QStringLiteral("echo @@\\n") << QStringLiteral("-ex")
             << QStringLiteral("print/x \"%1\"").arg(t) << QStringLiteral("-ex") << QStringLiteral("print \"%1\"").arg(t);
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral(GDB_MULTIARCH), args);
    if (!gdb.waitForFinished(60000))
        return {};
    *log = QString::fromLocal8Bit(gdb.readAll());
    static const QRegularExpression value(QStringLiteral("^\\$\\d+ = (.*)$"));
    QList<GdbString> out;
    for (const QString &line : log->split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = value.match(line);
        if (line == QLatin1String("@@")) {
            out.append(GdbString());
        } else if (m.hasMatch() && !out.isEmpty() && m.captured(1).startsWith(QLatin1Char('{'))) {
            for (const QString &b : m.captured(1).mid(1).chopped(1).split(QStringLiteral(", ")))
                out.last().bytes.append(char(b.toUInt(nullptr, 16)));
        } else if (m.hasMatch() && !out.isEmpty()) {
            out.last().text = m.captured(1);
        }
    }
    return out;
}

} // namespace

// A char array's text edited in the Global Data window (F2 on the value,
// the text typed over it, Enter) with the escapes the window shows it with,
// in double quotes as the window shows it and gdb takes it, or without: the
// array's memory holds the bytes gdb reads from the same text, and the
// window then shows the text as gdb prints it. F2 starts from the text as
// shown, in its quotes, and a character typed before the closing quote
// joins the text. A malformed escape, and a quote that opens or closes the
// text without the other, is refused with the reason in the console and
// writes nothing; a text whose bytes do not fit the array with its
// terminator is refused.
TEST_P(ValueTexts, CharArrayTextEditsWriteTheBytesOfTheirEscapes)
{
    if (!QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
        TAVIX_SKIP_MISSING() << "gdb-multiarch is not installed";
    // What is typed, and the characters of the C string gdb reads ("print/x \"...\"").
    const struct {
        QString typed;
        QString chars;
    } written[] = {
        {QStringLiteral("ab\\n\\001"), QStringLiteral("ab\\n\\001")},
        {QStringLiteral("q\\\"\\\\\\t\\177\\200x"), QStringLiteral("q\\\"\\\\\\t\\177\\200x")},
        {QStringLiteral("\\x41\\101\\e\\a\\b\\f\\v\\r'"), QStringLiteral("\\x41\\101\\e\\a\\b\\f\\v\\r'")},
        // Fifteen bytes from sixty characters: with the terminator the 16 the array holds.
        {QStringLiteral("\\001\\002\\003\\004\\005\\006\\007\\010\\011\\012\\013\\014\\015\\016\\017"),
         QStringLiteral("\\001\\002\\003\\004\\005\\006\\007\\010\\011\\012\\013\\014\\015\\016\\017")},
        // In quotes: what lies between them, escaped quotes and apostrophes among it.
        {QStringLiteral("\"it's \\\"on\\\"\\t\""), QStringLiteral("it's \\\"on\\\"\\t")},
        {QStringLiteral("\"\\\"\""), QStringLiteral("\\\"")},
        {QStringLiteral("\"\""), QString()},
    };
    QStringList texts;
    for (const auto &w : written)
        texts << w.chars;
    QString log;
    const QList<GdbString> gdb = GdbStrings(texts, &log);
    ASSERT_EQ(texts.size(), gdb.size()) << log.toStdString();

    CModelViewWindow *globals = nullptr;
    OpenGlobalsThenHaltInMain(&globals);
    ASSERT_FALSE(HasFatalFailure());
    const U32 line = U32(ElfApi::GetAddrFromText(QStringLiteral("g_line")).Start);
    ASSERT_NE(0u, line);
    const auto memory = [&] {
        QByteArray bytes(16, '\0');
        (void)VEXLOARM_ReadMem(line, 16, bytes.data());
        return bytes;
    };
    CTreeView *view = globals->GetView();
    const auto cell = [&] {
        const QAbstractItemModel *model = view->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data().toString() == QLatin1String("g_line"))
                for (int c = 0; c < model->columnCount(); ++c)
                    if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Value"))
                        return model->index(r, c);
        return QModelIndex();
    };
    // F2 on the value: the editor, holding what it starts with.
    const auto open = [&](QLineEdit **editor) {
        ASSERT_TRUE(PumpUntil([&] { return cell().isValid(); }, kSessionWaitMs));
        view->scrollTo(cell());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell()).center());
        QTest::keyClick(view, Qt::Key_F2);
        ASSERT_TRUE(PumpUntil([&] {
            *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            return *editor && view->isAncestorOf(*editor);
        }, 5000)) << "no editor";
    };
    const auto enter = [&](QLineEdit *editor) {
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(PumpUntil([&] {
            auto *still = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            return !(still && view->isAncestorOf(still));
        }, 5000)) << "the editor stayed open";
    };
    // F2 on the value, the text typed over what the editor holds, Enter.
    const auto edit = [&](const QString &text) {
        QLineEdit *editor = nullptr;
        open(&editor);
        ASSERT_FALSE(HasFatalFailure());
        editor->selectAll();
        QTest::keyClicks(editor, text);
        enter(editor);
    };
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(written[i].typed.toStdString());
        edit(written[i].typed);
        ASSERT_FALSE(HasFatalFailure());
        const QByteArray want = gdb[i].bytes;
        ASSERT_FALSE(want.isEmpty()) << log.toStdString();
        EXPECT_TRUE(PumpUntil([&] { return memory().left(want.size()) == want; }, kSessionWaitMs))
            << "memory " << memory().toHex(' ').toStdString() << ", gdb's bytes " << want.toHex(' ').toStdString();
        // An empty text leaves no text to show.
        if (written[i].chars.isEmpty())
            continue;
        const QString shown = Value(globals, "g_line", [&](const QString &t) { return t == gdb[i].text; });
        EXPECT_EQ(gdb[i].text, shown);
    }

    // F2 on a text with quotes and apostrophes, a character typed before
    // the closing quote, Enter: the text with that character.
    {
        edit(written[4].typed);
        ASSERT_FALSE(HasFatalFailure());
        const QString shown = Value(globals, "g_line", [&](const QString &t) { return t == gdb[4].text; });
        ASSERT_EQ(gdb[4].text, shown);
        QLineEdit *editor = nullptr;
        open(&editor);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(shown, editor->text()) << "F2 starts from the text as shown";
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Left);
        QTest::keyClicks(editor, QStringLiteral("!"));
        enter(editor);
        ASSERT_FALSE(HasFatalFailure());
        const QList<GdbString> longer = GdbStrings({written[4].chars + QLatin1Char('!')}, &log);
        ASSERT_EQ(1, longer.size()) << log.toStdString();
        const QByteArray want = longer[0].bytes;
        EXPECT_TRUE(PumpUntil([&] { return memory().left(want.size()) == want; }, kSessionWaitMs))
            << "memory " << memory().toHex(' ').toStdString() << ", gdb's bytes " << want.toHex(' ').toStdString();
    }

    // Refused: the memory keeps the last text, the console says why.
    const QByteArray kept = memory();
    const struct {
        const char *text;
        const char *reason;
    } refused[] = {
        {"a\\q", "unknown escape \\q at position 2"},
        {"ab\\", "lone backslash"},
        {"\\400", "\\400 at position 1 is above 255"},
        {"\\x", "has no hexadecimal digit"},
        {"\\x100", "above 255"},
        {"abcdefghijklmnop", "needs 17 bytes, the storage holds 16"},
        {"\"abcdefghijklmnop\"", "needs 17 bytes, the storage holds 16"},
        {"\"abc", "the quote that opens the text does not close it"},
        {"abc\"", "the quote that closes the text does not open it"},
        {"\"ab\\\"", "the quote that opens the text does not close it"},
        {"\"", "the quote that opens the text does not close it"},
        {"\"a\"b\"", "the quote at position 3 ends the text before its end"},
        {"\"a\\q\"", "unknown escape \\q at position 3"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.text);
        edit(QLatin1String(r.text));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(PumpUntil([&] { return !ConsoleLines().filter(QLatin1String(r.reason)).isEmpty(); }, 5000))
            << ConsoleLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(PumpUntilQuiet(200));
        EXPECT_EQ(kept.toHex(' ').toStdString(), memory().toHex(' ').toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ValueTexts, testing::Values("values_cortexm_O0", "values_cortexm_O2"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
