// The source window's tooltips, edit question, header bar, action states and counter ranges on the simulated target.
#include "ui/code/SourceWindow.h"

#include "app/Engine.h"
#include "core/CallStack.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "expression/Expression.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/WindowTestHost.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/ToolTip.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using TestSupport::PumpUntil;
using TestSupport::SampleFirmware;

namespace {

QString SamplePath(const SampleFirmware &fw)
{
    // The build supplies the directory as a string literal, which the compiler joins to the
    // pattern, so only the sample's bare file name is filled in at run time.
    return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(fw.file));
}

// Sets a preference for the scope and puts the old value back.
class PrefValue {
public:
    // The old value is read in the initialiser list, before the body overwrites it. Guards on the
    // same preference may nest, since they unwind in reverse: in the header bar test the inner one
    // puts back 1, then the outer one puts back what was there before the test.
    PrefValue(int id, int value)
        : m_id(id), m_old(*SysVars[id].Value)
    {
        *SysVars[id].Value = value;
    }
    // Runs also when a failed ASSERT returns from the test early, so a changed preference does not
    // leak into the next test.
    ~PrefValue() { *SysVars[m_id].Value = m_old; }

private:
    int m_id;
    I32 m_old;
};

// The window with its action-state hook callable from the test.
class TestSourceWindow : public CSourceWindow {
public:
    using CSourceWindow::UpdateActions;
};

// Each test gets a fresh engine, a loaded sample ELF and a shown, active window on it. The target
// is not connected yet: a test that needs it calls StartSession and then, to halt at a known
// place, RunTo. TearDown takes things down in the reverse order of SetUp.
class SourceWindowSession : public ::testing::TestWithParam<SampleFirmware> {
protected:
    // The command table's actions carry the arguments the window hands them.
    static void SetUpTestSuite()
    {
        // Made once per suite, not per test. The derived fixture inherits these two functions and
        // forms a suite of its own, so the pair runs again for it.
        s_actions = new QObject;
        GuiAction::CreateActions(s_actions);
    }
    static void TearDownTestSuite()
    {
        delete s_actions;
        // The pointer is shared by both suites, so it must not dangle between the end of one and
        // the start of the next.
        s_actions = nullptr;
    }
    static QObject *s_actions;
    void SetUp() override
    {
        // Checked before anything is created, so that a missing sample is reported as such and not
        // as a failure of the ELF loading below.
        if (!QFile::exists(SamplePath(GetParam())))
            TAVIX_SKIP_MISSING() << "sample firmware not built: " << SamplePath(GetParam()).toStdString();
        m_engine = std::make_unique<CEngine>();
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        ASSERT_GE(CorePlugin::Init(GetParam().coreId), 0);
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(SamplePath(GetParam())));
        // The tests that never connect rely on this pass; StartSession repeats it once the session
        // is up.
        Core::AnalyzeAllFunctions();
        m_window = std::make_unique<TestSourceWindow>();
        m_window->resize(900, 700);
        m_window->show();
        // Showing and activating a window are asynchronous, so both are waited for. Without an
        // active window, setFocus in the tests would not give the canvas the keyboard focus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_demo = TestSupport::DemoSourcePath();
        ASSERT_FALSE(m_demo.isEmpty());
        // The demo's index in the loaded ELF file; AddrOf and the tests build their source
        // locations from it.
        m_file = ElfApi::GetSrcFileIndex(m_demo);
    }
    // GoogleTest calls this even when SetUp ended early, so both pointers may still be null here;
    // reset() on a null unique_ptr does nothing.
    void TearDown() override
    {
        // The question is static and may hold a lambda that captures a finished test's locals by
        // reference, so it has to go before another test can trigger it.
        CSourceEditor::SetEditQuestion(nullptr);
        // The tooltip is a singleton that outlives the window; a request left over here would be
        // seen by the next test.
        CToolTip::_GetSingleton()->Hide();
        // The window goes first, while the ELF data and the engine it was showing still exist.
        m_window.reset();
        ElfApi::Deinit();
        m_engine.reset();
    }
    CDevice &Device() { return m_engine->Device(); }
    CSourceEditor *Editor() { return m_window->GetTextEditor(); }
    void StartSession()
    {
        // Qualified because this member hides the helper of the same name. The member returns
        // void, as the ASSERT macros require.
        const QString error = TestSupport::StartSession(Device(), GetParam());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        Core::AnalyzeAllFunctions();
    }
    int Line(const char *text) { return TestSupport::LineWithText(m_demo, text); }
    U32 AddrOf(const char *text) { return U32(ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(m_file, Line(text), 0))); }
    // Sets a breakpoint, continues, and returns once the target has halted there and the call
    // stack has been unwound for that PC. The breakpoint stays set, so a test that wants the
    // target to keep running must clear it first.
    void RunTo(U32 addr)
    {
        ASSERT_EQ(0, Device().ScheduleSetBreakpoint(addr, BP_STATE_ON, BP_TYPE_ANY));
        // Waits for the breakpoint job to finish before the target is allowed to run.
        ASSERT_GE(Device().WaitForJob(JT_SET_BP, true, -1), 0);
        bool unwound = false;
        QObject context;
        // Connected before the continue, so the signal for the coming halt cannot be missed. The
        // flag is assigned on each signal, so an unwind at another PC leaves it false. The local
        // context ends the connection on return, before the captured locals are gone.
        QObject::connect(CCallStack::_GetSingleton(), &CCallStack::UnwindComplete, &context,
                         [&] { unwound = Device().GetPC() == addr; });
        ASSERT_EQ(0, Device().ScheduleContinue(0));
        ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted() && Device().GetPC() == addr && unwound; }));
        // Lets the windows handle what the halt has queued before the test looks at them.
        QCoreApplication::processEvents();
    }
    // The canvas point in the middle of a line's row, scrolled into view.
    QPoint PointOfLine(int line, int column = 2)
    {
        // The scrolling must come before RowToViewRow, since it changes which view row the
        // document row falls on. With a line height of 16, view row 5 gives y = 5 * 16 + 8 = 88,
        // the middle of the row.
        const int row = Editor()->GetRowOfLine(line);
        Editor()->EnsureTextLineVisible(row, 2);
        return QPoint(Editor()->GetTextLeft() + column * Editor()->GetCharWidth(),
                      Editor()->RowToViewRow(row) * Editor()->GetLineHeight() + Editor()->GetLineHeight() / 2);
    }
    // The tooltip the window asked for: its title and its rows; empty when it asked none.
    QString Tooltip(QStringList *labels = nullptr, QStringList *values = nullptr)
    {
        // Asks for the request and not for visibility, so a test need not wait until the tooltip
        // is on the screen.
        CToolTip *tip = CToolTip::_GetSingleton();
        if (!tip->IsShowRequested())
            return QString();
        if (labels)
            *labels = tip->GetLabels();
        if (values)
            *values = tip->GetValues();
        return tip->GetText();
    }
    // The value next to the "Dec" label; labels and values are parallel lists. It is empty when
    // the tooltip has no such row, and also when no tooltip was requested, as both lists then stay
    // empty.
    QString DecRow()
    {
        QStringList labels;
        QStringList values;
        Tooltip(&labels, &values);
        const int i = int(labels.indexOf(QStringLiteral("Dec")));
        return i < 0 ? QString() : values.value(i);
    }
    // Gives null for an unknown name, and the callers use the result unchecked, so the name must
    // match the action's object name exactly.
    QAction *Action(const char *name) { return m_window->findChild<QAction *>(QLatin1String(name)); }

    std::unique_ptr<CEngine> m_engine;
    std::unique_ptr<TestSourceWindow> m_window;
    QString m_demo;
    U32 m_file = 0;
};

QObject *SourceWindowSession::s_actions = nullptr;

// A separate fixture lets its tests have their own list of samples at the end of the file. Its
// tests all connect to the target; those on the base fixture work from the loaded ELF file alone.
class SourceWindowSessionO0 : public SourceWindowSession {};

} // namespace

TEST_P(SourceWindowSessionO0, TooltipsShowValuesOfTheLinesScope)
{
    StartSession();
    RunTo(AddrOf("return v * v;"));
    // The test has not opened the document itself: the halt brought the PC's file to the front.
    ASSERT_EQ(m_demo, m_window->GetActiveFile().FilePath);
    CToolTip *tip = CToolTip::_GetSingleton();
    PrefValue tips(PREF_SHOW_TOOLTIPS, 1);

    // The global the parameter came from, for the value the local must have.
    tip->Clear();
    m_window->ShowSymbolTooltip(QStringLiteral("g_sensor.position.x"), PointOfLine(Line("return v * v;")), true, true);
    const QString expected = DecRow();
    // An empty string here would let the comparison below pass with no value shown at all.
    ASSERT_FALSE(expected.isEmpty());

    // Square(p->x) runs first: the parameter holds the global's x.
    tip->Clear();
    m_window->ShowSymbolTooltip(QStringLiteral("v"), PointOfLine(Line("return v * v;")), true, true);
    EXPECT_EQ(QStringLiteral("v"), Tooltip());
    EXPECT_EQ(expected, DecRow());

    // Over a line of another function the name is out of scope: nothing.
    tip->Clear();
    m_window->ShowSymbolTooltip(QStringLiteral("v"), PointOfLine(Line("g_counter++;")), true, true);
    EXPECT_EQ(QString(), Tooltip());
    // Selected, the same text shows what it finds regardless of scope.
    m_window->ShowSymbolTooltip(QStringLiteral("v"), PointOfLine(Line("g_counter++;")), true, false);
    // Only the last argument differs from the call before: true binds the lookup to the scope of
    // the line under the mouse, false does not. No Clear is needed in between, as the check above
    // found no request.
    EXPECT_EQ(QStringLiteral("v"), Tooltip());

    // A selection's tooltip shows within 8 pixels of it and hides 9 pixels away.
    // (No button may still count as held from an earlier test's press.)
    QWidget *canvas = Editor()->GetCanvas();
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (QApplication::mouseButtons() & button)
            QTest::mouseRelease(canvas, button, Qt::NoModifier, QPoint(1, 1));
    // A held button suppresses the selection tooltip, so a leftover press would fail the checks
    // below for the wrong reason.
    ASSERT_EQ(Qt::NoButton, QApplication::mouseButtons());
    tip->Clear();
    const int counterLine = Line("g_counter++;");
    const int counterRow = Editor()->GetRowOfLine(counterLine);
    // The name has 9 characters and starts at column 8, so the selection covers columns 8 to 16.
    // The next line confirms it, because all distances below are measured from this selection.
    Editor()->SetSelection(QPoint(8, counterRow), 9);   // after the indent
    ASSERT_EQ(QStringLiteral("g_counter"), Editor()->GetSelectedText());
    // QRect::right() is the last pixel inside the rectangle. With left 100 and width 90 it is 189,
    // so the tooltip still shows at 197 and is gone at 198. The y stays at the centre, which
    // leaves only the horizontal distance to count.
    const QRect rect = Editor()->GetSelectionViewRect();
    m_window->ShowSelectionTooltip(Editor()->GetSelectedText(), QPoint(rect.right() + 8, rect.center().y()), true);
    EXPECT_EQ(QStringLiteral("g_counter"), Tooltip());
    m_window->ShowSelectionTooltip(Editor()->GetSelectedText(), QPoint(rect.right() + 9, rect.center().y()), true);
    EXPECT_EQ(QString(), Tooltip());
    // A button held over the selection hides it too.
    tip->Clear();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, rect.center());
    m_window->ShowSelectionTooltip(Editor()->GetSelectedText(), rect.center(), true);
    EXPECT_EQ(QString(), Tooltip());
    // Released again so that no button counts as held in the tests that follow.
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, rect.center());

    // A word that does not evaluate shows nothing and says nothing.
    m_window->ShowSymbolTooltip(QStringLiteral("no_such_name"), PointOfLine(counterLine), true, true);
    EXPECT_EQ(QString(), Tooltip());
}

TEST_P(SourceWindowSessionO0, EditingWhileConnectedAsksOncePerDocument)
{
    StartSession();
    m_window->Open(m_demo);
    Editor()->GetCanvas()->setFocus();
    Editor()->SetCursorTextPos(QPoint(0, 0));
    const QString before = Editor()->Document().Text();
    // One answer per expected question. A third question would find the list empty and get a no,
    // so it would show up both in the count and as a refused key.
    QList<int> answers{ANSWER_NO, ANSWER_YES};
    int asked = 0;
    CSourceEditor::SetEditQuestion([&] {
        ++asked;
        return answers.isEmpty() ? ANSWER_NO : answers.takeFirst();
    });
    // Calls the editor's key handler directly to get its result: true when the editor took the
    // key, false when it left it to others.
    const auto type = [&](const QString &text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, text);
        return Editor()->OnKeyPressed(&press);
    };
    {
        // Not while debugging: refused without a question.
        PrefValue restrict(PREF_RESTRICT_SRC_EDIT, 1);
        // No answer is consumed here, so the list still starts with the no for the next key.
        EXPECT_FALSE(type(QStringLiteral("q")));
        EXPECT_EQ(0, asked);
    }
    EXPECT_FALSE(type(QStringLiteral("q"))) << "answered no: the key goes on";
    EXPECT_EQ(before, Editor()->Document().Text());
    EXPECT_TRUE(type(QStringLiteral("q"))) << "asked again, answered yes";
    EXPECT_TRUE(type(QStringLiteral("q")));
    EXPECT_EQ(2, asked) << "once allowed, the document is not asked about again";
    // Four keys were sent and two were refused. Exactly two letters at the cursor's place, the
    // start of the text, show that the refused ones left nothing behind.
    EXPECT_EQ(QStringLiteral("qq") + before, Editor()->Document().Text());
    EXPECT_TRUE(m_window->GetActiveFile().HasUnsavedChanges);
}

TEST_P(SourceWindowSession, HeaderBarListsTheFilesFunctionsAndShowsTheChosenOne)
{
    PrefValue lock(PREF_LOCK_HEADER_BAR, 1);
    m_window->SetHeaderBarLocked(true);
    m_window->Open(m_demo);
    QComboBox *scope = m_window->GetScopeComboBox();
    QComboBox *symbols = m_window->GetSymbolComboBox();
    EXPECT_TRUE(m_window->GetHeaderBar()->isVisible());
    // A C file has global functions only: the one scope, its box disabled.
    ASSERT_EQ(1, scope->count());
    EXPECT_EQ(QStringLiteral("File Scope"), scope->itemText(0));
    EXPECT_FALSE(scope->isEnabled());
    QStringList names;
    for (int i = 0; i < symbols->count(); ++i)
        names << symbols->itemText(i);
    // The place of "main" proves the order: sorted with case it would come last, after "Square",
    // but here it stands before "MoveSensor".
    EXPECT_EQ((QStringList{QStringLiteral("Average"), QStringLiteral("Distance2"), QStringLiteral("main"),
                           QStringLiteral("MoveSensor"), QStringLiteral("NextRandom"), QStringLiteral("Square")}),
              names)
        << "ordered by name without case";
    EXPECT_TRUE(symbols->isEnabled());

    // Choosing a function shows its declaration line.
    const int square = int(names.indexOf(QStringLiteral("Square")));
    symbols->setCurrentIndex(square);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test emits it to play the user's part.
    emit symbols->activated(square);
    // The cursor position holds a row of the view's text, which GetLine translates into the line
    // number of the source file.
    EXPECT_EQ(Line("int32_t Square(int32_t v)"), Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line);
    EXPECT_EQ(QStringLiteral("Square"), m_window->GetActiveFile().SymbolText);

    // A new PC in a function selects it without showing anything else.
    const ELF_SYM_HANDLE main = ElfApi::FindSymsByName(QStringLiteral("main"), true, false, false, false, false).value(0);
    m_window->SetHeaderBarSelection(main);
    EXPECT_EQ(QStringLiteral("main"), symbols->currentText());

    // Unlocked, the bar hides and the tab row leaves room for the side bar's marker column.
    PrefValue unlock(PREF_LOCK_HEADER_BAR, 0);
    m_window->SetHeaderBarLocked(false);
    EXPECT_FALSE(m_window->GetHeaderBar()->isVisible());
    EXPECT_EQ(Editor()->GetLineHeight() + 1, m_window->findChild<QWidget *>(QStringLiteral("spacerWidget"))->width());
}

TEST_P(SourceWindowSessionO0, ActionStatesFollowTheCursorAndTheTarget)
{
    StartSession();
    RunTo(AddrOf("return v * v;"));
    // Nothing has set the selection here; it follows from the halt in RunTo.
    EXPECT_EQ(QStringLiteral("Square"), m_window->GetSymbolComboBox()->currentText()) << "the header bar names the PC's function";
    const int counterRow = Editor()->GetRowOfLine(Line("g_counter++;"));
    Editor()->SetCursorTextPos(QPoint(10, counterRow));   // inside "g_counter"
    Editor()->GetCanvas()->setFocus();
    m_window->UpdateActions();
    EXPECT_TRUE(Action("actionSrcRunToCursor")->isVisible());
    EXPECT_TRUE(Action("actionSrcSetNextStmnt")->isVisible());
    EXPECT_TRUE(Action("actionSrcViewPC")->isVisible());
    EXPECT_EQ(QKeySequence(GuiAction::GetShortcut(ACTION_SRC_SET_NEXT_STMNT)), Action("actionSrcSetNextStmnt")->shortcut());
    EXPECT_TRUE(Action("actionSrcSetNextPC")->shortcut().isEmpty());
    // The word under the cursor becomes the argument of the symbol commands.
    EXPECT_EQ(QStringLiteral("g_counter"), GuiAction::GetArg(ACTION_VIEW_DATA));
    EXPECT_EQ(QStringLiteral("g_counter"), GuiAction::GetArg(ACTION_WATCH_ADD));
    // This command takes an address where the two above take the word. Only the prefix is
    // compared, since the address differs between the samples.
    EXPECT_TRUE(GuiAction::GetArg(ACTION_VIEW_DISASSEMBLY).startsWith(QStringLiteral("0x")));
    // Over white space the symbol commands lose their argument (and hide).
    Editor()->SetCursorTextPos(QPoint(0, counterRow));
    // Column 0 lies in the indent, which takes up columns 0 to 7 of this line.
    m_window->UpdateActions();
    EXPECT_EQ(QString(), GuiAction::GetArg(ACTION_VIEW_DATA));

    {
        // Limited to this block, so that the check of the expand action further down runs with the
        // preference restored.
        PrefValue bar(PREF_SHOW_EXPANSION_BAR, 0);
        m_window->UpdateActions();
        EXPECT_FALSE(Action("actionSrcExpandLine")->isVisible());
        EXPECT_FALSE(Action("actionSrcCollapseAllLines")->isVisible());
    }
    // A line without code of its own cannot be expanded.
    Editor()->GetVScrollBar()->setValue(0);
    Editor()->SetCursorTextPos(QPoint(0, 0));
    m_window->UpdateActions();
    EXPECT_FALSE(Action("actionSrcExpandLine")->isEnabled());
    EXPECT_TRUE(Action("actionSrcExpandLine")->shortcut().isEmpty());

    // While the target runs the run-control entries are hidden.
    ASSERT_EQ(0, Device().ScheduleClearAllBreakpoints());
    // The breakpoint from RunTo had to be cleared first, or the target could halt in Square again
    // while the action states are being checked.
    ASSERT_EQ(0, Device().ScheduleContinue(0));
    ASSERT_TRUE(PumpUntil([&] { return !Device().IsHalted(); }));
    Editor()->SetCursorTextPos(QPoint(10, counterRow));
    m_window->UpdateActions();
    for (const char *name : {"actionSrcViewPC", "actionSrcSetNextStmnt", "actionSrcSetNextPC", "actionSrcRunToCursor"})
        EXPECT_FALSE(Action(name)->isVisible()) << name;
    // Leaves the target halted before the fixture is torn down.
    ASSERT_EQ(0, Device().ScheduleHalt());
    ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted(); }));
}

TEST_P(SourceWindowSession, CountersCoverTheShownDocumentsCode)
{
    m_window->Open(m_demo);
    EXPECT_EQ(ElfApi::GetFileAddrRanges(m_file), CSourceWindow::GetCodeProfileRanges())
        << "the active document's ranges go to the code profile";
    // Two empty lists would also compare equal above, so this makes sure there are ranges at all.
    EXPECT_FALSE(CSourceWindow::GetCodeProfileRanges().isEmpty());

    // A source row's range runs from its first code address to two bytes past its last.
    const int line = Line("s_seed = s_seed * 1103515245u + 12345u;");
    const int row = Editor()->GetRowOfLine(line);
    Editor()->EnsureTextLineVisible(row, 2);
    // The side bar's entries are looked up by view row, so they are refreshed after the scrolling
    // and before the row is queried.
    m_window->UpdateSidebar();
    const CSideBar::COUNTER_RANGE range = m_window->GetSideBar()->GetCounterRange(Editor()->RowToViewRow(row));
    EXPECT_EQ(AddrOf("s_seed = s_seed * 1103515245u + 12345u;"), range.Start);
    // With the last code address at start + 10 the span would be 12. A row with a single code
    // address would give exactly 2, and this statement needs more than one instruction.
    EXPECT_GT(range.Span, 2u);
    EXPECT_FALSE(m_window->GetSideBar()->HasCounterEntry(Editor()->RowToViewRow(Editor()->GetRowOfLine(1))))
        << "a comment line has no code";

    // The reset action reaches the code profile once per trigger.
    QSignalSpy reset(m_window.get(), &CSourceWindow::ResetExecCounters);
    Action("actionSrcResetCodeProfile")->trigger();
    // Exactly one, so an action connected twice would be noticed.
    EXPECT_EQ(1, reset.count());
    m_window->UpdateActions();
    EXPECT_TRUE(Action("actionSrcShowCodeProfile")->isVisible()) << "the simulated target records statistics";
}

TEST_P(SourceWindowSession, TheOpenDocumentsComeBackAfterAReload)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList others;
    for (const char *name : {"a.c", "b.c"}) {
        // The file object ends with each pass, which flushes and closes the file before the window
        // opens it.
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Enough lines to overflow the window; otherwise the scroll bar would have no range and
        // could not hold the value 7 set below.
        for (int i = 1; i <= 80; ++i)
            f.write(QByteArray("int line") + QByteArray::number(i) + ";\n");
        others << f.fileName();
    }
    // Tabs C, B, A with C current, each at a place of its own.
    m_window->Open(others[1]);
    // A scroll bar clamps setValue to its range, so the range has to be brought up to date with
    // the newly opened document first.
    Editor()->UpdateScrollBars();
    Editor()->GetVScrollBar()->setValue(7);
    m_window->Open(others[0]);
    m_window->Open(m_demo);
    Editor()->UpdateScrollBars();
    Editor()->GetVScrollBar()->setValue(12);
    Editor()->SetCursorTextPos(QPoint(3, 20));
    // Each newly opened document takes the first place, so the tabs stand in the reverse of the
    // order in which they were opened.
    const QStringList tabs{GetFileName(m_demo), QStringLiteral("a.c"), QStringLiteral("b.c")};
    m_window->SaveState();
    m_window->Clear();
    // Makes sure that the tabs compared below come from RestoreState and are not the old ones.
    EXPECT_TRUE(m_window->IsEmpty());
    m_window->RestoreState();
    QStringList restored;
    for (int i = 0; i < m_window->GetTabWidget()->count(); ++i)
        restored << m_window->GetTabWidget()->tabText(i);
    EXPECT_EQ(tabs, restored);
    EXPECT_EQ(0, m_window->GetTabWidget()->currentIndex());
    EXPECT_EQ(12, Editor()->GetVScrollBar()->value());
    EXPECT_EQ(QPoint(3, 20), Editor()->GetCursorTextPos());
    m_window->SetCurrentTab(2);
    // b.c was not the current document when the state was saved, and still gets its own scroll
    // position back.
    EXPECT_EQ(7, Editor()->GetVScrollBar()->value());
}

TEST_P(SourceWindowSession, ObservationPointsWrapAtBothEnds)
{
    // Empty: both directions go to the top left of the current document.
    m_window->Open(m_demo);
    Editor()->UpdateScrollBars();
    Editor()->GetVScrollBar()->setValue(30);
    m_window->SelectNextObsvPoint();
    EXPECT_EQ(0, Editor()->GetVScrollBar()->value());
    // Scrolled away again, so that the 0 expected below shows a move by the second call and not
    // the result of the first.
    Editor()->GetVScrollBar()->setValue(30);
    m_window->SelectPrevObsvPoint();
    EXPECT_EQ(0, Editor()->GetVScrollBar()->value());

    const int lines[] = {Line("return v * v;"), Line("sum += values[i];"), Line("g_counter++;")};
    // The last member is the scroll position to return to: 0, 5 and 10 for the three points.
    // Adding a point makes it the current one, hence index 2 afterwards.
    for (int i = 0; i < 3; ++i)
        m_window->AddObsvPoint({CSrcLoc(m_file, lines[i], 0), 0, 5 * i});
    ASSERT_EQ(2, m_window->GetObsvPointIndex());
    // From the last of three points, next wraps from 2 to 0; the previous step below then wraps
    // from 0 back to 2.
    m_window->SelectNextObsvPoint();
    EXPECT_EQ(0, m_window->GetObsvPointIndex());
    EXPECT_EQ(lines[0], Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line);
    EXPECT_EQ(0, Editor()->GetVScrollBar()->value());
    m_window->SelectPrevObsvPoint();
    EXPECT_EQ(2, m_window->GetObsvPointIndex());
    EXPECT_EQ(lines[2], Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line);
    // The third point was stored with 5 * 2 = 10.
    EXPECT_EQ(10, Editor()->GetVScrollBar()->value());

    // Swapping with the first tab: out of range changes nothing.
    m_window->Open(ElfApi::GetSrcFilePaths().value(0));
    const int count = m_window->GetTabWidget()->count();
    QStringList before;
    for (int i = 0; i < count; ++i)
        before << m_window->GetTabWidget()->tabText(i);
    // Index 0 is the first tab itself and count is one past the last tab, so these are the nearest
    // values on either side of the range 1 to count - 1.
    m_window->SwapTabWithFirst(0);
    m_window->SwapTabWithFirst(count);
    QStringList after;
    for (int i = 0; i < count; ++i)
        after << m_window->GetTabWidget()->tabText(i);
    EXPECT_EQ(before, after);
}

// The sample's file name becomes the last part of the test name. GoogleTest accepts only letters,
// digits and underscores there and wants each name once per suite, so a new sample's file name has
// to comply.
INSTANTIATE_TEST_SUITE_P(Demo, SourceWindowSession, ::testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0),
                         [](const auto &info) { return std::string(info.param.file); });
INSTANTIATE_TEST_SUITE_P(Demo, SourceWindowSessionO0, ::testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0),
                         [](const auto &info) { return std::string(info.param.file); });
