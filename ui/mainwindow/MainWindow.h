// The one main window of the program.
#pragma once

#include "device/DeviceEventListener.h"
#include "foundation/Log.h"

#include <QMainWindow>

class QLabel;
class CDeviceEventWorker;

// Owns the forms, the tool windows and the session flow; starts the device
// thread and its event worker and stops them at shut-down. Thread: GUI.
// Created on first use by _GetSingleton; deleted by the program entry after
// the event loop ends.
class CMainWindow : public QMainWindow, public CDeviceEventListener {
    Q_OBJECT
public:
    static CMainWindow *_GetSingleton();
    // The instance when it exists, else null (never creates it).
    static CMainWindow *Instance();
    ~CMainWindow() override;

public slots:
    // Log messages of the device engine, delivered in the GUI thread.
    void OnDeviceLogMsg(const char *sMsg, MSG_INFO_FLAGS Flags) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    CMainWindow();
    void StartUp();
    void SaveWindowState();
    // Saves the window state and preferences and ends the device thread;
    // runs once, from the close event or when the application quits.
    void ShutDown();
    // Loads the program file named by the command line into the program database.
    void LoadProgramFromCommandLine();

    CDeviceEventWorker *m_eventWorker = nullptr;
    bool m_shutDown = false;

    QLabel *m_placeholder = nullptr;
};
