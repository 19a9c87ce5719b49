// Loading and checking core support plugins: static information, exports, table exchange, Init, files.
#include "CoreTestUtil.h"

#include "core/CoreProject.h"
#include "foundation/AppEnvironment.h"

#include <functional>

namespace {

// Flag values that recorded log lines are compared with. kLoader goes with what the plugin loader
// reports through its callback, the other two with the core's own messages.
constexpr int kError = 0x1044;
constexpr int kWarningLogFile = 0x1012;
constexpr int kLoader = 0x1A;

class PluginLoader : public CoreLayerFixtureBase, public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(fake.Control(), nullptr) << "fake plugin not found at " << fake.Path(); }
    void TearDown() override { ResetLayer(); }

    // A failed Init must leave nothing loaded behind.
    void ExpectUnloaded()
    {
        // These are the defaults without a plugin: alignment 2 instead of 0, and no registers,
        // where the fake reports 20.
        EXPECT_FALSE(Core::IsInitialized());
        EXPECT_EQ(Core::PluginApi().pfInit, nullptr);
        EXPECT_EQ(Core::StaticCoreInfo().InstAlign, 2u);
        EXPECT_EQ(Core::StaticCoreInfo().NumRegs, 0u);
    }

    LogRecorder log;
    FakePlugin fake;
    // A member, not a local of the test: TearDown unloads the plugin, which
    // still calls the installed device.
    ScriptedDevice device;
};

// One broken field. change edits a freshly reset record of the fake, and message is the complete
// text of the line Init must log.
struct InfoCase {
    const char *name;
    std::function<void(CORE_STATIC_INFO &)> change;
    const char *message;
};

// The index rows sit at or past the limit: with 20 registers the valid indexes are 0 to 19, so 20
// is the first bad one. Sizes are in bytes, and 9 is one above the 8 that make 64 bits. In the
// last row SP and PC are both bad and SP alone is reported.
const InfoCase kInfoCases[] = {
    {"min length 0", [](auto &s) { s.MinInstLen = 0; }, "invalid minimum instruction length."},
    {"min above max", [](auto &s) { s.MinInstLen = 6; }, "invalid minimum instruction length."},
    {"mnemonic length 0", [](auto &s) { s.MaxMnemonicLen = 0; }, "invalid maximum mnemonic length"},
    {"alignment 0 (would hang every address walk)", [](auto &s) { s.InstAlign = 0; }, "invalid instruction alignment"},
    {"no registers", [](auto &s) { s.NumRegs = 0; }, "invalid register count"},
    {"register size 0", [](auto &s) { s.RegSize = 0; }, "invalid register size"},
    {"register size 9", [](auto &s) { s.RegSize = 9; }, "Warning: register sizes > 64 bit are not yet supported"},
    {"SP size 9", [](auto &s) { s.SPSize = 9; },
     "Error: SP register is larger than 64 bit. This is not supported. Check core plugin compatibility."},
    {"PC size 9", [](auto &s) { s.PCSize = 9; }, "Warning: PC register is larger than 64 bit. This is not yet supported"},
    {"SP index = count", [](auto &s) { s.SPIndex = s.NumRegs; }, "invalid SP register index"},
    {"PC index beyond", [](auto &s) { s.PCIndex = 99; }, "invalid PC register index"},
    {"LR index beyond", [](auto &s) { s.LRIndex = 20; }, "invalid LR register index"},
    {"CFA index beyond", [](auto &s) { s.CFAIndex = 20; }, "invalid CFA register index"},
    {"RA index beyond", [](auto &s) { s.RAIndex = 20; }, "invalid RA register index"},
    {"max unwindable beyond", [](auto &s) { s.MaxUnwindRegIndex = 20; }, "invalid maximum unwindable register index"},
    {"SP checked before PC", [](auto &s) { s.SPIndex = 30; s.PCIndex = 30; }, "invalid SP register index"},
};

TEST_F(PluginLoader, StaticInfoFailuresNameTheFirstBadField)
{
    for (const InfoCase &c : kInfoCases) {
        SCOPED_TRACE(c.name);
        // Undoes the change of the row before, so that just one row's change is in force at a
        // time.
        fake.Reset();
        c.change(fake.Control()->info);
        LogRecorder::Lines().clear();
        const CORE_PLUGIN_CONFIG config = MakeConfig(fake.Path());
        EXPECT_EQ(Core::Init(&config), -1);
        // One line exactly: checking stops at the first bad field. Texts that begin with Warning
        // also come with kError and make Init fail.
        ASSERT_EQ(LogRecorder::Lines().size(), 1u) << LogRecorder::Dump();
        EXPECT_EQ(LogRecorder::Lines()[0].text, c.message);
        EXPECT_EQ(LogRecorder::Lines()[0].flags, kError);
        ExpectUnloaded();
    }
}

// One way for Init to fail on the way to a usable plugin. change sets up the control block of the
// plugin in file.
struct LoadCase {
    const char *name;
    const char *file;
    std::function<void(FAKE_CONTROL &)> change;
    const char *message;
};

// The first row needs a library of its own, since an export cannot be switched off at run time;
// the others share one file and differ in the control block. The -7 must turn up in the message.
const LoadCase kLoadCases[] = {
    {"unused export GetName missing", "FakeCorePluginNoName.so", [](auto &) {},
     "invalid MCU core support plugin: required function 'CORE_PLUGIN_GetName' not found."},
    {"GetAPI refuses", "FakeCorePlugin.so", [](auto &c) { c.getApiResult = 3; },
     "MCU core support plugin initialization failed: incompatible plugin API"},
    {"SetAPI refuses", "FakeCorePlugin.so", [](auto &c) { c.setApiResult = 1; },
     "MCU core support plugin initialization failed: incompatible debugger API"},
    {"no Init entry", "FakeCorePlugin.so", [](auto &c) { c.omitInit = 1; },
     "MCU core support plugin initialization failed: plugin API is missing init function"},
    {"Init fails", "FakeCorePlugin.so", [](auto &c) { c.initResult = -7; },
     "MCU core support plugin initialization failed: plugin API function 'Init' returned error code -7"},
    {"no GetStaticInfo entry", "FakeCorePlugin.so", [](auto &c) { c.omitStaticInfo = 1; },
     "Error reading static core information from plugin"},
    {"GetStaticInfo fails", "FakeCorePlugin.so", [](auto &c) { c.staticInfoResult = 2; },
     "Error reading static core information from plugin"},
};

TEST_F(PluginLoader, LoadFailuresAreReportedAndUnloaded)
{
    for (const LoadCase &c : kLoadCases) {
        SCOPED_TRACE(c.name);
        FakePlugin plugin(c.file);
        ASSERT_NE(plugin.Control(), nullptr);
        c.change(*plugin.Control());
        LogRecorder::Lines().clear();
        const CORE_PLUGIN_CONFIG config = MakeConfig(plugin.Path());
        EXPECT_EQ(Core::Init(&config), -1);
        // Has rather than a count of lines: a missing export is also reported by the loader, so
        // the log can hold more than this message.
        EXPECT_TRUE(LogRecorder::Has(c.message, kError)) << LogRecorder::Dump();
        ExpectUnloaded();
    }
}

TEST_F(PluginLoader, MissingExportAlsoReportsToTheLoaderCallback)
{
    FakePlugin plugin("FakeCorePluginNoName.so");
    const CORE_PLUGIN_CONFIG config = MakeConfig(plugin.Path());
    EXPECT_EQ(Core::Init(&config), -1);
    EXPECT_TRUE(LogRecorder::Has("DLL function CORE_PLUGIN_GetName(...) not found !", kLoader)) << LogRecorder::Dump();
}

TEST_F(PluginLoader, MissingLibraryGoesToTheLoaderCallback)
{
    const std::string path = std::string(FAKE_PLUGIN_DIR) + "/NoSuchPlugin.so";
    const CORE_PLUGIN_CONFIG config = MakeConfig(path);
    EXPECT_EQ(Core::Init(&config), -1);
    EXPECT_TRUE(LogRecorder::Has("Failed to load library at " + path, kLoader)) << LogRecorder::Dump();
    ExpectUnloaded();
}

TEST_F(PluginLoader, InitPassesTheConfigAndDeinitRestoresDefaults)
{
    // Installed before Init, which sizes the device's register cache; Deinit sets the size back to
    // 0 through the same device.
    Core::SetDevice(&device);
    CORE_PLUGIN_CONFIG config = MakeConfig(fake.Path(), 0x0E000123);
    config.DataEndian = 1;
    ASSERT_EQ(Core::Init(&config), 0) << LogRecorder::Dump();
    EXPECT_TRUE(Core::IsInitialized());
    EXPECT_EQ(fake.Control()->initCalls, 1);
    EXPECT_EQ(fake.Control()->lastConfig.CoreId, 0x0E000123u);
    EXPECT_EQ(fake.Control()->lastConfig.DataEndian, 1u);
    EXPECT_EQ(std::string(fake.Control()->lastConfig.PluginPath), fake.Path());
    EXPECT_EQ(Core::StaticCoreInfo().NumRegs, 20u);
    EXPECT_EQ(device.regCacheSize, 24u);
    EXPECT_EQ(Core::RegSets().numRegs, 16u);   // max unwindable index + 1
    // The plugin received the host table.
    EXPECT_EQ(fake.Control()->host.pfReadMem, CorePlugin::HostApi().pfReadMem);

    EXPECT_EQ(Core::Deinit(), 0);
    ExpectUnloaded();
    EXPECT_EQ(device.regCacheSize, 0u);
    EXPECT_EQ(Core::RegSets().numSets, 0u);
}

struct PathCase {
    U32 coreId;
    const char *base;   // null: no default plugin
};

TEST(PluginFiles, DefaultPathByCoreFamily)
{
    SetInstallDirForTest(QStringLiteral("/opt/tavix"));
    // The top byte of the ID picks the family: 0x02FFFFFF and 0x03000000 differ by one, yet only
    // the second has a default. For 0x13000001 the path is the install directory followed by
    // /Plugins/Core/CorePluginRISCV.so.
    const PathCase cases[] = {
        {0x02FFFFFF, nullptr}, {0x03000000, "CorePluginARM"}, {0x04000001, nullptr}, {0x05000001, nullptr},
        {0x06000001, "CorePluginARM"}, {0x0D000001, nullptr}, {0x0E000001, "CorePluginARM"},
        {0x0F000001, "CorePluginARM"}, {0x10000001, nullptr}, {0x12000001, nullptr},
        {0x13000001, "CorePluginRISCV"}, {0x14000000, nullptr}, {0, nullptr},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.coreId);
        // Starts non-empty, so that the failing rows show that the buffer is really emptied.
        char path[CORE_PLUGIN_PATH_SIZE] = "x";
        const int r = CorePlugin::GetDefaultPluginPath(c.coreId, path);
        if (c.base) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(std::string(path), std::string("/opt/tavix/Plugins/Core/") + c.base + ".so");
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(path[0], 0);
        }
    }
    // Equal in spite of a doubled slash, a backslash and different case.
    EXPECT_EQ(CorePlugin::ComparePaths("/opt//Tavix\\Plugins/core/x.so", "/opt/tavix/Plugins/Core/X.SO"), 0);
    EXPECT_NE(CorePlugin::ComparePaths("/opt/tavix/a.so", "/opt/tavix/b.so"), 0);
}

// A project that names a plugin file and records prompts.
class TestProject : public ICoreProject {
public:
    std::string GetCorePluginPath() override { return path; }
    void SetCorePluginPath(const std::string &p) override { path = p; }
    // Records the question before it answers, so a refused prompt is counted too. An empty answer
    // stands for a cancelled dialog: out stays untouched.
    bool PromptForFile(const char *title, const char *message, const char *icon, std::string *out) override
    {
        prompts.push_back(std::string(title) + "|" + message + "|" + icon);
        if (answer.empty())
            return false;
        *out = answer;
        return true;
    }
    std::string path, answer;
    std::vector<std::string> prompts;
};

TEST_F(PluginLoader, ConfigChecksReportTheirProjectWarnings)
{
    // With an install directory that does not exist, the default plugin of an ARM core is certain
    // to be missing.
    SetInstallDirForTest(QStringLiteral("/nonexistent/tavix"));
    TestProject project;
    CorePlugin::SetProject(&project);
    CorePlugin::SetMayAskUser(false);

    // Each ID gets one step further: 0 is no device, 0x04000001 has no default plugin, and
    // 0x03000001 has a default path but no file there. With asking switched off, none of them
    // prompts.
    EXPECT_EQ(CorePlugin::Init(0), -1);
    EXPECT_TRUE(LogRecorder::Has("Project Warning: unknown target device specified.", kError)) << LogRecorder::Dump();
    EXPECT_EQ(CorePlugin::Init(0x04000001), -1);
    EXPECT_TRUE(LogRecorder::Has("Project Warning: MCU core support plugin not specified and could not determine default.", kError));
    EXPECT_EQ(CorePlugin::Init(0x03000001), -1);
    EXPECT_TRUE(LogRecorder::Has("Project Warning: MCU core support plugin not found at /nonexistent/tavix/Plugins/Core/CorePluginARM.so", kError));
    EXPECT_TRUE(project.prompts.empty());

    // Asked, the user's answer is used and becomes the project's path.
    CorePlugin::SetMayAskUser(true);
    // The same ID as in the last failure now succeeds, since the answer names a file that exists.
    // It is stored in the project's path.
    project.answer = fake.Path();
    EXPECT_EQ(CorePlugin::Init(0x03000001), 0) << LogRecorder::Dump();
    ASSERT_EQ(project.prompts.size(), 1u);
    EXPECT_EQ(project.prompts[0], "Project Warning|Tavix could not locate the MCU core support plugin for the selected "
                                  "device.\nPlease specify the file location manually.|exclamation.png");
    EXPECT_EQ(project.path, fake.Path());
    EXPECT_TRUE(Core::IsPluginReady());
}

TEST_F(PluginLoader, SamePluginFileIsReconfiguredNotReloaded)
{
    TestProject project;
    project.path = fake.Path();
    CorePlugin::SetProject(&project);
    Core::SetDevice(&device);

    ASSERT_EQ(CorePlugin::Init(0x03000001), 0) << LogRecorder::Dump();
    EXPECT_GT(device.locks, 0);
    // The same file again: reconfigured, caches reset, answer 2.
    const int invalidations = device.invalidations;
    EXPECT_EQ(CorePlugin::Init(0x03000001), CorePlugin::INIT_RECONFIGURED);
    // Still 1: the plugin was kept and only reconfigured. The device's invalidations show that the
    // caches were dropped along with it.
    EXPECT_EQ(fake.Control()->initCalls, 1);
    EXPECT_EQ(fake.Control()->reconfigureCalls, 1);
    EXPECT_GT(device.invalidations, invalidations);

    // An answer of 1 from the plugin has a return code of its own. The plugin stays loaded here
    // too: initCalls reaches just 2 after the reload below.
    fake.Control()->reconfigureResult = 1;
    EXPECT_EQ(CorePlugin::Init(0x03000001), CorePlugin::INIT_RECONFIG_ANSWERED_1);

    // Any other answer reloads the plugin.
    fake.Control()->reconfigureResult = 5;
    EXPECT_EQ(CorePlugin::Init(0x03000001), 0);
    EXPECT_EQ(fake.Control()->initCalls, 2);

    EXPECT_EQ(CorePlugin::Deinit(), 0);
    EXPECT_FALSE(Core::IsInitialized());
    EXPECT_FALSE(Core::IsPluginReady());
    EXPECT_EQ(CorePlugin::GetCurrentCoreId(), 0u);
    // Refused once the plugin is gone; the message goes out with kWarningLogFile, not kError.
    EXPECT_EQ(CorePlugin::Reconfigure(), -1);
    EXPECT_TRUE(LogRecorder::Has("MCU core support plugin reconfiguration requested but plugin is not initialized",
                                 kWarningLogFile));
}

TEST_F(PluginLoader, BadStaticInfoAfterReconfigureKeepsTheCheckedRecord)
{
    TestProject project;
    project.path = fake.Path();
    CorePlugin::SetProject(&project);
    ASSERT_EQ(CorePlugin::Init(0x03000001), 0);
    // The plugin reports an alignment of 0 the next time it is asked, here by Reconfigure. The new
    // record is checked before it replaces the old one, so the alignment in use stays 2.
    fake.Control()->info.InstAlign = 0;
    EXPECT_EQ(CorePlugin::Reconfigure(), -1);
    EXPECT_TRUE(LogRecorder::Has("invalid instruction alignment", kError));
    EXPECT_EQ(Core::StaticCoreInfo().InstAlign, 2u);
}

TEST_F(PluginLoader, RealPluginsLoadFromTheInstallDirectory)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    // No project is set here, so the path comes from the core ID.
    const struct {
        U32 coreId;
        U32 align;
    } cores[] = {{0x03000001, 2}, {0x13000001, 2}};
    for (const auto &c : cores) {
        SCOPED_TRACE(c.coreId);
        // The second pass calls Init while the first core's plugin is still loaded; the other file
        // is loaded in its place.
        ASSERT_EQ(CorePlugin::Init(c.coreId), 0) << LogRecorder::Dump();
        EXPECT_TRUE(Core::IsInitialized());
        EXPECT_EQ(Core::StaticCoreInfo().InstAlign, c.align);
        EXPECT_NE(Core::PluginApi().pfAnalyzeInst, nullptr);
        char def[CORE_PLUGIN_PATH_SIZE];
        ASSERT_EQ(CorePlugin::GetDefaultPluginPath(c.coreId, def), 0);
        EXPECT_EQ(CorePlugin::ComparePaths(CorePlugin::GetCurrentPluginPath(), def), 0);
    }
    // One Deinit is enough after two Inits, as the first plugin was already replaced.
    EXPECT_EQ(CorePlugin::Deinit(), 0);
    EXPECT_FALSE(Core::IsInitialized());
}

} // namespace
