// Ends the event loop cleanly on SIGINT and SIGTERM.
#include "TerminateHandler.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A signal handler may only write to a descriptor and store a lock-free
// flag; the notifier turns the byte into a quit request inside the event loop.
int g_signalFds[2] = {-1, -1};
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "stored from a signal handler");

std::function<void()> &Listener()
{
    static std::function<void()> listener;
    return listener;
}

void OnSignal(int)
{
    g_requested.store(true, std::memory_order_relaxed);
    const char byte = 1;
    ssize_t n = write(g_signalFds[0], &byte, 1);
    (void)n;  // nothing can be done about a full socket inside a handler
}

} // namespace

bool IsTerminateRequested()
{
    return g_requested.load(std::memory_order_relaxed);
}

void SetTerminateListener(std::function<void()> listener)
{
    Listener() = std::move(listener);
}

void InstallTerminateHandler()
{
    if (g_signalFds[0] >= 0)
        return;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        ssize_t n = read(g_signalFds[1], buf, sizeof buf);
        (void)n;
        if (Listener())
            Listener()();
        // exit, not quit: quit asks the windows to close, which a modal
        // dialog refuses while it runs its own loop, and the signal would be
        // lost. exit ends every running loop (the dialog's too) and the
        // program shuts down as it does after its main loop
        // (QCoreApplication::aboutToQuit).
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

