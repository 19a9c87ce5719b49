// A debug session in the benchmark's main window: a sample firmware started, run to lines, breakpoints, halts awaited.
#pragma once

#include "foundation/Types.h"

#include <QObject>

#include <functional>
#include <string>

class CDevice;
class CMainWindow;
namespace TestSupport {
struct SampleFirmware;
}

// The main window with a sample firmware downloaded and started in it as
// the sample projects start it, and what tells that its windows have a
// halt. Setting up is done through the command table (untimed); the timed
// input is the benchmark's. Thread: GUI. Owner: the benchmark.
class CBenchSession {
public:
    CBenchSession(CMainWindow &main, CDevice &device);

    // Empty when the firmware is downloaded and halted at main; else what
    // failed. pollOnly takes the probe's halt notice away.
    std::string Start(const TestSupport::SampleFirmware &fw, bool pollOnly = false);
    void Stop();
    // Runs to the first address of a line of main's source file; false when it did not halt there.
    bool RunToLine(I64 line);
    // A breakpoint on a line of main's source file set or cleared, and on the device so.
    bool SetBreakpoint(I64 line, bool on);
    // The first address of a line of main's source file; 0 when it has none.
    static U32 LineAddr(I64 line);
    U64 Unwinds() const { return m_unwinds; }
    // The device halted with no step pending at a PC satisfying where.
    bool Stopped(const std::function<bool(U32)> &where) const;
    // Stopped, and the call stack unwound at
    // its PC after unwind number `before`, a PC satisfying where.
    bool Halted(U64 before, const std::function<bool(U32)> &where) const;
    // Runs the event loop until the windows have a halt whose PC satisfies
    // where (the source window's PC line at the PC's line), then until no
    // event is left; false after 10 s.
    bool WaitUpdated(U64 before, const std::function<bool(U32)> &where);
    // What the windows were sent is done, and then the event loop runs for
    // ms more (the windows' timers): as between a user's key presses.
    static void Settle(int ms);

private:
    QObject m_receiver;
    CMainWindow &m_main;
    CDevice &m_device;
    U64 m_unwinds = 0;
    U64 m_unwoundPC = ~0ull;
};
