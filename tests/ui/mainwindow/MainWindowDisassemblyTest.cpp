// The main window with its disassembly window on the simulated target: View.Disassembly, View.PC, breakpoint clicks, Set Next PC, Run To Cursor.
#include "MainWindowFixture.h"

#include "ui/code/DisassemblyWindow.h"
#include "ui/code/SideBar.h"
#include "ui/framework/DockWindow.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/data/registers/RegistersDataModel.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceTypes.h"
#include "foundation/AppEnvironment.h"
#include "script/GuiAction.h"
#include "tests/support/EventPump.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/WindowTestHost.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using namespace TestSupport;

class MainWindowDisassembly : public MainWindowFixture, public ::testing::WithParamInterface<SampleFirmware> {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
        Start();
        m_window = m_main->GetDisassemblyWindow();
        ASSERT_NE(nullptr, m_window);
        const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(GetParam().file));
        ASSERT_EQ(0, m_main->OpenDataFile(elf));
        const QString error = StartSession(Device(), GetParam());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        (void)m_main->AnalyzeProgram();
        emit m_window->ContentChanged();
    }
    CDevice &Device() { return m_engine->Device(); }
    U32 Func(const char *name)
    {
        return U32(ElfApi::GetAddrFromText(QString::fromLatin1(name)).Start);
    }
    I64 SelectedAddr() { return m_window->GetRowAddr(m_window->GetSelectedRow()); }
    void WaitForBP(U32 addr, int state)
    {
        ASSERT_TRUE(PumpUntil([&] { return Device().GetBPInfo(addr).state == state; })) << std::hex << addr;
    }

    CDisassemblyWindow *m_window = nullptr;
};

} // namespace

TEST_P(MainWindowDisassembly, ViewCommandsShowAndSelectAddresses)
{
    struct Case {
        const char *name;
        QString arg;
        I64 addr;        // the selected row's address; -1: refused
    } cases[] = {
        {"a function name", QStringLiteral("Square"), Func("Square")},
        {"a hexadecimal address", QString::number(Func("main"), 16), Func("main")},
        {"neither", QStringLiteral("no such thing"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 rc = GuiAction::Perform(ACTION_VIEW_DISASSEMBLY, c.arg);
        // The console shows the answer and the action forgets it.
        const QString echo = ConsoleLines().last();
        if (c.addr < 0) {
            EXPECT_EQ(GuiAction::RESULT_FAILED, rc);
            EXPECT_TRUE(echo.endsWith(QStringLiteral(": invalid parameter"))) << echo.toStdString();
            continue;
        }
        EXPECT_EQ(0, rc) << echo.toStdString();
        EXPECT_EQ(c.addr, SelectedAddr());
        EXPECT_FALSE(m_window->GetDock()->isHidden());
    }
    // View.PC comes back to the PC from anywhere.
    ASSERT_EQ(0, GuiAction::Perform(ACTION_VIEW_DISASSEMBLY, QStringLiteral("Square")));
    EXPECT_EQ(0, GuiAction::Perform(ACTION_VIEW_PC));
    EXPECT_EQ(I64(Device().GetPC()), SelectedAddr());
    EXPECT_EQ(U64(Device().GetPC()), Core::GetDisasmAnchorAddr());
}

// Presses in the side bar and double clicks in the text toggle the
// breakpoint of the row through the breakpoint commands; a right press does nothing.
TEST_P(MainWindowDisassembly, SideBarPressesAndDoubleClicksToggleBreakpoints)
{
    const U32 square = Func("Square");
    ASSERT_EQ(0, GuiAction::Perform(ACTION_VIEW_DISASSEMBLY, QStringLiteral("Square")));
    const int view = m_window->FindRowOfAddr(square) - m_window->GetTopRow();
    ASSERT_GE(view, 0);
    const auto press = [&](int button) {
        QMetaObject::invokeMethod(m_window, "OnSidebarClicked", Q_ARG(int, view), Q_ARG(int, button));
    };
    press(int(Qt::RightButton));
    QCoreApplication::processEvents();
    EXPECT_EQ(BP_STATE_OFF, Device().GetBPInfo(square).state) << "a right press";
    press(int(Qt::LeftButton));
    WaitForBP(square, BP_STATE_ON);
    press(int(Qt::LeftButton));
    WaitForBP(square, BP_STATE_OFF);
    // The double click acts on the row under the pointer.
    const int y = view * m_window->GetLineHeight() + 1;
    QMetaObject::invokeMethod(m_window, "OnEditorDoubleClicked", Q_ARG(QPoint, QPoint(40, y)),
                              Q_ARG(int, int(Qt::LeftButton)));
    WaitForBP(square, BP_STATE_ON);
    m_window->UpdateSidebar();
    EXPECT_EQ(SIDEBAR_MARKER_BP, m_window->GetSideBar()->GetMarkers().value(view));
}

TEST_P(MainWindowDisassembly, SetNextPcAndRunToCursorActOnTheSelectedRow)
{
    const U32 square = Func("Square");
    const U32 main = Func("main");
    m_main->UpdateActions();
    ASSERT_EQ(0, GuiAction::Perform(ACTION_VIEW_DISASSEMBLY, QStringLiteral("Square")));
    QAction *runTo = m_window->findChild<QAction *>(QStringLiteral("actionAsmRunToCursor"));
    QAction *setNext = m_window->findChild<QAction *>(QStringLiteral("actionAsmSetNextPC"));
    ASSERT_NE(nullptr, runTo);
    ASSERT_NE(nullptr, setNext);
    QMetaObject::invokeMethod(m_window, "UpdateActions");
    ASSERT_TRUE(runTo->isEnabled()) << "halted";
    runTo->trigger();
    ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted() && Device().GetPC() == square; }));
    ASSERT_TRUE(PumpUntil([&] { return m_window->GetPCAddr() == I64(square); }));

    // After the halt nothing is selected: the PC row stands in, so the PC stays.
    EXPECT_EQ(CDisassemblyWindow::NO_SELECTION, m_window->GetSelectedRow());
    setNext->trigger();
    ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted(); }));
    EXPECT_EQ(U64(square), Device().GetPC()) << "never 0xFFFFFFFF";

    ASSERT_EQ(0, GuiAction::Perform(ACTION_VIEW_DISASSEMBLY, QStringLiteral("main")));
    ASSERT_EQ(I64(main), SelectedAddr());
    setNext->trigger();
    ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted() && Device().GetPC() == main; }));
}

// PageDown shows a whole page at once: the rows below the last one arranged
// are arranged by the key itself. They were arranged at the next tick of a
// timer, so each page past the arranged ones was first painted half empty
// and the user waited for the tick to see it.
TEST_P(MainWindowDisassembly, EveryPageDownShowsAWholePageAtOnce)
{
    const Core::IMAGE_BOUNDS bounds = Core::GetImageBounds();
    ASSERT_EQ(0, GuiAction::Perform(ACTION_VIEW_DISASSEMBLY, QString::number(U32(bounds.lowAddr), 16)));
    QPlainTextEdit *text = m_window->GetTextArea();
    ASSERT_TRUE(PumpUntil([&] { return m_window->IsVisible() && m_window->GetVisibleRowCount() > 4; }));
    const I64 end = I64(bounds.endAddr);
    const auto whole = [&] {
        return m_window->GetRowCount() >= m_window->GetTopRow() + m_window->GetVisibleRowCount()
               || m_window->GetLastRowAddr() >= end - 4;
    };
    int pages = 0;
    int arranging = 0;  // pages whose key had to arrange rows
    for (; pages < 400 && m_window->GetRowAddr(m_window->GetTopRow()) < end; ++pages) {
        const int rows = m_window->GetRowCount();
        QTest::keyClick(text, Qt::Key_PageDown);  // no event runs between the key and the check
        ASSERT_TRUE(whole()) << "page " << pages << ": top row " << m_window->GetTopRow() << " of "
                             << m_window->GetRowCount() << " arranged, " << m_window->GetVisibleRowCount() << " shown";
        arranging += m_window->GetRowCount() > rows ? 1 : 0;
    }
    EXPECT_GT(arranging, 1) << "the walk went past the rows arranged at the start";
    EXPECT_LT(pages, 400) << "PageDown walked through the program's code";
}

INSTANTIATE_TEST_SUITE_P(BothCores, MainWindowDisassembly, ::testing::Values(kCortexM_O0, kRv32_O0),
                         [](const auto &info) { return std::string(info.param.file); });
