// Ends the event loop cleanly on SIGINT and SIGTERM.
#pragma once

// After this, Ctrl+C in the starting terminal or a plain kill quits the event
// loop as a window close would, so that the settings are still written.
// Call once from the GUI thread after the application object exists.
void InstallTerminateHandler();
