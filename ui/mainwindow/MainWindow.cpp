// The one main window of the program.
#include "MainWindow.h"

#include "ConsoleWindow.h"
#include "PlaceholderWindow.h"
#include "ProjectSession.h"
#include "WindowList.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/CommandLine.h"
#include "foundation/FileHelpers.h"
#include "foundation/MemBlock.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Engine.h"
#include "ui/framework/StatusBar.h"

#include <QCloseEvent>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <algorithm>

#include <mutex>

namespace {
CMainWindow *g_mainWindow = nullptr;
const QStringList kGroups = {QStringLiteral("AppData"), QStringLiteral("MainWindow")};
} // namespace

CMainWindow *CMainWindow::_GetSingleton()
{
    return g_mainWindow;
}

CMainWindow::CMainWindow(IEngine &engine)
    : m_engine(engine)
{
    g_mainWindow = this;
    StartUp();
}

CMainWindow::~CMainWindow()
{
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

void CMainWindow::StartUp()
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(GetProductTitle(true, true));
    m_placeholder = new QLabel(this);
    m_placeholder->setAlignment(Qt::AlignCenter);
    const QString file = CmdLineOptions.DataFile;
    m_placeholder->setText(file.isEmpty() ? tr("No program loaded") : tr("Program file: %1").arg(file));
    setCentralWidget(m_placeholder);
    m_statusBar = CStatusBar::_GetSingleton(this);
    setStatusBar(m_statusBar);
    m_windowList = new CWindowList(this, m_statusBar);
    CreateWindows();

    const QByteArray geometry = CSettingsStore::GetValue(kGroups, QStringLiteral("Geometry")).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        resize(1024, 700);
    // A quit that bypasses the close event (a terminate signal) still keeps
    // the window state.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CMainWindow::ShutDown);
    LogInfo(GetProductTitle(true, false) + QStringLiteral(" started"));
    connect(this, &CMainWindow::PluginLoaded, this, &CMainWindow::OnPluginLoaded);
    connect(this, &CMainWindow::PluginUnloaded, this, &CMainWindow::OnPluginUnloaded);
    connect(this, &CMainWindow::PluginReconfigured, this, &CMainWindow::OnPluginReconfigured);
    m_projectSession = new CProjectSession(*this);
    connect(CProject::GetInstance(), &CProject::ModifiedChanged, this, &CMainWindow::UpdateWindowTitle);
    // The start-up work runs once the window is on screen.
    QTimer::singleShot(10, this, &CMainWindow::LoadFromCommandLine);
}

void CMainWindow::CreateWindows()
{
    // The tool windows of these docks do not exist yet; each placeholder
    // shows the debug state until its window takes the dock over.
    struct DockRow {
        const char *FormName;
        const char *Name;
        Qt::DockWidgetArea Area;
    };
    const DockRow rows[] = {
        {"dockWidgetCallStack", "Call Stack", Qt::RightDockWidgetArea},
        {"dockWidgetRegister", "Registers", Qt::RightDockWidgetArea},
    };
    QList<CDockWindow *> docks;
    for (const DockRow &row : rows) {
        auto *dock = new CDockWindow(this);
        dock->setObjectName(QString::fromLatin1(row.FormName));
        addDockWidget(row.Area, dock);
        auto *window = new CPlaceholderWindow(dock);
        m_windowList->AddDockedWindow(dock, window, QString::fromLatin1(row.Name), QString::fromLatin1(row.Name));
        docks << dock;
    }
    // The default layout: both on the right, the registers in front.
    for (CDockWindow *dock : docks)
        dock->show();
    tabifyDockWidget(docks[0], docks[1]);
    docks[1]->raise();

    // The console at the bottom: what was logged since the start shows at once.
    auto *consoleDock = new CDockWindow(this);
    consoleDock->setObjectName(QStringLiteral("dockWidgetConsole"));
    addDockWidget(Qt::BottomDockWidgetArea, consoleDock);
    CConsoleWindow *console = CConsoleWindow::_GetSingleton(consoleDock);
    m_windowList->AddDockedWindow(consoleDock, console, QStringLiteral("Console"), QStringLiteral("Console"));
    consoleDock->show();
    resizeDocks({consoleDock}, {160}, Qt::Vertical);
    // Commands the tool windows run are echoed in the console with their errors.
    for (CWindow *window : m_windowList->GetWindows())
        console->AddCommandListener(window);
}

int CMainWindow::AskClearConfirmation(QAction *pAction)
{
    return ::AskClearConfirmation(pAction);
}

void CMainWindow::OnDeviceSetStatusMsg(const char *sMsg)
{
    m_statusBar->SetStatusMessage(QString::fromUtf8(sMsg));
}

void CMainWindow::OnDeviceSetProgressMsg(const char *sMsg)
{
    m_statusBar->SetProgressMessage(QString::fromUtf8(sMsg));
}

void CMainWindow::OnDeviceStartProgress(int Min, int Max)
{
    m_statusBar->StartProgress(Min, Max);
}

void CMainWindow::OnDeviceSetProgressValue(int Value)
{
    m_statusBar->SetProgressValue(Value);
}

void CMainWindow::OnDeviceEndProgress()
{
    m_statusBar->EndProgress();
}

void CMainWindow::LoadFromCommandLine()
{
    // A project named first opens as by File.Open; it selects its device
    // and program itself.
    const QStringList args = GetCommandLineArgs();
    if (!args.isEmpty() && GetFileExtension(args.first()) == QLatin1String("vdebug")) {
        (void)GuiAction::Perform(ACTION_FILE_OPEN, args.first());
        const QString error = GuiAction::GetError(ACTION_FILE_OPEN);
        if (!error.isEmpty())
            LogError(QStringLiteral("File.Open: ") + error);
        GuiAction::Reset(ACTION_FILE_OPEN);
        return;
    }
    if (!CmdLineOptions.DataFile.isEmpty() && IsElfFile(CmdLineOptions.DataFile))
        (void)OpenDataFile(CmdLineOptions.DataFile);   // a failure is shown and logged
    const QString device = CmdLineOptions.Device;
    if (!device.isEmpty())
        SelectDevice(device);
}

namespace {
// The core id of a device of the probe library's table; false for an unknown name.
bool CoreIdOfDevice(CDevice &device, const QString &name, U32 *coreId)
{
    *coreId = 0;
    return !name.isEmpty() && device.GetDeviceInfo(name.toLatin1().constData(), coreId) >= 0;
}
} // namespace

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

int CMainWindow::LoadCorePlugin(U32 coreId, bool mayAsk)
{
    CorePlugin::SetMayAskUser(mayAsk);
    const int rc = CorePlugin::Init(coreId);
    const QString path = QString::fromLocal8Bit(CorePlugin::GetCurrentPluginPath());
    if (rc == 0)
        emit PluginLoaded(path, CorePlugin::PLUGIN_TYPE_CORE);
    else if (rc == CorePlugin::INIT_RECONFIGURED)
        emit PluginReconfigured(path, CorePlugin::PLUGIN_TYPE_CORE);
    else if (rc < 0)
        emit PluginUnloaded(path, CorePlugin::PLUGIN_TYPE_CORE);
    return rc;
}

int CMainWindow::ReconfigureCorePlugin()
{
    const int rc = CorePlugin::Reconfigure();
    if (rc == 0)
        emit PluginReconfigured(QString::fromLocal8Bit(CorePlugin::GetCurrentPluginPath()), CorePlugin::PLUGIN_TYPE_CORE);
    return rc;
}

I64 CMainWindow::AnalyzeProgram()
{
    const I64 analysed = AnalyzeCode();
    if (analysed > 0)
        LogInfo(tr("Program analysed: %1 bytes of code").arg(analysed));
    return analysed;
}

I64 CMainWindow::AnalyzeCode()
{
    // The device thread reads the instruction cache while it steps.
    std::lock_guard<std::recursive_mutex> lock(m_engine.Device().Mutex());
    if (!Core::IsPluginReady())
        return 0;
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
    } else if (id == 9 && Core::IsPluginReady()) {
        ReconfigureCorePlugin();
    }
}

void CMainWindow::OnPluginLoaded(const QString &filePath, int type)
{
    if (type != CorePlugin::PLUGIN_TYPE_CORE)
        return;
    LogInfo(QStringLiteral("%1: %2").arg(QStringLiteral("MCU core support plugin loaded"), filePath.left(255)));
    OnPluginReconfigured(filePath, type);
}

void CMainWindow::OnPluginUnloaded(const QString &filePath, int type)
{
    if (type == CorePlugin::PLUGIN_TYPE_CORE)
        LogInfo(QStringLiteral("%1: %2").arg(QStringLiteral("MCU core support plugin unloaded"), filePath.left(255)));
}

void CMainWindow::OnPluginReconfigured(const QString &, int type)
{
    if (type != CorePlugin::PLUGIN_TYPE_CORE)
        return;
    // Instruction counts and line analyses depend on how the plugin decodes.
    CodeAnalysis::Reset();
    ElfApi::ClearRangeCaches();
    AnalyzeProgram();
}

int CMainWindow::OpenDataFile(const QString &path)
{
    if (path.isEmpty()) {
        m_placeholder->setText(tr("No program loaded"));
        return 0;
    }
    int rc;
    {
        // Lock order: the device mutex before the database's own.
        std::lock_guard<std::recursive_mutex> lock(m_engine.Device().Mutex());
        rc = ElfApi::Init(path);
    }
    if (rc < 0) {
        LogError(tr("Could not load program file %1").arg(path));
        m_placeholder->setText(tr("Could not load program file %1").arg(path));
        return -1;
    }
    const int funcs = static_cast<int>(ElfApi::GetFuncs().size());
    LogInfo(tr("Program file %1 loaded: %2 functions").arg(path).arg(funcs));
    m_placeholder->setText(tr("Program file: %1\n%2 functions").arg(path).arg(funcs));
    AnalyzeProgram();
    return 0;
}

void CMainWindow::UpdateWindowTitle()
{
    CProject *project = CProject::GetInstance();
    const QString path = project->GetFilePath();
    QString title = GetProductTitle(true, true);
    if (project->IsLoaded()) {
        QString name = path.isEmpty() ? tr("New Project") : GetFileName(path);
        if (name.endsWith(QLatin1String(".vdebug")))
            name.chop(7);
        title = (project->IsModified() ? QStringLiteral("* ") : QString()) + name + QStringLiteral(" - ") + title;
    }
    setWindowTitle(title);
}

void CMainWindow::SaveWindowState()
{
    CSettingsStore::SetValue(kGroups, QStringLiteral("Geometry"), saveGeometry());
}

void CMainWindow::ShutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_projectSession->ShutDown();
    SaveWindowState();
    m_engine.Stop();
}

void CMainWindow::closeEvent(QCloseEvent *event)
{
    ShutDown();
    event->accept();
}

void CMainWindow::OnDeviceLogMsg(const char *sMsg, MSG_INFO_FLAGS Flags)
{
    if (IsLogOutputActive(Flags))
        LogMsg(sMsg, Flags);
}
