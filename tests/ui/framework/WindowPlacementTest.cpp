// Windows in the docks of a main window: visibility of tabbed, floating and closed docks, focus and its highlight, the empty-window frame.
#include "ui/framework/DockWindow.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/Window.h"
#include "tests/support/PlaceholderWindow.h"
#include "ui/mainwindow/WindowList.h"

#include "tests/support/WindowTestHost.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::CPcWindow;
using TestSupport::CTestHostWindow;

namespace {

// A window with a content widget that can take the focus, and a button in
// its empty-window frame.
class CEditWindow : public CWindow {
public:
    explicit CEditWindow(QWidget *parent)
        : CWindow(parent, QStringLiteral("Edit"))
    {
        edit = new QLineEdit(this);
        setCentralWidget(edit);
        // Focus given to the window goes on to the line edit. EmptyWindowHandsTheFocusToItsDock
        // checks that this proxy is gone while the window is empty.
        setFocusProxy(edit);
    }
    QLineEdit *edit;
    // Changing this field, or the two texts below, tells no one; a test has to emit ContentChanged
    // itself for the window to look again.
    bool empty = false;
    QString buttonText;
    // The word "unused" is a marker for the base class texts. An empty string can't serve for
    // that, because it is a case of its own: a window with no text to show.
    QString text = QStringLiteral("unused");
    bool IsEmpty() override { return empty; }
    QString GetEmptyWindowButtonText(DEBUG_STATES) override { return buttonText; }
    QString GetEmptyWindowText(DEBUG_STATES state) override
    {
        return text == QLatin1String("unused") ? CWindow::GetEmptyWindowText(state) : text;
    }
    // A fixed text, so the focus test can recognise it in the main window's status bar.
    QString GetStatusText() override { return QStringLiteral("Ln 12  Ch 3"); }
};

class WindowPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        // Qt gives keyboard focus only to widgets of the active window, so without this the focus
        // tests would see no change.
        QApplication::setActiveWindow(&m_host);
    }
    // Docking, raising and focus changes finish through events; this turns the event loop for 20
    // ms before a test looks at the result.
    void Settle() { QTest::qWait(20); }

    // Held by value, so each test gets a new main window and no docks left over from another.
    CTestHostWindow m_host;
};

} // namespace

TEST_F(WindowPlacement, VisibilityOfTabbedFloatingAndClosedDocks)
{
    auto *front = m_host.AddDocked<CPcWindow>(QStringLiteral("Registers"));
    auto *behind = m_host.AddDocked<CPcWindow>(QStringLiteral("Call Stack"));
    auto *floating = m_host.AddDocked<CPcWindow>(QStringLiteral("Functions"), Qt::LeftDockWidgetArea);
    auto *closed = m_host.AddDocked<CPcWindow>(QStringLiteral("Breakpoints"), Qt::LeftDockWidgetArea);
    m_host.tabifyDockWidget(front->GetDock(), behind->GetDock());
    // Puts the first tab in front explicitly, since the rows below depend on which of the two is
    // current.
    front->GetDock()->raise();
    // Floating comes before the move, because the position of a docked widget is set by the main
    // window's layout.
    floating->GetDock()->setFloating(true);
    floating->GetDock()->move(600, 400);
    closed->GetDock()->hide();
    Settle();

    // Obscured means open but behind another tab. In each row open equals visible or obscured: the
    // tab behind has false, true and so true, the closed dock false, false and so false.
    struct VisibilityCase {
        const char *name;
        CWindow *window;
        bool visible, obscured, open, isFloating;
    };
    const VisibilityCase cases[] = {
        {"current tab", front, true, false, true, false},
        {"tab behind another", behind, false, true, true, false},
        {"floating and shown", floating, true, false, true, true},
        {"closed", closed, false, false, false, false},
    };
    for (const VisibilityCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.visible, c.window->IsVisible());
        EXPECT_EQ(c.obscured, c.window->IsObscured());
        EXPECT_EQ(c.open, c.window->IsOpen());
        EXPECT_EQ(c.isFloating, c.window->IsFloating());
    }
    // Checks the behaviour of Qt's own dock layout. A failure here while the rows above pass
    // points to the layout, not to the window class.
    EXPECT_LT(behind->GetDock()->x(), 0) << "the layout parks a tab behind another at negative x";

    // Covering a floating dock with another window changes nothing: shown counts.
    QWidget cover;
    cover.setGeometry(floating->GetDock()->frameGeometry().adjusted(-20, -20, 20, 20));
    cover.show();
    Settle();
    EXPECT_TRUE(floating->IsVisible());

    // Raising the other tab swaps the two.
    behind->GetDock()->raise();
    Settle();
    EXPECT_TRUE(behind->IsVisible());
    EXPECT_TRUE(front->IsObscured());
    // Without a parent there is no dock to ask, and both questions must still be answered, with
    // no.
    CWindow loose(nullptr, QStringLiteral("Loose"));
    EXPECT_FALSE(loose.IsObscured()) << "no parent: never obscured";
    EXPECT_FALSE(loose.IsFloating());
}

TEST_F(WindowPlacement, FocusMovesBetweenWindowsHighlightTheirDocksAndShowTheStatusText)
{
    auto *a = m_host.AddDocked<CEditWindow>(QStringLiteral("Watched Data"));
    auto *b = m_host.AddDocked<CEditWindow>(QStringLiteral("Local Data"), Qt::LeftDockWidgetArea);
    // Its parent is the window, not the line edit that serves as focus proxy, so it is a second
    // place for the focus within the same window.
    auto *second = new QLineEdit(a);  // another widget of window a
    Settle();
    // The spies start after the windows have settled, so focus changes caused by docking aren't
    // counted.
    QSignalSpy focusA(a, &CWindow::FocusChanged);
    QSignalSpy focusB(b, &CWindow::FocusChanged);
    QSignalSpy statusB(b, &CWindow::StatusTextChanged);

    a->edit->setFocus();
    Settle();
    // The signal carries the new state: the first one says true for focus gained, and the second,
    // after the focus goes to the other window, says false.
    ASSERT_EQ(1, focusA.count());
    EXPECT_TRUE(focusA.last().at(0).toBool());
    EXPECT_TRUE(a->HasFocus());
    EXPECT_TRUE(a->GetDock()->IsHighlighted());

    second->setFocus();
    Settle();
    EXPECT_EQ(1, focusA.count()) << "focus moving inside one window changes nothing";

    b->edit->setFocus();
    Settle();
    ASSERT_EQ(2, focusA.count());
    EXPECT_FALSE(focusA.last().at(0).toBool());
    EXPECT_FALSE(a->HasFocus());
    EXPECT_FALSE(a->GetDock()->IsHighlighted());
    ASSERT_EQ(1, focusB.count());
    EXPECT_EQ(1, statusB.count());
    EXPECT_TRUE(b->GetDock()->IsHighlighted());
    // Longer than the 20 ms of Settle, to give the text time to get from the window's signal to
    // the main window's status bar.
    QTest::qWait(80);
    EXPECT_EQ(QStringLiteral("Ln 12  Ch 3"), m_host.StatusBar()->ui.labelWindowStatus->text())
        << "the main window shows the focused window's status text";
}

TEST_F(WindowPlacement, EmptyWindowFrameShowsTheTextAndButtonOfTheState)
{
    auto *window = m_host.AddDocked<CEditWindow>(QStringLiteral("Terminal"));
    window->GetDock()->resize(300, 200);
    // The parts of the frame are found by object name, so renaming one in the form makes its
    // lookup return null and stops the test at the assertion below.
    auto *frame = window->findChild<QFrame *>(QStringLiteral("buttonFrame"));
    auto *label = window->findChild<QLabel *>(QStringLiteral("labelEmptyWindow"));
    auto *button = window->findChild<QPushButton *>(QStringLiteral("buttonEmptyWindow"));
    auto *labelFrame = window->findChild<QFrame *>(QStringLiteral("frameLabel"));
    auto *buttonFrame = window->findChild<QFrame *>(QStringLiteral("buttonFrameInner"));
    ASSERT_TRUE(frame && label && button && labelFrame && buttonFrame);

    struct FrameCase {
        const char *name;
        bool empty;
        const char *text;        // "unused": the base texts
        const char *buttonText;
        bool frameShown, labelShown, buttonShown;
        const char *label;
    };
    // The frame needs an empty window and at least one of text and button. "button alone" has no
    // text but a button, so the frame appears without its label part; "empty without any text" has
    // neither, so there is no frame at all.
    const FrameCase cases[] = {
        {"content", false, "unused", "", false, false, false, ""},
        {"empty, no connection", true, "unused", "", true, true, false, "No target connection"},
        {"empty with a button", true, "unused", "Configure Trace", true, true, true, "No target connection"},
        {"empty without any text", true, "", "", false, false, false, ""},
        {"button alone", true, "", "Start", true, false, true, ""},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        window->empty = c.empty;
        window->text = QLatin1String(c.text);
        window->buttonText = QLatin1String(c.buttonText);
        // The fields were changed behind the window's back; this signal makes it read them again,
        // and the repaint then brings the frame up to date.
        emit window->ContentChanged();
        window->repaint();
        EXPECT_EQ(c.frameShown, frame->isVisible());
        // This holds with and without a frame: an empty window that has neither text nor button
        // shows a blank area, not its old content.
        EXPECT_EQ(!c.empty, window->edit->isVisible()) << "the content hides while the window is empty";
        // A hidden frame may still hold the geometry and texts of an earlier row, so there is
        // nothing to compare.
        if (!c.frameShown)
            continue;
        EXPECT_EQ(window->rect(), frame->geometry()) << "laid over the whole window";
        EXPECT_EQ(c.labelShown, labelFrame->isVisible());
        EXPECT_EQ(c.buttonShown, buttonFrame->isVisible());
        if (c.labelShown) {
            EXPECT_EQ(QLatin1String(c.label), label->text());
        }
        if (c.buttonShown) {
            // The caption gets a space on each side, so "Start" is expected as " Start ".
            EXPECT_EQ(QStringLiteral(" %1 ").arg(QLatin1String(c.buttonText)), button->text());
        }
    }

    // Outside a dock a window never paints the frame.
    CEditWindow loose(nullptr);
    loose.empty = true;
    loose.show();
    loose.repaint();
    EXPECT_FALSE(loose.findChild<QFrame *>(QStringLiteral("buttonFrame"))->isVisible());
}

TEST_F(WindowPlacement, EmptyWindowHandsTheFocusToItsDock)
{
    auto *window = m_host.AddDocked<CEditWindow>(QStringLiteral("Find Results"));
    auto *other = m_host.AddDocked<CEditWindow>(QStringLiteral("Console"), Qt::BottomDockWidgetArea);
    Settle();
    window->edit->setFocus();
    Settle();
    // The focus has to be inside the window beforehand, or there would be nothing to hand over
    // when the content hides.
    ASSERT_TRUE(window->HasFocus());
    window->empty = true;
    emit window->ContentChanged();
    Settle();
    EXPECT_EQ(window, QApplication::focusWidget()) << "the hidden content gave the focus to the window";
    // If the proxy were still set, focus meant for the window would go on to the hidden line edit.
    EXPECT_EQ(nullptr, window->focusProxy());

    // A press on the empty window selects its dock (which here keeps the
    // focus itself, and the window takes none on its own).
    other->edit->setFocus();
    Settle();
    window->GetDock()->setFocusProxy(nullptr);
    window->setFocusPolicy(Qt::NoFocus);
    // The content is hidden, so the press lands on the window itself and not on the line edit.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    Settle();
    EXPECT_EQ(window->GetDock(), QApplication::focusWidget());
    EXPECT_TRUE(window->HasFocus()) << "the dock belongs to the window";

    // Content again: the window passes the focus to its content widget.
    window->setFocusProxy(window->edit);
    // The line edit is still hidden at this point, and Qt gives a hidden widget the focus only
    // when it becomes visible, which follows from the ContentChanged below.
    window->setFocus();
    window->empty = false;
    emit window->ContentChanged();
    Settle();
    EXPECT_EQ(window->edit, QApplication::focusWidget());
}

TEST_F(WindowPlacement, PlaceholderWindowShowsTheStateAndHasNoClearAction)
{
    auto *window = m_host.AddDocked<CPlaceholderWindow>(QStringLiteral("Call Stack"));
    Settle();
    window->repaint();
    EXPECT_TRUE(window->IsEmpty());
    EXPECT_EQ(QStringLiteral("No target connection"),
              window->findChild<QLabel *>(QStringLiteral("labelEmptyWindow"))->text());
    EXPECT_FALSE(window->GetStandardAction(ACTION_WIN_CLEAR)->isVisible());
    // The name is asked for in lower case and the dock was named "Call Stack", so with these
    // arguments the lookup ignores case.
    EXPECT_EQ(window, m_host.Windows().GetWindowByName(QStringLiteral("call stack"), true, false));
}
