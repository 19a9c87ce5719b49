// Window tests' main window, a window with content, and a session on the simulated target.
#include "tests/support/WindowTestHost.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "tests/platform/vexlo/TestElf.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/MainStyle.h"
#include "ui/framework/StatusBar.h"
#include "ui/mainwindow/WindowList.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>

#include <vector>

namespace TestSupport {

// The status bar is made before the window list because the list takes it as an argument, and the
// list must exist before AddDocked, which registers each window with it. The handlers are
// connected last, once the status bar and the list are both in place.
CTestHostWindow::CTestHostWindow()
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(900, 600);
    // The docks' look, as the main window has it.
    CMainStyle::Install();
    auto *centre = new QLabel(QStringLiteral("Source"), this);
    centre->setAlignment(Qt::AlignCenter);
    setCentralWidget(centre);
    m_statusBar = CStatusBar::_GetSingleton(this);
    setStatusBar(m_statusBar);
    m_windows = new CWindowList(this, m_statusBar);
    m_windows->ConnectHandlers();
}

CTestHostWindow::~CTestHostWindow() = default;

// The dock gets its place in the main window before make runs, so the new window is built inside a
// dock that already has its area. The list learns of the pair before the dock is shown.
CWindow *CTestHostWindow::AddDocked(const QString &name, Qt::DockWidgetArea area,
                                    const std::function<CWindow *(CDockWindow *)> &make)
{
    auto *dock = new CDockWindow(this);
    addDockWidget(area, dock);
    CWindow *window = make(dock);
    m_windows->AddDockedWindow(dock, window, name, name);
    dock->show();
    return window;
}

int CTestHostWindow::AskClearConfirmation(QAction *pAction)
{
    // A null action is recorded as an empty string, so the number of entries still equals the
    // number of questions asked.
    clearQuestions << (pAction ? pAction->text() : QString());
    return clearAnswer;
}

CPcWindow::CPcWindow(QWidget *pParent)
    : CWindow(pParent, QStringLiteral("PcWindow"))
{
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    setCentralWidget(m_label);
    SetFlag(WINDOW_FLAG_MODIFIABLE, true);
    RefreshContentState();
}

void CPcWindow::SetContent(bool has)
{
    // The flag is stored before the signal, so a slot that calls IsEmpty sees the new state. The
    // signal goes out even when the value did not change.
    m_hasContent = has;
    emit ContentChanged();
}

void CPcWindow::Update(U32 NewPC)
{
    // Recorded before the state check, so a test also sees the updates that arrive while the
    // target is not halted and leave the display alone.
    updates << NewPC;
    if (GetDebugState() != DEBUG_STATE_HALTED)
        return;
    // The label pads the address to eight digits and the status text does not: 0x100 gives "PC =
    // 0x00000100" here and "PC 0x100" below.
    m_label->setText(QStringLiteral("PC = 0x%1").arg(NewPC, 8, 16, QLatin1Char('0')));
    m_status = QStringLiteral("PC 0x%1").arg(NewPC, 0, 16);
    SetContent(true);
}

void CPcWindow::Clear()
{
    ++clears;
    m_label->clear();
    m_hasContent = false;
    CWindow::Clear();
}

void CPcWindow::OnDeviceResumeDone(int Mode)
{
    // What the window showed is no longer current while the target runs.
    m_hasContent = false;
    // The flag must be dropped first, as IsEmpty reads it. The label keeps its old text; only the
    // content state changes.
    RefreshContentState();
    CWindow::OnDeviceResumeDone(Mode);
}

void CPcWindow::OnDeviceSetBPsDone(U32 Count, const U32 *pAddrs)
{
    listNotices << QStringLiteral("SetBPsDone %1 0x%2").arg(Count).arg(pAddrs[0], 8, 16, QLatin1Char('0'));
}

void CPcWindow::OnDeviceClearBPsDone(U32 Count, const U32 *pAddrs)
{
    listNotices << QStringLiteral("ClearBPsDone %1 0x%2").arg(Count).arg(pAddrs[0], 8, 16, QLatin1Char('0'));
}

QString StartSession(CDevice &device, const SampleFirmware &firmware)
{
    // Each step returns its own message at the first failure, and later steps rely on earlier
    // ones. The ELF file is read first, so an unreadable sample ends the session before the device
    // is configured.
    TestElf elf;
    const std::string path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(firmware.file)).toStdString();
    if (elf.Load(path) < 0)
        return QString::fromStdString(path + ": " + elf.Error());
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    if (CorePlugin::Init(firmware.coreId) < 0)
        return QStringLiteral("the core support plugin did not load");
    DEVICE_CONFIG config = device.GetConfig();
    config.DeviceName = firmware.device;
    config.TargetIF = 1;
    device.SetConfig(config);
    if (device.ScheduleConnect(CM_DOWNLOAD_RESET) < 0 || device.WaitForJob(JT_CONNECT, true, -1) < 0
        || !device.IsConnected())
        return QStringLiteral("no connection");
    std::vector<U32> ranges;
    std::vector<U8> data;
    elf.DownloadImage(&ranges, &data);
    // The ranges vector holds two entries for each range, hence the halved count: six entries make
    // three ranges. The bytes of all ranges follow in one buffer.
    if (device.ScheduleWriteMemMultiple(U32(ranges.size() / 2), ranges.data(), U32(data.size()), data.data(), 0,
                                        AW_DEFAULT, MEM_FLAG_DOWNLOAD) < 0
        || device.ScheduleEndDownload(firmware.file, 0) < 0 || device.WaitForJob(JT_END_DOWNLOAD, true, -1) < 0)
        return QStringLiteral("no download");
    if (!PumpUntil([&] { return device.IsHalted(); }))
        return QStringLiteral("no halt after the download");
    device.EnableHaltEvents();
    if (device.ScheduleReset(RM_RESET_HALT) < 0 || device.WaitForJob(JT_RESET, true, -1) < 0)
        return QStringLiteral("no reset");
    // An Arm ELF entry address has bit 0 set to mark Thumb code, but the PC reads without it:
    // 0x08000101 has to be compared as 0x08000100.
    const U32 entry = firmware.arm ? elf.Entry() & ~1u : elf.Entry();
    if (!PumpUntil([&] { return device.IsHalted() && device.GetPC() == entry; }))
        return QStringLiteral("no halt at the entry");
    // Everything the session produced has reached the windows, and what they scheduled in answer has run.
    if (!PumpUntilQuiet())
        return QStringLiteral("the engine did not fall quiet after the reset");
    return QString();
}

QString DemoSourcePath()
{
    // The slash in the suffix keeps a file such as "mydemo.c" from matching. The first match wins.
    for (const QString &path : ElfApi::GetSrcFilePaths())
        if (path.endsWith(QLatin1String("/demo.c")))
            return path;
    return QString();
}

} // namespace TestSupport
