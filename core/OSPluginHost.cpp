// The RTOS plugin host: loading and unloading, the plugin's entries with logging, the task map.
#include "core/OSPlugin.h"

#include "core/OSPluginState_p.h"
#include "foundation/Log.h"
#include "platform/DynamicLibrary.h"

#include <QFile>

#include <cstring>

namespace OSPlugin {

// Keeps one plugin library with its exports, function table, name, version and task map in a
// single state shared through State(). Load drops the previous library, resolves the four exports,
// reads name and version, hands over the host's callbacks and then asks for the plugin's table.
// The wrappers test their table entry for null and answer a default without it, so zeroing the
// table is enough to switch them off. Task questions go through UpdateTaskMap, which caches names
// and identifiers until ClearTaskMap.
HOST_STATE &State()
{
    static HOST_STATE s;
    return s;
}

namespace {

// Null entries are what the wrappers take as missing. Count is set again because the memset wipes
// it too.
void ZeroTable()
{
    std::memset(&State().api, 0, sizeof State().api);
    State().api.Count = OS_PLUGIN_API_COUNT;
}

void ForgetExports()
{
    HOST_STATE &s = State();
    s.setApi = nullptr;
    s.getApi = nullptr;
    s.getVersion = nullptr;
    s.getName = nullptr;
}

// Returns false so that Load can record the error, log it as a warning and leave in one statement.
// The text stays after a later success, so it tells something only when Load has just failed.
bool Failed(const char *error)
{
    State().lastError = QString::fromLatin1(error);
    Log(State().lastError, 2);
    return false;
}

// Passes the result through unchanged, so a wrapper can log and return in one expression; the
// entry has already run by then.
int Logged(const char *entry, int result)
{
    Log(QStringLiteral("%1 returns %2").arg(QLatin1String(entry)).arg(result), 1);
    return result;
}

} // namespace

QString GetWindowTitle(int index)
{
    return index == int(OS_TASK_WINDOW) ? QStringLiteral("Tasks") : QString();
}

void Log(const QString &text, int flags)
{
    // The lowest set flag wins and a text is logged once: flags 3 goes out as debug only, flags 6
    // as a warning.
    if (flags & 1)
        (void)LogDebug(text);   // log file only; nothing to do when there is none
    else if (flags & 2)
        (void)LogWarning(text);
    else if (flags & 4)
        (void)LogError(text);
}

bool Load(const QString &path)
{
    HOST_STATE &s = State();
    Log(QStringLiteral("Unloading previous plugin"), 1);
    if (!s.path.isEmpty())
        (void)Unload(s.path);   // a library that is gone already changes nothing
    Log(QStringLiteral("Loading plugin from ") + path, 1);
    Platform::LIB_HANDLE lib = Platform::LoadLibrary(QFile::encodeName(path).constData());
    if (!lib)
        return Failed("Plugin libary was not found or could not be loaded");
    s.setApi = reinterpret_cast<OS_PLUGIN_SET_API *>(Platform::GetProcAddress(lib, "PLUGIN_SetAPI"));
    s.getApi = reinterpret_cast<OS_PLUGIN_GET_API *>(Platform::GetProcAddress(lib, "PLUGIN_GetAPI"));
    s.getVersion = reinterpret_cast<OS_PLUGIN_GET_VERSION *>(Platform::GetProcAddress(lib, "PLUGIN_GetVersion"));
    s.getName = reinterpret_cast<OS_PLUGIN_GET_NAME *>(Platform::GetProcAddress(lib, "PLUGIN_GetName"));
    // All four exports are required; a library lacking one is released before it reaches the
    // state.
    if (!s.setApi || !s.getApi || !s.getVersion || !s.getName) {
        ForgetExports();
        // Not stored anywhere: nothing else would ever unload it.
        (void)Platform::FreeLibrary(lib);
        return Failed("Plugin does not provide all required functions");
    }
    // Stored before the remaining checks: if one of them fails, the library stays loaded, and the
    // next Load finds it by this path and unloads it.
    s.lib = lib;
    s.path = path;
    char name[OS_PLUGIN_NAME_SIZE] = {};
    if (s.getName(name, sizeof name) != 0) {
        s.name.clear();
        return Failed("Plugin does not provide a valid name");
    }
    // The plugin may have filled the whole buffer without a terminator.
    name[sizeof name - 1] = 0;
    s.name = QString::fromLatin1(name);
    I32 version = 0;
    s.version = s.getVersion(&version) == 0 ? version : 0;
    (void)s.setApi(&HostApi());   // its result says nothing the next call would not
    // The plugin fills only the entries it has, so the others must be null beforehand.
    ZeroTable();
    if (s.getApi(&s.api, OS_PLUGIN_API_COUNT) < 0) {
        // A half-filled table is never called.
        ZeroTable();
        return Failed("Plugin does not provide required API structure");
    }
    // The plugin wrote into the whole structure, so the count is set to the host's value again.
    s.api.Count = OS_PLUGIN_API_COUNT;
    ClearTaskMap();
    return true;
}

int Unload(const QString &path)
{
    HOST_STATE &s = State();
    // The table goes first, before the library's code is released, so that no wrapper can call
    // into it afterwards. This and the clearing of the map happen even when the path does not
    // match.
    ZeroTable();
    ClearTaskMap();
    int rc = -1;
    if (s.lib && path == s.path) {
        rc = Platform::FreeLibrary(s.lib);
        s.lib = nullptr;
        ForgetExports();
    }
    Log(QStringLiteral("Plugin unloaded."), 1);
    return rc;
}

// A library kept after a failed table exchange does not count as loaded, because its table was
// zeroed.
bool IsLoaded() { return State().lib != nullptr && State().api.pfSupportsInfo != nullptr; }
QString GetName() { return State().name; }
QString GetFilePath() { return State().path; }
QString GetLastError() { return State().lastError; }
I32 GetVersion() { return State().version; }
const OS_PLUGIN_API &PluginApi() { return State().api; }

int SupportsInfo(U32 window)
{
    if (!State().api.pfSupportsInfo)
        return 1;
    return Logged("SupportsInfo", State().api.pfSupportsInfo(window));
}

int OnInit()
{
    return State().api.pfOnInit ? Logged("OnInit", State().api.pfOnInit()) : -1;
}

int OnDebugStart()
{
    return State().api.pfOnDebugStart ? Logged("OnDebugStart", State().api.pfOnDebugStart()) : -1;
}

int OnDebugEnd()
{
    return State().api.pfOnDebugEnd ? Logged("OnDebugEnd", State().api.pfOnDebugEnd()) : -1;
}

int OnUpdate(U32 window)
{
    // During teardown the plugin is not asked to update, since its answer would be calls back into
    // windows that are going away.
    IPluginWindowSet *set = State().windows;
    if (!State().api.pfOnUpdate || !set || set->IsClosing())
        return -1;
    return Logged("OnUpdate", State().api.pfOnUpdate(window));
}

int GetTaskCount()
{
    return State().api.pfGetTaskCount ? Logged("GetTaskCount", State().api.pfGetTaskCount()) : 0;
}

I32 GetCurrTaskID()
{
    return State().api.pfGetCurrTaskID ? Logged("GetCurrTaskID", State().api.pfGetCurrTaskID()) : 0;
}

int GetTaskRegs(I32 taskId, const char *coreName, U64 *values, U8 *status, const char *names, U32 count)
{
    if (!State().api.pfGetTaskRegs)
        return -1;
    return Logged("GetTaskRegs", State().api.pfGetTaskRegs(taskId, coreName, values, status, names, count));
}

// There is no fallback to pfGetTaskRegs: without this entry the answer is -1, and the caller has
// to choose the other function itself.
int GetTaskRegsV2(I32 taskId, const char *coreName, U64 *values, U8 *status, const char *names, U32 count)
{
    if (!State().api.pfGetTaskRegsV2)
        return -1;
    return Logged("GetTaskRegsV2", State().api.pfGetTaskRegsV2(taskId, coreName, values, status, names, count));
}

int GetTimelineAddrs(OS_HOOK_LIST *list, const U32 *addrs, const U32 *addrsEnd)
{
    const OS_PLUGIN_API &api = State().api;
    // A list that already has hooks is left alone, so a caller wanting a new answer must set Count
    // to 0 first.
    if (!list || list->Count != 0 || !api.pfGetCurrTaskInfo || !api.pfGetTimelineAddrs)
        return -1;
    const int rc = Logged("GetTimelineAddrs", api.pfGetTimelineAddrs(list, addrs, addrsEnd));
    // The count is the plugin's: the builder reads no further than the list holds.
    if (list->Count < 0 || list->Count > int(OS_MAX_HOOKS))
        list->Count = list->Count < 0 ? 0 : int(OS_MAX_HOOKS);
    return rc;
}

void UpdateTaskMap()
{
    HOST_STATE &s = State();
    const int count = GetTaskCount();
    // A map that already holds as many names as there are tasks is taken as complete. Names are
    // the keys, so two tasks of one name share an entry; three tasks with two names leave the size
    // at 2, and each question then asks the plugin again.
    if (int(s.taskMap.size()) >= count || !s.api.pfGetCurrTaskInfo)
        return;
    for (int i = 0; i < count; i++) {
        OS_TASK_INFO info {};
        (void)Logged("GetCurrTaskInfo", s.api.pfGetCurrTaskInfo(U32(i), &info));
        info.sName[sizeof info.sName - 1] = 0;   // the plugin's text: never read past the record
        s.taskMap[QString::fromLatin1(info.sName)] = I32(info.Id);
    }
}

QStringList GetTaskNames()
{
    UpdateTaskMap();
    QStringList names;
    for (const auto &e : State().taskMap)
        names << e.first;
    return names;
}

QString GetTaskName(I32 taskId)
{
    UpdateTaskMap();
    // The map is keyed by name, so finding an identifier means walking through it; the first match
    // wins.
    for (const auto &e : State().taskMap)
        if (e.second == taskId)
            return e.first;
    return QString();
}

I32 GetTaskId(const QString &name)
{
    UpdateTaskMap();
    const auto it = State().taskMap.find(name);
    // An unknown name and a task whose identifier is 0 give the same answer.
    return it == State().taskMap.end() ? 0 : it->second;
}

void ClearTaskMap()
{
    State().taskMap.clear();
}

void SetWindowSet(IPluginWindowSet *set)
{
    // Only the pointer is kept, so the owner must install null or another set before destroying
    // this one.
    State().windows = set;
}

IPluginWindow *GetWindow(int index)
{
    IPluginWindowSet *set = State().windows;
    return set && !set->IsClosing() ? set->GetWindow(index) : nullptr;
}

IPluginWindow *GetWindowByKey(U32 key)
{
    IPluginWindowSet *set = State().windows;
    // A closing set counts as none, so callbacks that look up their window here get null during
    // teardown.
    return set && !set->IsClosing() ? set->GetWindowByKey(key) : nullptr;
}

} // namespace OSPlugin
