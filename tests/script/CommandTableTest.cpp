// The generated command table against its data file; names, aliases and shortcuts.
#include "CommandsTsv.h"

#include "script/Command.h"
#include "script/GuiAction.h"
#include "script/GuiActionTable.h"

#include <QAction>
#include <QKeySequence>
#include <QSet>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

// Holds the generated action records to the data file and to hand-written expectations, using the
// action id as the key that both sides share. The tests call static functions of GuiAction with an
// id, a name or a shortcut, and read the records without binding a window first. The last test is
// the exception: it creates a QAction, names it and links its window before it asks about
// parameters. Alias prototypes are also passed through Command, so its name and argument parsing
// has to accept the table's own texts.
TEST(CommandTable, EveryRecordMatchesItsDataLine)
{
    const CommandsTsv tsv = ReadCommandsTsv();
    // Must stop the test on a mismatch: the loop indexes the data lines by id, so a shorter file
    // would be read past its end. The field count below guards f[0] to f[7] in the same way.
    ASSERT_EQ(GUI_ACTION_COUNT, static_cast<int>(tsv.records.size()));
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        SCOPED_TRACE(id);
        const QStringList &f = tsv.records[id];
        ASSERT_EQ(8, f.size());
        const GUI_ACTION &r = GuiAction::GetRecord(id);
        EXPECT_EQ(id, r.ActionID);
        // Compared as text, so the file has to write the id in plain decimal: "007" would not
        // match id 7.
        EXPECT_EQ(f[0], QString::number(id));
        // The second field is a set of letters: C marks a command and A one that is echoed. Their
        // order does not matter, and other letters pass unnoticed.
        EXPECT_EQ(f[1].contains(QLatin1Char('C')), r.IsCommand == 1);
        EXPECT_EQ(f[1].contains(QLatin1Char('A')), r.EchoAfterRun == 1);
        EXPECT_EQ(f[2], r.ObjectName);
        // No trimming on either side, so a shortcut stored as a single blank has to survive the
        // reading of the file.
        EXPECT_EQ(f[3], r.Shortcut);
        EXPECT_EQ(f[4], r.Prototype);
        EXPECT_EQ(f[5], r.ParamNames);
        EXPECT_EQ(f[6], r.HelpText);
        EXPECT_EQ(f[7], r.ToolTip);
    }
}

// Pins the table's totals, so adding or removing an action means updating them. The numbers fit
// together: 184 commands less the 28 without a prototype leave 156, two short of the 158 named
// records. Those two are Watch.Add and Trace.Add, which have a name but no command flag.
TEST(CommandTable, Counts)
{
    int named = 0, isCommand = 0, echo = 0, guiOnlyCommands = 0;
    QSet<QString> objectNames, commandNames;
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        const GUI_ACTION &r = GuiAction::GetRecord(id);
        named += !r.Prototype.isEmpty();
        // The flags are added as numbers, so the totals hold only while a set flag is stored as
        // exactly 1.
        isCommand += r.IsCommand;
        echo += r.EchoAfterRun;
        guiOnlyCommands += r.Prototype.isEmpty() && r.IsCommand;
        // An implication: a record that is echoed must also be a command.
        EXPECT_TRUE(!r.EchoAfterRun || r.IsCommand) << id;
        // Folding to lower case makes names that differ only in case collide, which leaves the set
        // smaller than the number of records.
        objectNames.insert(r.ObjectName.toLower());
        // Records without a prototype are left out because they share the empty name, which would
        // raise the set's size from 158 to 159.
        if (!r.Prototype.isEmpty())
            commandNames.insert(GuiAction::GetCommandName(id).toLower());
    }
    EXPECT_EQ(158, named);
    EXPECT_EQ(184, isCommand);
    EXPECT_EQ(12, echo);
    EXPECT_EQ(28, guiOnlyCommands);
    EXPECT_EQ(GUI_ACTION_COUNT, objectNames.size()) << "object names must be unique without case";
    EXPECT_EQ(158, commandNames.size()) << "command names must be unique without case";
}

// Expected values of one record. An empty command means that the record has no prototype; it can
// still be a command, as the row for ACTION_FILE_CLOSE_ALL_UNEDITED shows.
struct SpotCase {
    int id;
    const char *command;
    int params;
    const char *objectName;
    const char *shortcut;
    bool isCommand;
    bool echo;
};
// Several rows hold irregular data that must stay as it is: object names that do not follow the
// command name (Project.SetDevice has actionSetDevice), an odd capital in actionViewCalLGraph, and
// a shortcut that is one blank.
const SpotCase kSpots[] = {
    {ACTION_FILE_NEW_PROJECT, "File.NewProject", 0, "actionFileNewProject", "Ctrl+N", true, true},
    {ACTION_FILE_LOAD, "File.Load", 2, "actionFileLoad", "Ctrl+Shift+L", true, false},
    {ACTION_FILE_CLOSE_ALL_UNEDITED, "", 0, "actionFileCloseAllUnedited", "", true, true},
    {ACTION_DEBUG_CONNECT, "Debug.Connect", 0, "actionDebugConnect", "", true, false},   // no blank before "("
    {ACTION_DEBUG_HALT, "Debug.Halt", 0, "actionDebugHalt", "Ctrl+F5", true, false},
    {ACTION_WINDOW_CLOSE_ALL, "Window.CloseAll", 0, "actionWindowCloseAll", "Alt+Shift+X", true, true},  // "()"
    {ACTION_PROJECT_SET_DEVICE, "Project.SetDevice", 1, "actionSetDevice", "", true, false},
    {ACTION_VIEW_CALL_GRAPH, "View.CallGraph", 1, "actionViewCalLGraph", "Ctrl+H", true, false},
    {ACTION_WATCH_ADD, "Watch.Add", 1, "actionWatch", "Ctrl+W", false, false},
    {ACTION_TRACE_ADD, "Trace.Add", 1, "actionTraceAdd", "Ctrl+Shift+T", false, false},
    {ACTION_BREAK_SET_ON_DATA, "Break.SetOnData", 6, "actionBreakSetOnData", "", true, false},
    {ACTION_BREAK_EDIT, "Break.Edit", 7, "actionBreakEdit", "", true, false},
    {ACTION_EXEC_COMMAND, "Exec.Command", 1, "actionDebugExec", "", true, false},
    {ACTION_DATA_GRAPH_SHOW_GRAPH, "", 0, "actionDataGraphShowGraph", " ", false, false},
    {ACTION_PROFILE_EXPORT, "Profile.Export", 1, "actionProfileExport", "", true, false},  // three blanks
    {ACTION_WIN_SET_DISPLAY_FORMAT_HEX, "", 0, "actionWinSetDisplayFormatHex", "Alt+2", false, false},
};

TEST(CommandTable, SpotRecords)
{
    for (const SpotCase &c : kSpots) {
        SCOPED_TRACE(c.objectName);
        const GUI_ACTION &r = GuiAction::GetRecord(c.id);
        EXPECT_EQ(QLatin1String(c.command), GuiAction::GetCommandName(c.id));
        EXPECT_EQ(c.params, GuiAction::GetParamCount(c.id));
        EXPECT_EQ(QLatin1String(c.objectName), r.ObjectName);
        EXPECT_EQ(QLatin1String(c.shortcut), r.Shortcut);
        EXPECT_EQ(c.isCommand, r.IsCommand == 1);
        EXPECT_EQ(c.echo, r.EchoAfterRun == 1);
        // The name is looked up in upper case to show that case is ignored. One answer per name is
        // possible because Counts requires object names to be unique without case.
        EXPECT_EQ(c.id, GuiAction::FindByObjectName(QString::fromLatin1(c.objectName).toUpper()));
    }
}

// The help texts and tool tips that stored projects and the manual quote,
// exactly as stored, spelling included.
TEST(CommandTable, QuotedHelpTextsAndToolTips)
{
    // Rows are keyed by plain numbers, so an action inserted in the middle of the table shifts the
    // ids of the rows behind it. The texts cannot serve as keys: 107 and 180 share both of theirs.
    struct Case {
        int id;
        const char *help;
        const char *tip;
    };
    const Case cases[] = {
        {0, "Creates a new project", "Create new project"},
        {2, "Opens a document", "Open document"},
        {4, "Downloads a file to MCU memory", "Download file"},
        {43, "Intitializes the trace cache from target memory content", "Intitializes the trace cache from target memory content"},
        {46, "Ataches to and halts a running program", "Atach to and halt program"},
        {47, "Resets the program to main", "Reset program to main"},
        {81, "Unocks the selected window", "Undock Window"},
        {101, "Specifies the target interface speed in Hz", "Set target interface speed"},
        {107, "Enables or disables MBX IO", "Swtich MBX IO"},
        {108, "Adds an MBX memory search range", "Add MBX memory search range"},
        {113, "Spcecifies the RTOS-Awareness plugin", "Set RTOS plugin"},
        {114, "Specifies the file path to the core plugin", "Plugin File"},
        {119, "Assigns the trace line delays", "Trace Timing"},
        {164, "Writes a 64-bit value to target target memory", "Write 64-bit memory data"},
        {165, "Writes a 32-bit value to target target memory", "Write 32-bit memory data"},
        {167, "Writes a 8-bit value to target target memory", "Write 8-bit memory data"},
        {171, "Fills a target target memory block with a given value", "Fill memory"},
        {172, "Writes target target memory to a binary file", "Dump memory data"},
        {180, "Enables or disables MBX IO", "Swtich MBX IO"},
        {184, "Executes Vexlo's firmware connection routine", "Execute firmware connect"},
        {185, "Executes Vexlo's firmware reset routine", "Execute firmware reset"},
        {187, "Executes a Vexlo command", "Execute Vexlo command"},
        {188, "Returns the program's base memory address (download address)", "Read base memory address"},
        {191, "Evaluates a C-style symbol expression", "Evaluate expression"},
        {204, "Displays memory data in chunks of 2 byte", "Display memory as halfs"},
        {205, "Displays memory data in chunks of 4 byte", "Displays memory as words"},
        {212, "Sets the periodic auto update interval in milliseconds", "Set refresh interval"},
        {252, "Scrolls to the first instruction of the function", "Show first instruction"},
        {253, "Scrolls to the last instruction of the function", "Show last instruction"},
        {264, "Hides all hraphs", "Hide all graphs"},
        {301, "Show Sidebar", "Show Timestamps"},
        {302, "Sets a breakpoint at the selected line or the given command argument", "Set breakpoint"},
        {328, "Goto next function", "Next functio"},
        {336, "Sets the window's number format to autonatic", "Set automatic display format"},
        {340, "Sets the window's number format to hexadecimal", "Sets hexadecimal display format"},
    };
    for (const Case &c : cases) {
        const GUI_ACTION &r = GuiAction::GetRecord(c.id);
        EXPECT_EQ(QLatin1String(c.help), r.HelpText) << c.id;
        EXPECT_EQ(QLatin1String(c.tip), r.ToolTip) << c.id;
    }
    // Every record has both, so every bound QAction gets a status tip and a tool tip.
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        // Trimmed first, so a text made of blanks counts as missing.
        EXPECT_FALSE(GuiAction::GetRecord(id).HelpText.trimmed().isEmpty()) << id;
        EXPECT_FALSE(GuiAction::GetRecord(id).ToolTip.trimmed().isEmpty()) << id;
    }
}

// GetInfo is the lookup that must accept a number outside the table. It answers with a record
// whose id is ACTION_FALLBACK, with null texts and no QAction, so a caller can detect the miss
// from ActionID.
TEST(CommandTable, NumbersThatNameNoActionGiveTheFallback)
{
    // The first number past the end, its neighbour, the one below zero, and both limits of int,
    // where careless index arithmetic would overflow.
    for (int id : {GUI_ACTION_COUNT, GUI_ACTION_COUNT + 1, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(id);
        const GUI_ACTION r = GuiAction::GetInfo(id);
        EXPECT_EQ(ACTION_FALLBACK, r.ActionID);
        EXPECT_EQ(0, r.IsCommand);
        // Null is stricter than empty: a record that merely stores "" would not pass.
        EXPECT_TRUE(r.Prototype.isNull());
        EXPECT_TRUE(r.ObjectName.isNull());
        EXPECT_EQ(nullptr, r.Action);
        EXPECT_TRUE(GuiAction::GetCommandName(id).isEmpty());
    }
}

// Qt must understand every stored shortcut, or binding silently drops it.
TEST(CommandTable, EveryShortcutIsOneKeyQtUnderstands)
{
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        const QString text = GuiAction::GetRecord(id).Shortcut;
        // A shortcut of one blank is not empty, so it goes on to the checks below and has to parse
        // as a key too.
        if (text.isEmpty())
            continue;
        SCOPED_TRACE(text.toStdString());
        // PortableText reads key names such as "Ctrl" the same way on each platform and in each
        // language, as the stored texts need.
        const QKeySequence seq(text, QKeySequence::PortableText);
        // A text such as "Ctrl+K, Ctrl+C" would parse as two keys and fail here. The check also
        // has to stop the test before seq[0] is read from an empty sequence.
        ASSERT_EQ(1, seq.count());
        EXPECT_NE(Qt::Key_unknown, seq[0].key());
    }
}

TEST(CommandTable, AliasesWorkBothWays)
{
    // A null alias means that the action must have none, and then both alias lookups return null.
    struct Case { int id; const char *alias; };
    const Case cases[] = {
        {ACTION_WATCH_ADD, "Watch"},
        {ACTION_TRACE_ADD, "Trace"},
        {ACTION_BREAK_EDIT, "Edit.Break"},
        {ACTION_TOOLS_PREFERENCES, "Edit.Preferences"},
        {ACTION_PROJECT_SET_JTAG_CONFIG, "Project.SetTIFScanChain"},
        {ACTION_FILE_OPEN, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        if (!c.alias) {
            EXPECT_TRUE(GuiAction::GetAliasName(c.id).isNull());
            EXPECT_TRUE(GuiAction::GetAliasPrototype(c.id).isNull());
            continue;
        }
        EXPECT_EQ(QLatin1String(c.alias), GuiAction::GetAliasName(c.id));
        const QString aliasProto = GuiAction::GetAliasPrototype(c.id);
        // The alias is stored as a name and as a prototype. Parsing the prototype must give back
        // that name, and the line below requires as many parameters as the main prototype has, so
        // either spelling takes the same arguments.
        EXPECT_EQ(QLatin1String(c.alias), Command::GetFunctionName(aliasProto));
        EXPECT_EQ(GuiAction::GetParamCount(c.id), static_cast<int>(Command::SplitArgs(aliasProto).size()));
    }
    EXPECT_EQ(QStringLiteral("Window.SetNumberBase"), GuiAction::GetAliasName(ACTION_WINDOW_SET_DISPLAY_FORMAT));
}

// GetAltShortcut goes from the main shortcut to the alternative, Ctrl+F5 to F6, and gives null
// when handed the alternative. FindByAltShortcut goes from the alternative to the actions, and
// finds nothing when handed the main one.
TEST(CommandTable, AlternativeShortcutsGoOneWay)
{
    EXPECT_EQ(QStringLiteral("F6"), GuiAction::GetAltShortcut(QStringLiteral("Ctrl+F5")));
    EXPECT_TRUE(GuiAction::GetAltShortcut(QStringLiteral("F6")).isNull());

    const QList<GUI_ACTION> halt = GuiAction::FindByAltShortcut(QStringLiteral("F6"));
    ASSERT_EQ(1, halt.size());
    EXPECT_EQ(ACTION_DEBUG_HALT, halt[0].ActionID);

    const QList<GUI_ACTION> expand = GuiAction::FindByAltShortcut(QStringLiteral("Ctrl+="));
    ASSERT_EQ(1, expand.size());
    EXPECT_EQ(ACTION_SRC_EXPAND_LINE, expand[0].ActionID);

    // The result is a list because several actions may share one alternative, so a caller has to
    // choose among them.
    const QList<GUI_ACTION> zoom = GuiAction::FindByAltShortcut(QStringLiteral("="));
    EXPECT_EQ(3, zoom.size());   // data graph, timeline and memory usage zoom in
    EXPECT_TRUE(GuiAction::FindByAltShortcut(QStringLiteral("Ctrl+F5")).isEmpty());
    // Having no alternative is itself reported as a null text, so a plain comparison with a null
    // argument would match the actions that have none.
    EXPECT_TRUE(GuiAction::FindByAltShortcut(QString()).isEmpty());
}

// Setting and enabling give 1, clearing 0 and disabling 3. The remaining rows give 4: actions
// outside those groups, such as ACTION_BREAK_CLEAR_ALL, and numbers outside the table.
TEST(CommandTable, BreakpointStateOfBreakActions)
{
    struct Case { int id; int state; };
    const Case cases[] = {
        {ACTION_BREAK_SET_ON_SRC, 1}, {ACTION_BREAK_ENABLE_ON_SYMBOL, 1}, {ACTION_BREAK_SET, 1},
        {ACTION_BREAK_CLEAR_ON_DATA, 0}, {ACTION_BREAK_CLEAR, 0},
        {ACTION_BREAK_DISABLE_ON_SRC, 3}, {ACTION_BREAK_DISABLE, 3},
        {ACTION_BREAK_SET_EX, 4}, {ACTION_BREAK_CLEAR_ALL, 4}, {-1, 4}, {GUI_ACTION_COUNT, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.state, GuiAction::GetBPState(c.id)) << c.id;
}

TEST(CommandTable, TextParametersOfBoundActions)
{
    QObject window;
    auto *action = new QAction(&window);
    // The object name is what ties this QAction to its record, so it has to be set before Link
    // looks through the window.
    action->setObjectName(QStringLiteral("actionBreakSetOnSymbol"));
    GuiAction::Link(&window);
    struct Case { int index; bool text; };
    // unsigned char* is a text parameter like const char*; unsigned char is not.
    const Case cases[] = {{0, true}, {1, false}, {4, false}, {5, false}, {-1, false}};
    for (const Case &c : cases)
        EXPECT_EQ(c.text, GuiAction::IsStringParam(ACTION_BREAK_SET_ON_SYMBOL, c.index)) << c.index;
    EXPECT_FALSE(GuiAction::IsStringParam(ACTION_BREAK_SET_ON_SYMBOL, 1));
    // An unknown action answers true, the opposite of the bad index -1 on a known action, which
    // answers false.
    EXPECT_TRUE(GuiAction::IsStringParam(GUI_ACTION_COUNT, 0));
}

} // namespace
