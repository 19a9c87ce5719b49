// Text console of the process (the debug option's output).
#pragma once

namespace Platform {

// Makes standard input, output and error unbuffered so that log lines appear
// at once in the terminal the program was started from. A new console window
// cannot be created on POSIX; the existing terminal serves instead.
void AttachConsole();

// Detaches from any console. On POSIX there is nothing to release: without the
// debug option the program simply writes nothing to the standard streams.
void ReleaseConsole();

} // namespace Platform
