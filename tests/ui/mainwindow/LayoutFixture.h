// A layout with every kind of dock and toolbar place, and the places as text, for the project user file's round trips.
#pragma once

#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolBar.h"
#include "ui/mainwindow/MainWindow.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

namespace TestSupport {

// Memory Content1 at the bottom beside Console; Call Stack tabbed with
// Breakpoints above Registers on the right; Functions floating; toolbars
// File and Debug in the first row, Breakpoints in the second; the other
// docks and the View toolbar hidden.
inline void ArrangeTestLayout(CMainWindow &main)
{
    auto dock = [&main](int id) { return main.GetToolWindow(id)->GetDock(); };
    for (CDockWindow *d : main.GetDockList())
        d->hide();
    main.addDockWidget(Qt::BottomDockWidgetArea, dock(TOOL_WINDOW_MEMORY1));
    main.splitDockWidget(dock(TOOL_WINDOW_MEMORY1), dock(TOOL_WINDOW_CONSOLE), Qt::Horizontal);
    main.addDockWidget(Qt::RightDockWidgetArea, dock(TOOL_WINDOW_CALL_STACK));
    main.splitDockWidget(dock(TOOL_WINDOW_CALL_STACK), dock(TOOL_WINDOW_REGISTERS), Qt::Vertical);
    main.tabifyDockWidget(dock(TOOL_WINDOW_CALL_STACK), dock(TOOL_WINDOW_BREAKPOINTS));
    for (int id : {TOOL_WINDOW_MEMORY1, TOOL_WINDOW_CONSOLE, TOOL_WINDOW_CALL_STACK, TOOL_WINDOW_REGISTERS,
                   TOOL_WINDOW_BREAKPOINTS})
        dock(id)->show();
    dock(TOOL_WINDOW_CALL_STACK)->raise();
    CDockWindow *floating = dock(TOOL_WINDOW_FUNCTIONS);
    main.addDockWidget(Qt::LeftDockWidgetArea, floating);
    floating->setFloating(true);
    floating->show();
    floating->setGeometry(main.geometry().x() + 300, main.geometry().y() + 200, 260, 180);

    for (CToolBar *bar : main.GetToolbarList())
        main.removeToolBar(bar);
    main.addToolBar(Qt::TopToolBarArea, main.form.toolBarFile);
    main.addToolBar(Qt::TopToolBarArea, main.form.toolBarDebug);
    main.addToolBarBreak(Qt::TopToolBarArea);
    main.addToolBar(Qt::TopToolBarArea, main.form.toolBarBreakpoints);
    main.addToolBar(Qt::TopToolBarArea, main.form.toolBarView);
    for (CToolBar *bar : {main.form.toolBarFile, main.form.toolBarDebug, main.form.toolBarBreakpoints})
        bar->show();
    main.form.toolBarView->hide();
    QTest::qWait(100);
}

// Every shown dock's area, column and row (and the floating one's
// geometry), the tab a group shows, and every shown toolbar's row and column.
inline QStringList DescribeLayout(CMainWindow &main)
{
    QStringList places;
    for (CDockWindow *d : main.GetDockList()) {
        if (d->isHidden())
            continue;
        const int area = d->GetStateValue(CDockWindow::STATE_DOCK_AREA);
        QString place = QStringLiteral("%1 area=%2 x=%3 y=%4")
                            .arg(d->objectName())
                            .arg(area)
                            .arg(d->GetStateValue(CDockWindow::STATE_X))
                            .arg(d->GetStateValue(CDockWindow::STATE_Y));
        if (area == CDockWindow::DOCK_AREA_FLOATING)
            place += QStringLiteral(" w=%1 h=%2").arg(d->width()).arg(d->height());
        const QList<QDockWidget *> tabs = CDockWindow::GetTabifiedDocks(d);
        if (!tabs.isEmpty())
            place += QStringLiteral(" tabbed=%1").arg(tabs.size());
        places << place;
    }
    for (CToolBar *bar : main.GetToolbarList()) {
        if (bar->isHidden())
            continue;
        QString text;
        bar->GetStateText(text);
        places << text;
    }
    places.sort();
    return places;
}

// Something else entirely: the default docks, all toolbars in one row.
inline void ScrambleLayout(CMainWindow &main)
{
    for (CDockWindow *d : main.GetDockList()) {
        d->setFloating(false);
        main.addDockWidget(Qt::LeftDockWidgetArea, d);
        d->hide();
    }
    for (int id : {TOOL_WINDOW_REGISTERS, TOOL_WINDOW_FUNCTIONS, TOOL_WINDOW_SOURCE_FILES})
        main.GetToolWindow(id)->GetDock()->show();
    for (CToolBar *bar : main.GetToolbarList()) {
        main.removeToolBar(bar);
        main.addToolBar(Qt::TopToolBarArea, bar);
        bar->show();
    }
    QTest::qWait(100);
}

} // namespace TestSupport
