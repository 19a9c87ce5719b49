#include "BenchDisplay.h"

#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {
// Set for the benchmark run on a display started for it.
constexpr const char *kOwnDisplay = "TAVIX_BENCH_OWN_DISPLAY";
} // namespace

CBenchDisplay::CBenchDisplay(char **argv)
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::strcmp(platform, "offscreen") == 0)
        return;
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        // The tests' own runner starts an Xvfb and openbox, runs the
        // benchmark on them and ends both, keeping its exit code.
        (void)setenv(kOwnDisplay, "1", 1);
        std::vector<char *> args {const_cast<char *>("sh"), const_cast<char *>(TAVIX_RUN_WITH_WM)};
        for (char **a = argv; *a; ++a)
            args.push_back(*a);
        args.push_back(nullptr);
        execv("/bin/sh", args.data());
        m_error = "tests/support/run-with-wm.sh could not be started";
        return;
    }
    m_display = display;
    // Another platform named by the user would not be the X server's input.
    (void)setenv("QT_QPA_PLATFORM", "xcb", 1);
    m_real = true;
}

std::string CBenchDisplay::Describe() const
{
    if (!m_real)
        return "Display: Qt's offscreen platform: no X server, input given as Qt events; NOT a real display's figures";
    if (std::getenv(kOwnDisplay))
        return "Display: Xvfb " + m_display + " with openbox, started for the benchmark; keys and clicks through XTEST";
    return "Display: X server " + m_display + "; keys and clicks through XTEST";
}

bool CBenchApplication::notify(QObject *receiver, QEvent *event)
{
    const bool update = event->type() == QEvent::UpdateRequest;
    const bool result = QApplication::notify(receiver, event);
    if (update && m_updateDone)
        m_updateDone(receiver);
    return result;
}

namespace {

// The display's failure ends the process before Qt opens a display that is not there.
int &CheckedArgc(const CBenchDisplay &display, int &argc)
{
    if (!display.Error().empty()) {
        std::fprintf(stderr, "%s\n", display.Error().c_str());
        std::exit(1);
    }
    return argc;
}

} // namespace

BenchUserDisplay::BenchUserDisplay(int &argc, char **argv)
    : display(argv), app(CheckedArgc(display, argc), argv), input(app)
{
    if (!input.Error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(input.Error()));
        std::exit(1);
    }
}

int BenchUserDisplay::IntOption(const char *name, int byDefault) const
{
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : byDefault;
}

bool BenchUserDisplay::HasOption(const char *name) const
{
    return QCoreApplication::arguments().contains(QLatin1String(name));
}

bool RunEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void RunEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}
