// Identity of the GUI thread, recorded once by the program entry.
#pragma once

#include <QThread>

#include <atomic>

// Set by the program entry (and by an engine for its lifetime); read from any
// thread. Atomic: the program file's read, started at the program entry
// before the application object, may take the database lock (which asks
// whether its caller is the GUI thread) while the entry records it.
extern std::atomic<Qt::HANDLE> GuiThreadId;

void SetGuiThreadId(Qt::HANDLE id);

// True when called from the thread that ran the program entry. Before the entry
// has recorded it, every thread counts as the GUI thread (tests, tools).
bool IsGuiThread();
