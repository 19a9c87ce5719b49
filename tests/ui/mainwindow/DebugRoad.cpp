// A user's road through a debug session on the simulated target, driven by the named commands as menus, toolbar and console run them.
#include "tests/ui/mainwindow/DebugRoad.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/VScript.h"
#include "tests/support/EventPump.h"
#include "tests/support/SourceLines.h"
#include "tests/support/WindowTestHost.h"
#include "ui/framework/StatusBar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ProjectSession.h"

#include <QLabel>

namespace TestSupport {

namespace {

// Generous: the machine running the tests may be busy with much else.
constexpr int kWaitMs = 60000;

QString StatusText()
{
    CStatusBar *bar = CStatusBar::_GetSingleton();
    return bar ? bar->ui.labelStatus->text() : QString();
}

QString ConnectionText()
{
    CStatusBar *bar = CStatusBar::_GetSingleton();
    return bar ? bar->ui.labelConnectionInfo->text() : QString();
}

// The first address of the demo line holding the text; 0 when none.
U32 LineAddr(const QByteArray &text)
{
    const QString path = DemoSourcePath();
    const int line = LineWithText(path, text);
    const I64 addr = line > 0 ? ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(path), line, 0)) : -1;
    return addr > 0 ? U32(addr) : 0;
}

QString LineText(const QByteArray &text)
{
    return QStringLiteral("demo.c:%1").arg(LineWithText(DemoSourcePath(), text));
}

} // namespace

QString DriveDebugRoad(CMainWindow &main, CDevice &device, const SampleFirmware &fw,
                       const std::function<void(const ROAD_STOP &)> &atStop, QList<ROAD_STOP> *stops)
{
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
    // The sample projects' download reaction: the program starts at its entry.
    const QString project = QStringLiteral(
        "void OnProjectLoad (void) {}\n"
        "void AfterTargetDownload (void) {\n%1"
        "  Target.SetReg (\"PC\", Elf.GetEntryPointPC ());\n"
        "}\n").arg(fw.arm ? QStringLiteral("  Target.SetReg (\"SP\", Target.ReadU32 (Elf.GetBaseAddr ()));\n") : QString());
    if (VScript::LoadText(project) != 0)
        return QStringLiteral("project: ") + VScript::GetErrorText();
    if (main.SelectDevice(QLatin1String(fw.device)) < 0)
        return QStringLiteral("no device ") + QLatin1String(fw.device);
    if (main.ProjectSession()->OpenFile(elf) < 0)
        return QStringLiteral("program did not open: ") + elf;
    (void)GuiAction::Perform(ACTION_DEBUG_SET_CONNECT_MODE, QStringLiteral("CM_DOWNLOAD_RESET"));
    (void)GuiAction::Perform(ACTION_DEBUG_SET_RESET_MODE, QStringLiteral("RM_BREAK_AT_SYMBOL"));
    qstrncpy(SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text, "main", SYSVAR_TEXT_SIZE);

    const CAddrRange mainRange = ElfApi::GetAddrFromText(QStringLiteral("main"));
    const U32 callLine = LineAddr("g_samples[index] = Distance2");
    const U32 counterLine = LineAddr("g_counter++;");
    if (mainRange.Start == 0 || callLine == 0 || counterLine == 0)
        return QStringLiteral("the demo's lines have no code");
    const U32 mainAddr = mainRange.Start & ~1u;

    const auto stop = [&](const QString &state) {
        ROAD_STOP s{state, StatusText(), ConnectionText(), device.IsHalted() ? U32(device.GetPC()) : 0};
        if (atStop)
            atStop(s);
        stops->append(s);
    };
    // Halted where expected, and the status bar says so (it refreshes on a
    // timer). A step over a call halts on its way, between its instruction
    // steps and the run to the return: only the device knows when it is over
    // (the next step would be refused as "step in progress").
    const auto haltedAt = [&](const std::function<bool(U32)> &where) {
        return PumpUntil([&] {
            return device.IsHalted() && !device.IsSourceStepInProgress() && !device.IsJobQueued(JT_ANY_STEP)
                   && where(U32(device.GetPC())) && StatusText() == QLatin1String("CPU halted");
        }, kWaitMs);
    };
    const auto perform = [&](int id, const QString &arg = QString()) {
        return arg.isEmpty() ? GuiAction::Perform(id) : GuiAction::Perform(id, arg);
    };

    if (perform(ACTION_DEBUG_START) < 0)
        return QStringLiteral("Debug.Start: ") + GuiAction::GetError(ACTION_DEBUG_START);
    if (!haltedAt([&](U32 pc) { return pc == mainAddr; }))
        return QStringLiteral("Debug.Start did not halt at main (PC 0x%1, status \"%2\")")
            .arg(device.GetPC(), 8, 16, QLatin1Char('0')).arg(StatusText());
    stop(QStringLiteral("started"));

    // Over calls, never into them: every stop lies in main.
    for (int i = 1; i <= 5; ++i) {
        const U32 before = U32(device.GetPC());
        if (perform(ACTION_DEBUG_STEP_OVER) < 0)
            return QStringLiteral("Debug.StepOver: ") + GuiAction::GetError(ACTION_DEBUG_STEP_OVER);
        if (!haltedAt([&](U32 pc) { return pc != before; }))
            return QStringLiteral("step %1 did not halt").arg(i);
        const U32 pc = U32(device.GetPC());
        if (pc < mainAddr || pc >= mainRange.Start + mainRange.Size)
            return QStringLiteral("step %1 left main: 0x%2").arg(i).arg(pc, 8, 16, QLatin1Char('0'));
        stop(QStringLiteral("stepped %1").arg(i));
    }

    if (perform(ACTION_DEBUG_RUN_TO, LineText("g_counter++;")) < 0)
        return QStringLiteral("Debug.RunTo: ") + GuiAction::GetError(ACTION_DEBUG_RUN_TO);
    if (!haltedAt([&](U32 pc) { return pc == counterLine; }))
        return QStringLiteral("Debug.RunTo did not halt at its line");
    stop(QStringLiteral("ran to line"));

    if (perform(ACTION_DEBUG_SET_NEXT_STATEMENT, LineText("g_samples[index] = Distance2")) < 0)
        return QStringLiteral("Debug.SetNextStatement: ") + GuiAction::GetError(ACTION_DEBUG_SET_NEXT_STATEMENT);
    // The status bar is read once it has caught up, as at every other stop.
    if (!haltedAt([&](U32 pc) { return pc == callLine; }))
        return QStringLiteral("Debug.SetNextStatement did not move the PC (status \"%1\")").arg(StatusText());
    stop(QStringLiteral("next statement set"));

    if (perform(ACTION_DEBUG_CONTINUE) < 0)
        return QStringLiteral("Debug.Continue: ") + GuiAction::GetError(ACTION_DEBUG_CONTINUE);
    if (!PumpUntil([&] { return device.IsRunning() && StatusText() == QLatin1String("CPU running..."); }, kWaitMs))
        return QStringLiteral("Debug.Continue did not run (status \"%1\")").arg(StatusText());
    stop(QStringLiteral("running"));
    (void)perform(ACTION_DEBUG_HALT);
    if (!haltedAt([](U32) { return true; }))
        return QStringLiteral("Debug.Halt did not halt");
    stop(QStringLiteral("halted"));

    if (perform(ACTION_BREAK_SET_ON_SRC, LineText("g_counter++;")) < 0)
        return QStringLiteral("Break.SetOnSrc: ") + GuiAction::GetError(ACTION_BREAK_SET_ON_SRC);
    if (!PumpUntil([&] { return device.GetBPInfo(counterLine).state == BP_STATE_ON; }, kWaitMs))
        return QStringLiteral("the breakpoint was not set");
    if (perform(ACTION_DEBUG_CONTINUE) < 0)
        return QStringLiteral("Debug.Continue: ") + GuiAction::GetError(ACTION_DEBUG_CONTINUE);
    if (!haltedAt([&](U32 pc) { return pc == counterLine; }))
        return QStringLiteral("the run did not stop at the breakpoint");
    stop(QStringLiteral("at breakpoint"));

    if (perform(ACTION_DEBUG_STOP) < 0)
        return QStringLiteral("Debug.Stop: ") + GuiAction::GetError(ACTION_DEBUG_STOP);
    if (!PumpUntil([&] { return !device.IsConnected() && StatusText() == QLatin1String("Ready"); }, kWaitMs))
        return QStringLiteral("Debug.Stop did not disconnect (status \"%1\")").arg(StatusText());
    stop(QStringLiteral("stopped"));
    return QString();
}

} // namespace TestSupport
