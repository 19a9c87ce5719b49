/*
 * Drives a debug session through the main window with the GUI's own actions and waits for their
 * effects. The waits pump the event loop rather than block, since the results arrive as events.
 * Start loads the script and opens the program first, because the line and symbol lookups of the
 * other methods need the loaded program. Callers note the unwind count before an action, and
 * WaitUpdated then accepts only a halt whose call stack was unwound after that.
 */
#include "BenchSession.h"

#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "script/GuiAction.h"
#include "script/VScript.h"
#include "tests/support/SampleFirmware.h"
#include "ui/code/SourceWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ProjectSession.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <climits>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Finds the file through main's address, with bit 0 cleared because a Thumb function's symbol
// carries it set: 0x101 is looked up as 0x100.
QString MainSourcePath()
{
    return ElfApi::GetSrcFilePath(ElfApi::GetSrcLocAtAddr(ElfApi::GetAddrFromText(QStringLiteral("main")).Start & ~1u).File);
}

// "file.c:line" of a line of main's source file, as the commands take it.
QString MainSourceLocation(I64 line)
{
    return QStringLiteral("%1:%2").arg(QFileInfo(MainSourcePath()).fileName()).arg(line);
}

} // namespace

CBenchSession::CBenchSession(CMainWindow &main, CDevice &device) : m_main(main), m_device(device)
{
    // The count and PC recorded here let Halted tell a fresh call stack from one left by an
    // earlier halt.
    QObject::connect(CCallStack::_GetSingleton(), &CCallStack::UnwindComplete, &m_receiver, [this] {
        ++m_unwinds;
        m_unwoundPC = m_device.GetPC();
    });
}

std::string CBenchSession::Start(const TestSupport::SampleFirmware &fw, bool pollOnly)
{
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
    // The sample projects' download reaction: the program starts at its entry.
    const QString project = QStringLiteral("void OnProjectLoad (void) {}\n"
                                           "void AfterTargetDownload (void) {\n%1"
                                           "  Target.SetReg (\"PC\", Elf.GetEntryPointPC ());\n}\n")
                                .arg(fw.arm ? QStringLiteral("  Target.SetReg (\"SP\", Target.ReadU32 (Elf.GetBaseAddr ()));\n")
                                            : QString());
    if (VScript::LoadText(project) != 0)
        return "project: " + VScript::GetErrorText().toStdString();
    if (m_main.SelectDevice(QLatin1String(fw.device)) < 0)
        return std::string("no device ") + fw.device;
    if (m_main.ProjectSession()->OpenFile(elf) < 0)
        return "the program did not open: " + elf.toStdString();
    if (pollOnly)
        (void)VEXLO_SetHaltNotice(nullptr, nullptr);
    (void)GuiAction::Perform(ACTION_DEBUG_SET_CONNECT_MODE, QStringLiteral("CM_DOWNLOAD_RESET"));
    (void)GuiAction::Perform(ACTION_DEBUG_SET_RESET_MODE, QStringLiteral("RM_BREAK_AT_SYMBOL"));
    qstrncpy(SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text, "main", SYSVAR_TEXT_SIZE);
    const U32 mainAddr = ElfApi::GetAddrFromText(QStringLiteral("main")).Start & ~1u;
    // Taken before the action, so an unwind that completes while the action still runs is counted
    // too.
    const U64 before = m_unwinds;
    if (GuiAction::Perform(ACTION_DEBUG_START) < 0)
        return "Debug.Start: " + GuiAction::GetError(ACTION_DEBUG_START).toStdString();
    if (!WaitUpdated(before, [&](U32 pc) { return pc == mainAddr; }))
        return "Debug.Start did not halt at main";
    return {};
}

void CBenchSession::Stop()
{
    (void)GuiAction::Perform(ACTION_DEBUG_STOP);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (m_device.IsConnected() && Clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool CBenchSession::RunToLine(I64 line)
{
    const U32 addr = LineAddr(line);
    const U64 before = m_unwinds;
    return GuiAction::Perform(ACTION_DEBUG_RUN_TO, MainSourceLocation(line)) >= 0
           && WaitUpdated(before, [&](U32 pc) { return pc == addr; });
}

bool CBenchSession::SetBreakpoint(I64 line, bool on)
{
    const U32 addr = LineAddr(line);
    const int action = on ? ACTION_BREAK_SET_ON_SRC : ACTION_BREAK_CLEAR_ON_SRC;
    if (GuiAction::Perform(action, MainSourceLocation(line)) < 0)
        return false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Setting waits for exactly BP_STATE_ON, while clearing is done at any other state.
    while ((m_device.GetBPInfo(addr).state == BP_STATE_ON) != on) {
        if (Clock::now() > deadline)
            return false;
        QApplication::processEvents();
        DEVEVENT_ProcessPending(INT_MAX);
    }
    return true;
}

U32 CBenchSession::LineAddr(I64 line)
{
    // Kept signed until checked, so a negative result becomes 0 instead of wrapping to a large U32
    // address.
    const I64 addr = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(MainSourcePath()), int(line), 0));
    return addr > 0 ? U32(addr) : 0;
}

bool CBenchSession::Stopped(const std::function<bool(U32)> &where) const
{
    // A source step may halt the target in between, so a halt counts only with no step in progress
    // or queued.
    return m_device.IsHalted() && !m_device.IsSourceStepInProgress() && !m_device.IsJobQueued(JT_ANY_STEP)
           && where(U32(m_device.GetPC()));
}

bool CBenchSession::Halted(U64 before, const std::function<bool(U32)> &where) const
{
    // With before at 7 it takes an eighth unwind, and the latest one must be for the present PC:
    // an unwind of an earlier stop on the way does not pass.
    return Stopped(where) && m_unwinds > before && m_unwoundPC == m_device.GetPC();
}

bool CBenchSession::WaitUpdated(U64 before, const std::function<bool(U32)> &where)
{
    CSourceWindow *source = m_main.GetSourceWindow();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (Halted(before, where)) {
            const CSrcLoc loc = ElfApi::GetSrcLocAtAddr(U32(m_device.GetPC()));
            // The source window may still show the previous position after the unwind, so its line
            // must match too; without a window, or at a PC with no source line, the halt alone is
            // enough.
            if (!source || loc.Line <= 0 || source->GetPcLoc().Line == loc.Line)
                break;
        }
        if (Clock::now() > deadline)
            return false;
        QApplication::processEvents();
        std::this_thread::yield();
    }
    Settle(0);
    return true;
}

void CBenchSession::Settle(int ms)
{
    // Handled events can queue further ones, so passes repeat until one finds nothing and the
    // device events popped equal those inserted. The cap of 1000 ends the loop even if events keep
    // coming.
    for (int pass = 0; pass < 1000; ++pass) {
        const bool any = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
        if (!any && DEVEVENT_GetPoppedCount() == DEVEVENT_GetInsertedCount())
            break;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}
