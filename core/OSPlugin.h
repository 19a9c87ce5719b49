// Front door of the RTOS plugin host: loading an RTOS awareness plugin, its entries, the host callbacks, the task map.
#pragma once

#include "foundation/Types.h"
#include "platform/rtosplugins/RtosPluginApi.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// A plugin window as the host's callbacks reach it: a flat table that the
// plugin fills cell by cell. The window framework's plugin windows implement
// it; core/PluginTable.h holds a headless one. Thread: GUI.
class IPluginWindow {
public:
    virtual ~IPluginWindow() = default;
    virtual int GetPluginWindowIndex() const = 0;
    // The key the plugin names the window by (GetListView).
    virtual U32 GetViewKey() const = 0;
    // A command word ("AddColumn", "SetValue", ...) with up to three values.
    virtual void PerformCommand(const QString &word, const QVariant &v1, const QVariant &v2, const QVariant &v3) = 0;
    // Removes every row; the columns stay.
    virtual void Clear() = 0;
    // Empty when the cell does not exist.
    virtual QString GetCellText(int row, int column) const = 0;
    virtual int GetColumnCount() const = 0;
    // First column with that title, compared without case; -1 none.
    virtual int GetColumnIndex(const QString &title) const = 0;
    virtual int GetRowCount() const = 0;
};

// Where the host finds the plugin windows (the main window in the program).
// Thread: GUI. Owner: whoever installs it with OSPlugin::SetWindowSet.
class IPluginWindowSet {
public:
    virtual ~IPluginWindowSet() = default;
    // Null when there is none with that index or key.
    virtual IPluginWindow *GetWindow(int index) = 0;
    virtual IPluginWindow *GetWindowByKey(U32 key) = 0;
    // True while the windows are being torn down.
    virtual bool IsClosing() const = 0;
};

// The one RTOS plugin of the session: loaded from a user-chosen file, called
// only in the GUI thread, every call logged to the log file as "<entry>
// returns <result>". Without a plugin every wrapper answers its default.
namespace OSPlugin {

// Window titles by index: "Tasks" for the task window, empty for the others.
QString GetWindowTitle(int index);

// Unloads the previous plugin and loads the file: true when the four exports
// were found and the tables exchanged; else false with GetLastError set.
bool Load(const QString &path);
// Zeroes the plugin table, empties the task map and unloads the library of
// that path: 0, or -1 when it was not loaded or would not unload.
int Unload(const QString &path);
bool IsLoaded();
QString GetName();
QString GetFilePath();
QString GetLastError();
I32 GetVersion();
// flags 1 debug, 2 warning, 4 error; others log nothing.
void Log(const QString &text, int flags);
const OS_PLUGIN_API &PluginApi();
const OS_HOST_API &HostApi();

// The plugin's entries, with the defaults of a missing entry.
int SupportsInfo(U32 window);   // a missing entry counts as supported (1)
int OnInit();                   // -1 without the entry
int OnDebugStart();
int OnDebugEnd();
// -1 without the entry, without windows or while they close.
int OnUpdate(U32 window);
int GetTaskCount();             // 0 without the entry
I32 GetCurrTaskID();            // 0 without the entry
int GetTaskRegs(I32 taskId, const char *coreName, U64 *values, U8 *status, const char *names, U32 count);
int GetTaskRegsV2(I32 taskId, const char *coreName, U64 *values, U8 *status, const char *names, U32 count);
// Fills the timeline's hook list when it is empty and the plugin offers task
// information and the timeline entry: the plugin's result, -1 otherwise.
int GetTimelineAddrs(OS_HOOK_LIST *list, const U32 *addrs, const U32 *addrsEnd);

// The task map (task name to identifier), filled on the first question.
void UpdateTaskMap();
QStringList GetTaskNames();
QString GetTaskName(I32 taskId);   // empty when unknown
I32 GetTaskId(const QString &name); // 0 when unknown
void ClearTaskMap();

// The windows the callbacks work on; null: none.
void SetWindowSet(IPluginWindowSet *set);
IPluginWindow *GetWindow(int index);
IPluginWindow *GetWindowByKey(U32 key);

// The host table's callbacks (OS_HOST_API, in slot order).
int GetSymInfo(const char *symbol, const char *member, I32 *addr, U32 *size);
int ReadMem(U32 addr, U32 numBytes, void *data);
U32 GetListView(I32 windowIndex);
int GetVar(const char *expr, void *data, U32 numBytes);
int AddColumn(U32 key, const char *title);
int AddRow(U32 key);
int ClearList(U32 key);
int DeleteColumn(U32 key, U32 column);
int DeleteRow(U32 key, U32 row);
int GetValue(U32 key, U32 row, U32 column, char *buf, U32 size);
int GetColumnCount(U32 key);
int GetColumnIndex(U32 key, const char *title);
int GetRowCount(U32 key);
int SetValue(U32 key, U32 row, U32 column, const char *text);
int SetIcon(U32 key, U32 row, U32 column, const char *iconFile);
int SetColumnWidth(U32 key, U32 column, U32 width);
int SetSelectedRow(U32 key, U32 row);

} // namespace OSPlugin
