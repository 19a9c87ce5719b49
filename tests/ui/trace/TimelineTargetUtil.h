// Timeline tests' helpers: the trace session of the trace tests with the timeline docked beside the trace window.
#pragma once

#include "TraceTargetUtil.h"

#include "ui/trace/TimelineWindow.h"

#include <map>
#include <string>

// The trace session on the profile firmware with the timeline window docked
// below the trace window, both synchronised as the main window binds them.
// Thread: GUI. Owner: the test.
class CTimelineTarget {
public:
    ~CTimelineTarget();
    std::string Start(const TestSupport::SampleFirmware &fw);

    CTraceTarget &Trace() { return m_trace; }
    CTimelineWindow *Window() { return m_window; }
    // One pass of the main loop from the marked "call" line, with the tick
    // handler entered there as an interrupt, traced and fed to the timeline;
    // false on time-out.
    bool TraceOnePass(bool arm);
    // The code address of a function of the firmware.
    U32 FuncAddr(const char *name, bool arm);
    // The frame names of each level, walked with the window's frame queries from the oldest end.
    std::map<int, std::map<std::string, int>> FramesPerLevel() const;

    int timelineSelects = 0;   // indexes the trace window sent

private:
    CTraceTarget m_trace;
    CTimelineWindow *m_window = nullptr;
};
