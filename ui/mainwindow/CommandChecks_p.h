// The checks the session and target commands make before they act, and their refusal texts.
#pragma once

#include <QString>

class CDevice;

namespace CommandChecks {

inline const QString kNotConnected = QStringLiteral("not connected");
inline const QString kAlreadyConnected = QStringLiteral("already connected");
inline const QString kRunning = QStringLiteral("program is running");
inline const QString kStarting = QStringLiteral("the debug session is still starting");
inline const QString kInvalid = QStringLiteral("invalid parameter");

// What a command needs of the target before its handler acts.
enum TARGET_NEED {
    NEED_NO_CONNECTION,  // refused "already connected"
    NEED_CONNECTION,     // refused "not connected"
    NEED_HALT,           // refused "not connected" or "program is running"
};

// The command's argument count (when checkArgs), then the target state it
// needs: true when the handler may act, else false with the action's error
// set. Thread: GUI.
bool MayRun(int actionId, const CDevice &device, TARGET_NEED need, bool checkArgs = true);

// The argument the breakpoint toolbar gives its commands: the interactive
// variant, whose dialog belongs to the breakpoint or data breakpoint window.
inline constexpr int kToolbarArgMarker = 221;
bool IsToolbarMarker(const QString &text);

// The first argument resolved to an existing file (the project's search
// paths and macros applied); else false with "file not found" set.
bool ExistingFileArg(int actionId, QString *path);

} // namespace CommandChecks
