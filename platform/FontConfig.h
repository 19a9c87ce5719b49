// The desktop's font configuration, loaded beside the program's start.
#pragma once

namespace Platform {

// Parses the font configuration and reads the installed fonts' lists on a
// thread of its own, so that the first font the window asks for does not
// wait for it: at a start that is the longest single step, and it needs
// nothing of the application. Call once, first thing in the program entry.
// Thread: the program entry's.
void StartFontConfigLoad();

// Waits for the load StartFontConfigLoad began; at once when none was begun
// or it has been waited for. Called before the first font is asked for: the
// font library's own first use would otherwise load the same files again
// beside it. Thread: the program entry's (the GUI thread).
void WaitForFontConfigLoad();

} // namespace Platform
