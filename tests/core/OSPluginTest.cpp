// The RTOS plugin host with a fake plugin: loading, the entries' defaults, the task map, the window callbacks.
#include "core/OSPlugin.h"
#include "core/PluginTable.h"
#include "fake/FakeRtosPlugin.h"
#include "foundation/CommandLine.h"
#include "foundation/GuiThread.h"
#include "foundation/Log.h"

#include <QFile>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <thread>

namespace {

QString FakePath(const char *file)
{
    return QStringLiteral(FAKE_PLUGIN_DIR "/%1").arg(QLatin1String(file));
}

// The fake plugin's control block, through a handle of the test's own so
// that the block outlives the host's unloads; the log file the host writes.
class OSPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same file opened twice is one library to the dynamic linker: the block reached
        // through this handle is the one the plugin uses when the host loads it, and the extra
        // reference keeps it mapped after an unload.
        m_lib = dlopen(QFile::encodeName(FakePath("FakeRtosPlugin.so")).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, m_lib) << dlerror();
        auto control = reinterpret_cast<FAKE_RTOS_CONTROL_FUNC>(dlsym(m_lib, "FAKE_RtosControl"));
        ASSERT_NE(nullptr, control);
        m_ctl = control();
        *m_ctl = FAKE_RTOS_CONTROL {0, 0, 0, 4, 1, {1, 1, 1, 1}, 0, 0, -1, nullptr, {}, {}, 0};
        ASSERT_TRUE(m_tmp.isValid());
        LogResetForTest();
        m_savedOptions = CmdLineOptions;
        CmdLineOptions.LogFile = m_tmp.filePath(QStringLiteral("log.txt"));
        CmdLineOptions.LogInterval = QStringLiteral("1");
        // Done after the option is changed, so that GetLogFilePath returns the file in the
        // temporary directory.
        ResetLogFilePathForTest();
        ASSERT_TRUE(OpenLogFile(0, GetLogFilePath()));
        OSPlugin::SetWindowSet(&m_windows);
        // The window commands act only in the GUI thread: the test's.
        SetGuiThreadId(QThread::currentThreadId());
    }
    // Runs also after a SetUp that failed, hence the check of m_lib. The windows are detached and
    // the plugin unloaded first; the test's own handle goes last, because the control block lives
    // in that library.
    void TearDown() override
    {
        OSPlugin::SetWindowSet(nullptr);
        if (!OSPlugin::GetFilePath().isEmpty())
            (void)OSPlugin::Unload(OSPlugin::GetFilePath());
        LogResetForTest();
        CmdLineOptions = m_savedOptions;
        ResetLogFilePathForTest();
        if (m_lib)
            dlclose(m_lib);
    }

    // Flushes first, so that lines still waiting reach the file. The whole file is searched: a
    // text logged earlier in the same test matches too.
    bool Logged(const char *text)
    {
        LogFlush();
        QFile f(m_tmp.filePath(QStringLiteral("log.txt")));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
    }
    bool LoadFake() { return OSPlugin::Load(FakePath("FakeRtosPlugin.so")); }
    const OS_HOST_API &Host() { return *m_ctl->host; }

    void *m_lib = nullptr;
    CMDLINE_OPTIONS m_savedOptions;
    FAKE_RTOS_CONTROL *m_ctl = nullptr;
    QTemporaryDir m_tmp;
    CPluginWindowSet m_windows;
};

// One way for Load to fail. The two results are put into the control block before the load; error
// is what GetLastError and the log must both show.
struct OSPluginLoadCase {
    const char *name;
    const char *file;
    int nameResult, getApiResult;
    const char *error;
};

TEST_F(OSPluginTest, LoadFailuresInTheirOrder)
{
    // The rows follow the stages of a load. Each gets past the stages of the rows above and fails
    // at its own: finding the library, its four exports, the name, the function table.
    const OSPluginLoadCase cases[] = {
        {"no such file", "NoSuchPlugin.so", 0, 0, "Plugin libary was not found or could not be loaded"},
        {"three of the four exports", "FakeRtosPluginNoVersion.so", 0, 0, "Plugin does not provide all required functions"},
        {"no valid name", "FakeRtosPlugin.so", -1, 0, "Plugin does not provide a valid name"},
        {"table refused", "FakeRtosPlugin.so", 0, -1, "Plugin does not provide required API structure"},
    };
    for (const OSPluginLoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        m_ctl->nameResult = c.nameResult;
        m_ctl->getApiResult = c.getApiResult;
        EXPECT_FALSE(OSPlugin::Load(FakePath(c.file)));
        EXPECT_EQ(QString::fromLatin1(c.error), OSPlugin::GetLastError());
        EXPECT_TRUE(Logged(c.error));
        EXPECT_FALSE(OSPlugin::IsLoaded());
        // A failed plugin is never called: its table stays empty.
        EXPECT_EQ(nullptr, OSPlugin::PluginApi().pfSupportsInfo);
        EXPECT_EQ(OS_PLUGIN_API_COUNT, OSPlugin::PluginApi().Count);
    }
    // The last row left getApiResult at -1, which would refuse this load as well. A failing
    // version entry, in contrast, does not stop it.
    m_ctl->nameResult = m_ctl->getApiResult = 0;
    m_ctl->versionResult = -1;
    ASSERT_TRUE(LoadFake());
    EXPECT_EQ("Fake RTOS", OSPlugin::GetName());
    EXPECT_EQ(0, OSPlugin::GetVersion()) << "a failed version entry gives 0";
    EXPECT_EQ(&OSPlugin::HostApi(), m_ctl->host);
    EXPECT_EQ(OS_HOST_API_COUNT, Host().Count);
    EXPECT_TRUE(Logged("Loading plugin from "));
}

TEST_F(OSPluginTest, EntriesWithAndWithoutAPlugin)
{
    // Nothing loaded: every wrapper gives its default.
    EXPECT_EQ(1, OSPlugin::SupportsInfo(0));
    EXPECT_EQ(0, OSPlugin::GetTaskCount());
    EXPECT_EQ(0, OSPlugin::GetCurrTaskID());
    EXPECT_EQ(-1, OSPlugin::OnInit());
    EXPECT_EQ(-1, OSPlugin::OnDebugStart());
    EXPECT_EQ(-1, OSPlugin::OnUpdate(0));
    EXPECT_EQ(-1, OSPlugin::GetTaskRegs(1, "x", nullptr, nullptr, "", 0));
    EXPECT_EQ(-1, OSPlugin::GetTaskRegsV2(1, "x", nullptr, nullptr, "", 0));

    ASSERT_TRUE(LoadFake());
    EXPECT_EQ(4321, OSPlugin::GetVersion());
    EXPECT_EQ(7, OSPlugin::OnInit());
    EXPECT_TRUE(Logged("OnInit returns 7"));
    EXPECT_EQ(-1, OSPlugin::OnDebugStart()) << "the fake has no such entry";
    EXPECT_EQ(4, OSPlugin::GetTaskCount());
    EXPECT_EQ(101, OSPlugin::GetCurrTaskID());
    EXPECT_EQ(0, OSPlugin::OnUpdate(2));
    EXPECT_EQ(2, m_ctl->lastUpdateWindow);
    // Without windows the plugin is not asked to fill one.
    OSPlugin::SetWindowSet(nullptr);
    EXPECT_EQ(-1, OSPlugin::OnUpdate(1));
    // Still 1, from the OnUpdate(2) above: the call without windows never reached the plugin, nor
    // did the one before the load.
    EXPECT_EQ(1, m_ctl->onUpdateCalls);
    U64 values[3] = {};
    U8 status[3] = {3, 3, 3};
    // The older entry is not tried in its place: GetTaskRegsV2 answers -1, and the same request
    // through GetTaskRegs succeeds.
    EXPECT_EQ(-1, OSPlugin::GetTaskRegsV2(102, "Cortex-M", values, status, "R0,R1,R2", 3)) << "no V2 entry";
    EXPECT_EQ(0, OSPlugin::GetTaskRegs(102, "Cortex-M", values, status, "R0,R1,R2", 3));
    EXPECT_EQ(0x2002u, values[2]);
    EXPECT_STREQ("R0,R1,R2", m_ctl->lastRegNames);
    EXPECT_TRUE(Logged("GetTaskRegs returns 0"));
}

TEST_F(OSPluginTest, TaskMap)
{
    ASSERT_TRUE(LoadFake());
    EXPECT_EQ((QStringList {"Task0", "Task1", "Task2", "Task3"}), OSPlugin::GetTaskNames());
    // The fake numbers its tasks from 100, so Task2 has ID 102. A name that is not in the map
    // gives 0, and an unknown ID gives an empty name.
    EXPECT_EQ(102, OSPlugin::GetTaskId(QStringLiteral("Task2")));
    EXPECT_EQ(0, OSPlugin::GetTaskId(QStringLiteral("Nope")));
    EXPECT_EQ("Task1", OSPlugin::GetTaskName(101));
    EXPECT_EQ(QString(), OSPlugin::GetTaskName(7));
    // Fewer tasks later: the names stay until the map is cleared.
    m_ctl->taskCount = 3;
    // Reading the names adds tasks but drops none: with three reported the four known names stay,
    // and a count of five adds one. After ClearTaskMap just the two reported by then are left.
    EXPECT_EQ(4, OSPlugin::GetTaskNames().size());
    m_ctl->taskCount = 5;
    EXPECT_EQ(5, OSPlugin::GetTaskNames().size());
    OSPlugin::ClearTaskMap();
    m_ctl->taskCount = 2;
    EXPECT_EQ(2, OSPlugin::GetTaskNames().size());
    EXPECT_EQ(0, OSPlugin::Unload(OSPlugin::GetFilePath()));
    EXPECT_TRUE(Logged("Plugin unloaded."));
    EXPECT_EQ(0, OSPlugin::GetTaskId(QStringLiteral("Task0")));
    EXPECT_EQ(-1, OSPlugin::Unload(OSPlugin::GetFilePath())) << "already unloaded";
}

TEST_F(OSPluginTest, TimelineHookList)
{
    ASSERT_TRUE(LoadFake());
    OS_HOOK_LIST list {};
    EXPECT_EQ(3, OSPlugin::GetTimelineAddrs(&list, nullptr, nullptr));
    EXPECT_EQ(int(OS_MAX_HOOKS), list.Count) << "the plugin's count is kept inside the list";
    EXPECT_EQ(-1, OSPlugin::GetTimelineAddrs(&list, nullptr, nullptr)) << "asked only while the list is empty";
    // The entries are handed over when the plugin is loaded, so leaving one out needs a fresh load
    // to take effect.
    m_ctl->omitTimeline = 1;
    ASSERT_TRUE(LoadFake());
    // Back to 0, so that the -1 comes from the missing entry and not from a list already filled.
    list.Count = 0;
    EXPECT_EQ(-1, OSPlugin::GetTimelineAddrs(&list, nullptr, nullptr));
    EXPECT_EQ(-1, OSPlugin::GetTimelineAddrs(nullptr, nullptr, nullptr));
}

TEST_F(OSPluginTest, WindowCallbacks)
{
    // Set before Rebuild, which makes tables for the windows the plugin supports; window 1 then
    // has no table, and its key is 0.
    m_ctl->supported[1] = 0;
    m_ctl->supported[3] = 0;
    ASSERT_TRUE(LoadFake());
    m_windows.Rebuild();
    ASSERT_NE(nullptr, m_windows.Table(0));
    EXPECT_EQ(nullptr, m_windows.Table(1));
    ASSERT_NE(nullptr, m_windows.Table(2));
    EXPECT_EQ("Tasks", OSPlugin::GetWindowTitle(0));
    EXPECT_EQ(QString(), OSPlugin::GetWindowTitle(2));
    const OS_HOST_API &h = Host();
    const U32 key = h.pfGetListView(0);
    EXPECT_EQ(m_windows.Table(0)->GetViewKey(), key);
    EXPECT_NE(key, h.pfGetListView(2));
    EXPECT_EQ(0u, h.pfGetListView(1));

    EXPECT_EQ(0, h.pfAddColumn(key, "Name"));
    EXPECT_EQ(0, h.pfAddColumn(key, "State"));
    EXPECT_EQ(0, h.pfAddRow(key));
    EXPECT_EQ(0, h.pfAddRow(key));
    // The arguments after the key are row, then column: this is the Name cell of the second row.
    EXPECT_EQ(0, h.pfSetValue(key, 1, 0, "Producer"));
    EXPECT_EQ(0, h.pfSetIcon(key, 1, 0, "run.png"));
    EXPECT_EQ(0, h.pfSetColumnWidth(key, 1, 90));
    EXPECT_EQ(0, h.pfSetSelectedRow(key, 1));
    EXPECT_EQ(2, h.pfGetColumnCount(key));
    EXPECT_EQ(2, h.pfGetRowCount(key));
    EXPECT_EQ(1, h.pfGetColumnIndex(key, "state"));
    EXPECT_EQ(-1, h.pfGetColumnIndex(key, "Priority"));
    CPluginTable &t = *m_windows.Table(0);
    EXPECT_EQ("run.png", t.Cell(1, 0)->icon);
    EXPECT_EQ(90, t.GetColumnWidth(1));
    EXPECT_EQ(1, t.GetSelectedRow());

    // A cell's text always arrives terminated, cut to the buffer.
    char buf[5];
    // The fill shows that pfGetValue writes the terminator itself. Of Producer, four letters and
    // the terminator fit into five bytes. With a size of 0 there is no room even for the
    // terminator, hence the -1 below.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(0, h.pfGetValue(key, 1, 0, buf, sizeof buf));
    EXPECT_STREQ("Prod", buf);
    EXPECT_EQ(0, h.pfGetValue(key, 0, 1, buf, sizeof buf));
    EXPECT_STREQ(" ", buf) << "a new row's cells hold one space";
    EXPECT_EQ(0, h.pfGetValue(key, 9, 9, buf, sizeof buf));
    EXPECT_STREQ("", buf) << "no such cell";
    EXPECT_EQ(-1, h.pfGetValue(key, 1, 0, buf, 0));

    // Changes from another thread do nothing but answer 0; reads answer there too.
    std::thread other([&] {
        // A change from this thread is dropped and still reported as done, so the count stays 2.
        // The key is checked all the same: 12345 belongs to no window and gives -1.
        EXPECT_EQ(0, h.pfAddRow(key));
        EXPECT_EQ(0, h.pfClearList(key));
        EXPECT_EQ(2, h.pfGetRowCount(key));
        EXPECT_EQ(-1, h.pfAddRow(12345));
    });
    other.join();
    EXPECT_EQ(2, t.GetRowCount());

    // With row 0 gone, the row that holds Producer moves up to 0; deleting column 1, State, leaves
    // Name as the only column.
    EXPECT_EQ(0, h.pfDeleteRow(key, 0));
    EXPECT_EQ(0, h.pfDeleteColumn(key, 1));
    EXPECT_EQ(1, t.GetRowCount());
    EXPECT_EQ("Producer", t.GetCellText(0, 0));
    EXPECT_EQ(0, h.pfClearList(key));
    EXPECT_EQ(0, t.GetRowCount());
    EXPECT_EQ(1, t.GetColumnCount()) << "clearing keeps the columns";

    // A key that no window has.
    for (int (*cmd)(U32) : {h.pfAddRow, h.pfClearList, h.pfGetColumnCount, h.pfGetRowCount})
        EXPECT_EQ(-1, cmd(0xBADBAD));
    EXPECT_EQ(-1, h.pfSetValue(0xBADBAD, 0, 0, "x"));
    EXPECT_EQ(-1, h.pfAddColumn(0xBADBAD, "x"));
    EXPECT_TRUE(Logged("Could not determine parent window of listview"));
}

// The plugin table's own rules, as the window commands reach them.
TEST(PluginTableTest, StructureAndColumnTypes)
{
    CPluginTable t(1);
    for (const char *title : {"Id", "Load", "Name"})
        t.AddColumn(QString::fromLatin1(title));
    t.AddRow();
    EXPECT_EQ(3, t.GetColumnCount());
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(" ", t.GetCellText(0, c));
    // The first value of a column fixes how it sorts; later ones do not change it.
    struct TypeCase {
        int column;
        const char *first, *later;
        U32 flags;
    };
    // Added when a row exists already; the SetValue on column 3 below still finds a cell there.
    t.AddColumn(QStringLiteral("Addr"));
    // How the first value is read: 12 would pass as hexadecimal too but counts as a decimal
    // number, 1F00 is only valid as hexadecimal, and Idle is neither, so it is text.
    const TypeCase types[] = {
        {1, "12.5", "abc", CPluginTable::COLUMN_FLOAT},
        {0, "12", "x", CPluginTable::COLUMN_FLOAT},
        {2, "Idle", "3", CPluginTable::COLUMN_TEXT},
        {3, "1F00", "zz", CPluginTable::COLUMN_HEX},
    };
    for (const TypeCase &c : types) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(0, t.SetValue(0, c.column, QString::fromLatin1(c.first)));
        EXPECT_EQ(0, t.SetValue(0, c.column, QString::fromLatin1(c.later)));
        EXPECT_EQ(c.flags, t.GetColumnFlags(c.column));
    }
    EXPECT_EQ(-1, t.SetValue(5, 0, QStringLiteral("x")));
    EXPECT_EQ(-1, t.DeleteColumn(t.GetColumnCount()));
    EXPECT_EQ(-1, t.DeleteColumn(-1));
    EXPECT_EQ(-1, t.DeleteRow(1));
    EXPECT_EQ(2, t.GetColumnIndex(QStringLiteral("NAME")));
    t.PerformCommand(QStringLiteral("setcolor"), 0, 2, QStringLiteral("#ff0000"));
    EXPECT_EQ("#ff0000", t.Cell(0, 2)->color);
    // An unknown command word is passed over and changes nothing. For DeleteColumn the first
    // argument is the column: Id goes, and Load moves from index 1 to 0.
    t.PerformCommand(QStringLiteral("NoSuchWord"), 0, 0, 0);
    t.PerformCommand(QStringLiteral("DeleteColumn"), 0, {}, {});
    EXPECT_EQ("Load", t.GetTitle(0));
    EXPECT_EQ(CPluginTable::COLUMN_FLOAT, t.GetColumnFlags(0)) << "the flags move with their column";
    t.Clear();
    EXPECT_EQ(0, t.GetRowCount());
    // Four columns less the deleted one; Clear took just the rows.
    EXPECT_EQ(3, t.GetColumnCount());
}

} // namespace
