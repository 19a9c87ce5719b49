// Identity of the GUI thread, recorded once by the program entry.
#pragma once

#include <QThread>

// Set by the program entry before any other thread exists; read-only afterwards.
extern Qt::HANDLE GuiThreadId;

void SetGuiThreadId(Qt::HANDLE id);

// True when called from the thread that ran the program entry. Before the entry
// has recorded it, every thread counts as the GUI thread (tests, tools).
bool IsGuiThread();
