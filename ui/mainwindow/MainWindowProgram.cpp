// CMainWindow: opening a program file (ELF, raw binary, S-record, Intel HEX), the windows' per-program state and the reload question.
#include "ui/mainwindow/MainWindow.h"

#include "ui/code/DisassemblyWindow.h"

#include "ui/mainwindow/SessionControl.h"

#include "ui/code/SourceWindow.h"
#include "ui/data/browsers/CallStackKeeper.h"
#include "ui/data/memory/GenericMemoryDialog.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/BackgroundWork.h"
#include "ui/framework/Engine.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/UserInput.h"
#include "ui/trace/TimelineWindow.h"

#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "debuginfo/DataFile.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceTypes.h"
#include "device/MemCache.h"
#include "device/RegCache.h"
#include "foundation/FileHelpers.h"
#include "foundation/HeapRelease.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/SysVar.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "foundation/ThreadRules.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// What each window does with its per-program state around an opening.
enum STATE_STEP : unsigned {
    STEP_BACKUP = 1,    // BackupState under the old program's key
    STEP_CLEAR = 2,     // Clear before the opening
    STEP_RESTORE = 4,   // RestoreState under the new program's key afterwards
};
struct WindowStateRule {
    int Id;
    unsigned Steps;
};
// The breakpoint and data breakpoint windows put their rows back themselves
// when they hear of the same program again; the source window keeps its own
// state and is handled apart.
const WindowStateRule kWindowStateRules[] = {
    {TOOL_WINDOW_BREAKPOINTS, STEP_BACKUP | STEP_CLEAR},
    {TOOL_WINDOW_WATCHPOINTS, STEP_BACKUP | STEP_CLEAR},
    {TOOL_WINDOW_WATCHED_DATA, STEP_BACKUP | STEP_CLEAR | STEP_RESTORE},
    {TOOL_WINDOW_CODE_PROFILE, STEP_BACKUP | STEP_CLEAR | STEP_RESTORE},
    {TOOL_WINDOW_CALL_GRAPH, STEP_BACKUP | STEP_CLEAR | STEP_RESTORE},
    {TOOL_WINDOW_FUNCTIONS, STEP_BACKUP | STEP_CLEAR | STEP_RESTORE},
    {TOOL_WINDOW_SOURCE_FILES, STEP_CLEAR | STEP_RESTORE},
    {TOOL_WINDOW_GLOBAL_DATA, STEP_BACKUP | STEP_CLEAR | STEP_RESTORE},
    {TOOL_WINDOW_LOCAL_DATA, STEP_BACKUP | STEP_CLEAR},
    {TOOL_WINDOW_DATA_GRAPH, STEP_BACKUP | STEP_CLEAR | STEP_RESTORE},
    {TOOL_WINDOW_INSTR_TRACE, STEP_CLEAR},
    {TOOL_WINDOW_CALL_STACK, STEP_CLEAR},
};

// The file starts like an ELF file: checked before the old program is let
// go, so that a file that is no program leaves it in place.
// Program files from this size on build their database on a worker thread:
// their load takes long enough to be seen as a hang.
constexpr qint64 kBackgroundLoadBytes = qint64(4) << 20;

// After an opening, once the windows have shown the program, the pages its
// build freed go back to the system (see OnDataFileOpened), at a moment the
// user gives no input: the release walks each heap under its lock, and the
// GUI thread's allocations would wait for it in the middle of a key's answer.
constexpr int kHeapReleaseDelayMs = 1000;
constexpr qint64 kHeapReleaseQuietMs = 500;
// A user who never pauses that long still gets the pages back.
constexpr qint64 kHeapReleaseLatestMs = 30000;

void ReleaseHeapWhenQuiet(QObject *context, int delayMs, qint64 waitedMs)
{
    QTimer::singleShot(delayMs, context, [context, delayMs, waitedMs] {
        const qint64 since = UserInput::MsSinceInputOutside(nullptr);
        const qint64 waited = waitedMs + delayMs;
        if (since >= 0 && since < kHeapReleaseQuietMs && waited < kHeapReleaseLatestMs)
            ReleaseHeapWhenQuiet(context, int(kHeapReleaseQuietMs - since), waited);
        else
            HeapRelease::ReleaseFreePagesLater();
    });
}

// ELF machine numbers of the two processor kinds the core plugins serve.
constexpr unsigned kElfMachineArm = 40;
constexpr unsigned kElfMachineRiscv = 243;
constexpr U32 kRiscvCoreFamily = 19;

// e_machine of the file's header, in the byte order its identification
// names; 0 when the header is too short to hold one.
unsigned ReadElfMachine(const QString &path)
{
    const QByteArray head = ReadFileBytes(path, 20);
    if (head.size() < 20)
        return 0;
    const auto lo = U8(head[18]), hi = U8(head[19]);
    return head[5] == 2 ? unsigned(lo << 8 | hi) : unsigned(hi << 8 | lo);
}

QString ProcessorName(unsigned elfMachine)
{
    switch (elfMachine) {
    case kElfMachineArm:
        return QStringLiteral("ARM");
    case kElfMachineRiscv:
        return QStringLiteral("RISC-V");
    default:
        return QStringLiteral("ELF machine %1").arg(elfMachine);
    }
}

// A program the command line names, its database built from before the main
// window exists. Only the GUI thread touches the pointer; the worker writes
// rc before it ends, read after the join.
struct PROGRAM_AHEAD {
    QString path;   // canonical
    int rc = ElfApi::ELF_API_ERR_OPEN;
    bool reanalyse = false;   // a core plugin was loaded meanwhile: nothing decoded before may stay
    std::thread worker;
};
std::unique_ptr<PROGRAM_AHEAD> g_ahead;
// The core plugin loaded for the command line's device before the program,
// until the start-up selects that device and the window announces it; 0 none.
U32 g_pluginAheadCore = 0;

bool IsProgramAhead(const QString &path)
{
    return g_ahead && !path.isEmpty() && QFileInfo(path).canonicalFilePath() == g_ahead->path;
}

// What the load ahead left of the lookups' preparation, built in slices while
// the GUI thread is idle after the opening: a slice holds the database mutex
// about 10 ms at most, so that an input between slices waits no longer, and a
// query that needs the rest before the slices end builds it itself. The
// first slice waits a moment: the opening's first paints and the user's first
// command go before it. The timer is the main window's child (stopped with
// its timers at shut-down); only the GUI thread touches the pointer.
QPointer<QTimer> g_lookupsLater;

void FinishLookupsWhileIdle(QObject *window)
{
    if (!g_lookupsLater) {
        g_lookupsLater = new QTimer(window);
        QObject::connect(g_lookupsLater, &QTimer::timeout, g_lookupsLater, [] {
            constexpr int kSliceMs = 10;
            // A slice that returns at once unfinished found the database held (a
            // load, a window's builder): asked again a little later, not at every
            // pass of the event loop while the holder works.
            constexpr int kBusyRetryMs = 20;
            QElapsedTimer slice;
            slice.start();
            if (ElfApi::PrepareLookupsLater(kSliceMs))
                g_lookupsLater->stop();
            else
                g_lookupsLater->setInterval(slice.elapsed() < 1 ? kBusyRetryMs : 0);
        });
    }
    constexpr int kFirstSliceDelayMs = 100;
    g_lookupsLater->start(kFirstSliceDelayMs);
}

} // namespace

bool CMainWindow::LoadProgramAhead(IEngine &engine, const QString &path, const QString &device)
{
    TAVIX_ASSERT_GUI_THREAD();
    if (g_ahead || path.isEmpty() || !IsElfFile(path) || !HasElfIdentification(path))
        return false;
    U32 coreId = 0;
    if (!device.isEmpty() && engine.Device().GetDeviceInfo(device.toLatin1().constData(), &coreId) >= 0 && coreId
        && !Core::IsPluginReady()) {
        // Loaded as the window loads it: nobody is asked anything.
        CorePlugin::SetMayAskUser(false);
        if (CorePlugin::Init(coreId) == 0)
            g_pluginAheadCore = coreId;
    }
    auto ahead = std::make_unique<PROGRAM_AHEAD>();
    ahead->path = QFileInfo(path).canonicalFilePath();
    {
        // As before any load: no image or instruction counts of another
        // program stay (none at start-up, unless the engine was used).
        std::lock_guard<std::recursive_mutex> lock(engine.Device().Mutex());
        (void)Core::FreeImage();
        Core::FreeInstCache();
    }
    PROGRAM_AHEAD *a = ahead.get();
    ahead->worker = std::thread([a, path] {
        // The same load as File.Open's; the analysis follows when it is taken.
        const int rc = ElfApi::Init(path, [] { Core::BeginDecodingFunctions(); });
        // The opening's own view needs the name tables; the rest is built
        // once the windows have the program (OpenElfDataFile).
        if (rc >= 0)
            ElfApi::PrepareLookups(ElfApi::LOOKUPS_FOR_FIRST_VIEW);
        a->rc = rc;
    });
    g_ahead = std::move(ahead);
    return true;
}

void CMainWindow::WaitForProgramAhead()
{
    if (g_ahead && g_ahead->worker.joinable())
        g_ahead->worker.join();
}

bool CMainWindow::TakePluginAhead(U32 coreId)
{
    const U32 ahead = std::exchange(g_pluginAheadCore, 0);
    if (!ahead || ahead != coreId || CorePlugin::GetCurrentCoreId() != coreId || !Core::IsPluginReady())
        return false;
    // A project that names a plugin file of its own has it loaded.
    const std::string named = CProject::GetInstance()->GetCorePluginPath();
    return named.empty() || named == CorePlugin::GetCurrentPluginPath();
}

bool CMainWindow::TakeProgramAhead(const QString &FilePath, I64 *analysed, int *rc)
{
    TAVIX_ASSERT_GUI_THREAD();
    if (!IsProgramAhead(FilePath))
        return false;
    const std::unique_ptr<PROGRAM_AHEAD> ahead = std::move(g_ahead);
    const auto finish = [this, &ahead, analysed, rc] {
        if (ahead->worker.joinable())
            ahead->worker.join();
        *rc = ahead->rc;
        *analysed = 0;
        if (*rc < 0)
            return;   // the load released what it built
        std::lock_guard<std::recursive_mutex> lock(m_engine.Device().Mutex());
        // The functions were decoded during the load when a core plugin was
        // ready; a plugin loaded since has them decoded again.
        *analysed = AnalyzeCode(ahead->reanalyse);
        CodeAnalysis::Reset();
    };
    m_programLoading = true;
    RunWhileTheGuiGoesOn(finish);
    m_programLoading = false;
    return true;
}

bool CMainWindow::RestartDecodingOfProgramAhead()
{
    if (!g_ahead)
        return false;
    // A plugin is loaded only once the load ahead built its tables
    // (LoadCorePlugin waits for it): the program is attached, and its
    // functions are decoded again with this plugin.
    std::lock_guard<std::recursive_mutex> lock(m_engine.Device().Mutex());
    Core::FreeInstCache();
    Core::BeginDecodingFunctions();
    return true;
}

void CMainWindow::DropProgramAhead()
{
    if (const std::unique_ptr<PROGRAM_AHEAD> ahead = std::move(g_ahead)) {
        ElfApi::AbandonLoads();   // stops at its next step
        if (ahead->worker.joinable())
            ahead->worker.join();
        if (ahead->rc >= 0) {
            // Loaded before it heard of the stop: nobody opened it.
            std::lock_guard<std::recursive_mutex> lock(m_engine.Device().Mutex());
            Core::FreeInstCache();
            ElfApi::Deinit();
            (void)Core::FreeImage();
        }
    }
    if (std::exchange(g_pluginAheadCore, 0) && Core::IsPluginReady()) {
        // Loaded for a device the start-up did not select after all: no
        // plugin, and nothing it decoded.
        std::lock_guard<std::recursive_mutex> lock(m_engine.Device().Mutex());
        Core::FreeInstCache();
        (void)CorePlugin::Deinit();
    }
}

U32 CMainWindow::ProgramStateKey(const QString &FilePath)
{
    // Stored with the windows' states across runs: a stable hash, never Qt's seeded one.
    return Util::Hash32(FilePath.toLower());
}

int CMainWindow::OpenDataFile(const QString &path, QString *why)
{
    if (m_programLoading) {
        // Asked for from the event loop that waits for the load in progress.
        LogError(tr("Could not open %1: another program file is still loading").arg(path));
        return -1;
    }
    if (g_ahead && path.isEmpty()) {
        // A project closing the program at start-up: none was opened yet,
        // and the one loading ahead may be the one it opens next.
        CProject::GetInstance()->SetDataFilePath(QString());
        FinishOpening();
        return 0;
    }
    if (g_ahead && !(IsElfFile(path) && IsProgramAhead(path)))
        DropProgramAhead();   // another file is opened instead
    if (!path.isEmpty() && IsElfFile(path) && HasElfIdentification(path) && !AcceptProgramCore(path)) {
        // Declined: the open program, the windows and the recent files stay as they were.
        FinishOpening();
        return 1;
    }
    UpdateRecentPrograms(QString(), path);
    m_openTimeMs = QDateTime::currentMSecsSinceEpoch();
    int rc;
    if (!path.isEmpty() && IsElfFile(path)) {
        if (!HasElfIdentification(path)) {
            LogError(tr("Could not load program file %1: not an ELF file").arg(path));
            FinishOpening();
            return -1;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursorShown = true;
        if (CStatusBar *bar = CStatusBar::_GetSingleton()) {
            m_statusBeforeOpening = bar->GetStatusMessage();
            bar->SetStatusMessage(tr("Opening File..."));
        }
        // The action update after the opening sets it again.
        form.actionDebugDownloadReset->setEnabled(false);
        rc = OpenElfDataFile(path, why);
    } else if (!path.isEmpty() && GetFileExtension(path).toLower() == QLatin1String("bin")) {
        if (m_binaryLoadAddr <= 0 && NoUserToAsk()) {
            // Nobody can give the address in the dialog: the windows and the
            // project keep the previous program, and the script is told.
            const QString reason = tr("no load address for a binary file (File.Load takes one)");
            LogUnattendedQuestion(tr("Load Binary File"), reason + QStringLiteral(": ") + path, tr("Cancel"));
            if (why)
                *why = reason;
            FinishOpening();
            return -1;
        }
        rc = OpenBinDataFile(path);
    } else {
        rc = OpenOtherDataFile(path);
    }
    UpdateWindowTitle();
    return rc;
}

bool CMainWindow::AcceptProgramCore(const QString &path)
{
    const U32 coreId = SelectedCoreId();
    const unsigned machine = ReadElfMachine(path);
    if (!coreId || !machine)
        return true;   // no device chosen yet, or nothing to compare
    const unsigned expected = (coreId >> 24) == kRiscvCoreFamily ? kElfMachineRiscv : kElfMachineArm;
    if (machine == expected)
        return true;
    const QString device = QString::fromStdString(m_engine.Device().GetConfig().DeviceName);
    const QString programCore = ProcessorName(machine);
    const QString deviceCore = ProcessorName(expected);
    if (!(m_openingMarks & OPENING_USER)) {
        // A project or script cannot answer a question: it is told, and goes on as it asked.
        LogWarning(tr("Program file %1 is built for %2, but the device %3 has a %4 core")
                       .arg(path, programCore, device, deviceCore));
        return true;
    }
    return AskOpenProgramForOtherCore(path, programCore, device, deviceCore) == ANSWER_YES;
}

int CMainWindow::OpenElfDataFile(const QString &FilePath, QString *why)
{
    CProject::GetInstance()->SetDataFilePath(FilePath);
    CDevice &device = m_engine.Device();
    // Nothing read for the old program may land in the caches of the new one.
    CDeviceDataProvider::_GetSingleton()->CancelMemReads();
    MEMCACHE_Invalidate();
    REGCACHE_Invalidate();
    if (!device.AreHaltEventsEnabled())
        (void)device.ScheduleResetTargetExecState();
    BackupWindowStates();
    I64 analysed = 0;
    const int rc = InitProgramDatabase(FilePath, &analysed);
    if (rc < 0) {
        // The old program is gone with the failed load: the windows show none
        // rather than pointers into a database that no longer exists.
        LogError(tr("Could not load program file %1").arg(FilePath));
        CProject::GetInstance()->SetDataFilePath(QString());
        emit DataFileOpened(QString());
        return -1;
    }
    LogInfo(tr("Program file %1 loaded: %2 functions").arg(FilePath).arg(ElfApi::GetFuncs().size()));
    // The windows that react to the signal find the program analysed: the
    // analysis ran with the load.
    LogProgramAnalysed(analysed);
    emit DataFileOpened(FilePath);
    FinishLookupsWhileIdle(this);
    // Its symbols and sources can be read, but a download would write
    // nothing: the opening is no success (the refusal was logged).
    const QString refused = ElfApi::GetDataSegmentsRefusal();
    if (!refused.isEmpty()) {
        if (why)
            *why = refused;
        return -1;
    }
    return 0;
}

int CMainWindow::InitProgramDatabase(const QString &FilePath, I64 *analysed)
{
    if (int rc = 0; TakeProgramAhead(FilePath, analysed, &rc))
        return rc;
    {
        // No signal is emitted while the device mutex is held: the device
        // thread waits for it.
        std::lock_guard<std::recursive_mutex> lock(m_engine.Device().Mutex());
        (void)Core::FreeImage();
        // Emptied here, not on the worker: the instruction counts the GUI
        // thread caches go with it.
        Core::FreeInstCache();
        if (QFileInfo(FilePath).size() < kBackgroundLoadBytes)
            return LoadAndAnalyze(FilePath, analysed);
    }
    // The load takes both mutexes itself and reports its progress to the
    // status bar. Meanwhile the window paints and takes device notices, but
    // no input: nothing can ask for another program or close the window.
    std::atomic<int> rc{ElfApi::ELF_API_ERR_OPEN};
    std::atomic<I64> bytes{0};
    m_programLoading = true;
    RunWhileTheGuiGoesOn([this, &rc, &bytes, FilePath] {
        I64 n = 0;
        rc = LoadAndAnalyze(FilePath, &n);
        bytes = n;
    });
    m_programLoading = false;
    *analysed = bytes;
    {
        // A count a window asked for while the analysis ran may fall short of it.
        std::lock_guard<std::recursive_mutex> lock(m_engine.Device().Mutex());
        CodeAnalysis::Reset();
    }
    return rc;
}

int CMainWindow::LoadAndAnalyze(const QString &FilePath, I64 *analysed)
{
    // Lock order: the device mutex before the database's own. Held over both
    // steps, so that the device thread never steps through a program whose
    // instruction cache is still empty.
    std::lock_guard<std::recursive_mutex> lock(m_engine.Device().Mutex());
    // The functions' decoding needs only the core layer's copy of the file's
    // tables and its bytes: it starts on helper threads as soon as the core
    // layer has them, beside the rest of the database's build.
    const int rc = ElfApi::Init(FilePath, [] { Core::BeginDecodingFunctions(); });
    if (rc < 0) {
        *analysed = 0;
        return rc;
    }
    // What the windows ask first at the opening (the terminal its mailbox
    // symbol, the session its break symbol) is then a lookup. The name tables
    // and frame descriptions are built while the functions are decoded: the
    // decoding reads only the core layer's copy of the file's tables and its
    // bytes, never the database, so the two need not wait for each other.
    if (Core::IsPluginReady() && ElfApi::GetProgramFile() && !ElfApi::GetFuncs().isEmpty()) {
        std::thread lookups([] { ElfApi::PrepareLookups(); });
        *analysed = Core::AnalyzeAllFunctions();
        lookups.join();
        return rc;
    }
    ElfApi::PrepareLookups();
    // Without functions the image is analysed as a whole: nothing decoded
    // ahead of it may stay.
    *analysed = AnalyzeCode(true);
    return rc;
}

int CMainWindow::OpenBinDataFile(const QString &FilePath)
{
    if (m_binaryLoadAddr <= 0 && AskBinaryLoadAddress(FilePath, m_binaryLoadAddr) != 1) {
        // Cancelled: the windows and the project keep the previous program.
        FinishOpening();
        return 1;
    }
    return OpenOtherDataFile(FilePath);
}

int CMainWindow::OpenOtherDataFile(const QString &FilePath)
{
    QMemBlocks blocks;
    if (!FilePath.isEmpty()) {
        // Only a raw binary takes the load address; the other kinds carry their own.
        const bool bin = GetFileExtension(FilePath).toLower() == QLatin1String("bin");
        const U64 base = bin && m_binaryLoadAddr >= 0 ? U64(m_binaryLoadAddr) : VFile::NO_BASE_ADDR;
        // A file larger than the target's memory is refused before it is read.
        QString why;
        blocks = VFile::CFileWorker::_GetSingleton()->ReadDataFile(FilePath, base, GetTargetMemory(), &why);
        // Nothing to load (unreadable, empty, too large, corrupt): refused
        // before anything changes, so that File.Load says it failed.
        if (blocks.isEmpty()) {
            if (why.isEmpty())   // a refusal for its size was logged with the size and the map
                LogError(tr("Could not open %1: the file holds no data that can be loaded").arg(FilePath));
            FinishOpening();
            return -1;
        }
    }
    CProject::GetInstance()->SetDataFilePath(FilePath);
    BackupWindowStates();
    ElfApi::Deinit();
    StoreProgramData(blocks);
    // The session's write places the raw binary where its opening put it.
    if (m_binaryLoadAddr >= 0)
        m_sessionControl->SetBinaryLoadAddr(m_binaryLoadAddr);
    CDevice &device = m_engine.Device();
    if (!device.AreHaltEventsEnabled()) {
        (void)device.ScheduleResetTargetExecState();
        (void)device.WaitForJob(JT_RESET_TARGET_EXEC_STATE, true, 100);   // goes on after 100 ms
    }
    (void)AnalyzeProgram();   // the instruction cache follows the new image (or its absence)
    emit DataFileOpened(FilePath);
    return 0;
}

void CMainWindow::StoreProgramData(const QMemBlocks &blocks)
{
    std::lock_guard<std::recursive_mutex> lock(m_engine.Device().Mutex());
    (void)Core::FreeImage();
    if (blocks.isEmpty())
        return;
    std::vector<VFile::SEGMENT_DESC> segments;
    segments.reserve(size_t(blocks.size()));
    for (const CMemBlock &block : blocks)
        segments.push_back({block.Start, block.RunAddr, U64(block.Data.size()),
                            reinterpret_cast<const U8 *>(block.Data.constData()), block.Data});
    (void)Core::SetImage(int(segments.size()), segments.data());   // shares the bytes
}

int CMainWindow::AskBinaryLoadAddress(const QString &FilePath, I64 &Address)
{
    auto *dialog = new CGenericMemoryDialog(this);
    dialog->Mode = CGenericMemoryDialog::MEMDLG_LOAD;
    dialog->setWindowModality(Qt::WindowModal);
    dialog->UpdateUi();
    dialog->SetFilePath(FilePath);
    dialog->SetStartAddr(0);
    dialog->SetNumBytes(U64(QFileInfo(FilePath).size()));
    const int result = dialog->exec() == QDialog::Accepted ? 1 : 0;
    Address = result == 1 ? I64(dialog->GetStartAddr()) : -1;
    delete dialog;
    return result;
}

void CMainWindow::BackupWindowStates()
{
    const int key = int(ProgramStateKey(m_lastOpenedProgramPath));
    for (const WindowStateRule &rule : kWindowStateRules) {
        CWindow *window = m_toolWindows[rule.Id];
        if (!window)
            continue;
        if (rule.Steps & STEP_BACKUP)
            window->BackupState(key);
        if (rule.Steps & STEP_CLEAR)
            window->Clear();
    }
    // The call stack window not built yet: the stack it would have emptied.
    if (!m_toolWindows[TOOL_WINDOW_CALL_STACK])
        CCallStackKeeper::Clear();
    // Emptied only once it can save its state: until then its documents and
    // places stay, so that a program opened again keeps the user's place.
    if (CSourceWindow *source = GetSourceWindow()) {
        source->SaveState();
        source->Clear();
    }
}

void CMainWindow::RestoreWindowStates(const QString &FilePath)
{
    // The windows built their new contents in their own reaction to the
    // opening, which runs before the main window's.
    const int key = int(ProgramStateKey(FilePath));
    for (const WindowStateRule &rule : kWindowStateRules)
        if ((rule.Steps & STEP_RESTORE) && m_toolWindows[rule.Id])
            m_toolWindows[rule.Id]->RestoreState(key);
    // The memory usage window reads the program in its own reaction.
    if (auto *timeline = qobject_cast<CTimelineWindow *>(m_toolWindows[TOOL_WINDOW_TIMELINE]))
        timeline->Init();
    // The source window was emptied before the opening; its documents come
    // back only for the same program, and only once it keeps a saved state.
    CSourceWindow *source = GetSourceWindow();
    if (source && FilePath == m_lastOpenedProgramPath)
        source->RestoreState();
}

void CMainWindow::OnDataFileOpened(QString FilePath)
{
    if (!FilePath.isEmpty()) {
        ConfigTargetEndianess();
        SetSrcLanguage(ElfApi::GetProgramLanguage() == ElfApi::PROGRAM_LANGUAGE_CPP ? 2 : 1);
    }
    RestoreWindowStates(FilePath);
    (void)m_sessionControl->ApplyBreakAtSymbol(QString::fromUtf8(SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text));
    UpdateActions();
    UpdateWindowTitle();
    if (FilePath != m_lastOpenedProgramPath)
        ShowProgramEntryPointInSrcWindows();   // the source and disassembly windows
    else if (CDisassemblyWindow *disassembly = GetDisassemblyWindow())
        disassembly->Rearrange();   // the same program again: the view keeps its place
    if (!FilePath.isEmpty() && IsElfFile(FilePath))
        LogFileOpenTime();
    CDevice &device = m_engine.Device();
    if (device.IsConnected()) {
        const bool sameProgram = FilePath == m_lastOpenedProgramPath;
        if (m_downloadRequested) {
            m_sessionControl->DownloadProgram(FilePath, CSessionControl::DOWNLOAD_OPENED);
        } else if (!FilePath.isEmpty()
                   && (!device.AreHaltEventsEnabled() || !IsElfFile(FilePath)
                       || ((m_openingMarks & OPENING_RELOAD) && sameProgram)
                       || ((m_openingMarks & OPENING_USER) && QueryDownloadAfterOpen()))) {
            m_sessionControl->ResetTarget(CSessionControl::RESET_BEFORE_DOWNLOAD);
        }
    } else if (CStatusBar *bar = CStatusBar::_GetSingleton()) {
        bar->SetStatusMessage(tr("Ready"));
    }
    m_lastOpenedProgramPath = FilePath;
    FinishOpening();
    // The database gives its build's freed pages back itself as the build
    // goes; what the windows freed while they took the new program (the old
    // program's rows above all) goes back on a thread of its own once they
    // have settled, not on the way to a usable window.
    UserInput::Watch();
    ReleaseHeapWhenQuiet(this, kHeapReleaseDelayMs, 0);
}

void CMainWindow::FinishOpening()
{
    m_downloadRequested = false;
    m_openingMarks = 0;
    // A File.Load address belongs to that opening: the session keeps its own
    // copy for the write, and a later opening of a binary asks again.
    m_binaryLoadAddr = -1;
    if (m_waitCursorShown) {
        m_waitCursorShown = false;
        QApplication::restoreOverrideCursor();
    }
    // Nothing took the status over (no download, no reset started): the
    // opening is over, so its text must not stay.
    CStatusBar *bar = CStatusBar::_GetSingleton();
    if (bar && bar->GetStatusMessage() == tr("Opening File..."))
        bar->SetStatusMessage(m_statusBeforeOpening.isEmpty() ? tr("Ready") : m_statusBeforeOpening);
    m_statusBeforeOpening.clear();
}

void CMainWindow::MarkOpeningUserInitiated()
{
    m_openingMarks |= OPENING_USER;
}

void CMainWindow::RequestDownloadOnOpening(I64 BinaryLoadAddr)
{
    m_downloadRequested = true;
    m_binaryLoadAddr = BinaryLoadAddr;
}

void CMainWindow::ConfigTargetEndianess()
{
    const bool big = ElfApi::GetProgramFile() && ElfApi::GetByteOrder() == 1;
    (void)m_engine.Device().ScheduleSetConfigParam(DEV_CONFIG_ENDIAN, big ? ENDIAN_BIG : ENDIAN_LITTLE);
}

void CMainWindow::LogFileOpenTime()
{
    m_openTimeMs = QDateTime::currentMSecsSinceEpoch() - m_openTimeMs;
    const QString text = QStringLiteral("File.Open: completed in ") + QString::number(m_openTimeMs) + QStringLiteral(" ms");
    CConsoleModel::Print(text);
    LogDebug(text);
}

int CMainWindow::CheckProgramFileChanged()
{
    CProject *project = CProject::GetInstance();
    const QString path = project->GetDataFilePath();
    if (path.isEmpty() || m_reloadQuestionShown || m_programLoading)
        return -1;
    if (GetFileLastModified(path) == project->GetDataFileTime())
        return -1;
    // Recorded again at once: the same change is asked about only once.
    project->SetDataFilePath(path);
    m_reloadQuestionShown = true;
    const int answer = AskReloadProgramFile();
    m_reloadQuestionShown = false;
    if (answer == ANSWER_YES) {
        m_openingMarks |= OPENING_RELOAD;
        (void)GuiAction::Perform(ACTION_FILE_OPEN, path);
    }
    return answer;
}
