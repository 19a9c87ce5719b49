// The main window's form built from the generated tables: actions, menus, toolbars and docks.
#include "ui/mainwindow/MainWindowForm.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/MainStyle.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/ToolBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>

namespace {

// Builds the main window's parts from constant tables and gives them their translated texts.
// setupUi first creates the actions, menus, toolbars and docks, storing each through the member
// pointer in its table row; the entry tables then link them by row index, so that step has to come
// after the creation. retranslateUi walks the same tables and can run again for another language,
// but not before setupUi has filled the members. Tr looks texts up in the "MainWindow" context,
// which the translations must use as well.
QString Tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// Makes the action a child of the window, which thereby owns it, and stores it in the form member
// the row names. The text is left to retranslateUi. In a row with both shortcut flags the widget
// context wins, since it is set last.
void SetupAction(Ui_MainWindow *form, QMainWindow *window, const FORM_ACTION &row)
{
    auto *action = new QAction(window);
    action->setObjectName(QString::fromLatin1(row.ObjectName));
    if (row.Icon)
        action->setIcon(GetIcon(QString::fromLatin1(row.Icon)));
    action->setCheckable(row.Flags & FORM_ACTION_CHECKABLE);
    if (row.Flags & FORM_ACTION_DISABLED)
        action->setEnabled(false);
    if (row.Flags & FORM_ACTION_HIDDEN)
        action->setVisible(false);
    if (row.Flags & FORM_ACTION_NO_MENU_ICON)
        action->setIconVisibleInMenu(false);
    if (row.Flags & FORM_ACTION_APP_SHORTCUT)
        action->setShortcutContext(Qt::ApplicationShortcut);
    if (row.Flags & FORM_ACTION_WIDGET_SHORTCUT)
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (row.Flags & FORM_ACTION_NO_MENU_ROLE)
        action->setMenuRole(QAction::NoRole);
    form->*row.Member = action;
}

} // namespace

void Ui_MainWindow::setupUi(QMainWindow *MainWindow)
{
    // A name the caller has already given the window is kept.
    if (MainWindow->objectName().isEmpty())
        MainWindow->setObjectName(QStringLiteral("MainWindow"));
    MainWindow->resize(768, 727);
    MainWindow->setContextMenuPolicy(Qt::NoContextMenu);
    MainWindow->setWindowIcon(GetIcon(QStringLiteral("magnifier-32.png")));
    // The docks', tabs', toolbars' and status bar's look comes from the
    // application's style, in place before the window's parts are made.
    CMainStyle::Install();
    MainWindow->setAnimated(true);
    MainWindow->setDocumentMode(true);
    MainWindow->setTabShape(QTabWidget::Triangular);
    MainWindow->setDockNestingEnabled(true);
    // setDockOptions replaces the whole set of options, so animation and nesting have to be named
    // again here or the calls above would be undone.
    MainWindow->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks
                               | QMainWindow::AllowTabbedDocks);

    for (const FORM_ACTION &row : kFormActions)
        SetupAction(this, MainWindow, row);

    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    gridLayout = new QGridLayout(centralwidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    MainWindow->setCentralWidget(centralwidget);

    menubar = new QMenuBar(MainWindow);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(QRect(0, 0, 768, 18));
    // The table lists every enclosing menu before the menus inside it.
    for (const FORM_MENU &row : kFormMenus) {
        // A negative Parent puts the menu directly under the menu bar; any other value is a row
        // index into kFormMenus, whose member must already be set when it is read here.
        QWidget *parent = row.Parent < 0 ? static_cast<QWidget *>(menubar) : this->*kFormMenus[row.Parent].Member;
        auto *menu = new QMenu(parent);
        menu->setObjectName(QString::fromLatin1(row.ObjectName));
        if (row.Icon)
            menu->setIcon(GetIcon(QString::fromLatin1(row.Icon)));
        // Being a child only settles who owns the menu. It becomes visible in the bar or in
        // another menu when its menuAction is added from kFormMenuEntries below.
        this->*row.Member = menu;
    }
    MainWindow->setMenuBar(menubar);

    statusbar = new QStatusBar(MainWindow);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    MainWindow->setStatusBar(statusbar);

    for (const FORM_TOOLBAR &row : kFormToolBars) {
        auto *bar = new CToolBar(MainWindow);
        // Qt's saveState and restoreState recognise toolbars and docks by object name, so a name
        // changed in the table no longer matches a layout stored under the old one.
        bar->setObjectName(QString::fromLatin1(row.ObjectName));
        bar->setAllowedAreas(Qt::TopToolBarArea);
        bar->setIconSize(QSize(16, 16));
        MainWindow->addToolBar(Qt::TopToolBarArea, bar);
        this->*row.Member = bar;
    }
    // The View toolbar takes the width its buttons need and never grows taller.
    QSizePolicy viewPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewPolicy.setHorizontalStretch(0);
    viewPolicy.setVerticalStretch(0);
    // A newly made QSizePolicy has this flag off, so it is copied from the toolbar's current
    // policy before that one is replaced.
    viewPolicy.setHeightForWidth(toolBarView->sizePolicy().hasHeightForWidth());
    toolBarView->setSizePolicy(viewPolicy);

    for (const FORM_DOCK &row : kFormDocks) {
        auto *dock = new CDockWindow(MainWindow);
        dock->setObjectName(QString::fromLatin1(row.ObjectName));
        dock->setFocusPolicy(Qt::ClickFocus);
        dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
        // Made in the dock, which would otherwise style it again as it moves in.
        auto *contents = new QWidget(dock);
        contents->setObjectName(QString::fromLatin1(row.ContentsName));
        dock->setWidget(contents);
        // Area is cast unchecked, so a row must hold exactly one Qt::DockWidgetArea value, not a
        // combination.
        MainWindow->addDockWidget(static_cast<Qt::DockWidgetArea>(row.Area), dock);
        this->*row.Member = dock;
        this->*row.Contents = contents;
    }

    // Entries are added in table order, which is the order the user sees. Container -1 with Index
    // 2 puts the third menu on the bar; Container 2 with Index 5 puts the sixth menu or the sixth
    // action into that third menu, depending on Kind.
    for (const FORM_ENTRY &entry : kFormMenuEntries) {
        if (entry.Container < 0) {
            menubar->addAction((this->*kFormMenus[entry.Index].Member)->menuAction());
            continue;
        }
        QMenu *menu = this->*kFormMenus[entry.Container].Member;
        if (entry.Kind == FORM_ENTRY_SEPARATOR)
            menu->addSeparator();
        else if (entry.Kind == FORM_ENTRY_MENU)
            menu->addAction((this->*kFormMenus[entry.Index].Member)->menuAction());
        else
            menu->addAction(this->*kFormActions[entry.Index].Member);
    }
    // Toolbars have no case for menus: any entry that is not a separator has its Index read as a
    // row of kFormActions.
    for (const FORM_ENTRY &entry : kFormToolBarEntries) {
        CToolBar *bar = this->*kFormToolBars[entry.Container].Member;
        if (entry.Kind == FORM_ENTRY_SEPARATOR)
            bar->addSeparator();
        else
            bar->addAction(this->*kFormActions[entry.Index].Member);
    }

    // Has to come last, because it dereferences the member of every action, menu, toolbar and dock
    // row.
    retranslateUi(MainWindow);
}

void Ui_MainWindow::retranslateUi(QMainWindow *MainWindow)
{
    MainWindow->setWindowTitle(Tr("Tavix - The Vexlo Debugger"));
    for (const FORM_ACTION &row : kFormActions)
        (this->*row.Member)->setText(Tr(row.Text));
    for (const FORM_MENU &row : kFormMenus)
        (this->*row.Member)->setTitle(Tr(row.Title));
    for (const FORM_TOOLBAR &row : kFormToolBars) {
        CToolBar *bar = this->*row.Member;
        bar->setWindowTitle(Tr(row.Title));
        if (row.ToolTip)
            bar->setToolTip(Tr(row.ToolTip));
    }
    // A dock's title is also its tab's text, and CMainWindow::OnTabBarClicked finds the clicked
    // dock by comparing the two. Titles therefore have to stay distinct in every language: with
    // two alike, both docks are given the focus and the later one in the list becomes the pending
    // dock.
    for (const FORM_DOCK &row : kFormDocks)
        (this->*row.Member)->setWindowTitle(Tr(row.Title));
}
