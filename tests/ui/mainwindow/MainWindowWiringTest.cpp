// The main window's tool windows, the handlers its actions reach, and the selection mesh between all windows.
#include "MainWindowFixture.h"

#include "ui/data/memory/MemoryWindow.h"
#include "ui/data/breakpoints/WatchpointWindow.h"
#include "ui/data/browsers/CallStackWindow.h"
#include "ui/data/browsers/FunctionsWindow.h"
#include "ui/data/browsers/SourceFilesWindow.h"
#include "ui/data/symbols/GlobalsWindow.h"
#include "ui/data/symbols/LocalsWindow.h"
#include "ui/data/symbols/WatchWindow.h"
#include "ui/code/SourceWindow.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/code/FindResultsWindow.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/framework/Appearance.h"
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ToolBar.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/connection/TerminalWindow.h"
#include "ui/connection/VexloWebControlWindow.h"
#include "ui/mainwindow/ConsoleWindow.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/trace/CallGraphWindow.h"
#include "ui/trace/CodeProfileWindow.h"
#include "ui/trace/DataGraphWindow.h"
#include "ui/trace/InstrTraceWindow.h"
#include "ui/trace/MemoryUsageWindow.h"
#include "ui/trace/TimelineWindow.h"

#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/WindowTestHost.h"

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <map>
#include <set>

namespace {

using TestSupport::ConsoleLines;
using TestSupport::MainWindowFixture;

// What the recording windows heard, in order, across all of them.
struct Recording {
    QStringList selections;   // "<window> <kind>" per delivery
    bool viewSourceArgsSeen = false;  // a window saw View.Source's arguments already set
};
Recording *g_recording = nullptr;

// A tool window that records what the main window hands it.
class CRecordingWindow : public CWindow {
public:
    CRecordingWindow(QWidget *parent, const QString &name) : CWindow(parent, name) {}
    int fonts = 0, preferences = 0, colors = 0;
    // Fonts, preferences and the refreshes that end their batches, in the order they came.
    QStringList settings;
    QString GetName() override { return GetDock() ? CWindow::GetName() : objectName(); }
    void SetFont(int, QFont &) override
    {
        ++fonts;
        settings << QStringLiteral("font");
    }
    void SetPreference(int, int) override
    {
        ++preferences;
        settings << QStringLiteral("preference");
    }
    void SetColor(int, QColor &) override { ++colors; }

protected:
    void OnSrcLocSelected(CSrcLoc, int) override { Record(QStringLiteral("srcloc")); }
    void OnInstrSelected(I64) override { Record(QStringLiteral("instr")); }
    void OnSettingsApplied() override { settings << QStringLiteral("applied"); }

private:
    void Record(const QString &kind)
    {
        if (!g_recording)
            return;
        g_recording->selections << GetName() + QLatin1Char(' ') + kind;
        if (!GuiAction::GetArgs(ACTION_VIEW_SOURCE).isEmpty())
            g_recording->viewSourceArgsSeen = true;
    }
};

// The entries as runs of equal ones: "font*11 applied" is eleven fonts, then one refresh.
QString Runs(const QStringList &entries)
{
    QStringList runs;
    for (int i = 0; i < entries.size();) {
        int n = 1;
        while (i + n < entries.size() && entries[i + n] == entries[i])
            ++n;
        runs << (n > 1 ? entries[i] + QLatin1Char('*') + QString::number(n) : entries[i]);
        i += n;
    }
    return runs.join(QLatin1Char(' '));
}

// The main window with recording windows in place of every tool window.
class MainWindowWithRecorders : public MainWindowFixture {
protected:
    void SetUp() override
    {
        SetToolWindowFactory([](int id, QWidget *parent) -> CWindow * {
            return new CRecordingWindow(parent, QString::fromLatin1(kToolWindows[id].Name));
        });
        MainWindowFixture::SetUp();
        g_recording = &m_recording;
    }
    void TearDown() override
    {
        g_recording = nullptr;
        MainWindowFixture::TearDown();
    }
    CRecordingWindow *Recorder(int id) { return static_cast<CRecordingWindow *>(Tool(id)); }

    Recording m_recording;
};

// The window is of that class.
template <class T>
bool Is(QObject *window)
{
    return qobject_cast<T *>(window) != nullptr;
}

using MainWindowTools = MainWindowFixture;

TEST_F(MainWindowTools, ToolWindowsSitInTheirRenamedDocks)
{
    // The first paint comes without the windows hidden at a first start:
    // those that gather nothing (the call stack, memory 2 to 4, global and
    // local data, call graph, timeline, memory usage, control panel, source
    // files, find results, the data graph without expressions) are built
    // when first needed, those that keep what the session gathers (data
    // breakpoints, disassembly, watched data, code profile, instruction
    // trace, terminal) as the start-up slot begins.
    EXPECT_EQ(7, m_main->GetWindowList().size());
    Start();
    EXPECT_EQ(13, m_main->GetWindowList().size());
    for (int id = 0; id < TOOL_WINDOW_COUNT; ++id)
        (void)Tool(id);
    const QList<CWindow *> windows = m_main->GetWindowList();
    ASSERT_EQ(26, windows.size());
    EXPECT_EQ(m_main, windows.last());
    EXPECT_EQ(24, m_main->GetDockList().size());
    EXPECT_EQ(4, m_main->GetToolbarList().size());
    EXPECT_EQ(20, m_main->GetShowActionCount());
    // Every tool window and its class, one row each.
    const std::map<int, bool (*)(QObject *)> real = {
        {TOOL_WINDOW_CONSOLE, &Is<CConsoleWindow>},
        {TOOL_WINDOW_SOURCE, &Is<CSourceWindow>},
        {TOOL_WINDOW_REGISTERS, &Is<CRegisterWindow>},
        {TOOL_WINDOW_BREAKPOINTS, &Is<CBreakpointWindow>},
        {TOOL_WINDOW_MEMORY1, &Is<CMemoryWindow>},
        {TOOL_WINDOW_MEMORY2, &Is<CMemoryWindow>},
        {TOOL_WINDOW_MEMORY3, &Is<CMemoryWindow>},
        {TOOL_WINDOW_MEMORY4, &Is<CMemoryWindow>},
        {TOOL_WINDOW_INSTR_TRACE, &Is<CInstrTraceWindow>},
        {TOOL_WINDOW_CODE_PROFILE, &Is<CCodeProfileWindow>},
        {TOOL_WINDOW_VEXLO_CONTROL_PANEL, &Is<CVexloWebControlWindow>},
        {TOOL_WINDOW_WATCHPOINTS, &Is<CWatchpointWindow>},
        {TOOL_WINDOW_CALL_STACK, &Is<CCallStackWindow>},
        {TOOL_WINDOW_FUNCTIONS, &Is<CFunctionsWindow>},
        {TOOL_WINDOW_SOURCE_FILES, &Is<CSourceFilesWindow>},
        {TOOL_WINDOW_DISASSEMBLY, &Is<CDisassemblyWindow>},
        {TOOL_WINDOW_GLOBAL_DATA, &Is<CGlobalsWindow>},
        {TOOL_WINDOW_LOCAL_DATA, &Is<CLocalsWindow>},
        {TOOL_WINDOW_WATCHED_DATA, &Is<CWatchWindow>},
        {TOOL_WINDOW_TERMINAL, &Is<CTerminalWindow>},
        {TOOL_WINDOW_MEMORY_USAGE, &Is<CMemoryUsageWindow>},
        {TOOL_WINDOW_CALL_GRAPH, &Is<CCallGraphWindow>},
        {TOOL_WINDOW_TIMELINE, &Is<CTimelineWindow>},
        {TOOL_WINDOW_FIND_RESULTS, &Is<CFindResultsWindow>},
        {TOOL_WINDOW_DATA_GRAPH, &Is<CDataGraphWindow>},
    };
    for (int id = 0; id < TOOL_WINDOW_COUNT; ++id) {
        EXPECT_TRUE(windows.mid(0, windows.size() - 1).contains(Tool(id))) << kToolWindows[id].Name;
        const auto it = real.find(id);
        ASSERT_NE(real.end(), it) << kToolWindows[id].Name << " has no row";
        EXPECT_TRUE(it->second(Tool(id))) << kToolWindows[id].Name;
    }
    // The break commands and side bars reach the same breakpoint window through its accessor.
    EXPECT_EQ(Tool(TOOL_WINDOW_BREAKPOINTS), CBreakpointWindow::Existing());
    // The channel commands reach the terminal the same way.
    EXPECT_EQ(Tool(TOOL_WINDOW_TERMINAL), CTerminalWindow::GetInstance());
    // The trace window's selection reaches the same timeline.
    EXPECT_EQ(Tool(TOOL_WINDOW_TIMELINE), CTimelineWindow::GetInstance());
    // Window.Add reaches the data graph the same way.
    EXPECT_EQ(Tool(TOOL_WINDOW_DATA_GRAPH), CDataGraphWindow::GetInstance());
    // The docks carry the windows' names; the memory docks one title.
    struct DockCase {
        int window;
        const char *name;
        const char *title;
    };
    const DockCase docks[] = {
        {TOOL_WINDOW_WATCHED_DATA, "Watched Data", "Watched Data"},
        {TOOL_WINDOW_INSTR_TRACE, "Instruction Trace", "Instruction Trace"},
        {TOOL_WINDOW_CODE_PROFILE, "Code Profile", "Code Profile"},
        {TOOL_WINDOW_MEMORY1, "Memory Content1", "Memory Content"},
        {TOOL_WINDOW_MEMORY4, "Memory Content4", "Memory Content"},
        {TOOL_WINDOW_VEXLO_CONTROL_PANEL, "Vexlo Control Panel", "Vexlo Control Panel"},
        {TOOL_WINDOW_TERMINAL, "Terminal", "Terminal"},
        {TOOL_WINDOW_CALL_GRAPH, "Call Graph", "Call Graph"},
        {TOOL_WINDOW_TIMELINE, "Timeline", "Timeline"},
        {TOOL_WINDOW_DATA_GRAPH, "Data Graph", "Data Graph"},
    };
    for (const DockCase &c : docks) {
        CDockWindow *dock = Tool(c.window)->GetDock();
        ASSERT_NE(nullptr, dock) << c.name;
        EXPECT_EQ(QLatin1String(c.name), dock->objectName());
        EXPECT_EQ(QLatin1String(c.title), dock->windowTitle());
        EXPECT_EQ(Tool(c.window), dock->widget());
        EXPECT_EQ(Tool(c.window), dock->focusProxy());
    }
    EXPECT_EQ(Tool(TOOL_WINDOW_CALL_STACK), m_main->GetWindowOfShowAction(m_main->form.actionWindowShowCallStack));
    EXPECT_EQ(nullptr, m_main->GetWindowOfShowAction(m_main->form.actionWindowShowMemory)) << "its own handler";
    // The source window is the central widget and the active code window.
    EXPECT_EQ(Tool(TOOL_WINDOW_SOURCE), m_main->centralWidget());
    EXPECT_EQ(nullptr, Tool(TOOL_WINDOW_SOURCE)->GetDock());
    EXPECT_TRUE(Tool(TOOL_WINDOW_SOURCE)->IsActive());
    EXPECT_FALSE(Tool(TOOL_WINDOW_DISASSEMBLY)->IsActive());
    m_main->SetActiveCodeWindow(Tool(TOOL_WINDOW_DISASSEMBLY));
    EXPECT_FALSE(Tool(TOOL_WINDOW_SOURCE)->IsActive());
    EXPECT_TRUE(Tool(TOOL_WINDOW_DISASSEMBLY)->IsActive());

    // The default layout of a first start.
    QStringList shown;
    for (CDockWindow *dock : m_main->GetDockList())
        if (!dock->isHidden())
            shown << dock->objectName();
    shown.sort();
    EXPECT_EQ((QStringList{"Console", "Functions", "Memory Content1", "Registers"}), shown);
    for (CToolBar *bar : m_main->GetToolbarList())
        EXPECT_EQ(bar == m_main->form.toolBarDebug, !bar->isHidden()) << bar->windowTitle().toStdString();
    EXPECT_TRUE(m_main->form.actionToolbarShowDebug->isChecked());
    EXPECT_EQ(CMainWindow::PERSPECTIVE_DEBUG, m_main->GetPerspective());
}

TEST_F(MainWindowWithRecorders, EveryWindowHearsTheFontsAndPreferences)
{
    // Each window refreshes once for all fonts and once for all preferences,
    // after the last of each: a refresh before the last shows a value that
    // the next one changes, and one that never comes shows none.
    const QString prepared = QStringLiteral("font*%1 applied preference*%2 applied")
                                 .arg(int(FONT_COUNT))
                                 .arg(int(SYSVAR_COUNT - SYSVAR_FIRST_PREF));
    for (int id = 0; id < TOOL_WINDOW_COUNT; ++id) {
        EXPECT_EQ(FONT_COUNT, Recorder(id)->fonts) << kToolWindows[id].Name;
        EXPECT_EQ(SYSVAR_COUNT - SYSVAR_FIRST_PREF, Recorder(id)->preferences) << kToolWindows[id].Name;
        EXPECT_EQ(prepared, Runs(Recorder(id)->settings)) << kToolWindows[id].Name;
    }
    EXPECT_EQ(GetFont(FONT_APP), m_main->menuBar()->font()) << "the main window takes FONT_APP for its bars";
    // A session colour reaches every window.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_EDIT_COLOR, QStringLiteral("COLOR_PC_ACTIVE"), QStringLiteral("#112233")));
    EXPECT_EQ(QColor(0x11, 0x22, 0x33), GetColor(COLOR_PC_ACTIVE));
    for (int id = 0; id < TOOL_WINDOW_COUNT; ++id)
        EXPECT_EQ(1, Recorder(id)->colors);
    EXPECT_EQ(0, GuiAction::Perform(ACTION_EDIT_FONT, QStringLiteral("FONT_SRC_CODE"),
                                    QStringLiteral("DejaVu Sans Mono,  11pt,  Normal")));
    EXPECT_EQ(2 * FONT_COUNT, Recorder(TOOL_WINDOW_SOURCE)->fonts) << "every kind again";
    EXPECT_EQ(prepared + QStringLiteral(" font*%1 applied").arg(int(FONT_COUNT)), Runs(Recorder(TOOL_WINDOW_SOURCE)->settings));
    ResetAppearance();
}

TEST_F(MainWindowWithRecorders, SelectionsReachEveryWindowAndTheMainWindowLast)
{
    Start();
    // Those built when first needed join after the start-up.
    for (int id = 0; id < TOOL_WINDOW_COUNT; ++id)
        (void)Tool(id);
    GuiAction::Reset(ACTION_VIEW_SOURCE);
    emit Tool(TOOL_WINDOW_CALL_STACK)->SrcLocSelected(CSrcLoc(3, 42, 0), 0);
    QStringList expected;
    for (CWindow *window : m_main->GetWindowList())
        if (window != m_main)
            expected << window->GetName() + QStringLiteral(" srcloc");
    EXPECT_EQ(TOOL_WINDOW_COUNT, expected.size());
    EXPECT_EQ(expected, m_recording.selections) << "the sender too, in creation order";
    EXPECT_FALSE(m_recording.viewSourceArgsSeen) << "the main window hears it after every tool window";
    EXPECT_EQ(QStringList{CSrcLoc(3, 42, 0).ToString()}, GuiAction::GetArgs(ACTION_VIEW_SOURCE));
    EXPECT_TRUE(m_main->form.actionViewSource->isEnabled()) << "the selection enables View.Source";

    // An instruction selection of no address clears what the last one left.
    m_recording.selections.clear();
    emit Tool(TOOL_WINDOW_MEMORY2)->InstrSelected(-1);
    EXPECT_EQ(TOOL_WINDOW_COUNT, m_recording.selections.size());
    EXPECT_TRUE(GuiAction::GetArgs(ACTION_VIEW_SOURCE).isEmpty());
    EXPECT_FALSE(m_main->form.actionViewSource->isEnabled());
    EXPECT_TRUE(GuiAction::IsEnabled(ACTION_VIEW_SOURCE, false)) << "still allowed as a command";
}

// --- Handlers -------------------------------------------------------------------------

using MainWindowHandlers = MainWindowFixture;

// The handlers this build has: every command of the form has one (checked below).
const std::set<QString> kBuiltHandlers = {
    "OnActionFileExitTriggered", "OnActionEditColorTriggered", "OnActionEditFontTriggered",
    "OnActionHelpAboutTriggered", "OnActionWindowShowTriggered", "OnActionWindowShowOtherTriggered",
    "OnActionWindowShowMemoryTriggered", "OnActionWindowShowFullScreenTriggered", "OnActionWindowCloseTriggered",
    "OnActionWindowSetDisplayFormatTriggered", "OnActionWindowClearTriggered", "OnActionToolbarShowTriggered",
    "OnActionToolbarCloseTriggered", "OnActionToolbarShowFileTriggered", "OnActionToolbarShowViewsTriggered",
    "OnActionToolbarShowDebugTriggered", "OnActionToolbarShowBreakpointsTriggered",
    // The project session's.
    "OnActionFileOpenTriggered", "OnActionFileSaveProjAsTriggered", "OnActionSetDeviceTriggered",
    "OnActionProjectAddSvdFileTriggered", "OnActionProjectSetCorePluginTriggered", "OnActionProjectSetOSPluginTriggered",
    "OnActionProjSetConsoleLogFileTriggered", "OnActionUtilLogTriggered", "OnActionScriptExecTriggered",
    "OnActionHelpCommandsTriggered",
    // The instruction trace window's View command.
    "OnActionViewInstrTraceTriggered",
    // The session, target access and breakpoint handler sets'.
    "OnActionDebugStartTriggered", "OnActionDebugStopTriggered", "OnActionDebugConnectTriggered",
    "OnActionDebugDisconnectTriggered", "OnActionDebugDownloadTriggered", "OnActionDebugContinueTriggered",
    "OnActionDebugHaltTriggered", "OnActionDebugResetTriggered", "OnActionDebugStepIntoTriggered",
    "OnActionDebugStepOverTriggered", "OnActionDebugStepOutTriggered", "OnActionDebugSetNextPCTriggered",
    "OnActionDebugSetNextStmntTriggered", "OnActionDebugRunToTriggered", "OnActionDebugSetResetModeTriggered",
    "OnActionDebugSetConnectModeTriggered", "OnActionDebugSetSteppingModeTriggered", "OnActionExecConnectTriggered",
    "OnActionExecResetTriggered", "OnActionExecDownloadTriggered", "OnActionExecCmdTriggered",
    "OnActionDebugReadIntoTraceCacheTriggered",
    "OnActionTargetSetRegTriggered", "OnActionTargetGetRegTriggered", "OnActionTargetWriteU8Triggered",
    "OnActionTargetWriteU16Triggered", "OnActionTargetWriteU32Triggered", "OnActionTargetWriteU64Triggered",
    "OnActionTargetReadU8Triggered", "OnActionTargetReadU16Triggered", "OnActionTargetReadU32Triggered",
    "OnActionTargetFillMemoryTriggered", "OnActionTargetLoadMemoryTriggered", "OnActionSetAccessWidthTriggered",
    "OnActionTargetSetEndianessTriggered", "OnActionElfGetBaseAddrTriggered", "OnActionElfGetEntryPointPCTriggered",
    "OnActionElfGetEntryFuncPCTriggered", "OnActionElfGetExprValueTriggered", "OnActionElfGetEndianessTriggered",
    "OnActionUtilSleepTriggered", "OnActionBreakSetTriggered", "OnActionBreakSetExTriggered",
    "OnActionBreakClearTriggered", "OnActionBreakEnableTriggered", "OnActionBreakDisableTriggered",
    "OnActionBreakClearAllTriggered", "OnActionBreakSetOnSrcTriggered", "OnActionBreakSetOnSrcExTriggered",
    "OnActionBreakClearOnSrcTriggered", "OnActionBreakEnableOnSrcTriggered", "OnActionBreakDisableOnSrcTriggered",
    "OnActionBreakEditTriggered", "OnActionBreakSetTypeTriggered", "OnActionBreakSetCommandTriggered",
    // The source window's.
    "OnActionViewLineTriggered", "OnActionViewPCLineTriggered",
    // The memory windows' commands.
    "OnActionViewMemoryTriggered", "OnActionTargetSaveMemoryTriggered",
    // The connection and trace configuration commands and their dialogs.
    "OnActionSetHostIFTriggered", "OnActionSetTargetIFTriggered", "OnActionSetTIFSpeedTriggered",
    "OnActionSetJTAGConfigTriggered", "OnActionProjectSetTraceSourceTriggered",
    "OnActionProjectSetTracePortWidthTriggered", "OnActionProjectSetTraceTimingTriggered",
    "OnActionProjectConfigSWOTriggered", "OnActionToolsVexloSettingsTriggered", "OnActionToolsTraceSettingsTriggered",
    // The data breakpoint commands and the file alias of the source files window.
    "OnActionBreakSetOnDataTriggered", "OnActionBreakClearOnDataTriggered", "OnActionBreakEnableOnDataTriggered",
    "OnActionBreakDisableOnDataTriggered", "OnActionBreakSetOnSymbolTriggered", "OnActionBreakClearOnSymbolTriggered",
    "OnActionBreakEnableOnSymbolTriggered", "OnActionBreakDisableOnSymbolTriggered",
    "OnActionBreakClearAllOnDataTriggered", "OnActionBreakEditOnDataTriggered", "OnActionBreakEditOnSymbolTriggered",
    "OnActionProjectAddFileAliasTriggered",
    // The disassembly window's View commands.
    "OnActionViewDisassemblyTriggered", "OnActionViewPCTriggered",
    // New projects, the preferences and the system variables.
    "OnActionFileNewProjectTriggered", "OnActionFileNewProjectWizardTriggered", "OnActionToolsPreferencesTriggered",
    "OnActionToolsSysVarsTriggered", "OnActionEditPreferenceTriggered", "OnActionEditSysVarTriggered",
    // The variable windows' commands.
    "OnActionWindowAddTriggered", "OnActionWindowRemoveTriggered", "OnActionWatchTriggered",
    "OnActionWatchDialogTriggered",
    // The file commands.
    "OnActionFileOpenRecentProgramTriggered", "OnActionFileLoadTriggered",
    "OnActionFileCloseTriggered", "OnActionFileCloseAllTriggered", "OnActionFileCloseAllButThisTriggered",
    "OnActionFileCloseAllUneditedTriggered", "OnActionFileSaveTriggered", "OnActionFileSaveAllTriggered",
    // The terminal's channel commands.
    "OnActionProjectSetSWOTriggered", "OnActionSetSemihostingTriggered", "OnActionConfigSemihostingTriggered",
    "OnActionSetMBXTriggered", "OnActionAddMBXSearchRangeTriggered",
    // The find commands and the user manual.
    "OnActionFileFindTriggered", "OnActionEditFindTriggered", "OnActionHelpManualTriggered",
    // The remaining window, view, path, probe file, breakpoint type and memory map commands.
    "OnActionWindowCloseAllTriggered", "OnActionWindowExpandAllTriggered", "OnActionWindowCollapseAllTriggered",
    "OnActionWindowDockTriggered", "OnActionWindowUndockTriggered", "OnActionEditDisplayFormatTriggered",
    "OnActionViewDataTriggered", "OnActionViewSourceTriggered", "OnActionViewNextResultTriggered",
    "OnActionViewPrevResultTriggered", "OnActionProjectAddRootPathTriggered", "OnActionProjectAddSearchPathTriggered",
    "OnActionProjectAddPathSubstituteTriggered", "OnActionProjectRelocateSymbolsTriggered",
    "OnActionSetVexloScriptTriggered", "OnActionSetVexloLogFileTriggered", "OnActionProjectSetBPTypeTriggered",
    "OnActionTargetLoadMemoryMapTriggered", "OnActionTargetAddMemorySegmentTriggered",
    // The data graph settings dialog.
    "OnActionToolsDataGraphSettingsTriggered",
    // The memory map and call graph View commands and Trace.Add.
    "OnActionViewMemoryMapTriggered", "OnActionViewCallGraphTriggered", "OnActionTraceTriggered",
};

TEST_F(MainWindowHandlers, EveryActionHasItsHandlerAndARefusalIsShownOnce)
{
    // The console's echo shows an answer and forgets it: here the answers
    // are read from the actions themselves.
    CConsoleWindow *console = CConsoleWindow::_GetSingleton();
    console->RemoveCommandListener(m_main);
    for (const FORM_ACTION &row : kFormActions) {
        const QString handler = QLatin1String(row.Handler);
        const bool built = m_main->metaObject()->indexOfSlot(QByteArray(row.Handler) + "()") >= 0;
        EXPECT_EQ(kBuiltHandlers.count(handler) == 1, built) << row.ObjectName;
        EXPECT_TRUE(built) << row.ObjectName << ": every command of the form has its handler";
    }

    // A refusal reaches the user in the console, once. A write of 64 bits
    // without a target is refused, not accepted without writing.
    console->AddCommandListener(m_main);
    EXPECT_EQ(GuiAction::RESULT_FAILED,
              GuiAction::Perform(ACTION_TARGET_WRITE_U64, QStringLiteral("0x20000000"), QStringLiteral("1")));
    EXPECT_EQ(QStringLiteral("Target.WriteU64 (0x20000000, 1): not connected"), ConsoleLines().last());
    EXPECT_TRUE(GuiAction::GetError(ACTION_TARGET_WRITE_U64).isEmpty()) << "shown once, then forgotten";
}

// The reset panel's button performs the Reset menu's command, a mode action
// sets its mode first; the panel then shows that mode. Without a target the
// command refuses.
TEST_F(MainWindowHandlers, PanelButtonsAndModeActionsRunTheirMenusCommand)
{
    // The answers are read from the actions, not from the console's echo.
    CConsoleWindow::_GetSingleton()->RemoveCommandListener(m_main);
    // As while connected.
    m_main->EnableResetControls(true);
    GuiAction::SetEnabled(ACTION_DEBUG_SET_RESET_MODE, true, true);
    QSignalSpy performed(m_main, &CWindow::ActionPerformed);
    emit m_main->resetPanel.buttonReset->pressed();
    ASSERT_EQ(1, performed.count());
    EXPECT_EQ(GuiAction::GetAction(ACTION_DEBUG_RESET), performed.last().first().value<QAction *>());
    EXPECT_EQ(QStringLiteral("not connected"), GuiAction::GetError(ACTION_DEBUG_RESET));

    *SysVars[VAR_RESET_MODE].Value = RM_RESET_HALT;
    GuiAction::Reset(ACTION_DEBUG_RESET);
    m_main->form.actionDebugResetRun->trigger();
    EXPECT_EQ(RM_RESET_AND_RUN, *SysVars[VAR_RESET_MODE].Value);
    EXPECT_EQ(m_main->form.actionDebugResetRun->statusTip(), m_main->resetPanel.buttonReset->statusTip());
    EXPECT_EQ(QStringLiteral("not connected"), GuiAction::GetError(ACTION_DEBUG_RESET));
    *SysVars[VAR_RESET_MODE].Value = RM_RESET_HALT;
}

TEST_F(MainWindowHandlers, ActionsRunBetweenTheMainWindowsSignalsExceptLogAndScript)
{
    QSignalSpy triggered(m_main, &CWindow::ActionTriggered);
    QSignalSpy performed(m_main, &CWindow::ActionPerformed);
    m_main->form.actionToolbarShowFile->trigger();
    // The menu entry runs Toolbar.Show or Toolbar.Close inside its own run, so the console echoes it.
    EXPECT_EQ(2, triggered.count());
    EXPECT_EQ(2, performed.count());
    EXPECT_EQ(m_main->form.actionToolbarShowFile->isChecked() ? m_main->form.actionToolbarShow
                                                              : m_main->form.actionToolbarClose,
              performed.first().first().value<QAction *>());
    EXPECT_EQ(m_main->form.actionToolbarShowFile, performed.last().first().value<QAction *>());
    for (QAction *quiet : {m_main->form.actionUtilLog, m_main->form.actionScriptExec}) {
        GuiAction::SetEnabled(GuiAction::GetId(quiet), true, true);
        quiet->trigger();
    }
    EXPECT_EQ(2, triggered.count()) << "Util.Log and Script.Exec are not echoed";
    EXPECT_EQ(2, performed.count());
}

TEST_F(MainWindowHandlers, TheConsoleEchoesTheCommandsOfTheMainWindowAndTheListedWindows)
{
    struct EchoCase {
        int window;  // -1: the main window
        bool echoed;
    };
    const EchoCase cases[] = {
        {-1, true},
        {TOOL_WINDOW_REGISTERS, true},
        {TOOL_WINDOW_MEMORY1, true},
        {TOOL_WINDOW_SOURCE, true},
        {TOOL_WINDOW_MEMORY2, false},
        {TOOL_WINDOW_FUNCTIONS, false},
        {TOOL_WINDOW_VEXLO_CONTROL_PANEL, false},
    };
    QAction *action = m_main->form.actionTargetWriteU64;
    for (const EchoCase &c : cases) {
        CWindow *window = c.window < 0 ? m_main : Tool(c.window);
        GuiAction::SetArgs(ACTION_TARGET_WRITE_U64, QStringLiteral("0x20000000"), QStringLiteral("7"));
        GuiAction::SetError(ACTION_TARGET_WRITE_U64, QStringLiteral("bus fault"));
        const int before = ConsoleLines().size();
        emit window->ActionPerformed(action);
        const QStringList lines = ConsoleLines();
        const QString name = window->objectName();
        if (c.echoed) {
            EXPECT_EQ(QStringLiteral("Target.WriteU64 (0x20000000, 7): bus fault"), lines.last()) << name.toStdString();
            EXPECT_TRUE(GuiAction::GetError(ACTION_TARGET_WRITE_U64).isEmpty()) << "shown once, then forgotten";
        } else {
            EXPECT_EQ(before, lines.size()) << name.toStdString();
            GuiAction::Reset(ACTION_TARGET_WRITE_U64);
        }
    }
}

TEST_F(MainWindowHandlers, ShellHandlersShowWindowsToolbarsAndTheAboutBox)
{
    Start();
    CDockWindow *stackDock = Tool(TOOL_WINDOW_CALL_STACK)->GetDock();
    ASSERT_TRUE(stackDock->isHidden());
    m_main->form.actionWindowShowCallStack->trigger();
    EXPECT_FALSE(stackDock->isHidden()) << "through the show-action map";
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_CLOSE, QStringLiteral("Call Stack")));
    EXPECT_TRUE(stackDock->isHidden());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_SHOW, QStringLiteral("call stack")));
    EXPECT_FALSE(stackDock->isHidden());
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_WINDOW_SHOW, QStringLiteral("Nowhere")));
    EXPECT_EQ(QStringLiteral("Window.Show (\"Nowhere\"): unknown window"), ConsoleLines().last());

    // The toolbar entries follow their toolbars both ways.
    EXPECT_TRUE(m_main->form.toolBarFile->isHidden());
    m_main->form.actionToolbarShowFile->trigger();
    EXPECT_FALSE(m_main->form.toolBarFile->isHidden());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_TOOLBAR_CLOSE, QStringLiteral("Debug")));
    EXPECT_TRUE(m_main->form.toolBarDebug->isHidden());
    EXPECT_FALSE(m_main->form.actionToolbarShowDebug->isChecked());

    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_SHOW_FULL_SCREEN, QStringLiteral("1")));
    EXPECT_TRUE(m_main->isFullScreen());
    EXPECT_EQ(QStringLiteral("Exit Full Screen"), m_main->form.actionWindowShowFullScreen->text());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_SHOW_FULL_SCREEN, QStringLiteral("0")));
    EXPECT_FALSE(m_main->isFullScreen());
    EXPECT_EQ(QStringLiteral("Enter Full Screen"), m_main->form.actionWindowShowFullScreen->text());

    struct ColorCase {
        const char *id, *value, *outcome;
    };
    const ColorCase colors[] = {
        {"NO_SUCH_COLOR", "#ffffff", "unknown color"},
        {"COLOR_PC_ACTIVE", "no colour", "invalid parameter"},
    };
    for (const ColorCase &c : colors) {
        EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_EDIT_COLOR, c.id, c.value));
        const QString shown = ConsoleLines().last();
        EXPECT_TRUE(shown.startsWith(QLatin1String("Edit.Color ")) && shown.contains(QLatin1String(c.outcome)))
            << shown.toStdString();
    }
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_EDIT_FONT, "FONT_APP", "no font"));
    EXPECT_TRUE(ConsoleLines().last().contains(QLatin1String("): invalid parameter"))) << ConsoleLines().last().toStdString();

    QString about;
    TestSupport::ModalWatcher watcher([&](QWidget *w) {
        if (auto *dialog = qobject_cast<CAboutDialog *>(w)) {
            about = dialog->windowTitle();
            dialog->buttonClose->click();
        }
    });
    EXPECT_EQ(0, GuiAction::Perform(ACTION_HELP_ABOUT));
    EXPECT_EQ(QStringLiteral("About Tavix"), about);
}

TEST_F(MainWindowHandlers, ExitClosesTheWindowAfterItsHandler)
{
    Start();
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_EXIT));
    EXPECT_TRUE(m_main->isVisible()) << "not within the handler";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_main->isVisible(); }, 2000));
    EXPECT_TRUE(m_main->IsClosing());
}

} // namespace
