// Trace tests' helpers: the engine with the instruction trace started and a trace window hosted and shown.
#pragma once

#include "tests/app/EngineTarget.h"
#include "tests/support/WindowTestHost.h"
#include "ui/trace/InstrTraceWindow.h"

#include <QList>

#include <memory>
#include <vector>

class CSourceWindow;

// A session on one sample firmware with the trace source set to the trace
// buffer and the probe's trace started, the trace window docked in a test
// host and shown, and the sync targets recording what reached them. The
// window is the process's one instance for the test's life.
// Thread: GUI. Owner: the test.
class CTraceTarget {
public:
    ~CTraceTarget();
    std::string Start(const TestSupport::SampleFirmware &fw, bool withSourceWindow = false);

    CEngineTarget &Engine() { return m_target; }
    CDevice &Dev() { return m_target.Dev(); }
    CInstrTraceWindow *Window() { return m_window; }
    CSourceWindow *Source() { return m_source; }
    TestSupport::CTestHostWindow &Host() { return *m_host; }
    // Runs from the halt to the address and waits until every traced PC
    // reached the window; false on time-out.
    bool RunToAndLoad(U32 addr);
    // The window's blocks flattened in trace order.
    std::vector<U32> WindowPCs() const;
    // The buffer's entries.
    static std::vector<U32> BufferPCs();

    QList<U32> disassemblyPCs;
    QList<I64> timelineIndexes;

private:
    CEngineTarget m_target;
    std::unique_ptr<TestSupport::CTestHostWindow> m_host;
    CInstrTraceWindow *m_window = nullptr;
    CSourceWindow *m_source = nullptr;
};

// Pumps events until the recorder holds a line starting with prefix; false on time-out.
bool WaitForRecorded(CRecordingListener &rec, const QString &prefix, int timeoutMs = 20000);

// The address of the firmware's line marked "stop: <name>" in its source file.
U32 MarkedAddr(CEngineTarget &t, const char *sourceFile, const char *name);
