// Ends the event loop cleanly on SIGINT and SIGTERM.
#pragma once

#include <functional>

// After this, Ctrl+C in the starting terminal or a plain kill quits the event
// loop as a window close would, so that the settings are still written.
// Call once from the GUI thread after the application object exists.
void InstallTerminateHandler();

// True from the moment a terminate signal arrived. Set inside the signal
// handler itself, so a loop that waits without serving events sees it too.
// Thread: any.
bool IsTerminateRequested();

// Run on the GUI thread when the request is served, before the event loops
// are told to end: work nested inside the loop (a project function that
// pauses) must end too, or the loop never returns to be ended. Set once by
// the program entry.
void SetTerminateListener(std::function<void()> listener);
