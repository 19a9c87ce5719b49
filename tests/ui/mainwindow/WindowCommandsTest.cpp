// The window, view, path, probe file, breakpoint type and memory map commands as the console runs
// them: their echo, their refusals, and what they change.
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "debuginfo/MemMap.h"
#include "foundation/FileFinder.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/WindowList.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

using namespace TestSupport;

namespace {

// Runs commands along two routes and checks what they did. Run types a command into the console
// and returns the last console line, which holds the echo and a refusal if there was one;
// GuiAction::Perform runs the action directly and gives a result code, 0 on success. The tests
// then read the state behind the command: docks, display formats, SysVars, the file finder or the
// memory map. The map and the finder outlive a single test, so SetUp and TearDown both put them
// back to empty, and a test may count on finding no segments or search paths.
class ConsoleCommands : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Start();
        (void)MEMMAP_Init(nullptr);
        CFileFinder::GetInstance()->Reset();
    }
    // Undoes SetUp in the opposite order: the map and the finder are emptied first, and the base
    // class's teardown comes last.
    void TearDown() override
    {
        (void)MEMMAP_Clear();
        CFileFinder::GetInstance()->Reset();
        MainWindowFixture::TearDown();
    }
    // What the console shows after the typed command: the echo, with the
    // refusal after it when there is one.
    static QString Run(const QString &command)
    {
        (void)CConsoleWindow::_GetSingleton()->ExecuteCommand(command);
        // The line is read straight after the call, without pumping events, so this relies on the
        // command having written its output by the time it returns. If a command prints several
        // lines, only the last one is compared.
        return ConsoleLines().last();
    }
    // Returns the path of the written file, ready to be passed to a command. The directory must
    // already exist, because opening a QFile does not create one. The content reaches the disk
    // when f is destroyed on return, before the caller uses the path.
    static QString Write(const QDir &dir, const QString &name, const QByteArray &content)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }
    // Lists the segments as (start, size) pairs in the map's own index order. Nothing is sorted
    // here, so comparing the result with a list also checks the order the map keeps.
    static std::vector<std::pair<U64, U64>> Segments()
    {
        std::vector<std::pair<U64, U64>> list;
        for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SEGMENT); ++i) {
            MEM_REGION r {};
            EXPECT_EQ(MEMMAP_OK, MEMMAP_GetRegion(REGION_SEGMENT, i, &r));
            list.emplace_back(r.start, r.size);
        }
        return list;
    }
};

} // namespace

// Refusals reach the user as the command, ": " and the message; a detail
// only where the command had more than one argument.
TEST_F(ConsoleCommands, RefusalsReadAsTheUserTypedThem)
{
    struct Case {
        const char *command, *shown;
    };
    // The text is compared exactly, spaces included: no space before empty parentheses, one before
    // filled ones. Quotes follow the parameter and not the typing, so View.Source(a, b) echoes "a"
    // quoted and b bare. An argument can also be echoed as the value it was read as:
    // ShowFullScreen(sometimes) comes back as 0.
    const Case cases[] = {
        {"Window.ExpandAll(Nowhere)", "Window.ExpandAll (\"Nowhere\"): unknown window"},
        {"Window.CollapseAll(\"Call Graph Nowhere\")", "Window.CollapseAll (\"Call Graph Nowhere\"): unknown window"},
        {"Window.CloseAll(1)", "Window.CloseAll (1): wrong parameter count"},
        {"Edit.DisplayFormat()", "Edit.DisplayFormat(): invalid parameter"},
        {"Edit.DisplayFormat(\"Watched Data\", 7)", "Edit.DisplayFormat (\"Watched Data\", 7): invalid parameter: 7"},
        {"Edit.DisplayFormat(NoSuchItem, DISPLAY_FORMAT_HEX)",
         "Edit.DisplayFormat (\"NoSuchItem\", DISPLAY_FORMAT_HEX): unknown symbol: NoSuchItem"},
        {"View.NextResult(1)", "View.NextResult (1): wrong parameter count"},
        {"View.PrevResult(1)", "View.PrevResult (1): wrong parameter count"},
        {"View.Data(\"no such thing\")", "View.Data (\"no such thing\"): invalid parameter"},
        {"View.Source(nowhere_at_all)", "View.Source (\"nowhere_at_all\"): no source info"},
        {"View.Source(a, b)", "View.Source (\"a\", b): no source info"},
        {"Project.SetBPType(Sometimes)", "Project.SetBPType (Sometimes): invalid parameter"},
        {"Project.SetVexloScript(/no/such/dir/probe.jls)",
         "Project.SetVexloScript (\"/no/such/dir/probe.jls\"): file not found "},
        {"Project.SetVexloLogFile(/no/such/dir/probe.log)",
         "Project.SetVexloLogFile (\"/no/such/dir/probe.log\"): invalid filename /no/such/dir/probe.log (No such file or "
         "directory)"},
        {"Project.RelocateSymbols(*, twelve)", "Project.RelocateSymbols (\"*\", twelve): invalid parameter \"twelve\""},
        {"Project.AddRootPath()", "Project.AddRootPath(): wrong parameter count"},
        {"Target.AddMemorySegment(RAM, 0x20000000, lots)",
         "Target.AddMemorySegment (\"RAM\", 0x20000000, lots): invalid parameter: lots"},
        {"Target.AddMemorySegment(RAM, far, 0x100)", "Target.AddMemorySegment (\"RAM\", far, 0x100): invalid parameter: far"},
        {"Target.LoadMemoryMap(/no/such/map.xml)", "Target.LoadMemoryMap (\"/no/such/map.xml\"): file not found"},
        {"Window.ShowFullScreen(sometimes)", "Window.ShowFullScreen (0): invalid parameter"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QString::fromUtf8(c.shown), Run(QString::fromUtf8(c.command))) << c.command;
    EXPECT_FALSE(m_main->isFullScreen()) << "an unrecognised word reads as off";
}

TEST_F(ConsoleCommands, CloseAllLeavesTheSourceWindowAndDockTakesBackAFloatingWindow)
{
    // The windows are raised first, so that finding them hidden later is the work of the command.
    // The console is among them: its lines can still be read after its own window has been closed.
    for (int id : {TOOL_WINDOW_CALL_STACK, TOOL_WINDOW_REGISTERS, TOOL_WINDOW_CONSOLE})
        m_main->Windows().RaiseWindow(Tool(id));
    // An accepted command is echoed with a closing semicolon and no message.
    EXPECT_EQ(QStringLiteral("Window.CloseAll();"), Run(QStringLiteral("Window.CloseAll()")));
    for (CWindow *w : m_main->GetWindowList()) {
        if (w->GetDock()) {
            EXPECT_TRUE(w->GetDock()->isHidden()) << w->GetName().toStdString();
        }
    }
    EXPECT_TRUE(Tool(TOOL_WINDOW_SOURCE)->isVisible());

    // Undock floats the focused window out; dock takes it back, since it floats.
    CWindow *registers = Tool(TOOL_WINDOW_REGISTERS);
    m_main->Windows().RaiseWindow(registers);
    registers->setFocus();
    QApplication::processEvents();
    // Undock and dock act on the focused window, so the test stops here if the focus did not
    // arrive; going on would move some other window.
    ASSERT_EQ(registers, m_main->Windows().GetFocusedWindow());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_UNDOCK));
    EXPECT_TRUE(registers->GetDock()->isFloating());
    // Floating a dock can move the focus, so it is set again before the dock command looks for its
    // window.
    registers->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_DOCK));
    EXPECT_FALSE(registers->GetDock()->isFloating());
}

TEST_F(ConsoleCommands, DisplayFormatOfAWindowByNameOrAlias)
{
    struct Case {
        const char *command;
        int window, format;
    };
    // The format may be a constant, a plain word or a number: 2 gives DISPLAY_FORMAT_BINARY. The
    // order of the first two rows matters, since Registers goes to decimal and then to
    // hexadecimal, which shows that the second command really changed something.
    const Case cases[] = {
        {"Edit.DisplayFormat(Registers, DISPLAY_FORMAT_DEC)", TOOL_WINDOW_REGISTERS, DISPLAY_FORMAT_DEC},
        {"Edit.DisplayFormat(registers, Hexadecimal)", TOOL_WINDOW_REGISTERS, DISPLAY_FORMAT_HEX},
        {"Edit.DisplayFormat(\"Watched Data\", 2)", TOOL_WINDOW_WATCHED_DATA, DISPLAY_FORMAT_BINARY},
        {"Edit.DisplayFormat(\"Data Breakpoints\", NUMBER_BASE_DEC)", TOOL_WINDOW_WATCHPOINTS, DISPLAY_FORMAT_DEC},
        {"Window.SetDisplayFormat(\"Global Data\", decimal)", TOOL_WINDOW_GLOBAL_DATA, DISPLAY_FORMAT_DEC},
    };
    for (const Case &c : cases) {
        const QString shown = Run(QString::fromUtf8(c.command));
        // None of these commands contains a colon, so one in the output can only come from a
        // refusal.
        EXPECT_FALSE(shown.contains(QLatin1Char(':'))) << shown.toStdString();
        EXPECT_EQ(c.format, Tool(c.window)->GetDisplayFormat()) << c.command;
    }
}

TEST_F(ConsoleCommands, BreakpointTypeAndProbeFiles)
{
    // The variable is shared by the whole program, so its value is kept here and put back once the
    // type checks are done.
    const int saved = *SysVars[VAR_BREAKPOINT_TYPE].Value;
    // The type is taken as a word, a constant or a number. The last pair leaves 0 behind, which is
    // the value the refused "Sometimes" must not disturb.
    for (const auto &[text, type] : {std::pair{"Software", 2}, std::pair{"BP_TYPE_HARD", 1}, std::pair{"0", 0}}) {
        EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_BP_TYPE, QString::fromLatin1(text))) << text;
        EXPECT_EQ(type, *SysVars[VAR_BREAKPOINT_TYPE].Value) << text;
    }
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_PROJECT_SET_BP_TYPE, QStringLiteral("Sometimes")));
    EXPECT_EQ(0, *SysVars[VAR_BREAKPOINT_TYPE].Value) << "a refused type keeps the old one";
    *SysVars[VAR_BREAKPOINT_TYPE].Value = saved;

    QTemporaryDir dir;
    const QString script = Write(QDir(dir.path()), QStringLiteral("probe.jls"), "x");
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_VEXLO_SCRIPT, script));
    // A log that cannot be made is told; one that can is taken. Whether the
    // file exists afterwards is the probe library's affair: it opens its log
    // when told, on the device thread.
    const QString unwritable = QDir(dir.path()).filePath(QStringLiteral("no/dir/probe.log"));
    // The folder no/dir was never created, so the log file cannot be made there.
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_PROJECT_SET_VEXLO_LOG_FILE, unwritable));
    EXPECT_TRUE(ConsoleLines().last().contains(QStringLiteral("invalid filename"))) << ConsoleLines().last().toStdString();
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_VEXLO_LOG_FILE,
                                    QDir(dir.path()).filePath(QStringLiteral("probe.log"))));
}

// The path commands take effect at once: the next resolution uses them.
TEST_F(ConsoleCommands, PathCommandsChangeTheNextResolution)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("src/inner"));
    (void)Write(QDir(dir.filePath(QStringLiteral("src/inner"))), QStringLiteral("moved.c"), "int x;\n");
    CFileFinder *finder = CFileFinder::GetInstance();
    const QString expected = QDir(dir.path()).filePath(QStringLiteral("src/inner/moved.c"));
    // Shows that the file is not found before a path command has run, so the later successes are
    // owed to the commands.
    ASSERT_TRUE(finder->ResolveFilePath(QStringLiteral("/build/host/moved.c")).isEmpty());

    // A search path with backslashes, some doubled, as project files from other hosts write them.
    QString windowsForm = dir.filePath(QStringLiteral("src/inner"));
    // Each slash becomes two backslash characters, so src/inner is passed as src, two backslashes,
    // inner.
    windowsForm.replace(QLatin1Char('/'), QStringLiteral("\\\\"));
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_ADD_SEARCH_PATH, windowsForm));
    EXPECT_EQ(expected, finder->ResolveFilePath(QStringLiteral("moved.c")));

    // Drops the search path just added; otherwise the file could be found through it and the
    // substitution would prove nothing.
    finder->Reset();
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_ADD_PATH_SUBSTITUTE, QStringLiteral("/build/host"),
                                    dir.filePath(QStringLiteral("src/inner"))));
    EXPECT_EQ(expected, finder->ResolveFilePath(QStringLiteral("/build/host/moved.c")));

    finder->Reset();
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_ADD_ROOT_PATH, dir.filePath(QStringLiteral("src"))));
    EXPECT_EQ(expected, finder->ResolveFilePath(QStringLiteral("inner/moved.c")));
}

TEST_F(ConsoleCommands, MemoryMapSegmentsAddedOneByOneOrReplacedByAFile)
{
    // The higher address is added first, so the expected list, which begins with 0x08000000, can
    // only match if the map orders its segments.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_TARGET_ADD_MEMORY_SEGMENT, QStringLiteral("RAM"), QStringLiteral("0x20000000"),
                                    QStringLiteral("0x10000")));
    EXPECT_EQ(0, GuiAction::Perform(ACTION_TARGET_ADD_MEMORY_SEGMENT, QString(), QStringLiteral("0x08000000"),
                                    QStringLiteral("0x20000")));
    // Sorted by start; the nameless one has no name.
    using Seg = std::pair<U64, U64>;
    EXPECT_EQ((std::vector<Seg> {{0x08000000, 0x20000}, {0x20000000, 0x10000}}), Segments());
    MEM_REGION first {};
    ASSERT_EQ(MEMMAP_OK, MEMMAP_GetRegion(REGION_SEGMENT, 0, &first));
    const char *name = nullptr;
    ASSERT_EQ(MEMMAP_OK, MEMMAP_GetRegionName(&first, &name));
    // The name must be an empty string and not a null pointer, which EXPECT_STREQ would tell
    // apart.
    EXPECT_STREQ("", name);

    QTemporaryDir dir;
    // The XML breaks off inside a tag, so the load has to fail while parsing, and both earlier
    // segments must survive it.
    const QString broken = Write(QDir(dir.path()), QStringLiteral("broken.xml"), "<MemoryMap><MemorySegment");
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_TARGET_LOAD_MEMORY_MAP, broken));
    EXPECT_EQ((std::vector<Seg> {{0x08000000, 0x20000}, {0x20000000, 0x10000}}), Segments())
        << "a file that does not read costs the map nothing";

    const QString map = Write(QDir(dir.path()), QStringLiteral("map.xml"),
                              "<MemoryMap>\n"
                              "  <MemorySegment name=\"SRAM2\" start=\"0x10000000\" size=\"0x8000\" access=\"Read/Write\"/>\n"
                              "</MemoryMap>\n");
    EXPECT_EQ(0, GuiAction::Perform(ACTION_TARGET_LOAD_MEMORY_MAP, map)) << GuiAction::GetError(ACTION_TARGET_LOAD_MEMORY_MAP).toStdString();
    EXPECT_EQ((std::vector<Seg> {{0x10000000, 0x8000}}), Segments()) << "the file replaces every segment";
}

// Util.Sleep waits at least what it was asked (C numbers) while timers and
// events go on; a text that is no number is refused.
TEST_F(ConsoleCommands, SleepWaitsWhileTheWindowKeepsWorking)
{
    // The prefix sets the base as in C: 0x10 is 16 ms, and 010 is octal, hence 8 ms and not 10.
    for (const auto &[text, ms] : {std::pair{"0x10", 16}, std::pair{"010", 8}, std::pair{"120", 120}}) {
        bool fired = false;
        // A zero timer fires only when the event loop runs. Nothing else here pumps events before
        // the check, so the flag shows that the sleep itself did.
        QTimer::singleShot(0, m_main, [&] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(0, GuiAction::Perform(ACTION_UTIL_SLEEP, QString::fromLatin1(text))) << text;
        // Only the lower bound is checked, since a busy machine may stretch the wait.
        EXPECT_GE(clock.elapsed(), ms) << text;
        EXPECT_TRUE(fired) << "the GUI thread's timers ran during " << text;
    }
    EXPECT_EQ(QStringLiteral("Util.Sleep (soon): not a number"), Run(QStringLiteral("Util.Sleep(soon)")));
}
