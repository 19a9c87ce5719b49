// The RTOS plugin's table window as the plugin drives it: commands, cell answers, column types, and a model Qt's checker accepts.
#include "ui/mainwindow/PluginWindow.h"
#include "ui/mainwindow/TaskWindow.h"

#include "app/Engine.h"
#include "ui/framework/Colors.h"
#include "ui/framework/TableModel.h"

#include <QAbstractItemModelTester>
#include <QColor>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What Qt's model checker reported.
QStringList g_modelFaults;
// Qt hands every message to the installed handler, so the category test keeps unrelated warnings
// out of the list; they are dropped, not printed. The category may be null and is tested before it
// is compared.
void RecordModelFault(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QLatin1String(context.category).startsWith(QLatin1String("qt.modeltest")))
        g_modelFaults << text;
}

// Gives each test an engine, a window without columns and a model checker attached to that
// window's model. The tests change the window through commands or direct calls, the checker reacts
// to the model's signals, and TearDown fails the test if any fault was recorded on the way.
class PluginWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_engine = std::make_unique<CEngine>();
        // Created without a parent, so no widget owns it and TearDown must delete it.
        m_window = new CPluginWindow(nullptr, QString());
        m_window->SetPluginWindowIndex(2);
        // Every change the plugin makes must keep the model consistent for the view.
        g_modelFaults.clear();
        // Installed before the checker exists, because the checker already tests the model in its
        // constructor. In Warning mode a fault is logged instead of ending the program, and the
        // handler is what turns that log into a test failure.
        qInstallMessageHandler(RecordModelFault);
        m_tester = std::make_unique<QAbstractItemModelTester>(m_window->GetModel(),
                                                               QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override
    {
        // The checker watches the window's model, so it goes first; otherwise it would also react
        // to the window's destruction. The engine outlives the window, the reverse of SetUp.
        m_tester.reset();
        // Compared as one joined string, so a failure prints the checker's own messages rather
        // than a count.
        EXPECT_EQ(std::string(), g_modelFaults.join(QLatin1Char('\n')).toStdString()) << "Qt's model checker";
        delete m_window;
        m_engine.reset();
        qInstallMessageHandler(nullptr);
    }
    // Values left out reach PerformCommand as invalid QVariants, which is how AddRow is sent
    // without arguments.
    void Command(const char *word, const QVariant &v1 = QVariant(), const QVariant &v2 = QVariant(),
                 const QVariant &v3 = QVariant())
    {
        m_window->PerformCommand(QString::fromLatin1(word), v1, v2, v3);
    }
    // Reads the model with its own index, so row and column are model positions whatever order the
    // view shows.
    QVariant Cell(int row, int column, int role)
    {
        return m_window->GetModel()->data(m_window->GetModel()->index(row, column), role);
    }

    std::unique_ptr<CEngine> m_engine;
    CPluginWindow *m_window = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(PluginWindowTest, CommandsBuildTheTableTheViewShows)
{
    EXPECT_EQ(QStringLiteral("RTOS Window 2"), m_window->GetName());
    EXPECT_EQ(QStringLiteral("RTOS Window 2"), m_window->windowTitle());
    for (const char *title : {"Name", "Priority", "Stack"})
        Command("addcolumn", QString::fromLatin1(title));   // words without regard to case
    Command("AddRow");
    Command("ADDROW");
    ASSERT_EQ(3, m_window->GetColumnCount());
    ASSERT_EQ(2, m_window->GetRowCount());
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(QStringLiteral(" "), m_window->GetCellText(1, column)) << "a new row's cells hold one blank";
    EXPECT_EQ(QStringLiteral("Priority"), m_window->GetModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole));

    Command("SetValue", 0, 0, QStringLiteral("Idle"));
    // The text is read as red, green and blue in hex, so it must come back as QColor(0x10, 0x20,
    // 0x30).
    Command("SetColor", 0, 1, QStringLiteral("#102030"));
    Command("SetIcon", 0, 0, QStringLiteral("TaskRunning.png"));
    EXPECT_EQ(QStringLiteral("Idle"), Cell(0, 0, Qt::DisplayRole));
    EXPECT_EQ(QStringLiteral("Idle"), Cell(0, 0, Qt::ToolTipRole));
    EXPECT_EQ(QColor(0x10, 0x20, 0x30), Cell(0, 1, Qt::BackgroundRole).value<QColor>());
    EXPECT_FALSE(m_window->GetCellIcon(0, 0).isNull());
    EXPECT_TRUE(m_window->GetCellIcon(1, 0).isNull());

    // Removing column 1 (Priority) moves Stack from 2 to 1. Cell (0, 1) must then show Stack's
    // blank, while Idle in column 0 stays where it was.
    Command("DeleteColumn", 1);
    EXPECT_EQ((QStringList{QStringLiteral("Idle"), QStringLiteral(" ")}),
              (QStringList{m_window->GetCellText(0, 0), m_window->GetCellText(0, 1)}));
    Command("DeleteRow", 0);
    EXPECT_EQ(1, m_window->GetRowCount());
    Command("Unknown", 0, 0, QStringLiteral("x"));   // ignored
    m_window->Clear();
    EXPECT_EQ(0, m_window->GetRowCount());
    EXPECT_EQ(2, m_window->GetColumnCount()) << "clearing keeps the columns";
}

TEST_F(PluginWindowTest, OutOfRangeCellsAndColumnsAnswerMinusOneAndChangeNothing)
{
    m_window->AddColumn(QStringLiteral("Id"));
    m_window->AddColumn(QStringLiteral("State"));
    m_window->AddRow();
    // The calls run while the array is being filled, from top to bottom, and the loop only
    // compares their results. With two columns and one row, column 2 and row 1 are the first
    // positions out of range.
    struct Case {
        const char *name;
        int rc;
    } cases[] = {
        {"delete the column at the column count", m_window->DeleteColumn(2)},
        {"delete a negative column", m_window->DeleteColumn(-1)},
        {"delete the row at the row count", m_window->DeleteRow(1)},
        {"set a value past the last row", m_window->SetValue(1, 0, QStringLiteral("x"))},
        {"set a value past the last column", m_window->SetValue(0, 2, QStringLiteral("x"))},
        {"set an icon in a negative row", m_window->SetIcon(-1, 0, QStringLiteral("TaskRunning.png"))},
        {"colour a missing cell", m_window->SetColor(0, 5, QStringLiteral("red"))},
        {"select a missing row", m_window->SetSelectedRow(3)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(-1, c.rc) << c.name;
    EXPECT_EQ(2, m_window->GetColumnCount());
    EXPECT_EQ(1, m_window->GetRowCount());
    // A missing cell answers with an empty text, unlike a new cell, which holds one blank.
    EXPECT_EQ(QString(), m_window->GetCellText(0, 2));
    EXPECT_EQ(0, m_window->GetColumnIndex(QStringLiteral("id"))) << "titles without regard to case";
    EXPECT_EQ(1, m_window->GetColumnIndex(QStringLiteral("STATE")));
    EXPECT_EQ(-1, m_window->GetColumnIndex(QStringLiteral("Priority")));
}

TEST_F(PluginWindowTest, TheFirstValueOfAColumnFixesHowItSorts)
{
    // Each case gets its own column, with the first value as title too, and all share row 0. The
    // later value would suggest another type if it came first: 42 looks like a number but must
    // leave the Idle column as text.
    struct Case {
        const char *first;
        const char *later;
        U8 flags;
    } cases[] = {
        {"12.5", "abc", COLUMN_FLAG_FLOAT},
        {"Idle", "42", COLUMN_FLAG_TEXT},
        {"0x1F", "x", COLUMN_FLAG_HEX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        m_window->AddColumn(QString::fromLatin1(c.first));
        const int column = m_window->GetColumnCount() - 1;
        // True only in the first pass; the second and third columns are added to a table that
        // already has its row.
        if (m_window->GetRowCount() == 0)
            m_window->AddRow();
        ASSERT_EQ(0, m_window->SetValue(0, column, QString::fromLatin1(c.first)));
        // Masked with the expected flag, so other bits set for the column do not matter.
        EXPECT_EQ(c.flags, m_window->GetColumnFlags(column) & c.flags);
        ASSERT_EQ(0, m_window->SetValue(0, column, QString::fromLatin1(c.later)));
        EXPECT_EQ(c.flags, m_window->GetColumnFlags(column) & c.flags) << "a later value does not change it";
    }
}

TEST_F(PluginWindowTest, TheTaskWindowMarksTheChosenRowAndForgetsItAtEveryStop)
{
    // A second window beside the fixture's. The checker is not attached to its model, and having
    // no parent it is deleted at the end of the test.
    auto *tasks = new CTaskWindow(nullptr, QString());
    tasks->SetPluginWindowIndex(0);
    EXPECT_EQ(QStringLiteral("Tasks"), tasks->GetName());
    tasks->AddColumn(QStringLiteral("Id"));
    tasks->AddColumn(QStringLiteral("Name"));
    for (const char *id : {"3", "7"}) {
        tasks->AddRow();
        tasks->SetValue(tasks->GetRowCount() - 1, 0, QString::fromLatin1(id));
    }
    EXPECT_EQ(-1, tasks->FindRunningTaskRow()) << "no row has the running mark";
    // The icon alone makes row 1 the running one: the search gave -1 before this call and gives 1
    // after it.
    tasks->SetIcon(1, 0, QStringLiteral("TaskRunning.png"));
    EXPECT_EQ(1, tasks->FindRunningTaskRow());
    // The model index is mapped first, because the selection works on the view's index while
    // GetActiveRow answers with the model row.
    tasks->SetCurrentItem(tasks->MapFromSource(tasks->GetModel()->index(1, 0)));
    EXPECT_EQ(1, tasks->GetActiveRow());
    const QColor base = GetBaseColor();
    EXPECT_EQ(base, tasks->GetModel()->data(tasks->GetModel()->index(0, 1), Qt::BackgroundRole).value<QColor>());
    EXPECT_EQ(GetPCRowColor(tasks->IsActive()),
              tasks->GetModel()->data(tasks->GetModel()->index(1, 1), Qt::BackgroundRole).value<QColor>());
    // A step drops the chosen row at once. The background is checked only after UpdateRowColors,
    // which must bring row 1 back to the base colour.
    tasks->OnDeviceStepped(0);
    EXPECT_EQ(-1, tasks->GetActiveRow());
    tasks->UpdateRowColors();
    EXPECT_EQ(base, tasks->GetModel()->data(tasks->GetModel()->index(1, 1), Qt::BackgroundRole).value<QColor>());
    delete tasks;
}

} // namespace
