// The toolbars: their state texts from rows and columns, read back by name, and the close button's command.
#include "ui/framework/ToolBar.h"
#include "ui/mainwindow/WindowList.h"

#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "tests/support/WindowTestHost.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::CTestHostWindow;

namespace {

// Checks how toolbars describe their place as text, take such a text back, and are closed and
// shown by command. The fixture builds three toolbars in two rows for each test, and the tests
// compare the text read from a bar with its real position. Reading a text back fills the stored
// state of the bar, which is looked up by key. Positions depend on the host's layout, so the host
// must be on screen first, and each change of visibility is followed by a short wait.
QString StateText(CToolBar *bar)
{
    QString text;
    bar->GetStateText(text);
    return text;
}

// The main window's toolbars: File and View in the first row, Debug in the second.
class ToolBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *title : {"File", "View", "Debug"}) {
            auto *bar = new CToolBar(QLatin1String(title), &m_host);
            // The actions give each toolbar a real width, so that View starts clearly to the right
            // of File.
            for (int i = 0; i < 3; ++i)
                bar->addAction(QStringLiteral("%1 %2").arg(QLatin1String(title)).arg(i));
            m_bars << bar;
        }
        m_host.addToolBar(Qt::TopToolBarArea, m_bars[0]);
        m_host.addToolBar(Qt::TopToolBarArea, m_bars[1]);
        // The break has to come between View and Debug: it starts the second row, into which the
        // next toolbar added goes.
        m_host.addToolBarBreak(Qt::TopToolBarArea);
        m_host.addToolBar(Qt::TopToolBarArea, m_bars[2]);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }
    CTestHostWindow m_host;
    QList<CToolBar *> m_bars;
};

} // namespace

TEST_F(ToolBars, StateTextsNumberRowsAndColumns)
{
    // The numbers below mean something only if the layout came out as two rows, so these are
    // asserted first.
    ASSERT_EQ(m_bars[0]->y(), m_bars[1]->y());
    ASSERT_LT(m_bars[0]->x(), m_bars[1]->x());
    ASSERT_GT(m_bars[2]->y(), m_bars[0]->y());
    EXPECT_EQ(QStringLiteral("OpenToolbar=\"File\", Floating=0, x=0, y=0"), StateText(m_bars[0]));
    EXPECT_EQ(QStringLiteral("OpenToolbar=\"View\", Floating=0, x=1, y=0"), StateText(m_bars[1]));
    EXPECT_EQ(QStringLiteral("OpenToolbar=\"Debug\", Floating=0, x=0, y=1"), StateText(m_bars[2]));
    EXPECT_EQ(3, CToolBar::GetAllToolbars(&m_host).size());
    EXPECT_EQ(1, CToolBar::GetColumnIndex(&m_host, m_bars[1]->x(), -1)) << "all rows: File and Debug share x";
    // A row is found by its exact y: one pixel off matches no toolbar and gives -1.
    EXPECT_EQ(-1, CToolBar::GetRowIndex(&m_host, m_bars[2]->y() + 1));

    // A hidden toolbar takes no place in the numbering.
    m_bars[0]->hide();
    // The layout moves View to the left edge only when events are processed. Its text then changes
    // from x=1 to x=0.
    QTest::qWait(20);
    EXPECT_TRUE(StateText(m_bars[1]).endsWith(QStringLiteral("x=0, y=0")));

    // Read back, each text gives its own toolbar the values it was written from.
    m_bars[0]->show();
    QTest::qWait(20);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_bars[i]->SetStateText(StateText(m_bars[i])));
        // The name is stored as a hash of the window title, not as text, because the stored values
        // are integers.
        EXPECT_EQ(I32(Util::Hash32(m_bars[i]->windowTitle())), m_bars[i]->GetStoredState(CToolBar::STATE_OPEN_TOOLBAR));
        EXPECT_EQ(CToolBar::STATE_FLOATING_NO, m_bars[i]->GetStoredState(CToolBar::STATE_FLOATING));
        EXPECT_EQ(i == 1 ? 1 : 0, m_bars[i]->GetStoredState(CToolBar::STATE_X));
        EXPECT_EQ(i == 2 ? 1 : 0, m_bars[i]->GetStoredState(CToolBar::STATE_Y));
    }
}

TEST_F(ToolBars, FloatingToolbarWritesItsPixelPosition)
{
    CToolBar *bar = m_bars[2];
    // Window flags turn the docked bar into a window of its own, which is what isFloating reports.
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    bar->move(310, 220);
    bar->show();
    QTest::qWait(20);
    ASSERT_TRUE(bar->isFloating());
    // The expected text uses the position the bar really has, since a window manager may not place
    // it at exactly 310, 220.
    EXPECT_EQ(QStringLiteral("OpenToolbar=\"Debug\", Floating=1, x=%1, y=%2").arg(bar->x()).arg(bar->y()), StateText(bar));
    ASSERT_TRUE(bar->SetStateText(StateText(bar)));
    EXPECT_EQ(CToolBar::STATE_FLOATING_YES, bar->GetStoredState(CToolBar::STATE_FLOATING));
    EXPECT_EQ(bar->x(), bar->GetStoredState(CToolBar::STATE_X));
}

TEST_F(ToolBars, StateTextIsReadOnlyByTheToolbarItNames)
{
    CToolBar *file = m_bars[0];
    const I32 name = I32(Util::Hash32(QStringLiteral("File")));
    struct TextCase {
        const char *name;
        const char *text;
        bool applies;
        QList<I32> state;
    };
    // The expected lists follow the key order: name hash, floating, x, y. A key the text lacks
    // becomes 0 and does not keep its old value: in "a comment", Floating is absent and y=3 stands
    // after the #, so the result is 0, 5, 0 after the name.
    const TextCase cases[] = {
        {"docked", "OpenToolbar=\"File\", Floating=0, x=2, y=1", true, {name, 4, 2, 1}},
        {"Floating=2 floats", "OpenToolbar=\"File\", Floating=2, x=-40, y=30", true, {name, 22, -40, 30}},
        {"a word is no number", "OpenToolbar=\"File\", Floating=yes", true, {name, 4, 0, 0}},
        {"the Debug toolbar's text", "OpenToolbar=\"Debug\", Floating=0, x=1, y=1", false, {}},
        {"an empty text", "", false, {}},
        {"a comment", "OpenToolbar=\"File\", x=5 # y=3", true, {name, 0, 5, 0}},
        {"no item first", "x=1, OpenToolbar=\"File\"", false, {}},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a floating bar at 7, 7. A refused text must leave exactly these
        // values, and an accepted one must replace them.
        ASSERT_TRUE(file->SetStateText(QStringLiteral("OpenToolbar=\"File\", Floating=1, x=7, y=7")));
        QList<I32> before;
        for (int k = 0; k < CToolBar::STATE_NUM_KEYS; ++k)
            before << file->GetStoredState(k);
        EXPECT_EQ(c.applies, file->SetStateText(QLatin1String(c.text)));
        QList<I32> after;
        for (int k = 0; k < CToolBar::STATE_NUM_KEYS; ++k)
            after << file->GetStoredState(k);
        EXPECT_EQ(c.applies ? c.state : before, after);
    }
}

TEST_F(ToolBars, CloseRunsTheToolbarCommandAndNamesAreExact)
{
    // close() returns false although the bar disappears: the hiding is done by the command, and
    // the close event itself is refused.
    EXPECT_FALSE(m_bars[2]->close()) << "the toolbar refuses to close itself";
    EXPECT_TRUE(m_bars[2]->isHidden()) << "Toolbar.Close hid it";
    EXPECT_EQ(0, GuiAction::Perform(ACTION_TOOLBAR_SHOW, QStringLiteral("Debug")));
    EXPECT_FALSE(m_bars[2]->isHidden());
    // Names are compared with case, so "debug" does not find Debug. The command returns -1, leaves
    // an error text and changes nothing.
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_TOOLBAR_CLOSE, QStringLiteral("debug")));
    EXPECT_EQ(QStringLiteral("unknown toolbar"), GuiAction::GetError(ACTION_TOOLBAR_CLOSE));
    EXPECT_FALSE(m_bars[2]->isHidden());
    // The lookup also accepts a name still in its quotes, the form it has in a state text.
    EXPECT_EQ(m_bars[1], m_host.Windows().FindToolbar(QStringLiteral("\"View\"")));
}
