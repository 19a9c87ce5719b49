// Start-up to the main window: a new process until its main window is painted, beside a bare Qt main window with the same docks.
//   ninja startup_bench && QT_QPA_PLATFORM=offscreen bench/startup_bench [--samples N]
// Each sample starts this program again as a child process, alternately in
// the two modes below, and reads the moment the child's main window was
// painted for the first time (the monotonic clock is the same in every
// process); the child leaves at once after it. Our mode builds the engine and
// the main window as the program entry does, the first start of a user (no
// settings; the start-up choices that follow the window are not asked). The
// reference is a QMainWindow with a menu bar, a tool bar, a status bar and
// the docks our main window showed, each holding a tree view, in the same
// places and with the same titles, shown at the size our window painted at
// (a first start's default size: a window of a third of its area paints a
// third of its pixels). Goal: our main window painted within 150 ms of the
// process start, and within 1.5 times the bare window's time.
#include "BenchStats.h"

#include "app/Engine.h"
#include "app/Startup.h"
#include "foundation/AppEnvironment.h"
#include "foundation/CommandLine.h"
#include "foundation/GuiThread.h"
#include "ui/framework/Fonts.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int kDefaultSamples = 11;

qint64 MonotonicNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Prints the moment of the window's first paint and, for our window, the
// docks it shows ("dock <area> <title>"), then ends the process without
// tearing anything down: the figure is the start-up alone.
class CFirstPaint : public QObject {
public:
    explicit CFirstPaint(QMainWindow *pWindow) : m_window(pWindow) { pWindow->installEventFilter(this); }

protected:
    bool eventFilter(QObject *pObject, QEvent *pEvent) override
    {
        if (pObject == m_window && pEvent->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            // The children paint in the same pass, after this event returns.
            QTimer::singleShot(0, this, [this] { Finish(); });
        }
        return false;
    }

private:
    void Finish()
    {
        std::printf("painted %lld\n", MonotonicNs());
        std::printf("size %d %d\n", m_window->width(), m_window->height());
        for (QDockWidget *dock : m_window->findChildren<QDockWidget *>())
            if (dock->isVisible())
                std::printf("dock %d %s\n", int(m_window->dockWidgetArea(dock)), qPrintable(dock->windowTitle()));
        std::fflush(stdout);
        _exit(0);
    }

    QMainWindow *m_window;
    bool m_painted = false;
};

// The steps of the program entry up to the event loop.
int RunOurs(int argc, char **argv)
{
    PrepareApplicationStart(argc, argv);
    QApplication app(argc, argv);
    std::printf("phase application %lld\n", MonotonicNs());
    QApplication::setStartDragDistance(30);
    SetGuiThreadId(QThread::currentThreadId());
    ParseCommandLine();
    SetFont(FONT_APP, GetAppFont(), false);
    std::printf("phase fonts %lld\n", MonotonicNs());
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    std::printf("phase engine %lld\n", MonotonicNs());
    auto *window = new CMainWindow(engine);
    std::printf("phase window %lld\n", MonotonicNs());
    CFirstPaint paint(window);
    window->show();
    std::printf("phase shown %lld\n", MonotonicNs());
    return app.exec();
}

// Docks as "<area> <title>" lines; the window painted at the size given
// (ours at a first start), as a window of its own size would paint less.
int RunBare(int argc, char **argv, const QSize &size, const QStringList &docks)
{
    QApplication app(argc, argv);
    std::printf("phase application %lld\n", MonotonicNs());
    QMainWindow window;
    for (const char *menu : {"&File", "&Edit", "&View", "&Debug", "&Tools", "&Window", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(menu))->addAction(QStringLiteral("Item"));
    window.addToolBar(QStringLiteral("Tools"))->addAction(QStringLiteral("Run"));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.setCentralWidget(new QTreeView);
    for (const QString &line : docks) {
        const int space = int(line.indexOf(QLatin1Char(' ')));
        auto *dock = new QDockWidget(line.mid(space + 1), &window);
        dock->setObjectName(line);
        dock->setWidget(new QTreeView);
        window.addDockWidget(Qt::DockWidgetArea(line.left(space).toInt()), dock);
    }
    if (size.isValid())
        window.resize(size);
    std::printf("phase window %lld\n", MonotonicNs());
    CFirstPaint paint(&window);
    window.show();
    std::printf("phase shown %lld\n", MonotonicNs());
    return app.exec();
}

struct CHILD_RUN {
    double ms = -1;
    QStringList docks;
    std::vector<std::pair<QString, double>> phases;  // ms from the start to the end of each
    QString size;                                    // "<width>x<height>" of the painted window
};

// One child from its start to its first paint; ms < 0 when it failed.
CHILD_RUN RunChild(const QString &mode, const QStringList &docks, const QString &configDir)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    env.insert(QStringLiteral("HOME"), configDir);
    child.setProcessEnvironment(env);
    const qint64 start = MonotonicNs();
    child.start(QCoreApplication::applicationFilePath(), QStringList {QStringLiteral("--child"), mode} + docks);
    CHILD_RUN run;
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s child failed: %s\n", qPrintable(mode), child.readAllStandardError().constData());
        return run;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("painted "))
            run.ms = double(line.mid(8).toLongLong() - start) / 1e6;
        else if (line.startsWith("dock "))
            run.docks << QString::fromUtf8(line.mid(5));
        else if (line.startsWith("size "))
            run.size = QString::fromUtf8(line.mid(5)).replace(u' ', u'x');
        else if (line.startsWith("phase ")) {
            const QList<QByteArray> words = line.split(' ');
            run.phases.emplace_back(QString::fromUtf8(words.value(1)), double(words.value(2).toLongLong() - start) / 1e6);
        }
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        int childArgc = 1;
        if (std::strcmp(argv[2], "ours") == 0)
            return RunOurs(childArgc, argv);
        // The bare window's size, then its docks.
        const QStringList size = QString::fromUtf8(argc >= 4 ? argv[3] : "").split(u'x');
        QStringList docks;
        for (int i = 4; i < argc; ++i)
            docks << QString::fromUtf8(argv[i]);
        return RunBare(childArgc, argv, QSize(size.value(0).toInt(), size.value(1).toInt()), docks);
    }
    int samples = kDefaultSamples;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--samples") == 0)
            samples = std::max(1, std::atoi(argv[++i]));
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    // A first run of each, not counted: the docks our window shows, and the
    // files both read in the system's cache as a user's next start finds them.
    const CHILD_RUN first = RunChild(QStringLiteral("ours"), {}, config.path());
    if (first.ms < 0)
        return 1;
    const QStringList bareArgs = QStringList {first.size} + first.docks;
    const CHILD_RUN firstBare = RunChild(QStringLiteral("bare"), bareArgs, config.path());
    std::printf("Start-up to the first paint of the main window (%lld docks shown, %s and %s), %d samples each, "
                "alternated\n",
                qlonglong(first.docks.size()), qPrintable(first.size), qPrintable(firstBare.size), samples);
    std::vector<double> ours, bare, ratios;
    std::vector<std::vector<double>> phases(first.phases.size()), barePhases(firstBare.phases.size());
    for (int i = 0; i < samples; ++i) {
        const CHILD_RUN a = RunChild(QStringLiteral("ours"), {}, config.path());
        const CHILD_RUN b = RunChild(QStringLiteral("bare"), bareArgs, config.path());
        if (a.ms < 0 || b.ms < 0)
            return 1;
        for (size_t p = 0; p < phases.size() && p < a.phases.size(); ++p)
            phases[p].push_back(a.phases[p].second);
        for (size_t p = 0; p < barePhases.size() && p < b.phases.size(); ++p)
            barePhases[p].push_back(b.phases[p].second);
        ours.push_back(a.ms);
        bare.push_back(b.ms);
        ratios.push_back(a.ms / b.ms);
    }
    const BenchSamples o(ours), b(bare), r(ratios);
    for (size_t p = 0; p < phases.size(); ++p)
        std::printf("  ours: %-16s done %s\n", qPrintable(first.phases[p].first), BenchSamples(phases[p]).Text("ms").c_str());
    for (size_t p = 0; p < barePhases.size(); ++p)
        std::printf("  bare: %-16s done %s\n", qPrintable(firstBare.phases[p].first),
                    BenchSamples(barePhases[p]).Text("ms").c_str());
    std::printf("main window            ours %s\n", o.Text("ms").c_str());
    std::printf("bare Qt main window         %s\n", b.Text("ms").c_str());
    std::printf("ratio pair by pair          %s\n", r.Text("", 2).c_str());
    const bool fast = o.Median() <= 150.0;
    std::printf("%s\n", fast ? "the main window shows within 150 ms (median)" : "THE MAIN WINDOW TOOK MORE THAN 150 MS (median)");
    return fast ? 0 : 1;
}
