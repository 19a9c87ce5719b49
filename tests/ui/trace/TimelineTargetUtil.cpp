// Timeline tests' helpers: the trace session of the trace tests with the timeline docked beside the trace window.
#include "TimelineTargetUtil.h"

#include "core/Core.h"
#include "device/Device.h"
#include "tests/support/EventPump.h"
#include "ui/framework/DockWindow.h"
#include "ui/trace/InstTraceBuffer.h"

// The device tests' helper; its header's printers clash with the window host's.
namespace DeviceTest {
U32 CodeAddr(const TestElf &elf, const char *name, bool arm, U32 *size);
}

U32 CTimelineTarget::FuncAddr(const char *name, bool arm)
{
    return DeviceTest::CodeAddr(m_trace.Engine().Elf(), name, arm, nullptr);
}

CTimelineTarget::~CTimelineTarget()
{
    CInstrTraceWindow::SetSyncTargets(TRACE_SYNC_TARGETS());
}

std::string CTimelineTarget::Start(const TestSupport::SampleFirmware &fw)
{
    const std::string why = m_trace.Start(fw);
    if (!why.empty())
        return why;
    m_trace.Host().resize(1200, 740);   // whole on the 800-row screen of the gallery
    m_window = static_cast<CTimelineWindow *>(m_trace.Host().AddDocked(
        QStringLiteral("Timeline"), Qt::BottomDockWidgetArea,
        [](CDockWindow *dock) { return CTimelineWindow::_GetSingleton(dock); }));
    m_window->GetDock()->show();
    // Room for every call level of the profile firmware: the cursor selects the deepest visible frame.
    m_trace.Host().resizeDocks({m_window->GetDock()}, {420}, Qt::Vertical);
    TRACE_SYNC_TARGETS targets;
    targets.SelectInTimeline = [this](I64 idx) {
        ++timelineSelects;
        m_window->SelectInst(idx);
    };
    targets.IsTimelineOpen = [this] { return m_window && m_window->IsOpen(); };
    CInstrTraceWindow::SetSyncTargets(targets);
    m_window->Init();
    return {};
}

bool CTimelineTarget::TraceOnePass(bool arm)
{
    CEngineTarget &t = m_trace.Engine();
    const U32 callAddr = MarkedAddr(t, "profile/profile.c", "call");
    const U32 passAddr = MarkedAddr(t, "profile/profile.c", "pass");
    t.RunTo(passAddr);
    t.RunTo(callAddr);
    // The interrupt: the return address is where the main loop stands, the PC the handler's entry.
    CDevice &dev = t.Dev();
    const U32 lr = U32(dev.MapRegIndex(Core::StaticCoreInfo().LRIndex));
    if (dev.ScheduleWriteReg(lr, callAddr | (arm ? 1u : 0u)) != 0
        || dev.ScheduleWriteReg(U32(dev.GetPCProbeIndex()), FuncAddr("TickHandler", arm)) != 0
        || dev.WaitForJob(JT_WRITE_REG, true, 10000) <= 0)
        return false;
    t.RunTo(passAddr);
    const CInstTraceBuffer *buffer = CInstTraceBuffer::_GetSingleton();
    // The PC the target stands at comes first, then every buffered entry.
    return TestSupport::PumpUntil(
        [&] { return buffer->NumPCs > 0 && m_window->GetNumFed() == buffer->NumPCs && m_window->GetNumInsts() == buffer->NumPCs + 1; },
        60000);
}

std::map<int, std::map<std::string, int>> CTimelineTarget::FramesPerLevel() const
{
    std::map<int, std::map<std::string, int>> levels;
    for (int level = 0; level < 255; ++level) {
        TL_FRAME_INFO f {};
        double x = 0;
        bool any = false;
        while (m_window->FindNextFrame(level, x, &f)) {
            ++levels[level][m_window->GetFrameName(f).toStdString()];
            x = double(f.end) + 0.5;
            any = true;
        }
        if (!any)
            break;
    }
    return levels;
}
