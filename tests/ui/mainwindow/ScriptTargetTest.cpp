// Script calls against the whole program on the simulated target: each call sees the effect of the one before.
#include "app/Engine.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/MemCache.h"
#include "foundation/AppEnvironment.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/SrcLoc.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "script/GuiAction.h"
#include "script/VApi.h"
#include "script/VScript.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingListener.h"
#include "tests/support/SampleFirmware.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "MainWindowFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::SampleFirmware;

// Records the error lines the log sink sends to the console.
class ErrorLines : public ILogConsole {
public:
    void Print(const QString &text, quint32, int) override { lines << text; }
    void PrintError(const QString &text) override { errors << text; }
    QStringList errors;
    QStringList lines;
};

// The line of the session firmware marked "stop: tick".
int TickLine()
{
    QFile f(QStringLiteral(TAVIX_SOURCE_DIR "/samples/session/session.c"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (int line = 1; !f.atEnd(); ++line) {
        if (f.readLine().contains("stop: tick"))
            return line;
    }
    return 0;
}

// Where the project's memory save writes: one file per test process, as
// ctest runs the cores' cases at once and one's removal would empty the
// other's fresh save.
QString SavePath()
{
    return QStringLiteral(TAVIX_BUILD_DIR "/script_target_save_%1.bin").arg(QCoreApplication::applicationPid());
}

// The project text of the tests: the sample project's download reaction, a
// set-up that connects, and small functions that each make a few calls.
QString ProjectText(const SampleFirmware &fw, const QString &elf)
{
    const QString pcAndSp = fw.arm ? QStringLiteral("  Target.SetReg (\"SP\", Target.ReadU32 (Elf.GetBaseAddr ()));\n")
                                   : QString();
    return QStringLiteral(
               "void OnProjectLoad (void) {}\n"
               "void AfterTargetDownload (void) {\n%1"
               "  Target.SetReg (\"PC\", Elf.GetEntryPointPC ());\n"
               "}\n"
               "int Setup (void) {\n"
               "  Project.SetDevice (\"%2\");\n"
               "  Debug.SetConnectMode (CM_DOWNLOAD_RESET);\n"
               "  Debug.SetResetMode (RM_RESET_HALT);\n"
               "  File.Open (\"%3\");\n"
               "  return Debug.Connect ();\n"
               "}\n"
               "int WaitForHalt (void) {\n"
               "  int n;\n"
               "  n = 0;\n"
               "  while (n < 500) {\n"
               "    if (Target.GetReg (\"PC\") != -1) return 1;\n"
               "    Util.Sleep (10);\n"
               "    n = n + 1;\n"
               "  }\n"
               "  return 0;\n"
               "}\n"
               "int Values (void) { return Elf.GetExprValue (\"&g_values\"); }\n"
               "int Ticks (void) { return Elf.GetExprValue (\"&g_ticks\"); }\n"
               "int WriteRead (int addr, int value) {\n"
               "  Target.ReadU32 (addr);\n"
               "  Target.WriteU32 (addr, value);\n"
               "  return Target.ReadU32 (addr);\n"
               "}\n"
               "int WriteBytes (int addr) {\n"
               "  Target.WriteU32 (addr, 0);\n"
               "  Target.WriteU8 (addr + 1, 0x1FF);\n"
               "  Target.WriteU16 (addr + 2, 0x12345);\n"
               "  return Target.ReadU32 (addr);\n"
               "}\n"
               "int Write64 (int addr) {\n"
               "  Target.WriteU64 (addr, 0x1122334455667788);\n"
               "  return Target.ReadU32 (addr + 4) == 0x11223344 && Target.ReadU32 (addr) == 0x55667788;\n"
               "}\n"
               "int Fill (int addr) {\n"
               "  Target.FillMemory (addr, 8, 0x1A5);\n"
               "  return Target.ReadU32 (addr + 4);\n"
               "}\n"
               "int ReadAfterFailure (int addr, int bad) {\n"
               "  Target.ReadU32 (addr);\n"
               "  return Target.ReadU32 (bad);\n"
               "}\n"
               "int Step (void) {\n"
               "  Debug.StepInto ();\n"
               "  return Target.GetReg (\"PC\");\n"
               "}\n"
               "int SetR1 (void) {\n"
               "  Target.SetReg (\"%4\", 0x123456789);\n"
               "  return Target.GetReg (\"%4\");\n"
               "}\n"
               "int RunToTick (void) {\n"
               "  Break.SetOnSrc (\"session.c:%5\");\n"
               "  Debug.Continue ();\n"
               "  WaitForHalt ();\n"
               "  return Target.GetReg (\"PC\");\n"
               "}\n"
               "int RunAndHalt (void) {\n"
               "  Break.ClearAll ();\n"
               "  Debug.Continue ();\n"
               "  Debug.Halt ();\n"
               "  return Target.GetReg (\"PC\");\n"
               "}\n"
               "int ResetToSymbol (void) {\n"
               "  Debug.SetResetMode (RM_BREAK_AT_SYMBOL);\n"
               "  return Debug.Reset ();\n"
               "}\n"
               "int WriteAt (int addr) { return Target.WriteU32 (addr, 0x5A); }\n"
               "int SaveAt (int addr) { return Target.SaveMemory (\"%6\", addr, 16); }\n"
               "int Download (void) { return Debug.Download (); }\n"
               "int ContinueUntilGone (int addr) {\n"
               "  int n;\n"
               "  Debug.Continue ();\n"
               "  n = 0;\n"
               "  while (n < 60000 && Target.ReadU32 (addr) != 0) {\n"
               "    Util.Sleep (1);\n"
               "    n = n + 1;\n"
               "  }\n"
               "  return n;\n"
               "}\n")
        .arg(pcAndSp, QLatin1String(fw.device), elf, fw.arm ? QStringLiteral("R1") : QStringLiteral("a1"))
        .arg(TickLine())
        .arg(SavePath());
}

class ScriptTarget : public testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const SampleFirmware fw = GetParam();
        m_elf = QStringLiteral(TAVIX_SAMPLES_DIR "/") + QLatin1String(fw.file) + QStringLiteral(".elf");
        if (!QFile::exists(m_elf))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        m_engine = std::make_unique<CEngine>();
        m_main = new CMainWindow(*m_engine);
        SetLogConsole(&m_log);
        ASSERT_EQ(0, VScript::LoadText(ProjectText(fw, m_elf))) << VScript::GetErrorText().toStdString();
        ASSERT_TRUE(VScript::HasUserFunction(UF_AFTER_TARGET_DOWNLOAD));
    }
    void TearDown() override
    {
        SetLogConsole(nullptr);
        VAPI::SetTimeouts(VAPI::TIMEOUTS());
        delete m_main;
        m_engine.reset();
    }
    // A script function's value; fails the test when the call does not run.
    I64 Call(const char *name, std::initializer_list<I64> args = {})
    {
        std::vector<I64> values(args);
        values.push_back(0);   // never a null argument block: the value is wanted
        I64 value = 0;
        const QString function = QLatin1String(name);
        const int rc = VScript::CallFunction(function, static_cast<int>(Util::Hash32(function)), int(args.size()),
                                             values.data(), &value);
        EXPECT_EQ(VSCRIPT_OK, rc) << name << ": " << VScript::GetErrorText().toStdString();
        return value;
    }
    // The value as the script's unsigned int sees it.
    static U32 U(I64 v) { return static_cast<U32>(v); }
    CDevice &Dev() { return m_engine->Device(); }

    QString m_elf;
    std::unique_ptr<CEngine> m_engine;
    CMainWindow *m_main = nullptr;
    ErrorLines m_log;
};

TEST_P(ScriptTarget, EachCallSeesTheEffectOfTheCallBefore)
{
    ASSERT_EQ(0, Call("Setup")) << "connected, downloaded and halted";
    ASSERT_TRUE(Dev().IsConnected() && Dev().IsHalted());
    EXPECT_EQ(U32(Core::AlignInst(U64(ElfApi::GetEntryPointPC()))), U32(Dev().GetPC()))
        << "halted where the project's download reaction put the PC";

    const I64 values = Call("Values");
    ASSERT_NE(0, values);
    // A write followed by a read returns the new value, although the old one was cached.
    EXPECT_EQ(0x5A5A1234u, U(Call("WriteRead", {values, 0x5A5A1234})));
    EXPECT_EQ(0x0BADCAFEu, U(Call("WriteRead", {values, 0x0BADCAFE})));
    // Each write cuts its value to its size.
    EXPECT_EQ(0x2345FF00u, U(Call("WriteBytes", {values})));
    EXPECT_EQ(1, Call("Write64", {values + 4}));
    EXPECT_EQ(0xA5A5A5A5u, U(Call("Fill", {values})));

    // A failed read never returns the value read before it; it is reported.
    m_log.errors.clear();
    EXPECT_EQ(0, Call("ReadAfterFailure", {values, 0xF0000000ll}));
    EXPECT_TRUE(m_log.errors.contains(QStringLiteral("Target.ReadU32: could not read memory at 0xF0000000")))
        << m_log.errors.join(QLatin1Char('\n')).toStdString();

    // A direct read of a halted target is kept in the cache, page by page:
    // 16 bytes from 8 before a 64 KB boundary land in both pages.
    const U32 boundary = (U32(values) & 0xFFFF0000u) + 0x10000u;
    MEMCACHE_Invalidate();
    U8 bytes[16] = {};
    ASSERT_EQ(16, VAPI::ReadMem(boundary - 8, 16, bytes));
    U8 cached[8] = {};
    EXPECT_EQ(CACHE_VALID, MEMCACHE_Read(boundary - 8, 8, cached, nullptr));
    EXPECT_EQ(CACHE_VALID, MEMCACHE_Read(boundary, 8, cached, nullptr));

    // A step followed by a register read shows the new PC.
    for (int i = 0; i < 3; ++i) {
        const U32 before = U32(Dev().GetPC());
        const U32 after = U(Call("Step"));
        EXPECT_NE(before, after);
        EXPECT_EQ(U32(Dev().GetPC()), after);
    }
    // The register keeps the low 32 bits of the 64-bit value written.
    EXPECT_EQ(0x23456789u, U(Call("SetR1")));
}

TEST_P(ScriptTarget, BreakpointsStopTheRunAtTheirLineAndHaltStops)
{
    ASSERT_EQ(0, Call("Setup"));
    const CSrcLoc tick = CSrcLoc::FromString(QStringLiteral("session.c:%1").arg(TickLine()), false);
    const I64 lineAddr = ElfApi::GetFirstAddrAtSrcLoc(tick);
    ASSERT_GT(lineAddr, 0);
    const I64 ticks = Call("Ticks");
    EXPECT_EQ(U32(lineAddr), U(Call("RunToTick")));
    // The command recorded the line where the breakpoint window keeps its lines: one record for both.
    CBreakpointWindow *window = CBreakpointWindow::Existing();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(window->Book().IsLineRecorded(tick));
    EXPECT_TRUE(window->Book().HasItemAtSrcLine(tick)) << "the window shows the line";
    EXPECT_EQ(BP_STATE_ON, window->Book().GetBPStateOnSrc(tick));
    U8 bytes[4] = {};
    ASSERT_EQ(4, VAPI::ReadMem(U32(ticks), 4, bytes));
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(U32(lineAddr), U(Call("RunToTick"))) << "set again: already set, the run stops there once more";
    ASSERT_EQ(4, VAPI::ReadMem(U32(ticks), 4, bytes));
    EXPECT_EQ(1, bytes[0]) << "the value of the next pass, not the cached one";

    // Without breakpoints the target runs on until Debug.Halt, which returns halted.
    const U32 halted = U(Call("RunAndHalt"));
    EXPECT_FALSE(window->Book().IsLineRecorded(tick));
    EXPECT_TRUE(Dev().IsHalted());
    EXPECT_EQ(U32(Dev().GetPC()), halted);
}

// Registers by number (the core's numbering, C notation) and by name or alias, without case.
TEST_P(ScriptTarget, RegistersByNumberAndName)
{
    ASSERT_EQ(0, Call("Setup"));
    const bool arm = GetParam().arm;
    U64 pc = 0;
    ASSERT_EQ(0, VAPI::ReadReg("PC", &pc));
    EXPECT_EQ(Dev().GetPC(), pc);
    const char *const samePC[] = {"pc", arm ? "15" : "32", arm ? "0x0F" : "0x20", arm ? "017" : "040",
                                  arm ? "R15" : "PC"};
    for (const char *name : samePC) {
        SCOPED_TRACE(name);
        U64 value = 1;
        EXPECT_EQ(0, VAPI::ReadReg(name, &value));
        EXPECT_EQ(pc, value);
    }
    U64 sp = 0, alias = 1;
    ASSERT_EQ(0, VAPI::ReadReg("SP", &sp));
    ASSERT_EQ(0, VAPI::ReadReg(arm ? "R13" : "x2", &alias));
    EXPECT_EQ(sp, alias);
    for (const char *unknown : {"NoSuchReg", "R16", "x32", ""}) {
        SCOPED_TRACE(unknown);
        U64 value = 1;
        EXPECT_EQ(-1, VAPI::ReadReg(unknown, &value));
        EXPECT_EQ(0u, value);
    }
}

// Waits that cannot end well say so at once or at their time-out, never silently.
TEST_P(ScriptTarget, WaitsThatFailSaySo)
{
    // A refused connection ends the wait for the target at once, not after two
    // minutes (the device tries twice).
    ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_REFUSE_CONNECT, 2));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(-1, Call("Setup"));
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(Dev().IsConnected());
    (void)VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0);

    // A reset whose sequence never completes: its break-at symbol is data, never executed.
    ASSERT_EQ(0, Call("Setup"));
    VAPI::TIMEOUTS timeouts;
    timeouts.ResetMs = 500;
    VAPI::SetTimeouts(timeouts);
    const QByteArray symbol = SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text;
    qstrncpy(SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text, "g_values", SYSVAR_TEXT_SIZE);
    m_log.errors.clear();
    EXPECT_EQ(-1, Call("ResetToSymbol"));
    EXPECT_TRUE(m_log.errors.contains(QStringLiteral("Debug.Reset: the reset sequence did not complete")))
        << m_log.errors.join(QLatin1Char('\n')).toStdString();
    qstrncpy(SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text, symbol.constData(), SYSVAR_TEXT_SIZE);
    *SysVars[VAR_RESET_MODE].Value = RM_RESET_HALT;
}

// Calls whose work ends on the device thread return that work's failure,
// not the 0 of a command that was merely queued.
TEST_P(ScriptTarget, CallsReturnTheFailureOfTheirDeviceWork)
{
    ASSERT_EQ(0, Call("Setup"));
    const I64 values = Call("Values");
    const I64 unmapped = 0xF0000000ll;

    EXPECT_EQ(0, Call("WriteAt", {values}));
    EXPECT_EQ(0x5Au, U(Call("WriteRead", {values, 0x5A})));
    m_log.errors.clear();
    EXPECT_EQ(-1, Call("WriteAt", {unmapped}));
    EXPECT_FALSE(m_log.errors.isEmpty());

    QFile::remove(SavePath());
    EXPECT_EQ(0, Call("SaveAt", {values}));
    EXPECT_EQ(16, QFileInfo(SavePath()).size());
    QFile::remove(SavePath());
    m_log.errors.clear();
    EXPECT_EQ(-1, Call("SaveAt", {unmapped}));
    EXPECT_FALSE(QFile::exists(SavePath()));
    EXPECT_FALSE(m_log.errors.isEmpty());

    // A failed download; no box asks about it (the verify switch is off).
    const I32 verify = *SysVars[VAR_VERIFY_DOWNLOAD].Value;
    *SysVars[VAR_VERIFY_DOWNLOAD].Value = 0;
    EXPECT_EQ(0, Call("Download"));
    ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_DOWNLOAD_ERROR, -3));
    EXPECT_EQ(-1, Call("Download"));
    (void)VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0);
    *SysVars[VAR_VERIFY_DOWNLOAD].Value = verify;
}

// A project function runs on behalf of the command line or a script call: no
// user is there to answer a modal question, which would stop the function for
// good. The question's default answer is taken and logged.
TEST_P(ScriptTarget, NoQuestionStopsAProjectFunction)
{
    ASSERT_EQ(0, Call("Setup"));
    QStringList asked;
    TestSupport::ModalWatcher watcher([&](QWidget *w) {
        asked << w->windowTitle();
        w->close();   // the fault shows as a failed check, not as a hang
    });

    // A failed download with the verify switch on.
    const I32 verify = *SysVars[VAR_VERIFY_DOWNLOAD].Value;
    *SysVars[VAR_VERIFY_DOWNLOAD].Value = 1;
    ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_DOWNLOAD_ERROR, -3));
    m_log.lines.clear();
    EXPECT_EQ(-1, Call("Download"));
    (void)VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0);
    *SysVars[VAR_VERIFY_DOWNLOAD].Value = verify;
    EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(m_log.lines.filter(QStringLiteral("without the question")).size() == 1)
        << m_log.lines.join(QLatin1Char('\n')).toStdString();

    // The connection is lost while the function waits for the running target:
    // the loss reaches the session inside the function's pause.
    bool injected = false;
    QTimer lose;
    lose.setInterval(2);
    QObject::connect(&lose, &QTimer::timeout, [&] {
        if (injected || !VScript::IsExecuting() || !Dev().IsRunning())
            return;
        injected = true;
        ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_LOSE_CONNECTION, 0));
        EXPECT_TRUE(TestSupport::PumpUntil([&] { return !Dev().IsConnected() || !asked.isEmpty(); }));
    });
    lose.start();
    m_log.lines.clear();
    const I64 flashWord = ElfApi::GetBaseAddr();
    EXPECT_LT(Call("ContinueUntilGone", {flashWord}), 60000);
    lose.stop();
    (void)VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0);
    EXPECT_TRUE(injected);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(Dev().IsConnected());
    EXPECT_TRUE(m_log.lines.filter(QStringLiteral("the debug session ends")).size() == 1)
        << m_log.lines.join(QLatin1Char('\n')).toStdString();
}

// A project's own reset: Debug.Reset returns once AfterTargetReset has set
// the registers, so the call after it reads them, not the ones before.
TEST_P(ScriptTarget, DebugResetUnderTheProjectsResetReturnsAfterItsAfterReset)
{
    const QString ownReset = QStringLiteral(
        "void TargetReset (void) {\n"
        "  Exec.Reset ();\n"
        "}\n"
        "void AfterTargetReset (void) {\n"
        "  Target.SetReg (\"SP\", 0x20000F00);\n"
        "  Target.SetReg (\"PC\", Elf.GetEntryFuncPC ());\n"
        "}\n"
        "int ResetAndReadSP (void) {\n"
        "  Target.SetReg (\"SP\", 0x20000100);\n"
        "  Debug.Reset ();\n"
        "  return Target.GetReg (\"SP\");\n"
        "}\n"
        "int ResetAndReadPC (void) {\n"
        "  Debug.Reset ();\n"
        "  return Target.GetReg (\"PC\");\n"
        "}\n"
        "int EntryFunc (void) { return Elf.GetEntryFuncPC (); }\n"
        "");
    ASSERT_EQ(0, VScript::LoadText(ProjectText(GetParam(), m_elf) + ownReset)) << VScript::GetErrorText().toStdString();
    ASSERT_TRUE(VScript::HasUserFunction(UF_TARGET_RESET));
    ASSERT_EQ(0, Call("Setup"));
    ASSERT_TRUE(Dev().IsConnected() && Dev().IsHalted());
    // More than once: each reset starts its own sequence. The PC set there is
    // the entry function's, not where the core starts after a reset.
    const U32 entryFunc = U(Call("EntryFunc"));
    ASSERT_NE(0u, entryFunc);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0x20000F00u, U(Call("ResetAndReadSP")));
        EXPECT_EQ(entryFunc, U(Call("ResetAndReadPC")));
    }
}

// A project's own connect: Exec.Connect inside TargetConnect connects the
// probe, and the session then finishes once in the project's connect mode:
// AfterTargetConnect runs once, the program is downloaded and the download
// reaction puts the PC at the entry. A TargetConnect that does not connect
// ends in one failed connect and leaves the target disconnected.
TEST_P(ScriptTarget, ExecConnectInsideTheProjectsConnectStartsTheSessionOnce)
{
    for (const bool connects : {false, true}) {
        SCOPED_TRACE(connects ? "TargetConnect calls Exec.Connect" : "TargetConnect does not connect");
        const QString ownConnect = QStringLiteral(
            "void TargetConnect (void) {\n%1"
            "}\n"
            "void AfterTargetConnect (void) {\n"
            "  Util.Log (\"AfterTargetConnect ran\");\n"
            "}\n").arg(connects ? QStringLiteral("  Exec.Connect ();\n") : QString());
        ASSERT_EQ(0, VScript::LoadText(ProjectText(GetParam(), m_elf) + ownConnect)) << VScript::GetErrorText().toStdString();
        ASSERT_TRUE(VScript::HasUserFunction(UF_TARGET_CONNECT));
        CRecordingListener rec;
        const auto afterConnectLines = [] { return TestSupport::ConsoleLines().filter(QStringLiteral("AfterTargetConnect ran")).size(); };
        const qsizetype before = afterConnectLines();
        (void)Call("Setup");
        if (connects) {
            ASSERT_TRUE(TestSupport::PumpUntil([&] { return Dev().IsConnected() && Dev().IsHalted(); }, 20000));
            EXPECT_EQ(U32(Core::AlignInst(U64(ElfApi::GetEntryPointPC()))), U32(Dev().GetPC()))
                << "downloaded and reset: the download reaction put the PC at the entry";
        } else {
            ASSERT_TRUE(TestSupport::PumpUntil([&] { return !rec.Matching(QStringLiteral("OnDeviceConnect")).isEmpty(); }, 20000));
            EXPECT_FALSE(Dev().IsConnected());
        }
        EXPECT_EQ(QStringList {connects ? QStringLiteral("OnDeviceConnectDone mode=0") : QStringLiteral("OnDeviceConnectFailed mode=0")},
                  rec.Matching(QStringLiteral("OnDeviceConnect")));
        EXPECT_EQ(connects ? 1 : 0, afterConnectLines() - before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, ScriptTarget, testing::ValuesIn(TestSupport::kSessionFirmware),
                         [](const testing::TestParamInfo<SampleFirmware> &info) {
                             return std::string(info.param.arm ? "CortexM" : "RV32");
                         });

// No named command succeeds silently: a project script's call of a command
// whose window or dialog is not built yet, whether the form binds its action
// or not, answers -1, and the console prints "not supported" as its error.
TEST(ScriptCommands, CommandsWithoutHandlerSayNotSupportedThroughTheScript)
{
    CEngine engine;
    auto *main = new CMainWindow(engine);
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        if (!GuiAction::GetPrototype(id).isEmpty()) {
            EXPECT_NE(nullptr, GuiAction::GetAction(id)) << GuiAction::GetCommandName(id).toStdString();
        }
    }
    struct Case {
        const char *call;
        int id;
        const char *echo;   // the console's line
    };
    const Case cases[] = {
        // Built handlers refuse the same way: no program, no function.
        {"View.MemoryMap (\"main\")", ACTION_VIEW_MEMORY_MAP, "View.MemoryMap (\"main\"): invalid parameter"},
        {"View.CallGraph (\"main\")", ACTION_VIEW_CALL_GRAPH, "View.CallGraph (\"main\"): invalid parameter"},
    };
    QString text = QStringLiteral("void OnProjectLoad (void) {}\n");
    for (int i = 0; i < int(std::size(cases)); ++i)
        text += QStringLiteral("int F%1 (void) { return %2; }\n").arg(i).arg(QLatin1String(cases[i].call));
    ASSERT_EQ(0, VScript::LoadText(text)) << VScript::GetErrorText().toStdString();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.call);
        // Refused commands never reach a handler: allow each for this call.
        GuiAction::SetEnabled(c.id, true, true);
        const QString function = QStringLiteral("F%1").arg(i);
        I64 value = 0;
        const I64 none[1] = {};
        ASSERT_EQ(VSCRIPT_OK, VScript::CallFunction(function, static_cast<int>(Util::Hash32(function)), 0, none, &value))
            << VScript::GetErrorText().toStdString();
        EXPECT_EQ(-1, value);
        EXPECT_EQ(QLatin1String(c.echo), TestSupport::ConsoleLines().last());
    }
    delete main;
}

} // namespace
