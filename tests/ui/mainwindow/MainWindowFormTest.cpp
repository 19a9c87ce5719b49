// The main window's form, its connect and reset panels, and the binding of its actions to the command table.
#include "MainWindowFixture.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolBar.h"
#include "ui/mainwindow/MainWindowForm.h"

#include "device/DeviceTypes.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "tests/support/WindowTestHost.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace {

using TestSupport::MainWindowFixture;

// Entries of a menu or toolbar: object names, a menu's own name, "-" for a separator.
QStringList EntryNames(const QList<QAction *> &actions)
{
    // A separator is tested first, then a submenu, because a submenu's entry is named after the
    // QMenu it opens and not after the action that stands for it. A menu with one action, a
    // separator and a submenu gives the action's name, "-" and the submenu's name, in that order.
    QStringList names;
    for (const QAction *a : actions)
        names << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
    return names;
}

// Splits at each single space and keeps empty parts, so a doubled or trailing space in an expected
// list adds an empty name and the comparison fails.
QStringList Names(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// The form alone, on a plain main window: what it builds before any binding.
class MainWindowForm : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test sees the form exactly as
    // setupUi leaves it, with no engine and no command table behind it.
    void SetUp() override { form.setupUi(&window); }
    QMainWindow window;
    Ui_MainWindow form;
};

// Whole lists are compared, so a missing, added or moved entry fails as much as a renamed one.
TEST_F(MainWindowForm, MenusHoldTheirEntriesInOrder)
{
    EXPECT_EQ(Names("menuFile menuView menu_Debug menuTools menuWindow menu_Help"), EntryNames(form.menubar->actions()));
    const QStringList titles = {"&File", "&View", "&Debug", "&Tools", "&Window", "&Help"};
    // The ampersand is part of the text and marks the mnemonic, so a lost or moved access key
    // fails here too.
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_EQ(titles[i], form.menubar->actions()[i]->text());
    struct MenuCase {
        QMenu *menu;
        const char *entries;
    };
    // Adjacent literals join into one string, so a list that runs over two lines needs the space
    // before the break. Without it two names would merge into one.
    const MenuCase menus[] = {
        {form.menuFile, "menuFileNew actionFileOpen - actionFileSave actionFileSaveProjAs actionFileSaveAll - "
                        "menuFileRecentProjects menuFileRecentPrograms - actionFileExit"},
        {form.menuFileNew, "actionFileNewProject - actionFileNewProjectWizard"},
        {form.menu_Debug, "menuConnect actionDebugStop actionDebugContinue actionDebugHalt menuReset - "
                          "actionDebugStepOver actionDebugStepInto actionDebugStepOut"},
        {form.menuConnect, "actionDebugDownloadReset actionDebugAttach actionDebugAttachHalt"},
        {form.menuReset, "actionDebugResetBreakAtSymbol actionDebugResetHalt actionDebugResetRun"},
        {form.menuTools, "actionToolsVexloSettings actionToolsTraceSettings actionToolsPreferences actionToolsSysVars"},
        {form.menu_Help, "actionHelpManual actionHelpCommands - actionHelpAbout"},
        {form.menuViewToolbars,
         "actionToolbarShowBreakpoints actionToolbarShowDebug actionToolbarShowFile actionToolbarShowViews"},
    };
    for (const MenuCase &c : menus)
        EXPECT_EQ(Names(c.entries), EntryNames(c.menu->actions())) << c.menu->objectName().toStdString();
    // Filled at run time.
    EXPECT_TRUE(form.menuWindow->actions().isEmpty());
    EXPECT_TRUE(form.menuFileRecentProjects->actions().isEmpty());
    EXPECT_TRUE(form.menuFileRecentPrograms->actions().isEmpty());
    // Five groups of tool windows, then the toolbars and full screen.
    const QStringList view = EntryNames(form.menuView->actions());
    // Four separators divide the five groups. That leaves 23 real entries, of which the toolbars
    // submenu is the last but one.
    EXPECT_EQ(27, view.size());
    EXPECT_EQ(4, view.count(QStringLiteral("-")));
    EXPECT_EQ(QStringLiteral("menuViewToolbars"), view[view.size() - 2]);
    EXPECT_TRUE(view.contains(QStringLiteral("actionWindowShowVexloWebControl")));
}

TEST_F(MainWindowForm, ToolbarsAreTopOnlyAndTheViewToolbarIsSorted)
{
    // The titles below pair with these bars by index, so both lists must keep the same order.
    const QList<CToolBar *> bars = {form.toolBarFile, form.toolBarView, form.toolBarDebug, form.toolBarBreakpoints};
    const QStringList titles = {"File", "View", "Debug", "Breakpoints"};
    for (int i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(titles[i], bars[i]->windowTitle());
        // allowedAreas tells where the user may drag the bar, toolBarArea where the form has put
        // it. Either could be right while the other is wrong.
        EXPECT_EQ(Qt::TopToolBarArea, bars[i]->allowedAreas());
        EXPECT_EQ(Qt::TopToolBarArea, window.toolBarArea(bars[i]));
        EXPECT_EQ(QSize(16, 16), bars[i]->iconSize());
    }
    EXPECT_EQ(QStringLiteral("Clears All Breakpoints"), form.toolBarBreakpoints->toolTip());
    EXPECT_EQ(Names("actionFileNewProject actionFileOpen actionFileSaveAll"), EntryNames(form.toolBarFile->actions()));
    const QStringList view = EntryNames(form.toolBarView->actions());
    // A sorted copy is compared with the real order, by object name and not by the text the user
    // sees. A new button therefore has to go in at its alphabetical place in the form.
    QStringList sorted = view;
    sorted.sort();
    EXPECT_EQ(20, view.size());
    EXPECT_EQ(sorted, view);
    EXPECT_FALSE(view.contains(QStringLiteral("actionWindowShowVexloWebControl"))) << "the View menu only";
    EXPECT_EQ(Names("actionBreakSetOnSrc actionBreakClearAll actionBreakSetOnData actionBreakClearAllOnData"),
              EntryNames(form.toolBarBreakpoints->actions()));
    // With the default policy QMainWindow offers its own popup menu for switching toolbars and
    // docks on a right click.
    EXPECT_EQ(Qt::NoContextMenu, window.contextMenuPolicy()) << "no menu of toolbars and docks";
}

TEST_F(MainWindowForm, DocksStartInTheirAreasNeverAtTheTop)
{
    const QList<CDockWindow *> docks = window.findChildren<CDockWindow *>();
    // findChildren searches the whole tree below the window, so a dock counts wherever it is
    // nested. A new tool window in the form changes this number.
    ASSERT_EQ(24, docks.size());
    struct DockCase {
        CDockWindow *dock;
        const char *title;
        Qt::DockWidgetArea area;
        const char *contents;
    };
    // A sample of the docks that covers the left, right and bottom areas. The rules that hold for
    // every dock are checked in the loop over all of them further down.
    const DockCase cases[] = {
        {form.dockWidgetMemory1, "Memory Content 1", Qt::BottomDockWidgetArea, "dockWidgetContents1"},
        {form.dockWidgetDisassembly, "Disassembly", Qt::RightDockWidgetArea, "dockWidgetContents5"},
        {form.dockWidgetWatches, "Watches", Qt::RightDockWidgetArea, "dockWidgetContents"},
        {form.dockWidgetInstrTrace, "Execution Trace", Qt::LeftDockWidgetArea, "dockWidgetContents_2"},
        {form.dockWidgetCodeProfile, "Code Profile", Qt::LeftDockWidgetArea, "dockWidgetContents_121"},
        {form.dockWidgetVexloWebControl, "Vexlo Control Panel", Qt::BottomDockWidgetArea, "dockWidgetContents_14"},
    };
    for (const DockCase &c : cases) {
        EXPECT_EQ(QLatin1String(c.title), c.dock->windowTitle());
        EXPECT_EQ(c.area, window.dockWidgetArea(c.dock)) << c.title;
        EXPECT_EQ(QLatin1String(c.contents), c.dock->widget()->objectName());
    }
    for (CDockWindow *dock : docks) {
        EXPECT_FALSE(dock->isAreaAllowed(Qt::TopDockWidgetArea)) << dock->objectName().toStdString();
        // Click focus means that a dock takes the focus from the mouse but is no stop for the Tab
        // key.
        EXPECT_EQ(Qt::ClickFocus, dock->focusPolicy());
    }
    // dockOptions is a set of flags. Each one is tested by itself, so further options may be set
    // without failing the test.
    EXPECT_TRUE(window.dockOptions() & QMainWindow::AllowNestedDocks);
    EXPECT_TRUE(window.dockOptions() & QMainWindow::AllowTabbedDocks);
    EXPECT_EQ(QTabWidget::Triangular, window.tabShape());
    EXPECT_EQ(QStringLiteral("Tavix - The Vexlo Debugger"), window.windowTitle());
}

TEST_F(MainWindowForm, ActionsStartWithTheFlagsOfTheForm)
{
    // Full screen shares the name prefix of the tool window actions but opens no tool window, so
    // it is left out. The count together with the two checks by name pins down which windows can
    // be shown before anything is bound.
    int enabledShowActions = 0;
    for (QAction *a : form.menuView->actions())
        if (a->objectName().startsWith(QLatin1String("actionWindowShow")) && a != form.actionWindowShowFullScreen)
            enabledShowActions += a->isEnabled() ? 1 : 0;
    EXPECT_EQ(2, enabledShowActions) << "Console and Terminal";
    EXPECT_TRUE(form.actionWindowShowConsole->isEnabled());
    EXPECT_TRUE(form.actionWindowShowTerminal->isEnabled());
    EXPECT_FALSE(form.actionViewSource->isVisible());
    EXPECT_FALSE(form.actionDebugContinue->isEnabled());
    // The form leaves these unchecked even though it places the toolbars, so the check marks have
    // to be set after setupUi.
    for (QAction *a : {form.actionToolbarShow, form.actionToolbarShowDebug, form.actionToolbarShowBreakpoints})
        EXPECT_TRUE(a->isCheckable() && !a->isChecked());
    EXPECT_FALSE(form.actionFileSaveProjAs->isIconVisibleInMenu());
    EXPECT_FALSE(form.actionHelpAbout->isIconVisibleInMenu());
    EXPECT_TRUE(form.actionFileOpen->isIconVisibleInMenu());
    // The three contexts differ in reach: the application shortcut works from any window of the
    // program, the window shortcut while its window is active, and the last kind only while the
    // focus is in the widget that holds the action or in one of its children.
    EXPECT_EQ(Qt::ApplicationShortcut, form.actionSetDevice->shortcutContext());
    EXPECT_EQ(Qt::WidgetWithChildrenShortcut, form.actionDebugRunTo->shortcutContext());
    EXPECT_EQ(Qt::WindowShortcut, form.actionFileOpen->shortcutContext());
    // Without NoRole, Qt on macOS may recognise the text as a preferences entry and move the
    // action into the application menu.
    EXPECT_EQ(QAction::NoRole, form.actionToolsPreferences->menuRole());
    // A doubled ampersand shows one ampersand and marks no mnemonic.
    EXPECT_EQ(QStringLiteral("Download && Reset Program"), form.actionDebugDownloadReset->text());
    // Qt derives the icon text from the text when none is set: it drops mnemonic marks and turns
    // "&&" into "&". Tool buttons and tool tips use this form.
    EXPECT_EQ(QStringLiteral("Download & Reset Program"), form.actionDebugDownloadReset->iconText());
    EXPECT_EQ(QStringLiteral("Reset & Break At Symbol"), form.actionDebugResetBreakAtSymbol->iconText());
    // Actions no menu shows carry their command's title.
    EXPECT_EQ(GuiAction::GetRecord(ACTION_TARGET_WRITE_U32).ToolTip, form.actionTargetWriteU32->text());
}

// --- On the main window: panels and binding ---------------------------------------------

using MainWindowPanels = MainWindowFixture;

// The toolbar keeps the order of the Debug menu, with a panel in place of each of the two mode
// submenus.
TEST_F(MainWindowPanels, PanelsSitBetweenTheDebugActions)
{
    CToolBar *bar = m_main->form.toolBarDebug;
    QStringList order;
    for (QAction *a : bar->actions()) {
        QWidget *w = bar->widgetForAction(a);
        // widgetForAction returns the panel for an embedded widget but a plain tool button for an
        // ordinary action. Only a name that ends in "Panel" is taken from the widget, any other
        // entry goes by its action's name.
        order << (w && (w->objectName().endsWith(QLatin1String("Panel"))) ? w->objectName() : a->objectName());
    }
    EXPECT_EQ(Names("ConnectPanel actionDebugStop actionDebugContinue actionDebugHalt ResetPanel actionDebugStepOver "
                    "actionDebugStepInto actionDebugStepOut"),
              order);
    const Ui_ConnectPanel &connect = m_main->connectPanel;
    const Ui_ResetPanel &reset = m_main->resetPanel;
    // The button opens the very menu object that the Debug menu holds, so a change to its entries
    // shows in both places.
    EXPECT_EQ(m_main->form.menuConnect, connect.buttonConnectMenu->menu());
    EXPECT_EQ(m_main->form.menuReset, reset.buttonResetMenu->menu());
    for (QToolButton *b : {connect.buttonConnect, connect.buttonConnectMenu, reset.buttonReset, reset.buttonResetMenu})
        EXPECT_EQ(Qt::NoFocus, b->focusPolicy()) << "clicking leaves the focus where it was";
    for (QToolButton *b : {connect.buttonConnectMenu, reset.buttonResetMenu}) {
        // InstantPopup opens the menu on the press itself and triggers no action of the button.
        EXPECT_EQ(QToolButton::InstantPopup, b->popupMode());
        EXPECT_EQ(QStringLiteral("QToolButton::menu-indicator{image:none;}"), b->styleSheet()) << "no arrow of the style";
    }
    for (QWidget *panel : {connect.buttonConnect->parentWidget(), reset.buttonReset->parentWidget()})
        EXPECT_EQ(QSize(98, 22), panel->maximumSize());
    // The mode menus' own actions carry the two commands.
    EXPECT_EQ(m_main->form.menuConnect->menuAction(), GuiAction::GetAction(ACTION_DEBUG_START));
    // Code that asks the command table for the reset command therefore gets the submenu's entry,
    // not one of the three reset modes inside it.
    EXPECT_EQ(m_main->form.menuReset->menuAction(), GuiAction::GetAction(ACTION_DEBUG_RESET));
}

// Start is not called here, so the texts checked first are already in place when the main window's
// constructor returns.
TEST_F(MainWindowPanels, MainButtonsShowTheCurrentMode)
{
    const Ui_ConnectPanel &connect = m_main->connectPanel;
    // The tip of a main button is the tip of the current mode's action plus the command's key in
    // brackets. The key belongs to the command and stays the same when the mode changes.
    const QString startKey = QStringLiteral(" (") + GuiAction::GetShortcut(ACTION_DEBUG_START) + QLatin1Char(')');
    EXPECT_EQ(m_main->form.actionDebugDownloadReset->toolTip() + startKey, connect.buttonConnect->toolTip())
        << "the initial connect mode";
    EXPECT_EQ(m_main->form.actionDebugResetBreakAtSymbol->toolTip() + QStringLiteral(" (F4)"),
              m_main->resetPanel.buttonReset->toolTip())
        << "the initial reset mode";

    // The handler is called directly with a variable and its new value. It returns true for a mode
    // the menu offers, and the button then takes over tool tip, status tip and icon of that mode's
    // action.
    EXPECT_TRUE(m_main->OnSysVarConnectModeChanged(VAR_CONNECT_MODE, CM_ATTACH));
    EXPECT_EQ(m_main->form.actionDebugAttach->toolTip() + startKey, connect.buttonConnect->toolTip());
    EXPECT_EQ(m_main->form.actionDebugAttach->statusTip(), connect.buttonConnect->statusTip());
    // QIcon has no equality operator. Copies of one icon share the cache key, so equal keys mean
    // the same icon.
    EXPECT_EQ(m_main->form.actionDebugAttach->icon().cacheKey(), connect.buttonConnect->icon().cacheKey());
    // A refused value must not leave the button half changed, hence the second look at the tip
    // after the false result.
    EXPECT_FALSE(m_main->OnSysVarConnectModeChanged(VAR_CONNECT_MODE, CM_OPEN_ONLY)) << "no mode of the menu";
    EXPECT_EQ(m_main->form.actionDebugAttach->toolTip() + startKey, connect.buttonConnect->toolTip()) << "unchanged";
    EXPECT_TRUE(m_main->OnSysVarResetModeChanged(VAR_RESET_MODE, RM_RESET_AND_RUN));
    EXPECT_EQ(m_main->form.actionDebugResetRun->statusTip(), m_main->resetPanel.buttonReset->statusTip());
}

TEST_F(MainWindowPanels, EveryActionBindsToItsCommandRecord)
{
    // Taken after the constructor but before the start-up, so the later comparison shows that
    // starting up adds no unlinked name.
    const QStringList before = GuiAction::GetUnlinkedNames();
    QStringList warnings;
    // qInstallMessageHandler takes a plain function pointer, so the lambda can't capture the list
    // and reaches it through a static pointer. The handler has to be removed before the list goes
    // out of scope.
    static QStringList *sink = nullptr;
    sink = &warnings;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { *sink << text; });
    Start();
    // A failed ASSERT inside Start returns from Start only, so this line still runs and the
    // handler doesn't outlive the list.
    qInstallMessageHandler(nullptr);
    for (const FORM_ACTION &row : kFormActions) {
        // Each row holds a pointer to a member of the form, which is applied to this window's
        // form. The link is then checked both ways, from id to action and from action to id.
        QAction *action = m_main->form.*row.Member;
        EXPECT_EQ(action, GuiAction::GetAction(row.CommandId)) << row.ObjectName;
        EXPECT_EQ(row.CommandId, GuiAction::GetId(action)) << row.ObjectName;
    }
    // The table windows' find action is their form's own: the command table
    // has no record of it (ModelViewWindowForm.h), and it is not reported.
    const QString ownAction = QStringLiteral("actionFindItem");
    EXPECT_EQ(before, GuiAction::GetUnlinkedNames());
    EXPECT_FALSE(GuiAction::GetUnlinkedNames().contains(ownAction));
    // Every named action of the window's tree (forms, panels, tool windows) found its record.
    for (const QAction *a : m_main->findChildren<QAction *>())
        if (!a->objectName().isEmpty() && a->objectName() != ownAction) {
            // The lookup gives an index, and a negative one means that no record has the name.
            // Actions without a name are skipped, as there is nothing to look them up by.
            EXPECT_GE(GuiAction::FindByObjectName(a->objectName()), 0) << a->objectName().toStdString();
        }
    EXPECT_TRUE(warnings.filter(QStringLiteral("could not be linked")).isEmpty()) << warnings.join('\n').toStdString();

    // The record gives shortcut, status tip and tool tip; the record's name
    // differs from the action's in case only here.
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+O")), m_main->form.actionFileOpen->shortcut());
    EXPECT_EQ(QStringLiteral("Opens a document"), m_main->form.actionFileOpen->statusTip());
    // The tool tip is the record's text with the shortcut in brackets. Save all has no shortcut,
    // so its tip further down ends without brackets.
    EXPECT_EQ(QStringLiteral("Open document (Ctrl+O)"), m_main->form.actionFileOpen->toolTip());
    EXPECT_TRUE(m_main->form.actionFileSaveAll->shortcut().isEmpty());
    EXPECT_EQ(QStringLiteral("Save all documents"), m_main->form.actionFileSaveAll->toolTip());
    // The record spells the name with a capital L, so binding has to ignore case. An exact
    // comparison would leave the call graph action unlinked.
    EXPECT_EQ(QStringLiteral("actionViewCalLGraph"), GuiAction::GetRecord(ACTION_VIEW_CALL_GRAPH).ObjectName);
    EXPECT_EQ(m_main->form.actionViewCallGraph, GuiAction::GetAction(ACTION_VIEW_CALL_GRAPH));

    // Window-wide shortcuts: the commands are on the main window, except the
    // ones kept to their menus; the windows' standard actions are not, as
    // they would clash with those of the focused window.
    const QList<QAction *> onWindow = m_main->actions();
    // actions() lists what was added to the window itself, not what its menus hold. That is what
    // lets a shortcut work while its menu is closed.
    EXPECT_TRUE(onWindow.contains(m_main->form.actionDebugStepOver));
    EXPECT_TRUE(onWindow.contains(m_main->form.menuConnect->menuAction()));
    EXPECT_FALSE(onWindow.contains(m_main->form.actionExecReset));
    // The loop relies on the standard actions having consecutive ids, both ends included. An id
    // put between them is checked as well.
    for (int id = ACTION_WIN_ADD; id <= ACTION_WIN_SET_DISPLAY_FORMAT_HEX; ++id)
        EXPECT_FALSE(onWindow.contains(m_main->GetStandardAction(id))) << id;
    EXPECT_TRUE(m_main->isWindow());
    // Without a project the product title alone; once an earlier main window
    // of this process closed its project, the empty new project's name leads.
    const QString title = m_main->windowTitle();
    // Which title appears depends on the tests that ran before in this process, so both are
    // accepted and the test passes alone as well as in a full run.
    EXPECT_TRUE(title == GetProductTitle(true, true) || title == GetProductTitle(true, true) + QStringLiteral(" - New Project"))
        << title.toStdString();
}

} // namespace
