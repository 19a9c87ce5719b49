// Code profile tests' helpers: the session, one traced pass of the main loop and objdump's view of a function.
#include "ProfileTargetUtil.h"

#include "core/CodeProfile.h"
#include "device/Device.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "debuginfo/ElfApi.h"
#include "tests/support/EventPump.h"
#include "ui/framework/DockWindow.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {
// Brings up a live trace session and supplies reference data to compare its profile with. Start
// has to succeed before RunOnePass, which needs the window and the running trace. Stop positions
// come from markers in this source file, turned into addresses by the engine. The two free
// functions take their data from objdump and from the symbol table, not from the trace.
const char *const kSource = TAVIX_SOURCE_DIR "/samples/profile/profile.c";
}

CProfileTarget::~CProfileTarget()
{
    // The window goes before the statistics are reset. Left to member destruction, it would go
    // only after this body, with the reset already done.
    m_host.reset();
    CodeProfile::Reset();
}

std::string CProfileTarget::Start(const TestSupport::SampleFirmware &fw)
{
    const std::string why = m_target.Start(fw);
    if (!why.empty())
        return why;
    m_host = std::make_unique<TestSupport::CTestHostWindow>();
    m_host->setGeometry(40, 40, 900, 600);
    // The downcast holds because the factory passed here returns the CCodeProfileWindow singleton;
    // m_window is a plain pointer that owns nothing.
    m_window = static_cast<CCodeProfileWindow *>(m_host->AddDocked(
        QStringLiteral("Code Profile"), Qt::LeftDockWidgetArea,
        [](CDockWindow *dock) { return CCodeProfileWindow::_GetSingleton(dock); }));
    m_host->show();
    if (!QTest::qWaitForWindowExposed(m_host.get()))
        return "the host window was not exposed";
    (void)SysVar::SetValue(&SysVars[VAR_TRACE_SOURCE], TRACE_SOURCE_ETB, false);
    Dev().SetTraceSource(TRACE_SOURCE_ETB);
    m_target.Rec().Clear();
    if (Dev().ScheduleEnableSimpleInstTrace() != 0
        || !TestSupport::PumpUntil([&] { return Dev().IsSimpleTraceStarted(); }, 20000))
        return "the instruction trace did not start";
    return {};
}

int CProfileTarget::MarkedLine(const char *name)
{
    return CEngineTarget::MarkedLine(kSource, name);
}

U32 CProfileTarget::MarkedAddr(const char *name)
{
    return m_target.LineAddr("profile.c", MarkedLine(name));
}

bool CProfileTarget::RunOnePass()
{
    const U32 pass = MarkedAddr("pass");
    m_target.RunTo(pass);
    m_window->ClearData();
    if (!TestSupport::PumpUntil([&] { return !Dev().IsJobQueued(JT_FLUSH_STRACE_BUFFER); }, 20000))
        return false;
    QCoreApplication::processEvents();
    // Read only once no flush job is queued and pending events are handled, so the count starts at
    // the marked line with the counters cleared.
    const U64 cycles = VEXLO_SIM_GetCycleCount();
    m_target.RunTo(pass);
    const U64 executed = VEXLO_SIM_GetCycleCount() - cycles;
    // The cycle difference serves as the expected instruction count: from 5000 to 5420, the total
    // has to reach exactly 420. Surplus instructions fail the wait just as missing ones do.
    return TestSupport::PumpUntil([&] { return CodeProfile::TotalInstCount == executed; }, 30000);
}

std::vector<U32> ObjdumpInstAddrs(const QString &elfPath, bool arm, const char *func)
{
    QProcess p;
    // Without the raw encoding, the token after the address is the mnemonic, which the directive
    // check below relies on.
    p.start(QLatin1String(arm ? "arm-none-eabi-objdump" : "riscv64-unknown-elf-objdump"),
            {QStringLiteral("-d"), QStringLiteral("--no-show-raw-insn"), elfPath});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QStringList lines = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Matches a symbol heading such as "08000010 <main>:" and captures main.
    const QRegularExpression header(QStringLiteral("^[0-9a-f]+ <(.+)>:$"));
    const QRegularExpression inst(QStringLiteral("^\\s*([0-9a-f]+):\\s+(\\S+)"));
    std::vector<U32> addrs;
    bool inside = false;
    for (const QString &line : lines) {
        const auto h = header.match(line);
        if (h.hasMatch()) {
            // RISC-V objects keep the compiler's local labels: they lie inside the function.
            if (!h.captured(1).startsWith(QLatin1String(".L")))
                inside = h.captured(1) == QLatin1String(func);
            continue;
        }
        if (!inside)
            continue;
        const auto m = inst.match(line);
        // Literal pools show as directives (.word, .short).
        if (m.hasMatch() && !m.captured(2).startsWith(QLatin1Char('.')))
            addrs.push_back(U32(m.captured(1).toUInt(nullptr, 16)));
    }
    return addrs;
}

CAddrRange FuncRange(const char *func)
{
    CAddrRange range{0, 0};
    ElfApi::RunLocked([&] {
        // Symbols of that name that are not functions are skipped; if several functions match, the
        // last one sets the range.
        for (ELF_SYM_HANDLE f : ElfApi::FindSymsByName(QLatin1String(func), true, true, false, false, false))
            if (ElfApi::IsFuncSym(f))
                range = ElfApi::GetSymAddrRange(f);
    });
    return range;
}
