// The handlers of the memory window's commands: View.Memory and Target.SaveMemory.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class CMainWindow;
class CMemoryWindow;

// View.Memory shows an address (with an optional size to select) in the
// active memory window; Target.SaveMemory saves a target range to a binary
// file through it. The active memory window is the one that had the focus
// last while its dock was shown, else memory window 1. The main window's
// handler slots run them. Thread: GUI. Owner: the main window (its parent).
class CMemoryCommands : public QObject {
    Q_OBJECT
public:
    explicit CMemoryCommands(CMainWindow *pMainWindow);

    void OnViewMemory();
    void OnSaveMemory();
    // The memory window the commands act on; null when the build has none.
    CMemoryWindow *GetActiveMemoryWindow() const;
    // The memory windows built so far, in their order.
    QList<CMemoryWindow *> GetMemoryWindows() const;
    // A memory window built after these commands: its focus counts too.
    void AddMemoryWindow(CMemoryWindow *pWindow);

private:
    void OnFocusChanged(bool HasFocus);

    CMainWindow *m_mainWindow;
    QPointer<CMemoryWindow> m_lastFocused;
};
