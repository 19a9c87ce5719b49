// The source window's pointer input and commands in the main window: side-bar clicks, wheel zoom, history, command arguments, source steps.
#include "MainWindowFixture.h"

#include "tests/support/EventPump.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/WindowTestHost.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/code/SideBar.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/breakpoints/BreakpointWindow.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

namespace {

using namespace TestSupport;

class SourceWindowInput : public MainWindowFixture {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
        Start();
        m_source = m_main->GetSourceWindow();
        ASSERT_NE(nullptr, m_source);
        ASSERT_EQ(0, m_main->OpenDataFile(QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(kCortexM_O0.file)));
        m_demo = DemoSourcePath();
        ASSERT_FALSE(m_demo.isEmpty());
        m_source->Open(m_demo);
        ASSERT_EQ(m_demo, m_source->GetActiveFile().FilePath);
    }
    CSourceEditor *Editor() const { return m_source->GetTextEditor(); }
    CBreakpointBook &Book() { return CBreakpointWindow::_GetSingleton()->Book(); }
    CDevice &Device() { return m_engine->Device(); }
    void Settle()
    {
        (void)Device().WaitForJob(JT_SET_BP, true, -1);
        (void)Device().WaitForJob(JT_CLEAR_BP, true, -1);
        QCoreApplication::processEvents();
    }
    CSrcLoc Demo(int line) const { return CSrcLoc(ElfApi::GetSrcFileIndex(m_demo), line, 0); }
    // Clicks the side bar beside the editor row, scrolled into view first.
    void ClickSideBar(int row, Qt::MouseButton button)
    {
        // The bars must know the document's rows before the view can move there.
        Editor()->UpdateScrollBars();
        Editor()->ScrollToRow(row, false);
        // The side bar maps clicks to rows only once its owner gave it the row
        // height, and the row must be in view: a loaded machine lays out late.
        CSideBar *bar = m_source->GetSideBar();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const int viewRow = Editor()->RowToViewRow(row);
            return bar->GetRowHeight() > 0 && viewRow >= 0 && (viewRow + 1) * bar->GetRowHeight() <= bar->height();
        }, 5000)) << "row " << row << " never came into the side bar's view";
        const int viewRow = Editor()->RowToViewRow(row);
        const int h = bar->GetRowHeight();
        QTest::mouseClick(m_source->GetSideBar(), button, {}, QPoint(4, viewRow * h + h / 2));
        QCoreApplication::processEvents();
    }
    // Presses the left button on the editor's text at the column of the row.
    void ClickText(int row, int column)
    {
        // The middle of the character: the cursor's column rounds, the word under the pointer does not.
        const auto left = [&](int col, int y) {
            int x = 0;
            while (x < Editor()->GetCanvas()->width() && Editor()->GetTextPosAt(QPoint(x, y)).x() < col)
                ++x;
            return x;
        };
        // A loaded machine lays the view out late (scroll position, row height):
        // aim again until the point lands on the row.
        QPoint at;
        const bool aimed = QTest::qWaitFor([&] {
            Editor()->UpdateScrollBars();
            Editor()->ScrollToRow(std::max(0, row - 2), false);
            QCoreApplication::processEvents();
            const int h = Editor()->GetLineHeight();
            const int y = Editor()->RowToViewRow(row) * h + h / 2;
            at = QPoint((left(column, y) + left(column + 1, y)) / 2, y);
            return h > 0 && Editor()->GetTextPosAt(at).y() == row;
        }, 5000);
        ASSERT_TRUE(aimed) << "row " << row << " never came under the pointer";
        QTest::mouseClick(Editor()->GetCanvas(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    // The core support of the program, as a session loads it: instruction rows need it.
    void LoadCorePlugin()
    {
        ASSERT_GE(CorePlugin::Init(kCortexM_O0.coreId), 0);
        Core::AnalyzeAllFunctions();
    }
    void StartTheSession()
    {
        const QString error = StartSession(Device(), kCortexM_O0);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        (void)m_main->AnalyzeProgram();
    }

    CSourceWindow *m_source = nullptr;
    QString m_demo;
};

} // namespace

TEST_F(SourceWindowInput, SideBarClicksToggleLineAndInstructionBreakpoints)
{
    LoadCorePlugin();
    const int line = LineWithText(m_demo, "return v * v;");
    const int row = Editor()->GetRowOfLine(line);
    QSignalSpy selected(m_source, SIGNAL(SrcLocSelected(CSrcLoc,int)));

    // A right click only announces the row.
    ClickSideBar(row, Qt::RightButton);
    Settle();
    bool announced = false;
    for (const QList<QVariant> &signal : selected)
        announced = announced || signal.at(0).value<CSrcLoc>() == Demo(line);
    EXPECT_TRUE(announced) << "the row's line, column 0";
    EXPECT_EQ(BP_STATE_OFF, Book().GetBPStateOnSrc(Demo(line)));

    // Left clicks set and clear the line's breakpoint.
    ClickSideBar(row, Qt::LeftButton);
    Settle();
    EXPECT_EQ(BP_STATE_ON, Book().GetBPStateOnSrc(Demo(line)));
    ClickSideBar(row, Qt::LeftButton);
    Settle();
    EXPECT_EQ(BP_STATE_OFF, Book().GetBPStateOnSrc(Demo(line)));

    // On an instruction row of the line's breakpoint: disable, then enable, the derived address.
    ClickSideBar(row, Qt::LeftButton);
    Settle();
    Editor()->RequestLineExpansion(Demo(line));
    ASSERT_TRUE(Editor()->GetLine(row).Expanded);
    ASSERT_GT(Editor()->GetLine(row).InstRows, 0);
    const U32 first = U32(Editor()->GetLine(row + 1).Address);
    ASSERT_TRUE(Book().IsDerivedBP(first));
    const int expected[] = {BP_STATE_DISABLED, BP_STATE_ON};
    for (int state : expected) {
        ClickSideBar(row + 1, Qt::LeftButton);
        Settle();
        EXPECT_EQ(state, Book().GetBPState(first));
        EXPECT_TRUE(Book().IsDerivedBP(first)) << "still the line's";
    }
}

// The console echoes a margin click's breakpoint as the user names the
// line ("demo.c:58"), not by the program database's file number, and the
// echoed command set on its own sets the same breakpoint again.
TEST_F(SourceWindowInput, MarginClickEchoesTheFileAndLine)
{
    LoadCorePlugin();
    const int line = LineWithText(m_demo, "return v * v;");
    ClickSideBar(Editor()->GetRowOfLine(line), Qt::LeftButton);
    Settle();
    ASSERT_EQ(BP_STATE_ON, Book().GetBPStateOnSrc(Demo(line)));
    const QString echo = QStringLiteral("Break.SetOnSrc (\"demo.c:%1\");").arg(line);
    const QStringList lines = ConsoleLines();
    EXPECT_TRUE(lines.contains(echo)) << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("\\d+: \\d+: \\d+"))).isEmpty())
        << qPrintable(lines.join(QLatin1Char('\n')));

    ASSERT_EQ(0, GuiAction::Perform(ACTION_BREAK_CLEAR_ON_SRC, QStringLiteral("demo.c:%1").arg(line)));
    Settle();
    EXPECT_EQ(BP_STATE_OFF, Book().GetBPStateOnSrc(Demo(line))) << "the echoed form names the same line";
}

TEST_F(SourceWindowInput, CtrlWheelZoomsTheSourceFontAndOtherTurnsScroll)
{
    QWidget *canvas = Editor()->GetCanvas();
    const auto turn = [&](QPoint delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(20, 20), canvas->mapToGlobal(QPointF(20, 20)), QPoint(), delta, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas, &e);
        return canvas->font().pointSize();
    };
    const int size = canvas->font().pointSize();
    ASSERT_GT(size, 0);
    struct WheelCase {
        const char *name;
        QPoint delta;
        Qt::KeyboardModifiers mods;
        int expected;
    };
    const WheelCase cases[] = {
        {"one notch up", QPoint(0, 120), Qt::ControlModifier, size + 1},
        {"one notch down", QPoint(0, -120), Qt::ControlModifier, size},
        {"no Ctrl", QPoint(0, 120), Qt::NoModifier, size},
        {"horizontal", QPoint(120, 0), Qt::ControlModifier, size},
        {"far down stops at 1", QPoint(0, -120 * 400), Qt::ControlModifier, 1},
    };
    for (const WheelCase &c : cases)
        EXPECT_EQ(c.expected, turn(c.delta, c.mods)) << c.name;
    // Without Ctrl the editor scrolls.
    Editor()->ScrollToRow(0, false);
    const int before = Editor()->GetVScrollBar()->value();
    (void)turn(QPoint(0, -360), Qt::NoModifier);
    EXPECT_GT(Editor()->GetVScrollBar()->value(), before);
}

TEST_F(SourceWindowInput, ClicksBuildTheHistoryAndArmTheSymbolCommands)
{
    LoadCorePlugin();
    const int line = LineWithText(m_demo, "return v * v;");
    const int row = Editor()->GetRowOfLine(line);
    const qsizetype start = m_source->GetHistory().size();
    ClickText(row, 4);
    ClickText(row, 4);
    ClickText(row, 8);
    EXPECT_EQ(start + 1, m_source->GetHistory().size()) << "one entry per line";
    ClickText(row + 1, 0);
    EXPECT_EQ(start + 2, m_source->GetHistory().size());
    EXPECT_EQ(int(m_source->GetHistory().size()) - 1, m_source->GetHistoryIndex());
    EXPECT_EQ(line + 1, m_source->GetHistory().last().Loc.Line);

    // With the line expanded above, a click records the line's own number.
    Editor()->RequestLineExpansion(Demo(line));
    const int below = Editor()->GetRowOfLine(line + 2);
    ASSERT_GT(below, row + 2);
    ClickText(below, 0);
    EXPECT_EQ(line + 2, m_source->GetHistory().last().Loc.Line);
    // Back and forth through the history.
    ASSERT_TRUE(QMetaObject::invokeMethod(m_source, "OnActionViewPrevObsvPointTriggered"));
    EXPECT_EQ(line + 1, Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line);

    // A click on an identifier arms the symbol commands with it (the View
    // commands then follow the line the main window sees selected); a
    // selection of a symbol path arms them too.
    const int v = Editor()->Document().RowText(row).toString().indexOf(QLatin1String("v * v"));
    ASSERT_GT(v, 0);
    ClickText(row, v);
    for (int id : {ACTION_WATCH_ADD, ACTION_TRACE_ADD})
        EXPECT_EQ(QStringList({QStringLiteral("v")}), GuiAction::GetArgs(id)) << id;
    struct SelectionCase {
        const char *text;
        bool armed;
    };
    for (const SelectionCase &c : {SelectionCase{"v * v", false}, SelectionCase{"v", true}}) {
        GuiAction::SetArgs(ACTION_WATCH_ADD, QStringLiteral("before"));
        Editor()->SetSelection(QPoint(v, row), int(strlen(c.text)));
        // What the editor announces when the mouse selects.
        ASSERT_TRUE(QMetaObject::invokeMethod(Editor(), "TextSelectionChanged"));
        EXPECT_EQ(c.armed ? QString::fromLatin1(c.text) : QStringLiteral("before"), GuiAction::GetArgs(ACTION_WATCH_ADD).value(0))
            << c.text;
    }
}

TEST_F(SourceWindowInput, CursorCommandsRunToAndMoveThePcToTheCursorRow)
{
    StartTheSession();
    m_source->Open(m_demo);
    const int line = LineWithText(m_demo, "return v * v;");
    const int row = Editor()->GetRowOfLine(line);
    const I64 lineAddr = ElfApi::GetFirstAddrAtSrcLoc(Demo(line));
    ASSERT_GT(lineAddr, 0);
    // The slots the actions run (their enabled states follow the session).
    const auto run = [&](const char *slot) {
        EXPECT_TRUE(QMetaObject::invokeMethod(m_source, slot)) << slot;
        return ConsoleLines().last();
    };
    const auto haltedAt = [&](I64 pc) {
        return PumpUntil([&] { return Device().IsHalted() && !Device().IsJobQueued(JT_ANY) && I64(Device().GetPC()) == pc; });
    };

    // Run To Cursor on a source row runs to the line, named as the user names it.
    Editor()->SetCursorTextPos(QPoint(3, row));
    EXPECT_TRUE(run("OnActionRunToCursorTriggered").startsWith(QStringLiteral("Debug.RunTo (\"demo.c:%1\")").arg(line)))
        << ConsoleLines().last().toStdString();
    EXPECT_TRUE(haltedAt(lineAddr));
    EXPECT_TRUE(run("OnActionSetNextPCTriggered").startsWith(QLatin1String("Debug.RunTo"))) << "a source row has no address";

    // On an instruction row the commands take its address.
    Editor()->RequestLineExpansion(Demo(line));
    ASSERT_GT(Editor()->GetLine(row).InstRows, 1);
    const I64 second = Editor()->GetLine(row + 2).Address;
    const QString addr = Util::FormatHex(U64(second), 0, true, false);
    Editor()->SetCursorTextPos(QPoint(0, row + 2));
    EXPECT_TRUE(run("OnActionSetNextPCTriggered").startsWith(QStringLiteral("Debug.SetNextPC (%1)").arg(addr)))
        << ConsoleLines().last().toStdString();
    EXPECT_TRUE(haltedAt(second));
    // Set Next Statement takes the cursor's location: back to the line's start.
    Editor()->SetCursorTextPos(QPoint(2, row));
    EXPECT_TRUE(run("OnActionSetNextStmntTriggered")
                    .contains(QRegularExpression(QStringLiteral("^Debug\\.SetNextStatement \\(\"demo\\.c:%1(:2)?\"\\)").arg(line))))
        << ConsoleLines().last().toStdString();
    EXPECT_TRUE(haltedAt(lineAddr));
}
