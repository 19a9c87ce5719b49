// Where long file reads and writes report their progress (the status bar, once it exists).
#pragma once

#include <QString>

// The receiver of progress reports. The status bar registers itself when it
// is created; until then, and after it unregisters, reports go nowhere.
// Thread: the calls come from the thread that runs the job: the GUI thread
// for the file worker, a program's loader thread for its load (a load ahead,
// a large program's load); never from a job's helper threads. A sink that
// touches widgets hands the reports to the GUI thread (docs/threads.md).
// Owner: the registering object, which unregisters before it is destroyed.
class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    virtual void SetProgressMessage(const QString &text) = 0;
    // Sets the range and the value to its minimum and shows the progress.
    virtual void StartProgress(int minimum, int maximum) = 0;
    virtual void SetProgressValue(int value) = 0;
    virtual void EndProgress() = 0;
};

// Registers the sink (null: back to the do-nothing sink).
void SetProgressSink(IProgressSink *sink);

// The registered sink, or a do-nothing one; never null.
IProgressSink *GetProgressSink();
