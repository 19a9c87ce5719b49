// The main window as the program starts it, and the settings as it ends.
#pragma once

class CEngine;
class CMainWindow;

// What the program entry does before its application object exists, given
// its arguments: the font configuration starts loading on a thread of its
// own, while the application connects to the display and the engine starts
// (the first font asked for joins it), and so does the program file the
// command line names (MakeMainWindow's load takes it). Thread: the program
// entry's.
void PrepareApplicationStart(int argc, char **argv);

// The main window over the engine, built while the program file the command
// line names (directly or through its project) already loads on a thread of
// its own: the window's construction and the program's load overlap. The
// command line must be parsed. Thread: GUI.
CMainWindow *MakeMainWindow(CEngine &engine);

// Writes this run's settings at the end of the program (after the main window
// is gone). A failure is logged; with a user there (the program runs
// interactively on a screen and was not ended by a terminate signal) a
// message box says what was lost. Thread: GUI.
void SaveSettingsAtExit();
