// CMainWindow: the core support plugin, the program file and its analysis, the command line's project or program.
#include "ui/mainwindow/MainWindow.h"

#include "ui/code/DisassemblyWindow.h"

#include "ui/mainwindow/ProjectSession.h"
#include "ui/mainwindow/SessionControl.h"

#include "ui/data/registers/RegisterWindow.h"
#include "ui/framework/Engine.h"
#include "ui/framework/WindowRoles.h"
#include "ui/trace/CodeProfileWindow.h"
#include "ui/trace/InstrTraceWindow.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "script/GuiAction.h"
#include "foundation/CommandLine.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/MemBlock.h"
#include "foundation/SysVar.h"
#include "script/Project.h"

#include <algorithm>
#include <mutex>

namespace {
// The core id of a device of the probe library's table; false for an unknown name.
bool CoreIdOfDevice(CDevice &device, const QString &name, U32 *coreId)
{
    *coreId = 0;
    return !name.isEmpty() && device.GetDeviceInfo(name.toLatin1().constData(), coreId) >= 0;
}
} // namespace

bool CMainWindow::LoadFromCommandLine()
{
    // A project named first opens as File.Open opens it; it selects its
    // device and program itself.
    const QStringList args = GetCommandLineArgs();
    if (!args.isEmpty() && GetFileExtension(args.first()) == QLatin1String("vdebug")) {
        if (GuiAction::Perform(ACTION_FILE_OPEN, args.first()) < 0)
            LogError(tr("Could not open project file %1").arg(args.first()));
        return true;
    }
    // Device, host and target interface make a project of the options.
    if (CreateProjectFromCmdLine())
        return true;
    // Without the interfaces the program and the device named still load.
    bool decided = false;
    if (!CmdLineOptions.DataFile.isEmpty() && IsElfFile(CmdLineOptions.DataFile)) {
        (void)OpenDataFile(CmdLineOptions.DataFile);   // a failure is logged
        decided = true;
    }
    const QString device = CmdLineOptions.Device;
    if (!device.isEmpty()) {
        SelectDevice(device);
        decided = true;
    }
    return decided;
}

int CMainWindow::SelectDevice(const QString &name)
{
    CDevice *device = &m_engine.Device();
    U32 coreId = 0;
    if (!CoreIdOfDevice(*device, name, &coreId)) {
        LogError(tr("Unknown device: %1").arg(name));
        return -1;
    }
    DEVICE_CONFIG config = device->GetConfig();
    config.DeviceName = name.toLatin1().toStdString();
    device->SetConfig(config);
    LogInfo(tr("Device: %1").arg(name));
    return coreId ? LoadCorePlugin(coreId, false) : 0;
}

U32 CMainWindow::SelectedCoreId() const
{
    U32 coreId = 0;
    const QString name = QString::fromStdString(m_engine.Device().GetConfig().DeviceName);
    return CoreIdOfDevice(m_engine.Device(), name, &coreId) ? coreId : 0;
}

int CMainWindow::LoadCorePlugin(U32 coreId, bool mayAsk)
{
    CorePlugin::SetMayAskUser(mayAsk);
    // The plugin loaded ahead for this core is announced as loaded now.
    const bool ahead = TakePluginAhead(coreId);
    if (!ahead)
        WaitForProgramAhead();
    const int rc = ahead ? 0 : CorePlugin::Init(coreId);
    const QString path = QString::fromLocal8Bit(CorePlugin::GetCurrentPluginPath());
    if (rc == 0) {
        m_announcingPluginAhead = ahead;
        emit PluginLoaded(path, CorePlugin::PLUGIN_TYPE_CORE);
        m_announcingPluginAhead = false;
    }
    else if (rc == CorePlugin::INIT_RECONFIGURED)
        emit PluginReconfigured(path, CorePlugin::PLUGIN_TYPE_CORE);
    else if (rc < 0)
        emit PluginUnloaded(path, CorePlugin::PLUGIN_TYPE_CORE);
    UpdateActions();
    return rc;
}

int CMainWindow::ReconfigureCorePlugin()
{
    // The plugin's new static information and byte orders are read by a
    // program loading ahead (its instruction alignment): that load ends first.
    WaitForProgramAhead();
    const int rc = CorePlugin::Reconfigure();
    if (rc == 0)
        emit PluginReconfigured(QString::fromLocal8Bit(CorePlugin::GetCurrentPluginPath()), CorePlugin::PLUGIN_TYPE_CORE);
    UpdateActions();
    return rc;
}

I64 CMainWindow::AnalyzeProgram()
{
    const I64 analysed = AnalyzeCode(true);
    LogProgramAnalysed(analysed);
    return analysed;
}

void CMainWindow::LogProgramAnalysed(I64 analysed)
{
    if (analysed > 0)
        LogInfo(tr("Program analysed: %1 bytes of code").arg(analysed));
}

I64 CMainWindow::AnalyzeCode(bool emptyFirst)
{
    // The device thread reads the instruction cache while it steps. Also run
    // on the worker that loads a large program, while the GUI thread waits.
    std::lock_guard<std::recursive_mutex> lock(m_engine.Device().Mutex());
    if (!Core::IsPluginReady())
        return 0;
    if (emptyFirst)
        Core::FreeInstCache();
    if (ElfApi::GetProgramFile() && !ElfApi::GetFuncs().isEmpty())
        return Core::AnalyzeAllFunctions();
    I64 rc = 0;
    const U32 align = std::max<U32>(1, Core::InstAlign());
    for (const CMemBlock &segment : ElfApi::GetDataSegments()) {
        U64 start = segment.Start;
        const U64 end = U64(segment.Start) + segment.Size;
        const void *data = segment.Data.constData();
        if (start % align) {
            start += align - start % align;
            data = start < end ? Core::GetImagePtr(start, U32(end - start)) : nullptr;
        }
        if (start < end && data)
            rc = Core::AnalyzeAdd(start, end, data);
    }
    return rc;
}

void CMainWindow::OnDeviceConfigParamChanged(int id, int)
{
    // 0: another device was selected; 9: the data endianness changed.
    if (id == 0) {
        U32 coreId = 0;
        CDevice &device = m_engine.Device();
        if (CoreIdOfDevice(device, QString::fromStdString(device.GetConfig().DeviceName), &coreId) && coreId)
            LoadCorePlugin(coreId, false);
    } else if (id == 6) {
        m_sessionControl->UpdateConnectionStatus();
    } else if (id == 9 && Core::IsPluginReady() && !CorePlugin::IsConfiguredForDevice()) {
        // Every program opening sets the byte order; only a change re-analyses.
        ReconfigureCorePlugin();
    }
}

void CMainWindow::OnPluginLoaded(QString FilePath, int Type)
{
    if (Type != CorePlugin::PLUGIN_TYPE_CORE)
        return;
    LogInfo(QStringLiteral("%1: %2").arg(QStringLiteral("MCU core support plugin loaded"), FilePath.left(255)));
    OnPluginReconfigured(FilePath, Type);
}

void CMainWindow::OnPluginUnloaded(QString FilePath, int Type)
{
    if (Type == CorePlugin::PLUGIN_TYPE_CORE)
        LogInfo(QStringLiteral("%1: %2").arg(QStringLiteral("MCU core support plugin unloaded"), FilePath.left(255)));
}

void CMainWindow::OnPluginReconfigured(QString, int Type)
{
    if (Type != CorePlugin::PLUGIN_TYPE_CORE)
        return;
    // Instruction counts and line analyses depend on how the plugin decodes.
    CodeAnalysis::Reset();
    // The plugin loaded ahead decoded what is analysed so far; another one
    // decodes the program loading ahead from now on, beside its load.
    const bool samePlugin = IsAnnouncingPluginAhead();
    const bool deferred = !samePlugin && RestartDecodingOfProgramAhead();
    ElfApi::ClearRangeCaches();
    if (!samePlugin && !deferred)
        (void)AnalyzeProgram();
    // The core's CPU register set description may have changed with the plugin.
    UpdateSVDFiles();
}

void CMainWindow::UpdateSVDFiles()
{
    CRegisterWindow *registers = CRegisterWindow::GetInstance();
    QStringList files;
    if (!registers || !registers->UpdateSVDFiles(files))
        return;
    CProject *project = CProject::GetInstance();
    project->ClearSvdFiles();
    for (const QString &file : std::as_const(files))
        project->AddSvdFile(file);   // an empty name (no CPU file for the core) is not added
}

// --- Instruction trace ------------------------------------------------------------------

void CMainWindow::InitTraceCacheOnAttach()
{
    ClearInstTraceData();
    ClearCodeProfileData();
    if (!*SysVars[VAR_TRACE_INIT_ON_ATTACH].Value)
        return;
    for (const CMemBlock &segment : ElfApi::GetDataSegments())
        (void)m_engine.Device().ScheduleReadIntoTraceCache(segment.Start, segment.Size);
}

int CMainWindow::UpdateInstTraceEnable()
{
    const bool active = IsTraceViewOpen() || IsCodeProfileActive();
    const int source = *SysVars[VAR_TRACE_SOURCE].Value;
    if ((source == TRACE_SOURCE_ETM || source == TRACE_SOURCE_ETB) && active)
        return m_engine.Device().ScheduleEnableSimpleInstTrace();
    ClearInstTraceData();
    ClearCodeProfileData();
    return m_engine.Device().ScheduleDisableSimpleInstTrace();
}

bool CMainWindow::IsTraceViewOpen()
{
    for (int id : {TOOL_WINDOW_INSTR_TRACE, TOOL_WINDOW_CODE_PROFILE, TOOL_WINDOW_TIMELINE})
        if (m_toolWindows[id] && m_toolWindows[id]->IsOpen())
            return true;
    return false;
}

bool CMainWindow::IsCodeProfileActive()
{
    for (int id : {TOOL_WINDOW_SOURCE, TOOL_WINDOW_DISASSEMBLY}) {
        const auto *code = dynamic_cast<ICodeWindow *>(m_toolWindows[id]);
        if (code && code->IsShowingExecCounters())
            return true;
    }
    CWindow *profile = m_toolWindows[TOOL_WINDOW_CODE_PROFILE];
    return profile && profile->IsOpen();
}

void CMainWindow::SetPreference(int VarID, int Value)
{
    CWindow::SetPreference(VarID, Value);
    if (VarID == PREF_SHOW_SRC_CODE_PROFILE || VarID == PREF_SHOW_ASM_CODE_PROFILE)
        (void)UpdateInstTraceEnable();
}

void CMainWindow::ClearInstTraceData()
{
    // A window that keeps the probe's trace (ClearData) flushes it too.
    if (auto *trace = qobject_cast<CInstrTraceWindow *>(m_toolWindows[TOOL_WINDOW_INSTR_TRACE]))
        trace->ClearData();
    else if (CWindow *window = m_toolWindows[TOOL_WINDOW_INSTR_TRACE])
        window->Clear();
    if (CWindow *timeline = m_toolWindows[TOOL_WINDOW_TIMELINE])
        timeline->Clear();
}

void CMainWindow::ClearCodeProfileData()
{
    // The profile window keeps its tree and drops the counts (ClearData).
    if (auto *profile = qobject_cast<CCodeProfileWindow *>(m_toolWindows[TOOL_WINDOW_CODE_PROFILE]))
        profile->ClearData();
    else if (CWindow *window = m_toolWindows[TOOL_WINDOW_CODE_PROFILE])
        window->Clear();
}
