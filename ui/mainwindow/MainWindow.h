// The one main window of the program.
#pragma once

#include "foundation/Log.h"

#include <QMainWindow>

class QLabel;

// Owns the forms, the tool windows and the session flow. Thread: GUI.
// Created on first use by _GetSingleton; deleted by the program entry after
// the event loop ends.
class CMainWindow : public QMainWindow {
    Q_OBJECT
public:
    static CMainWindow *_GetSingleton();
    // The instance when it exists, else null (never creates it).
    static CMainWindow *Instance();
    ~CMainWindow() override;

public slots:
    // Log messages of the device engine, delivered in the GUI thread.
    void OnDeviceLogMsg(const char *sMsg, MSG_INFO_FLAGS Flags);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    CMainWindow();
    void StartUp();
    void SaveWindowState();

    QLabel *m_placeholder = nullptr;
};
