// A whole program opening as its own process, time and peak memory, beside gdb's ordinary (lazy) opening of the same file.
//   ninja programopen_bench && QT_QPA_PLATFORM=offscreen bench/programopen_bench [--samples N] [program.elf]
// Input: the firmware-shaped benchmark program (1,500 units x 40 functions,
// about 61,500 functions and 30 MB with its debug information).
// Each sample is a fresh process, so start-up and the operating system's
// file cache count alike on both sides (the file is read once before the
// samples). Our process ends as soon as the program is usable (its output
// flushed, no teardown: quitting is not part of the opening); gdb ends at
// the end of its commands. Figures: wall time from start to exit and the process's peak
// resident memory (the kernel's accounting of the child, getrusage), median
// and spread; the three run alternately, sample by sample:
// - ours, program database: this program's engine (core support plugin and
//   program database), the program opened (every table built, the lookups
//   prepared), then what makes it usable: main's source lines shown (its file
//   read), a breakpoint address on main (after the prologue), main's locals;
//   its first run also prints what stays resident once the heap's freed
//   pages went back to the system, as the main window has them released
//   after an opening (not part of the time);
// - ours, command line: the process started as a user starts it with the
//   program, "-device SIM-CM4 -programfile <program>", through the program
//   entry's own start (engine, main window, the command line's start-up
//   decision), until the windows have the program and it is usable there: the
//   source window shows main's file at main, the Break.Set command sets a
//   breakpoint on main (the breakpoint window's book holds it) and main's
//   locals are read;
// - ours, project: the same start with a project named first on the command
//   line, whose OnProjectLoad selects the device and opens the program;
// - ours, File.Open in the window: the main window started up first, the
//   simulated Cortex-M selected, then the program opened with File.Open's own
//   call, until it is usable as above (the window's start and the load in
//   sequence);
// - gdb-multiarch -nx -batch -ex 'file <program>' -ex 'list main'
//   -ex 'break main' -ex 'info scope main': gdb's lazy opening and the same
//   three uses (the source lines, a breakpoint, the locals).
// Goal: the program usable within 1.5x gdb's time and 2x its memory.
// With --sizes: the inlined shape (every static function inlined, so the ELF
// symbols name few functions; main without locals) at about 4, 12, 30 and
// 60 MB, each usable without locals (main's source shown, a breakpoint on
// main): the program database, the command line and gdb per size, alternated,
// median and worst with the ratios of medians.
#include "BenchMainWindow.h"
#include "BenchStats.h"

#include "app/Engine.h"
#include "app/Startup.h"
#include "foundation/CommandLine.h"
#include "foundation/GuiThread.h"
#include "ui/framework/Fonts.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "foundation/HeapRelease.h"
#include "device/DeviceTypes.h"
#include "script/GuiAction.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr double kGoalTime = 1.5;
constexpr double kGoalMemory = 2.0;

// Peak resident memory of this process so far, in MB.
double PeakMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Resident memory of this process now, in MB (what the phase leaves behind, beside the peak it reached).
double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / double(1 << 20) : -1;
}

// Ours in this process: the program database opened and used as gdb's commands use it; 0 on success.
// Each step's time and the peak memory after it go to the output (where the opening's cost lies).
int OpenWithEngine(const QString &path, bool needLocals, bool settle)
{
    QElapsedTimer clock;
    clock.start();
    double last = 0;
    const auto phase = [&](const char *what) {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        std::printf("[%-28s %6.1f ms, peak %6.1f MB, now %6.1f MB]\n", what, now - last, PeakMb(), ResidentMb());
        last = now;
    };
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    phase("engine made");
    if (CorePlugin::Init(0x03000001) < 0)
        return 1;
    phase("core support plugin loaded");
    if (ElfApi::Init(path) != ElfApi::ELF_API_OK)
        return 1;
    phase("program database opened");
    ElfApi::PrepareLookups();
    phase("lookups prepared");
    const CAddrRange main = ElfApi::GetAddrFromText(QStringLiteral("main"));
    const CSrcLoc loc = ElfApi::GetSrcLocAtAddr(main.Start & ~1u);
    QFile source(ElfApi::GetSrcFilePath(loc.File));
    if (main.Size == 0 || loc.Line <= 0 || !source.open(QIODevice::ReadOnly))
        return 2;
    // Ten lines around main's first, as a source view shows them.
    const QList<QByteArray> lines = source.readAll().split('\n');
    for (int l = std::max(1, loc.Line - 4); l <= std::min<int>(int(lines.size()), loc.Line + 5); ++l)
        std::printf("%d\t%s\n", l, lines[l - 1].constData());
    const U32 bp = ElfApi::SkipPrologue(main.Start & ~1u);
    std::printf("Breakpoint at 0x%08x: file %s, line %d.\n", bp, qPrintable(QFileInfo(source).fileName()),
                ElfApi::GetSrcLocAtAddr(bp).Line);
    ElfApi::SetScopeFunc(bp);
    const QSymList locals = ElfApi::GetLocalVars(true);
    for (ELF_SYM_HANDLE sym : locals)
        std::printf("Symbol %s\n", qPrintable(ElfApi::GetSymName(sym)));
    phase("main shown, breakpoint, locals");
    if (settle) {
        // What stays resident once the freed pages went back, as the window
        // has them released after an opening (not part of the opening's time).
        std::fflush(stdout);
        HeapRelease::ReleaseFreePagesLater();
        HeapRelease::WaitForRelease();
        phase("settled: freed pages released");
    }
    std::fflush(stdout);
    _exit(bp && (!needLocals || !locals.isEmpty()) ? 0 : 4);   // usable: the engine's teardown is the quit's, not the opening's
}

// Ours in this process, once the windows have the program: usable as a user
// finds it (main's source shown, a breakpoint set on main, main's locals); exits.
[[noreturn]] void UseThroughTheWindow(CMainWindow *main, QElapsedTimer &limit, bool needLocals = true);

// Ours in this process: the main window opening the program as File.Open does; 0 on success.
int OpenWithMainWindow(const QString &path)
{
    CEngine engine;
    CMainWindow *main = StartBenchMainWindow(engine, {path});
    if (!main)
        return 1;
    bool opened = false;
    QObject::connect(main, &CMainWindow::DataFileOpened, main, [&] { opened = true; });
    int rc = -1;
    QTimer::singleShot(0, main, [&] { rc = main->OpenDataFile(path); });
    QElapsedTimer limit;
    limit.start();
    while ((rc < 0 || !opened) && limit.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    std::printf("opened: %d, windows told: %d\n", rc, opened ? 1 : 0);
    if (rc != 0 || !opened)
        _exit(3);
    UseThroughTheWindow(main, limit);
}

// Ours in this process, started as the program entry starts (its command
// line already made the QApplication's arguments); 0 on success. The
// project file, when given, is removed once the process has read it.
int OpenFromCommandLine(const QString &path, const QString &project = QString(), bool needLocals = true)
{
    SetGuiThreadId(QThread::currentThreadId());
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    ParseCommandLine();
    SetFont(FONT_APP, GetAppFont(), false);
    CEngine engine;
    CMainWindow::SetInteractive(true);
    CMainWindow *main = MakeMainWindow(engine);
    bool opened = false;
    QObject::connect(main, &CMainWindow::DataFileOpened, main,
                     [&](const QString &file) { opened = opened || file == path; });
    main->show();
    // Back in this loop, the start-up decision (the opening, then the device) has run to its end.
    QElapsedTimer limit;
    limit.start();
    while ((!opened || !main->IsStartedUp() || !Core::IsPluginReady()) && limit.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (!project.isEmpty())
        QFile::remove(project);
    std::printf("windows told: %d, core support plugin: %d\n", opened ? 1 : 0, Core::IsPluginReady() ? 1 : 0);
    if (!opened)
        _exit(3);
    UseThroughTheWindow(main, limit, needLocals);
}

void UseThroughTheWindow(CMainWindow *main, QElapsedTimer &limit, bool needLocals)
{
    // Usable as a user finds it: main's source in the source window, where the opening put it.
    const CAddrRange mainRange = ElfApi::GetAddrFromText(QStringLiteral("main"));
    const CSrcLoc mainLoc = ElfApi::GetSymDeclSrcLoc(ElfApi::GetFuncAtAddr(mainRange.Start & ~1u, false));
    CSourceWindow *source = main->GetSourceWindow();
    const bool shown = source && mainLoc.IsValid()
        && source->GetActiveFile().FileName == GetFileName(ElfApi::GetSrcFilePath(mainLoc.File))
        && source->GetCursorTextPos().y() + 1 == mainLoc.Line;
    std::printf("source window: %s, line %d%s\n", source ? qPrintable(source->GetActiveFile().FileName) : "none",
                source ? source->GetCursorTextPos().y() + 1 : 0, shown ? " (main)" : " (not main)");
    // A breakpoint on main, set by the command a user types.
    const qint64 set = GuiAction::Perform(ACTION_BREAK_SET, QStringLiteral("main"));
    const CBreakpointBook &book = CBreakpointWindow::_GetSingleton()->Book();
    while (book.GetBPState(mainRange.Start & ~1u) != BP_STATE_ON && limit.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const bool breakpoint = set == 0 && book.GetBPState(mainRange.Start & ~1u) == BP_STATE_ON;
    std::printf("Break.Set main: %lld, breakpoint at 0x%08x %s\n", set, mainRange.Start & ~1u,
                breakpoint ? "on" : "NOT set");
    // Main's locals, as the local data window lists them in main's frame.
    ElfApi::SetScopeFunc(ElfApi::SkipPrologue(mainRange.Start & ~1u));
    const QSymList locals = ElfApi::GetLocalVars(true);
    for (ELF_SYM_HANDLE sym : locals)
        std::printf("Symbol %s\n", qPrintable(ElfApi::GetSymName(sym)));
    std::fflush(stdout);
    _exit(shown && breakpoint && (!needLocals || !locals.isEmpty()) ? 0 : 4);   // usable: the windows' teardown is the quit's, not the opening's
}

struct RUN {
    double ms = -1;
    double peakMb = -1;
};

// Runs the command as a child with its output to the file (or discarded); its wall time and peak resident memory.
RUN RunChild(const std::vector<std::string> &args, const char *output = "/dev/null")
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    RUN run;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage {};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            run.ms = double(timer.nsecsElapsed()) / 1e6;
            run.peakMb = double(usage.ru_maxrss) / 1024.0;
        }
    }
    posix_spawn_file_actions_destroy(&files);
    return run;
}

void PrintFile(const char *path, int maxLines)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 0; i < std::min<int>(maxLines, int(lines.size())); ++i)
        if (!lines[i].contains("XDG_RUNTIME_DIR") && !lines[i].contains("propagateSizeHints"))
            std::printf("    | %s\n", lines[i].constData());
}

bool NeedLocals(int argc, char **argv)
{
    return !(argc >= 4 && !std::strcmp(argv[3], "--no-locals"));
}

bool HasArg(int argc, char **argv, const char *arg)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], arg))
            return true;
    return false;
}

std::vector<std::string> GdbSide(const std::string &program)
{
    return {TAVIX_BENCH_GDB, "-nx", "-batch", "-ex", "file " + program, "-ex", "list main", "-ex", "break main", "-ex",
            "info scope main"};
}

// One run of each side first, its output shown (the file in the cache, and
// what each side gave), then the samples with the sides alternating; false
// when a run failed.
bool Measure(const std::vector<std::vector<std::string>> &sides, const std::vector<const char *> &names, int samples,
             std::vector<std::vector<double>> *ms, std::vector<std::vector<double>> *mb)
{
    const std::string out = "/tmp/programopen_bench." + std::to_string(getpid());
    for (size_t s = 0; s < sides.size(); ++s) {
        // The program database's first run also tells what stays resident once the freed pages went back.
        std::vector<std::string> first = sides[s];
        if (first.size() > 1 && first[1].rfind("--child-engine", 0) == 0)
            first.push_back("--settle");
        const RUN warm = RunChild(first, out.c_str());
        std::printf("%s: %s\n", names[s], warm.ms < 0 ? "FAILED" : "first run's output:");
        PrintFile(out.c_str(), 22);
        if (warm.ms < 0)
            return false;
    }
    std::remove(out.c_str());
    ms->assign(sides.size(), {});
    mb->assign(sides.size(), {});
    for (int i = 0; i < samples; ++i)
        for (size_t s = 0; s < sides.size(); ++s) {
            const RUN run = RunChild(sides[s]);
            if (run.ms < 0) {
                std::fprintf(stderr, "%s failed\n", names[s]);
                return false;
            }
            (*ms)[s].push_back(run.ms);
            (*mb)[s].push_back(run.peakMb);
        }
    return true;
}

double FileMb(const std::string &path)
{
    return double(QFileInfo(QString::fromStdString(path)).size()) / (1 << 20);
}

// Every start of ours on one program, with main's locals, beside gdb.
int AllStarts(const std::string &self, const char *program, int samples)
{
    const std::vector<std::vector<std::string>> sides = {
        {self, "--child-engine", program},
        {self, "--child-cmdline", program},
        {self, "--child-project", program},
        {self, "--child-window", program},
        GdbSide(program),
    };
    const std::vector<const char *> names = {"ours, program database", "ours, command line", "ours, project",
                                             "ours, File.Open in window", "gdb, lazy opening"};
    const size_t kOurs = sides.size() - 1;
    std::printf("program: %s (%.1f MB); %d samples, the sides alternating\n", program, FileMb(program), samples);
    std::vector<std::vector<double>> ms, mb;
    if (!Measure(sides, names, samples, &ms, &mb))
        return 1;
    std::printf("\n");
    for (size_t s = 0; s < sides.size(); ++s) {
        const BenchSamples t(ms[s]), m(mb[s]);
        std::printf("%-26s time %s\n%-26s peak %s\n", names[s], t.Text(" ms", 0).c_str(), "", m.Text(" MB", 1).c_str());
    }
    const BenchSamples gt(ms[kOurs]), gm(mb[kOurs]);
    bool met = true;
    for (size_t s = 0; s < kOurs; ++s) {
        const BenchSamples t(ms[s]), m(mb[s]);
        const double rt = t.Median() / gt.Median(), rm = m.Median() / gm.Median();
        std::printf("%-26s ratio of medians ours / gdb: time %.2f, memory %.2f\n", names[s], rt, rm);
        // The goal is the user's start with the program (the database alone is part of it).
        if (s < 3)
            met = met && rt <= kGoalTime && rm <= kGoalMemory;
    }
    std::printf("goal (usable within %.1fx gdb's lazy time and %.0fx its memory): %s\n", kGoalTime, kGoalMemory,
                met ? "met" : "NOT met");
    return met ? 0 : 2;
}

// The inlined shape at each size: the program database and the command line's
// start beside gdb, usable without locals; a table of medians, worsts and ratios.
int BySize(const std::string &self, int samples)
{
    const QStringList programs = QString::fromUtf8(TAVIX_BENCH_INLINED_PROGRAMS).split(u',', Qt::SkipEmptyParts);
    const std::vector<const char *> names = {"ours, program database", "ours, command line", "gdb, lazy opening"};
    struct ROW {
        double size;
        std::vector<std::vector<double>> ms, mb;
    };
    std::vector<ROW> rows;
    for (const QString &p : programs) {
        const std::string program = p.toStdString();
        if (!QFileInfo::exists(p)) {
            std::printf("%s missing: ninja inlined_bench_programs builds it\n", program.c_str());
            return 1;
        }
        std::printf("program: %s (%.1f MB); %d samples, the sides alternating\n", program.c_str(), FileMb(program),
                    samples);
        const std::vector<std::vector<std::string>> sides = {
            {self, "--child-engine", program, "--no-locals"},
            {self, "--child-cmdline", program, "--no-locals"},
            GdbSide(program),
        };
        ROW row {FileMb(program), {}, {}};
        if (!Measure(sides, names, samples, &row.ms, &row.mb))
            return 1;
        rows.push_back(std::move(row));
    }
    std::printf("\n%8s  %-24s %21s %21s %11s\n", "ELF MB", "side", "time median / worst", "peak median / worst",
                "ratio t / m");
    bool met = true;
    for (const ROW &row : rows) {
        const BenchSamples gt(row.ms[2]), gm(row.mb[2]);
        for (size_t s = 0; s < names.size(); ++s) {
            const BenchSamples t(row.ms[s]), m(row.mb[s]);
            std::printf("%8.1f  %-24s %9.0f / %6.0f ms %9.1f / %6.1f MB", row.size, names[s], t.Median(), t.Max(),
                        m.Median(), m.Max());
            if (s + 1 < names.size()) {
                const double rt = t.Median() / gt.Median(), rm = m.Median() / gm.Median();
                std::printf("  %4.2f / %4.2f", rt, rm);
                met = met && rt <= kGoalTime && rm <= kGoalMemory;
            }
            std::printf("\n");
        }
    }
    std::printf("goal at every size (usable within %.1fx gdb's lazy time and %.0fx its memory): %s\n", kGoalTime,
                kGoalMemory, met ? "met" : "NOT met");
    return met ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && !std::strcmp(argv[1], "--child-engine")) {
        QCoreApplication app(argc, argv);
        const int rc = OpenWithEngine(QString::fromLocal8Bit(argv[2]), NeedLocals(argc, argv), HasArg(argc, argv, "--settle"));
        std::fflush(stdout);
        _exit(rc);
    }
    if (argc >= 3 && !std::strcmp(argv[1], "--child-cmdline")) {
        // The arguments a user gives: the simulated Cortex-M and the program.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::string device = "SIM-CM4";
        std::vector<char *> user = {argv[0], const_cast<char *>("-device"), device.data(),
                                    const_cast<char *>("-programfile"), argv[2], nullptr};
        int userArgc = int(user.size()) - 1;
        PrepareApplicationStart(userArgc, user.data());
        QApplication app(userArgc, user.data());
        const int rc = OpenFromCommandLine(QString::fromLocal8Bit(argv[2]), QString(), NeedLocals(argc, argv));
        std::fflush(stdout);
        _exit(rc);
    }
    if (argc >= 3 && !std::strcmp(argv[1], "--child-project")) {
        // A project named first, whose OnProjectLoad selects the simulated Cortex-M and opens the program.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::string project = "/tmp/programopen_bench_" + std::to_string(getpid()) + ".vdebug";
        {
            QFile file(QString::fromStdString(project));
            if (!file.open(QIODevice::WriteOnly)
                || file.write("void OnProjectLoad (void) {\n  Project.SetDevice (\"SIM-CM4\");\n  File.Open (\""
                              + QByteArray(argv[2]) + "\");\n}\n") <= 0)
                _exit(1);
        }
        std::vector<char *> user = {argv[0], project.data(), nullptr};
        int userArgc = int(user.size()) - 1;
        PrepareApplicationStart(userArgc, user.data());
        QApplication app(userArgc, user.data());
        const int rc = OpenFromCommandLine(QString::fromLocal8Bit(argv[2]), QString::fromStdString(project));
        std::fflush(stdout);
        _exit(rc);
    }
    if (argc >= 3 && !std::strcmp(argv[1], "--child-window")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const int rc = OpenWithMainWindow(QString::fromLocal8Bit(argv[2]));
        std::fflush(stdout);
        _exit(rc);
    }
    int samples = 7;
    const char *program = TAVIX_BENCH_FIRMWARE_LARGE;
    bool sizes = false;
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sizes"))
            sizes = true;
        else
            rest.push_back(argv[i]);
    }
    ParseProgramBenchArgs(int(rest.size()), rest.data(), &samples, &program);
    const std::string self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
    if (!QFileInfo(QString::fromStdString(TAVIX_BENCH_GDB)).isExecutable()) {
        std::printf("gdb-multiarch missing: no reference figure\n");
        return 1;
    }
    return sizes ? BySize(self, samples) : AllStarts(self, program, samples);
}

