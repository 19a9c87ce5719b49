// The main window as the program starts it.
#pragma once

class CEngine;
class CMainWindow;

// The main window over the engine, built while the program file the command
// line names (directly or through its project) already loads on a thread of
// its own: the window's construction and the program's load overlap. The
// command line must be parsed. Thread: GUI.
CMainWindow *MakeMainWindow(CEngine &engine);
