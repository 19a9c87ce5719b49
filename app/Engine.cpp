// The engine of the program: its parts created in order and wired together once.
#include "app/Engine.h"
#include "app/ProjectDialogs.h"

#include "core/CallStack.h"
#include "core/CallStackDriver.h"
#include "core/CallStackSeams.h"
#include "core/Core.h"
#include "core/OSPlugin.h"
#include "core/PluginTable.h"
#include "core/ProviderCoreDevice.h"
#include "core/PluginCoreAccess.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventWorker.h"
#include "device/ProgramDbInfo.h"
#include "device/SemiHost.h"
#include "expression/Expression.h"
#include "expression/SymbolSeams.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileFinder.h"
#include "foundation/GuiThread.h"
#include "foundation/HeapRelease.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/ScriptApi.h"
#include "script/ScriptConst.h"
#include "script/VApi.h"
#include "script/VScript.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

CEngine::CEngine()
{
    // The engine lives in the GUI thread: without that mark every thread
    // counts as the GUI thread, and the device thread would call the
    // listeners' GUI-only notices itself.
    m_previousGuiThread = GuiThreadId;
    SetGuiThreadId(QThread::currentThreadId());
    HeapRelease::KeepLargeBlocksMapped();
    StartSettings();
    // The program database is the ELF module's own state: it needs nothing
    // until a program is loaded. Its questions to the layers above it are
    // answered through the seams installed below. Its answers to source
    // locations and the data-file reader are installed here, once, before
    // any other thread runs: a load on a worker thread only fills the tables
    // behind them.
    ElfApi::RegisterServices();
    CExpression::InstallSrcLocService();
    StartCoreLayer();
    StartDevice();
    StartCallStack();
    StartRtosHost();
    // Results of the device thread reach the GUI only through the event worker.
    m_eventWorker.reset(new CDeviceEventWorker);
    StartProject();
}

CEngine::~CEngine()
{
    Stop();
    StopProject();
    m_eventWorker.reset();
    OSPlugin::SetWindowSet(nullptr);
    m_pluginWindows.reset();
    m_stackDriver.reset();
    CExprFrames::Install(nullptr);
    CExprDataReader::Install(nullptr);
    SetExprToolTipHook(nullptr);
    ElfApi::SetSelectedFramePCHook(nullptr);
    ElfApi::SetSelectedFrameEvalHook(nullptr);
    m_exprFrames.reset();
    m_exprReader.reset();
    Core::SetDevice(nullptr);
    m_coreDevice.reset();
    m_device.reset();
    m_programInfo.reset();
    m_core.reset();
    SetGuiThreadId(m_previousGuiThread);
}

void CEngine::StartSettings()
{
    // Qt messages raised from here on already go to the sink, and the
    // settings are loaded before anything reads one.
    InstallLogQtMessageHandler();
    CSettingsStore::Load();
    QCoreApplication::setOrganizationName(GetCompanyName());
    QCoreApplication::setApplicationName(GetProductTitle(false, false));
    SetLoaderLogCallback(LogCallback);
}

void CEngine::StartCoreLayer()
{
    m_core.reset(new Core::CCoreLayer);
    // The program database (which cannot include the core layer) gets its
    // answers before a program is loaded.
    Core::InstallDatabaseHooks();
}

void CEngine::StartDevice()
{
    m_programInfo.reset(new CProgramDbInfo);
    m_device = CDevice::Create();
    m_device->SetCoreAccess(Core::GetPluginCoreAccess());
    m_device->SetProgramInfo(m_programInfo.get());
    // The read results of the jobs go to the data provider alone; the core
    // layer reads memory and keeps its caches through it.
    CDeviceDataProvider::_GetSingleton();
    m_coreDevice.reset(new CProviderCoreDevice(*m_device));
    Core::SetDevice(m_coreDevice.get());
    // The interface speed and scan-chain settings are the device's own cells,
    // which the system variables write.
    SysVar::Init(m_device->TifSettingCell(CDevice::TIF_SPEED), m_device->TifSettingCell(CDevice::TIF_SCAN_CHAIN_POS),
                 m_device->TifSettingCell(CDevice::TIF_SCAN_CHAIN_LEN));
    SysVar::LoadPreferences();
    // Semihosting and the mailbox start as the session variables say (off
    // until a project or the terminal switches them on); the target's host
    // files stay inside the folder the program was started in until a
    // project opens (StartProject).
    m_device->SemiHost().SetEnabled(*SysVars[VAR_SEMIHOSTING_ENABLED].Value != 0);
    m_device->SemiHost().SetRootPath(QDir::currentPath());
    m_device->SetMBXEnabled(*SysVars[VAR_MBX_ENABLED].Value != 0);
    // A one-shot request of the preferences dialog, never pending at start.
    SysVar::SetValue(&SysVars[PREF_RESET_DIALOG_DNSA], 0, true);
}

void CEngine::StartCallStack()
{
    // Locals are read in the frames of the displayed call stack, which the
    // driver unwinds after every halt.
    CCallStack::_GetSingleton();
    m_exprFrames.reset(new CCallStackExprFrames);
    CExprFrames::Install(m_exprFrames.get());
    m_exprReader.reset(new CProviderExprReader);
    CExprDataReader::Install(m_exprReader.get());
    Core::InstallSelectedFrameHooks();
    m_stackDriver.reset(new CCallStackDriver);
    // A value's tooltip shows its rows (value, location, size, type) in the
    // shared tooltip; the caller sets the title and shows it.
    SetExprToolTipHook([](const QString &, const QToolTipRows &rows) {
        QStringList labels;
        QStringList values;
        for (const auto &row : rows) {
            labels << row.first;
            values << row.second;
        }
        CToolTip::_GetSingleton()->SetRows(labels, values);
    });
}

void CEngine::StartRtosHost()
{
    // The plugin's window callbacks find their tables here until the main
    // window creates real windows.
    m_pluginWindows.reset(new CPluginWindowSet);
    OSPlugin::SetWindowSet(m_pluginWindows.get());
}

CPluginWindowSet &CEngine::PluginWindows()
{
    return *m_pluginWindows;
}

namespace {
// A named constant of the command language for the system variables' text
// conversions ("Edit.SysVar VAR_TRACE_SOURCE TRACE_SOURCE_SWO").
bool FindScriptConstant(const QString &name, I32 *value)
{
    const SCRIPT_CONST *c = ScriptConst::Find(name);
    if (c)
        *value = c->Value;
    return c != nullptr;
}
} // namespace

void CEngine::StartProject()
{
    // Project scripts name the colours and fonts of the user interface too.
    QList<QPair<QByteArray, int>> constants;
    QStringList colors, fonts;
    for (int id = 0; id < COLOR_COUNT; ++id) {
        constants.append({QByteArray(GetColorInfo(id).Identifier), id});
        colors.append(QLatin1String(GetColorInfo(id).Identifier));
    }
    for (int id = 0; id < FONT_COUNT; ++id) {
        constants.append({QByteArray(GetFontInfo(id).Identifier), id});
        fonts.append(QLatin1String(GetFontInfo(id).Identifier));
    }
    VScript::SetExtraConstants(constants);
    // Script calls read and write the target and wait for its jobs on this device.
    ScriptApi::SetColorAndFontNames(colors, fonts);
    VAPI::SetDevice(m_device.get());
    SysVar::SetConstLookup(FindScriptConstant);

    CProject *project = CProject::GetInstance();
    // The target's semihosting files live in the project's folder. The
    // handler is the connections' context: they end with this engine's device.
    CSemiHost *semihost = &m_device->SemiHost();
    QObject::connect(project, &CProject::Opened, semihost, [semihost](const QString &path) {
        semihost->SetRootPath(QFileInfo(path).absolutePath());
    });
    QObject::connect(project, &CProject::Closed, semihost,
                     [semihost](const QString &) { semihost->SetRootPath(QDir::currentPath()); });
    m_projectDialogs.reset(new CProjectDialogs);
    project->SetHost(m_projectDialogs.get());
    project->SetDevice(m_device.get());
    CorePlugin::SetProject(project);
    CFileFinder::SetProjectHooks({[] { return CProject::GetInstance()->GetFilePath(); },
                                  [] { return CProject::GetInstance()->GetDataFilePath(); }});

    // Log lines and "Command disabled" notices go to the console from here on;
    // they wait in its ring until its window shows them.
    CConsoleModel::_GetSingleton();
    SetLogConsole(CConsoleModel::GetLogConsole());
    GuiAction::SetNoticeHandler(CConsoleModel::PrintNotice);
}

void CEngine::StopProject()
{
    VAPI::SetDevice(nullptr);
    ScriptApi::SetColorAndFontNames({}, {});
    GuiAction::SetNoticeHandler(nullptr);
    SetLogConsole(nullptr);
    CFileFinder::SetProjectHooks({});
    CorePlugin::SetProject(nullptr);
    CProject *project = CProject::GetInstance();
    project->SetDevice(nullptr);
    project->SetHost(nullptr);
    m_projectDialogs.reset();
    SysVar::SetConstLookup(nullptr);
    VScript::SetExtraConstants({});
    // The next engine starts without the script of this one.
    (void)VScript::Unload();
}

CDevice &CEngine::Device()
{
    return *m_device;
}

CDeviceEventWorker &CEngine::EventWorker()
{
    return *m_eventWorker;
}

void CEngine::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // On its way out the device thread clears breakpoints and closes the probe.
    m_device->StopThread();
    // The RTOS plugin reads target memory through the device: it goes first.
    if (!OSPlugin::GetFilePath().isEmpty())
        (void)OSPlugin::Unload(OSPlugin::GetFilePath());   // a library that will not unload stays until exit
    CorePlugin::Deinit();
    ElfApi::Deinit();
    SysVar::SavePreferences();
}
