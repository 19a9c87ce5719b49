// The first start of the assembled program (no saved settings) on the shipped demo projects: the window's size, the room of the source, tool windows opened from the View menu, and where the memory window starts.
#include "ShippedProject.h"


#include "foundation/MemBlock.h"
#include "ui/data/browsers/FunctionsWindow.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/ToolWindows.h"

#include <QDockWidget>
#include <QScreen>

#include <algorithm>

namespace {

using namespace TestSupport;

class FirstStart : public ShippedDemo {
protected:
    // The docks the user has open and docked; a tab not in front is one of
    // them too (Qt moves it out of sight, it keeps the pane's size).
    QList<QDockWidget *> DockedPanes() const
    {
        QList<QDockWidget *> panes;
        for (QDockWidget *dock : m_main->findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (dock->isVisible() && !dock->isFloating())
                panes << dock;
        return panes;
    }
    // Rows of text a pane shows below its title.
    static int TextRows(const QDockWidget *dock)
    {
        return dock->widget() ? dock->widget()->height() / dock->fontMetrics().height() : 0;
    }
};

// The window takes most of the screen's free area and fits in it; the source
// in the middle is the widest and tallest pane, and the functions window
// shows every name whole.
TEST_P(FirstStart, TheWindowFillsTheScreenAndTheSourceHasTheMostRoom)
{
    const QRect free = m_main->screen()->availableGeometry();
    const QRect frame = m_main->frameGeometry();
    EXPECT_TRUE(free.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " on " << free.width() << "x" << free.height();
    EXPECT_GE(frame.width(), free.width() * 3 / 4);
    EXPECT_GE(frame.height(), free.height() * 3 / 4);

    const QWidget *source = m_main->centralWidget();
    ASSERT_EQ(static_cast<QWidget *>(m_source), source);
    for (const QDockWidget *dock : DockedPanes()) {
        SCOPED_TRACE(dock->windowTitle().toStdString());
        const Qt::DockWidgetArea area = m_main->dockWidgetArea(const_cast<QDockWidget *>(dock));
        if (area == Qt::BottomDockWidgetArea)
            EXPECT_GT(source->height(), dock->height());
        else
            EXPECT_GT(source->width(), dock->width());
        EXPECT_GT(source->width() * source->height(), dock->width() * dock->height());
    }

    auto *functions = qobject_cast<CFunctionsWindow *>(Tool(TOOL_WINDOW_FUNCTIONS));
    ASSERT_NE(nullptr, functions);
    CTreeView *view = functions->GetView();
    // The rows are taken in over several events, the column widths last.
    ASSERT_TRUE(PumpUntil([&] { return view->model() && view->model()->rowCount() > 3 && !functions->IsBuilding(); },
                          kSessionWaitMs));
    QCoreApplication::processEvents();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        const QString name = index.data().toString();
        const QRect cell = view->visualRect(index);
        if (cell.top() >= view->viewport()->height())
            break;   // below the fold: scrolled to, not cut
        SCOPED_TRACE(name.toStdString());
        EXPECT_GE(cell.width(), view->fontMetrics().horizontalAdvance(name));
        EXPECT_LE(cell.right(), view->viewport()->width());
    }
}

// Every window opened from the View menu joins a pane of its area as a tab:
// no pane ends up a few rows high.
TEST_P(FirstStart, WindowsOpenedFromTheViewMenuOpenAsTabs)
{
    const QStringList opened = OpenEveryWindowFromTheViewMenu();
    ASSERT_GE(opened.size(), 15) << qPrintable(opened.join(QStringLiteral(", ")));
    QTest::qWait(50);   // the docks' layout settles after the last show
    const QList<QDockWidget *> panes = DockedPanes();
    ASSERT_GE(panes.size(), 15);
    for (const QDockWidget *dock : panes) {
        SCOPED_TRACE(dock->windowTitle().toStdString());
        EXPECT_GE(TextRows(dock), 6) << dock->height() << " px high";
    }
}

// Connected by F5, the memory window of the default layout shows the
// device's first mapped memory, where the program image starts, with the
// image's bytes: not the unmapped address 0.
TEST_P(FirstStart, TheMemoryWindowStartsAtTheFirstMappedMemory)
{
    Press(Qt::Key_F5);
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsHalted() && StatusText() == QLatin1String("CPU halted"); }, kSessionWaitMs));
    auto *memory = qobject_cast<CMemoryWindow *>(Tool(TOOL_WINDOW_MEMORY1));
    ASSERT_NE(nullptr, memory);
    ASSERT_TRUE(memory->IsVisible());
    const QMemBlocks image = ElfApi::GetDataSegments();
    ASSERT_FALSE(image.isEmpty());
    const CMemBlock &first = *std::min_element(image.begin(), image.end(),
                                               [](const CMemBlock &a, const CMemBlock &b) { return a.Start < b.Start; });
    U8 shown[4] = {};
    ASSERT_TRUE(PumpUntil([&] { return memory->Content().ReadView(first.Start, 4, shown); }, kSessionWaitMs))
        << "the view starts at 0x" << std::hex << memory->Content().View.Addr;
    EXPECT_EQ(first.Start, memory->Content().View.Addr);
    EXPECT_EQ(0, memcmp(shown, first.Data.constData(), 4));
}

INSTANTIATE_TEST_SUITE_P(Demo, FirstStart, ShippedDemos(), ShippedDemoName);

} // namespace
