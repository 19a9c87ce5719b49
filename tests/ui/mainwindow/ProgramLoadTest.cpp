// A large program file builds its database on a worker thread: the window's event loop runs meanwhile, and the opening completes as before.
#include "MainWindowFixture.h"

#include "app/Startup.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/code/SourceWindow.h"
#include "ui/framework/DockWindow.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/CommandLine.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "tests/support/ArgvList.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

using namespace TestSupport;

namespace {

class ProgramLoad : public MainWindowFixture {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
    }
    // The demo firmware with bytes appended after everything its headers
    // point at: the reader ignores them, the opening sees a file that large.
    QString Padded(const QString &elf, qint64 padding, const char *name)
    {
        QFile in(elf);
        if (!in.open(QIODevice::ReadOnly))
            return QString();
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0)
            return QString();
        if (padding > 0 && out.write(QByteArray(padding, '\0')) != padding)
            return QString();
        return path;
    }

    QTemporaryDir m_dir;
};

// The lines the log sink prints.
class LogLines : public ILogConsole {
public:
    LogLines() { SetLogConsole(this); }
    ~LogLines() override { SetLogConsole(nullptr); }
    void Print(const QString &text, quint32, int) override { lines << text; }
    void PrintError(const QString &text) override { lines << text; }
    QStringList Containing(const QString &part) const { return lines.filter(part); }
    QStringList lines;
};

// Every instruction the cache holds over the program's functions, in address order.
struct CachedInst {
    U64 addr;
    I32 length;
    U64 target, flags;
    bool operator==(const CachedInst &) const = default;
};
std::vector<CachedInst> InstructionCache()
{
    std::vector<CachedInst> out;
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs()) {
        const CAddrRange range = ElfApi::GetSymAddrRange(f);
        for (U64 a = range.Start; a < U64(range.Start) + range.Size; a += 2) {
            CORE_INST_INFO info {};
            if (Core::GetCachedInstr(&info, a) == 0)
                out.push_back({a, info.Length, info.Target, info.Flags});
        }
    }
    std::sort(out.begin(), out.end(), [](const CachedInst &x, const CachedInst &y) { return x.addr < y.addr; });
    return out;
}

} // namespace

// A program loaded in the background is analysed there: the windows that
// hear of the opening find the same instruction cache as after a load on the
// GUI thread, and the analysis is reported once per opening.
TEST_F(ProgramLoad, TheBackgroundLoadAnalysesTheProgramAsTheGuiThreadDoes)
{
    Start();
    for (const TestSupport::SampleFirmware &fw : {TestSupport::kCortexM_O2, TestSupport::kRv32_O2}) {
        SCOPED_TRACE(fw.file);
        const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
        if (!QFile::exists(elf))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        ASSERT_EQ(0, m_main->SelectDevice(QString::fromLatin1(fw.device)));
        std::vector<CachedInst> seen[2];
        QStringList analysed[2];
        const qint64 paddings[] = {0, qint64(8) << 20};
        for (int i = 0; i < 2; ++i) {
            const QString path = Padded(elf, paddings[i], i ? "large.elf" : "small.elf");
            ASSERT_FALSE(path.isEmpty());
            LogLines log;
            // What a window reacting to the opening finds.
            const auto connection = QObject::connect(m_main, &CMainWindow::DataFileOpened, m_main, [&] { seen[i] = InstructionCache(); });
            ASSERT_EQ(0, m_main->OpenDataFile(path));
            QObject::disconnect(connection);
            analysed[i] = log.Containing(QStringLiteral("Program analysed: "));
            ASSERT_EQ(1, analysed[i].size()) << log.lines.join('\n').toStdString();
        }
        EXPECT_FALSE(seen[0].empty());
        EXPECT_TRUE(seen[0] == seen[1]) << seen[0].size() << " instructions after the load on the GUI thread, "
                                        << seen[1].size() << " after the background load";
        EXPECT_EQ(analysed[0], analysed[1]);
    }
}

TEST_F(ProgramLoad, ALargeProgramLoadsWhileTheEventLoopRunsAndNothingElseOpens)
{
    const QString demo = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    if (!QFile::exists(demo))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    Start();
    ASSERT_EQ(0, m_main->SelectDevice(QStringLiteral("SIM-CM4")));
    struct Case {
        const char *name;
        qint64 padding;
        bool background;   // the event loop runs while the database is built
    };
    const Case cases[] = {
        {"small.elf", 0, false},
        {"large.elf", qint64(8) << 20, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Padded(demo, c.padding, c.name);
        ASSERT_FALSE(path.isEmpty());
        QSignalSpy opened(m_main, &CMainWindow::DataFileOpened);
        bool ranDuring = false;
        int otherOpening = 0;
        bool closed = true;
        // Posted before the opening: it runs while the database is built only
        // when the opening waits for the build in an event loop. Neither
        // another program nor closing the window may come between.
        QTimer::singleShot(0, m_main, [&] {
            ranDuring = m_main->IsProgramLoading();
            if (ranDuring) {
                otherOpening = m_main->OpenDataFile(demo);
                closed = m_main->close();
            }
        });
        ASSERT_EQ(0, m_main->OpenDataFile(path));
        EXPECT_FALSE(m_main->IsProgramLoading());
        QCoreApplication::processEvents();
        EXPECT_EQ(c.background, ranDuring);
        if (c.background) {
            EXPECT_EQ(-1, otherOpening);
            EXPECT_FALSE(closed);
            EXPECT_TRUE(m_main->isVisible());
        }
        ASSERT_EQ(1, opened.count());
        EXPECT_EQ(path, opened.first().first().toString());
        ASSERT_NE(nullptr, ElfApi::GetProgramFile());
        EXPECT_EQ(path, ElfApi::GetProgramFilePath());
        EXPECT_FALSE(ElfApi::GetFuncs().isEmpty());
        EXPECT_FALSE(ElfApi::GetSrcFilePaths().isEmpty());
    }
}

namespace {

// What the windows have of a program once the start-up (or an opening) is
// over: the openings announced, the instruction cache a window reacting to
// the announcement finds, the analysis and plugin lines logged, where the
// source window stands and which program the database holds.
struct WindowsHave {
    QStringList opened;
    std::vector<CachedInst> cache;
    int analysed = 0;
    int pluginLoaded = 0;
    QString sourceFile;
    int sourceLine = 0;
    QString program;
    qsizetype functions = 0;
    std::vector<CachedInst> finalCache;   // once the start-up (or opening) is over
    U64 loads = 0;                        // program database loads asked for
    // What a source line selected then names (the functions declared above
    // it), line by line of every source file: "file:line name name ...".
    QStringList functionsAtLines;
};

QStringList FunctionsAtLines()
{
    QStringList out;
    for (U32 file : ElfApi::GetSrcFileIndices()) {
        const QString name = QFileInfo(ElfApi::GetSrcFilePath(file)).fileName();
        for (int line = 1; line <= 300; ++line) {
            QString entry = name + u':' + QString::number(line);
            for (ELF_SYM_HANDLE f : ElfApi::GetFuncsAtSrcLoc(CSrcLoc(file, line, 0)))
                entry += u' ' + ElfApi::GetSymName(f);
            out << entry;
        }
    }
    return out;
}

// The main window as the program entry starts it (its command line given),
// against one started first that opens the program with File.Open.
class ProgramAhead : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        m_saved = CmdLineOptions;
    }
    void TearDown() override
    {
        Close();
        CmdLineOptions = m_saved;
    }
    void Close()
    {
        if (m_main) {
            m_main->close();
            delete m_main;
            m_main = nullptr;
        }
        m_engine.reset();
        CSettingsStore::Clear();
    }
    // Records the announcements and what a window reacting to them finds.
    void Watch(WindowsHave &have)
    {
        QObject::connect(m_main, &CMainWindow::DataFileOpened, m_main, [&have](const QString &path) {
            have.opened << path;
            have.cache = InstructionCache();
        });
    }
    void Finish(WindowsHave &have, const LogLines &log)
    {
        // The start-up decision ran in one go: back in the event loop, it is over.
        QCoreApplication::processEvents();
        have.analysed = int(log.Containing(QStringLiteral("Program analysed: ")).size());
        have.pluginLoaded = int(log.Containing(QStringLiteral("MCU core support plugin loaded")).size());
        if (CSourceWindow *source = m_main->GetSourceWindow()) {
            have.sourceFile = source->GetActiveFile().FileName;
            have.sourceLine = source->GetCursorTextPos().y();
        }
        have.program = ElfApi::GetProgramFilePath();
        have.functions = ElfApi::GetFuncs().size();
        have.finalCache = InstructionCache();
        // Asked at once, as a click on a line right after the opening asks it.
        have.functionsAtLines = FunctionsAtLines();
    }
    enum class Ahead {
        Entry,   // as the program entry starts: the program the command line names is read ahead
        None,    // nothing read ahead: the start-up loads what it opens
        Guess,   // the guess given is read ahead, in place of what the command line names
    };
    // The program entry's own start with these arguments: the program they
    // name read before the application's options are.
    static void PrepareStart(const QStringList &args)
    {
        TestSupport::CArgvList argv(QByteArrayLiteral("tavix"), args);
        PrepareApplicationStart(argv.Count(), argv.Data());
    }
    // Started with these arguments, the main window built after what is read
    // ahead. With Ahead::Entry the program entry reads what entryArgs name
    // (the arguments themselves when null), then afterEntry runs.
    WindowsHave StartWith(const QStringList &args, Ahead ahead, const QString &guess = QString(),
                          const QString &guessDevice = QString(), const QStringList *entryArgs = nullptr,
                          const std::function<void()> &afterEntry = {})
    {
        Close();
        if (ahead == Ahead::Entry)
            PrepareStart(entryArgs ? *entryArgs : args);
        if (afterEntry)
            afterEntry();
        ReadCommandLineOptions(CmdLineOptions, QStringList {QStringLiteral("tavix")} + args);
        m_engine = std::make_unique<CEngine>();
        const U64 loadsBefore = ElfApi::GetLoadRequestCount();
        if (ahead == Ahead::Guess)
            CMainWindow::LoadProgramAhead(*m_engine, guess, guessDevice);
        m_main = ahead == Ahead::Entry ? MakeMainWindow(*m_engine) : new CMainWindow(*m_engine);
        WindowsHave have;
        LogLines log;
        Watch(have);
        m_main->show();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 30000));
        // A project named by the options opens once the event loop runs again.
        EXPECT_TRUE(QTest::qWaitFor([] { return !CProject::GetInstance()->IsOpenPending(); }, 30000));
        Finish(have, log);
        have.loads = ElfApi::GetLoadRequestCount() - loadsBefore;
        return have;
    }
    // Started without a program, the device selected, then the program opened with File.Open.
    WindowsHave OpenAfterStart(const QString &device, const QString &program)
    {
        Close();
        CmdLineOptions = CmdLineDefaults;
        m_engine = std::make_unique<CEngine>();
        m_main = new CMainWindow(*m_engine);
        m_main->show();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 30000));
        WindowsHave have;
        LogLines log;
        Watch(have);
        EXPECT_EQ(0, m_main->SelectDevice(device));
        const U64 loadsBefore = ElfApi::GetLoadRequestCount();
        EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, program));
        Finish(have, log);
        have.loads = ElfApi::GetLoadRequestCount() - loadsBefore;
        return have;
    }
    void ExpectSame(const WindowsHave &want, const WindowsHave &have)
    {
        EXPECT_EQ(want.opened, have.opened);
        EXPECT_TRUE(want.cache == have.cache) << want.cache.size() << " instructions at the announcement, "
                                              << have.cache.size() << " with the program read ahead";
        EXPECT_FALSE(have.finalCache.empty());
        EXPECT_TRUE(want.finalCache == have.finalCache) << want.finalCache.size() << " instructions in the end, "
                                                        << have.finalCache.size() << " with the program read ahead";
        EXPECT_EQ(want.analysed, have.analysed);
        EXPECT_EQ(want.pluginLoaded, have.pluginLoaded);
        EXPECT_EQ(want.sourceFile, have.sourceFile);
        EXPECT_EQ(want.sourceLine, have.sourceLine);
        EXPECT_EQ(want.program, have.program);
        EXPECT_EQ(want.functions, have.functions);
        EXPECT_EQ(want.functionsAtLines, have.functionsAtLines);
    }

    CMDLINE_OPTIONS m_saved;
    std::unique_ptr<CEngine> m_engine;
    CMainWindow *m_main = nullptr;
    QTemporaryDir m_dir;
};

QString SampleElf(const TestSupport::SampleFirmware &fw)
{
    return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
}

} // namespace

// The program the command line names is read while the main window is
// built: the windows end with what File.Open gives them in a window started
// first, told once, for either core and for a program large enough to load
// in the background.
TEST_F(ProgramAhead, TheCommandLinesProgramGivesTheWindowsWhatFileOpenGives)
{
    for (const TestSupport::SampleFirmware &fw : {TestSupport::kCortexM_O2, TestSupport::kRv32_O2}) {
        if (!QFile::exists(SampleElf(fw)))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        for (const qint64 padding : {qint64(0), qint64(8) << 20}) {
            SCOPED_TRACE(std::string(fw.file) + (padding ? " padded" : ""));
            // Copied where each run finds it under the same name: the windows keep per-program state by path.
            const QString elf = m_dir.filePath(QStringLiteral("%1_%2.elf").arg(QLatin1String(fw.file)).arg(padding));
            QFile::remove(elf);
            QFile in(SampleElf(fw));
            QFile out(elf);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            ASSERT_GT(out.write(in.readAll() + QByteArray(padding, '\0')), 0);
            out.close();
            const QString device = QString::fromLatin1(fw.device);
            const WindowsHave want = OpenAfterStart(device, elf);
            ASSERT_EQ(QStringList {elf}, want.opened);
            ASSERT_FALSE(want.cache.empty());
            ASSERT_TRUE(std::any_of(want.functionsAtLines.cbegin(), want.functionsAtLines.cend(),
                                    [](const QString &entry) { return entry.contains(u' '); }))
                << "no line names a function";
            const QStringList args {QStringLiteral("-device"), device, QStringLiteral("-programfile"), elf};
            const WindowsHave direct = StartWith(args, Ahead::Entry);
            ExpectSame(want, direct);
            EXPECT_EQ(1u, direct.loads) << "the program file is read once";
            // With the interfaces and an existing project file, the options
            // become its commands and the project opens (once the event loop
            // runs): its File.Open takes the program read ahead all the same.
            const QString project = m_dir.filePath(QStringLiteral("board.vdebug"));
            ASSERT_TRUE(WriteTextFile(project, QStringLiteral("void OnProjectLoad (void) {\n}\n"), true));
            SCOPED_TRACE("through a project");
            const WindowsHave viaProject = StartWith(
                args + QStringList {QStringLiteral("-usb"), QStringLiteral("-if"), QStringLiteral("SWD"), QStringLiteral("-project"), project},
                Ahead::Entry);
            ExpectSame(want, viaProject);
            EXPECT_EQ(1u, viaProject.loads) << "the program file is read once";
        }
    }
}

// The program entry reads the program its arguments name before the
// application exists; the start-up's load takes that file only when it opens
// the same one, unchanged. Rewritten since (a build finished meanwhile), the
// windows have the new program; another program or none opened, the file read
// is closed, so that a later opening of it works (one program file is open at
// a time).
TEST_F(ProgramAhead, AProgramReadAtTheEntryServesOnlyTheSameUnchangedFile)
{
    const QString demoM = SampleElf(TestSupport::kCortexM_O2);
    const QString otherM = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    for (const QString &f : {demoM, otherM})
        if (!QFile::exists(f))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    const QString device = QStringLiteral("SIM-CM4");
    const QString rebuilt = m_dir.filePath(QStringLiteral("rebuilt.elf"));
    const auto copy = [](const QString &from, const QString &to) {
        QFile::remove(to);
        return QFile::copy(from, to);
    };
    const auto programArgs = [&device](const QString &program) {
        return QStringList {QStringLiteral("-device"), device, QStringLiteral("-programfile"), program};
    };

    {
        SCOPED_TRACE("rewritten after the entry read it");
        ASSERT_TRUE(copy(otherM, rebuilt));
        const WindowsHave want = OpenAfterStart(device, rebuilt);
        ASSERT_TRUE(copy(demoM, rebuilt));
        const WindowsHave have = StartWith(programArgs(rebuilt), Ahead::Entry, QString(), QString(), nullptr, [&] {
            // Once the read holds the database (it takes it at once), its end is waited for.
            QTest::qWait(50);
            ElfApi::RunLocked([] {});
            ASSERT_TRUE(copy(otherM, rebuilt));
        });
        EXPECT_EQ(QStringList {rebuilt}, have.opened);
        ExpectSame(want, have);
    }
    const WindowsHave wantDemo = OpenAfterStart(device, demoM);
    {
        SCOPED_TRACE("the application's options name another program");
        const QStringList entryArgs = programArgs(otherM);
        const WindowsHave have = StartWith(programArgs(demoM), Ahead::Entry, QString(), QString(), &entryArgs);
        EXPECT_EQ(QStringList {demoM}, have.opened);
        ExpectSame(wantDemo, have);
    }
    {
        SCOPED_TRACE("no program opened at the start");
        const QStringList entryArgs = programArgs(otherM);
        const WindowsHave have = StartWith(QStringList {QStringLiteral("-device"), device}, Ahead::Entry, QString(),
                                           QString(), &entryArgs);
        EXPECT_TRUE(have.opened.isEmpty());
        EXPECT_EQ(nullptr, ElfApi::GetProgramFile());
        // The file read at the entry was let go: this opening is not refused.
        EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, demoM));
        EXPECT_EQ(demoM, ElfApi::GetProgramFilePath());
        EXPECT_EQ(wantDemo.functions, ElfApi::GetFuncs().size());
    }
}

namespace {
// Watches the tool windows' paints while the main window opens a program: a
// paint of a window's widget or of any widget inside it is the window's. From
// its making it holds the device mutex on the GUI thread, which the load takes
// first and the opening's worker takes before it analyses the loaded program,
// until every tool window has painted while the opening waited for the load
// (at most 30 s from the first pass that sees the load). Each pass of the
// event loop asks every tool window for a paint while a program loads, so
// that the windows go on painting once the load and the opening's worker go
// on (the analysis, and the analysis texts dropped).
class PaintsWhileLoading : public QObject {
public:
    explicit PaintsWhileLoading(CEngine &engine) : m_hold(engine.Device().Mutex()) { m_made.start(); }
    // The main window whose tool windows are watched from now on.
    void Watch(CMainWindow *main)
    {
        m_main = main;
        for (int id = 0; id < TOOL_WINDOW_COUNT; ++id)
            if (CWindow *window = main->GetToolWindow(id))
                m_windows.insert(window, id);
        m_disassembly = main->GetDisassemblyWindow();
        qApp->installEventFilter(this);
        QObject::connect(&m_repaint, &QTimer::timeout, this, [this] {
            if (m_hold.owns_lock() && (allPaintedWhileHeld || (m_since.isValid() && m_since.hasExpired(30000))
                                     || m_made.hasExpired(120000)))
                m_hold.unlock();
            if (!m_main->IsProgramLoading())
                return;
            // Counted from here, not from the window's making: under the
            // sanitizers on a loaded machine the making alone took 10 s.
            if (!m_since.isValid())
                m_since.start();
            loadingSeen = true;
            // Every widget: a window covered by its children gets no paint of its own.
            for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
                it.key()->update();
                for (QWidget *child : it.key()->findChildren<QWidget *>())
                    child->update();
            }
        });
        m_repaint.start(0);
    }
    ~PaintsWhileLoading() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType() || !m_main->IsProgramLoading())
            return false;
        for (auto *w = static_cast<QWidget *>(object); w; w = w->parentWidget()) {
            const auto it = m_windows.constFind(w);
            if (it == m_windows.cend())
                continue;
            m_painted.insert(it.value());
            if (w == m_disassembly && !m_disassembly->IsEmpty() && m_disassembly->GetRowCount() > 0)
                disassemblyRowsPainted = true;
            break;
        }
        if (m_hold.owns_lock() && m_painted.size() == m_windows.size())
            allPaintedWhileHeld = true;
        return false;
    }
    qsizetype Watched() const { return m_windows.size(); }
    // The tool windows that did not paint while the program loaded.
    std::string Unpainted() const
    {
        QStringList names;
        for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it)
            if (!m_painted.contains(it.value()))
                names << static_cast<CWindow *>(it.key())->GetName()
                             + (it.key()->isVisible() ? QString() : QStringLiteral(" (not shown)"));
        return names.join(QStringLiteral(", ")).toStdString();
    }

    bool loadingSeen = false;           // the opening waited for the load in an event loop
    bool allPaintedWhileHeld = false;   // every tool window painted before the load went on
    bool disassemblyRowsPainted = false;

private:
    std::unique_lock<std::recursive_mutex> m_hold;
    QElapsedTimer m_made, m_since;
    CMainWindow *m_main = nullptr;
    CDisassemblyWindow *m_disassembly = nullptr;
    QHash<QWidget *, int> m_windows;   // every tool window, by its id
    QSet<int> m_painted;
    QTimer m_repaint;
};

// Every tool window in a floating dock of its own, shown: none hides another.
void ShowEveryToolWindow(CMainWindow *main)
{
    for (int id = 0; id < TOOL_WINDOW_COUNT; ++id) {
        CWindow *window = main->GetToolWindow(id);
        if (CDockWindow *dock = window ? window->GetDock() : nullptr) {
            dock->setFloating(true);
            dock->show();
        }
    }
}
} // namespace

// Started as the program entry starts it, with a program named on the command
// line, every tool window shown: the windows paint while the program loads and while the opening takes the finished
// load, and the opening then completes (main's source shown, the windows told
// once). A second program read ahead and opened then while the disassembly
// shows the first one's instructions: its rows paint while the opening's
// worker ends that load (it analyses the program and drops the analysis
// texts the rows are painted from). Many starts: a paint that reads what the
// worker replaces shows (under the sanitizers) only now and then.
TEST_F(ProgramAhead, EveryToolWindowPaintsWhileTheProgramStartedWithLoads)
{
    struct Case {
        TestSupport::SampleFirmware program;   // named on the command line
        TestSupport::SampleFirmware next;      // read ahead once the first is shown
    };
    const Case cases[] = {{TestSupport::kCortexM_O2, TestSupport::kCortexM_O0}, {TestSupport::kRv32_O2, TestSupport::kRv32_O0}};
    for (const Case &c : cases)
        if (!QFile::exists(SampleElf(c.program)) || !QFile::exists(SampleElf(c.next)))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    for (int run = 0; run < 24; ++run) {
        const Case &c = cases[size_t(run) % std::size(cases)];
        const QString program = SampleElf(c.program), next = SampleElf(c.next), device = QString::fromLatin1(c.program.device);
        SCOPED_TRACE(std::string(c.program.file) + ", start " + std::to_string(run + 1));
        Close();
        ReadCommandLineOptions(CmdLineOptions, {QStringLiteral("tavix"), QStringLiteral("-device"), device,
                                                QStringLiteral("-programfile"), program});
        m_engine = std::make_unique<CEngine>();
        QStringList opened;
        {
            PaintsWhileLoading load(*m_engine);
            m_main = MakeMainWindow(*m_engine);
            ShowEveryToolWindow(m_main);
            QObject::connect(m_main, &CMainWindow::DataFileOpened, m_main, [&opened](const QString &path) { opened << path; });
            load.Watch(m_main);
            ASSERT_EQ(qsizetype(TOOL_WINDOW_COUNT), load.Watched()) << "a tool window is missing";
            m_main->show();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 120000));
            QCoreApplication::processEvents();
            EXPECT_TRUE(load.loadingSeen) << "the opening did not wait for the load";
            EXPECT_TRUE(load.allPaintedWhileHeld) << "not painted while the opening waited for the load: " << load.Unpainted();
        }
        EXPECT_EQ(QStringList {program}, opened);
        CSourceWindow *source = m_main->GetSourceWindow();
        ASSERT_TRUE(source);
        EXPECT_EQ(QStringLiteral("demo.c"), source->GetActiveFile().FileName) << "main's source shown";

        CDisassemblyWindow *disassembly = m_main->GetDisassemblyWindow();
        ASSERT_TRUE(disassembly);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !disassembly->IsEmpty() && disassembly->GetRowCount() > 0; }, 30000))
            << "the disassembly shows no instruction of the first program";
        {
            PaintsWhileLoading load(*m_engine);
            load.Watch(m_main);
            CMainWindow::LoadProgramAhead(*m_engine, next, device);
            EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, next));
            QCoreApplication::processEvents();
            EXPECT_TRUE(load.loadingSeen) << "the opening did not wait for the second load";
            EXPECT_TRUE(load.allPaintedWhileHeld) << "not painted while the opening waited for the second load: "
                                                  << load.Unpainted();
            EXPECT_TRUE(load.disassemblyRowsPainted) << "the disassembly painted no instruction while the second program loaded";
        }
        EXPECT_EQ((QStringList {program, next}), opened);
        if (HasFailure())
            break;   // one start's failures tell all
    }
}

// A guess that the start-up does not follow costs nothing but time: the
// start-up then ends as it does with nothing read ahead, with the program it
// opens (analysed with the device's own core support plugin) or with none.
TEST_F(ProgramAhead, AStartUpThatOpensAnotherProgramOrNoneEndsAsWithoutTheGuess)
{
    const QString demoM = SampleElf(TestSupport::kCortexM_O2);
    const QString demoRv = SampleElf(TestSupport::kRv32_O2);
    const QString other = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    for (const QString &f : {demoM, demoRv, other})
        if (!QFile::exists(f))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    struct Case {
        const char *name;
        QString device, program;   // what the command line opens
        QString guessDevice;       // read ahead with `other`
    };
    const Case cases[] = {
        {"another program, same device", QStringLiteral("SIM-CM4"), demoM, QStringLiteral("SIM-CM4")},
        {"another program and device", QStringLiteral("SIM-RV32"), demoRv, QStringLiteral("SIM-CM4")},
        {"no program", QStringLiteral("SIM-CM4"), QString(), QStringLiteral("SIM-CM4")},
        {"no program, another device", QStringLiteral("SIM-RV32"), QString(), QStringLiteral("SIM-CM4")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args {QStringLiteral("-device"), c.device};
        if (!c.program.isEmpty())
            args << QStringLiteral("-programfile") << c.program;
        const WindowsHave want = StartWith(args, Ahead::None);
        const U32 wantCore = CorePlugin::GetCurrentCoreId();
        const WindowsHave have = StartWith(args, Ahead::Guess, other, c.guessDevice);
        EXPECT_EQ(wantCore, CorePlugin::GetCurrentCoreId());
        EXPECT_TRUE(Core::IsPluginReady());
        EXPECT_EQ(1, have.pluginLoaded);
        if (c.program.isEmpty()) {
            EXPECT_TRUE(have.opened.isEmpty());
            EXPECT_EQ(nullptr, ElfApi::GetProgramFile());
            EXPECT_TRUE(have.finalCache.empty());
            continue;
        }
        EXPECT_EQ(QStringList {c.program}, have.opened);
        ExpectSame(want, have);
    }
}
