// The classes of the tool windows: which class the main window creates for each of its windows.
#pragma once

#include "ui/mainwindow/MainWindowForm.h"  // TOOL_WINDOW, kToolWindows

#include <functional>

class CWindow;
class QWidget;

// A factory gives the window of the kind with the given parent (its dock, or
// the main window for the central window): a new one, or the one instance of
// its class when that exists already. Thread: GUI.
typedef std::function<CWindow *(int Id, QWidget *pParent)> TOOL_WINDOW_FACTORY;

// The window of the kind as this build has it: the real window class where
// one exists, else a placeholder that shows the window's empty state in its
// dock. A window class replaces its placeholder in the table of
// ToolWindows.cpp alone; the main window does not change.
CWindow *CreateToolWindow(int Id, QWidget *pParent);
// Tests: the factory the main window uses from now on; null restores the table.
void SetToolWindowFactory(const TOOL_WINDOW_FACTORY &factory);
