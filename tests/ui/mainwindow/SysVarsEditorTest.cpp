// The system variables editor and its table on the real main window: rows, in-place edits, drop-downs and Edit.SysVar.
#include "tests/support/ModalWatcher.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "ui/dialogs/SysVarsEditor.h"
#include "ui/framework/Colors.h"
#include "ui/framework/TableWidget.h"

#include "foundation/SysVar.h"
#include "script/GuiAction.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace TestSupport;

namespace {

// The item options the table lays its cells out with.
class TableProbe : public CTableWidget {
public:
    using CTableWidget::initViewItemOption;
};

class SysVarsEditor : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Start();
        for (int i = 0; i < CSysVarsEditor::kVariableCount; ++i)
            m_saved[i] = SysVars[i].Value ? *SysVars[i].Value : 0;
        m_editor = new CSysVarsEditor(m_main);
        m_editor->show();
    }
    void TearDown() override
    {
        delete m_editor;
        for (int i = 0; i < CSysVarsEditor::kVariableCount; ++i)
            if (SysVars[i].Value)
                *SysVars[i].Value = m_saved[i];
        MainWindowFixture::TearDown();
    }
    QTableWidgetItem *ValueCell(int var) const
    {
        const int row = m_editor->FindRow(var);
        return row < 0 ? nullptr : m_editor->tableWidget->item(row, CSysVarsEditor::COL_VALUE);
    }
    // A click at x pixels left of the value cell's right edge: the press
    // acts, the release ends the click (a press left without one stays in
    // QTest's button state and turns a later test's drag into something else).
    void PressValueCell(int var, int fromRight, Qt::MouseButton button)
    {
        const QRect rect = m_editor->tableWidget->visualItemRect(ValueCell(var));
        const QPoint at(rect.right() - fromRight, rect.center().y());
        QTest::mousePress(m_editor->tableWidget->viewport(), button, Qt::NoModifier, at);
        QTest::mouseRelease(m_editor->tableWidget->viewport(), button, Qt::NoModifier, at);
    }

    CSysVarsEditor *m_editor = nullptr;
    int m_saved[CSysVarsEditor::kVariableCount] = {};
};

TEST_F(SysVarsEditor, ListsTheSessionVariablesByNameWithTheirValues)
{
    QTableWidget *table = m_editor->tableWidget;
    ASSERT_EQ(CSysVarsEditor::kVariableCount, table->rowCount());
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names << table->item(row, CSysVarsEditor::COL_NAME)->text().trimmed();
    // In the table's own order of texts.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(sorted, names);
    for (const QString &name : names)
        EXPECT_TRUE(name.startsWith(QLatin1String("VAR_"))) << qPrintable(name);
    EXPECT_TRUE(table->isColumnHidden(CSysVarsEditor::COL_RANGE));

    // A selection shows its label, is chosen from a drop-down, not typed.
    SysVar::SetValue(&SysVars[VAR_RESET_MODE], 0, false);
    m_editor->FillTable();
    QTableWidgetItem *reset = ValueCell(VAR_RESET_MODE);
    ASSERT_NE(nullptr, reset);
    EXPECT_EQ(QStringLiteral(" Reset & Halt"), reset->text());
    EXPECT_FALSE(reset->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(reset->data(Qt::UserRole).toBool());
    EXPECT_TRUE(ValueCell(VAR_TIF_SCAN_CHAIN_LEN)->flags() & Qt::ItemIsEditable);

    // The table's grid colour and its fixed item options.
    EXPECT_EQ(QStringLiteral("gridline-color:") + GetColor(COLOR_TABLE_GRID_LINES).darker(120).name(),
              table->styleSheet());
    TableProbe probe;
    QStyleOptionViewItem option;
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    probe.initViewItemOption(&option);
    EXPECT_EQ(QStyle::State_None, option.state);
    EXPECT_EQ(Qt::AlignRight, option.displayAlignment);
    EXPECT_EQ(QStyleOptionViewItem::Right, option.decorationPosition);
    EXPECT_EQ(QSize(20, 20), option.decorationSize);
    EXPECT_EQ(Qt::ElideRight, option.textElideMode);
}

TEST_F(SysVarsEditor, TypedValuesApplyAndRejectedOnesShowTheValueInEffect)
{
    SysVar::SetValue(&SysVars[VAR_TIF_SCAN_CHAIN_LEN], 3, false);
    m_editor->FillTable();
    struct Case {
        const char *typed;
        int value;
        const char *shown;
    } cases[] = {
        {"abc", 3, " 3"},
        {"\"7\"", 7, " 7"},
        {" 12 ", 12, " 12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        ValueCell(VAR_TIF_SCAN_CHAIN_LEN)->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(c.value, *SysVars[VAR_TIF_SCAN_CHAIN_LEN].Value);
        EXPECT_EQ(QLatin1String(c.shown), ValueCell(VAR_TIF_SCAN_CHAIN_LEN)->text());
        EXPECT_EQ(QStringLiteral("Edit.SysVar (VAR_TIF_SCAN_CHAIN_LEN, %1);").arg(c.value), ConsoleLines().last());
    }
    // Rows sorted by another column still reach their own variable.
    m_editor->tableWidget->sortByColumn(CSysVarsEditor::COL_DESCRIPTION, Qt::DescendingOrder);
    ValueCell(VAR_SWO_SPEED)->setText(QStringLiteral("6000000"));
    EXPECT_EQ(6000000, *SysVars[VAR_SWO_SPEED].Value);
    EXPECT_EQ(12, *SysVars[VAR_TIF_SCAN_CHAIN_LEN].Value);
}

TEST_F(SysVarsEditor, TheDropDownZoneOfASelectionOffersItsLabels)
{
    SysVar::SetValue(&SysVars[VAR_RESET_MODE], 0, false);
    m_editor->FillTable();
    QStringList offered;
    int menus = 0;
    QObject::connect(m_editor, &CSysVarsEditor::DropDownMenuShown, m_editor, [&](QMenu *menu) {
        ++menus;
        offered.clear();
        for (QAction *action : menu->actions())
            offered << action->text();
        // Choose the last label once the menu runs.
        QTimer::singleShot(0, menu, [menu] {
            menu->actions().last()->trigger();
            menu->close();
        });
    });
    // Outside the zone, or with the right button: the row is highlighted only.
    PressValueCell(VAR_RESET_MODE, 40, Qt::LeftButton);
    PressValueCell(VAR_RESET_MODE, 5, Qt::RightButton);
    EXPECT_EQ(0, menus);
    EXPECT_EQ(GetColor(COLOR_HIGHLIGHT_DARK), ValueCell(VAR_RESET_MODE)->background().color());
    // Inside the zone: the labels, "&" shown as written; the choice applies.
    PressValueCell(VAR_RESET_MODE, 5, Qt::LeftButton);
    EXPECT_EQ(1, menus);
    EXPECT_EQ(QStringList({QStringLiteral("Reset && Halt"), QStringLiteral("Reset && Break At Symbol"),
                           QStringLiteral("Reset && Run")}),
              offered);
    EXPECT_EQ(2, *SysVars[VAR_RESET_MODE].Value);
    EXPECT_EQ(QStringLiteral(" Reset & Run"), ValueCell(VAR_RESET_MODE)->text());
    EXPECT_TRUE(ConsoleLines().last().startsWith(QStringLiteral("Edit.SysVar (VAR_RESET_MODE")));
}

TEST_F(SysVarsEditor, ToolsSysVarsRunsTheEditorAndCloseChangesNothing)
{
    const int before = *SysVars[VAR_SWO_SPEED].Value;
    ModalWatcher watcher([](QWidget *w) {
        auto *editor = qobject_cast<CSysVarsEditor *>(w);
        ASSERT_NE(nullptr, editor);
        EXPECT_EQ(QStringLiteral("System Variables"), editor->windowTitle());
        editor->buttonBox->button(QDialogButtonBox::Close)->click();
    });
    EXPECT_EQ(0, GuiAction::Trigger(ACTION_TOOLS_SYS_VARS));
    EXPECT_EQ(1, watcher.Seen());
    EXPECT_EQ(before, *SysVars[VAR_SWO_SPEED].Value);
}

} // namespace
