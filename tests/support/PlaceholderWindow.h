// CPlaceholderWindow: a window without content, for tests of the frame around windows.
#pragma once

#include "ui/framework/Window.h"

// A debugger window without content: it always counts as empty, so its dock
// shows the empty-window text of the debug state ("No target connection",
// "Program running", "No data") and follows the device events like any
// window. Tests host one where the frame around windows is what they check.
// Thread: GUI. Owner: its dock frame, or the main window for the central window.
class CPlaceholderWindow : public CWindow {
    Q_OBJECT
public:
    // Name: the window's own object name, its name when it has no dock.
    explicit CPlaceholderWindow(QWidget *pParent, const QString &Name = QString());

public slots:
    bool IsEmpty() override { return true; }
    // The dock's name; without a dock (the central window) its own.
    QString GetName() override;
};
