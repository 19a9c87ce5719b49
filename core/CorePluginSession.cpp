// The host layer: which plugin file a core uses, and Init, Reconfigure and Deinit under the device mutex.
#include "core/CoreProject.h"
#include "core/CoreState_p.h"

#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"

#include <cstdio>
#include <cstring>

namespace CorePlugin {

namespace {
// Chooses the plugin file for a core and runs loading, reconfiguring and unloading under the
// device mutex. Init builds a configuration from the located file and the device's byte orders,
// tries Reconfigure when the same file is already loaded, and otherwise unloads and loads afresh.
// The session record keeps the core, path and byte orders in use, which later calls compare
// against. SetProject and SetMayAskUser steer the file search, so they take effect only for
// searches that follow.
class CNoProject : public ICoreProject {
public:
    std::string GetCorePluginPath() override { return std::string(); }
    void SetCorePluginPath(const std::string &) override {}
    bool PromptForFile(const char *, const char *, const char *, std::string *) override { return false; }
};
CNoProject g_noProject;   // stateless

// The session struct has no type name, hence auto. It is looked up on each call and so follows the
// current layer.
auto &Session() { return Core::Layer().session; }

// Copies text into a path buffer; false (buffer emptied) when it does not fit.
bool CopyPath(char *path, const QByteArray &text)
{
    // One byte is kept for the terminator, so the longest accepted text is CORE_PLUGIN_PATH_SIZE -
    // 1 bytes.
    if (text.size() >= static_cast<qsizetype>(CORE_PLUGIN_PATH_SIZE)) {
        path[0] = 0;
        return false;
    }
    std::memcpy(path, text.constData(), static_cast<size_t>(text.size()));
    path[text.size()] = 0;
    return true;
}

// Config of the current core with the device's byte orders; the plugin file located into it.
int BuildConfig(U32 coreId, CORE_PLUGIN_CONFIG *config)
{
    *config = CORE_PLUGIN_CONFIG {};
    config->CoreId = coreId;
    config->DataEndian = Core::Device()->DataEndian();
    config->InstEndian = Core::Device()->InstEndian();
    (void)LocatePlugin(coreId, config->PluginPath);   // an empty path fails CheckConfig
    return CheckConfig(config);
}

void RecordByteOrders(const CORE_PLUGIN_CONFIG &config)
{
    Session().dataEndian = int(config.DataEndian);
    Session().instEndian = int(config.InstEndian);
}
} // namespace

void SetProject(ICoreProject *project) { Session().project = project; }
ICoreProject *Project() { return Session().project ? Session().project : &g_noProject; }
void SetMayAskUser(bool mayAsk) { Session().mayAskUser = mayAsk; }
U32 GetCurrentCoreId() { return Session().coreId; }
const char *GetCurrentPluginPath() { return Session().path; }

// Builds the path from the core family without checking that the file exists; LocatePlugin does
// that.
int GetDefaultPluginPath(U32 coreId, char *path)
{
    if (!path)
        return -1;
    path[0] = 0;
    // Limits the family in the top byte to 3 through 19.
    if (coreId < 0x03000000u || coreId > 0x13FFFFFFu)
        return -1;
    // For example, 0x0E000000 gives 14, an ARM plugin, and 0x13000000 gives 19, the RISC-V one.
    const U32 family = coreId >> 24;
    const char *base = nullptr;
    if (family == 19)
        base = "CorePluginRISCV";
    else if (family != 4 && family != 5 && family != 13 && family <= 15)
        base = "CorePluginARM";
    // Families 4, 5, 13 and 16 to 18 have no default.
    if (!base)
        return -1;
    const QString full = GetInstallDir() + "/" + "Plugins" + "/" + "/" + "Core" + "/" + base + "." + GetLibraryExtension();
    return CopyPath(path, ToSlashPath(full).toLocal8Bit()) ? 0 : -1;
}

int GetProjectPluginPath(U32, char *path)
{
    if (!path)
        return -1;
    const std::string p = Project()->GetCorePluginPath();
    path[0] = 0;
    return !p.empty() && CopyPath(path, QByteArray::fromStdString(p)) ? 0 : -1;
}

// Returns -1 without touching the buffer when the user declines; LocatePlugin empties it then.
int PromptForPluginPath(char *path)
{
    if (!path)
        return -1;
    std::string chosen;
    if (!Project()->PromptForFile("Project Warning",
                                  "Tavix could not locate the MCU core support plugin for the selected device.\n"
                                  "Please specify the file location manually.",
                                  "exclamation.png", &chosen)
        || chosen.empty())
        return -1;
    return CopyPath(path, QByteArray::fromStdString(chosen)) ? 0 : -1;
}

// Tries the project's path, then the default, then the user. The buffer must hold
// CORE_PLUGIN_PATH_SIZE bytes.
int LocatePlugin(U32 coreId, char *path)
{
    if (!path)
        return -1;
    char def[CORE_PLUGIN_PATH_SIZE];
    const bool hasDefault = GetDefaultPluginPath(coreId, def) == 0;
    // After a file was once picked at the prompt, each later search first clears a project path
    // that differs from the default, so the search moves on to the default or a new prompt.
    if (Session().userChosePath) {
        const std::string p = Project()->GetCorePluginPath();
        if (!p.empty() && (!hasDefault || ComparePaths(p.c_str(), def) != 0))
            Project()->SetCorePluginPath(std::string());
    }
    if (GetProjectPluginPath(coreId, path) == 0)
        return 0;
    // When the user may not be asked, the default is taken even if the file does not exist;
    // CheckConfig then reports it with its path.
    if (hasDefault && (IsExistingFile(QString::fromLocal8Bit(def)) || !Session().mayAskUser)) {
        std::memcpy(path, def, sizeof def);
        return 0;
    }
    if (Session().mayAskUser && PromptForPluginPath(path) == 0) {
        Project()->SetCorePluginPath(path);
        Session().userChosePath = true;
        return 0;
    }
    path[0] = 0;
    return -1;
}

int CheckConfig(const CORE_PLUGIN_CONFIG *config)
{
    // Ids with the top bit set are refused too: 0x80000000 is negative as I32.
    if (!config || config->CoreId == 0 || static_cast<I32>(config->CoreId) < 0) {
        Core::LogAt(CORE_LOG_ERROR, "Project Warning: unknown target device specified.");
        return -1;
    }
    const size_t len = strnlen(config->PluginPath, CORE_PLUGIN_PATH_SIZE);
    // A length equal to the array size means that no terminator was found.
    if (len == 0 || len == CORE_PLUGIN_PATH_SIZE) {
        Core::LogAt(CORE_LOG_ERROR, "Project Warning: MCU core support plugin not specified and could not determine default.");
        return -1;
    }
    if (!IsExistingFile(QString::fromLocal8Bit(config->PluginPath))) {
        // The text is formatted into 256 bytes: a very long path is cut.
        char msg[256];
        // The fixed text takes 54 characters, so with 200 from the path and the terminator 255 of
        // the 256 bytes are used.
        std::snprintf(msg, sizeof msg, "Project Warning: MCU core support plugin not found at %.200s", config->PluginPath);
        // Passed through %s because the path may itself contain percent signs.
        Core::LogAt(CORE_LOG_ERROR, "%s", msg);
        return -1;
    }
    return 0;
}

// The comparison ignores case although Linux paths are case-sensitive: it only
// decides between reconfiguring the loaded file and reloading.
int ComparePaths(const char *a, const char *b)
{
    // Null matches nothing, not even another null. The result means equal or not equal and gives
    // no ordering.
    if (!a || !b)
        return -1;
    const QString x = ToSlashPath(QString::fromLocal8Bit(a));
    const QString y = ToSlashPath(QString::fromLocal8Bit(b));
    return x.compare(y, Qt::CaseInsensitive) == 0 ? 0 : -1;
}

int Init(U32 coreId)
{
    CORE_PLUGIN_CONFIG config;
    if (BuildConfig(coreId, &config) != 0) {
        (void)Deinit();   // the failure is already reported
        return -1;
    }
    // Reconfigure builds its configuration from the session's core id, so the new id must be in
    // place first.
    Session().coreId = coreId;
    if (Session().pluginInitialized && ComparePaths(Session().path, config.PluginPath) == 0) {
        // Answers 0 and 1 end here with the plugin still loaded; any other answer falls through to
        // a full reload.
        const int r = Reconfigure();
        if (r == 1)
            return INIT_RECONFIG_ANSWERED_1;
        if (r == 0)
            return INIT_RECONFIGURED;
    }
    if (Deinit() < 0) {
        Core::LogAt(CORE_LOG_ERROR, "Failed to deinitialize MCU core support plugin prior to initialization");
        return -1;
    }
    // Deinit has just cleared the core id and path, so both are stored again.
    Session().coreId = coreId;
    std::memcpy(Session().path, config.PluginPath, sizeof Session().path);
    int r;
    {
        Core::CDeviceLock lock;
        r = Core::Init(&config);
    }
    // If loading failed, the stored path remains, but with this flag false the next Init does not
    // compare it.
    Session().pluginInitialized = r >= 0;
    if (r >= 0)
        RecordByteOrders(config);
    return r;
}

int Reconfigure()
{
    if (!Session().pluginInitialized) {
        Core::LogAt(CORE_LOG_WARNING, "MCU core support plugin reconfiguration requested but plugin is not initialized");
        return -1;
    }
    CORE_PLUGIN_CONFIG config;
    // Done before the lock is taken, because the file search may open a prompt and wait for the
    // user.
    if (BuildConfig(Session().coreId, &config) != 0)
        return -1;
    Core::CDeviceLock lock;
    const auto reconfigure = Core::PluginApi().pfReconfigure;
    // The entry is optional; the -1 makes Init reload the plugin instead.
    if (!reconfigure)
        return -1;
    const int r = reconfigure(&config);
    // Only answer 0 resets the caches and reads the static record again. If that record is
    // refused, the new byte orders are not recorded.
    if (r == 0 && Core::ReloadStaticInfoAfterReconfigure() != 0)
        return -1;
    if (r == 0)
        RecordByteOrders(config);
    return r;
}

// The initial byte orders of -1 match neither device value, 0 or 1.
bool IsConfiguredForDevice()
{
    return Session().pluginInitialized && Session().dataEndian == int(Core::Device()->DataEndian())
           && Session().instEndian == int(Core::Device()->InstEndian());
}

// With nothing loaded, r stays 0 and the session is still cleared, so Init can call this
// unconditionally.
int Deinit()
{
    int r = 0;
    {
        Core::CDeviceLock lock;
        if (Core::IsInitialized())
            r = Core::Deinit();
    }
    if (r < 0) {
        Core::LogAt(CORE_LOG_ERROR, "MCU core support plugin deinitialization failed");
    } else {
        Session().coreId = 0;
        Session().path[0] = 0;
    }
    // The flag stays set only when the core layer reported a failure.
    Session().pluginInitialized = r < 0;
    return r;
}

} // namespace CorePlugin

namespace Core {
// Reads the session's flag, which Init sets only after Core::Init has returned, not the core
// layer's own.
bool IsPluginReady() { return Layer().session.pluginInitialized; }
}
