// Trace tests' helpers: the engine with the instruction trace started and a trace window hosted and shown.
#include "TraceTargetUtil.h"

#include "device/Device.h"
#include "foundation/SysVar.h"
#include "tests/support/EventPump.h"
#include "ui/code/SourceTraceSync.h"
#include "ui/code/SourceWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/trace/InstTraceBuffer.h"
#include "platform/vexlo/Vexlo.h"

#include <QFileInfo>
#include <QTest>

// Builds and tears down a live trace session for tests. Start brings up the engine, hosts the
// trace window, then switches the trace on; each step needs the one before it, and the first
// failure ends it with a reason, while an empty string means success. Afterwards RunToAndLoad
// executes code and waits for the window to catch up, and WindowPCs and BufferPCs copy out both
// sides for comparison. The sync targets, the trace buffer and the call stack's selected frame are
// process-wide, so the destructor resets them for the next test.
CTraceTarget::~CTraceTarget()
{
    // The installed callbacks capture this, so they must go before the host and the object do.
    CInstrTraceWindow::SetSyncTargets(TRACE_SYNC_TARGETS());
    m_host.reset();
    CInstTraceBuffer::_GetSingleton()->Clear();
    CCallStack::_GetSingleton()->SetSelectedFrame(0);
}

std::string CTraceTarget::Start(const TestSupport::SampleFirmware &fw, bool withSourceWindow)
{
    const std::string why = m_target.Start(fw);
    if (!why.empty())
        return why;
    m_host = std::make_unique<TestSupport::CTestHostWindow>();
    m_host->setGeometry(40, 40, 1000, 760);
    if (withSourceWindow) {
        m_source = CSourceWindow::_GetSingleton(m_host.get());
        m_host->setCentralWidget(m_source);
    }
    TRACE_SYNC_TARGETS targets;
    // Without withSourceWindow m_source stays null, and both source callbacks pass that null on.
    targets.SelectInSource = [this](U32 pc) { SourceTraceSync::SelectTraceInst(m_source, pc); };
    targets.ShowSelectionInSource = [this](bool on) { SourceTraceSync::ShowTraceSelection(m_source, on); };
    targets.ShowInDisassembly = [this](U32 pc) { disassemblyPCs << pc; };
    targets.SelectInTimeline = [this](I64 idx) { timelineIndexes << idx; };
    // Installed before the window is created, so nothing it sends from then on goes unrecorded.
    CInstrTraceWindow::SetSyncTargets(targets);
    m_window = static_cast<CInstrTraceWindow *>(m_host->AddDocked(
        QStringLiteral("InstrTrace"), Qt::LeftDockWidgetArea,
        [](CDockWindow *dock) { return CInstrTraceWindow::_GetSingleton(dock); }));
    m_host->show();
    if (!QTest::qWaitForWindowExposed(m_host.get()))
        return "the host window was not exposed";
    (void)SysVar::SetValue(&SysVars[VAR_TRACE_SOURCE], TRACE_SOURCE_ETB, false);
    Dev().SetTraceSource(TRACE_SOURCE_ETB);
    CRecordingListener &rec = m_target.Rec();
    // An older start event left in the recorder would satisfy the wait below at once.
    rec.Clear();
    if (Dev().ScheduleEnableSimpleInstTrace() != 0 || !WaitForRecorded(rec, QStringLiteral("OnDeviceStartInstTrace")))
        return "the instruction trace did not start";
    if (!Dev().IsSimpleTraceStarted())
        return "the instruction trace is not started";
    return {};
}

bool CTraceTarget::RunToAndLoad(U32 addr)
{
    // The cycle difference serves as the expected instruction count: from 1000 to 1500 cycles, the
    // wait lasts until the window holds at least 500.
    const U64 cycles = VEXLO_SIM_GetCycleCount();
    m_target.RunTo(addr);
    const U64 executed = VEXLO_SIM_GetCycleCount() - cycles;
    // Reads chain while the newest end is in view; the window ends with all of them.
    return TestSupport::PumpUntil([&] { return m_window->GetTotalInstCount() >= executed; }, 60000);
}

std::vector<U32> CTraceTarget::WindowPCs() const
{
    std::vector<U32> pcs;
    for (const CFuncBlock &b : m_window->GetBlocks())
        pcs.insert(pcs.end(), b.PCs.begin(), b.PCs.end());
    return pcs;
}

std::vector<U32> CTraceTarget::BufferPCs()
{
    const CInstTraceBuffer *buf = CInstTraceBuffer::_GetSingleton();
    return std::vector<U32>(buf->paPCs, buf->paPCs + buf->NumPCs);
}

U32 MarkedAddr(CEngineTarget &t, const char *sourceFile, const char *name)
{
    const QString path = QStringLiteral(TAVIX_SOURCE_DIR "/samples/") + QLatin1String(sourceFile);
    // LineAddr gets the bare file name, MarkedLine the full path: "a/b.c" becomes "b.c" here.
    const QByteArray file = QFileInfo(path).fileName().toLatin1();
    return t.LineAddr(file.constData(), CEngineTarget::MarkedLine(path.toLatin1().constData(), name));
}

bool WaitForRecorded(CRecordingListener &rec, const QString &prefix, int timeoutMs)
{
    // Lines recorded before the call count too, so clear the recorder before triggering the
    // awaited event.
    return TestSupport::PumpUntil([&] { return !rec.Matching(prefix).isEmpty(); }, timeoutMs);
}
