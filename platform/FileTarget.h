// What a path names before a writer touches it, and opening a file for writing without ever blocking.
#pragma once

#include <string>

namespace Platform {

// Writers write regular files only. Opening a named pipe blocks until a
// reader comes; a device node or a socket would be replaced by a regular
// file (or written to, with effects no one asked for); a folder cannot take
// the text. So every writer of the program asks here first.
enum FILE_TARGET : int {
    FILE_TARGET_NONE = 0,      // nothing there yet: a writer may create it
    FILE_TARGET_REGULAR = 1,   // a regular file (symbolic links followed)
    FILE_TARGET_REFUSED = -1,  // something else, or it cannot be examined; the reason says which
};

// Examines the path with stat() alone, never opening it. FILE_TARGET; for
// FILE_TARGET_REFUSED, `reason` (when given) gets a text such as "not a
// regular file (a named pipe)". A dangling symbolic link counts as nothing
// there (its target can be created). Thread: any.
int ExamineFileTarget(const char *path, std::string *reason);

// Opens a regular file for writing: `flags` are open(2)'s (O_WRONLY or
// O_RDWR, O_CREAT, O_APPEND, O_TRUNC). Anything but a regular file is refused
// without blocking and without a byte written to it: the open is
// non-blocking and the descriptor is checked before O_TRUNC takes effect.
// The descriptor (blocking again, close-on-exec) or -1 with `reason` set.
// Thread: any.
int OpenRegularFile(const char *path, int flags, std::string *reason);

} // namespace Platform
