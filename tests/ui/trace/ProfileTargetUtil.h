// Code profile tests' helpers: the engine on the profile firmware with the trace started and the profile window shown.
#pragma once

#include "tests/app/EngineTarget.h"
#include "tests/support/WindowTestHost.h"
#include "ui/trace/CodeProfileWindow.h"

#include <map>
#include <memory>

// A session on the profile firmware with the trace source set to the trace
// buffer and the probe's trace started, and the code profile window docked
// in a test host and shown. Thread: GUI. Owner: the test.
class CProfileTarget {
public:
    ~CProfileTarget();
    std::string Start(const TestSupport::SampleFirmware &fw);

    CEngineTarget &Engine() { return m_target; }
    CDevice &Dev() { return m_target.Dev(); }
    CCodeProfileWindow *Window() { return m_window; }
    TestSupport::CTestHostWindow &Host() { return *m_host; }
    // Runs to the marked line once, clears the counters, runs one more pass
    // of the main loop to the same line and waits until the window's reader
    // holds the statistics of every instruction of that pass. False on time-out.
    bool RunOnePass();
    // The line of the profile firmware marked "stop: <name>".
    static int MarkedLine(const char *name);
    U32 MarkedAddr(const char *name);

private:
    CEngineTarget m_target;
    std::unique_ptr<TestSupport::CTestHostWindow> m_host;
    CCodeProfileWindow *m_window = nullptr;
};

// The address range of the firmware's function of that name; {0, 0} when none.
CAddrRange FuncRange(const char *func);

// Instruction addresses of a function as objdump lists them inside its
// symbol's range (data words left out); empty when objdump is missing.
std::vector<U32> ObjdumpInstAddrs(const QString &elfPath, bool arm, const char *func);
