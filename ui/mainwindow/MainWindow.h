// The one main window of the program.
#pragma once

#include "device/DeviceEventListener.h"
#include "foundation/Log.h"
#include "ui/framework/WindowHost.h"

#include <QMainWindow>

class CProjectSession;
class CStatusBar;
class CWindowList;
class QLabel;
class IEngine;

// Owns the forms, the tool windows and the session flow over the engine it
// is given; stops the engine at shut-down. Thread: GUI. Created and deleted
// by the program entry, which keeps the engine alive longer than the window.
class CMainWindow : public QMainWindow, public CDeviceEventListener, public IWindowHost {
    Q_OBJECT
public:
    explicit CMainWindow(IEngine &engine);
    // The instance while one exists, else null.
    static CMainWindow *_GetSingleton();
    ~CMainWindow() override;

    // Initialises the MCU core support plugin for the core (asking the user
    // for the plugin file only with mayAsk) and announces the result: 0
    // loaded, 2 reconfigured, 1 left as it was, negative failure.
    int LoadCorePlugin(U32 coreId, bool mayAsk);
    // 0 on success, the plugin's own answer, or -1.
    int ReconfigureCorePlugin();
    // Fills the instruction cache from the program; the bytes analysed by the
    // last analysis call (logged), 0 when there was nothing to analyse.
    I64 AnalyzeProgram();
    // Selects a device of the probe library's table by name and loads the
    // core support plugin for its core; negative when the name is unknown.
    int SelectDevice(const QString &name);
    // Loads a program file into the program database and analyses it; an
    // empty path closes the program. 0, or negative when it did not load.
    int OpenDataFile(const QString &path);
    // The product title with the project's name, marked while modified.
    void UpdateWindowTitle();
    CProjectSession *ProjectSession() const { return m_projectSession; }

    // The debugger windows, their lookup and the Window and Toolbar commands.
    CWindowList &Windows() { return *m_windowList; }
    int AskClearConfirmation(QAction *pAction) override;

signals:
    // type: a CorePlugin::PLUGIN_TYPES value.
    void PluginLoaded(const QString &filePath, int type);
    void PluginUnloaded(const QString &filePath, int type);
    void PluginReconfigured(const QString &filePath, int type);

public slots:
    // Log messages of the device engine, delivered in the GUI thread.
    void OnDeviceLogMsg(const char *sMsg, MSG_INFO_FLAGS Flags) override;
    void OnDeviceConfigParamChanged(int id, int value) override;
    // Status and progress of the device engine go to the status bar.
    void OnDeviceSetStatusMsg(const char *sMsg) override;
    void OnDeviceSetProgressMsg(const char *sMsg) override;
    void OnDeviceStartProgress(int Min, int Max) override;
    void OnDeviceSetProgressValue(int Value) override;
    void OnDeviceEndProgress() override;
    void OnPluginLoaded(const QString &filePath, int type);
    void OnPluginUnloaded(const QString &filePath, int type);
    void OnPluginReconfigured(const QString &filePath, int type);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    I64 AnalyzeCode();
    void StartUp();
    void SaveWindowState();
    // Saves the window state and preferences and ends the device thread;
    // runs once, from the close event or when the application quits.
    void ShutDown();
    // A project named first on the command line, else the program file and
    // the device named by its options.
    void LoadFromCommandLine();
    // The docks and the tool windows in them.
    void CreateWindows();

    IEngine &m_engine;
    bool m_shutDown = false;

    QLabel *m_placeholder = nullptr;
    CStatusBar *m_statusBar = nullptr;
    CWindowList *m_windowList = nullptr;
    CProjectSession *m_projectSession = nullptr;
};
