// The real program driven by a project script alone, as a user runs it
// unattended (`tavix project.vdebug -logfile log.txt`), offscreen and on the X
// server this test program runs under: every run reaches the last line of its
// script, ends with the right exit code and writes its whole log.
//
// TAVIX_UNATTENDED_RUNS sets how often each shape runs, half of the runs on
// each platform (default 4; the stress script's unattended mode runs 50),
// TAVIX_UNATTENDED_JOBS how many programs run at once (default 2).
#include "tests/support/BrokenElf.h"
#include "tests/support/MissingTool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace {

const QString kDemo = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
// Written at the end of the shut-down: a log that has it was written whole.
const QString kShutDownLine = QStringLiteral("ELF-API Wrapper deinitialized");
// A run longer than this hangs.
constexpr int kRunLimitMs = 90000;

int EnvNumber(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

// The line of demo.c that the demo's main loop passes on every round.
int LoopLine()
{
    QFile f(QStringLiteral(TAVIX_SOURCE_DIR "/samples/demo/demo.c"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (int line = 1; !f.atEnd(); ++line)
        if (f.readLine().contains("g_counter++;"))
            return line;
    return 0;
}

// The session of a project: device, program, then its DebugStart.
QString Load(const QString &after = QString())
{
    return QStringLiteral("void OnProjectLoad (void) {\n"
                          "  Project.SetDevice (\"SIM-CM4\");\n"
                          "  File.Open (\"%1\");\n"
                          "  Debug.Start ();\n"
                          "  Util.Log (\"project loaded\");\n%2"
                          "}\n")
        .arg(kDemo, after);
}

const char *const kWaitForHalt = "int WaitForHalt (void) {\n"
                                 "  int n;\n"
                                 "  n = 0;\n"
                                 "  while (n < 1000) {\n"
                                 "    if (Target.GetReg (\"PC\") != -1) {\n"
                                 "      return 1;\n"
                                 "    }\n"
                                 "    Util.Sleep (10);\n"
                                 "    n = n + 1;\n"
                                 "  }\n"
                                 "  return 0;\n"
                                 "}\n";

struct Launch;

// One shape of project and what every run of it must show.
struct Shape {
    const char *name = "";
    QString project;
    // The Util.Log texts the run writes, in this order.
    QStringList marks;
    // More log text that must be there, in any order, and text that must not.
    QStringList present;
    QStringList absent;
    QStringList extraArgs;
    // Files need the run's folder beside the project (made before it starts).
    std::function<void(const QDir &)> prepare;
    // Called while the run goes on (a signal sent at the right moment).
    std::function<void(Launch &)> during;
    // Files larger than this cannot be written in the run (0: no limit).
    rlim_t fileSizeLimit = 0;
};

// One start of the program on one shape.
struct Launch {
    const Shape *shape = nullptr;
    QString platform;
    int number = 0;
    QTemporaryDir dir;
    QProcess process;
    QElapsedTimer clock;
    bool signalled = false;
    bool hung = false;

    QString LogPath() const { return dir.filePath(QStringLiteral("log.txt")); }
    QString Log() const
    {
        QFile f(LogPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString Name() const
    {
        return QStringLiteral("%1 / %2 / run %3").arg(QLatin1String(shape->name), platform).arg(number);
    }
};

void Start(Launch &run)
{
    ASSERT_TRUE(run.dir.isValid());
    const QDir dir(run.dir.path());
    QFile project(dir.filePath(QStringLiteral("project.vdebug")));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    ASSERT_GT(project.write(run.shape->project.toUtf8()), 0);
    project.close();
    if (run.shape->prepare)
        run.shape->prepare(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), run.platform);
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    run.process.setProcessEnvironment(env);
    run.process.setWorkingDirectory(dir.path());
    run.process.setStandardOutputFile(QProcess::nullDevice());
    run.process.setStandardErrorFile(QProcess::nullDevice());
    if (const rlim_t limit = run.shape->fileSizeLimit) {
        // In the child before it runs the program: a write past the limit
        // fails as on a full disk instead of raising SIGXFSZ.
        run.process.setChildProcessModifier([limit] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small {limit, limit};
            (void)setrlimit(RLIMIT_FSIZE, &small);
        });
    }
    run.process.start(QStringLiteral(TAVIX_EXECUTABLE),
                      QStringList {QStringLiteral("project.vdebug"), QStringLiteral("-logfile"), QStringLiteral("log.txt")}
                          + run.shape->extraArgs);
    ASSERT_TRUE(run.process.waitForStarted(30000)) << run.Name().toStdString();
    run.clock.start();
}

// Until the run has ended, or is ended as a hang after the limit.
bool Poll(Launch &run)
{
    if (run.process.state() == QProcess::NotRunning)
        return false;
    if (run.shape->during)
        run.shape->during(run);
    if (run.process.waitForFinished(20))
        return false;
    if (run.clock.elapsed() > kRunLimitMs) {
        run.hung = true;
        run.process.kill();
        run.process.waitForFinished(10000);
        return false;
    }
    return true;
}

// The marks in order, then what else the log must and must not hold. A run
// that fails keeps its folder (project, log) and names it.
void Check(Launch &run)
{
    const QString log = run.Log();
    QStringList problems;
    if (run.hung)
        problems << QStringLiteral("no end within %1 ms").arg(kRunLimitMs);
    else if (run.process.exitStatus() != QProcess::NormalExit)
        problems << QStringLiteral("crashed");
    else if (run.process.exitCode() != 0)
        problems << QStringLiteral("exit code %1").arg(run.process.exitCode());
    qsizetype at = 0;
    for (const QString &mark : run.shape->marks) {
        const qsizetype found = log.indexOf(QStringLiteral("Script call Util.Log(%1)").arg(mark), at);
        if (found < 0)
            problems << QStringLiteral("\"%1\" missing, or not in order").arg(mark);
        else
            at = found;
    }
    // Among the last lines: a load writes the same line near the top when it
    // clears the database before it.
    const QStringList lines = log.trimmed().split(QLatin1Char('\n'));
    if (lines.mid(qMax(0, int(lines.size()) - 8)).filter(kShutDownLine).isEmpty())
        problems << QStringLiteral("the log lacks the shut-down's lines at its end");
    for (const QString &text : run.shape->present)
        if (!log.contains(text))
            problems << QStringLiteral("\"%1\" missing").arg(text);
    for (const QString &text : run.shape->absent)
        if (log.contains(text))
            problems << QStringLiteral("\"%1\" written").arg(text);
    if (problems.isEmpty())
        return;
    run.dir.setAutoRemove(false);
    ADD_FAILURE() << run.Name().toStdString() << ": " << problems.join(QStringLiteral("; ")).toStdString()
                  << "\nproject and log kept in " << run.dir.path().toStdString() << "; the log ends:\n"
                  << log.right(3000).toStdString();
}

// Runs every shape as often as asked, offscreen and on the X server in
// turn, a few at once.
void RunAll(const std::vector<Shape> &shapes)
{
    if (!QFile::exists(kDemo))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs on an X server too: start it under tests/support/run-with-wm.sh --no-wm";
    const int runs = EnvNumber("TAVIX_UNATTENDED_RUNS", 4);
    const int jobs = EnvNumber("TAVIX_UNATTENDED_JOBS", 2);
    std::vector<std::unique_ptr<Launch>> pending;
    for (int n = 1; n <= runs; ++n)
        for (const Shape &shape : shapes) {
            auto run = std::make_unique<Launch>();
            run->shape = &shape;
            run->platform = n % 2 ? QStringLiteral("offscreen") : QStringLiteral("xcb");
            run->number = n;
            pending.push_back(std::move(run));
        }
    std::vector<std::unique_ptr<Launch>> running;
    size_t next = 0;
    while (next < pending.size() || !running.empty()) {
        while (next < pending.size() && int(running.size()) < jobs) {
            Start(*pending[next]);
            running.push_back(std::move(pending[next++]));
        }
        for (auto it = running.begin(); it != running.end();) {
            if (Poll(**it)) {
                ++it;
                continue;
            }
            Check(**it);
            it = running.erase(it);
        }
    }
}

} // namespace

// Item by item, the ends an unattended run must reach: the last line of its
// script, then the close its File.Exit asked for; never earlier (a close or
// quit taken while the function still runs), never later (a question nobody
// answers).
TEST(UnattendedRun, EveryRunEndsAsItsScriptSays)
{
    const int loopLine = LoopLine();
    ASSERT_GT(loopLine, 0);
    std::vector<Shape> shapes(5);

    // A pause while the target runs, a halt, a register read.
    Shape &pause = shapes[0];
    pause.name = "pause and halt";
    pause.project = Load() + QStringLiteral("void DebugStart (void) {\n"
                                            "  Debug.Connect ();\n"
                                            "  Debug.Reset ();\n"
                                            "  Debug.Continue ();\n"
                                            "  Util.Sleep (1000);\n"
                                            "  Debug.Halt ();\n"
                                            "  Target.GetReg (\"PC\");\n"
                                            "  Util.Log (\"done\");\n"
                                            "  File.Exit ();\n"
                                            "}\n");
    pause.marks = {QStringLiteral("done"), QStringLiteral("project loaded")};
    pause.present = {QStringLiteral("Script call File.Exit() returned 0")};
    pause.absent = {QStringLiteral("[E]")};

    // A breakpoint and the samples' wait-for-halt loop, twice.
    Shape &breakpoint = shapes[1];
    breakpoint.name = "breakpoint and wait loop";
    breakpoint.project = Load() + QLatin1String(kWaitForHalt)
                         + QStringLiteral("void DebugStart (void) {\n"
                                          "  Debug.Connect ();\n"
                                          "  Debug.Reset ();\n"
                                          "  Break.SetOnSrc (\"demo.c:%1\");\n"
                                          "  Debug.Continue ();\n"
                                          "  if (WaitForHalt ()) {\n"
                                          "    Util.Log (\"first halt\");\n"
                                          "  }\n"
                                          "  Debug.Continue ();\n"
                                          "  if (WaitForHalt ()) {\n"
                                          "    Util.Log (\"second halt\");\n"
                                          "  }\n"
                                          "  Util.Log (\"done\");\n"
                                          "  File.Exit ();\n"
                                          "}\n")
                               .arg(loopLine);
    breakpoint.marks = {QStringLiteral("first halt"), QStringLiteral("second halt"), QStringLiteral("done"),
                        QStringLiteral("project loaded")};
    breakpoint.absent = {QStringLiteral("[E]")};

    // The connection is lost while the function runs: the session ends, the
    // script goes on to its end, and nothing claims the core plugin is gone.
    Shape &lost = shapes[2];
    lost.name = "connection lost";
    lost.project = Load() + QStringLiteral("void DebugStart (void) {\n"
                                           "  Debug.Connect ();\n"
                                           "  Debug.Reset ();\n"
                                           "  Exec.Command (\"SimFault LoseConnection\");\n"
                                           "  Debug.Continue ();\n"
                                           "  Util.Sleep (500);\n"
                                           "  if (Debug.Halt () < 0) {\n"
                                           "    Util.Log (\"halt refused\");\n"
                                           "  }\n"
                                           "  Util.Log (\"done\");\n"
                                           "  File.Exit ();\n"
                                           "}\n");
    lost.marks = {QStringLiteral("halt refused"), QStringLiteral("done"), QStringLiteral("project loaded")};
    lost.present = {QStringLiteral("the debug session ends")};
    lost.absent = {QStringLiteral("could not be loaded"), QStringLiteral("plugin of the selected device is not loaded")};

    // A project save that fails (the disk takes no file that large): the
    // warning is logged, not shown to nobody.
    Shape &save = shapes[3];
    save.name = "failed save";
    for (int i = 0; i < 4000; ++i)
        save.project += QStringLiteral("// a comment that makes the project larger than the files the run may write\n");
    save.project += QStringLiteral("void OnProjectLoad (void) {\n"
                                   "  Project.SetDevice (\"SIM-CM4\");\n"
                                   "  if (File.SaveProjectAs (\"copy.vdebug\") != 1) {\n"
                                   "    Util.Log (\"save refused\");\n"
                                   "  }\n"
                                   "  Util.Log (\"done\");\n"
                                   "  File.Exit ();\n"
                                   "}\n");
    save.marks = {QStringLiteral("save refused"), QStringLiteral("done")};
    save.present = {QStringLiteral("Project settings could not be saved"), QStringLiteral("no user to answer")};
    save.fileSizeLimit = 150 * 1024;

    // A terminate signal while the function pauses in an endless loop: the
    // loop ends, the program shuts down and says why the script stopped.
    Shape &terminated = shapes[4];
    terminated.name = "terminated in a loop";
    terminated.project = QStringLiteral("void OnProjectLoad (void) {\n"
                                        "  Project.SetDevice (\"SIM-CM4\");\n"
                                        "  Util.Log (\"pausing\");\n"
                                        "  while (1) {\n"
                                        "    Util.Sleep (100);\n"
                                        "  }\n"
                                        "}\n");
    terminated.marks = {QStringLiteral("pausing")};
    terminated.present = {QStringLiteral("Stopped by a terminate signal")};
    terminated.extraArgs = {QStringLiteral("-loginterval"), QStringLiteral("1")};
    terminated.during = [](Launch &run) {
        if (run.signalled || !run.Log().contains(QStringLiteral("Script call Util.Log(pausing)")))
            return;
        QThread::msleep(300);   // well inside the loop's pauses
        run.process.terminate();
        run.signalled = true;
    };
    RunAll(shapes);
}

// Calls that fail after a logged failure return it, with the reason in the
// command's error; a target read, whose value cannot tell, says so through
// Util.LastCallFailed and still returns 0.
TEST(UnattendedRun, FailedCallsTellTheScript)
{
    struct Row {
        const char *name;
        QString test;     // true when the call failed as it should
        QString reason;   // in the call's error, as the log's trace line shows it
    };
    const QString probeLibrary = QStringLiteral(TAVIX_PROBE_LIBRARY);
    const std::vector<Row> beforeConnect = {
        {"a project opened while one loads", QStringLiteral("File.Open (\"project.vdebug\") < 0"),
         QStringLiteral("a project cannot be opened while a project loads")},
        {"a program whose data lie outside the file", QStringLiteral("File.Open (\"broken.elf\") < 0"),
         QStringLiteral("lies outside the file")},
        {"a binary program without its load address", QStringLiteral("File.Open (\"image.bin\") < 0"),
         QStringLiteral("no load address for a binary file")},
        {"a description file that is no XML", QStringLiteral("Project.AddSvdFile (\"text.svd\") < 0"),
         QStringLiteral("invalid file format")},
        {"XML that describes no registers", QStringLiteral("Project.AddSvdFile (\"other.xml\") < 0"),
         QStringLiteral("not a register description file")},
        {"a probe log file that takes no writes", QStringLiteral("Project.SetVexloLogFile (\"/proc/version\") < 0"),
         QStringLiteral("invalid filename")},
    };
    const std::vector<Row> connected = {
        {"a connection whose download fails", QStringLiteral("Debug.Connect () < 0"),
         QStringLiteral("the program download failed")},
        {"a read of an unmapped address",
         QStringLiteral("Target.ReadU32 (0xF0000000) == 0 && Util.LastCallFailed ()"),
         QStringLiteral("could not read MCU memory")},
    };
    const std::vector<Row> afterStop = {
        {"a core plugin library without the plugin's functions",
         QStringLiteral("Project.SetCorePlugin (\"%1\") < 0").arg(probeLibrary),
         QStringLiteral("could not load the core support plugin")},
    };
    const auto lines = [](const std::vector<Row> &rows) {
        QString text;
        for (const Row &row : rows)
            text += QStringLiteral("  if (%1) {\n    Util.Log (\"%2: failed\");\n  }\n")
                        .arg(row.test, QLatin1String(row.name));
        return text;
    };
    Shape shape;
    shape.name = "failed calls";
    shape.project = QStringLiteral("void OnProjectLoad (void) {\n"
                                "  Project.SetDevice (\"SIM-CM4\");\n%1"
                                "  File.Open (\"%2\");\n"
                                "  Exec.Command (\"SimFault DownloadError, -3\");\n%3"
                                // The control: a good read is no failure, whatever it reads.
                                "  Target.ReadU32 (0x20000000);\n"
                                "  if (Util.LastCallFailed () == 0) {\n"
                                "    Util.Log (\"a good read: read\");\n"
                                "  }\n"
                                "  Debug.Stop ();\n%4"
                                "  Util.Log (\"done\");\n"
                                "  File.Exit ();\n"
                                "}\n")
                        .arg(lines(beforeConnect), kDemo, lines(connected), lines(afterStop));
    shape.absent = {QStringLiteral("[E] Error in project file")};
    for (const std::vector<Row> *rows : {&beforeConnect, &connected})
        for (const Row &row : *rows)
            shape.marks << QLatin1String(row.name) + QStringLiteral(": failed");
    shape.marks << QStringLiteral("a good read: read");
    for (const Row &row : afterStop)
        shape.marks << QLatin1String(row.name) + QStringLiteral(": failed");
    shape.marks << QStringLiteral("done");
    for (const std::vector<Row> *rows : {&beforeConnect, &connected, &afterStop})
        for (const Row &row : *rows)
            shape.present << row.reason;
    shape.prepare = [](const QDir &dir) {
        QFile demo(kDemo);
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        QByteArray image = demo.readAll();
        ASSERT_GE(TestSupport::MoveLoadSegmentPastEnd(image), 0);
        QFile broken(dir.filePath(QStringLiteral("broken.elf")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        ASSERT_EQ(image.size(), broken.write(image));
        QFile binary(dir.filePath(QStringLiteral("image.bin")));
        ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
        ASSERT_EQ(image.size(), binary.write(image));
        QFile text(dir.filePath(QStringLiteral("text.svd")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        ASSERT_GT(text.write("these are no register descriptions\n"), 0);
        QFile other(dir.filePath(QStringLiteral("other.xml")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        ASSERT_GT(other.write("<?xml version=\"1.0\"?>\n<project><name>x</name></project>\n"), 0);
    };
    RunAll({shape});
}
