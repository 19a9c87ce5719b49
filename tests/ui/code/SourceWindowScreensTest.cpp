// The source window on a real X server at a halt of the simulated target, saved into the screenshot gallery.
#include "ui/code/ExecProfile.h"
#include "ui/code/SourceWindow.h"

#include "app/Engine.h"
#include "core/CallStack.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SysVar.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/WindowTestHost.h"
#include "ui/framework/ToolTip.h"

#include <QCursor>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Counts for the screenshot of the counter column: every instruction of the
// demo's loop ran a thousand times over, its conditions taken now and then.
class DemoProfile : public IExecProfile {
public:
    U64 GetTotalCount() override { return 123456789; }
    U64 GetInstTakenCount(U32 addr) override { return Count(addr); }
    U64 GetExecCount(U32 start, U32) override { return Count(start); }
    U64 GetNotTakenCount(U32 start, U32) override { return Count(start) / 7; }
    U32 GetCoverageColor(U32 start, U32) override
    {
        return start % 3 ? 0xFFB8E8B8u : 0xFFF0D090u;   // covered, partly covered
    }

private:
    static U64 Count(U32 addr) { return 1000 + (addr % 97) * 1234; }
};

} // namespace

// The demo halted in Square, called from Distance2, called from main: the
// PC line and the two call sites coloured, their arrows in the side bar, a
// breakpoint on the PC line and a disabled one, the call line expanded into
// its instructions.
TEST(SourceWindowScreens, HaltWithBreakpointsAndCallSites)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    const SampleFirmware &fw = kCortexM_O0;
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(fw.file));
    ASSERT_GE(CorePlugin::Init(fw.coreId), 0);
    ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(elf));
    {
        CSourceWindow window;
        window.setGeometry(60, 60, 900, 640);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QString error = StartSession(engine.Device(), fw);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        Core::AnalyzeAllFunctions();

        const QString demo = DemoSourcePath();
        const U32 file = ElfApi::GetSrcFileIndex(demo);
        const auto addr = [&](const char *text) {
            return U32(ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(file, LineWithText(demo, text), 0)));
        };
        CDevice &device = engine.Device();
        ASSERT_EQ(0, device.ScheduleSetBreakpoint(addr("return v * v;"), BP_STATE_ON, BP_TYPE_ANY));
        ASSERT_EQ(0, device.ScheduleSetBreakpoint(addr("sum += values[i];"), BP_STATE_DISABLED, BP_TYPE_ANY));
        bool unwound = false;
        // Bound to a local context: the call stack outlives this test, its captures do not.
        QObject unwindContext;
        QObject::connect(CCallStack::_GetSingleton(), &CCallStack::UnwindComplete, &unwindContext,
                         [&] { unwound = device.GetPC() == addr("return v * v;"); });
        ASSERT_EQ(0, device.ScheduleContinue(0));
        ASSERT_TRUE(PumpUntil([&] { return device.IsHalted() && unwound; }));
        window.GetTextEditor()->RequestLineExpansion(CSrcLoc(file, LineWithText(demo, "return Square(p->x)"), 0));
        window.GetTextEditor()->GetVScrollBar()->setValue(20);
        window.GetTextEditor()->setFocus();
        QTest::qWait(100);
        const QString shot = SaveScreenshot(&window, QStringLiteral("source"));
        EXPECT_TRUE(shot.isEmpty()) << shot.toStdString();

        // The counter column and the coverage colours with execution counts.
        DemoProfile profile;
        SetExecProfile(&profile);
        window.GetSideBar()->SetCountersShown(true);
        QList<int> rows;
        QList<U32> starts;
        QList<U32> ends;
        CSourceEditor *editor = window.GetTextEditor();
        for (int i = 0; i < editor->GetVisibleRowCount(); ++i) {
            const int row = editor->ViewRowToRow(i);
            const I64 a = editor->GetRowAddr(row);
            if (a < 0 || !editor->HasOwnCode(row))
                continue;
            rows << i;
            starts << U32(a);
            ends << U32(editor->GetLineEndAddr(row) + 2);
        }
        window.GetSideBar()->SetExecCounters(rows, starts, ends);
        QTest::qWait(100);
        const QString counters = SaveScreenshot(&window, QStringLiteral("source_counters"));
        EXPECT_TRUE(counters.isEmpty()) << counters.toStdString();
        SetExecProfile(nullptr);
    }
    ElfApi::Deinit();
}

// The demo halted in Square with the header bar locked over the editor (the
// file's functions, Square chosen), the document edited (its tab marked) and
// the tooltip of the parameter under the mouse with its value from the target.
TEST(SourceWindowScreens, HeaderBarEditedTabAndTooltip)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    const SampleFirmware &fw = kCortexM_O0;
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(fw.file));
    ASSERT_GE(CorePlugin::Init(fw.coreId), 0);
    ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(elf));
    const I32 lockWas = *SysVars[PREF_LOCK_HEADER_BAR].Value;
    const I32 tipsWere = *SysVars[PREF_SHOW_TOOLTIPS].Value;
    *SysVars[PREF_LOCK_HEADER_BAR].Value = 1;
    *SysVars[PREF_SHOW_TOOLTIPS].Value = 1;
    {
        CSourceWindow window;
        window.setGeometry(60, 60, 900, 640);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        const QString error = StartSession(engine.Device(), fw);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        Core::AnalyzeAllFunctions();
        const QString demo = DemoSourcePath();
        const U32 file = ElfApi::GetSrcFileIndex(demo);
        const int squareLine = LineWithText(demo, "return v * v;");
        const U32 square = U32(ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(file, squareLine, 0)));
        CDevice &device = engine.Device();
        ASSERT_EQ(0, device.ScheduleSetBreakpoint(square, BP_STATE_ON, BP_TYPE_ANY));
        bool unwound = false;
        QObject unwindContext;
        QObject::connect(CCallStack::_GetSingleton(), &CCallStack::UnwindComplete, &unwindContext,
                         [&] { unwound = device.GetPC() == square; });
        ASSERT_EQ(0, device.ScheduleContinue(0));
        ASSERT_TRUE(PumpUntil([&] { return device.IsHalted() && unwound; }));
        window.SetHeaderBarLocked(true);
        window.SetHeaderBarSelection(ElfApi::GetFuncAtAddr(square, false));

        // An edit while connected: the question answered yes.
        CSourceEditor *editor = window.GetTextEditor();
        CSourceEditor::SetEditQuestion([] { return 1; });
        editor->GetCanvas()->setFocus();
        editor->SetCursorTextPos(QPoint(0, editor->GetRowOfLine(squareLine) - 2));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
        for (int i = 0; i < 2; ++i)
            (void)editor->OnKeyPressed(&key);
        CSourceEditor::SetEditQuestion(nullptr);

        // The mouse rests on the parameter of the PC line.
        const int row = editor->GetRowOfLine(squareLine);
        const QPoint at(editor->GetTextLeft() + 11 * editor->GetCharWidth() + 2,
                        editor->RowToViewRow(row) * editor->GetLineHeight() + editor->GetLineHeight() / 2);
        QCursor::setPos(editor->GetCanvas()->mapToGlobal(at) + QPoint(6, 6));
        window.ShowSymbolTooltip(QStringLiteral("v"), at, true, true);
        QTest::qWait(300);
        ASSERT_TRUE(CToolTip::_GetSingleton()->isVisible());
        const QString shot = SaveScreenArea(window.frameGeometry().united(CToolTip::_GetSingleton()->frameGeometry()),
                                            QStringLiteral("source_header_bar_tooltip"));
        EXPECT_TRUE(shot.isEmpty()) << shot.toStdString();
        CToolTip::_GetSingleton()->Hide();
    }
    *SysVars[PREF_LOCK_HEADER_BAR].Value = lockWas;
    *SysVars[PREF_SHOW_TOOLTIPS].Value = tipsWere;
    ElfApi::Deinit();
}

// A file the program names but that is not on this machine.
TEST(SourceWindowScreens, FileNotFound)
{
    CSourceWindow window;
    window.setGeometry(60, 60, 700, 360);
    window.show();
    window.Open(QStringLiteral("/home/build/firmware/src/board_init.c"));
    QTest::qWait(100);
    const QString shot = SaveScreenshot(&window, QStringLiteral("source_file_not_found"));
    EXPECT_TRUE(shot.isEmpty()) << shot.toStdString();
}
