// The data graph's commands around the samples: CSV export against what the firmware wrote on the simulated targets, goto time, the four context menus and the settings dialog with Tools.DataGraphSettings.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSettingsDialog.h"
#include "ui/trace/DataGraphSetupDataModel.h"

#include "device/Device.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/WindowTestHost.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"
#include "tests/ui/trace/DataGraphTargetFixture.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using TestSupport::MainWindowFixture;
using TestSupport::PumpUntil;
using TestSupport::SampleFirmware;

const QString kPointer = QStringLiteral("g_currentTask");


// An RFC 4180 reader: fields separated by commas, quoted fields may hold
// commas, line breaks and doubled quotes; lines end in CR LF or LF. False
// when the text breaks the rules (a quote inside an unquoted field, text
// after a closing quote, an unterminated quote).
bool ParseCsv(const QByteArray &text, QList<QStringList> *rows)
{
    rows->clear();
    QStringList row;
    QString field;
    bool quoted = false, wasQuoted = false, atFieldStart = true;
    for (qsizetype i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += QLatin1Char('"');
                i++;
            } else if (c == '"') {
                quoted = false;
                wasQuoted = true;
            } else {
                field += QLatin1Char(c);
            }
            continue;
        }
        if (c == '"') {
            if (!atFieldStart)
                return false;
            quoted = true;
            atFieldStart = false;
        } else if (c == ',') {
            row << field;
            field.clear();
            atFieldStart = true;
            wasQuoted = false;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
                return false;
            if (c == '\r')
                i++;
            row << field;
            *rows << row;
            row.clear();
            field.clear();
            atFieldStart = true;
            wasQuoted = false;
        } else {
            if (wasQuoted)
                return false;
            field += QLatin1Char(c);
            atFieldStart = false;
        }
    }
    if (quoted)
        return false;
    if (!atFieldStart || !row.isEmpty()) {
        row << field;
        *rows << row;
    }
    return true;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of a menu's entries in order, "-" for a separator, a submenu as
// "title>" followed by its entries in brackets; "*" marks a checked entry.
QString Entries(const QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("-");
        } else if (a->menu()) {
            out << a->text() + QStringLiteral(">[") + Entries(a->menu()) + QStringLiteral("]");
        } else {
            out << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
        }
    }
    return out.join(QLatin1Char('|'));
}

QAction *SubAction(const QMenu *menu, const QString &submenu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->menu() && a->text() == submenu)
            for (QAction *b : a->menu()->actions())
                if (b->text() == text)
                    return b;
    return nullptr;
}

// Answers the next modal dialog of type T with answer once it shows.
template <typename T>
void AnswerDialog(std::function<void(T *)> answer, bool *seen)
{
    QTimer::singleShot(20, [answer, seen] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            *seen = true;
            answer(dialog);
        } else {
            AnswerDialog<T>(answer, seen);
        }
    });
}

// The main window started with the data graph shown, on the tasks firmware
// halted at its entry.
class DataGraphCommands : public DataGraphTarget {
protected:
    void SetUp() override
    {
        DataGraphTarget::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        CDataGraphWindow::SetSaveFileChooser(nullptr);
        DataGraphTarget::TearDown();
    }
    U32 ReadU32(const char *name) { return DataGraphTarget::ReadU32(Sym(name)); }
    // Probe records of one 4-byte expression: stamps from 100 us, one per
    // millisecond, the values given.
    void InsertRecords(const QList<U32> &values)
    {
        QByteArray records;
        U32 stamp = 100;
        for (U32 v : values) {
            records.append(reinterpret_cast<const char *>(&stamp), 4);
            records.append(reinterpret_cast<const char *>(&v), 4);
            stamp += 1000;
        }
        m_window->GetHSSBuffer().Insert(reinterpret_cast<const U8 *>(records.constData()), U64(records.size()));
    }
    QString Path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    void SetFormat(int row, U8 format)
    {
        m_window->SetItemDisplayFormat(m_window->GetSortFilter()->mapFromSource(Model().index(row, 0)), format, false);
    }

    QTemporaryDir m_dir;
};

// --- Export -----------------------------------------------------------------------------------------

TEST_P(DataGraphCommands, TheExportHoldsWhatTheFirmwareWrote)
{
    ASSERT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, kCounter));
    ASSERT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, kPointer));
    ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
    ASSERT_TRUE(PumpUntil([this] { return m_window->GetHSSBuffer().GetCount() >= 100; }, 60000))
        << m_window->GetStatusText().toStdString();
    ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_HALT));
    ASSERT_TRUE(PumpUntil([this] { return Dev().IsHalted(); }, 20000));
    // The records sampled since the last read before the halt come with the
    // read timer's next pass, which a loaded machine can delay past any quiet
    // spell: wait for the record of the halt's own sampling period.
    const double rate = TicksPerUs();
    const double haltTicks = double(ReadU32("g_tickCount"));
    ASSERT_TRUE(PumpUntil([&] {
        const SAMPLE_SERIES &s = m_window->GetSeries(0);
        return m_window->GetHSSBuffer().GetUnreadCount() == 0 && !s.values.isEmpty() &&
               haltTicks - s.values.last() <= rate * 1000 + 1;
    }, 20000)) << "halted at tick " << haltTicks << ", last sample "
               << (m_window->GetSeries(0).values.isEmpty() ? -1.0 : m_window->GetSeries(0).values.last());
    ASSERT_TRUE(TestSupport::PumpUntilQuiet());

    const CHSSBuffer &ring = m_window->GetHSSBuffer();
    const U64 count = ring.GetCount();
    ASSERT_TRUE(m_window->ExportCSV(Path("dec.csv")));
    QList<QStringList> rows;
    ASSERT_TRUE(ParseCsv(ReadFile(Path("dec.csv")), &rows)) << ReadFile(Path("dec.csv")).left(300).toStdString();
    ASSERT_EQ(qsizetype(count + 1), rows.size());
    EXPECT_EQ(QStringList({QStringLiteral("Time"), kCounter, kPointer}), rows[0]);
    // The counter is the firmware's tick count at each sample: a straight
    // line of the core clock's tick rate, starting at time 0, a sample per ms.
    const double first = rows[1][1].toDouble();
    bool okTasks = true;
    QStringList strayTasks;
    bool sawTask = false;
    bool found = false;
    const U32 tasks = m_elf.Symbol("g_tasks", &found);
    ASSERT_TRUE(found);
    for (qsizetype r = 1; r < rows.size(); r++) {
        ASSERT_EQ(3, rows[r].size()) << "row " << r;
        bool ok = false;
        const U64 t = rows[r][0].toULongLong(&ok);
        ASSERT_TRUE(ok) << rows[r][0].toStdString();
        ASSERT_EQ((r - 1) * 1000, qsizetype(t)) << "row " << r;
        const double ticks = rows[r][1].toDouble(&ok);
        ASSERT_TRUE(ok) << rows[r][1].toStdString();
        ASSERT_NEAR(first + rate * double(t), ticks, 1.0) << "row " << r;
        // The task pointer is shown in hex and points into the task table.
        ASSERT_TRUE(rows[r][2].startsWith(QLatin1String("0x"))) << rows[r][2].toStdString();
        const U64 task = rows[r][2].mid(2).toULongLong(&ok, 16);
        // Null only until the scheduler picks its first task.
        const bool beforeStart = task == 0 && strayTasks.isEmpty() && !sawTask;
        sawTask = sawTask || task != 0;
        if (!(ok && (beforeStart || (task >= tasks && task < tasks + 0x1000)))) {
            okTasks = false;
            strayTasks << rows[r][2];
        }
    }
    EXPECT_TRUE(okTasks) << strayTasks.mid(0, 5).join(' ').toStdString() << " tasks at " << tasks;
    // The last sample is at most a sampling period older than the halt.
    EXPECT_NEAR(haltTicks, rows.last()[1].toDouble(), rate * 1000 + 1);

    // Shown in hex in the setup table, the counter is exported in hex: the same numbers.
    SetFormat(0, DISPLAY_FORMAT_HEX);
    ASSERT_TRUE(m_window->ExportCSV(Path("hex.csv")));
    QList<QStringList> hexRows;
    ASSERT_TRUE(ParseCsv(ReadFile(Path("hex.csv")), &hexRows));
    ASSERT_EQ(rows.size(), hexRows.size());
    for (qsizetype r = 1; r < rows.size(); r++) {
        ASSERT_TRUE(hexRows[r][1].startsWith(QLatin1String("0x"))) << hexRows[r][1].toStdString();
        bool ok = false;
        ASSERT_EQ(rows[r][1].toULongLong(), hexRows[r][1].mid(2).toULongLong(&ok, 16)) << "row " << r;
        ASSERT_TRUE(ok);
        ASSERT_EQ(rows[r][0], hexRows[r][0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, DataGraphCommands,
                         ::testing::Values(TestSupport::kTasksCortexM_O0, TestSupport::kTasksRv32_O0),
                         [](const auto &info) { return std::string(info.param.arm ? "CortexM" : "Rv32"); });

// Cases that need one target only.
class DataGraphCommandsCortexM : public DataGraphCommands {};

TEST_P(DataGraphCommandsCortexM, ExportOfKnownRecordsAndItsFailures)
{
    // No expressions, no records: the header alone.
    ASSERT_TRUE(m_window->ExportCSV(Path("empty.csv")));
    EXPECT_EQ(QByteArray("Time\n"), ReadFile(Path("empty.csv")));

    m_window->AddExpressions({kCounter});
    ASSERT_TRUE(m_window->ExportCSV(Path("header.csv")));
    EXPECT_EQ(QByteArray("Time,g_tickCount\n"), ReadFile(Path("header.csv")));

    InsertRecords({7, 8, 4294967295u, 10});
    SetFormat(0, DISPLAY_FORMAT_DEC);
    ASSERT_TRUE(m_window->ExportCSV(Path("dec.csv")));
    // No digit grouping: the values are plain numbers.
    EXPECT_EQ(QByteArray("Time,g_tickCount\n0,7\n1000,8\n2000,4294967295\n3000,10\n"), ReadFile(Path("dec.csv")));

    // A file that cannot be written: false, the reason in the console, no file.
    CConsoleModel::_GetSingleton()->Drain();
    const QString bad = Path("no/such/dir/x.csv");
    EXPECT_FALSE(m_window->ExportCSV(bad));
    EXPECT_FALSE(QFile::exists(bad));
    const QString line = TestSupport::ConsoleLines().join('\n');
    EXPECT_TRUE(line.contains(QStringLiteral("Cannot export sampling data to \"%1\"").arg(bad))) << line.toStdString();

    // The Export action asks for the file, writes it and remembers its directory.
    QStringList asked;
    QString answer = Path("chosen.csv");
    CDataGraphWindow::SetSaveFileChooser(
        [&](QWidget *, const QString &caption, const QString &start, const QString &filter) {
            asked = QStringList({caption, start, filter});
            return answer;
        });
    m_window->GetAction(QStringLiteral("actionDataGraphExport"))->trigger();
    EXPECT_EQ(QStringLiteral("Export Sampling Data"), asked.value(0));
    EXPECT_TRUE(asked.value(1).endsWith(CDataGraphWindow::GetDefaultExportFileName())) << asked.value(1).toStdString();
    EXPECT_EQ(QStringLiteral("CSV file (*.csv)"), asked.value(2));
    EXPECT_EQ(ReadFile(Path("dec.csv")), ReadFile(Path("chosen.csv")));
    EXPECT_EQ(QDir(m_dir.path()).canonicalPath(), m_window->GetExportDir());
    // Cancelled: nothing written.
    answer.clear();
    m_window->GetAction(QStringLiteral("actionDataGraphExport"))->trigger();
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 4);
}

// A long export lets the GUI run (progress, sampling): records arriving
// meanwhile do not shift the rows; a clear meanwhile fails the export and
// leaves the earlier file as it was.
TEST_P(DataGraphCommandsCortexM, ALongExportSurvivesWhatHappensMeanwhile)
{
    m_window->AddExpressions({kCounter});
    QList<U32> values;
    for (U32 i = 0; i < 10000; i++)
        values << i * 3;
    InsertRecords(values);
    ASSERT_TRUE(m_window->ExportCSV(Path("quiet.csv")));
    const QByteArray quiet = ReadFile(Path("quiet.csv"));
    ASSERT_EQ(10001, quiet.count('\n'));
    const struct {
        const char *name;
        std::function<void()> meanwhile;
        bool exported;
    } cases[] = {
        {"records arrive", [this] { InsertRecords({1, 2, 3, 4, 5}); }, true},
        {"the data is cleared", [this] { m_window->ResetData(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path("busy.csv"));
        ASSERT_TRUE(QFile::copy(Path("quiet.csv"), Path("busy.csv")));
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            c.meanwhile();
        });
        EXPECT_EQ(c.exported, m_window->ExportCSV(Path("busy.csv")));
        EXPECT_TRUE(ran) << "the GUI ran during the export";
        // Either the same rows, or the file from before untouched.
        EXPECT_EQ(quiet, ReadFile(Path("busy.csv")));
    }
    EXPECT_TRUE(TestSupport::ConsoleLines().join('\n').contains(
        QStringLiteral("the samples were cleared or overwritten while they were exported")));
}

// --- Goto time --------------------------------------------------------------------------------------

TEST(DataGraphGotoTime, ParsesTypedTimes)
{
    const struct {
        const char *text;
        bool good;
        double us;
    } cases[] = {
        {"2", true, 2e6},              // a bare number is seconds
        {"0.5", true, 5e5},
        {" 2 ", true, 2e6},
        {"0", true, 0},
        {"250ms", true, 250000},
        {"1.5ms", true, 1500},
        {"1,5", true, 1},              // a comma is no real number: microseconds, truncated
        {"3 us", true, 3},
        {"2 s", true, 2e6},
        {"1,5 ms", true, 1500},
        {"", false, 0},
        {"abc", false, 0},
        {"10 MS", false, 0},           // units are lower case
        {"-1", false, 0},
        {"-5 ms", false, 0},
        {"3 days", false, 0},
        {"inf", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        double us = -1;
        QString error;
        EXPECT_EQ(c.good, CDataGraphWindow::ParseGotoTime(QLatin1String(c.text), &us, &error));
        if (c.good) {
            EXPECT_EQ(c.us, us);
            EXPECT_TRUE(error.isEmpty());
        } else {
            EXPECT_EQ(-1, us) << "left alone";
            EXPECT_TRUE(error.contains(QStringLiteral("\"%1\" is not a time").arg(QLatin1String(c.text))))
                << error.toStdString();
        }
    }
}

TEST_P(DataGraphCommandsCortexM, GotoTimeMovesToTheRecordAtThatTime)
{
    m_window->AddExpressions({kCounter});
    QList<U32> values;
    for (U32 i = 0; i < 500; i++)
        values << i;
    InsertRecords(values);
    m_window->GetTabWidget()->setCurrentIndex(2);
    ASSERT_TRUE(TestSupport::PumpUntilQuiet());

    m_window->GotoTime(2500);
    EXPECT_EQ(2500, m_window->GetSelectedTime());
    EXPECT_EQ(3, m_window->GetCursorRow()) << "the first record at or after the time";
    // Past the last record: the cursor row is that index, the list shows the last record.
    m_window->GotoTime(10e6);
    EXPECT_EQ(500, m_window->GetCursorRow());
    EXPECT_EQ(10e6, m_window->GetSelectedTime());

    // Through the dialog: its texts, a typo refused with a message, a time taken.
    bool seen = false;
    QString title, help, label;
    AnswerDialog<CInputDialog>(
        [&](CInputDialog *d) {
            title = d->windowTitle();
            help = d->editHelp->toPlainText();
            label = d->labelText->text();
            d->lineEdit->setText(QStringLiteral("12 parsecs"));
            d->OnAcceptButtonClicked();
        },
        &seen);
    m_window->GetAction(QStringLiteral("actionDataGraphGotoTime"))->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(QStringLiteral(" Goto Time"), title);
    EXPECT_EQ(QStringLiteral("Time:"), label);
    EXPECT_TRUE(help.startsWith(QStringLiteral("Enter a (real) number followed by a time dimension."))) << help.toStdString();
    EXPECT_EQ(10e6, m_window->GetSelectedTime()) << "a typo keeps the view";
    EXPECT_TRUE(TestSupport::ConsoleLines().join('\n').contains(QStringLiteral("\"12 parsecs\" is not a time")));
    seen = false;
    AnswerDialog<CInputDialog>(
        [&](CInputDialog *d) {
            d->lineEdit->setText(QStringLiteral("0.1"));
            d->OnAcceptButtonClicked();
        },
        &seen);
    m_window->GetAction(QStringLiteral("actionDataGraphGotoTime"))->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(100000, m_window->GetSelectedTime());
    EXPECT_EQ(100, m_window->GetCursorRow());
}

// --- Context menus ------------------------------------------------------------------------------------

TEST_P(DataGraphCommandsCortexM, EachMenuHasItsEntries)
{
    m_window->AddExpressions({kCounter, QStringLiteral("g_switchCount")});
    const QString freq = QStringLiteral(
        "Sampling Freq.>[1 Hz|2 Hz|5 Hz|10 Hz|20 Hz|50 Hz|100 Hz|200 Hz|500 Hz|1 kHz*|2 kHz|5 kHz|10 kHz|max]");
    const QString scale = QStringLiteral(
        "Time Scale>[10 us / Div|20 us / Div|50 us / Div|100 us / Div|200 us / Div|500 us / Div|1 ms / Div|"
        "2 ms / Div|5 ms / Div|10 ms / Div|20 ms / Div|50 ms / Div|100 ms / Div|200 ms / Div|500 ms / Div|"
        "1 s / Div*|2 s / Div|5 s / Div|10 s / Div|Auto Div]");
    const QString clear = QStringLiteral("Clear Event>[Clear On Resume*|Clear On Reset|Clear Never]");
    CTreeView *setup = m_window->GetSetupView();
    const struct {
        const char *name;
        std::function<void()> prepare;
        std::function<void(CPopupMenu *)> fill;
        QString entries;
    } cases[] = {
        {"setup on an expression", [&] { setup->setCurrentIndex(setup->model()->index(1, 0)); },
         [&](CPopupMenu *m) { m_window->FillSetupMenu(m); },
         QStringLiteral("&Remove|-|Displa&y As>[Hex|Dec|Bin|Char]|-|Add &Symbol...|Remove All|-|Clea&r Data|-|"
                        "Filter Bar*")},
        {"setup on no row", [&] { setup->setCurrentIndex(QModelIndex()); },
         [&](CPopupMenu *m) { m_window->FillSetupMenu(m); },
         QStringLiteral("Display &All As>[Auto|Hex|Dec|Bin|Char]|-|Add &Symbol...|Remove All|-|Clea&r Data|-|"
                        "Filter Bar*")},
        {"plot", [] {}, [&](CPopupMenu *m) { m_window->FillPlotMenu(m); },
         freq + '|' + scale + '|' + clear + QStringLiteral("|-|Draw Points|&Goto Time...|-|Clea&r Data|&Export...")},
        {"legend with an active expression", [] {}, [&](CPopupMenu *m) { m_window->FillLegendMenu(m); },
         QStringLiteral("Show Only \"g_tickCount\"|Show &All|&Hide All|-|&Set Color...|Reset &Colors")},
        {"samples", [] {}, [&](CPopupMenu *m) { m_window->FillSamplesMenu(m); },
         QStringLiteral("&Goto Time...|&Export...")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        m_window->GetTabWidget()->setCurrentIndex(0);
        CPopupMenu menu(QPoint(0, 0));
        c.fill(&menu);
        // Display format names come from the framework: compare their shape.
        QString got = Entries(&menu);
        got.replace(QRegularExpression(QStringLiteral("\\[[^\\]]*Hex[^\\]]*\\]")), QStringLiteral("[Hex|Dec|Bin|Char]"));
        QString want = c.entries;
        want.replace(QRegularExpression(QStringLiteral("\\[[^\\]]*Hex[^\\]]*\\]")), QStringLiteral("[Hex|Dec|Bin|Char]"));
        EXPECT_EQ(want, got);
    }
    // Without an active expression the legend has no Show entry.
    m_window->Clear();
    CPopupMenu legend(QPoint(0, 0));
    m_window->FillLegendMenu(&legend);
    EXPECT_EQ(QStringLiteral("Show &All|&Hide All|-|&Set Color...|Reset &Colors"), Entries(&legend));
}

TEST_P(DataGraphCommandsCortexM, SubmenuEntriesSetTheToolBarsChoices)
{
    m_window->AddExpressions({kCounter});
    CPopupMenu menu(QPoint(0, 0));
    m_window->FillPlotMenu(&menu);
    ASSERT_TRUE(SubAction(&menu, QStringLiteral("Sampling Freq."), QStringLiteral("200 Hz")));
    SubAction(&menu, QStringLiteral("Sampling Freq."), QStringLiteral("200 Hz"))->trigger();
    EXPECT_EQ(200, *SysVars[VAR_HSS_SPEED].Value) << "the rate goes through the box's command";
    EXPECT_EQ(QStringLiteral("200 Hz"), m_window->GetSampleRateCombo()->currentText());
    SubAction(&menu, QStringLiteral("Time Scale"), QStringLiteral("10 ms / Div"))->trigger();
    EXPECT_EQ(QStringLiteral("10 ms / Div"), m_window->GetTimeScaleCombo()->currentText());
    SubAction(&menu, QStringLiteral("Clear Event"), QStringLiteral("Clear Never"))->trigger();
    EXPECT_EQ(2, m_window->GetClearEventIndex());
    // A text that no entry has exactly changes nothing.
    QAction stray(QStringLiteral("clear never"));
    m_window->OnClearEventMenuActionTriggered(&stray);
    m_window->OnSamplingFreqMenuActionTriggered(&stray);
    EXPECT_EQ(2, m_window->GetClearEventIndex());
    EXPECT_EQ(200, *SysVars[VAR_HSS_SPEED].Value);
    // A menu built now shows the new choices checked.
    CPopupMenu again(QPoint(0, 0));
    m_window->FillPlotMenu(&again);
    EXPECT_TRUE(SubAction(&again, QStringLiteral("Sampling Freq."), QStringLiteral("200 Hz"))->isChecked());
    EXPECT_FALSE(SubAction(&again, QStringLiteral("Sampling Freq."), QStringLiteral("1 kHz"))->isChecked());
    EXPECT_TRUE(SubAction(&again, QStringLiteral("Clear Event"), QStringLiteral("Clear Never"))->isChecked());

    // The setup menu's Remove removes the row it was opened on.
    m_window->GetTabWidget()->setCurrentIndex(0);
    CTreeView *setup = m_window->GetSetupView();
    setup->setCurrentIndex(setup->model()->index(0, 0));
    CPopupMenu setupMenu(QPoint(0, 0));
    m_window->FillSetupMenu(&setupMenu);
    setupMenu.actions().first()->trigger();
    EXPECT_EQ(0, Model().GetExpressionCount());
}

TEST_P(DataGraphCommandsCortexM, ARightClickOpensThePagesMenu)
{
    m_window->AddExpressions({kCounter});
    // What pops up for a right click at a point of the window: its entries, or "" for none.
    auto popupAt = [this](QPoint pos) {
        QString shown;
        bool openWhileShown = false;
        QTimer::singleShot(100, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                shown = Entries(menu);
                openWhileShown = m_window->IsContextMenuOpen();
                menu->close();
            }
        });
        m_window->ShowContextMenu(pos);
        QTest::qWait(150);
        EXPECT_FALSE(m_window->IsContextMenuOpen());
        if (!shown.isEmpty()) {
            EXPECT_TRUE(openWhileShown);
        }
        return shown;
    };
    QTabWidget *tabs = m_window->GetTabWidget();
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(TestSupport::PumpUntilQuiet());
    QWidget *canvas = m_window->GetCanvas();
    const QPoint onPlot = canvas->mapTo(m_window, canvas->rect().center());
    EXPECT_TRUE(popupAt(onPlot).startsWith(QStringLiteral("Sampling Freq.>")));
    // The zoom tool owns the right button: no menu.
    m_window->GetAction(QStringLiteral("actionDataGraphZoomIntoRegion"))->setChecked(true);
    EXPECT_EQ(QString(), popupAt(onPlot));
    m_window->GetAction(QStringLiteral("actionDataGraphZoomIntoRegion"))->setChecked(false);
    tabs->setCurrentIndex(2);
    ASSERT_TRUE(TestSupport::PumpUntilQuiet());
    EXPECT_EQ(QStringLiteral("&Goto Time...|&Export..."), popupAt(m_window->GetContentRect().center()));
    tabs->setCurrentIndex(0);
    ASSERT_TRUE(TestSupport::PumpUntilQuiet());
    EXPECT_TRUE(popupAt(m_window->GetContentRect().center()).contains(QStringLiteral("Add &Symbol...")));
}

INSTANTIATE_TEST_SUITE_P(Core, DataGraphCommandsCortexM, ::testing::Values(TestSupport::kTasksCortexM_O0),
                         [](const auto &) { return std::string("CortexM"); });

// --- The settings dialog -----------------------------------------------------------------------------

class DataGraphSettings : public MainWindowFixture {
protected:
    void SetUp() override
    {
        SetRate(1000);
        MainWindowFixture::SetUp();
        Start();
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        SetRate(1000);
    }
};

TEST_F(DataGraphSettings, TheDialogShowsAndSetsTheRateAsAnInterval)
{
    CDataGraphSettingsDialog dialog(m_main);
    EXPECT_EQ(QStringLiteral("DataGraphSettingsDialog"), dialog.objectName());
    EXPECT_EQ(QStringLiteral("Data Graph Settings"), dialog.windowTitle());
    EXPECT_EQ(QStringLiteral("Sampling Interval"), dialog.groupBoxSamplingInterval->title());
    QStringList entries;
    for (int i = 0; i < dialog.comboBoxSamplingInterval->count(); i++)
        entries << dialog.comboBoxSamplingInterval->itemText(i);
    // Every interval is one of the rates the variable offers, shortest first.
    EXPECT_EQ(QStringList({"max", "100 us", "200 us", "500 us", "1 ms", "2 ms", "5 ms", "10 ms", "20 ms", "50 ms",
                           "100 ms", "200 ms", "500 ms", "1 s"}),
              entries);
    EXPECT_EQ(QStringLiteral("1 ms"), dialog.comboBoxSamplingInterval->currentText()) << "1,000 Hz";

    const struct {
        const char *text;
        int hz;   // -1: refused
    } cases[] = {
        {"10 ms", 100}, {"100 us", 10000}, {"1 s", 1}, {"max", 0}, {"20ms", 50}, {"500", 2000},
        {"0.2 s", 5},   {"250 us", -1},    {"3 ms", -1}, {"10 s", -1}, {"abc", -1}, {"0 ms", -1}, {"", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SetRate(1000);
        CDataGraphSettingsDialog d(m_main);
        d.comboBoxSamplingInterval->setEditText(QLatin1String(c.text));
        d.buttonBox->button(QDialogButtonBox::Ok)->click();
        if (c.hz >= 0) {
            EXPECT_EQ(c.hz, *SysVars[VAR_HSS_SPEED].Value);
            EXPECT_EQ(QDialog::Accepted, d.result());
            EXPECT_TRUE(d.GetErrorText().isEmpty());
        } else {
            EXPECT_EQ(1000, *SysVars[VAR_HSS_SPEED].Value) << "unchanged";
            EXPECT_NE(QDialog::Accepted, d.result()) << "stays open";
            EXPECT_FALSE(d.GetErrorText().isEmpty());
            // Typing again clears the reason.
            d.comboBoxSamplingInterval->setEditText(QStringLiteral("1 ms"));
            EXPECT_TRUE(d.GetErrorText().isEmpty());
        }
    }
    // Cancel changes nothing.
    SetRate(200);
    CDataGraphSettingsDialog d(m_main);
    EXPECT_EQ(QStringLiteral("5 ms"), d.comboBoxSamplingInterval->currentText());
    d.comboBoxSamplingInterval->setCurrentIndex(0);
    d.buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(200, *SysVars[VAR_HSS_SPEED].Value);
}

TEST_F(DataGraphSettings, TheConsoleCommandRunsTheDialog)
{
    CConsoleModel *console = CConsoleModel::_GetSingleton();
    bool seen = false;
    AnswerDialog<CDataGraphSettingsDialog>(
        [](CDataGraphSettingsDialog *d) {
            d->comboBoxSamplingInterval->setEditText(QStringLiteral("5 ms"));
            d->buttonBox->button(QDialogButtonBox::Ok)->click();
        },
        &seen);
    EXPECT_EQ(1, console->ExecuteCommand(QStringLiteral("Tools.DataGraphSettings()"))) << "run";
    EXPECT_TRUE(seen);
    EXPECT_EQ(200, *SysVars[VAR_HSS_SPEED].Value);
    // Cancelled: the rate stays.
    seen = false;
    AnswerDialog<CDataGraphSettingsDialog>(
        [](CDataGraphSettingsDialog *d) {
            d->comboBoxSamplingInterval->setEditText(QStringLiteral("1 s"));
            d->buttonBox->button(QDialogButtonBox::Cancel)->click();
        },
        &seen);
    (void)console->ExecuteCommand(QStringLiteral("Tools.DataGraphSettings()"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(200, *SysVars[VAR_HSS_SPEED].Value);
    // The data graph's Configure action, in the window the View menu opens, runs the same command.
    m_main->form.actionWindowShowDataGraph->trigger();
    CDataGraphWindow *graph = CDataGraphWindow::GetInstance();
    ASSERT_NE(nullptr, graph);
    seen = false;
    AnswerDialog<CDataGraphSettingsDialog>(
        [](CDataGraphSettingsDialog *d) { d->buttonBox->button(QDialogButtonBox::Cancel)->click(); }, &seen);
    graph->GetAction(QStringLiteral("actionDataGraphConfigure"))->trigger();
    EXPECT_TRUE(seen);
}

} // namespace
