// CLocalScopeKeeper: the expression scope the local data window sets, kept while that window is not built.
#pragma once

#include "device/DeviceEventListener.h"

#include <QObject>

class QTimer;

// The local data window, hidden or shown, makes the function of the frame
// it shows the scope of expressions (the names a command, a go-to or a data
// breakpoint's symbol finds): after each unwind and write, once the target
// is halted with its events, and at once for a frame chosen on the stack.
// Until the window is built this does the same at the same moments, so that
// the window can be built when first shown; once it exists, the window does
// it. Made where the window would be made among the windows, it hears the
// stack's frame choices where the window did. Thread: GUI. Owner: the main
// window.
class CLocalScopeKeeper : public QObject, public CDeviceEventListener {
    Q_OBJECT
public:
    explicit CLocalScopeKeeper(QObject *pParent);

    // The scope of the stack frame's function at its PC, as the window takes
    // it for its rows; nothing for a frame without a function or a PC.
    static void SetScopeOfFrame(int Index);

    void OnDeviceWriteAccess() override;

private:
    // The window's refresh after an unwind or a write: the scope of the
    // selected frame, put off while the target is not halted with its events.
    void ScopeSoon();
    void OnTimeout();

    QTimer *m_timer;
};
