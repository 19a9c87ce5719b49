// CPlaceholderWindow: stands in a dock for a tool window that is not built yet.
#pragma once

#include "ui/framework/Window.h"

// A debugger window without content: it always counts as empty, so its dock
// shows the empty-window text of the debug state ("No target connection",
// "Program running", "No data") and follows the device events like any
// window. The main window puts one into each dock whose tool window does not
// exist yet; the real window takes its place in the same dock later.
// Thread: GUI. Owner: its dock frame.
class CPlaceholderWindow : public CWindow {
    Q_OBJECT
public:
    explicit CPlaceholderWindow(QWidget *pParent);

public slots:
    bool IsEmpty() override { return true; }
};
