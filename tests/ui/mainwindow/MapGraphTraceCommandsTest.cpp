// View.MemoryMap, View.CallGraph, Trace.Add, the trace source and port width commands and the memory map
// commands from the console, on the main window over the simulated target: their echo, refusals and effects.
#include "MainWindowFixture.h"

#include "core/CallGraph.h"
#include "debuginfo/ElfApi.h"
#include "debuginfo/MemMap.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "tests/support/EventPump.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/WindowTestHost.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/WindowList.h"
#include "ui/trace/CallGraphWindow.h"
#include "ui/trace/DataGraphSetupDataModel.h"
#include "ui/trace/DataGraphWindow.h"
#include "ui/trace/MemoryUsageWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

namespace {

using namespace TestSupport;

class MapGraphTraceCommands : public MainWindowFixture, public ::testing::WithParamInterface<SampleFirmware> {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
        Start();
        const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(GetParam().file));
        ASSERT_EQ(0, m_main->OpenDataFile(elf));
        const QString error = StartSession(Device(), GetParam());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        (void)m_main->AnalyzeProgram();
        m_source = *SysVars[VAR_TRACE_SOURCE].Value;
        m_width = *SysVars[VAR_TRACE_PORT_WIDTH].Value;
    }
    void TearDown() override
    {
        *SysVars[VAR_TRACE_SOURCE].Value = m_source;
        *SysVars[VAR_TRACE_PORT_WIDTH].Value = m_width;
        MainWindowFixture::TearDown();
    }
    CDevice &Device() { return m_engine->Device(); }
    // What the console shows after the typed command: the echo, with the refusal after it.
    static QString Run(const QString &command)
    {
        (void)CConsoleWindow::_GetSingleton()->ExecuteCommand(command);
        return ConsoleLines().last();
    }
    static U32 Addr(const char *name) { return U32(ElfApi::GetAddrFromText(QString::fromLatin1(name)).Start); }
    CMemoryUsageWindow *Usage() const { return qobject_cast<CMemoryUsageWindow *>(Tool(TOOL_WINDOW_MEMORY_USAGE)); }
    CCallGraphWindow *Graph() const { return qobject_cast<CCallGraphWindow *>(Tool(TOOL_WINDOW_CALL_GRAPH)); }
    CDataGraphWindow *DataGraph() const { return qobject_cast<CDataGraphWindow *>(Tool(TOOL_WINDOW_DATA_GRAPH)); }
    static bool IsShown(CWindow *w) { return w && w->GetDock() && w->GetDock()->isVisible(); }

    int m_source = 0;
    int m_width = 0;
};

} // namespace

// Refusals read as the user typed the command: the detail only after two or more arguments.
TEST_P(MapGraphTraceCommands, RefusalsReadAsTheUserTypedThem)
{
    struct Case {
        const char *command, *shown;
    };
    const Case cases[] = {
        {"View.MemoryMap(\"no such thing\")", "View.MemoryMap (\"no such thing\"): invalid parameter"},
        {"View.MemoryMap(sp)", "View.MemoryMap (\"sp\"): invalid parameter"},
        {"View.MemoryMap(sp, 4)", "View.MemoryMap (\"sp\", 4): invalid parameter: sp"},
        {"View.MemoryMap(\"no such thing\", 4)", "View.MemoryMap (\"no such thing\", 4): invalid parameter: \"no such thing\""},
        {"View.CallGraph(no_such_function)", "View.CallGraph (\"no_such_function\"): invalid parameter"},
        {"View.CallGraph(g_counter)", "View.CallGraph (\"g_counter\"): invalid parameter"},
        {"View.CallGraph()", "View.CallGraph(): wrong parameter count"},
        {"View.CallGraph(main, Square)", "View.CallGraph (\"main\", Square): wrong parameter count"},
        {"Trace.Add()", "Trace.Add(): wrong parameter count"},
        {"Project.SetTraceSource(Sometimes)", "Project.SetTraceSource (\"Sometimes\"): invalid parameter"},
        {"Project.SetTracePortWidth(3)", "Project.SetTracePortWidth (3): invalid parameter"},
        {"Project.SetTraceSource()", "Project.SetTraceSource(): wrong parameter count"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.shown, Run(QString::fromUtf8(c.command)).toStdString()) << c.command;
    EXPECT_FALSE(IsShown(Graph())) << "a refused View.CallGraph shows nothing";
}

// The memory usage window frames four sizes on either side of the location
// (from 0 when that reaches below it) and selects the symbol found there.
TEST_P(MapGraphTraceCommands, MemoryMapFramesAndSelectsTheLocation)
{
    CMemoryUsageWindow *usage = Usage();
    ASSERT_NE(nullptr, usage);
    ASSERT_FALSE(IsShown(usage));
    const U32 counter = Addr("g_counter");
    ASSERT_NE(0u, counter);
    EXPECT_EQ(QStringLiteral("View.MemoryMap (\"g_counter\");"), Run(QStringLiteral("View.MemoryMap(g_counter)")));
    EXPECT_TRUE(IsShown(usage));
    PumpUntil([] { return false; }, 200);   // the first showing's own fit must not undo the framing
    const double framed = usage->GetLayout().GetVScale();
    const MEMORY_USAGE_SELECTION selection = usage->GetLayout().GetSelection();
    ASSERT_EQ(REGION_SYMBOL, selection.type);
    MEM_REGION region {};
    ASSERT_EQ(MEMMAP_OK, MEMMAP_GetRegion(REGION_SYMBOL, selection.first, &region));
    EXPECT_EQ(counter, region.start);
    // The same frame set directly: g_counter's 4 bytes, from 16 below it, 32 long.
    usage->ScaleToFitAllRegions();
    usage->ScaleToFit(counter - 16, 32);
    EXPECT_DOUBLE_EQ(usage->GetLayout().GetVScale(), framed);

    // An address with a size (hexadecimal), near 0 and farther up.
    struct Case {
        const char *addr, *size;
        U64 start, length;
    } const cases[] = {
        {"0x10", "8", 0, 0x50},
        {"0x1000", "8", 0xFE0, 0x40},
        {"0x1000", "10", 0xFC0, 0x80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.addr);
        EXPECT_EQ(0, GuiAction::Perform(ACTION_VIEW_MEMORY_MAP, QString::fromLatin1(c.addr), QString::fromLatin1(c.size)));
        const double scale = usage->GetLayout().GetVScale();
        usage->ScaleToFit(c.start, c.length);
        EXPECT_DOUBLE_EQ(usage->GetLayout().GetVScale(), scale);
    }
}

// The call graph opens at the function the text names: by name, by a source
// line inside it, by an address inside it; the path runs down from main.
TEST_P(MapGraphTraceCommands, CallGraphShowsTheNamedFunction)
{
    CCallGraphWindow *graph = Graph();
    ASSERT_NE(nullptr, graph);
    CSrcLoc squareLine;
    ElfApi::RunLocked([&] { squareLine = ElfApi::GetSrcLocAtAddr(Addr("Square")); });
    ASSERT_TRUE(squareLine.IsValid());
    struct Case {
        QString text;
        const char *func, *caller;
    } const cases[] = {
        {QStringLiteral("Square"), "Square", "Distance2"},
        {squareLine.ToString(), "Square", "Distance2"},
        {QString::number(Addr("Distance2") + 2, 16), "Distance2", "main"},
        {QStringLiteral("main"), "main", nullptr},
    };
    QString root;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString echo = Run(QStringLiteral("View.CallGraph(\"%1\")").arg(c.text));
        EXPECT_EQ(QStringLiteral("View.CallGraph (\"%1\");").arg(c.text).toStdString(), echo.toStdString());
        EXPECT_TRUE(IsShown(graph));
        // The first command shows the function once the graph is built.
        ASSERT_TRUE(QTest::qWaitFor([graph] { return !graph->IsBuilding(); }, 20000));
        const CCallGraphNode *node = graph->GetCurrentNode();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(c.func, node->Item.Name.toStdString());
        if (c.caller) {
            ASSERT_NE(nullptr, node->Parent);
            EXPECT_EQ(c.caller, node->Parent->Item.Name.toStdString());
        }
        while (node->Parent)
            node = node->Parent;
        root = node->Item.Name;
    }
    // The root above main (the start-up code) selects itself.
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_VIEW_CALL_GRAPH, root));
    ASSERT_NE(nullptr, graph->GetCurrentNode());
    EXPECT_EQ(root, graph->GetCurrentNode()->Item.Name);
    EXPECT_EQ(nullptr, graph->GetCurrentNode()->Parent);
}

// Shift+Alt+H shows the call graph window, which builds the graph on a
// worker: right after the key the GUI thread is free and the window still
// empty, and the graph that arrives is the one the build on the GUI thread
// gave, node for node.
TEST_P(MapGraphTraceCommands, CallGraphIsBuiltOffTheGuiThreadAsTheDirectBuildGivesIt)
{
    CCallGraphWindow *graph = Graph();
    ASSERT_NE(nullptr, graph);
    ASSERT_FALSE(IsShown(graph));
    QTest::keyClick(m_main, Qt::Key_H, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(IsShown(graph));
    EXPECT_TRUE(graph->IsBuilding()) << "the key handler built the graph itself";
    EXPECT_EQ(0, graph->GetGraphModel()->GetRootCount());
    ASSERT_TRUE(QTest::qWaitFor([graph] { return !graph->IsBuilding(); }, 20000));
    ASSERT_GT(graph->GetGraphModel()->GetRootCount(), 0);

    const auto dump = [] {
        std::vector<std::string> nodes;
        for (U32 i = 0; i < CG_GetNodeCount(); ++i) {
            const CG_NODE &n = *CG_GetNode(i);
            std::string line = std::to_string(n.symIdx) + " " + std::to_string(n.start) + "-" + std::to_string(n.end) + " own "
                               + std::to_string(n.localStack) + " root " + std::to_string(n.root) + " calls";
            for (size_t c = 0; c < n.callees.size(); ++c)
                line += " " + std::to_string(n.callees[c]) + "@" + std::to_string(n.sites[c]);
            nodes.push_back(line);
        }
        return nodes;
    };
    const std::vector<std::string> shown = dump();
    const U32 edges = CG_GetEdgeCount(), roots = CG_GetRootCount();
    const CG_CALLBACKS callbacks = CG_CoreCallbacks();
    ElfApi::RunLocked([&] { ASSERT_EQ(0, CG_Build(ElfApi::GetProgramFile(), &callbacks)); });
    EXPECT_EQ(dump(), shown);
    EXPECT_EQ(CG_GetEdgeCount(), edges);
    EXPECT_EQ(CG_GetRootCount(), roots);
    EXPECT_GT(edges, 5u);
}

// Trace.Add hands its expression to the data graph through Window.Add, which
// the console echoes in its place; the closed window opens.
TEST_P(MapGraphTraceCommands, TraceAddPutsTheExpressionIntoTheDataGraph)
{
    CDataGraphWindow *graph = DataGraph();
    ASSERT_NE(nullptr, graph);
    ASSERT_FALSE(IsShown(graph));
    (void)Run(QStringLiteral("Trace.Add(g_counter)"));
    const QStringList lines = ConsoleLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ("Window.Add (\"Data Graph\", \"g_counter\");", lines[lines.size() - 2].toStdString());
    EXPECT_EQ("Window.Show (\"Data Graph\");", lines.last().toStdString()) << "the closed window opens";
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QLatin1String("Trace.Add"))) << "never echoed itself";
    EXPECT_TRUE(IsShown(graph));
    EXPECT_GE(graph->GetSetupModel()->FindExpression(QStringLiteral("g_counter")), 0);
    // From a script: the same, and a second one joins the first.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_TRACE_ADD, QStringLiteral("g_samples[1]")));
    EXPECT_GE(graph->GetSetupModel()->FindExpression(QStringLiteral("g_samples[1]")), 0);
    EXPECT_GE(graph->GetSetupModel()->FindExpression(QStringLiteral("g_counter")), 0);
    EXPECT_EQ("Window.Add (\"Data Graph\", \"g_samples[1]\");", ConsoleLines().last().toStdString());
}

// The trace commands set their system variable as Edit.SysVar does, and the
// variable's reaction tells the device; a refused value changes nothing.
TEST_P(MapGraphTraceCommands, TraceSourceAndPortWidthGoThroughTheSystemVariable)
{
    struct Case {
        const char *command, *echo;
        int source, width;   // afterwards; -1 unchanged
    } const cases[] = {
        {"Project.SetTraceSource(\"Trace Buffer\")", "Project.SetTraceSource (\"Trace Buffer\");", TRACE_SOURCE_ETB, -1},
        {"Project.SetTraceSource(TRACE_SOURCE_ETM)", "Project.SetTraceSource (\"TRACE_SOURCE_ETM\");", TRACE_SOURCE_ETM, -1},
        {"Project.SetTraceSource(2)", "Project.SetTraceSource (\"2\");", TRACE_SOURCE_ETB, -1},
        {"Project.SetTraceSource(Sometimes)", nullptr, TRACE_SOURCE_ETB, -1},
        {"Project.SetTracePortWidth(2)", "Project.SetTracePortWidth (2);", -1, 2},
        {"Project.SetTracePortWidth(4)", "Project.SetTracePortWidth (4);", -1, 4},
        {"Project.SetTracePortWidth(3)", nullptr, -1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const QString shown = Run(QString::fromLatin1(c.command));
        if (c.echo)
            EXPECT_EQ(QString::fromLatin1(c.echo), shown);
        else
            EXPECT_TRUE(shown.endsWith(QLatin1String(": invalid parameter"))) << shown.toStdString();
        if (c.source >= 0) {
            EXPECT_EQ(c.source, *SysVars[VAR_TRACE_SOURCE].Value);
            EXPECT_EQ(c.source, Device().GetTraceSource());
        }
        if (c.width >= 0) {
            EXPECT_EQ(c.width, *SysVars[VAR_TRACE_PORT_WIDTH].Value);
            EXPECT_EQ(c.width, Device().GetTracePortWidth());
        }
    }
    // The system variables editor's path reaches the device the same way.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_EDIT_SYS_VAR, QStringLiteral("VAR_TRACE_SOURCE"), QStringLiteral("None")));
    EXPECT_EQ(TRACE_SOURCE_NONE, Device().GetTraceSource());
}

// A memory map loaded or a segment added shows in the memory usage window at once.
TEST_P(MapGraphTraceCommands, MemoryMapCommandsUpdateTheMemoryUsageWindow)
{
    CMemoryUsageWindow *usage = Usage();
    ASSERT_NE(nullptr, usage);
    m_main->Windows().RaiseWindow(usage);
    const auto segmentsShown = [usage] {
        int n = 0;
        for (int i = 0; i < usage->GetLayout().GetColumnCount(); ++i)
            n += usage->GetLayout().GetColumnType(i) == REGION_SEGMENT ? 1 : 0;
        return n;
    };
    ASSERT_EQ(0, segmentsShown());
    EXPECT_EQ(QStringLiteral("Target.AddMemorySegment (\"RAM\", 0x20000000, 0x10000);"),
              Run(QStringLiteral("Target.AddMemorySegment(RAM, 0x20000000, 0x10000)")));
    EXPECT_EQ(1, segmentsShown()) << "a segment column right after the command";

    QTemporaryDir dir;
    QFile map(QDir(dir.path()).filePath(QStringLiteral("map.xml")));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write("<Device>\n"
              "  <MemorySegment start=\"0x00000000\" size=\"0x100000\" access=\"ReadOnly\" name=\"FLASH\"/>\n"
              "  <MemorySegment start=\"0x20000000\" size=\"0x20000\" access=\"ReadWrite\" name=\"RAM\"/>\n"
              "  <MemorySegment start=\"0x80000000\" size=\"0x20000\" access=\"ReadWrite\" name=\"RV_RAM\"/>\n"
              "</Device>\n");
    map.close();
    const int before = MEMMAP_GetRegionCount(REGION_SEGMENT);
    EXPECT_EQ(QStringLiteral("Target.LoadMemoryMap (\"%1\");").arg(map.fileName()),
              Run(QStringLiteral("Target.LoadMemoryMap(\"%1\")").arg(map.fileName())));
    EXPECT_EQ(1, before);
    EXPECT_EQ(3, MEMMAP_GetRegionCount(REGION_SEGMENT)) << "the file's segments take the added one's place";
    EXPECT_EQ(1, segmentsShown());
    // The window shows the new segments: its title range reaches the last one.
    U64 low = 0, high = 0;
    usage->ScaleToFitAllRegions();
    ASSERT_TRUE(usage->GetLayout().GetVisibleAddrRange(&low, &high));
    EXPECT_GE(high, 0x80000000u);
    (void)MEMMAP_RemoveSegments();
}

INSTANTIATE_TEST_SUITE_P(BothCores, MapGraphTraceCommands, ::testing::Values(kCortexM_O0, kRv32_O0),
                         [](const auto &info) { return std::string(info.param.arm ? "CortexM" : "RV32"); });
