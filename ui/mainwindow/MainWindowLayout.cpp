// CMainWindow: rebuilding the dock areas and toolbar rows from the places the state texts stored.
#include "ui/mainwindow/MainWindow.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolBar.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLayout>

#include <algorithm>
#include <set>

namespace {

// The layout stores these area codes; they equal Qt's dock areas.
const int kDockAreaCodes[] = {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::BottomDockWidgetArea};
// Rows of docked toolbars that the rebuild places; later rows stay removed.
constexpr int kToolbarRows = 10;
// How long the main window may lay the docks out under the size constraints.
constexpr int kSettleMs = 10;

bool IsDockArea(int area)
{
    return std::find(std::begin(kDockAreaCodes), std::end(kDockAreaCodes), area) != std::end(kDockAreaCodes);
}

// By x, then y; entries of one cell in the reverse of their list order.
template <typename T> QList<T *> SortedByCell(QList<T *> items, int xKey, int yKey)
{
    std::reverse(items.begin(), items.end());
    std::stable_sort(items.begin(), items.end(), [&](T *a, T *b) {
        const I32 ax = a->GetStoredState(xKey), bx = b->GetStoredState(xKey);
        return ax != bx ? ax < bx : a->GetStoredState(yKey) < b->GetStoredState(yKey);
    });
    return items;
}

// The constraints shaped one layout pass only: without sizes of its own the
// main window's layout shares out the width of the bottom area anew at the
// next, and docks side by side there drift off the widths they were left
// at. The columns of the first row, one dock of each tab group.
void ResizeBottomColumns(CMainWindow &main)
{
    QList<QDockWidget *> docks;
    QList<int> widths;
    std::set<int> columns;
    for (CDockWindow *dock : main.GetDocksAt(Qt::BottomDockWidgetArea, -1, 0)) {
        if (!columns.insert(dock->GetStoredState(CDockWindow::STATE_X)).second)
            continue;
        docks << dock;
        widths << dock->GetStoredState(CDockWindow::STATE_W);
    }
    if (docks.size() > 1)
        main.resizeDocks(docks, widths, Qt::Horizontal);
}

} // namespace

// --- Docks -------------------------------------------------------------------------------

bool CMainWindow::ApplyDockLayoutText(const QString &Text)
{
    const QStringList lines = Text.split(QLatin1Char('\n'));
    bool any = false;
    for (CDockWindow *dock : m_dockList) {
        (void)dock->SetStateText(QString());
        for (const QString &line : lines) {
            if (line.isEmpty() || !dock->SetStateText(line))
                continue;
            any = true;
            if (auto *window = qobject_cast<CWindow *>(dock->widget()))
                window->SetFlag(WINDOW_FLAG_FILTER_BAR, dock->GetStoredState(CDockWindow::STATE_FILTER_BAR_SHOWN) != 0);
        }
    }
    return any;
}

QList<CDockWindow *> CMainWindow::GetDocksAt(int Area, int X, int Y) const
{
    QList<CDockWindow *> docks;
    for (CDockWindow *dock : m_dockList) {
        if (dock->GetStoredState(CDockWindow::STATE_DOCK_AREA) != Area)
            continue;
        if (X != -1 && dock->GetStoredState(CDockWindow::STATE_X) != X)
            continue;
        if (Y != -1 && dock->GetStoredState(CDockWindow::STATE_Y) != Y)
            continue;
        docks << dock;
    }
    return SortedByCell(docks, CDockWindow::STATE_X, CDockWindow::STATE_Y);
}

void CMainWindow::ApplyDockLayout()
{
    // The rebuild must not resize the main window: its layout may not grow
    // the window to what the docks ask for meanwhile. The window's own size
    // is not pinned by equal minimum and maximum sizes: a window manager
    // reads those as a window that cannot be resized, takes a maximised
    // window out of that state and leaves it at the pinned size where it was
    // before it was maximised.
    QLayout *frame = layout();
    const QLayout::SizeConstraint constraint = frame->sizeConstraint();
    frame->setSizeConstraint(QLayout::SetNoConstraint);
    ApplyDockAreas();
    RebuildDockArrangement();
    SetDockSizeConstraints();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kSettleMs);
    for (CDockWindow *dock : m_dockList) {
        // The title's room is the one constraint a dock keeps from its creation.
        dock->UpdateTitleMinSize();
        dock->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    ResizeBottomColumns(*this);
    frame->setSizeConstraint(constraint);
}

void CMainWindow::ApplyDockAreas()
{
    for (CDockWindow *dock : m_dockList) {
        dock->setFloating(false);
        const int area = dock->GetStoredState(CDockWindow::STATE_DOCK_AREA);
        if (area == 0) {
            dock->hide();
            continue;
        }
        removeDockWidget(dock);
        // A floating dock is placed by ApplyFloatingDocks; an unknown code stays out.
        if (IsDockArea(area))
            addDockWidget(Qt::DockWidgetArea(area), dock);
    }
}

void CMainWindow::RebuildDockArrangement()
{
    for (int area : kDockAreaCodes) {
        for (CDockWindow *dock : GetDocksAt(area, -1, -1))
            dock->show();
        const QList<CDockWindow *> firstColumn = GetDocksAt(area, 0, -1);
        const int rows = int(firstColumn.size());
        for (int i = 0; i < rows; ++i) {
            if (i == 0)
                addDockWidget(Qt::DockWidgetArea(area), firstColumn[i]);
            else
                splitDockWidget(firstColumn[i - 1], firstColumn[i], Qt::Vertical);
        }
        int columns = 0;
        for (int row = 0; row < rows; ++row) {
            const QList<CDockWindow *> inRow = GetDocksAt(area, -1, row);
            for (int i = 1; i < inRow.size(); ++i)
                splitDockWidget(inRow[i - 1], inRow[i], Qt::Horizontal);
            columns = std::max(columns, int(inRow.size()));
        }
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QList<CDockWindow *> cell = GetDocksAt(area, column, row);
                for (int i = 1; i < cell.size(); ++i)
                    tabifyDockWidget(cell[i - 1], cell[i]);
            }
        }
    }
}

void CMainWindow::SetDockSizeConstraints()
{
    for (CDockWindow *dock : m_dockList) {
        const int area = dock->GetStoredState(CDockWindow::STATE_DOCK_AREA);
        if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) {
            const int width = dock->GetStoredState(CDockWindow::STATE_W);
            dock->setMinimumWidth(width);
            dock->setMaximumWidth(width);
        } else if (area == Qt::BottomDockWidgetArea) {
            const int height = dock->GetStoredState(CDockWindow::STATE_H);
            dock->setMinimumHeight(height);
            dock->setMaximumHeight(height);
            // Each column of a row keeps its width but the last, which takes
            // what the others leave of the window: fixing all would ask for
            // more or less than the window has.
            int lastColumn = 0;
            for (CDockWindow *inRow : GetDocksAt(area, -1, dock->GetStoredState(CDockWindow::STATE_Y)))
                lastColumn = std::max(lastColumn, int(inRow->GetStoredState(CDockWindow::STATE_X)));
            if (dock->GetStoredState(CDockWindow::STATE_X) != lastColumn) {
                const int width = dock->GetStoredState(CDockWindow::STATE_W);
                dock->setMinimumWidth(width);
                dock->setMaximumWidth(width);
            }
        }
    }
}

void CMainWindow::ApplyFloatingDocks()
{
    for (CDockWindow *dock : m_dockList) {
        if (dock->GetStoredState(CDockWindow::STATE_DOCK_AREA) != CDockWindow::DOCK_AREA_FLOATING)
            continue;
        // A dock in no area could not be docked again by its title bar.
        addDockWidget(Qt::LeftDockWidgetArea, dock);
        dock->setFloating(true);
        dock->move(dock->GetStoredState(CDockWindow::STATE_X), dock->GetStoredState(CDockWindow::STATE_Y));
        dock->show();
        // The stored size is the frame's, as the state text measures it.
        const QSize frame = dock->frameGeometry().size() - dock->size();
        dock->resize(QSize(dock->GetStoredState(CDockWindow::STATE_W), dock->GetStoredState(CDockWindow::STATE_H)) - frame);
    }
}

// --- Toolbars ------------------------------------------------------------------------------

bool CMainWindow::ApplyToolbarLayoutText(const QString &Text)
{
    const QStringList lines = Text.split(QLatin1Char('\n'));
    bool any = false;
    for (CToolBar *bar : m_toolbarList) {
        bar->ClearStoredState();
        for (const QString &line : lines)
            if (!line.isEmpty() && bar->SetStateText(line))
                any = true;
    }
    return any;
}

QList<CToolBar *> CMainWindow::GetToolbarsInRow(int Row) const
{
    QList<CToolBar *> bars;
    for (CToolBar *bar : m_toolbarList)
        if (bar->GetStoredState(CToolBar::STATE_FLOATING) == CToolBar::STATE_FLOATING_NO
            && (Row == -1 || bar->GetStoredState(CToolBar::STATE_Y) == Row))
            bars << bar;
    return SortedByCell(bars, CToolBar::STATE_X, CToolBar::STATE_Y);
}

void CMainWindow::RemoveToolbars()
{
    for (CToolBar *bar : m_toolbarList) {
        bar->hide();
        removeToolBar(bar);
    }
}

void CMainWindow::ApplyToolbarRows()
{
    for (int row = 0; row < kToolbarRows; ++row) {
        const QList<CToolBar *> bars = GetToolbarsInRow(row);
        if (row != 0 && !bars.isEmpty())
            addToolBarBreak(Qt::TopToolBarArea);
        for (CToolBar *bar : bars) {
            addToolBar(Qt::TopToolBarArea, bar);
            bar->show();
        }
        if (row == 0) {
            // Toolbars no line named go back into the window, hidden.
            for (CToolBar *bar : m_toolbarList) {
                if (bar->GetStoredState(CToolBar::STATE_FLOATING) == 0) {
                    addToolBar(Qt::TopToolBarArea, bar);
                    bar->hide();
                }
            }
        }
    }
}

void CMainWindow::ApplyFloatingToolbars()
{
    for (CToolBar *bar : m_toolbarList) {
        if (bar->GetStoredState(CToolBar::STATE_FLOATING) != CToolBar::STATE_FLOATING_YES)
            continue;
        addToolBar(Qt::TopToolBarArea, bar);
        bar->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        bar->move(bar->GetStoredState(CToolBar::STATE_X), bar->GetStoredState(CToolBar::STATE_Y));
        bar->show();
    }
}
