// The classes of the tool windows: which class the main window creates for each of its windows.
#include "ui/mainwindow/ToolWindows.h"

#include "ui/mainwindow/ConsoleWindow.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/data/breakpoints/WatchpointWindow.h"
#include "ui/data/browsers/CallStackWindow.h"
#include "ui/data/browsers/FunctionsWindow.h"
#include "ui/data/browsers/SourceFilesWindow.h"
#include "ui/data/symbols/GlobalsWindow.h"
#include "ui/data/symbols/LocalsWindow.h"
#include "ui/data/symbols/WatchWindow.h"

#include "ui/code/DisassemblyWindow.h"
#include "ui/code/FindResultsWindow.h"
#include "ui/code/ExecProfile.h"
#include "ui/code/SourceTraceSync.h"
#include "ui/code/SourceWindow.h"
#include "ui/connection/TerminalWindow.h"
#include "ui/connection/VexloWebControlWindow.h"
#include "ui/code/SourceFileInfo.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/trace/CallGraphWindow.h"
#include "ui/trace/CodeProfileWindow.h"
#include "ui/trace/DataGraphWindow.h"
#include "ui/trace/InstrTraceWindow.h"
#include "ui/trace/MemoryUsageWindow.h"
#include "ui/trace/TimelineWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include "ui/data/memory/MemoryWindow.h"

#include <QPointer>

#include <QApplication>

namespace {

typedef CWindow *(*CREATE_WINDOW)(QWidget *pParent, const TOOL_WINDOW_INFO &info);

// The address ranges each code view registered for its execution counters.
QHash<const void *, QAddrRanges> &CodeViewRanges()
{
    static QHash<const void *, QAddrRanges> ranges;
    return ranges;
}

CWindow *Memory(QWidget *pParent, const TOOL_WINDOW_INFO &info)
{
    // Numbered by their docks, whatever order they are built in: object
    // names (and settings) MemoryWindow0 to MemoryWindow3.
    return new CMemoryWindow(pParent, Qt::WindowFlags(), info.Id - TOOL_WINDOW_MEMORY1);
}

CWindow *Breakpoints(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // The break commands and side bars reach the same window through its accessor.
    return CBreakpointWindow::_GetSingleton(pParent);
}

CWindow *Console(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // Messages logged before it existed wait in the console's ring for it.
    return CConsoleWindow::_GetSingleton(pParent);
}

CWindow *Source(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // Other windows and the command handlers reach it through its singleton;
    // source locations read the texts of its open documents.
    CSourceWindow *source = CSourceWindow::_GetSingleton(pParent);
    SetSrcTextProvider([window = QPointer<CSourceWindow>(source)](U32 fileIndex) {
        return window ? window->GetFilePlainText(fileIndex) : QString();
    });
    // Edits move the source-line breakpoints with their lines; an edited or
    // saved document no longer matches the program's lines.
    CSourceWindow::SetSrcBreakpointMover([](const CSrcLoc &loc, int delta) {
        if (CBreakpointWindow *breakpoints = CBreakpointWindow::Existing())
            breakpoints->Book().ShiftBPsOnSrc(loc, delta);
    });
    // The code profile reads the counts of what the code views show; ranges
    // registered before it exists reach it when it is made.
    SetExecProfileRangesHook([](const void *viewer, const QAddrRanges &ranges) {
        CodeViewRanges().insert(viewer, ranges);
        if (CCodeProfileWindow *profile = CCodeProfileWindow::GetInstance()) {
            profile->SetViewerRanges(viewer, ranges);
            profile->RequestData();
        }
    });
    CBreakpointBook::SetDocModifiedProvider([window = QPointer<CSourceWindow>(source)](U32 fileIndex) {
        if (!window)
            return false;
        for (const QString &path : window->GetFilePaths()) {
            const SRC_FILE_INFO &record = window->GetFile(path);
            if (record.FileNo == fileIndex)
                return window->IsDocumentModified(record.Key);
        }
        return false;
    });
    return source;
}

CWindow *Registers(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // One register window in the process: the project, the command handlers
    // and the script API reach the same one.
    return CRegisterWindow::_GetSingleton(pParent);
}

CWindow *InstrTrace(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // The timeline and the View.InstrTrace command reach it through its accessor;
    // the source window is the main window's central one.
    TRACE_SYNC_TARGETS targets;
    targets.SelectInSource = [](U32 pc) { SourceTraceSync::SelectTraceInst(CSourceWindow::_GetSingleton(), pc); };
    targets.ShowSelectionInSource = [](bool on) {
        SourceTraceSync::ShowTraceSelection(CSourceWindow::_GetSingleton(), on);
        // The disassembly keeps the trace's selected row highlighted without the focus.
        CDisassemblyWindow::SetTraceSelectionShown(on);
        if (CDisassemblyWindow *disassembly = CDisassemblyWindow::Existing())
            disassembly->Repaint();
    };
    targets.ShowInDisassembly = [](U32 pc) {
        if (CDisassemblyWindow *disassembly = CDisassemblyWindow::Existing())
            disassembly->ShowAddr(pc, false, false, true);
    };
    // The timeline follows the trace's selection and keeps the trace reading while it is open.
    targets.SelectInTimeline = [](I64 index) {
        if (CTimelineWindow *timeline = CTimelineWindow::GetInstance())
            timeline->SelectInst(index);
    };
    targets.IsTimelineOpen = [] {
        CTimelineWindow *timeline = CTimelineWindow::GetInstance();
        return timeline && timeline->IsOpen();
    };
    CInstrTraceWindow::SetSyncTargets(targets);
    // The source window follows the trace's selected instruction after line expansions in backtrace mode.
    SourceTraceSync::SetSelectedTraceAddrQuery([] {
        CInstrTraceWindow *trace = CInstrTraceWindow::GetInstance();
        return trace ? trace->GetBacktraceHighlightInst() : I64(-1);
    });
    return CInstrTraceWindow::_GetSingleton(pParent);
}

CWindow *CodeProfile(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // The profile is of interest while this window is open or the code
    // windows show counters: the main window knows both.
    QPointer<CMainWindow> main = pParent ? qobject_cast<CMainWindow *>(pParent->window()) : nullptr;
    if (main)
        CCodeProfileWindow::SetActiveQuery([main] { return main && main->IsCodeProfileActive(); });
    CCodeProfileWindow::SetFileOpener([](const QString &path) { CSourceWindow::_GetSingleton()->Open(path); });
    CCodeProfileWindow *profile = CCodeProfileWindow::_GetSingleton(pParent);
    for (auto it = CodeViewRanges().cbegin(); it != CodeViewRanges().cend(); ++it)
        profile->SetViewerRanges(it.key(), it.value());
    return profile;
}

CWindow *MemoryUsage(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // The View.MemoryMap command and the memory map commands reach it through its accessor.
    return CMemoryUsageWindow::_GetSingleton(pParent);
}

CWindow *Timeline(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // The trace window reaches it through its accessor.
    return CTimelineWindow::_GetSingleton(pParent);
}

CWindow *CallGraph(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    return new CCallGraphWindow(pParent);
}

CWindow *DataGraph(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // Window.Add and the program-file reload reach it through its accessor.
    return CDataGraphWindow::_GetSingleton(pParent);
}

CWindow *VexloWebControl(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    return new CVexloWebControlWindow(pParent);
}

CWindow *Terminal(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // The command handlers and the main window's reactions reach it through its accessor.
    return CTerminalWindow::_GetSingleton(pParent);
}

CWindow *CallStack(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // Its gate on the program's call stack is the one instance's.
    return CCallStackWindow::_GetSingleton(pParent);
}

CWindow *Watchpoints(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // The data breakpoint commands reach the same window through its accessor.
    return CWatchpointWindow::_GetSingleton(pParent);
}

CWindow *SourceFiles(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // Its tooltips tell the lines of a file open in the source window.
    CSourceFilesDataModel::SetDocLineCounter([](const QString &path) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            const auto *source = top->findChild<CSourceWindow *>();
            if (!source || source->GetTabNumber(path) == -1)
                continue;
            const SRC_FILE_INFO &doc = source->GetFile(path);
            // A tab of a file that could not be read has no lines to tell.
            return doc.TextLoaded ? int(doc.PlainText.count(QLatin1Char('\n'))) + 1 : 0;
        }
        return 0;
    });
    return CSourceFilesWindow::_GetSingleton(pParent);
}

CWindow *Disassembly(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    // The View commands, the step commands and the trace window reach it
    // through its accessor; its operand tooltips ask the register window.
    CDisassemblyWindow::SetRegisterToolTipHook([](const QString &name, int delayMs) {
        CRegisterWindow *registers = CRegisterWindow::GetInstance();
        return registers && registers->ShowRegisterTooltip(name, delayMs);
    });
    return CDisassemblyWindow::_GetSingleton(pParent);
}

// The find dialog's Find All reaches it through its accessor.
CWindow *FindResults(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    return CFindResultsWindow::_GetSingleton(pParent);
}

CWindow *Functions(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    return CFunctionsWindow::_GetSingleton(pParent);
}

// The three variable windows: one each, which the local data window's auto
// mode and the command handlers reach through their accessors.
CWindow *GlobalData(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    return CGlobalsWindow::_GetSingleton(pParent);
}

CWindow *LocalData(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    return CLocalsWindow::_GetSingleton(pParent);
}

CWindow *WatchedData(QWidget *pParent, const TOOL_WINDOW_INFO &)
{
    return CWatchWindow::_GetSingleton(pParent);
}

// One row per window, in the order of TOOL_WINDOW. The comment names the class
// that takes the row over.
struct WindowClass {
    int Id;
    CREATE_WINDOW Create;
};
const WindowClass kWindowClasses[TOOL_WINDOW_COUNT] = {
    {TOOL_WINDOW_CALL_STACK, &CallStack},
    {TOOL_WINDOW_REGISTERS, &Registers},
    {TOOL_WINDOW_BREAKPOINTS, &Breakpoints},
    {TOOL_WINDOW_WATCHPOINTS, &Watchpoints},
    {TOOL_WINDOW_SOURCE_FILES, &SourceFiles},
    {TOOL_WINDOW_DISASSEMBLY, &Disassembly},
    {TOOL_WINDOW_SOURCE, &Source},
    {TOOL_WINDOW_MEMORY1, &Memory},
    {TOOL_WINDOW_MEMORY2, &Memory},
    {TOOL_WINDOW_MEMORY3, &Memory},
    {TOOL_WINDOW_MEMORY4, &Memory},
    {TOOL_WINDOW_GLOBAL_DATA, &GlobalData},
    {TOOL_WINDOW_LOCAL_DATA, &LocalData},
    {TOOL_WINDOW_WATCHED_DATA, &WatchedData},
    {TOOL_WINDOW_FUNCTIONS, &Functions},
    {TOOL_WINDOW_CALL_GRAPH, &CallGraph},
    {TOOL_WINDOW_TIMELINE, &Timeline},
    {TOOL_WINDOW_MEMORY_USAGE, &MemoryUsage},
    {TOOL_WINDOW_CODE_PROFILE, &CodeProfile},
    {TOOL_WINDOW_INSTR_TRACE, &InstrTrace},
    {TOOL_WINDOW_TERMINAL, &Terminal},
    {TOOL_WINDOW_DATA_GRAPH, &DataGraph},
    {TOOL_WINDOW_FIND_RESULTS, &FindResults},
    {TOOL_WINDOW_CONSOLE, &Console},
    {TOOL_WINDOW_VEXLO_CONTROL_PANEL, &VexloWebControl},
};

TOOL_WINDOW_FACTORY &Factory()
{
    static TOOL_WINDOW_FACTORY factory;
    return factory;
}

} // namespace

CWindow *CreateToolWindow(int Id, QWidget *pParent)
{
    if (Id < 0 || Id >= TOOL_WINDOW_COUNT)
        return nullptr;
    if (Factory())
        return Factory()(Id, pParent);
    return kWindowClasses[Id].Create(pParent, kToolWindows[Id]);
}

void SetToolWindowFactory(const TOOL_WINDOW_FACTORY &factory)
{
    Factory() = factory;
}
